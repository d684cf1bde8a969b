// The SAX reader: the events it reports for well-formed and broken input, the items it skips,
// its bounds, its input streams and attribute lists, its handlers and the exceptions that end a
// parse. Most inputs run through all three ways into the reader (the string's own bytes, a
// StringInputStream, a standard stream), which must report the same events.
#include "xmldoc/sax_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mfpif_Halvet_R1;
using namespace mfpif_Halvet_R1::sax;

using Log = std::vector<std::string>;

// The text, or "#" and its length when it is too long to show.
std::string str(const char* text, std::size_t length)
{
    // Texts longer than 4096 bytes are logged as "#" plus their length, so runs of kMaxRunBytes in
    // the bounds tests show up as "#" and that count rather than as the whole filler.
    return length > 4096 ? "#" + std::to_string(length) : std::string(text, length);
}
// Uses data() and size() rather than a terminated string, so zero bytes inside a DOMString stay
// part of the logged text.
std::string str(const DOMString& text) { return str(text.data(), text.size()); }
// Passes the std::string's explicit length, so zero bytes inside xml, as in EveryByteValueIsData,
// reach the reader as data.
DOMString dom(const std::string& text) { return DOMString(text.data(), text.size()); }

// Writes every event and error into one log: "start:uri|local|qName" followed by the attributes
// as " qName[localName,uri]=value", "end:uri|local|qName", "text:..." and "fatal".
class Recorder final : public IContentHandler, public IErrorHandler {
public:
    // Only the slice from start to start + length is logged. A nonzero start is appended as
    // "@start". No expectation in these tests contains "@", so every expected call passes start 0.
    void characters(const char* text, int32_t start, int32_t length) override
    {
        std::string entry = "text:" + str(text + start, static_cast<std::size_t>(length));
        if (start != 0)
            entry += "@" + std::to_string(start);
        log.push_back(entry);
    }
    void endDocument() override { log.push_back("endDocument"); }
    void endElement(const DOMString& uri, const DOMString& localName, const DOMString& qName) override
    {
        log.push_back("end:" + str(uri) + "|" + str(localName) + "|" + str(qName));
    }
    // These four events are logged, but no expected log contains them. The tests therefore assert
    // that the reader never calls them for these inputs, not even for "<?pi ...?>".
    void ignorableWhitespace(const char*, int32_t, int32_t) override { log.push_back("ignorableWhitespace"); }
    void processingInstruction(const DOMString&, const DOMString&) override { log.push_back("pi"); }
    void setDocumentLocator(const void*) override { log.push_back("locator"); }
    void startDocument() override { log.push_back("startDocument"); }
    void startElement(const DOMString& uri, const DOMString& localName, const DOMString& qName,
                      const std::shared_ptr<IAttributes>& attributes) override
    {
        std::string entry = "start:" + str(uri) + "|" + str(localName) + "|" + str(qName);
        // Attributes are listed in index order, each as qName with localName and URI in brackets.
        // For example "<a x='1'/>" gives " x[x,TBD]=1".
        for (int32_t i = 0; i < attributes->getLength(); ++i)
            entry += " " + str(attributes->getQName(i)) + "[" + str(attributes->getLocalName(i)) + "," +
                     str(attributes->getURI(i)) + "]=" + str(attributes->getValue(i));
        log.push_back(entry);
        // Keeps the list after the handler returns, so the SaxAttributes tests can query it once
        // parseString is done.
        lastAttributes = attributes;
    }

    void error(SAXParseException) override { log.push_back("error"); }
    void fatalError(SAXParseException) override
    {
        // Counted apart from the log, so a test can check the number of fatal errors directly.
        ++fatalErrors;
        log.push_back("fatal");
    }
    void warning(SAXParseException) override { log.push_back("warning"); }

    Log log;
    int fatalErrors = 0;
    std::shared_ptr<IAttributes> lastAttributes;
};

// A fresh reader with one Recorder set as both content and error handler, so events and errors
// land in one log in the order the reader reports them.
struct Recording {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<IXMLReader> reader = makeXMLReader();
    Recording()
    {
        reader->setContentHandler(recorder);
        reader->setErrorHandler(recorder);
    }
};

// The three ways into the reader that events compares.
enum class Path { Bytes, StringStream, Istream };

Log logVia(Path path, const std::string& xml, References how = References::Bytes)
{
    Recording r;
    // References::Bytes is the default. The Characters cases in WhatADocumentMayNotHold use this
    // to change how numeric references are checked.
    std::static_pointer_cast<CXMLReader>(r.reader)->setReferences(how);
    const DOMString text = dom(xml);
    switch (path) {
    case Path::Bytes:
        r.reader->parseString(text);
        break;
    case Path::StringStream:
        // The stream wraps text, which lives until parse returns.
        r.reader->parse(std::make_shared<CXMLReader::StringInputStream>(text));
        break;
    case Path::Istream: {
        // This path reads the std::string itself, not the DOMString built from it.
        std::istringstream in(xml);
        r.reader->parseStream(in);
        break;
    }
    }
    return r.recorder->log;
}

// The events of xml, after checking that all three ways into the reader agree on them.
Log events(const std::string& xml, References how = References::Bytes)
{
    // The Bytes log is the reference. A mismatch on the other paths is a non-fatal EXPECT failure,
    // and the Bytes log is returned either way.
    const Log bytes = logVia(Path::Bytes, xml, how);
    EXPECT_EQ(logVia(Path::StringStream, xml, how), bytes) << "StringInputStream differs for: " << xml;
    EXPECT_EQ(logVia(Path::Istream, xml, how), bytes) << "IstreamInputStream differs for: " << xml;
    return bytes;
}

// Every parse that is not ended by an exception begins with startDocument and ends with
// endDocument, even after fatal errors. Expectations therefore list only the events in between.
Log wrap(Log inner)
{
    inner.insert(inner.begin(), "startDocument");
    inner.push_back("endDocument");
    return inner;
}

