/*
 * Decides built-in literals: comparisons, arithmetic, integer enumeration and the packing of
 * function terms. A predicate is registered once and mapped to a shared evaluator object, which
 * later receives a literal together with the current substitution. Arguments are read through that
 * substitution, where a null constant marks an unbound variable. An evaluator then either tests a
 * bound output or computes the value and writes it into the substitution. A false result covers
 * malformed literals and out-of-range values as well as relations that do not hold.
 */
#include "grounding/builtin.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/options.h"

// Never destroyed, like the names tables: objects still registered when the
// process ends early stay reachable.
BUILTIN_MAP &BUILTIN_TYPE::index_builtin_map = *new BUILTIN_MAP;
// Holds the same pointers as the map, indexed by predicate number. Deletion goes through the map
// alone, so no object is freed twice.
std::vector<BUILTIN_TYPE *> &BUILTIN_TYPE::byPredicate = *new std::vector<BUILTIN_TYPE *>;

namespace {

constexpr int64_t INT_LIMIT = 2147483647;
// Caps a computed product; testing a product against a bound Z does not consult it.
constexpr int64_t MULT_LIMIT = 999999999;

// A negative MaxInteger means that no limit was set.
inline bool maxIntegerSet() { return MaxInteger >= 0; }

// An argument's value: a variable stands for its substitution entry.
inline const TERM &valueOf(const TERM &arg, const TERM *substitution) {
    // Returns a reference into the substitution, so a later write to that entry shows through it.
    // A variable's number must be a valid index there.
    return arg.type == TERM_VARIABLE ? substitution[arg.value] : arg;
}

// Separates a value that can never fit from a variable still waiting for one, since only the
// latter may be computed.
enum NatArg { NAT_BAD, NAT_UNBOUND, NAT_BOUND };

// Integers are naturals: anything else bound (a negative value included)
// makes the literal false.
inline NatArg readNat(const TERM &arg, const TERM *substitution, int64_t &v) {
    const TERM &t = valueOf(arg, substitution);
    if (t.type == TERM_INTEGER) {
        v = t.getInt();
        // `v` has been written even for a negative value, so callers look at the result before
        // using it.
        return v < 0 ? NAT_BAD : NAT_BOUND;
    }
    return t.type == TERM_NULLCONST ? NAT_UNBOUND : NAT_BAD;
}

inline bool bindNat(const TERM &out, TERM *substitution, int64_t r) {
    // The output must be a variable: a null constant written directly in the literal reads as
    // unbound but has no entry to fill. The range is checked before narrowing to int, so
    // 2147483648 is refused rather than wrapped.
    if (out.type != TERM_VARIABLE || r < 0 || r > INT_LIMIT) return false;
    substitution[out.value] = TERM(static_cast<int>(r), 0);
    return true;
}

// "#prec" and "#succ": X is the input, Y the output.
template <class Compute, class Test>
inline bool arith2(const TLITERAL<ATOM> &literal, TERM *s, Compute compute, Test test) {
    // With #succ(3,Y) and Y unbound, `compute` yields 4 and Y is bound to it; with Y already 4,
    // only `test` runs and the substitution stays unchanged.
    const ATOM &a = literal.getAtom();
    if (a.getArity() != 2) return false;
    const TERM *arg = a.args();
    int64_t x = 0, y = 0;
    if (readNat(arg[0], s, x) != NAT_BOUND) return false;
    NatArg ay = readNat(arg[1], s, y);
    if (ay == NAT_BAD) return false;
    if (ay == NAT_BOUND) return test(x, y);
    int64_t r = 0;
    return compute(x, r) && bindNat(arg[1], s, r);
}

// The ternary relations: X and Y are inputs, Z the output.
template <class Compute, class Test>
inline bool arith3(const TLITERAL<ATOM> &literal, TERM *s, Compute compute, Test test) {
    const ATOM &a = literal.getAtom();
    if (a.getArity() != 3) return false;
    const TERM *arg = a.args();
    int64_t x = 0, y = 0, z = 0;
    // Neither input is ever solved for: +(X,2,5) with X unbound is false, not X = 3.
    if (readNat(arg[0], s, x) != NAT_BOUND || readNat(arg[1], s, y) != NAT_BOUND) return false;
    NatArg az = readNat(arg[2], s, z);
    if (az == NAT_BAD) return false;
    if (az == NAT_BOUND) return test(x, y, z);
    int64_t r = 0;
    // `compute` comes first, because it may refuse and leave `r` without a meaningful value.
    return compute(x, y, r) && bindNat(arg[2], s, r);
}

// Three-way order of values: kinds by type number, strings byte-wise by text
// (distinct entries of the names table have distinct texts), integers by
// value, variables and placeholders by number.
int compareValues(const TERM &a, const TERM &b) {
    // Values of different kinds are never equal, and their order ignores the contents: the integer
    // 5 and the string "5" are ordered by type number alone.
    if (a.type != b.type) return a.type < b.type ? -1 : 1;
    switch (a.type) {
    case TERM_STRING:
        if (a.value == b.value) return 0;
        // Equal strings share one table index and were handled above, so strcmp cannot return 0
        // here and two outcomes are enough.
        return std::strcmp(TERM::Strings.getName(a.value), TERM::Strings.getName(b.value)) < 0 ? -1 : 1;
    case TERM_INTEGER:
        return a.getInt() == b.getInt() ? 0 : (a.getInt() < b.getInt() ? -1 : 1);
    case TERM_NULLCONST:
        return 0;
    default:
        return a.value == b.value ? 0 : (a.value < b.value ? -1 : 1);
    }
}

// The comparison of the two arguments of a comparison literal; `ok` is false
// when the literal is malformed.
inline int compareArgs(const TLITERAL<ATOM> &literal, const TERM *s, bool &ok) {
    const ATOM &a = literal.getAtom();
    ok = a.getArity() == 2;
    // The 0 returned here would read as "equal", so callers must test `ok` before using the order.
    if (!ok) return 0;
    return compareValues(valueOf(a.args()[0], s), valueOf(a.args()[1], s));
}

// Equality needs no text comparison, since equal strings have equal indices. Two null constants
// count as the same whatever number they carry.
inline bool sameValue(const TLITERAL<ATOM> &literal, const TERM *s, bool &ok) {
    const ATOM &a = literal.getAtom();
    ok = a.getArity() == 2;
    if (!ok) return false;
    const TERM &x = valueOf(a.args()[0], s), &y = valueOf(a.args()[1], s);
    return x.type == y.type && (x.value == y.value || x.type == TERM_NULLCONST);
}

// A value's text inside a packed function term, as terms print.
struct ValueText {
    // Sixteen bytes leave room for the longest 32-bit integer, which takes 11 characters with its
    // sign.
    char buf[16];
    std::string_view text;
    // `text` may point into this object's own `buf`, so a copy would keep a view of the original's
    // buffer.
    ValueText(const ValueText &) = delete;
    ValueText &operator=(const ValueText &) = delete;
    explicit ValueText(const TERM &t) {
        switch (t.type) {
        case TERM_STRING:
            // The view refers to the names table directly; the string is not copied.
            text = TERM::Strings.getItem(t.value).str();
            return;
        case TERM_INTEGER: {
            auto r = std::to_chars(buf, buf + sizeof buf, t.getInt());
            text = std::string_view(buf, size_t(r.ptr - buf));
            return;
        }
        case TERM_NULLCONST:
            text = "NullConst";
            return;
        default: {
            buf[0] = '_';
            auto r = std::to_chars(buf + 1, buf + sizeof buf, t.value);
            text = std::string_view(buf, size_t(r.ptr - buf));
            return;
        }
        }
    }
};

// A part made only of decimal digits that fits an integer.
bool parseNat(std::string_view p, int &out) {
    // On failure `out` is left untouched. "12" gives 12 and "007" gives 7, while "-3", "1a" and
    // the empty part are refused and stay strings for the caller.
    if (p.empty()) return false;
    int64_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checking after each digit keeps `v` small enough that the next multiplication by ten
        // cannot overflow 64 bits.
        if (v > INT_LIMIT) return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Calls emit(begin, length) for every top-level argument of `text`.
template <class Emit>
void splitArgs(std::string_view text, char open, char close, Emit emit) {
    // A text of two characters, such as "()", is taken to have no arguments.
    if (text.size() == 2) return;
    size_t start = text.find(open);
    // Scanning begins after the first opening bracket, which skips the functor; without one it
    // begins at the start of the text.
    start = start == std::string_view::npos ? 0 : start + 1;
    if (start >= text.size()) return;
    int depth = 0;
    bool quoted = false;
    for (size_t i = start; i < text.size(); ++i) {
        char ch = text[i];
        if (quoted) {
            // Brackets inside a quoted constant are text, not nesting.
            if (ch == '"') quoted = false;
        } else if ((ch == ',' || ch == close) && depth == 0) {
            // For f(a,g(b,c)) this emits "a" at the first comma. The inner comma and bracket are
            // met at depth 1 and skipped, and the last bracket, back at depth 0, emits "g(b,c)".
            emit(start, i - start);
            start = i + 1;
        } else if (COMPLEX_TERM_BUILTIN::isStartSymbol(ch)) {
            ++depth;
        } else if (COMPLEX_TERM_BUILTIN::isEndSymbol(ch)) {
            --depth;
        } else if (ch == '"') {
            quoted = true;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- registry

BUILTIN_TYPE *BUILTIN_TYPE::create(std::string_view name) {
    // The caller owns the new object; a null result means that the name is not a built-in.
    if (name.empty()) return nullptr;
    if (name[0] == '#') {
        if (name == "#int") return new INT_BUILTIN;
        if (name == "#prec") return new PREC_BUILTIN;
        if (name == "#succ") return new SUCC_BUILTIN;
        if (name == "#mod") return new MOD_BUILTIN;
        if (name == "#function_pack") return new FUN_PACK_BUILTIN;
        if (name == "#function_unpack") return new FUN_UNPACK_BUILTIN;
        return nullptr;
    }
    if (name == "==") return new EQUALITY_BUILTIN;
    if (name == "!=") return new INEQUALITY_BUILTIN;
    if (name == "<") return new LESS_BUILTIN;
    if (name == ">") return new GREATER_BUILTIN;
    if (name == "<=") return new LESS_OR_EQ_BUILTIN;
    if (name == ">=") return new GREATER_OR_EQ_BUILTIN;
    if (name == "+") return new ADD_BUILTIN;
    if (name == "*") return new MULT_BUILTIN;
    if (name == "-") return new SUBT_BUILTIN;
    if (name == "/") return new DIV_BUILTIN;
    return nullptr;
}

bool BUILTIN_TYPE::addBuiltin(unsigned predicate, BUILTIN_TYPE *builtin) {
    // An existing entry wins. On false the map has not taken the new object, so it still belongs
    // to the caller.
    if (!index_builtin_map.emplace(predicate, builtin).second) return false;
    // Growth fills the gap with nulls, so predicates that are not built-ins read as having no
    // evaluator.
    if (predicate >= byPredicate.size()) byPredicate.resize(predicate + 1, nullptr);
    byPredicate[predicate] = builtin;
    return true;
}

BUILTIN_TYPE *BUILTIN_TYPE::registerAtom(const ATOM &atom) {
    // Registering the same predicate again returns the first evaluator, so all its atoms share one
    // object.
    if (BUILTIN_TYPE *known = find(atom.getIndex())) return known;
    BUILTIN_TYPE *b = create(atom.getName());
    if (b) addBuiltin(atom.getIndex(), b);
    return b;
}

void BUILTIN_TYPE::clearIndexBuiltinMap() {
    for (auto &entry : index_builtin_map) delete entry.second;
    index_builtin_map.clear();
    // The table keeps its size but loses its pointers; otherwise it would still refer to the
    // objects just deleted.
    std::fill(byPredicate.begin(), byPredicate.end(), nullptr);
}

unsigned ATOM::getBuiltinID() const {
    const BUILTIN_TYPE *b = BUILTIN_TYPE::find(getIndex());
    return b ? b->getId() : BUILTIN_TYPE::NO_BUILTIN;
}

bool ATOM::isBuiltinOutputVar(const TERM &t) const {
    const unsigned n = getArity();
    const TERM *a = args();
    // Only the first occurrence counts: in +(X,Y,X) the variable X is found at position 0 and is
    // judged as an input.
    unsigned k = 0;
    while (k < n && (a[k] != t) != 0) ++k;
    if (k == n) return false;
    const BUILTIN_TYPE *b = BUILTIN_TYPE::find(getIndex());
    if (!b) return false;
    // Zero lets every position be an output. A positive d makes the first d positions inputs; a
    // negative one leaves only the last -d as outputs. With three arguments, both d = 2 and d = -1
    // leave just position 2.
    const int d = b->getNeedToBeBound();
    if (d == 0) return true;
    if (d > 0) return int64_t(k) >= d;
    // The signed 64-bit casts matter: in unsigned arithmetic a negative sum would wrap to a huge
    // number.
    return int64_t(k) >= int64_t(n) + d;
}

// ---------------------------------------------------------------- comparisons

bool EQUALITY_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    bool same = sameValue(literal, s, ok);
    return ok && same;
}

bool INEQUALITY_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    bool same = sameValue(literal, s, ok);
    // `ok` is essential here: a malformed literal gives `same` false, which alone would make the
    // inequality hold.
    return ok && !same;
}

bool LESS_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    int c = compareArgs(literal, s, ok);
    return ok && c < 0;
}

bool GREATER_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    int c = compareArgs(literal, s, ok);
    return ok && c > 0;
}

bool LESS_OR_EQ_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    int c = compareArgs(literal, s, ok);
    // A malformed literal gives c = 0, which would pass this test without `ok`.
    return ok && c <= 0;
}

