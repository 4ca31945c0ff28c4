// Entry point: the command line, then the pipeline.
#include "driver/cmdline.h"
#include "driver/pipeline.h"

int main(int argc, char **argv) {
    int status = 0;
    if (!ParseCommandLine(argc, argv, status)) return status;
    if (!CheckCommandLine(status)) return status;
    RunPipeline(argc, argv);
}
