// The SAX reader: one markup item or one run of character data per step, never recursing, with
// one character of look-ahead. The parse runs over a "source": either any IInputStream (mark, read,
// reset through the interface) or the bytes of a string, where the same look-ahead is plain pointer
// work and runs of text, names and values are found by scanning and taken as one span.
#include "platform/com.h"
#include "xmldoc/byte_scan.h"
#include "xmldoc/node_impl.h"
#include "xmldoc/sax_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace mfpif_Halvet_R1::sax {

namespace {

constexpr bool isWhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::array<bool, 256> makeNameTable()
{
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (const char c : std::string_view("!#$%&*+,-.:;?^_`|@"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> kNameChar = makeNameTable();

/// What a scan learns of a name besides its end: whether it has a colon, or an ampersand.
enum NameMark : uint8_t { kColon = 2, kAmpersand = 4 };

/// The name table again, with the colon and the ampersand marked apart.
constexpr std::array<uint8_t, 256> makeNameMarks()
{
    std::array<uint8_t, 256> marks{};
    for (std::size_t c = 0; c < 256; ++c)
        marks[c] = kNameChar[c] ? 1 : 0;
    marks[':'] = 1 | kColon;
    marks['&'] = 1 | kAmpersand;
    return marks;
}

constexpr std::array<uint8_t, 256> kNameMarks = makeNameMarks();

constexpr bool isNameChar(int c) { return c >= 0 && kNameChar[static_cast<std::size_t>(c)]; }

constexpr bool isXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool isLowerHex(char c)
{
    return static_cast<unsigned char>(c - '0') < 10 || static_cast<unsigned char>(c - 'a') < 6;
}

/// skipReference for all but the writer's form.
[[gnu::noinline]] const char* skipOtherReference(const char* text, const char* end)
{
    const char* at = text + 1;
    if (at == end || *at != '#')
        return at;
    ++at;
    const bool hex = at != end && *at == 'x';
    if (hex)
        ++at;
    const char* digits = at;
    uint32_t value = 0;
    for (; at != end; ++at) {
        int digit = -1;
        if (*at >= '0' && *at <= '9')
            digit = *at - '0';
        else if (hex && ((*at >= 'a' && *at <= 'f') || (*at >= 'A' && *at <= 'F')))
            digit = (*at | 0x20) - 'a' + 10;
        if (digit < 0)
            break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
    }
    if (at == digits || at == end || *at != ';')
        return text + 1;
    return isXmlChar(value) ? at + 1 : nullptr;
}

/// Past the reference at text[0] == '&', or null when it may not stand. A numeric reference must
/// name a character XML allows, but for the form the writer makes of every byte ("&#x" and two
/// lower-case hex digits), which stands for that byte; where references read as characters, not
/// for a zero byte. Text that makes no complete numeric reference is text: past its "&".
inline const char* skipReference(const char* text, const char* end, bool characters)
{
    if (end - text >= 6 && text[1] == '#' && text[2] == 'x' && text[5] == ';' && isLowerHex(text[3]) &&
        isLowerHex(text[4]))
        return characters && text[3] == '0' && text[4] == '0' ? nullptr : text + 6;
    return skipOtherReference(text, end);
}

/// Past the run of references that starts at text[0] == '&' (the line breaks and tabs between
/// elements come as such runs), or null when one of them may not stand. The writer's references
/// are checked two at a time where sixteen bytes are left to load. characters: as skipReference.
inline const char* skipReferences(const char* text, const char* end, bool characters)
{
    const char* at = text;
#if defined(__SSE2__)
    const __m128i form = _mm_setr_epi8('&', '#', 'x', 0, 0, ';', '&', '#', 'x', 0, 0, ';', 0, 0, 0, 0);
    constexpr unsigned kFixed = 0x9E7; // the bytes of both references but their digits
    constexpr unsigned kDigits = 0x618;
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Lower-case hex digits, by the unsigned distance from '0' and from 'a' (see skipAlphanumeric).
        const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i letter = _mm_sub_epi8(bytes, _mm_set1_epi8('a'));
        const __m128i hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                                         _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter));
        const unsigned found = (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, form))) & kFixed) |
                               (static_cast<unsigned>(_mm_movemask_epi8(hex)) & kDigits);
        if ((found & 0x3F) != 0x3F)
            break; // not the writer's form: the reference is looked at on its own
        if (characters) { // "&#x00;": both digits of a reference are '0'
            const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0'))));
            if ((zeros & 0x18) == 0x18 || (found == (kFixed | kDigits) && (zeros & 0x600) == 0x600))
                return nullptr;
        }
        at += found == (kFixed | kDigits) ? 12 : 6;
        if (*at != '&') // within the sixteen bytes loaded
            return at;
    }
