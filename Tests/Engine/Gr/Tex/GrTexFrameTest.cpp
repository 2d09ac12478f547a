// A frame loop over a test archive, the recording back end and the texture callback driver:
// what devices hold of textures that load late, change by rectangle or as a whole, and go.
#include <unistd.h>

#include <sstream>

#include "Engine/Gr/GrTexInt.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/GrTexDriver.h"

namespace GrTexFrameTests {

namespace {

using TexTest::Fixture;

// Runs textures through whole device frames and checks both the records written and the copies
// that the driver holds. SetUp installs the recorder, the texture driver and the engine's own
// texture functions, so device calls reach the texture code. A test changes a texture, runs Frame
// once per device, then reads texels from GrTexDriver and the drop and update records from
// TextureLines. GrRecorder::Clear between steps keeps earlier records out of the exact
// comparisons.
class GrTexFrameTest : public Fixture {
public:
    void SetUp() override {
        Fixture::SetUp();
        GrRecorder::Install();
        GrRecorder::GetScript() = {};
        GrRecorder::Clear();
        GrTexDriver::Install();
        // Starts from the current table, so entries not named below keep their functions.
        GrModuleProcs procs = GrModules();
        procs.textureGetDataId = GrTextureGetDataId;
        procs.textureFlushUpdates = GrTextureFlushUpdates;
        procs.textureResetFrameBudget = GrTextureResetFrameBudget;
        procs.textureEndFrame = GrTextureFrameUpdate;
        procs.textureCubeEndFrame = GrTextureCubeFrameUpdate;
        GrSetModuleProcs(&procs);
    }
    void TearDown() override {
        // Closing a last handle notifies devices, so this happens while the driver and the module
        // table are still installed. Clearing the list afterwards leaves no closed handle in it
        // for Fixture::TearDown.
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        m_devices.clear();
        GrTexDriver::Uninstall();
        GrSetModuleProcs(nullptr);
        GrRecorder::GetScript() = {};
        Fixture::TearDown();
    }
    // One frame of the device drawing the textures.
    static void Frame(HGrDevice dev, const std::vector<HGrTexture>& textures) {
        GrDeviceClear(dev, 0, nullptr);
        // Touching stands in for a draw call that uses the textures. The cast reads the handle
        // array as an array of pointers, so HGrTexture must have the size of a pointer.
        if (!textures.empty())
            GrDeviceTouchTextures(dev, (u32)textures.size(), reinterpret_cast<const void* const*>(textures.data()));
        GrDeviceEndFrame(dev);
    }
    std::vector<std::unique_ptr<GrFake::ScopedDevice>> m_devices;
};

u32 Id(HGrTexture t) {
    return IGrTextureGetId(GrTextureObject(t));
}

// The dump's lines of record types 28 and 34, without run numbers.
std::vector<std::string> TextureLines() {
    std::vector<std::string> out;
    std::istringstream in(GrRecorder::Dump());
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" 28:") == std::string::npos && line.find(" 34:") == std::string::npos)
            continue;
        // Cuts out the run field: in "q1 r7 34: x", r is 2 and sp is 5, which leaves "q1 34: x".
        // The space at sp is kept as the separator.
        const size_t r = line.find(" r");
        const size_t sp = line.find(' ', r + 1);
        out.push_back(line.substr(0, r) + line.substr(sp));
    }
    return out;
}

TEST_F(GrTexFrameTest, LateFilesDrawTransparentUntilTheyArriveAndAreThenRebuilt) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    GrFake::ScopedDevice dev;
    const u32 fileId = 0x04000010;
    HGrTexture t = Keep(GrTextureCreateFromFile(TestSupport::TestArchive::Path(fileId).c_str(), 0));
    // Twelve frames pass a ten-frame retry, so the log check below covers a failed retry as well.
    for (int i = 0; i < 12; ++i)
        Frame(dev.Get(), {t});
    const GrTexDriver::Copy* c = GrTexDriver::Find(dev.Id(), Id(t));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 4u);
    EXPECT_EQ(GrTexDriver::Texel(dev.Id(), Id(t), 1, 1) >> 24, 0u);
    EXPECT_TRUE(m_log.Take().empty());
    archive.Put(fileId, TexTest::SolidFile({16, 16}, 0xFF2040C0));
    archive.WaitIdle();
    // Texel (1, 1) lies inside both the 4x4 placeholder and the 16x16 file, so it can be polled
    // across the change of size.
    for (int i = 0; i < 25 && GrTexDriver::Texel(dev.Id(), Id(t), 1, 1) != 0xFF2040C0u; ++i) {
        Frame(dev.Get(), {t});
        usleep(1000);
    }
    // Looked up again because the drop and rebuild may have replaced the copy that c pointed to.
    c = GrTexDriver::Find(dev.Id(), Id(t));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 16u);
    // 16, 8, 4, 2, 1: five levels. Texel (15, 15) lies outside the old 4x4 size, so it can only
    // come from the file.
    EXPECT_EQ(c->levels, 5u);
    EXPECT_EQ(GrTexDriver::Texel(dev.Id(), Id(t), 15, 15), 0xFF2040C0u);
    char drop[64];
    snprintf(drop, sizeof drop, "q0 28: 0000000a %08x", Id(t));
    const std::vector<std::string> lines = TextureLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), drop), lines.end());
}

