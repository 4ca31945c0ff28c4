// Look-aheads computed ahead on worker threads, each on its own copy of the
// generator that replays the search's changes to its interpretation.
#include "generate/parallel.h"

#include <algorithm>
#include <chrono>
#include <cassert>
#include <cstdlib>
#include <system_error>

#include "core/options.h"

namespace {
// Programs larger than this (atoms of rules and constraints) get no copies.
constexpr size_t MAX_COPY_SIZE = size_t(1) << 23;
constexpr unsigned MAX_THREADS = 8;
// Scans per cycle of the pace, and of each of its two samples.
constexpr unsigned PACE_CYCLE = 256, PACE_SAMPLE = 16;
// Cycles in a row whose workers' sample lost: then the pool stops, since
// its samples and its log cost the search even when they are not used.
constexpr unsigned PACE_LOSSES = 4;
// Pauses made before a waiting thread starts to yield; close(), await() and the worker loop share
// this figure.
constexpr int SPINS = 2000;
// Then yield for this long before sleeping.
constexpr int YIELD_MICROSECONDS = 200;

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

// A value of ZEKO_THREADS counts when the whole string is a number of at least 1, so "4x", "0" and
// an empty string fall through to the core count. 100 is cut to 64, while 12 cores give 8.
// hardware_concurrency() may return 0 when it cannot tell, which becomes 1, and one thread means
// no pool.
unsigned defaultLookaheadThreads() {
    if (const char *s = std::getenv("ZEKO_THREADS")) {
        char *e = nullptr;
        long n = std::strtol(s, &e, 10);
        if (e != s && *e == '\0' && n >= 1) return unsigned(std::min<long>(n, 64));
    }
    unsigned n = std::thread::hardware_concurrency();
    return std::max(1u, std::min(n, MAX_THREADS));
}

// ---------------------------------------------------------------------------
// The copies.

MODEL_GENERATOR *MODEL_GENERATOR::replicate() const {
    // The caller owns the result. It is null when an undo stack cannot be moved over to the copy's
    // arrays, and the half-made copy is then freed here.
    std::unique_ptr<MODEL_GENERATOR> r(new MODEL_GENERATOR(*this));
    r->isReplica = true;
    r->logging = false;
    r->lookaheadThreads = 1;
    r->prefetch = Prefetch();
    // Together with the single thread this keeps a copy from handing out work itself:
    // takeHandedOut returns at once on either.
    r->prefetch.failed = true;
    r->searchI = nullptr;
    r->bestModel = nullptr;
    r->assumedTrue = nullptr;
    r->modelCallback = r->checkCallback = nullptr;
    r->frames.clear();
    r->levelVisits.clear();
    r->memo = LookaheadMemo();
    r->rank = KeptRanking();
    // The undo stacks hold addresses into this generator's arrays: the
    // copy's must point into its own.
    struct Range {
        uintptr_t from;
        size_t bytes;
        char *to;
    };
    // a and b have the same length, since r was copied from this generator and these arrays have
    // not changed since, so one size serves for both.
    auto range = [](const auto &a, auto &b) {
        return Range{reinterpret_cast<uintptr_t>(a.data()), a.size() * sizeof(a[0]), reinterpret_cast<char *>(b.data())};
    };
    const Range ranges[] = {range(ruleState, r->ruleState),
                            range(wSatisfied, r->wSatisfied),
                            range(settled, r->settled),
                            range(aggregateFalseSeen, r->aggregateFalseSeen),
                            range(cOpenPos, r->cOpenPos),
                            range(cOpenNeg, r->cOpenNeg),
                            range(wOpenPos, r->wOpenPos),
                            range(wOpenNeg, r->wOpenNeg),
                            range(potentialSupport, r->potentialSupport),
                            range(ready, r->ready)};
    // Keeps the offset within the array: with from = 1000 and bytes = 80, an address of 1012
    // becomes to + 12. The addresses are compared as integers because ordering pointers into
    // different arrays is unspecified. An address in none of the arrays gives null.
    auto map = [&ranges](auto *p) -> decltype(p) {
        const uintptr_t c = reinterpret_cast<uintptr_t>(p);
        for (const Range &x : ranges)
            if (c >= x.from && c < x.from + x.bytes) return reinterpret_cast<decltype(p)>(x.to + (c - x.from));
        return nullptr;
    };
    if (!r->byteTrail.rebase(map) || !r->shortTrail.rebase(map) || !r->unsignedTrail.rebase(map) ||
        !r->readyTrail.rebase(map) || !r->aggregateTrail.rebase(map))
        return nullptr;
    return r.release();
}

// Brings a copy's interpretation up to the search's by doing the logged operations again. Both
// from and to must lie between operations, or an operand would be read as an opcode. LOG_OPEN
// takes one word, LOG_BACKTRACK two (with the level), and LOG_PROPAGATE two plus two per
// derivation, so 6 words for 2 derivations. The layout must stay in step with logOp.
template <class READ>
void MODEL_GENERATOR::replay(uint64_t from, uint64_t to, GINTERPRET &I, READ &&read) {
    for (uint64_t p = from; p < to;) {
        switch (read(p++)) {
        case LOG_OPEN: openLevel(I); break;
        case LOG_BACKTRACK: backtrackTo(I, int(read(p++)), choiceTrueAtoms.size()); break;
        case LOG_PROPAGATE: {
            const uint32_t n = read(p++);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t v = read(p++), a = read(p++);
                switch (v) {
                case FALSE: Propagate_Derive_False(a, I); break;
                case MUST_BE_TRUE: Propagate_Derive_MustBeTrue(a, I); break;
                case TRUE_FROM_MUST_BE_TRUE: Propagate_Derive_TrueFromMustBeTrue(a, I); break;
                // Any value other than the three above lands here, so a misread word would not be
                // noticed at this point.
                default: Propagate_Derive_TrueFromUndefined(a, I); break;
                }
            }
            // Runs once after the whole list, because the search logged its queue as it stood
            // before propagating.
            Propagate(I);
            break;
        }
        default: assert(false && "unknown log entry"); return;
        }
    }
}

