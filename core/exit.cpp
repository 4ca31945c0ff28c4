#include "core/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifndef ZEKO_CONTACT
#define ZEKO_CONTACT "zeko-maintainers@example.org"
#endif

void (*SafeExitHook)(int) = nullptr;

const char *ContactAddress() { return ZEKO_CONTACT; }

void PlainExit(int status) {
    FlushStandardOutput();
    if (ReportStandardOutputFailure() && status == 0) status = 1;
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(status);
}

void InternalError(const char *place) {
    std::cout.flush();
    std::cerr << "\nAn internal error occurred (" << place << ").\n"
              << "Please contact <" << ContactAddress() << ">!\n";
    PlainExit(99);
}

void SafeExit(int status) {
    if (SafeExitHook) SafeExitHook(status);
    PlainExit(status);
}
