// "Crash.dmp": a minidump of the failing thread in the published minidump layout, written
// field by field, little-endian. Streams: system information, thread list (the failing
// thread with its AMD64 context and stack memory), module list (from /proc/self/maps, with
// each module's ELF build id as its code-view record), memory list, the exception (for a
// signal) and the raw text of /proc/self/maps.
#include <elf.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "Base/Os/Linux/Exe/ErrDump/ErrInternal.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Utf.h"

namespace ErrInternal {

namespace {

// Put32 stores the low byte first, so this lands in the file as 4D 44 4D 50, "MDMP".
constexpr u32 MD_SIGNATURE = 0x504D444D;  // "MDMP"
constexpr u32 MD_VERSION = 0xA793;
constexpr u32 MD_THREAD_LIST = 3;
constexpr u32 MD_MODULE_LIST = 4;
constexpr u32 MD_MEMORY_LIST = 5;
constexpr u32 MD_EXCEPTION = 6;
constexpr u32 MD_SYSTEM_INFO = 7;
constexpr u32 MD_LINUX_MAPS = 0x47670009;
constexpr u16 MD_CPU_AMD64 = 9;
constexpr u32 MD_OS_LINUX = 0x8201;
constexpr u32 MD_CV_ELF = 0x4270454C;           // "LEpB": code-view record holding an ELF build id
constexpr u32 CONTEXT_AMD64_FULL = 0x0010000F;  // control, integer, segments, floating point

// Sizes in the file, not of C++ structs. The layout step adds them up and the writing step must
// put out exactly as many bytes, so a change to a record needs both.
constexpr u32 HEADER_SIZE = 32;
constexpr u32 DIRECTORY_ENTRY_SIZE = 12;
constexpr u32 SYSTEM_INFO_SIZE = 56;
constexpr u32 THREAD_SIZE = 48;
constexpr u32 CONTEXT_SIZE = 1232;
constexpr u32 EXCEPTION_STREAM_SIZE = 168;
constexpr u32 MODULE_SIZE = 108;
constexpr u32 MEMORY_DESCRIPTOR_SIZE = 16;
constexpr u32 MAX_STREAMS = 6;
// Also fixes the size of the module table at the start of the scratch area; further modules are
// left out.
constexpr u32 MAX_MODULES = 512;
constexpr u32 MAX_BUILD_ID = 32;
constexpr u64 MAX_STACK_BYTES = 256 * 1024;
// The x86-64 System V ABI lets a function use 128 bytes below rsp without moving it, so live data
// may lie there.
constexpr u64 STACK_RED_ZONE = 128;

// Byte by byte, so p needs no alignment.
void Put16(u8* p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
void Put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (u8)(v >> (8 * i));
}
void Put64(u8* p, u64 v) {
    for (int i = 0; i < 8; ++i)
        p[i] = (u8)(v >> (8 * i));
}

// A sequential writer with a staging buffer; remembers the first failure.
struct Out {
    int fd;
    // Counts staged bytes too, so the first byte of buf belongs at file offset pos - used.
    u64 pos;  // file offset of the next byte
    u8* buf;
    size_t cap;
    size_t used;
    // Once false, later flushes write nothing, while staging and pos carry on as before.
    bool ok;

