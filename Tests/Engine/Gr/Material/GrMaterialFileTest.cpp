// Material files: what is logged and what is drawable for each kind of file, the layers of
// "GRSN" as stages, and files read once, shared and polled at the end of frames.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Tests/Engine/Gr/Material/MaterialTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WideText.h"

namespace {

// The sort code doubles as a marker in these tests. It comes out as a different sort order, for
// example 0 as 1, 4 as 7 and 11 as 9, so the order read back tells which header was used.
std::string Header(u8 texArrayRange = 1, u8 sortCode = 1, u8 texTransformRange = 0) {
    CbMaterialHeader h;
    h.texArrayRange = texArrayRange;
    h.sortCode = sortCode;
    h.texTransformRange = texTransformRange;
    return CbMaterialHeaderChunk(h);
}

using TestSupport::Narrow;

// Materials here draw one texture and differ in where their bytes come from: a path, which may
// still be loading when the creator returns, or a block in memory.
class GrMaterialFileTest : public MaterialTest {
protected:
    // A material over one texture from the file; built and checked.
    HGrMaterial FromFile(const std::u16string& path, u32 transformCount = 0, const u32* transforms = nullptr) {
        HGrTexture t = Texture(1);
        return Keep(GrMaterialCreateFromFile(path.c_str(), 1, &t, transformCount, transforms, 0));
    }
    HGrMaterial FromData(const std::string& bytes, u32 transformCount = 0, const u32* transforms = nullptr) {
        HGrTexture t = Texture(1);
        return Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 1, &t, transformCount, transforms, 0));
    }
    // Forces the build now, so messages about the content of the file are in the log once this
    // returns. Tests therefore call it before they take the log.
    bool Valid(HGrMaterial m) { return GrMaterialBuildAndCheck(GrMaterialFromHandle(m)); }
};

