// Literals, conjunctions, disjunctions, rules, constraints and programs.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "core/atom.h"

// An atom with its sign. Both members are public, but a literal standing in a conjunction must
// keep its sign in step with the part of the body it stands in.
template <class A>
class TLITERAL {
public:
    TLITERAL() : atom(), negative(false) {}
    TLITERAL(const A &a, bool neg) : atom(a), negative(neg) {}
    TLITERAL(A &&a, bool neg) : atom(std::move(a)), negative(neg) {}
    TLITERAL(const TLITERAL &) = default;
    TLITERAL(TLITERAL &&) noexcept = default;
    TLITERAL &operator=(const TLITERAL &) = default;
    TLITERAL &operator=(TLITERAL &&) noexcept = default;

    const A &getAtom() const { return atom; }
    A &getAtom() { return atom; }
    bool isNegative() const { return negative; }
    void setNegative(bool n) { negative = n; }

    // The signs are compared first, so literals of opposite sign differ without a look at their
    // atoms.
    bool operator==(const TLITERAL &o) const { return negative == o.negative && atom == o.atom; }
    bool operator!=(const TLITERAL &o) const { return !(*this == o); }

    A atom;
    bool negative;
};

typedef TLITERAL<ATOM> LITERAL;
typedef TLITERAL<GATOM> GLITERAL;

template <class A>
std::ostream &operator<<(std::ostream &out, const TLITERAL<A> &l) {
    if (l.negative) out << "not ";
    return out << l.atom;
}

// A rule body: positive literals first, each group in the order added.
template <class L>
class TCONJUNCTION {
public:
    typedef typename std::vector<L>::iterator iterator;
    typedef typename std::vector<L>::const_iterator const_iterator;

    TCONJUNCTION() = default;
    // Copying counts the boundary afresh from the signs found, whereas moving takes over the
    // stored number.
    TCONJUNCTION(const TCONJUNCTION &o) : lits(o.lits) { recomputeFirstNegative(); }
    // The source's vector is left empty, so its boundary must go back to 0; otherwise a later add
    // to it would insert past the end.
    TCONJUNCTION(TCONJUNCTION &&o) noexcept : lits(std::move(o.lits)), firstNeg(o.firstNeg) { o.firstNeg = 0; }
    TCONJUNCTION &operator=(const TCONJUNCTION &o) {
        if (this != &o) {
            lits = o.lits;
            recomputeFirstNegative();
        }
        return *this;
    }
    TCONJUNCTION &operator=(TCONJUNCTION &&o) noexcept {
        lits = std::move(o.lits);
        firstNeg = o.firstNeg;
        o.firstNeg = 0;
        return *this;
    }

    // A negative literal goes to the end, a positive one to the boundary: adding d to a, b, not c
    // gives a, b, d, not c and moves firstNeg from 2 to 3. The negatives are shifted for each
    // positive added after them.
    void add(const L &l) {
        if (l.negative) {
            lits.push_back(l);
        } else {
            lits.insert(lits.begin() + firstNeg, l);
            ++firstNeg;
        }
    }
    void add(L &&l) {
        if (l.negative) {
            lits.push_back(std::move(l));
        } else {
            lits.insert(lits.begin() + firstNeg, std::move(l));
            ++firstNeg;
        }
    }
    // Adds unless an equal literal already stands in its own part.
    bool addUnique(const L &l) {
        // findPos looks only at literals of the same sign, so a and not a can both be in the body.
        // The search is linear.
        if (findPos(l) != lits.size()) return false;
        add(l);
        return true;
    }
    // Position of the first equal literal in its own part; size() when none.
    size_t findPos(const L &l) const {
        // The half-open range [b, e) is the part for the sign of l: [0, firstNeg) for positives,
        // [firstNeg, size()) for negatives.
        size_t b = l.negative ? firstNeg : 0, e = l.negative ? lits.size() : firstNeg;
        for (size_t i = b; i < e; ++i)
            if (lits[i] == l) return i;
        return lits.size();
    }
    // Gives end() when there is no equal literal, which must be tested before the result is passed
    // to remove.
    const_iterator find(const L &l) const { return lits.begin() + findPos(l); }
    iterator find(const L &l) { return lits.begin() + findPos(l); }
    iterator remove(iterator pos) {
        // The index is taken before erase, which invalidates pos. With firstNeg at 2, erasing
        // index 1 lowers it to 1, while erasing index 2, the first negative, leaves it at 2.
        size_t i = size_t(pos - lits.begin());
        iterator next = lits.erase(pos);
        if (firstNeg > i) --firstNeg;
        return next;
    }
    void remove(size_t i) { remove(lits.begin() + i); }
    void clear() {
        lits.clear();
        firstNeg = 0;
    }
    void reserve(size_t n) { lits.reserve(n); }

