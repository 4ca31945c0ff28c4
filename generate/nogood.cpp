// The store of learnt nogoods: two watched literals each, checked against
// the search's values and the side trail.
#include "generate/nogood.h"

#include <algorithm>
#include <climits>

// Budget counts literals, not nogoods, and sync compares it with what is stored before it takes in
// new ones. The stamps are kept as a pointer, so the vector must outlive its use here and show
// each level's current stamp.
void NOGOOD_STORE::reset(unsigned atoms, size_t literalBudget, std::function<int(unsigned)> level,
                         const std::vector<uint64_t> *stamps) {
    release();
    levelOf = std::move(level);
    levelStamps = stamps;
    budget = literalBudget;
    // The per-atom arrays wait for the first nogood: most runs learn none.
    side.clear();
    atomCount = atoms;
}

void NOGOOD_STORE::release() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(literals);
    std::vector<Nogood>().swap(nogoods);
    std::vector<std::vector<Watch>>().swap(watches);
    std::vector<uint8_t>().swap(side);
    std::vector<uint32_t>().swap(sideReason);
    std::vector<int>().swap(sideLevel);
    std::vector<SideEntry>().swap(sideTrail);
    std::vector<uint32_t>().swap(pending);
    std::vector<uint32_t>().swap(mark);
    sideHead = scanned = 0;
    live = stored = 0;
    conflictId = NONE;
    increment = 1;
    markStamp = 0;
    currentLevel = 0;
    learnt = conflicts = implications = deleted = 0;
}

void NOGOOD_STORE::forgetAll() {
    // Only atoms on the side trail can have a side value, so walking it resets them without a pass
    // over the whole program.
    for (const SideEntry &e : sideTrail) side[atomOf(e.literal)] = 0;
    sideTrail.clear();
    sideHead = 0;
    for (std::vector<Watch> &w : watches) w.clear();
    literals.clear();
    nogoods.clear();
    pending.clear();
    deleted += live;
    live = stored = 0;
}

void NOGOOD_STORE::ensureAtoms() {
    // An empty side array doubles as the sign that nothing is allocated yet, so later calls return
    // at once.
    if (!side.empty() || atomCount == 0) return;
    side.assign(atomCount, 0);
    sideReason.assign(atomCount, NONE);
    sideLevel.assign(atomCount, 0);
    mark.assign(atomCount, 0);
    watches.resize(size_t(atomCount) * 2);
}

// Queues a nogood, a set of literals that must not all hold, as a flat record: header words, then
// a copy of the literals. Nothing is watched until the next sync. The scope level's stamp is taken
// now, because by then that level may have been left and entered again; sync then finds the stamps
// unequal and skips the record.
void NOGOOD_STORE::add(const uint32_t *lits, size_t n, int scope, bool cost) {
    assert(n > 0);
    const uint64_t stamp = scope > 0 ? (*levelStamps)[size_t(scope)] : 0;
    pending.push_back(uint32_t(n));
    pending.push_back(uint32_t(scope));
    pending.push_back(uint32_t(stamp));
    pending.push_back(uint32_t(stamp >> 32));
    pending.push_back(cost ? 1 : 0);
    pending.insert(pending.end(), lits, lits + n);
    ++learnt;
}

bool NOGOOD_STORE::alive(const Nogood &g) const {
    if (g.dead) return false;
    if (g.scope == 0) return true;
    // The level comparison comes first, so the stamp of a level deeper than the current one is
    // never read.
    return g.scope <= currentLevel && (*levelStamps)[size_t(g.scope)] == g.stamp;
}

void NOGOOD_STORE::bump(Nogood &g) {
    g.activity += increment;
    if (g.activity > 1e20f) {
        // Activities and increment shrink by the same factor, so their order stays as it was and
        // the float cannot overflow.
        for (Nogood &x : nogoods) x.activity *= 1e-20f;
        increment *= 1e-20f;
    }
}

// Callers have checked that neither the literal nor its complement holds. The entry also acts as a
// queue item: sync visits it later through sideHead. Here level is where the literal was derived,
// and needs is the lowest level at which it still follows, which backtrack uses to keep it.
void NOGOOD_STORE::imply(uint32_t lit, uint32_t reason, int level, int needs) {
    const unsigned a = atomOf(lit);
    assert(side[a] == 0);
    side[a] = sideCode(lit);
    sideReason[a] = reason;
    sideLevel[a] = needs;
    sideTrail.push_back({lit, reason, level, needs});
    ++implications;
}