#endif
    do {
        if (!(at = skipReference(at, end, characters)))
            return nullptr;
    } while (at != end && *at == '&');
    return at;
}

/// Whether every reference in run may stand.
bool referencesAllowed(std::string_view run, bool characters)
{
    const char* at = run.data();
    const char* end = at + run.size();
    while ((at = CXMLDOCLIB_Ostrel::findByte(at, static_cast<std::size_t>(end - at), '&')))
        if (!(at = skipReferences(at, end, characters)))
            return false;
    return true;
}

bool isBlank(std::string_view run)
{
    return std::all_of(run.begin(), run.end(), [](char c) { return isWhitespace(static_cast<unsigned char>(c)); });
}

/// The name an attribute is known by once its references are decoded.
DOMString decodedName(const CAttribute& attribute, References how)
{
    const DOMString name = attribute.qName();
    return CXMLDOCLIB_Ostrel::decodeReferences(name.data(), name.size(), how);
}

/// Whether two attributes of a start tag (two or more) have the same name. decoded: when any of
/// the tag's names holds a reference.
bool hasRepeatedName(const CAttributes& list, bool decoded, References how)
{
    const std::size_t count = list.size();
    if (!decoded && count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                const CAttribute& a = list[i];
                const CAttribute& b = list[j];
                if (a.prefix.empty() == b.prefix.empty() ? a.prefix == b.prefix && a.localName == b.localName
                                                          : a.qName() == b.qName())
                    return true;
            }
        }
        return false;
    }
    std::vector<DOMString> names;
    names.reserve(count);
    for (const CAttribute& a : list)
        names.push_back(decoded ? decodedName(a, how) : a.qName());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

/// How a scan for a run of bytes ended.
enum class Scan {
    Done,    ///< the run ends at its delimiter (or, for text and names, at the end of input)
    AtEnd,   ///< the input ended before the closing quote of a value
    TooLong, ///< the run is longer than kMaxRunBytes
    Refused, ///< the run holds a reference that may not stand (text and values)
};

/// Any IInputStream: every byte through mark(1), read() and, when not wanted, reset().
class StreamSource {
public:
    static constexpr bool kRunsStay = false; // a run lasts until the next scan
    StreamSource(IInputStream& in, References how) : in_(in), characters_(how == References::Characters) {}

    int next()
    {
        in_.mark(1);
        return in_.read();
    }
    void back() { in_.reset(); }

    void skipWhitespace()
    {
        int c;
        do
            c = next();
        while (isWhitespace(c));
        back();
    }

    /// Character data up to the next "<" or the end of input; the "<" stays unread.
    Scan text(std::string_view& run) { return checked(collect(run, [](int c) { return c != '<'; }), run); }

    /// Name characters, from here on; the byte that ends the name stays unread. marks tells what
    /// the name may hold (NameMark).
    Scan name(std::string_view& run, uint8_t& marks)
    {
        marks = kColon | kAmpersand;
        return collect(run, isNameChar);
    }

    /// The bytes up to the quote, which is consumed.
    Scan quoted(char quote, std::string_view& run)
    {
        scratch_.clear();
        for (;;) {
            const int c = next();
            if (c == -1)
                return Scan::AtEnd;
            if (c == static_cast<unsigned char>(quote))
                break;
            if (scratch_.size() == kMaxRunBytes)
                return Scan::TooLong;
            scratch_.push_back(static_cast<char>(c));
        }
        run = scratch_;
        return checked(Scan::Done, run);
    }

    /// The text of a CDATA section up to "]]>", which is consumed.
    Scan section(std::string_view& run)
    {
        scratch_.clear();
        for (;;) {
            const int c = next();
            if (c == -1)
                return Scan::AtEnd;
            const std::size_t size = scratch_.size();
            if (c == '>' && size >= 2 && scratch_[size - 1] == ']' && scratch_[size - 2] == ']') {
                scratch_.resize(size - 2);
                break;
            }
            if (size == kMaxRunBytes + 2)
                return Scan::TooLong;
            scratch_.push_back(static_cast<char>(c));
        }
        run = scratch_;
        return Scan::Done;
    }

private:
    Scan checked(Scan scan, std::string_view run) const
    {
        return scan == Scan::Done && !referencesAllowed(run, characters_) ? Scan::Refused : scan;
    }

