/*
 * Gives objects numeric ids per type and remembers which devices hold each id. An object enters
 * its type's table on registration; ids and handles are later turned back into objects with a
 * check of the type. Separately, one bit per id records what DdiIdTrack reported for a device, and
 * releasing an id queues a destroy command on each holder found. Touched textures use a similar
 * bit set, sent by the flush and zeroed by a separate call. The id tables are locked, but the
 * device records are not and belong to the rendering thread.
 */
#include "Engine/Gr/GrId.h"

#include <cstring>

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"

namespace {

// One table per id type, each under its own lock. Built on first use, so that objects made by
// static initialisers find them.
struct GrIdTable {
    IdMgr ids{false};
    CCritSect lock;
};

GrIdTable* Tables() {
    static GrIdTable s_tables[DDI_IDS];
    return s_tables;
}

u32 TableAdd(u32 type, void* object) {
    GrIdTable& t = Tables()[type];
    CCritSectScope scope(&t.lock);
    return t.ids.Add(object);
}

void TableRemove(u32 type, u32 id) {
    GrIdTable& t = Tables()[type];
    CCritSectScope scope(&t.lock);
    t.ids.Remove(id);
}

// Per-device bookkeeping; only the rendering thread touches it.
struct GrIdDeviceRecord {
    TArray<u32> held[DDI_IDS] = {TArray<u32>(64), TArray<u32>(64), TArray<u32>(64), TArray<u32>(64),
                                 TArray<u32>(64), TArray<u32>(64), TArray<u32>(64), TArray<u32>(64),
                                 TArray<u32>(64), TArray<u32>(64), TArray<u32>(64)};
    TArray<u32> touch{64};
};

struct GrIdDevices {
    TArray<GrIdDeviceRecord> records;
    // Set once any device has tracked an id of the type and not reset afterwards. It lets
    // GrIdRelease and the texture update return at once for types no device has held.
    bool typeHeld[DDI_IDS] = {};
};

GrIdDevices& Devices() {
    static GrIdDevices s_devices;
    return s_devices;
}

// Creates records up to deviceId on demand. Growing may move the array, so a reference from an
// earlier call must not be used after a later one.
GrIdDeviceRecord& Record(u32 deviceId) {
    GrIdDevices& d = Devices();
    if (d.records.Count() <= deviceId)
        d.records.SetCount(deviceId + 1);
    return d.records[deviceId];
}

// Id 70 lands in word 2, bit 6. The array grows to reach that word, and the added words are zeroed
// so that no other id appears set.
void SetBit(TArray<u32>* bits, u32 index) {
    const u32 word = index >> 5;
    if (bits->Count() <= word) {
        const u32 old = bits->Count();
        bits->SetCount(word + 1);
        std::memset(bits->Ptr() + old, 0, (word + 1 - old) * sizeof(u32));
    }
    (*bits)[word] |= 1u << (index & 31);
}

// An id past the end of the array was not recorded, so it counts as clear and nothing is
// allocated.
bool TestBit(const TArray<u32>& bits, u32 index) {
    const u32 word = index >> 5;
    return word < bits.Count() && (bits[word] >> (index & 31)) & 1;
}

}  // namespace

CIGrIdObject::CIGrIdObject() : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {}

CIGrIdObject::CIGrIdObject(u32 type) : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {
    GrIdRegister(type);
}

