// The expansion's entry over a test archive: the streams written, failed chunks, the small
// chunks and the two-call form of user-interface models.
#include <gtest/gtest.h>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace MdlBloatTests {

using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

// The chunks of a saved container, by id ("<none>" for a container that will not open).
std::map<u32, std::string> Chunks(const std::string& bytes) {
    // Ids 3000 to 4019 are probed one by one and each chunk found is copied out, so the map stays
    // usable after the container is closed.
    std::map<u32, std::string> out;
    HRiff riff = RiffOpen(0, (u32)bytes.size(), bytes.data());
    if (!riff)
        return {{0, "<none>"}};
    for (u32 id = 3000; id < 4020; ++id) {
        u32 n;
        const void* p = RiffChunkLockRead(riff, id, &n);
        // A chunk that gives no pointer is left out of the map, which is why the tests check
        // absence with count(). Using operator[] on a missing id would insert an empty string
        // instead.
        if (p) {
            out[id] = std::string((const char*)p, n);
            RiffChunkUnlockRead(riff, id);
        }
    }
    RiffClose(riff);
    return out;
}

std::string Str(const MpBytes& b) {
    return std::string(b.begin(), b.end());
}

// Lays out the words first, then `extra` bytes of `fill`. Words({2, 2}, 32) is 40 bytes: 8 of
// words and 32 of 0x11.
MpBytes Words(std::initializer_list<u32> words, size_t extra = 0, u8 fill = 0x11) {
    return MpWords(words, extra, fill);
}

// The smallest model with something in nearly every packed chunk. Only the type differs between
// callers: 2 for a plain model, 5 for one that carries user-interface images.
MpModel SmallModel(u32 type) {
    MpModel m;
    m.type = type;
    m.hasGeometry = true;
    // This value and the skeleton's 0x20 below come back as the second and third words of chunk
    // 4012 in the collision container.
    m.geometry.classFlags = 0x1000;
    m.geometry.geosets.push_back(MdlTest::StripGeoset(2, 1, false));
    m.hasSkeleton = true;
    MpSkeleton& s = m.skeleton;
    s.classFlags = 0x20;
    std::array<u8, 16> cyl{};
    cyl[4] = 0x80;
    s.cylinders = {cyl};
    s.sequences = {{.id = 5}, {.id = 9}};
    MpAnimation a;
    a.rotTimes = {0, 100};
    // Both keys have unit length: for the second, 0.36 + 0.64 = 1.
    a.rotations = {{0, 0, 0, 1}, {0, 0.6f, 0, 0.8f}};
    s.animations = {a};
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpBytes{1, 0, 0, 0, 'a', 0, 0, 0};
    m.chunks[MODEL_CHUNK_PACKED_SOUND_NAMES] = MpBytes{1, 0, 0, 0, 'b', 0, 0, 0};
    // Only the leading word, with no names after it, so the expanded list has no bytes.
    m.chunks[MODEL_CHUNK_PACKED_GEOMETRY_NAMES] = MpBytes{1, 0, 0, 0};
    m.chunks[MODEL_CHUNK_PACKED_AUX] = MpBytes{1, 0, 0, 0, 7, 7};
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_RECORDS] = Words({2, 2}, 32);
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_SOLIDS] = Words({1, 1, 4, 2}, 32 + 5);  // 5 bytes after it dropped
    return m;
}

}  // namespace