bool GREATER_OR_EQ_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    bool ok;
    int c = compareArgs(literal, s, ok);
    return ok && c >= 0;
}

// ---------------------------------------------------------------- arithmetic

bool PREC_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith2(
        literal, s,
        [](int64_t x, int64_t &r) {
            // Zero has no predecessor among the naturals, so #prec(0,Y) is false; #prec(5,Y) gives
            // Y = 4.
            if (x == 0) return false;
            r = x - 1;
            return true;
        },
        [](int64_t x, int64_t y) { return x == y + 1; });
}

bool SUCC_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith2(
        literal, s,
        [](int64_t x, int64_t &r) {
            // Checked before adding: with MaxInteger 10, #succ(10,Y) binds nothing. When no limit
            // is set, the bound of the integer type still applies below.
            if (maxIntegerSet() && x >= MaxInteger) return false;
            r = x + 1;
            return r <= INT_LIMIT;
        },
        [](int64_t x, int64_t y) { return x + 1 == y; });
}

bool MOD_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith3(
        literal, s,
        [](int64_t x, int64_t y, int64_t &r) {
            // A zero divisor makes the literal false instead of reaching the remainder operation,
            // and the test below guards against it too.
            if (y == 0) return false;
            r = x % y;
            return true;
        },
        [](int64_t x, int64_t y, int64_t z) { return y != 0 && x % y == z; });
}

