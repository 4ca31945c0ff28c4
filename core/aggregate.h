// Aggregate atoms and aggregate functions.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/rules.h"

enum AGGREGATE_KIND : unsigned {
    AGGR_ANY = 0,
    AGGR_AVG = 1,
    AGGR_COUNT = 2,
    AGGR_MAX = 3,
    AGGR_MIN = 4,
    AGGR_SUM = 5,
    AGGR_TIMES = 6
};

const char *aggregateKindName(unsigned kind);

// The ground set of an aggregate: (value, element atom) pairs ordered by value,
// then by atom index.
class AGGREGATESET {
public:
    typedef std::pair<TERM, GATOM> ELEMENT;

    bool insert(const TERM &value, const GATOM &atom);
    size_t size() const { return elements.size(); }
    bool empty() const { return elements.empty(); }
    const ELEMENT &operator[](size_t i) const { return elements[i]; }
    std::vector<ELEMENT>::const_iterator begin() const { return elements.begin(); }
    std::vector<ELEMENT>::const_iterator end() const { return elements.end(); }
    void clear() { elements.clear(); }
    bool operator==(const AGGREGATESET &o) const;

    std::vector<ELEMENT> elements;
};

struct AGGREGATESET_hasher {
    size_t operator()(const AGGREGATESET &s) const;
};

class AGGREGATEFUNCTION {
public:
    AGGREGATEFUNCTION(unsigned kind, const std::vector<TERM> &vars, const CONJUNCTION &conj);
    AGGREGATEFUNCTION(const AGGREGATEFUNCTION &o);
    AGGREGATEFUNCTION &operator=(const AGGREGATEFUNCTION &) = delete;
    virtual ~AGGREGATEFUNCTION() { delete set; }

    virtual void initBounds() {}
    virtual void updateBounds(const TERM &) {}
    virtual void updateBounds(const TERM &, bool) {}
    virtual void finishBounds() {}
    virtual bool isUndefinedOnEmptySet() const { return false; }
    virtual int64_t getMaxUndef() const { return 0; }
    virtual int64_t getMaxTrue() const { return 0; }
    virtual int64_t getMinUndef() const { return 0; }
    virtual int64_t getMinTrue() const { return 0; }
    virtual void setMaxUndef(int64_t) {}
    virtual void setMaxTrue(int64_t) {}
    virtual void setMinUndef(int64_t) {}
    virtual void setMinTrue(int64_t) {}
    // A copy of the kind's class.
    virtual AGGREGATEFUNCTION *clone() const = 0;

    // Copy of the right class; null for kinds without a function.
    AGGREGATEFUNCTION *newAggregateFunction() const { return clone(); }
    // Copy whose conjunction is the first literal instantiated with the substitution.
    AGGREGATEFUNCTION *newAggregateFunction(const TERM *substitution) const;
    static AGGREGATEFUNCTION *create(unsigned kind, const std::vector<TERM> &vars, const CONJUNCTION &conj);

    const AGGREGATESET &getSet() const;  // own or interned
    AGGREGATESET *ownSet() { return set; }
    // Inlined: the generator's bounds ask it at every element event.
    void verifyIsInt(const TERM &value) const {
        if (value.type != TERM_INTEGER) notAnInteger();
    }
    [[noreturn]] void notAnInteger() const;
    unsigned getKind() const { return kind; }
    const char *getName() const { return aggregateKindName(kind); }

    std::vector<TERM> vars;
    CONJUNCTION conj;
    unsigned setIndex = 0;
    AGGREGATESET *set = nullptr;
    // Bounds are kept in 64 bits: sums and products of 32-bit values never wrap.
    int64_t lowerBound = 0;
    int64_t upperBound = 0;
    unsigned kind;

    static std::unordered_map<AGGREGATESET, unsigned, AGGREGATESET_hasher> &h2iAggregateSetTable;
    static std::vector<const AGGREGATESET *> &i2hAggregateSetTable;
};

class COUNTFUNCTION : public AGGREGATEFUNCTION {
public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    void initBounds() override { lowerBound = upperBound = 0; }
    void updateBounds(const TERM &) override { ++upperBound; }
    void updateBounds(const TERM &, bool becameTrue) override {
        if (becameTrue)
            ++lowerBound;
        else
            --upperBound;
    }
    AGGREGATEFUNCTION *clone() const override { return new COUNTFUNCTION(*this); }
};

class SUMFUNCTION : public AGGREGATEFUNCTION {
public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    void initBounds() override { lowerBound = upperBound = 0; }
    void updateBounds(const TERM &v) override {
        verifyIsInt(v);
        upperBound += v.getInt();
    }
    void updateBounds(const TERM &v, bool becameTrue) override {
        verifyIsInt(v);
        if (becameTrue)
            lowerBound += v.getInt();
        else
            upperBound -= v.getInt();
    }
    AGGREGATEFUNCTION *clone() const override { return new SUMFUNCTION(*this); }
};

