// The back end's side of materials, on the recording back end: validation sends the shader id,
// the callback slots answer by id within the capacity they are given, and dropping the last
// reference tells every device that built an object to destroy it.
#include <algorithm>
#include <set>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Tests/Engine/Gr/Material/MaterialTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace {

// Reads one 32-bit word at a byte offset. The copy avoids an unaligned or wrongly typed load from
// the byte buffer, and the caller must leave four bytes after the offset.
u32 W(const std::vector<u8>& bytes, u32 offset) {
    u32 v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The payload words of every recorded record of a type.
std::vector<std::vector<u32>> Records(u32 type) {
    std::vector<std::vector<u32>> out;
    // Each run is a chain of records that start with their size in bytes and their type, so the
    // payload begins at offset 8. The loop stops when fewer than those 8 bytes are left.
    for (const GrRecorder::Run& run : GrRecorder::Runs())
        for (u32 o = 0; o + 8 <= run.bytes.size();) {
            const u32 size = W(run.bytes, o);
            if (W(run.bytes, o + 4) == type) {
                std::vector<u32> words;
                for (u32 i = 8; i + 4 <= size; i += 4)
                    words.push_back(W(run.bytes, o + i));
                out.push_back(words);
            }
            // A draw batch is stepped over by the word at its offset 12 instead of its first word,
            // because its own size does not lead to the next record. Using the first word there
            // would land inside the batch.
            o += W(run.bytes, o + 4) == DDI_CMD_DRAW_BATCH ? W(run.bytes, o + 12) : size;
        }
    return out;
}

// The destroy records waiting in a device's queue 0, as (type, id).
std::vector<std::pair<u32, u32>> Destroys(HGrDevice device) {
    const std::vector<u32> words = GrFake::DeviceQueueWords(device, 0);
    std::vector<std::pair<u32, u32>> out;
    // The first word of a queue record is its size in bytes, hence the division by 4 to step
    // through words. Other record types are skipped, and queue order is kept in the result.
    for (size_t i = 0; i + 1 < words.size(); i += words[i] / 4)
        if (words[i + 1] == GR_CMD_DESTROY_OBJECT)
            out.push_back({words[i + 2], words[i + 3]});
    return out;
}

// Adds one device to the material fixture. Handles passed through Keep are recorded in m_handles,
// so a test that closes such a handle itself must also take it off that list.
class GrMaterialDdiTest : public MaterialTest {
protected:
    // Makes a material of one texture layer. Texture and op are passed as arrays of one element,
    // by the address of the local and the parameter.
    HGrMaterial OneLayer(u32 dataId, u32 op = 0) {
        HGrTexture t = Texture(dataId);
        return Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    }
    GrFake::ScopedDevice m_device;
};

TEST_F(GrMaterialDdiTest, ValidationSendsTheShaderIdOfValidMaterialsOnly) {
    HGrMaterial m = OneLayer(700);
    // Clearing after the material is created leaves only what the validation itself sends.
    GrRecorder::Clear();
    EXPECT_EQ(GrDeviceValidateMaterial(m_device.Get(), m), 1u);
    const auto sent = Records(DDI_CMD_VALIDATE_SHADER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<u32>{Info(m).shaderId}));
    // Flushed at once.
    EXPECT_TRUE(GrFake::DeviceQueueWords(m_device.Get(), 2).empty());
    // A file without a header is no valid material: 0 and nothing sent.
    const std::string bytes = CbMaterialFile({CbMaterialChunk(0x4B4E554A, "")});
    HGrTexture t = Texture(701);
    HGrMaterial bad = Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 1, &t, 0, nullptr, 0));
    GrRecorder::Clear();
    // The handle exists even though its file is unusable, so the refusal shows up at validation
    // and not at creation.
    EXPECT_EQ(GrDeviceValidateMaterial(m_device.Get(), bad), 0u);
    EXPECT_TRUE(GrRecorder::Runs().empty());
}