bool ADD_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith3(
        literal, s,
        [](int64_t x, int64_t y, int64_t &r) {
            r = x + y;
            if (r > INT_LIMIT) return false;
            // With MaxInteger 10, 6 + 5 produces no value for an unbound Z. The limit belongs to
            // computing; a bound Z is compared with the plain sum.
            return !(maxIntegerSet() && r > MaxInteger);
        },
        [](int64_t x, int64_t y, int64_t z) { return x + y == z; });
}

bool MULT_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    // Both factors are below 2^31, so the 64-bit product is exact.
    return arith3(
        literal, s,
        [](int64_t x, int64_t y, int64_t &r) {
            r = x * y;
            // Applies even when MaxInteger is unset or larger, so the lower of the two limits
            // decides.
            if (r > MULT_LIMIT) return false;
            return !(maxIntegerSet() && r > MaxInteger);
        },
        [](int64_t x, int64_t y, int64_t z) { return x * y == z; });
}

bool SUBT_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith3(
        literal, s,
        [](int64_t x, int64_t y, int64_t &r) {
            r = x - y;
            // Differences below zero are not naturals: 3 - 5 is false, while 5 - 5 gives 0.
            return r >= 0;
        },
        [](int64_t x, int64_t y, int64_t z) { return x - y == z; });
}

