// Skeleton expansion: rotations, sequences, events and sound effects, refusals, and the
// combination with animation files in a test archive.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlSkel.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/TestArchive.h"

namespace MdlSkelTests {

using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

// Normalizing four independent normal samples gives a direction with no preferred axis, so the
// round trip below covers all rotations evenly. A draw shorter than 1e-3 is repeated, which keeps
// the division at the end away from zero.
std::array<float, 4> RandomQuat(std::mt19937& rng) {
    std::normal_distribution<float> d;
    std::array<float, 4> q;
    float len = 0;
    do {
        for (float& c : q)
            c = d(rng);
        len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    } while (len < 1e-3f);
    for (float& c : q)
        c /= len;
    return q;
}

// The rotation angle between two unit quaternions, from their chord (well conditioned near 0).
double AngleBetween(const float* a, const float* b) {
    // q and -q are the same rotation, so b is negated when the dot product is negative. For unit
    // quaternions the chord is 2*sin(angle/4), hence the 4*asin(chord/2). Identity against a
    // quarter turn about z, (0, 0, 0.7071, 0.7071): the squared chord is 0.5858, half the chord is
    // 0.3827, its arcsine is 22.5 degrees, and four times that is 90. The min keeps rounding from
    // pushing the argument of asin above 1.
    double dot = 0, chord = 0;
    for (u32 i = 0; i < 4; ++i)
        dot += (double)a[i] * b[i];
    for (u32 i = 0; i < 4; ++i) {
        double d = (double)a[i] - (dot < 0 ? -1.0 : 1.0) * b[i];
        chord += d * d;
    }
    return 4 * std::asin(std::min(1.0, std::sqrt(chord) / 2));
}

// Expanded skeleton of a packed one, through the chunk expander (no combination).
bool ExpandSkel(const MpSkeleton& s, TArray<u8>* out, MdlSkeletonResult* result = nullptr) {
    MpBytes packed = MpPackSkeleton(s);
    // Callers that don't need the result pass null, and the expander then writes into this local.
    // The file id 0x123 in the path is the one that shows up in log messages, as in "Model
    // (0x000123)".
    MdlSkeletonResult local;
    HRiff none = RiffCreate(2);
    bool ok = MdlExpandSkeleton(packed.data(), packed.data() + packed.size(), out, TestArchive::Path(0x123).c_str(), none,
                                result ? result : &local);
    RiffClose(none);
    return ok;
}

// Offsets of the expanded sections (no action points or visibility tracks).
struct SkelView {
    // Points into the array handed to View, so a view is usable only while that array lives and is
    // not resized.
    const u8* base;
    u32 events, sequences, sounds;
    u32 eventCount, sequenceCount, soundCount;
};
SkelView View(const TArray<u8>& out) {
    const u8* h = out.Ptr();
    SkelView v{h, 0, 0, 0, LoadLe16(h + 60), LoadLe32(h + 24), LoadLe32(h + 64)};
    // The sections have variable length, so their offsets are found by walking: an 88-byte header,
    // 16 bytes for each entry counted at 20, then a 16-byte head per animation.
    u32 at = 88 + 16 * LoadLe32(h + 20);
    u32 anims = LoadLe32(h + 44);
    at += 16 * anims;
    for (u32 i = 0; i < anims; ++i) {
        // An animation body starts with three 16-bit key counts. Position and scale keys take 16
        // bytes (a time and three floats), rotation keys 20 (a time and four floats). The two
        // position keys of BaseSkeleton give 6 + 32 = 38 bytes, so its events start at 88 + 16 +
        // 38 = 142.
        u32 p = LoadLe16(h + at), r = LoadLe16(h + at + 2), s = LoadLe16(h + at + 4);
        at += 6 + 16 * (p + s) + 20 * r;
    }
    v.events = at;
    // An event takes 5 bytes, but the section is split: all 32-bit times first, then all one-byte
    // values.
    at += 5 * v.eventCount;
    v.sequences = at;
    at += 23 * v.sequenceCount;
    v.sounds = at;
    return v;
}

// Has no sequences on purpose. The expander refuses such a skeleton, so a test has to add at least
// one before it can expect success.
MpSkeleton BaseSkeleton() {
    MpSkeleton s;
    s.modelSignature = 0xAAAA;
    s.visSignature = 0xBBBB;
    MpAnimation a;
    a.head = {1, 2, 3, 4};
    a.posTimes = {0, 50};
    a.positions = {1, 2, 3, 4, 5, 6};
    s.animations = {a};
    return s;
}

}  // namespace