// Fetches each callback from the table the recording back end was given, as a driver would, and
// calls it with ids instead of handles. It covers a layer material, then a file material, then the
// two kinds of program.
TEST_F(GrMaterialDdiTest, SlotsAnswerById) {
    const GrDdiCallbacks* table = GrRecorder::Callbacks();
    ASSERT_TRUE(table);
    auto collage = GrDdiCallbackAs<GrMaterialGetCollageProc>(table, GR_DDI_SLOT_MATERIAL_COLLAGE);
    auto stages = GrDdiCallbackAs<GrMaterialGetPassStagesProc>(table, GR_DDI_SLOT_MATERIAL_PASS_STAGES);
    auto data = GrDdiCallbackAs<GrMaterialGetShaderDataProc>(table, GR_DDI_SLOT_MATERIAL_SHADER_DATA);
    auto pixel = GrDdiCallbackAs<GrMaterialProgramGetDataProc>(table, GR_DDI_SLOT_MATERIAL_PIXEL_PROGRAM);
    auto vertex = GrDdiCallbackAs<GrMaterialProgramGetDataProc>(table, GR_DDI_SLOT_MATERIAL_VERTEX_PROGRAM);
    auto binary = GrDdiCallbackAs<GrMaterialShaderIsBinaryProc>(table, GR_DDI_SLOT_MATERIAL_IS_BINARY);

    HGrMaterial layers = OneLayer(710, 3);
    u32 count = 0;
    const u32* ids = nullptr;
    collage(Info(layers).collageId, &count, &ids);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 710u);
    // counts is both input and output: 8 is the room in out, and the call replaces it with the
    // records written. One layer gives 2, as a closing record follows the layer's own.
    u32 counts[1] = {8}, flags = 0, last = 0;
    GrStageRecord out[8];
    EXPECT_EQ(stages(Info(layers).shaderId, 0, counts, out, &flags, &last), 1u);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(flags, Info(layers).shaderFlags);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(binary(Info(layers).shaderId), 0u);
    // Asking a layer material for shader data is fatal. The statement runs in a child process, so
    // this process keeps its state for the checks that follow.
    EXPECT_DEATH(data(Info(layers).shaderId, AMAT_DATA_CHUNK_DX9, &flags, &count, &ids), "");

    // A file material gives its shader data chunk and transforms.
    CbMaterialHeader h;
    h.texTransformRange = 2;
    const std::string chunk = CbMaterialShaderChunk(SampleShaderData());
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(h), chunk});
    HGrTexture t = Texture(711);
    const u32 transforms[2] = {4, 6};
    HGrMaterial file = Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 1, &t, 2, transforms, 0x80));
    const u32 shader = Info(file).shaderId;
    EXPECT_EQ(binary(shader), 1u);
    // For this callback count and ids return the texture transforms given at creation, here 4 and
    // 6, and no longer the collage's textures.
    const void* found = data(shader, AMAT_DATA_CHUNK_DX9, &flags, &count, &ids);
    ASSERT_TRUE(found);
    // The pointer leads to the start of the chunk as stored in the file, since the comparison
    // covers the chunk's full length.
    EXPECT_EQ(std::memcmp(found, chunk.data(), chunk.size()), 0);
    EXPECT_TRUE(GrMaterialValidateShaderData(found, shader));
    EXPECT_EQ(flags, (u32)GR_SHADER_CULL_NONE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[1], 6u);
    // In a file material a chunk that is absent is an ordinary answer of null, unlike the fatal
    // case of a material without a file.
    EXPECT_EQ(data(shader, AMAT_DATA_CHUNK_STAGES, &flags, &count, &ids), nullptr);

    // Programs by id.
    const u8 code[4] = {9, 8, 7, 6};
    const char* names[1] = {"c"};
    HGrMaterialProgram ps = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 1, names));
    HGrMaterialProgram vs = Keep(GrMaterialProgramCreate(GR_PROGRAM_VERTEX, 4, code, 0, nullptr));
    // The callbacks take ids, so the handles are resolved to their objects to read m_id.
    const auto* psObject = static_cast<CIGrIdObject*>(HandleLookup(ps, GR_MATERIAL_PROGRAM_KEY));
    const auto* vsObject = static_cast<CIGrIdObject*>(HandleLookup(vs, GR_MATERIAL_PROGRAM_KEY));
    u32 size = 0, constants = 0;
    const void* bytesOut = nullptr;
    const char* const* list = nullptr;
    pixel(psObject->m_id, &size, &bytesOut, &constants, &list);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(constants, 1u);
    // The constant count was left at 1 by the pixel program, so the 0 expected next proves that
    // the callback writes it.
    vertex(vsObject->m_id, &size, &bytesOut, &constants, &list);
    EXPECT_EQ(constants, 0u);
    EXPECT_EQ(std::memcmp(bytesOut, code, 4), 0);
}

