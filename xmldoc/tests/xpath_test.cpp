// Unit tests of XPath selection: the parser's operator trees and what it refuses, the axes, predicates,
// unions, functions, comparisons and integer arithmetic, document order, and the bounds that keep
// hostile paths from exhausting the stack.
#include "xmldoc/dom.h"
#include "xmldoc/xpath.h"

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

using namespace mfpif_Halvet_R1;
namespace X = CXMLDOCLIB_Ostrel::XPathParser2;

// Copies the DOMString by pointer and size, so bytes after an embedded NUL are kept in the result.
std::string str(const DOMString& s) { return {s.data(), s.size()}; }

// ---- operator trees as text ----

std::string dump(const X::OperatorPtr& op);

// Adds one ",[expr]" per predicate in source order, so a step "a[1][@x]" gains
// ",[Num(1)],[Rel(Step(3,0,x))]" after its name; an empty predicate list adds nothing.
std::string predicates(const X::OpBaseFilter& f)
{
    std::string out;
    for (const auto& p : f.predicates)
        out += ",[" + dump(p->expr) + "]";
    return out;
}

// Writes an operator tree as nested text by trying each node type in turn; a null pointer prints
// "null" and an unlisted type prints "?", which never matches any expected string.
std::string dump(const X::OperatorPtr& op)
{
    const X::Operator* o = op.get();
    if (!o)
        return "null";
    // The table below compares exact dynamic types, so a binary node whose type is missing from it
    // falls through the later checks and ends as "?".
    if (auto* b = dynamic_cast<const X::BinaryOperator*>(o)) {
        static const std::pair<const std::type_info*, const char*> names[] = {
            {&typeid(X::OpOr), "Or"},    {&typeid(X::OpAnd), "And"},  {&typeid(X::OpEqual), "Eq"},
            {&typeid(X::OpNotEqual), "Ne"}, {&typeid(X::OpLess), "Lt"}, {&typeid(X::OpLessEqual), "Le"},
            {&typeid(X::OpGreater), "Gt"}, {&typeid(X::OpGreaterEqual), "Ge"}, {&typeid(X::OpAdd), "Add"},
            {&typeid(X::OpSub), "Sub"},  {&typeid(X::OpMul), "Mul"},  {&typeid(X::OpDiv), "Div"},
            {&typeid(X::OpMod), "Mod"},  {&typeid(X::OpUnion), "Union"}};
        for (const auto& [type, name] : names)
            if (typeid(*o) == *type)
                return std::string(name) + "(" + dump(b->lhs) + "," + dump(b->rhs) + ")";
    }
    // Arguments are dumped whatever their count, so extra arguments such as those in "not(1, 2)"
    // show up as "not(Num(1),Num(2))".
    if (auto* f = dynamic_cast<const X::FunctionOperator*>(o)) {
        static const std::pair<const std::type_info*, const char*> names[] = {
            {&typeid(X::OpFuncPosition), "position"}, {&typeid(X::OpFuncLast), "last"},
            {&typeid(X::OpFuncCount), "count"},       {&typeid(X::OpFuncNumber), "number"},
            {&typeid(X::OpFuncString), "string"},     {&typeid(X::OpFuncBoolean), "boolean"},
            {&typeid(X::OpFuncNot), "not"},           {&typeid(X::OpFuncTrue), "true"},
            {&typeid(X::OpFuncFalse), "false"}};
        std::string args;
        for (const auto& a : f->arguments)
            args += (args.empty() ? "" : ",") + dump(a);
        for (const auto& [type, name] : names)
            if (typeid(*o) == *type)
                return std::string(name) + "(" + args + ")";
    }
    if (auto* n = dynamic_cast<const X::OpNeg*>(o))
        return "Neg(" + dump(n->operand) + ")";
    // Axis and node-test kind are printed as plain integers; the axis numbering is the one checked
    // against the axis list in GrammarTrees.
    if (auto* s = dynamic_cast<const X::OpStep*>(o))
        return "Step(" + std::to_string(s->axis) + "," + std::to_string(s->nodeTestKind) + "," + str(s->name)
            + predicates(*s) + ")";
    if (auto* r = dynamic_cast<const X::OpRelativeLocationPath*>(o)) {
        std::string steps;
        for (const auto& s : r->steps)
            steps += (steps.empty() ? "" : ",") + dump(s);
        return "Rel(" + steps + ")";
    }
    // A bare "/" has no relative path and prints as "Abs()".
    if (auto* a = dynamic_cast<const X::OpAbsoluteLocationPath*>(o))
        return "Abs(" + (a->relativePath ? dump(a->relativePath) : std::string()) + ")";
    if (auto* f = dynamic_cast<const X::OpFilter*>(o))
        return "Filter(" + dump(f->primary) + predicates(*f) + ")";
    if (auto* l = dynamic_cast<const X::OpLiteral*>(o))
        return "Lit(" + str(l->text) + ")";
    // The value goes through std::to_string, so "2147483647" prints unchanged.
    if (auto* n = dynamic_cast<const X::OpNumber*>(o))
        return "Num(" + std::to_string(n->value) + ")";
    return "?";
}