TEST(MdlSkel, RotationsRoundTripOnOneHemisphere) {
    // The fixed seed repeats the same rotations from run to run, so a failing index can be
    // reproduced.
    std::mt19937 rng(7);
    for (u32 i = 0; i < 20000; ++i) {
        std::array<float, 4> q = RandomQuat(rng);
        u16 words[3];
        MpPackRotation(q.data(), words);
        float back[4];
        MdlRotationFromAngles(words, back);
        ASSERT_LE(AngleBetween(q.data(), back), 2e-4) << i;
    }
    // Through the expansion: key times decode, the first w >= 0 and neighbours face each other.
    MpSkeleton s = BaseSkeleton();
    MpAnimation& a = s.animations[0];
    for (u32 k = 0; k < 200; ++k) {
        // The times reach 199 * 199 * 37 = 1,465,237, well past 16 bits, and the gaps between them
        // grow, so neither a narrow time nor a constant step would pass.
        a.rotTimes.push_back(k * k * 37);
        a.rotations.push_back(RandomQuat(rng));
    }
    // A negative w on the first key makes the expander flip it. The stored key should be near (0,
    // 0, -0.6, 0.8), which is the same rotation and so still passes the angle check.
    a.rotations[0] = {0, 0, 0.6f, -0.8f};
    s.sequences = {{.id = 1}};
    TArray<u8> out;
    ASSERT_TRUE(ExpandSkel(s, &out));
    const u8* anim = out.Ptr() + 88 + 16;
    ASSERT_EQ(LoadLe16(anim + 2), 200u);
    // Skips the three counts (6 bytes) and the two 16-byte position keys. The rotation track holds
    // its 200 times first and its quaternions after them.
    const u8* times = anim + 6 + 2 * 16;
    for (u32 k = 0; k < 200; ++k)
        EXPECT_EQ(LoadLe32(times + 4 * k), k * k * 37);
    const u8* rot = times + 4 * 200;
    float prev[4];
    for (u32 k = 0; k < 200; ++k) {
        float q[4];
        for (u32 c = 0; c < 4; ++c)
            q[c] = std::bit_cast<float>(LoadLe32(rot + 16 * k + 4 * c));
        EXPECT_LE(AngleBetween(q, a.rotations[k].data()), 2e-4);
        // Only the first key has its sign fixed by w. A later key is compared with the stored key
        // before it, since a non-negative dot product is what keeps interpolation between
        // neighbours on the short way round.
        if (k == 0)
            EXPECT_GE(q[3], 0.0f);
        else
            EXPECT_GE(q[0] * prev[0] + q[1] * prev[1] + q[2] * prev[2] + q[3] * prev[3], 0.0f);
        memcpy(prev, q, sizeof q);
    }
}