// Checks that the capacity decides how layers are split into passes, and what happens when a pass
// does not fit.
TEST_F(GrMaterialDdiTest, PassStagesRespectTheCapacity) {
    // Four layers: two to a pass of capacity 3.
    const std::vector<HGrTexture> t = Textures(4, 720);
    const u32 ops[4] = {0, 3, 3, 3};
    HGrMaterial m = Keep(GrMaterialCreate(4, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    const u32 shader = Info(m).shaderId;
    // Three records hold two layers and the closing one, so layers 0 and 1 fill pass 0 and pass 1
    // starts at layer 2. Only pass 1 reports itself as the last.
    PassStages p = ReadPass(shader, 0, 3);
    EXPECT_EQ(p.result, 1u);
    EXPECT_EQ(p.stages.size(), 3u);
    EXPECT_EQ(p.last, 0u);
    p = ReadPass(shader, 1, 3);
    EXPECT_EQ(p.result, 1u);
    EXPECT_EQ(p.stages.size(), 3u);
    EXPECT_EQ(p.stages[0].texLayer, 2);
    EXPECT_EQ(p.last, 1u);
    // Past the last pass, and with room for less than the fallback: nothing is written.
    EXPECT_EQ(ReadPass(shader, 2, 3).result, 0u);
    GrStageRecord guard[3];
    std::memset(guard, 0xAB, sizeof guard);
    // The fallback needs two records. With room for one the count becomes 0, and the 0xAB filler
    // shows that the array was left alone.
    u32 counts[1] = {1}, flags, last;
    EXPECT_EQ(GrMaterialGetPassStages(shader, 0, counts, guard, &flags, &last), 0u);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(guard[0].argMask, 0xABABABABu);

    // Stored passes larger than the capacity fall back.
    const u32 blends[1] = {0};
    const u32 stageCounts[1] = {2};
    const u32 masks[2] = {1, 1};
    const u32 colorOps[2] = {0, 3};
    const u32 alphaOps[2] = {16, 16};
    // This material has its single pass of two stages fixed at creation, so it cannot be split
    // over more passes the way layers can. With the closing record it needs a capacity of 3.
    HGrMaterial stored = Keep(GrMaterialCreateStages(1, blends, stageCounts, 2, masks, t.data(), colorOps, alphaOps,
                                                     nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(ReadPass(Info(stored).shaderId, 0, 3).result, 1u);
    p = ReadPass(Info(stored).shaderId, 0, 2);
    // Result 0 together with two stages means that the fallback was delivered, which callers must
    // tell apart from 0 with no stages.
    EXPECT_EQ(p.result, 0u);
    EXPECT_EQ(p.stages.size(), 2u);
}

// A material file with a header but no layers or shader data passes the check and yet has no pass
// of its own, so asking for stages gives the fallback.
TEST_F(GrMaterialDdiTest, FileMaterialsWithoutLayersGiveTheFallbackStages) {
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(CbMaterialHeader{})});
    HGrTexture t = Texture(730);
    HGrMaterial m = Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 1, &t, 0, nullptr, 0));
    EXPECT_TRUE(GrMaterialBuildAndCheck(GrMaterialFromHandle(m)));
    GrStageRecord out[4];
    std::memset(out, 0xAB, sizeof out);
    u32 counts[1] = {4}, flags, last;
    EXPECT_EQ(GrMaterialGetPassStages(Info(m).shaderId, 0, counts, out, &flags, &last), 0u);
    EXPECT_EQ(counts[0], 2u);
    const u32 expected[2][9] = {{0x10, 0, 16, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                                {0, 0, 24, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    // The comparison is over raw bytes, so it holds only while a stage record is exactly nine
    // 32-bit words without padding. The line after it shows that the third record stays untouched
    // although there was room for four.
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0) << StageText(out[0]) << StageText(out[1]);
    EXPECT_EQ(out[2].argMask, 0xABABABABu);
}

// Uses a shader id after its material is gone and expects the process to stop with a message that
// names the id type.
TEST_F(GrMaterialDdiTest, AStaleIdIsFatal) {
    HGrMaterial m = OneLayer(740);
    const u32 shader = Info(m).shaderId;
    HandleClose(m);
    // The fixture still lists the handle from Keep, so it is removed here; otherwise the handle
    // would be closed a second time.
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), (const void*)m));
    EXPECT_FALSE(GrIdIsValid(GR_ID_MATERIAL, shader));
    u32 counts[1] = {8}, flags, last;
    GrStageRecord out[8];
    // The child shows its log on stderr.
    static const LogSinkProc toStderr = [](u32, const char16_t* text) {
        char narrow[512];
        OsStrToNarrow(narrow, text, sizeof narrow);
        fprintf(stderr, "%s\n", narrow);
    };
    // A death test matches its pattern against the child's stderr. The sink is added inside the
    // statement, so only the child gets it and this process logs as before.
    EXPECT_DEATH(
        {
            LogSinkAdd(toStderr);
            GrMaterialGetPassStages(shader, 0, counts, out, &flags, &last);
        },
        "Dereferenced id object of type 7 is null");
    EXPECT_DEATH(GrMaterialGetPassStages(shader, 0, counts, out, &flags, &last), "Assertion: ptr");
}