// Counts exact matches only, so "start:|a|a" does not match a start entry that has attributes.
int countOf(const Log& log, const std::string& entry)
{
    int count = 0;
    for (const auto& e : log)
        count += e == entry;
    return count;
}

// A prefix, then count copies of one byte (for ever when count is negative), then a suffix.
class GeneratedInput final : public IInputStream {
public:
    // With a negative count the fill never ends. This lets a test see how far the reader reads
    // before it stops on its own.
    GeneratedInput(std::string prefix, char fill, int64_t count, std::string suffix = "")
        : prefix_(std::move(prefix)), fill_(static_cast<unsigned char>(fill)), count_(count),
          suffix_(std::move(suffix))
    {
    }
    // Reads byte by byte until maximum or the end. Returns -1 only when nothing was read and
    // maximum is above zero, so read(buffer, 0) gives 0.
    int32_t read(char* buffer, int32_t maximum) override
    {
        int32_t n = 0;
        for (int c; n < maximum && (c = read()) != -1; ++n)
            buffer[n] = static_cast<char>(c);
        return n == 0 && maximum > 0 ? -1 : n;
    }
    int32_t read() override
    {
        // At the end, position_ is not advanced, so every later read also gives -1.
        const int c = at(position_);
        if (c != -1)
            ++position_;
        return c;
    }
    // The limit is ignored, so reset can go back any distance.
    void mark(int32_t) override { mark_ = position_; }
    void reset() override { position_ = mark_; }
    int32_t markSupported() override { return 1; }
    // Lets EndlessStreamInputEndsAtTheLimit check how many bytes the reader pulled.
    int64_t position() const { return position_; }

private:
    // Maps an index onto prefix, then fill, then suffix. With prefix "<a v='" (6 bytes), count 3
    // and suffix "'/>": index 7 gives the fill byte, index 9 gives suffix[0], and index 12 gives
    // -1.
    int at(int64_t i) const
    {
        const auto head = static_cast<int64_t>(prefix_.size());
        if (i < head)
            return static_cast<unsigned char>(prefix_[static_cast<std::size_t>(i)]);
        i -= head;
        if (count_ < 0 || i < count_)
            return fill_;
        i -= count_;
        return i < static_cast<int64_t>(suffix_.size()) ? static_cast<unsigned char>(suffix_[static_cast<std::size_t>(i)])
                                                        : -1;
    }

    std::string prefix_;
    // Stored as an unsigned byte value, so fill bytes above 127 come back as 128..255 and are
    // never taken for -1.
    int fill_;
    int64_t count_;
    std::string suffix_;
    int64_t position_ = 0;
    int64_t mark_ = 0;
};

// A signed copy of the limit for arithmetic with stream positions and for std::to_string.
constexpr auto kMax = static_cast<int64_t>(kMaxRunBytes);

} // namespace

// ---- what the reader reports ----

TEST(SaxEvents, DocumentWithDeclarationCommentAttributesAndText)
{
    // The declaration and the comment produce no events; only the newlines after them are text.
    // Elements get an empty URI, while attributes report "TBD".
    EXPECT_EQ(events("<?xml version=\"1.0\"?>\n<!-- note -->\n<doc a=\"1\" b='2'>some text</doc>\n"),
              wrap({"text:\n", "text:\n", "start:|doc|doc a[a,TBD]=1 b[b,TBD]=2", "text:some text", "end:|doc|doc",
                    "text:\n"}));
}

TEST(SaxEvents, EmptyElementTagIsStartThenEnd)
{
    // An empty-element tag yields start then end. "p:b" gives localName "b" with qName "p:b".
    EXPECT_EQ(events("<r><a x='1'/><p:b/></r>"), wrap({"start:|r|r", "start:|a|a x[x,TBD]=1", "end:|a|a", "start:|b|p:b",
                                                     "end:|b|p:b", "end:|r|r"}));
}

TEST(SaxEvents, WhitespaceAllowedInsideTags)
{
    // Tabs, newlines and carriage returns may stand between any tokens of a tag. The second case
    // puts a space between "/" and ">".
    EXPECT_EQ(events("< a \t x \n= \r'1'  y= \"2\" >t</ \n a >"),
              wrap({"start:|a|a x[x,TBD]=1 y[y,TBD]=2", "text:t", "end:|a|a"}));
    EXPECT_EQ(events("<a x='1' / >"), wrap({"start:|a|a x[x,TBD]=1", "end:|a|a"}));
}

TEST(SaxEvents, NamesSplitAtTheirFirstColon)
{
    // Only the first colon splits, so "p:q:r" has localName "q:r". A leading colon, as in ":w",
    // leaves "w" as the localName and the qName.
    EXPECT_EQ(events("<p:q:r x:y:z='v' :w='u'></p:q:r>"),
              wrap({"start:|q:r|p:q:r x:y:z[y:z,TBD]=v w[w,TBD]=u", "end:|q:r|p:q:r"}));
    // Every kind of name character; a byte above 127 ends a name, so "a" has no "=".
    EXPECT_EQ(events("<AZaz09!#$%&*+,-.:;?^_`|@ a\xC3='1'/>"),
              wrap({"fatal", "start:|;?^_`|@|AZaz09!#$%&*+,-.:;?^_`|@", "fatal"}));
}

TEST(SaxEvents, TextAndValuesAreTakenUnchanged)
{
    // References are not decoded and CR LF is not normalized, in text or in attribute values.
    EXPECT_EQ(events("<a>x &amp; y &lt; &#65;\r\n</a>"), wrap({"start:|a|a", "text:x &amp; y &lt; &#65;\r\n", "end:|a|a"}));
    EXPECT_EQ(events("<a v=\"<&amp;>\r\n'\" w='\"'/>"), wrap({"start:|a|a v[v,TBD]=<&amp;>\r\n' w[w,TBD]=\"", "end:|a|a"}));
    // Text before the document element is reported as read.
    EXPECT_EQ(events("x<b/>"), wrap({"text:x", "start:|b|b", "end:|b|b"}));
}

