// Rules written as program text, read by the parser into the program store.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/program.h"
#include "parser/parser_state.h"

namespace rwtest {

template <class T>
std::string str(const T &x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

// Parses `text` into a cleared IDB and Constraints.
inline void load(const std::string &text) {
    if (ObjectIDs.empty()) addDefaultObject();
    IDB.clear();
    Constraints.clear();
    WConstraints.clear();
    std::stringstream s(text);
    ASSERT_TRUE(parseStringStream(s)) << text;
}

// The single rule of `text`.
inline RULE rule(const std::string &text) {
    load(text);
    EXPECT_EQ(IDB.size(), 1u) << text;
    RULE r = IDB.empty() ? RULE() : std::move(IDB.back());
    IDB.clear();
    return r;
}

// A fact as a rule without body.
inline RULE fact(const char *name, std::vector<TERM> args) {
    RULE r;
    r.head = new DISJUNCTION;
    r.head->add(ATOM(name, &args, PREDICATE_NAMES::PT_IDB));
    return r;
}

inline std::string rules(const std::vector<RULE> &v) {
    std::string out;
    for (const RULE &r : v) out += str(r) + "\n";
    return out;
}

inline std::string constraints(const std::vector<CONSTRAINT> &v) {
    std::string out;
    for (const CONSTRAINT &c : v) out += str(c) + "\n";
    return out;
}

}  // namespace rwtest
