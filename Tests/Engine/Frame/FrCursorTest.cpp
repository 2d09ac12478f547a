// The cursor: the default arrow, cursor files (content: only 32 x 32 pictures are taken), the
// show counter, the hardware cursor handed to the device (command 4) and the software cursor's
// quad, whose hot-spot texel centre lies on the mouse point.
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrView.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace FrCursorTests {

using namespace FrameTest;

namespace {

constexpr u32 HARDWARE_CURSOR = 0x40;
constexpr u32 OPAQUE_BLACK = 0xFF000000, OPAQUE_WHITE = 0xFFFFFFFF;

// One command 4 as the back end received it.
struct CursorCmd {
    u32 dataId;
    i32 hotX, hotY;
    bool operator==(const CursorCmd&) const = default;
};

std::vector<CursorCmd>& Handed() {
    static std::vector<CursorCmd> s_cmds;
    return s_cmds;
}

class CursorFixture : public FrameFixture {
protected:
    explicit CursorFixture(u32 adapterFlags) : m_adapterFlags(adapterFlags) {}
    void SetUp() override {
        const GrTextureImageProcs procs{TexTest::ReadData, TexTest::ReadCubeData, nullptr};
        GrTextureSetImageProcs(&procs);
        m_textures = GrTextureLiveCount();
        GrFake::SetModuleProc(&GrModuleProcs::textureGetDataId, GrTextureGetDataId);
        device = GrFake::DeviceCreate();
        GrRecorder::GetScript().adapterFlags = m_adapterFlags;
        GrRecorder::GetScript().onRecord = [](u32, const u8* rec) {
            u32 w[5];
            std::memcpy(w, rec, sizeof w);
            if (w[1] == DDI_CMD_CURSOR)
                Handed().push_back({w[2], (i32)w[3], (i32)w[4]});
        };
        Handed().clear();
        GrDeviceSetDefault(device);
        FramePassSetDevice(device);
        FrameFixture::SetUp();
    }
    void TearDown() override {
        FrameFixture::TearDown();
        EXPECT_EQ(FrameCursorGetModel(), nullptr);
        FrameShutdown();
        GrRecorder::GetScript() = GrRecorder::Script{};
        GrFake::DeviceDestroy(device);
        GrFake::SetModuleProc(&GrModuleProcs::textureGetDataId, nullptr);
        for (int i = 0; i < 30; ++i)
            TexTest::Fixture::EndFrame();
        // The system cursors, the file cache and the frames' own cursors are all gone.
        EXPECT_EQ(GrTextureLiveCount(), m_textures);
        GrTextureSetImageProcs(nullptr);
    }
    std::u16string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.File(name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return std::u16string(path.begin(), path.end());
    }
    // What the next upload hands to the device.
    std::vector<CursorCmd> Upload() {
        Handed().clear();
        FrameCursorUpload();
        GrDeviceFlushQueues(device);
        std::vector<CursorCmd> out;
        out.swap(Handed());
        return out;
    }

    HGrDevice device = nullptr;
    TestSupport::TempDir m_dir;
    CLogCapture m_log;
    u32 m_adapterFlags;
    u32 m_textures = 0;
};

class HardwareCursor : public CursorFixture {
protected:
    HardwareCursor() : CursorFixture(HARDWARE_CURSOR) {}
};

class SoftwareCursor : public CursorFixture {
protected:
    SoftwareCursor() : CursorFixture(0) {}
};

}  // namespace

// The default arrow: every texel black, white or transparent, its tip (the hot spot) black.
TEST_F(HardwareCursor, TheDefaultArrowIsHandedOverWithItsHotSpot) {
    EXPECT_EQ(FrameCursorGetModel(), nullptr);
    const std::vector<CursorCmd> cmds = Upload();
    ASSERT_EQ(cmds.size(), 1u);
    ASSERT_NE(cmds[0].dataId, DDI_INVALID_ID);
    EXPECT_EQ(cmds[0].hotX, 0);
    EXPECT_EQ(cmds[0].hotY, 0);
    const std::vector<u32> px = TexTest::Pixels(cmds[0].dataId, 0, Coord2u{32, 32});
    EXPECT_EQ(px[0], OPAQUE_BLACK);
    u32 black = 0, white = 0;
    for (u32 p : px) {
        EXPECT_TRUE(p == OPAQUE_BLACK || p == OPAQUE_WHITE || (p >> 24) == 0) << std::hex << p;
        black += p == OPAQUE_BLACK;
        white += p == OPAQUE_WHITE;
    }
    EXPECT_GT(white, 0u);
    EXPECT_GT(black, 0u);
    EXPECT_EQ(px[31 * 32 + 31] >> 24, 0u);
    // Nothing changed: nothing more is handed over.
    EXPECT_TRUE(Upload().empty());
}

// Hidden twice and shown once, the cursor stays hidden: removed from the device at the first
// hide, handed over again only when the counter is back at 0.
TEST_F(HardwareCursor, HideTwiceShowOnceStaysHidden) {
    ASSERT_EQ(Upload().size(), 1u);
    Handed().clear();
    FrameShowCursor(false);
    GrDeviceFlushQueues(device);
    EXPECT_EQ(Handed(), (std::vector<CursorCmd>{{DDI_INVALID_ID, 0, 0}}));
    Handed().clear();
    FrameShowCursor(false);
    GrDeviceFlushQueues(device);
    EXPECT_TRUE(Handed().empty());
    FrameShowCursor(true);
    EXPECT_FALSE(FrameIsCursorShown());
    EXPECT_TRUE(Upload().empty());
    FrameShowCursor(true);
    EXPECT_TRUE(FrameIsCursorShown());
    const std::vector<CursorCmd> cmds = Upload();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_NE(cmds[0].dataId, DDI_INVALID_ID);
}

// A cursor file gives a system cursor its picture and hot spot; files that give no 32 x 32
// picture are logged and the cursor keeps what it had.
TEST_F(HardwareCursor, CursorFilesAreContent) {
    constexpr u32 GREEN = 0xFF00FF00;
    const std::u16string good = WriteFile("hand.ttex", TexTest::SolidFile(Coord2u{32, 32}, GREEN));
    FrameSetSystemCursorIndex(2);
    FrameSetSystemCursorFile(2, good.c_str(), 16, 12);
    std::vector<CursorCmd> cmds = Upload();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].hotX, 16);
    EXPECT_EQ(cmds[0].hotY, 12);
    const u32 id = cmds[0].dataId;
    EXPECT_EQ(TexTest::Pixels(id, 0, Coord2u{32, 32}), std::vector<u32>(32 * 32, GREEN));

    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // empty: no file
    };
    const Case cases[] = {
        {"larger", "big.ttex", TexTest::SolidFile(Coord2u{64, 64}, 0xFFFF0000)},
        {"smaller", "small.ttex", TexTest::SolidFile(Coord2u{16, 16}, 0xFFFF0000)},
        {"not a picture", "junk.ttex", "junk"},
        {"missing", "none.ttex", ""},
    };
    for (const Case& c : cases) {
        const std::u16string path = c.bytes.empty() ? std::u16string(c.name.begin(), c.name.end())
                                                    : WriteFile(c.name, c.bytes);
        m_log.Take();
        FrameSetSystemCursorFile(2, path.c_str(), 3, 3);
        EXPECT_EQ(m_log.Count("cursor file"), 1u) << c.what;
        EXPECT_TRUE(Upload().empty()) << c.what;
        FrameShowCursor(false);
        FrameShowCursor(true);
        GrDeviceFlushQueues(device);
        cmds = Upload();
        ASSERT_EQ(cmds.size(), 1u) << c.what;
        EXPECT_EQ(cmds[0].hotX, 16) << c.what;
        EXPECT_EQ(cmds[0].hotY, 12) << c.what;
        EXPECT_EQ(TexTest::Pixels(cmds[0].dataId, 0, Coord2u{32, 32}), std::vector<u32>(32 * 32, GREEN)) << c.what;
    }
    // An archive file's name is two characters that are not text: the log names the file by
    // its number (8957 printed as 0x0022fd).
    char16_t archived[FILE_ID_MAX_PATH];
    FilePathFromId(8957, archived);
    m_log.Take();
    FrameSetSystemCursorFile(2, archived, 3, 3);
    const std::vector<std::string> lines = m_log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Frame: the cursor file 0x0022fd "), std::string::npos) << lines[0];
    // A frame's own cursor copied from system cursor 2 shows while the mouse is over it.
    const FrameId f = Child(root);
    FrameSetCursor(f, 2);
    FrameCursorSetHoverFrame(FrameFromId(f));
    cmds = Upload();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].hotX, 16);
    EXPECT_EQ(TexTest::Pixels(cmds[0].dataId, 0, Coord2u{32, 32}), std::vector<u32>(32 * 32, GREEN));
    FrameCursorSetHoverFrame(nullptr);
}

