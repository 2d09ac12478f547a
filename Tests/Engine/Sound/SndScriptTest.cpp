// Sound scripts played through the sound system: the machine's instructions, its limits and the
// faults that stop a script, the sounds it plays and their flags, and what game code does to a
// playing script (stop, reset, position, volume, level, values).
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Sound/SndScript.h"
#include "Engine/Sound/SndVolume.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"
#include "Tests/Support/LogLines.h"

namespace SndScriptTests {

namespace {

using TestSupport::SndScriptFixture;

constexpr u32 MARK = 0x6d61726b;  // a global value key the scripts set when they get there
constexpr u32 PLAY_LOOP = 0x10;

// Sets MARK to value.
CbSndScript& Mark(CbSndScript& s, i32 value = 1) {
    return s.Call(SND_OP_SET_VALUE, {(i32)MARK, value});
}

class SndScriptTest : public SndScriptFixture {
protected:
    // Flags of every sound the device was told to play.
    std::vector<u32> PlayedFlags() {
        std::vector<u32> flags;
        for (const std::string& line : m_device.CallsOf("PlaySound flags="))
            flags.push_back((u32)std::stoul(line.substr(16), nullptr, 16));
        return flags;
    }
};

}  // namespace

// Programs that end where the machine's rules say, seen by whether they got to set MARK and
// whether the script sound is still alive after its first run and after 1 ms more.
TEST_F(SndScriptTest, InstructionLimitsWaitsAndFaultsStopTheScript) {
    struct Row {
        const char* what;
        std::function<void(CbSndScript&)> program;
        bool marked;        // MARK set by the end
        bool aliveAtFirst;  // the sound still there after its first run
    };
    const auto drops = [](u32 n) {
        return [n](CbSndScript& s) {
            for (u32 i = 0; i < n; ++i)
                s.Op(SND_OP_DROP);
            Mark(s);
        };
    };
    const Row rows[] = {
        // 499 instructions run: 496 drops and the three of the mark make 499; one more drop
        // leaves the mark's last instruction out.
        {"496 drops", drops(496), true, false},
        {"497 drops", drops(497), false, false},
        {"600 drops", drops(600), false, false},
        {"wait 0", [](CbSndScript& s) { Mark(s.Call(SND_OP_WAIT, {0})); }, false, true},
        {"wait 300001", [](CbSndScript& s) { Mark(s.Call(SND_OP_WAIT, {300001})); }, false, true},
        {"wait 1", [](CbSndScript& s) { Mark(s.Call(SND_OP_WAIT, {1})); }, true, true},
        {"play past the names", [](CbSndScript& s) { Mark(s.Call(SND_OP_PLAY, {0})); }, false, false},
        {"opcode 48", [](CbSndScript& s) { Mark(s.Op(48)); }, false, false},
        {"a cut immediate", [](CbSndScript& s) { Mark(s).Raw({SND_OP_PUSH, 1, 2}); }, true, false},
        {"a cut jump", [](CbSndScript& s) { s.Raw({SND_OP_JMP}); }, false, false},
        {"an empty stack", [](CbSndScript& s) { Mark(s.Op(SND_OP_ADD)); }, false, false},
        {"a checked drop of nothing", [](CbSndScript& s) { Mark(s.Op(SND_OP_DROP_CHECKED)); }, false, false},
        {"an unchecked drop of nothing", [](CbSndScript& s) { Mark(s.Op(SND_OP_DROP)); }, true, false},
        {"variable 32", [](CbSndScript& s) { Mark(s.Load(32)); }, false, false},
        {"variable 31", [](CbSndScript& s) { Mark(s.Load(31)); }, true, false},
        {"pan 1.01", [](CbSndScript& s) { Mark(s.Call(SND_OP_PAN, {101})); }, false, false},
        {"frequency 0.19", [](CbSndScript& s) { Mark(s.Call(SND_OP_FREQUENCY, {19})); }, false, false},
        {"volume key above 0 mB", [](CbSndScript& s) { Mark(s.Call(SND_OP_VOLUME_KEY, {1, 100})); }, false, false},
        {"fade of type 5", [](CbSndScript& s) { Mark(s.Call(SND_OP_FADE_TYPE, {5, 50, 100})); }, false, false},
        {"fade of type -1", [](CbSndScript& s) { Mark(s.Call(SND_OP_FADE_TYPE, {-1, 50, 100})); }, false, false},
        {"fade to 1.01", [](CbSndScript& s) { Mark(s.Call(SND_OP_FADE_TYPE, {2, 101, 100})); }, false, false},
        {"fade to 0.5", [](CbSndScript& s) { Mark(s.Call(SND_OP_FADE_TYPE, {2, 50, 100})); }, true, false},
        {"end", [](CbSndScript& s) { Mark(s.Op(SND_OP_END)); }, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SndSetValue(MARK, 0);
        CbSndScript s;
        r.program(s);
        HSound h = PlayScript(Script(s));
        EXPECT_EQ(SndIsPlaying(h), r.aliveAtFirst);
        Frame(1);
        EXPECT_FALSE(SndIsPlaying(h));
        EXPECT_EQ(SndGetValue(MARK), r.marked ? 1 : 0);
        HandleClose(h);
    }
    // The type fade that was allowed reached its fader.
    Frames(10, 10);
    EXPECT_LT(SndGetTypeAttenuation(2), SndGetTypeAttenuation(1));
}

TEST_F(SndScriptTest, ArithmeticWrapsAndComparesAsSignedWords) {
    struct Row {
        u8 op;
        i32 a, b;  // a pushed first
        i32 result;
    } rows[] = {
        {SND_OP_ADD, 0x7fffffff, 1, (i32)0x80000000},
        {SND_OP_SUB, (i32)0x80000000, 1, 0x7fffffff},
        {SND_OP_LESS, -1, 0, 1},
        {SND_OP_LESS, 0, -1, 0},
        {SND_OP_EQUAL, 5, 5, 1},
        {SND_OP_NOT_EQUAL, 5, 5, 0},
        {SND_OP_NOT_EQUAL, 5, 6, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "op " << (int)r.op << " " << r.a << " " << r.b);
        CbSndScript s;
        s.Push(1234).Push(r.a).Push(r.b).Op(r.op);
        // The result replaced the second entry: one below it stays.
        s.Push((i32)MARK).Op(SND_OP_SET_VALUE);
        s.Push((i32)MARK + 1).Op(SND_OP_SET_VALUE);
        HSound h = PlayScript(Script(s));
        EXPECT_EQ(SndGetValue(MARK), r.result);
        EXPECT_EQ(SndGetValue(MARK + 1), 1234);
        HandleClose(h);
    }
}

TEST_F(SndScriptTest, RandomChoicesStayInTheirRangeAndAvoidTheExcludedValue) {
    // cmd 39 over [lo, hi] = [3, 6] excluding 4, once a run (a 1 ms wait between): MARK counts
    // draws out of range or equal to 4, MARK + 1 the draws.
    CbSndScript s;
    s.Label("loop");
    s.Call(SND_OP_RANDOM_EXCEPT, {6, 3, 4}).Store(0);
    s.Push(4).Op(SND_OP_EQUAL);
    s.Load(0).Push(3).Op(SND_OP_LESS).Op(SND_OP_ADD);
    s.Push(6).Load(0).Op(SND_OP_LESS).Op(SND_OP_ADD);
    s.Push((i32)MARK).Op(SND_OP_GET_VALUE).Op(SND_OP_ADD).Push((i32)MARK).Op(SND_OP_SET_VALUE);
    s.Push((i32)MARK + 1).Op(SND_OP_GET_VALUE).Push(1).Op(SND_OP_ADD).Push((i32)MARK + 1).Op(SND_OP_SET_VALUE);
    s.Call(SND_OP_WAIT, {1}).Jump(SND_OP_JMP, "loop");
    HSound h = PlayScript(Script(s));
    Frames(10000, 1);
    EXPECT_GE(SndGetValue(MARK + 1), 10000);
    EXPECT_EQ(SndGetValue(MARK), 0);
    HandleClose(h);

    // With lo = hi = x the excluded value is all there is.
    CbSndScript same;
    Mark(same.Call(SND_OP_RANDOM_EXCEPT, {9, 9, 9}).Store(0)).Load(0).Push((i32)MARK + 2).Op(SND_OP_SET_VALUE);
    HandleClose(PlayScript(Script(same, "same.snd")));
    EXPECT_EQ(SndGetValue(MARK + 2), 9);

    // cmd 12 over the whole signed range takes both ends' span in 64 bits.
    CbSndScript wide;
    wide.Call(SND_OP_RANDOM, {0x7fffffff, (i32)0x80000000}).Push((i32)MARK + 3).Op(SND_OP_SET_VALUE);
    wide.Call(SND_OP_RANDOM, {7, 7}).Push((i32)MARK + 4).Op(SND_OP_SET_VALUE);
    HandleClose(PlayScript(Script(wide, "wide.snd")));
    EXPECT_EQ(SndGetValue(MARK + 4), 7);
}

TEST_F(SndScriptTest, PlaysItsNamesWithTheFlagsItSetsAndTheCategorysModeOnce) {
    Categories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n3DMode=1\r\n");
    Tone("a.pcm");
    CbSndScript s;
    const i32 a = s.Name(u"a.pcm");
    s.Call(SND_OP_PLAY, {a});                                  // the category's mode 1: positioned
    s.Call(SND_OP_PLAY, {a});                                  // the initial flags again
    s.Call(SND_OP_DURATION, {0}).Call(SND_OP_PLAY, {a});       // looping, with a handle
    s.Call(SND_OP_PAN, {-50}).Call(SND_OP_VOLUME, {50}).Call(SND_OP_PLAY, {a});
    s.Op(SND_OP_WAIT_CHILDREN);
    const std::u16string path = Script(s);
    HSound h = PlayScript(path);
    // The four sounds load on the decode thread and start as each load ends, in any order.
    std::vector<u32> played = PlayedFlags();
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, (std::vector<u32>{0x20040001, 0x20040011, 0x20040181, 0x20040401}));
    EXPECT_EQ(SndGetStat(2), 1u);  // the script waits on its timer
    HandleClose(h);
    EXPECT_EQ(SndGetStat(2), 0u);

    // A script sound without a handle never plays looping sounds.
    m_device.Clear();
    SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
    Settle();
    Frame(0);
    Settle();
    EXPECT_EQ(PlayedFlags(), (std::vector<u32>{0xa0040401, 0xa0040001, 0xa0040001, 0xa0040181}));
}

TEST_F(SndScriptTest, NamesPlayFromTheScriptsFolderAndNeverOutsideIt) {
    Tone("a.pcm");
    for (const char16_t* name : {u"../a.pcm", u"/tmp/a.pcm", u"sub/../../a.pcm", u"c:a.pcm"}) {
        SCOPED_TRACE(testing::Message() << "name " << std::string(name, name + std::char_traits<char16_t>::length(name)));
        CbSndScript s;
        Mark(s.Call(SND_OP_PLAY, {s.Name(name)}));
        TestSupport::LogLines log;
        m_device.Clear();
        SndSetValue(MARK, 0);
        HandleClose(PlayScript(Script(s)));
        EXPECT_EQ(SndGetValue(MARK), 0);
        EXPECT_EQ(m_device.Count("PlaySound"), 0u);
        EXPECT_TRUE(log.Contains("which is not a file beside it"));
    }
    CbSndScript ok;
    Mark(ok.Call(SND_OP_PLAY, {ok.Name(u"a.pcm")}).Op(SND_OP_WAIT_CHILDREN));
    HSound h = PlayScript(Script(ok));
    EXPECT_EQ(m_device.Count("PlaySound"), 1u);
    HandleClose(h);
}

TEST_F(SndScriptTest, WaitForChildrenRunsAgainEvery500Ms) {
    Tone("short.pcm", 44100 / 10);  // 100 ms
    CbSndScript s;
    s.Call(SND_OP_PLAY, {s.Name(u"short.pcm")});
    Mark(s.Op(SND_OP_WAIT_CHILDREN));
    HSound h = PlayScript(Script(s));
    EXPECT_EQ(m_device.Count("PlaySound"), 1u);
    // The child ends after 100 ms; the script looks again at 500 ms.
    Frames(49, 10);
    EXPECT_EQ(SndGetValue(MARK), 0);
    EXPECT_TRUE(SndIsPlaying(h));
    Frame(10);
    EXPECT_EQ(SndGetValue(MARK), 1);
    EXPECT_FALSE(SndIsPlaying(h));
    HandleClose(h);
}

TEST_F(SndScriptTest, GameCodeStopsResetsMovesAndSetsValuesOfAPlayingScript) {
    Tone("loop.pcm");
    constexpr u32 OWN = 77;
    CbSndScript s;
    // Counts its starts in MARK, plays a looping, movable child, then copies its own value OWN
    // into MARK + 1 every 10 ms.
    s.Push((i32)MARK).Op(SND_OP_GET_VALUE).Push(1).Op(SND_OP_ADD).Push((i32)MARK).Op(SND_OP_SET_VALUE);
    s.Call(SND_OP_MODE3D, {2}).Call(SND_OP_DURATION, {0}).Call(SND_OP_PLAY, {s.Name(u"loop.pcm")});
    s.Label("copy").Push(OWN).Op(SND_OP_GET_OWN_VALUE).Push((i32)MARK + 1).Op(SND_OP_SET_VALUE);
    s.Call(SND_OP_WAIT, {10}).Jump(SND_OP_JMP, "copy");
    const std::u16string path = Script(s);
    const f32 at[3] = {10, 0, 0};
    HSound h = SndPlay3d(path.c_str(), SND_FLAG_MOVABLE, at, 0.0f);
    Settle();
    Frame(0);
    Settle();
    Frame(0);
    EXPECT_EQ(SndGetValue(MARK), 1);
    EXPECT_EQ(m_device.Count("PlaySound"), 1u);

    SndSetScriptValue(h, OWN, 42);
    Frame(10);
    EXPECT_EQ(SndGetValue(MARK + 1), 42);

    // Moving the script sound moves its children; its volume is theirs.
    const f32 there[3] = {300, 0, 0};
    EXPECT_TRUE(SndSetPosition(h, there));
    EXPECT_EQ(m_device.Count("SetSoundPosition 300,0,0"), 1u);
    const i32 before = SndGetTypeAttenuation(1);
    SndSetVolume(h, 0.5f);
    EXPECT_EQ(m_device.Count("SetSoundVolume " + std::to_string(before + SndVolumeToMillibels(0.5f))), 1u);

    // A device restart starts the script again from its beginning.
    SndReinit();
    Settle();
    Frame(10);
    Settle();
    Frame(0);
    EXPECT_EQ(SndGetValue(MARK), 2);
    EXPECT_TRUE(SndIsPlaying(h));

    // Closing the handle ends the script and its looping child.
    HandleClose(h);
    EXPECT_EQ(SndSoundLiveCount(), 0u);
}

TEST_F(SndScriptTest, StopFadesTheChildrenAndEndsTheScript) {
    Tone("loop.pcm");
    CbSndScript s;
    s.Call(SND_OP_DURATION, {0}).Call(SND_OP_PLAY, {s.Name(u"loop.pcm")}).Op(SND_OP_WAIT_CHILDREN);
    HSound h = PlayScript(Script(s));
    ASSERT_EQ(m_device.Count("PlaySound"), 1u);
    const u32 volumes = m_device.Count("SetSoundVolume");
    SndStop(h, 200);
    EXPECT_FALSE(SndIsPlaying(h));
    EXPECT_EQ(SndSoundLiveCount(), 0u);
    // The fade runs on the decode thread against its own reference to the child's buffer.
    for (int i = 0; i < 2000 && m_device.Count("SetSoundVolume") == volumes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(m_device.Count("SetSoundVolume"), volumes);
    HandleClose(h);
}

}  // namespace SndScriptTests
