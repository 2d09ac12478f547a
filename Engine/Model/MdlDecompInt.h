// Shared by the expansion's files: the bounds-checked reader of packed chunks, the writer of
// expanded ones, and the section expanders.
#pragma once

#include <bit>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/Riff.h"

// Reads a packed chunk field by field. Once a read fails every later read fails too, so a
// section can be read through and checked once.
class CMdlReader {
public:
    CMdlReader(const u8* begin, const u8* end) : m_p(begin), m_end(end) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_p == m_end; }
    const u8* Pos() const { return m_p; }
    u64 Left() const { return m_ok ? (u64)(m_end - m_p) : 0; }
    void Fail() { m_ok = false; }

    // n bytes, or null (and the reader failed) when fewer remain. n is 64-bit so that size
    // products of counts never wrap.
    const u8* Take(u64 n) {
        if (!m_ok || n > (u64)(m_end - m_p)) {
            m_ok = false;
            return nullptr;
        }
        const u8* p = m_p;
        m_p += n;
        return p;
    }
    u8 U8() {
        const u8* p = Take(1);
        return p ? *p : 0;
    }
    u16 U16() {
        const u8* p = Take(2);
        return p ? LoadLe16(p) : 0;
    }
    u32 U32() {
        const u8* p = Take(4);
        return p ? LoadLe32(p) : 0;
    }
    float F32() { return std::bit_cast<float>(U32()); }
    // The codecs move a raw cursor; Sync takes it back.
    const u8** Cursor() { return &m_p; }
    const u8* End() const { return m_end; }

private:
    const u8* m_p;
    const u8* m_end;
    bool m_ok = true;
};

inline void MdlPut(TArray<u8>* out, const void* p, u64 n) {
    out->Add((const u8*)p, (u32)n);
}
inline void MdlPutU8(TArray<u8>* out, u8 v) {
    out->Add(v);
}
inline void MdlPutU16(TArray<u8>* out, u16 v) {
    u8 b[2];
    StoreLe16(b, v);
    out->Add(b, 2);
}
inline void MdlPutU32(TArray<u8>* out, u32 v) {
    u8 b[4];
    StoreLe32(b, v);
    out->Add(b, 4);
}
inline void MdlPutF32(TArray<u8>* out, float v) {
    MdlPutU32(out, std::bit_cast<u32>(v));
}
inline void MdlPutZeros(TArray<u8>* out, u32 n) {
    u32 at = out->Count();
    if (!n)
        return;  // an empty array may have no storage
    out->SetCount(at + n);
    memset(out->Ptr() + at, 0, n);
}
inline void MdlSetU16(TArray<u8>* out, u32 at, u16 v) {
    StoreLe16(out->Ptr() + at, v);
}
inline void MdlSetU32(TArray<u8>* out, u32 at, u32 v) {
    StoreLe32(out->Ptr() + at, v);
}

// The model's name as messages print it: "%#08x" of an archive path's file number, else the
// path itself.
void MdlPrintableName(const char16_t* name, char16_t* buffer, u32 chars);

// Output sections past this size are refused: every expanded chunk must fit a u32 count.
constexpr u64 MDL_MAX_OUTPUT_BYTES = 0x40000000;

// Geometry chunk 3000 into 4000. classFlags gets the header's class flags (0 when short).
bool MdlExpandGeometry(const u8* data, const u8* end, TArray<u8>* out, u32* classFlags);
// One packed geoset at the reader into out.
bool MdlExpandGeoset(CMdlReader& in, TArray<u8>* out, bool groupFlag, float lod1Target, float lod2Target);
// The cloth section's records (count from its head) into out.
bool MdlExpandCloth(CMdlReader& in, u32 clothCount, TArray<u8>* out);

// What the skeleton expansion yields beside chunk 4001.
struct MdlSkeletonResult {
    u32 classFlags = 0;
    TArray<u8> cylinders;       // the bounding cylinders, 16 bytes each
    u32 cylinderCount = 0;
    u32 combinedCount = 0;      // animation files combined
    TArray<char16_t> combinedNames;  // their names, each with its terminator
};
// Skeleton chunk 3001 into 4001, combining the animation files of chunk 3005 of packed.
bool MdlExpandSkeleton(const u8* data, const u8* end, TArray<u8>* out, const char16_t* name, HRiff packed,
                       MdlSkeletonResult* result);
