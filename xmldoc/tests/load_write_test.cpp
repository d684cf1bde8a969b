// Loading XML text into trees and writing trees back as text.
#include "xmldoc/dom.h"
#include "xmldoc/node_impl.h"
#include "xmldoc/tests/list_text_check.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace mfpif_Halvet_R1;

namespace {

IDocumentPtr newDocument() { return IDocumentPtr(createDocument()); }

// Parses text (which must parse) and gives the root element's XML.
std::string roundTrip(const std::string& text, bool preserve = true)
{
    auto doc = newDocument();
    INodePtr root = doc->loadXML(text.c_str(), preserve);
    // loadXML hands back the root detached from the document, so getXML writes only that element
    // and nothing around it. When the root is null the EXPECT records the failure and an empty
    // string comes back, so the caller's comparison still runs and shows the text.
    EXPECT_TRUE(root) << text;
    return root ? std::string(root->getXML().c_str()) : std::string();
}

// Gives the code of the IDOMException a load throws, or 0 when loadXML returns without throwing,
// which also covers a null return for text with no element. The DOMString is built from pointer
// and length, not from a terminated string.
int32_t loadError(const std::string& text, bool preserve = true)
{
    try {
        newDocument()->loadXML(DOMString(text.data(), text.size()), preserve);
    } catch (const IDOMException& e) {
        return e.getCode();
    }
    return 0;
}

// A structural description of a tree: names, attributes and texts in document order.
std::string shape(const INodePtr& node)
{
    // Walks the tree with an explicit stack instead of recursion. Any node that is not text is
    // written as an element with its attributes. For example, <a x='1'>t<b/></a> gives E[a
    // x=1](T[t]E[b]()).
    std::string out;
    std::vector<INodePtr> stack{node};
    while (!stack.empty()) {
        INodePtr n = stack.back();
        stack.pop_back();
        // A null is pushed after each element's children, so popping it marks where that element
        // closes.
        if (!n) {
            out += ")";
            continue;
        }
        // Values are taken by data and size so bytes past a zero survive; names are read with
        // c_str.
        if (n->getNodeType() == TEXT_NODE) {
            const DOMString v = n->getNodeValue();
            out += "T[" + std::string(v.data(), v.size()) + "]";
            continue;
        }
        out += "E[" + std::string(n->getNodeName().c_str());
        INamedNodeMapPtr map = n->getAttributes();
        for (int32_t i = 0; i < map->getLength(); ++i) {
            const DOMString v = map->item(i)->getNodeValue();
            out += " " + std::string(map->item(i)->getNodeName().c_str()) + "=" + std::string(v.data(), v.size());
        }
        out += "](";
        stack.push_back(nullptr);
        INodeListPtr children = n->getChildNodes();
        // Children are pushed last to first so the first child pops first and the output follows
        // document order.
        for (int32_t i = children->getLength() - 1; i >= 0; --i)
            stack.push_back(children->item(i));
    }
    return out;
}

} // namespace

// The expected text shows the writer's rules. Attributes come out as Alpha, al, zeta, not in the
// order they were set. Values go in single quotes, so an apostrophe becomes &apos; while a double
// quote stays. '<' and '&' are escaped but '>' is not. Tab, newline, control bytes and bytes above
// 0x7F become two-digit lowercase hex references.
TEST(XmlWriter, BytesAsStored)
{
    auto doc = newDocument();
    IElementPtr e = doc->createElement("entry");
    e->setAttribute("zeta", "it's <b> & \"c\"\t\xE9");
    e->setAttribute("Alpha", "1");
    e->setAttribute("al", "2");
    e->appendChild(doc->createTextNode("a<b&c>d 'q' \"w\"\n\x01\xFF"));
    e->appendChild(doc->createElement("empty"));
    EXPECT_EQ(std::string(e->getXML().c_str()),
              "<entry Alpha='1' al='2' zeta='it&apos;s &lt;b> &amp; \"c\"&#x09;&#xe9;'>"
              "a&lt;b&amp;c>d 'q' \"w\"&#x0a;&#x01;&#xff;<empty/></entry>");
    std::ostringstream out;
    e->writeXML(out);
    // writeXML to a stream must give exactly what getXML returns.
    EXPECT_EQ(out.str(), std::string(e->getXML().c_str()));

    doc->appendChild(e);
    EXPECT_EQ(doc->getXML(), e->getXML()) << "a document writes its first child";
    // A name that is not a valid XML name is rewritten: a leading digit or a bad byte becomes '_'
    // plus its hex value, while ':', '-', '.' and '_' inside a name are kept.
    EXPECT_EQ(std::string(doc->createElement("1st")->getXML().c_str()), "<_31st/>");
    EXPECT_EQ(std::string(doc->createElement("a b\xC3")->getXML().c_str()), "<a_20b_c3/>");
    EXPECT_EQ(std::string(doc->createElement("ns:x-1._y")->getXML().c_str()), "<ns:x-1._y/>");
}