TEST(SaxEvents, EveryByteValueIsData)
{
    // The length-5 constructor keeps the embedded zero byte.
    const std::string bytes("\xFF" "a\x00" "b\xFF", 5);
    EXPECT_EQ(events(bytes + "<a v='" + bytes + "'>" + bytes + "</a>"),
              wrap({"text:" + bytes, "start:|a|a v[v,TBD]=" + bytes, "text:" + bytes, "end:|a|a"}));
}

TEST(SaxEvents, EmptyAndBlankInput)
{
    // Empty input still gives startDocument and endDocument. Blank input is reported as text.
    EXPECT_EQ(events(""), wrap({}));
    EXPECT_EQ(events(" \n"), wrap({"text: \n"}));
}

TEST(SaxEvents, ReaderKeepsNothingBetweenParses)
{
    // The first parse ends inside an unclosed value. The second parse's full log shows that
    // nothing carried over.
    Recording r;
    r.reader->parseString("<a b='open");
    r.recorder->log.clear();
    r.reader->parseString("<c>d</c>");
    EXPECT_EQ(r.recorder->log, wrap({"start:|c|c", "text:d", "end:|c|c"}));
}

TEST(SaxEvents, DeepNestingIsReportedWithoutLimit)
{
    // The Bytes and Istream paths are checked by counting, since comparing logs of 200000 entries
    // would be costly. Reaching endDocument with no fatal error shows that depth is not bounded.
    std::string xml;
    for (int i = 0; i < 100000; ++i)
        xml += "<a>";
    for (int i = 0; i < 100000; ++i)
        xml += "</a>";
    for (const Path path : {Path::Bytes, Path::Istream}) {
        const Log log = logVia(path, xml);
        EXPECT_EQ(countOf(log, "start:|a|a"), 100000);
        EXPECT_EQ(countOf(log, "end:|a|a"), 100000);
        EXPECT_EQ(countOf(log, "fatal"), 0);
        EXPECT_EQ(log.back(), "endDocument");
    }
}

// ---- syntax errors ----

TEST(SaxErrors, EndTags)
{
    // "</" at the end of input gives one fatal error and no end event.
    EXPECT_EQ(events("</"), wrap({"fatal"}));
    // The end event is reported before the missing ">" is found.
    EXPECT_EQ(events("<r></r"), wrap({"start:|r|r", "end:|r|r", "fatal"}));
    // An end tag without a name gives no end event, and the parse stops there: "after" is never
    // reported as text.
    EXPECT_EQ(events("<r></>after"), wrap({"start:|r|r", "fatal"}));
    // Anything but ">" after the end tag's name is fatal, but only after the end event.
    EXPECT_EQ(events("<r></r x>after"), wrap({"start:|r|r", "end:|r|r", "fatal"}));
}

TEST(SaxErrors, MissingCloseOfStartTag)
{
    // The start event comes out when the input ends, before the missing ">" is reported.
    EXPECT_EQ(events("<a"), wrap({"start:|a|a", "fatal"}));
    EXPECT_EQ(events("<a/x>after"), wrap({"start:|a|a", "end:|a|a", "fatal"}));
}

TEST(SaxErrors, StartTagWithoutNameStopsSilently)
{
    // A "<" with no name after it ends the parse with no event and no error. Text already read, as
    // in the third case, is still reported.
    EXPECT_EQ(events("<=after"), wrap({}));
    EXPECT_EQ(events("<"), wrap({}));
    EXPECT_EQ(events("x< "), wrap({"text:x"}));
}

TEST(SaxErrors, AttributeWithoutValueIsDroppedAndTheParseGoesOn)
{
    // The fatal error comes before the start event. The attribute is left out of the list, and the
    // rest of the document parses normally.
    EXPECT_EQ(events("<a b><c/></a>"), wrap({"fatal", "start:|a|a", "start:|c|c", "end:|c|c", "end:|a|a"}));
    EXPECT_EQ(events("<a x='1' b/>\n"), wrap({"fatal", "start:|a|a x[x,TBD]=1", "end:|a|a", "text:\n"}));
}

TEST(SaxErrors, AttributeValueWithoutQuotes)
{
    // The value is put back, so it is what the missing ">" stumbles over.
    EXPECT_EQ(events("<a b=c>after"), wrap({"fatal", "start:|a|a", "fatal"}));
    // The same two fatal errors arise when the input ends right after "=".
    EXPECT_EQ(events("<a b="), wrap({"fatal", "start:|a|a", "fatal"}));
}

TEST(SaxErrors, UnclosedAttributeValueIsReportedTwice)
{
    // Two fatal errors come before the start event, for the value that runs to the end of input,
    // and one after it.
    Recording r;
    r.reader->parseString("<a x='1' b=\"x>y");
    EXPECT_EQ(r.recorder->log, wrap({"fatal", "fatal", "start:|a|a x[x,TBD]=1", "fatal"}));
    // Confirms the count of three apart from the log order.
    EXPECT_EQ(r.recorder->fatalErrors, 3);
}