bool DIV_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    return arith3(
        literal, s,
        [](int64_t x, int64_t y, int64_t &r) {
            if (y == 0) return false;
            // Division drops the remainder, so /(7,2,Z) gives 3 and the literal with Z = 3 tests
            // true.
            r = x / y;
            return true;
        },
        [](int64_t x, int64_t y, int64_t z) { return y != 0 && x / y == z; });
}

// ---------------------------------------------------------------- #int

bool INT_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s, int &counter) const {
    // The caller keeps `counter` between calls and starts it at 0. To get the next value it must
    // also unbind the variable again, or the entry written last time is taken as a bound argument
    // and the call fails.
    const ATOM &a = literal.getAtom();
    if (a.getArity() != 1) return false;
    const TERM &arg = a.args()[0];
    const TERM &x = valueOf(arg, s);
    if (x.type != TERM_NULLCONST) {
        // A bound argument must lie in the range an unbound one runs
        // through: nothing else checked a value an assignment computed.
        if (x.type != TERM_INTEGER || counter != 0) return false;
        if (x.getInt() < 0 || (maxIntegerSet() && x.getInt() > MaxInteger)) return false;
        // A bound argument succeeds once; the non-zero counter makes a repeated call fail and so
        // ends the enumeration.
        counter = 1;
        return true;
    }
    // A negative counter marks an enumeration that has passed the largest
    // integer; it can never come back to 0 by overflow.
    if (arg.type != TERM_VARIABLE || counter < 0 || !maxIntegerSet() || counter > MaxInteger) return false;
    // With MaxInteger 2, successive calls bind 0, 1 and 2, and the fourth returns false.
    s[arg.value] = TERM(counter, 0);
    counter = counter == INT32_MAX ? -1 : counter + 1;
    return true;
}

