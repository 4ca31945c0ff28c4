/*
 * Builds and prints ground rules and constraints. Their storage comes from RuleScratch while that
 * is set and from the general arena otherwise, and building them sorts the body so that positive
 * literals precede negative ones. The printers rely on that stored order and add only the
 * separators.
 */
#include "core/rules.h"

#include "core/arena.h"

// Integer weights are stored in thousandths and printed in whole units: 2500 comes out as 2. A
// weight or level that is neither an integer nor a variable leaves its side of the colon empty.
std::ostream &printWeightLevel(std::ostream &out, const TERM &weight, const TERM &level) {
    out << '[';
    if (weight.type == TERM_INTEGER)
        out << unsigned(weight.value) / 1000u;
    else if (weight.type == TERM_VARIABLE)
        out << weight;
    out << ':';
    if (level.type == TERM_INTEGER || level.type == TERM_VARIABLE) out << level;
    return out << ']';
}

void GRULE::allocate(unsigned nh, unsigned nb) {
    size_t bytes = nh * sizeof(GATOM) + nb * sizeof(GLITERAL);
    if (!bytes)
        data = nullptr;
    else if (RuleScratch)
        data = static_cast<unsigned char *>(RuleScratch->allocate(bytes));
    else
        data = static_cast<unsigned char *>(ArenaAllocate(bytes));
}

GRULE::GRULE(const GATOM *h, unsigned nh, const GLITERAL *b, unsigned nb, bool withBody) {
    // Set before bodyPtr is called, as the body's address is computed from nHead.
    nHead = nh;
    bodyFlag = withBody;
    allocate(nh, nb);
    GATOM *hp = headPtr();
    for (unsigned i = 0; i < nh; ++i) hp[i] = h[i];
    GLITERAL *bp = bodyPtr();
    unsigned k = 0;
    // Two passes keep the order within each group: not a, b, not c, d is stored as b, d, not a,
    // not c, with nPos 2 and nNeg 2.
    for (unsigned i = 0; i < nb; ++i)
        if (!b[i].negative) new (&bp[k++]) GLITERAL(b[i]);
    nPos = k;
    for (unsigned i = 0; i < nb; ++i)
        if (b[i].negative) new (&bp[k++]) GLITERAL(b[i]);
    nNeg = k - nPos;
}

// A null body makes a fact, while an empty conjunction makes a rule that has a body of no
// literals.
GRULE::GRULE(const std::vector<GATOM> &h, const GCONJUNCTION *b)
    : GRULE(h.data(), unsigned(h.size()), b ? b->literals().data() : nullptr, b ? unsigned(b->size()) : 0,
            b != nullptr) {}

void GRULE::copyFrom(const GRULE &o) {
    nHead = o.nHead;
    nPos = o.nPos;
    nNeg = o.nNeg;
    bodyFlag = o.bodyFlag;
    // Takes a new block of exactly the needed size; the one held before is left to its arena.
    allocate(nHead, nPos + nNeg);
    if (data) std::memcpy(data, o.data, nHead * sizeof(GATOM) + (nPos + nNeg) * sizeof(GLITERAL));
}

// Requires i < nPos. The negative literals move down one place too, so they still begin right
// after the positives; the last place in the block is left unused.
void GRULE::removePositive(unsigned i) {
    GLITERAL *b = bodyPtr();
    for (unsigned k = i + 1; k < nPos + nNeg; ++k) b[k - 1] = b[k];
    --nPos;
}

std::ostream &operator<<(std::ostream &out, const GRULE &r) {
    for (unsigned i = 0; i < r.headSize(); ++i) {
        if (i) out << " v ";
        out << r.getHeadAtom(i);
    }
    if (r.hasBody()) {
        out << " :- ";
        for (unsigned i = 0; i < r.bodySize(); ++i) {
            if (i) out << ", ";
            out << r.getBodyLiteral(i);
        }
    }
    return out << '.';
}

void TCONSTRAINT<GLITERAL>::assign(const GLITERAL *from, size_t count) {
    n = uint32_t(count);
    size_t bytes = count * sizeof(GLITERAL);
    if (!bytes)
        lits = nullptr;
    else if (RuleScratch)
        lits = static_cast<GLITERAL *>(RuleScratch->allocate(bytes));
    else
        lits = static_cast<GLITERAL *>(ArenaAllocate(bytes));
    uint32_t k = 0;
    for (size_t i = 0; i < count; ++i)
        if (!from[i].negative) new (&lits[k++]) GLITERAL(from[i]);
    // After the first pass k is the number of positives, which is also where the negatives begin.
    firstNeg = k;
    for (size_t i = 0; i < count; ++i)
        if (from[i].negative) new (&lits[k++]) GLITERAL(from[i]);
}

static void printGroundLiterals(std::ostream &out, const TCONSTRAINT<GLITERAL> &c) {
    for (size_t i = 0; i < c.size(); ++i) {
        if (i) out << ", ";
        out << c[i];
    }
}

std::ostream &operator<<(std::ostream &out, const TCONSTRAINT<GLITERAL> &c) {
    out << ":- ";
    printGroundLiterals(out, c);
    return out << '.';
}

std::ostream &operator<<(std::ostream &out, const TWEAKCONSTRAINT<GLITERAL> &c) {
    out << ":~ ";
    printGroundLiterals(out, c);
    out << ". ";
    return printWeightLevel(out, c.weight, c.level);
}