bool NOGOOD_STORE::attach(uint32_t id, int level) {
    Nogood &g = nogoods[id];
    uint32_t *l = literals.data() + g.start;
    // The literals that do not hold first; of those that do, the ones set last.
    auto rank = [&](uint32_t x) { return holds(x) ? levelOfHolding(x) : INT_MAX; };
    // Picks the two watches by partial selection. With a set at level 2, b at level 5 and c open,
    // {a, b, c} becomes {c, b, a}: c is forced false, and b is watched because it is the first of
    // the held ones to be undone. Watching a instead would miss that the nogood has two open
    // literals again after a return to level 4.
    for (unsigned w = 0; w < std::min<uint32_t>(2, g.size); ++w) {
        unsigned best = w;
        int r = rank(l[w]);
        for (unsigned k = w + 1; k < g.size && r != INT_MAX; ++k)
            if (int s = rank(l[k]); s > r) {
                best = k;
                r = s;
            }
        std::swap(l[w], l[best]);
    }
    watch(id, l, g.size);
    if (holds(l[0])) {
        // Every literal holds.
        conflictId = id;
        ++conflicts;
        return false;
    }
    // The second has the next highest rank, so if it is open there are two open literals and
    // nothing follows yet.
    if (g.size > 1 && !holds(l[1])) return true;
    if (holds(l[0] ^ 1)) return true;
    imply(l[0] ^ 1, id, level, levelNeeded(g, l));
    return true;
}

// Handles a literal that has come to hold: each nogood watching it finds another open literal to
// watch, forces its last open literal false, or is the conflict. Kept watches are compacted in
// place, read at i and written at j. Expects conflictId to be NONE on entry.
bool NOGOOD_STORE::visit(uint32_t lit, int level) {
    std::vector<Watch> &ws = watches[lit];
    size_t i = 0, j = 0;
    const size_t n = ws.size();
    for (; i < n; ++i) {
        const Watch w = ws[i];
        // A blocker whose complement holds means the nogood cannot be violated, which settles it
        // without touching its literals.
        if (holds(w.blocker ^ 1)) {
            ws[j++] = w;
            continue;
        }
        Nogood &g = nogoods[w.id];
        if (!alive(g)) continue;  // its watch goes
        uint32_t *l = literals.data() + g.start;
        if (g.size == 1) {
            ws[j++] = w;
            conflictId = w.id;
            break;
        }
        // Puts the visited literal second, so the code below can treat l[0] as the other watch.
        if (l[0] == lit) std::swap(l[0], l[1]);
        assert(l[1] == lit);
        if (holds(l[0] ^ 1)) {
            ws[j++] = {w.id, l[0]};
            continue;
        }
        bool moved = false;
        for (uint32_t k = 2; k < g.size; ++k)
            if (!holds(l[k])) {
                std::swap(l[1], l[k]);
                // The new watch does not hold while lit does, so this is a different list from ws,
                // and the reference and indices in use stay valid.
                watches[l[1]].push_back({w.id, l[0]});
                moved = true;
                break;
            }
        if (moved) continue;
        ws[j++] = {w.id, l[0]};
        if (holds(l[0])) {
            conflictId = w.id;
            break;
        }
        imply(l[0] ^ 1, w.id, level, levelNeeded(g, l));
    }
    if (conflictId != NONE) {
        ++conflicts;
        // The watch that met the conflict is already kept; the unread rest must be moved down too,
        // or those nogoods would lose a watch.
        for (++i; i < n; ++i) ws[j++] = ws[i];
    }
    ws.resize(j);
    return conflictId == NONE;
}