// ---------------------------------------------------------------- function terms

void COMPLEX_TERM_BUILTIN::extractFunctionArgs(std::string_view text, std::vector<std::string_view> &out,
                                               char open, char close) {
    // The parts are views into the caller's text and live no longer than it does. Both overloads
    // append to `out` without clearing it.
    splitArgs(text, open, close, [&](size_t b, size_t n) { out.push_back(text.substr(b, n)); });
}

void COMPLEX_TERM_BUILTIN::extractFunctionArgs(std::string text, std::vector<std::string> &out, char open,
                                               char close) {
    // This overload owns its text as a parameter, so the parts are copied out before it
    // disappears.
    splitArgs(text, open, close, [&](size_t b, size_t n) { out.emplace_back(text, b, n); });
}

bool FUN_PACK_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    const ATOM &a = literal.getAtom();
    const unsigned n = a.getArity();
    // The smallest form has a functor, one argument and the result.
    if (n < 3) return false;
    const TERM *arg = a.args();
    // The functor has to be a constant in the literal itself; it is not looked up in the
    // substitution.
    if (arg[0].type != TERM_STRING) return false;

    // One buffer for every call: packing allocates only when a new name is
    // interned.
    static std::string text;
    // Starting with assign discards the text of the previous call. The shared buffer also means
    // that calls must not overlap.
    text.assign(TERM::Strings.getItem(arg[0].value).str());
    text += '(';
    // Stops before the last argument, which is the result: with f, a, 3 and T the text becomes
    // f(a,3).
    for (unsigned i = 1; i + 1 < n; ++i) {
        if (i > 1) text += ',';
        ValueText v(valueOf(arg[i], s));
        text.append(v.text);
    }
    text += ')';

    const TERM &out = arg[n - 1];
    const TERM &bound = valueOf(out, s);
    if (bound.type != TERM_NULLCONST) {
        // A bound T is tested, never overwritten.
        return bound.type == TERM_STRING && TERM::Strings.getItem(bound.value).str() == text;
    }
    if (out.type != TERM_VARIABLE) return false;
    // Interns the text as a string constant, so the packed term is from now on an ordinary string.
    s[out.value] = TERM(std::string_view(text));
    return true;
}

bool FUN_UNPACK_BUILTIN::evaluate(const TLITERAL<ATOM> &literal, TERM *s) const {
    const ATOM &a = literal.getAtom();
    const unsigned n = a.getArity();
    if (n < 3) return false;
    const TERM *arg = a.args();
    const TERM &packed = valueOf(arg[0], s);
    if (packed.type != TERM_STRING || arg[1].type != TERM_STRING) return false;

    // Names live in a deque, so the views stay valid while new parts are
    // interned below.
    std::string_view text = TERM::Strings.getItem(packed.value).str();
    std::string_view functor = TERM::Strings.getItem(arg[1].value).str();
    // The length test comes first so that the index is valid. The bracket must follow at once:
    // functor `f` matches f(a) but not fg(a).
    if (text.size() <= functor.size() || text.compare(0, functor.size(), functor) != 0 ||
        text[functor.size()] != '(')
        return false;

    // Reused to save allocations; its views belong to the current call only, hence the clear
    // before each use.
    static std::vector<std::string_view> parts;
    parts.clear();
    extractFunctionArgs(text, parts, '(', ')');
    // The number of parts must match exactly, and this is settled before any variable is bound.
    if (parts.size() != n - 2) return false;

    for (unsigned i = 0; i < n - 2; ++i) {
        const TERM &ai = arg[i + 2];
        std::string_view part = parts[i];
        // The entry is read afresh on each pass, so a variable that occurs twice is bound by its
        // first part and compared with the second: X, X matches f(a,a) but not f(a,b).
        if (ai.type == TERM_VARIABLE && s[ai.value].type == TERM_NULLCONST) {
            int v;
            // Unpacking f(a,3) binds the string a and the integer 3; digits too large for an
            // integer stay a string.
            s[ai.value] = parseNat(part, v) ? TERM(v, 0) : TERM(part);
        } else if (ValueText(valueOf(ai, s)).text != part) {
            // Variables bound by earlier passes keep their values on this exit, so the caller
            // cannot assume an unchanged substitution after false.
            return false;
        }
    }
    return true;
}
