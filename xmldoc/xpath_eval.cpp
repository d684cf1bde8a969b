// XPath evaluation: values and their conversions, document order, steps and axes, operators,
// functions, and the select operations of every node.
#include "xmldoc/number_text.h"
#include "xmldoc/sha1.h"
#include "xmldoc/xpath.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <cstdio>

namespace CXMLDOCLIB_Ostrel {

using namespace XPathParser2;

namespace XPathParser2 {

namespace {

const NodeSetPtr* asSet(const Value& v) { return boost::any_cast<NodeSetPtr>(&v); }
INode* const* asNode(const Value& v) { return boost::any_cast<INode*>(&v); }

NodeSetPtr emptySet()
{
    static const NodeSetPtr empty = std::make_shared<NodeSet>();
    return empty;
}

NodeSetPtr makeSet(NodeVector&& nodes)
{
    auto set = std::make_shared<NodeSet>();
    set->nodes = std::move(nodes);
    return set;
}

// The element that holds an attribute, or null.
NodeCore* ownerOf(NodeCore* attribute)
{
    // The cast assumes the node is an attribute, and the owning element is reached through the
    // attribute's map, not through its parent link. An attribute with no map, or whose map has no
    // owner, yields null.
    auto* attr = static_cast<CAttr*>(attribute->self());
    return attr->ownerMap && attr->ownerMap->owner() ? attr->ownerMap->owner()->core() : nullptr;
}

// Counts parent links up to the topmost node, so a node with no parent has depth 0.
int depthOf(NodeCore* n)
{
    int depth = 0;
    for (; n->parent; n = n->parent)
        ++depth;
    return depth;
}

// Document order of two nodes that are not attributes.
bool treePrecedes(NodeCore* a, NodeCore* b)
{
    if (a == b)
        return false;
    // Both nodes are first lifted to the same depth. For example, with a at depth 3 and b at depth
    // 1, a climbs two parents before the two are compared.
    int da = depthOf(a), db = depthOf(b);
    NodeCore* x = a;
    NodeCore* y = b;
    while (da > db) {
        x = x->parent;
        --da;
    }
    while (db > da) {
        y = y->parent;
        --db;
    }
    if (x == y) // one is an ancestor of the other: the ancestor comes first
        return x == a;
    // Both climb together until they are siblings under one parent. Their order fields then decide
    // which branch, and so which original node, comes first.
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    // Addresses give a consistent answer within one run, but that answer has no meaning in the
    // document.
    if (!x->parent) // two separate trees: a fixed order for the call
        return x < y;
    return x->order < y->order;
}

// Sorts nodes into document order and drops repeats.
void canonicalize(NodeVector& nodes)
{
    // The sort puts copies of the same pointer next to each other, because the comparator is false
    // both ways for equal nodes. That lets unique drop the repeats.
    std::sort(nodes.begin(), nodes.end(), [](INode* a, INode* b) { return precedesInDocument(a, b); });
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

// Joins node lists that are each in document order.
NodeVector joinPieces(std::vector<NodeVector>& pieces)
{
    // Sorting happens only when some piece fails to start strictly after the end of the one before
    // it. For example, pieces [a,b] and [b,c] meet at b, and b does not precede b. So the whole
    // list is sorted, and the second b is dropped.
    NodeVector out;
    bool ordered = true;
    for (auto& piece : pieces) {
        if (piece.empty())
            continue;
        if (!out.empty() && !precedesInDocument(out.back(), piece.front()))
            ordered = false;
        out.insert(out.end(), piece.begin(), piece.end());
    }
    if (!ordered)
        canonicalize(out);
    return out;
}

// Only attribute-axis walks let attribute nodes pass the wildcard and name tests. On any other
// axis only elements can match a name.
bool passesTest(NodeCore* m, int32_t axis, int32_t kind, const DOMString& name)
{
    switch (kind) {
    case TestNode:
        return true;
    case TestText:
        return m->isLeaf();
    case TestAnyName:
        return m->kind == Kind::Element || (axis == AxisAttribute && m->kind == Kind::Attribute);
    default:
        if (m->kind == Kind::Element)
            return elementOf(m)->name().qualified() == name;
        if (axis == AxisAttribute && m->kind == Kind::Attribute)
            return static_cast<CAttr*>(m->self())->name().qualified() == name;
        return false;
    }
}

// Pre-order walk of the descendants of n.
template <typename Visit>
void forDescendants(NodeCore* n, Visit visit)
{
    // The walk needs no stack. After a leaf it climbs until it finds a node with a next sibling.
    // It stops once the climb reaches n or runs out of parents, so n itself is never visited.
    NodeCore* c = n->first;
    while (c) {
        visit(c);
        if (c->first) {
            c = c->first;
            continue;
        }
        while (c && c != n && !c->next)
            c = c->parent;
        if (!c || c == n)
            return;
        c = c->next;
    }
}

// The descendants of n in reverse document order.
template <typename Visit>
void forDescendantsReversed(NodeCore* n, Visit visit)
{
    // The walk descends to the last leaf and visits it. It then moves to the previous sibling and
    // descends again. With no previous sibling it climbs and visits the parent, so each parent is
    // visited after all of its children. Reaching n stops the walk before n is visited.
    NodeCore* c = n->lastChild();
    while (c) {
        if (c->first) { // children before their parent, last child first
            c = c->lastChild();
            continue;
        }
        for (;;) {
            visit(c);
            if (NodeCore* previous = c->previous()) {
                c = previous;
                break;
            }
            c = c->parent;
            if (c == n)
                return;
        }
    }
}

// Walks an axis from n and appends the nodes that pass the test, in axis order.
void walkAxis(NodeCore* n, int32_t axis, int32_t kind, const DOMString& name, NodeVector& out)
{
    // Nodes that pass are stored as the INode that owns each core.
    auto take = [&](NodeCore* m) {
        if (passesTest(m, axis, kind, name))
            out.push_back(m->self());
    };
    // An attribute's only child is its value's text node.
    auto takeAttributeValue = [&] {
        // For an attribute, the value node is taken through getFirstChild ahead of anything on the
        // first/next chain of its core.
        if (n->kind == Kind::Attribute)
            if (INodePtr value = n->self()->getFirstChild())
                take(value->core());
    };
    switch (axis) {
    case AxisAncestorOrSelf:
        take(n);
        [[fallthrough]];
    case AxisAncestor: // an attribute's parent is the element that holds it
        // An attribute's parent link is not followed. The climb starts at its owning element,
        // found through the map.
        for (NodeCore* p = n->kind == Kind::Attribute ? ownerOf(n) : n->parent; p; p = p->parent)
            take(p);
        break;
    case AxisAttribute:
        if (n->kind == Kind::Element) {
            // The existing map only: walking attributes never makes a map for an element that has none.
            if (CNamedNodeMap* map = elementOf(n)->existingMap()) {
                // A name test is a direct lookup that yields at most one attribute. That attribute
                // is already matched by name, so passesTest is skipped.
                if (kind == TestName) {
                    if (INodePtr a = map->getNamedItem(name))
                        out.push_back(a.get());
                } else {
                    for (CAttr* a : map->items())
                        take(a->core());
                }
            }
        }
        break;
    case AxisChild:
        takeAttributeValue();
        for (NodeCore* c = n->first; c; c = c->next)
            take(c);
        break;
    case AxisDescendantOrSelf:
        take(n);
        [[fallthrough]];
    case AxisDescendant:
        takeAttributeValue();
        forDescendants(n, take);
        break;
    case AxisFollowing:
        // For n and each of its ancestors, the later siblings are taken, each followed by its
        // subtree. This yields document order. Ancestors themselves are never taken.
        for (NodeCore* x = n; x; x = x->parent) {
            for (NodeCore* s = x->next; s; s = s->next) {
                take(s);
                forDescendants(s, take);
            }
        }
        break;
    case AxisFollowingSibling:
        for (NodeCore* s = n->next; s; s = s->next)
            take(s);
        break;
    case AxisParent:
        if (NodeCore* p = n->kind == Kind::Attribute ? ownerOf(n) : n->parent)
            take(p);
        break;
    case AxisPreceding:
        // Earlier siblings are visited nearest first, each subtree backwards and then the sibling
        // itself. The output is therefore in reverse document order, which positional predicates
        // rely on.
        for (NodeCore* x = n; x; x = x->parent) {
            for (NodeCore* s = x->previous(); s; s = s->previous()) {
                forDescendantsReversed(s, take);
                take(s);
            }
        }
        break;
    case AxisPrecedingSibling:
        for (NodeCore* s = n->previous(); s; s = s->previous())
            take(s);
        break;
    case AxisSelf:
        take(n);
        break;
    default: // namespace: nothing
        break;
    }
}

// Exactly these four axes produce their nodes nearest first. Steps on them must reverse their
// output back into document order after predicates run.
bool isReverseAxis(int32_t axis)
{
    return axis == AxisAncestor || axis == AxisAncestorOrSelf || axis == AxisPreceding || axis == AxisPrecedingSibling;
}

// Keeps the candidates that every predicate keeps; positions are those of the candidate list.
void applyPredicates(const std::vector<OpPredicatePtr>& predicates, NodeVector& candidates)
{
    if (predicates.empty())
        return;
    // Each candidate is evaluated with a zero-based position and the list size. An integer result
    // is a position test: [2] over three candidates keeps only index 1. Node-set, boolean and
    // string results go through xpathBoolean. Any other type rejects the node. The first predicate
    // that rejects a node stops the checks for that node.
    const auto size = static_cast<int32_t>(candidates.size());
    NodeVector kept;
    for (int32_t i = 0; i < size; ++i) {
        INode* node = candidates[static_cast<size_t>(i)];
        const XPathContext context{node, i, size};
        // Predicates receive the single node as their input, not a one-node set.
        const Value input(node);
        bool keep = true;
        for (const auto& predicate : predicates) {
            const Value v = predicate->evaluate(context, input);
            if (const int32_t* n = boost::any_cast<int32_t>(&v))
                keep = *n == i + 1;
            else if (v.type() == typeid(NodeSetPtr) || v.type() == typeid(bool) || v.type() == typeid(DOMString))
                keep = xpathBoolean(v);
            else
                keep = false;
            if (!keep)
                break;
        }
        if (keep)
            kept.push_back(node);
    }
    candidates.swap(kept);
}

// Keeps the low 32 bits as a two's-complement value. For example, 2147483648 becomes -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t toInteger(const DOMString& text) { return parseNumberText<int32_t>(std::string_view(text.data(), text.size())); }

// The key of a string value in a node-set comparison: "#" and the text when it is at most 20
// bytes, else "$" and its SHA-1 digest.
std::string stringKey(const DOMString& text)
{
    std::string key;
    // The two prefixes keep short texts and digests apart, so a short text can never equal a
    // digest key. Equal texts always give equal keys.
    if (text.size() <= 20) {
        key.reserve(text.size() + 1);
        key.push_back('#');
        key.append(text.data(), text.size());
    } else {
        Sha1Context c;
        sha1Init(c);
        sha1Update(c, text.data(), text.size());
        uint8_t digest[20];
        sha1Final(digest, c);
        key.push_back('$');
        key.append(reinterpret_cast<const char*>(digest), 20);
    }
    return key;
}

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

// All six relations are built from == and < alone, so Key and int need nothing more.
template <typename T>
bool holds(Cmp op, const T& l, const T& r)
{
    switch (op) {
    case Cmp::Eq:
        return l == r;
    case Cmp::Ne:
        return !(l == r);
    case Cmp::Lt:
        return l < r;
    case Cmp::Le:
        return !(r < l);
    case Cmp::Gt:
        return r < l;
    default:
        return !(l < r);
    }
}

// Swapping the sides of a comparison flips the relation: 5 < S holds exactly when S > 5. Eq and Ne
// are symmetric and returned unchanged.
Cmp mirror(Cmp op)
{
    switch (op) {
    case Cmp::Lt:
        return Cmp::Gt;
    case Cmp::Le:
        return Cmp::Ge;
    case Cmp::Gt:
        return Cmp::Lt;
    case Cmp::Ge:
        return Cmp::Le;
    default:
        return op;
    }
}

// Bytes are compared as unsigned values, so bytes of 0x80 and above sort after ASCII whether or
// not char is signed.
bool compareUnsignedBytes(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

// Wraps the key bytes so that sort and unique use the unsigned byte order.
struct Key {
    std::string bytes;
    bool operator==(const Key& o) const { return bytes == o.bytes; }
    bool operator<(const Key& o) const { return compareUnsignedBytes(bytes, o.bytes); }
};

// A node set (left) against another value (right), keeping the sides.
bool compareSet(Cmp op, const NodeSet& set, const Value& other)
{
    if (const NodeSetPtr* right = asSet(other)) {
        // For = and != the left keys are sorted and deduplicated once. Each right node's key is
        // then tried against them. != holds as soon as any pair differs, so two sets sharing one
        // value can satisfy both = and !=.
        if (op == Cmp::Eq || op == Cmp::Ne) {
            std::vector<Key> left;
            for (INode* m : set.nodes)
                left.push_back({stringKey(m->getText())});
            std::sort(left.begin(), left.end());
            left.erase(std::unique(left.begin(), left.end()), left.end());
            for (INode* m : (*right)->nodes) {
                const Key kr{stringKey(m->getText())};
                for (const Key& kl : left)
                    if (holds(op, kl, kr))
                        return true;
            }
            return false;
        }
        // Order comparisons read both sides as numbers.
        std::vector<int32_t> left;
        // Each node's text is parsed once on the left. For each right node, any pair that
        // satisfies op makes the whole comparison true.
        for (INode* m : set.nodes)
            left.push_back(toInteger(m->getText()));
        for (INode* m : (*right)->nodes) {
            const int32_t r = toInteger(m->getText());
            for (int32_t l : left)
                if (holds(op, l, r))
                    return true;
        }
        return false;
    }
    if (const DOMString* s = boost::any_cast<DOMString>(&other)) {
        for (INode* m : set.nodes) {
            // compare returns a negative, zero or positive value. Testing it against 0 applies op
            // to the strings: "abc" < "abd" gives c < 0, so Lt holds.
            const int c = m->getText().compare(*s);
            if (holds(op, c, 0))
                return true;
        }
        return false;
    }
    if (const int32_t* v = boost::any_cast<int32_t>(&other)) {
        for (INode* m : set.nodes)
            if (holds(op, toInteger(m->getText()), *v))
                return true;
        return false;
    }
    if (const bool* b = boost::any_cast<bool>(&other))
        return holds(op, static_cast<int>(!set.nodes.empty()), static_cast<int>(*b));
    return false;
}

bool compareValues(Cmp op, const Value& l, const Value& r)
{
    // A node set on either side is always placed on the left, using the mirrored operator when it
    // came from the right.
    if (const NodeSetPtr* set = asSet(l))
        return compareSet(op, **set, r);
    if (const NodeSetPtr* set = asSet(r))
        return compareSet(mirror(op), **set, l);
    // Without a set, every order comparison converts both sides to integers.
    if (op != Cmp::Eq && op != Cmp::Ne)
        return holds(op, xpathNumber(l), xpathNumber(r));
    // For = and != the first type present on either side decides: boolean, then integer, then
    // string. Both sides are then read as that type.
    if (l.type() == typeid(bool) || r.type() == typeid(bool))
        return holds(op, boost::any_cast<bool>(l), boost::any_cast<bool>(r));
    if (l.type() == typeid(int32_t) || r.type() == typeid(int32_t))
        return holds(op, boost::any_cast<int32_t>(l), boost::any_cast<int32_t>(r));
    if (l.type() == typeid(DOMString) || r.type() == typeid(DOMString))
        return holds(op, boost::any_cast<DOMString>(l).compare(boost::any_cast<DOMString>(r)), 0);
    return false;
}

// The value of a function's first argument, or of the input when it has none.
Value argumentOr(const FunctionOperator& f, const XPathContext& context, const Value& input)
{
    // Used by the functions whose argument is optional, such as number(), string() and boolean().
    return f.arguments.empty() ? input : f.arguments.front()->evaluate(context, input);
}

} // namespace

// ---- conversions ----

DOMString xpathString(const Value& v)
{
    // A set converts to the text of its first node, which is the first in document order. An empty
    // set converts to an empty string.
    if (const NodeSetPtr* set = asSet(v))
        return (*set)->nodes.empty() ? DOMString() : (*set)->nodes.front()->getText();
    if (INode* const* node = asNode(v))
        return (*node)->getText();
    if (const bool* b = boost::any_cast<bool>(&v))
        return *b ? "true" : "false";
    if (const DOMString* s = boost::any_cast<DOMString>(&v))
        return *s;
    // Integers are rendered through numberText. Any type not handled above converts to an empty
    // string.
    if (const int32_t* n = boost::any_cast<int32_t>(&v)) {
        const std::string text = numberText(*n);
        return DOMString(text.data(), text.size());
    }
    return {};
}

int32_t xpathNumber(const Value& v)
{
    // Nodes and sets are read as text first and then parsed, so a set converts through its first
    // node only.
    if (v.type() == typeid(NodeSetPtr) || v.type() == typeid(INode*))
        return toInteger(xpathString(v));
    if (const DOMString* s = boost::any_cast<DOMString>(&v))
        return toInteger(*s);
    if (const bool* b = boost::any_cast<bool>(&v))
        return *b ? 1 : 0;
    if (const int32_t* n = boost::any_cast<int32_t>(&v))
        return *n;
    return 0;
}

// An empty string is false and any other string is true; zero is false. Any type not listed here,
// including a bare node, is false.
bool xpathBoolean(const Value& v)
{
    if (const NodeSetPtr* set = asSet(v))
        return !(*set)->nodes.empty();
    if (const bool* b = boost::any_cast<bool>(&v))
        return *b;
    if (const DOMString* s = boost::any_cast<DOMString>(&v))
        return !s->empty();
    if (const int32_t* n = boost::any_cast<int32_t>(&v))
        return *n != 0;
    return false;
}

bool precedesInDocument(INode* a, INode* b)
{
    // Attributes are placed by their owning elements, which gives this order. An element comes
    // before its attributes. The attributes come before the element's children. Attributes of one
    // element are ordered by qualified name.
    NodeCore* ca = a->core();
    NodeCore* cb = b->core();
    if (ca == cb)
        return false;
    const bool attrA = ca->kind == Kind::Attribute, attrB = cb->kind == Kind::Attribute;
    if (attrA || attrB) {
        NodeCore* oa = attrA ? ownerOf(ca) : ca;
        NodeCore* ob = attrB ? ownerOf(cb) : cb;
        if (!oa || !ob) // an attribute of no element: ordered by address for the call
            return (oa ? oa : ca) < (ob ? ob : cb);
        if (attrA && attrB && oa == ob)
            return static_cast<CAttr*>(ca->self())->name().qualified() < static_cast<CAttr*>(cb->self())->name().qualified();
        if (attrA && !attrB && oa == cb)
            return false; // an element comes before its own attributes
        if (attrB && !attrA && ob == ca)
            return true;
        if (oa == ob) // not reached: both attributes handled above
            return false;
        // Nodes in different places are ordered by their owners, or by themselves when not
        // attributes. So an attribute of an element comes before any child of that element.
        return treePrecedes(oa, ob);
    }
    return treePrecedes(ca, cb);
}

// ---- structural operators ----

void OpStep::collect(INode* from, NodeVector& out) const
{
    // With no predicates on a forward axis, the walk's output goes straight into the result.
    if (predicates.empty() && !isReverseAxis(axis)) {
        walkAxis(from->core(), axis, nodeTestKind, name, out); // already in document order
        return;
    }
    NodeVector candidates;
    walkAxis(from->core(), axis, nodeTestKind, name, candidates);
    // Predicates see the axis order. For example, preceding-sibling::x[1] picks the nearest
    // earlier sibling, because candidates come nearest first. Only after that is the list reversed
    // into document order.
    applyPredicates(predicates, candidates);
    if (isReverseAxis(axis))
        std::reverse(candidates.begin(), candidates.end());
    out.insert(out.end(), candidates.begin(), candidates.end());
}

Value OpStep::evaluate(const XPathContext&, const Value& input) const
{
    // A step needs a node set as input. Any other input yields the shared empty set.
    const NodeSetPtr* set = asSet(input);
    if (!set)
        return emptySet();
    std::vector<NodeVector> pieces((*set)->nodes.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        collect((*set)->nodes[i], pieces[i]);
    // A single piece is already in order and free of repeats, so the join check is skipped.
    if (pieces.size() == 1)
        return makeSet(std::move(pieces.front()));
    return makeSet(joinPieces(pieces));
}

Value OpRelativeLocationPath::evaluate(const XPathContext& context, const Value& input) const
{
    // The input must be a single node. Any other input yields an empty set.
    INode* const* node = asNode(input);
    if (!node)
        return emptySet();
    NodeVector current{*node};
    for (size_t s = 0; s < steps.size(); ++s) {
        const OpStep* step = steps[s].get();
        // "//name" without predicates: one walk of the descendants instead of visiting every node's children.
        std::shared_ptr<OpStep> fused;
        // descendant-or-self::node()/child::x selects the same nodes as descendant::x. That holds
        // only when the child step has no predicates, since positions would otherwise count among
        // siblings rather than all descendants. ++s skips the child step that has been folded in.
        // fused keeps the temporary step alive until the end of the iteration.
        if (step->axis == AxisDescendantOrSelf && step->nodeTestKind == TestNode && step->predicates.empty()
            && s + 1 < steps.size() && steps[s + 1]->axis == AxisChild && steps[s + 1]->predicates.empty()) {
            fused = std::make_shared<OpStep>(AxisDescendant, steps[s + 1]->nodeTestKind, steps[s + 1]->name);
            step = fused.get();
            ++s;
        }
        // One context node gives one piece in document order, so no join is needed.
        if (current.size() == 1) {
            NodeVector next;
            step->collect(current.front(), next);
            current.swap(next);
            continue;
        }
        std::vector<NodeVector> pieces(current.size());
        for (size_t i = 0; i < current.size(); ++i)
            step->collect(current[i], pieces[i]);
        current = joinPieces(pieces);
    }
    (void)context;
    return makeSet(std::move(current));
}

Value OpAbsoluteLocationPath::evaluate(const XPathContext& context, const Value& input) const
{
    INode* const* node = asNode(input);
    if (!node)
        return emptySet();
    NodeCore* top = (*node)->core();
    // The path starts from the topmost node above the context, reached through parent links.
    while (top->parent)
        top = top->parent;
    // A bare "/" yields a set holding only that top node.
    if (!relativePath)
        return makeSet({top->self()});
    return relativePath->evaluate(context, Value(top->self()));
}

Value OpFilter::evaluate(const XPathContext& context, const Value& input) const
{
    const Value value = primary->evaluate(context, input);
    const NodeSetPtr* set = asSet(value);
    // The primary must yield a node set; any other value throws ExpectNodeSetError. Predicate
    // positions follow the set's order.
    if (!set)
        throw ExpectNodeSetError();
    NodeVector candidates = (*set)->nodes; // in document order
    applyPredicates(predicates, candidates);
    return makeSet(std::move(candidates));
}

Value OpPredicate::evaluate(const XPathContext& context, const Value& input) const
{
    // A non-node input makes the predicate false.
    if (!asNode(input))
        return false;
    return expr->evaluate(context, input);
}

Value OpUnion::evaluate(const XPathContext& context, const Value& input) const
{
    const Value l = lhs->evaluate(context, input);
    const Value r = rhs->evaluate(context, input);
    const NodeSetPtr* a = asSet(l);
    const NodeSetPtr* b = asSet(r);
    // Both sides must be node sets; otherwise the result is an empty set.
    if (!a || !b)
        return emptySet();
    NodeVector merged;
    merged.reserve((*a)->nodes.size() + (*b)->nodes.size());
    // The merge relies on both sets being in document order and free of repeats. A node in both
    // sets ends up twice in a row, the copy from the left first, and unique then drops one.
    std::merge((*a)->nodes.begin(), (*a)->nodes.end(), (*b)->nodes.begin(), (*b)->nodes.end(),
               std::back_inserter(merged), [](INode* x, INode* y) { return precedesInDocument(x, y); });
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return makeSet(std::move(merged));
}

// ---- logic, comparison and arithmetic ----

Value OpOr::evaluate(const XPathContext& c, const Value& in) const
{
    // Built-in || short-circuits, so the right side is evaluated only when the left side is false.
    // In OpAnd it is evaluated only when the left side is true.
    return xpathBoolean(lhs->evaluate(c, in)) || xpathBoolean(rhs->evaluate(c, in));
}

Value OpAnd::evaluate(const XPathContext& c, const Value& in) const
{
    return xpathBoolean(lhs->evaluate(c, in)) && xpathBoolean(rhs->evaluate(c, in));
}

// The left operand is always evaluated before the right, and both are evaluated even when the left
// alone would decide.
#define QELTA_XPATH_COMPARE(Name, Op)                                          \
    Value Name::evaluate(const XPathContext& c, const Value& in) const         \
    {                                                                          \
        const Value l = lhs->evaluate(c, in);                                  \
        const Value r = rhs->evaluate(c, in);                                  \
        return compareValues(Op, l, r);                                        \
    }
QELTA_XPATH_COMPARE(OpEqual, Cmp::Eq)
QELTA_XPATH_COMPARE(OpNotEqual, Cmp::Ne)
QELTA_XPATH_COMPARE(OpLess, Cmp::Lt)
QELTA_XPATH_COMPARE(OpLessEqual, Cmp::Le)
QELTA_XPATH_COMPARE(OpGreater, Cmp::Gt)
QELTA_XPATH_COMPARE(OpGreaterEqual, Cmp::Ge)
#undef QELTA_XPATH_COMPARE

Value OpAdd::evaluate(const XPathContext& c, const Value& in) const
{
    const int32_t l = xpathNumber(lhs->evaluate(c, in));
    // The 64-bit sum cannot overflow; wrap then folds it to 32 bits. For example, 2147483647 + 1
    // gives -2147483648.
    return wrap(int64_t(l) + xpathNumber(rhs->evaluate(c, in)));
}

Value OpSub::evaluate(const XPathContext& c, const Value& in) const
{
    const int32_t l = xpathNumber(lhs->evaluate(c, in));
    return wrap(int64_t(l) - xpathNumber(rhs->evaluate(c, in)));
}

Value OpMul::evaluate(const XPathContext& c, const Value& in) const
{
    const int32_t l = xpathNumber(lhs->evaluate(c, in));
    // A product of two 32-bit values fits in 64 bits, so only the final wrap loses bits.
    return wrap(int64_t(l) * xpathNumber(rhs->evaluate(c, in)));
}

Value OpDiv::evaluate(const XPathContext& c, const Value& in) const
{
    const int32_t l = xpathNumber(lhs->evaluate(c, in));
    const int32_t r = xpathNumber(rhs->evaluate(c, in));
    // Zero divisors are rejected, and so is INT32_MIN / -1, whose quotient does not fit in 32
    // bits. C++ division truncates toward zero: 7 / 2 gives 3, and -7 / 2 gives -3.
    if (r == 0 || (l == INT32_MIN && r == -1))
        throw Error(); // no integer result
    return l / r;
}

Value OpMod::evaluate(const XPathContext& c, const Value& in) const
{
    const int32_t l = xpathNumber(lhs->evaluate(c, in));
    const int32_t r = xpathNumber(rhs->evaluate(c, in));
    // The remainder takes the sign of the dividend: -7 mod 2 gives -1.
    if (r == 0 || (l == INT32_MIN && r == -1))
        throw Error();
    return l % r;
}

Value OpNeg::evaluate(const XPathContext& c, const Value& in) const
{
    // Negating INT32_MIN wraps back to INT32_MIN.
    return wrap(-int64_t(xpathNumber(operand->evaluate(c, in))));
}

// ---- functions ----

Value OpFuncPosition::evaluate(const XPathContext& c, const Value&) const { return wrap(int64_t(c.position) + 1); }

// The size of the context list, as set by applyPredicates; a whole-path evaluation sets it to 1.
Value OpFuncLast::evaluate(const XPathContext& c, const Value&) const { return c.size; }

Value OpFuncCount::evaluate(const XPathContext& c, const Value& in) const
{
    // count() needs exactly one node-set argument, and anything else throws ExpectNodeSetError.
    // Further arguments are not evaluated.
    if (arguments.empty())
        throw ExpectNodeSetError();
    const Value v = arguments.front()->evaluate(c, in);
    const NodeSetPtr* set = asSet(v);
    if (!set)
        throw ExpectNodeSetError();
    return static_cast<int32_t>((*set)->nodes.size());
}

Value OpFuncNumber::evaluate(const XPathContext& c, const Value& in) const
{
    return xpathNumber(argumentOr(*this, c, in));
}

Value OpFuncString::evaluate(const XPathContext& c, const Value& in) const
{
    return xpathString(argumentOr(*this, c, in));
}

Value OpFuncBoolean::evaluate(const XPathContext& c, const Value& in) const
{
    return xpathBoolean(argumentOr(*this, c, in));
}

Value OpFuncNot::evaluate(const XPathContext& c, const Value& in) const
{
    return !xpathBoolean(argumentOr(*this, c, in));
}

Value OpFuncTrue::evaluate(const XPathContext&, const Value&) const { return true; }

Value OpFuncFalse::evaluate(const XPathContext&, const Value&) const { return false; }

NodeSetPtr Parser::evaluateNodeSet(INode* context) const
{
    // Returns null when there is no operator tree, or when the result is not a node set.
    if (!root)
        return nullptr;
    // The top level uses position 0 and size 1, so position() and last() both give 1 there.
    const Value v = root->evaluate(XPathContext{context, 0, 1}, Value(context));
    const NodeSetPtr* set = asSet(v);
    return set ? *set : nullptr;
}

} // namespace XPathParser2

namespace {

struct PathHash {
    using is_transparent = void;
    // is_transparent, together with std::equal_to<>, lets find take a string_view without building
    // a std::string for each lookup.
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The operator tree of a path, read once per thread while it is among the last few hundred read:
// a store selects with the same few paths over and over, and evaluating a tree never changes it.
// A path that does not parse throws, and nothing is kept of it.
OperatorPtr parsedPath(const DOMString& path)
{
    constexpr size_t kKept = 256;
    thread_local std::unordered_map<std::string, OperatorPtr, PathHash, std::equal_to<>> kept;
    const std::string_view text(path.data(), path.size());
    if (const auto found = kept.find(text); found != kept.end())
        return found->second;
    OperatorPtr root = parsePath(path);
    // When the map is full it is emptied completely, so it never holds more than kKept trees.
    if (kept.size() >= kKept)
        kept.clear();
    // parsePath throws before this line for a path that does not parse, so a failed parse leaves
    // the map unchanged.
    kept.emplace(std::string(text), root);
    return root;
}

} // namespace

INodeListPtr selectFrom(INode* context, const DOMString& path)
{
    Parser parser(path.c_str());
    // The parsed tree comes from the per-thread map, so repeated paths share a single operator
    // tree.
    parser.root = parsedPath(path);
    auto list = adopt<INodeList>(new CNodeList());
    // A null result, from a missing tree or a non-set value, leaves the list empty.
    if (NodeSetPtr set = parser.evaluateNodeSet(context)) {
        auto& nodes = static_cast<CNodeList*>(list.get())->nodes;
        nodes.reserve(set->nodes.size());
        for (INode* n : set->nodes)
            nodes.emplace_back(n);
    }
    return list;
}

} // namespace CXMLDOCLIB_Ostrel
