// Entry point: the command line, then the pipeline.
#include "core/exit.h"
#include "driver/cmdline.h"
#include "driver/pipeline.h"

int main(int argc, char **argv) {
    InstallMemoryHandler();
    WatchStandardOutput();
    CatchInterrupts();
    int status = 0;
    // Help, licence and usage end like every run: their output is checked too.
    if (!ParseCommandLine(argc, argv, status) || !CheckCommandLine(status)) PlainExit(status);
    RunPipeline(argc, argv);
}