    size_t size() const { return lits.size(); }
    bool empty() const { return lits.empty(); }
    size_t firstNegative() const { return firstNeg; }
    bool hasNegative() const { return firstNeg < lits.size(); }
    const L &operator[](size_t i) const { return lits[i]; }
    // Changing a sign through this reference does not update firstNeg. The caller must keep the
    // positives in front and then call recomputeFirstNegative.
    L &operator[](size_t i) { return lits[i]; }

    iterator begin() { return lits.begin(); }
    iterator end() { return lits.end(); }
    const_iterator begin() const { return lits.begin(); }
    const_iterator end() const { return lits.end(); }
    const_iterator pos_begin() const { return lits.begin(); }
    const_iterator pos_end() const { return lits.begin() + firstNeg; }
    const_iterator neg_begin() const { return lits.begin() + firstNeg; }
    const_iterator neg_end() const { return lits.end(); }

    const std::vector<L> &literals() const { return lits; }

    // Counts the leading positives and stops at the first negative; it reorders nothing. For a,
    // not b, c the result is 1, so the positives must already stand together.
    void recomputeFirstNegative() {
        firstNeg = 0;
        while (firstNeg < lits.size() && !lits[firstNeg].negative) ++firstNeg;
    }

private:
    std::vector<L> lits;
    // The number of positive literals, and so the index of the first negative one; equal to size()
    // when there is none. Each change to lits has to keep it right, as the positive and negative
    // ranges are cut here.
    size_t firstNeg = 0;
};

typedef TCONJUNCTION<LITERAL> CONJUNCTION;
typedef TCONJUNCTION<GLITERAL> GCONJUNCTION;

template <class L>
std::ostream &operator<<(std::ostream &out, const TCONJUNCTION<L> &c) {
    for (size_t i = 0; i < c.size(); ++i) {
        if (i) out << ", ";
        out << c[i];
    }
    return out;
}

// Head atoms in the order added. Equal atoms are not merged, and removing one shifts the later
// ones down.
template <class A>
class TDISJUNCTION {
public:
    typedef typename std::vector<A>::iterator iterator;
    typedef typename std::vector<A>::const_iterator const_iterator;

    void add(const A &a) { atoms.push_back(a); }
    void add(A &&a) { atoms.push_back(std::move(a)); }
    void remove(size_t i) { atoms.erase(atoms.begin() + i); }
    size_t size() const { return atoms.size(); }
    bool empty() const { return atoms.empty(); }
    const A &operator[](size_t i) const { return atoms[i]; }
    A &operator[](size_t i) { return atoms[i]; }
    iterator begin() { return atoms.begin(); }
    iterator end() { return atoms.end(); }
    const_iterator begin() const { return atoms.begin(); }
    const_iterator end() const { return atoms.end(); }
    void reserve(size_t n) { atoms.reserve(n); }

    std::vector<A> atoms;
};

typedef TDISJUNCTION<ATOM> DISJUNCTION;

// A non-ground rule: an owned head (null: no head atoms) and an owned body
// (null: a fact). Copies are deep.
template <class A, class L>
class TRULE {
public:
    typedef TDISJUNCTION<A> HEAD;
    typedef TCONJUNCTION<L> BODY;

