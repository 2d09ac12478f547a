/*
 * Turns a text colour and four grey levels into tables that map 8-bit coverage to packed pixels,
 * and caches them. A lookup returns the cached ramp for its key or builds one with the current
 * pack routine; ageing later removes ramps that are no longer looked up. The returned pointer
 * refers to the cache's own memory, so it holds only until that ramp is dropped.
 */
#include "Engine/Gr/Fnt/FntColor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace {

struct Ramp {
    u32 entries[FONT_RAMP_ROWS * 256];
    // Ageing calls since the last lookup.
    u32 age = 0;
};

using Key = std::tuple<u32, u32, u32>;  // format, colour, levels

struct RampState {
    std::map<Key, std::unique_ptr<Ramp>> ramps;
    FntPackProc pack = [](u32, u32 argb) { return argb; };
};

RampState& State() {
    static RampState s;
    return s;
}

// Opacity rises from 0 at black to the colour's alpha at edge. The colour runs from the dark shade
// S at edge through the plain colour at normal to the light shade B at bright.
void Build(Ramp* r, u32 format, u32 color, const FntLevels& lv, FntPackProc pack) {
    const i32 black = lv.black, edge = lv.edge, normal = std::max<i32>(1, lv.normal), bright = lv.bright;
    const i32 A = (i32)(color >> 24);
    i32 c[3], S[3], B[3];
    for (u32 k = 0; k < 3; ++k)
        c[k] = (i32)((color >> (8 * k)) & 0xFF);  // blue, green, red
    for (u32 k = 0; k < 3; ++k) {
        // With edge 64, normal 128 and a channel of 200, S is 100.
        S[k] = std::min(edge, normal) * c[k] / normal;
        const i32 other = std::max(c[(k + 1) % 3], c[(k + 2) % 3]);
        // The strongest other channel is mixed in, so a saturated colour lightens toward white: a
        // channel of 0 beside one of 255 becomes 85.
        B[k] = std::min(255, (5 * c[k] + other) / 3);
    }
    i32 alpha[256], C[256][3];
    for (i32 i = 0; i < 256; ++i) {
        // The divisor cannot be 0: this branch needs black < i < edge. The colour slopes below are
        // guarded the same way.
        alpha[i] = i <= black ? 0 : i < edge ? A * (i - black) / (edge - black) : A;
        for (u32 k = 0; k < 3; ++k) {
            if (i > normal)
                C[i][k] = i < bright ? c[k] + (B[k] - c[k]) * (i - normal) / (bright - normal) : B[k];
            else if (i > edge)
                C[i][k] = S[k] + (c[k] - S[k]) * (i - edge) / (normal - edge);
            else
                C[i][k] = S[k];
        }
    }
    for (i32 i = 0; i < 256; ++i)
        r->entries[FONT_RAMP_NORMAL * 256 + i] =
            pack(format, (u32)alpha[i] << 24 | (u32)C[i][2] << 16 | (u32)C[i][1] << 8 | (u32)C[i][0]);
    for (u32 k = 0; k < 16; ++k) {
        const i32 s = alpha[16 * k];
        for (i32 i = 0; i < 256; ++i) {
            // Opacity of the text over the shadow: 128 over 128 gives 255 - 127 * 127 / 255 = 192.
            const i32 a = 255 - (255 - s) * (255 - alpha[i]) / 255;
            u32 rgb = 0;
            for (u32 ch = 0; ch < 3; ++ch) {
                // Black adds no colour, so the text's channel is only scaled by its share of the
                // opacity: 255 * 128 / 192 = 170.
                const i32 v = a ? C[i][ch] * alpha[i] / a : C[i][ch];
                rgb |= (u32)v << (8 * ch);
            }
            r->entries[(FONT_RAMP_BLENDED_BLACK + k) * 256 + i] = pack(format, (u32)a << 24 | rgb);
        }
    }
}

}  // namespace

// Cached ramps keep the pixels they were packed with, so set this before the first lookup.
void FntColorSetPack(FntPackProc pack) {
    State().pack = pack;
}

const u32* FntColorRampLookup(u32 format, u32 color, const FntLevels& levels) {
    RampState& s = State();
    const u32 packedLevels = (u32)levels.black | (u32)levels.edge << 8 | (u32)levels.normal << 16 |
                             (u32)levels.bright << 24;
    const Key key{format, color, packedLevels};
    auto found = s.ramps.find(key);
    if (found != s.ramps.end()) {
        found->second->age = 0;
        return found->second->entries;
    }
    auto ramp = std::make_unique<Ramp>();
    Build(ramp.get(), format, color, levels, s.pack);
    // Taken before the move, which leaves ramp null; the entries themselves stay where they are.
    const u32* entries = ramp->entries;
    s.ramps.emplace(key, std::move(ramp));
    return entries;
}

void FntColorRampAge(u32 all) {
    RampState& s = State();
    if (all) {
        s.ramps.clear();
        return;
    }
    for (auto it = s.ramps.begin(); it != s.ramps.end();) {
        if (++it->second->age > FONT_RAMP_MAX_AGE)
            it = s.ramps.erase(it);
        else
            ++it;
    }
}

u32 FntColorRampCount() {
    return (u32)State().ramps.size();
}
