// The agent views' sounds, seeded: impacts (their files by kind and target, the crowd layer from
// the 16th impact of a window on, the window emptied after 12 s, the target chosen evenly),
// footstep keys, armour rustle by sound quality, the flight heard at 0.9 of the way, and the
// impact kinds of item types.
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Services/Random.h"
#include "Kx/AgentView/AvSound.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"

namespace AvSoundTests {

namespace {

using namespace AvTest;

// One captured sound call. The fixture's two play fakes append these to s_played in call order
// instead of making a noise, and the tests then drive the real AvSound functions and read the list
// back. A call through soundPlayAt has neither volume nor script values, so it is stored with 0
// and an empty map.
struct Played {
    std::u16string name;
    u32 flags;
    f32 at[3];
    f32 volume;
    std::map<u32, i32> values;
};
std::vector<Played> s_played;
// Read by the fake at each call, not copied at set-up, so a test can change the quality between
// two sounds.
u32 s_quality = 0;

// Sounds reach the fakes by name, so a file id must become the same path string before the two can
// be compared.
std::u16string Path(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return path;
}

class AvSounds : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        // The views go down first so that AvInitialize below starts them again with the sound
        // procs in place.
        AvShutdown();
        m_procs.soundInit = AvSoundInit;
        m_procs.soundShutdown = AvSoundShutdown;
        m_procs.soundGetQuality = [] { return s_quality; };
        m_procs.soundPlayAt = [](const char16_t* name, const f32* at, bool important) {
            // soundPlayAt has no flags argument; these two values are the fixture's own mark for
            // important or not. Scripted calls keep the flags they were given.
            s_played.push_back({name, important ? 0x2041u : 0x41u, {at[0], at[1], at[2]}, 0, {}});
        };
        m_procs.soundPlayScripted = [](const char16_t* name, u32 flags, const f32* at, f32 volume, u32 count,
                                       const u32* keys, const i32* values) {
            Played p{name, flags, {at[0], at[1], at[2]}, volume, {}};
            // Keyed storage makes the comparisons independent of the order in which the values
            // were passed.
            for (u32 i = 0; i < count; ++i)
                p.values[keys[i]] = values[i];
            s_played.push_back(p);
        };
        AvSetModuleProcs(&m_procs);
        AvInitialize();
        // Start-up and earlier tests share this static list, so it is emptied last, after
        // AvInitialize.
        s_played.clear();
        s_quality = 0;
        // A fixed seed repeats the same draws each run, so the count ranges below cannot fail by
        // chance now and then.
        RandomSeed(17, 29);
    }
    static u32 CountOf(u32 fileId) {
        u32 n = 0;
        for (const Played& p : s_played)
            n += p.name == Path(fileId);
        return n;
    }
    static constexpr f32 AT[3] = {10, 20, 30};
};

TEST_F(AvSounds, ImpactFilesByKindAndTarget) {
    // The targets are a bit mask. Each case sets a single bit, which leaves nothing to the random
    // choice and makes the file certain.
    struct Case {
        u32 kind, targets, file;
    } cases[] = {{1, 0x8, 79828}, {7, 0x200, 79085}, {4, 0x10, 175272}, {8, 0x1, 111858}, {14, 0x4, 111860},
                 {0, 0x1, 78959}, {0, 0x100, 175221}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        s_played.clear();
        AvSoundImpact(nullptr, c.kind, c.targets, AT, 0.5f, true, false, true);
        ASSERT_EQ(s_played.size(), 1u);
        EXPECT_EQ(s_played[0].name, Path(c.file));
        EXPECT_EQ(s_played[0].flags, 0x2001u);
        EXPECT_EQ(s_played[0].volume, 0.5f);
        EXPECT_EQ(s_played[0].values, (std::map<u32, i32>{{0xD2064289, 1}}));
    }
    // Script flag B; a kind past the table and no target are refused.
    s_played.clear();
    TestSupport::LogLines log;
    AvSoundImpact(nullptr, 6, 0x1, AT, 1, false, true, false);
    EXPECT_EQ(s_played.size(), 1u);
    // The second of the three flags alone gives this key, where the first and third together gave
    // 0xD2064289 above.
    EXPECT_EQ(s_played[0].values, (std::map<u32, i32>{{0xD204D98E, 1}}));
    AvSoundImpact(nullptr, 15, 0x1, AT, 1, false, false, false);
    AvSoundImpact(nullptr, 1, 0, AT, 1, false, false, false);
    // Still the one sound of kind 6: a refused impact logs a line and plays nothing.
    EXPECT_EQ(s_played.size(), 1u);
    EXPECT_EQ(log.Count("no impact sound"), 2u);
}

TEST_F(AvSounds, TheTargetIsChosenEvenly) {
    for (u32 i = 0; i < 3000; ++i)
        AvSoundImpact(nullptr, 1, 0x1 | 0x4 | 0x40, AT, 1, false, false, false);
    for (u32 file : {79815u, 79822u, 79839u}) {
        SCOPED_TRACE(file);
        // 3000 impacts over three targets give about 1000 each. The standard deviation is near 26,
        // so 150 either way is wide for an even choice yet catches a skewed one.
        EXPECT_GT(CountOf(file), 850u);
        EXPECT_LT(CountOf(file), 1150u);
    }
}