    TRULE() = default;
    TRULE(const HEAD *h, const BODY *b) { init(h, b); }
    TRULE(const TRULE &o) { init(o.head, o.body); }
    // The source's pointers are cleared so that its destructor does not delete the parts that now
    // belong here.
    TRULE(TRULE &&o) noexcept : head(o.head), body(o.body) { o.head = nullptr, o.body = nullptr; }
    ~TRULE() { erase(); }
    TRULE &operator=(const TRULE &o) {
        // Without this test a self-assignment would erase the head and body before copying them.
        if (this != &o) {
            erase();
            init(o.head, o.body);
        }
        return *this;
    }
    TRULE &operator=(TRULE &&o) noexcept {
        if (this != &o) {
            erase();
            head = o.head;
            body = o.body;
            o.head = nullptr;
            o.body = nullptr;
        }
        return *this;
    }

    // Overwrites both pointers without deleting what they held, so it is for a rule that is new or
    // has just been erased. Null arguments stay null.
    void init(const HEAD *h, const BODY *b) {
        head = h ? new HEAD(*h) : nullptr;
        body = b ? new BODY(*b) : nullptr;
    }
    // Clearing the pointers after the deletes lets the rule be filled again or destroyed without a
    // second delete.
    void erase() {
        delete head;
        delete body;
        head = nullptr;
        body = nullptr;
    }

    const HEAD *getHead() const { return head; }
    HEAD *getHead() { return head; }
    const BODY *getBody() const { return body; }
    BODY *getBody() { return body; }
    // A null head and a head with no atoms both count as no head. The body is judged differently:
    // an empty but existing body still makes hasBody true and isFact false.
    bool hasHead() const { return head && !head->empty(); }
    bool hasBody() const { return body != nullptr; }
    bool isFact() const { return body == nullptr; }
    bool isDisjunctive() const { return head && head->size() > 1; }
    // Takes ownership.
    void setHead(HEAD *h) {
        // The old head is deleted here, so pointers to it end with this call. The new one must
        // come from new or be null, because the rule will delete it.
        delete head;
        head = h;
    }
    // As for the head; passing null turns the rule into a fact.
    void setBody(BODY *b) {
        delete body;
        body = b;
    }

    HEAD *head = nullptr;
    BODY *body = nullptr;
};

typedef TRULE<ATOM, LITERAL> RULE;

template <class A, class L>
std::ostream &operator<<(std::ostream &out, const TRULE<A, L> &r) {
    if (r.head)
        for (size_t i = 0; i < r.head->size(); ++i) {
            if (i) out << " v ";
            out << (*r.head)[i];
        }
    if (r.body) out << " :- " << *r.body;
    return out << '.';
}

// A constraint is its own body: it inherits the conjunction, with its ordering and boundary, and
// adds one flag. This general form serves non-ground literals; ground ones use the specialisation
// further down.
template <class L>
class TCONSTRAINT : public TCONJUNCTION<L> {
public:
    TCONSTRAINT() = default;
    explicit TCONSTRAINT(const TCONJUNCTION<L> &b, bool system = false) : TCONJUNCTION<L>(b), systemAdded(system) {}
    explicit TCONSTRAINT(TCONJUNCTION<L> &&b, bool system = false)
        : TCONJUNCTION<L>(std::move(b)), systemAdded(system) {}
    TCONSTRAINT(const TCONSTRAINT &) = default;
    TCONSTRAINT(TCONSTRAINT &&) noexcept = default;
    TCONSTRAINT &operator=(const TCONSTRAINT &) = default;
    TCONSTRAINT &operator=(TCONSTRAINT &&) noexcept = default;

    // Returns this same object seen as a conjunction, not a copy, so changes made through the
    // other overload change the constraint.
    const TCONJUNCTION<L> &getBody() const { return *this; }
    TCONJUNCTION<L> &getBody() { return *this; }
    bool isSystemAdded() const { return systemAdded; }
    void setSystemAdded(bool s) { systemAdded = s; }

