#include <cstring>
#include <iostream>

#include "core/atomset.h"
#include "core/exit.h"
#include "frontends/sql/sql.h"

// Short values get a second tab so that columns line up.
static bool shortValue(const TERM &t) {
    return t.isInt() || (t.isString() && std::strlen(TERM::Strings.getName(t.value)) <= 7);
}

void SQLCallback(const INTERPRET *interpretation) {
    if (!interpretation || SQL_Interesting_Predicate.empty()) return;
    auto [pred, found] = ATOM::Predicates.find(SQL_Interesting_Predicate);
    if (!found) return;
    const ATOMSET &answer = interpretation->positive.getSet(pred);
    // A variable in a row means the translation left a column unbound: no answer then.
    for (const ATOM &a : answer)
        for (const TERM &t : a)
            if (t.isVar()) InternalError("SQLCallback");
    for (const ATOM &a : answer) {
        for (const TERM &t : a) std::cout << t << (shortValue(t) ? "\t\t" : "\t");
        std::cout << '\n';
    }
}