TEST(XmlLoad, DocumentsAndDetachedRoots)
{
    auto doc = newDocument();
    EXPECT_FALSE(doc->getDocumentElement());
    EXPECT_EQ(doc->getXML(), "");
    EXPECT_EQ(doc->getText(), "");
    EXPECT_EQ(doc->getChildNodes()->getLength(), 0);
    EXPECT_FALSE(doc->hasChildNodes());

    // Loading does not attach the root. Two loads give two separate trees, and both can then be
    // appended, leaving the document with two children.
    INodePtr root = doc->loadXML("<a x=\"1\">t</a>", true);
    ASSERT_TRUE(root);
    EXPECT_EQ(std::string(root->getXML().c_str()), "<a x='1'>t</a>");
    EXPECT_FALSE(root->getParentNode());
    EXPECT_FALSE(doc->hasChildNodes()) << "the caller appends the root";
    INodePtr again = doc->loadXML("<a x=\"1\">t</a>", true);
    EXPECT_NE(again.get(), root.get());
    doc->appendChild(root);
    doc->appendChild(again);
    EXPECT_EQ(doc->getChildNodes()->getLength(), 2);

    std::istringstream in("<?xml version='1.0'?><r><s/></r>");
    // loadStream reads the same way from an istream; the XML declaration is skipped and not
    // written back.
    INodePtr streamed = doc->loadStream(in, false);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(std::string(streamed->getXML().c_str()), "<r><s/></r>");

    // Text with no element, or no text at all, loads to a null root without throwing.
    EXPECT_FALSE(doc->loadXML("just text", true)) << "no element: null";
    EXPECT_FALSE(doc->loadXML("", true));

    // setDocumentElement on a document whose first child is text: the text goes, nothing comes back.
    auto other = newDocument();
    other->appendChild(other->createTextNode("lead"));
    EXPECT_FALSE(other->setDocumentElement(other->createElement("r")));
    EXPECT_EQ(std::string(other->getXML().c_str()), "<r/>");
}

TEST(XmlLoad, Whitespace)
{
    // With preserve false, blanks at both ends of a text are trimmed and an all-blank text is
    // dropped. With true they are kept, and CR, LF and tab are written back as references.
    EXPECT_EQ(roundTrip("<a>  x  </a>", false), "<a>x</a>");
    EXPECT_EQ(roundTrip("<a>  x  </a>", true), "<a>  x  </a>");
    EXPECT_EQ(roundTrip("<a> </a>", false), "<a/>");
    EXPECT_EQ(roundTrip("<a>\r\n\t<b/>\r\n</a>", false), "<a><b/></a>");
    EXPECT_EQ(roundTrip("<a>\r\n\t<b/>\r\n</a>", true), "<a>&#x0d;&#x0a;&#x09;<b/>&#x0d;&#x0a;</a>");
    // Text before and after the root element is not part of the returned tree.
    EXPECT_EQ(roundTrip("text before <a/> \r\n", true), "<a/>");
    // Trimming looks at the raw text before references are decoded, so &#x20; is kept as a blank.
    EXPECT_EQ(roundTrip("<a>&#x20;</a>", false), "<a> </a>") << "a blank written as a reference survives trimming";
}

