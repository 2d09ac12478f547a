// Animation sequences on the test clock (ticks handed to the advance one frame at a time):
// keeping or restarting a sequence, crossfades and the seam fade of loops, loop offsets, play
// once, explicit blends, fallbacks, overlays sorted by bone, children following their parent,
// and the sound events that a sequence fires as it passes them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlSeq.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlSeqTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

constexpr u32 KEY_HAND = 0x1111;

struct Seq {
    u32 id;
    i32 start, end;
    u32 loopOffset;
};
// Sorted by id. Lengths: 10,000; exactly 20,000; 20,001; a loop offset of 3,000; a loop of no
// length; 10,000 with sound events.
const Seq SEQUENCES[] = {
    {1, 0, 10000, 0},           {2, 20000, 40000, 0},       {3, 50000, 70001, 0},
    {4, 100000, 110000, 3000},  {5, 120000, 125000, 5000},  {6, 130000, 140000, 0},
};

// Sound events of sequence 6, ticks from its start (two at 1,000).
const i32 SOUND_TICKS[] = {1000, 1000, 3000, 9500};

MpModel SeqModel() {
    MpModel m = Prop();
    m.skeleton.sequences.clear();
    for (const Seq& s : SEQUENCES)
        m.skeleton.sequences.push_back({.id = s.id, .words = {(u32)s.start, (u32)s.end, 0, s.loopOffset}});
    // Sequence 6 (index 5) sounds; the path byte names the event.
    for (u32 i = 0; i < 4; ++i)
        m.skeleton.sounds.push_back({.first = (u32)SOUND_TICKS[i], .sequenceId = 6, .byteValue = (u8)i});
    m.chunks[MODEL_CHUNK_PACKED_SOUND_NAMES] = MpPackNameList({u"a.wav", u"b.wav", u"c.wav", u"d.wav"});
    // Deformers of sequence 3: bones 3, 1 and 2 (counted from 1).
    m.skeleton.flags |= MDL_SKEL_FLAG_RECORDS;
    MpBytes rec;
    MpPutU32(&rec, 1);
    for (u32 w : {0u, 3u, 0u, 3u, 3u, 1u, 2u})
        MpPutU32(&rec, w);
    m.skeleton.raw[MDL_SKEL_FLAG_RECORDS] = rec;
    // Action points: a plain key and the key whose children keep their sequence.
    m.skeleton.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    m.skeleton.actionPointCount = 2;
    for (u32 k : {KEY_HAND, MODEL_LINK_KEY_KEEP_SEQUENCE}) {
        MpPutU32(&m.skeleton.actionPoints, k);
        for (u32 i = 0; i < 5; ++i)
            MpPutF32(&m.skeleton.actionPoints, 0.0f);
    }
    return m;
}

std::vector<std::u16string> s_sounds;
const ModelSoundProcs RECORDER{
    [](const char16_t* name, u32, const float*, float) -> void* {
        s_sounds.push_back(name);
        return nullptr;
    },
    nullptr,
    nullptr,
    nullptr,
};

class MdlSeq : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(0xC01, Str(MpPackModel(SeqModel())));
        s_sounds.clear();
        ModelSetSoundProcs(&RECORDER);
        const float at[3] = {0, 0, 0};
        m_h = ModelCreateDefault(ArchivePath(0xC01).c_str(), at);
        m = ModelFromHandle(m_h);
        ASSERT_TRUE(ModelIsLoaded(m_h));
        ASSERT_EQ(m->m_skel->m_seqCount, 6u);
        for (u32 i = 0; i < 6; ++i) {
            ASSERT_EQ(m->m_skel->m_sequences[i].start, SEQUENCES[i].start);
            ASSERT_EQ(m->m_skel->m_sequences[i].loopOffset, SEQUENCES[i].loopOffset);
        }
    }
    void TearDown() override {
        HandleCloseSafe(m_h);
        ModelSetSoundProcs(nullptr);
        ModelSeqClearFallbacks();
        ModelFlushCache();
        EXPECT_EQ(ModelInstanceCount(), 0);
    }
    const ModelSequence* Rec(u32 id) const { return ModelSeqFind(m, id); }
    // The primary at a tick with no blend running.
    void Put(u32 id, i32 tick, u32 flags = 0) {
        m->m_seq = {flags, tick, Rec(id)};
        m->m_blendTime = m->m_blendElapsed = 0;
        m->m_flags &= ~MODEL_INST_EXPLICIT_BLEND;
    }
    float Step(i32 dt) { return ModelAdvanceSequences(m, dt); }
    bool TakeDirty() {
        const bool dirty = (m->m_flags & MODEL_INST_DIRTY) != 0;
        m->m_flags &= ~MODEL_INST_DIRTY;
        return dirty;
    }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
    HModel m_h = nullptr;
    CModel* m = nullptr;
};

}  // namespace

