// Vertex and index buffers of a context: a sub-allocator of Direct3D buffers (256 KB shared
// buffers, dedicated ones for large requests), the per-geoset cache of static geometry, the
// per-frame ranges of dynamic geometry, and the end-of-frame sweep. Render thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Platform/D3d9/D3d9.h"

struct Dx9Context;
struct CGrCommand;

namespace IDx9 {

constexpr u32 BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr u32 BUFFER_GUARD_RELEASED = 0xDEADBEEF;
// One size class of shared buffers for both kinds.
constexpr u32 BUFFER_SHARED_BYTES = 0x40000;
// Requests from two thirds of a shared buffer on get a buffer of their own.
constexpr u32 BUFFER_DEDICATED_BYTES = BUFFER_SHARED_BYTES * 2 / 3;
// A buffer not bound for more than this many frames is destroyed.
constexpr u32 BUFFER_IDLE_FRAMES = 600;

enum : u32 {
    BUFFER_INDEX = 0,
    BUFFER_VERTEX = 1,
    BUFFER_KINDS = 2,
};

struct DxBuffer;

// One range of a buffer. `owner` is null once the buffer was emptied or destroyed: the range
// is then evicted and whoever holds it builds it again.
struct DxBufferAlloc {
    TLink ringLink;  // in the owner's allocations
    DxBuffer* owner;
    u32 fvf;  // Direct3D vertex format of a vertex range (non-zero); 0 for indices
    u32 guardValue;
    u32 offset;    // bytes, a multiple of stride
    u32 reserved;  // used bytes plus the alignment padding in front of them
    u32 stride;
    u32 used;          // stride x count
    TLink deferLink;   // in the allocator's deferred-release list
    TLink recordLink;  // in the allocator's list of every record
};

struct DxBuffer {
    IDirect3DIndexBuffer9* index;
    IDirect3DVertexBuffer9* vertex;
    u32 usedEnd;    // ranges are handed out from here upward
    u32 liveBytes;  // reserved bytes of the ranges still alive
    u32 dynamic;
    TLink kindLink;  // in its kind's shared or dedicated list
    TLink useLink;   // in the allocator's list by last use
    u32 lastBound;   // frame; 0: never
    u32 lastLock;    // frame
    u32 size;
    TList<DxBufferAlloc> allocs{LINK_OFFSET(DxBufferAlloc, ringLink)};
};

// The cached static geometry of a geoset id.
struct GeosetVb {
    DxBufferAlloc* vertex;
    u32 fvf;
    u32 skinned;
};
struct GeosetIb {
    DxBufferAlloc* index;
    u32 vertexCount;
};

struct DxBufferAllocator {
    TList<DxBufferAlloc> records{LINK_OFFSET(DxBufferAlloc, recordLink)};
    TList<DxBuffer> byUse{LINK_OFFSET(DxBuffer, useLink)};  // least recently bound first
    TList<DxBuffer> shared[BUFFER_KINDS];                   // newest first
    TList<DxBuffer> dedicated[BUFFER_KINDS];
    TList<DxBufferAlloc> deferred{LINK_OFFSET(DxBufferAlloc, deferLink)};
    u32 frame = 1;  // never 0
    CBlockPool pool;
    TArray<GeosetVb> geosetVb;
    TArray<GeosetIb> geosetIb;

    DxBufferAllocator() {
        for (u32 kind = 0; kind < BUFFER_KINDS; ++kind) {
            shared[kind].SetLinkOffset(LINK_OFFSET(DxBuffer, kindLink));
            dedicated[kind].SetLinkOffset(LINK_OFFSET(DxBuffer, kindLink));
        }
    }
};

// What one geoset or dynaset draw uses. A draw without a vertex range is skipped.
struct DxBufferItem {
    u32 skinned;  // vertices transformed on the processor
    u32 fvfKey;   // Direct3D vertex format of the vertex range (the draw list's grouping key)
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;  // null: an unindexed draw
    u32 vertexCount;
};

}  // namespace IDx9

// A new range of stride x count bytes, or null when no buffer could be made. A dynamic range
// lives until the end of the frame.
IDx9::DxBufferAlloc* DxBufferAllocate(Dx9Context* context, u32 kind, u32 stride, u32 count, bool dynamic);
// Locks exactly the range; null when the lock failed. DxBufferUnlock ends it.
void* DxBufferLock(Dx9Context* context, IDx9::DxBufferAlloc* alloc);
void DxBufferUnlock(IDx9::DxBufferAlloc* alloc);
// Releases the range at the end of the frame (the device may read it until then).
void DxBufferFreeLater(Dx9Context* context, IDx9::DxBufferAlloc* alloc);

// Prepares the buffers of a geoset or dynaset draw record (48-byte payload: model, submodel,
// object id, view, draw flags, ...). The item's vertex range is null when the draw must be
// skipped.
void Dx9BufferBuildGeoset(Dx9Context* context, u32 shaderFlags, const CGrCommand* draw, IDx9::DxBufferItem* item);
void Dx9BufferBuildDynaset(Dx9Context* context, const CGrCommand* draw, IDx9::DxBufferItem* item);
// Binds a range on stream 0 (or as the index buffer) unless the selection holds it already.
void Dx9BufferBindVertices(Dx9Context* context, IDx9::DxBufferAlloc* alloc);
void Dx9BufferBindIndices(Dx9Context* context, IDx9::DxBufferAlloc* alloc);
// First element and element count of a range.
void Dx9BufferAllocGetRange(const IDx9::DxBufferAlloc* alloc, u32* first, u32* count);
u32 Dx9BufferAllocGetFvf(const IDx9::DxBufferAlloc* alloc);
// Drops a geoset's cached ranges (released at the end of the frame).
void Dx9BufferFreeGeosetIndices(Dx9Context* context, u32 geosetId);
void Dx9BufferFreeGeosetVertices(Dx9Context* context, u32 geosetId);

// Triangle order for transparency: the key of each triangle from its vertex depths (the
// smallest with 0x20000, else the sum with 0x40000, else the largest with 0x80000), triangles
// by descending key, equal keys by ascending indices. Fewer than 6 indices stay as they are.
void Dx9BufferSortTriangles(u16* indices, u32 indexCount, const float* depths, u32 depthCount, u32 drawFlags);