    // Empties the buffer even after a failure, so Reserve can rely on having room again.
    void Flush() {
        if (used && ok)
            ok = RawPwrite(fd, buf, used, pos - used);
        used = 0;
    }
    // Hands out zeroed space for the caller to fill, so fields left alone are 0 in the file. The
    // pointer holds until the next Reserve, which may flush and reuse the buffer.
    u8* Reserve(size_t bytes) {  // bytes <= cap
        if (used + bytes > cap)
            Flush();
        u8* p = buf + used;
        std::memset(p, 0, bytes);
        used += bytes;
        pos += bytes;
        return p;
    }
    void U16(u16 v) { Put16(Reserve(2), v); }
    void U32(u32 v) { Put32(Reserve(4), v); }
    void U64(u64 v) { Put64(Reserve(8), v); }
    void Bytes(const void* data, size_t bytes) {
        while (bytes) {
            // Pieces of at most half the buffer keep to Reserve's limit whatever the total size.
            size_t chunk = bytes < cap / 2 ? bytes : cap / 2;
            std::memcpy(Reserve(chunk), data, chunk);
            data = (const u8*)data + chunk;
            bytes -= chunk;
        }
    }
    void Zeros(size_t bytes) {
        while (bytes) {
            size_t chunk = bytes < cap / 2 ? bytes : cap / 2;
            Reserve(chunk);
            bytes -= chunk;
        }
    }
    // Process memory, read safely; unreadable parts are written as zeros.
    void Memory(u64 address, size_t bytes) {
        while (bytes) {
            size_t chunk = bytes < cap / 2 ? bytes : cap / 2;
            u8* p = Reserve(chunk);
            // SafeRead takes all or nothing, so one unreadable byte turns the whole chunk into
            // zeros. The byte count is the same either way, which keeps the file positions valid.
            if (!SafeRead(p, address, chunk))
                std::memset(p, 0, chunk);
            address += chunk;
            bytes -= chunk;
        }
    }
    // A length-prefixed UTF-16 text (the length in bytes, then the units and a 0 unit).
    void String(const char* text);
};

// Counts as String encodes: a code point above U+FFFF takes two units.
u32 Utf16Units(const char* text) {
    u32 units = 0;
    while (*text)
        units += UtfUnits16(OsStrNextCodePoint(&text));
    return units;
}

void Out::String(const char* text) {
    U32(Utf16Units(text) * 2);
    while (*text) {
        const u32 cp = OsStrNextCodePoint(&text);
        char16_t units[2];
        for (u32 i = 0, n = UtfEncode16(cp, units); i < n; ++i)
            U16((u16)units[i]);
    }
    U16(0);
}

// Must match what Out::String writes, or every later position is off. For "ab" that is 4 for the
// length, 4 for the units and 2 for the closing 0: 10 bytes.
u32 StringSize(const char* text) {
    return 4 + (Utf16Units(text) + 1) * 2;
}

// Rounds up to a multiple of 4: 10 gives 12, and 12 stays 12.
u32 Align4(u32 v) {
    return (v + 3) & ~3u;
}

// One entry of the table in the scratch area. path points into the maps text and is not owned; the
// Rva fields are file positions set by the layout step, with cvRva and cvSize 0 when there is no
// build id.
struct Module {
    u64 base;
    u64 size;
    const char* path;
    u32 nameRva;
    u32 cvRva;
    u32 cvSize;
    u8 buildId[MAX_BUILD_ID];
    u32 buildIdSize;
};

// Finds the GNU build id in the loaded ELF image at base.
u32 ReadBuildId(u64 base, u8* out) {
    Elf64_Ehdr eh;
    // Requiring the standard entry size lets the loops below index the program headers as
    // Elf64_Phdr, and the limit of 64 bounds them when the memory is not a sound image. Returns
    // the id's length, or 0 for none; out needs MAX_BUILD_ID bytes.
    if (!SafeRead(&eh, base, sizeof(eh)) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum > 64)
        return 0;
    // Addresses of a position-independent image are relative to base; find the bias from
    // the first loadable segment.
    u64 bias = 0;
    bool haveBias = false;
    for (u32 i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!SafeRead(&ph, base + eh.e_phoff + i * sizeof(ph), sizeof(ph)))
            return 0;
        if (ph.p_type == PT_LOAD && !haveBias) {
            // With p_vaddr and p_offset both 0 the bias is base itself. For an image linked at
            // 0x400000 and loaded there it is 0, so its p_vaddr values are used as they are.
            bias = base - (ph.p_vaddr - ph.p_offset);
            haveBias = true;
        }
    }
    // A second pass, because a note's address cannot be computed until the bias is known.
    for (u32 i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!SafeRead(&ph, base + eh.e_phoff + i * sizeof(ph), sizeof(ph)))
            return 0;
        u8 notes[1024];
        if (ph.p_type != PT_NOTE || ph.p_memsz > sizeof(notes))
            continue;
        // An unreadable or oversized note segment is passed over and the next one tried, whereas
        // an unreadable program header gives up.
        if (!SafeRead(notes, bias + ph.p_vaddr, ph.p_memsz))
            continue;
        // A note is three 32-bit words, then name and descriptor, each padded to 4. With a name of
        // 4 and an id of 20 bytes, desc is at + 16 and next at at + 36.
        for (u64 at = 0; at + 12 <= ph.p_memsz;) {
            u32 nameSize, descSize, type;
            std::memcpy(&nameSize, notes + at, 4);
            std::memcpy(&descSize, notes + at + 4, 4);
            std::memcpy(&type, notes + at + 8, 4);
            const u64 name = at + 12;
            const u64 desc = name + ((nameSize + 3) & ~3u);
            const u64 next = desc + ((descSize + 3) & ~3u);
            // A note that claims to run past the segment ends the search before its name or
            // descriptor is touched.
            if (next > ph.p_memsz)
                break;
            if (type == NT_GNU_BUILD_ID && nameSize == 4 && std::memcmp(notes + name, "GNU", 4) == 0 &&
                descSize && descSize <= MAX_BUILD_ID) {
                std::memcpy(out, notes + desc, descSize);
                return descSize;
            }
            at = next;
        }
    }
    return 0;
}

