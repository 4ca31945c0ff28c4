#include "core/cost.h"

#include <iomanip>

COST_LEVELS CostLevels;

static void printLevel(std::ostream &out, WEIGHT w, unsigned level) {
    out << '[' << w / 1000;
    if (w % 1000) out << '.' << std::setw(3) << std::setfill('0') << w % 1000 << std::setfill(' ');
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