// ---------------------------------------------------------------------------
// The search's side.

void MODEL_GENERATOR::logOp(uint32_t op, uint32_t arg) {
    LookaheadPool &p = *pool.value;
    // Must come before the first word: newChunk uses the start of the operation to tell how far
    // the workers may replay while this one is still incomplete.
    p.beginOp();
    // A failed look-ahead's consequences in the middle of a scan spoil only
    // the results near them; anything else spoils all.
    if (op == LOG_PROPAGATE && prefetch.scanning && prefetch.fresh && !gusActive) {
        // Only the first change since the last absorption sets the mark. The queued atoms are
        // marked below right away; what propagation then appends to the trail from changedFrom on
        // is marked by absorbChanges at the next takeHandedOut.
        if (!prefetch.pending) {
            prefetch.pending = true;
            prefetch.changedFrom = searchI->trail.size();
        }
        derivations.forEach([this](const QUEUE::Item &it) {
            // forEach cannot be left early, so the test of fresh skips the rest once one mark has
            // failed.
            if (prefetch.fresh && !markChanged(it.atom)) prefetch.fresh = false;
        });
    } else {
        prefetch.fresh = false;
    }
    p.log(op);
    if (op == LOG_BACKTRACK) {
        p.log(arg);
    } else if (op == LOG_PROPAGATE) {
        // replay reads exactly this many pairs, value before atom, as written below.
        p.log(uint32_t(derivations.size()));
        derivations.forEach([&p](const QUEUE::Item &it) {
            p.log(it.value);
            p.log(it.atom);
        });
    }
    // Last: logging may have started a batch of its own.
    p.searchMoved = true;
    // Nothing up the stack holds the pool here: look-aheads do not log.
    if (p.overflowed) {
        // Words were dropped from the log, so the copies can no longer match the search. p dangles
        // after this call, and failed keeps prefetchFrom from building another pool.
        stopPool();
        prefetch.failed = true;
    }
}