TEST(XmlLoad, References)
{
    auto doc = newDocument();
    INodePtr root = doc->loadXML("<a v=\"&lt;&amp;&quot;\">&#x41;&#66;</a>", true);
    ASSERT_TRUE(root);
    EXPECT_EQ(static_cast<IElement*>(root.get())->getAttribute("v"), "<&\"");
    EXPECT_EQ(root->getText(), "AB");
    // Reading as bytes, a value above 0xFF becomes its bytes, high byte first. So 0x141 and
    // decimal 321, being the same value, both give 0x01 then 0x41.
    EXPECT_EQ(doc->loadXML("<a>&#x4142;&#xe9;&#x141;&#321;</a>", true)->getText(), "AB\xE9\x01\x41\x41");
    // A reference that cannot be decoded stays in the text as written and does not make the load
    // fail.
    EXPECT_EQ(doc->loadXML("<a>a&b &foo; &#xq; &#; &#x; &</a>", true)->getText(), "a&b &foo; &#xq; &#; &#x; &");
    // Only the lowercase named references are known, so &GT; stays literal.
    EXPECT_EQ(doc->loadXML("<a>&apos;&gt;&GT;</a>", true)->getText(), "'>&GT;");
    // An attribute named ":" has neither prefix nor local name: it could not be written back, so it is left out.
    EXPECT_EQ(std::string(doc->loadXML("<a :=\"1\" y='2'/>", true)->getXML().c_str()), "<a y='2'/>");
    // Names are decoded too.
    EXPECT_EQ(doc->loadXML("<a&#x5f;b/>", true)->getNodeName(), "a_b");
}

