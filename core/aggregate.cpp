/*
 * Turns the elements of an aggregate into a lower and an upper bound on its value, and compares
 * these bounds with the guards to tell whether the atom is already satisfied or already violated.
 * An atom starts out owning its function and the function its set; moveToHashes replaces both by
 * indexes into global tables, and getFunction and getSet hide which of the two states holds. The
 * free functions towards the end let code that sees just a declaration of the atom class copy,
 * compare, hash and print such atoms.
 */
#include "core/aggregate.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/aggregate_hooks.h"
#include "core/exit.h"

// The tables are heap objects bound to references, so no destructor runs for them at exit and
// other static objects may still reach them while being torn down.
std::unordered_map<AGGREGATESET, unsigned, AGGREGATESET_hasher> &AGGREGATEFUNCTION::h2iAggregateSetTable =
    *new std::unordered_map<AGGREGATESET, unsigned, AGGREGATESET_hasher>;
std::vector<const AGGREGATESET *> &AGGREGATEFUNCTION::i2hAggregateSetTable = *new std::vector<const AGGREGATESET *>;
std::unordered_map<uint64_t, unsigned> &AGGREGATEATOM::h2iAggregateFunctionTable =
    *new std::unordered_map<uint64_t, unsigned>;
std::vector<AGGREGATEFUNCTION *> &AGGREGATEATOM::i2hAggregateFunctionTable = *new std::vector<AGGREGATEFUNCTION *>;
unsigned AGGREGATEATOM::aggregateFunctionsCount = 0;

// Indexed by AGGREGATE_KIND, so the order of the names must follow the enum; a kind past the end
// is named by the empty string.
static const char *const kindNames[] = {"#any", "#avg", "#count", "#max", "#min", "#sum", "#times"};

const char *aggregateKindName(unsigned kind) { return kind < 7 ? kindNames[kind] : ""; }

// ---------------------------------------------------------------- sets

static bool elementLess(const AGGREGATESET::ELEMENT &a, const AGGREGATESET::ELEMENT &b) {
    int c = a.first != b.first;
    if (c) return c < 0;
    return a.second.getIndex() < b.second.getIndex();
}

bool AGGREGATESET::insert(const TERM &value, const GATOM &atom) {
    ELEMENT e(value, atom);
    // Elements arriving in order are appended without a search.
    if (elements.empty() || elementLess(elements.back(), e)) {
        elements.push_back(e);
        return true;
    }
    auto it = std::lower_bound(elements.begin(), elements.end(), e, elementLess);
    // Neither element sorts before the other, so e counts as a duplicate: the set stays as it was
    // and the caller gets false.
    if (it != elements.end() && !elementLess(e, *it)) return false;
    elements.insert(it, e);
    return true;
}

bool AGGREGATESET::operator==(const AGGREGATESET &o) const {
    if (elements.size() != o.elements.size()) return false;
    // Compares position by position, so the same elements stored in another order would make the
    // sets differ.
    for (size_t i = 0; i < elements.size(); ++i)
        if ((elements[i].first != o.elements[i].first) != 0 || elements[i].second != o.elements[i].second)
            return false;
    return true;
}

size_t AGGREGATESET_hasher::operator()(const AGGREGATESET &s) const {
    uint64_t h = 0x84222325cbf29ce4ULL;
    for (const auto &e : s.elements) {
        // Mixes in just what identifies an element, its atom index and the type and value of its
        // term, so that equal sets hash alike, as the interning table requires.
        h ^= (uint64_t(e.second.getIndex()) << 32) ^ (uint64_t(uint32_t(e.first.type)) << 29) ^ e.first.value;
        h *= 0x100000001b3ULL;
        h ^= h >> 31;
    }
    return size_t(h);
}

// ---------------------------------------------------------------- functions

AGGREGATEFUNCTION::AGGREGATEFUNCTION(unsigned k, const std::vector<TERM> &v, const CONJUNCTION &c)
    : vars(v), conj(c), set(new AGGREGATESET), kind(k) {}