// Sets up a scan and decides whether it hands out work. Of each 256 scans, numbers 0 to 15 use the
// workers and 16 to 31 do not, both timed; 32 to 255 take the way that was cheaper per look-ahead.
// Each call needs its endScan, which advances the scan number.
void MODEL_GENERATOR::beginScan(unsigned long threshold) {
    prefetch.threshold = threshold;
    prefetch.fresh = false;
    prefetch.pending = false;
    prefetch.window = 0;
    if (lookaheadThreads < 2 || prefetch.failed) return;
    Pace &p = pace;
    const unsigned at = p.scan % PACE_CYCLE;
    if (at == 0) p.ns[0] = p.ns[1] = p.count[0] = p.count[1] = 0;
    // This branch bypasses the comparison, so no losses are counted and the pool is not stopped
    // for being slow.
    if (alwaysHandOut) {
        p.parallel = true;
    } else if (at < 2 * PACE_SAMPLE) {
        p.parallel = at < PACE_SAMPLE;
    } else {
        // Both counts must be above zero, which also keeps the divisions defined. For example
        // 3,000,000 ns over 100 look-aheads is 30,000 each and beats 2,000,000 ns over 50, which
        // is 40,000 each. A tie goes to the search alone.
        p.parallel = p.count[1] > 0 && p.count[0] > 0 &&
                     double(p.ns[1]) / double(p.count[1]) < double(p.ns[0]) / double(p.count[0]);
        // Only samples the workers took part in count.
        if (at == 2 * PACE_SAMPLE && pool.value && p.count[0] && p.count[1]) {
            // One winning cycle sets the count back to 0, so only losses in a row add up to
            // PACE_LOSSES.
            p.losses = p.parallel ? 0 : p.losses + 1;
            if (p.losses >= PACE_LOSSES) {
                stopPool();
                prefetch.failed = true;
                return;
            }
        }
    }
    prefetch.scanning = p.parallel;
    // The clock is read in the 32 sample scans alone; the others do not pay for it.
    if (at < 2 * PACE_SAMPLE) {
        p.lookaheads = lookaheadsPerformed;
        p.start = std::chrono::steady_clock::now();
    }
}

void MODEL_GENERATOR::endScan() {
    // Cleared before the early return, so that changes made between scans spoil the whole batch in
    // logOp instead of being marked atom by atom.
    prefetch.scanning = false;
    if (lookaheadThreads < 2 || prefetch.failed) return;
    Pace &p = pace;
    // The number before the increment is the one beginScan saw as at, so both agree on whether
    // this scan was a sample.
    if (p.scan++ % PACE_CYCLE < 2 * PACE_SAMPLE) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - p.start);
        p.ns[p.parallel] += uint64_t(ns.count());
        p.count[p.parallel] += lookaheadsPerformed - p.lookaheads;
    }
}

void MODEL_GENERATOR::stopPool() {
    // Logging goes off before the pool does, since logOp dereferences the pool. The reset closes
    // the batch and joins the workers. Callers that want no new pool must set prefetch.failed
    // themselves.
    logging = false;
    pool.value.reset();
}

// Marks what a change to x may affect. False means that marking would cost too much, and the
// caller must then give up the batch, because its marks are incomplete. The total is tested before
// this atom's reach is added, so it may pass the limit by up to CHANGE_REACH.
bool MODEL_GENERATOR::markChanged(unsigned x) {
    LookaheadPool &p = *pool.value;
    if (p.reach2[x] > CHANGE_REACH || p.marked > 64 * size_t(CHANGE_REACH)) return false;
    p.marked += p.reach2[x];
    const uint32_t stamp = p.stamp;
    // The marks need no clearing between batches: newStamp changes the stamp and so voids them
    // all.
    forEachWithinTwoSteps(x, [&p, stamp](unsigned y) { p.dirty[y] = stamp; });
    return true;
}

bool MODEL_GENERATOR::absorbChanges() {
    // Cleared even if marking fails below; the caller then sets fresh to false, which makes the
    // marks irrelevant.
    prefetch.pending = false;
    const GINTERPRET &I = *searchI;
    for (size_t i = prefetch.changedFrom; i < I.trail.size(); ++i) {
        assert(I.trail[i].first >= 0);
        if (!markChanged(unsigned(I.trail[i].first))) return false;
    }
    return true;
}

