// Tables of procedures that a layer takes at start-up from the program (or a test): a struct
// whose every member is a function pointer, with a default for each member that answers as an
// empty module would. Giving a table keeps the default of every member given as null.
#pragma once

#include <cstring>
#include <type_traits>

#include "Base/Rtl/Types.h"

// *table gets each member of *given, or of defaults where *given's is null (all of defaults
// when given is null).
template <typename T>
void ProcTableSet(T* table, const T* given, const T& defaults) {
    using Proc = void (*)();
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(Proc) == 0,
                  "a procedure table holds function pointers only");
    constexpr u32 count = sizeof(T) / sizeof(Proc);
    const u8* from = (const u8*)given;
    const u8* fallback = (const u8*)&defaults;
    u8* to = (u8*)table;
    for (u32 i = 0; i < count; ++i) {
        const u32 at = i * (u32)sizeof(Proc);
        Proc proc = nullptr;
        if (from)
            std::memcpy(&proc, from + at, sizeof(proc));
        std::memcpy(to + at, proc ? from + at : fallback + at, sizeof(Proc));
    }
}
