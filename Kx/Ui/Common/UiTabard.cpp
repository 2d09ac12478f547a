// The tabard cache and the tabard frame.
#include "Kx/Ui/Common/UiTabard.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdMgr.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TABARD_SLOTS = 8;
constexpr u32 RESOLUTION_HIGH = 0, RESOLUTION_LOW = 1;
constexpr float TABARD_MAX_WIDTH = 64, TABARD_MAX_HEIGHT = 128;
constexpr u32 TABARD_ALL_MOUSE = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                 MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

// One cached tabard. The hash table finds it by key and the id manager by id; both point at the
// same heap object, which lives while refs is above zero.
struct TabardEntry {
    UiTabardKey key;
    CHashLink link;
    u32 refs = 0;
    u32 id = 0;
    // Stays null until UiTabardMaterial first asks for it.
    HGrMaterial material = nullptr;
};

struct TabardCache {
    THashTable<TabardEntry> table{LINK_OFFSET(TabardEntry, link), TABARD_SLOTS};
    IdMgr ids;
};
TabardCache& Cache() {
    // Built on the first call, so it does not depend on the start-up order of other globals.
    static TabardCache cache;
    return cache;
}

TabardEntry* Entry(u32 id) {
    // Id 0 means no tabard, and an id that is not in use gives null instead of an entry.
    return id && Cache().ids.IsValid(id) ? static_cast<TabardEntry*>(Cache().ids.Get(id)) : nullptr;
}

// Composes the emblem into a new texture and wraps that in a material. Answers null when there is
// no device or no texture, which the callers must expect.
HGrMaterial BuildMaterial(const UiTabardKey& key) {
    if (!GrDeviceExists())
        return nullptr;
    const u32 resolution = key.flags & UI_TABARD_FLAG_LOW_RESOLUTION ? RESOLUTION_LOW : RESOLUTION_HIGH;
    HGrTexture texture = CompositeCreateEmblemTexture(resolution);
    if (!texture)
        return nullptr;
    CompositeTabard emblem;
    static_assert(sizeof emblem == sizeof key.emblem);
    // The key holds the emblem as plain words, so it is copied into the compositor's type; the
    // assertion above stops the build if the two sizes ever differ.
    memcpy(&emblem, key.emblem, sizeof emblem);
    CompositeBlitTexture(texture, resolution, key.flags & UI_TABARD_FLAG_NO_EMBLEM ? nullptr : &emblem, 0);
    GrTextureUnpack(texture, false);
    const u32 op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    // Closes this function's own texture handle once the material has been made; the caller
    // receives just the material.
    HandleClose(texture);
    return material;
}

// A frame that holds at most one cache reference, in m_tabard. Show swaps it, OnDestroy gives it
// back, and painting turns the id into a material.
class UiTabardFrame final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameSetMouseFlags(m_frameId, 0, TABARD_ALL_MOUSE);
        // The own-guild style wins over the create parameter: a record passed along with it is not
        // read.
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD)) {
            FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_MESSAGE_133);
            ShowOwnGuild();
        } else if (const auto* record = reinterpret_cast<const UiTabardRecord*>(createParam)) {
            Show(record->owner, record->emblem);
        }
    }
    void OnDestroy() override {
        if (m_tabard)
            UiTabardRelease(m_tabard);
        m_tabard = 0;
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // Keeps the shape at one to two within 64 x 128. Offered 100 x 100, the width is first 64
        // and the height 128; the height is then cut to 100 and the width becomes 50.
        float width = measure.maxWidth < TABARD_MAX_WIDTH ? measure.maxWidth : TABARD_MAX_WIDTH;
        float height = 2 * width < TABARD_MAX_HEIGHT ? 2 * width : TABARD_MAX_HEIGHT;
        if (measure.maxHeight < height) {
            height = measure.maxHeight;
            width = height / 2;
        }
        measure.answer[0] = width;
        measure.answer[1] = height;
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // The material is fetched at each paint, so it is first built when the tabard is drawn,
        // and a failed build simply draws nothing.
        HGrMaterial material = m_tabard ? UiTabardMaterial(m_tabard) : nullptr;
        if (!material || painted.width <= 0 || painted.height <= 0)
            return;
        // The cape is half as wide as high: a wider frame shows it centred at that shape, a
        // narrower one shows the middle of it.
        const FrameRect& r = painted.rect;
        // The size test above keeps this from dividing by zero. A 200 x 100 frame has aspect 2 and
        // gets a quad 50 wide, set in by 75; a 25 x 100 frame has aspect 0.25 and shows the
        // texture from 0.25 to 0.75 across.
        const float aspect = painted.width / painted.height;
        FrameRect quad = r;
        FrameVec2 texPos{0, 0}, texSize{1, 1};
        if (aspect > 0.5f) {
            const float w = painted.height / 2;
            quad.x0 = r.x0 + (painted.width - w) / 2;
            quad.x1 = quad.x0 + w;
        } else {
            texSize.x = aspect * 2;
            texPos.x = (1 - texSize.x) / 2;
        }
        FrameAddMaterial(m_frameId, quad, material, texPos, texSize, 0, nullptr);
    }

    void Show(u32 owner, const u32* emblem) {
        // Zeroed because keys are compared byte by byte: without an emblem the emblem words must
        // be equal from key to key.
        UiTabardKey key{};
        const u32 style = FrameTestStyles(m_frameId, UI_TABARD_STYLE_LOW | UI_TABARD_STYLE_OVERLAY);
        key.flags = (emblem ? 0u : (u32)UI_TABARD_FLAG_NO_EMBLEM) |
                    (style & UI_TABARD_STYLE_LOW ? (u32)UI_TABARD_FLAG_LOW_RESOLUTION : 0u) |
                    (style & UI_TABARD_STYLE_OVERLAY ? (u32)UI_TABARD_FLAG_OVERLAY : 0u);
        key.owner = owner;
        if (emblem)
            memcpy(key.emblem, emblem, sizeof key.emblem);
        // The new reference is taken before the old one is dropped. If both are the same tabard,
        // its count never reaches zero and the built material survives.
        const u32 id = UiTabardAcquire(key);
        if (m_tabard)
            UiTabardRelease(m_tabard);
        m_tabard = id;
        FrameInvalidateContent(m_frameId);
    }
    void ShowOwnGuild() {
        // Without a cape the frame keeps showing what it had.
        if (const u32* cape = GuildCliGetCape(0))
            Show(0, cape);
    }
    u32 Shown() const { return m_tabard; }