    // Travels with copies and moves, but does not appear in the printed form.
    bool systemAdded = false;
};

typedef TCONSTRAINT<LITERAL> CONSTRAINT;
typedef TCONSTRAINT<GLITERAL> GCONSTRAINT;

template <class L>
std::ostream &operator<<(std::ostream &out, const TCONSTRAINT<L> &c) {
    // The cast selects the conjunction's printer; without it this operator would call itself
    // without end.
    return out << ":- " << static_cast<const TCONJUNCTION<L> &>(c) << '.';
}

// Adds a weight and a level to the constraint. Both are terms rather than numbers, as they can be
// variables before grounding.
template <class L>
class TWEAKCONSTRAINT : public TCONSTRAINT<L> {
public:
    TWEAKCONSTRAINT() = default;
    TWEAKCONSTRAINT(const TCONJUNCTION<L> &b, const TERM &w, const TERM &l)
        : TCONSTRAINT<L>(b), weight(w), level(l) {}
    TWEAKCONSTRAINT(TCONJUNCTION<L> &&b, const TERM &w, const TERM &l)
        : TCONSTRAINT<L>(std::move(b)), weight(w), level(l) {}

    const TERM &getWeight() const { return weight; }
    const TERM &getLevel() const { return level; }
    void setWeight(const TERM &w) { weight = w; }
    void setLevel(const TERM &l) { level = l; }

    TERM weight;  // thousandths, or a variable
    TERM level;
};

// A ground constraint: its literals in one block (positive ones first), from
// the same arenas as ground rules; read-only once built.
template <>
class TCONSTRAINT<GLITERAL> {
public:
    TCONSTRAINT() = default;
    // The unnamed flag is accepted as in the general form but ignored, for a ground constraint
    // does not store whether it was system-added.
    explicit TCONSTRAINT(const TCONJUNCTION<GLITERAL> &b, bool = false) { assign(b.literals().data(), b.size()); }
    TCONSTRAINT(const TCONSTRAINT &o) { assign(o.lits, o.n); }
    // Takes over the block and leaves the source empty, with null storage and both counts at 0, so
    // its ranges are empty too.
    TCONSTRAINT(TCONSTRAINT &&o) noexcept : lits(o.lits), n(o.n), firstNeg(o.firstNeg) {
        o.lits = nullptr;
        o.n = o.firstNeg = 0;
    }
    TCONSTRAINT &operator=(const TCONSTRAINT &o) {
        // Allocates a new block even when the sizes match; the two constraints never share
        // literals after a copy.
        if (this != &o) assign(o.lits, o.n);
        return *this;
    }
    TCONSTRAINT &operator=(TCONSTRAINT &&o) noexcept {
        lits = o.lits;
        n = o.n;
        firstNeg = o.firstNeg;
        o.lits = nullptr;
        o.n = o.firstNeg = 0;
        return *this;
    }

    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const GLITERAL &operator[](size_t i) const { return lits[i]; }
    const GLITERAL *begin() const { return lits; }
    const GLITERAL *end() const { return lits + n; }
    const GLITERAL *pos_begin() const { return lits; }
    // The two ranges meet at firstNeg, so together they cover the literals once; either can be
    // empty.
    const GLITERAL *pos_end() const { return lits + firstNeg; }
    const GLITERAL *neg_begin() const { return lits + firstNeg; }
    const GLITERAL *neg_end() const { return lits + n; }
    size_t firstNegative() const { return firstNeg; }
    bool hasNegative() const { return firstNeg < n; }
    const GLITERAL *data() const { return lits; }

private:
    // Copies the literals, positive ones first, into fresh storage.
    void assign(const GLITERAL *from, size_t count);
    // Points into arena storage, which is why the class has no destructor and releases nothing.
    // Null when there are no literals.
    GLITERAL *lits = nullptr;
    uint32_t n = 0;
    uint32_t firstNeg = 0;
};

