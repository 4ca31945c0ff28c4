// Terms and the process-wide names tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/big_alloc.h"

enum TERM_TYPE : int32_t {
    TERM_VARIABLE = 0,
    TERM_STRING = 1,
    TERM_INTEGER = 2,
    TERM_NULLCONST = 3,
    TERM_FUNCTION = 4
};

// One interned name. Ordered byte-wise as unsigned characters.
class NAMES_ITEM {
public:
    NAMES_ITEM() = default;
    explicit NAMES_ITEM(std::string_view s) : text(s) {}
    const std::string &str() const { return text; }
    const char *c_str() const { return text.c_str(); }
    // "-" + name, or the name itself when it already begins with '-'.
    // The caller owns the returned array (delete[]).
    char *getNegativeName() const;
    bool operator<(const NAMES_ITEM &o) const { return compare(o) < 0; }
    bool operator==(const NAMES_ITEM &o) const { return text == o.text; }
    int compare(const NAMES_ITEM &o) const;

private:
    std::string text;
};

struct NAMES_ITEM_hasher {
    size_t operator()(std::string_view s) const {
        uint32_t h = 0;
        for (char c : s) h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        return h;
    }
    size_t operator()(const NAMES_ITEM &n) const { return (*this)(std::string_view(n.str())); }
};

// Interning table of names: dense indexes from 0 in order of first interning.
// Items live in a deque so that their addresses stay valid as the table grows.
class NAMESTABLE {
public:
    std::pair<unsigned, bool> add(std::string_view name);
    std::pair<unsigned, bool> find(std::string_view name) const;
    const NAMES_ITEM &getItem(unsigned index) const { return *byIndex[index]; }
    const char *getName(unsigned index) const { return byIndex[index]->c_str(); }
    unsigned size() const { return count; }
    // Makes `index` print as `name` from now on; `name` also finds `index`.
    // The previous name keeps finding the index.
    bool alias(unsigned index, std::string_view name);

private:
    // Open addressing over the stored names: a slot keeps the name's hash
    // (so that probing and regrowth never hash a stored name again) and the
    // position of its item in `storage` plus one (0: free).
    struct SLOT {
        uint32_t hash;
        uint32_t item;
    };
    static uint32_t hashOf(std::string_view s) { return uint32_t(std::hash<std::string_view>()(s)); }
    // The slot of `name`, or the free slot where it belongs.
    size_t probe(std::string_view name, uint32_t hash) const;
    void insertItem(size_t slot, uint32_t hash, unsigned index);
    void grow();
    std::deque<NAMES_ITEM> storage;
    std::vector<unsigned> itemIndex;  // per item of storage, the index it finds
    std::vector<SLOT, BigAllocator<SLOT>> slots;
    size_t used = 0;
    std::vector<const NAMES_ITEM *> byIndex;
    unsigned count = 0;
};

class TERM {
public:
    // Integers are held by value: they compare and hash without any table.
    int32_t type;
    uint32_t value;

    TERM() : type(TERM_NULLCONST), value(0) {}
    TERM(int32_t t, uint32_t v, bool) : type(t), value(v) {}
    explicit TERM(const char *text);
    explicit TERM(std::string_view text);
    TERM(int v, int) : type(TERM_INTEGER), value(static_cast<uint32_t>(v)) {}

    static TERM variable(unsigned n) { return TERM(TERM_VARIABLE, n, true); }
    static TERM function(unsigned n) { return TERM(TERM_FUNCTION, n, true); }
    static TERM integer(int v) { return TERM(v, 0); }
    static TERM string(std::string_view s) { return TERM(s); }
    static TERM nullconst() { return TERM(); }

    bool isVar() const { return type == TERM_VARIABLE; }
    bool isString() const { return type == TERM_STRING; }
    bool isInt() const { return type == TERM_INTEGER; }
    bool isNull() const { return type == TERM_NULLCONST; }
    bool isFunction() const { return type == TERM_FUNCTION; }

    int getInt() const { return static_cast<int32_t>(value); }
    const char *getName() const;
    unsigned getVar() const { return value; }

    // Three-way comparison: negative, zero or positive.
    int operator!=(const TERM &o) const {
        if (type != o.type) return type < o.type ? -1 : 1;
        switch (type) {
        case TERM_VARIABLE:
        case TERM_STRING:
        case TERM_FUNCTION:
            return value == o.value ? 0 : (static_cast<int32_t>(value) < static_cast<int32_t>(o.value) ? -1 : 1);
        case TERM_INTEGER: {
            int32_t a = static_cast<int32_t>(value), b = static_cast<int32_t>(o.value);
            return a == b ? 0 : (a < b ? -1 : 1);
        }
        default:
            return 0;
        }
    }
    bool operator==(const TERM &o) const { return (*this != o) == 0; }
    bool operator<(const TERM &o) const { return (*this != o) < 0; }
    bool identical(const TERM &o) const { return type == o.type && (value == o.value || type == TERM_NULLCONST); }

    // Never destroyed: users may still print terms during exit.
    static NAMESTABLE &Strings;
};

std::ostream &operator<<(std::ostream &out, const TERM &t);
void print_list(std::ostream &out, const std::vector<TERM> &terms, const char *sep);
bool contains(const std::vector<TERM> &terms, const TERM &t);

// Keeps integer hashes apart from string indexes.
constexpr uint32_t TERM_INTEGER_HASH_OFFSET = 0x9e3779b1u;

struct TERM_hasher {
    size_t operator()(const TERM &t) const {
        switch (t.type) {
        case TERM_STRING: return t.value;
        case TERM_INTEGER: return t.value + TERM_INTEGER_HASH_OFFSET;
        default: return 0;
        }
    }
};

struct TERM_equal {
    bool operator()(const TERM &a, const TERM &b) const { return (a != b) == 0; }
};

// The parser's variable numbering of the statement being built.
class LOCAL_VARIABLES {
public:
    unsigned record(const std::string &name);
    unsigned size() const { return next; }
    void clear() {
        next = 0;
        names.clear();
    }
    bool contains(const std::string &name) const { return names.count(name) != 0; }
    unsigned next = 0;
    std::map<std::string, unsigned> names;
};

struct FTERM {
    std::string functor;
    std::vector<TERM> args;
};

// The parser's function terms of the statement being built.
class FTERM_TABLE {
public:
    int counter = 0;
    std::map<unsigned, FTERM> terms;
    static bool hasFunctionsToRewrite;
    // While set, placeholders print as the function terms they stand for.
    static const FTERM_TABLE *shown;
    void clear() {
        counter = 0;
        terms.clear();
        hasFunctionsToRewrite = false;
    }
};
