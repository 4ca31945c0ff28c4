// Look-aheads of a candidate scan computed on several threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "generate/generate.h"

// The threads a search uses for its look-aheads: ZEKO_THREADS, or the
// machine's cores (at most 8).
unsigned defaultLookaheadThreads();

class LookaheadPool {
public:
    // Starts threads - 1 workers, each with a copy of g that follows I
    // from now on; none when g cannot be copied (ready() is false then).
    LookaheadPool(MODEL_GENERATOR &g, const GINTERPRET &I, unsigned threads);
    ~LookaheadPool();
    bool ready() const { return !workers.empty(); }

    // The next words logged are one operation: the workers replay whole ones.
    void beginOp() { opStart = end; }
    // Appends a word to the log the workers replay.
    void log(uint32_t word) {
        if ((end & chunkMask) == 0 && !newChunk()) return;
        chunks[(end >> chunkBits) & (ringChunks - 1)][end & chunkMask] = word;
        ++end;
    }
    // Hands the look-aheads `entries` to the workers. The batch before
    // is closed: what it has not handed out yet is dropped.
    void start() { start(end); }
    // An operation too long for the ring was logged: the workers cannot
    // follow the search any more, and the search stops them after it.
    bool overflowed = false;
    // No look-ahead of the current batch is handed out any more, and the
    // ones handed out are done.
    void close();
    // Look-ahead i of the batch, computed by a worker or, when none has
    // taken it yet, by the search on I (along with those before it); null
    // when it is not done and the search's interpretation is no longer the
    // batch's.
    // Each on lines of its own: threads write neighbours at the same time.
    struct alignas(64) Result {
        std::array<uint32_t, HeuristicCounters::INTS> counters;
        bool consistent;
        std::atomic<uint64_t> done{0};  // the batch it was computed for
        std::vector<uint32_t> set;      // the atoms it set
        // It set more atoms than a result keeps (setCap): stale after any
        // change.
        bool wide = false;
    };
    const Result *await(uint32_t i, GINTERPRET &I);
    bool searchMoved = false;  // the search's interpretation changed since start()

    std::vector<uint32_t> entries;
    // Per look-ahead entry, its place in `results` while its stamp is the
    // current one.
    std::vector<uint32_t> slot, slotStamp;
    uint32_t stamp = 1;
    // Per atom: the stamp when a change within two steps of it came after
    // the batch; the capped two-step reach of each atom.
    std::vector<uint32_t> dirty, reach2;
    size_t marked = 0;  // atoms visited marking this batch
    // The results keep at most setBudget atoms in all
    // (MODEL_GENERATOR::resultBudget), setCap each.
    size_t setBudget = 0, setCap = 0;
    void newStamp() {
        marked = 0;
        if (++stamp == 0) {
            std::fill(slotStamp.begin(), slotStamp.end(), 0u);
            std::fill(dirty.begin(), dirty.end(), 0u);
            stamp = 1;
        }
    }

private:
    static constexpr unsigned MAX_RING_CHUNKS = 256;
    // The log's ring: ringChunks (a power of two) chunks of 2^chunkBits
    // words; the tests shrink it to reach the ring's full path.
    unsigned chunkBits = 16, ringChunks = MAX_RING_CHUNKS;
    uint64_t chunkMask = (uint64_t(1) << 16) - 1;

    struct Worker {
        std::unique_ptr<MODEL_GENERATOR> g;
        GINTERPRET I;
        std::thread thread;
        std::atomic<uint64_t> cursor{0};  // log words replayed
    };
    // Makes room for the chunk at `end`; false once an operation overflowed.
    bool newChunk();
    // Wakes the workers to quit and joins them.
    void stopWorkers();
    // Publishes the batch with the log up to `upTo` to replay first.
    void start(uint64_t upTo);
    uint32_t read(uint64_t pos) const { return chunks[(pos >> chunkBits) & (ringChunks - 1)][pos & chunkMask]; }
    void loop(Worker &w);
    // Claims and computes one look-ahead of batch b; false when none is left.
    bool workOne(uint64_t b, uint32_t count, MODEL_GENERATOR &g, GINTERPRET &I);
    uint64_t slowestCursor() const;

    MODEL_GENERATOR &main;
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<uint32_t[]> chunks[MAX_RING_CHUNKS];
    uint64_t end = 0;      // written by the search only
    uint64_t opStart = 0;  // where the operation being logged starts

    // Workers wait for a batch spinning, then yielding, then asleep.
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> quit{false};
    std::atomic<unsigned> sleepers{0};
    uint64_t batch = 0;  // the batch published last
    uint32_t batchCount = 0;
    // What a worker learns of it: odd `sequence` while it is written; a
    // worker takes the three between two equal even reads.
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> publishedBatch{0}, publishedEnd{0};
    std::atomic<uint32_t> publishedCount{0};
    // The next look-ahead to claim: batch << 32 | index. Apart from what
    // idle workers read.
    alignas(64) std::atomic<uint64_t> claim{0};
    std::atomic<uint32_t> completed{0};
    std::unique_ptr<Result[]> results;
    size_t resultCapacity = 0;
};
