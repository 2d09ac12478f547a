// Memory, register and mapping access for the crash reporter. Everything here is safe to
// call from a signal handler: no allocation, no locks, no faults.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/ErrInternal.h"

namespace ErrInternal {

namespace {

// Takes lower-case hex digits, the form the maps text uses, and leaves s on the first other
// character: "7f00-8000" gives 0x7f00 with s on the '-'. Without a digit the result is 0 and s
// does not move, so callers step over the separators themselves.
u64 ParseHex(const char*& s) {
    u64 v = 0;
    for (;; ++s) {
        const char c = *s;
        if (c >= '0' && c <= '9')
            v = v * 16 + (u64)(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + (u64)(c - 'a' + 10);
        else
            return v;
    }
}

// Same contract as ParseHex in base 10; MapsRead uses it for the inode, the one decimal field it
// needs.
u64 ParseDec(const char*& s) {
    u64 v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (u64)(*s++ - '0');
    return v;
}

// The readable check when the kernel copy is not available: the maps snapshot of the
// report, read again for each request.
bool ReadableByMaps(u64 src, size_t bytes) {
    char line[512];
    int fd = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Scan line by line with a small buffer.
    char buf[4096];
    size_t have = 0;
    bool found = false;
    // The first address not yet proven readable. The kernel lists mappings in ascending order, so
    // one pass is enough. For 0x20 bytes at 0x1ff0 with readable mappings 1000-2000 and 2000-3000,
    // want goes from 0x1ff0 to 0x2000 to 0x3000, which is past the end 0x2010, so the range is
    // readable.
    u64 want = src;
    const u64 end = src + bytes;
    for (;;) {
        ssize_t n = syscall(SYS_read, fd, buf + have, sizeof(buf) - have);
        if (n <= 0)
            break;
        have += (size_t)n;
        size_t pos = 0;
        for (;;) {
            const char* nl = (const char*)std::memchr(buf + pos, '\n', have - pos);
            if (!nl)
                break;
            size_t len = (size_t)(nl - (buf + pos));
            // Cutting a long line loses part of the path at most; the addresses and permissions
            // stand at the front.
            if (len >= sizeof(line))
                len = sizeof(line) - 1;
            std::memcpy(line, buf + pos, len);
            line[len] = 0;
            pos = (size_t)(nl - buf) + 1;
            const char* s = line;
            const u64 start = ParseHex(s);
            ++s;
            const u64 stop = ParseHex(s);
            ++s;
            // After the two steps over '-' and ' ', s is at the permissions. A gap or an
            // unreadable mapping leaves want where it is, no later line can match it, and the
            // answer stays false.
            if (start <= want && want < stop && s[0] == 'r') {
                want = stop;
                if (want >= end) {
                    found = true;
                    break;
                }
            }
        }
        if (found)
            break;
        // Moves the unfinished last line to the front so that the next read completes it.
        std::memmove(buf, buf + pos, have - pos);
        have -= pos;
        if (have == sizeof(buf))
            have = 0;
    }
    syscall(SYS_close, fd);
    return found;
}

// A plain byte copy that the address sanitizer does not check: the reporter reads stack
// and heap memory that may lie in red zones.
__attribute__((no_sanitize("address"), noinline)) void CopyUnchecked(void* dst, u64 src, size_t bytes) {
    // volatile keeps the compiler from turning the loop into a memcpy call, which the sanitizer
    // would check after all.
    volatile const u8* s = (volatile const u8*)src;
    u8* d = (u8*)dst;
    for (size_t i = 0; i < bytes; ++i)
        d[i] = s[i];
}

int s_kernelCopy = 1;  // 1 while process_vm_readv works for this process

}  // namespace

// Copies memory that may be unmapped and reports failure instead of faulting. The kernel does the
// copy where it may; otherwise the mappings are checked first and the bytes are copied directly.
// On false, dst may hold part of the data and should not be used. Zero bytes succeed without
// looking at src.
bool SafeRead(void* dst, u64 src, size_t bytes) {
    if (!bytes)
        return true;
    // Refuses a range that wraps past the top of the address space, which would also break the end
    // computed in ReadableByMaps.
    if (src + bytes < src)
        return false;
    if (s_kernelCopy) {
        iovec local = {dst, bytes};
        iovec remote = {(void*)src, bytes};
        long n = syscall(SYS_process_vm_readv, (long)getpid(), &local, 1L, &remote, 1L, 0L);
        if (n == (long)bytes)
            return true;
        // A short count means that part of the range is unreadable, and EFAULT that none of it
        // could be read. Both are final answers about the address; other errors say that the call
        // itself does not work here.
        if (n >= 0 || errno == EFAULT)
            return false;
        s_kernelCopy = 0;  // not permitted here: fall back to the mappings
    }
    if (!ReadableByMaps(src, bytes))
        return false;
    CopyUnchecked(dst, src, bytes);
    return true;
}

void ContextFromSignal(Context* ctx, const ucontext_t* uc) {
    std::memset(ctx, 0, sizeof(*ctx));
    const greg_t* g = uc->uc_mcontext.gregs;
    ctx->rax = (u64)g[REG_RAX];
    ctx->rbx = (u64)g[REG_RBX];
    ctx->rcx = (u64)g[REG_RCX];
    ctx->rdx = (u64)g[REG_RDX];
    ctx->rsi = (u64)g[REG_RSI];
    ctx->rdi = (u64)g[REG_RDI];
    ctx->rbp = (u64)g[REG_RBP];
    ctx->rsp = (u64)g[REG_RSP];
    ctx->r8 = (u64)g[REG_R8];
    ctx->r9 = (u64)g[REG_R9];
    ctx->r10 = (u64)g[REG_R10];
    ctx->r11 = (u64)g[REG_R11];
    ctx->r12 = (u64)g[REG_R12];
    ctx->r13 = (u64)g[REG_R13];
    ctx->r14 = (u64)g[REG_R14];
    ctx->r15 = (u64)g[REG_R15];
    ctx->rip = (u64)g[REG_RIP];
    ctx->eflags = (u32)g[REG_EFL];
    // cs, gs, fs and (when the kernel saved it) ss share one word.
    const u64 segs = (u64)g[REG_CSGSFS];
    // With 0x002b000000000033 in the word, cs becomes 0x33, gs and fs 0, and ss 0x2b.
    ctx->cs = (u16)segs;
    ctx->gs = (u16)(segs >> 16);
    ctx->fs = (u16)(segs >> 32);
    ctx->ss = (u16)(segs >> 48);
    u16 ds, es;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    ctx->ds = ds;
    ctx->es = es;
    // A zero ss means the kernel did not store it, so the handler's own value stands in.
    if (!ctx->ss) {
        u16 ss;
        asm volatile("mov %%ss, %0" : "=r"(ss));
        ctx->ss = ss;
    }
    // hasFloat is set only after the whole save area was copied, so readers of floatSave must test
    // it first.
    if (uc->uc_mcontext.fpregs &&
        SafeRead(ctx->floatSave, (u64)uc->uc_mcontext.fpregs, sizeof(ctx->floatSave))) {
        ctx->hasFloat = true;
        ctx->mxcsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

// Reads all of the maps text before parsing it, then cuts it into lines in place. Entries refer to
// paths by offset into text, so both buffers must live as long as the Maps is used. If the file
// cannot be opened, count stays 0 and lookups find nothing.
void MapsRead(Maps* maps) {
    maps->textBytes = 0;
    maps->count = 0;
    if (maps->textCap < 2)
        return;
    // Byte 0 is an empty string and file text starts at 1, which frees path offset 0 to mean "no
    // path".
    maps->text[0] = 0;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    u32 used = 1;
    for (;;) {
        // One byte is held back for the final 0. A full buffer makes the requested size 0, read
        // returns 0 and the loop ends.
        ssize_t n = syscall(SYS_read, fd, maps->text + used, maps->textCap - 1 - used);
        if (n <= 0)
            break;
        used += (u32)n;
    }
    syscall(SYS_close, fd);
    maps->text[used] = 0;
    maps->textBytes = used;

    // "start-end perms offset dev inode   path"
    char* line = maps->text + 1;
    char* const stop = maps->text + used;
    while (line < stop && maps->count < maps->entryCap) {
        char* nl = (char*)std::memchr(line, '\n', (size_t)(stop - line));
        if (!nl)
            break;  // a cut last line is left out
        *nl = 0;
        Mapping& m = maps->entries[maps->count];
        const char* s = line;
        m.start = ParseHex(s);
        if (*s == '-')
            ++s;
        m.end = ParseHex(s);
        while (*s == ' ')
            ++s;
        // Only the first permission letter counts: "r-xp" is readable, "---p" is not.
        m.readable = s[0] == 'r';
        while (*s && *s != ' ')
            ++s;
        while (*s == ' ')
            ++s;
        m.offset = ParseHex(s);
        while (*s == ' ')
            ++s;
        while (*s && *s != ' ')
            ++s;  // device
        while (*s == ' ')
            ++s;
        m.inode = ParseDec(s);
        while (*s == ' ')
            ++s;
        m.pathOffset = *s ? (u32)(s - maps->text) : 0;
        ++maps->count;
        line = nl + 1;
    }
}

// The end address is exclusive: for 1000-2000, address 0x1fff matches and 0x2000 does not. The
// pointer refers into maps.entries.
const Mapping* MapsFind(const Maps& maps, u64 address) {
    for (u32 i = 0; i < maps.count; ++i) {
        if (maps.entries[i].start <= address && address < maps.entries[i].end)
            return &maps.entries[i];
    }
    return nullptr;
}

// Repeats until everything is written, since write may take less than asked. An interrupted call
// is tried again; any other error, or a count of 0, gives false with part of the data possibly
// written.
bool RawWrite(int fd, const void* data, size_t bytes) {
    const u8* p = (const u8*)data;
    while (bytes) {
        long n = syscall(SYS_write, fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= (size_t)n;
    }
    return true;
}

// Like RawWrite, but at a given position, leaving the file position of fd alone; offset advances
// with each partial write.
bool RawPwrite(int fd, const void* data, size_t bytes, u64 offset) {
    const u8* p = (const u8*)data;
    while (bytes) {
        long n = syscall(SYS_pwrite64, fd, p, bytes, (long)offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= (size_t)n;
        offset += (u64)n;
    }
    return true;
}

}  // namespace ErrInternal
