/*
 * Decides whether an atom's printed form is new by building a byte key from what remains of the
 * atom without its first argument and inserting it into the set of forms seen.
 */
#include "core/printed_forms.h"

#include "core/program.h"

bool PRINTED_FORMS::firstTime(const ATOM &a) {
    if (!ObjectsExist || a.isAggregate() || a.getArity() == 0 || !losesObject(a.getIndex())) return true;
    // Ground terms are equal exactly when type and value are.
    key.clear();
    const unsigned pred = a.getIndex();
    key.append(reinterpret_cast<const char *>(&pred), sizeof pred);
    // Starts at 1 to leave the object argument out: two atoms that differ only in argument 0 get
    // the same key, and the second yields false.
    for (unsigned i = 1; i < a.getArity(); ++i) {
        const TERM &t = a.getParam(i);
        key.append(reinterpret_cast<const char *>(&t.type), sizeof t.type);
        key.append(reinterpret_cast<const char *>(&t.value), sizeof t.value);
    }
    return seen.insert(key).second;
}
