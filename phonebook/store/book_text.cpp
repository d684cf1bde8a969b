/*
 * Holds a phone book's record and profile lists as text instead of DOM nodes. Each list is a
 * vector of chunks, one per child element. A chunk holds the element's XML, the non-element nodes
 * just before it, and the offset where the element starts. Lists come either from a streaming
 * parse through Reader, whose chunks point into the retained source text wherever they match it,
 * or from makeList, which turns a DOM element's children into chunks and then removes them. write
 * rebuilds the document text by putting these chunks between the tags of their list elements, and
 * profiles are found by id through an index built on first use.
 */
#include "phonebook/store/book_text.h"

#include "phonebook/store/phone_book.h"
#include "phonebook/store/phone_book_paths.h"
#include "xmldoc/list_text.h"

#include <unordered_set>

using namespace mfpif_Halvet_R1;

namespace phonebook {

namespace {

using CXMLDOCLIB_Ostrel::isElementNamed;

// Start and end tag of an element as the writer makes them.
void tagsOf(const INodePtr& element, std::string& start, std::string& end)
{
    // The element is cloned without children and written, which gives its empty form. For
    // `<records id="1"/>` the start tag is that text minus "/>" plus ">", which is `<records
    // id="1">`. The name runs from offset 1 to the first space or slash, at 8, which gives
    // `</records>`.
    const std::string shallow = XmlOf(element->cloneNode(false)); // "<name attributes/>"
    start = shallow.substr(0, shallow.size() - 2) + ">";
    const size_t nameEnd = shallow.find_first_of(" /", 1);
    end = "</" + shallow.substr(1, nameEnd - 1) + ">";
}

// Children are gathered first and removed only after every chunk is built, so the sibling walk
// never runs over removed nodes. Whitespace, comments and other non-element nodes collect in
// pending and go in front of the next element's chunk, and element records where that element
// begins. Nodes after the last element form a tail chunk whose element offset equals its whole
// size. Once the children are removed, the list's text lives only in its chunks.
TextList makeList(const INodePtr& element, bool profiles, const Decoder& decode)
{
    TextList list;
    list.element = element;
    list.profiles = profiles;
    std::string pending;
    std::vector<INodePtr> children;
    for (INodePtr n = element->getFirstChild(); n; n = n->getNextSibling())
        children.push_back(n);
    list.chunks.reserve(children.size() / 2 + 1);
    for (const INodePtr& n : children) {
        if (n->getNodeType() != ELEMENT_NODE) {
            pending += XmlOf(n);
            continue;
        }
        Chunk chunk;
        chunk.element = static_cast<uint32_t>(pending.size());
        std::string xml = std::move(pending) + XmlOf(n);
        xml.shrink_to_fit();
        chunk.setXml(std::move(xml));
        pending.clear();
        if (profiles)
            BookText::describeProfile(chunk, n);
        else
            BookText::describeEntry(chunk, n, decode);
        list.chunks.push_back(std::move(chunk));
    }
    if (!pending.empty()) {
        Chunk tail;
        tail.element = static_cast<uint32_t>(pending.size());
        tail.setXml(std::move(pending));
        list.chunks.push_back(std::move(tail));
    }
    list.chunks.shrink_to_fit();
    for (const INodePtr& n : children)
        element->removeChild(n);
    return list;
}

} // namespace

// A chunk's text is either owned (own_) or a view into the book's source text (kept_, keptSize_).
// Setting one clears the other, so only one is ever in use.
void Chunk::setXml(std::string text)
{
    own_ = std::move(text);
    kept_ = nullptr;
    keptSize_ = 0;
}

// The view is borrowed, so the text must outlive the chunk; load keeps it alive through source_.
void Chunk::keepXml(std::string_view text)
{
    own_ = std::string();
    kept_ = text.data();
    keptSize_ = static_cast<uint32_t>(text.size());
}

// Keeps the nodes before the element (its first element bytes) and puts text in place of the
// element. The result is always owned, so a kept chunk becomes a copy. For example, "\n  <profile
// …>" with element 3 keeps "\n  " and appends the new text.
void Chunk::replaceElement(std::string_view text)
{
    std::string xml;
    xml.reserve(element + text.size());
    xml.append(this->xml().substr(0, element)).append(text);
    setXml(std::move(xml));
}

// Cuts the chunk down to the nodes before its element. Its id, exact id and kind become zero, so
// FindRecords' kind test and index's exact-id test both pass over it.
void Chunk::dropElement()
{
    if (kept_) {
        keptSize_ = element; // the nodes before it stay where they are
    } else {
        own_.resize(element);
        own_.shrink_to_fit();
    }
    id = exactId = 0;
    kind = 0;
}

// The returned reference is good only until chunks next reallocates.
Chunk& TextList::append(std::string text)
{
    Chunk chunk;
    chunk.setXml(std::move(text));
    chunks.push_back(std::move(chunk));
    return chunks.back();
}

// id comes from the decoded text of the first "id" child only. kind ORs the mask of every "id"
// child's type, so an entry with a fax id and a group id matches both masks, and an unknown type
// adds nothing. exactId is taken from the first text node, across the id children in order, whose
// raw text is a canonical number; it stays 0 if there is none.
void BookText::describeEntry(Chunk& chunk, const INodePtr& entry, const Decoder& decode)
{
    bool first = true;
    for (INodePtr n = entry->getFirstChild(); n; n = n->getNextSibling()) {
        if (!isElementNamed(n, "id"))
            continue;
        if (first)
            chunk.id = ToNumber(decode(TextOf(n->getText())));
        first = false;
        const IElementPtr idElement(dynamic_cast<IElement*>(n.get()));
        const std::string type = TextOf(idElement->getAttribute("type"));
        chunk.kind |= type == "fax" ? PB_MASK_FAX : type == "ifax" ? PB_MASK_IFAX : type == "group" ? PB_MASK_GROUP : 0;
        for (INodePtr t = n->getFirstChild(); t && chunk.exactId == 0; t = t->getNextSibling()) {
            int32_t exact = 0;
            if (t->getNodeType() == TEXT_NODE && IsCanonicalId(TextOf(t->getNodeValue()), exact))
                chunk.exactId = exact;
        }
    }
}

// For an entry made in code, id and exact id are the same. A kind name other than fax, ifax or
// group gives kind 0.
void BookText::describeEntry(Chunk& chunk, int32_t id, const char* kind)
{
    const std::string k = kind;
    chunk.id = chunk.exactId = id;
    chunk.kind = k == "fax" ? PB_MASK_FAX : k == "ifax" ? PB_MASK_IFAX : k == "group" ? PB_MASK_GROUP : 0;
}

// Starts from zero, so a non-profile element, or one without a canonical id attribute, has no id.
// kind holds KindType plus one, so a missing or unknown kind element gives 0 and each known kind
// gives above 0; this is unlike the mask bits describeEntry stores.
void BookText::describeProfile(Chunk& chunk, const INodePtr& profile)
{
    chunk.id = chunk.exactId = 0;
    chunk.kind = 0;
    if (!isElementNamed(profile, "profile"))
        return;
    const IElementPtr element(dynamic_cast<IElement*>(profile.get()));
    int32_t id = 0;
    if (IsCanonicalId(TextOf(element->getAttribute("id")), id))
        chunk.id = chunk.exactId = id;
    const INodePtr kind = KindElement(profile);
    const int32_t type = kind ? KindType(TextOf(kind->getNodeName())) : -1;
    chunk.kind = static_cast<uint8_t>(type + 1);
}

// Takes the lists of a book from its parse: the document element's "profiles" children and the
// "records" children of every element in its "folders" children.
class BookText::Reader final : public CXMLDOCLIB_Ostrel::IListTextSink {
public:
    Reader(BookText& text, const Decoder& decode) : text_(text), decode_(decode) {}

