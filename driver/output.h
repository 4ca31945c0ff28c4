// Answer sets, costs, the program and the ground program as text.
#pragma once

#include <ostream>

#include "core/atomset.h"
#include "core/cost.h"
#include "core/rules.h"

// Declares printers that write to the stream they are given, except printModel, which takes no
// stream and writes to standard output.
class GINTERPRET;

void printModel(const INTERPRET *interpretation, const GINTERPRET *model);
void printConjunction(std::ostream &out, const CONJUNCTION &c);

void printEDB(std::ostream &out);
void printIDB(std::ostream &out);
void printConstraints(std::ostream &out);
void printWConstraints(std::ostream &out);
// The last rule is left without its newline, which the caller adds.
void printGroundRules(std::ostream &out);
void printGroundConstraints(std::ostream &out);
void printGroundWeakConstraints(std::ostream &out);
void printInterpretation(std::ostream &out);
void printInstantiation(std::ostream &out);