void MODEL_GENERATOR::prefetchFrom(unsigned from) {
    // A failed look-ahead changed the interpretation: start small again.
    const size_t base = 8 * size_t(lookaheadThreads);
    // Must read fresh before the next line sets it. With 4 threads the window starts at 32 and
    // doubles to 64, 128 and so on up to 4096, as long as each batch runs out without being
    // spoilt.
    prefetch.window = prefetch.fresh && prefetch.window ? std::min<size_t>(2 * prefetch.window, 4096) : base;
    prefetch.fresh = true;
    prefetch.pending = false;
    // If no batch is made below, this value and fresh stop takeHandedOut from trying again at each
    // atom of the scan, until a change clears fresh.
    prefetch.until = endUndefined();
    // Done before the test of eligibility, so that the slots of the batch before are void in
    // either case.
    if (pool.value) pool.value->newStamp();
    // takeHandedOut, the only caller, has checked the threads and the pool.
    const bool eligible = searchI && !memo.enabled && lookaheadsLocal() && rank.pass == RankPass::EXACT &&
                          derivations.empty() && lookaheadQueue.empty();
    if (!eligible) return;
    const GINTERPRET &I = *searchI;
    // The look-aheads the scan will ask for from `from` on, as far as the
    // figures of its candidate pass tell.
    std::vector<uint32_t> local;
    // No worker may read the list while it is made again.
    if (pool.value) pool.value->close();
    // Before the pool exists the list is built in local and swapped in later, so a short list does
    // not cost the copies.
    std::vector<uint32_t> &entries = pool.value ? pool.value->entries : local;
    entries.clear();
    const bool complements = OptionHeuristicsConsiderComplementaryPT;
    for (unsigned a = from; a != endUndefined(); a = nextUndefined(a)) {
        // Tested between atoms, so an atom's entries stay in one batch and the window may be
        // passed by one or two. The next batch begins at this atom.
        if (entries.size() >= prefetch.window) {
            prefetch.until = a;
            break;
        }
        if (!I.isUndefined(a)) continue;
        // The sum is widened to 64 bits because two unsigned counts could wrap and look small.
        if (uint64_t(twoOpenPositive[a]) + twoOpenNegative[a] < prefetch.threshold) continue;
        if (!isAlreadyConsideredAsPT(a, false) && isPositivePT(a, I)) {
            entries.push_back(lookaheadEntry(a, false, true));
            if (complements) entries.push_back(lookaheadEntry(a, true, false));
        }
        if (OptionUseOldPTs && !isAlreadyConsideredAsPT(a, true) && isNegativePT(a, I)) {
            // With complements on, an atom that is both positive and negative had its (a, true,
            // false) entry considered above; listing it here as well would compute it twice.
            if (!complements || !isPositivePT(a, I)) entries.push_back(lookaheadEntry(a, true, false));
            if (complements) entries.push_back(lookaheadEntry(a, false, false));
        }
    }
    // The entries get no slot with the new stamp, so takeHandedOut answers false for them and the
    // search computes them itself.
    if (entries.size() < minHandOut) return;
    if (!pool.value) {
        if (ruleAtoms.size() + cOpenPos.size() * 2 > MAX_COPY_SIZE) {
            prefetch.failed = true;
            return;
        }
        std::unique_ptr<LookaheadPool> p(new LookaheadPool(*this, I, lookaheadThreads));
        if (!p->ready()) {
            prefetch.failed = true;
            return;
        }
        p->entries.swap(local);
        p->reach2 = twoStepReach();
        p->setBudget = size_t(resultBudget());
        // The pool's stamp starts at 1, so zeros mean that no atom is marked.
        p->dirty.assign(GINTERPRET::SIZE, 0);
        pool.value = std::move(p);
        logging = true;
    }
    LookaheadPool &p = *pool.value;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        p.slot[p.entries[i]] = uint32_t(i);
        p.slotStamp[p.entries[i]] = p.stamp;
    }
    p.start();
}

