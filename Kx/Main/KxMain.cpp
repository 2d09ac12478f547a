// The program's entry: starts the platform core, runs, and stops.
#include <cstdio>

#include "Base/Rtl/Mem.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    MemStatus status;
    MemGetStatus(&status);
    std::printf("Thornvale: started (%u MB physical memory), stopping.\n", status.totalPhysMb);
    return 0;
}
