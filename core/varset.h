// Variables of one rule as a bit set. Clauses have at most 60 variables, but
// the inheritance rewriting adds object variables above those, so a set is
// never limited to one word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class VARSET {
public:
    // Fixed-size use (the grounder): sized once, then set, reset and test
    // without bounds checks.
    void resize(unsigned n) { w.assign((n + 63) / 64, 0); }
    void set(unsigned v) { w[v >> 6] |= uint64_t(1) << (v & 63); }
    void reset(unsigned v) { w[v >> 6] &= ~(uint64_t(1) << (v & 63)); }
    bool test(unsigned v) const { return (w[v >> 6] >> (v & 63)) & 1; }
    void clear() { std::fill(w.begin(), w.end(), 0); }
    unsigned size() const { return unsigned(w.size() * 64); }
    unsigned words() const { return unsigned(w.size()); }
    void orWith(const uint64_t *m) {
        for (size_t k = 0; k < w.size(); ++k) w[k] |= m[k];
    }
    void andNot(const uint64_t *m) {
        for (size_t k = 0; k < w.size(); ++k) w[k] &= ~m[k];
    }
    uint64_t word(unsigned k) const { return w[k]; }

    // Growing use (the rewritings): any variable number, the set grows.
    void insert(unsigned v) {
        if ((v >> 6) >= w.size()) w.resize((v >> 6) + 1, 0);
        set(v);
    }
    bool contains(unsigned v) const { return (v >> 6) < w.size() && test(v); }
    void erase(unsigned v) {
        if ((v >> 6) < w.size()) reset(v);
    }
    VARSET &operator|=(const VARSET &o) {
        if (o.w.size() > w.size()) w.resize(o.w.size(), 0);
        for (size_t k = 0; k < o.w.size(); ++k) w[k] |= o.w[k];
        return *this;
    }
    bool intersects(const VARSET &o) const {
        for (size_t k = 0; k < w.size() && k < o.w.size(); ++k)
            if (w[k] & o.w[k]) return true;
        return false;
    }
    bool empty() const {
        return std::all_of(w.begin(), w.end(), [](uint64_t x) { return x == 0; });
    }

private:
    std::vector<uint64_t> w;
};