// Fetches the result of one look-ahead. True leaves its figures in current and its outcome in
// consistent, as if probe had just run; false means the caller has to run it. Pending changes are
// absorbed first, because whether the batch still stands decides if a new one is made.
bool MODEL_GENERATOR::takeHandedOut(unsigned entry, bool &consistent) {
    if (lookaheadThreads < 2 || prefetch.failed) return false;
    if (prefetch.pending && !absorbChanges()) prefetch.fresh = false;
    if (!prefetch.fresh || prefetch.atom >= prefetch.until) prefetchFrom(prefetch.atom);
    if (!pool.value) return false;
    LookaheadPool &p = *pool.value;
    if (p.slotStamp[entry] != p.stamp) return false;
    // May run look-aheads on the search's own interpretation, this one and those before it in the
    // batch.
    const LookaheadPool::Result *done = p.await(p.slot[entry], *searchI);
    if (!done) return false;
    const LookaheadPool::Result &r = *done;
    // Without its atoms, any change since the batch may have spoilt it.
    if (r.wide && p.marked > 0) return false;
    // A result is dropped when an atom it set was marked as near a later change; results that
    // touched no such atom are kept although the search has moved on within the scan.
    for (uint32_t x : r.set)
        if (p.dirty[x] == p.stamp) return false;
#ifndef NDEBUG
    // The checked build computes it again here and compares.
    {
        const bool again = probe(entry, *searchI);
        assert(again == r.consistent);
        for (unsigned i = 0; again && i < HeuristicCounters::INTS; ++i) assert(current.field(i) == r.counters[i]);
    }
#endif
    // Copied even when the search computed the result itself: await may have run several
    // look-aheads, and current then holds the figures of the last one.
    for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) current.field(i) = r.counters[i];
    consistent = r.consistent;
    ++handedOut;
    return true;
}

// ---------------------------------------------------------------------------
// The pool.

LookaheadPool::LookaheadPool(MODEL_GENERATOR &g, const GINTERPRET &I, unsigned threads) : main(g) {
    // The number of chunks must be a power of two because a chunk is found with & (ringChunks -
    // 1). With 16 bits and 256 chunks the ring holds 16,777,216 words.
    assert(g.logChunkBits >= 1 && g.logChunkBits <= 24);
    assert(g.logRingChunks >= 2 && g.logRingChunks <= MAX_RING_CHUNKS && (g.logRingChunks & (g.logRingChunks - 1)) == 0);
    chunkBits = g.logChunkBits;
    chunkMask = (uint64_t(1) << chunkBits) - 1;
    ringChunks = g.logRingChunks;
    const size_t entriesPerAtom = 3;
    // Starts at 1 because the search itself is one of the threads: 4 threads make 3 workers. If
    // one copy fails all are given up, and ready() is false.
    for (unsigned t = 1; t < threads; ++t) {
        std::unique_ptr<MODEL_GENERATOR> copy(g.replicate());
        if (!copy) {
            workers.clear();
            return;
        }
        std::unique_ptr<Worker> w(new Worker);
        w->g = std::move(copy);
        w->I = I;
        workers.push_back(std::move(w));
    }
    slot.assign(size_t(GINTERPRET::SIZE) * entriesPerAtom, 0);
    slotStamp.assign(size_t(GINTERPRET::SIZE) * entriesPerAtom, 0);
    try {
        // Threads start last, when the copies and the slot arrays are in place. Nothing is added
        // to workers afterwards, so the pointer each thread holds stays valid.
        for (auto &w : workers) {
            Worker *p = w.get();
            p->thread = std::thread([this, p] { loop(*p); });
        }
    } catch (const std::system_error &) {
        // No threads to be had: the search goes on alone.
        stopWorkers();
        // Leaves ready() false, which makes prefetchFrom give up the pool. The threads that did
        // start have been joined above.
        workers.clear();
    }
}

void LookaheadPool::stopWorkers() {
    {
        // Setting quit under the mutex closes the gap between a worker's test of its condition and
        // its going to sleep; a notification in that gap would be lost.
        std::lock_guard<std::mutex> l(mutex);
        quit.store(true, std::memory_order_seq_cst);
    }
    wake.notify_all();
    for (auto &w : workers)
        if (w->thread.joinable()) w->thread.join();
}

LookaheadPool::~LookaheadPool() {
    // Workers look at quit only when they have no batch, so closing first spares the join the rest
    // of the current one.
    close();
    stopWorkers();
}

uint64_t LookaheadPool::slowestCursor() const {
    // Starting from end gives the right answer without workers too. The acquire pairs with the
    // release in loop: words before a cursor have been read and may be overwritten.
    uint64_t m = end;
    for (const auto &w : workers) m = std::min(m, w->cursor.load(std::memory_order_acquire));
    return m;
}

