// Magic sets for brave and cautious queries: the rules are specialised to
// the bindings the query passes down, guarded by magic predicates that
// collect the bound values actually asked for, so that grounding only
// instantiates what the query can depend on. Disjunctive rules are adorned
// with all head atoms but one shifted into the negative body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/rules.h"
#include "core/varset.h"

// Rewrites IDB for the query when the program admits it; otherwise leaves
// everything unchanged and, under an explicit magic-sets option, says why.
void MagicSetsRewriting(bool aggregates, unsigned queryConstraints);

// Why the program store does not admit the rewriting; null when it does.
const char *magicSetsRefusal(bool aggregates, unsigned queryConstraints);

class MagicSets {
public:
    // What produced an adorned occurrence.
    enum AG_TYPE { AG_QUERY = 0, AG_ONE_HEAD = 1, AG_DISJUNCTIVE = 2 };
    // Which occurrences in defining rules a worklist entry stands for.
    enum WORKLIST_KIND { WL_ALL = 1, WL_ALL_BUT_SOURCE = 2, WL_SOURCE_ONLY = 3 };
    // The rule (or, for a ground query, the query as a headless rule) in
    // which an occurrence stands.
    typedef RULE ADORNMENT_GENERATOR;
    struct SOURCE {
        AG_TYPE agType;
        const ADORNMENT_GENERATOR *generator;
        unsigned position;  // 1-based: head atoms, then body literals; 0 or the index in the query
        bool covered;
    };

    MagicSets(std::vector<RULE> &rules, const std::vector<CONSTRAINT> &constraints,
              const std::vector<WEAKCONSTRAINT> &weakConstraints, const CONJUNCTION *query, bool queryIsGround);

    // For every predicate name, the positions of the rules with it in the
    // head, one entry per head atom.
    void buildHeadIndex();
    // Replaces the rules by the rewritten program (or leaves them).
    void rewrite(bool isQueryGround);

    static std::string getAdornment(std::string_view name);
    static bool isAdorned(std::string_view name);
    static std::string getUnadornedName(std::string_view name);

private:
    // An adorned rule keeps its body in the order the information passing chose.
    struct ORDERED_RULE {
        std::vector<ATOM> head;
        std::vector<LITERAL> body;
        bool hasBody = false;
    };

    static ORDERED_RULE ordered(const RULE &r);
    static RULE toRule(const ORDERED_RULE &r);

    bool rewriteQuery(bool isQueryGround, ORDERED_RULE &queryRule, std::vector<RULE> &seeds);
    void insertPredicate(const LITERAL &l, unsigned position, AG_TYPE agType, const ADORNMENT_GENERATOR *generator);
    size_t onWorklist(const std::string &name) const;
    void process(const std::string &name, WORKLIST_KIND kind);
    void useAdornedRule(const ORDERED_RULE &w, const RULE &generator);
    static ORDERED_RULE shiftHead(const ATOM &atom, const RULE &rule);
    ORDERED_RULE adornRule(const ORDERED_RULE &rule, const std::string &name, AG_TYPE agType,
                           const ADORNMENT_GENERATOR *generator);
    static bool isPermissible(const LITERAL &l, const VARSET &bound);
    static bool betterChoice(const LITERAL &q, const LITERAL &p, const VARSET &bound);
    void adornAndAddLiteralToBody(const LITERAL &l, std::vector<LITERAL> &body, AG_TYPE agType,
                                  const ADORNMENT_GENERATOR *generator, const VARSET &bound);
    static unsigned getLiteralPosition(const LITERAL &l, AG_TYPE agType, const ADORNMENT_GENERATOR *generator);
    static bool getAtomByPos(const RULE &rule, unsigned position, ATOM &out);
    static ATOM buildAdornedAtom(const ATOM &a, const std::string &adornment);
    static ATOM adornQueryAtom(const ATOM &a);
    ATOM magic(const ATOM &a);
    std::vector<RULE> generate(const ORDERED_RULE &w);
    std::vector<RULE> buildMagicQueryRules(const ORDERED_RULE &queryRule);
    RULE modify(const ORDERED_RULE &w, const DISJUNCTION &generatorHead);
    std::vector<RULE> stripOffAdornments(const std::vector<RULE> &from) const;

    std::vector<RULE> &rules;
    const std::vector<CONSTRAINT> &constraints;
    const std::vector<WEAKCONSTRAINT> &weakConstraints;
    const CONJUNCTION *query;
    bool queryIsGround;
    std::vector<std::pair<std::string, WORKLIST_KIND>> worklist;
    std::unordered_set<std::string> magicNames;
    std::unordered_map<std::string, SOURCE> sources;
    std::unordered_map<std::string, std::vector<unsigned>> headIndex;

    // The ground query as the generator of its occurrences.
    RULE groundQuery;
    std::vector<RULE> adorned, magicRules, modified;
};