    // A list is registered by creating its entry in lists_, keyed by the element pointer. Only
    // profile lists are added to profileLists_, and only they set levels.
    bool isList(const INodePtr& element, int32_t& levels) override
    {
        const bool profiles = isElementNamed(element, "profiles");
        if (!profiles && !isElementNamed(element, "records"))
            return false;
        // The profiles themselves, or the "folders" element above a folder's records, must be a
        // child of the document element.
        INodePtr top = element;
        if (!profiles) {
            const INodePtr folder = element->getParentNode();
            top = folder ? folder->getParentNode() : nullptr;
            if (!top || !isElementNamed(top, "folders"))
                return false;
        }
        // Two steps up from "profiles", or from "folders", must be the document element and then
        // the document node.
        for (int up = 0; up < 2 && top; ++up)
            top = top->getParentNode();
        if (!top || top->getNodeType() != DOCUMENT_NODE)
            return false;
        list_ = &text_.lists_[element.get()];
        listStart_ = true;
        list_->element = element;
        list_->profiles = profiles;
        if (profiles) {
            text_.profileLists_.push_back(list_);
            levels = 2; // a profile is described by its attributes and its children's names
        }
        return true;
    }

    // xml is the child's text together with the non-element nodes before it. elementStart is the
    // element's offset within that text, laid out as in makeList.
    void child(const INodePtr&, std::string_view xml, size_t elementStart, const INodePtr& element) override
    {
        Chunk chunk;
        keep(chunk, xml);
        chunk.element = static_cast<uint32_t>(elementStart);
        if (list_->profiles)
            BookText::describeProfile(chunk, element);
        else
            BookText::describeEntry(chunk, element, decode_);
        list_->chunks.push_back(std::move(chunk));
    }