// The expectations fall into three groups. A file whose first bytes are wrong is refused with a
// message, a file without a usable GRMT chunk is refused silently, and a header with a range above
// 8 is refused with the value named. Unknown sort codes are no error and fall back to order 2.
TEST_F(GrMaterialFileTest, FixtureTableOfFiles) {
    struct Case {
        const char* name;
        std::string bytes;      // written to the file unless missing
        bool missing;
        bool valid;
        std::string message;    // expected in the log ("" none), the path appended where '%' stands
        u32 sortOrder;          // when valid
    };
    const std::string grmt = Header();
    // This chunk is complete, but its payload of 20 bytes is 4 short of the 24 that a header
    // needs.
    std::string shortGrmt = CbMaterialChunk(AMAT_DATA_CHUNK_MATERIAL, std::string(20, '\0'));
    // Keeps the 8 byte file header, the 8 byte chunk header and 20 bytes of payload. The size word
    // still announces the full payload, so here the data ends early, unlike in the chunk above.
    std::string cutGrmt = CbMaterialFile({grmt}).substr(0, 8 + 8 + 20);
    std::string hugeFirst = CbMaterialFile({CbMaterialChunk(0x4B4E554A, "") , grmt});
    const u32 huge = 0xFFFFFFF8;  // 8 + size wraps to 0 in 32 bits
    // Byte 12 is the size word of the first chunk: 8 bytes of file header and 4 of tag come before
    // it. A reader adding 8 + size in 32 bits would advance by 0 and stay on this chunk, so the
    // sum has to be checked before it is used.
    std::memcpy(&hugeFirst[12], &huge, 4);
    // In "two GRMT" the codes are 11 and 0, which give orders 9 and 1. The expected 9 shows that
    // the first header counts and the second is ignored.
    const Case cases[] = {
        {"four bytes", "AMAT", false, false, "Failed to load material from '%': No or insufficient data", 0},
        {"wrong magic", "XMAT" + CbMaterialFile({grmt}).substr(4), false, false,
         "Failed to load material from '%': Incorrect signature", 0},
        {"version 3", CbMaterialFile({grmt}, 3), false, false, "Failed to load material from '%': Incorrect version", 0},
        {"missing", "", true, false, "Material '%' file not found", 0},
        {"header only", std::string("AMAT\x04\0\0\0", 8), false, false, "", 0},
        {"no GRMT", CbMaterialFile({CbMaterialLayerChunk({{}})}), false, false, "", 0},
        {"GRMT not first", CbMaterialFile({CbMaterialChunk(0x4B4E554A, "abc"), Header(1, 11)}), false, true, "", 9},
        {"two GRMT", CbMaterialFile({Header(1, 11), Header(1, 0)}), false, true, "", 9},
        {"texArrayRange 8", CbMaterialFile({Header(8, 4)}), false, true, "", 7},
        {"texArrayRange 9", CbMaterialFile({Header(9)}), false, false, "Material texArrayRange 9 invalid.", 0},
        {"texTransformRange 9", CbMaterialFile({Header(1, 1, 9)}), false, false,
         "Material texTransformRange 9 invalid.", 0},
        {"sort code 11", CbMaterialFile({Header(1, 11)}), false, true, "", 9},
        {"sort code 12", CbMaterialFile({Header(1, 12)}), false, true, "", 2},
        {"sort code 255", CbMaterialFile({Header(1, 255)}), false, true, "", 2},
        {"sort code 0", CbMaterialFile({Header(1, 0)}), false, true, "", 1},
        {"GRMT under 24 bytes", CbMaterialFile({shortGrmt}), false, false, "", 0},
        {"GRMT past the data", cutGrmt, false, false, "", 0},
        {"a chunk size near 2^32", hugeFirst, false, false, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case matters because files are shared by path. With a repeated name a
        // case could be answered with the bytes of an earlier one.
        const std::string file = "case" + std::to_string(n++) + ".amat";
        const std::u16string path = c.missing ? MissingPath(file) : WriteFile(file, c.bytes);
        // Empties the log, so that what is taken after the check belongs to this case alone.
        m_log.Take();
        HGrMaterial m = FromFile(path);
        EXPECT_EQ(Valid(m), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(Info(m).sortOrder, c.sortOrder) << c.name;
        }
        const std::vector<std::string> lines = m_log.Take();
        // An empty message demands complete silence, not just the absence of a known text.
        if (c.message.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
            continue;
        }
        std::string expected = c.message;
        if (size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, Narrow(path));
        // Stops the test here on a wrong count, because the next line reads the first entry.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(expected), std::string::npos) << c.name << ": " << lines[0];
    }
}

TEST_F(GrMaterialFileTest, ArchiveFilesAndTheirMessages) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    archive.Put(0x1234, CbMaterialFile({Header(1, 11)}));
    archive.Put(0x1235, "AMAT");
    archive.WaitIdle();
    // Present: read and drawn.
    HGrMaterial present = FromFile(TestSupport::TestArchive::Path(0x1234));
    EXPECT_TRUE(Valid(present));
    EXPECT_EQ(Info(present).sortOrder, 9u);
    // Missing: nothing logged, nothing drawn.
    m_log.Take();
    // This number was not put into the archive. A missing file on disk logs "file not found",
    // whereas a missing archive file is refused without a word.
    HGrMaterial missing = FromFile(TestSupport::TestArchive::Path(0x1299));
    EXPECT_FALSE(Valid(missing));
    EXPECT_TRUE(m_log.Take().empty());
    // Bad bytes name the file by its number.
    HGrMaterial bad = FromFile(TestSupport::TestArchive::Path(0x1235));
    EXPECT_FALSE(Valid(bad));
    // The number is printed with at least six hex digits, so 0x1235 appears as 0x001235.
    EXPECT_EQ(m_log.Count("Failed to load material from '0x001235': No or insufficient data"), 1u);
}

