// Graphics id objects: every resource that a back end may mirror carries a small id unique
// within its type. Command records and back-end callbacks carry (type, id) pairs, never
// pointers; the back end turns them back into objects with GrIdDeref. Per device this module
// remembers which ids its back end holds, so that destroying an object tells exactly those
// devices to drop it, and which textures were touched since the device's last flush.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

constexpr u32 DDI_IDS = 11;
constexpr u32 DDI_INVALID_ID = 0xFFFFFFFF;

// Id types.
enum : u32 {
    GR_ID_COLLAGE = 0,
    GR_ID_DEVICE = 1,
    GR_ID_DYNAMIC = 2,
    GR_ID_VIEW = 3,
    GR_ID_GEOSET = 4,
    GR_ID_MODEL = 5,
    GR_ID_PERF = 6,
    GR_ID_MATERIAL = 7,  // a material's shader: the back end knows materials by it
    GR_ID_PIXEL_PROGRAM = 8,
    GR_ID_VERTEX_PROGRAM = 9,
    GR_ID_TEXTURE = 10,
};

// Commands written here.
enum : u32 {
    GR_CMD_DESTROY_OBJECT = 28,   // id type, id (queue 0)
    GR_CMD_TOUCH_TEXTURES = 33,   // word count, words (queue 1)
    GR_CMD_UPDATE_TEXTURE = 34,   // texture id, x0, y0, x1, y1 (queue 1)
};

// Base of every id object. Registered objects have an id below their table's count and a type
// below DDI_IDS; unregistered ones DDI_INVALID_ID and DDI_IDS.
class CIGrIdObject : public CHandleObject {
public:
    CIGrIdObject();               // unregistered
    explicit CIGrIdObject(u32 type);
    ~CIGrIdObject() override;

    // Registers an unregistered object under a new id of the type.
    void GrIdRegister(u32 type);
    // Releases the id on every device and in the table; the object becomes unregistered.
    void GrIdUnregister();

    u32 GetId() const { return m_id; }
    u32 GetType() const { return m_type; }
    i32 GetRefCount() const { return RefCount(); }

    u32 m_id;
    u32 m_type;
};

struct GrRect {
    u32 x0, y0, x1, y1;
};

// The object of an id of a type (null for id 0 is fatal: every caller wants an object).
CIGrIdObject* GrIdDeref(u32 type, u32 id);
// The object of a handle to an id object of the expected type.
CIGrIdObject* GrIdDerefHandle(const void* handle, u32 accessKey, u32 type);
// Whether the id names a live object of the type; never asserts.
bool GrIdIsValid(u32 type, u32 id);
// Number of entries of a type's table, slot 0 and free entries included.
u32 GrIdTableCount(u32 type);

// Back-end callback: the back end built a resource for (type, id) on the device.
void DdiIdTrack(u32 deviceId, u32 type, u32 id);
// Tells every device holding (type, id) to drop it, highest device first.
void GrIdRelease(u32 type, u32 id);
// Tells every device holding the texture that a rectangle of it changed.
void GrIdNotifyTextureUpdate(u32 textureId, const GrRect& rect);
// Marks textures touched on a device: all entries when count >= 32, else those in mask.
// Entries of 0xFFFFFFFF are skipped.
void GrIdTouch(u32 deviceId, u32 count, const u32* ids, u32 mask, int depth);
// Before a flush: the device's touch words go out as one record.
void GrIdFlushTouches(u32 deviceId);
// After a flush: the touch words are zeroed (their count stays).
void GrIdClearTouches(u32 deviceId);
// The device went: its record is emptied.
void GrIdFreeDevice(u32 deviceId);
// Whether the device holds (type, id) (diagnostics and tests).
bool GrIdDeviceHolds(u32 deviceId, u32 type, u32 id);

// Entry of the null back end (interface 2): answers 7 to everything without reading.
u32 GrStubDdiEntry(u32 deviceId, u32 bytes, const void* records);