bool LookaheadPool::newChunk() {
    if (overflowed) return false;
    // Take 4 chunks of 4 words, so a capacity of 16. At end = 16 the new chunk holds words 16 to
    // 19 and overwrites 0 to 3, so each cursor must have reached 16 + 4 - 16 = 4 first.
    const uint64_t capacity = uint64_t(ringChunks) << chunkBits;
    // The chunk about to be written must have been replayed by everyone:
    // workers asleep are woken with an empty batch to catch up.
    if (end + chunkMask + 1 > capacity && end + chunkMask + 1 - capacity > slowestCursor()) {
        close();
        // The results of the batch before are out of reach now.
        main.prefetch.fresh = false;
        // The workers replay whole operations only: up to where this one starts.
        if (end + chunkMask + 1 - capacity > opStart) {
            // The words to be overwritten belong to the operation still being logged. Workers stop
            // at opStart, so waiting for them would not end.
            overflowed = true;
            ++main.logOverflows;
            return false;
        }
        // A batch of no entries makes the workers replay and nothing else. It also clears
        // searchMoved, which is why logOp sets that flag last.
        entries.clear();
        start(opStart);
        ++main.logRingWaits;
        while (end + chunkMask + 1 - capacity > slowestCursor()) std::this_thread::yield();
    }
    // Chunks are allocated on first use and then reused on each turn of the ring.
    auto &c = chunks[(end >> chunkBits) & (ringChunks - 1)];
    if (!c) c.reset(new uint32_t[size_t(chunkMask) + 1]);
    return true;
}

void LookaheadPool::close() {
    // The index UINT32_MAX is not below any count, so no further claim succeeds. The old value
    // tells how many look-aheads were handed out before.
    const uint64_t c = claim.exchange((batch << 32) | UINT32_MAX, std::memory_order_acq_rel);
    if ((c >> 32) != batch || uint32_t(c) == UINT32_MAX) return;  // closed already
    const uint32_t handedOut = std::min(uint32_t(c), batchCount);
    // Those handed out still read entries and write results; callers change both right after this
    // returns.
    for (int spins = 0; completed.load(std::memory_order_acquire) < handedOut; ++spins) {
        if (spins < SPINS)
            spinPause();
        else
            std::this_thread::yield();
    }
}

void LookaheadPool::start(uint64_t upTo) {
    assert(upTo <= end && !overflowed);
    close();
    const uint32_t count = uint32_t(entries.size());
    // The array can be replaced because close() has waited for its writers. New results have done
    // = 0, which matches no batch since numbers start at 1.
    if (count > resultCapacity) {
        resultCapacity = std::max<size_t>(count, 2 * resultCapacity);
        results.reset(new Result[resultCapacity]);
        // Divided by the capacity, not the count, so that all results together stay within the
        // budget: a budget of 1,000,000 and 1,000 results give 1,000 atoms each. At least 1 is
        // kept even when the budget is smaller than the capacity.
        setCap = std::max<size_t>(1, setBudget / resultCapacity);
    }
    completed.store(0, std::memory_order_relaxed);
    const uint64_t b = ++batch;
    batchCount = count;
    searchMoved = false;
    // Stored before the batch is published, so a worker that learns of the batch finds its claims
    // open. The release makes the entries and the reset of completed visible to whoever claims.
    claim.store(b << 32, std::memory_order_release);
    const uint64_t s = sequence.load(std::memory_order_relaxed);
    // Odd from here until s + 2. The search is the sole writer, so the plain load and store
    // suffice, and the fence orders the odd value before the fields.
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    publishedBatch.store(b, std::memory_order_relaxed);
    publishedCount.store(count, std::memory_order_relaxed);
    publishedEnd.store(upTo, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_seq_cst);
    // This load and the store above are sequentially consistent, as are the worker's increment of
    // sleepers and its read of sequence. So either the search sees the sleeper or the worker sees
    // the new batch, and the mutex is left alone when nobody sleeps.
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> l(mutex);
        wake.notify_all();
    }
}

