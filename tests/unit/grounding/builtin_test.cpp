/*
 * Checks the grounder's built-in predicates (comparisons, arithmetic, integer enumeration, packing
 * and unpacking of function terms) and the registry that maps a predicate to its built-in object.
 * A shared fixture resets the global integer bound, the static registry and an array of variable
 * bindings around each of its tests. Most cases build a literal, register its atom, evaluate it
 * against the bindings, then check both the truth value and which entries were written. Tables of
 * rows drive the larger tests, with true or false and bound or untouched checked separately. The
 * last tests cover ownership and sharing of registered objects, and how an atom looks up its id
 * and output positions there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "grounding/builtin.h"

namespace {

using PT = PREDICATE_NAMES;

// Gives the printed form of a term, for failure messages and for comparing a packed term with its
// expected text.
std::string str(const TERM &t) {
    std::ostringstream o;
    o << t;
    return o.str();
}

// The number given to each variable is its index in the substitution, so sub[0] holds the binding
// of X, sub[1] of Y, sub[2] of Z and sub[3] of W. The tests use both spellings for the same entry.
const TERM X = TERM::variable(0), Y = TERM::variable(1), Z = TERM::variable(2), W = TERM::variable(3);
// Larger than the four variables in use, so the loops over the whole array also notice a write to
// an entry that no argument names.
constexpr unsigned SUBST = 16;

TERM I(int v) { return TERM(v, 0); }
TERM S(const char *s) { return TERM(s); }

// Takes the arguments by value because the ATOM constructor wants a pointer to a vector, and a
// braced list at the call site has no address to pass.
LITERAL lit(const char *name, std::vector<TERM> args) { return LITERAL(ATOM(name, &args, PT::PT_BUILTIN), false); }

// Every test starts with MaxInteger unset and an empty registry, and gives
// both back as it found them.
class Builtins : public ::testing::Test {
protected:
    // MaxInteger and the registry are global, so a value or object left by another test would
    // change results here. The value -1 is what the cases below call UNSET.
    void SetUp() override {
        savedMaxInteger = MaxInteger;
        MaxInteger = -1;
        BUILTIN_TYPE::clearIndexBuiltinMap();
        clearSubst();
    }
    // Clearing the registry also deletes the objects that the test registered, so a test must not
    // delete an object the registry has accepted.
    void TearDown() override {
        MaxInteger = savedMaxInteger;
        BUILTIN_TYPE::clearIndexBuiltinMap();
    }
    // A default TERM is the null term, which marks a variable as unbound. Tests that evaluate
    // several times call this between runs, because a binding left over turns a computation into a
    // test of that value.
    void clearSubst() {
        for (TERM &t : sub) t = TERM();
    }

    // Evaluates through the grounder's entry; a functional built-in must give
    // the same answer and bindings through its own two-argument entry.
    bool eval(const LITERAL &l, int &counter) {
        // Registering on each call is harmless: a predicate that already has an object gets the
        // same one back. A null result means the name is no built-in, and the early return avoids
        // calling through it.
        BUILTIN_TYPE *b = BUILTIN_TYPE::registerAtom(l.getAtom());
        EXPECT_NE(b, nullptr) << l;
        if (!b) return false;
        if (auto *f = dynamic_cast<FUNCTIONAL_BUILTIN *>(b)) {
            // The copy is made before either evaluation so that both start from the same bindings.
            // Only sub goes through the grounder's entry, and that is the array the tests inspect
            // afterwards.
            TERM copy[SUBST];
            std::copy(sub, sub + SUBST, copy);
            bool direct = f->evaluate(l, copy);
            // A functional built-in gets its own throwaway counter, so the caller's counter does
            // not move for it. Only the non-functional path below passes the caller's counter on.
            int unused = 0;
            bool viaEntry = b->evaluate(l, sub, unused);
            EXPECT_EQ(direct, viaEntry) << l;
            for (unsigned i = 0; i < SUBST; ++i) EXPECT_TRUE(copy[i].identical(sub[i])) << l << " entry " << i;
            return viaEntry;
        }
        return b->evaluate(l, sub, counter);
    }
    // Starts from a new counter on each call, which suits built-ins that have one answer.
    // Enumeration needs the other overload, where the caller keeps the counter between calls.
    bool eval(const char *name, std::vector<TERM> args) {
        int counter = 0;
        return eval(lit(name, std::move(args)), counter);
    }

    int savedMaxInteger = -1;
    // The current bindings, indexed by variable number. Evaluation reads inputs from here and
    // writes outputs here.
    TERM sub[SUBST];
};

// ---------------------------------------------------------------- properties

TEST_F(Builtins, PropertiesOfAllSixteen) {
    // The position of a row matches its id. The number d tells how many leading arguments must be
    // bound: 2 for "+", whose third argument is the output, and 0 for "#int", whose only argument
    // is. The value -1 is used for "#function_pack", which takes a varying number of arguments and
    // puts its result last.
    struct Row {
        const char *name;
        unsigned id;
        int d;
        bool out, grow, term, fun, complex;
    } rows[] = {
        {"==", 0, 2, false, false, false, true, false},
        {"!=", 1, 2, false, false, false, true, false},
        {"<", 2, 2, false, false, false, true, false},
        {">", 3, 2, false, false, false, true, false},
        {"<=", 4, 2, false, false, false, true, false},
        {">=", 5, 2, false, false, false, true, false},
        {"#int", 6, 0, true, false, false, false, false},
        {"#prec", 7, 1, true, false, false, true, false},
        {"#succ", 8, 1, true, true, false, true, false},
        {"#mod", 9, 2, true, false, false, true, false},
        {"+", 10, 2, true, true, false, true, false},
        {"*", 11, 2, true, true, false, true, false},
        {"-", 12, 2, true, false, false, true, false},
        {"/", 13, 2, true, false, false, true, false},
        {"#function_pack", 14, -1, true, false, true, true, true},
        {"#function_unpack", 15, 2, true, false, false, true, true},
    };
    for (const Row &r : rows) {
        // An object from create belongs to the caller and does not enter the registry, hence the
        // unique_ptr.
        std::unique_ptr<BUILTIN_TYPE> b(BUILTIN_TYPE::create(r.name));
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_STREQ(b->getName(), r.name);
        EXPECT_EQ(b->getId(), r.id) << r.name;
        EXPECT_EQ(b->getNeedToBeBound(), r.d) << r.name;
        EXPECT_EQ(b->canProduceOutput(), r.out) << r.name;
        EXPECT_EQ(b->couldGrowUnlimited(), r.grow) << r.name;
        EXPECT_EQ(b->buildComplexTerm(), r.term) << r.name;
        EXPECT_EQ(b->isFunctional(), r.fun) << r.name;
        // The casts tie the reported flags to the class hierarchy. The eval helper picks its path
        // by such a cast, so a class that reported one thing and derived from another would be
        // tested the wrong way.
        EXPECT_EQ(dynamic_cast<FUNCTIONAL_BUILTIN *>(b.get()) != nullptr, r.fun) << r.name;
        EXPECT_EQ(dynamic_cast<NON_FUNCTIONAL_BUILTIN *>(b.get()) != nullptr, !r.fun) << r.name;
        EXPECT_EQ(dynamic_cast<COMPLEX_TERM_BUILTIN *>(b.get()) != nullptr, r.complex) << r.name;
    }
    // Names must match exactly: a lone "=", a prefix such as "#function" or a trailing space as in
    // "+ " yields no object.
    for (const char *name : {"=", "", "p", "#count", "#maxint", "#function", "<>", "+ "})
        EXPECT_EQ(BUILTIN_TYPE::create(name), nullptr) << name;
}

// ---------------------------------------------------------------- arithmetic

constexpr int UNSET = -1;
// Results here are natural numbers, so INT_MIN cannot collide with a real expected value, whereas
// 0 or -1 would be easier to confuse with a result or with UNSET.
constexpr int FALSE_ = INT_MIN;  // expected: the literal is false

// One evaluation. The kind of the last argument selects the mode: a variable asks for the result
// to be computed, anything else asks whether the given value is right.
struct ArithCase {
    const char *name;
    int maxInteger;
    std::vector<TERM> args;  // Z (or Y) as the last argument is computed
    int expected;            // the bound output, the test-mode value, or FALSE_
};

// In compute mode the output variable must be bound to `expected`; a false
// result must leave the substitution untouched. In test mode nothing is bound;
// a bound last argument is tried both as a constant and through a variable.
class Arithmetic : public Builtins {
protected:
    // Runs each case from a cleared substitution, so cases do not depend on their order. In test
    // mode only the difference between FALSE_ and another value of expected counts; the number
    // itself is not compared, as nothing is bound to compare it with.
    void run(const std::vector<ArithCase> &cases) {
        for (const ArithCase &c : cases) {
            // Set anew for each case; the fixture's TearDown puts the saved value back after the
            // last one.
            MaxInteger = c.maxInteger;
            std::ostringstream what;
            what << c.name << "(";
            for (size_t i = 0; i < c.args.size(); ++i) what << (i ? "," : "") << c.args[i];
            what << ") maxint " << c.maxInteger;
            const TERM &last = c.args.back();
            if (last.isVar()) {
                clearSubst();
                bool ok = eval(c.name, c.args);
                EXPECT_EQ(ok, c.expected != FALSE_) << what.str();
                if (c.expected != FALSE_)
                    EXPECT_TRUE(sub[last.getVar()].identical(I(c.expected))) << what.str() << " bound " << sub[last.getVar()];
                else
                    EXPECT_TRUE(sub[last.getVar()].isNull()) << what.str();
                continue;
            }
            // The first pass gives the last argument as a constant. The second stores it in sub[3]
            // and passes W instead, which must lead to the same answer.
            for (int viaVariable = 0; viaVariable < 2; ++viaVariable) {
                clearSubst();
                std::vector<TERM> args = c.args;
                if (viaVariable) {
                    sub[W.getVar()] = last;
                    args.back() = W;
                }
                bool ok = eval(c.name, args);
                EXPECT_EQ(ok, c.expected != FALSE_) << what.str() << (viaVariable ? " (bound variable)" : "");
                // In the constant pass W takes no part, so its entry must still be null; in the
                // variable pass it must still hold the value that was put there.
                EXPECT_TRUE(sub[W.getVar()].identical(viaVariable ? last : TERM())) << what.str();
                for (unsigned i = 0; i < SUBST; ++i) {
                    // W was checked just above and may rightly hold a value. The other entries
                    // must stay null even when the test succeeds.
                    if (i == W.getVar()) continue;
                    EXPECT_TRUE(sub[i].isNull()) << what.str();
                }
            }
        }
    }
};

// A zero divisor makes the literal false in both modes. The test rows offer 0 and 7 as results of
// 7 by 0, so neither a zero default nor a returned dividend slips through. Division drops the
// remainder: 7 / 2 gives 3, and testing 4 fails.
TEST_F(Arithmetic, DivisionAndModuloByZeroAreFalse) {
    run({
        {"#mod", UNSET, {I(7), I(0), Z}, FALSE_},
        {"#mod", UNSET, {I(7), I(0), I(0)}, FALSE_},
        {"#mod", UNSET, {I(7), I(0), I(7)}, FALSE_},
        {"#mod", UNSET, {I(7), I(3), Z}, 1},
        {"#mod", UNSET, {I(7), I(3), I(1)}, 1},
        {"#mod", UNSET, {I(7), I(3), I(2)}, FALSE_},
        {"#mod", UNSET, {I(0), I(5), Z}, 0},
        {"#mod", UNSET, {I(2147483647), I(2), Z}, 1},
        {"/", UNSET, {I(7), I(0), Z}, FALSE_},
        {"/", UNSET, {I(7), I(0), I(0)}, FALSE_},
        {"/", UNSET, {I(7), I(0), I(7)}, FALSE_},
        {"/", UNSET, {I(7), I(2), Z}, 3},
        {"/", UNSET, {I(7), I(2), I(3)}, 3},
        {"/", UNSET, {I(7), I(2), I(4)}, FALSE_},
        {"/", UNSET, {I(2), I(7), Z}, 0},
    });
}

// A difference below zero is false rather than clamped: 3 - 5 does not match 0 either. Zero itself
// is a valid result, as in 5 - 5, and "#prec" has no answer for 0 because nothing precedes it.
TEST_F(Arithmetic, SubtractionStaysNatural) {
    run({
        {"-", UNSET, {I(3), I(5), Z}, FALSE_},
        {"-", UNSET, {I(3), I(5), I(0)}, FALSE_},
        {"-", UNSET, {I(5), I(3), I(2)}, 2},
        {"-", UNSET, {I(5), I(3), I(1)}, FALSE_},
        {"-", UNSET, {I(5), I(3), Z}, 2},
        {"-", UNSET, {I(5), I(5), Z}, 0},
        {"-", 3, {I(2147483647), I(0), Z}, 2147483647},  // no bound on a decreasing result
        {"#prec", UNSET, {I(0), Y}, FALSE_},
        {"#prec", UNSET, {I(1), Y}, 0},
        {"#prec", UNSET, {I(0), I(0)}, FALSE_},
        {"#prec", UNSET, {I(5), I(4)}, 4},
        {"#prec", UNSET, {I(5), I(3)}, FALSE_},
        {"#prec", UNSET, {I(2147483647), Y}, 2147483646},
    });
}

// The bound is inclusive and applies only when a value is computed. With a bound of 10, 5 + 5
// binds 10, while 6 + 5 is false; asked whether 6 + 5 is 11, the answer is true. With a bound of
// 0, "#succ" of 0 fails but 0 * 7 still binds 0.
TEST_F(Arithmetic, GrowingResultsRespectMaxInteger) {
    run({
        {"+", 10, {I(6), I(5), Z}, FALSE_},
        {"+", 10, {I(5), I(5), Z}, 10},
        {"+", 10, {I(6), I(5), I(11)}, 11},  // test mode ignores the bound
        {"#succ", 10, {I(10), Y}, FALSE_},
        {"#succ", 10, {I(9), Y}, 10},
        {"#succ", 10, {I(10), I(11)}, 11},
        {"#succ", 0, {I(0), Y}, FALSE_},
        {"*", 10, {I(4), I(3), Z}, FALSE_},
        {"*", 10, {I(5), I(2), Z}, 10},
        {"*", 10, {I(4), I(3), I(12)}, 12},
        {"*", 0, {I(0), I(7), Z}, 0},
    });
}

// Results must be checked in a wider type or before computing. 65536 * 65536 is 2 to the power 32,
// whose low 32 bits are 0, so a wrapped product would wrongly match 0. Products have a tighter
// ceiling than int: 999999999 * 1 is accepted and 1000000000 * 1 is not. A larger MaxInteger does
// not lift it, as 50000 * 30000 = 1500000000 stays false under a bound of 2000000000.
TEST_F(Arithmetic, NoResultWrapsAround) {
    run({
        {"+", UNSET, {I(1), I(2), Z}, 3},
        {"+", UNSET, {I(1), I(2), I(3)}, 3},
        {"+", UNSET, {I(1), I(2), I(4)}, FALSE_},
        {"+", UNSET, {I(2147483647), I(0), Z}, 2147483647},
        {"+", UNSET, {I(2147483647), I(1), Z}, FALSE_},
        {"+", UNSET, {I(2000000000), I(2000000000), Z}, FALSE_},
        {"+", UNSET, {I(2147483647), I(2147483647), I(2147483646)}, FALSE_},  // 32-bit sum wraps to it
        {"+", 2147483647, {I(2147483647), I(1), Z}, FALSE_},
        {"#succ", UNSET, {I(2147483647), Y}, FALSE_},
        {"#succ", UNSET, {I(2147483646), Y}, 2147483647},
        {"#succ", UNSET, {I(0), Y}, 1},
        {"#succ", UNSET, {I(3), I(4)}, 4},
        {"#succ", UNSET, {I(3), I(5)}, FALSE_},
        {"*", UNSET, {I(40000), I(40000), Z}, FALSE_},
        {"*", UNSET, {I(65536), I(65536), I(0)}, FALSE_},  // the 32-bit product is 0
        {"*", UNSET, {I(65536), I(65536), Z}, FALSE_},
        {"*", UNSET, {I(31622), I(31622), Z}, 999950884},
        {"*", UNSET, {I(999999999), I(1), Z}, 999999999},
        {"*", UNSET, {I(1000000000), I(1), Z}, FALSE_},
        {"*", UNSET, {I(0), I(2147483647), Z}, 0},
        {"*", UNSET, {I(3), I(4), I(12)}, 12},
        {"*", UNSET, {I(46341), I(46341), Z}, FALSE_},
        {"*", 2000000000, {I(50000), I(30000), Z}, FALSE_},  // the fixed limit still applies
    });
}

// An argument that is a string, a function term, null, a negative integer or an unbound variable
// makes the literal false instead of raising an error. A quoted "2" is a string, so it is not the
// predecessor of 3.
TEST_F(Arithmetic, WrongKindsAreFalse) {
    run({
        {"+", UNSET, {S("a"), I(1), Z}, FALSE_},
        {"+", UNSET, {I(1), S("a"), Z}, FALSE_},
        {"+", UNSET, {I(1), I(2), S("a")}, FALSE_},
        {"+", UNSET, {X, I(2), Z}, FALSE_},  // unbound input
        {"-", UNSET, {I(4), TERM::function(1), Z}, FALSE_},
        {"#succ", UNSET, {S("a"), Y}, FALSE_},
        {"#prec", UNSET, {I(3), S("\"2\"")}, FALSE_},
        {"#mod", UNSET, {TERM(), I(2), Z}, FALSE_},
        {"/", UNSET, {I(-4), I(2), Z}, FALSE_},  // integers are never negative
    });
}

// The bindings are deliberately kept from one evaluation to the next, as in a rule body: the sum
// 20 + 22 = 42 written to Z becomes the dividend of the following two. 42 / 22 is 1, so the first
// test holds; 42 / 20 is 2, so the second does not.
TEST_F(Arithmetic, InputsAreReadThroughTheSubstitution) {
    sub[0] = I(20);
    sub[1] = I(22);
    EXPECT_TRUE(eval("+", {X, Y, Z}));
    EXPECT_TRUE(sub[2].identical(I(42)));
    EXPECT_TRUE(eval("/", {Z, Y, I(1)}));
    EXPECT_FALSE(eval("/", {Z, X, I(1)}));
}

TEST_F(Arithmetic, MalformedArityIsFalse) {
    // Atoms of the "+" and "#succ" predicates with too few arguments.
    std::vector<TERM> plusArgs{I(1), I(2), Z}, succArgs{I(1), Y};
    // These two full-length atoms serve to obtain the predicate indexes. The short atoms below
    // reuse the indexes with fewer arguments, so the built-in is still found and has to check the
    // length itself before reading an output position.
    ATOM plus("+", &plusArgs, PT::PT_BUILTIN), succ("#succ", &succArgs, PT::PT_BUILTIN);
    // Y and Z sit last in the short lists, where a mistaken evaluation would bind them; the null
    // checks at the end would then fail.
    TERM two[2] = {I(1), Z}, one[1] = {Y};
    int counter = 0;
    EXPECT_FALSE(eval(LITERAL(ATOM(plus.getIndex(), two, 2), false), counter));
    EXPECT_FALSE(eval(LITERAL(ATOM(succ.getIndex(), one, 1), false), counter));
    EXPECT_TRUE(sub[1].isNull());
    EXPECT_TRUE(sub[2].isNull());
}

// ---------------------------------------------------------------- comparisons

TEST_F(Builtins, ComparisonsFollowOneOrderOfTerms) {
    TERM b = S("cmp_b");  // interned before cmp_a: the order is by text, not index
    TERM a = S("cmp_a");
    // The rows together fix one order across kinds: strings come first, then integers, then the
    // null term, then function terms. Integers compare by value, so 10 is above 9, while the
    // quoted strings "10" and "9" compare by character and go the other way. The sign is negative
    // when x comes before y.
    struct Row {
        TERM x, y;
        int sign;
    } rows[] = {
        {a, b, -1},
        {S("a"), I(1), -1},
        {S("zzzz"), I(0), -1},
        {S("\"10\""), S("\"9\""), -1},
        {I(10), I(9), 1},
        {S("A"), S("a"), -1},
        {S("ab"), S("abc"), -1},
        {S("\xc3\xa9"), S("z"), 1},  // bytes compare unsigned
        {S("same"), S("same"), 0},
        {I(7), I(7), 0},
        {I(0), I(2147483647), -1},
        {TERM(), TERM(), 0},
        {I(2147483647), TERM(), -1},
        {S("a"), TERM::function(0), -1},
        {TERM(), TERM::function(0), -1},
        {TERM::function(3), TERM::function(5), -1},
        {TERM::function(5), TERM::function(5), 0},
    };
    // The order of this list matters. The expected array below lines up with it, and the reversed
    // check relies on k ^ 1 to exchange "<" (2) with ">" (3) and "<=" (4) with ">=" (5).
    const char *names[] = {"==", "!=", "<", ">", "<=", ">="};
    for (const Row &r : rows) {
        for (int viaVariables = 0; viaVariables < 2; ++viaVariables) {
            clearSubst();
            TERM x = r.x, y = r.y;
            // For rows with a null term the entry simply stays null, so this pass also shows that
            // an unbound variable compares like the null term instead of making the comparison
            // fail.
            if (viaVariables) {
                sub[0] = r.x;
                sub[1] = r.y;
                x = X;
                y = Y;
            }
            bool expected[] = {r.sign == 0, r.sign != 0, r.sign < 0, r.sign > 0, r.sign <= 0, r.sign >= 0};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(eval(names[k], {x, y}), expected[k]) << str(r.x) << " " << names[k] << " " << str(r.y);
            // Reversed arguments reverse the order.
            for (int k = 2; k < 6; ++k)
                EXPECT_EQ(eval(names[k], {y, x}), expected[k ^ 1]) << str(r.y) << " " << names[k] << " " << str(r.x);
            // Comparisons never produce output: the two operands must be as they were set, and the
            // rest must still be null.
            EXPECT_TRUE(sub[0].identical(viaVariables ? r.x : TERM()));
            EXPECT_TRUE(sub[1].identical(viaVariables ? r.y : TERM()));
            for (unsigned i = 2; i < SUBST; ++i) EXPECT_TRUE(sub[i].isNull());
        }
    }
}

// ---------------------------------------------------------------- #int

TEST_F(Builtins, IntEnumeratesUpToMaxIntegerPerCounter) {
    // With a bound of 2 the calls give 0, 1 and 2, then false. The same literal and counter must
    // be passed each time, since the counter carries the position in the enumeration.
    MaxInteger = 2;
    LITERAL l = lit("#int", {X});
    int counter = 0;
    for (int v = 0; v <= 2; ++v) {
        ASSERT_TRUE(eval(l, counter)) << v;
        EXPECT_TRUE(sub[0].identical(I(v)));
        // If X stayed bound, the next call would test that value instead of producing the next
        // one.
        sub[0] = TERM();  // the grounder resets the output between calls
    }
    EXPECT_FALSE(eval(l, counter));
    // Asking again after the end must stay false; the enumeration does not start over until the
    // caller resets the counter.
    EXPECT_FALSE(eval(l, counter));
    EXPECT_TRUE(sub[0].isNull());
    // A fresh counter starts again; an independent one does not disturb it.
    int other = 0;
    // The interleaved calls give 0, then 0 for the other counter, then 1 for the first. That works
    // only if the position is kept in the caller's counter and not in the built-in object, which
    // literals of the same predicate share.
    counter = 0;
    EXPECT_TRUE(eval(l, counter));
    EXPECT_TRUE(sub[0].identical(I(0)));
    sub[0] = TERM();
    EXPECT_TRUE(eval(l, other));
    EXPECT_TRUE(sub[0].identical(I(0)));
    sub[0] = TERM();
    EXPECT_TRUE(eval(l, counter));
    EXPECT_TRUE(sub[0].identical(I(1)));
}

// A bound argument turns "#int" into a test that succeeds at most once per counter. The grounder
// keeps calling until it gets false, so a test that stayed true would never let it finish. The
// bound is inclusive: with MaxInteger 2, the value 2 holds and 3 does not.
TEST_F(Builtins, IntOnABoundValueHoldsOncePerCounter) {
    struct Case {
        int maxInteger;
        int value;
        bool holds;
    };
    const Case cases[] = {
        {UNSET, 0, true}, {UNSET, 7, true}, {UNSET, -1, false},  // no bound: any integer, never a negative one
        {2, -1, false},
        {2, 0, true},     {2, 2, true},     {2, 3, false}, {2, 7, false}, {0, 0, true}, {0, 1, false},
    };
    for (const Case &c : cases) {
        MaxInteger = c.maxInteger;
        for (bool viaVariable : {false, true}) {
            clearSubst();
            if (viaVariable) sub[0] = I(c.value);
            LITERAL l = lit("#int", {viaVariable ? X : I(c.value)});
            std::string what = std::to_string(c.value) + " maxint " + std::to_string(c.maxInteger) +
                               (viaVariable ? " bound" : " constant");
            int counter = 0;
            EXPECT_EQ(eval(l, counter), c.holds) << what;
            EXPECT_FALSE(eval(l, counter)) << what;
            EXPECT_FALSE(eval(l, counter)) << what;
            // Resetting the counter makes the test available again, with the same answer as the
            // first time.
            counter = 0;
            EXPECT_EQ(eval(l, counter), c.holds) << what;
            // A test never writes the argument.
            if (viaVariable) {
                EXPECT_TRUE(sub[0].identical(I(c.value))) << what;
            }
        }
        // A string is not an integer under any of the bounds tried, set or unset.
        int counter = 0;
        EXPECT_FALSE(eval(lit("#int", {S("a")}), counter));
    }
}

// Without a bound there is no last value to stop at, so an unbound argument yields nothing. This
// differs from a bound argument, which can be tested without MaxInteger. A bound of 0 is a real
// bound and gives exactly one value, 0.
TEST_F(Builtins, IntWithoutMaxIntegerFailsAtOnce) {
    int counter = 0;
    EXPECT_FALSE(eval(lit("#int", {X}), counter));
    EXPECT_TRUE(sub[0].isNull());
    MaxInteger = 0;
    counter = 0;
    EXPECT_TRUE(eval(lit("#int", {X}), counter));
    EXPECT_TRUE(sub[0].identical(I(0)));
    sub[0] = TERM();
    EXPECT_FALSE(eval(lit("#int", {X}), counter));
}

TEST_F(Builtins, IntCounterNeverOverflows) {
    MaxInteger = INT_MAX;
    LITERAL l = lit("#int", {X});
    // Starting near the end reaches the limit in a few calls. The values are INT_MAX - 1 and
    // INT_MAX, then false twice. Stepping the counter past INT_MAX would be signed overflow, which
    // is undefined and in practice could restart the enumeration at a negative number.
    int counter = INT_MAX - 1;
    EXPECT_TRUE(eval(l, counter));
    EXPECT_TRUE(sub[0].identical(I(INT_MAX - 1)));
    sub[0] = TERM();
    EXPECT_TRUE(eval(l, counter));
    EXPECT_TRUE(sub[0].identical(I(INT_MAX)));
    sub[0] = TERM();
    EXPECT_FALSE(eval(l, counter));
    EXPECT_FALSE(eval(l, counter));
    EXPECT_TRUE(sub[0].isNull());
}

// ---------------------------------------------------------------- function terms

TEST_F(Builtins, PackBuildsTheTextOfTheTerm) {
    // A packed term is an ordinary string term holding its text, so it must be identical to the
    // constant made directly from "f(a,3)".
    TERM fa3 = S("f(a,3)");
    EXPECT_TRUE(eval("#function_pack", {S("f"), S("a"), I(3), W}));
    EXPECT_TRUE(sub[3].identical(fa3)) << sub[3];

    // Arguments are written as they print: quotes are kept, a nested term is copied as text,
    // function term 2 becomes _2 and the null term NullConst. In the last row X and Y are replaced
    // by their bindings, q and 12.
    struct Row {
        std::vector<TERM> args;  // functor and arguments; T is appended
        const char *text;
    } rows[] = {
        {{S("g"), I(0)}, "g(0)"},
        {{S("g"), S("\"x,y\""), I(2147483647)}, "g(\"x,y\",2147483647)"},
        {{S("h"), S("f(a,3)"), S("b")}, "h(f(a,3),b)"},
        {{S("h"), TERM::function(2), TERM()}, "h(_2,NullConst)"},
        {{S("k"), X, Y, S("c"), I(1), I(2)}, "k(q,12,c,1,2)"},
    };
    for (const Row &r : rows) {
        clearSubst();
        sub[0] = S("q");
        sub[1] = I(12);
        std::vector<TERM> args = r.args;
        // The result goes last, after however many arguments the row has, because "#function_pack"
        // takes its output from the final position.
        args.push_back(W);
        EXPECT_TRUE(eval("#function_pack", args)) << r.text;
        EXPECT_TRUE(sub[3].isString()) << r.text;
        EXPECT_EQ(str(sub[3]), r.text);
        EXPECT_TRUE(sub[3].identical(S(r.text)));
    }
}

// When the last argument is already bound, the built text is compared with it and nothing is
// written. Packing f, a and 4 gives f(a,4), which differs from f(a,3), and an integer never equals
// a packed string.
TEST_F(Builtins, PackTestsABoundResult) {
    sub[3] = S("f(a,3)");
    EXPECT_TRUE(eval("#function_pack", {S("f"), S("a"), I(3), W}));
    EXPECT_FALSE(eval("#function_pack", {S("f"), S("a"), I(4), W}));
    EXPECT_TRUE(sub[3].identical(S("f(a,3)")));
    sub[3] = I(3);
    EXPECT_FALSE(eval("#function_pack", {S("f"), S("a"), I(3), W}));
    EXPECT_TRUE(sub[3].identical(I(3)));
}

// The arguments are the term to split, the functor, then one position per part. For f(a,3) the
// first part comes back as the string a and the second as the integer 3.
TEST_F(Builtins, UnpackTakesTheArgumentsOut) {
    sub[0] = S("f(a,3)");
    const TERM T = X;
    EXPECT_TRUE(eval("#function_unpack", {T, S("f"), Y, Z}));
    EXPECT_TRUE(sub[1].identical(S("a")));
    EXPECT_TRUE(sub[2].identical(I(3)));

    clearSubst();
    sub[0] = S("f(a,3)");
    EXPECT_FALSE(eval("#function_unpack", {T, S("g"), Y, Z}));
    // The number of positions must equal the number of parts: f(a,3) has two, so asking for three
    // or for one fails.
    EXPECT_FALSE(eval("#function_unpack", {T, S("f"), Y, Z, W}));
    EXPECT_FALSE(eval("#function_unpack", {T, S("f"), Y}));
    EXPECT_FALSE(eval("#function_unpack", {T, S("fo"), Y, Z}));
    EXPECT_FALSE(eval("#function_unpack", {I(5), S("f"), Y, Z}));  // T not a string
    // A wrong functor, a wrong count or a term that is not a string is found before anything is
    // bound. Entry 0 is left out because it holds the term being split.
    for (unsigned i = 1; i < SUBST; ++i) EXPECT_TRUE(sub[i].isNull()) << i;
    EXPECT_FALSE(eval("#function_unpack", {W, S("f"), Y, Z}));  // T unbound
}

// A part whose position is already bound is compared by its printed text, so the string 3 matches
// the part 3 just as the integer does, while a quoted "3" keeps its quotes and does not.
TEST_F(Builtins, UnpackComparesBoundArguments) {
    TERM fa3 = S("f(a,3)");
    struct Row {
        std::vector<TERM> parts;
        bool ok;
    } rows[] = {
        {{S("a"), I(3)}, true},
        {{S("a"), I(4)}, false},
        {{S("b"), I(3)}, false},
        {{I(3), S("a")}, false},
        {{S("a"), S("3")}, true},  // compared by printed text
        {{S("a"), S("\"3\"")}, false},
    };
    for (const Row &r : rows) {
        clearSubst();
        std::vector<TERM> args{fa3, S("f")};
        args.insert(args.end(), r.parts.begin(), r.parts.end());
        EXPECT_EQ(eval("#function_unpack", args), r.ok) << str(r.parts[0]) << "," << str(r.parts[1]);
        // The same through bound variables.
        sub[1] = r.parts[0];
        sub[2] = r.parts[1];
        EXPECT_EQ(eval("#function_unpack", {fa3, S("f"), Y, Z}), r.ok) << str(r.parts[0]) << "," << str(r.parts[1]);
    }
    // A repeated variable is bound by its first position and tested at the next.
    clearSubst();
    // In f(a,a) the first Y binds to a and the second finds it equal. In f(a,b) the second finds a
    // where the part is b, so the literal is false.
    EXPECT_TRUE(eval("#function_unpack", {S("f(a,a)"), S("f"), Y, Y}));
    EXPECT_TRUE(sub[1].identical(S("a")));
    clearSubst();
    EXPECT_FALSE(eval("#function_unpack", {S("f(a,b)"), S("f"), Y, Y}));
    // Bindings made before the mismatch stay for the grounder to reset.
    clearSubst();
    // Y receives a before the second part, 3, is compared with 4. Unlike the arithmetic built-ins,
    // a false result here may leave entries written, so a caller must not rely on them being
    // unchanged.
    EXPECT_FALSE(eval("#function_unpack", {fa3, S("f"), Y, I(4)}));
    EXPECT_TRUE(sub[1].identical(S("a")));
}

// A part becomes an integer only if it is digits throughout and fits an int. 2147483648 is one
// more than INT_MAX and stays a string, as do 12ab, -3, quoted digits and nested terms.
TEST_F(Builtins, UnpackReadsWholeNumbersOnly) {
    struct Row {
        const char *text;
        TERM part;
    } rows[] = {
        {"f(0)", I(0)},
        {"f(2147483647)", I(2147483647)},
        {"f(2147483648)", S("2147483648")},
        {"f(12ab)", S("12ab")},
        {"f(-3)", S("-3")},
        {"f(\"7\")", S("\"7\"")},
        {"f(g(1,2))", S("g(1,2)")},
    };
    for (const Row &r : rows) {
        clearSubst();
        EXPECT_TRUE(eval("#function_unpack", {S(r.text), S("f"), Y})) << r.text;
        EXPECT_TRUE(sub[1].identical(r.part)) << r.text << " gave " << sub[1];
    }
}

TEST_F(Builtins, PackThenUnpackGivesTheValuesBack) {
    // The values hold commas and unbalanced brackets inside quotes, which would upset a split that
    // ignored quoting. A string of bare digits is not in the list, because it would come back as
    // an integer and not as the value put in.
    std::vector<TERM> values{S("a"), I(0), I(2147483647), S("\"x,y\""), S("\"q(\""), S("\"]\""), S("g(b,\"(\")")};
    for (const TERM &v : values) {
        clearSubst();
        sub[1] = v;
        // The trailing 5 shows up a wrong split: a part cut too early or too late would change the
        // count or put something else in the second position.
        ASSERT_TRUE(eval("#function_pack", {S("f"), Y, I(5), W})) << str(v);
        TERM packed = sub[3];
        clearSubst();
        sub[0] = packed;
        EXPECT_TRUE(eval("#function_unpack", {X, S("f"), Y, Z})) << str(packed);
        EXPECT_TRUE(sub[1].identical(v)) << str(packed) << " gave " << sub[1];
        EXPECT_TRUE(sub[2].identical(I(5))) << str(packed);
    }
}

// Commas separate parts only at the outermost level of the chosen bracket pair. In f(a,g(b,c),h)
// the comma between b and c lies one level deeper, so g(b,c) stays whole. The other bracket kinds
// also nest, and brackets or commas inside quotes are ignored. Empty brackets give no part, not
// one empty part.
TEST(ExtractFunctionArgs, SplitsAtTopLevel) {
    struct Row {
        const char *text;
        char open, close;
        std::vector<std::string> parts;
    } rows[] = {
        {"f(a,g(b,c),h)", '(', ')', {"a", "g(b,c)", "h"}},
        {"f(\"a,b\",c)", '(', ')', {"\"a,b\"", "c"}},
        {"f(\"a)\",b)", '(', ')', {"\"a)\"", "b"}},  // a bracket inside quotes is text
        {"f(\"(\",[x,y],{z,w})", '(', ')', {"\"(\"", "[x,y]", "{z,w}"}},
        {"f(a)", '(', ')', {"a"}},
        {"()", '(', ')', {}},
        {"ab", '(', ')', {}},
        {"f(", '(', ')', {}},
        {"f(a,b", '(', ')', {"a"}},  // an unclosed last part is dropped
        {"a,b", '(', ')', {"a"}},    // no opening bracket: from the start
        {"s[a,(b,c)]", '[', ']', {"a", "(b,c)"}},
    };
    for (const Row &r : rows) {
        // The entry already in the vector shows that parts are appended and the caller's contents
        // are not cleared.
        std::vector<std::string> out{"kept"};
        COMPLEX_TERM_BUILTIN::extractFunctionArgs(std::string(r.text), out, r.open, r.close);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), r.parts.begin(), r.parts.end());
        EXPECT_EQ(out, expected) << r.text;

        // The views point into the text that was passed in. That is sound here because r.text is a
        // string literal; a view of a temporary string would dangle once the call ended.
        std::vector<std::string_view> views;
        COMPLEX_TERM_BUILTIN::extractFunctionArgs(std::string_view(r.text), views, r.open, r.close);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), r.parts) << r.text;
    }
}

TEST(ExtractFunctionArgs, BracketSymbols) {
    // The loop variable is an int because a char could never exceed CHAR_MAX, so the condition
    // would hold forever. Starting from CHAR_MIN covers platforms with signed and with unsigned
    // char.
    for (int c = CHAR_MIN; c <= CHAR_MAX; ++c) {
        char ch = char(c);
        EXPECT_EQ(COMPLEX_TERM_BUILTIN::isStartSymbol(ch), ch == '(' || ch == '[' || ch == '{') << c;
        EXPECT_EQ(COMPLEX_TERM_BUILTIN::isEndSymbol(ch), ch == ')' || ch == ']' || ch == '}') << c;
    }
}

// ---------------------------------------------------------------- registry

int destroyed = 0;

// A minimal built-in whose destructor counts deletions, which makes the registry's ownership
// visible. Its id, 99, lies outside the range 0 to 15 of the real ones.
class COUNTED_BUILTIN : public FUNCTIONAL_BUILTIN {
public:
    ~COUNTED_BUILTIN() override { ++destroyed; }
    unsigned getId() const override { return 99; }
    const char *getName() const override { return "counted"; }
    int getNeedToBeBound() const override { return 0; }
    bool evaluate(const TLITERAL<ATOM> &, TERM *) const override { return true; }
};

TEST_F(Builtins, FirstRegistrationWinsAndClearDeletesEverything) {
    destroyed = 0;
    // Two separate predicates are needed: one to offer two objects for the same index, the other
    // to show that clearing deletes more than one entry.
    unsigned p = ATOM::Predicates.add("counted_pred", 1, PT::PT_BUILTIN).first;
    unsigned q = ATOM::Predicates.add("counted_pred2", 1, PT::PT_BUILTIN).first;
    auto *first = new COUNTED_BUILTIN, *second = new COUNTED_BUILTIN, *other = new COUNTED_BUILTIN;
    // A successful call hands the object to the registry, which deletes it when cleared. A refused
    // call changes nothing, and the object registered first stays in place.
    EXPECT_TRUE(BUILTIN_TYPE::addBuiltin(p, first));
    EXPECT_FALSE(BUILTIN_TYPE::addBuiltin(p, second));
    EXPECT_EQ(BUILTIN_TYPE::find(p), first);
    delete second;  // a rejected object stays the caller's
    EXPECT_EQ(destroyed, 1);
    TERM arg = I(1);
    EXPECT_TRUE(BUILTIN_TYPE::addBuiltin(ATOM(q, &arg, 1), other));
    EXPECT_EQ(BUILTIN_TYPE::index_builtin_map.size(), 2u);

    // Clearing empties the map but must keep its bucket array, so filling it again need not grow
    // the table from the start.
    size_t buckets = BUILTIN_TYPE::index_builtin_map.bucket_count();
    BUILTIN_TYPE::clearIndexBuiltinMap();
    // One deletion came from the refused object above, and two from the registry's entries.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(BUILTIN_TYPE::index_builtin_map.size(), 0u);
    EXPECT_EQ(BUILTIN_TYPE::index_builtin_map.bucket_count(), buckets);
    EXPECT_EQ(BUILTIN_TYPE::find(p), nullptr);
    // The registry is usable again afterwards.
    auto *again = new COUNTED_BUILTIN;
    // Not deleted here, because the registry owns it now and the fixture's TearDown clears it.
    EXPECT_TRUE(BUILTIN_TYPE::addBuiltin(p, again));
    EXPECT_EQ(BUILTIN_TYPE::find(p), again);
}

// The two atoms differ in length but share a name, and so one object. The object therefore cannot
// remember an argument count and has to take it from the atom at hand. An atom that is no built-in
// gets null and adds no entry to the map.
TEST_F(Builtins, RegisterAtomSharesOneObjectPerPredicate) {
    std::vector<TERM> three{S("f"), X, W}, four{S("f"), X, Y, W};
    ATOM a3("#function_pack", &three, PT::PT_BUILTIN), a4("#function_pack", &four, PT::PT_BUILTIN);
    BUILTIN_TYPE *b = BUILTIN_TYPE::registerAtom(a3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BUILTIN_TYPE::registerAtom(a4), b);
    EXPECT_EQ(BUILTIN_TYPE::index_builtin_map.size(), 1u);
    std::vector<TERM> one{X};
    ATOM plain("notabuiltin", &one, PT::PT_IDB);
    EXPECT_EQ(BUILTIN_TYPE::registerAtom(plain), nullptr);
    EXPECT_EQ(BUILTIN_TYPE::index_builtin_map.size(), 1u);
}

TEST_F(Builtins, GetBuiltinIdReadsTheRegistry) {
    // Rows stand in the order of their ids, since the last loop compares each atom's id with its
    // position.
    struct Row {
        const char *name;
        unsigned arity;
    } rows[] = {{"==", 2}, {"!=", 2}, {"<", 2}, {">", 2}, {"<=", 2}, {">=", 2}, {"#int", 1}, {"#prec", 2},
                {"#succ", 2}, {"#mod", 3}, {"+", 3}, {"*", 3}, {"-", 3}, {"/", 3}, {"#function_pack", 3},
                {"#function_unpack", 3}};
    std::vector<ATOM> atoms;
    for (const Row &r : rows) {
        std::vector<TERM> args(r.arity, X);
        atoms.emplace_back(r.name, &args, PT::PT_BUILTIN);
        // This has to run before the registering loop: the id comes from the registered object, so
        // an atom reports NO_BUILTIN until its predicate has one, even though its name is a
        // built-in's.
        EXPECT_EQ(atoms.back().getBuiltinID(), BUILTIN_TYPE::NO_BUILTIN) << r.name;
    }
    // The results are not needed, as the registry keeps the objects and the atoms find them there.
    for (const ATOM &a : atoms) BUILTIN_TYPE::registerAtom(a);
    for (unsigned id = 0; id < atoms.size(); ++id) EXPECT_EQ(atoms[id].getBuiltinID(), id) << rows[id].name;
}

TEST_F(Builtins, OutputPositionsFollowNeedToBeBound) {
    auto atom = [](const char *name, std::vector<TERM> args) {
        ATOM a(name, &args, PT::PT_BUILTIN);
        BUILTIN_TYPE::registerAtom(a);
        return a;
    };
    // Registered with arity 3 first, so the atom's own arity must count.
    ATOM pack3 = atom("#function_pack", {S("f"), X, W});
    // If the length seen at registration were used, the output of this atom would be taken at
    // index 2, which is Y, instead of index 3, which is W.
    ATOM pack4 = atom("#function_pack", {S("f"), X, Y, W});
    // With d leading arguments needed, positions from d onwards are outputs: for
    // "#function_unpack" d is 2, so both X and Y qualify. For "<" d equals the number of
    // arguments, which leaves none. For -1 only the last position counts. In "+" with X, Y, X the
    // term is first found at position 0, an input, so the answer is false although X also stands
    // last.
    struct Row {
        ATOM a;
        TERM t;
        bool out;
    } rows[] = {
        {atom("#int", {X}), X, true},           // d = 0
        {atom("#int", {X}), Y, false},          // not an argument
        {atom("#int", {I(3)}), I(3), true},     // any equal term counts
        {atom("+", {X, Y, Z}), X, false},       // d = 2
        {atom("+", {X, Y, Z}), Y, false},
        {atom("+", {X, Y, Z}), Z, true},
        {atom("+", {X, Y, Z}), W, false},
        {atom("+", {X, Y, X}), X, false},       // the first occurrence decides
        {atom("#succ", {X, Y}), Y, true},       // d = 1
        {atom("#succ", {X, Y}), X, false},
        {atom("<", {X, Y}), Y, false},
        {atom("#function_unpack", {W, S("f"), X, Y}), W, false},
        {atom("#function_unpack", {W, S("f"), X, Y}), S("f"), false},
        {atom("#function_unpack", {W, S("f"), X, Y}), X, true},
        {atom("#function_unpack", {W, S("f"), X, Y}), Y, true},
        {pack3, W, true},  // d = -1
        {pack3, X, false},
        {pack4, W, true},
        {pack4, Y, false},
        {pack4, X, false},
    };
    for (const Row &r : rows) EXPECT_EQ(r.a.isBuiltinOutputVar(r.t), r.out) << r.a << " " << r.t;

    // Without a registered object no position is an output.
    BUILTIN_TYPE::clearIndexBuiltinMap();
    // The same atom gave true for W in the table, so the answer depends on the registry at the
    // time of the call and not on anything stored in the atom.
    EXPECT_FALSE(pack4.isBuiltinOutputVar(W));
}

}  // namespace