TEST(MdlSkel, SequencesEventsAndSoundEffects) {
    MpSkeleton s = BaseSkeleton();
    s.eventTimes = {10, 20, 30};
    s.eventValues = {1, 2, 3};
    // Event ranges are half open, and the last one, 3 to 3, is empty. The two sequences of id 20
    // are its variants 0 and 1, at indexes 1 and 2; sound effects name their sequence by that id
    // and variant.
    s.sequences = {{.id = 10, .words = {1, 2, 3, 4}, .firstEvent = 0, .endEvent = 2},
                   {.id = 20, .words = {5, 6, 7, 8}, .firstEvent = 2, .endEvent = 3},
                   {.id = 20, .words = {9, 9, 9, 9}, .firstEvent = 3, .endEvent = 3}};
    // Given out of order so that the sort shows. The variant 0 effects of id 20 (first words -4
    // and 3) go to index 1, the variant 1 effect to index 2.
    s.sounds = {{.first = 7, .sequenceId = 20, .variant = 1, .byteValue = 0xEE, .value = 1.5f, .a = 1, .b = 2, .c = 3},
                {.first = (u32)-4, .sequenceId = 20, .variant = 0},
                {.first = 99, .sequenceId = MDL_SOUND_ID_ANY_SEQUENCE},
                {.first = 5, .sequenceId = 10, .variant = 1},  // one sequence of id 10: dropped
                {.first = 3, .sequenceId = 20, .variant = 0}};
    s.soundRecords = MpBytes(24, 0x66);
    LogCapture log;
    TArray<u8> out;
    ASSERT_TRUE(ExpandSkel(s, &out));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Model (0x000123): Sound effect missing sequence 10:1"});
    SkelView v = View(out);
    ASSERT_EQ(v.sequenceCount, 3u);
    ASSERT_EQ(v.eventCount, 3u);
    const u8* seq = v.base + v.sequences;
    EXPECT_EQ(seq[0], 0);
    EXPECT_EQ(LoadLe32(seq + 1), 10u);
    EXPECT_EQ(LoadLe32(seq + 5), 1u);
    EXPECT_EQ(LoadLe32(seq + 9), 2u);
    // The end of the event range is stored in a single byte here, which is why the number of
    // events is limited.
    EXPECT_EQ(seq[14], 2);
    EXPECT_EQ(LoadLe32(seq + 15), 4u);  // packed offset 18
    EXPECT_EQ(LoadLe32(seq + 19), 3u);  // packed offset 14
    EXPECT_EQ(LoadLe32(v.base + v.events + 8), 30u);
    // The values follow three 4-byte times, so the third one is at 12 + 2.
    EXPECT_EQ(v.base[v.events + 12 + 2], 3);
    // Retained effects by sequence index, then first word (signed); the 0x10000 one last.
    ASSERT_EQ(v.soundCount, 4u);
    EXPECT_EQ(LoadLe32(v.base + 68), 2u);
    // The sound section starts with one 32-bit sequence index per retained effect. The 18-byte
    // records follow in the same order, here after 4 * 4 = 16 bytes.
    const u8* idx = v.base + v.sounds;
    EXPECT_EQ(LoadLe32(idx + 0), 1u);
    EXPECT_EQ(LoadLe32(idx + 4), 1u);
    EXPECT_EQ(LoadLe32(idx + 8), 2u);
    EXPECT_EQ(LoadLe32(idx + 12), 0x10000u);
    const u8* rec = idx + 16;
    // Compared as unsigned, -4 would be 4,294,967,292 and sort after 3.
    EXPECT_EQ((i32)LoadLe32(rec), -4);
    EXPECT_EQ(LoadLe32(rec + 18), 3u);
    EXPECT_EQ(LoadLe32(rec + 36), 7u);
    EXPECT_EQ(LoadLe32(rec + 40), 0xEEu);
    EXPECT_EQ(std::bit_cast<float>(LoadLe32(rec + 44)), 1.5f);
    EXPECT_EQ(LoadLe16(rec + 52), 3u);
    EXPECT_EQ(LoadLe32(rec + 54), 0u);  // no sequence: first word 0
    // Four indexes (16 bytes), four records (4 * 18 = 72) and the 24 bytes of soundRecords end the
    // skeleton, with nothing after them.
    EXPECT_EQ(out.Count(), v.sounds + 16 + 72 + 24);
}

