// The ways a run ends from deep inside the system, and the check of
// standard output that decides the status of every one of them.
#pragma once

#include "core/standard_output.h"

// Internal inconsistency: message with the place, exit status 99.
[[noreturn]] void InternalError(const char *place);

// Orderly end: the driver's hook prints pending verdicts and honours -wait.
[[noreturn]] void SafeExit(int status);

// Installed by the driver; runs before the process ends through SafeExit.
extern void (*SafeExitHook)(int status);

// Ends at once without the hook (plain exits of the pipeline). Every end
// comes here: when a write to standard output has failed, the reason is
// reported once on standard error and a status of 0 becomes 1 (an error's
// own status stays).
[[noreturn]] void PlainExit(int status);

// The stage of the run, named when memory runs out.
enum class RunStage : unsigned char { COMMAND_LINE, READING, REWRITING, GROUNDING, SEARCH };
void EnterStage(RunStage stage);

// Running out of memory: "Out of memory while " and the stage on standard
// error, standard output keeps only its complete lines, exit status 1. It is
// the new handler (main installs it) and the end of every failed malloc.
[[noreturn]] void OutOfMemory();
void InstallMemoryHandler();

// The build's contact address (licence text, internal errors).
const char *ContactAddress();