// Where references read as characters (files other programs may have written), against the
// library's own reading: the writer's form of a byte stays that byte while a run of them is UTF-8;
// every other numeric reference is the character it names, in UTF-8; a zero byte is refused.
TEST(XmlLoad, ReferencesReadAsCharacters)
{
    using sax::References;
    using namespace std::string_literals;
    // Each case is read twice. The bytes column uses the s suffix so that embedded zero bytes stay
    // in the std::string.
    const struct {
        std::string xml;
        std::string characters; // the text, read as characters ("!" when refused)
        std::string bytes;      // the same read as bytes
    } cases[] = {
        {"<a>M&#252;ller</a>", "M\xC3\xBCller", "M\xFCller"},
        {"<a>&#26481;&#x6771;&#x1F600;&#128512;</a>", "\xE6\x9D\xB1\xE6\x9D\xB1\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         "qgq\x01\xF6\x00\x00"s},
        {"<a>Ren&#x00E9;e &#x0041;nna &#x041;</a>", "Ren\xC3\xA9" "e Anna A", "Ren\0\xE9" "e \0Anna \0A"s},
        {"<a>Ren&#xE9;e Ren&#xe9;e</a>", "Ren\xC3\xA9" "e Ren\xC3\xA9" "e", "Ren\xE9" "e Ren\xE9" "e"},
        {"<a>Ren&#xc3;&#xA9;e</a>", "Ren\xC3\xA9" "e", "Ren\xC3\xA9" "e"}, // the writer's form of UTF-8
        {"<a>&#x0d;&#x0a;&#x09;&#x41;&#x01;&#x7f;</a>", "\r\n\tA\x01\x7F", "\r\n\tA\x01\x7F"},
        // A run is all the writer's references in a row: bytes that are no UTF-8 as a whole (one cut
        // short, overlong, a surrogate, past U+10FFFF) read as the characters they name.
        {"<a>&#xc3;&#xa9;&#xe9;|&#xc3;x&#xa9;</a>", "\xC3\x83\xC2\xA9\xC3\xA9|\xC3\x83x\xC2\xA9", "\xC3\xA9\xE9|\xC3x\xA9"},
        {"<a>&#xc0;&#xaf;|&#xed;&#xa0;&#x80;|&#xf4;&#x90;&#x80;&#x80;|&#xf0;&#x9f;&#x98;&#x80;</a>",
         "\xC3\x80\xC2\xAF|\xC3\xAD\xC2\xA0\xC2\x80|\xC3\xB4\xC2\x90\xC2\x80\xC2\x80|\xF0\x9F\x98\x80",
         "\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xF0\x9F\x98\x80"},
        // Attribute values and names alike; what is no numeric reference stays text.
        {"<a v='Ren&#233;e'>&amp;&#x;&#xq;&#0</a>", "&&#x;&#xq;&#0|Ren\xC3\xA9" "e", "&&#x;&#xq;&#0|Ren\xE9" "e"},
        {"<a&#xE9;/>", "<a\xC3\xA9>", "<a\xE9>"},
        // A zero byte cuts a name short: the book is refused instead.
        {"<a>Anna&#x00;Berg</a>", "!", "Anna\0Berg"s},
        {"<a v='&#x00;'/>", "!", "|\0"s},
    };
    // A refused load must fail with DOM_NOT_WELL_FORMED and reads as "!". Otherwise the result is
    // the root's text, then '|' and attribute v when present. An element with no children and no
    // attributes reads as its name in angle brackets, so the name cases compare names.
    auto read = [](const std::string& xml, References how) -> std::string {
        INodePtr root;
        try {
            root = how == References::Bytes ? newDocument()->loadXML(DOMString(xml.data(), xml.size()), true)
                                            : CXMLDOCLIB_Ostrel::loadText(xml, true, how);
        } catch (const IDOMException& e) {
            EXPECT_EQ(e.getCode(), DOM_NOT_WELL_FORMED);
            return "!";
        }
        const DOMString text = root->getText();
        std::string out(text.data(), text.size());
        if (INodePtr v = root->getAttributes()->getNamedItem("v")) {
            const DOMString value = v->getNodeValue();
            out += "|" + std::string(value.data(), value.size());
        }
        const DOMString name = root->getNodeName();
        return root->hasChildNodes() || root->getAttributes()->getLength() > 0 ? out
                                                                              : "<" + std::string(name.data(), name.size()) + ">";
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.xml, References::Characters), c.characters) << c.xml;
        EXPECT_EQ(read(c.xml, References::Bytes), c.bytes) << c.xml;
        // With the lists kept as text, each list's text is what the writer makes of what was read.
        EXPECT_EQ(listcheck::mismatch(DOMString("<s><p>" + c.xml + "</p></s>"), References::Characters), "") << c.xml;
    }
}

TEST(XmlLoad, MalformedInputFailsWithoutTouchingTheDocument)
{
    // Mismatched, unclosed or misnested tags, and an end tag with nothing open, all throw
    // DOM_NOT_WELL_FORMED.
    EXPECT_EQ(loadError("<a>x</b>"), DOM_NOT_WELL_FORMED);
    EXPECT_EQ(loadError("<a>"), DOM_NOT_WELL_FORMED);
    EXPECT_EQ(loadError("<a><b></a></b>"), DOM_NOT_WELL_FORMED);
    EXPECT_EQ(loadError("</#document>"), DOM_NOT_WELL_FORMED) << "a stray end tag at the top";
    EXPECT_EQ(loadError("<a/></a>"), DOM_NOT_WELL_FORMED);
    // Whatever the reader finds fault with is refused whole, even where it leaves no element open.
    for (const char* text : {"<a/><b/>", "<a/>text", "<a k='1' k='2'/>", "<a>Anna&#0;Berg</a>", "<a x/>",
                             "<a><b/></a><!-- never closed", "<a/><![CDATA[x]]>"})
        EXPECT_EQ(loadError(text), DOM_NOT_WELL_FORMED) << text;

    // A document that already has a child keeps it unchanged when a later load throws.
    auto doc = newDocument();
    doc->appendChild(doc->createElement("keep"));
    EXPECT_THROW(doc->loadXML("<a>", true), IDOMException);
    EXPECT_EQ(std::string(doc->getXML().c_str()), "<keep/>");
}