TEST(SaxErrors, WhatADocumentMayNotHold)
{
    // The end event of r, shared by many cases.
    const std::string end = "end:|r|r";
    const struct {
        std::string xml;
        Log inner; // the events between startDocument and endDocument
        // Most cases use the default; the Characters cases decode references before checking names
        // and zero bytes.
        References how = References::Bytes;
    } cases[] = {
        // After the document element: comments, instructions and blanks only.
        {"<r/><!-- c --><?pi x?> \r\n\t", {"start:|r|r", end, "text: \r\n\t"}},
        {"<r/><s/>", {"start:|r|r", end, "fatal"}},
        {"<r></r>x", {"start:|r|r", end, "fatal"}},
        {"<r/> &#x20;", {"start:|r|r", end, "fatal"}},
        {"<r/><![CDATA[]]>", {"start:|r|r", end, "fatal"}},
        {"<r/><!DOCTYPE r>", {"start:|r|r", end, "fatal"}},
        {"<r/></r>", {"start:|r|r", end, "fatal"}},
        {"</r><r/>", {"fatal"}},
        // An end tag ends the innermost open element, by its name as read or once decoded, and
        // the input does not end before the document element.
        {"<r>x", {"start:|r|r", "text:x", "fatal"}},
        {"<r><s/>", {"start:|r|r", "start:|s|s", "end:|s|s", "fatal"}},
        {"<r><", {"start:|r|r", "fatal"}},
        {"<r></s>", {"start:|r|r", "fatal"}},
        {"<r></R>", {"start:|r|r", "fatal"}},
        {"<r></rr>", {"start:|r|r", "fatal"}},
        {"<rr></r>", {"start:|rr|rr", "fatal"}},
        {"<r><s></r></s>", {"start:|r|r", "start:|s|s", "fatal"}},
        {"<p:r></q:r>", {"start:|r|p:r", "fatal"}},
        {"<r x='1'><s></s ></r >", {"start:|r|r x[x,TBD]=1", "start:|s|s", "end:|s|s", end}},
        {"<&#x72;></r>", {"start:|&#x72;|&#x72;", "end:|r|r"}},
        {"<r></&#x72;>", {"start:|r|r", "end:|&#x72;|&#x72;"}},
        {"<&#xE9;></&#xc3;&#xa9;>", {"start:|&#xE9;|&#xE9;", "fatal"}},
        {"<&#xE9;></&#xc3;&#xa9;>", {"start:|&#xE9;|&#xE9;", "end:|&#xc3;&#xa9;|&#xc3;&#xa9;"}, References::Characters},
        // A repeated attribute name, also once references are decoded; other prefixes differ.
        {"<r a='1' b='2' a='3'/>", {"fatal"}},
        {"<r a='1' &#x61;='2'/>", {"fatal"}},
        {"<r a='1' :a='2'/>", {"fatal"}},
        {"<r p:a='1' :p:a='2'/>", {"fatal"}},
        {"<r a='1' A='2' p:a='3' q:a='4' a:p='5'/>",
         {"start:|r|r a[a,TBD]=1 A[A,TBD]=2 p:a[a,TBD]=3 q:a[a,TBD]=4 a:p[p,TBD]=5", end}},
        {"<r a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a5=''/>", {"fatal"}},
        // Numeric references must name characters XML allows, in text, values and names.
        {"<r>Anna&#0;Berg</r>", {"start:|r|r", "fatal"}},
        {"<r>&#x1F;</r>", {"start:|r|r", "fatal"}},
        {"<r>&#xFFFF;</r>", {"start:|r|r", "fatal"}},
        {"<r>&#xD800;</r>", {"start:|r|r", "fatal"}},
        {"<r>&#x110000;</r>", {"start:|r|r", "fatal"}},
        {"<r>&#x0d;&#x0a;&#x09;&#xFFFF;</r>", {"start:|r|r", "fatal"}}, // after a run of the writer's
        {"<r>&#x0d;&#xD800;&#x0a;&#x09;</r>", {"start:|r|r", "fatal"}}, // inside one
        {"<r>&#99999999999999999999;</r>", {"start:|r|r", "fatal"}},
        {"<r v='&#8;'/>", {"fatal"}},
        {"<r&#11;/>", {"fatal"}},
        {"&#1;<r/>", {"fatal"}},
        // Allowed: the writer's form of any byte, characters XML allows, and text that is no reference.
        {"<r v='&#x00;&#x1f;'>&#x0a;&#x0A;&#9;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#xq;&#;&#x;&#0</r>",
         {"start:|r|r v[v,TBD]=&#x00;&#x1f;",
          "text:&#x0a;&#x0A;&#9;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#xq;&#;&#x;&#0", end}},
        // Where references read as characters, none may give a zero byte: alone, in a run, in
        // sixteen bytes the writer's references are checked in, and after them.
        {"<r>&#x00;</r>", {"start:|r|r", "fatal"}, References::Characters},
        {"<r>&#x0a;&#x00;</r>", {"start:|r|r", "fatal"}, References::Characters},
        {"<r>&#x0a;&#x00;&#x09;&#x09;&#x09;</r>", {"start:|r|r", "fatal"}, References::Characters},
        {"<r>&#x0a;&#x09;&#x09;&#x09;&#x00;&#x09;</r>", {"start:|r|r", "fatal"}, References::Characters},
        {"<r v='&#xe9;&#x00;'/>", {"fatal"}, References::Characters},
        {"<r&#x00;/>", {"fatal"}, References::Characters},
        {"<r>&#x0a;&#x09;&#x09;&#x09;&#x30;&#x30;&#x30;&#x0a;&#x00a;&#x10;&#x01;&#xE9;&#233;</r>",
         {"start:|r|r", "text:&#x0a;&#x09;&#x09;&#x09;&#x30;&#x30;&#x30;&#x0a;&#x00a;&#x10;&#x01;&#xE9;&#233;", end},
         References::Characters},
        // "<![" opens a CDATA section or is no markup at all, wherever it stands.
        {"<r><![cdata[Anna]]></r>", {"start:|r|r", "fatal"}},
        {"<r><![CDATA [Anna]]></r>", {"start:|r|r", "fatal"}},
        {"<r><![ CDATA[Anna]]></r>", {"start:|r|r", "fatal"}},
        {"<r><![CDATA]]></r>", {"start:|r|r", "fatal"}},
        {"<![INCLUDE[ <x> ]]><r/>", {"fatal"}},
        {"<r><![CDATA[Anna]]></r>", {"start:|r|r", "text:Anna", end}},
    };
    // Each case goes through events, so all three paths must agree, and the failing input is
    // printed.
    for (const auto& c : cases)
        EXPECT_EQ(events(c.xml, c.how), wrap(c.inner)) << c.xml;
}

