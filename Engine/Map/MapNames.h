// A table of interned names: one reference-counted copy of each name, matched without regard to
// the case of a to z, so that elements keep pointers they can compare.
#pragma once

#include <string>
#include <unordered_map>

#include "Base/Rtl/Types.h"

class MapNameTable {
public:
    // The table's copy of the name with a reference added; null for null.
    const char16_t* Intern(const char16_t* name);
    // Drops one reference; the copy goes with its last (asserted: the name is in the table).
    void Release(const char16_t* name);
    u32 Count() const { return (u32)m_names.size(); }

private:
    struct Entry {
        std::u16string name;
        u32 count = 0;
    };
    std::unordered_map<std::u16string, Entry> m_names;  // by the name in capitals
};