// The stages of pass 0 of a file whose layers are given, with a plain loading layer first.
PassStages LayerStages(GrMaterialFileTest* t, const CbMaterialLayer& layer, u32 transformCount = 0,
                       const u32* transforms = nullptr) {
    CbMaterialHeader h;
    // The header asks for exactly as many transforms as the creator passes. Otherwise the count
    // check would log or refuse the material before the layers could be examined.
    h.texTransformRange = (u8)transformCount;
    // The plain layer in front makes the tested layer stage 1, where it combines with an earlier
    // result. Callers therefore look at index 1.
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(h), CbMaterialLayerChunk({CbMaterialLayer{}, layer})});
    HGrTexture tex = t->Texture(1);
    HGrMaterial m =
        t->Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 1, &tex, transformCount, transforms, 0));
    return ReadPass(Info(m).shaderId, 0);
}

// Checks how the numbers of the file are translated into those of a stage. The tested layers list
// op code, coordinate set, transform slot, flag bits and texture, in that order.
TEST_F(GrMaterialFileTest, LayersOfTheFileBecomeStages) {
    struct Case {
        const char* what;
        CbMaterialLayer layer;
        u32 colorOp;
        u32 flags;
        i32 set;
    };
    // The bits do not carry over unchanged: 0x1 | 0x4 becomes 0x1 | 0x8, and 0x200000 | 0x10
    // becomes 0x4 | 0x20. Contradictory requests drop out entirely, so two operations (0x1 | 0x2)
    // or two colour arguments (0x4 | 0x10) leave 0. A negative set turns on generated coordinates,
    // and -7 is brought to -2.
    const Case cases[] = {
        {"op code 15", {15, 0, -1, 0, 0}, 6, 0, 0},
        {"op code 16", {16, 0, -1, 0, 0}, 0, 0, 0},
        {"op code 6", {6, 0, -1, 0, 0}, 7, 0, 0},
        {"set -7", {3, -7, -1, 0, 0}, 3, DDI_TEXFLAG_PROCEDURAL_3D, -2},
        {"set -3", {3, -3, -1, 0, 0}, 3, DDI_TEXFLAG_PROCEDURAL_3D, -3},
        {"set -1", {3, -1, -1, 0, 0}, 3, DDI_TEXFLAG_PROCEDURAL_3D, -1},
        {"set 2", {3, 2, -1, 0, 0}, 3, 0, 2},
        {"op arguments 0x1 and 0x2", {3, 0, -1, 0x1 | 0x2 | 0x4, 0}, 3, 0, 0},
        {"op argument without an argument", {3, 0, -1, 0x1, 0}, 3, 0, 0},
        {"op argument with the constant", {3, 0, -1, 0x1 | 0x4, 0}, 3, 0x1 | 0x8, 0},
        {"2x with the diffuse colour", {3, 0, -1, 0x200000 | 0x10, 0}, 3, 0x4 | 0x20, 0},
        {"both colour arguments", {3, 0, -1, 0x1 | 0x4 | 0x10, 0}, 3, 0, 0},
        {"identity with an argument", {3, 0, -1, 0x100000 | 0x1 | 0x4, 0}, 3, 0x200000 | 0x1 | 0x8, 0},
        {"unread bits", {3, 0, -1, 0x40000 | 0x800000 | 0x1000000, 0}, 3, 0, 0},
        {"mapped bits", {3, 0, -1, 0x400 | 0x800 | 0x20000, 0}, 3, 0x800 | 0x40000, 0},
    };
    for (const Case& c : cases) {
        const PassStages p = LayerStages(this, c.layer);
        ASSERT_EQ(p.result, 1u) << c.what;
        // Two layers give two stages, and the blend stage of the pass follows them as the third.
        ASSERT_EQ(p.stages.size(), 3u) << c.what;
        const GrStageRecord& s = p.stages[1];
        EXPECT_EQ(s.colorOp, c.colorOp) << c.what;
        EXPECT_EQ(s.texFlags, c.flags) << c.what << std::hex << " " << s.texFlags;
        EXPECT_EQ(s.texArray, c.set) << c.what;
        EXPECT_EQ(s.texLayer, 0) << c.what;
        // The closing blend stage samples no texture, so its coordinate set has to be marked
        // unused and its transform must be absent.
        EXPECT_EQ(p.stages[2].texArray, GR_STAGE_UNUSED) << c.what;
        EXPECT_EQ(p.stages[2].texTransform, -1) << c.what;
    }
}