// Flag 0x10 keeps a sequence that already plays; without it the sequence restarts and fades in
// from its own pose.
TEST_F(MdlSeq, KeepFlagKeepsTheTickAndARestartCrossfades) {
    EXPECT_EQ(m->m_seq.seq, Rec(1));
    ModelSeqPlay(m_h, 6, 0);
    EXPECT_EQ(m->m_seq.tick, 130000);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(1)) << "the old pose fades out";
    EXPECT_EQ(m->m_blendTime, 20000);
    Step(25000);  // the crossfade ends; 155,000 wraps to 135,000
    EXPECT_EQ(m->m_blendTime, 0);
    EXPECT_EQ(m->m_seq.tick, 135000);
    ModelSeqPlay(m_h, 6, MODEL_SEQ_KEEP);
    EXPECT_EQ(m->m_seq.tick, 135000);
    EXPECT_EQ(m->m_seq.flags, MODEL_SEQ_KEEP);
    EXPECT_EQ(m->m_blendTime, 0);
    ModelSeqPlay(m_h, 6, 0);
    EXPECT_EQ(m->m_seq.tick, 130000);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(6));
    EXPECT_EQ(m->m_seqBlend.tick, 135000);
    EXPECT_EQ(m->m_blendTime, 20000);
    ModelSeqPlay(m_h, 1, MODEL_SEQ_CUT | MODEL_SEQ_AT_END);
    EXPECT_EQ(m->m_seq.tick, 10000);
    EXPECT_EQ(m->m_blendTime, 0) << "a cut has no crossfade";
}

// While the old pose still weighs half or more, a new sequence does not start another
// crossfade; once it weighs less, it does.
TEST_F(MdlSeq, ACrossfadeRestartsOnlyOnceTheOldPoseWeighsLessThanHalf) {
    ModelSeqPlay(m_h, 6, 0);
    EXPECT_FLOAT_EQ(Step(8000), 0.6f);
    ModelSeqPlay(m_h, 2, 0);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(1)) << "the first fade goes on";
    EXPECT_EQ(m->m_blendElapsed, 8000);
    EXPECT_FLOAT_EQ(Step(4000), 0.4f);
    ModelSeqPlay(m_h, 4, 0);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(2));
    EXPECT_EQ(m->m_seqBlend.tick, 24000);
    EXPECT_EQ(m->m_blendElapsed, 0);
    EXPECT_FLOAT_EQ(Step(5000), 0.75f);
}

// The seam of a loop: the even mix of its ends, fading out over 10,000 ticks on either side,
// for loops longer than 20,000 ticks only; the blend source sits at the other end.
TEST_F(MdlSeq, LoopsLongerThan20000TicksFadeAcrossTheirSeam) {
    const struct {
        u32 id;
        i32 tick;
        float w;
        i32 blendTick;
    } cases[] = {
        {2, 20000, 0.0f, 0},       {2, 39000, 0.0f, 0},       {3, 50000, 0.5f, 70001},
        {3, 55000, 0.25f, 70001},  {3, 66001, 0.3f, 50000},   {3, 60000, 0.0f, 0},
        {1, 0, 0.0f, 0},
    };
    for (const auto& c : cases) {
        Put(c.id, c.tick);
        m->m_seqBlend = {};
        EXPECT_FLOAT_EQ(Step(0), c.w) << c.id << " at " << c.tick;
        if (c.w != 0.0f) {
            EXPECT_EQ(m->m_seqBlend.seq, Rec(c.id));
            EXPECT_EQ(m->m_seqBlend.tick, c.blendTick);
            EXPECT_EQ(m->m_blendRatio, 0.0f);
        }
    }
    Put(3, 50000, MODEL_SEQ_ONCE);
    EXPECT_EQ(Step(0), 0.0f) << "a sequence played once has no seam";
}

