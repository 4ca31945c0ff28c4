/*
 * Defines the global store that holds the program, its query and its flags. The containers are
 * references to heap objects that are not deleted here, so no static destructor tears them down
 * while the process is exiting.
 */
#include "core/program.h"

std::vector<RULE> &IDB = *new std::vector<RULE>;
VATOMSET &EDB = *new VATOMSET;
std::vector<CONSTRAINT> &Constraints = *new std::vector<CONSTRAINT>;
std::vector<WEAKCONSTRAINT> &WConstraints = *new std::vector<WEAKCONSTRAINT>;
CONJUNCTION *Query = nullptr;
std::string QueryAsRead;
std::vector<OID> &ObjectIDs = *new std::vector<OID>;

unsigned CurrentOID = 0;
std::set<unsigned> &NegativeAtoms = *new std::set<unsigned>;
bool StrictRulesExist = false;
bool ObjectsExist = false;
bool IsIDBGround = true;
bool IsConstraintsGround = true;
bool IsWConstraintsGround = true;
bool IsQueryGround = true;
std::vector<ODBC_IMPORT> &ODBC_Imports = *new std::vector<ODBC_IMPORT>;
std::vector<ODBC_EXPORT> &ODBC_Exports = *new std::vector<ODBC_EXPORT>;

// Null arguments become empty strings, so the fields can be read without a null test.
void ODBC_EXPORT::setVariables(const char *db, const char *usr, const char *, const char *a, const char *b,
                               const char *del) {
    database = db ? db : "";
    user = usr ? usr : "";
    predicate = a ? a : "";
    second = b ? b : "";
    deleteCondition = del ? del : "";
}

void addDefaultObject() {
    OID o;
    o.name = TERM("#defaultobject");
    // Entry 0 points at the global containers instead of copying them, so later additions to EDB
    // and IDB show through it. It must be pushed before any other object to get index 0.
    o.facts = &EDB;
    o.rules = &IDB;
    ObjectIDs.push_back(o);
}