class MAXFUNCTION : public AGGREGATEFUNCTION {
public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    void initBounds() override { lowerBound = upperBound = maxUndef = maxTrue = INT_MIN; }
    void updateBounds(const TERM &v) override {
        verifyIsInt(v);
        if (v.getInt() > maxUndef) maxUndef = v.getInt();
        settle();
    }
    void updateBounds(const TERM &v, bool becameTrue) override {
        if (becameTrue) {
            verifyIsInt(v);
            if (v.getInt() > maxTrue) maxTrue = v.getInt();
        }
        settle();
    }
    bool isUndefinedOnEmptySet() const override;
    int64_t getMaxUndef() const override { return maxUndef; }
    int64_t getMaxTrue() const override { return maxTrue; }
    void setMaxUndef(int64_t v) override { maxUndef = v; }
    void setMaxTrue(int64_t v) override { maxTrue = v; }
    AGGREGATEFUNCTION *clone() const override { return new MAXFUNCTION(*this); }

    // 64 bits wide like the bounds, so that one trail serves every field.
    int64_t maxUndef = INT_MIN;
    int64_t maxTrue = INT_MIN;

private:
    void settle() {
        lowerBound = maxTrue;
        upperBound = maxTrue > maxUndef ? maxTrue : maxUndef;
    }
};

class MINFUNCTION : public AGGREGATEFUNCTION {
public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    void initBounds() override {
        lowerBound = upperBound = minUndef = INT_MIN;
        minTrue = INT_MAX;
    }
    void updateBounds(const TERM &v) override {
        verifyIsInt(v);
        if (minUndef == INT_MIN || v.getInt() < minUndef) minUndef = v.getInt();
        settle();
    }
    void updateBounds(const TERM &v, bool becameTrue) override {
        if (becameTrue) {
            verifyIsInt(v);
            if (minTrue == INT_MAX || v.getInt() < minTrue) minTrue = v.getInt();
        }
        settle();
    }
    bool isUndefinedOnEmptySet() const override;
    int64_t getMinUndef() const override { return minUndef; }
    int64_t getMinTrue() const override { return minTrue; }
    void setMinUndef(int64_t v) override { minUndef = v; }
    void setMinTrue(int64_t v) override { minTrue = v; }
    AGGREGATEFUNCTION *clone() const override { return new MINFUNCTION(*this); }

    int64_t minUndef = INT_MIN;
    int64_t minTrue = INT_MAX;

private:
    void settle() {
        lowerBound = minUndef < minTrue ? minUndef : minTrue;
        upperBound = minTrue;
    }
};

class TIMESFUNCTION : public AGGREGATEFUNCTION {
public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    void initBounds() override {
        lowerBound = 0;
        upperBound = 1;
        product = 1;
        undefinedZeros = 0;
        certainProduct = 1;
    }
    void updateBounds(const TERM &v) override;
    void updateBounds(const TERM &v, bool becameTrue) override;
    void finishBounds() override;
    AGGREGATEFUNCTION *clone() const override { return new TIMESFUNCTION(*this); }

    // Products saturate at SATURATED, far above every guard. A saturated
    // upper bound cannot be divided back: it stays saturated (still an upper
    // bound) until the model generator recomputes it from the set.
    static constexpr int64_t SATURATED = int64_t(1) << 62;
    static int64_t multiply(int64_t a, int64_t b);

    // Product of the true elements while an undefined zero keeps lowerBound at 0.
    int64_t product = 1;
    // Undefined elements of value 0: while one remains the product can still be 0.
    int64_t undefinedZeros = 0;
    // Product of the elements that were true when the bounds were finished,
    // which the ground set leaves out; a saturated bound is recomputed from it.
    int64_t certainProduct = 1;
};

// A missing upper guard is stored as the largest integer; sums and products
// are computed in 64 bits and go past it, so that guard bounds nothing.
inline int64_t upperGuardLimit(int64_t guard) { return guard >= INT_MAX ? INT64_MAX : guard; }

class AGGREGATEATOM {
public:
    AGGREGATEATOM() = default;
    AGGREGATEATOM(AGGREGATEFUNCTION *f, const TERM &lower, bool lowerIncl, const TERM &upper, bool upperIncl,
                  bool assign)
        : function(f), lowerGuard(lower), lowerInclusive(lowerIncl), upperGuard(upper),
          upperInclusive(upperIncl), assignment(assign) {}
    AGGREGATEATOM(const AGGREGATEATOM &o);
    // The instance under a ground substitution: guards bound and made inclusive.
    AGGREGATEATOM(const AGGREGATEATOM &o, const TERM *substitution);
    AGGREGATEATOM &operator=(const AGGREGATEATOM &) = delete;
    ~AGGREGATEATOM() { delete function; }

    const AGGREGATEFUNCTION &getFunction() const;
    AGGREGATEFUNCTION &getFunction();
    bool isSatisfied() const;
    bool isSatisfied(const TERM *substitution) const;
    bool isViolated(const TERM *substitution) const;
    void moveToHashes();
    bool isInterned() const { return function == nullptr; }

    AGGREGATEFUNCTION *function = nullptr;
    unsigned functionIndex = 0;
    TERM lowerGuard;
    bool lowerInclusive = true;
    TERM upperGuard;
    bool upperInclusive = true;
    bool assignment = false;

    static std::unordered_map<uint64_t, unsigned> &h2iAggregateFunctionTable;
    static std::vector<AGGREGATEFUNCTION *> &i2hAggregateFunctionTable;
    static unsigned aggregateFunctionsCount;
};

std::ostream &operator<<(std::ostream &out, const AGGREGATEFUNCTION &f);