TEST_F(GrMaterialFileTest, LayerTexturesAndSlotsOutsideTheirListsAreMadeHarmless) {
    // A slot inside the list maps to the model's transform.
    const u32 transforms[2] = {7, 9};
    PassStages p = LayerStages(this, {3, 0, 1, 0x400, 0}, 2, transforms);
    ASSERT_EQ(p.result, 1u);
    EXPECT_EQ(p.stages[1].texTransform, 9);
    EXPECT_EQ(p.stages[0].texTransform, -1);
    // Also empties the log, so the counts below start from nothing.
    EXPECT_TRUE(m_log.Take().empty());
    // A texture past the list and a slot past the list: logged once, drawn without them.
    p = LayerStages(this, {3, 0, 2, 0, 5}, 2, transforms);
    ASSERT_EQ(p.result, 1u);
    EXPECT_EQ(p.stages[1].texLayer, -1);
    EXPECT_EQ(p.stages[1].texTransform, -1);
    EXPECT_EQ(m_log.Count("Material 'embedded' layer 1 draws texture 5 of 1; the stage draws none."), 1u);
    EXPECT_EQ(m_log.Count("Material 'embedded' layer 1 uses texture transform slot 2 of 2; the stage uses none."), 1u);
    // Negative numbers other than -1 must not pass through to the stage either. Both -5 and -2
    // come out as -1.
    p = LayerStages(this, {3, 0, -5, 0, -2}, 2, transforms);
    EXPECT_EQ(p.stages[1].texLayer, -1);
    EXPECT_EQ(p.stages[1].texTransform, -1);
}

TEST_F(GrMaterialFileTest, LayerListsTheCompilerRefusesMakeTheMaterialInvalid) {
    // Identity without an argument: the compiler refuses the list.
    const std::string bytes =
        CbMaterialFile({Header(), CbMaterialLayerChunk({CbMaterialLayer{}, CbMaterialLayer{3, 0, -1, 0x100000, 0}})});
    HGrMaterial m = FromData(bytes);
    EXPECT_FALSE(Valid(m));
    EXPECT_EQ(m_log.Count("Material 'embedded' stage layers cannot be compiled; it is not drawn."), 1u);
    // The pass can still be read after the refusal. A result of 0 reports the failure and the two
    // fallback stages are handed out, so a caller does not meet an empty list.
    const PassStages p = ReadPass(Info(m).shaderId, 0);
    EXPECT_EQ(p.result, 0u);
    ASSERT_EQ(p.stages.size(), 2u);
    EXPECT_TRUE(SameStage(p.stages[0], GR_STAGE_FALLBACK[0]));
    EXPECT_TRUE(SameStage(p.stages[1], GR_STAGE_FALLBACK[1]));
    // Arrays that a count near 2^30 would wrap in 32 bits count as missing: no stages, but the
    // material is drawn.
    std::string wrapped = CbMaterialLayerChunk({CbMaterialLayer{}});
    // With 4 byte elements 0x40000000 * 4 is 2^32, which is 0 in 32 bits, so a size check done in
    // that width would find that the array fits.
    const u32 count = 0x40000000;
    // The layer count is the first word after the 8 byte chunk header.
    std::memcpy(&wrapped[8], &count, 4);
    HGrMaterial w = FromData(CbMaterialFile({Header(), wrapped}));
    // Unlike the refused list above, layers that count as missing leave the material valid. The
    // result 0 below shows that it has no compiled stages of its own.
    EXPECT_TRUE(Valid(w));
    EXPECT_EQ(ReadPass(Info(w).shaderId, 0).result, 0u);
}