// Hot spot (hx, hy) on the mouse point (mx, my), 32 UI units per 32 pixels: the quad runs
// from mx - hx - 0.5 to mx - hx + 31.5 across and from my + hy + 0.5 - 32 to my + hy + 0.5
// up, its top row (t = 0) at the top, so the centre of texel (hx, hy) is the mouse point.
TEST_F(SoftwareCursor, TheHotSpotTexelCentreLiesOnTheMousePoint) {
    struct Vertex {
        float x, y, z, u, t;
    };
    struct Case {
        u32 hotX, hotY;
        float mouseX, mouseY;  // UI units of the 1024 x 768 root
        Vertex expected[4];    // bottom left, bottom right, top left, top right, after the view
    };
    const Case cases[] = {
        {0, 0, 256, 384, {{255.5f, 352.5f, 0, 0, 1}, {287.5f, 352.5f, 0, 1, 1}, {255.5f, 384.5f, 0, 0, 0},
                          {287.5f, 384.5f, 0, 1, 0}}},
        {5, 7, 100, 50, {{94.5f, 25.5f, 0, 0, 1}, {126.5f, 25.5f, 0, 1, 1}, {94.5f, 57.5f, 0, 0, 0},
                         {126.5f, 57.5f, 0, 1, 0}}},
    };
    const std::u16string file = WriteFile("c.ttex", TexTest::SolidFile(Coord2u{32, 32}, OPAQUE_WHITE));
    FrameOnWindowSize(1024, 768);
    ASSERT_EQ(FrameG().pixelSize, 1.0f);
    for (const Case& c : cases) {
        FrameSetSystemCursorFile(0, file.c_str(), c.hotX, c.hotY);
        FrameCursorOnMousePos(c.mouseX / 1024, c.mouseY / 768);
        HGrModel model = FrameCursorGetModel();
        ASSERT_NE(model, nullptr);
        CGrModel* m = GrModelFromHandle(model);
        const GrGeosetData& g = static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(m, 0))->Data();
        ASSERT_EQ(g.vertexCount, 4u);
        CGrMatrix world;
        ASSERT_TRUE(GrModelGetWorldTransform(m, 0, &world));
        ASSERT_NE(m->m_frustum, nullptr);
        for (u32 i = 0; i < 4; ++i) {
            Vertex v;
            std::memcpy(&v, &g.vertices[0] + i * sizeof(Vertex), sizeof v);
            const GrVec3 p = m->m_frustum->m_view.TransformPoint(world.TransformPoint(GrVec3{v.x, v.y, v.z}));
            const Vertex& e = c.expected[i];
            EXPECT_FLOAT_EQ(p.x, e.x) << c.hotX << " vertex " << i;
            EXPECT_FLOAT_EQ(p.y, e.y) << c.hotX << " vertex " << i;
            EXPECT_EQ(v.u, e.u) << i;
            EXPECT_EQ(v.t, e.t) << i;
        }
    }
}