// Lets two devices claim different objects of one material and checks that each gets destroy
// records for just its own, and not before the last handle is closed.
TEST_F(GrMaterialDdiTest, DroppingTheLastReferenceTellsEveryDeviceThatBuiltIt) {
    GrFake::ScopedDevice other;
    const u8 code[4] = {1, 1, 1, 1};
    // These handles bypass Keep because the test closes them itself, and the order of closing is
    // what it examines.
    HGrMaterialProgram ps = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, code, 0, nullptr);
    HGrMaterialProgram vs = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, 4, code, 0, nullptr);
    HGrTexture t = Texture(750);
    const u32 counts[1] = {1};
    const u32 blends[1] = {0};
    HGrMaterial m = GrMaterialCreateProgram(1, &ps, &vs, counts, &t, nullptr, nullptr, nullptr, blends, 0, 0);
    // The same arguments as for m, so both handles share one shader and one collage; the ids read
    // from m stand for both.
    HGrMaterial shared = GrMaterialCreateProgram(1, &ps, &vs, counts, &t, nullptr, nullptr, nullptr, blends, 0, 0);
    const GrMaterialInfo info = Info(m);
    const u32 psId = static_cast<CIGrIdObject*>(HandleLookup(ps, GR_MATERIAL_PROGRAM_KEY))->m_id;
    const u32 vsId = static_cast<CIGrIdObject*>(HandleLookup(vs, GR_MATERIAL_PROGRAM_KEY))->m_id;
    // The first device built the shader, collage and programs; the second only the shader.
    for (auto [type, id] : {std::pair<u32, u32>{GR_ID_MATERIAL, info.shaderId}, {GR_ID_COLLAGE, info.collageId},
                            {GR_ID_PIXEL_PROGRAM, psId}, {GR_ID_VERTEX_PROGRAM, vsId}})
        DdiIdTrack(m_device.Id(), type, id);
    DdiIdTrack(other.Id(), GR_ID_MATERIAL, info.shaderId);
    // Both queues are emptied after the setup, so what Destroys finds later comes from closing the
    // handles.
    GrFake::DeviceClearQueues(m_device.Get());
    GrFake::DeviceClearQueues(other.Get());
    // The programs' own handles go first. The materials still refer to both programs, so nothing
    // is destroyed yet.
    HandleClose(ps);
    HandleClose(vs);
    HandleClose(m);
    EXPECT_TRUE(Destroys(m_device.Get()).empty());  // the other handle still holds it all
    HandleClose(shared);
    const auto first = Destroys(m_device.Get());
    const std::vector<std::pair<u32, u32>> expected = {{GR_ID_COLLAGE, info.collageId},
                                                       {GR_ID_MATERIAL, info.shaderId},
                                                       {GR_ID_PIXEL_PROGRAM, psId},
                                                       {GR_ID_VERTEX_PROGRAM, vsId}};
    using Set = std::multiset<std::pair<u32, u32>>;
    // The order of the destroy records is left open, while a multiset still notices one that was
    // sent twice.
    EXPECT_EQ(Set(first.begin(), first.end()), Set(expected.begin(), expected.end()));
    EXPECT_EQ(Destroys(other.Get()), (std::vector<std::pair<u32, u32>>{{GR_ID_MATERIAL, info.shaderId}}));
}

}  // namespace