TEST_F(GrTexFrameTest, DevicesGetOneUnionPerFrameAWholeChangeAsADropAndDestroysHighestFirst) {
    GrFake::ScopedDevice one, two;
    std::vector<u32> base(64 * 64, 0xFF000000);
    const u8* levels[1] = {reinterpret_cast<const u8*>(base.data())};
    // Not passed to Keep, because the test closes this handle itself to watch the destroy order.
    HGrTexture t = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {64, 64}, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture red = Keep(GrTextureCreateSolidColor(0xFFFF0000));
    // Both devices build their copies before the recorder is cleared, so the records that follow
    // come from the changes alone.
    Frame(one.Get(), {t});
    Frame(two.Get(), {t});
    const u32 id = Id(t);
    ASSERT_NE(GrTexDriver::Find(one.Id(), id), nullptr);
    ASSERT_NE(GrTexDriver::Find(two.Id(), id), nullptr);
    GrRecorder::Clear();
    GrTextureBlt(t, {8, 8}, red, 0);
    GrTextureBlt(t, {20, 4}, red, 0);
    Frame(one.Get(), {t});
    Frame(two.Get(), {t});
    char update[64];
    // The blits cover (8, 4) to (24, 12) together: x from 8 to 20 + 4 = 0x18, y from 4 to 8 + 4 =
    // 0x0c. One record carries this union, including the parts that neither blit touched.
    snprintf(update, sizeof update, "34: %08x 00000008 00000004 00000018 0000000c", id);
    EXPECT_EQ(TextureLines(), (std::vector<std::string>{std::string("q1 ") + update, std::string("q1 ") + update}));
    EXPECT_EQ(GrTexDriver::Texel(one.Id(), id, 22, 5), 0xFFFF0000u);
    EXPECT_EQ(GrTexDriver::Texel(two.Id(), id, 9, 9), 0xFFFF0000u);
    // Outside the union, so the base colour must survive the update.
    EXPECT_EQ(GrTexDriver::Texel(two.Id(), id, 30, 30), 0xFF000000u);

    // A whole change: the texture is dropped and rebuilt, no update.
    GrRecorder::Clear();
    GrTextureRemoveLevel(t, true);
    Frame(one.Get(), {t});
    Frame(two.Get(), {t});
    char drop[64];
    snprintf(drop, sizeof drop, "28: 0000000a %08x", id);
    // The full list is compared, so a stray update record of type 34 would fail here as well as a
    // missing drop.
    EXPECT_EQ(TextureLines(), (std::vector<std::string>{std::string("q0 ") + drop, std::string("q0 ") + drop}));
    EXPECT_EQ(GrTexDriver::Find(one.Id(), id)->width, 32u);
    EXPECT_EQ(GrTexDriver::Find(two.Id(), id)->width, 32u);

    // The last handle goes: devices are told highest first.
    GrFake::TakeAllocLog();
    // The allocation log was emptied just before, so it holds only what this close causes.
    HandleClose(t);
    EXPECT_EQ(GrFake::TakeAllocLog(), (std::vector<u32>{two.Id(), one.Id()}));
}

TEST_F(GrTexFrameTest, TransferDeviceBitsAreReleasedOnceTheBackEndHoldsThem) {
    GrFake::ScopedDevice dev;
    const std::u16string path = WriteFile("t.tex", TexTest::SolidFile({8, 8}, 0xFF445566));
    HGrTexture t = Keep(GrTextureCreateFromFile(path.c_str(), DDI_TEXTURE_TRANSFER_DEVICE));
    // Loads the bits from the file first, so that the following frame can hand them to the device.
    IGrTextureFinish(GrTextureObject(t));
    Frame(dev.Get(), {t});
    EXPECT_EQ(GrTexDriver::Texel(dev.Id(), Id(t), 2, 2), 0xFF445566u);
    // The driver's texel was right just above, so its copy does not depend on m_bits. The next
    // read needs the file to be still on disk.
    EXPECT_EQ(GrTex2dData(GrTextureObject(t))->m_bits, nullptr);
    // A reader brings them back from the file.
    EXPECT_EQ(TexTest::Pixels(Id(t), 0, {8, 8})[0], 0xFF445566u);
}

}  // namespace

}  // namespace GrTexFrameTests
