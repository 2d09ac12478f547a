// The buffer sub-allocator: ranges of shared 256 KB buffers or whole dedicated buffers, handed
// out stride-aligned from each buffer's used end; locks with discard and no-overwrite hints;
// binding through the draw selection; and the end-of-frame sweep that frees the frame's
// ranges, destroys idle buffers and empties badly fragmented static ones.
#include "Engine/Gr/Dx9/Dx9Buffer.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

using namespace IDx9;

namespace {

// Static buffers get D3DUSAGE_DYNAMIC as well, because Direct3D accepts the discard and
// no-overwrite lock flags only on buffers created with it.
constexpr DWORD BUFFER_USAGE = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
// Discard hands back fresh memory, so it suits a buffer whose old contents are no longer needed.
// No-overwrite promises to leave alone what the device may still be reading, which holds because
// usedEnd only grows between resets.
constexpr DWORD LOCK_FIRST = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
constexpr DWORD LOCK_APPEND = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;

// Made on first use. Locking, binding and deferred release read context->bufferAllocator directly,
// so they need a range from DxBufferAllocate first.
DxBufferAllocator* Allocator(Dx9Context* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

// Creates the Direct3D buffer in the default pool, then again after evicting managed
// resources, then in system memory. A driver's internal error stops at once and asks for a
// refresh; running out of memory is fatal.
DxBuffer* CreateBuffer(Dx9Context* context, u32 kind, u32 size, bool dynamic) {
    DxBufferAllocator* a = context->bufferAllocator;
    DxBuffer* buffer = new DxBuffer{};
    buffer->size = size;
    buffer->dynamic = dynamic;
    IDirect3DDevice9* device = context->device;
    const DWORD usage = BUFFER_USAGE | (context->softwareVp ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    static constexpr D3DPOOL POOLS[] = {D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
    HRESULT hr = E_FAIL;
    for (u32 attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            device->EvictManagedResources();
        if (kind == BUFFER_VERTEX)
            hr = device->CreateVertexBuffer(size, usage, 0, POOLS[attempt], &buffer->vertex, nullptr);
        else
            hr = device->CreateIndexBuffer(size, usage, D3DFMT_INDEX16, POOLS[attempt], &buffer->index, nullptr);
        if (SUCCEEDED(hr) || hr == D3DERR_DRIVERINTERNALERROR)
            break;
        buffer->vertex = nullptr;
        buffer->index = nullptr;
    }
    if (FAILED(hr)) {
        if (buffer->vertex)
            buffer->vertex->Release();
        if (buffer->index)
            buffer->index->Release();
        delete buffer;
        if (hr == D3DERR_DRIVERINTERNALERROR)
            Dx9DeviceSetNeedRefresh(context);
        else if (hr == E_OUTOFMEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
        return nullptr;
    }
    a->byUse.LinkTail(buffer);
    return buffer;
}

// The bind functions compare against the draw selection to skip device calls, so it must forget a
// buffer that is going away. The ranges inside outlive the buffer with a null owner and stay in
// the records list until they are released.
void DestroyBuffer(Dx9Context* context, DxBuffer* buffer) {
    Dx9DrawSelection& selected = context->selected;
    if (buffer->vertex) {
        if (selected.vertexBuffer == buffer->vertex) {
            selected.vertexBuffer = nullptr;
            selected.stride = 0;
        }
        buffer->vertex->Release();
    }
    if (buffer->index) {
        if (selected.indexBuffer == buffer->index)
            selected.indexBuffer = nullptr;
        buffer->index->Release();
    }
    while (DxBufferAlloc* alloc = buffer->allocs.Head()) {
        alloc->owner = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    delete buffer;  // its links leave their lists
}

// Every range loses its owner and the buffer starts empty.
void EmptyBuffer(DxBuffer* buffer) {
    while (DxBufferAlloc* alloc = buffer->allocs.Head()) {
        alloc->owner = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    // The next range starts at offset 0 again, over bytes the device may still be reading, which
    // is why Dx9BufferEndFrame follows up with LockWhole.
    buffer->usedEnd = 0;
    buffer->liveBytes = 0;
}

// A range whose reserved size equals the whole buffer is a dedicated one, so the buffer goes with
// it. In a shared buffer only liveBytes drops: usedEnd stays, and the gap is not handed out again
// until the buffer is emptied or reset.
void ReleaseAlloc(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    if (DxBuffer* buffer = alloc->owner) {
        if (buffer->size == alloc->reserved) {
            DestroyBuffer(context, buffer);
        } else {
            ASSERT(buffer->liveBytes >= alloc->reserved);
            buffer->liveBytes -= alloc->reserved;
        }
    }
    alloc->guardValue = BUFFER_GUARD_RELEASED;
    alloc->ringLink.Unlink();
    alloc->deferLink.Unlink();
    alloc->recordLink.Unlink();
    alloc->~DxBufferAlloc();
    BlockPoolFree(&context->bufferAllocator->pool, alloc, sizeof(DxBufferAlloc));
}

// Size 0 locks the whole buffer, and discard lets the driver supply new storage while the device
// finishes with the old. Static buffers are normally locked with no-overwrite, so refilling from
// offset 0 without this step could hit data of draws still pending.
void LockWhole(DxBuffer* buffer) {
    void* data = nullptr;
    if (buffer->vertex) {
        if (SUCCEEDED(buffer->vertex->Lock(0, 0, &data, D3DLOCK_DISCARD)))
            buffer->vertex->Unlock();
    } else if (buffer->index) {
        if (SUCCEEDED(buffer->index->Lock(0, 0, &data, D3DLOCK_DISCARD)))
            buffer->index->Unlock();
    }
}

}  // namespace

DxBufferAlloc* DxBufferAllocate(Dx9Context* context, u32 kind, u32 stride, u32 count, bool dynamic) {
    ASSERT(kind < BUFFER_KINDS && stride);
    DxBufferAllocator* a = Allocator(context);
    // Multiplied in 64 bits so that a huge request is refused instead of wrapping: 65536 x 65536
    // would come out as 0 in 32 bits.
    const u64 bytes = (u64)stride * count;
    if (!count || bytes > MAX_ALLOC) {
        LogMsg(2, "Refused a buffer of %u x %u bytes.\n", count, stride);
        return nullptr;
    }
    DxBufferAlloc* alloc = new (BlockPoolAlloc(&a->pool, sizeof(DxBufferAlloc), "Dx9Buffer")) DxBufferAlloc{};
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = (u32)bytes;
    a->records.LinkTail(alloc);
    // A dynamic range is queued for release as soon as it is made, so its user need not free it.
    // The geoset code tests deferLink to tell such ranges from the static ones it may cache.
    if (dynamic)
        a->deferred.LinkTail(alloc);
    DxBuffer* buffer = nullptr;
    if (alloc->used < BUFFER_DEDICATED_BYTES) {
        for (DxBuffer* b = a->shared[kind].Head(); b; b = a->shared[kind].Next(b)) {
            if (b->dynamic != (u32)dynamic)
                continue;
            // The offset must be a multiple of the stride, because draws address the range by
            // element number. With usedEnd 100 and stride 24 the remainder is 4 and the padding
            // 20; ten elements then start at 120, reserve 260 bytes and move usedEnd to 360.
            const u32 rem = b->usedEnd % stride;
            const u32 padding = rem ? stride - rem : 0;
            if (b->size - b->usedEnd >= (u64)alloc->used + padding) {
                buffer = b;
                alloc->offset = b->usedEnd + padding;
                alloc->reserved = alloc->used + padding;
                break;
            }
        }
        if (!buffer && (buffer = CreateBuffer(context, kind, BUFFER_SHARED_BYTES, dynamic)) != nullptr) {
            a->shared[kind].LinkHead(buffer);
            alloc->offset = 0;
            alloc->reserved = alloc->used;
        }
    } else if ((buffer = CreateBuffer(context, kind, alloc->used, dynamic)) != nullptr) {
        a->dedicated[kind].LinkTail(buffer);
        alloc->offset = 0;
        alloc->reserved = alloc->used;
    }
    if (!buffer) {
        // The record was linked before a buffer was found, so on failure it must leave its lists
        // before its memory goes back to the pool.
        alloc->deferLink.Unlink();
        alloc->recordLink.Unlink();
        alloc->~DxBufferAlloc();
        BlockPoolFree(&a->pool, alloc, sizeof(DxBufferAlloc));
        return nullptr;
    }
    buffer->usedEnd = alloc->offset + alloc->used;
    buffer->liveBytes += alloc->reserved;
    alloc->owner = buffer;
    buffer->allocs.LinkTail(alloc);
    return alloc;
}

void* DxBufferLock(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc, "alloc");
    DxBuffer* buffer = alloc->owner;
    ASSERTMSG(buffer, "buffer");
    const u32 frame = context->bufferAllocator->frame;
    // The first lock of a dynamic buffer in a frame discards, as the end-of-frame sweep has
    // released its ranges; later locks append behind what this frame wrote. Static buffers hold
    // ranges from earlier frames, so they are not discarded here.
    DWORD flags = buffer->dynamic && buffer->lastLock != frame ? LOCK_FIRST : LOCK_APPEND;
    if (context->info.compatFlags & COMPAT_NO_LOCK_HINTS)
        flags = 0;
    void* data = nullptr;
    const HRESULT hr = buffer->vertex ? buffer->vertex->Lock(alloc->offset, alloc->used, &data, flags)
                                      : buffer->index->Lock(alloc->offset, alloc->used, &data, flags);
    // lastLock is left alone on failure, so the next try in this frame still discards.
    if (FAILED(hr)) {
        if (hr == D3DERR_DRIVERINTERNALERROR)
            Dx9DeviceSetNeedRefresh(context);
        return nullptr;
    }
    buffer->lastLock = frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc* alloc) {
    DxBuffer* buffer = alloc->owner;
    ASSERTMSG(buffer, "buffer");
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

void DxBufferFreeLater(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    context->bufferAllocator->deferred.LinkTail(alloc);
}

void Dx9BufferBindVertices(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    DxBufferAllocator* a = context->bufferAllocator;
    ASSERTMSG(a, "context->bufferAllocator");
    DxBuffer* vertexBuffer = alloc->owner;
    ASSERTMSG(vertexBuffer, "vertexBuffer");
    ASSERTMSG(vertexBuffer->vertex, "vertexBuffer->vertex");
    ASSERTMSG(alloc->fvf, "alloc->fvf");
    vertexBuffer->lastBound = a->frame;
    a->byUse.LinkTail(vertexBuffer);
    Dx9DrawSelection& selected = context->selected;
    // The stream is set at offset 0 and the range is picked by its first vertex, so two ranges of
    // one buffer with equal strides share a binding.
    if (selected.vertexBuffer != vertexBuffer->vertex || selected.stride != alloc->stride) {
        context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride);
        selected.vertexBuffer = vertexBuffer->vertex;
        selected.stride = alloc->stride;
    }
}

void Dx9BufferBindIndices(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    DxBufferAllocator* a = context->bufferAllocator;
    ASSERTMSG(a, "context->bufferAllocator");
    DxBuffer* indexBuffer = alloc->owner;
    ASSERTMSG(indexBuffer && indexBuffer->index, "indexBuffer");
    indexBuffer->lastBound = a->frame;
    a->byUse.LinkTail(indexBuffer);
    Dx9DrawSelection& selected = context->selected;
    if (selected.indexBuffer != indexBuffer->index) {
        context->device->SetIndices(indexBuffer->index);
        selected.indexBuffer = indexBuffer->index;
    }
}

// Offset 120, used 240 and stride 24 give first 5 and count 10. The padding lies in front of the
// offset and is not counted.
void Dx9BufferAllocGetRange(const DxBufferAlloc* alloc, u32* first, u32* count) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG(alloc->offset % alloc->stride == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERTMSG(alloc->used % alloc->stride == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

u32 Dx9BufferAllocGetFvf(const DxBufferAlloc* alloc) {
    return alloc->fvf;
}

void Dx9BufferEndFrame(Dx9Context* context) {
    DxBufferAllocator* a = context->bufferAllocator;
    if (!a)
        return;
    // Releases come before the sweep: ReleaseAlloc subtracts from liveBytes, which the loop below
    // sets to 0 for dynamic buffers, and its assert would fail with the order swapped.
    while (DxBufferAlloc* alloc = a->deferred.Head())
        ReleaseAlloc(context, alloc);
    for (DxBuffer* buffer = a->byUse.Head(); buffer;) {
        // Fetched first, because DestroyBuffer deletes the buffer together with its links.
        DxBuffer* next = a->byUse.Next(buffer);
        if (a->frame - buffer->lastBound > BUFFER_IDLE_FRAMES) {
            DestroyBuffer(context, buffer);
        } else if (buffer->dynamic) {
            // The ranges of a dynamic buffer were in the deferred list and are gone by now, so the
            // buffer can be filled from the start next frame.
            buffer->usedEnd = 0;
            buffer->liveBytes = 0;
        } else if (buffer->usedEnd > buffer->size * 3 / 4 && buffer->liveBytes < buffer->size / 4) {
            // For a shared buffer of 262144 bytes this means more than 196608 handed out but fewer
            // than 65536 still live. The holder of a remaining range finds its owner null and
            // builds it again.
            EmptyBuffer(buffer);
            LockWhole(buffer);
        }
        buffer = next;
    }
    // Skips 0 on wrap-around, since lastBound and lastLock hold 0 in a buffer not yet bound or
    // locked.
    if (!++a->frame)
        a->frame = 1;
}

void Dx9BufferDestroyAll(Dx9Context* context) {
    ASSERTMSG(!context->drawInBatch, "!context->drawInBatch");
    Dx9DrawSelection& selected = context->selected;
    selected.vertexFormat = 0;
    selected.vertexBuffer = nullptr;
    selected.stride = 0;
    selected.indexBuffer = nullptr;
    DxBufferAllocator* a = context->bufferAllocator;
    if (!a)
        return;
    // Buffers go first, which takes the owner from their ranges and unlinks them. The records then
    // need no BlockPoolFree of their own, because the pool is destroyed as a whole; the geoset
    // slots that pointed at them go with the allocator.
    while (DxBuffer* buffer = a->byUse.Head())
        DestroyBuffer(context, buffer);
    while (DxBufferAlloc* alloc = a->records.Head()) {
        alloc->guardValue = BUFFER_GUARD_RELEASED;
        alloc->deferLink.Unlink();
        alloc->recordLink.Unlink();
        alloc->~DxBufferAlloc();
    }
    BlockPoolDestroy(&a->pool, "Dx9Buffer");
    delete a;
    context->bufferAllocator = nullptr;
}
