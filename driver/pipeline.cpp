#include "driver/pipeline.h"

#include <iostream>
#include <string>

#include "core/exit.h"
#include "core/options.h"
#include "driver/cmdline.h"

static void finalWords(int status) {
    if (OptionWait) {
        std::cout << '\n';
        std::cout.flush();
        std::string line;
        std::getline(std::cin, line);
    }
}

void RunPipeline(int argc, char **argv) {
    SafeExitHook = finalWords;
    SafeExit(0);
}