// Copies an own set deeply, because the destructor deletes it. An interned function has a null set
// and hands on setIndex alone.
AGGREGATEFUNCTION::AGGREGATEFUNCTION(const AGGREGATEFUNCTION &o)
    : vars(o.vars), conj(o.conj), setIndex(o.setIndex), set(o.set ? new AGGREGATESET(*o.set) : nullptr),
      lowerBound(o.lowerBound), upperBound(o.upperBound), kind(o.kind) {}

// The caller owns the result, which is null for #any, #avg and unknown kinds.
AGGREGATEFUNCTION *AGGREGATEFUNCTION::create(unsigned kind, const std::vector<TERM> &vars, const CONJUNCTION &conj) {
    switch (kind) {
    case AGGR_COUNT: return new COUNTFUNCTION(kind, vars, conj);
    case AGGR_MAX: return new MAXFUNCTION(kind, vars, conj);
    case AGGR_MIN: return new MINFUNCTION(kind, vars, conj);
    case AGGR_SUM: return new SUMFUNCTION(kind, vars, conj);
    case AGGR_TIMES: return new TIMESFUNCTION(kind, vars, conj);
    default: return nullptr;
    }
}

AGGREGATEFUNCTION *AGGREGATEFUNCTION::newAggregateFunction(const TERM *substitution) const {
    AGGREGATEFUNCTION *f = clone();
    // Only the first literal is instantiated and kept, as a positive one; an empty conjunction
    // stays as cloned.
    if (!conj.empty()) {
        CONJUNCTION c;
        c.add(LITERAL(ATOM(conj[0].atom, substitution), false));
        f->conj = std::move(c);
    }
    return f;
}

const AGGREGATESET &AGGREGATEFUNCTION::getSet() const {
    // setIndex has a meaning only once the own set is gone, so the own set has to be asked first.
    if (set) return *set;
    return *i2hAggregateSetTable[setIndex];
}

void AGGREGATEFUNCTION::notAnInteger() const {
    // Flushes the regular output first so that it appears ahead of the error message.
    std::cout.flush();
    std::cerr << "Error: free variables inside the " << getName()
              << " aggregate must only be instantiated with integer values." << std::endl;
    PlainExit(1);
}

bool MAXFUNCTION::isUndefinedOnEmptySet() const {
    // initBounds sets both bounds to INT_MIN, so this also asks that no element has moved them
    // since.
    return getSet().empty() && lowerBound == INT_MIN && upperBound == INT_MIN;
}

bool MINFUNCTION::isUndefinedOnEmptySet() const {
    return getSet().empty() && lowerBound == INT_MIN && upperBound == INT_MIN;
}

int64_t TIMESFUNCTION::multiply(int64_t a, int64_t b) {
    // Zero is handled first: it wins even over a saturated factor, and b must not be 0 in the
    // division below.
    if (a == 0 || b == 0) return 0;
    // Divides instead of multiplying, since a * b could overflow before it is tested. With b = 4,
    // an a above 2^60 saturates, while a = 2^60 gives exactly 2^62, which is SATURATED too.
    if (a >= SATURATED || b >= SATURATED || a > SATURATED / b) return SATURATED;
    return a * b;
}

// Enters an undecided element. A positive value raises the largest possible product, a zero is
// just counted: after initBounds the values 2, 0 and 3 give upperBound 6 and undefinedZeros 1.
void TIMESFUNCTION::updateBounds(const TERM &v) {
    verifyIsInt(v);
    if (v.getInt() > 0)
        upperBound = multiply(upperBound, v.getInt());
    else if (v.getInt() == 0)
        ++undefinedZeros;
}

// Settles an element entered before. With 2, 0 and 3 undecided the bounds are 0 and 6; 2 becoming
// true sets product to 2, 0 becoming false lifts lowerBound to 2, and 3 becoming true makes it 6,
// where the bounds meet.
void TIMESFUNCTION::updateBounds(const TERM &v, bool becameTrue) {
    verifyIsInt(v);
    // A true zero has fixed the result at 0, and no later element can change it.
    if (lowerBound == 0 && upperBound == 0 && product == 0) return;
    int64_t x = v.getInt();
    if (becameTrue) {
        if (x == 0 && undefinedZeros) --undefinedZeros;
        // While lowerBound is 0 the true factors gather in product; once it has taken over that
        // product, it is multiplied directly.
        if (lowerBound != 0)
            lowerBound = multiply(lowerBound, x);
        else
            product = multiply(product, x);
        if (product == 0) upperBound = 0;
    } else if (x != 0) {
        // Takes the factor of a false element out again, so 6 without 3 becomes 2. A saturated
        // bound no longer holds its exact factors and is not divided.
        if (upperBound < SATURATED) upperBound /= x;
    } else {
        if (undefinedZeros) --undefinedZeros;
        // Another undefined zero can still make the product 0.
        if (undefinedZeros == 0) lowerBound = product;
    }
}

