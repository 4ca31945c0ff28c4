/*
 * Defines the ground program's global stores; the containers are references to heap objects, so no
 * static destructor empties them at exit.
 */
#include "grounding/ground_program.h"

std::vector<GRULE> &GroundIDB = *new std::vector<GRULE>;
std::vector<GCONSTRAINT> &GroundConstraints = *new std::vector<GCONSTRAINT>;
std::vector<GWEAKCONSTRAINT> &GroundWConstraints = *new std::vector<GWEAKCONSTRAINT>;
std::vector<GWEAKCONSTRAINT> &ViolatedWConstraints = *new std::vector<GWEAKCONSTRAINT>;
unsigned MaxWeakConstraintLevel = 0;
INTERPRET &I = *new INTERPRET;
