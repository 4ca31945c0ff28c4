#include <cstring>
#include <iostream>

#include "core/atomset.h"
#include "frontends/sql/sql.h"

// Short values get a second tab so that columns line up.
static bool shortValue(const TERM &t) {
    return t.isInt() || (t.isString() && std::strlen(TERM::Strings.getName(t.value)) <= 7);
}

void SQLCallback(const INTERPRET *interpretation) {
    if (!interpretation || SQL_Interesting_Predicate.empty()) return;
    auto [pred, found] = ATOM::Predicates.find(SQL_Interesting_Predicate);
    if (!found) return;
    for (const ATOM &a : interpretation->positive.getSet(pred)) {
        for (const TERM &t : a) std::cout << t << (shortValue(t) ? "\t\t" : "\t");
        std::cout << '\n';
    }
}
