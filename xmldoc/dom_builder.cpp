// Parsing into a tree: the SAX content handler that builds nodes from the reader's events, the
// decoding of character and entity references, and the document's load operations.
#include "xmldoc/byte_scan.h"
#include "xmldoc/list_text.h"
#include "xmldoc/node_impl.h"
#include "xmldoc/sax_reader.h"
#include "platform/text.h"
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <istream>
#include <typeinfo>
#include <vector>

namespace CXMLDOCLIB_Ostrel {

using namespace mfpif_Halvet_R1::sax;

namespace {

// Appends to a buffer known to be large enough: a decoded text is never longer than its source.
struct ByteWriter {
    char* at;
    void push_back(char c) { *at++ = c; }
    void append(const char* bytes, size_t count)
    {
        if (count > 16) {
            std::memcpy(at, bytes, count);
            at += count;
            return;
        }
        for (size_t i = 0; i < count; ++i) // the usual few bytes between references
            *at++ = bytes[i];
    }
};

// Each byte's value as a hexadecimal digit, -1 for others: looked up without a branch.
constexpr std::array<int8_t, 256> makeHexValues()
{
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<size_t>(c)] = static_cast<int8_t>(platform::hexDigitValue(static_cast<char>(c)));
    return values;
}

constexpr std::array<int8_t, 256> kHexValue = makeHexValues();

// Decodes one reference at text[i] == '&'; appends its result and returns the bytes consumed.
template <typename Out>
size_t decodeOne(const char* text, size_t i, size_t length, Out& out)
{
    static const struct {
        const char* name;
        size_t length;
        char value;
    } named[] = {{"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
    const char* rest = text + i + 1;
    const size_t left = length - i - 1;
    // The form the writer makes of every byte outside plain ASCII: "&#xhh;".
    if (left >= 5 && rest[0] == '#' && rest[1] == 'x' && rest[4] == ';') {
        const int high = kHexValue[static_cast<unsigned char>(rest[2])];
        const int low = kHexValue[static_cast<unsigned char>(rest[3])];
        if ((high | low) >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            return 6;
        }
    }
    if (left >= 1 && rest[0] == '#') {
        if (left >= 2 && rest[1] == 'x') {
            size_t end = 2;
            while (end < left && platform::hexDigitValue(rest[end]) >= 0)
                ++end;
            if (end > 2 && end < left && rest[end] == ';') {
                size_t d = 2;
                if ((end - 2) % 2 == 1) // an odd count: the first digit alone is the first byte
                    out.push_back(static_cast<char>(platform::hexDigitValue(rest[d++])));
                for (; d < end; d += 2)
                    out.push_back(static_cast<char>(platform::hexDigitValue(rest[d]) * 16 + platform::hexDigitValue(rest[d + 1])));
                return 1 + end + 1;
            }
            out.append("&#x", 3);
            return 3;
        }
        size_t end = 1;
        unsigned low = 0;
        while (end < left && rest[end] >= '0' && rest[end] <= '9')
            low = (low * 10 + static_cast<unsigned>(rest[end++] - '0')) & 0xFF; // only the low byte counts
        if (end > 1 && end < left && rest[end] == ';') {
            out.push_back(static_cast<char>(low));
            return 1 + end + 1;
        }
        out.append("&#", 2);
        return 2;
    }
    for (const auto& n : named) {
        if (left >= n.length && std::memcmp(rest, n.name, n.length) == 0) {
            out.push_back(n.value);
            return 1 + n.length;
        }
    }
    // Anything else: the ampersand and the byte after it stay as they are.
    out.push_back('&');
    if (left >= 1) {
        out.push_back(rest[0]);
        return 2;
    }
    return 1;
}

// ---- references read as characters ----

// The byte of the writer's form at text[0] == '&' ("&#x" and two hex digits, of either case), or -1.
int byteReference(const char* text, size_t left)
{
    if (left < 6 || text[1] != '#' || text[2] != 'x' || text[5] != ';')
        return -1;
    const int high = kHexValue[static_cast<unsigned char>(text[3])];
    const int low = kHexValue[static_cast<unsigned char>(text[4])];
    return (high | low) < 0 ? -1 : high * 16 + low;
}

// Takes bytes one at a time and tells whether they were well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
class Utf8Check {
public:
    void add(unsigned b)
    {
        if (!ok_)
            return;
        if (need_ == 0) {
            if (b < 0x80)
                return;
            if (b >= 0xC2 && b <= 0xDF)
                start(1, 0x80, 0xBF);
            else if (b >= 0xE0 && b <= 0xEF)
                start(2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
            else if (b >= 0xF0 && b <= 0xF4)
                start(3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
            else
                ok_ = false;
            return;
        }
        if (b < low_ || b > high_) {
            ok_ = false;
            return;
        }
        --need_;
        low_ = 0x80;
        high_ = 0xBF;
    }
    bool complete() const { return ok_ && need_ == 0; }

private:
    void start(int need, unsigned low, unsigned high)
    {
        need_ = need;
        low_ = low;
        high_ = high;
    }
    bool ok_ = true;
    int need_ = 0;       // continuation bytes still to come
    unsigned low_ = 0x80; // the range the next one must lie in
    unsigned high_ = 0xBF;
};

// The run of the writer's byte references at text[i]: their bytes where these are UTF-8 (what the
// writer made of a UTF-8 text), else the characters they name (another program's "&#xE9;" for an
// e with acute). Returns the bytes consumed. Never longer than its source.
template <typename Out>
size_t decodeByteRun(const char* text, size_t i, size_t length, Out& out)
{
    Utf8Check check;
    size_t end = i;
    for (int b; end < length && text[end] == '&' && (b = byteReference(text + end, length - end)) >= 0; end += 6)
        check.add(static_cast<unsigned>(b));
    const bool bytes = check.complete();
    for (size_t at = i; at < end; at += 6) {
        const auto b = static_cast<unsigned>(byteReference(text + at, length - at));
        if (bytes)
            out.push_back(static_cast<char>(b));
        else
            platform::appendUtf8(out, b);
    }
    return end - i;
}

// Any other numeric reference at text[i] == '&' (decimal, or hex of another number of digits):
// the character it names, in UTF-8, never longer than the reference. Returns the bytes consumed, 0
// when no reference to a character stands there.
template <typename Out>
size_t decodeCharacterReference(const char* text, size_t i, size_t length, Out& out)
{
    const char* rest = text + i + 1;
    const size_t left = length - i - 1;
    if (left < 3 || rest[0] != '#')
        return 0;
    const bool hex = rest[1] == 'x';
    const size_t first = hex ? 2 : 1;
    size_t end = first;
    uint32_t value = 0;
    for (; end < left; ++end) {
        const char c = rest[end];
        const int digit = hex ? kHexValue[static_cast<unsigned char>(c)] : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
    }
    if (end == first || end == left || rest[end] != ';' || value == 0 || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    platform::appendUtf8(out, value);
    return 1 + end + 1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Sets an attribute from its name and value as read. A name that comes out empty (":" alone has
// neither prefix nor local name) could never be written back, so that attribute is left out.
void setDecodedAttribute(CElement& element, const DOMString& name, const DOMString& value, References how)
{
    DOMString decoded = decodeReferences(name.data(), name.size(), how);
    if (decoded.empty())
        return;
    element.setAttribute(decoded, decodeReferences(value.data(), value.size(), how));
}

template <typename Out>
void decodeInto(const char* text, size_t i, size_t length, Out& out, References how)
{
    while (i < length) {
        if (text[i] != '&') {
            const char* next = findByte(text + i, length - i, '&');
            const size_t stop = next ? static_cast<size_t>(next - text) : length;
            out.append(text + i, stop - i);
            i = stop;
            continue;
        }
        if (how == References::Characters) {
            if (byteReference(text + i, length - i) >= 0) {
                i += decodeByteRun(text, i, length, out);
                continue;
            }
            if (const size_t n = decodeCharacterReference(text, i, length, out)) {
                i += n;
                continue;
            }
        }
        i += decodeOne(text, i, length, out);
    }
}

// Whether every run of the writer's byte references in text gives UTF-8, so that the bytes they
// stand for are what they read as where references read as characters.
bool byteRunsAreUtf8(const char* text, size_t length)
{
    const char* end = text + length;
    for (const char* at = text; (at = findByte(at, static_cast<size_t>(end - at), '&'));) {
        Utf8Check check;
        const char* run = at;
        for (int b; (b = byteReference(at, static_cast<size_t>(end - at))) >= 0; at += 6)
            check.add(static_cast<unsigned>(b));
        if (!check.complete())
            return false;
        if (at == run)
            ++at;
    }
    return true;
}

constexpr size_t kShortText = 256;

// The longest text a parse keeps in its pages; longer ones have memory of their own.
constexpr size_t kBytesInPages = 1024;

// Calls use with the bytes of text once its references are decoded: short texts are decoded on
// the stack, so that what is made of them copies them once.
template <typename Use>
auto withDecoded(const char* text, size_t length, References how, Use use)
{
    const char* amp = findByte(text, length, '&');
    if (!amp)
        return use(std::string_view(text, length));
    if (length > kShortText) {
        const DOMString decoded = decodeReferences(text, length, how);
        return use(std::string_view(decoded.data(), decoded.size()));
    }
    char buffer[kShortText];
    ByteWriter out{buffer};
    const auto first = static_cast<size_t>(amp - text);
    out.append(text, first);
    decodeInto(text, first, length, out, how);
    return use(std::string_view(buffer, static_cast<size_t>(out.at - buffer)));
}

// Builds a fresh document from the reader's events. With a list sink, the children of the lists it
// picks are written as they are read and handed over one at a time; only their first levels are
// built, and dropped once handed over.
class CContentHandler final : public IContentHandler {
public:
    CContentHandler(bool preserveWhitespace, IListTextSink* sink, References how)
        : document_(createEmptyDocument()), preserveWhitespace_(preserveWhitespace), references_(how), sink_(sink)
    {
        if (!document_)
            throw std::bad_alloc();
        // A list's children are dropped while the parse goes on, so their memory must go back at
        // once: those parses make every node on its own.
        if (!sink_) {
            arena_ = new NodeArena();
            arena_->references = how;
        }
    }
    ~CContentHandler() override
    {
        if (arena_)
            arena_->finish();
    }
    CContentHandler(const CContentHandler&) = delete;
    CContentHandler& operator=(const CContentHandler&) = delete;

    IDocumentPtr document() const { return document_; }

    void startDocument() override
    {
        if (IElementPtr root = document_->getDocumentElement())
            document_->removeChild(root);
        current_ = document_->core();
        depth_ = 0;
        list_ = nullptr;
        inChild_ = streamed_ = 0;
        tagOpen_ = false;
        listText_.clear();
    }

    void startElement(const DOMString&, const DOMString&, const DOMString& qName,
                      const std::shared_ptr<IAttributes>& attributes) override
    {
        if (!current_)
            throw SAXParseException();
        if (depth_ >= kMaxNestingDepth)
            throw SAXParseException(); // hostile nesting ends the parse
        if (list_ && inChild_ >= levels_) {
            writeUnbuiltStart(qName, attributes);
            ++depth_;
            return;
        }
        // The parent's list takes the count the new element comes with.
        INode* element = makeElement(qName, attributes, arena_ ? &guessName(qName) : nullptr, depth_ == 0).detach();
        if (depth_ == 0)
            asking_ = sink_ && !document_->core()->first; // only the document element's tree is asked about
        appendNewChild(*current_, *coreOf(element));
        if (list_) {
            closeTag();
            if (inChild_ == 0)
                childStart_ = listText_.size();
            writeElementStart(listText_, *static_cast<CElement*>(element));
            tagOpen_ = true;
            ++inChild_;
        } else if (asking_) {
            levels_ = INT32_MAX;
            if (sink_->isList(INodePtr(element), levels_)) {
                list_ = coreOf(element);
                levels_ = std::max<int32_t>(levels_, 1);
                listText_.clear();
            }
        }
        current_ = coreOf(element);
        ++depth_;
    }

    // The reader has checked that the end tag is the innermost open element's.
    void endElement(const DOMString&, const DOMString&, const DOMString&) override
    {
        if (list_ && inChild_ > levels_) {
            writeEnd(names_[--streamed_]);
            --inChild_;
            --depth_;
            return;
        }
        if (!current_ || current_->kind != Kind::Element)
            throw SAXParseException(); // never from the reader: it reports an end tag with no element open
        NodeCore* ended = current_;
        current_ = current_->parent;
        --depth_;
        if (list_ && inChild_ > 0) {
            writeEnd(elementOf(ended)->name().qualified());
            if (--inChild_ == 0) {
                INodePtr element = nodeOf(ended);
                current_->self()->removeChild(element);
                sink_->child(nodeOf(list_), std::string_view(listText_.data(), listText_.size()), childStart_, element);
                listText_.clear();
            }
        } else if (ended == list_) {
            if (!listText_.empty())
                sink_->tail(nodeOf(list_), std::string_view(listText_.data(), listText_.size()));
            listText_.clear();
            list_ = nullptr;
        }
    }

    void characters(const char* text, int32_t start, int32_t length) override
    {
        if (!current_ || current_->kind == Kind::Document || length <= 0)
            return; // text outside the root element is dropped
        const char* begin = text + start;
        const char* end = begin + length;
        if (!preserveWhitespace_) {
            while (begin < end && isBlank(*begin))
                ++begin;
            while (end > begin && isBlank(end[-1]))
                --end;
        }
        if (begin == end)
            return;
        if (list_) {
            closeTag();
            writeText(begin, static_cast<size_t>(end - begin));
            if (inChild_ == 0 || inChild_ >= levels_)
                return; // directly in the list, or below the levels built
        }
        appendNewChild(*current_, *coreOf(makeText(begin, static_cast<size_t>(end - begin), true).detach()));
    }

    // The reader reports input that ends with an element open.
    void endDocument() override {}

    void ignorableWhitespace(const char*, int32_t, int32_t) override {}
    void processingInstruction(const DOMString&, const DOMString&) override {}
    void setDocumentLocator(const void*) override {}

    // The builder's own two further operations, kept for the interface's order: both do nothing.
    virtual void startPrefixMapping(const DOMString&, const DOMString&) {}
    virtual void endPrefixMapping(const DOMString&) {}

private:
    // A new node of the parse, in its pages when it has them.
    template <typename Node, typename... Args>
    INodePtr make(Args&&... args)
    {
        if (!arena_)
            return adopt<INode>(new Node(std::forward<Args>(args)...));
        void* room = arena_->allocate(sizeof(Node));
        auto* node = ::new (room) Node(std::forward<Args>(args)...);
        arena_->adoptNode(room, *node->core());
        return adopt<INode>(node);
    }

    // A text node of text as read. The same few runs of references (the line breaks and tabs
    // between elements) come again and again: short ones are decoded once and kept by length,
    // and in a parse with pages all their nodes share one copy of the bytes there.
    // inTree: a node that goes with the pages when the tree is freed by them (any but the value
    // of an attribute of the document element, which goes with that element).
    INodePtr makeText(const char* text, size_t length, bool inTree)
    {
        constexpr size_t kKept = 64;
        if (length > kKept || !findByte(text, length, '&'))
            return withDecoded(text, length, references_, [&](std::string_view decoded) { return makeTextNode(decoded, inTree); });
        KeptText& kept = keptTexts_[length % keptTexts_.size()];
        if (kept.raw.size() != length || !sameBytes(kept.raw.data(), text, length)) {
            withDecoded(text, length, references_, [&](std::string_view decoded) {
                kept.decoded.assign(decoded);
                kept.inPages = arena_ ? copyToPages(decoded) : std::string_view();
            });
            kept.raw.assign(text, length);
        }
        if (arena_)
            return make<CText>(CText::Borrowed{}, kept.inPages);
        return make<CText>(std::string_view(kept.decoded));
    }

    // A text node of bytes: in a parse with pages, short bytes are copied there, behind the node.
    INodePtr makeTextNode(std::string_view bytes, bool inTree)
    {
        if (!arena_)
            return make<CText>(bytes);
        if (bytes.size() > kBytesInPages) {
            INodePtr text = make<CText>(bytes);
            if (inTree)
                arena_->keepOwnedText(*static_cast<CText*>(text.get()));
            return text;
        }
        void* room = arena_->allocate(sizeof(CText) + bytes.size());
        char* copy = static_cast<char*>(room) + sizeof(CText);
        std::memcpy(copy, bytes.data(), bytes.size());
        auto* node = ::new (room) CText(CText::Borrowed{}, std::string_view(copy, bytes.size()));
        arena_->adoptNode(room, *node->core());
        return adopt<INode>(node);
    }

    // A copy of short bytes in the parse's pages, which outlive every node that points into them.
    std::string_view copyToPages(std::string_view bytes)
    {
        char* copy = static_cast<char*>(arena_->allocate(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        return {copy, bytes.size()};
    }

    // top: the document element.
    INodePtr makeElement(const DOMString& qName, const std::shared_ptr<IAttributes>& attributes,
                         const NameRecord* known = nullptr, bool top = false)
    {
        INodePtr element = !arena_ ? make<CElement>(ElementName(decodeReferences(qName.data(), qName.size(), references_)))
                           : known ? make<CElement>(ElementName::shared(*known))
                                   : make<CElement>(ElementName::shared(arena_->name(std::string_view(qName.data(), qName.size()))));
        auto* target = static_cast<CElement*>(element.get());
        if (arena_ && top)
            target->core()->arenaRoot = true;
        if (!attributes)
            return element;
        // The reader's own list (a final class) is known by its type alone, without a cast's search.
        const IAttributes& list = *attributes;
        if (typeid(list) == typeid(CAttributes)) {
            for (const CAttribute& a : static_cast<const CAttributes&>(list))
                addAttribute(*target, a.qName(), a.value);
        } else {
            for (int32_t i = 0; i < attributes->getLength(); ++i)
                addAttribute(*target, attributes->getQName(i), attributes->getValue(i));
        }
        return element;
    }

    // The shared name of the element that starts at depth_: most often the one that followed the
    // previous sibling's name, or began the parent's children, last time; checked, then looked up.
    const NodeArena::Name& guessName(const DOMString& qName)
    {
        const auto depth = static_cast<size_t>(depth_);
        if (openNames_.size() < depth + 2) {
            openNames_.resize(depth + 2, nullptr);
            lastNames_.resize(depth + 2, nullptr);
        }
        NodeArena::Name* previous = lastNames_[depth];
        NodeArena::Name* parent = depth > 0 ? openNames_[depth - 1] : nullptr;
        const NodeArena::Name* guess = previous ? previous->nextSibling : parent ? parent->firstChild : nullptr;
        const std::string_view raw(qName.data(), qName.size());
        NodeArena::Name* name = guess && guess->is(raw) ? const_cast<NodeArena::Name*>(guess) : &arena_->name(raw);
        if (previous)
            previous->nextSibling = name;
        else if (parent)
            parent->firstChild = name;
        openNames_[depth] = lastNames_[depth] = name;
        lastNames_[depth + 1] = nullptr; // its children begin
        return *name;
    }

    // Sets an attribute from its name and value as read; in the parse's pages when it has them.
    void addAttribute(CElement& element, const DOMString& name, const DOMString& value)
    {
        if (!arena_) {
            setDecodedAttribute(element, name, value, references_);
            return;
        }
        const NameRecord& record = arena_->name(std::string_view(name.data(), name.size()));
        if (record.qualified.empty())
            return; // as setDecodedAttribute: a name that could never be written back
        INodePtr text = makeText(value.data(), value.size(), !element.core()->arenaRoot);
        const bool fresh = !element.existingMap();
        CNamedNodeMap& map = element.attributeMap();
        if (fresh && !element.core()->arenaRoot)
            arena_->keepMap(map);
        map.adoptNew(static_cast<CAttr*>(make<CAttr>(ElementName::shared(record), std::move(text)).detach()));
    }

    // ---- writing a list's nodes as they are read, as writeNode writes them ----

    // The start tag written last gets its ">" once the element turns out to have a child.
    void closeTag()
    {
        if (tagOpen_)
            listText_.push_back('>');
        tagOpen_ = false;
    }

    void writeEnd(const DOMString& name)
    {
        if (tagOpen_)
            listText_.append("/>", 2);
        else
            appendEndTag(listText_, name);
        tagOpen_ = false;
    }

    void writeText(const char* text, size_t length)
    {
        if (isEscapedForm(text, length, false) &&
            (references_ == References::Bytes || byteRunsAreUtf8(text, length))) {
            listText_.append(text, length); // the bytes stand for themselves as written
            return;
        }
        const DOMString data = decodeReferences(text, length, references_);
        appendEscaped(listText_, data.data(), data.size(), false);
    }

    // An element below the levels built: its start tag written, its name kept for its end tag.
    void writeUnbuiltStart(const DOMString& qName, const std::shared_ptr<IAttributes>& attributes)
    {
        closeTag();
        if (streamed_ == names_.size())
            names_.emplace_back();
        DOMString& name = names_[streamed_++];
        if (attributes && attributes->getLength() > 0) {
            INodePtr element = makeElement(qName, attributes);
            auto* written = static_cast<CElement*>(element.get());
            writeElementStart(listText_, *written);
            name = written->name().qualified();
        } else {
            if (findByte(qName.data(), qName.size(), '&'))
                name = decodeReferences(qName.data(), qName.size(), references_);
            else
                name.assign(qName);
            listText_.push_back('<');
            appendName(listText_, name);
        }
        tagOpen_ = true;
        ++inChild_;
    }

    IDocumentPtr document_;
    NodeArena* arena_ = nullptr; // the maker's hold on the pages of this parse's nodes
    std::vector<NodeArena::Name*> openNames_; // by depth: the open element's name
    std::vector<NodeArena::Name*> lastNames_; // by depth: the name of the last element begun there
    struct KeptText {
        std::string raw, decoded;
        std::string_view inPages; // the decoded bytes in the parse's pages, when it has them
    };
    std::array<KeptText, 16> keptTexts_; // short texts with references, by length
    NodeCore* current_ = nullptr; // inside document_, which keeps it alive
    bool preserveWhitespace_;
    References references_;
    int32_t depth_ = 0;

    IListTextSink* sink_;
    bool asking_ = false;        // the sink is asked about the elements of this top-level tree
    NodeCore* list_ = nullptr;   // the list being read, whose children go to the sink
    int32_t levels_ = INT32_MAX; // the levels of the list's children that are built
    int32_t inChild_ = 0;        // elements open inside the list (its child is the first)
    size_t streamed_ = 0;        // of those, the ones not built: their names are names_[0, streamed_)
    std::vector<DOMString> names_;
    bool tagOpen_ = false;
    size_t childStart_ = 0; // where the child's start tag begins in listText_
    DOMString listText_;    // the written text of the list's nodes not yet handed over
};

// A document the reader finds fault with is refused as a whole: a tree of what came before the
// fault would be written back without the rest.
class CRefusingErrorHandler final : public IErrorHandler {
public:
    void error(SAXParseException e) override { throw e; }
    void fatalError(SAXParseException e) override { throw e; }
    void warning(SAXParseException) override {}
};

// Runs a parse with a fresh builder; returns the root element, detached from the builder's document.
template <typename Run>
INodePtr load(bool preserveWhitespace, Run run, IListTextSink* sink = nullptr, References how = References::Bytes)
{
    INodePtr root;
    try {
        auto handler = std::make_shared<CContentHandler>(preserveWhitespace, sink, how);
        auto reader = std::make_shared<CXMLReader>();
        reader->setReferences(how);
        reader->setContentHandler(handler);
        reader->setErrorHandler(std::make_shared<CRefusingErrorHandler>());
        run(*reader);
        root = handler->document()->getDocumentElement();
    } catch (const SAXException&) {
        throw CDOMException(DOM_NOT_WELL_FORMED);
    }
    return root; // the builder's document is gone, so the root has no parent
}

} // namespace

DOMString decodeReferences(const char* text, size_t length, References how)
{
    if (length <= kShortText) // the result takes only what it needs
        return withDecoded(text, length, how, [](std::string_view bytes) { return DOMString(bytes.data(), bytes.size()); });
    const char* amp = findByte(text, length, '&');
    if (!amp)
        return DOMString(text, length);
    const auto first = static_cast<size_t>(amp - text);
    DOMString out;
    out.reserve(length);
    out.append(text, first);
    decodeInto(text, first, length, out, how);
    return out;
}

INodePtr CDocument::loadXML(const DOMString& text, bool preserveWhitespace)
{
    return load(preserveWhitespace, [&](IXMLReader& reader) { reader.parseString(text); });
}

INodePtr CDocument::loadStream(std::istream& in, bool preserveWhitespace)
{
    return load(preserveWhitespace, [&](IXMLReader& reader) { reader.parseStream(in); });
}

INodePtr loadWithListText(std::string_view text, IListTextSink& sink, References how)
{
    return load(
        true, [&](CXMLReader& reader) { reader.parseBytes(text.data(), text.size()); }, &sink, how);
}

INodePtr loadText(std::string_view text, bool preserveWhitespace, References how)
{
    return load(
        preserveWhitespace, [&](CXMLReader& reader) { reader.parseBytes(text.data(), text.size()); }, nullptr, how);
}

} // namespace CXMLDOCLIB_Ostrel
