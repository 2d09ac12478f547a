// Shared by the texture tests: an interactive context, a small image file kind of the tests'
// own ("TTEX" for one image, "TCUB" for a cube) decoded through the texture module's image
// slots, a log capture, the material slots pointed at the real textures, and handles closed at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

namespace TexTest {

constexpr u32 MAGIC_IMAGE = 0x58455454;  // "TTEX"
constexpr u32 MAGIC_CUBE = 0x42554354;   // "TCUB"

inline u32 Load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Put32(std::string* s, u32 v) {
    s->append(reinterpret_cast<const char*>(&v), 4);
}

// Bytes of a file: header (magic, format, width, height, levels), then the levels of each face.
inline std::string File(u32 magic, u32 format, Coord2u dims, u32 levels, const std::vector<std::string>& levelBytes) {
    std::string s;
    Put32(&s, magic);
    Put32(&s, format);
    Put32(&s, dims.x);
    Put32(&s, dims.y);
    Put32(&s, levels);
    for (const std::string& l : levelBytes)
        s += l;
    return s;
}

// One ARGB8888 image of one colour with `levels` levels, padded to `padTo` bytes.
inline std::string SolidFile(Coord2u dims, u32 color, u32 levels = 1, size_t padTo = 0) {
    std::vector<std::string> ls;
    for (u32 l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        std::string b;
        for (u32 i = 0; i < d.x * d.y; ++i)
            Put32(&b, color);
        ls.push_back(b);
    }
    std::string s = File(MAGIC_IMAGE, GR_FORMAT_ARGB8888, dims, levels, ls);
    if (s.size() < padTo)
        s.resize(padTo, '\0');
    return s;
}

inline bool ReadHeader(u32 magic, u32 bytes, const void* data, u32* format, Coord2u* dims, u32* levels,
                       const u8** body) {
    const u8* p = static_cast<const u8*>(data);
    if (bytes < 20 || Load32(p) != magic)
        return false;
    *format = Load32(p + 4);
    *dims = Coord2u{Load32(p + 8), Load32(p + 12)};
    *levels = Load32(p + 16);
    if (*format >= GR_FORMATS || !dims->x || !dims->y || dims->x > 8192 || dims->y > 8192 || !*levels ||
        *levels > ImgCalcLevelCount(*dims))
        return false;
    *body = p + 20;
    return true;
}

inline bool ReadData(u32 bytes, const void* data, u8*** bits, u32** palette, u32* format, Coord2u* dims,
                     u32* levels) {
    *bits = nullptr;
    if (palette)
        *palette = nullptr;
    const u8* body;
    if (!ReadHeader(MAGIC_IMAGE, bytes, data, format, dims, levels, &body))
        return false;
    size_t need = 20;
    for (u32 l = 0; l < *levels; ++l)
        need += ImgCalcLevelBytes(*format, *dims, l);
    if (need > bytes)
        return false;
    *bits = ImgMemAlloc(*format, *dims, ImgCalcLevelCount(*dims), nullptr);
    for (u32 l = 0; l < *levels; ++l) {
        const size_t n = ImgCalcLevelBytes(*format, *dims, l);
        std::memcpy((*bits)[l], body, n);
        body += n;
    }
    return true;
}

inline bool ReadCubeData(u32 bytes, const void* data, u8**** bits, u32* format, Coord2u* dims, u32* levels) {
    *bits = nullptr;
    const u8* body;
    if (!ReadHeader(MAGIC_CUBE, bytes, data, format, dims, levels, &body))
        return false;
    size_t need = 20;
    for (u32 l = 0; l < *levels; ++l)
        need += 6 * ImgCalcLevelBytes(*format, *dims, l);
    if (need > bytes)
        return false;
    *bits = ImgMemAllocCube(*format, *dims, ImgCalcLevelCount(*dims));
    for (u32 f = 0; f < 6; ++f)
        for (u32 l = 0; l < *levels; ++l) {
            const size_t n = ImgCalcLevelBytes(*format, *dims, l);
            std::memcpy((*bits)[f][l], body, n);
            body += n;
        }
    return true;
}

// The texels of a level of a texture as the back end receives them (ARGB8888).
inline std::vector<u32> Pixels(u32 textureId, u32 level, Coord2u dims) {
    std::vector<u32> out(dims.x * dims.y);
    DdiTextureBlt(textureId, reinterpret_cast<u8*>(out.data()), GR_FORMAT_ARGB8888, dims.x * 4, level);
    return out;
}

class Fixture : public ::testing::Test {
public:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // The device's frame reads the context's clock once the event module keeps contexts.
        TimeSetReal(TimeSecondsToFile(600), 100000);
        const GrTextureImageProcs procs{ReadData, ReadCubeData, nullptr};
        GrTextureSetImageProcs(&procs);
        GrTextureSetModificationBudget(true);
        GrTextureResetFrameBudget();
        m_textures = GrTextureLiveCount();
        m_cubes = GrTextureCubeLiveCount();
    }
    void TearDown() override {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        // Frames run out whatever still waits.
        for (int i = 0; i < 30; ++i)
            EndFrame();
        EXPECT_EQ(GrTextureLiveCount(), m_textures);
        EXPECT_EQ(GrTextureCubeLiveCount(), m_cubes);
        GrTextureSetImageProcs(nullptr);
        GrTextureSetModificationBudget(true);
        PropContextSet(nullptr);
        m_archive.reset();
        PropContextDestroy(m_context);
    }
    // A test archive, the default one until the test ends (made in the default context).
    TestSupport::TestArchive& Archive() {
        PropContextSet(nullptr);
        m_archive = std::make_unique<TestSupport::TestArchive>();
        PropContextSet(m_context);
        return *m_archive;
    }
    template <class H>
    H Keep(H handle) {
        m_handles.push_back(handle);
        return handle;
    }
    void Close(const void* handle) {
        for (auto it = m_handles.begin(); it != m_handles.end(); ++it)
            if (*it == handle) {
                m_handles.erase(it);
                break;
            }
        HandleClose(handle);
    }
    // The device's end of frame, as far as textures go.
    static void EndFrame() {
        GrTextureResetFrameBudget();
        GrTextureFrameUpdate();
        GrTextureCubeFrameUpdate();
    }
    std::u16string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.File(name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return std::u16string(path.begin(), path.end());
    }
    std::u16string DiskPath(const std::string& name) {
        const std::string path = m_dir.File(name);
        return std::u16string(path.begin(), path.end());
    }

    PropContext* m_context = nullptr;
    std::unique_ptr<TestSupport::TestArchive> m_archive;
    std::vector<const void*> m_handles;
    TestSupport::TempDir m_dir;
    CLogCapture m_log;
    u32 m_textures = 0, m_cubes = 0;
};

}  // namespace TexTest