    template <typename Keep>
    Scan collect(std::string_view& run, Keep keep)
    {
        scratch_.clear();
        for (;;) {
            const int c = next();
            if (c == -1 || !keep(c)) {
                back();
                break;
            }
            if (scratch_.size() == kMaxRunBytes)
                return Scan::TooLong;
            scratch_.push_back(static_cast<char>(c));
        }
        run = scratch_;
        return Scan::Done;
    }

    IInputStream& in_;
    bool characters_;   // references read as characters (see References)
    DOMString scratch_; // the current run, reused from one run to the next
};

/// The bytes of a string, with the look-ahead of StringInputStream as plain pointer work. Runs are
/// handed out as spans of the string itself; no scan looks further than kMaxRunBytes + 1 bytes.
class BytesSource {
public:
    static constexpr bool kRunsStay = true; // runs are spans of the string, which outlives the parse
    BytesSource(const char* first, const char* last, References how)
        : pos_(first), mark_(first), end_(last), characters_(how == References::Characters)
    {
    }

    int next()
    {
        mark_ = pos_;
        return pos_ == end_ ? -1 : static_cast<unsigned char>(*pos_++);
    }
    void back() { pos_ = mark_; }

    void skipWhitespace()
    {
        while (pos_ != end_ && isWhitespace(static_cast<unsigned char>(*pos_)))
            ++pos_;
    }

    Scan text(std::string_view& run)
    {
        if (pos_ != end_ && *pos_ == '<') { // the usual case between two tags: no text at all
            run = std::string_view(pos_, 0);
            return Scan::Done;
        }
        const char* stop = until('<', pos_ + window());
        return stop ? take(stop, run) : Scan::Refused;
    }

    Scan name(std::string_view& run, uint8_t& marks)
    {
        const char* limit = pos_ + window();
        if (const char* end = CXMLDOCLIB_Ostrel::plainNameEnd(pos_, static_cast<std::size_t>(limit - pos_))) {
            marks = 0;
            return take(end, run);
        }
        // Letters and digits mark nothing: only the bytes after them are looked up one by one.
        const char* stop = CXMLDOCLIB_Ostrel::skipAlphanumeric(pos_, static_cast<std::size_t>(limit - pos_));
        uint8_t seen = 0;
        for (uint8_t mark; stop != limit && (mark = kNameMarks[static_cast<unsigned char>(*stop)]) != 0; ++stop)
            seen |= mark;
        marks = seen;
        return take(stop, run);
    }

    Scan quoted(char quote, std::string_view& run)
    {
        const std::size_t window = this->window();
        const char* limit = pos_ + window;
        const char* stop = until(quote, limit);
        if (stop == nullptr) {
            if (CXMLDOCLIB_Ostrel::findByte(pos_, window, quote))
                return Scan::Refused;
            stop = limit; // a value never closed is that, as a stream reads it
        }
        if (stop == limit) {
            if (static_cast<std::size_t>(end_ - pos_) > kMaxRunBytes)
                return Scan::TooLong;
            pos_ = end_;
            return Scan::AtEnd;
        }
        const auto* quoteAt = static_cast<const char*>(stop);
        run = std::string_view(pos_, static_cast<std::size_t>(quoteAt - pos_));
        pos_ = quoteAt + 1;
        return Scan::Done;
    }

    Scan section(std::string_view& run)
    {
        const auto left = static_cast<std::size_t>(end_ - pos_);
        const std::size_t window = left <= kMaxRunBytes + 2 ? left : kMaxRunBytes + 3;
        const char* last = pos_ + window;
        for (const char* at = pos_; (at = CXMLDOCLIB_Ostrel::findByte(at, static_cast<std::size_t>(last - at), '>'));
             ++at) {
            if (at - pos_ >= 2 && at[-1] == ']' && at[-2] == ']') {
                run = std::string_view(pos_, static_cast<std::size_t>(at - 2 - pos_));
                pos_ = at + 1;
                return Scan::Done;
            }
        }
        if (left > window)
            return Scan::TooLong;
        pos_ = end_;
        return Scan::AtEnd;
    }

private:
    /// The first delimiter before limit, checking the references on the way (they come in runs:
    /// the line breaks and tabs between elements); limit when there is none, null when a
    /// reference may not stand.
    const char* until(char delimiter, const char* limit) const
    {
        for (const char* at = pos_;;) {
            const char* stop = at != limit && (*at == delimiter || *at == '&')
                                   ? at
                                   : CXMLDOCLIB_Ostrel::findEither(at, static_cast<std::size_t>(limit - at), delimiter, '&');
            if (stop == nullptr || *stop == delimiter)
                return stop ? stop : limit;
            if ((at = skipReferences(stop, limit, characters_)) == nullptr)
                return nullptr;
        }
    }

