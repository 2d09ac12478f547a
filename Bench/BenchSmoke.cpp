/*
 * Reads the smoke switch from the environment: unset, empty or exactly "0" means off.
 */
#include "Bench/BenchSmoke.h"

#include <cstdlib>
#include <cstring>

bool BenchSmoke() {
    const char* smoke = std::getenv("THV_BENCH_SMOKE");
    return smoke && *smoke && std::strcmp(smoke, "0") != 0;
}