TEST(MdlBloat, WritesBothContainers) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    MpBytes packed = MpPackModel(SmallModel(2));
    ASSERT_TRUE(MdlBloat(0x123, (u32)packed.size(), packed.data(), nullptr));
    // Stream 2 holds the expanded model and stream 11 the collision data; both come from the one
    // call.
    auto expanded = Chunks(archive.Get(0x123, 2));
    auto collision = Chunks(archive.Get(0x123, 11));
    ASSERT_TRUE(expanded.count(4000) && expanded.count(4001));
    EXPECT_EQ(LoadLe32(expanded[4000].data()), 38u);
    // The leading word of the packed names is dropped: 8 bytes in, 4 out. The explicit length
    // matters, because a plain literal would end at the first zero.
    EXPECT_EQ(expanded[4005], std::string("a\0\0\0", 4));
    EXPECT_EQ(expanded[4006], std::string("b\0\0\0", 4));
    EXPECT_EQ(expanded.count(4013), 0u);  // an empty list is an empty chunk
    // Unlike the name lists, this chunk keeps its leading word and passes through unchanged.
    EXPECT_EQ(expanded[4009], std::string("\1\0\0\0\7\7", 6));
    EXPECT_EQ(expanded.count(4008), 0u);
    EXPECT_EQ(collision[4012], Str(Words({1, 0x1000, 0x20})));
    EXPECT_EQ(collision[4004], Str(Words({2, 2}, 32)));
    EXPECT_EQ(collision[4007].substr(0, 8), Str(Words({1, 1})));
    // The packed chunk has 16 + 37 = 53 bytes, of which 16 + 32 = 48 are kept.
    EXPECT_EQ(collision[4011], Str(Words({1, 1, 4, 2}, 32)));
    // Stream 1 takes a user-interface image, and a type-2 model writes none.
    EXPECT_EQ(archive.Get(0x123, 1), "<missing>");

    // Expanding again rewrites the same bytes.
    std::string first = archive.Get(0x123, 2);
    ASSERT_TRUE(MdlBloat(0x123, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(archive.Get(0x123, 2), first);
}

TEST(MdlBloat, FailedChunksAreReportedAndEmpty) {
    TestArchive archive;
    MpModel m = SmallModel(2);
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpBytes{2, 0, 0, 0, 'a', 0};
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_SOLIDS] = Words({1, 1, 5, 0});  // kind 5
    m.chunks.erase(MODEL_CHUNK_PACKED_COLLISION_RECORDS);
    MpBytes packed = MpPackModel(m);
    LogCapture log;
    // The result is false although both containers are still written, with the failed chunks left
    // out.
    EXPECT_FALSE(MdlBloat(0x123, (u32)packed.size(), packed.data(), nullptr));
    std::vector<std::string> msgs = log.Take();
    // Each failure logs two lines, the chunk and then its checksum, so two bad chunks give at
    // least four.
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(msgs[0], "Model Decomp failed on '0x000123' chunk 3003 size 6 flags 0");
    EXPECT_EQ(msgs[1].rfind("checksum ", 0), 0u);
    EXPECT_EQ(msgs[2], "Model Decomp failed on '0x000123' chunk 3007 size 16 flags 0");
    auto expanded = Chunks(archive.Get(0x123, 2));
    auto collision = Chunks(archive.Get(0x123, 11));
    EXPECT_EQ(expanded.count(4005), 0u);
    // One bad chunk does not stop its neighbours from being expanded.
    EXPECT_TRUE(expanded.count(4000) && expanded.count(4001) && expanded.count(4006));
    EXPECT_EQ(collision.count(4011), 0u);
    EXPECT_EQ(collision.count(4004), 0u);  // no 3002: absent

    // The checksum of a failed chunk.
    u32 h = 0xA20B56F5;
    // The sum is kept to 32 bits. For the first byte, 2, the mask is 2 ^ 8 = 0xA: 0xA20B56F5
    // becomes 0xA20B56FF, and the shift gives 0x4416ADFE. A zero byte still shifts, so the length
    // counts too.
    for (u8 c : MpBytes{2, 0, 0, 0, 'a', 0})
        h = (h ^ c ^ ((u32)c << 2)) << 1;
    char text[32];
    snprintf(text, sizeof text, "checksum %x", h);
    EXPECT_EQ(msgs[1], text);

    // A 3002 with count 0 gives version 2 and count 0.
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_RECORDS] = Words({2, 0});
    packed = MpPackModel(m);
    // The result is not checked, since the model still carries the two bad chunks from above.
    MdlBloat(0x124, (u32)packed.size(), packed.data(), nullptr);
    EXPECT_EQ(Chunks(archive.Get(0x124, 11))[4004], Str(Words({2, 0})));
}