void WriteContext(Out& out, const Context& c) {
    // The offsets below are those of the AMD64 context record; what is not set stays 0 from
    // Reserve.
    u8* p = out.Reserve(CONTEXT_SIZE);
    Put32(p + 0x30, CONTEXT_AMD64_FULL);
    Put32(p + 0x34, c.mxcsr);
    Put16(p + 0x38, c.cs);
    Put16(p + 0x3A, c.ds);
    Put16(p + 0x3C, c.es);
    Put16(p + 0x3E, c.fs);
    Put16(p + 0x40, c.gs);
    Put16(p + 0x42, c.ss);
    Put32(p + 0x44, c.eflags);
    // The record's register order differs from that of Context (rcx and rdx come before rbx, rsp
    // before rbp), so the fields are listed one by one.
    const u64 regs[16] = {c.rax, c.rcx, c.rdx, c.rbx, c.rsp, c.rbp, c.rsi, c.rdi,
                          c.r8,  c.r9,  c.r10, c.r11, c.r12, c.r13, c.r14, c.r15};
    for (int i = 0; i < 16; ++i)
        Put64(p + 0x78 + 8 * i, regs[i]);
    Put64(p + 0xF8, c.rip);
    if (c.hasFloat)
        std::memcpy(p + 0x100, c.floatSave, sizeof(c.floatSave));
}

}  // namespace

