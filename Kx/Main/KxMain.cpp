// The program's entry.
#include "Kx/Main/Main.h"

int main(int argc, char** argv, char** envp) {
    return MainRun(argc, argv, envp);
}
