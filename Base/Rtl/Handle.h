// The process-wide handle table.
//
// Objects that cross module boundaries are reached through opaque handles: the address of a
// record in one table that holds a counted reference to the object, its type name, a
// four-character access key that every lookup must present, and optional close and duplicate
// procedures. A lookup with the wrong key is fatal and names both keys, which catches a
// handle of one type passed where another is expected.
#pragma once

#include <atomic>

#include "Base/Rtl/Types.h"

// Base of every object reached through a handle: reference counted, deleted with its last
// reference.
class CHandleObject {
public:
    CHandleObject() = default;
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;
    virtual ~CHandleObject();

    void IncRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one deletes the object.
    void DecRef();
    i32 RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    std::atomic<i32> m_refCount{0};
};

struct HandleRec;
using HandleCloseProc = void (*)(HandleRec* rec);
using HandleDupProc = void (*)(HandleRec* oldRec, HandleRec* newRec);

struct HandleRec {
    CHandleObject* object;  // null while the record is free
    union {
        const char* typeName;  // for diagnostics, e.g. "HFile"
        HandleRec* nextFree;   // while the record is free
    };
    u32 accessKey;  // 0: no check; 0xFFFFFFFF while the record is free
    HandleCloseProc closeProc;
    HandleDupProc dupProc;
};

constexpr u32 HANDLE_KEY_FREE = 0xFFFFFFFF;

// A four-character access key packed big-endian, the value of the multi-character constant
// of the same characters: HandleKey("file") == 0x66696C65, HandleKey("cmd") == 0x00636D64.
template <size_t N>
constexpr u32 HandleKey(const char (&text)[N]) {
    static_assert(N >= 2 && N <= 5, "an access key has one to four characters");
    u32 key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | (u8)text[i];
    return key;
}

// Declares a distinct opaque handle type.
#define DECLARE_HANDLE(name) \
    struct name##__;         \
    using name = name##__*

// A new handle holding one reference to object.
HandleRec* HandleCreate(CHandleObject* object, const char* typeName, u32 accessKey,
                        HandleCloseProc closeProc = nullptr, HandleDupProc dupProc = nullptr);
// The object of a handle (null for a null handle); a wrong key is fatal.
CHandleObject* HandleLookup(const void* handle, u32 accessKey);
// Drops the handle's reference and frees the handle.
void HandleClose(const void* handle);
// As HandleClose; a null handle does nothing.
void HandleCloseSafe(const void* handle);
// A new handle to the same object with the same type name, key and procedures.
HandleRec* HandleDuplicate(const void* handle);

// Typed forms for declared handle types.
template <class H>
H HandleCreateAs(CHandleObject* object, const char* typeName, u32 accessKey) {
    return reinterpret_cast<H>(HandleCreate(object, typeName, accessKey));
}
template <class T>
T* HandleLookupAs(const void* handle, u32 accessKey) {
    return static_cast<T*>(HandleLookup(handle, accessKey));
}

// Records in use and chunks held (diagnostics).
void HandleGetCounts(u32* allocCount, u32* chunkCount);
