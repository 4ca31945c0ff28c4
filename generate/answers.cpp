// The collected answers of a query in the search: dead subtrees fail, and
// a subtree that only one open atom keeps alive gives it its value.
#include "generate/answers.h"

#include <cassert>

#include "generate/generate.h"

// The cursor moves on before each test, so a scan starts behind the atom found last and looks at
// each open atom at most once: with n = 3 and next = 2 it tries 0, 1, 2. An empty list gives NONE.
unsigned ANSWER_WATCH::findAlive(const std::vector<TruthValue> &values, unsigned other) {
    const size_t n = open.size();
    for (size_t i = 0; i < n; ++i) {
        if (++next >= n) next = 0;
        const unsigned a = open[next];
        if (a != other && alive(values[a])) return a;
    }
    return NONE;
}

ANSWER_WATCH::Verdict ANSWER_WATCH::verdict(const std::vector<TruthValue> &values, unsigned &unit) {
    assert(on);
    for (unsigned w : watched)
        if (w != NONE && changes(values[w])) return ALIVE;
    for (unsigned &w : watched)
        if (w != NONE && !alive(values[w])) w = NONE;
    // The surviving watch moves to slot 0, so slot 1 is the one to refill and the UNIT case can
    // read its atom from slot 0.
    if (watched[0] == NONE) std::swap(watched[0], watched[1]);
    if (watched[0] == NONE) {
        watched[0] = findAlive(values, NONE);
        if (watched[0] == NONE) return DEAD;
        // A new watch may already have the changing value; without this test it could be handed
        // out as a unit although it is not undefined.
        if (changes(values[watched[0]])) return ALIVE;
    }
    if (watched[1] == NONE) {
        watched[1] = findAlive(values, watched[0]);
        if (watched[1] == NONE) {
            // Alive without the changing value: undefined.
            assert(values[watched[0]] == UNDEFINED);
            unit = watched[0];
            return UNIT;
        }
    }
    return ALIVE;
}

// ---------------------------------------------------------------------------

void MODEL_GENERATOR::watchAnswers(ANSWER_WATCH::Kind kind, std::vector<unsigned> open) {
    answers.watch(kind, std::move(open));
}

// Stores the count, a zero level word and the positions of the open atoms other than `except`:
// positions 5 and 9 give 2, 0, 5, 9. Without tracing or room in the pool it returns NO_POSITION,
// and the callers then pass a default Reason.
uint32_t MODEL_GENERATOR::answersReason(unsigned except) {
    const std::vector<unsigned> &open = answers.openAtoms();
    if (!tracedI || reasonPool.size() + open.size() + 2 > poolBudget) return NO_POSITION;
    const uint32_t offset = uint32_t(reasonPool.size());
    reasonPool.push_back(0);
    reasonPool.push_back(0);  // nothing up to a level as a whole
    for (unsigned a : open) {
        if (a == except) continue;
        assert(!answers.alive(tracedI->values[a]));
        const uint32_t p = position(a);
        if (p != NO_POSITION) reasonPool.push_back(p);
    }
    // Atoms without a position were skipped, so the count is known only now.
    reasonPool[offset] = uint32_t(reasonPool.size() - offset - 2);
    return offset;
}

bool MODEL_GENERATOR::pruneByAnswers(GINTERPRET &I) {
    if (!answers.active()) return true;
    for (;;) {
        unsigned unit = 0;
        switch (answers.verdict(I.values, unit)) {
        case ANSWER_WATCH::ALIVE: return true;
        case ANSWER_WATCH::DEAD: {
            ++deadByAnswers;
            const std::vector<unsigned> &open = answers.openAtoms();
            // Every open atom against the others: the clash of the last
            // one with what the others leave it.
            if (tracedI && !open.empty()) {
                const unsigned a = open.front();
                const uint32_t list = answersReason(a);
                raiseClash(a, list == NO_POSITION ? Reason() : Reason{list, WHY_LIST});
            } else {
                raise(CONFLICT_LEVEL);
            }
            return false;
        }
        case ANSWER_WATCH::UNIT: {
            ++unitsByAnswers;
            const uint32_t list = answersReason(unit);
            const Reason why = list == NO_POSITION ? Reason() : Reason{list, WHY_LIST};
            if (answers.mode() == ANSWER_WATCH::BRAVE)
                Propagate_Derive_MustBeTrue(unit, I, why);
            else
                Propagate_Derive_False(unit, I, why);
            // Propagation may settle more open atoms, so the loop asks for a new verdict until it
            // is ALIVE or a conflict ends it.
            if (!Propagate(I)) return false;
            break;
        }
        }
    }
}
