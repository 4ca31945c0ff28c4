/*
 * Interns names as dense numbers and prints terms that carry those numbers. Adding or finding a
 * name hashes it and probes a table of slots; a slot leads to a stored item, and the item to its
 * index, while a separate list leads from the index back to the name to print. Constructing a term
 * from text interns it in the one shared table, which printing reads later. Function placeholders
 * print as whole terms only while a function table is set as shown.
 */
#include "core/term.h"

NAMESTABLE &TERM::Strings = *new NAMESTABLE;
bool FTERM_TABLE::hasFunctionsToRewrite = false;
const FTERM_TABLE *FTERM_TABLE::shown = nullptr;

char *NAMES_ITEM::getNegativeName() const {
    size_t n = text.size();
    if (n > 0 && text[0] == '-') {
        char *r = new char[n + 1];
        std::memcpy(r, text.c_str(), n + 1);
        return r;
    }
    char *r = new char[n + 2];
    r[0] = '-';
    std::memcpy(r + 1, text.c_str(), n + 1);
    return r;
}

int NAMES_ITEM::compare(const NAMES_ITEM &o) const {
    int c = std::strcmp(text.c_str(), o.text.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Linear probing ends only at a match or a free slot, so callers must make sure the table is not
// empty and has a free slot. Comparing hashes first spares most string comparisons.
size_t NAMESTABLE::probe(std::string_view name, uint32_t hash) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const SLOT &s = slots[i];
        if (!s.item || (s.hash == hash && storage[s.item - 1].str() == name)) return i;
    }
}

void NAMESTABLE::grow() {
    // Built at the new size, then swapped, so that `old` holds the previous slots.
    std::vector<SLOT, BigAllocator<SLOT>> old(slots.empty() ? 64 : slots.size() * 2, SLOT{0, 0});
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const SLOT &s : old) {
        if (!s.item) continue;
        size_t i = s.hash & mask;
        while (slots[i].item) i = (i + 1) & mask;
        slots[i] = s;
    }
}

// Stores `storage.back()` as a name of `index` in free slot i.
void NAMESTABLE::insertItem(size_t i, uint32_t hash, unsigned index) {
    itemIndex.push_back(index);
    // The item is already appended, so the size is its position plus one: the first item gets 1,
    // and 0 still means free.
    slots[i] = SLOT{hash, uint32_t(storage.size())};
    ++used;
}

std::pair<unsigned, bool> NAMESTABLE::add(std::string_view name) {
    const uint32_t h = hashOf(name);
    // Grown ahead, so that the slot found is the one a new name takes.
    if (2 * (used + 1) > slots.size()) grow();
    const size_t i = probe(name, h);
    if (slots[i].item) return {itemIndex[slots[i].item - 1], false};
    storage.emplace_back(name);
    insertItem(i, h, count);
    byIndex.push_back(&storage.back());
    return {count++, true};
}

std::pair<unsigned, bool> NAMESTABLE::find(std::string_view name) const {
    if (slots.empty()) return {0, false};
    const SLOT &s = slots[probe(name, hashOf(name))];
    if (!s.item) return {0, false};
    return {itemIndex[s.item - 1], true};
}

bool NAMESTABLE::alias(unsigned index, std::string_view name) {
    if (index >= count) return false;
    const uint32_t h = hashOf(name);
    if (2 * (used + 1) > slots.size()) grow();
    const size_t i = probe(name, h);
    if (slots[i].item && itemIndex[slots[i].item - 1] != index) return false;
    // A name that already finds this index still gets a new item to print from, and itemIndex must
    // grow with storage to stay parallel.
    const bool known = slots[i].item != 0;
    storage.emplace_back(name);
    if (known)
        itemIndex.push_back(index);  // the slot keeps its older item
    else
        insertItem(i, h, index);
    byIndex[index] = &storage.back();
    return true;
}

TERM::TERM(const char *text) : type(TERM_STRING), value(Strings.add(text).first) {}
TERM::TERM(std::string_view text) : type(TERM_STRING), value(Strings.add(text).first) {}

const char *TERM::getName() const { return Strings.getName(value); }

// A placeholder written out as its function term; nested terms are followed
// with an explicit stack.
static void printFunctionTerm(std::ostream &out, const TERM &t, const FTERM_TABLE &table) {
    std::vector<std::pair<const FTERM *, size_t>> stack;
    auto open = [&](const TERM &f) {
        auto it = table.terms.find(f.value);
        if (it == table.terms.end()) return false;
        out << it->second.functor << '(';
        stack.emplace_back(&it->second, 0);
        return true;
    };
    if (!open(t)) {
        out << '_' << t.value;
        return;
    }
    while (!stack.empty()) {
        auto &[f, i] = stack.back();
        if (i == f->args.size()) {
            out << ')';
            stack.pop_back();
            continue;
        }
        const TERM &a = f->args[i];
        // The argument counter moves on before open() runs, since a push may reallocate the stack
        // and leave f and i dangling. With g(2) nested, f(1,g(2)) resumes after g's bracket
        // closes.
        if (i++) out << ',';
        if (a.type != TERM_FUNCTION || !open(a)) out << a;
    }
}

std::ostream &operator<<(std::ostream &out, const TERM &t) {
    switch (t.type) {
    case TERM_FUNCTION:
        if (FTERM_TABLE::shown) {
            printFunctionTerm(out, t, *FTERM_TABLE::shown);
            break;
        }
        [[fallthrough]];
    case TERM_VARIABLE:
        out << '_' << t.value;
        break;
    case TERM_STRING:
        out << TERM::Strings.getName(t.value);
        break;
    case TERM_INTEGER:
        out << static_cast<int32_t>(t.value);
        break;
    case TERM_NULLCONST:
        out << "NullConst";
        break;
    default:
        break;
    }
    return out;
}

void print_list(std::ostream &out, const std::vector<TERM> &terms, const char *sep) {
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i) out << sep;
        out << terms[i];
    }
}

bool contains(const std::vector<TERM> &terms, const TERM &t) {
    // The != of terms is a three-way comparison, so zero means equal.
    for (const TERM &x : terms)
        if ((x != t) == 0) return true;
    return false;
}

unsigned LOCAL_VARIABLES::record(const std::string &name) {
    // A known name keeps its number: X, Y, X give 0, 1, 0.
    auto [it, inserted] = names.emplace(name, next);
    if (inserted) ++next;
    return it->second;
}
