// Shared set-up of the parser tests: the scanner, the parser and the program
// store are process-wide, so every test starts from a known state and uses
// predicate names of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/options.h"
#include "core/program.h"
#include "parser/parser_state.h"

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedInternal = ParserStateInternal;
        savedMaxInteger = MaxInteger;
        savedVerbosity = OptionVerbosity;
        // The driver creates the default object before any input is read.
        if (ObjectIDs.empty()) addDefaultObject();
        CurrentOID = 0;
        MaxInteger = -1;
        OptionVerbosity = 0;
        delete Query;
        Query = nullptr;
        resetScannerMode();
        ParserStateInternal = false;
        parser_errors = 0;
        parser_line = 1;
        parser_file = "";
    }

    void TearDown() override {
        resetScannerMode();
        ParserStateInternal = savedInternal;
        MaxInteger = savedMaxInteger;
        OptionVerbosity = savedVerbosity;
        parser_errors = 0;
        parser_line = 1;
        parser_file = "";
    }

    // The database-statement mode outlives an input; a lone newline leaves it.
    static void resetScannerMode() {
        int line = parser_line;
        scannerSetString("\n");
        while (yylex() != 0) {
        }
        scannerRelease();
        parser_line = line;
    }

    // Parses the text as one input; returns what went to standard error.
    static std::string parse(const std::string &text) {
        parser_line = 1;
        ::testing::internal::CaptureStderr();
        scannerSetString(text);
        yyparse();
        scannerRelease();
        return ::testing::internal::GetCapturedStderr();
    }

    bool savedInternal = true;
    int savedMaxInteger = -1;
    int savedVerbosity = 0;
};
