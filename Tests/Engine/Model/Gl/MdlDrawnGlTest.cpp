// Models drawn by the real back end on Mesa against stored pictures: the skinned sample figure
// at three fixed ticks of its first sequence, and a composite combined from three part files.
// The pictures are stored under Tests/Engine/Model/Gl/Golden; THV_UPDATE_GOLDEN=1 writes them
// again (after a deliberate change of what is drawn). A mismatch saves the frame, the stored
// picture and their difference side by side in the working folder.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Tests/Engine/Model/Gl/MdlGlFixture.h"
#include "Tests/Engine/Model/Gl/MdlGlModels.h"

namespace MdlDrawnGlTests {

using namespace MdlGlTest;

namespace {

constexpr u32 TEX_ID = 0x2200;
constexpr u32 CLEAR = 0xFF203040;
constexpr u32 CROP = 128;  // the stored pictures: the middle 128 x 128 of each frame

class MdlDrawnGl : public MdlGlFixture {
protected:
    void SetUp() override {
        MdlGlFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_archive.Put(TEX_ID, QuartersTexture());
    }
    // Frames until the model's textures are ready (they load in the background).
    void WaitReady(HModel h) {
        ASSERT_TRUE(FramesUntilMaterialsReady(h, [&] { FrameAfter(h, 0); }));
    }
    // The model advanced by `seconds`, drawn, and the middle of the frame cut out.
    std::vector<u32> FrameAfter(HModel h, float seconds) {
        ModelAdvanceClock(seconds);
        TArray<HGrModel> list;
        ModelUpdate(h, seconds, &list, 0);
        const std::vector<u32> frame = Draw(list, CLEAR);
        std::vector<u32> out;
        const u32 first = (SIDE - CROP) / 2;
        for (u32 y = first; y < first + CROP; ++y)
            for (u32 x = first; x < first + CROP; ++x)
                out.push_back(frame[y * SIDE + x] | 0xFF000000);
        return out;
    }
    // The frames side by side against the stored picture: every channel within 2 (Mesa draws the
    // same picture every run; the margin only spares a driver's rounding).
    void CheckGolden(const char* name, const std::vector<std::vector<u32>>& frames) {
        const char* source = std::getenv("THV_SOURCE_DIR");
        ASSERT_TRUE(source) << "THV_SOURCE_DIR is not set";
        const std::string path = std::string(source) + "/Tests/Engine/Model/Gl/Golden/" + name;
        const u32 w = CROP * (u32)frames.size(), h = CROP;
        std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (u32 y = 0; y < h; ++y)
            for (const std::vector<u32>& f : frames)
                for (u32 x = 0; x < CROP; ++x) {
                    const u32 p = f[y * CROP + x];
                    bytes += {(char)(p >> 16 & 0xFF), (char)(p >> 8 & 0xFF), (char)(p & 0xFF)};
                }
        if (std::getenv("THV_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(stored.size(), bytes.size()) << path;
        const size_t head = bytes.size() - 3 * (size_t)w * h;
        u32 differ = 0;
        std::string diff = bytes;
        for (size_t i = head; i < bytes.size(); ++i) {
            const int d = std::abs((int)(u8)bytes[i] - (int)(u8)stored[i]);
            differ += d > 2;
            diff[i] = (char)std::min(255, d * 16);
        }
        EXPECT_EQ(differ, 0u) << name << " differs from the stored picture";
        if (differ) {
            // Drawn, stored and difference (x 16) one above the other.
            std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(3 * h) + "\n255\n";
            out += bytes.substr(head) + stored.substr(head) + diff.substr(head);
            std::ofstream(std::string("MdlDrawnGl_") + name, std::ios::binary)
                .write(out.data(), (std::streamsize)out.size());
        }
    }
    u32 Put(u32 fileId, MpModel m) {
        m_archive.Put(fileId, Str(MpPackModel(m)));
        return fileId;
    }
};

}  // namespace

// The skinned figure: its patch's two vertex groups follow bones 0 and 1 while sequence 0x100
// plays over the keys (ticks 0 to 10000); at ticks 0, 2000 and 4000 its pose differs. The sample
// is given what drawing needs: real pivots for its bones (its first bone's head words are not
// floats), the sequence's span, and an opaque layer on the quarters texture. The patch's front
// (its winding and its normals, +z) faces down, world z pointing down: the camera looks at it
// from below, where the whole figure shows at each tick; from above, back faces are culled and
// little of it is left.
TEST_F(MdlDrawnGl, TheSkinnedFigureAtThreeTicks) {
    MpModel figure = MpSampleFigure({});
    for (u32 i = 0; i < figure.skeleton.animations.size(); ++i)
        figure.skeleton.animations[i].head = {std::bit_cast<u32>(1.5f * (float)i), std::bit_cast<u32>(3.0f), 0, 0};
    figure.skeleton.sequences[0].words[1] = 10000;  // sequence 0x100 spans the keys, ticks 0 to 10000
    MdlLoadTest::SetLayered(&figure, {{.layers = {{.op = 0}}}});
    figure.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({TestSupport::TestArchive::Path(TEX_ID)});
    const float at[3] = {0, 0, 0};
    HModel h = Make(Put(0x2201, figure), at, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUNDS | 0x10);
    ASSERT_TRUE(ModelIsLoaded(h));
    Camera(GrVec3{-1.5f, 28, 9.5f}, GrVec3{3, 3, 0}, 0.9f, 200);
    WaitReady(h);
    ModelSeqPlay(h, 0x100, 0);
    std::vector<std::vector<u32>> frames;
    frames.push_back(FrameAfter(h, 0));
    frames.push_back(FrameAfter(h, 0.02f));
    frames.push_back(FrameAfter(h, 0.02f));
    EXPECT_NE(frames[0], frames[1]) << "the pose moves";
    EXPECT_NE(frames[1], frames[2]) << "the pose moves";
    for (const std::vector<u32>& f : frames)
        EXPECT_GT(std::count_if(f.begin(), f.end(), [](u32 p) { return ChannelDiff(p, CLEAR) > 6; }), 1000)
            << "the figure shows whole";
    CheckGolden("Figure.ppm", frames);
}

// A composite of three parts on a three-bone skeleton: each part a quad on its own bone showing
// another quarter of the texture, the middle one welded to both neighbours at its seams.
TEST_F(MdlDrawnGl, AThreePartComposite) {
    const u32 skel = Put(0x2210, MpCompositeSkeleton({0, 1, 1}));
    std::vector<u32> parts;
    const std::vector<MpGeoset> quads = {
        MpCompositeQuad(0, {0}, {{1, 0x51, 1}, {3, 0x52, 1}}, 0.0f),
        MpCompositeQuad(1, {1}, {{0, 0x51, 1}, {1, 0x53, 1}, {2, 0x52, 1}, {3, 0x54, 1}}, 0.5f),
        MpCompositeQuad(2, {2}, {{0, 0x53, 1}, {2, 0x54, 1}}, 0.0f),
    };
    for (u32 i = 0; i < 3; ++i) {
        MpModel part = MpCompositePart({quads[i]}, {}, {0});
        part.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({TestSupport::TestArchive::Path(TEX_ID)});
        parts.push_back(Put(0x2211 + i, part));
    }
    const float at[3] = {0, 0, 0};
    m_models.push_back(ModelCreateComposite(TestSupport::TestArchive::Path(skel).c_str(), at, 0));
    HModel h = m_models.back();
    std::vector<std::u16string> paths;
    for (u32 id : parts)
        paths.push_back(TestSupport::TestArchive::Path(id));
    const char16_t* names[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    u32 words[3] = {};
    ModelCombineFiles(h, 3, names, words);
    ASSERT_TRUE(ModelIsLoaded(h));
    EXPECT_EQ(ModelFromHandle(h)->m_geom->m_geoCount, 1u) << "one material, one track: one geoset";
    Camera(GrVec3{1.5f, -1.5f, 3.5f}, GrVec3{1.5f, 0.5f, 0.5f}, 0.9f, 200);
    WaitReady(h);
    CheckGolden("Composite.ppm", {FrameAfter(h, 0.01f)});
}

}  // namespace MdlDrawnGlTests