CIGrIdObject::~CIGrIdObject() {
    // Id and type are set and cleared together, so an object with only one of them is corrupt.
    ASSERTMSG((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS), "(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
    if (m_id != DDI_INVALID_ID)
        GrIdUnregister();
}

void CIGrIdObject::GrIdRegister(u32 type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    // The table stores a bare pointer without a reference, which is why the destructor has to
    // unregister the object.
    m_id = TableAdd(type, this);
    m_type = type;
}

void CIGrIdObject::GrIdUnregister() {
    ASSERT(m_type < DDI_IDS);
    // Devices are told first, while the id still belongs to this object. Once it has left the
    // table it no longer names anything.
    GrIdRelease(m_type, m_id);
    TableRemove(m_type, m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

CIGrIdObject* GrIdDeref(u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    GrIdTable& t = Tables()[type];
    CIGrIdObject* ptr = nullptr;
    {
        // A stale id is the caller's fault, named in the log before the assertion.
        CCritSectScope scope(&t.lock);
        if (t.ids.IsValid(id))
            ptr = static_cast<CIGrIdObject*>(t.ids.Get(id));
    }
    if (!ptr) {
        LogMsg(2, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(ptr);
    }
    ASSERT(ptr->m_type == type);
    return ptr;
}

// Checks the object's actual type after the lookup, because the callers downcast the result with
// static_cast.
CIGrIdObject* GrIdDerefHandle(const void* handle, u32 accessKey, u32 type) {
    CIGrIdObject* ptr = static_cast<CIGrIdObject*>(HandleLookup(handle, accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type) {
        LogMsg(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
        ASSERT(ptr->m_type == type);
    }
    return ptr;
}

// Answers false for a bad type or id, where GrIdDeref asserts.
bool GrIdIsValid(u32 type, u32 id) {
    if (type >= DDI_IDS)
        return false;
    GrIdTable& t = Tables()[type];
    CCritSectScope scope(&t.lock);
    return t.ids.IsValid(id);
}

u32 GrIdTableCount(u32 type) {
    ASSERT(type < DDI_IDS);
    GrIdTable& t = Tables()[type];
    CCritSectScope scope(&t.lock);
    return t.ids.Count();
}

void DdiIdTrack(u32 deviceId, u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    SetBit(&Record(deviceId).held[type], id);
    Devices().typeHeld[type] = true;
}

bool GrIdDeviceHolds(u32 deviceId, u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    const GrIdDevices& d = Devices();
    return deviceId < d.records.Count() && TestBit(d.records[deviceId].held[type], id);
}

void GrIdRelease(u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    GrIdDevices& d = Devices();
    if (!d.typeHeld[type])
        return;
    // Runs from the last record down to 1 and does not visit record 0. With three records it
    // visits 2 and then 1; with none or one the body does not run.
    for (u32 dev = d.records.Count(); dev-- > 1;) {
        TArray<u32>& held = d.records[dev].held[type];
        if (!TestBit(held, id))
            continue;
        // Cleared before the command is allocated, so a second release queues nothing until the id
        // is tracked again, and held is not used after the allocation.
        held[id >> 5] &= ~(1u << (id & 31));
        CGrCommand* cmd = GrDeviceIdAllocCommand(dev, 0, 16);
        GrCommandPut(cmd, 4, GR_CMD_DESTROY_OBJECT);
        GrCommandPut(cmd, 8, type);
        GrCommandPut(cmd, 12, id);
    }
}

void GrIdNotifyTextureUpdate(u32 textureId, const GrRect& rect) {
    GrIdDevices& d = Devices();
    if (!d.typeHeld[GR_ID_TEXTURE])
        return;
    for (u32 dev = d.records.Count(); dev-- > 1;) {
        if (!TestBit(d.records[dev].held[GR_ID_TEXTURE], textureId))
            continue;
        // Six words from byte 4 on make 28 bytes: the command, the texture id and the four
        // rectangle edges.
        CGrCommand* cmd = GrDeviceIdAllocCommand(dev, 1, 28);
        const u32 words[6] = {GR_CMD_UPDATE_TEXTURE, textureId, rect.x0, rect.y0, rect.x1, rect.y1};
        for (u32 i = 0; i < 6; ++i)
            GrCommandPut(cmd, 4 + 4 * i, words[i]);
    }
}

void GrIdTouch(u32 deviceId, u32 count, const u32* ids, u32 mask, int depth) {
    ASSERT(depth >= 0);
    TArray<u32>& touch = Record(deviceId).touch;
    for (u32 i = 0; i < count; ++i) {
        // The empty id must be skipped: setting its bit would grow the array to 2^27 words, half a
        // gigabyte.
        if (ids[i] == 0xFFFFFFFF)
            continue;
        // The mask picks entries by position and applies only to lists shorter than 32; from 32
        // up, every id that is not empty is touched.
        if (count < 32 && !((mask >> i) & 1))
            continue;
        SetBit(&touch, ids[i]);
    }
}

void GrIdFlushTouches(u32 deviceId) {
    GrIdDevices& d = Devices();
    if (deviceId >= d.records.Count())
        return;
    // The record may move the array of records: copy the words out first.
    const TArray<u32> words = d.records[deviceId].touch;
    if (!words.Count())
        return;
    // A 12-byte header and then the bit words. If 70 is the highest id touched there are 3 words,
    // so 24 bytes. The touches stay set until GrIdClearTouches.
    CGrCommand* cmd = GrDeviceIdAllocCommand(deviceId, 1, 12 + 4 * words.Count());
    GrCommandPut(cmd, 4, GR_CMD_TOUCH_TEXTURES);
    GrCommandPut(cmd, 8, words.Count());
    for (u32 i = 0; i < words.Count(); ++i)
        GrCommandPut(cmd, 12 + 4 * i, words[i]);
}

void GrIdClearTouches(u32 deviceId) {
    GrIdDevices& d = Devices();
    if (deviceId >= d.records.Count())
        return;
    TArray<u32>& touch = d.records[deviceId].touch;
    // Zeroes the bits but keeps the array's length, so later touches of the same ids need no
    // growth.
    if (touch.Count())
        std::memset(touch.Ptr(), 0, touch.Bytes());
}

void GrIdFreeDevice(u32 deviceId) {
    GrIdDevices& d = Devices();
    if (deviceId >= d.records.Count())
        return;
    // With its bits gone, the device no longer counts as a holder, so later releases queue no
    // commands for it. The record itself stays, because records are indexed by device id.
    GrIdDeviceRecord& rec = d.records[deviceId];
    for (TArray<u32>& held : rec.held)
        held.Clear();
    rec.touch.Clear();
}

u32 GrStubDdiEntry(u32, u32, const void*) {
    return DDI_UNSUPPORTED;
}