TEST(MdlSkel, MalformedSkeletonsFail) {
    // Puts hand-made bytes in a section and sets its flag. With flag 0 and no bytes it is the
    // plain skeleton, the control case that has to expand.
    auto withRaw = [](u32 flag, MpBytes bytes) {
        MpSkeleton s = BaseSkeleton();
        s.sequences = {{.id = 1}};
        s.flags |= flag;
        s.raw[flag] = std::move(bytes);
        return s;
    };
    // A 32-bit count followed by that many zeroed heads, so the bytes present agree with the count
    // and a refusal comes from the count itself.
    auto entries = [](u32 n, u32 headBytes) {
        MpBytes b;
        MpPutU32(&b, n);
        b.resize(4 + (size_t)n * headBytes, 0);
        return b;
    };
    struct {
        const char* what;
        MpSkeleton s;
        bool ok;
    } cases[] = {
        {"one sequence", withRaw(0, {}), true},
        {"byte-counted section of 255", withRaw(MDL_SKEL_FLAG_FLOAT_TRACKS, entries(255, 8)), true},
        {"byte-counted section of 256", withRaw(MDL_SKEL_FLAG_FLOAT_TRACKS, entries(256, 8)), false},
        {"cloud scales of 256", withRaw(MDL_SKEL_FLAG_CLOUD_SCALES, entries(256, 8)), false},
        {"empty 0x4000 section", withRaw(MDL_SKEL_FLAG_RECORDS, entries(0, 16)), false},
        {"visibility track of 65,536 keys", withRaw(MDL_SKEL_FLAG_VIS_TRACKS, [] {
             // 65,536 is one more than a 16-bit key count can hold.
             MpBytes b;
             for (u32 w : {1u, 0u, 65536u, 0u})
                 MpPutU32(&b, w);
             b.resize(b.size() + 4 * 65536);
             return b;
         }()), false},
    };
    for (auto& c : cases) {
        TArray<u8> out;
        EXPECT_EQ(ExpandSkel(c.s, &out), c.ok) << c.what;
    }
    MpSkeleton s = BaseSkeleton();
    TArray<u8> out;
    EXPECT_FALSE(ExpandSkel(s, &out));  // no sequences
    s.sequences = {{.id = 0}};
    EXPECT_FALSE(ExpandSkel(s, &out));
    s.sequences = {{.id = 3, .firstEvent = 0, .endEvent = 1}};  // an event past the section
    EXPECT_FALSE(ExpandSkel(s, &out));
    // The range 0 to 1 is now valid, so this refusal is due to 256 events being one too many for a
    // byte. With 255 the same skeleton expands.
    s.eventTimes.assign(256, 1);
    s.eventValues.assign(256, 1);
    EXPECT_FALSE(ExpandSkel(s, &out));
    s.eventTimes.resize(255);
    s.eventValues.resize(255);
    // The success case starts from an empty array, whatever the refused calls left in it.
    out.Clear();
    EXPECT_TRUE(ExpandSkel(s, &out));
    s.animations[0].posTimes = {10, 5};  // decreasing key times
    LogCapture quiet;
    EXPECT_FALSE(ExpandSkel(s, &out));
}

// A section's count comes from the file: one its bytes cannot hold fails before anything is
// sized from it (a count of 2^32-1 once asked for 16 GiB of offsets).
TEST(MdlSkel, SectionCountPastTheBytesFails) {
    // Two heads of 12 bytes fill the 24 exactly, and three would need 36. The last case needs
    // 0x80000000 * 8 = 2^34 bytes, which is 0 in 32-bit arithmetic, so the size has to be computed
    // in 64 bits to be refused.
    const u8 bytes[24] = {};
    struct {
        u32 count, headBytes;
        bool ok;
    } cases[] = {{2, 12, true}, {3, 12, false}, {0xFFFFFFFFu, 12, false}, {0x80000000u, 8, false}};
    for (auto& c : cases) {
        CMdlReader in(bytes, bytes + sizeof bytes);
        MdlSection section;
        EXPECT_EQ(MdlReadSection(in, c.count, c.headBytes, [](const u8*) { return 0ull; }, &section), c.ok)
            << c.count;
        // A refused section reports no entries, so a caller that loops over its count touches
        // nothing.
        EXPECT_EQ(section.count, c.ok ? c.count : 0u);
    }
}

