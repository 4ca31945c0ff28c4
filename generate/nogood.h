// Nogoods learnt by the search: sets of literals that no answer set (of a
// cost the search still accepts) contains. They are kept apart from the
// interpretation: propagation, look-ahead and the heuristic never see
// them. They only tell the search that its current values already admit no
// answer set, so that it leaves the level at once, and keep the literals
// they force on a side trail of their own, so that chains of nogoods are
// found before the values reach them.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/ginterpret.h"

class NOGOOD_STORE {
public:
    static constexpr uint32_t NONE = UINT32_MAX;

    // A literal: atom << 1 for "true or must be true", atom << 1 | 1 for "false".
    static uint32_t literal(unsigned atom, bool isFalse) { return uint32_t(atom) << 1 | uint32_t(isFalse); }
    static unsigned atomOf(uint32_t literal) { return literal >> 1; }

    // Starts a run over `atoms` atoms; at most about `budget` literals are
    // kept. levelOf gives the level of an atom's value in the search
    // interpretation (0 for values fixed before the search); levelStamps,
    // per level, the number of the level's current instance.
    void reset(unsigned atoms, size_t budget, std::function<int(unsigned)> levelOf,
               const std::vector<uint64_t> *levelStamps);
    void release();
    // Forgets every nogood (the counts stay).
    void forgetAll();

    // A nogood to be watched from the next sync. `scope` > 0: it rests on
    // every value up to that level and holds only while the level's
    // current instance lives. `cost`: it rests on the best cost so far.
    void add(const uint32_t *literals, size_t n, int scope, bool cost);

    // Watches the values of I that arrived since the last sync (the
    // search's, at level `level`). False when every literal of a nogood
    // holds: conflict() names it.
    bool sync(const GINTERPRET &I, int level);
    // The search went back to level `level`; the trail is cut to `trailSize`.
    void backtrack(int level, size_t trailSize);
    uint32_t conflict() const { return conflictId; }

    // The atoms whose values in I make the nogood `id` hold, the literals it
    // holds by on the side trail replaced by what forced them; the highest
    // scope among the nogoods used (0: none) and whether any rests on the
    // best cost. Counts the nogoods used as active.
    void explain(uint32_t id, const GINTERPRET &I, std::vector<uint32_t> &atoms, int &scope, bool &cost);

    // The best cost is no longer a strict bound: nogoods resting on it go.
    void dropCostNogoods();

    // Whether the literal holds on the side trail (for the tests).
    bool sideHolds(uint32_t literal) const { return side[atomOf(literal)] == sideCode(literal); }

    uint64_t learnt = 0, conflicts = 0, implications = 0, deleted = 0;
    size_t live = 0;

private:
    struct Nogood {
        uint32_t start, size;
        float activity;
        int scope;
        uint64_t stamp;  // the scope level's instance
        bool cost;
        bool dead;
    };
    struct Watch {
        uint32_t id;
        uint32_t blocker;  // another literal of the nogood: when its complement holds, the nogood cannot
    };
    struct SideEntry {
        uint32_t literal;
        uint32_t reason;
        int level;      // the search level it was recorded at (undone with it)
        int needs;      // the highest level of the values it follows from
    };
    static uint8_t sideCode(uint32_t literal) { return uint8_t(1 + (literal & 1)); }
    bool real(uint32_t literal) const {
        const uint8_t v = values[atomOf(literal)];
        return (literal & 1) ? v == FALSE : v > 1;
    }
    bool holds(uint32_t literal) const { return real(literal) || side[atomOf(literal)] == sideCode(literal); }
    int levelOfHolding(uint32_t literal) const {
        return real(literal) ? levelOf(atomOf(literal)) : sideLevel[atomOf(literal)];
    }
    bool alive(const Nogood &g) const;
    void ensureAtoms();
    bool visit(uint32_t literal, int level);
    bool attach(uint32_t id, int level);
    // Watches the first two literals (the one of a unit nogood).
    void watch(uint32_t id, const uint32_t *l, uint32_t size) {
        if (size == 1) {
            watches[l[0]].push_back({id, l[0]});
        } else {
            watches[l[0]].push_back({id, l[1]});
            watches[l[1]].push_back({id, l[0]});
        }
    }
    // The level a consequence of g on l[0] rests on: its scope and the
    // levels of its other literals.
    int levelNeeded(const Nogood &g, const uint32_t *l) const {
        int needs = std::max(g.scope, 0);
        for (uint32_t k = 1; k < g.size; ++k) needs = std::max(needs, levelOfHolding(l[k]));
        return needs;
    }
    void imply(uint32_t literal, uint32_t reason, int level, int needs);
    void reduce();
    void bump(Nogood &g);

    const TruthValue *values = nullptr;
    std::function<int(unsigned)> levelOf;
    const std::vector<uint64_t> *levelStamps = nullptr;
    std::vector<uint32_t> literals;
    std::vector<Nogood> nogoods;
    std::vector<std::vector<Watch>> watches;  // per literal
    std::vector<uint8_t> side;                // per atom: 0, or sideCode of the literal that holds
    std::vector<uint32_t> sideReason;
    std::vector<int> sideLevel;
    std::vector<SideEntry> sideTrail;
    size_t sideHead = 0;  // side entries visited
    size_t scanned = 0;   // trail entries visited
    // Added since the last sync: a header, then the literals.
    enum PENDING_FIELD : size_t {
        PENDING_SIZE, PENDING_SCOPE, PENDING_STAMP_LOW, PENDING_STAMP_HIGH, PENDING_COST, PENDING_HEADER
    };
    std::vector<uint32_t> pending;
    std::vector<SideEntry> undone;  // scratch of backtrack
    std::vector<uint32_t> stack, mark, scratchForced;
    unsigned atomCount = 0;
    int currentLevel = 0;
    uint32_t markStamp = 0;
    uint32_t conflictId = NONE;
    size_t budget = 0, stored = 0;
    float increment = 1;
};
