// Peers that split their work over OpenMP threads (libsquish) are held to one thread while a
// pair runs, so that both sides of a pair use the same threads. The OpenMP runtime comes in
// with the peer library; where it is missing nothing is changed.
#pragma once

class BenchOneOmpThread {
public:
    BenchOneOmpThread();
    ~BenchOneOmpThread();
    BenchOneOmpThread(const BenchOneOmpThread&) = delete;
    BenchOneOmpThread& operator=(const BenchOneOmpThread&) = delete;

private:
    int m_before = 0;
};