TEST_F(AvSounds, CrowdsJoinFromTheSixteenthImpact) {
    // Kind 2 has a crowd: none in the first 15 of a window.
    for (u32 i = 0; i < 15; ++i)
        AvSoundImpact(nullptr, 2, 0x1, AT, 1, false, false, false);
    EXPECT_EQ(CountOf(78952), 0u);
    // From the 16th on, one in six.
    for (u32 i = 0; i < 600; ++i)
        AvSoundImpact(nullptr, 2, 0x1, AT, 1, false, false, false);
    // 600 / 6 = 100 expected, with a standard deviation near 9.
    EXPECT_GT(CountOf(78952), 65u);
    EXPECT_LT(CountOf(78952), 135u);
    for (const Played& p : s_played) {
        if (p.name == Path(78952)) {
            // 0x41 is what the soundPlayAt fake records for an unimportant sound, so the crowd
            // takes that way and not the scripted one of the impact itself.
            EXPECT_EQ(p.flags, 0x41u);
        }
    }
    // 12 s later the window starts again.
    Frame(12.5f);
    // Only the list is emptied here; the impact window is the module's own and depends on the
    // frame above. Had it survived, these 15 would all count as past the 16th.
    s_played.clear();
    for (u32 i = 0; i < 15; ++i)
        AvSoundImpact(nullptr, 2, 0x1, AT, 1, false, false, false);
    EXPECT_EQ(CountOf(78952), 0u);
    // Kind 1 has none, however many.
    for (u32 i = 0; i < 100; ++i)
        AvSoundImpact(nullptr, 1, 0x1, AT, 1, false, false, false);
    // The list was not cleared in between: 15 of kind 2 and 100 of kind 1, one sound each and no
    // crowd.
    EXPECT_EQ(s_played.size(), 115u);
}

TEST_F(AvSounds, FootstepKeys) {
    struct Case {
        u32 terrain, profession, foot, key;
    } cases[] = {
        {1, 1, 0, 0xD5197425},
        {1, 1, 1, 0xD5197425 + 0x8A},
        {2, 3, 1, 0x3634EAA8 - 0x187},
        {3, 0, 0, 0x9F2F07C6 + 0x211},  // profession 0 is 2
        {12, 10, 1, 0x3634EAA8 + 0xCF0},
        {8, 7, 0, 0x36EB9990 - 0x16BB},
        {1, 11, 0, 0x3634EAA8},  // past the professions: the next class's first column
        {12, 11, 0, 0},
        {13, 1, 0, 0},
        {0, 1, 0, 0},
        {1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.terrain << " " << c.profession << " " << c.foot);
        // Key 0 means no footstep: terrains 0 and 13 and foot 2 get it, while terrains 1 and 12 at
        // the ends still have keys.
        EXPECT_EQ(AvSoundFootstepKey(c.terrain, c.profession, c.foot), c.key);
    }
}

TEST_F(AvSounds, FlightHeardNearItsTarget) {
    const f32 start[3] = {0, 0, 0}, target[3] = {1000, 500, -100};
    AvSoundProjectileFlight(1.0f, start, target, false);
    AvSoundProjectileFlight(0.25f, start, target, true);
    ASSERT_EQ(s_played.size(), 2u);
    EXPECT_EQ(s_played[0].name, Path(301114));
    EXPECT_EQ(s_played[0].flags, 0x1u);
    EXPECT_EQ(s_played[1].flags, 0x2001u);
    // With the start at the origin the point is simply 0.9 × target: 900, 450, -90.
    EXPECT_FLOAT_EQ(s_played[0].at[0], 900);
    EXPECT_FLOAT_EQ(s_played[0].at[1], 450);
    EXPECT_FLOAT_EQ(s_played[0].at[2], -90);
    EXPECT_EQ(s_played[0].volume, 0.0f);
    // The first argument sets this value: 1.0 gives 780 and 0.25 gives 100. Reading with at()
    // fails the test if the key is missing, where [] would supply a 0.
    EXPECT_EQ(s_played[0].values.at(0xF604410C), 780);
    EXPECT_EQ(s_played[1].values.at(0xF604410C), 100);
}

TEST_F(AvSounds, RustleSwingAndKinds) {
    // Quality 1 plays only important rustles; the first flag of the order wins.
    s_quality = 1;
    AvSoundArmorRustle(0, 0x40 | 0x2, AT, false);
    EXPECT_TRUE(s_played.empty());
    AvSoundArmorRustle(0, 0x40 | 0x2, AT, true);
    s_quality = 2;
    AvSoundArmorRustle(1, 0x40, AT, false);
    AvSoundArmorRustle(1, 0x1, AT, false);
    // Three calls came after the empty check but two sounds are due, so one of those calls is
    // silent by design.
    ASSERT_EQ(s_played.size(), 2u);
    EXPECT_EQ(s_played[0].name, Path(230040));
    EXPECT_EQ(s_played[1].name, Path(230062));

    s_played.clear();
    AvSoundSwing(AT, 5, 0x90, 7, false);
    ASSERT_EQ(s_played.size(), 1u);
    EXPECT_EQ(s_played[0].name, Path(276806));
    // The 5 goes out under one key and the 7 under two. The whole map is compared, so an extra key
    // would fail too.
    EXPECT_EQ(s_played[0].values, (std::map<u32, i32>{{0x590BA63D, 5}, {0x590BC47E, 7}, {0x590BC668, 7}}));

    // Pairs of item type and expected impact kind. Types 7 and 13 share kind 10, and even 99 gets
    // a kind, 3, rather than a refusal.
    const u32 kinds[][2] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {13, 10}, {8, 14}, {11, 11}, {2, 3}, {99, 3}};
    for (const auto& k : kinds)
        EXPECT_EQ(AvSoundKindForItemType(k[0]), k[1]) << k[0];
}

}  // namespace

}  // namespace AvSoundTests
