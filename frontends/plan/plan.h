// Planning front-end: the records the planning parser builds, the planning
// tables, the translation into rules and the plan callbacks.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/atom.h"

class MODEL_GENERATOR;
class INTERPRET;
class GINTERPRET;
class GRULE;

typedef std::vector<std::string> KPARAMS;

// A planning atom: names and parameters are kept as written.
struct KATOM {
    bool trueNegated = false;
    std::string predicateName;
    std::optional<KPARAMS> params;  // absent: written without parentheses

    KATOM() = default;
    KATOM(std::string name, bool negated) : trueNegated(negated), predicateName(std::move(name)) {}
    void push_back_param(const std::string &p) {
        if (!params) params.emplace();
        params->push_back(p);
    }
    size_t paramCount() const { return params ? params->size() : 0; }
};

struct KLITERAL {
    bool naf = false;
    KATOM literalAtom;
};

typedef std::vector<KLITERAL> KLITERALS;

// One stored statement or declaration.
struct KRULE {
    bool initial = false;
    bool totalOrExecutable = false;
    bool isDeclaration = false;
    std::optional<std::string> costText;  // declarations only: "cost:level"
    std::optional<KATOM> headAtom;
    std::optional<KLITERALS> ifPart;      // the requires part of a declaration
    std::optional<KLITERALS> afterPart;   // the where part of a declaration

    // Adds the requires literals of the declarations of the atoms it uses.
    void save();
    // The rule-language text of the statement (time arguments added).
    std::string text() const;
    // Writes the statement as a rule and reads it back.
    void translate();
};

std::ostream &operator<<(std::ostream &out, const KATOM &a);
std::ostream &operator<<(std::ostream &out, const KLITERALS &l);
std::ostream &operator<<(std::ostream &out, const KRULE &r);

// The planning tables, filled while parsing.
extern PREDICATE_NAMES &fluents;
extern PREDICATE_NAMES &actions;
extern std::vector<KRULE> &declarations;
extern std::vector<KRULE> &krules;
extern std::optional<KLITERALS> &Goal;
extern int maxPlanLengthParsed;
extern int maxActionArity;
extern bool costsUsed;
extern bool costLevelsUsed;
extern bool execCyclic;

// Parser state; carries over from one planning file to the next.
extern int declType;  // 0 actions, 1 fluents
extern bool init;
extern bool timeAllowed;

// The action language C (-FPc); otherwise K.
bool languageC();
inline bool startsUpper(const std::string &s) { return !s.empty() && s[0] >= 'A' && s[0] <= 'Z'; }

bool isFluent(const std::string &name);
bool isAction(const std::string &name);

// Reports an input error of the planning parser and counts it.
void planError(const char *message);

void processDecl(KATOM *atom, KLITERALS *requiresPart, std::string *costs, KLITERALS *where);
void processRule(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool totalOrExecutable);
void processGoal(KLITERALS *literals, int length);

// The planning parser over an open file.
int planyyparse();
void planScannerSetFile(FILE *f);
void planScannerRelease();
void planyyerror(const char *message);

// Translation (after all input has been read).
void PlanCallbackAfterParsing();
void processNoConc();

// Plans, security check and plan cache.
void PlanCallbackAfterGrounding();
// Whether every selection of compatible causation rules of time s+1 is stratified.
bool muxStrat(unsigned k, unsigned s, std::vector<const GRULE *> chosen, std::set<unsigned> excluded);
bool PlanCallback(MODEL_GENERATOR *g, const INTERPRET *certain, const GINTERPRET *model);
bool PlanCallbackCheck(MODEL_GENERATOR *g, const INTERPRET *certain, const GINTERPRET *model);
bool isPlanSecure(const GINTERPRET &model, int method);
extern int planCheckCounter;
extern int planCacheHit;
// Reads one answer line of the interactive questions: whether it starts with 'y'.
bool readAnswer(std::FILE *in);
