#include "core/cost.h"

#include <iomanip>

void printCost(std::ostream &out, const COST &c) {
    out << '<';
    for (unsigned i = 0; i < c.levels(); ++i) {
        if (i) out << ',';
        out << '[' << c[i] / 1000;
        if (c[i] % 1000) out << '.' << std::setw(3) << std::setfill('0') << c[i] % 1000 << std::setfill(' ');
        out << ':' << i + 1 << ']';
    }
    out << '>';
}