namespace {

// Checks that the level passed in selects a mask from the file's header, and that the mask's bits
// select which textures are marked as used.
TEST_F(GrMaterialDdiTest, TextureUseFollowsTheFilesLevelMasks) {
    CbMaterialHeader h;
    h.textureCount = 2;
    // Bit n of a mask stands for the material's texture n. Level 1 has mask 0x2, so only the
    // second texture counts, whose id is 9, and the expected word is 1 << 9.
    const u32 masks[4] = {0x0, 0x2, 0x1, 0x3};
    std::memcpy(h.levelMasks, masks, sizeof masks);
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(h)});
    // Both ids are below 32, so their bits fall in the same word of the touch record, the one at
    // index 3.
    const HGrTexture t[2] = {Texture(5), Texture(9)};
    HGrMaterial m = Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), 2, t, 0, nullptr, 0));
    struct Case {
        u32 level;
        u32 word;
    };
    // Level 7 lies beyond the four masks set here and is expected to answer like level 3.
    for (const Case& c : {Case{0, 0}, Case{1, 1u << 9}, Case{2, 1u << 5}, Case{3, (1u << 5) | (1u << 9)},
                          Case{7, (1u << 5) | (1u << 9)}}) {
        // Queue and pending touches are both cleared each time round; bits left from an earlier
        // level would otherwise mix into the next word.
        GrFake::DeviceClearQueues(m_device.Get());
        GrIdClearTouches(m_device.Id());
        GrMaterialNoteTextureUse(GrMaterialFromHandle(m), m_device.Id(), c.level, 0);
        // Touches are only gathered until this call, which puts them into queue 1 as a record.
        GrIdFlushTouches(m_device.Id());
        const std::vector<u32> words = GrFake::DeviceQueueWords(m_device.Get(), 1);
        // An empty queue is accepted only for a level whose mask names no texture, so a missing
        // record for another level still fails.
        if (words.empty()) {  // nothing touched yet on the device
            EXPECT_EQ(c.word, 0u);
            continue;
        }
        ASSERT_GE(words.size(), 4u) << c.level;
        EXPECT_EQ(words[1], (u32)GR_CMD_TOUCH_TEXTURES);
        EXPECT_EQ(words[3], c.word) << c.level;
    }
}

}  // namespace

namespace {

// Until the stage compiler is built, layer materials are drawn with the fallback stages.
TEST_F(GrMaterialDdiTest, LayerPassesFallBackWithoutACompiler) {
    HGrMaterial m = OneLayer(760, 3);
    GrMaterialFake::Uninstall();
    const PassStages p = ReadPass(Info(m).shaderId, 0);
    // The compiler goes back in before the first check. A failed ASSERT leaves the test at once,
    // and later tests would then run without it.
    GrMaterialFake::Install();
    EXPECT_EQ(p.result, 0u);
    ASSERT_EQ(p.stages.size(), 2u);
    EXPECT_TRUE(SameStage(p.stages[0], GR_STAGE_FALLBACK[0]));
    EXPECT_TRUE(SameStage(p.stages[1], GR_STAGE_FALLBACK[1]));
    // The same shader now gets its real stages, so the fallback handed out earlier was not kept as
    // the material's result.
    EXPECT_EQ(ReadPass(Info(m).shaderId, 0).result, 1u);
}

}  // namespace