void TIMESFUNCTION::finishBounds() {
    // Saved now because later calls may go on multiplying product.
    certainProduct = product;
    // With no undecided zero the product of the true elements is a real lower bound; otherwise
    // lowerBound keeps the 0 from initBounds.
    if (undefinedZeros == 0) lowerBound = product;
    if (product == 0) upperBound = 0;
}

std::ostream &operator<<(std::ostream &out, const AGGREGATEFUNCTION &f) {
    out << f.getName();
    const AGGREGATESET &s = f.getSet();
    // An empty set falls back to the symbolic form, the variables and the first literal.
    if (!s.empty()) {
        out << '{';
        for (size_t i = 0; i < s.size(); ++i) {
            if (i) out << ',';
            out << '<' << s[i].first << ':' << s[i].second.getAtom() << '>';
        }
        out << '}';
    } else {
        out << '{';
        print_list(out, f.vars, ",");
        out << " : ";
        if (!f.conj.empty()) out << f.conj[0].atom;
        out << '}';
    }
    return out;
}

// ---------------------------------------------------------------- atoms

AGGREGATEATOM::AGGREGATEATOM(const AGGREGATEATOM &o)
    : function(o.function ? o.function->clone() : nullptr), functionIndex(o.functionIndex),
      lowerGuard(o.lowerGuard), lowerInclusive(o.lowerInclusive), upperGuard(o.upperGuard),
      upperInclusive(o.upperInclusive), assignment(o.assignment) {}

// Replaces a variable by its value in s, indexed by the variable's number; one still unbound there
// is returned unchanged. s must not be null when t is a variable.
static TERM bound(const TERM &t, const TERM *s) {
    if (t.type == TERM_VARIABLE && s[t.value].type != TERM_NULLCONST) return s[t.value];
    return t;
}

AGGREGATEATOM::AGGREGATEATOM(const AGGREGATEATOM &o, const TERM *s)
    : function(o.getFunction().newAggregateFunction(s)), functionIndex(0), lowerGuard(bound(o.lowerGuard, s)),
      lowerInclusive(true), upperGuard(bound(o.upperGuard, s)), upperInclusive(true), assignment(o.assignment) {
    // Integers allow a strict guard to be written as an inclusive one: 3 < F becomes 4 <= F, and F
    // < 7 becomes F <= 6.
    if (!o.lowerInclusive && lowerGuard.type == TERM_INTEGER) lowerGuard = TERM(lowerGuard.getInt() + 1, 0);
    if (!o.upperInclusive && upperGuard.type == TERM_INTEGER) upperGuard = TERM(upperGuard.getInt() - 1, 0);
}

const AGGREGATEFUNCTION &AGGREGATEATOM::getFunction() const {
    return function ? *function : *i2hAggregateFunctionTable[functionIndex];
}

AGGREGATEFUNCTION &AGGREGATEATOM::getFunction() {
    return function ? *function : *i2hAggregateFunctionTable[functionIndex];
}

static int64_t guardValue(const TERM &t, const TERM *s) {
    // Without a substitution the guard must already be an integer.
    TERM v = s ? bound(t, s) : t;
    return v.getInt();
}

bool AGGREGATEATOM::isSatisfied() const { return isSatisfied(nullptr); }

bool AGGREGATEATOM::isSatisfied(const TERM *s) const {
    const AGGREGATEFUNCTION &f = getFunction();
    int64_t lg = guardValue(lowerGuard, s), ug = upperGuardLimit(guardValue(upperGuard, s));
    int64_t L = f.lowerBound, U = f.upperBound;
    // True only if the whole range from L to U fits the guards, so undecided elements cannot
    // matter. For 2 <= F < 6, the bounds 3 and 5 satisfy the atom, but 3 and 6 do not yet.
    return (lg < L || (lowerInclusive && lg == L)) && (U < ug || (upperInclusive && U == ug));
}