/// The tree of a path, or "refused" when it is refused with the XPath failure code.
std::string tree(const DOMString& path)
{
    // Only IDOMException is caught here; any other exception leaves tree() and fails the calling
    // test.
    try {
        return dump(X::parsePath(path));
    } catch (const IDOMException& e) {
        // A DOM failure with another code is kept apart from a syntax refusal, so a wrong code
        // still fails the "refused" expectations.
        return e.getCode() == DOM_XPATH_SYNTAX ? "refused" : "other failure";
    }
}

// The tree of a single name test on the child axis, axis 4 and kind 0; "rel("a")" gives
// "Rel(Step(4,0,a))".
std::string rel(const std::string& name) { return "Rel(Step(4,0," + name + "))"; }

// The cases pin precedence and associativity: "*" binds tighter than "+"; "8 - 2 - 1" groups to
// the left as Sub(Sub(8,2),1); div, mod and * share one level read left to right. "first-name",
// "count" and "text" without parentheses stay plain names.
TEST(XPathParse, GrammarTrees)
{
    // "a orb" splits into "a or b", while "a -b" is still a subtraction and "- -1" nests two
    // negations.
    const std::pair<const char*, std::string> cases[] = {
        {"//files/file", "Abs(Rel(Step(6,3,node()),Step(4,0,files),Step(4,0,file)))"},
        {"a//b", "Rel(Step(4,0,a),Step(6,3,node()),Step(4,0,b))"}, {"/", "Abs()"},
        {"2 + 3 * 4", "Add(Num(2),Mul(Num(3),Num(4)))"}, {"8 - 2 - 1", "Sub(Sub(Num(8),Num(2)),Num(1))"},
        {"1 div 2 mod 3 * 4", "Mul(Mod(Div(Num(1),Num(2)),Num(3)),Num(4))"},
        {"a or b and c", "Or(" + rel("a") + ",And(" + rel("b") + "," + rel("c") + "))"},
        {"a orb", "Or(" + rel("a") + "," + rel("b") + ")"},
        {"1 < 2 = 3 >= 4", "Eq(Lt(Num(1),Num(2)),Ge(Num(3),Num(4)))"},
        {"1<=2!=3>4", "Ne(Le(Num(1),Num(2)),Gt(Num(3),Num(4)))"},
        {"a | b | c", "Union(Union(" + rel("a") + "," + rel("b") + ")," + rel("c") + ")"},
        {"a - b", "Sub(" + rel("a") + "," + rel("b") + ")"}, {"a -b", "Sub(" + rel("a") + "," + rel("b") + ")"},
        {"- -1", "Neg(Neg(Num(1)))"}, {"first-name", rel("first-name")}, {"child", rel("child")},
        {"child::*", "Rel(Step(4,1,*))"}, {"text()", "Rel(Step(4,2,#text()))"},
        {"node ( )", "Rel(Step(4,3,#node()))"}, {"text", rel("text")}, {"textbox", rel("textbox")},
        {"count(x)", "count(" + rel("x") + ")"}, {"countries", rel("countries")}, {"count", rel("count")},
        {"not(1, 2)", "not(Num(1),Num(2))"}, {"boolean(1 2)", "boolean(Num(1),Num(2))"},
        {"\"it's\"", "Lit(it's)"}, {"2147483647", "Num(2147483647)"}, {"(a)", rel("a")},
        {"(b | a)[1]", "Filter(Union(" + rel("b") + "," + rel("a") + "),[Num(1)])"},
        {"a[1][@x]", "Rel(Step(4,0,a,[Num(1)],[Rel(Step(3,0,x))]))"},
        {"./..[1]", "Rel(Step(13,3,#node()),Step(10,3,#node(),[Num(1)]))"},
        // one step, several spellings
        {"child::a", rel("a")}, {"child ::a", rel("a")}, {"a", rel("a")},
        {"@id", "Rel(Step(3,0,id))"}, {"attribute::id", "Rel(Step(3,0,id))"},
    };
    // The path is streamed on failure so each mismatch names its case.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(tree(path), expected) << path;

    // Listed in axis-number order: the step for the axis at index i carries axis number i + 1.
    const char* axes[] = {"ancestor", "ancestor-or-self", "attribute", "child", "descendant",
                          "descendant-or-self", "following", "following-sibling", "namespace",
                          "parent", "preceding", "preceding-sibling", "self"};
    // For example, "self::x" is index 12 and must give "Rel(Step(13,0,x))", the same 13 that "."
    // yields in "./..[1]".
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(tree(std::string(axes[i]).append("::x").c_str()), "Rel(Step(" + std::to_string(i + 1) + ",0,x))")
            << axes[i];
}