// ---- skipped items ----

TEST(SaxSkipped, CommentsEndAtDoubleDashAndClose)
{
    // A "--" inside the body, or a "->", does not close the comment; only "-->" does.
    EXPECT_EQ(events("<!-- a > b -- c ->-->x"), wrap({"text:x"}));
    // "<!---->" is an empty comment. In "<!--->-->", the third dash and ">" are body.
    EXPECT_EQ(events("<!---->x<!--->-->y"), wrap({"text:x", "text:y"}));
    // The dashes that open a comment are not part of its close, so "<!-->" leaves "-->" still to
    // come.
    EXPECT_EQ(events("<!-->-->x"), wrap({"text:x"}));
    // Blanks between "<" and "!--" are accepted.
    EXPECT_EQ(events("< !-- c -->x"), wrap({"text:x"}));
    // A newline between the final "--" and ">" is fatal, although a "--" followed by other text in
    // the body is not.
    EXPECT_EQ(events("<!-- c --\n>x"), wrap({"fatal"}));
    // A comment left open until the end of input is fatal.
    EXPECT_EQ(events("<!-- open"), wrap({"fatal"}));
    EXPECT_EQ(events("<!--->"), wrap({"fatal"}));
    EXPECT_EQ(events("<!-->"), wrap({"fatal"}));
    // A single dash does not open a comment.
    EXPECT_EQ(events("<!-x>y"), wrap({"text:y"}));
}

TEST(SaxEvents, CDataSectionsAreTextWrittenWithReferences)
{
    // The section's bytes come out as text with "<" written as "&lt;" and "&" as "&amp;". ">" and
    // lone "]" or "]]" stay as they are.
    EXPECT_EQ(events("<a><![CDATA[ <b> ]] ] > &amp; ]]></a>"),
              wrap({"start:|a|a", "text: &lt;b> ]] ] > &amp;amp; ", "end:|a|a"}));
    // "]]]>" closes at its last "]]>", leaving one "]" as text. An empty section gives no text
    // event at all.
    EXPECT_EQ(events("<![CDATA[x]]]>y"), wrap({"text:x]", "text:y"}));
    EXPECT_EQ(events("<![CDATA[]]>y"), wrap({"text:y"}));
    // Without a full "]]>" before the end of input, the section is fatal.
    EXPECT_EQ(events("<![CDATA[ never ]]"), wrap({"fatal"}));
    EXPECT_EQ(events("<![CDATA[ never ]>"), wrap({"fatal"}));
    // Not quite a CDATA section.
    EXPECT_EQ(events("<![CDAT x>y"), wrap({"fatal"}));
}

TEST(SaxSkipped, DocumentTypeEndsOutsideSubsetAndQuotes)
{
    // The internal subset and quoted strings hide their ">" from the end of the document type.
    // Only the newline after it is text.
    EXPECT_EQ(events("<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!ENTITY e \"x>y\">]>\n<a/>"),
              wrap({"text:\n", "start:|a|a", "end:|a|a"}));
    EXPECT_EQ(events("<!DOCTYPE a SYSTEM 'x>y'>z"), wrap({"text:z"}));
    // Inside the subset, a quoted "]" does not close it, and a quoted "]>" before the subset does
    // not end the declaration.
    EXPECT_EQ(events("<!DOCTYPE a \"x]>'\" [ ']' ]>z"), wrap({"text:z"}));
    // A "]" outside any subset is skipped with the rest. An empty "<!>" is skipped as well.
    EXPECT_EQ(events("<!DOCTYPE a ]>z"), wrap({"text:z"}));
    EXPECT_EQ(events("<!>z"), wrap({"text:z"}));
    // A subset or a quoted string left open until the end of input is fatal.
    EXPECT_EQ(events("<!DOCTYPE a [ <!ENTITY e 'v'>"), wrap({"fatal"}));
    EXPECT_EQ(events("<!DOCTYPE a SYSTEM 'x>"), wrap({"fatal"}));
}

TEST(SaxSkipped, InstructionsEndAtQuestionClose)
{
    // A "?" not followed by ">", and a ">" not preceded by "?", are both body.
    EXPECT_EQ(events("<?pi a ? b > c?>x"), wrap({"text:x"}));
    EXPECT_EQ(events("<?xml version='1.0'?" "?>x"), wrap({"text:x"}));
    // The "?" that opens the item is not the one that closes it.
    EXPECT_EQ(events("<?>x?>y"), wrap({"text:y"}));
    // Each of these reaches the end of input without a "?>" after the opening one.
    EXPECT_EQ(events("<?>"), wrap({"fatal"}));
    EXPECT_EQ(events("<?pi ? >x"), wrap({"fatal"}));
    EXPECT_EQ(events("<?pi ?"), wrap({"fatal"}));
    EXPECT_EQ(events("<?"), wrap({"fatal"}));
}

// ---- bounds ----

TEST(SaxBounds, TextRunUpToTheLimit)
{
    // Text of exactly kMaxRunBytes is accepted whole.
    Recording r;
    DOMString xml(kMaxRunBytes, 't');
    r.reader->parseString(xml);
    EXPECT_EQ(r.recorder->log, wrap({"text:#" + std::to_string(kMax)}));

    // One byte more is fatal, and nothing after it is reported: the element "<a/>" never appears.
    xml += "t<a/>";
    r.recorder->log.clear();
    r.reader->parseString(xml);
    EXPECT_EQ(r.recorder->log, wrap({"fatal"}));
}

TEST(SaxBounds, EndlessStreamInputEndsAtTheLimit)
{
    // Text and names share one scan; values have their own.
    for (const std::string prefix : {"", "<a v='"}) {
        Recording r;
        // Endless input. The parse must still end, with a single fatal error.
        auto input = std::make_shared<GeneratedInput>(prefix, 'n', -1);
        r.reader->parse(input);
        EXPECT_EQ(r.recorder->log, wrap({"fatal"})) << prefix;
        // The reader may pull at most one byte past the limit before it gives up.
        EXPECT_LE(input->position(), static_cast<int64_t>(prefix.size()) + kMax + 1) << prefix;
    }
}