// Needed beside the general form because the ground constraint is no conjunction: the literals are
// copied from b into a block of their own, and no constructor takes over a moved body.
template <>
class TWEAKCONSTRAINT<GLITERAL> : public TCONSTRAINT<GLITERAL> {
public:
    TWEAKCONSTRAINT() = default;
    TWEAKCONSTRAINT(const TCONJUNCTION<GLITERAL> &b, const TERM &w, const TERM &l)
        : TCONSTRAINT<GLITERAL>(b), weight(w), level(l) {}
    const TERM &getWeight() const { return weight; }
    const TERM &getLevel() const { return level; }
    void setWeight(const TERM &w) { weight = w; }
    void setLevel(const TERM &l) { level = l; }

    TERM weight;
    TERM level;
};

// As plain functions these are preferred to the template printers, whose cast to TCONJUNCTION
// would not compile for the ground types.
std::ostream &operator<<(std::ostream &out, const TCONSTRAINT<GLITERAL> &c);
std::ostream &operator<<(std::ostream &out, const TWEAKCONSTRAINT<GLITERAL> &c);

typedef TWEAKCONSTRAINT<LITERAL> WEAKCONSTRAINT;
typedef TWEAKCONSTRAINT<GLITERAL> GWEAKCONSTRAINT;

// Weight and level as the weak constraint's printed form shows them.
std::ostream &printWeightLevel(std::ostream &out, const TERM &weight, const TERM &level);

template <class L>
std::ostream &operator<<(std::ostream &out, const TWEAKCONSTRAINT<L> &c) {
    // Cast to the conjunction, not to the constraint, whose printer would put a second prefix
    // before the literals.
    out << ":~ " << static_cast<const TCONJUNCTION<L> &>(c) << ". ";
    return printWeightLevel(out, c.weight, c.level);
}

// A ground rule: head atoms and body literals in one contiguous block.
// Blocks come from a process-wide arena, as all program data lives until
// the process ends.
class GRULE {
public:
    GRULE() = default;
    // Head atoms, then the body (positive literals are put first).
    GRULE(const GATOM *head, unsigned nHead, const GLITERAL *body, unsigned nBody, bool hasBody);
    GRULE(const std::vector<GATOM> &head, const GCONJUNCTION *body);
    GRULE(const GRULE &o) { copyFrom(o); }
    GRULE(GRULE &&o) noexcept { steal(o); }
    GRULE &operator=(const GRULE &o) {
        if (this != &o) copyFrom(o);
        return *this;
    }
    GRULE &operator=(GRULE &&o) noexcept {
        if (this != &o) steal(o);
        return *this;
    }

    unsigned headSize() const { return nHead; }
    // The sizes are kept as two counts, so the body's length is their sum and removing a positive
    // literal changes only nPos.
    unsigned bodySize() const { return nPos + nNeg; }
    unsigned posSize() const { return nPos; }
    unsigned negSize() const { return nNeg; }
    // Reads the flag, not the number of literals: a rule whose last literal has been removed still
    // has a body and does not become a fact.
    bool hasBody() const { return bodyFlag; }
    bool isFact() const { return !bodyFlag; }
    bool isDisjunctive() const { return nHead > 1; }

    const GATOM *head_begin() const { return headPtr(); }
    const GATOM *head_end() const { return headPtr() + nHead; }
    const GLITERAL *body_begin() const { return bodyPtr(); }
    const GLITERAL *body_end() const { return bodyPtr() + nPos + nNeg; }
    const GLITERAL *pos_begin() const { return bodyPtr(); }
    const GLITERAL *pos_end() const { return bodyPtr() + nPos; }
    const GLITERAL *neg_begin() const { return bodyPtr() + nPos; }
    const GLITERAL *neg_end() const { return bodyPtr() + nPos + nNeg; }
    const GATOM &getHeadAtom(unsigned i) const { return headPtr()[i]; }
    const GLITERAL &getBodyLiteral(unsigned i) const { return bodyPtr()[i]; }

