// The command line: option globals, the driver's own settings, banner and usage.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Settings that only the driver keeps.
struct DriverSettings {
    unsigned numberOfModels = 0;  // 0 = all
    bool det = false;
    bool wf = false;
    bool instantiate = false;
    bool readStdin = false;
    bool depgraph = false;
    bool noModelCheck = false;
    unsigned printBits = 0;
    std::vector<unsigned> costBound;  // per level; NO_LEVEL_BOUND for "_"
    unsigned inputFiles = 0;
};

enum PrintBits : unsigned {
    PRINT_EDB = 0x01,
    PRINT_IDB = 0x02,
    PRINT_GIDB = 0x04,
    PRINT_CONSTRAINTS = 0x08,
    PRINT_GCONSTRAINTS = 0x10,
    PRINT_WCONSTRAINTS = 0x20,
    PRINT_GWCONSTRAINTS = 0x40,
    PRINT_INTERPRET = 0x80
};

extern DriverSettings &Settings;

// Runs the argument loop. Returns true when the pipeline is to run; otherwise
// `status` holds what main returns.
bool ParseCommandLine(int argc, char **argv, int &status);

// After the loop: banner, nothing to read, refused combinations.
// Returns true when the pipeline is to run; otherwise `status` is main's result.
bool CheckCommandLine(int &status);

void printLogo(const char *prefix);
void printUsage(std::ostream &out, bool longForm);
void printLicense(std::ostream &out);

void ParseFilteredPredicates(const char *list, std::set<std::string> &names);
void ParseHeuristicSpecification(const char *arg, size_t nameLength, std::vector<unsigned> &out);
bool parseIntegerOption(const char *prefix, const char *arg, int &target);
// A level of -costbound= given as "_": not bounded.
constexpr unsigned NO_LEVEL_BOUND = UINT32_MAX;
void ParseCostBound(const char *list, std::vector<unsigned> &out);