TEST(SaxBounds, RunsOfTheLimitAreTakenFromAStream)
{
    Recording r;
    // A value of exactly the limit through a stream, closed right after, is accepted.
    r.reader->parse(std::make_shared<GeneratedInput>("<a v='", 'v', kMax, "'/>"));
    EXPECT_EQ(r.recorder->log, wrap({"start:|a|a v[v,TBD]=#" + std::to_string(kMax), "end:|a|a"}));
    r.recorder->log.clear();
    r.reader->parse(std::make_shared<GeneratedInput>("", 't', kMax, "<a/>"));
    EXPECT_EQ(r.recorder->log, wrap({"text:#" + std::to_string(kMax), "start:|a|a", "end:|a|a"}));
}

TEST(SaxBounds, NamesAndValuesOfTheLimitAreTakenFromAString)
{
    // Element names, attribute names, values and end-tag names of exactly the limit are all
    // accepted from a string.
    const DOMString run(kMaxRunBytes, 'n');
    const std::string shown = "#" + std::to_string(kMax);
    Recording r;
    r.reader->parseString("<" + run + " " + run + "='" + run + "'></" + run + ">");
    EXPECT_EQ(r.recorder->log, wrap({"start:|" + shown + "|" + shown + " " + shown + "[" + shown + ",TBD]=" + shown,
                                     "end:|" + shown + "|" + shown}));
}

TEST(SaxBounds, OverlongNamesAndValuesInAString)
{
    // Each pair puts limit + 1 bytes where an element name, an end-tag name, an attribute name, a
    // value, or an unclosed value would be. Each must end in one fatal error and no other events.
    const std::pair<const char*, const char*> around[] = {
        {"<", "/>"}, {"</", ">"}, {"<a ", "='1'/>"}, {"<a b='", "'/>"}, {"<a b='", ""}};
    for (const auto& [before, after] : around) {
        Recording r;
        r.reader->parseString(before + DOMString(kMaxRunBytes + 1, 'n') + after);
        EXPECT_EQ(r.recorder->log, wrap({"fatal"})) << before << "..." << after;
    }
}

// ---- the same events through every source ----

TEST(SaxPaths, SameEventsForTrickyInputs)
{
    const std::string rich = "<?xml version='1.0'?>\n<!DOCTYPE d [<!ENTITY e \"]>\">]><!-- c > -->"
                             "<d:r a = \"1\" b:c='x\"y'>t&amp;<![CDATA[ ]]> ]]><e/><f g=h/></d:r ><?pi ?" "?>\xFF";
    // Every prefix of a rich document: the end of input in every state.
    for (std::size_t n = 0; n <= rich.size(); ++n)
        events(rich.substr(0, n));

    // The fixed seed makes the run repeatable. Markup characters appear twice in the alphabet to
    // weight them.
    std::mt19937 random(20240611);
    const std::string alphabet = "<<<>>//!!?-?-[[]]==\"\"'' \t\nab:CDAT";
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 47, and about one byte in eight is any value from 0 to 255.
        std::string xml(random() % 48, ' ');
        for (char& c : xml)
            c = random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        events(xml);
    }
}

// ---- input streams ----

TEST(SaxStreams, IstreamLookAheadOfOneCharacter)
{
    // Built from two explicit bytes, so the byte above 127 comes back as 255 rather than a
    // negative value.
    std::istringstream in(std::string("a\xFF", 2));
    CXMLReader::IstreamInputStream stream(in);
    EXPECT_EQ(stream.markSupported(), 1);
    stream.reset(); // nothing read since mark: nothing happens
    stream.mark(1);
    EXPECT_EQ(stream.read(), 'a');
    // After one byte, reset returns to the mark, so the same byte is read again.
    stream.reset();
    EXPECT_EQ(stream.read(), 'a');
    stream.mark(1);
    EXPECT_EQ(stream.read(), 255);
    EXPECT_EQ(stream.read(), -1);
    // Two reads since the mark, the last byte and the end, go past the one character of
    // look-ahead, so reset throws.
    EXPECT_THROW(stream.reset(), SAXIOException);
    stream.mark(1);
    // A mark at the end followed by one read of -1 stays within the limit, so this reset succeeds.
    EXPECT_EQ(stream.read(), -1);
    stream.reset(); // the end stays the end
    EXPECT_EQ(stream.read(), -1);
    // A mark limit of 2 is refused outright.
    EXPECT_THROW(stream.mark(2), SAXIOException);
}