bool AGGREGATEATOM::isViolated(const TERM *s) const {
    const AGGREGATEFUNCTION &f = getFunction();
    // Strict guards are tightened by one in 64 bits, so even INT_MAX + 1 does not wrap.
    int64_t lo = guardValue(lowerGuard, s) + (lowerInclusive ? 0 : 1);
    int64_t hi = upperGuardLimit(guardValue(upperGuard, s)) - (upperInclusive ? 0 : 1);
    // Violated if no value can fit: the guards exclude each other, as in 3 < F < 4 with lo 4 and
    // hi 3, or the bounds lie wholly outside them. An atom may be neither satisfied nor violated
    // while elements are undecided.
    return hi < lo || f.upperBound < lo || hi < f.lowerBound;
}

void AGGREGATEATOM::moveToHashes() {
    AGGREGATEFUNCTION &f = getFunction();
    // The set goes first because the function's key below contains setIndex. On an atom that is
    // already interned both steps are skipped.
    if (f.set) {
        auto it = AGGREGATEFUNCTION::h2iAggregateSetTable.find(*f.set);
        if (it != AGGREGATEFUNCTION::h2iAggregateSetTable.end()) {
            f.setIndex = it->second;
        } else {
            unsigned index = unsigned(AGGREGATEFUNCTION::i2hAggregateSetTable.size());
            auto ins = AGGREGATEFUNCTION::h2iAggregateSetTable.emplace(*f.set, index).first;
            // The address of a key in an unordered_map survives rehashing, so the table of
            // pointers can refer to it for good.
            AGGREGATEFUNCTION::i2hAggregateSetTable.push_back(&ins->first);
            f.setIndex = index;
        }
        delete f.set;
        f.set = nullptr;
    }
    if (function) {
        // Kind in the upper 32 bits, set index in the lower ones.
        uint64_t key = (uint64_t(function->kind) << 32) | function->setIndex;
        auto it = h2iAggregateFunctionTable.find(key);
        if (it != h2iAggregateFunctionTable.end()) {
            functionIndex = it->second;
        } else {
            functionIndex = unsigned(i2hAggregateFunctionTable.size());
            h2iAggregateFunctionTable.emplace(key, functionIndex);
            // The table keeps a clone of its own, since this atom's function is deleted next. Its
            // set is already null here, so no elements are copied.
            i2hAggregateFunctionTable.push_back(function->clone());
            ++aggregateFunctionsCount;
        }
        delete function;
        function = nullptr;
    }
}

// ---------------------------------------------------------------- what atoms need

AGGREGATEATOM *aggregateAtomCopy(const AGGREGATEATOM &a) { return new AGGREGATEATOM(a); }
AGGREGATEATOM *aggregateAtomInstance(const AGGREGATEATOM &a, const TERM *s) { return new AGGREGATEATOM(a, s); }
void aggregateAtomDelete(AGGREGATEATOM *a) { delete a; }