namespace {

// Packs, stores and expands an animation file (streams 0 and 2) in the archive.
void PutAnimFile(TestArchive& archive, u32 fileId, const MpSkeleton& skel, const std::vector<std::u16string>& list) {
    MpModel m;
    m.hasSkeleton = true;
    m.skeleton = skel;
    if (!list.empty())
        m.chunks[MODEL_CHUNK_ANIM_FILES] = MpPackNameList(list);
    MpBytes packed = MpPackModel(m);
    archive.Put(fileId, std::string(packed.begin(), packed.end()));
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on and then fails
    // in its later checks too.
    ASSERT_TRUE(MdlBloat(fileId, (u32)packed.size(), packed.data(), nullptr));
}

std::u16string PathOf(u32 fileId) {
    return TestArchive::Path(fileId);
}

}  // namespace

TEST(MdlSkel, CombinesAnimationFiles) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const u32 model = 0x500, file1 = 0x501, file2 = 0x502, file3 = 0x503, file4 = 0x504;
    MpSkeleton base = BaseSkeleton();

    // File 1: shares id 20 with the model, alone has id 30 (two variants); lists the model and
    // file 2 back (a cycle).
    MpSkeleton s1 = base;
    // Time 100 belongs only to this file's id 20, which loses to the model's, so that event must
    // not appear in the merged skeleton.
    s1.eventTimes = {100, 200, 300};
    s1.eventValues = {11, 12, 13};
    s1.sequences = {{.id = 20, .words = {7, 7, 7, 7}, .firstEvent = 0, .endEvent = 1},
                    {.id = 30, .words = {1}, .firstEvent = 1, .endEvent = 3},
                    {.id = 30, .words = {2}, .firstEvent = 3, .endEvent = 3}};
    PutAnimFile(archive, file1, s1, {PathOf(model), PathOf(file2)});
    // File 2: id 40 with one event.
    MpSkeleton s2 = base;
    s2.eventTimes = {555};
    s2.eventValues = {55};
    s2.sequences = {{.id = 40, .firstEvent = 0, .endEvent = 1}};
    PutAnimFile(archive, file2, s2, {PathOf(file1)});
    // File 3: another vis signature. File 4: another animation count.
    MpSkeleton s3 = s2;
    s3.visSignature = 1;
    PutAnimFile(archive, file3, s3, {});
    MpSkeleton s4 = s2;
    s4.animations.push_back(s4.animations[0]);
    PutAnimFile(archive, file4, s4, {});

    MpModel m;
    m.hasSkeleton = true;
    m.skeleton = base;
    m.skeleton.eventTimes = {1, 2};
    m.skeleton.eventValues = {1, 2};
    // Word 8 here against 7 in file 1 shows whose sequence of id 20 was kept.
    m.skeleton.sequences = {{.id = 10, .firstEvent = 0, .endEvent = 1}, {.id = 20, .words = {8}, .firstEvent = 1, .endEvent = 2}};
    // Id 30 exists only in file 1, so the first effect can resolve only after the merge. Id 40 has
    // a single variant, so the second is dropped and logged.
    m.skeleton.sounds = {{.first = 1, .sequenceId = 30, .variant = 1}, {.first = 2, .sequenceId = 40, .variant = 1}};
    m.chunks[MODEL_CHUNK_ANIM_FILES] =
        MpPackNameList({PathOf(file1), PathOf(file3), PathOf(file4), u"anims\\disk.mdl", PathOf(file1)});
    MpBytes packed = MpPackModel(m);
    // Opened only after the animation files are stored, which keeps messages from their own
    // expansion out of the expected list.
    LogCapture log;
    // Files that cannot be combined are logged and skipped; the model's expansion still succeeds.
    EXPECT_TRUE(MdlBloat(model, (u32)packed.size(), packed.data(), nullptr));
    std::vector<std::string> msgs = log.Take();
    // Messages come in list order, with the reason before the file's name. The sound effect is
    // last because effects are resolved against the merged sequences. The second mention of file 1
    // adds no message.
    std::vector<std::string> expectedMsgs = {
        "MdlBloat: Vis signatures differ",        "failed to combine skeleton 0x000503",
        "MdlBloat: Animation counts differ",      "failed to combine skeleton 0x000504",
        "failed to combine skeleton anims\\disk.mdl", "Model (0x000500): Sound effect missing sequence 40:1",
    };
    EXPECT_EQ(msgs, expectedMsgs);

    std::string bytes = archive.Get(model, 2);
    HRiff riff = RiffOpen(0, (u32)bytes.size(), bytes.data());
    ASSERT_NE(riff, nullptr);
    u32 n;
    const u8* list = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_COMBINED_ANIM_FILES, &n);
    ASSERT_NE(list, nullptr);
    // A 32-bit count, then two names of three 16-bit units: 4 + 2 * 6 = 16 bytes. The second name
    // therefore starts at 10.
    ASSERT_EQ(n, 4u + 2 * 3 * 2);
    EXPECT_EQ(LoadLe32(list), 2u);  // file 1, then file 2 found through file 1
    EXPECT_EQ(LoadLe16(list + 4), PathOf(file1)[0]);
    EXPECT_EQ(LoadLe16(list + 10), PathOf(file2)[0]);
    RiffChunkUnlockRead(riff, MODEL_CHUNK_COMBINED_ANIM_FILES);

    const u8* skel = (const u8*)RiffChunkLockRead(riff, MODEL_CHUNK_SKELETON, &n);
    ASSERT_NE(skel, nullptr);
    // The copy lets the chunk be unlocked and the container closed before the view reads the
    // skeleton.
    TArray<u8> copy;
    copy.Add(skel, n);
    RiffChunkUnlockRead(riff, MODEL_CHUNK_SKELETON);
    RiffClose(riff);
    SkelView v = View(copy);
    // Merged: 10 (model), 20 (model's), 30 and 30 (file 1), 40 (file 2).
    ASSERT_EQ(v.sequenceCount, 5u);
    // Event ranges are moved to the merged numbering. File 1's range 1 to 3 becomes 2 to 4: its
    // event 0 was dropped, and the model's two events come first. Its empty range 3 to 3 becomes 4
    // to 4, and file 2's 0 to 1 becomes 4 to 5. The first byte tells the source: 0 for the model,
    // then 1 and 2 in the order of the combined file list.
    struct {
        u8 skel;
        u32 id, word;
        u8 first, end;
    } expected[] = {{0, 10, 0, 0, 1}, {0, 20, 8, 1, 2}, {1, 30, 1, 2, 4}, {1, 30, 2, 4, 4}, {2, 40, 0, 4, 5}};
    for (u32 i = 0; i < 5; ++i) {
        const u8* seq = v.base + v.sequences + 23 * i;
        EXPECT_EQ(seq[0], expected[i].skel) << i;
        EXPECT_EQ(LoadLe32(seq + 1), expected[i].id) << i;
        EXPECT_EQ(LoadLe32(seq + 5), expected[i].word) << i;
        EXPECT_EQ(seq[13], expected[i].first) << i;
        EXPECT_EQ(seq[14], expected[i].end) << i;
    }
    // Events renumbered: model's 1, 2, then file 1's 200, 300, then file 2's 555.
    ASSERT_EQ(v.eventCount, 5u);
    u32 times[] = {1, 2, 200, 300, 555};
    u8 values[] = {1, 2, 12, 13, 55};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(LoadLe32(v.base + v.events + 4 * i), times[i]);
        EXPECT_EQ(v.base[v.events + 20 + i], values[i]);
    }
    // The effect of id 30 variant 1 resolves against the merged sequences.
    ASSERT_EQ(v.soundCount, 1u);
    // Index 3 is the second sequence of id 30, its variant 1.
    EXPECT_EQ(LoadLe32(v.base + v.sounds), 3u);
}

}  // namespace MdlSkelTests
