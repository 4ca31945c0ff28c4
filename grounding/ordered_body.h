// The evaluation order of a clause body, the candidate source of each literal
// and the semi-naive variants of recursive bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rules.h"
#include "grounding/index.h"

class GROUNDING;

// Literals are addressed in two ways: by "old" index, their place in the body, and by "position",
// their place in the evaluation order. The body itself is not rearranged.
class OrderedBody {
public:
    OrderedBody(GROUNDING &g, const CONJUNCTION &body, const unsigned *sizes, const unsigned *deltaSizes,
                bool isExit, unsigned iteration);

    // The next semi-naive variant.
    void Reorder();

    unsigned size() const { return nLiterals; }
    // The literal at a position of the evaluation order.
    const LITERAL &at(unsigned position) const { return (*body)[order[position]]; }
    // Inverse of newIndexOf(): oldIndex(newIndexOf(i)) == i once an order has been built.
    unsigned oldIndex(unsigned position) const { return order[position]; }
    unsigned newIndexOf(unsigned old) const { return newIndex[old]; }
    CONSIDER_INTERPRETATION modeAt(unsigned position) const { return modes[order[position]]; }
    const std::vector<unsigned> &globalVarsAt(unsigned position) const { return globalVars[order[position]]; }
    unsigned maxVariable() const { return maxVar; }
    bool hasVariables() const { return anyVar; }

    // The current variant yields nothing, though a later one may; noMoreVariants() rules out the
    // later ones as well.
    bool noGround() const { return noGroundFlag; }
    bool noMoreVariants() const { return noMoreVariantsFlag; }
    // No further variant remains.
    bool atEnd() const;
    // Set by AdvancedReordering(), hence possible only at reorder level 2.
    bool invalidAggregate() const { return aggregates == 2; }
    bool invalidBuiltin() const { return builtins == 2; }
    bool isRecursiveLiteral(unsigned old) const { return isRecursive[old] != 0; }

    unsigned getSize(unsigned old) const;

private:
    void place(bool reordering);
    void computeGlobalVarsInAggregates();
    void AdvancedReordering();
    int assignPriority(unsigned old, const std::vector<uint8_t> &bound) const;
    bool precede(unsigned a, unsigned b, const std::vector<uint8_t> &bound) const;
    double priorityPosStdLiteral(unsigned old, double size, const std::vector<uint8_t> &bound) const;
    bool aggrCanBePlaced(unsigned old, const std::vector<uint8_t> &bound) const;
    bool isIsolated(unsigned old) const;
    double selectivity(const ATOM &a, unsigned column) const;
    unsigned positionOf(unsigned old) const;
    void moveFrontward(unsigned position);
    void moveBackward(unsigned position, unsigned limit);
    void printReorderedRule() const;

    // This pointer and the next three are borrowed, not owned.
    GROUNDING *g;
    const CONJUNCTION *body;
    // Indexed by predicate index, unlike the per-literal vectors below.
    const unsigned *sizes;
    const unsigned *deltaSizes;
    std::vector<unsigned> order;
    bool isExit;
    std::vector<uint8_t> isRecursive;
    // By old index, so swaps in order do not touch it.
    std::vector<CONSIDER_INTERPRETATION> modes;
    std::vector<unsigned> newIndex;
    // Old index of the literal holding the delta role; -1 without semi-naive recursion.
    int deltaPos = -1;
    int lastRecursive = -1;
    unsigned nPositive = 0;
    unsigned nLiterals = 0;
    unsigned maxVar = 0;
    bool anyVar = false;
    unsigned deltaSize = 0;
    // Length of the isolated block that place() puts after the sorted literals.
    unsigned nIsolated = 0;
    bool noGroundFlag = false;
    bool noMoreVariantsFlag = false;
    // 0 when the body has none, 1 when it has some, 2 after a cyclic dependency; builtins works
    // the same way.
    int aggregates = 0;
    int builtins = 0;
    std::vector<std::vector<unsigned>> globalVars;
    std::vector<unsigned> occurrences;  // per variable, in the whole body
    // Working data of AdvancedReordering.
    mutable std::vector<unsigned> occ;
    // Indexed by variable: dom stays fixed during a run, while curDom shrinks as literals are
    // placed.
    mutable std::vector<double> dom, curDom;
};