TEST(XmlLoad, CommentsSectionsAndInstructionsEndAtTheirOwnClose)
{
    // A '>' inside a comment, CDATA section or processing instruction does not end it. CDATA
    // content becomes plain text, so the writer escapes its '<' and '&'.
    EXPECT_EQ(roundTrip("<a><!-- x > y --><b/></a>"), "<a><b/></a>");
    EXPECT_EQ(roundTrip("<a><![CDATA[ <c> &amp; ]] > ]]><b/></a>"), "<a> &lt;c> &amp;amp; ]] > <b/></a>");
    EXPECT_EQ(roundTrip("<?xml version='1.0'?><?pi a ? b > c?><a/>"), "<a/>");
    // The DOCTYPE is skipped and its entity never expanded, so &e; stays text and its '&' is
    // escaped on output.
    EXPECT_EQ(roundTrip("<!DOCTYPE a [ <!ENTITY e \"x>y\"> ]><a>&e;</a>"), "<a>&amp;e;</a>") << "no entity expansion";
}

TEST(XmlLoad, NestingIsBounded)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e>";
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    auto doc = newDocument();
    // 10000 levels load; one more level is refused.
    INodePtr deep = doc->loadXML(DOMString(nested(10000).c_str()), false);
    ASSERT_TRUE(deep);
    // Only the innermost pair changes form: <e></e> is 7 characters and <e/> is 4, so the written
    // text is 3 shorter.
    EXPECT_EQ(deep->getXML().size(), nested(10000).size() - 3) << "the innermost <e></e> writes as <e/>";
    EXPECT_EQ(loadError(nested(10001)), DOM_NOT_WELL_FORMED);
    // A long run of '<' with no tag name does not count as nesting, so it throws nothing.
    EXPECT_EQ(loadError(std::string(200000, '<') + "a"), 0) << "a garbage run does not nest";
}

TEST(XmlRoundTrip, RandomTreesOverEveryByte)
{
    // The fixed seed makes every round repeat exactly on a failure.
    std::mt19937 random(20261209);
    auto doc = newDocument();
    for (int round = 0; round < 200; ++round) {
        IElementPtr root = doc->createElement("root");
        // open keeps every element made so far, so a step can add to any of them, not only the
        // newest.
        std::vector<IElementPtr> open{root};
        for (int step = 0; step < 60; ++step) {
            IElementPtr parent = open[random() % open.size()];
            std::string value;
            // Values use bytes 1 to 255 only, so no zero byte is written and read back.
            for (int n = 1 + random() % 12; n > 0; --n)
                value.push_back(static_cast<char>(1 + random() % 255));
            switch (random() % 3) {
            case 0: {
                IElementPtr child = doc->createElement(DOMString("n") + static_cast<char>('0' + random() % 5));
                parent->appendChild(child);
                open.push_back(child);
                break;
            }
            case 1:
                parent->setAttribute(DOMString("k") + static_cast<char>('a' + random() % 4), DOMString(value.data(), value.size()));
                break;
            default: {
                INodePtr last = parent->getLastChild();
                if (!last || last->getNodeType() != TEXT_NODE) // adjacent texts would merge when read back
                    parent->appendChild(doc->createTextNode(DOMString(value.data(), value.size())));
            }
            }
        }
        const DOMString text = root->getXML();
        // The tree is reloaded with preserve true, so blank and edge-whitespace values are not
        // trimmed. Both the structure and the rewritten text must match the original.
        INodePtr back = doc->loadXML(text, true);
        ASSERT_TRUE(back) << round;
        ASSERT_EQ(shape(back), shape(root)) << round;
        ASSERT_EQ(back->getXML(), text);
    }
}