// Wrapping goes to start + loop offset; a loop of no length (end at or before the loop start)
// plays once and holds its end instead of dividing by zero.
TEST_F(MdlSeq, LoopOffsetsWrapToTheLoopStartAndEmptyLoopsHold) {
    Put(4, 109000);
    Step(2500);
    EXPECT_EQ(m->m_seq.tick, 104500);
    Step(-5000);  // before the start: wraps back from the end, 10,500 mod 7,000 before it
    EXPECT_EQ(m->m_seq.tick, 106500);
    Put(5, 124000);
    EXPECT_TRUE((Step(3000), TakeDirty()));
    EXPECT_EQ(m->m_seq.tick, 125000);
    EXPECT_FALSE((Step(3000), TakeDirty()));
    EXPECT_EQ(m->m_seq.tick, 125000);
}

// A sequence played once reports a change in the frame that lands on its end, and none after.
TEST_F(MdlSeq, PlayOnceReportsItsEndOnce) {
    Put(1, 0, MODEL_SEQ_ONCE);
    TakeDirty();
    EXPECT_TRUE((Step(4000), TakeDirty()));
    EXPECT_TRUE((Step(6000), TakeDirty()));
    EXPECT_EQ(m->m_seq.tick, 10000);
    EXPECT_FALSE((Step(1000), TakeDirty()));
    EXPECT_EQ(m->m_seq.tick, 10000);
    Put(1, 500, MODEL_SEQ_FROZEN);
    EXPECT_TRUE((Step(1000), TakeDirty()));
    EXPECT_EQ(m->m_seq.tick, 500) << "frozen";
}

// An explicit blend ramps in and out; a second one while it runs is ignored.
TEST_F(MdlSeq, ASecondBlendIsIgnoredWhileOneRuns) {
    Put(1, 0);
    ModelSeqBlend(m_h, 2, 0.05f, 1.0f, 0.2f, 0.2f, 0.5f);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(3));
    EXPECT_EQ(m->m_seqBlend.tick, 55000);
    ModelSeqBlend(m_h, 3, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(3));
    EXPECT_FLOAT_EQ(Step(10000), 0.25f);  // half way up the ramp
    EXPECT_FLOAT_EQ(Step(40000), 0.5f);
    EXPECT_FLOAT_EQ(Step(45000), 0.125f);  // 5,000 ticks before the end
    EXPECT_EQ(Step(5000), 0.0f);
    EXPECT_FALSE(m->m_flags & MODEL_INST_EXPLICIT_BLEND);
    ModelSeqBlend(m_h, 3, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m->m_seqBlend.seq, Rec(4)) << "after the end a new blend starts";
}

// A missing id takes its fallback, one hop only, else the first sequence.
TEST_F(MdlSeq, FallbacksTakeOneHop) {
    const u32 pairs[] = {7, 6, 8, 9, 9, 4, 10, ~0u};
    ModelSeqSetFallbacks(4, pairs);
    const struct {
        u32 id, plays;
    } cases[] = {{7, 6}, {8, 1}, {10, 1}, {11, 1}, {4, 4}};
    for (const auto& c : cases) {
        ModelSeqPlay(m_h, c.id, MODEL_SEQ_CUT);
        EXPECT_EQ(m->m_seq.seq->id, c.plays) << c.id;
    }
}

// Overlay entries, one per deformer bone, sorted by bone; adding again restarts them; a
// sequence without deformers is logged.
TEST_F(MdlSeq, OverlaysAreSortedByBone) {
    m->m_skel->m_boneCount = 3;  // the prop has one bone; the deformers name three
    ModelSeqAddOverlay(m_h, 3, 1.5f, 0);
    ASSERT_EQ(m->m_overlays.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(m->m_overlays[i].bone, i);
        EXPECT_EQ(m->m_overlays[i].weight, 1.0f);
        EXPECT_EQ(m->m_overlays[i].state.tick, 50000);
    }
    ModelSeqSetOverlayPosition(m_h, 3, 0.5f);
    EXPECT_EQ(m->m_overlays[1].state.tick, 60000);
    Step(100);
    EXPECT_EQ(m->m_overlays[2].state.tick, 60100);
    ModelSeqAddOverlay(m_h, 3, 0.5f, 0);
    EXPECT_EQ(m->m_overlays.size(), 3u);
    EXPECT_EQ(m->m_overlays[0].state.tick, 50000);
    LogCapture log;
    ModelSeqAddOverlay(m_h, 2, 1.0f, 0);
    EXPECT_TRUE(log.Has("model 0x000c01 has no deformers for sequence 0x2:0"));
    ModelSeqRemoveOverlay(m_h, 3);
    EXPECT_TRUE(m->m_overlays.empty());
    m->m_skel->m_boneCount = 1;
}

