// The process-wide program store: every parser and front-end writes here.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/atomset.h"
#include "core/rules.h"

// One object of the object extension; entry 0 is the default object.
struct OID {
    TERM name;
    std::vector<unsigned> *parents = nullptr;  // owned; null without parents
    VATOMSET *facts = nullptr;
    std::vector<RULE> *rules = nullptr;
    std::set<ATOM, ATOM_less> *defeasible = nullptr;
};

struct ODBC_IMPORT {
    std::string database, user, query, predicate, types;  // the password is not kept
};

struct ODBC_EXPORT {
    std::string database, user, predicate, second, deleteCondition;  // the password is not kept
    void setVariables(const char *db, const char *usr, const char *password, const char *a, const char *b,
                      const char *del);
};

extern std::vector<RULE> &IDB;
extern VATOMSET &EDB;
extern std::vector<CONSTRAINT> &Constraints;
extern std::vector<WEAKCONSTRAINT> &WConstraints;
extern CONJUNCTION *Query;
// The printed form of the query as read, for its verdicts and messages, when
// rewriting put auxiliary atoms into Query; empty otherwise.
extern std::string QueryAsRead;
extern std::vector<OID> &ObjectIDs;
// Object 0, whose facts and rules are EDB and IDB: made before any input is read.
void addDefaultObject();
extern unsigned CurrentOID;
extern std::set<unsigned> &NegativeAtoms;
extern bool StrictRulesExist;
extern bool ObjectsExist;
extern bool IsIDBGround;
extern bool IsConstraintsGround;
extern bool IsWConstraintsGround;
extern bool IsQueryGround;
extern std::vector<ODBC_IMPORT> &ODBC_Imports;
extern std::vector<ODBC_EXPORT> &ODBC_Exports;