TEST(SaxStreams, IstreamBlockRead)
{
    // A block read gives a short count at the end, then -1.
    std::istringstream in("abcde");
    CXMLReader::IstreamInputStream stream(in);
    char buffer[8] = {};
    EXPECT_EQ(stream.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(stream.read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(stream.read(buffer, 8), -1);
    EXPECT_EQ(stream.read(), -1);
}

TEST(SaxStreams, StringInputGoesBackAnyDistance)
{
    // Reset here goes back three bytes, more than the one-character limit of IstreamInputStream.
    const DOMString text("ab\xFF" "cd");
    CXMLReader::StringInputStream stream(text);
    EXPECT_NE(stream.markSupported(), 0);
    stream.mark(1);
    EXPECT_EQ(stream.read(), 'a');
    EXPECT_EQ(stream.read(), 'b');
    EXPECT_EQ(stream.read(), 255);
    stream.reset();
    char buffer[8] = {};
    EXPECT_EQ(stream.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "ab\xFF" "c");
    EXPECT_EQ(stream.read(buffer, 4), 1);
    EXPECT_EQ(stream.read(buffer, 4), -1);
    EXPECT_EQ(stream.read(), -1);

    // An empty string reads as the end at once, for both kinds of read.
    const DOMString empty;
    CXMLReader::StringInputStream none(empty);
    EXPECT_EQ(none.read(), -1);
    EXPECT_EQ(none.read(buffer, 4), -1);
}

namespace {

// Hands every call on to an IstreamInputStream but asks it for more look-ahead than it has:
// a wider mark, or two bytes per read.
class GreedyInput final : public IInputStream {
public:
    GreedyInput(std::istream& in, bool widerMark) : inner_(in), widerMark_(widerMark) {}
    int32_t read(char* buffer, int32_t maximum) override { return inner_.read(buffer, maximum); }
    int32_t read() override
    {
        const int32_t c = inner_.read();
        // Without a wider mark, each single read consumes two bytes of the inner stream,
        // discarding the second.
        if (!widerMark_)
            inner_.read();
        return c;
    }
    // Asks the inner stream for one more character of look-ahead than the reader requested, which
    // IstreamInputStream refuses by throwing.
    void mark(int32_t limit) override { inner_.mark(widerMark_ ? limit + 1 : limit); }
    void reset() override { inner_.reset(); }
    int32_t markSupported() override { return 1; }

private:
    CXMLReader::IstreamInputStream inner_;
    bool widerMark_;
};

} // namespace

TEST(SaxStreams, LookAheadBeyondOneCharacterThrowsOutOfParse)
{
    for (const bool widerMark : {true, false}) {
        std::istringstream in("<a/>");
        Recording r;
        auto input = std::make_shared<GreedyInput>(in, widerMark);
        // Either way, the SAXIOException leaves parse itself.
        EXPECT_THROW(r.reader->parse(input), SAXIOException);
        // Only startDocument was logged; no endDocument follows an exception.
        EXPECT_EQ(r.recorder->log, Log{"startDocument"});
        // The reader holds no reference to the input once parse has thrown.
        EXPECT_EQ(input.use_count(), 1);
    }
}

TEST(SaxStreams, NullStreamReadsAsEmptyInput)
{
    Recording r;
    // A null stream is read as empty input: the two document events and nothing else.
    r.reader->parse(nullptr);
    EXPECT_EQ(r.recorder->log, wrap({}));
}

// ---- handlers that throw ----

namespace {

struct Thrown : std::exception {};

class ThrowingErrors final : public IErrorHandler {
public:
    void error(SAXParseException) override {}
    // The first fatal error ends the parse with this exception.
    void fatalError(SAXParseException) override { throw Thrown(); }
    void warning(SAXParseException) override {}
};

class ThrowOnSecondElement final : public CXMLReader::DefaultContentHandler {
public:
    void startElement(const DOMString&, const DOMString&, const DOMString&,
                      const std::shared_ptr<IAttributes>&) override
    {
        // Throws on the second start tag, after the first returned normally.
        if (++elements == 2)
            throw Thrown();
    }
    // Stays false unless endDocument is called, so the test can show an exception skips it.
    void endDocument() override { ended = true; }
    int elements = 0;
    bool ended = false;
};

} // namespace

TEST(SaxThrowing, ErrorHandlerEndsTheParseWithItsException)
{
    Recording r;
    // Only the error handler is replaced. The valueless "b" gives a fatal error before any start
    // event, so each parse logs just startDocument.
    r.reader->setErrorHandler(std::make_shared<ThrowingErrors>());
    EXPECT_THROW(r.reader->parseString("<a b>text</a>"), Thrown);
    std::istringstream in("<a b>text</a>");
    EXPECT_THROW(r.reader->parseStream(in), Thrown);
    EXPECT_EQ(r.recorder->log, (Log{"startDocument", "startDocument"}));
}

TEST(SaxThrowing, ContentHandlerEndsTheParseWithItsException)
{
    const DOMString text("<r><b/><c/></r>");
    auto handler = std::make_shared<ThrowOnSecondElement>();
    auto reader = makeXMLReader();
    reader->setContentHandler(handler);
    // The handler's own exception type passes through parseString unchanged.
    EXPECT_THROW(reader->parseString(text), Thrown);
    EXPECT_EQ(handler->elements, 2);

    // Reset so the stream parse counts from zero again.
    handler->elements = 0;
    auto input = std::make_shared<CXMLReader::StringInputStream>(text);
    EXPECT_THROW(reader->parse(input), Thrown);
    EXPECT_EQ(handler->elements, 2);
    EXPECT_FALSE(handler->ended);
    // Like the stream in the look-ahead test, the input is released when the exception leaves the
    // parse.
    EXPECT_EQ(input.use_count(), 1);
    // The handler stays set on the reader after the exception.
    EXPECT_EQ(handler.use_count(), 2); // the test's and the reader's
}

// ---- attribute lists ----

TEST(SaxAttributes, ListOfAParsedStartTag)
{
    Recording r;
    r.reader->parseString("<e a:b=\"1\" c='2'/>");
    const std::shared_ptr<IAttributes> list = r.recorder->lastAttributes;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getLength(), 2);
    EXPECT_EQ(list->getQName(0), "a:b");
    EXPECT_EQ(list->getLocalName(0), "b");
    EXPECT_EQ(list->getURI(0), "TBD");
    // getIndex by one name matches whole qNames only. "b" is only a localName and "a" only a
    // prefix, so both give -1.
    EXPECT_EQ(list->getIndex(DOMString("a:b")), 0);
    EXPECT_EQ(list->getIndex(DOMString("c")), 1);
    EXPECT_EQ(list->getIndex(DOMString("b")), -1);
    EXPECT_EQ(list->getIndex(DOMString("a")), -1);
    // Lookup by URI and localName matches "TBD" with "b". An empty URI matches nothing, and an
    // unmatched value is "".
    EXPECT_EQ(list->getValue(DOMString("TBD"), DOMString("b")), "1");
    EXPECT_EQ(list->getIndex(DOMString("TBD"), DOMString("c")), 1);
    EXPECT_EQ(list->getIndex(DOMString(""), DOMString("c")), -1);
    EXPECT_EQ(list->getValue(DOMString(""), DOMString("b")), "");
    EXPECT_EQ(list->getValue(DOMString("c")), "2");
    EXPECT_EQ(list->getValue(DOMString("a")), "");
}

TEST(SaxAttributes, OutOfRangeGivesEmptyOrMinusOne)
{
    Recording r;
    r.reader->parseString("<e x='1'/>");
    const std::shared_ptr<IAttributes> list = r.recorder->lastAttributes;
    // Covers below zero, exactly one past the end, and far past it.
    for (const int32_t index : {-1, 1, 1000}) {
        EXPECT_EQ(list->getQName(index), "");
        EXPECT_EQ(list->getLocalName(index), "");
        EXPECT_EQ(list->getURI(index), "");
        EXPECT_EQ(list->getValue(index), "");
    }
    // An unclosed start tag still reports its start event, with an empty list.
    r.reader->parseString("<e>");
    EXPECT_EQ(r.recorder->lastAttributes->getLength(), 0);
    EXPECT_EQ(r.recorder->lastAttributes->getValue(0), "");
    EXPECT_EQ(r.recorder->lastAttributes->getIndex(DOMString("x")), -1);
}

TEST(SaxAttributes, TypeIsNeverKnown)
{
    // A list built directly. push_back takes prefix, URI, localName and value, as the qName checks
    // below show.
    CAttributes list;
    list.push_back({"", "TBD", "x", "1"});
    for (const int32_t index : {0, -1, 5})
        EXPECT_EQ(list.getType(index), "not supported");
    EXPECT_EQ(list.getType(DOMString("x")), "not supported");
    EXPECT_EQ(list.getType(DOMString("nothing")), "not supported");
    EXPECT_EQ(list.getType(DOMString("TBD"), DOMString("x")), "not supported");
}

TEST(SaxAttributes, QualifiedNamesCompareWhole)
{
    CAttributes list;
    // Entries 0 and 2 are identical, and entry 1 has no prefix but a localName containing the
    // colon. All three have qName "a:b".
    list.push_back({"a", "TBD", "b", "1"});
    list.push_back({"", "u", "a:b", "2"});
    list.push_back({"a", "TBD", "b", "3"});
    EXPECT_EQ(list[0].qName(), "a:b");
    EXPECT_EQ(list[1].qName(), "a:b");
    // The first matching entry wins: index 0, although entries 1 and 2 match too.
    EXPECT_EQ(list.getIndex(DOMString("a:b")), 0);
    EXPECT_EQ(list.getValue(DOMString("a:b")), "1");
    // Partial, extended or differently joined names never match.
    for (const char* other : {"ab", "a:", ":b", "a:bc", "xa:b", "a-b", "b"})
        EXPECT_EQ(list.getIndex(DOMString(other)), -1) << other;
    // URI "u" with localName "a:b" finds only entry 1.
    EXPECT_EQ(list.getIndex(DOMString("u"), DOMString("a:b")), 1);
    // Entries 0 and 2 both match; the first one's value is returned.
    EXPECT_EQ(list.getValue(DOMString("TBD"), DOMString("b")), "1");
}

// ---- readers and their handlers ----

TEST(SaxReaderHandlers, NullHandlersParseQuietly)
{
    auto reader = makeXMLReader();
    // Null handlers are accepted and read back as null.
    reader->setContentHandler(nullptr);
    reader->setErrorHandler(nullptr);
    EXPECT_EQ(reader->getContentHandler(), nullptr);
    // With no handlers, a valueless attribute and unclosed elements raise nothing.
    EXPECT_NO_THROW(reader->parseString("<a b><c>"));
}

TEST(SaxReaderHandlers, DefaultReaderParsesGarbageWithoutException)
{
    // A reader with no handlers set. The fixed seed gives 200 inputs of up to 199 arbitrary bytes.
    auto reader = makeXMLReader();
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string garbage(random() % 200, ' ');
        for (char& c : garbage)
            c = static_cast<char>(random() % 256);
        EXPECT_NO_THROW(reader->parseString(dom(garbage)));
        std::istringstream in(garbage);
        EXPECT_NO_THROW(reader->parseStream(in));
    }
    // A fixed input that opens an end tag, an unquoted value, an unclosed value, a comment and an
    // instruction.
    EXPECT_NO_THROW(reader->parseString("</><a b=c d='<!--<?"));
}

