// The composite tests' reference pictures: texture files of the content decoded by libsquish,
// the colour transform of an adjustment computed in double (Tests/Support/ColorTransform.h), and
// the texture reader and fixture that read painted textures back.
#pragma once

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Services/Riff.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Const/ConstComposite.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Support/ColorTransform.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrTexDriver.h"
#include "Tools/ContentBuilder/CbComposite.h"

namespace CompositeTest {

struct Rgba {
    std::vector<u8> px;  // 4 bytes a texel: r, g, b, a
    u32 width = 0, height = 0;
    const u8* At(u32 x, u32 y) const { return &px[4 * ((size_t)y * width + x)]; }
};

// Level 0 of a texture file's bytes, decoded by libsquish.
inline Rgba DecodeBytes(const void* data, u32 bytes) {
    u32 format = 0, levels = 0;
    Coord2u dims{};
    Rgba out;
    if (!ImgAtexIdentify(data, bytes, &format, &dims, &levels)) {
        ADD_FAILURE() << "no texture";
        return out;
    }
    u8** bits = ImgMemAlloc(format, dims, levels, nullptr);
    EXPECT_TRUE(ImgAtexRead(data, bytes, format, dims, levels, bits, nullptr));
    out.width = dims.x;
    out.height = dims.y;
    out.px.resize(4 * (size_t)dims.x * dims.y);
    squish::DecompressImage(out.px.data(), (int)dims.x, (int)dims.y, bits[0],
                            format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5);
    ImgMemFree(bits);
    return out;
}

// Level 0 of a texture file of the content.
inline Rgba Decode(u32 fileId) {
    const std::string& file = CbCompositeContent().files.at(fileId);
    return DecodeBytes(file.data(), (u32)file.size());
}

// The user-interface image (stream 1: its 16-byte head, then a texture file) that a packed model
// file of the content carries.
inline Rgba DecodeUiImage(u32 modelFileId) {
    const std::string& file = CbCompositeContent().files.at(modelFileId);
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, (u32)file.size(), file.data());
    Rgba out;
    if (!riff) {
        ADD_FAILURE() << "no model file";
        return out;
    }
    u32 bytes = 0;
    const u8* chunk = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_UI_IMAGE, &bytes);
    if (chunk && bytes > 16)
        out = DecodeBytes(chunk + 16, bytes - 16);
    else
        ADD_FAILURE() << "no user-interface image";
    RiffChunkUnlockRead(riff, MODEL_CHUNK_UI_IMAGE);
    RiffClose(riff);
    return out;
}

using Transform = TestSupport::ColorTransform;

// A device of the recording back end whose texture driver holds what it draws: textures read
// back as a device holds them after frames that draw them.
class TextureReader {
public:
    TextureReader() {
        GrTexDriver::Install();
        GrFake::SetModuleProc(&GrModuleProcs::textureGetDataId, GrTextureGetDataId);
        GrFake::SetModuleProc(&GrModuleProcs::textureFlushUpdates, GrTextureFlushUpdates);
        GrFake::SetModuleProc(&GrModuleProcs::textureEndFrame, GrTextureFrameUpdate);
    }
    ~TextureReader() {
        GrFake::SetModuleProc(&GrModuleProcs::textureGetDataId, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::textureFlushUpdates, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::textureEndFrame, nullptr);
        GrTexDriver::Uninstall();
    }
    TextureReader(const TextureReader&) = delete;
    TextureReader& operator=(const TextureReader&) = delete;

    const GrTexDriver::Copy* Read(HGrTexture texture) {
        const void* textures[1] = {texture};
        // Loads and queued changes settle over the frames; the driver follows every update.
        for (u32 frame = 0; frame < 3; ++frame) {
            GrDeviceClear(m_device.Get(), 0, nullptr);
            GrDeviceTouchTextures(m_device.Get(), 1, textures);
            GrDeviceEndFrame(m_device.Get());
        }
        return GrTexDriver::Find(m_device.Id(), IGrTextureGetId(GrTextureObject(texture)));
    }

private:
    GrFake::ScopedDevice m_device;
};

// The share of a texture's texels whose colour channels lie within 8 of the reference pixels,
// each the given picture's texel passed through the transform (none: as it stands).
inline double ShareWithin8(const GrTexDriver::Copy& copy, const Rgba& picture, const Transform* transform) {
    if (copy.width != picture.width || copy.height != picture.height)
        return 0.0;
    u32 good = 0;
    for (u32 y = 0; y < copy.height; ++y)
        for (u32 x = 0; x < copy.width; ++x) {
            const u8* t = picture.At(x, y);
            double want[3] = {(double)t[0], (double)t[1], (double)t[2]};
            if (transform)
                transform->Apply(t, want);
            const u32 argb = copy.pixels[0][(size_t)y * copy.width + x];
            const double got[3] = {(double)(argb >> 16 & 0xFF), (double)(argb >> 8 & 0xFF), (double)(argb & 0xFF)};
            good += std::fabs(got[0] - want[0]) <= 8 && std::fabs(got[1] - want[1]) <= 8 &&
                    std::fabs(got[2] - want[2]) <= 8;
        }
    return (double)good / ((double)copy.width * copy.height);
}

// What an item paints into one blit texture at its component's rectangles: its colour texture,
// dyed where its dye mask says (the whole texture without a mask) when it is dyed at all.
struct Expected {
    const Rgba* color;
    const Rgba* mask;  // null: none
    const Transform* dye;  // null: not dyed
};

// The share of the rectangles' texels whose three colour channels all lie within 8 of the
// reference.
inline double RectsWithin8(const GrTexDriver::Copy& copy, u32 profession, u32 sex, u32 blit, u32 component, u32 divisor,
                    const Expected& e, u32* texels) {
    u32 count = 0, good = 0;
    const ConstCompositeRect* rects = ConstCompositeGetComponents(profession, sex, blit, component, &count);
    u32 ox = ~0u, oy = ~0u;
    for (u32 i = 0; i < count; ++i) {
        ox = std::min(ox, rects[i].x0 / divisor);
        oy = std::min(oy, rects[i].y0 / divisor);
    }
    *texels = 0;
    for (u32 i = 0; i < count; ++i)
        for (u32 y = rects[i].y0 / divisor; y < rects[i].y1 / divisor; ++y)
            for (u32 x = rects[i].x0 / divisor; x < rects[i].x1 / divisor; ++x) {
                const u8* t = e.color->At(x - ox, y - oy);
                double want[3] = {(double)t[0], (double)t[1], (double)t[2]};
                if (e.dye) {
                    double dyed[3];
                    e.dye->Apply(t, dyed);
                    const double a = e.mask ? e.mask->At(x - ox, y - oy)[3] / 255.0 : 1.0;
                    for (u32 k = 0; k < 3; ++k)
                        want[k] = dyed[k] * a + want[k] * (1 - a);
                }
                const u32 argb = copy.pixels[0][(size_t)y * copy.width + x];
                const double got[3] = {(double)(argb >> 16 & 0xFF), (double)(argb >> 8 & 0xFF), (double)(argb & 0xFF)};
                bool close = true;
                for (u32 k = 0; k < 3; ++k)
                    close &= std::fabs(got[k] - want[k]) <= 8.0;
                good += close;
                ++*texels;
            }
    return *texels ? (double)good / *texels : 0.0;
}

// The composite fixture with a texture reader: painted textures read back as a device holds them.
class ReadingFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        m_reader = std::make_unique<TextureReader>();
    }
    void TearDown() override {
        Fixture::TearDown();
        m_reader.reset();
    }

    std::unique_ptr<TextureReader> m_reader;
};

}  // namespace CompositeTest
