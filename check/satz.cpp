// Look-ahead DPLL over module-wide arrays: one instance at a time.
//
// Variables are 0 .. NB_VAR-1; literal v is v true, v + NB_VAR is v false.
// Lists of clauses or literals end with NONE. Every array is allocated at the
// first call and kept; an instance that needs more room grows it before the
// search starts, so the search itself never allocates.

#include "check/satz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"

int NB_VAR = 0;
int INIT_NB_CLAUSE = 0;
int NB_CLAUSE = 0;
long long NB_SEARCH = 0;

namespace {

enum { PASSIVE = 0, ACTIVE = 1 };
enum { FALSE_VALUE = 0, TRUE_VALUE = 1 };
constexpr int NONE = -1;

constexpr size_t INITIAL_VARIABLES = 100000;
constexpr size_t INITIAL_CLAUSES = 400000;
constexpr size_t INITIAL_UNIT_CLAUSES = 100000;

int T_SEUIL = 0;
int MAX_REDUCED = -1;

// Per clause.
int **sat = nullptr;
int *clause_state = nullptr;
int *clause_length = nullptr;

// Per variable.
int *var_current_value = nullptr;
int *var_rest_value = nullptr;
int *var_state = nullptr;
int **pos_in = nullptr;
int **neg_in = nullptr;
int *saved_clause_stack = nullptr;
int *saved_managedclause_stack = nullptr;
int *nb_pos_clause_of_length2 = nullptr;
int *nb_neg_clause_of_length2 = nullptr;
int *nb_pos_clause_of_length3 = nullptr;
int *nb_neg_clause_of_length3 = nullptr;
// Wide: summed look-ahead scores overflow 32 bits on big instances.
long long *reduce_if_positive_nb = nullptr;
long long *reduce_if_negative_nb = nullptr;
long long *test_flag = nullptr;
int *var_atom = nullptr;  // the ground atom of each variable

// Per literal (2 × variables): the mark of the clause being written, then
// the occurrence counts.
int *literal_mark = nullptr;

// The literals of all clauses back to back, and the occurrence lists.
int *sat_pool = nullptr;
int *occurrence_pool = nullptr;

// Ground atom -> variable + 1, 0 for atoms outside the instance. Zero between
// calls: each call clears only the entries it set.
int *var_map = nullptr;

int *VARIABLE_STACK = nullptr;
int VARIABLE_STACK_fill_pointer = 0;
int *CLAUSE_STACK = nullptr;
int CLAUSE_STACK_fill_pointer = 0;
int *MANAGEDCLAUSE_STACK = nullptr;
int MANAGEDCLAUSE_STACK_fill_pointer = 0;
int *UNITCLAUSE_STACK = nullptr;
int UNITCLAUSE_STACK_fill_pointer = 0;
int *TESTED_VAR_STACK = nullptr;
int TESTED_VAR_STACK_fill_pointer = 0;

size_t variable_capacity = 0;
size_t var_atom_capacity = 0;
size_t clause_capacity = 0;
size_t unit_capacity = 0;
size_t literal_capacity = 0;
size_t occurrence_capacity = 0;
size_t managed_capacity = 0;
size_t map_capacity = 0;

// Contents are not kept: every instance initialises what it uses.
template <class T>
void fresh_array(T *&a, size_t n) {
    std::free(a);
    a = static_cast<T *>(std::malloc(std::max<size_t>(n, 1) * sizeof(T)));
    if (!a) OutOfMemory();
}

size_t grown(size_t have, size_t need) { return std::max(need, 2 * have); }

void ensure_variable_capacity(size_t n) {
    if (n <= variable_capacity) return;
    size_t cap = grown(variable_capacity, n);
    fresh_array(var_current_value, cap);
    fresh_array(var_rest_value, cap);
    fresh_array(var_state, cap);
    fresh_array(pos_in, cap);
    fresh_array(neg_in, cap);
    fresh_array(saved_clause_stack, cap);
    fresh_array(saved_managedclause_stack, cap);
    fresh_array(nb_pos_clause_of_length2, cap);
    fresh_array(nb_neg_clause_of_length2, cap);
    fresh_array(nb_pos_clause_of_length3, cap);
    fresh_array(nb_neg_clause_of_length3, cap);
    fresh_array(reduce_if_positive_nb, cap);
    fresh_array(reduce_if_negative_nb, cap);
    fresh_array(test_flag, cap);
    fresh_array(VARIABLE_STACK, cap);
    fresh_array(TESTED_VAR_STACK, cap);
    fresh_array(literal_mark, 2 * cap);
    variable_capacity = cap;
}

// The atom list is filled while the variables are counted, so it keeps its contents.
void grow_var_atom(size_t n) {
    size_t cap = grown(var_atom_capacity, n);
    int *a = static_cast<int *>(std::realloc(var_atom, cap * sizeof(int)));
    if (!a) OutOfMemory();
    var_atom = a;
    var_atom_capacity = cap;
}

void ensure_clause_capacity(size_t n) {
    if (n <= clause_capacity) return;
    size_t cap = grown(clause_capacity, n);
    fresh_array(sat, cap);
    fresh_array(clause_state, cap);
    fresh_array(clause_length, cap);
    fresh_array(CLAUSE_STACK, cap);
    clause_capacity = cap;
}

// A clause reaches length 1 at most once between two emptyings of the
// unit-clause stack, so the clause count bounds it.
void ensure_unit_capacity(size_t n) {
    if (n <= unit_capacity) return;
    unit_capacity = grown(unit_capacity, n);
    fresh_array(UNITCLAUSE_STACK, unit_capacity);
}

void ensure_literal_capacity(size_t n) {
    if (n <= literal_capacity) return;
    literal_capacity = grown(literal_capacity, n);
    fresh_array(sat_pool, literal_capacity);
}

void ensure_occurrence_capacity(size_t n) {
    if (n <= occurrence_capacity) return;
    occurrence_capacity = grown(occurrence_capacity, n);
    fresh_array(occurrence_pool, occurrence_capacity);
}

// Each entry stands for one falsified literal of a clause, so the literal
// count bounds the stack.
void ensure_managed_capacity(size_t n) {
    if (n <= managed_capacity) return;
    managed_capacity = grown(managed_capacity, n);
    fresh_array(MANAGEDCLAUSE_STACK, managed_capacity);
}

// The map must read 0 everywhere, so it is zeroed when it grows.
void ensure_map_capacity(size_t n) {
    if (n <= map_capacity) return;
    map_capacity = grown(map_capacity, n);
    std::free(var_map);
    var_map = static_cast<int *>(std::calloc(map_capacity, sizeof(int)));
    if (!var_map) OutOfMemory();
}

void allocate_fixed_arrays() {
    ensure_variable_capacity(INITIAL_VARIABLES);
    grow_var_atom(INITIAL_VARIABLES);
    ensure_clause_capacity(INITIAL_CLAUSES);
    ensure_unit_capacity(INITIAL_UNIT_CLAUSES);
    // End marks of the initial clauses plus one clause of the longest length
    // the fixed layout foresaw.
    ensure_literal_capacity(INITIAL_CLAUSES + GATOMSET::SIZE + 1000);
    ensure_occurrence_capacity(INITIAL_CLAUSES + 2 * INITIAL_VARIABLES);
    ensure_managed_capacity(INITIAL_CLAUSES);
    ensure_map_capacity(std::max<size_t>(GATOMSET::SIZE, 1));
}

inline int literal_variable(int l) { return l < NB_VAR ? l : l - NB_VAR; }
inline bool positive_literal(int l) { return l < NB_VAR; }
inline int literal_value(int l) { return l < NB_VAR ? TRUE_VALUE : FALSE_VALUE; }

// The first literal of clause j whose variable is unassigned, or NONE.
inline int first_active_literal(int j) {
    int *l = sat[j];
    while (*l != NONE && var_state[literal_variable(*l)] != ACTIVE) ++l;
    return *l;
}

// Assigns v outside probes: shortens the clauses it falsifies, satisfies
// those it makes true. -1 when a clause would lose its last literal.
int assign_value(int v, int value) {
    var_state[v] = PASSIVE;
    var_current_value[v] = value;
    VARIABLE_STACK[VARIABLE_STACK_fill_pointer++] = v;
    for (int *c = value == TRUE_VALUE ? neg_in[v] : pos_in[v]; *c != NONE; ++c) {
        int j = *c;
        if (clause_state[j] != ACTIVE) continue;
        if (clause_length[j] == 1) return -1;
        MANAGEDCLAUSE_STACK[MANAGEDCLAUSE_STACK_fill_pointer++] = j;
        if (--clause_length[j] == 1) UNITCLAUSE_STACK[UNITCLAUSE_STACK_fill_pointer++] = j;
    }
    for (int *c = value == TRUE_VALUE ? pos_in[v] : neg_in[v]; *c != NONE; ++c) {
        int j = *c;
        if (clause_state[j] != ACTIVE) continue;
        clause_state[j] = PASSIVE;
        CLAUSE_STACK[CLAUSE_STACK_fill_pointer++] = j;
    }
    return 1;
}

// A value fixed for good at this point of the search (pure or forced).
void fix_value(int v, int value) {
    var_rest_value[v] = NONE;
    assign_value(v, value);
}

int unitclause_process() {
    for (int i = 0; i < UNITCLAUSE_STACK_fill_pointer; ++i) {
        int j = UNITCLAUSE_STACK[i];
        if (clause_state[j] != ACTIVE) continue;
        int l = first_active_literal(j);
        if (l == NONE) return -1;
        int v = literal_variable(l);
        var_rest_value[v] = NONE;
        if (assign_value(v, literal_value(l)) == -1) return -1;
    }
    UNITCLAUSE_STACK_fill_pointer = 0;
    return 1;
}

// Assigns v inside a probe: clauses are only shortened, never satisfied; a
// clause left with one literal goes to the unit-clause stack only.
int assign_in_probe(int v, int value) {
    var_state[v] = PASSIVE;
    var_current_value[v] = value;
    VARIABLE_STACK[VARIABLE_STACK_fill_pointer++] = v;
    for (int *c = value == TRUE_VALUE ? neg_in[v] : pos_in[v]; *c != NONE; ++c) {
        int j = *c;
        if (clause_state[j] != ACTIVE) continue;
        switch (clause_length[j]) {
            case 1:
                return -1;
            case 2:
                clause_length[j] = 1;
                UNITCLAUSE_STACK[UNITCLAUSE_STACK_fill_pointer++] = j;
                break;
            default:
                --clause_length[j];
                MANAGEDCLAUSE_STACK[MANAGEDCLAUSE_STACK_fill_pointer++] = j;
        }
    }
    return 1;
}

// Unit propagation inside a probe, over the unit clauses queued from `from` on.
int branch(int from) {
    ++NB_SEARCH;
    for (int i = from; i < UNITCLAUSE_STACK_fill_pointer; ++i) {
        int j = UNITCLAUSE_STACK[i];
        if (clause_state[j] != ACTIVE) continue;
        // No unassigned literal left: the clause's remaining literal is true.
        int l = first_active_literal(j);
        if (l == NONE) continue;
        if (assign_in_probe(literal_variable(l), literal_value(l)) == -1) return -1;
    }
    return 1;
}

// The stack heights a probe starts from; undoing it replays the stacks above them.
struct CONTEXT {
    int variables, managed, units;
};

inline CONTEXT save_context() {
    return {VARIABLE_STACK_fill_pointer, MANAGEDCLAUSE_STACK_fill_pointer, UNITCLAUSE_STACK_fill_pointer};
}

void reset_context(const CONTEXT &c) {
    for (int i = c.units; i < UNITCLAUSE_STACK_fill_pointer; ++i) ++clause_length[UNITCLAUSE_STACK[i]];
    UNITCLAUSE_STACK_fill_pointer = c.units;
    for (int i = c.variables; i < VARIABLE_STACK_fill_pointer; ++i) var_state[VARIABLE_STACK[i]] = ACTIVE;
    VARIABLE_STACK_fill_pointer = c.variables;
    for (int i = c.managed; i < MANAGEDCLAUSE_STACK_fill_pointer; ++i) ++clause_length[MANAGEDCLAUSE_STACK[i]];
    MANAGEDCLAUSE_STACK_fill_pointer = c.managed;
}

// Tentatively assigns v and propagates; the caller undoes it.
inline int probe(int v, int value, const CONTEXT &c) {
    if (assign_in_probe(v, value) == -1) return -1;
    return branch(c.units);
}

// Score of a probe: the binary clauses it created, weighed by how much their
// other literals would reduce.
long long probe_score(int from, bool weighted) {
    long long score = 0;
    for (int i = from; i < MANAGEDCLAUSE_STACK_fill_pointer; ++i) {
        int j = MANAGEDCLAUSE_STACK[i];
        if (clause_length[j] != 2) continue;
        for (int *l = sat[j]; *l != NONE; ++l) {
            int x = literal_variable(*l);
            if (var_state[x] != ACTIVE) continue;
            if (positive_literal(*l))
                score += weighted ? nb_neg_clause_of_length3[x] + 5LL * nb_neg_clause_of_length2[x]
                                  : nb_neg_clause_of_length2[x];
            else
                score += weighted ? nb_pos_clause_of_length3[x] + 5LL * nb_pos_clause_of_length2[x]
                                  : nb_pos_clause_of_length2[x];
        }
    }
    return score;
}

// examine1 (weighted) and examine2: a failed-literal probe of both values.
int examine_both_values(int v, bool weighted) {
    CONTEXT c = save_context();
    if (probe(v, TRUE_VALUE, c) == -1) {
        reset_context(c);
        fix_value(v, FALSE_VALUE);
        return -1;
    }
    reduce_if_positive_nb[v] = probe_score(c.managed, weighted);
    reset_context(c);
    if (probe(v, FALSE_VALUE, c) == -1) {
        reset_context(c);
        fix_value(v, TRUE_VALUE);
        return -1;
    }
    reduce_if_negative_nb[v] = probe_score(c.managed, weighted);
    reset_context(c);
    TESTED_VAR_STACK[TESTED_VAR_STACK_fill_pointer++] = v;
    return 1;
}

int examine1(int v) { return examine_both_values(v, true); }
int examine2(int v) { return examine_both_values(v, false); }

// Second-level probe of u inside a first-level probe. When u's value fails,
// u takes the other value within the first-level probe.
int further_examin_var(int u, int value) {
    CONTEXT c = save_context();
    if (probe(u, value, c) != -1) {
        reset_context(c);
        --NB_SEARCH;
        return 1;
    }
    reset_context(c);
    int from = UNITCLAUSE_STACK_fill_pointer;
    if (assign_in_probe(u, value == TRUE_VALUE ? FALSE_VALUE : TRUE_VALUE) == -1) return -1;
    return branch(from);
}

int further_examin_var_if_positive(int u) { return further_examin_var(u, TRUE_VALUE); }
int further_examin_var_if_negative(int u) { return further_examin_var(u, FALSE_VALUE); }

int further_examin(int from) {
    // Entries pushed meanwhile (by forced values) are visited too.
    for (int i = from; i < MANAGEDCLAUSE_STACK_fill_pointer; ++i) {
        int j = MANAGEDCLAUSE_STACK[i];
        if (clause_length[j] != 2) continue;
        for (int *l = sat[j]; *l != NONE; ++l) {
            int u = literal_variable(*l);
            if (var_state[u] != ACTIVE || test_flag[u] >= NB_SEARCH) continue;
            test_flag[u] = NB_SEARCH;
            int r = 1;
            if (positive_literal(*l)) {
                if (nb_neg_clause_of_length2[u] != 0) r = further_examin_var_if_positive(u);
            } else if (nb_pos_clause_of_length2[u] != 0) {
                r = further_examin_var_if_negative(u);
            }
            if (r == -1) {
                MAX_REDUCED = -1;
                return -1;
            }
        }
    }
    return 1;
}

// One side of examine3: the probe, and the second level when it shortened
// more clauses than the threshold and than any second level of this step.
int examine3_value(int v, int value, long long *reduced) {
    CONTEXT c = save_context();
    int result = probe(v, value, c);
    if (result != -1) {
        int r = MANAGEDCLAUSE_STACK_fill_pointer - c.managed;
        reduced[v] = r;
        if (r > T_SEUIL && r > MAX_REDUCED) {
            MAX_REDUCED = r;
            result = further_examin(c.managed);
        }
    }
    reset_context(c);
    return result;
}

int examine3(int v) {
    if (examine3_value(v, TRUE_VALUE, reduce_if_positive_nb) == -1) {
        fix_value(v, FALSE_VALUE);
        return -1;
    }
    if (examine3_value(v, FALSE_VALUE, reduce_if_negative_nb) == -1) {
        fix_value(v, TRUE_VALUE);
        return -1;
    }
    TESTED_VAR_STACK[TESTED_VAR_STACK_fill_pointer++] = v;
    return 1;
}

void count_clauses(int v) {
    int n2 = 0, n3 = 0;
    for (int *c = pos_in[v]; *c != NONE; ++c)
        if (clause_state[*c] == ACTIVE) ++(clause_length[*c] == 2 ? n2 : n3);
    nb_pos_clause_of_length2[v] = n2;
    nb_pos_clause_of_length3[v] = n3;
    n2 = n3 = 0;
    for (int *c = neg_in[v]; *c != NONE; ++c)
        if (clause_state[*c] == ACTIVE) ++(clause_length[*c] == 2 ? n2 : n3);
    nb_neg_clause_of_length2[v] = n2;
    nb_neg_clause_of_length3[v] = n3;
}

int choose_and_instantiate_variable_in_clause() {
    TESTED_VAR_STACK_fill_pointer = 0;
    MAX_REDUCED = -1;

    for (int v = 0; v < NB_VAR; ++v) {
        if (var_state[v] != ACTIVE) continue;
        reduce_if_positive_nb[v] = reduce_if_negative_nb[v] = 0;
        count_clauses(v);
        if (nb_neg_clause_of_length2[v] + nb_neg_clause_of_length3[v] == 0) {
            fix_value(v, TRUE_VALUE);
        } else if (nb_pos_clause_of_length2[v] + nb_pos_clause_of_length3[v] == 0) {
            fix_value(v, FALSE_VALUE);
        } else if (nb_neg_clause_of_length2[v] > 0 && nb_pos_clause_of_length2[v] > 0 &&
                   nb_neg_clause_of_length2[v] + nb_pos_clause_of_length2[v] > 3) {
            if (examine3(v) == -1 && unitclause_process() == -1) return -1;
        }
    }

    if (TESTED_VAR_STACK_fill_pointer < 10) {
        TESTED_VAR_STACK_fill_pointer = 0;
        for (int v = 0; v < NB_VAR; ++v) {
            if (var_state[v] != ACTIVE) continue;
            if (nb_neg_clause_of_length2[v] > 0 && nb_pos_clause_of_length2[v] > 0 &&
                (nb_neg_clause_of_length2[v] > 1 || nb_pos_clause_of_length2[v] > 1))
                if (examine2(v) == -1 && unitclause_process() == -1) return -1;
        }
    }

    if (TESTED_VAR_STACK_fill_pointer < 10) {
        TESTED_VAR_STACK_fill_pointer = 0;
        for (int v = 0; v < NB_VAR; ++v) {
            if (var_state[v] != ACTIVE) continue;
            if (examine1(v) == -1 && unitclause_process() == -1) return -1;
        }
        if (TESTED_VAR_STACK_fill_pointer == 0) return 0;
    }

    // Favour variables whose two values both shorten many clauses. The
    // product of two wide scores needs 128 bits.
    int chosen = NONE;
    unsigned __int128 best = 0;
    for (int i = 0; i < TESTED_VAR_STACK_fill_pointer; ++i) {
        int v = TESTED_VAR_STACK[i];
        if (var_state[v] != ACTIVE) continue;
        unsigned __int128 pos = (unsigned long long)reduce_if_positive_nb[v];
        unsigned __int128 neg = (unsigned long long)reduce_if_negative_nb[v];
        unsigned __int128 score = pos * neg * 1024 + pos + neg + 1;
        if (chosen == NONE || score > best) {
            chosen = v;
            best = score;
        }
    }
    if (chosen == NONE) return 0;

    saved_clause_stack[chosen] = CLAUSE_STACK_fill_pointer;
    saved_managedclause_stack[chosen] = MANAGEDCLAUSE_STACK_fill_pointer;
    var_rest_value[chosen] = FALSE_VALUE;
    assign_value(chosen, TRUE_VALUE);
    return 1;
}

// Chronological: revises the latest branching variable that has a value left.
int backtracking() {
    UNITCLAUSE_STACK_fill_pointer = 0;
    while (VARIABLE_STACK_fill_pointer > 0) {
        int v = VARIABLE_STACK[--VARIABLE_STACK_fill_pointer];
        if (var_rest_value[v] == NONE) {
            var_state[v] = ACTIVE;
            continue;
        }
        for (int i = saved_clause_stack[v]; i < CLAUSE_STACK_fill_pointer; ++i)
            clause_state[CLAUSE_STACK[i]] = ACTIVE;
        CLAUSE_STACK_fill_pointer = saved_clause_stack[v];
        for (int i = saved_managedclause_stack[v]; i < MANAGEDCLAUSE_STACK_fill_pointer; ++i)
            ++clause_length[MANAGEDCLAUSE_STACK[i]];
        MANAGEDCLAUSE_STACK_fill_pointer = saved_managedclause_stack[v];
        int value = var_rest_value[v];
        var_rest_value[v] = NONE;
        // The state is the one v was chosen in: every open clause has two
        // literals or more, so none can run empty here.
        assign_value(v, value);
        return 1;
    }
    return 0;
}

void dpl() {
    NB_SEARCH = 0;
    std::fill(test_flag, test_flag + NB_VAR, 0LL);
    UNITCLAUSE_STACK_fill_pointer = 0;
    while (CLAUSE_STACK_fill_pointer < NB_CLAUSE) {
        if (UNITCLAUSE_STACK_fill_pointer == 0 && choose_and_instantiate_variable_in_clause() == -1) backtracking();
        if (unitclause_process() == -1) backtracking();
        if (VARIABLE_STACK_fill_pointer == 0) break;
    }
}

// Variable of a ground atom, or NONE for an atom outside the instance.
inline int atom_variable(const GATOM &a, size_t n_atoms, const int *map) {
    unsigned i = a.getIndex();
    return i < n_atoms ? map[i] - 1 : NONE;
}

// Clause writing: repeated literals are kept once, and a clause with both
// literals of a variable is dropped (always true).
int clause_stamp = 0;
int *clause_fill = nullptr;

inline bool add_literal(int l) {
    int complement = l < NB_VAR ? l + NB_VAR : l - NB_VAR;
    if (literal_mark[complement] == clause_stamp) return false;
    if (literal_mark[l] != clause_stamp) {
        literal_mark[l] = clause_stamp;
        *clause_fill++ = l;
    }
    return true;
}

// Head atoms outside the instance are false and drop out; a body atom
// outside it is false and makes the clause true.
inline bool add_body_literals(const GLITERAL *b, const GLITERAL *e, size_t n_atoms, const int *map) {
    for (; b != e; ++b) {
        int v = atom_variable(b->atom, n_atoms, map);
        if (v == NONE || !add_literal(v + NB_VAR)) return false;
    }
    return true;
}

inline void close_clause(int *start) {
    sat[INIT_NB_CLAUSE] = start;
    clause_length[INIT_NB_CLAUSE] = int(clause_fill - start);
    *clause_fill++ = NONE;
    ++INIT_NB_CLAUSE;
}

int build_simple_sat_instance(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                              const GATOMSET &atoms, int *map) {
    size_t n_atoms = atoms.size();
    NB_VAR = 0;
    for (size_t a = 0; a < n_atoms; ++a)
        if (atoms.contains(unsigned(a))) {
            if (size_t(NB_VAR) == var_atom_capacity) grow_var_atom(size_t(NB_VAR) + 1);
            var_atom[NB_VAR++] = int(a);
            map[a] = NB_VAR;
        }
    ensure_variable_capacity(size_t(NB_VAR));

    size_t max_clauses = rules.size() + constraints.size(), max_literals = 0;
    for (const GRULE &r : rules) max_literals += r.headSize() + r.bodySize();
    for (const GCONSTRAINT &c : constraints) max_literals += c.size();
    ensure_clause_capacity(max_clauses);
    ensure_unit_capacity(max_clauses);
    ensure_literal_capacity(max_literals + max_clauses);

    std::fill(literal_mark, literal_mark + 2 * NB_VAR, 0);
    clause_stamp = 0;
    clause_fill = sat_pool;
    INIT_NB_CLAUSE = 0;
    for (const GRULE &r : rules) {
        ++clause_stamp;
        int *start = clause_fill;
        for (const GATOM *h = r.head_begin(); h != r.head_end(); ++h) {
            int v = atom_variable(*h, n_atoms, map);
            if (v != NONE) add_literal(v);
        }
        if (add_body_literals(r.body_begin(), r.body_end(), n_atoms, map))
            close_clause(start);
        else
            clause_fill = start;
    }
    for (const GCONSTRAINT &c : constraints) {
        ++clause_stamp;
        int *start = clause_fill;
        const GLITERAL *b = c.data();
        if (add_body_literals(b, b + c.size(), n_atoms, map))
            close_clause(start);
        else
            clause_fill = start;
    }
    NB_CLAUSE = INIT_NB_CLAUSE;
    size_t n_literals = size_t(clause_fill - sat_pool) - size_t(INIT_NB_CLAUSE);

    for (int j = 0; j < INIT_NB_CLAUSE; ++j) {
        // A clause without literals cannot be satisfied.
        if (clause_length[j] == 0) return -1;
        clause_state[j] = ACTIVE;
        if (clause_length[j] == 1) UNITCLAUSE_STACK[UNITCLAUSE_STACK_fill_pointer++] = j;
    }

    // Occurrence lists in clause order, one block per literal.
    int *count = literal_mark;
    std::fill(count, count + 2 * NB_VAR, 0);
    for (int *l = sat_pool; l != clause_fill; ++l)
        if (*l != NONE) ++count[*l];
    ensure_occurrence_capacity(n_literals + 2 * size_t(NB_VAR));
    int *p = occurrence_pool;
    for (int v = 0; v < NB_VAR; ++v) {
        pos_in[v] = p;
        p += count[v] + 1;
        neg_in[v] = p;
        p += count[v + NB_VAR] + 1;
    }
    std::fill(count, count + 2 * NB_VAR, 0);
    for (int j = 0; j < INIT_NB_CLAUSE; ++j)
        for (int *l = sat[j]; *l != NONE; ++l) {
            int v = literal_variable(*l);
            (positive_literal(*l) ? pos_in[v] : neg_in[v])[count[*l]++] = j;
        }
    for (int v = 0; v < NB_VAR; ++v) {
        pos_in[v][count[v]] = NONE;
        neg_in[v][count[v + NB_VAR]] = NONE;
    }
    ensure_managed_capacity(n_literals);

    for (int v = 0; v < NB_VAR; ++v) {
        var_state[v] = ACTIVE;
        var_rest_value[v] = NONE;
        var_current_value[v] = FALSE_VALUE;
        nb_pos_clause_of_length2[v] = nb_neg_clause_of_length2[v] = 0;
        nb_pos_clause_of_length3[v] = nb_neg_clause_of_length3[v] = 0;
        reduce_if_positive_nb[v] = reduce_if_negative_nb[v] = 0;
    }

    if (unitclause_process() == -1) return -1;
    NB_CLAUSE = INIT_NB_CLAUSE - CLAUSE_STACK_fill_pointer;
    return 1;
}

}  // namespace