// Counts the system opens and reads of one file, and may slow its reads.
struct FileWatch {
    std::string path;
    // Atomic because a file may be read on another thread while the test looks at the counts.
    std::atomic<u32> opens{0};
    std::atomic<u32> reads{0};
    // Not atomic, so it has to be set before the watch is installed.
    u32 delayMs = 0;
    // Static, because the hook is installed as a plain function with a context pointer, and the
    // context leads back to the watch.
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        auto* self = static_cast<FileWatch*>(context);
        // The hook sees calls for other files as well. They are neither counted nor slowed.
        if (self->path != call.path)
            return;
        if (call.op == EXE_HOOK_OPEN)
            ++self->opens;
        if (call.op == EXE_HOOK_READ) {
            // The read is counted before the delay is requested, so a count of 1 means that a read
            // has begun, not that its bytes have arrived.
            ++self->reads;
            fault->delayMs = self->delayMs;
        }
    }
};

// Ties the hook to a scope. Declare it after its FileWatch: locals are destroyed in reverse order,
// so the hook is removed while the watch it points to still exists.
class ScopedWatch {
public:
    explicit ScopedWatch(FileWatch* watch) { ExeFileSetTestHook(FileWatch::Hook, watch); }
    ~ScopedWatch() { ExeFileSetTestHook(nullptr, nullptr); }
};

// Gives up after 2000 rounds of at least 1 ms, a little over two seconds, without reporting it.
// The caller has to check the pending count itself.
void PollUntilLoaded() {
    for (int i = 0; i < 2000 && AmatPendingCount(); ++i) {
        GrMaterialPollFiles();
        usleep(1000);
    }
}

TEST_F(GrMaterialFileTest, OneFileIsReadOnceForEveryMaterialThatNamesIt) {
    const std::u16string path = WriteFile("shared.amat", CbMaterialFile({Header(1, 4)}));
    FileWatch watch;
    watch.path = Narrow(path);
    ScopedWatch scope(&watch);
    // Two textures force two records with separate collages, so what remains shared between them
    // must come from the file.
    HGrTexture a = Texture(1), b = Texture(2);
    HGrMaterial first = Keep(GrMaterialCreateFromFile(path.c_str(), 1, &a, 0, nullptr, 0));
    PollUntilLoaded();
    // The first read must be over before the second material is created. That way the test covers
    // the reuse of loaded bytes rather than joining a read in progress.
    ASSERT_EQ(AmatPendingCount(), 0u);
    HGrMaterial second = Keep(GrMaterialCreateFromFile(path.c_str(), 1, &b, 0, nullptr, 0));
    EXPECT_TRUE(Valid(first));
    EXPECT_TRUE(Valid(second));
    EXPECT_NE(GrMaterialFromHandle(first), GrMaterialFromHandle(second));
    EXPECT_EQ(Info(first).shaderId, Info(second).shaderId);
    EXPECT_NE(Info(first).collageId, Info(second).collageId);
    EXPECT_EQ(watch.opens.load(), 1u);
    // Equal creators give one record.
    HGrMaterial again = Keep(GrMaterialCreateFromFile(path.c_str(), 1, &b, 0, nullptr, 0));
    EXPECT_EQ(GrMaterialFromHandle(again), GrMaterialFromHandle(second));
    EXPECT_EQ(watch.opens.load(), 1u);
}

TEST_F(GrMaterialFileTest, EmbeddedDataIsSharedByContent) {
    const std::string bytes = CbMaterialFile({Header(1, 3)});
    // The copy has storage of its own, so sharing cannot depend on the address of the bytes.
    const std::string copy = bytes;
    // Differs from the first block just in its sort code, 2 against 3, and that is enough for
    // another shader.
    const std::string other = CbMaterialFile({Header(1, 2)});
    HGrMaterial a = FromData(bytes), b = FromData(copy), c = FromData(other);
    EXPECT_EQ(Info(a).shaderId, Info(b).shaderId);
    EXPECT_NE(Info(a).shaderId, Info(c).shaderId);
    EXPECT_EQ(Info(a).sortOrder, 4u);
    EXPECT_EQ(Info(c).sortOrder, 3u);
}