private:
    u32 m_tabard = 0;
};

}  // namespace

u32 UiTabardKeyHash(const UiTabardKey& key) {
    // Hashing raw bytes works because the key is nine u32 words, 36 bytes with no padding, which
    // matches the memcmp in UiTabardAcquire.
    return HashBytes(BYTE_HASH_SEED, &key, sizeof key);
}

u32 UiTabardAcquire(const UiTabardKey& key) {
    TabardCache& cache = Cache();
    const u32 hash = UiTabardKeyHash(key);
    TabardEntry* entry =
        cache.table.Find(hash, [&](const TabardEntry* e) { return memcmp(&e->key, &key, sizeof key) == 0; });
    if (!entry) {
        entry = new TabardEntry;
        entry->key = key;
        entry->id = cache.ids.Add(entry);
        cache.table.Add(entry, hash);
    }
    // A new entry starts at zero, so this one step serves both the new and the found case.
    ++entry->refs;
    return entry->id;
}

void UiTabardRelease(u32 id) {
    TabardEntry* entry = Entry(id);
    // The id must come from UiTabardAcquire and still have a reference to give back.
    ASSERTMSG(entry && entry->refs, "tabard->refs");
    if (--entry->refs)
        return;
    // The id manager and the table both hold pointers to the entry, so it leaves both before it is
    // deleted.
    Cache().ids.Remove(id);
    Cache().table.Unlink(entry);
    HandleCloseSafe(entry->material);
    delete entry;
}

u32 UiTabardRefs(u32 id) {
    const TabardEntry* entry = Entry(id);
    return entry ? entry->refs : 0;
}

HGrMaterial UiTabardMaterial(u32 id) {
    TabardEntry* entry = Entry(id);
    if (!entry)
        return nullptr;
    // A null result is not remembered as a failure: the next call tries the build again, for
    // example once a device exists.
    if (!entry->material)
        entry->material = BuildMaterial(entry->key);
    return entry->material;
}

u32 UiTabardCount() {
    return Cache().table.Count();
}

u32 UiTabardShown(FrameId frame) {
    // Stays 0 if the frame does not write an answer.
    u32 id = 0;
    FrameSendMessage(frame, UI_TABARD_MSG_GET_SHOWN, 0, (uintptr_t)&id);
    return id;
}

i32 UiTabardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_TABARD_MSG_SHOW:
            // The instance hangs on the frame's parameter word; while that is empty, the message
            // is answered without touching an object.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<UiTabardFrame>(hdr)->Show((u32)wparam, reinterpret_cast<const u32*>(lparam));
            return 1;
        case UI_TABARD_MSG_GET_SHOWN:
            if (hdr.param && *hdr.param && lparam)
                *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<UiTabardFrame>(hdr)->Shown();
            return 1;
        case UI_MSG_GUILD_MESSAGE_133:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<UiTabardFrame>(hdr)->ShowOwnGuild();
            return 0;
        default: return UiCtlInstanceProc<UiTabardFrame>(hdr, wparam, lparam);
    }
}