// An overlay's weight changes on every entry of its sequence, kept within 0..1, and leaves
// their ticks and other sequences' entries alone.
TEST_F(MdlSeq, AnOverlaysWeightFollowsItsSetter) {
    m->m_skel->m_boneCount = 3;
    ModelSeqAddOverlay(m_h, 3, 1.0f, 0);
    ASSERT_EQ(m->m_overlays.size(), 3u);
    Step(100);
    for (const auto& [weight, kept] : {std::pair{0.25f, 0.25f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}}) {
        ModelSeqSetOverlayWeight(m_h, 3, weight);
        for (const ModelSeqOverlay& o : m->m_overlays) {
            EXPECT_EQ(o.weight, kept) << weight;
            EXPECT_EQ(o.state.tick, 50100);
        }
    }
    ModelSeqSetOverlayWeight(m_h, 2, 0.5f);  // a sequence without entries changes nothing
    EXPECT_EQ(m->m_overlays[0].weight, 0.0f);
    ModelSeqRemoveOverlay(m_h, 3);
    m->m_skel->m_boneCount = 1;
}

// Linked children play their parent's sequence; at key 36543 they keep one already playing.
TEST_F(MdlSeq, ChildrenFollowTheirParent) {
    const float at[3] = {0, 0, 0};
    HModel hand = ModelCreateDefault(ArchivePath(0xC01).c_str(), at);
    HModel kept = ModelCreateDefault(ArchivePath(0xC01).c_str(), at);
    ModelLink(m_h, KEY_HAND, hand, 0);
    ModelLink(m_h, MODEL_LINK_KEY_KEEP_SEQUENCE, kept, 0);
    CModel* h = ModelFromHandle(hand);
    CModel* k = ModelFromHandle(kept);
    ModelSeqPlay(m_h, 6, 0);
    EXPECT_EQ(h->m_seq.seq, Rec(6));
    EXPECT_EQ(k->m_seq.seq, Rec(6));
    ModelAdvanceSequences(h, 2000);
    ModelAdvanceSequences(k, 2000);
    ModelSeqPlay(m_h, 6, 0);
    EXPECT_EQ(h->m_seq.tick, 130000) << "restarted";
    EXPECT_EQ(k->m_seq.tick, 132000) << "kept";
    EXPECT_EQ(k->m_seq.flags, MODEL_SEQ_KEEP | MODEL_SEQ_CUT) << "the link's flags and the key's";
    HandleClose(hand);
    HandleClose(kept);
}

// Sound events fire for ticks from the old tick up to, not including, the new one; a wrap fires
// the end of the loop and then its start.
TEST_F(MdlSeq, SoundEventsFireOverTheTicksPassed) {
    Put(6, 130000);
    Step(3000);  // [0, 3000): both events at 1,000; the one at 3,000 waits
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{u"a.wav", u"b.wav"}));
    s_sounds.clear();
    Step(1);
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{u"c.wav"}));
    s_sounds.clear();
    Put(6, 139000);
    Step(2500);  // [9000, 10000), then [0, 1500)
    EXPECT_EQ(m->m_seq.tick, 131500);
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{u"d.wav", u"a.wav", u"b.wav"}));
    EXPECT_EQ(m->m_playingSounds.size(), 6u);
    s_sounds.clear();
    Put(6, 139000);
    Step(1000);  // exactly the end: nothing of the loop's start yet
    EXPECT_EQ(s_sounds, (std::vector<std::u16string>{u"d.wav"}));
}

}  // namespace MdlSeqTests
