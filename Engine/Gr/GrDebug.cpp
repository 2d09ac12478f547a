// Debug overlays: every drawn material replaced by one of a few flat materials, so that
// overdraw, layering and translucency show as solid colours; mode 1 switches the back end's
// performance display on instead.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgDxt.h"

// The command that switches the back end's performance display (queue 1, one word).
constexpr u32 GR_CMD_DEBUG_DISPLAY = 14;

// Owns the replacement materials of one overlay mode. Slots come in pairs: the even one serves
// draws without material flag 0x80, the odd one draws with it. Reference counted; the destructor
// gives the materials back.
class GrDebug : public CHandleObject {
public:
    ~GrDebug() override {
        for (u32 i = 0; i < m_count; ++i) {
            ASSERTMSG(m_slot[i].material, "m_material");
            GrMaterialRelease(m_slot[i].material);
        }
        ASSERTMSG(!m_refCount, "!m_refCount");
    }

    struct Slot {
        CGrMaterial* material = nullptr;
        GrDebugDrawInfo info{};
    };
    // Set for modes 2 and 3 only, where GrDebugMarkClear then forces a clear flag.
    bool m_active = false;
    // 0 while being built, then 2 or 6; GrDebugGetOverride tells the two layouts apart by it.
    u32 m_count = 0;
    Slot m_slot[6];
};

namespace {

// One 4 by 4 DXT1 block holds the whole image. The alpha byte is forced to opaque, only level 0 is
// filled and used, and the texture takes over the pixel memory, so nothing is freed here.
CIGrTexture* FlatTexture(u32 rgb) {
    const Coord2u dims{4, 4};
    u8** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, ImgCalcLevelCount(dims), nullptr);
    ImgDxtSolidColor(bits[0], 0xFF000000 | rgb, true);
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

struct Layer {
    CIGrTexture* texture;
    u32 op;
    u32 flags;
};

// One slot: the material of the layers with the material flags of the slot's parity (even
// 0x100, odd 0x180).
void FillOne(GrDebug* d, u32 slot, std::initializer_list<Layer> layers) {
    // Room for two layers, so a list passed in must not be longer.
    CHandleObject* textures[2];
    u32 ops[2], flags[2];
    i32 slots[2];
    u32 n = 0;
    for (const Layer& l : layers) {
        textures[n] = l.texture;
        ops[n] = l.op;
        flags[n] = l.flags;
        slots[n] = -1;  // op argument 0xFFFFFFFF: no transform slot
        ++n;
    }
    CGrMaterial* m = GrMaterialCreateLayersRef(n, textures, ops, flags, nullptr, slots, (slot & 1) ? 0x180 : 0x100, 0);
    GrDebug::Slot& s = d->m_slot[slot];
    s.material = m;
    // The ids and flags are cached in the slot, so overriding a draw is just a copy of this
    // record.
    GrMaterialInfo info{};
    GrMaterialGetInfo(m, &info);
    s.info.word[0] = info.collageId;
    s.info.word[1] = info.shaderId;
    s.info.word[2] = info.shaderFlags;
    s.info.word[3] = info.materialFlags;
}

void Fill(GrDebug* d, u32 slot, std::initializer_list<Layer> layers) {
    FillOne(d, slot, layers);
    FillOne(d, slot + 1, layers);
}

}  // namespace

GrDebug* GrDebugCreate(u32 mode, HGrDevice device) {
    GrDebug* d = nullptr;
    // Other modes get no object and return null, but the command below is still queued, so leaving
    // mode 1 also switches the performance display off.
    if (mode >= 2 && mode <= 5) {
        d = new GrDebug;
        d->IncRef();
        switch (mode) {
        case 2: {
            CIGrTexture* grey = FlatTexture(0x202020);
            Fill(d, 0, {{grey, 3, 0}});
            // Drops the creating reference, as only the materials use the texture from here on.
            IGrTextureRelease(grey);
            d->m_count = 2;
            d->m_active = true;
            break;
        }
        case 3: {
            CIGrTexture* grey = FlatTexture(0x202020);
            Fill(d, 0, {{grey, 3, 0}, {grey, 3, 0x400000}});
            IGrTextureRelease(grey);
            d->m_count = 2;
            d->m_active = true;
            break;
        }
        case 4: {
            CIGrTexture* pale = FlatTexture(0xE0E0FF);
            CIGrTexture* dark = FlatTexture(0x303040);
            Fill(d, 0, {{pale, 0, 0x22}, {dark, 0, 0x400000}});
            IGrTextureRelease(pale);
            IGrTextureRelease(dark);
            d->m_count = 2;
            break;
        }
        default: {
            CIGrTexture* grey = FlatTexture(0xE0E0E0);
            CIGrTexture* sky = FlatTexture(0x00A0FF);
            CIGrTexture* red = FlatTexture(0xFF0000);
            CIGrTexture* magenta = FlatTexture(0xE000E0);
            FillOne(d, 0, {{grey, 0, 0x22}});
            FillOne(d, 1, {{sky, 0, 0x22}});
            Fill(d, 2, {{red, 0, 0x22}});
            Fill(d, 4, {{magenta, 0, 0x22}});
            for (CIGrTexture* t : {grey, sky, red, magenta})
                IGrTextureRelease(t);
            d->m_count = 6;
            break;
        }
        }
    }
    CGrDevice* dev = GrDeviceLookup(device);
    CGrCommand* cmd = GrDeviceAlloc(dev, 1, 12);
    GrCommandPut(cmd, 0, 12);
    GrCommandPut(cmd, 4, GR_CMD_DEBUG_DISPLAY);
    GrCommandPut(cmd, 8, mode == 1 ? 1 : 0);
    return d;
}

void GrDebugRelease(GrDebug* debug) {
    if (debug)
        debug->DecRef();
}

u32 GrDebugSlotCount(const GrDebug* debug) {
    return debug ? debug->m_count : 0;
}

CGrMaterial* GrDebugGetMaterial(GrDebug* debug, u32 slot) {
    ASSERT(debug && slot < debug->m_count);
    return debug->m_slot[slot].material;
}

void GrDebugGetOverride(GrDebug* debug, GrDebugDrawInfo* info) {
    u32 slot;
    // With six slots, flags 0xE0000 in word 3 take slots 4 and 5 ahead of bit 26 of word 2, which
    // takes 2 and 3; the rest use 0 and 1. Word 3 of 0x20080 gives 4 + 1 = 5.
    if (debug->m_count == 6) {
        if (info->word[3] & 0xE0000)
            slot = 4;
        else if (info->word[2] & (1u << 26))
            slot = 2;
        else
            slot = 0;
        if (info->word[3] & 0x80)
            slot += 1;
    } else {
        slot = (info->word[3] & 0x80) ? 1 : 0;
    }
    ASSERTMSG(debug->m_slot[slot].material, "m_material");
    *info = debug->m_slot[slot].info;
}

// Does nothing without an overlay or outside modes 2 and 3, leaving the caller's flags and out
// value as they were.
void GrDebugMarkClear(GrDebug* debug, u32* clearFlags, u32* out) {
    if (!debug || !debug->m_active)
        return;
    *clearFlags |= 1;
    *out = 0x80;
}