// Three-way: every step compares one key of each side, so the order is
// lexicographic over those keys.
int aggregateAtomCompare(const AGGREGATEATOM &a, const AGGREGATEATOM &b) {
    if (a.lowerInclusive != b.lowerInclusive) return a.lowerInclusive ? 1 : -1;
    if (int c = a.lowerGuard != b.lowerGuard) return c;
    if (a.upperInclusive != b.upperInclusive) return a.upperInclusive ? 1 : -1;
    if (int c = a.upperGuard != b.upperGuard) return c;
    if (a.assignment != b.assignment) return a.assignment ? 1 : -1;
    const AGGREGATEFUNCTION &fa = a.getFunction(), &fb = b.getFunction();
    // Past this test both conjunctions are empty or both are not, so conj[0] can be read on either
    // side.
    if (fa.conj.empty() != fb.conj.empty()) return fa.conj.empty() ? -1 : 1;
    if (!fa.conj.empty()) {
        if (int c = compare(fa.vars.data(), unsigned(fa.vars.size()), fb.vars.data(), unsigned(fb.vars.size())))
            return c;
        if (int c = fa.conj[0].atom != fb.conj[0].atom) return c;
    }
    // An owned function without a set yields null instead of calling getSet, whose setIndex would
    // not be meaningful yet.
    const AGGREGATESET *sa = fa.set ? fa.set : (a.function ? nullptr : &fa.getSet());
    const AGGREGATESET *sb = fb.set ? fb.set : (b.function ? nullptr : &fb.getSet());
    if ((sa != nullptr) != (sb != nullptr)) return sa ? 1 : -1;
    if (sa) {
        if (sa->size() != sb->size()) return sa->size() < sb->size() ? -1 : 1;
        for (size_t i = 0; i < sa->size(); ++i) {
            if (int c = (*sa)[i].first != (*sb)[i].first) return c;
            unsigned ia = (*sa)[i].second.getIndex(), ib = (*sb)[i].second.getIndex();
            if (ia != ib) return ia < ib ? 1 : -1;
        }
    }
    if (fa.lowerBound != fb.lowerBound) return fa.lowerBound < fb.lowerBound ? -1 : 1;
    if (fa.kind != fb.kind) return fa.kind < fb.kind ? -1 : 1;
    return 0;
}

uint32_t aggregateAtomHash(const AGGREGATEATOM &a) {
    uint64_t h = (uint64_t(a.lowerGuard.type) << 40) ^ (uint64_t(a.lowerGuard.value) << 8) ^ a.lowerInclusive;
    h = h * 0x9e3779b97f4a7c15ULL ^ ((uint64_t(a.upperGuard.type) << 40) ^ (uint64_t(a.upperGuard.value) << 8) ^
                                     (a.upperInclusive ? 2 : 0) ^ (a.assignment ? 4 : 0));
    const AGGREGATEFUNCTION &f = a.getFunction();
    h = h * 0x9e3779b97f4a7c15ULL ^ f.kind;
    // Hashes the elements rather than setIndex, so owned and interned sets with the same content
    // contribute the same value. Variables and conjunction are left out; atoms differing only
    // there collide and are told apart by the comparison.
    if (f.set || !a.function) h ^= AGGREGATESET_hasher()(f.getSet());
    h ^= h >> 29;
    return uint32_t(h ^ (h >> 32));
}

static void printGuard(std::ostream &out, const TERM &t) {
    if (t.type == TERM_VARIABLE)
        out << t;
    else if (t.type == TERM_INTEGER)
        out << t.getInt();
}

void aggregateAtomPrint(std::ostream &out, const AGGREGATEATOM &a) {
    printGuard(out, a.lowerGuard);
    out << (a.lowerInclusive ? " <= " : " < ");
    out << a.getFunction();
    out << (a.upperInclusive ? " <= " : " < ");
    printGuard(out, a.upperGuard);
}

bool aggregateAtomIsGround(const AGGREGATEATOM &a) {
    // Neither guard may be a variable. The null test on set comes before getSet, so an owned
    // function without a set never looks up the table.
    return a.lowerGuard.type != TERM_VARIABLE && a.upperGuard.type != TERM_VARIABLE &&
           (a.isInterned() || a.getFunction().set == nullptr || !a.getFunction().getSet().empty() ||
            a.getFunction().conj.empty() || a.getFunction().conj[0].atom.isGround());
}

unsigned aggregateInnerPredicate(const AGGREGATEATOM &a) {
    const AGGREGATEFUNCTION &f = a.getFunction();
    if (f.conj.empty()) return ATOM::NO_PREDICATE;
    const ATOM &first = f.conj[0].atom;
    // Descends through nested aggregates until an ordinary atom or an empty conjunction is
    // reached.
    if (first.isAggregate()) return aggregateInnerPredicate(first.getAggregate());
    return first.getIndex();
}

unsigned aggregateGroundSetSize(const AGGREGATEATOM &a) { return unsigned(a.getFunction().getSet().size()); }
unsigned aggregateGroundSetAtom(const AGGREGATEATOM &a, unsigned i) {
    return a.getFunction().getSet()[i].second.getIndex();
}