bool run_satz(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints, const GATOMSET &atoms,
              GATOMSET *model) {
    if (!sat) allocate_fixed_arrays();
    VARIABLE_STACK_fill_pointer = CLAUSE_STACK_fill_pointer = MANAGEDCLAUSE_STACK_fill_pointer = 0;
    UNITCLAUSE_STACK_fill_pointer = TESTED_VAR_STACK_fill_pointer = 0;
    NB_VAR = INIT_NB_CLAUSE = NB_CLAUSE = 0;
    NB_SEARCH = 0;
    MAX_REDUCED = -1;
    T_SEUIL = 0;
    ensure_map_capacity(atoms.size());

    bool satisfiable = false;
    if (build_simple_sat_instance(rules, constraints, atoms, var_map) == 1) {
        // The initial propagation stays in force; the search cannot undo it.
        VARIABLE_STACK_fill_pointer = CLAUSE_STACK_fill_pointer = MANAGEDCLAUSE_STACK_fill_pointer = 0;
        T_SEUIL = NB_VAR / 6;
        dpl();
        satisfiable = CLAUSE_STACK_fill_pointer == NB_CLAUSE;
    }

    if (satisfiable && model) {
        model->reset();
        // A variable the search left open is written false.
        for (int v = 0; v < NB_VAR; ++v)
            if (var_state[v] == PASSIVE && var_current_value[v] == TRUE_VALUE &&
                size_t(var_atom[v]) < model->size())
                model->add(unsigned(var_atom[v]));
    }
    for (int v = 0; v < NB_VAR; ++v) var_map[var_atom[v]] = 0;
    return satisfiable;
}

void satz_true_atoms(std::vector<unsigned> &out) {
    out.clear();
    for (int v = 0; v < NB_VAR; ++v)
        if (var_state[v] == PASSIVE && var_current_value[v] == TRUE_VALUE) out.push_back(unsigned(var_atom[v]));
}