// Brings the store up to the search's trail and returns false on a conflict, with conflictId
// naming the nogood. Queued nogoods are attached first, then side literals and new trail entries
// are visited until none are left.
bool NOGOOD_STORE::sync(const GINTERPRET &I, int level) {
    values = I.values.data();
    currentLevel = level;
    conflictId = NONE;
    if (!pending.empty()) {
        ensureAtoms();
        // Must run after currentLevel is set, since alive() reads it, and before any attach, since
        // it renumbers the nogoods. The budget is checked once per batch, so a batch may go beyond
        // it.
        if (stored > budget) reduce();
        size_t at = 0;
        bool ok = true;
        while (at < pending.size() && ok) {
            const uint32_t n = pending[at + PENDING_SIZE];
            const int scope = int(pending[at + PENDING_SCOPE]);
            const uint64_t stamp =
                uint64_t(pending[at + PENDING_STAMP_LOW]) | uint64_t(pending[at + PENDING_STAMP_HIGH]) << 32;
            const bool cost = pending[at + PENDING_COST] != 0;
            const uint32_t *l = pending.data() + at + PENDING_HEADER;
            at += PENDING_HEADER + n;
            Nogood g{uint32_t(literals.size()), n, increment, scope, stamp, cost, false};
            if (!alive(g)) continue;
            literals.insert(literals.end(), l, l + n);
            nogoods.push_back(g);
            ++live;
            stored += n;
            ok = attach(uint32_t(nogoods.size() - 1), level);
        }
        // On a conflict the records not yet read stay queued for the next sync.
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(at));
        if (!ok) return false;
    }
    if (live == 0) {
        // With no nogoods there are no watches to visit. Entries skipped here are not lost to
        // later nogoods, because attach looks at the literals that already hold.
        scanned = I.trail.size();
        return true;
    }
    for (;;) {
        while (sideHead < sideTrail.size())
            if (!visit(sideTrail[sideHead++].literal, level)) return false;
        if (scanned >= I.trail.size()) return true;
        const GINTERPRET::TRAIL_ENTRY &e = I.trail[scanned++];
        // A level's marker, or a value that is not the atom's first.
        if (e.first < 0 || e.second != UNDEFINED) continue;
        const unsigned a = unsigned(e.first);
        // The trail entry stores the old value, so the literal is built from the atom's present
        // one.
        const uint32_t lit = literal(a, values[a] == FALSE);
        if (side[a] == sideCode(lit)) continue;  // visited as a side literal
        if (!visit(lit, level)) return false;
    }
}

void NOGOOD_STORE::backtrack(int level, size_t trailSize) {
    currentLevel = level;
    if (scanned > trailSize) scanned = trailSize;
    if (sideTrail.empty() || sideTrail.back().level <= level) return;
    size_t k = sideTrail.size();
    while (k > 0 && sideTrail[k - 1].level > level) --k;
    // Undone entries that were already visited come first among the undone ones. With five
    // entries, k = 2 and sideHead = 4, two were visited; if the first and third undone entries
    // stay, the trail has four entries and sideHead ends at 3, so only the last is still to be
    // visited.
    const size_t visited = sideHead > k ? sideHead - k : 0;
    sideHead = std::min(sideHead, k);
    undone.assign(sideTrail.begin() + ptrdiff_t(k), sideTrail.end());
    sideTrail.resize(k);
    // All side values are cleared before any is put back, so that atoms whose entries are not
    // restored end up unset.
    for (const SideEntry &e : undone) side[atomOf(e.literal)] = 0;
    // What follows from values that stay stays, at this level.
    for (size_t i = 0; i < undone.size(); ++i) {
        SideEntry e = undone[i];
        if (e.needs > level || !alive(nogoods[e.reason])) continue;
        const unsigned a = atomOf(e.literal);
        side[a] = sideCode(e.literal);
        sideReason[a] = e.reason;
        sideLevel[a] = e.needs;
        e.level = level;
        sideTrail.push_back(e);
        if (i < visited) ++sideHead;
    }
}

// Traces a conflict back to atoms with values in the search, replacing each side literal by the
// nogood that forced it. Atoms are appended, and scope and cost are only ever raised, so the
// result is as restricted as the most restricted nogood used.
void NOGOOD_STORE::explain(uint32_t id, const GINTERPRET &I, std::vector<uint32_t> &atoms, int &scope, bool &cost) {
    values = I.values.data();
    if (++markStamp == 0) {
        std::fill(mark.begin(), mark.end(), 0);
        markStamp = 1;
    }
    stack.clear();
    stack.push_back(id);
    // The side atom each nogood on the stack forced (none for the first).
    std::vector<uint32_t> &forced = scratchForced;
    forced.clear();
    forced.push_back(NONE);
    while (!stack.empty()) {
        const uint32_t nid = stack.back();
        const uint32_t own = forced.back();
        stack.pop_back();
        forced.pop_back();
        Nogood &g = nogoods[nid];
        bump(g);
        scope = std::max(scope, g.scope);
        cost = cost || g.cost;
        const uint32_t *l = literals.data() + g.start;
        for (uint32_t k = 0; k < g.size; ++k) {
            const unsigned a = atomOf(l[k]);
            // The forcing nogood contains the complement of the literal it forced, which is no
            // part of the reason. The mark keeps a shared atom from being expanded or reported
            // twice.
            if (a == own || mark[a] == markStamp) continue;
            mark[a] = markStamp;
            if (real(l[k])) {
                atoms.push_back(a);
            } else {
                assert(side[a] == sideCode(l[k]) && sideReason[a] != NONE);
                stack.push_back(sideReason[a]);
                forced.push_back(a);
            }
        }
    }
    // Raising the increment makes recent use count more without decaying every activity: after 14
    // calls a bump weighs about twice as much.
    increment *= 1.0f / 0.95f;
}

