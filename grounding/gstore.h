// The grounder's own interpretations: per predicate an ordered map from atom
// to its part (positive or undefined). An atom that turns from undefined to
// positive keeps its node, so iterators and index entries stay valid.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "core/atomset.h"
#include "core/pool.h"

enum GPart : uint8_t { GP_POSITIVE = 1, GP_UNDEFINED = 2 };

class GSTORE {
public:
    typedef std::map<ATOM, uint8_t, ATOM_less, PoolAllocator<std::pair<const ATOM, uint8_t>>> MAP;
    typedef MAP::value_type ENTRY;

    // 0 when absent, else GP_POSITIVE or GP_UNDEFINED.
    uint8_t status(const ATOM &a) const {
        unsigned p = a.getIndex();
        if (p >= preds.size()) return 0;
        auto it = preds[p].find(a);
        return it == preds[p].end() ? 0 : it->second;
    }
    bool isPositive(const ATOM &a) const { return status(a) == GP_POSITIVE; }
    bool isUndefined(const ATOM &a) const { return status(a) == GP_UNDEFINED; }

    // Outcome of addPositive.
    enum { ALREADY = 0, INSERTED = 1, MOVED = 2 };
    // The entry and what happened.
    std::pair<const ENTRY *, int> addPositive(const ATOM &a) {
        MAP &m = slot(a.getIndex());
        auto [it, inserted] = m.emplace(a, GP_POSITIVE);
        if (inserted) {
            ++positives;
            return {&*it, INSERTED};
        }
        if (it->second == GP_UNDEFINED) {
            it->second = GP_POSITIVE;
            ++positives;
            --undefineds;
            return {&*it, MOVED};
        }
        return {&*it, ALREADY};
    }
    // Adds an atom that is in neither part; the entry and whether it was new.
    std::pair<const ENTRY *, bool> addUndefined(const ATOM &a) {
        MAP &m = slot(a.getIndex());
        auto [it, inserted] = m.emplace(a, GP_UNDEFINED);
        if (inserted) ++undefineds;
        return {&*it, inserted};
    }
    const MAP &get(unsigned p) const { return p < preds.size() ? preds[p] : emptyMap(); }
    unsigned predicates() const { return unsigned(preds.size()); }
    void clear() {
        for (MAP &m : preds) m.clear();
        positives = undefineds = 0;
    }
    // Drops every undefined atom (entries of positive atoms stay where they are).
    void clearUndefined() {
        for (MAP &m : preds)
            for (auto it = m.begin(); it != m.end();)
                it = it->second == GP_UNDEFINED ? m.erase(it) : std::next(it);
        undefineds = 0;
    }
    // Hands every atom over to an interpretation, emptying this store.
    void moveInto(INTERPRET &out) {
        for (unsigned p = 0; p < preds.size(); ++p) {
            MAP &m = preds[p];
            while (!m.empty()) {
                auto node = m.extract(m.begin());
                if (node.mapped() == GP_POSITIVE)
                    out.positive.add(std::move(node.key()));
                else
                    out.undefined.add(std::move(node.key()));
            }
        }
        positives = undefineds = 0;
    }
    bool hasPositive() const { return positives != 0; }
    bool hasUndefined() const { return undefineds != 0; }
    size_t positiveCount() const { return positives; }

    static const MAP &emptyMap() {
        static const MAP &m = *new MAP;
        return m;
    }

private:
    MAP &slot(unsigned p) {
        while (preds.size() <= p) preds.emplace_back();
        return preds[p];
    }
    std::deque<MAP> preds;
    size_t positives = 0;
    size_t undefineds = 0;
};
