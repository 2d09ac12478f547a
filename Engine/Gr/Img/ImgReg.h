// Registries of the imaging library (blitters, adjusters, unpackers, reducers, flippers): a
// hash table of static objects, filled from one place on first use, so that no entry depends on
// a static initialiser in an object file that nothing references. Read without locks afterwards.
#pragma once

#include <mutex>

#include "Base/Rtl/Hash.h"

template <class T>
class TImgRegistry {
public:
    TImgRegistry(u32 linkOffset, void (*fill)()) : m_table(linkOffset, 8), m_fill(fill) {}

    // The table being filled: for the registration functions only.
    THashTable<T>& Building() { return m_table; }
    // The table, filled the first time it is asked for.
    const THashTable<T>& Filled() {
        std::call_once(m_once, m_fill);
        return m_table;
    }

private:
    THashTable<T> m_table;
    void (*m_fill)();
    std::once_flag m_once;
};