// Each path must fail with the syntax code, not merely throw; "1.5" shows numbers are integers
// only, and "2147483648" is one past the 32-bit maximum.
TEST(XPathParse, RefusedPaths)
{
    const char* refused[] = {"", "  ", "a or", "= 1", "| a", "-", "(1", "'abc", "//", "a/", "1.5", "f(1)",
                             "'it''s'", "(a)/b", "a[1", "a[", "a]", "2147483648", "99999999999", "not(1",
                             // an argument that does not parse must not leave an empty call behind
                             "not(a or)", "count(a or)", "a[not(b or)]", "boolean(-)"};
    for (const char* path : refused)
        EXPECT_EQ(tree(path), "refused") << '"' << path << '"';
    // The explicit length 3 puts the NUL inside the path, so the parser has to read the whole
    // given size rather than stop at the NUL.
    EXPECT_EQ(tree(DOMString("a\0b", 3)), "refused") << "text after a NUL is left over";
}

// Deep nesting must come back as a refusal, not a stack overflow, while moderate depths still
// parse; the bound therefore lies between the accepted and refused depths tried here.
TEST(XPathParse, NestingIsBoundedButNotTooTightly)
{
    // Builds n copies of s end to end.
    const auto repeat = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // One hundred thousand parentheses around one number must be refused.
    EXPECT_EQ(tree((repeat("(", 100000) + "1" + repeat(")", 100000)).c_str()), "refused");
    // A left-grouped sum of 100001 operands is as deep as its operand count, so it is refused like
    // nesting.
    EXPECT_EQ(tree(("1" + repeat("+1", 100000)).c_str()), "refused");
    EXPECT_EQ(tree((repeat("a[", 50000) + "a" + repeat("]", 50000)).c_str()), "refused");
    EXPECT_EQ(tree((repeat("not(", 100000) + "1" + repeat(")", 100000)).c_str()), "refused");

    // Paths well inside the bounds still parse; nested calls are read once, not once per level.
    EXPECT_EQ(tree((repeat("(", 40) + "7" + repeat(")", 40)).c_str()), "Num(7)");
    EXPECT_NE(tree((repeat("not(", 40) + "1" + repeat(")", 40)).c_str()), "refused");
    EXPECT_NE(tree((repeat("a[", 30) + "a" + repeat("]", 30)).c_str()), "refused");
    // "1" plus 499 "+1" is a 500-operand sum and must still be accepted.
    EXPECT_NE(tree(("1" + repeat("+1", 499)).c_str()), "refused");
}

// ---- evaluation ----

struct Doc {
    // Members initialise in declaration order, so doc exists before loadXML runs on it; the loaded
    // root is then appended to the document so absolute paths and the document node can be
    // reached.
    explicit Doc(const char* xml) : doc(createDocument()), root(doc->loadXML(xml, true)) { doc->appendChild(root); }
    IDocumentPtr doc;
    INodePtr root;
    // Selects relative to the root element, so "a/c" names a grandchild of the document.
    INodePtr at(const char* path) const { return root->selectSingleNode(path); }
};

// Gives each selected node a short tag: "@name" for attributes, quoted text for text nodes, "/"
// for the document and the node name otherwise.
std::string label(INode* n)
{
    switch (n->getNodeType()) {
    case ATTRIBUTE_NODE:
        return "@" + str(n->getNodeName());
    case TEXT_NODE:
        return "'" + str(n->getText()) + "'";
    case DOCUMENT_NODE:
        return "/";
    default:
        return str(n->getNodeName());
    }
}

// Joins the labels of a selection with single spaces, keeping the list's order; an empty selection
// gives "".
std::string sel(const INodePtr& context, const DOMString& path)
{
    INodeListPtr list = context->selectNodes(path);
    std::string out;
    for (int32_t i = 0; i < list->getLength(); ++i)
        out += (i ? " " : "") + label(list->item(i).get());
    return out;
}

// Parses and evaluates the path directly against the node, bypassing selectNodes, so the raw
// result value can be inspected.
X::Value eval(const INodePtr& node, const char* path)
{
    return X::parsePath(DOMString(path))->evaluate(X::XPathContext{node.get(), 0, 1}, X::Value(node.get()));
}
// boost::any_cast throws bad_any_cast when the result holds another type, so a result of the wrong
// type fails the test by exception.
int32_t num(const INodePtr& node, const char* path) { return boost::any_cast<int32_t>(eval(node, path)); }
bool truth(const INodePtr& node, const char* path) { return boost::any_cast<bool>(eval(node, path)); }
std::string text(const INodePtr& node, const char* path) { return str(boost::any_cast<DOMString>(eval(node, path))); }

// r has children a, e and g; a holds text t1, empty b and c, and c holds d with text t2; e holds
// empty f then text t3.
const char* kAxisDoc = "<r><a>t1<b/><c><d>t2</d></c></a><e><f/>t3</e><g/></r>";