    void tail(const INodePtr&, std::string_view xml) override
    {
        Chunk chunk;
        keep(chunk, xml);
        // An offset equal to the size marks a chunk without an element, as makeList's tail does.
        chunk.element = static_cast<uint32_t>(xml.size());
        list_->chunks.push_back(std::move(chunk));
    }

private:
    // The text as it stands in the book read, or a copy where it does not stand there as written.
    void keep(Chunk& chunk, std::string_view xml)
    {
        std::string_view found;
        if (text_.inSource(xml, listStart_, found))
            chunk.keepXml(found);
        else
            chunk.setXml(std::string(xml));
        // Cleared after every chunk, so only the first child of a list may be searched for beyond
        // the cursor.
        listStart_ = false;
    }

    BookText& text_;
    const Decoder& decode_;
    TextList* list_ = nullptr; // the list being read
    bool listStart_ = false;   // no child of list_ read yet
};

// Without an owner, sourceText_ is empty and inSource always fails, so every chunk becomes a copy.
// With one, kept chunks point into text for as long as source_ holds it. cursor_ starts at 0
// because children arrive in document order. The root is appended to doc only when the parse
// produced one.
INodePtr BookText::load(const IDocumentPtr& doc, std::string_view text, std::shared_ptr<const void> source,
                       const Decoder& decode)
{
    source_ = std::move(source);
    sourceText_ = source_ ? text : std::string_view();
    cursor_ = 0;
    Reader reader(*this, decode);
    INodePtr root = CXMLDOCLIB_Ostrel::loadWithListText(text, reader, mfpif_Halvet_R1::sax::References::Characters);
    for (auto& [element, list] : lists_)
        list.chunks.shrink_to_fit();
    if (root)
        doc->appendChild(root);
    return root;
}

// For example, with cursor_ at 1000 and a 200-byte child: if bytes 1000–1199 equal it, found is
// that range and cursor_ becomes 1200. Otherwise only a list's first child is searched for, within
// the next 64 KiB plus 200 bytes. A miss leaves cursor_ unchanged, and the caller copies the text.
bool BookText::inSource(std::string_view xml, bool listStart, std::string_view& found)
{
    // A list's children stand one after the other: each is looked for where the last one ended,
    // the first of a list a little further on, past the tags between two lists.
    constexpr size_t kListGap = size_t{64} << 10;
    if (cursor_ > sourceText_.size() || xml.empty())
        return false;
    const std::string_view rest = sourceText_.substr(cursor_);
    size_t at = rest.substr(0, xml.size()) == xml ? 0 : std::string_view::npos;
    if (at == std::string_view::npos && listStart)
        at = rest.substr(0, kListGap + xml.size()).find(xml);
    if (at == std::string_view::npos)
        return false;
    found = rest.substr(at, xml.size());
    cursor_ += at + xml.size();
    return true;
}

// Does for a folder built in the DOM what the reader does while parsing. makeList empties each
// "records" element in the DOM, and assignment replaces any list already held for it.
void BookText::addFolder(const INodePtr& folder, const Decoder& decode)
{
    for (INodePtr r = folder->getFirstChild(); r; r = r->getNextSibling())
        if (isElementNamed(r, "records"))
            lists_[r.get()] = makeList(r, false, decode);
}

void BookText::write(const IElementPtr& root, const std::function<void(std::string_view)>& out) const
{
    // The elements on the way from the root to a list are written tag by tag; everything else
    // whole by the document writer.
    std::unordered_set<INode*> ancestors;
    // The climb stops at the first node already in the set, because everything above it was added
    // by an earlier list.
    for (const auto& [element, list] : lists_)
        for (INodePtr p = list.element->getParentNode(); p; p = p->getParentNode())
            if (!ancestors.insert(p.get()).second)
                break;
    std::string start, end;
    auto writeNode = [&](auto& self, const INodePtr& n) -> void {
        const auto it = lists_.find(n.get());
        if (it != lists_.end()) {
            size_t bytes = 0;
            for (const Chunk& c : it->second.chunks)
                bytes += c.xml().size();
            // A list with no text is written by the document writer from its now childless
            // element, giving its empty form.
            if (bytes == 0) {
                out(XmlOf(n));
                return;
            }
            tagsOf(n, start, end);
            out(start);
            for (const Chunk& c : it->second.chunks)
                out(c.xml());
            out(end);
        } else if (ancestors.count(n.get()) && n->getFirstChild()) {
            // The recursive calls reuse start and end, so this element's end tag is kept apart in
            // closing.
            std::string closing;
            tagsOf(n, start, closing);
            out(start);
            for (INodePtr c = n->getFirstChild(); c; c = c->getNextSibling())
                self(self, c);
            out(closing);
        } else {
            // Nodes that are neither lists nor above one, and ancestors without children, are
            // written whole.
            out(XmlOf(n));
        }
    };
    writeNode(writeNode, root);
}

TextList* BookText::list(const INodePtr& element)
{
    const auto it = lists_.find(element.get());
    return it == lists_.end() ? nullptr : &it->second;
}

// A null folder gives an empty vector. Otherwise the result is the folder's direct children that
// have lists, in document order.
std::vector<TextList*> BookText::folderLists(const INodePtr& folder)
{
    std::vector<TextList*> out;
    for (INodePtr r = folder ? folder->getFirstChild() : nullptr; r; r = r->getNextSibling())
        if (TextList* l = list(r))
            out.push_back(l);
    return out;
}

std::vector<TextList*> BookText::allFolderLists(const IElementPtr& root)
{
    std::vector<TextList*> out;
    const INodeListPtr folders = root->selectNodes(kPathFolders);
    for (int32_t i = 0; i < folders->getLength(); ++i)
        for (TextList* l : folderLists(folders->item(i)))
            out.push_back(l);
    return out;
}

// Drops the lists of element and of its direct children, for example a folder and its "records".
void BookText::forget(const INodePtr& element)
{
    for (INodePtr r = element->getFirstChild(); r; r = r->getNextSibling())
        lists_.erase(r.get());
    lists_.erase(element.get());
}

// Only chunks with an element and a non-zero exact id are indexed.
void BookText::index()
{
    index_.clear();
    for (TextList* list : profileLists_)
        for (uint32_t i = 0; i < list->chunks.size(); ++i) {
            const Chunk& c = list->chunks[i];
            if (c.hasElement() && c.exactId != 0)
                index_.emplace(c.exactId, Where{list, i}); // the first profile of an id is the one found
        }
    indexed_ = true;
}

// The index is built on first use. The result points into a list's chunk vector.
Chunk* BookText::profile(int32_t id)
{
    if (!indexed_)
        index();
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &it->second.list->chunks[it->second.chunk];
}

std::vector<Chunk*> BookText::profiles()
{
    std::vector<Chunk*> out;
    for (TextList* list : profileLists_)
        for (Chunk& c : list->chunks)
            if (c.hasElement())
                out.push_back(&c);
    return out;
}

// The first profile list, or null when the book read had none.
TextList* BookText::profileList() { return profileLists_.empty() ? nullptr : profileLists_.front(); }

} // namespace phonebook
