// Scanning files whose tokens cross the scanner's refills: tokens longer than
// its buffer, and line ends split between two reads. Shared by the tests of
// the front-ends' scanners.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/options.h"
#include "parser/parser_state.h"

namespace refills {

// A token without a value: a character as itself, any other kind by number.
inline std::string plain(int kind) {
    return kind < 256 ? std::string(1, char(kind)) : "T" + std::to_string(kind);
}

// Runs of more than eight equal characters as c{n}, so that a token of
// 100,000 characters reads as one short word in a message.
inline std::string runs(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (j < s.size() && s[j] == s[i]) ++j;
        if (j - i > 8)
            out += s[i] + ("{" + std::to_string(j - i) + "}");
        else
            out.append(s, i, j - i);
        i = j;
    }
    return out;
}

struct Case {
    std::string name, input;
    std::string tokens;  // rendered by the test, separated by blanks
    std::string err;     // standard error
    int line;            // parser_line at the end
};

// The scanner's globals as a user's file sees them; put back afterwards.
struct ParserGlobals {
    bool internal = ParserStateInternal;
    int verbosity = OptionVerbosity, line = parser_line, errors = parser_errors;
    std::string file = parser_file;
    ParserGlobals() {
        ParserStateInternal = false;
        OptionVerbosity = 0;
        parser_file.clear();
    }
    ~ParserGlobals() {
        ParserStateInternal = internal;
        OptionVerbosity = verbosity;
        parser_line = line;
        parser_errors = errors;
        parser_file = file;
    }
};

// Scans each case's input from a file as the driver hands one over (from
// line 1): `start` gives the file to the scanner, `next` renders the next
// token and returns false at the end of the input.
inline void check(const std::vector<Case> &cases, const std::function<void(std::FILE *)> &start,
                  const std::function<bool(std::string &)> &next) {
    ParserGlobals scope;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.input.data(), 1, c.input.size(), f), c.input.size());
        std::rewind(f);
        parser_line = 1;
        parser_errors = 0;
        ::testing::internal::CaptureStderr();
        start(f);
        std::string tokens;
        for (std::string t; next(t);) tokens += (tokens.empty() ? "" : " ") + t;
        std::string err = ::testing::internal::GetCapturedStderr();
        std::fclose(f);
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(parser_line, c.line);
    }
}

// "ab", a carriage return and a line feed, "cd" and a line feed after
// `before` line feeds, for every split of "ab\r\n" by the end of the first
// read (8 KiB once, 16 KiB less one byte now), then `last`, which the scanner
// reports with `message` on the line after "cd"; `tokens` as rendered.
inline std::vector<Case> splitLineEnds(const std::string &last, const std::string &tokens,
                                       const std::string &message) {
    std::vector<Case> out;
    for (size_t end : {size_t(8192), size_t(16383)})
        for (size_t before = end - 4; before <= end; ++before) {
            int line = int(before) + 3;
            out.push_back({"ab at " + std::to_string(before), std::string(before, '\n') + "ab\r\ncd\n" + last, tokens,
                           "line " + std::to_string(line) + ": " + message + ".\n", line});
        }
    return out;
}

}  // namespace refills
