// The ground program store that grounding writes and the generator reads.
#pragma once

#include <vector>

#include "core/atomset.h"
#include "core/rules.h"

extern std::vector<GRULE> &GroundIDB;
extern std::vector<GCONSTRAINT> &GroundConstraints;
extern std::vector<GWEAKCONSTRAINT> &GroundWConstraints;
extern std::vector<GWEAKCONSTRAINT> &ViolatedWConstraints;
extern unsigned MaxWeakConstraintLevel;
extern INTERPRET &I;