// selectNodes returns every axis in document order, but a position predicate counts from the node
// nearest the context; ancestor::* from c lists "r a" while ancestor::*[1] is a.
TEST(XPathAxes, EachAxisInDocumentOrderWithNearestFirstPositions)
{
    Doc d(kAxisDoc);
    const INodePtr c = d.at("a/c"), f = d.at("e/f"), b = d.at("a/b"), a = d.at("a");
    EXPECT_EQ(sel(c, "ancestor::*"), "r a");
    // With a node() test the ancestor axis also reaches the document node, labelled "/".
    EXPECT_EQ(sel(c, "ancestor::node()"), "/ r a");
    EXPECT_EQ(sel(c, "ancestor::*[1]"), "a");
    EXPECT_EQ(sel(c, "ancestor::*[last()]"), "r");
    EXPECT_EQ(sel(c, "ancestor-or-self::*"), "r a c");
    // e has no attributes, so the attribute axis is empty even with node().
    EXPECT_EQ(sel(d.root, "e/attribute::node()"), "");
    EXPECT_EQ(sel(c, "child::node()"), "d");
    EXPECT_EQ(sel(d.root, "descendant::*"), "a b c d e f g");
    EXPECT_EQ(sel(a, "descendant-or-self::node()"), "a 't1' b c d 't2'");
    EXPECT_EQ(sel(c, "following::node()"), "e f 't3' g") << "descendants of c are not following";
    EXPECT_EQ(sel(c, "following::*[1]"), "e");
    EXPECT_EQ(sel(b, "following-sibling::*"), "c");
    EXPECT_EQ(sel(a, "following-sibling::*[1]"), "e");
    EXPECT_EQ(sel(c, "namespace::*"), "");
    EXPECT_EQ(sel(c, "parent::*"), "a");
    EXPECT_EQ(sel(d.root, "parent::node()"), "/");
    // The document node has no parent, so the parent axis from it is empty.
    EXPECT_EQ(sel(d.doc, "parent::node()"), "");
    EXPECT_EQ(sel(f, "preceding::node()"), "a 't1' b c d 't2'") << "ancestors e and r are not preceding";
    // The nearest preceding node of f is the text t2, last in document order.
    EXPECT_EQ(sel(f, "preceding::node()[1]"), "'t2'");
    EXPECT_EQ(sel(f, "preceding::*[2]"), "c");
    EXPECT_EQ(sel(d.at("a/c/d"), "preceding::node()"), "'t1' b");
    EXPECT_EQ(sel(d.at("g"), "preceding-sibling::*"), "a e");
    EXPECT_EQ(sel(d.at("g"), "preceding-sibling::*[1]"), "e");
    EXPECT_EQ(sel(c, "self::*"), "c");
    EXPECT_EQ(sel(c, "self::d"), "");
    EXPECT_EQ(sel(c, "/"), "/");
    EXPECT_EQ(sel(d.at("a/c/d"), "//d | //b"), "b d") << "absolute from anywhere in the tree";
}

// For every node, ancestor, preceding, descendant-or-self and following must together count each
// node of the tree once; for the reverse axes, position k must be the k-th node back from the
// context.
TEST(XPathAxes, ReverseAxesNumberFromTheNearestAndTheAxesPartitionTheTree)
{
    Doc d(kAxisDoc);
    // Counting from "/" includes the document node, which the four axes also reach through
    // ancestor.
    const int32_t all = num(d.root, "count(/descendant-or-self::node())");
    // "//node()" starts at the children of the document, so the document node itself is not among
    // the nodes checked.
    INodeListPtr nodes = d.root->selectNodes("//node()");
    for (int32_t i = 0; i < nodes->getLength(); ++i) {
        const INodePtr n = nodes->item(i);
        SCOPED_TRACE(label(n.get()));
        EXPECT_EQ(num(n, "count(ancestor::node()) + count(preceding::node()) + count(descendant-or-self::node())"
                         " + count(following::node())"),
                  all);
        for (const char* axis : {"ancestor", "preceding", "preceding-sibling", "following", "following-sibling"}) {
            const std::string path = std::string(axis) + "::node()";
            INodeListPtr inOrder = n->selectNodes(path.c_str());
            const int32_t size = inOrder->getLength();
            // preceding, preceding-sibling and ancestor are the reverse axes in this list;
            // following and following-sibling are forward.
            const bool reverse = std::string(axis).starts_with("p") || std::string(axis) == "ancestor";
            // With size 3 on a reverse axis, k = 1 maps to item(2), the last in document order and
            // so the nearest.
            for (int32_t k = 1; k <= size; ++k)
                EXPECT_EQ(n->selectSingleNode((path + "[" + std::to_string(k) + "]").c_str()),
                          inOrder->item(reverse ? size - k : k - 1))
                    << path << "[" << k << "]";
        }
    }
}