    /// The bytes a scan may look at: one more than the longest run, or what is left.
    std::size_t window() const
    {
        const auto left = static_cast<std::size_t>(end_ - pos_);
        return left <= kMaxRunBytes ? left : kMaxRunBytes + 1;
    }

    /// The run from here to stop, which is either its delimiter or the end of its window.
    Scan take(const char* stop, std::string_view& run)
    {
        const auto length = static_cast<std::size_t>(stop - pos_);
        if (length > kMaxRunBytes)
            return Scan::TooLong;
        run = std::string_view(pos_, length);
        pos_ = stop;
        return Scan::Done;
    }

    const char* pos_;
    const char* mark_;
    const char* end_;
    bool characters_; // references read as characters (see References)
};

enum class Step { GoOn, Stop };

/// One parse: the driver loop and the markup reader over a source.
template <typename Source>
class Parse {
public:
    Parse(Source& source, IContentHandler& content, IErrorHandler& errors, References how)
        : source_(source), content_(content), errors_(errors), references_(how)
    {
    }

    void run()
    {
        content_.startDocument();
        for (;;) {
            std::string_view text;
            if (source_.text(text) != Scan::Done) {
                fatal();
                break;
            }
            if (!text.empty()) {
                if (rootEnded_ && !isBlank(text)) {
                    fatal();
                    break;
                }
                content_.characters(text.data(), 0, static_cast<int32_t>(text.size()));
                continue;
            }
            if (markup() == Step::Stop)
                break;
        }
        if (open_ > 0 && !failed_) // the input ended inside the document element
            fatal();
        content_.endDocument();
    }

private:
    void fatal()
    {
        failed_ = true;
        errors_.fatalError(SAXParseException());
    }

    /// Skips whitespace and consumes c when it comes next.
    bool expect(char c)
    {
        source_.skipWhitespace();
        if (source_.next() == static_cast<unsigned char>(c))
            return true;
        source_.back();
        return false;
    }

    /// The closing ">" of every item.
    Step close()
    {
        if (expect('>'))
            return Step::GoOn;
        fatal();
        return Step::Stop;
    }

    /// A name after optional whitespace into out; false (with a fatal error reported) when too long
    /// or holding a reference that may not stand. marks: what the name may hold (NameMark).
    bool readName(DOMString& out, uint8_t* marks = nullptr)
    {
        source_.skipWhitespace();
        std::string_view run;
        uint8_t seen = 0;
        if (source_.name(run, seen) == Scan::TooLong ||
            ((seen & kAmpersand) && !referencesAllowed(run, references_ == References::Characters))) {
            fatal();
            return false;
        }
        out.assign(run.data(), run.size());
        lastRun_ = run;
        if (marks)
            *marks = seen;
        return true;
    }

    /// The local name of qName: the part after its first colon, or the whole name (at once when
    /// the scan of the name saw no colon).
    const DOMString& localNameOf(const DOMString& qName, uint8_t marks)
    {
        if (!(marks & kColon))
            return qName;
        std::size_t colon = 0; // names are short: a plain loop beats a library call
        while (colon < qName.size() && qName[colon] != ':')
            ++colon;
        if (colon == qName.size())
            return qName;
        localName_.assign(qName, colon + 1);
        return localName_;
    }

    Step markup()
    {
        source_.skipWhitespace();
        if (source_.next() != '<') {
            source_.back();
            return Step::Stop;
        }
        source_.skipWhitespace();
        switch (source_.next()) {
        case '/':
            return endTag();
        case '!':
            return declaration();
        case '?':
            return instruction();
        default:
            source_.back();
            return startTag();
        }
    }