TEST_F(GrMaterialFileTest, UseBeforeTheFileArrivesWaitsForIt) {
    const std::u16string path = WriteFile("slow.amat", CbMaterialFile({Header(1, 11)}));
    FileWatch watch;
    watch.path = Narrow(path);
    // The delay keeps the read open long enough for the pending count below to be seen as 1.
    watch.delayMs = 200;
    ScopedWatch scope(&watch);
    HGrMaterial m = FromFile(path);
    // Still loading: used in its creation frame, it waits for the bytes.
    EXPECT_EQ(AmatPendingCount(), 1u);
    // Nothing has polled the files up to here. Asking for the info has to wait for the read and
    // take the file off the pending list by itself.
    EXPECT_EQ(Info(m).sortOrder, 9u);
    EXPECT_EQ(AmatPendingCount(), 0u);
    // Waiting joins the read already under way. A second read would mean that the waiting path
    // loaded the file again.
    EXPECT_EQ(watch.reads.load(), 1u);
}

// The pending count must change at an end of frame and at no earlier point, even when the bytes
// are already there. The test therefore ends one frame during the read and one well after it.
TEST_F(GrMaterialFileTest, PendingFilesLeaveAtTheFirstEndOfFrameAfterTheirRead) {
    GrFake::ScopedDevice device;
    const std::u16string path = WriteFile("frame.amat", CbMaterialFile({Header(1, 5)}));
    FileWatch watch;
    watch.path = Narrow(path);
    watch.delayMs = 300;
    ScopedWatch scope(&watch);
    HGrMaterial m = FromFile(path);
    EXPECT_EQ(AmatPendingCount(), 1u);
    GrDeviceEndFrame(device.Get());
    EXPECT_EQ(AmatPendingCount(), 1u);  // the read is still held back
    // Waits for the read to begin. The counter rises before the delay, so the 300 ms may still lie
    // ahead when the loop ends.
    while (watch.reads.load() == 0)
        usleep(1000);
    // One second leaves a wide margin over the 300 ms delay.
    usleep(1000 * 1000);  // the held read ends; nothing polls until the frame ends
    // A finished read does not remove the file from the list on its own; that takes a poll, which
    // the next end of frame performs.
    EXPECT_EQ(AmatPendingCount(), 1u);
    GrDeviceEndFrame(device.Get());
    EXPECT_EQ(AmatPendingCount(), 0u);
    // Used later, it finds the bytes.
    EXPECT_EQ(Info(m).sortOrder, 5u);
    EXPECT_EQ(watch.reads.load(), 1u);
}

}  // namespace

namespace {

TEST_F(GrMaterialFileTest, ArchiveFilesAreReadOnceAndWaitedFor) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    archive.Put(0x2000, CbMaterialFile({Header(1, 6)}));
    archive.WaitIdle();
    FileWatch watch;
    // The material's bytes lie inside the archive, so the archive's data file is the one to watch.
    // The watch is installed after the file was put and the archive was idle, which keeps that
    // work out of the counts.
    watch.path = archive.Dir().File("Test.dat");
    watch.delayMs = 200;
    ScopedWatch scope(&watch);
    HGrMaterial first = FromFile(TestSupport::TestArchive::Path(0x2000));
    EXPECT_EQ(AmatPendingCount(), 1u);
    EXPECT_EQ(Info(first).sortOrder, 6u);  // waits for the held read
    EXPECT_EQ(AmatPendingCount(), 0u);
    // How many reads one archive file takes is not fixed here. The count is remembered and the
    // second material must not raise it.
    const u32 reads = watch.reads.load();
    EXPECT_GE(reads, 1u);
    HGrMaterial second = FromFile(TestSupport::TestArchive::Path(0x2000));
    EXPECT_EQ(Info(second).sortOrder, 6u);
    EXPECT_EQ(watch.reads.load(), reads);
}

}  // namespace