namespace {

class NotedContent final : public CXMLReader::DefaultContentHandler {
public:
    explicit NotedContent(Log& log) : log_(log) {}
    // Records its own destruction so the test can see when the reader lets go of it.
    ~NotedContent() override { log_.push_back("content"); }

private:
    Log& log_;
};

class NotedErrors final : public IErrorHandler {
public:
    explicit NotedErrors(Log& log) : log_(log) {}
    ~NotedErrors() { log_.push_back("errors"); }
    void error(SAXParseException) override {}
    void fatalError(SAXParseException) override {}
    void warning(SAXParseException) override {}

private:
    Log& log_;
};

} // namespace

TEST(SaxReaderHandlers, CreatedReaderIsDeletedThroughItsInterface)
{
    Log destroyed;
    // createXMLReader hands back a raw pointer that the caller owns and must delete.
    IXMLReader* reader = createXMLReader();
    ASSERT_NE(reader, nullptr);
    // The reader holds the only references to both handlers, so they are destroyed only when the
    // reader releases them.
    reader->setContentHandler(std::make_shared<NotedContent>(destroyed));
    reader->setErrorHandler(std::make_shared<NotedErrors>(destroyed));
    reader->parseString("<a>b</a>");
    delete reader;
    // Deleting through the interface pointer released both handlers, the error handler before the
    // content handler.
    EXPECT_EQ(destroyed, (Log{"errors", "content"}));
}