    Step endTag()
    {
        uint8_t marks = 0;
        if (!readName(qName_, &marks))
            return Step::Stop;
        if (qName_.empty() || open_ == 0 || !endsInnermost(marks)) { // no name, no element open, another name
            fatal();
            return Step::Stop;
        }
        content_.endElement(noURI_, localNameOf(qName_, marks), qName_);
        ended();
        closeInnermost();
        if (source_.next() == '>') // the usual end tag
            return Step::GoOn;
        source_.back();
        return close();
    }

    /// One element less open.
    void ended()
    {
        if (--open_ == 0)
            rootEnded_ = true;
    }

    /// Keeps the name of the element that qName_ just started (and did not end at once), for its
    /// end tag: the bytes as read, where they stay for the parse, else a copy.
    void keepOpen()
    {
        if constexpr (Source::kRunsStay) {
            openNames_.push_back(lastNameRun_);
        } else {
            openStarts_.push_back(openBytes_.size());
            openBytes_.append(qName_.data(), qName_.size());
        }
    }

    /// The name of the innermost open element, as read.
    std::string_view innermost() const
    {
        if constexpr (Source::kRunsStay)
            return openNames_.back();
        else
            return std::string_view(openBytes_).substr(openStarts_.back());
    }

    void closeInnermost()
    {
        if constexpr (Source::kRunsStay) {
            openNames_.pop_back();
        } else {
            openBytes_.resize(openStarts_.back());
            openStarts_.pop_back();
        }
    }

    /// Whether qName_, an end tag's name with marks, ends the innermost open element: the same
    /// bytes, or the same name once references are decoded.
    bool endsInnermost(uint8_t marks) const
    {
        const std::string_view open = innermost();
        if (open.size() == qName_.size() && CXMLDOCLIB_Ostrel::sameBytes(open.data(), qName_.data(), open.size()))
            return true;
        if (!(marks & kAmpersand) && open.find('&') == std::string_view::npos)
            return false;
        return CXMLDOCLIB_Ostrel::decodeReferences(open.data(), open.size(), references_) ==
               CXMLDOCLIB_Ostrel::decodeReferences(qName_.data(), qName_.size(), references_);
    }

    Step startTag()
    {
        uint8_t marks = 0;
        if (!readName(qName_, &marks))
            return Step::Stop;
        if (qName_.empty())
            return Step::Stop;
        lastNameRun_ = lastRun_;
        if (rootEnded_) { // a second document element
            fatal();
            return Step::Stop;
        }
        // One list serves every start tag unless a handler kept the last one.
        if (!attributes_ || attributes_.use_count() != 1) {
            auto list = std::make_shared<CAttributes>();
            attributeList_ = list.get();
            attributes_ = std::move(list);
        } else {
            attributeList_->clear();
        }
        // The usual start tag: the name and its ">" straight after it.
        if (source_.next() == '>') {
            content_.startElement(noURI_, localNameOf(qName_, marks), qName_, attributes_);
            ++open_;
            keepOpen();
            return Step::GoOn;
        }
        source_.back();
        CAttributes* attributes = attributeList_;
        bool references = false; // in any attribute name
        for (;;) {
            uint8_t nameMarks = 0;
            if (!readName(attributeName_, &nameMarks))
                return Step::Stop;
            references |= (nameMarks & kAmpersand) != 0;
            if (attributeName_.empty())
                break;
            if (!expect('=')) {
                fatal();
                break;
            }
            std::string_view value;
            source_.skipWhitespace();
            const int quote = source_.next();
            if (quote != '"' && quote != '\'') {
                source_.back();
                fatal();
                break;
            }
            const Scan scan = source_.quoted(static_cast<char>(quote), value);
            if (scan == Scan::TooLong || scan == Scan::Refused) {
                fatal();
                return Step::Stop;
            }
            if (scan == Scan::AtEnd) {
                fatal(); // the value is not closed
                fatal(); // and so the attribute is missing
                break;
            }
            CAttribute& attribute = attributes->emplace_back();
            const std::size_t colon = attributeName_.find(':');
            if (colon == DOMString::npos) {
                attribute.localName = attributeName_;
            } else {
                attribute.prefix.assign(attributeName_, 0, colon);
                attribute.localName.assign(attributeName_, colon + 1);
            }
            attribute.uri.assign("TBD", 3);
            attribute.value.assign(value.data(), value.size());
        }
        if (attributes->size() > 1 && hasRepeatedName(*attributes, references, references_)) {
            fatal();
            return Step::Stop;
        }
        const DOMString& localName = localNameOf(qName_, marks);
        content_.startElement(noURI_, localName, qName_, attributes_);
        ++open_;
        if (expect('/')) {
            content_.endElement(noURI_, localName, qName_);
            ended();
        } else {
            keepOpen();
        }
        return close();
    }

