/*
 * Keeps a copy of each texture a device touches, pulling the contents through the engine's
 * callbacks as a driver would. The recorder calls OnRecord for each outer record; a touch leads to
 * Build, an update to Update, and a destroy erases the copy. Tests then look at the result through
 * Find and Texel. The recorder has to be installed separately, and a create command must have
 * passed through it before the first touch, since the callbacks come from there.
 */
#include "Tests/Support/GrTexDriver.h"

#include <cstring>

#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/GrRecorder.h"

namespace GrTexDriver {

namespace {

struct State {
    std::set<u32> supported{GR_FORMAT_ARGB8888};
    std::map<std::pair<u32, u32>, Copy> copies;  // (device, texture id)
};

State& S() {
    static State s;
    return s;
}

// F has to match the slot's real signature; the cast can't check it.
template <class F>
F Slot(u32 slot) {
    return GrDdiCallbackAs<F>(GrRecorder::Callbacks(), slot);
}

u32 W(const u8* record, u32 offset) {
    u32 v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

void Build(u32 deviceId, u32 id) {
    // On refusal no copy is made, so the next touch asks again.
    if (!Slot<bool (*)(u32)>(37)(id))
        return;
    Slot<void (*)(u32, u32, u32)>(18)(deviceId, GR_ID_TEXTURE, id);
    // The reference stays good through the callbacks below, as a map does not move its elements.
    Copy& c = S().copies[{deviceId, id}];
    c.type = Slot<u32 (*)(u32)>(36)(id);
    Coord2u dims;
    Slot<void (*)(u32, Coord2u*, u32*, u32*)>(34)(id, &dims, &c.levels, &c.flags);
    c.width = dims.x;
    c.height = dims.y;
    // The attempts end at the first supported format or when the slot has no more to offer; in
    // that case format stays 0. The texels below are requested as ARGB8888 whichever format was
    // chosen.
    for (u32 attempt = 0;; ++attempt) {
        u32 format = 0, bpp = 0;
        if (!Slot<bool (*)(u32, u32, u32*, u32*)>(35)(id, attempt, &format, &bpp))
            break;
        if (S().supported.count(format)) {
            c.format = format;
            break;
        }
    }
    const u32 faces = c.type == DDI_TEXTURE_CUBE ? 6 : 1;
    // Levels are stored face by face: in a cube with 4 levels, level 1 of face 2 is at 2 * 4 + 1 =
    // 9.
    c.pixels.assign(faces * c.levels, {});
    // A render target has no texels to fetch, so its levels stay empty.
    if (!(c.flags & DDI_TEXTURE_RENDER_TARGET)) {
        for (u32 f = 0; f < faces; ++f)
            for (u32 l = 0; l < c.levels; ++l) {
                const Coord2u d = ImgCalcLevelDims(dims, l);
                std::vector<u32>& px = c.pixels[f * c.levels + l];
                px.assign(d.x * d.y, 0);
                u8* dest = reinterpret_cast<u8*>(px.data());
                if (c.type == DDI_TEXTURE_CUBE)
                    Slot<void (*)(u32, u32, u8*, u32, u32, u32)>(33)(id, f, dest, GR_FORMAT_ARGB8888, d.x * 4, l);
                else
                    Slot<void (*)(u32, u8*, u32, u32, u32)>(31)(id, dest, GR_FORMAT_ARGB8888, d.x * 4, l);
            }
    }
    ++c.builds;
    // Has to come after the copying above, because this call gives up the bits that were just
    // read.
    if ((c.flags & DDI_TEXTURE_TRANSFER_DEVICE) && c.type != DDI_TEXTURE_CUBE)
        Slot<void (*)(u32)>(30)(id);
}

void Update(u32 deviceId, u32 id, const Rect2u& rect) {
    auto it = S().copies.find({deviceId, id});
    // Without a copy there is nothing to refresh: the next touch reads the whole texture.
    if (it == S().copies.end())
        return;
    Copy& c = it->second;
    std::vector<u8*> dest;
    std::vector<size_t> pitches;
    const u32 levels = std::min(c.levels, 12u);
    for (u32 l = 0; l < levels; ++l) {
        dest.push_back(reinterpret_cast<u8*>(c.pixels[l].data()));
        // Pitches are in bytes: a texture 64 wide has 256, 128, 64 and so on.
        pitches.push_back(ImgCalcLevelDims(Coord2u{c.width, c.height}, l).x * 4);
    }
    const Coord2u pos{rect.x0, rect.y0};
    const Coord2u dims{c.width, c.height};
    Slot<void (*)(u32, u8* const*, u32, const Coord2u*, const Coord2u*, const size_t*, const Rect2u*, u32)>(32)(
        id, dest.data(), GR_FORMAT_ARGB8888, &pos, &dims, pitches.data(), &rect, levels);
    ++c.updates;
}

void OnRecord(u32 deviceId, const u8* record) {
    switch (W(record, 4)) {
    case GR_CMD_TOUCH_TEXTURES: {
        const u32 count = W(record, 8);
        for (u32 i = 0; i < count; ++i) {
            // The ids come as a bit set, 32 to a word: bit 5 of word 2 is texture 69.
            const u32 word = W(record, 12 + 4 * i);
            for (u32 b = 0; b < 32; ++b)
                if ((word >> b) & 1) {
                    const u32 id = i * 32 + b;
                    if (!S().copies.count({deviceId, id}))
                        Build(deviceId, id);
                }
        }
        break;
    }
    case GR_CMD_DESTROY_OBJECT:
        // Erasing the copy also drops its build and update counts, and makes the next touch build
        // it anew.
        if (W(record, 8) == GR_ID_TEXTURE)
            S().copies.erase({deviceId, W(record, 12)});
        break;
    case GR_CMD_UPDATE_TEXTURE:
        Update(deviceId, W(record, 8), Rect2u{W(record, 12), W(record, 16), W(record, 20), W(record, 24)});
        break;
    default:
        break;
    }
}

}  // namespace

// Applies to later builds; existing copies keep the format they got.
void SetSupported(const std::set<u32>& formats) {
    S().supported = formats;
}

// Takes the recorder's single hook, replacing one that a test has set.
void Install() {
    GrRecorder::GetScript().onRecord = OnRecord;
}

void Uninstall() {
    GrRecorder::GetScript().onRecord = nullptr;
    S().copies.clear();
    S().supported = {GR_FORMAT_ARGB8888};
}

const Copy* Find(u32 deviceId, u32 textureId) {
    auto it = S().copies.find({deviceId, textureId});
    return it == S().copies.end() ? nullptr : &it->second;
}

u32 Texel(u32 deviceId, u32 textureId, u32 x, u32 y) {
    const Copy* c = Find(deviceId, textureId);
    // The bound is on the linear index: at width 8, texel (3, 2) is index 19. An empty level, as a
    // render target has, gives 0.
    if (!c || c->pixels.empty() || c->pixels[0].size() <= y * c->width + x)
        return 0;
    return c->pixels[0][y * c->width + x];
}

}  // namespace GrTexDriver