TEST(XmlWriter, TextAlreadyInWrittenFormIsCopiedOnlyWhenTheWriterWouldWriteIt)
{
    // Pieces next to the boundary: references the writer makes and ones it never makes.
    const char* const pieces[] = {"&#x0a;", "&#xe9;", "&#x41;", "&#x3c;", "&#x27;", "&#x1f;", "&#x20;", "&#x7f;", "&#x80;",
                                  "&#X0a;", "&#x0A;", "&#x0a1;",
                                  "&#10;", "&lt;", "&gt;", "&amp;", "&apos;", "&quot;", "&", "&#x", "'", "\"", "<",
                                  ">", "a", " ", "\x01", "\x7f", "\xe9", ";", "x"};
    std::mt19937 random(7);
    // Each round joins zero to four pieces, so the empty text is also checked.
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = random() % 5; n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        for (const bool attribute : {false, true}) {
            // The rule under test is that isEscapedForm says yes exactly when decoding the text
            // and escaping it again gives the same bytes back. This is checked for text and for
            // attribute values, whose escaping differs.
            const DOMString decoded = CXMLDOCLIB_Ostrel::decodeReferences(text.data(), text.size());
            DOMString written;
            CXMLDOCLIB_Ostrel::appendEscaped(written, decoded.data(), decoded.size(), attribute);
            ASSERT_EQ(CXMLDOCLIB_Ostrel::isEscapedForm(text.data(), text.size(), attribute),
                      std::string(written.data(), written.size()) == text)
                << text << (attribute ? " (attribute)" : "");
        }
    }
}

TEST(XmlLoad, ListsKeptAsTextAreWhatTheWholeTreeWrites)
{
    // Lists are the document element's children and elements named r... or p...; their children
    // are built down to 1 + (name length % 3) levels.
    const char* const texts[] = {
        "<s><p>\n<q y='2'><z>deep<w/>er</z></q>\t<q/><!-- c --><?pi?><![CDATA[d]]>&#x0A;&#10;&#xe9;&amp;&lt;'\"</p></s>",
        "<r> <a/> <b x=\"1\" a='&apos;&#x41;' a='2'>t&gt;<c></c></b> x</r>",
        "<s><pq><a>&#x3c;&#x27;&#X0a;&#x0a1;&apos;&quot;&bogus;&</a><b:c d:e='&lt;&#x09;' :f='g' h=\"'<\"/></pq></s>",
        "<s><pqr><a><b>1</b><c k='v'><d>2</d></c></a>  <a/>tail</pqr><t><p><p/></p></t></s>",
        "<s><p>< a  b = 'c' >x</ a ></p></s>",
        "<s><p><1a/><a%b/><a&#x41;/></p></s>",
        "<s><p><a><b></a></b></p></s>", // end tags that do not match: both fail
        "<s><p><a>",                    // unclosed
        "<s><p><a></a></p>",
        "<s><p></p><p> </p><p/></s><p>second root</p>",
        "<p>only text</p>",
        "<p/>",
    };
    // Several texts fail to parse on purpose. mismatch then only requires both parses to fail with
    // the same code.
    for (const char* text : texts)
        EXPECT_EQ(listcheck::mismatch(text), "") << text;

    // Random joins of these pieces are often unbalanced or malformed, which exercises failures and
    // lists alike. Names like rs, p and pqr make lists with different levels, while q and a do
    // not.
    const char* const pieces[] = {"<p>", "</p>", "<rs k='v' a=\"&amp;\">", "</rs>", "<a>", "</a>", "<b/>", "<p x='1'/>",
                                  "&#x0a;", "&#x09;", "&amp;", "&#x41;", "&gt;", "<!--x-->", "\n", "t", "'", "&", "<",
                                  "<q>", "</q>", "<pqr>", "</pqr>"};
    std::mt19937 random(20261209);
    for (int round = 0; round < 5000; ++round) {
        std::string text = "<s>";
        for (int n = 1 + random() % 24; n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        text += "</s>";
        // ASSERT stops at the first failing text, so its printed text is the one to rerun.
        ASSERT_EQ(listcheck::mismatch(DOMString(text.data(), text.size())), "") << text;
    }
}