// Attributes come in name order, after their element and before its children in document order.
TEST(XPathAxes, NameTestsAndAttributes)
{
    Doc d("<r><e name='n' id='i'><c/>x</e><f z='1'/></r>");
    const INodePtr e = d.at("e");
    EXPECT_EQ(sel(e, "@*"), "@id @name") << "name order, not source order";
    EXPECT_EQ(sel(e, "@id"), "@id");
    EXPECT_EQ(sel(e, "*"), "c") << "* never selects attributes";
    EXPECT_EQ(sel(e, "self::node()/@*/self::*"), "");
    EXPECT_EQ(sel(e, "@* | . | c | text()"), "e @id @name c 'x'");
    // f's attribute z follows f and, like every attribute, comes after the element that owns it.
    EXPECT_EQ(sel(d.root, "//@* | //*"), "r e @id @name c f @z");
    // @name precedes c because an element's attributes precede its children.
    EXPECT_EQ(sel(e, "(c | @name)[1]"), "@name");

    const INodePtr id = d.at("e/@id"), name = d.at("e/@name"), c = d.at("e/c");
    // Each pair is expected in document order; both directions are checked, so the relation must
    // be strict.
    const std::pair<INode*, INode*> ordered[] = {{e.get(), id.get()}, {id.get(), name.get()}, {name.get(), c.get()},
                                                 {d.root.get(), id.get()}, {id.get(), d.at("f/@z").get()}};
    for (const auto& [first, second] : ordered) {
        EXPECT_TRUE(X::precedesInDocument(first, second)) << label(first) << " before " << label(second);
        EXPECT_FALSE(X::precedesInDocument(second, first)) << label(second) << " after " << label(first);
    }
    // A node does not precede itself.
    EXPECT_FALSE(X::precedesInDocument(c.get(), c.get()));
}

// An always-true predicate makes the longhand path differ from "//" only in form, so both must
// select the same nodes in the same order.
TEST(XPathAxes, DoubleSlashWalkMatchesTheStepByStepPath)
{
    Doc d("<r><a><a>1<b/></a><b><a/>2</b></a><b><a><b/></a></b>3</r>");
    for (const char* test : {"a", "b", "*", "text()", "node()"}) {
        SCOPED_TRACE(test);
        const std::string t = test;
        const std::string expected = sel(d.root, ("/descendant-or-self::node()[true()]/child::" + t).c_str());
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(sel(d.root, ("//" + t).c_str()), expected);
        // An absolute path gives the same answer from a nested context node as from the root.
        EXPECT_EQ(sel(d.at("b/a"), ("//" + t).c_str()), expected);
        EXPECT_EQ(sel(d.root, ("a//" + t).c_str()), sel(d.root, ("a/descendant-or-self::node()[1 = 1]/" + t).c_str()));
    }
    // Four parents have a child a (r, the outer a, and both b), so "//a[1]" yields one a for each.
    EXPECT_EQ(sel(d.root, "//a[1]"), "a a a a") << "a predicate keeps the per-parent positions";
    // With parentheses the position applies to the whole set: the second a in document order is
    // the inner a.
    EXPECT_EQ(sel(d.root, "(//a)[2]"), "a");
}

// A later predicate sees the positions the nodes had before earlier predicates dropped others; the
// first a has no x, so a[@x][1] is empty and a[@x][2] is the second a.
TEST(XPathPredicates, PositionsAreThoseOfTheCandidateList)
{
    Doc d("<r><a>x</a><a x='1'>y</a><a x='2'>z</a><b/></r>");
    EXPECT_EQ(sel(d.root, "a[@x][1]"), "") << "predicates do not renumber";
    EXPECT_EQ(sel(d.root, "a[@x][2]"), "a");
    EXPECT_EQ(sel(d.root, "a[@x][2]/text()"), "'y'");
    EXPECT_EQ(sel(d.root, "a[2][@x]/@x"), "@x");
    EXPECT_EQ(sel(d.root, "a[3]/text()"), "'z'");
    // A number selects only its exact position; "" and false() are false; boolean() with no
    // argument converts the single context node, which is false.
    for (const char* none : {"a[0]", "a[-1]", "a[4]", "a['']", "a[false()]", "a[boolean()]"})
        EXPECT_EQ(sel(d.root, none), "") << none;
    // A non-empty string, not() of the context node, and a set that contains "." are all true for
    // each candidate.
    for (const char* all : {"a['x']", "a[true()]", "a[not()]", "a[position() <= last()]", "a[b | .]"})
        EXPECT_EQ(sel(d.root, all), "a a a") << all;
    EXPECT_EQ(sel(d.root, "a[last()]/text()"), "'z'");
    EXPECT_EQ(sel(d.root, "a[position() = last() - 1]/text()"), "'y'");
    EXPECT_EQ(sel(d.root, "a[string() = 'y']/@x"), "@x");
}

