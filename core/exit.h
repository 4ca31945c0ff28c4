// The two ways a run ends from deep inside the system.
#pragma once

// Internal inconsistency: message with the place, exit status 99.
[[noreturn]] void InternalError(const char *place);

// Orderly end: the driver's hook prints pending verdicts and honours -wait.
[[noreturn]] void SafeExit(int status);

// Installed by the driver; runs before the process ends through SafeExit.
extern void (*SafeExitHook)(int status);

// Ends at once without the hook (plain exits of the pipeline).
[[noreturn]] void PlainExit(int status);

// The build's contact address (licence text, internal errors).
const char *ContactAddress();
