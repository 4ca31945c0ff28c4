// With objects, atoms are printed without their object argument, so atoms of
// two objects can print alike. An answer is a set: each form is printed once.
#pragma once

#include <string>
#include <unordered_set>

#include "core/atom.h"

class PRINTED_FORMS {
public:
    // Forgets the forms of the answer printed before.
    void clear() { seen.clear(); }
    // Whether the atom's printed form is new in this answer; always so for
    // atoms that keep every argument.
    bool firstTime(const ATOM &a);

private:
    std::unordered_set<std::string> seen;
    std::string key;
    COUNTERPARTS losesObject;
};
