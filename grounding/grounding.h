// The grounder: instantiates the program component by component with
// semi-naive iterations into the ground program store.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/depgraph.h"
#include "core/program.h"
#include "core/varset.h"
#include "grounding/ground_program.h"
#include "grounding/index.h"
#include "grounding/interpretations.h"
#include "grounding/ordered_body.h"

class BUILTIN_TYPE;
class AGGREGATEATOM;
class AGGREGATEFUNCTION;

// The candidate iterator of one body literal.
struct cell {
    enum SOURCE : uint8_t { NONE, SCAN_EDB, SCAN_STORE, INDEX_EDB, INDEX_STORE };

    uint64_t bindMask = 0;  // argument positions (below 64) bound by this cell
    uint64_t boundArgs = 0;  // argument positions (below 64) bound before it
    std::vector<unsigned> wideMask;  // positions from 64 on
    PREDICATE_NAMES::TYPE predicateKind = PREDICATE_NAMES::PT_UNDEF;
    CONSIDER_INTERPRETATION mode = CI_I;
    PART_OF_INTERPRET part = PART_EDB;
    bool fullyBound = false;
    bool hasCursor = false;
    int indexedArg = -1;
    int intCounter = 0;

    SOURCE source = NONE;
    ATOMSET::const_iterator edbCur, edbEnd;
    uint8_t wanted = 0;  // the part an atom must be in
    const GSTORE *store = nullptr;  // where the ids' parts are read
    const std::vector<const ATOM *> *edbVec = nullptr;
    const std::vector<unsigned> *ids = nullptr;
    size_t pos = 0;

    bool masked(unsigned arg) const {
        if (arg < 64) return (bindMask >> arg) & 1;
        for (unsigned w : wideMask)
            if (w == arg) return true;
        return false;
    }
};

class BACKJUMPING {
public:
    void init(const OrderedBody &body, const std::vector<unsigned> *headVars);
    void computeStructures(const OrderedBody &body, const GROUNDING &g, TYPECLAUSE type);
    void addToConflictSet(const OrderedBody &body, unsigned position);
    void deleteFromConflictSet(const OrderedBody &body, unsigned position);
    int computeClosestBinderCS(int position) const;

    int nLiterals = 0;
    int nVariables = 0;
    std::vector<int> binders;
    std::vector<int> closestBinders;
    std::vector<int> closestBindersOV;
    VARSET outputVars;
    std::vector<int> outputLiterals;
    VARSET conflictSet;
    int greatestBinderOV = -1;

private:
    // Per literal, its variables and those of them it binds, as bit rows of
    // the conflict set's width: the conflict set changes at every step back.
    std::vector<uint64_t> litVars;
    std::vector<uint64_t> litBinds;
    template <class F>
    void forEachVariable(const OrderedBody &body, unsigned position, F &&f) const;
    const std::vector<unsigned> *headVars = nullptr;
};

class GROUNDING {
public:
    typedef void (GROUNDING::*SOLUTION)(const void *clause, bool &changed, unsigned component);

    GROUNDING(const NONGROUND_DEPGRAPH &graph, bool printInstantiation);
    ~GROUNDING();

    void init();
    bool Ground(bool &error);

    // Shared with the body ordering and the indices.
    std::vector<uint8_t> noUndefined;
    std::vector<uint8_t> solved;
    std::vector<unsigned> sizes;
    ATOMTABLE table;
    ISTORE Istore{table};
    GSTORE *Delta = nullptr;
    GSTORE *NF = nullptr;
    std::vector<unsigned> deltaSizesA, nfSizesA;
    unsigned *deltaSizes = nullptr;
    unsigned *nfSizes = nullptr;
    std::unique_ptr<DBDICTIONARY> dictionary;
    std::vector<INDEX_TYPE *> indices;
    // The predicates whose index holds maps of the current Delta.
    std::vector<unsigned> deltaIndexed;
    // What stopped the grounding of the current rule.
    enum Status { GS_OK = 0, GS_ALWAYS_VIOLATED = 1, GS_BAD_AGGREGATE = 2, GS_BAD_BUILTIN = 3 };
    Status status = GS_OK;
    bool printInstantiation = false;

    bool isSolved(unsigned pred) const { return pred < solved.size() && solved[pred]; }
    bool hasNoUndefined(unsigned pred) const { return pred >= noUndefined.size() || noUndefined[pred]; }
    int componentOf(unsigned pred) const;

    // Visit counter of candidate atoms, for tests of the join.
    unsigned long candidatesVisited = 0;

    // A ground rule that waits, until its component is complete, for
    // aggregate literals over the component's own predicates.
    struct RecursiveAggrRule {
        std::vector<GATOM> head;
        GCONJUNCTION body;
        std::vector<LITERAL> pending;
        std::vector<TERM> substitution;
    };
    std::vector<RecursiveAggrRule> recursiveAggrRules;