    // Removes positive body literal i (the simplification of certain atoms).
    void removePositive(unsigned i);

    // A half-open view of the rule's own block, for range-based loops. It copies nothing, and it
    // keeps the bounds it was made with when the rule changes later.
    struct Range {
        const GATOM *b, *e;
        const GATOM *begin() const { return b; }
        const GATOM *end() const { return e; }
        size_t size() const { return size_t(e - b); }
    };
    struct LitRange {
        const GLITERAL *b, *e;
        const GLITERAL *begin() const { return b; }
        const GLITERAL *end() const { return e; }
        size_t size() const { return size_t(e - b); }
    };
    Range head() const { return {head_begin(), head_end()}; }
    LitRange body() const { return {body_begin(), body_end()}; }
    LitRange posBody() const { return {pos_begin(), pos_end()}; }
    LitRange negBody() const { return {neg_begin(), neg_end()}; }

private:
    void allocate(unsigned nh, unsigned nb);
    void copyFrom(const GRULE &o);
    // Only the pointer and the counts move, so no literal is copied. A block held before is not
    // released here, as it belongs to its arena; the source ends with no data and no atoms.
    void steal(GRULE &o) {
        data = o.data;
        nHead = o.nHead;
        nPos = o.nPos;
        nNeg = o.nNeg;
        bodyFlag = o.bodyFlag;
        o.data = nullptr;
        o.nHead = o.nPos = o.nNeg = 0;
    }
    GATOM *headPtr() const { return reinterpret_cast<GATOM *>(data); }
    // The literals begin right behind the head atoms: with two head atoms, 2 * sizeof(GATOM) bytes
    // into the block. A change to nHead alone would therefore make every body access read the
    // wrong place.
    GLITERAL *bodyPtr() const { return reinterpret_cast<GLITERAL *>(data + nHead * sizeof(GATOM)); }

    unsigned char *data = nullptr;
    uint32_t nHead = 0;
    uint32_t nPos = 0;
    uint32_t nNeg = 0;
    // Stored apart from the counts because an empty body and no body at all must be told apart.
    bool bodyFlag = false;
};

std::ostream &operator<<(std::ostream &out, const GRULE &r);

// The rules of one component; the program does not own them.
template <class R>
class TPROGRAM {
public:
    typedef typename std::vector<const R *>::const_iterator const_iterator;

    // Inserts at the split, behind the exit rules already there: with e1, e2 before r1 and split
    // 2, adding e3 gives e1, e2, e3, r1 and split 3. The recursive rules shift each time, which
    // assign avoids.
    void addExit(const R *r) {
        rules.insert(rules.begin() + split, r);
        ++split;
    }
    void addRecursive(const R *r) { rules.push_back(r); }
    void assign(std::vector<const R *> &&exitRules, const std::vector<const R *> &recursiveRules) {
        rules = std::move(exitRules);
        // Read between the two steps, when rules holds the exit rules alone; after the insertion
        // size() would count the recursive ones too.
        split = rules.size();
        rules.insert(rules.end(), recursiveRules.begin(), recursiveRules.end());
    }
    size_t size() const { return rules.size(); }
    bool empty() const { return rules.empty(); }
    const_iterator begin() const { return rules.begin(); }
    const_iterator end() const { return rules.end(); }
    const_iterator exit_begin() const { return rules.begin(); }
    const_iterator exit_end() const { return rules.begin() + split; }
    const_iterator rec_begin() const { return rules.begin() + split; }
    const_iterator rec_end() const { return rules.end(); }
    size_t getSplit() const { return split; }
    const R *operator[](size_t i) const { return rules[i]; }

    // Exit rules stand in [0, split), recursive ones from split on. Only pointers are held, so the
    // rules must outlive the program and must not move in memory while it is in use.
    std::vector<const R *> rules;
    size_t split = 0;
};

typedef TPROGRAM<RULE> PROGRAM;
typedef TPROGRAM<GRULE> GPROGRAM;