TEST(XPathUnions, DocumentOrderAndFilters)
{
    Doc d("<r><a>1</a><b>2</b><a>3</a></r>");
    // A union comes back in document order whatever order its operands were written in.
    EXPECT_EQ(sel(d.root, "a | b"), "a b a");
    EXPECT_EQ(sel(d.root, "b | a"), "a b a");
    EXPECT_EQ(d.root->selectSingleNode("b | a"), d.at("a[1]"));
    // Each node appears once, so "a | a" still gives the two a elements.
    EXPECT_EQ(sel(d.root, "a | a"), "a a");
    // A union with a non-node-set operand selects nothing rather than throwing.
    EXPECT_EQ(sel(d.root, "a | 1"), "");
    EXPECT_EQ(sel(d.root, "1 | a"), "");
    EXPECT_EQ(d.root->selectSingleNode("(b | a)[1]"), d.at("a[1]")) << "filters take the set in document order";
    EXPECT_EQ(d.root->selectSingleNode("(b | a)[2]"), d.at("b"));
    EXPECT_EQ(d.root->selectSingleNode("(b | a)[last()]"), d.at("a[2]"));
    // selectSingleNode takes the first node in document order, not the nearest on a reverse axis.
    EXPECT_EQ(d.at("a[2]")->selectSingleNode("ancestor-or-self::*"), d.root) << "first in document order";
    // string() of a set uses its first node in document order, whose text is "1".
    EXPECT_EQ(text(d.root, "string(b | a)"), "1");
    // A filter predicate on a number throws instead of selecting nothing.
    EXPECT_THROW(eval(d.root, "(1)[1]"), X::ExpectNodeSetError);
}

TEST(XPathSelect, NonNodeSetResultsSelectNothing)
{
    Doc d("<r><a/></r>");
    // Numbers, strings, booleans and function results give empty selections from both calls.
    for (const char* path : {"1", "'a'", "1 = 1", "count(a)", "true()", "string(a)"}) {
        EXPECT_EQ(d.root->selectNodes(path)->getLength(), 0) << path;
        EXPECT_FALSE(d.root->selectSingleNode(path)) << path;
    }
    // Runs twice so a second attempt with the same refused path must fail the same way.
    for (int attempt = 0; attempt < 2; ++attempt) { // a refused path is refused every time
        try {
            d.root->selectNodes("a or");
            ADD_FAILURE() << "refused path was evaluated";
        } catch (const IDOMException& e) {
            EXPECT_EQ(e.getCode(), DOM_XPATH_SYNTAX);
            // The failure carries the same text as a default std::exception.
            EXPECT_STREQ(e.what(), std::exception().what());
        }
    }
}

// The same path texts run on two documents and two contexts in each of two rounds, so no answer
// may carry over from an earlier use.
TEST(XPathSelect, APathAnswersForEachDocumentAndContextItIsUsedOn)
{
    Doc one("<r><a>1</a></r>"), two("<r><b/><a>2</a><a>3</a></r>");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(sel(one.root, "a[last()]/text()"), "'1'");
        EXPECT_EQ(sel(two.root, "a[last()]/text()"), "'3'");
        EXPECT_EQ(sel(two.root->getFirstChild(), "following-sibling::a[1]/text()"), "'2'");
    }
}

TEST(XPathFunctions, EachFunction)
{
    Doc d("<r><a>x</a><a>y</a><n>12</n><e/></r>");
    // From this evaluation context, position() plus last() is 2.
    EXPECT_EQ(num(d.root, "position() + last()"), 2);
    // Arguments to last() and position() are ignored.
    EXPECT_EQ(num(d.root, "last(1, 2) + position(a)"), 2);
    EXPECT_EQ(num(d.root, "count(a) * 10 + count(zz)"), 20);
    // count() requires a node-set argument; a number or no argument throws.
    EXPECT_THROW(eval(d.root, "count(1)"), X::ExpectNodeSetError);
    EXPECT_THROW(eval(d.root, "count()"), X::ExpectNodeSetError);
    EXPECT_THROW(d.root->selectNodes("a[count()]"), X::ExpectNodeSetError);
    EXPECT_EQ(num(d.root, "number('12')"), 12);
    EXPECT_EQ(num(d.root, "number(n)"), 12);
    // number() without an argument reads the text of the node passed in.
    EXPECT_EQ(num(d.at("n"), "number()"), 12) << "the input node's text";
    EXPECT_EQ(num(d.root, "number(true())"), 1);
    // Only whole 32-bit integers convert; "1.5", letters, "" and a set whose text is "x" throw.
    for (const char* bad : {"number('1.5')", "number('abc')", "number('')", "number(a)", "number(zz)"})
        EXPECT_THROW(eval(d.root, bad), boost::bad_lexical_cast) << bad;
    EXPECT_EQ(text(d.root, "string(a)"), "x");
    EXPECT_EQ(text(d.root, "string(zz)"), "");
    EXPECT_EQ(text(d.root, "string(-12)"), "-12");
    EXPECT_EQ(text(d.root, "string(true())"), "true");
    // string() converts only its first argument.
    EXPECT_EQ(text(d.root, "string(1 = 2, 'ignored')"), "false");
    EXPECT_EQ(text(d.at("n"), "string()"), "12");
    EXPECT_FALSE(truth(d.root, "boolean()")) << "a single node is false";
    EXPECT_TRUE(truth(d.root, "not()"));
    for (const char* f : {"boolean(zz)", "boolean('')", "boolean(0)", "boolean(false())", "not(a)", "false()"})
        EXPECT_FALSE(truth(d.root, f)) << f;
    for (const char* t : {"boolean(a)", "boolean('0')", "boolean(-1)", "not(zz)", "true()", "true(1, 2)"})
        EXPECT_TRUE(truth(d.root, t)) << t;
}