    // Aggregates (public for the tests).
    bool MatchAggregate(AGGREGATEATOM &agg, const LITERAL *literal, const ATOM *atom);
    bool checkViolatedAggregate(const LITERAL &l);
    bool isRecursiveAggregate(const AGGREGATEATOM &agg, unsigned component) const;
    void RestoreAggregate(AGGREGATEATOM &agg);

private:
    GSTORE DeltaA{table}, NFA{table};
    std::vector<TERM> substitution;
    // Reused by the solution callbacks, which run once per ground instance.
    GCONJUNCTION groundBody;
    std::vector<LITERAL> pendingAggregates;
    std::vector<ATOM> groundHead;
    std::vector<uint32_t> groundHeadHashes;
    std::vector<unsigned> groundHeadFound;  // table ids, NONE for atoms not in it
    std::vector<GATOM> groundHeadIds;
    const NONGROUND_DEPGRAPH *depgraph;
    unsigned currentComponent = 0;
    // Per rule, the smallest component of its head predicates (-1: none),
    // worked out once: a rule stands in the subprogram of every component
    // of its head, and a wide head would be walked in each of them.
    std::unordered_map<const RULE *, int> firstHeadComponent;
    int firstComponentOfHead(const RULE &r);
    // Scratch of the head's duplicate test, for wide heads: (hash, position + 1).
    std::vector<std::pair<uint32_t, uint32_t>> headSlots;
    // Per atom of the table, its ground atom once it has been interned as
    // one: a ground rule names its atoms without hashing them again.
    std::vector<unsigned> groundIndexOf;
    std::vector<unsigned> tableIdOf;  // the other way round
    GATOM groundAtom(unsigned id, const ATOM &a);
    // The table id of a ground atom; NONE when not in the table.
    unsigned tableIdOfGround(const GATOM &g) const;
    // Membership in EDB by hash, per predicate, made when first asked:
    // (hash, atom) slots, open addressing; EDB does not change while grounding.
    struct EDBSET {
        std::vector<std::pair<uint32_t, const ATOM *>> slots;
        size_t mask = 0;
        bool built = false;
    };
    mutable std::vector<EDBSET> edbSets;
    bool edbContains(const ATOM &a) const;

    bool instantiateProgramRule(const RULE &r, bool isExit, unsigned iteration, unsigned k, bool &changed,
                                bool &error);
    void InstantiateRule(const RULE &rule, bool isExit, bool &changed, unsigned iteration, unsigned component);
    void InstantiateBody(OrderedBody &body, TYPECLAUSE type, bool isExit, const void *clause, bool &changed,
                         SOLUTION callback, unsigned component, const std::vector<unsigned> *headVars);
    void instantiateConstraint(const CONJUNCTION &body, TYPECLAUSE type, const void *clause, SOLUTION callback,
                               bool &error, const char *what, const void *printable);

    void AddToGroundIDB(const void *clause, bool &changed, unsigned component);
    void AddToGroundCONSTRAINTS(const void *clause, bool &changed, unsigned component);
    void AddToGroundWEAKCONSTRAINTS(const void *clause, bool &changed, unsigned component);
    bool fillGConjunction(GCONJUNCTION &out, const CONJUNCTION &body, bool withDelta, unsigned component,
                          std::vector<LITERAL> *pending);
    void completeRecursiveAggrRules();
    void checkGuard(const TERM &guard, bool lower, const LITERAL *literal, const ATOM *atom);
    // The end of a fatal input error found while grounding. The atoms live in
    // mapped chunks that no leak check looks into: they are released first.
    [[noreturn]] void fatalInputError();
    // Whether an atom of groundHead is true already; the ids it looked up
    // are left in groundHeadFound.
    bool trueHead();
    void UpdateI();
    void SimplifyGroundIDB();
    bool ignoreConstraint(const CONSTRAINT &c) const;
    void cleanMemory();
    void printTimer() const;
    void stopTimerGroundingRule();

    // Indices and cells
    void computeIndices(const OrderedBody &body);
    void createIndexFor(const ATOM &a, unsigned arg, bool recursive);
    void fillStoreMap(INDEX_TYPE &index, unsigned arg, bool delta);
    void indexNewAtom(unsigned id);
    void ensureFilled(INDEX_TYPE &index, unsigned arg, PART_OF_INTERPRET part);
    INDEX_TYPE::COMPOSITE &compositeFor(INDEX_TYPE &index, unsigned primary, uint64_t args, PART_OF_INTERPRET part);
    void refineLookup(cell &c, const LITERAL &l, INDEX_TYPE &index, PART_OF_INTERPRET part);
    void makeCell(cell &c, const LITERAL &l, CONSIDER_INTERPRETATION mode);
    void setpInstances(cell &c, const LITERAL &l);
    bool findInPart(cell &c, const LITERAL &l, PART_OF_INTERPRET part);
    const ATOM *current(const cell &c) const;
    void advance(cell &c, const LITERAL &l);
    bool nextPart(cell &c, const LITERAL &l);

    bool Match(const LITERAL &l, cell &c);
    bool MatchBuiltin(const LITERAL &l, cell &c);
    bool matchBoundLiteral(const LITERAL &l, CONSIDER_INTERPRETATION mode) const;
    bool negativeLiteralIsFalse(const LITERAL &l) const;
    void restore(const LITERAL &l, const cell &c);
    void backToLit(OrderedBody &body, int &position, int target, std::vector<cell> &cells, unsigned &depth);
    static bool nonTarget(const LITERAL &l);

    friend class OrderedBody;
    friend struct GroundingProbe;
    friend class BACKJUMPING;
};

// A #min or #max literal holds, and so does its negation, only when some
// element of its set is true; an instance whose set holds no certainly true
// element needs that as a condition of its own.
bool needsTrueElement(const AGGREGATEFUNCTION &f);
// Adds that condition, when f needs it, as the ground atom
// 1 <= #count{same set}: true exactly when an element is.
void addTrueElementCondition(GCONJUNCTION &body, const AGGREGATEFUNCTION &f);

// The propositional road for ground programs without built-ins.
bool GroundPropositionalInput(bool print);