    /// After "<!": a comment up to "-->", a CDATA section up to "]]>", anything else up to the first
    /// ">" outside brackets and quotes. After the document element only comments may come. A "["
    /// straight after "<!" opens a CDATA section or nothing: any other opening ("<![cdata[",
    /// "<![CDATA [") is a fatal error, so that what it holds is never skipped as a declaration.
    Step declaration()
    {
        int c = source_.next();
        if (c == '-') {
            if (source_.next() == '-')
                return skipUntilClose('-');
            source_.back();
        }
        if (rootEnded_) {
            fatal();
            return Step::Stop;
        }
        if (c == '[') {
            for (const char expected : std::string_view("CDATA[")) {
                if (source_.next() != static_cast<unsigned char>(expected)) {
                    fatal();
                    return Step::Stop;
                }
            }
            return section();
        }
        if (c != '-')
            source_.back();
        return skipDeclaration(0);
    }

    /// A CDATA section, reported as character data with its "&" and "<" written as the references
    /// the text between tags would carry, so that every text reported reads the same way.
    Step section()
    {
        std::string_view run;
        if (source_.section(run) != Scan::Done) {
            fatal();
            return Step::Stop;
        }
        if (run.empty())
            return Step::GoOn;
        const std::size_t length = run.size();
        if (CXMLDOCLIB_Ostrel::findByte(run.data(), length, '&') || CXMLDOCLIB_Ostrel::findByte(run.data(), length, '<')) {
            sectionText_.clear();
            for (const char c : run) {
                if (c == '&')
                    sectionText_.append("&amp;", 5);
                else if (c == '<')
                    sectionText_.append("&lt;", 4);
                else
                    sectionText_.push_back(c);
            }
            run = sectionText_;
        }
        content_.characters(run.data(), 0, static_cast<int32_t>(run.size()));
        return Step::GoOn;
    }

    /// Skips up to two or more of twice and a ">", which is left for close().
    Step skipUntilClose(char twice)
    {
        int run = 0;
        for (;;) {
            const int c = source_.next();
            if (c == -1) {
                fatal();
                return Step::Stop;
            }
            if (c == '>' && run >= 2) {
                source_.back();
                return close();
            }
            run = c == static_cast<unsigned char>(twice) ? (run < 2 ? run + 1 : 2) : 0;
        }
    }

    /// Skips up to the first ">" that stands outside brackets and quoted strings.
    Step skipDeclaration(std::size_t depth)
    {
        int quote = 0;
        for (;;) {
            const int c = source_.next();
            if (c == -1) {
                fatal();
                return Step::Stop;
            }
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0)
                    --depth;
            } else if (c == '>' && depth == 0) {
                source_.back();
                return close();
            }
        }
    }

    /// After "<?": skips up to "?>"; the "?" that opened the item does not count.
    Step instruction()
    {
        bool question = false;
        for (;;) {
            const int c = source_.next();
            if (c == -1) {
                fatal();
                return Step::Stop;
            }
            if (c == '>' && question) {
                source_.back();
                return close();
            }
            question = c == '?';
        }
    }

    Source& source_;
    IContentHandler& content_;
    IErrorHandler& errors_;
    const References references_;
    const DOMString noURI_;
    DOMString qName_;
    DOMString localName_;
    DOMString attributeName_;
    DOMString sectionText_;                   // a CDATA section's text as reported
    std::shared_ptr<IAttributes> attributes_; // the list of the last start tag
    CAttributes* attributeList_ = nullptr;    // the same list
    int64_t open_ = 0;                        // elements started and not yet ended
    bool rootEnded_ = false;                  // the document element has ended
    bool failed_ = false;                     // a fatal error was reported
    std::string_view lastRun_;                // the last name read, as the source gave it
    std::string_view lastNameRun_;            // the last start tag's name, the same way
    std::vector<std::string_view> openNames_; // the open elements' names, where runs stay
    DOMString openBytes_;                     // elsewhere their bytes, one after the other,
    std::vector<std::size_t> openStarts_;     // each from here
};

} // namespace

