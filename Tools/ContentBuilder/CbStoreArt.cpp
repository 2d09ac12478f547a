#include "Tools/ContentBuilder/CbStoreArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 STORE_IDLE_SEQUENCE = 1;
constexpr u32 STORE_IDLE_LENGTH = 400000;  // four seconds
constexpr u32 BAND_WIDTH = 256, BAND_HEIGHT = 64;

// The veil: dark blue-grey, at most half covering along its middle rows, clear at the edges,
// with a faint diagonal sheen.
std::vector<u32> Band() {
    std::vector<u32> px((size_t)BAND_WIDTH * BAND_HEIGHT);
    for (u32 y = 0; y < BAND_HEIGHT; ++y)
        for (u32 x = 0; x < BAND_WIDTH; ++x) {
            const float v = ((float)y + 0.5f) / BAND_HEIGHT, u = ((float)x + 0.5f) / BAND_WIDTH;
            const float edge = std::min(v, 1 - v) * 2;  // 0 at the edges, 1 in the middle
            const float sheen = 0.5f + 0.5f * std::sin((u + v) * 6.2831853f * 2);
            const float alpha = 128 * std::sqrt(std::clamp(edge, 0.0f, 1.0f));
            const auto ch = [](float c) { return (u32)std::lround(std::clamp(c, 0.0f, 255.0f)); };
            px[(size_t)y * BAND_WIDTH + x] =
                ch(alpha) << 24 | ch(18 + 20 * sheen) << 16 | ch(22 + 24 * sheen) << 8 | ch(40 + 30 * sheen);
        }
    return px;
}

}  // namespace

std::map<u32, std::string> CbStoreArtFiles() {
    std::map<u32, std::string> files;
    for (u32 i = 0; i < std::size(CB_STORE_BACKDROP_MODELS); ++i) {
        MpModel model = MpSampleEffect(STORE_IDLE_SEQUENCE, STORE_IDLE_LENGTH);
        const float scale = 1.0f + 0.35f * (float)i;
        for (MpGeoset& g : model.geometry.geosets)
            for (float& p : g.positions)
                p *= scale;
        const MpBytes bytes = MpPackModel(model);
        files[CB_STORE_BACKDROP_MODELS[i]] = std::string(bytes.begin(), bytes.end());
    }
    files[CB_STORE_BAND] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {BAND_WIDTH, BAND_HEIGHT}, Band());
    return files;
}