void NOGOOD_STORE::dropCostNogoods() {
    // Pending ones rest on the same bound.
    for (size_t at = 0; at < pending.size();) {
        const size_t end = at + PENDING_HEADER + pending[at + PENDING_SIZE];
        if (pending[at + PENDING_COST])
            pending.erase(pending.begin() + ptrdiff_t(at), pending.begin() + ptrdiff_t(end));
        else
            at = end;
    }
    bool any = false;
    for (Nogood &g : nogoods)
        if (g.cost && !g.dead) {
            // Only marked here: visit drops the watches as it meets them, and the literals keep
            // their room until reduce.
            g.dead = true;
            any = true;
            --live;
            ++deleted;
        }
    if (!any) return;
    // The side literals they forced go, and so does everything forced by
    // those in turn (later on the trail).
    size_t kept = 0, keptVisited = 0;
    // Goes in trail order, so a side value cleared here makes the later literals that rest on it
    // fail the test in turn.
    for (size_t i = 0; i < sideTrail.size(); ++i) {
        const SideEntry e = sideTrail[i];
        const Nogood &g = nogoods[e.reason];
        bool drop = g.dead;
        const uint32_t *l = literals.data() + g.start;
        for (uint32_t j = 0; j < g.size && !drop; ++j)
            drop = atomOf(l[j]) != atomOf(e.literal) && !holds(l[j]);
        if (drop) {
            side[atomOf(e.literal)] = 0;
            continue;
        }
        keptVisited += i < sideHead;
        sideTrail[kept++] = e;
    }
    sideTrail.resize(kept);
    sideHead = keptVisited;
}

void NOGOOD_STORE::reduce() {
    std::vector<uint8_t> locked(nogoods.size(), 0);
    // A nogood that forced a side literal must survive, as explain and backtrack still look it up.
    for (const SideEntry &e : sideTrail) locked[e.reason] = 1;
    std::vector<uint32_t> order;
    for (uint32_t id = 0; id < nogoods.size(); ++id)
        if (alive(nogoods[id]) && !locked[id]) order.push_back(id);
    // The least active first; among equals the longest.
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const Nogood &a = nogoods[x], &b = nogoods[y];
        return a.activity != b.activity ? a.activity < b.activity : a.size > b.size;
    });
    std::vector<uint8_t> drop(nogoods.size(), 0);
    for (uint32_t id = 0; id < nogoods.size(); ++id) drop[id] = !locked[id] && !alive(nogoods[id]);
    // Half of the unlocked live nogoods go, rounded down: of 7, the 3 least active.
    for (size_t i = 0; i < order.size() / 2; ++i) drop[order[i]] = 1;
    std::vector<uint32_t> to(nogoods.size(), NONE);
    std::vector<uint32_t> kept;
    std::vector<Nogood> next;
    for (uint32_t id = 0; id < nogoods.size(); ++id) {
        const Nogood &g = nogoods[id];
        if (drop[id]) {
            // Those marked dead were counted when they were marked.
            if (!g.dead) ++deleted;
            continue;
        }
        to[id] = uint32_t(next.size());
        Nogood h = g;
        h.start = uint32_t(kept.size());
        // Literals are copied in their order, so the first two are still the watched pair when the
        // watch lists are rebuilt below.
        kept.insert(kept.end(), literals.begin() + g.start, literals.begin() + g.start + g.size);
        next.push_back(h);
    }
    literals.swap(kept);
    nogoods.swap(next);
    live = nogoods.size();
    stored = literals.size();
    // Ids are positions in the array and have just shifted, so both copies of each reason are
    // renumbered.
    for (SideEntry &e : sideTrail) {
        assert(to[e.reason] != NONE);
        e.reason = to[e.reason];
        sideReason[atomOf(e.literal)] = e.reason;
    }
    for (std::vector<Watch> &w : watches) w.clear();
    for (uint32_t id = 0; id < nogoods.size(); ++id) {
        const Nogood &g = nogoods[id];
        watch(id, literals.data() + g.start, g.size);
    }
}
