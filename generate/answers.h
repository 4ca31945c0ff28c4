// The answers of a query with variables, collected over answer sets, tell
// which subtrees of the search can still change them. Brave: the answers
// grow only by an atom not yet collected, so a subtree in which every such
// atom is false adds none; cautious: they shrink only by a candidate that
// is false, so a subtree in which every candidate holds removes none. The
// atoms that can still change the answers are "open"; a subtree is alive
// while one of them can still take the value that changes them.
//
// Two watched atoms keep the test cheap. Leaving a level only makes atoms
// undefined again, so an atom that was alive stays alive: the watches are
// never undone, only replaced when found dead.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ginterpret.h"

class ANSWER_WATCH {
public:
    enum Kind : uint8_t { BRAVE, CAUTIOUS };
    enum Verdict : uint8_t {
        ALIVE,  // an open atom can still change the answers
        DEAD,   // none can
        UNIT    // only `unit`, undefined, can: it must take the changing value
    };
    static constexpr unsigned NONE = UINT32_MAX;

    // From now on only the open atoms can change the answers.
    void watch(Kind k, std::vector<unsigned> openAtoms) {
        on = true;
        kind = k;
        open = std::move(openAtoms);
        watched[0] = watched[1] = NONE;
        next = 0;
    }
    bool active() const { return on; }
    Kind mode() const { return kind; }
    const std::vector<unsigned> &openAtoms() const { return open; }

    // The value that changes the answers (brave: true or must-be-true;
    // cautious: false), and a value short of its opposite.
    bool changes(uint8_t v) const { return kind == BRAVE ? isTakenValue(v) : v == FALSE; }
    bool alive(uint8_t v) const { return kind == BRAVE ? v != FALSE : !isTakenValue(v); }

    Verdict verdict(const std::vector<TruthValue> &values, unsigned &unit);

private:
    // The next open atom after the cursor that is alive and not `other`;
    // NONE when there is none. Stops early at one that changes the answers.
    unsigned findAlive(const std::vector<TruthValue> &values, unsigned other);

    bool on = false;
    Kind kind = BRAVE;
    std::vector<unsigned> open;
    unsigned watched[2] = {NONE, NONE};
    size_t next = 0;  // where the scan for a new watch starts
};
