// Unit tests of the document object model: counting and ownership, the tree operations, node
// lists, documents, elements, attributes and their map, text and value nodes, and the writer.
#include "xmldoc/dom.h"
#include "xmldoc/node_impl.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Live heap blocks, counted so that a test can see that what it dropped was really destroyed.
static std::atomic<long> liveBlocks{0};
// Asks malloc for at least one byte, so a zero-size request still gets its own block. Only
// non-null results are counted, which keeps liveBlocks matched with what countedFree subtracts for
// the same pointer.
static void* countedAlloc(std::size_t size) noexcept
{
    void* p = std::malloc(size ? size : 1);
    liveBlocks += p ? 1 : 0;
    return p;
}
// A null pointer leaves the count unchanged, matching delete of nullptr. Every delete form below
// ends here, so each block counted by a new is uncounted exactly once.
static void countedFree(void* p) noexcept
{
    liveBlocks -= p ? 1 : 0;
    std::free(p);
}
// While set on a thread, that thread's allocations fail (memory has run out).
static thread_local bool outOfMemory = false;
// Replaces the global allocator, so every allocation in the program goes through the counter: the
// library's, the test's and the test framework's. The outOfMemory check comes first, so a
// simulated failure throws before anything is counted.
void* operator new(std::size_t size)
{
    if (outOfMemory)
        throw std::bad_alloc();
    if (void* p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, so array allocations also honour outOfMemory and are counted the
// same way. The nothrow forms below call countedAlloc directly, so outOfMemory does not make them
// fail; they give null only when malloc does.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
// The plain, sized and nothrow delete forms all end in countedFree. The size argument is ignored
// because countedFree needs only the pointer.
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace {

using namespace mfpif_Halvet_R1;
using CXMLDOCLIB_Ostrel::createEmptyDocument;

/// The heap blocks made and not given back since the probe was built.
class HeapProbe {
public:
    // The warm-up runs once per process, because a function-local static is initialised once. It
    // builds and drops a small tree, so the library's one-time storage is already counted before
    // any probe takes its baseline. Without it, the first probe would report that storage as kept.
    HeapProbe()
    {
        static const bool warm = [] { // the library's destruction queue takes its storage once
            auto doc = createEmptyDocument();
            doc->appendChild(doc->createElement("w"))->appendChild(doc->createTextNode("t"));
            return true;
        }();
        (void)warm;
        // The baseline that kept() subtracts from.
        start_ = count();
    }
    // Positive means more blocks are alive than when the probe was built; negative means fewer.
    // Tests expect 0 after a scope closes, or below 0 when something made before the probe is
    // destroyed.
    long kept() const { return count() - start_; }

private:
    // Heap blocks outside the node pool, plus the pool's live nodes.
    static long count()
    {
        // Pool blocks are taken off the heap count and the pool's live nodes are added back, so a
        // node weighs one whether it sits in a pool block or has its own heap block. For example,
        // 1000 heap blocks, 2 of them pool blocks holding 5 live nodes, give 1000 - 2 + 5 = 1003.
        // If those 5 nodes die while the pool keeps both blocks, the count drops by exactly 5.
        const auto stats = CXMLDOCLIB_Ostrel::nodePoolStats();
        return liveBlocks.load() - static_cast<long>(stats.blocks) + static_cast<long>(stats.liveNodes);
    }
    long start_;
};

// Builds the string from data and size, so bytes after a zero byte would be kept. That lets
// TextNodes check what a node really stores.
std::string str(const DOMString& s) { return {s.data(), s.size()}; }
std::string xml(const INodePtr& n) { return str(n->getXML()); }
// Compares identity by raw pointer, not structure: two equal-looking copies are not the same.
bool same(const INodePtr& a, const INodePtr& b) { return a.get() == b.get(); }
// The cast is unchecked, so callers must pass a node that really is an attribute.
IAttrPtr asAttr(const INodePtr& n) { return IAttrPtr(static_cast<IAttr*>(n.get())); }

/// Name, local name, prefix, namespace URI, value and type code, joined by '|'.
std::string props(const INodePtr& n)
{
    // For example, createElementNS("urn:x", "p:x") gives "p:x|x|p|urn:x||1". An empty field leaves
    // two bars side by side, so a missing prefix and a missing value can still be told apart by
    // position.
    return str(n->getNodeName()) + "|" + str(n->getLocalName()) + "|" + str(n->getPrefix()) + "|"
        + str(n->getNamespaceURI()) + "|" + str(n->getNodeValue()) + "|" + std::to_string(n->getNodeType());
}

/// The code of the DOM failure the call throws, 0 when it throws none.
template <typename F>
int32_t domError(F&& call)
{
    // Only CDOMException is caught. Any other exception, such as boost::bad_lexical_cast, passes
    // through and fails the test. A call that returns normally gives 0, so tests can also assert
    // that a call raises no error.
    try {
        call();
    } catch (const CXMLDOCLIB_Ostrel::CDOMException& e) {
        return e.getCode();
    }
    return 0;
}

/// The children's names, first to last; checks the parent links and the backward links too.
std::string childNames(const INodePtr& parent)
{
    // The forward walk checks each child's parent link. The backward walk builds its string by
    // prepending from the last child, so forward and backward are equal only when the next and
    // previous links agree. The loop count is also checked against the child list's length.
    std::string forward, backward;
    int32_t count = 0;
    for (INodePtr c = parent->getFirstChild(); c; c = c->getNextSibling(), ++count) {
        EXPECT_TRUE(same(c->getParentNode(), parent));
        forward += (forward.empty() ? "" : " ") + str(c->getNodeName());
    }
    for (INodePtr c = parent->getLastChild(); c; c = c->getPreviousSibling())
        backward = str(c->getNodeName()) + (backward.empty() ? "" : " ") + backward;
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(parent->getChildNodes()->getLength(), count);
    return forward;
}

// Each test gets a fresh empty document. Nodes made through it start without a parent unless a
// test appends them.
class Dom : public ::testing::Test {
protected:
    IDocumentPtr doc = createEmptyDocument();
    IElementPtr el(const char* name) { return doc->createElement(name); }
    /// An element with element children of the given names.
    IElementPtr parentOf(const char* name, std::initializer_list<const char*> children)
    {
        // Each child is a fresh element, so the names need not be unique.
        auto p = el(name);
        for (const char* c : children)
            p->appendChild(el(c));
        return p;
    }
    /// A text, an integer and a float node, and an attribute without value.
    std::vector<INodePtr> leaves()
    {
        // Every one of these nodes takes no children; the attribute has no value.
        return {doc->createTextNode("t"), doc->createIntegerNode(1), doc->createFloatNode(1.5), doc->createAttribute("a")};
    }
};

// ---- counting and ownership ----

TEST_F(Dom, CountsAndDestruction)
{
    auto parent = el("p");
    auto child = el("c");
    // The only reference is the local smart pointer.
    EXPECT_EQ(child->getRefCount(), 1);
    parent->appendChild(child);
    // The parent takes its own reference.
    EXPECT_EQ(child->getRefCount(), 2);
    parent->removeChild(child);
    // Removing the child gives back the parent's reference.
    EXPECT_EQ(child->getRefCount(), 1);

    // detach gives up the smart pointer's ownership without releasing it, so the count stays 1.
    // addRef and release return the new count.
    IElement* raw = el("r").detach();
    EXPECT_EQ(raw->addRef(), 2);
    EXPECT_EQ(raw->release(), 1);
    // The probe is taken before the last release, so the destruction shows as a negative kept()
    // rather than zero.
    HeapProbe probe;
    EXPECT_EQ(raw->release(), 0);
    EXPECT_LT(probe.kept(), 0); // the element went away

    // Everything made in the block below must be gone when the block closes: the map, the snapshot
    // list, the deep copy and the replaced attribute included. The temporary element on the first
    // line dies at the end of its own statement.
    HeapProbe tree;
    {
        el("gone")->setAttribute("a", "1");
        auto d = createEmptyDocument();
        auto root = d->appendChild(d->createElement("root"));
        root->appendChild(el("kept"))->appendChild(d->createTextNode("t"));
        root->appendChild(d->createIntegerNode(3));
        root->appendChild(d->createFloatNode(0.5));
        INodePtr kept = root->getFirstChild();
        EXPECT_EQ(kept->getRefCount(), 2); // the parent holds it as well
        auto e = static_cast<IElement*>(kept.get());
        // setAttribute returns the element, which is why calls can be chained; b is set before a.
        e->setAttribute("b", "2")->setAttribute("a", "1");
        auto map = e->getAttributes();
        auto list = root->getChildNodes();
        // A deep copy of the whole document, dropped with the rest at the end of the scope.
        auto copy = d->cloneNode(true);
        // Setting an existing name puts a new attribute node in place and lets the old one go
        // free.
        e->setAttribute("a", "replaced");
        // Removes the float node, the last child.
        root->removeChild(root->getLastChild());
    }
    // Exactly zero: nothing made in the block may survive it.
    EXPECT_EQ(tree.kept(), 0);
}

TEST_F(Dom, OwnerDocumentIsANewEmptyDocumentEachTime)
{
    // An element made by the fixture's document still reports a separate owner document.
    auto e = el("e");
    auto d1 = e->getOwnerDocument();
    ASSERT_TRUE(d1);
    // Two calls give two different document objects.
    EXPECT_FALSE(same(d1, e->getOwnerDocument()));
    EXPECT_FALSE(d1->hasChildNodes());
    // A document has no owner document.
    EXPECT_FALSE(doc->getOwnerDocument());
    // Text, value and attribute nodes also report an owner document.
    for (const INodePtr& leaf : leaves())
        EXPECT_TRUE(leaf->getOwnerDocument());
}

TEST_F(Dom, ExportedDocumentStartsUnreferenced)
{
    HeapProbe probe;
    IElementPtr root;
    {
        // The exported factory returns a raw pointer whose count starts at 0, so the first smart
        // pointer holds the only reference.
        IDocument* raw = createDocument();
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->getRefCount(), 0);
        IDocumentPtr held(raw);
        EXPECT_EQ(held->getRefCount(), 1);
        // root is held outside the block, so it outlives the document.
        root = held->createElement("root");
        held->appendChild(root);
    }
    // The document is gone; the element it held survives, detached.
    EXPECT_FALSE(root->getParentNode());
    EXPECT_EQ(root->getRefCount(), 1);
    // Dropping the last reference must free root, bringing the probe back to zero.
    root = nullptr;
    EXPECT_EQ(probe.kept(), 0);
}

// ---- navigation and the four child operations ----

TEST_F(Dom, Navigation)
{
    auto p = parentOf("p", {"a", "b", "c"});
    EXPECT_EQ(childNames(p), "a b c");
    // The first child has no previous sibling and the last child has no next one.
    EXPECT_FALSE(p->getFirstChild()->getPreviousSibling() || p->getLastChild()->getNextSibling());
    EXPECT_FALSE(p->getParentNode() || p->getNextSibling() || p->getPreviousSibling());
    // None of the leaves is attached or has children.
    for (const INodePtr& leaf : leaves()) {
        EXPECT_FALSE(leaf->getParentNode() || leaf->hasChildNodes() || leaf->getFirstChild() || leaf->getLastChild()
                     || leaf->getNextSibling());
    }
    EXPECT_FALSE(doc->hasChildNodes());
    doc->appendChild(p);
    EXPECT_TRUE(doc->hasChildNodes());
    EXPECT_TRUE(same(p->getParentNode(), doc));
}

TEST_F(Dom, AppendAndInsertPlaceAndMoveNodes)
{
    auto p = parentOf("p", {"a", "b"});
    INodePtr last = p->getLastChild();
    // Re-appending the last child returns it without moving it.
    EXPECT_TRUE(same(p->appendChild(last), last)); // re-appending the last child changes nothing
    EXPECT_EQ(childNames(p), "a b");
    // Still 2 after the re-append, so no extra reference was taken or lost.
    EXPECT_EQ(last->getRefCount(), 2);

    auto first = el("first");
    // insertBefore returns the inserted node.
    EXPECT_TRUE(same(p->insertBefore(first, p->getFirstChild()), first));
    p->insertBefore(el("mid"), last);
    // A null reference node appends at the end.
    p->insertBefore(el("end"), nullptr);
    EXPECT_EQ(childNames(p), "first a mid b end");

    auto other = parentOf("o", {"x"});
    // Appending a node that has another parent first takes it out of that parent.
    other->appendChild(p->getFirstChild()->getNextSibling()); // a moves over
    EXPECT_EQ(childNames(p), "first mid b end");
    EXPECT_EQ(childNames(other), "x a");
    p->insertBefore(other->getFirstChild(), last); // and x comes into the middle
    EXPECT_EQ(childNames(p), "first mid x b end");
    EXPECT_EQ(childNames(other), "a");
}

TEST_F(Dom, FailedOrEmptyMovesLeaveEverythingInPlace)
{
    // Each failing call below must leave both parents and all reference counts as they were.
    auto p = parentOf("p", {"a", "b"});
    auto other = parentOf("o", {"x", "y"});
    INodePtr x = other->getFirstChild(), y = other->getLastChild();
    // The reference node is not a child of p: x stays with its old parent.
    EXPECT_EQ(domError([&] { p->insertBefore(x, y); }), DOM_NOT_FOUND);
    EXPECT_TRUE(same(x->getParentNode(), other));
    // A free element as the reference is also not found.
    EXPECT_EQ(domError([&] { p->insertBefore(el("n"), el("free")); }), DOM_NOT_FOUND);
    // replaceChild takes the new node first and the old one second; y is not a child of p.
    EXPECT_EQ(domError([&] { p->replaceChild(x, y); }), DOM_NOT_FOUND);
    EXPECT_EQ(childNames(other), "x y");
    EXPECT_EQ(childNames(p), "a b");
    // One reference from the local and one from other: the failed calls took nothing.
    EXPECT_EQ(x->getRefCount(), 2);
    // Inserting or replacing a node by itself.
    EXPECT_EQ(domError([&] { EXPECT_TRUE(same(other->insertBefore(y, y), y)); }), 0);
    EXPECT_EQ(domError([&] { EXPECT_TRUE(same(other->replaceChild(x, x), x)); }), 0);
    EXPECT_EQ(childNames(other), "x y");
    // Each of x and y is held by its local and by other, so the counts sum to 4.
    EXPECT_EQ(x->getRefCount() + y->getRefCount(), 4);
}

TEST_F(Dom, HierarchyErrorsChangeNothing)
{
    auto root = parentOf("root", {"mid"});
    auto mid = root->getFirstChild();
    mid->appendChild(el("leaf"));
    // The three bad candidates are null, an attribute and a document. Each is refused as a new
    // child, as an old child, and as a reference node.
    for (const INodePtr& n : {INodePtr(), INodePtr(doc->createAttribute("at")), INodePtr(createEmptyDocument())}) {
        EXPECT_EQ(domError([&] { mid->appendChild(n); }), DOM_HIERARCHY_ERROR);
        EXPECT_EQ(domError([&] { mid->insertBefore(n, nullptr); }), DOM_HIERARCHY_ERROR);
        EXPECT_EQ(domError([&] { mid->replaceChild(n, mid->getFirstChild()); }), DOM_HIERARCHY_ERROR);
        // Removing one of these gives a hierarchy error, not "not found".
        EXPECT_EQ(domError([&] { mid->removeChild(n); }), DOM_HIERARCHY_ERROR);
        // The bad node used as the old child is refused too.
        EXPECT_EQ(domError([&] { mid->replaceChild(el("n"), n); }), DOM_HIERARCHY_ERROR);
        if (n) { // a null reference means "at the end"
            EXPECT_EQ(domError([&] { mid->insertBefore(el("n"), n); }), DOM_HIERARCHY_ERROR);
        }
    }
    // Under itself or under its own descendant.
    EXPECT_EQ(domError([&] { mid->appendChild(mid); }), DOM_HIERARCHY_ERROR);
    // root is mid's ancestor, so appending it under mid would make a cycle.
    EXPECT_EQ(domError([&] { mid->appendChild(root); }), DOM_HIERARCHY_ERROR);
    // The same holds one level further down, under leaf.
    EXPECT_EQ(domError([&] { mid->getFirstChild()->appendChild(root); }), DOM_HIERARCHY_ERROR);
    // replaceChild runs the same ancestor check.
    EXPECT_EQ(domError([&] { mid->replaceChild(root, mid->getFirstChild()); }), DOM_HIERARCHY_ERROR);
    // Nothing moved: root still holds mid and mid still holds leaf.
    EXPECT_EQ(childNames(root) + "/" + childNames(mid), "mid/leaf");
    EXPECT_FALSE(root->getParentNode());
    // Leaves and attributes take no children at all.
    for (const INodePtr& leaf : leaves()) {
        auto n = el("n");
        EXPECT_EQ(domError([&] { leaf->appendChild(n); }), DOM_HIERARCHY_ERROR);
        EXPECT_EQ(domError([&] { leaf->insertBefore(n, nullptr); }), DOM_HIERARCHY_ERROR);
        // The error is a hierarchy error even though mid is not the leaf's child, so the hierarchy
        // check comes before the look-up of the old child.
        EXPECT_EQ(domError([&] { leaf->replaceChild(n, mid); }), DOM_HIERARCHY_ERROR);
        EXPECT_EQ(domError([&] { leaf->removeChild(mid); }), DOM_HIERARCHY_ERROR);
        EXPECT_FALSE(n->getParentNode());
    }
}

TEST_F(Dom, RemoveAndReplace)
{
    auto p = parentOf("p", {"a", "b", "c"});
    INodePtr a = p->getFirstChild();
    // removeChild returns the removed node, now detached.
    EXPECT_TRUE(same(p->removeChild(a), a));
    EXPECT_FALSE(a->getParentNode() || a->getNextSibling());
    // Only the local reference is left.
    EXPECT_EQ(a->getRefCount(), 1);
    // A second removal of the same node finds nothing.
    EXPECT_EQ(domError([&] { p->removeChild(a); }), DOM_NOT_FOUND);
    // The document is not b's parent.
    EXPECT_EQ(domError([&] { doc->removeChild(p->getFirstChild()); }), DOM_NOT_FOUND);
    EXPECT_EQ(childNames(p), "b c");

    INodePtr b = p->getFirstChild();
    // replaceChild returns the node it replaced, which is then detached with only the local
    // reference.
    EXPECT_TRUE(same(p->replaceChild(a, b), b));
    EXPECT_FALSE(b->getParentNode());
    EXPECT_EQ(b->getRefCount(), 1);
    EXPECT_EQ(childNames(p), "a c");
    // Replacing a with its own sibling c moves c into a's place, so one child is left.
    EXPECT_TRUE(same(p->replaceChild(p->getLastChild(), a), a)); // a sibling takes the place
    EXPECT_EQ(childNames(p), "c");
    auto other = parentOf("o", {"x", "y"});
    // The new child leaves its old parent, as in appendChild.
    p->replaceChild(other->getLastChild(), p->getFirstChild()); // a node of another parent moves over
    EXPECT_EQ(childNames(p) + "/" + childNames(other), "y/x");
    // a is no longer a child of p.
    EXPECT_EQ(domError([&] { p->replaceChild(el("n"), a); }), DOM_NOT_FOUND);
}

// ---- node lists ----

TEST_F(Dom, NodeListsAreSnapshots)
{
    auto p = parentOf("p", {"a", "b"});
    // A snapshot: later changes to p do not change it.
    auto before = p->getChildNodes();
    p->appendChild(el("c"));
    EXPECT_EQ(before->getLength(), 2);
    auto all = p->getChildNodes();
    // setText with an empty string removes every child.
    p->setText("");
    ASSERT_EQ(all->getLength(), 3);
    EXPECT_EQ(all->size(), 3);
    EXPECT_EQ(str(all->item(2)->getNodeName()), "c");
    // The child is detached but stays alive while the list holds it.
    EXPECT_FALSE(all->item(0)->getParentNode());
    // The references are the earlier list, this list and the temporary returned by item(0).
    EXPECT_EQ(all->item(0)->getRefCount(), 3); // both lists and this call
    // Out-of-range indexes give null, negative ones and INT32_MAX included.
    EXPECT_FALSE(all->item(-1) || all->item(3) || all->item(INT32_MAX));
    // begin and end are pairs of the list and an index, from 0 to the length.
    EXPECT_EQ(all->begin(), std::make_pair(all.get(), 0));
    EXPECT_EQ(all->end(), std::make_pair(all.get(), 3));
    // A leaf still gives a non-null list, just an empty one.
    for (const INodePtr& leaf : leaves()) {
        auto list = leaf->getChildNodes();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->getLength(), 0);
        EXPECT_FALSE(list->item(0));
    }
}

TEST_F(Dom, ElementsByTagNameLooksAtDirectChildrenOnly)
{
    // The children end up as b, d, a text node and ns:b; c is a grandchild under b.
    auto a = parentOf("a", {"b", "d", "ns:b"});
    a->getFirstChild()->appendChild(el("c"));
    a->insertBefore(doc->createTextNode("t"), a->getLastChild());
    // "*" matches the three element children in child order and skips the text node.
    auto all = a->getElementsByTagName("*");
    ASSERT_EQ(all->getLength(), 3);
    EXPECT_EQ(str(all->item(0)->getNodeName()) + str(all->item(1)->getNodeName()), "bd");
    // A name matches exactly, so "b" does not match "ns:b".
    EXPECT_EQ(a->getElementsByTagName("b")->getLength(), 1);
    EXPECT_EQ(a->getElementsByTagName("ns:b")->getLength(), 1);
    // The grandchild c is not found, and "#text" matches nothing because only elements are
    // returned.
    EXPECT_EQ(a->getElementsByTagName("c")->getLength() + a->getElementsByTagName("#text")->getLength(), 0);
}

// ---- documents ----

TEST_F(Dom, NewDocument)
{
    EXPECT_FALSE(doc->getDocumentElement() || doc->getAttributes() || doc->getParentNode());
    EXPECT_EQ(xml(doc) + str(doc->getText()), "");
    EXPECT_EQ(doc->getChildNodes()->getLength(), 0);
    // Setting a prefix on a document has no effect; the prefix field of props stays empty.
    doc->setPrefix("p");
    // 9 is the document's node type code.
    EXPECT_EQ(props(doc), "#document|||||9");
    EXPECT_EQ(domError([&] { doc->setNodeValue("x"); }), DOM_NO_MODIFICATION);
}

TEST_F(Dom, DocumentElement)
{
    auto a = el("a");
    auto b = el("b");
    // The first call returns null because there was no earlier document element.
    EXPECT_FALSE(doc->setDocumentElement(a));
    EXPECT_TRUE(same(doc->getDocumentElement(), a));
    // Setting another element returns the old one, which is detached.
    EXPECT_TRUE(same(doc->setDocumentElement(b), a));
    EXPECT_FALSE(a->getParentNode());
    EXPECT_EQ(xml(doc), "<b/>");
    // Setting null takes the document element away and returns it.
    EXPECT_TRUE(same(doc->setDocumentElement(nullptr), b));
    EXPECT_FALSE(doc->hasChildNodes());
    // A text first child: no document element, and setDocumentElement gives back nothing.
    doc->appendChild(doc->createTextNode("t"));
    doc->appendChild(a);
    EXPECT_FALSE(doc->getDocumentElement());
    EXPECT_EQ(str(doc->getText()), "t");
    // b is not set as document element and nothing is returned. Afterwards the text child is gone
    // and b comes after a.
    EXPECT_FALSE(doc->setDocumentElement(b));
    EXPECT_EQ(childNames(doc), "a b");
}

TEST_F(Dom, NamespacedCreation)
{
    // A prefix with an empty namespace URI is a namespace error, for elements and attributes
    // alike.
    EXPECT_EQ(domError([&] { doc->createElementNS("", "p:x"); }), DOM_NAMESPACE_ERROR);
    EXPECT_EQ(domError([&] { doc->createAttributeNS("", "p:x"); }), DOM_NAMESPACE_ERROR);
    // An unprefixed name with an empty namespace URI is accepted.
    EXPECT_EQ(props(doc->createElementNS("", "x")), "x|x||||1");
    EXPECT_EQ(props(doc->createElementNS("urn:x", "p:x")), "p:x|x|p|urn:x||1");
    EXPECT_EQ(props(doc->createAttributeNS("urn:x", "p:x")), "p:x|x|p|urn:x||2");
    // A plain createElement still splits the name into prefix and local name, but the namespace
    // URI stays empty.
    EXPECT_EQ(props(el("ns:item")), "ns:item|item|ns|||1");
}

TEST_F(Dom, CloningADocument)
{
    auto root = parentOf("root", {"a"});
    root->setAttribute("k", "v");
    doc->appendChild(root);
    // The deep copy is itself a document, holding its own copy of the tree.
    auto deep = doc->cloneNode(true);
    ASSERT_EQ(deep->getNodeType(), DOCUMENT_NODE);
    EXPECT_EQ(xml(deep), "<root k='v'><a/></root>");
    // The copy holds new nodes, not the original ones.
    EXPECT_FALSE(same(deep->getFirstChild(), root));
    // Changing the copy leaves the original tree whole.
    deep->removeChild(deep->getFirstChild());
    EXPECT_EQ(childNames(doc) + "/" + childNames(root), "root/a");
    // A shallow copy of a document has no children.
    EXPECT_FALSE(doc->cloneNode(false)->hasChildNodes());
    EXPECT_TRUE(same(root->getParentNode(), doc));
}

// ---- elements ----

TEST_F(Dom, ElementBasics)
{
    auto e = el("e");
    EXPECT_EQ(domError([&] { e->setNodeValue("x"); }), DOM_NO_MODIFICATION);
    // A missing attribute reads as an empty string, while its node reads as null.
    EXPECT_EQ(str(e->getAttribute("none")), "");
    EXPECT_FALSE(e->getAttributeNode("none"));
    auto map = e->getAttributes();
    EXPECT_EQ(map->getLength(), 0);
    // Each call returns the same map object, and the map is live: it shows attributes added
    // afterwards.
    EXPECT_TRUE(e->getAttributes().get() == map.get());
    e->setAttribute("a", "1");
    EXPECT_FALSE(e->hasAttributes());
    EXPECT_EQ(map->getLength(), 1);
    // normalize returns the element itself.
    EXPECT_TRUE(same(e->normalize(), e));
    EXPECT_EQ(xml(e), "<e a='1'/>");

    auto n = doc->createElementNS("urn:n", "ns:item");
    // Changing the prefix of a namespaced element renames it and keeps its local name and URI.
    n->setPrefix("x");
    EXPECT_EQ(props(n), "x:item|item|x|urn:n||1");
    // An empty prefix drops the colon from the name.
    n->setPrefix("");
    EXPECT_EQ(props(n), "item|item||urn:n||1");
    n->setPrefix("y");
    EXPECT_EQ(props(n), "y:item|item|y|urn:n||1");
}

// A prefix set is the whole prefix, colons and all: each change keeps the local name the element
// had, through copies too, whether its name was made by hand or shared by a parse.
TEST_F(Dom, PrefixChangesKeepTheLocalName)
{
    // Each case applies its steps in order to the same node and then checks the result against one
    // expected string.
    struct Case {
        const char* name;
        std::vector<const char*> steps; // a prefix to set, or "*" for a deep copy of the element so far
        const char* expected;           // its name, local name and prefix, then as written
    };
    // Each non-ASCII byte of a name is written as an underscore and two hex digits, as the first
    // case's two bytes are. The last two cases show a prefix taken whole, colons included. For
    // example, "p:q:loc" with prefix "x" splits only at the first colon, giving local name "q:loc"
    // and name "x:q:loc".
    const Case cases[] = {
        // a prefix outside ASCII is written escaped, as any such name is
        {"Z7sXtE", {"a:b", "\xC3\xA9"}, "\xC3\xA9:Z7sXtE|Z7sXtE|\xC3\xA9 <_c3_a9:Z7sXtE/>"},
        {"Z7sXtE", {"a:b"}, "a:b:Z7sXtE|Z7sXtE|a:b <a:b:Z7sXtE/>"},
        {"Z7sXtE", {"a:b", "*"}, "a:b:Z7sXtE|Z7sXtE|a:b <a:b:Z7sXtE/>"},
        {"Z7sXtE", {"a:b", "*", "c", "*", ""}, "Z7sXtE|Z7sXtE| <Z7sXtE/>"},
        {"ns:item", {"x:y:z", "", "w"}, "w:item|item|w <w:item/>"},
        {"p:q:loc", {"x"}, "x:q:loc|q:loc|x <x:q:loc/>"}, // a name as read splits at its first colon
        {"loc", {":", "*", "::"}, ":::loc|loc|:: <:::loc/>"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<") + c.name + "/>";
        auto parsed = createEmptyDocument();
        // Each case runs twice: on an element made by hand, and on the root of a parse. The
        // parse's second argument is false in this test.
        for (INodePtr e : {INodePtr(el(c.name)), parsed->loadXML(text.c_str(), false)}) {
            for (const char* step : c.steps)
                if (std::string(step) == "*")
                    e = e->cloneNode(true);
                else
                    e->setPrefix(step);
            EXPECT_EQ(str(e->getNodeName()) + "|" + str(e->getLocalName()) + "|" + str(e->getPrefix()) + " " + xml(e),
                      c.expected)
                << c.name;
        }
    }
}

TEST_F(Dom, SettingAndRemovingAttributes)
{
    auto e = el("e");
    e->setAttribute("a", "first");
    // The node of the first value, held here to watch what happens to it.
    auto firstAttr = e->getAttributeNode("a");
    EXPECT_TRUE(same(firstAttr->getOwnerElement(), e));
    // Setting the same name again returns the element. The old node is let go: it has no owner,
    // and only the local reference is left.
    EXPECT_TRUE(same(e->setAttribute("a", "second"), e));
    EXPECT_EQ(e->getAttributes()->getLength(), 1);
    EXPECT_EQ(str(e->getAttribute("a")), "second");
    EXPECT_FALSE(firstAttr->getOwnerElement()); // free again
    EXPECT_EQ(firstAttr->getRefCount(), 1);

    auto f = el("f");
    // An element that has no attributes yet reports "not found" on removal.
    EXPECT_EQ(domError([&] { f->removeAttribute("a"); }), DOM_NOT_FOUND); // no map yet
    // The freed node can join another element; setAttributeNode returns it.
    EXPECT_TRUE(same(f->setAttributeNode(firstAttr), firstAttr));
    EXPECT_EQ(str(f->getAttribute("a")), "first");
    EXPECT_EQ(domError([&] { f->removeAttribute("b"); }), DOM_NOT_FOUND);
    // The node is owned by e, not by f.
    EXPECT_EQ(domError([&] { f->removeAttributeNode(e->getAttributeNode("a")); }), DOM_NOT_FOUND);
    // firstAttr now belongs to f, so e cannot remove it.
    EXPECT_EQ(domError([&] { e->removeAttributeNode(firstAttr); }), DOM_NOT_FOUND);
    EXPECT_EQ(domError([&] { el("g")->removeAttributeNode(firstAttr); }), DOM_NOT_FOUND);
    // removeAttribute returns the element and frees the node's owner.
    EXPECT_TRUE(same(f->removeAttribute("a"), f));
    EXPECT_EQ(f->getAttributes()->getLength(), 0);
    EXPECT_FALSE(firstAttr->getOwnerElement());
}

TEST_F(Dom, CloningAnElementCopiesAttributesAndNamespace)
{
    auto src = doc->createElementNS("urn:s", "s:e");
    src->setAttribute("k", "v");
    src->appendChild(doc->createTextNode("one"));
    src->appendChild(el("inner"))->appendChild(doc->createTextNode("two"));
    src->appendChild(doc->createIntegerNode(3));
    doc->appendChild(src);

    // The copy is detached even though the source sits in a document.
    auto deep = src->cloneNode(true);
    EXPECT_FALSE(deep->getParentNode());
    EXPECT_EQ(str(deep->getNamespaceURI()), "urn:s");
    EXPECT_EQ(xml(deep), "<s:e k='v'>one<inner>two</inner>3</s:e>");
    // The attribute is copied as a new node, owned by the copy.
    auto copyAttr = asAttr(deep->getAttributes()->getNamedItem("k"));
    ASSERT_TRUE(copyAttr);
    EXPECT_FALSE(same(copyAttr, src->getAttributeNode("k")));
    EXPECT_TRUE(same(copyAttr->getOwnerElement(), deep));
    // Changing the copy's attribute and text must leave the source's output as it was.
    copyAttr->setValue("changed");
    deep->getFirstChild()->setNodeValue("x");
    EXPECT_EQ(xml(src), "<s:e k='v'>one<inner>two</inner>3</s:e>");

    // A shallow copy keeps the attributes and the namespace URI but no children.
    auto shallow = src->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<s:e k='v'/>");
    EXPECT_EQ(str(shallow->getNamespaceURI()), "urn:s");
}

// ---- attributes and the attribute map ----

TEST_F(Dom, AttributeNodes)
{
    auto a = doc->createAttribute("p:a");
    // A new attribute has an empty value and empty text; 2 is the attribute node type code.
    EXPECT_EQ(props(a) + str(a->getValue()) + str(a->getText()), "p:a|a|p|||2");
    // Setting empty text on a valueless attribute succeeds and returns it.
    EXPECT_TRUE(same(a->setText(""), a)); // nothing to remove, nothing to add
    // Non-empty text is refused with a hierarchy error; setNodeValue is the way to set the value.
    EXPECT_EQ(domError([&] { a->setText("x"); }), DOM_HIERARCHY_ERROR);
    EXPECT_TRUE(same(a->setNodeValue("it's"), a));
    EXPECT_EQ(str(a->getValue()) + "|" + str(a->getText()), "it's|it's");
    EXPECT_FALSE(a->hasChildNodes());
    ASSERT_EQ(a->getChildNodes()->getLength(), 1);
    EXPECT_EQ(str(a->getFirstChild()->getNodeValue()), "it's");
    EXPECT_FALSE(a->getAttributes() || a->getPreviousSibling());
    a->setPrefix("q"); // ignored
    // Attributes are written in single quotes, so the apostrophe becomes &apos;.
    EXPECT_EQ(xml(a), "p:a='it&apos;s'");

    // A deep copy carries the value; changing the copy leaves the original alone.
    auto clone = asAttr(a->cloneNode(true));
    EXPECT_EQ(str(clone->getValue()), "it's");
    clone->setValue("other");
    EXPECT_EQ(str(a->getValue()), "it's");
    // A shallow copy of an attribute has an empty value.
    EXPECT_EQ(str(asAttr(a->cloneNode(false))->getValue()), "");
    el("e")->setAttributeNode(a);
    // Even when the original has an owner, its copy has none.
    EXPECT_FALSE(asAttr(a->cloneNode(true))->getOwnerElement());
}

TEST_F(Dom, MapKeepsByteOrderOfNames)
{
    auto e = el("e");
    // Each attribute is named and valued by the same bytes, and they are set out of order.
    for (const char* name : {"ab", "\xe9", "a", "z", "B"})
        e->setAttribute(name, name);
    auto map = e->getAttributes();
    std::string order;
    for (int32_t i = 0; i < map->size(); ++i)
        order += str(map->item(i)->getNodeName()) + " ";
    // Names are sorted by byte value: "B" (0x42) before "a", "a" before "ab", and the byte 0xe9
    // last.
    EXPECT_EQ(order, "B a ab z \xe9 ");
    EXPECT_FALSE(map->item(-1) || map->item(5));
    EXPECT_EQ(map->begin(), std::make_pair(map.get(), 0));
    EXPECT_EQ(map->end(), std::make_pair(map.get(), 5));
    // The writer follows the map's order. The byte 0xe9 is written as _e9 in a name and as &#xe9;
    // in a value.
    EXPECT_EQ(xml(e), "<e B='B' a='a' ab='ab' z='z' _e9='&#xe9;'/>");
}

TEST_F(Dom, MapItemsBelongToOneElementAtATime)
{
    auto e1 = el("e1");
    auto e2 = el("e2");
    e1->setAttribute("a", "1");
    auto attr = e1->getAttributeNode("a");
    auto map2 = e2->getAttributes();
    // An attribute owned by e1 cannot join another element's map.
    EXPECT_EQ(domError([&] { map2->setNamedItem(attr); }), DOM_ATTRIBUTE_IN_USE);
    // Setting it again on its own element is also "in use".
    EXPECT_EQ(domError([&] { e1->setAttributeNode(attr); }), DOM_ATTRIBUTE_IN_USE);
    EXPECT_EQ(map2->getLength(), 0);
    EXPECT_EQ(e1->getAttributes()->getLength(), 1);
    EXPECT_TRUE(same(e1->removeAttributeNode(attr), attr));
    // setNamedItem returns null when the map had no item of that name.
    EXPECT_FALSE(map2->setNamedItem(attr));
    EXPECT_TRUE(same(attr->getOwnerElement(), e2));
    // A non-attribute node or null is a hierarchy error.
    EXPECT_EQ(domError([&] { map2->setNamedItem(doc->createTextNode("t")); }), DOM_HIERARCHY_ERROR);
    EXPECT_EQ(domError([&] { map2->setNamedItem(nullptr); }), DOM_HIERARCHY_ERROR);
    EXPECT_EQ(domError([&] { map2->removeNamedItem("zz"); }), DOM_NOT_FOUND);

    auto newer = doc->createAttribute("a");
    // An item of the same name is replaced; the old one is returned and loses its owner.
    EXPECT_TRUE(same(map2->setNamedItem(newer), attr));
    EXPECT_FALSE(attr->getOwnerElement());
    EXPECT_TRUE(same(map2->getNamedItem("a"), newer));
    EXPECT_TRUE(same(map2->removeNamedItem("a"), newer));
    EXPECT_FALSE(newer->getOwnerElement() || map2->getNamedItem("a"));
    // The map no longer holds newer; only the local reference is left.
    EXPECT_EQ(newer->getRefCount(), 1);
}

TEST_F(Dom, MapAndAttributesOutliveTheirElementSafely)
{
    // Everything made below must be freed once the outer block ends.
    HeapProbe probe;
    {
        IAttrPtr held, inMap;
        INamedNodeMapPtr map;
        {
            auto e = el("e");
            e->setAttribute("a", "1");
            held = e->getAttributeNode("a");
            auto f = el("f");
            f->setAttribute("b", "2");
            map = f->getAttributes();
            inMap = f->getAttributeNode("b");
        }
        EXPECT_FALSE(held->getOwnerElement()); // its map died with the element
        auto other = el("other");
        other->setAttributeNode(held); // free again, so it can move
        EXPECT_TRUE(same(held->getOwnerElement(), other));

        EXPECT_EQ(map->getLength(), 1); // the map outlived its element
        EXPECT_FALSE(inMap->getOwnerElement());
        // inMap has no owner element but still sits in the surviving map, so it counts as in use.
        EXPECT_EQ(domError([&] { other->setAttributeNode(inMap); }), DOM_ATTRIBUTE_IN_USE);
        // Taking it out of the map frees it to join another element.
        map->removeNamedItem("b");
        other->setAttributeNode(inMap);
        EXPECT_EQ(xml(other), "<other a='1' b='2'/>");
    }
    EXPECT_EQ(probe.kept(), 0);
}

TEST_F(Dom, ParsedNodesOutliveTheirDocumentAndTree)
{
    HeapProbe probe;
    {
        INodePtr name, number, moved;
        {
            auto d = createEmptyDocument();
            // The parse returns its root unattached, so it is appended by hand; the second
            // argument is false here.
            INodePtr root = d->loadXML("<book><rec id='1'><name>Ann</name><tel>12</tel></rec>"
                                       "<rec id='2'><name>Bo&#x09;b</name></rec></book>",
                                       false);
            d->appendChild(root);
            INodePtr first = root->getFirstChild();
            name = first->getFirstChild();
            // The text "12" inside tel, which also reads as an integer.
            number = name->getNextSibling()->getFirstChild();
            // The second rec element, later moved into another document.
            moved = root->getLastChild();
        } // the document, the root and every node no one holds are gone
        EXPECT_FALSE(name->getParentNode());
        EXPECT_EQ(xml(name), "<name>Ann</name>");
        EXPECT_FALSE(number->getParentNode());
        EXPECT_EQ(number->getInteger(), 12);

        auto other = createEmptyDocument();
        auto list = other->appendChild(other->createElement("list"));
        list->appendChild(moved);
        list->appendChild(name);
        moved->setPrefix("p"); // a parsed name changed on one element only
        // The tab from the parsed reference is written back as &#x09;.
        EXPECT_EQ(xml(list), "<list><p:rec id='2'><name>Bo&#x09;b</name></p:rec><name>Ann</name></list>");
        INodePtr copy = list->cloneNode(true);
        // After removing moved and dropping both locals, the deep copy still holds its own copies
        // of them.
        list->removeChild(moved);
        moved = nullptr;
        name = nullptr;
        EXPECT_EQ(xml(copy), "<list><p:rec id='2'><name>Bo&#x09;b</name></p:rec><name>Ann</name></list>");
        EXPECT_EQ(str(number->getNodeValue()), "12");
    }
    EXPECT_EQ(probe.kept(), 0); // the last node of the parse took its pages along
}

// A parsed tree that nothing else holds goes with its pages; one whose nodes were held, moved or
// freed on their own goes node by node. Either way everything is given back, and what is held
// stays whole.
TEST_F(Dom, ParsedTreesGoWholeOrNodeByNode)
{
    // 3000 bytes, so these texts and the attribute value take more room than the short names.
    const std::string longText(3000, 't');
    const std::string text = "<book k='v'><rec id='1' kind='fax'><name>Ann</name><note>" + longText + "</note></rec>"
                             "<rec id='2' memo='" + longText + "'><name>Bo&#x09;b</name>" + longText + "</rec></book>";
    // Each case changes or holds part of the parsed tree before its document goes, then checks
    // what is still held.
    const struct {
        const char* what;
        std::function<void(const IDocumentPtr&, const INodePtr& root, std::vector<INodePtr>& kept)> change;
        std::string keptXml; // what stays held once the document is gone, written
    } cases[] = {
        {"untouched", [](auto&, auto&, auto&) {}, ""},
        {"the top element changed", [](auto& d, const INodePtr& root, auto&) {
             // Changes the root element itself: replaces an attribute value and appends a new
             // element with its text.
             static_cast<IElement*>(root.get())->setAttribute("k", "w");
             root->appendChild(d->createElement("added"))->appendChild(d->createTextNode("x"));
         }, ""},
        {"an attribute held", [](auto&, const INodePtr& root, auto& kept) {
             kept.push_back(static_cast<IElement*>(root->getFirstChild().get())->getAttributeNode("kind"));
         }, "kind='fax'"},
        {"a text held", [](auto&, const INodePtr& root, auto& kept) {
             // The last child of the second rec is its long text run.
             kept.push_back(root->getLastChild()->getLastChild());
         }, longText},
        {"an element held and let go", [](auto&, const INodePtr& root, auto&) {
             // The element is held only inside the lambda and let go when it returns.
             INodePtr rec = root->getFirstChild();
         }, ""},
        {"children freed on their own", [](auto&, const INodePtr& root, auto&) { root->setText("gone"); }, ""},
    };
    // Each case gets its own probe, so a leak is reported under that case's name.
    for (const auto& c : cases) {
        HeapProbe probe;
        {
            std::vector<INodePtr> kept;
            {
                auto d = createEmptyDocument();
                // The parse's second argument is true here.
                INodePtr root = d->loadXML(DOMString(text.data(), text.size()), true);
                d->appendChild(root);
                c.change(d, root, kept);
            }
            std::string written;
            for (const INodePtr& n : kept)
                written += xml(n);
            EXPECT_EQ(written, c.keptXml) << c.what;
        }
        EXPECT_EQ(probe.kept(), 0) << c.what;
    }
    // A parse that fails gives back what it built.
    HeapProbe failed;
    // Dropping the last byte cuts off the final '>', so the parse fails and throws IDOMException.
    EXPECT_THROW(createEmptyDocument()->loadXML(DOMString(text.data(), text.size() - 1), true), IDOMException);
    EXPECT_EQ(failed.kept(), 0);
}

// ---- text and value nodes ----

TEST_F(Dom, TextNodes)
{
    auto t = doc->createTextNode("a<b&c>d 'q'");
    EXPECT_EQ(props(t), "#text|#text|||a<b&c>d 'q'|3");
    EXPECT_FALSE(t->getAttributes());
    // A text node refuses a prefix.
    EXPECT_EQ(domError([&] { t->setPrefix("p"); }), DOM_NO_MODIFICATION);
    // setInteger on a text node is a hierarchy error.
    EXPECT_EQ(domError([&] { t->setInteger(1); }), DOM_HIERARCHY_ERROR);
    // Only '<' and '&' are escaped in text; '>' and both quote marks are written as they are.
    EXPECT_EQ(xml(t), "a&lt;b&amp;c>d 'q'");
    // A shallow copy of a text node carries its value.
    auto clone = t->cloneNode(false);
    EXPECT_EQ(str(clone->getNodeValue()), "a<b&c>d 'q'");

    auto p = parentOf("p", {"a"});
    p->appendChild(t);
    p->appendChild(el("z"));
    // setText on a text node changes it in place and returns it; its position among its siblings
    // is kept.
    EXPECT_TRUE(same(t->setText("new"), t));
    EXPECT_EQ(childNames(p), "a #text z");
    EXPECT_TRUE(same(p->getFirstChild()->getNextSibling(), t));
    EXPECT_EQ(str(p->getText()), "new");
    // The value holds a zero byte; only "ab" is stored, as str reads by size.
    t->setNodeValue(DOMString("ab\0cd", 5));
    EXPECT_EQ(str(t->getNodeValue()), "ab");
    EXPECT_FALSE(clone->getParentNode());
}

TEST_F(Dom, IntegerNodes)
{
    auto n = doc->createIntegerNode(42);
    // An integer node is named "#text" and has type 3, as a text node does.
    EXPECT_EQ(props(n) + "|" + str(n->getText()), "#text|#text|||42|3|42");
    EXPECT_EQ(n->getInteger(), 42);
    n->setNodeValue("17");
    // Each bad string throws boost::bad_lexical_cast from both setters and leaves the value at 17.
    // "2147483648" is one above INT32_MAX.
    for (const char* bad : {"x", "1.5", "2147483648", ""}) {
        EXPECT_THROW(n->setNodeValue(bad), boost::bad_lexical_cast) << bad;
        EXPECT_THROW(n->setText(bad), boost::bad_lexical_cast) << bad;
        EXPECT_EQ(n->getValue(), 17) << bad;
    }
    // The lowest 32-bit value is accepted.
    n->setNodeValue("-2147483648");
    EXPECT_EQ(n->getValue(), INT32_MIN);
    n->setValue(3);
    // setValue returns the previous value.
    EXPECT_EQ(n->setValue(5), 3);
    EXPECT_EQ(n->getValue(), 5);

    auto p = parentOf("p", {"a"});
    p->appendChild(n);
    // A deep copy is detached and carries the value.
    auto clone = n->cloneNode(true);
    EXPECT_FALSE(clone->getParentNode());
    EXPECT_EQ(str(clone->getNodeValue()), "5");
    EXPECT_EQ(xml(p), "<p><a/>5</p>");
}

TEST_F(Dom, FloatNodes)
{
    auto f = doc->createFloatNode(0.5);
    // A float node is named "float", with type 3.
    EXPECT_EQ(props(f), "float|float|||0.5|3");
    // 0.5 has no integer reading, so getInteger throws.
    EXPECT_THROW(f->getInteger(), ExIllegalConversion);
    f->setValue(1.0 / 3);
    // One third is written with 16 significant digits, in the text and by the writer alike.
    EXPECT_EQ(str(f->getText()) + "|" + xml(f), "0.3333333333333333|0.3333333333333333");
    EXPECT_THROW(f->setNodeValue("abc"), boost::bad_lexical_cast);
    // The failed set leaves the value as it was.
    EXPECT_EQ(f->getValue(), 1.0 / 3);
    f->setText("2.25");
    EXPECT_EQ(f->getValue(), 2.25);
    f->setValue(2.0);
    // 2.0 is written as "2", which is why getInteger succeeds here.
    EXPECT_EQ(str(f->getNodeValue()), "2");
    EXPECT_EQ(f->getInteger(), 2);
}

TEST_F(Dom, ValueNodesAreLeaves)
{
    for (const INodePtr& v : {INodePtr(doc->createIntegerNode(1)), INodePtr(doc->createFloatNode(1.5))}) {
        EXPECT_EQ(domError([&] { v->setPrefix("p"); }), DOM_NO_MODIFICATION);
        EXPECT_EQ(domError([&] { v->setInteger(2); }), DOM_HIERARCHY_ERROR);
        auto m1 = v->getAttributes();
        auto m2 = v->getAttributes();
        ASSERT_TRUE(m1 && m2);
        // Each call returns a new empty map, unlike an element's single shared map.
        EXPECT_NE(m1.get(), m2.get());
        EXPECT_EQ(m1->getLength(), 0);
    }
}

// ---- text access ----

TEST_F(Dom, TextAndIntegerAccess)
{
    auto p = el("p");
    p->appendChild(doc->createTextNode("a"));
    p->appendChild(el("x"))->appendChild(el("y"))->appendChild(doc->createTextNode("b"));
    p->appendChild(doc->createIntegerNode(7));
    p->appendChild(el("z"));
    // getText joins the text of all descendants in document order: "a", then "b" from the nested
    // y, then 7; the empty z adds nothing.
    EXPECT_EQ(str(p->getText()), "ab7");
    INodePtr x = p->getFirstChild()->getNextSibling();
    // Clearing the text detaches every child and returns the element.
    EXPECT_TRUE(same(p->setText(""), p));
    EXPECT_FALSE(p->hasChildNodes() || x->getParentNode());
    p->appendChild(el("a"));
    // Non-empty text replaces all children with one text node.
    p->setText("x");
    EXPECT_EQ(childNames(p), "#text");
    EXPECT_EQ(str(p->getFirstChild()->getNodeValue()), "x");
    // "x" has no integer reading.
    EXPECT_THROW(p->getInteger(), ExIllegalConversion);

    // setInteger returns the element and leaves one text child holding "-5".
    EXPECT_TRUE(same(p->setInteger(-5), p));
    EXPECT_EQ(p->getInteger(), -5);
    EXPECT_EQ(childNames(p), "#text");
    EXPECT_EQ(xml(p), "<p>-5</p>");
    // The element's getInteger throws ExIllegalConversion for each bad text, while an integer
    // node's setters throw boost::bad_lexical_cast.
    for (const char* bad : {"abc", "2147483648", "1.5", ""}) {
        p->setText(bad);
        EXPECT_THROW(p->getInteger(), ExIllegalConversion) << bad;
    }
    p->setText("2147483647");
    // The highest 32-bit value reads back exactly.
    EXPECT_EQ(p->getInteger(), INT32_MAX);
}

// ---- the writer ----

TEST_F(Dom, WriterNamesAndEscaping)
{
    // A name that starts with a digit has that digit written as _31.
    EXPECT_EQ(xml(el("1st")), "<_31st/>");
    auto odd = el("_a b\xe9:c-1.2");
    odd->setText("t");
    // The underscore is written as _5f, the space as _20 and the byte 0xe9 as _e9. The colon,
    // hyphen, dot and later digits are written as they are.
    EXPECT_EQ(xml(odd), "<_5fa_20b_e9:c-1.2>t</_5fa_20b_e9:c-1.2>");

    // The length is given as 16 so the string is exactly these bytes.
    const DOMString mixed("it's \"<&>\"\t\n\r\x01\x7f\xe9", 16);
    auto e = el("e");
    e->setAttribute("v", mixed);
    e->setText(mixed);
    // In the attribute, the apostrophe becomes &apos;, '<' and '&' are escaped, and '"' and '>'
    // stay. Tab, line feed, carriage return, 0x01 and 0xe9 become &#xhh;, while 0x7f is written as
    // is. The text differs only in leaving the apostrophe as it is.
    EXPECT_EQ(xml(e), "<e v='it&apos;s \"&lt;&amp;>\"&#x09;&#x0a;&#x0d;&#x01;\x7f&#xe9;'>"
                      "it's \"&lt;&amp;>\"&#x09;&#x0a;&#x0d;&#x01;\x7f&#xe9;</e>");
    auto nested = parentOf("r", {"a", "b"});
    // y is set before x, but the writer's order follows the name, so x comes first.
    nested->setAttribute("y", "2")->setAttribute("x", "1");
    nested->getFirstChild()->appendChild(doc->createTextNode("t"));
    std::ostringstream out, docOut;
    nested->writeXML(out);
    // writeXML to a stream gives the same bytes as getXML.
    EXPECT_EQ(out.str(), "<r x='1' y='2'><a>t</a><b/></r>");
    doc->appendChild(nested);
    doc->appendChild(el("second")); // a document writes its first child only
    doc->writeXML(docOut);
    EXPECT_EQ(docOut.str(), out.str());
    EXPECT_EQ(xml(doc), out.str());
}

// ---- trees of any depth ----

TEST_F(Dom, DeepChainsNeedNoRecursion)
{
    // A deep chain of nested elements; the test name holds that the library needs no recursion for
    // it.
    constexpr int depth = 200000;
    HeapProbe probe;
    {
        // The innermost text node; each pass wraps the current top in a new element.
        INodePtr top = doc->createTextNode("x");
        for (int i = 0; i < depth; ++i) {
            INodePtr parent = el("e");
            parent->appendChild(top);
            top = parent;
        }
        EXPECT_EQ(str(top->getText()), "x");
        const std::string text = xml(top);
        // Each level adds "<e>" and "</e>", 7 bytes, and the text adds 1: 200000 * 7 + 1 =
        // 1400001.
        ASSERT_EQ(text.size(), static_cast<size_t>(depth) * 7 + 1);
        // The opening tags fill 3 * depth bytes, so offset 3 * depth - 3 is the last "<e>", and 8
        // bytes from there read "<e>x</e>".
        EXPECT_EQ(text.substr(0, 6) + text.substr(depth * 3 - 3, 8), "<e><e><e>x</e>");
        // Copying the chain and writing the copy must work at the same depth.
        INodePtr copy = top->cloneNode(true);
        EXPECT_EQ(xml(copy), text);
        int copied = 0;
        // Each element has one child and the text node has none, so the walk counts exactly depth
        // elements.
        for (INodePtr n = copy; n->hasChildNodes(); n = n->getFirstChild())
            ++copied;
        EXPECT_EQ(copied, depth);
    }
    EXPECT_EQ(probe.kept(), 0);
}

} // namespace

// ---- the interfaces that mark what a node is, and elements of other libraries ----

namespace {
// An element of another library: the library's element with an operation of its own.
class CSessionElement : public CXMLDOCLIB_Ostrel::CElement {
public:
    // The element is built from an ElementName, so it is written as CMSession.
    CSessionElement() : CElement(CXMLDOCLIB_Ostrel::ElementName("CMSession")) {}
    // Counts destructions, so the test can see the object went with its last reference.
    ~CSessionElement() override { ++destroyed; }
    int revision() const { return 1; }
    static inline int destroyed = 0;
};
} // namespace

TEST_F(Dom, MarkersAsElementAndDerivedElements)
{
    auto e = el("e");
    const INodePtr children[] = {e, doc->createTextNode("t"), doc->createIntegerNode(1), doc->createFloatNode(1.5)};
    // Elements, text nodes and value nodes are all IChild.
    for (const INodePtr& child : children)
        EXPECT_TRUE(dynamic_cast<IChild*>(child.get())) << str(child->getNodeName());
    // A document and an attribute are not IChild.
    EXPECT_FALSE(dynamic_cast<IChild*>(static_cast<INode*>(doc.get())));
    EXPECT_FALSE(dynamic_cast<IChild*>(static_cast<INode*>(doc->createAttribute("a").get())));

    // A document is its own traversal view, with one count for both.
    auto* traversal = dynamic_cast<IDocumentTraversal*>(doc.get());
    ASSERT_TRUE(traversal);
    const int32_t count = doc->getRefCount();
    // Holding the traversal pointer raises the document's own count, because both views are one
    // object.
    boost::intrusive_ptr<IDocumentTraversal> held(traversal);
    EXPECT_EQ(doc->getRefCount(), count + 1);
    EXPECT_EQ(traversal->getRefCount(), count + 1);

    // The cast goes through IElement to reach the library's element class.
    auto* element = static_cast<CXMLDOCLIB_Ostrel::CElement*>(static_cast<IElement*>(e.get()));
    // asElement on an element returns the element itself.
    EXPECT_TRUE(same(element->asElement(), e));
    auto* document = static_cast<CXMLDOCLIB_Ostrel::CDocument*>(doc.get());
    // On a document it throws a hierarchy error.
    EXPECT_EQ(domError([&] { document->asElement(); }), DOM_HIERARCHY_ERROR);

    // A derived element is a node like any other: it takes children and attributes, writes and
    // reads, and goes with its last reference.
    {
        // false adopts the new object without an extra addRef. Its destruction then happens when
        // the last reference is released, which the counter at the end shows.
        boost::intrusive_ptr<CSessionElement> session(new CSessionElement(), false);
        session->setAttribute("space", "preserve");
        session->appendChild(doc->createTextNode("x"));
        // The parent takes its own reference through the new smart pointer.
        e->appendChild(INodePtr(session.get()));
        EXPECT_EQ(xml(e), "<e><CMSession space='preserve'>x</CMSession></e>");
        EXPECT_EQ(session->revision(), 1);
        // The path matches the child by name and attribute value.
        EXPECT_TRUE(same(e->selectSingleNode("CMSession[@space='preserve']"), INodePtr(session.get())));
        // Removing the child and closing the block drop both references.
        e->removeChild(INodePtr(session.get()));
    }
    // Exactly one CSessionElement was destroyed.
    EXPECT_EQ(CSessionElement::destroyed, 1);
}

TEST(DomMemory, EmptyDocumentReportsOutOfMemory)
{
    // status starts at 1, so reading 0 afterwards shows the call wrote it.
    int32_t status = 1;
    ASSERT_TRUE(createEmptyDocument(&status));
    EXPECT_EQ(status, 0);
    // On a fresh thread the node pool has no block yet, so the document needs new memory.
    std::thread([&] {
        // outOfMemory is thread-local, so only this thread's allocations fail; the main thread and
        // the test framework keep working.
        outOfMemory = true;
        IDocumentPtr doc = createEmptyDocument(&status);
        // Reset before the expectation, so any allocation the report or thread exit needs
        // succeeds.
        outOfMemory = false;
        EXPECT_FALSE(doc);
    }).join();
    // The thread wrote status and join completes before it is read here. The failed creation
    // reported this code instead of 0.
    EXPECT_EQ(status, static_cast<int32_t>(0x8007000E));
}
