// Standard output behind a buffer of whole lines, written by size and by
// time, and what a run that is interrupted leaves on it.
#pragma once

// Puts standard output behind the buffer; main calls it before anything is
// written. Lines reach the output when the buffer is full, at the latest a
// fraction of a second after they are complete, on an explicit flush, and
// at once on a terminal.
void WatchStandardOutput();

// From now on SIGINT and SIGTERM end the run with every complete line
// written, one line on standard error and the status 128 + the signal.
// A second one while the first waits for a slow reader ends it at once.
void CatchInterrupts();

// Writes every complete line now; an unfinished last line stays behind.
void WriteCompleteLines();

// For lines that are rare and wanted at once: written now, except when
// such lines come thick and fast; then they go out at most a tenth of a
// second later, with those that follow them.
void WriteCompleteLinesPromptly();

// Forgets the unfinished last line, for an end in the middle of printing.
void DropIncompleteLine();

// Writes everything, an unfinished line too (a question before its answer
// is read), also what C stdio holds; notes a failure.
void FlushStandardOutput();

// Whether a write to standard output has failed so far (without flushing).
bool StandardOutputFailed();

// Reports the first failed write on standard error, once; returns whether
// a write has failed.
bool ReportStandardOutputFailure();