TEST(MdlBloat, EmptyAndForeignFiles) {
    TestArchive archive;
    // No geometry or skeleton: both containers are still written.
    MpModel empty;
    MpBytes packed = MpPackModel(empty);
    EXPECT_TRUE(MdlBloat(0x200, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_NE(archive.Get(0x200, 2), "<missing>");
    // With neither geometry nor skeleton, both flag words are zero.
    EXPECT_EQ(Chunks(archive.Get(0x200, 11))[4012], Str(Words({1, 0, 0})));
    // Chunks of 4 bytes or less expand to nothing.
    empty.chunks[MODEL_CHUNK_PACKED_GEOMETRY] = MpBytes{1, 2, 3, 4};
    empty.chunks[MODEL_CHUNK_PACKED_SKELETON] = MpBytes{1};
    packed = MpPackModel(empty);
    EXPECT_TRUE(MdlBloat(0x201, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(Chunks(archive.Get(0x201, 2)).count(4000), 0u);
    // Another container type: nothing written, success.
    empty.type = 3;
    packed = MpPackModel(empty);
    EXPECT_TRUE(MdlBloat(0x202, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(archive.Get(0x202, 2), "<missing>");
    // Bytes that are no container at all are treated like a foreign type: success, with nothing
    // written.
    MpBytes junk(40, 0x77);
    EXPECT_TRUE(MdlBloat(0x203, (u32)junk.size(), junk.data(), nullptr));
    EXPECT_EQ(archive.Get(0x203, 2), "<missing>");
}

// No TestArchive is alive here, so the output streams cannot be opened. That is logged but does
// not count as a failed expansion.
TEST(MdlBloat, NoArchiveIsLoggedSuccess) {
    MpBytes packed = MpPackModel(SmallModel(2));
    LogCapture log;
    EXPECT_TRUE(MdlBloat(0x123, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_TRUE(log.Has("MdlBloat: stream 2 of file 0x123 will not open"));
}

TEST(MdlBloat, UserInterfaceImagesOnTheSecondCall) {
    TestArchive archive;
    MpModel m = SmallModel(5);
    // The two images differ in length and fill, so a swap of their streams would show.
    MpBytes image = Words({1, 0, 1, 16}, 20, 0x42);
    MpBytes image2 = Words({1, 0, 1, 16}, 9, 0x43);
    m.chunks[MODEL_CHUNK_UI_IMAGE] = image;
    m.chunks[MODEL_CHUNK_UI_IMAGE_2] = image2;
    MpBytes packed = MpPackModel(m);

    MdlBloatState* state = nullptr;
    {
        // The state keeps its own copy: the caller's bytes may go between the calls.
        MpBytes transient = packed;
        EXPECT_TRUE(MdlBloat(0x300, (u32)transient.size(), transient.data(), &state));
        // Zeroing the bytes before they are freed makes a state that merely pointed at them
        // produce wrong images below.
        transient.assign(transient.size(), 0);
    }
    ASSERT_NE(state, nullptr);
    EXPECT_NE(archive.Get(0x300, 2), "<missing>");
    EXPECT_NE(archive.Get(0x300, 11), "<missing>");
    EXPECT_EQ(archive.Get(0x300, 1), "<missing>");
    // The second call gets no data: it works from the state alone, writes the images to streams 1
    // and 12, and sets the pointer back to null.
    EXPECT_TRUE(MdlBloat(0x300, 0, nullptr, &state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(archive.Get(0x300, 1), Str(image));
    EXPECT_EQ(archive.Get(0x300, 12), Str(image2));

    // Without a state: all at once. A type-2 file with a state ends in one call.
    EXPECT_TRUE(MdlBloat(0x301, (u32)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(archive.Get(0x301, 1), Str(image));
    MpBytes plain = MpPackModel(SmallModel(2));
    EXPECT_TRUE(MdlBloat(0x302, (u32)plain.size(), plain.data(), &state));
    EXPECT_EQ(state, nullptr);

    // The picture loader's copy from stream 0.
    archive.Put(0x303, Str(packed));
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(0x303));
    EXPECT_EQ(archive.Get(0x303, 12), Str(image2));
    archive.Put(0x304, Str(plain));
    // A file without images fails here, as does the next id, under which nothing was stored.
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x304));
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(0x305));
}

TEST(MdlBloat, SampleModelsExpandWhole) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    // Animation files first: combining reads their expanded streams.
    for (u32 id : {0x10u, 0x11u}) {
        MpBytes anim = MpPackModel(MpSampleAnimFile(id == 0x10 ? 0x300 : 0x400));
        archive.Put(id, Str(anim));
        ASSERT_TRUE(MdlBloat(id, (u32)anim.size(), anim.data(), nullptr));
    }
    // The second argument gives this file a signature that does not match the figure's. It expands
    // well by itself and is refused only when combined.
    MpBytes mismatched = MpPackModel(MpSampleAnimFile(0x500, 0xBAD));
    archive.Put(0x12, Str(mismatched));
    ASSERT_TRUE(MdlBloat(0x12, (u32)mismatched.size(), mismatched.data(), nullptr));
    // Started after the animation files are expanded, so that only messages from the four samples
    // are captured.
    LogCapture log;
    struct {
        u32 id;
        MpModel model;
    } samples[] = {{0x40, MpSampleProp()},
                   {0x41, MpSampleFigure({TestArchive::Path(0x10), TestArchive::Path(0x11), TestArchive::Path(0x12)})},
                   {0x42, MpSampleCape()},
                   {0x43, MpSampleUiModel()}};
    for (auto& s : samples) {
        MpBytes packed = MpPackModel(s.model);
        EXPECT_TRUE(MdlBloat(s.id, (u32)packed.size(), packed.data(), nullptr)) << s.id;
    }
    std::vector<std::string> msgs = log.Take();
    // The whole list is compared, so any extra message from any sample fails the test.
    EXPECT_EQ(msgs, (std::vector<std::string>{"MdlBloat: Model signatures differ", "failed to combine skeleton 0x000012"}));
    // The figure names three animation files and one is refused, which leaves 2.
    EXPECT_EQ(LoadLe32(Chunks(archive.Get(0x41, 2))[4008].data()), 2u);
    // The prop's simplified lists were stored.
    const std::string geo = Chunks(archive.Get(0x40, 2))[4000];
    // `geo` is a named copy because this pointer reaches into its buffer. Of the words read from
    // here, the one at 8 must be below the one at 4, as a simplified list is shorter.
    const u8* g = (const u8*)geo.data() + 84;
    EXPECT_LT(LoadLe32(g + 8), LoadLe32(g + 4));
    EXPECT_NE(archive.Get(0x43, 12), "<missing>");
}

}  // namespace MdlBloatTests