// ---- input streams ----

int32_t CXMLReader::IstreamInputStream::read(char* buffer, int32_t maximum)
{
    using Traits = std::istream::traits_type;
    if (!stream.good() || Traits::eq_int_type(stream.peek(), Traits::eof()))
        return -1;
    if (buffer == nullptr || maximum <= 0)
        return 0;
    stream.read(buffer, maximum);
    return static_cast<int32_t>(stream.gcount());
}

int32_t CXMLReader::IstreamInputStream::read()
{
    if (stream.eof())
        return -1;
    using Traits = std::istream::traits_type;
    const Traits::int_type c = stream.get();
    lastChar = Traits::eq_int_type(c, Traits::eof()) ? -1 : static_cast<int32_t>(c);
    ++readSinceMark;
    return lastChar;
}

void CXMLReader::IstreamInputStream::mark(int32_t limit)
{
    if (limit > 1)
        throw SAXIOException();
    readSinceMark = 0;
}

void CXMLReader::IstreamInputStream::reset()
{
    if (readSinceMark == 0)
        return;
    if (readSinceMark > 1)
        throw SAXIOException();
    readSinceMark = 0;
    // The end of input cannot be put back; the stream stays at its end.
    if (lastChar != -1 && !stream.putback(static_cast<char>(lastChar)))
        throw SAXIOException();
}

int32_t CXMLReader::StringInputStream::read(char* buffer, int32_t maximum)
{
    if (position == end)
        return -1;
    if (buffer == nullptr || maximum <= 0)
        return 0;
    const std::size_t left = end - position;
    const std::size_t count = left < static_cast<std::size_t>(maximum) ? left : static_cast<std::size_t>(maximum);
    std::memcpy(buffer, bytes + position, count);
    position += count;
    return static_cast<int32_t>(count);
}

int32_t CXMLReader::StringInputStream::read()
{
    if (position == end)
        return -1;
    return static_cast<unsigned char>(bytes[position++]);
}

// ---- the reader ----

CXMLReader::CXMLReader()
    : contentHandler(std::make_shared<DefaultContentHandler>()),
      errorHandler(std::make_shared<DefaultErrorHandler>())
{
}

CXMLReader::~CXMLReader() = default;

std::shared_ptr<IContentHandler> CXMLReader::getContentHandler() { return contentHandler; }

std::shared_ptr<IErrorHandler> CXMLReader::getErrorHandler() { return errorHandler; }

void CXMLReader::setContentHandler(const std::shared_ptr<IContentHandler>& handler) { contentHandler = handler; }

void CXMLReader::setErrorHandler(const std::shared_ptr<IErrorHandler>& handler) { errorHandler = handler; }

template <typename Source>
void CXMLReader::run(Source& source)
{
    // The parse holds its own references, so a handler replaced during the parse stays alive.
    std::shared_ptr<IContentHandler> content =
        contentHandler ? contentHandler : std::make_shared<DefaultContentHandler>();
    std::shared_ptr<IErrorHandler> errors = errorHandler ? errorHandler : std::make_shared<DefaultErrorHandler>();
    Parse<Source>(source, *content, *errors, references_).run();
}

void CXMLReader::parseString(const DOMString& text) { parseBytes(text.data(), text.size()); }

void CXMLReader::parseBytes(const char* text, std::size_t length)
{
    BytesSource source(text, text + length, references_);
    run(source);
}

void CXMLReader::parseStream(std::istream& in) { parse(std::make_shared<IstreamInputStream>(in)); }

void CXMLReader::parse(const std::shared_ptr<IInputStream>& input)
{
    if (!input) {
        static const char none = 0;
        BytesSource nothing(&none, &none, references_);
        run(nothing);
        return;
    }
    const std::shared_ptr<IInputStream> held = input;
    StreamSource source(*held, references_);
    run(source);
}

std::shared_ptr<IXMLReader> makeXMLReader() { return std::make_shared<CXMLReader>(); }

} // namespace mfpif_Halvet_R1::sax

extern "C" mfpif_Halvet_R1::sax::IXMLReader* createXMLReader()
{
    return guardedExport<mfpif_Halvet_R1::sax::IXMLReader*>(nullptr,
                                                            [] { return new mfpif_Halvet_R1::sax::CXMLReader(); });
}