TEST(XPathCompare, EqualityOfSimpleValues)
{
    Doc d("<r/>");
    // Values of one type compare directly; order comparisons convert both sides to numbers, so '3'
    // < 4 holds and true() > false().
    for (const char* holds : {"1 = 1", "'a' = 'a'", "1 != 2", "true() = (1 < 2)", "'3' < 4", "true() > false()"})
        EXPECT_TRUE(truth(d.root, holds)) << holds;
    EXPECT_FALSE(truth(d.root, "'a' != 'a'"));
    // Equality between different simple types throws bad_any_cast rather than converting.
    for (const char* mixed : {"1 = '1'", "true() = 1", "'a' != true()", "1 != 'x'"})
        EXPECT_THROW(eval(d.root, mixed), boost::bad_any_cast) << mixed;
    EXPECT_THROW(d.root->selectNodes("self::r[1 = '1']"), boost::bad_any_cast);
    EXPECT_THROW(eval(d.root, "'x' < 4"), boost::bad_lexical_cast);
}

TEST(XPathCompare, NodeSets)
{
    // longA is 29 bytes, so longB and longC are 30 bytes that differ only in the last byte; s
    // holds the first 20 bytes of longA.
    const std::string longA(29, 'k'), longB = longA + "A", longC = longA + "B";
    const std::string xml = "<r><a>x</a><a>y</a><b>y</b><n>5</n><n>10</n><m>7</m><t>abc</t><l>" + longB + "</l><l2>"
        + longC + "</l2><l3>" + longB + "</l3><s>" + longA.substr(0, 20) + "</s></r>";
    Doc d(xml.c_str());
    const INodePtr r = d.root;
    // "a != 'x'": another a has another text; l and l2 have 30 bytes and differ only in the last;
    // order comparisons read node texts as numbers (10 > 7 although "10" sorts before "7"), while
    // against a string the texts compare as strings ("10" < "6")
    for (const char* holds : {"a = 'x'", "a != 'x'", "a = b", "a != b", "l != l2", "l = l3", "n[2] > m", "m <= n[2]",
                              "n < m", "n > m", "n > 5", "n >= 10", "5 < n", "n = 10", "n = '5'", "n[2] < '6'",
                              "'6' > n[2]", "a = true()", "false() = zz", "a > false()"})
        EXPECT_TRUE(truth(r, holds)) << holds;
    // "n[2] < m" fails because 10 < 7 is false as numbers; "10 < n" fails because neither 5 nor 10
    // exceeds 10.
    for (const char* fails : {"a = 'z'", "l = l2", "s = l | l2", "n[2] < m", "n > 10", "10 < n"})
        EXPECT_FALSE(truth(r, fails)) << fails;
    // t holds "abc", which cannot be read as a number for an order comparison.
    for (const char* bad : {"t < n", "n >= t", "t > 5"})
        EXPECT_THROW(eval(r, bad), boost::bad_lexical_cast) << bad;
    // Any comparison with an empty set is false, for both = and !=.
    for (const char* empty : {"zz = zz", "zz != a", "zz < 5", "zz = 'x'", "zz != 'x'", "a = zz"})
        EXPECT_FALSE(truth(r, empty)) << empty;
}