const LookaheadPool::Result *LookaheadPool::await(uint32_t i, GINTERPRET &I) {
    assert(i < batchCount);
    const Result &r = results[i];
    for (int spins = 0; r.done.load(std::memory_order_acquire) != batch;) {
        if (searchMoved) return nullptr;
        // Not handed out yet: the search computes the ones up to it itself;
        // in a worker's hands: wait for it.
        if (uint32_t(claim.load(std::memory_order_acquire)) <= i && workOne(batch, batchCount, main, I)) continue;
        if (++spins < SPINS)
            spinPause();
        else
            std::this_thread::yield();
    }
    // Points into results, so it holds until a later start() reuses or replaces that array.
    return &r;
}

// Run by workers on their copies and by the search on its own interpretation. The batch number
// shares a word with the index, so a thread late from batch 5 cannot take an index of batch 6: one
// exchange checks both and moves, say, batch 5 index 7 to index 8.
bool LookaheadPool::workOne(uint64_t b, uint32_t count, MODEL_GENERATOR &g, GINTERPRET &I) {
    for (;;) {
        uint64_t c = claim.load(std::memory_order_acquire);
        if ((c >> 32) != b || uint32_t(c) >= count) return false;
        if (!claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
        const uint32_t i = uint32_t(c);
        Result &r = results[i];
        // The callback reads the atoms while the look-ahead's values are still on the trail.
        r.consistent = g.probe(entries[i], I, [this, &r, &I](bool, size_t trailStart) {
            r.set.clear();
            // The entry at trailStart is not counted: a start of 40 and a size of 46 give 5 atoms,
            // at 41 to 45. A wide result keeps its counters but no atoms.
            r.wide = I.trail.size() - trailStart - 1 > setCap;
            if (r.wide) return;
            for (size_t k = trailStart + 1; k < I.trail.size(); ++k) r.set.push_back(uint32_t(I.trail[k].first));
        });
        for (unsigned k = 0; k < HeuristicCounters::INTS; ++k) r.counters[k] = g.current.field(k);
        // The release makes counters, consistent and set visible to await. It must precede the
        // count below: once completed is full, close() returns and the search may free this
        // result.
        r.done.store(b, std::memory_order_release);
        completed.fetch_add(1, std::memory_order_release);
        return true;
    }
}

void LookaheadPool::loop(Worker &w) {
    // Equal to the initial sequence, so a new worker waits for the first batch.
    uint64_t seen = 0;  // the sequence of the batch taken last
    auto waiting = [&] {
        const uint64_t s = sequence.load(std::memory_order_acquire);
        return s == seen || (s & 1);
    };
    for (;;) {
        if (waiting()) {
            if (quit.load(std::memory_order_acquire)) return;
            for (int i = 0; i < SPINS && waiting(); ++i) spinPause();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(YIELD_MICROSECONDS);
            while (waiting() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            // Tested again because the yielding may have ended on an odd sequence: a batch is then
            // about to appear, and sleeping is not worth it.
            if (sequence.load(std::memory_order_acquire) == seen) {
                std::unique_lock<std::mutex> l(mutex);
                // Counted before the condition reads sequence; the other way round, start() could
                // see no sleeper while this worker misses the batch.
                sleepers.fetch_add(1, std::memory_order_seq_cst);
                wake.wait(l, [&] {
                    return quit.load(std::memory_order_seq_cst) || sequence.load(std::memory_order_seq_cst) != seen;
                });
                sleepers.fetch_sub(1, std::memory_order_seq_cst);
            }
            continue;
        }
        const uint64_t s = sequence.load(std::memory_order_acquire);
        if (s & 1) continue;
        const uint64_t b = publishedBatch.load(std::memory_order_relaxed);
        const uint32_t count = publishedCount.load(std::memory_order_relaxed);
        const uint64_t to = publishedEnd.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // If the sequence has moved, the three values may come from different batches and are read
        // again. A worker may skip whole batches this way; the end of the log it gets covers their
        // operations too.
        if (sequence.load(std::memory_order_relaxed) != s) continue;
        seen = s;
        // Must finish before the first claim, since look-aheads have to run on the interpretation
        // the batch was made for.
        w.g->replay(w.cursor.load(std::memory_order_relaxed), to, w.I, [this](uint64_t p) { return read(p); });
        // Stored after the replay, because from then on the search may overwrite these words.
        w.cursor.store(to, std::memory_order_release);
        // Ends when all are claimed, and at once if the batch was closed or replaced during the
        // replay.
        while (workOne(b, count, *w.g, w.I)) {
        }
    }
}