// Works in two steps: first the file position of every part is computed, then the parts are
// written in that same order, because the directory at the front already points to the later ones.
// Call it on the failing thread, since the thread id and thread pointer are taken from the caller.
// Nothing is reported back; on a failed open or too little scratch it simply returns.
void WriteMinidump(const char* folder, const Context& ctx, const siginfo_t* info, const Maps& maps,
                   u8* scratch, size_t scratchBytes) {
    // Room for the path, the module table and a staging buffer, all in the scratch area.
    char path[1024];
    size_t folderLen = std::strlen(folder);
    // The 10 is "Crash.dmp" with its closing 0. The 65536 bytes beyond the table keep the staging
    // buffer well above the largest single Reserve, the 1232-byte context.
    if (folderLen + 10 > sizeof(path) || scratchBytes < sizeof(Module) * MAX_MODULES + 65536)
        return;
    std::memcpy(path, folder, folderLen);
    std::memcpy(path + folderLen, "Crash.dmp", 10);
    Module* modules = (Module*)scratch;
    Out out = {-1, 0,   scratch + sizeof(Module) * MAX_MODULES, scratchBytes - sizeof(Module) * MAX_MODULES,
               0,  true};
    if (out.cap > (1u << 20))
        out.cap = 1u << 20;

    // Modules: runs of mappings of one file, from the mapping of its first page.
    u32 moduleCount = 0;
    for (u32 i = 0; i < maps.count && moduleCount < MAX_MODULES; ++i) {
        const Mapping& m = maps.entries[i];
        // Leaves out anonymous memory and entries such as [stack], which have no file behind them.
        if (!m.pathOffset || !m.inode || maps.text[m.pathOffset] != '/')
            continue;
        const char* name = maps.text + m.pathOffset;
        // A further mapping of the same file stretches the module to its end: 0x1000-0x2000
        // followed by 0x2000-0x5000 gives size 0x4000. Skipped anonymous mappings in between do
        // not break the run, as the comparison is with the last module.
        if (moduleCount && std::strcmp(modules[moduleCount - 1].path, name) == 0 &&
            m.start >= modules[moduleCount - 1].base) {
            modules[moduleCount - 1].size = m.end - modules[moduleCount - 1].base;
            continue;
        }
        // A module can start only where the file's first page is mapped, which is where the ELF
        // header is looked for.
        if (m.offset != 0)
            continue;
        Module& mod = modules[moduleCount++];
        mod.base = m.start;
        mod.size = m.end - m.start;
        mod.path = name;
        mod.buildIdSize = m.readable ? ReadBuildId(m.start, mod.buildId) : 0;
    }

    // The failing thread's stack: from below the red zone to the end of its mapping.
    u64 stackStart = ctx.rsp >= STACK_RED_ZONE ? ctx.rsp - STACK_RED_ZONE : 0;
    u64 stackSize = 0;
    // When rsp lies in no mapping, as after a wrecked stack pointer, the size stays 0 and the dump
    // carries no stack bytes.
    if (const Mapping* m = MapsFind(maps, ctx.rsp)) {
        // The 128 bytes below rsp may reach into the neighbouring mapping; the range is kept to
        // the stack's own.
        if (stackStart < m->start)
            stackStart = m->start;
        stackSize = m->end - stackStart;
        // The stack grows down, so cutting at the high end keeps the innermost frames.
        if (stackSize > MAX_STACK_BYTES)
            stackSize = MAX_STACK_BYTES;
    }

    utsname uts;
    // Each uname field's size includes its closing 0, which leaves room for the blanks. If uname
    // fails the text stays empty.
    char csd[sizeof(uts.sysname) + sizeof(uts.release) + sizeof(uts.version) + sizeof(uts.machine) + 8] = "";
    if (uname(&uts) == 0) {
        char* p = csd;
        for (const char* part : {uts.sysname, uts.release, uts.version, uts.machine}) {
            size_t len = std::strlen(part);
            std::memcpy(p, part, len);
            p += len;
            *p++ = ' ';
        }
        // Overwrites the blank after the last part.
        p[-1] = 0;
    }

    // Layout.
    const u32 streams = info ? MAX_STREAMS : MAX_STREAMS - 1;
    // With an exception this is 32 + 6 * 12 = 104; for an assertion there are five streams and it
    // is 92. Both are multiples of 4, and the steps below keep rva so.
    u32 rva = HEADER_SIZE + streams * DIRECTORY_ENTRY_SIZE;
    const u32 sysRva = rva;
    rva += SYSTEM_INFO_SIZE;
    const u32 csdRva = rva;
    rva = Align4(rva + StringSize(csd));
    const u32 threadRva = rva;
    rva += 4 + THREAD_SIZE;
    const u32 contextRva = rva;
    rva += CONTEXT_SIZE;
    const u32 exceptionRva = rva;
    if (info)
        rva += EXCEPTION_STREAM_SIZE;
    const u32 moduleRva = rva;
    rva += 4 + MODULE_SIZE * moduleCount;
    for (u32 i = 0; i < moduleCount; ++i) {
        modules[i].nameRva = rva;
        rva = Align4(rva + StringSize(modules[i].path));
        modules[i].cvRva = modules[i].buildIdSize ? rva : 0;
        modules[i].cvSize = modules[i].buildIdSize ? 4 + modules[i].buildIdSize : 0;
        rva = Align4(rva + modules[i].cvSize);
    }
    const u32 memoryRva = rva;
    rva += 4 + MEMORY_DESCRIPTOR_SIZE;
    const u32 mapsRva = rva;
    // text[0] is a filler 0 and not part of the maps, so it is neither counted here nor written
    // below.
    const u32 mapsSize = maps.textBytes > 1 ? maps.textBytes - 1 : 0;
    rva = Align4(rva + mapsSize);
    // The stack comes last, so its size moves no other part.
    const u32 stackRva = rva;

    // An earlier dump is overwritten, but O_NOFOLLOW makes the open fail if the name is a symbolic
    // link.
    out.fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out.fd < 0)
        return;

    // Header and stream directory.
    out.U32(MD_SIGNATURE);
    out.U32(MD_VERSION);
    out.U32(streams);
    out.U32(HEADER_SIZE);
    out.U32(0);  // checksum
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    out.U32((u32)now.tv_sec);
    out.U64(0);  // flags: normal dump
    // Must be called exactly as many times as streams says, or the data after the directory
    // shifts.
    auto dir = [&](u32 type, u32 size, u32 at) {
        out.U32(type);
        out.U32(size);
        out.U32(at);
    };
    dir(MD_SYSTEM_INFO, SYSTEM_INFO_SIZE, sysRva);
    dir(MD_THREAD_LIST, 4 + THREAD_SIZE, threadRva);
    if (info)
        dir(MD_EXCEPTION, EXCEPTION_STREAM_SIZE, exceptionRva);
    dir(MD_MODULE_LIST, 4 + MODULE_SIZE * moduleCount, moduleRva);
    dir(MD_MEMORY_LIST, 4 + MEMORY_DESCRIPTOR_SIZE, memoryRva);
    dir(MD_LINUX_MAPS, mapsSize, mapsRva);

    // System information.
    OsSystemInfo sys;
    OsGetSystemInfoQuick(&sys);
    unsigned cpu1[4] = {};
    unsigned ext[4] = {};
    asm volatile("cpuid" : "=a"(cpu1[0]), "=b"(cpu1[1]), "=c"(cpu1[2]), "=d"(cpu1[3]) : "a"(1), "c"(0));
    // Leaf 0x80000000 returns the highest extended leaf; 0x80000001 is asked for only if the
    // processor has it, else its feature word is written as 0.
    asm volatile("cpuid" : "=a"(ext[0]), "=b"(ext[1]), "=c"(ext[2]), "=d"(ext[3]) : "a"(0x80000000u), "c"(0));
    if (ext[0] >= 0x80000001u)
        asm volatile("cpuid"
                     : "=a"(ext[0]), "=b"(ext[1]), "=c"(ext[2]), "=d"(ext[3])
                     : "a"(0x80000001u), "c"(0));
    else
        ext[3] = 0;
    // For example 0x906EA gives family 6, model 14 and stepping 10, the last two written together
    // as 0x0E0A.
    const u32 family = (cpu1[0] >> 8) & 0xF;
    const u32 model = (cpu1[0] >> 4) & 0xF;
    const u32 stepping = cpu1[0] & 0xF;
    u32 major, minor, build;
    OsGetVersionNumbers(&major, &minor, &build);
    out.U16(MD_CPU_AMD64);
    out.U16((u16)family);
    out.U16((u16)((model << 8) | stepping));
    u8* counts = out.Reserve(2);
    // The field is a single byte, so larger counts are written as 255 instead of wrapping.
    counts[0] = (u8)(sys.processorCount > 255 ? 255 : sys.processorCount);
    counts[1] = 1;  // workstation
    out.U32(major);
    out.U32(minor);
    out.U32(build);
    out.U32(MD_OS_LINUX);
    out.U32(csdRva);
    out.U16(0);  // suite mask
    out.U16(0);
    out.Bytes(sys.processorVendor, 12);
    out.U32(cpu1[0]);
    out.U32(cpu1[3]);
    out.U32(ext[3]);
    out.String(csd);
    // Fills the gap that Align4 left after the text, so that the thread list starts at threadRva.
    out.Zeros(threadRva - csdRva - StringSize(csd));

    // Thread list: the failing thread.
    out.U32(1);
    out.U32((u32)syscall(SYS_gettid));
    out.U32(0);  // suspend count
    out.U32(0);  // priority class
    out.U32(0);  // priority
    u64 fsBase = 0;
    // On x86-64 Linux the word at fs:0 holds the thread pointer's own value, so a plain load gets
    // it without a system call.
    asm volatile("mov %%fs:0, %0" : "=r"(fsBase));  // the thread pointer
    out.U64(fsBase);
    out.U64(stackStart);
    out.U32((u32)stackSize);
    out.U32(stackRva);
    out.U32(CONTEXT_SIZE);
    out.U32(contextRva);
    WriteContext(out, ctx);

    // Exception: the signal number as code, its si_code as flags.
    if (info) {
        out.U32((u32)syscall(SYS_gettid));
        out.U32(0);
        out.U32((u32)info->si_signo);
        out.U32((u32)info->si_code);
        out.U64(0);  // nested record
        out.U64(FaultAddress(info));
        out.U32(0);  // parameters
        out.U32(0);
        // The record has room for 15 parameters of 8 bytes; none are used, but the space must be
        // there.
        out.Zeros(15 * 8);
        out.U32(CONTEXT_SIZE);
        // Points to the context already written for the thread, so both streams share one copy.
        out.U32(contextRva);
    }

    // Module list.
    out.U32(moduleCount);
    for (u32 i = 0; i < moduleCount; ++i) {
        const Module& m = modules[i];
        u8* p = out.Reserve(MODULE_SIZE);
        Put64(p + 0, m.base);
        // The field has 32 bits; a larger span is written as the maximum, not cut to its low bits.
        Put32(p + 8, (u32)(m.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : m.size));
        Put32(p + 20, m.nameRva);
        // 24..75: fixed file version, left empty
        Put32(p + 76, m.cvSize);
        Put32(p + 80, m.cvRva);
    }
    // Names and build ids follow the whole table, since the records must lie side by side. The
    // order is that of the layout loop: name, padding, id, padding.
    for (u32 i = 0; i < moduleCount; ++i) {
        const Module& m = modules[i];
        out.String(m.path);
        // Equals the layout's padding because each name starts at a multiple of 4.
        out.Zeros(Align4(StringSize(m.path)) - StringSize(m.path));
        if (m.cvSize) {
            out.U32(MD_CV_ELF);
            out.Bytes(m.buildId, m.buildIdSize);
            out.Zeros(Align4(m.cvSize) - m.cvSize);
        }
    }

    // Memory list: the stack.
    out.U32(1);
    // The same range and file position as in the thread record, so the stack bytes are stored
    // once.
    out.U64(stackStart);
    out.U32((u32)stackSize);
    out.U32(stackRva);

    out.Bytes(maps.text + 1, mapsSize);
    out.Zeros(stackRva - mapsRva - mapsSize);
    // The stack is read only now, through SafeRead, so a page that cannot be read becomes zeros
    // and does not fault.
    out.Memory(stackStart, (size_t)stackSize);
    // The tail of the dump is still in the staging buffer and would be missing without this.
    out.Flush();
    syscall(SYS_close, out.fd);
}

}  // namespace ErrInternal
