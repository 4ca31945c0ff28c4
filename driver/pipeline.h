#pragma once

// Runs every step after the command line; never returns.
[[noreturn]] void RunPipeline(int argc, char **argv);

// Parses the current input; a parser stack overflow counts as an error.
void runParser();
