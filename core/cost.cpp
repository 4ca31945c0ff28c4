/*
 * Prints weights held in thousandths and costs held per level, widening a compressed cost back to
 * the levels from 1 to CostLevels.printed.
 */
#include "core/cost.h"

#include <iomanip>

COST_LEVELS CostLevels;

void printWeight(std::ostream &out, WEIGHT w) {
    out << w / WEIGHT_UNIT;
    // 1025 prints as 1.025: the remainder 25 is padded to 025. The fill character is set back
    // because it sticks to the stream.
    if (w % WEIGHT_UNIT) out << '.' << std::setw(3) << std::setfill('0') << w % WEIGHT_UNIT << std::setfill(' ');
}

static void printLevel(std::ostream &out, WEIGHT w, unsigned level) {
    out << '[';
    printWeight(out, w);
    out << ':' << level << ']';
}

void printCost(std::ostream &out, const COST &c) {
    out << '<';
    if (!CostLevels.compressed) {
        for (unsigned i = 0; i < c.levels(); ++i) {
            if (i) out << ',';
            printLevel(out, c[i], i + 1);
        }
    } else {
        // Walks original beside the levels: with original 2,5 and printed 5, c[0] prints at level
        // 2, c[1] at 5, and the rest get 0.
        size_t next = 0;
        for (unsigned level = 1; level <= CostLevels.printed; ++level) {
            if (level > 1) out << ',';
            WEIGHT w = 0;
            if (next < CostLevels.original.size() && CostLevels.original[next] == level) {
                if (next < c.levels()) w = c[unsigned(next)];
                ++next;
            }
            printLevel(out, w, level);
        }
    }
    out << '>';
}

bool costHasLevels(const COST &c) { return CostLevels.compressed ? CostLevels.printed > 0 : c.levels() > 0; }