// A new window size rebuilds the quad at 32 pixels of the new size (800 x 600 shows the
// interface at 0.9 pixels per unit).
TEST_F(SoftwareCursor, AResizeRebuildsTheQuad) {
    FrameOnWindowSize(1024, 768);
    const HGrModel before = FrameCursorGetModel();
    ASSERT_NE(before, nullptr);
    FrameOnWindowSize(800, 600);
    const HGrModel after = FrameCursorGetModel();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    const GrGeosetData& g =
        static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(after), 0))->Data();
    float xs[4], ys[4];
    for (u32 i = 0; i < 4; ++i) {
        std::memcpy(&xs[i], &g.vertices[0] + i * 20, 4);
        std::memcpy(&ys[i], &g.vertices[0] + i * 20 + 4, 4);
    }
    const float side = 32.0f / 0.9f;
    EXPECT_FLOAT_EQ(xs[1] - xs[0], side);
    EXPECT_FLOAT_EQ(ys[2] - ys[0], side);
    // The software cursor never reaches the device's own cursor.
    EXPECT_TRUE(Upload().empty());
}

// Mouse events reach the cursor before the root frame exists and after it went: they are
// taken without a frame to place the quad in, and a new root brings the quad back.
TEST_F(SoftwareCursor, MouseMovesWithoutARootFrame) {
    ASSERT_NE(FrameCursorGetModel(), nullptr);
    FrameDestroy(root);
    EXPECT_EQ(FrameCursorGetModel(), nullptr);
    EvtMouse move{0, 0, 0.5f, 0.25f, 0, 0};
    EvtHeader hdr{0, EVENT_MOUSE_MOVE, sizeof move, nullptr, nullptr};
    FrameMouseOnEvent(&hdr, &move);
    FrameOnWindowSize(800, 600);
    root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    EXPECT_NE(FrameCursorGetModel(), nullptr);
    FrameMouseOnEvent(&hdr, &move);
    // The pointer goes back where the program starts it, at the top left.
    EvtMouse back{};
    FrameMouseOnEvent(&hdr, &back);
}

}  // namespace FrCursorTests
