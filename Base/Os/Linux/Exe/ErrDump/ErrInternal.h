// Shared by the crash reporter's sources.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include "Base/Rtl/Types.h"

namespace ErrInternal {

// A thread's registers.
struct Context {
    u64 rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    u64 r8, r9, r10, r11, r12, r13, r14, r15;
    u64 rip;
    u32 eflags;
    u32 mxcsr;
    u16 cs, ss, ds, es, fs, gs;
    bool hasFloat;
    u8 floatSave[512];  // the FXSAVE area
};

void ContextFromSignal(Context* ctx, const ucontext_t* uc);

// Copies bytes from any address of the process; false (and nothing copied) when any part
// of the range is unreadable. Never faults.
bool SafeRead(void* dst, u64 src, size_t bytes);

// One mapping of /proc/self/maps.
struct Mapping {
    u64 start, end, offset, inode;
    u32 pathOffset;  // into the maps text; 0 = no path
    bool readable;
};

// The snapshot of /proc/self/maps taken for the current report.
struct Maps {
    char* text;  // the file's text, lines cut at their ends; text[0] is always 0
    u32 textCap;
    u32 textBytes;
    Mapping* entries;
    u32 entryCap;
    u32 count;
};
void MapsRead(Maps* maps);
const Mapping* MapsFind(const Maps& maps, u64 address);

// The faulting address of a signal, or 0 when it has none: the kernel sets si_addr for the
// fault signals it raises itself (si_code > 0); for a signal sent by a process the same bytes
// hold the sender's pid and uid.
inline u64 FaultAddress(const siginfo_t* info) {
    if (!info || info->si_code <= 0)
        return 0;
    switch (info->si_signo) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
            return (u64)info->si_addr;
        default:
            return 0;
    }
}

// Writes to a file descriptor without passing through any interceptor.
bool RawWrite(int fd, const void* data, size_t bytes);
bool RawPwrite(int fd, const void* data, size_t bytes, u64 offset);

// Writes "Crash.dmp" (folder ends in '/'). siginfo is null for an assertion.
void WriteMinidump(const char* folder, const Context& ctx, const siginfo_t* info, const Maps& maps,
                   u8* scratch, size_t scratchBytes);

}  // namespace ErrInternal
