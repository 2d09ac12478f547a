/*
 * Looks the OpenMP functions up by name at run time, so the program needs no link to that runtime.
 */
#include "Bench/BenchThreads.h"

#include <dlfcn.h>

namespace {

using SetThreads = void (*)(int);
using GetThreads = int (*)();

SetThreads Setter() {
    return (SetThreads)dlsym(RTLD_DEFAULT, "omp_set_num_threads");
}

}  // namespace

BenchOneOmpThread::BenchOneOmpThread() {
    GetThreads get = (GetThreads)dlsym(RTLD_DEFAULT, "omp_get_max_threads");
    if (SetThreads set = Setter(); set && get) {
        m_before = get();
        set(1);
    }
}

BenchOneOmpThread::~BenchOneOmpThread() {
    // m_before stays 0 unless the constructor changed the count.
    if (SetThreads set = Setter(); set && m_before > 0)
        set(m_before);
}
