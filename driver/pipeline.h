#pragma once

// Runs every step after the command line; never returns.
[[noreturn]] void RunPipeline(int argc, char **argv);