TEST(XPathArithmetic, ThirtyTwoBitIntegers)
{
    Doc d("<r><n>5</n><t>abc</t></r>");
    const INodePtr r = d.root;
    // Results wrap at 32 bits: 2147483647 + 1 gives INT_MIN, and 65536 * 65536 is 2^32, which
    // wraps to 0; div truncates toward zero and mod takes the dividend's sign.
    const std::pair<const char*, int32_t> cases[] = {
        {"7 div 2", 3},          {"-7 div 2", -3},        {"7 mod -2", 1},           {"-7 mod 2", -1},
        {"'3' + 4", 7},          {"true() + 1", 2},       {"n * 2 - 1", 9},          {"2147483647 + 1", INT_MIN},
        {"-2147483647 - 2", INT_MAX}, {"65536 * 65536", 0}, {"-(-2147483647 - 1)", INT_MIN}};
    for (const auto& [path, value] : cases)
        EXPECT_EQ(num(r, path), value) << path;
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 is refused; dividing it
    // by -1 throws like division by zero.
    for (const char* undefined : {"1 div 0", "1 mod 0", "(-2147483647 - 1) div -1", "(-2147483647 - 1) mod -1"})
        EXPECT_THROW(eval(r, undefined), X::Error) << undefined;
    EXPECT_THROW(r->selectNodes("self::r[1 div (n - 5)]"), X::Error);
    for (const char* bad : {"t + 1", "zz + 1", "'1.5' + 0", "-t"})
        EXPECT_THROW(eval(r, bad), boost::bad_lexical_cast) << bad;
    // "or" and "and" stop at the left operand when it decides
    EXPECT_TRUE(truth(r, "n or t > 1"));
    EXPECT_FALSE(truth(r, "zz and t > 1"));
    // With zz empty, "or" must evaluate its right side, and that throws.
    EXPECT_THROW(eval(r, "zz or t > 1"), boost::bad_lexical_cast);
}

TEST(XPathConversions, Values)
{
    EXPECT_EQ(str(X::xpathString(X::Value(true))), "true");
    EXPECT_EQ(str(X::xpathString(X::Value(int32_t(-12)))), "-12");
    // INT_MIN prints with all its digits.
    EXPECT_EQ(str(X::xpathString(X::Value(int32_t(INT_MIN)))), "-2147483648");
    EXPECT_EQ(X::xpathNumber(X::Value(DOMString("12"))), 12);
    // "2147483648" overflows 32 bits and throws like the other non-integers.
    for (const char* bad : {"1.5", "abc", "", "2147483648"})
        EXPECT_THROW(X::xpathNumber(X::Value(DOMString(bad))), boost::bad_lexical_cast) << bad;
    EXPECT_FALSE(X::xpathBoolean(X::Value(X::NodeSetPtr(std::make_shared<X::NodeSet>()))));
    EXPECT_FALSE(X::xpathBoolean(X::Value(DOMString())));
    EXPECT_FALSE(X::xpathBoolean(X::Value(int32_t(0))));
    EXPECT_FALSE(X::xpathBoolean(X::Value(false)));
    Doc d("<r>t</r>");
    // A single node converts to false even though it has text.
    EXPECT_FALSE(X::xpathBoolean(X::Value(d.root.get())));
    EXPECT_EQ(str(X::xpathString(X::Value(d.root.get()))), "t");
}

// setInteger and createIntegerNode give an element children that XPath sees as text nodes,
// comparable both as the number 42 and as the string '42'.
TEST(XPathValueNodes, IntegerChildrenAreTextNodes)
{
    Doc d("<r><v/><w>x</w></r>");
    d.at("v")->setInteger(42);
    INodePtr w = d.at("w");
    w->appendChild(d.doc->createIntegerNode(-7));
    EXPECT_EQ(sel(d.root, "v/text()"), "'42'");
    // The added integer node follows the existing text "x" in document order.
    EXPECT_EQ(sel(d.root, "w/text()"), "'x' '-7'");
    EXPECT_EQ(sel(d.root, "v[text() = 42]"), "v");
    EXPECT_EQ(sel(d.root, "v[text() > 41 and text() = '42']"), "v");
    EXPECT_EQ(sel(d.root, "v[. = 42]"), "v");
    INodePtr value = d.at("v/text()");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getNodeType(), TEXT_NODE);
    // An integer text node has no children of its own, and ".." from it reaches its element.
    EXPECT_EQ(value->getChildNodes()->getLength(), 0);
    EXPECT_EQ(sel(value, ".."), "v");
}

// Fifty thousand siblings must come back complete and in source order, including by position.
TEST(XPathLargeSets, FiftyThousandChildrenInOrder)
{
    constexpr int kChildren = 50000;
    std::string xml = "<r>";
    for (int i = 0; i < kChildren; ++i)
        xml += "<c>" + std::to_string(i) + "</c>";
    xml += "</r>";
    Doc d(xml.c_str());
    INodeListPtr all = d.doc->selectNodes("/r/c");
    ASSERT_EQ(all->getLength(), kChildren);
    // ASSERT stops at the first wrong child, so a broken order reports one index rather than
    // thousands.
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(str(all->item(i)->getText()), std::to_string(i)) << i;
    EXPECT_EQ(sel(d.doc, "/r/c[last()]/text()"), "'49999'");
    EXPECT_EQ(d.doc->selectNodes("//c")->getLength(), kChildren);
    // preceding-sibling counts back from the context, so [1] is child 49998.
    EXPECT_EQ(sel(d.doc, "/r/c[last()]/preceding-sibling::c[1]/text()"), "'49998'");
}

} // namespace
