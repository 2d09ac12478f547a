// When the dirty locations are written: on the event context's timers, driven by a test clock.
#include <functional>

#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/PrefHooksRecorder.h"
#include "Tests/Support/TestArchive.h"

namespace {

// Work the test hands to the event context: preferences change only on the event thread.
std::vector<std::function<void()>> s_work;

void RunWork(const EvtHeader*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_work);
    for (auto& w : work)
        w();
}

void Create(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_UPDATE, RunWork, 0);
}

class PrefFlushTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrefTest::Reload();
        EvtContextCreate(Create, 0, nullptr, nullptr);
        m_now = TimeGetMsSystem();  // the first tick is due at the creation's reading
        EvtThreadRun(m_now, 1);
    }
    void TearDown() override {
        EvtQuit();
        EvtTest::RunUntilGone(&m_now, 16, 100);
        PrefUnload();
        s_work.clear();
    }
    // Runs the work in the next tick; gives the context clock's reading there.
    u32 Do(std::function<void()> fn) {
        u32 at = 0;
        s_work.push_back([&at, fn] {
            at = TimeGetMs();
            fn();
        });
        Advance(100);
        return at;
    }
    // Advances the clock in 100-ms ticks.
    void Advance(u32 ms) {
        for (u32 t = 0; t < ms; t += 100) {
            m_now += 100;
            EvtThreadRun(m_now, 1);
        }
    }

    EvtTest::Fixture m_evt;
    TestSupport::PrefHooksRecorder m_hooks;
    u32 m_now = 0;
};

}  // namespace

// Changes never postpone the write: ten changes in two seconds, one upload at three.
TEST_F(PrefFlushTest, TenChangesGiveOneUploadThreeSecondsAfterTheFirst) {
    u32 first = 0;
    for (u32 i = 0; i < 10; ++i) {
        const u32 at = Do([i] { PrefSetFlag(i, 1); });
        if (!i)
            first = at;
        Advance(100);
    }
    Advance(3000);
    ASSERT_EQ(m_hooks.uploads.size(), 1u);
    EXPECT_GE(m_hooks.uploads[0].ms - first, 3000u);
    EXPECT_LE(m_hooks.uploads[0].ms - first, 3100u);
    // The upload holds all ten: it is what comes back with the next login.
    PrefResetServerPrefs();
    EXPECT_EQ(PrefGetFlag(0), 0u);
    PrefApplyAccountData((u32)m_hooks.uploads[0].bytes.size(), m_hooks.uploads[0].bytes.data());
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(PrefGetFlag(i), 1u) << i;
    EXPECT_TRUE(m_hooks.charStores.empty());
}

TEST_F(PrefFlushTest, WindowsWaitThirtySecondsUnlessAnotherChangeIsDue) {
    const u32 first = Do([] {
        const PrefWindow w = {PREF_WINDOW_VISIBLE, 10, 20, 30, 40};
        PrefSetWindow(0, &w);
    });
    Advance(29700);
    EXPECT_TRUE(m_hooks.uploads.empty());
    Advance(400);
    ASSERT_EQ(m_hooks.uploads.size(), 1u);
    EXPECT_GE(m_hooks.uploads[0].ms - first, 30000u);

    // A window move, then a boolean 20 s later: its 3 s counted from the move have passed.
    const u32 moved = Do([] {
        const PrefWindow w = {PREF_WINDOW_VISIBLE, 99, 20, 30, 40};
        PrefSetWindow(0, &w);
    });
    Advance(20000);
    EXPECT_EQ(m_hooks.uploads.size(), 1u);
    const u32 flag = Do([] { PrefSetFlag(0, 1); });
    Advance(100);
    ASSERT_EQ(m_hooks.uploads.size(), 2u);
    EXPECT_LE(m_hooks.uploads[1].ms - flag, 100u);
    EXPECT_GE(flag - moved, 20000u);
}

TEST_F(PrefFlushTest, RefusedUploadStaysDirtyAndIsTriedAgain) {
    m_hooks.refuseUploads = true;
    const u32 first = Do([] { PrefSetFlag(0, 1); });
    Advance(3100);
    EXPECT_EQ(m_hooks.refused.size(), 1u);
    m_hooks.refuseUploads = false;
    Advance(3100);
    ASSERT_EQ(m_hooks.uploads.size(), 1u);
    EXPECT_GE(m_hooks.uploads[0].ms - first, 6000u);
    EXPECT_LE(m_hooks.uploads[0].ms - first, 6200u);
    Advance(10000);
    EXPECT_EQ(m_hooks.uploads.size(), 1u);
}

// With no character current the store refuses: the change is kept and goes 3 s later.
TEST_F(PrefFlushTest, RefusedCharacterStoreStaysDirtyAndIsTriedAgain) {
    m_hooks.refuseStores = true;
    const u32 first = Do([] { PrefSetFlag(49, 1); });
    Advance(3100);
    ASSERT_EQ(m_hooks.refusedStores.size(), 1u);
    Advance(3000);
    EXPECT_EQ(m_hooks.refusedStores.size(), 2u);
    m_hooks.refuseStores = false;
    Advance(3100);
    ASSERT_EQ(m_hooks.charStores.size(), 1u);
    EXPECT_GE(m_hooks.charStores[0].ms - first, 9000u);
    EXPECT_LE(m_hooks.charStores[0].ms - first, 9200u);
    EXPECT_EQ(m_hooks.charStores[0].bytes, m_hooks.refusedStores[0].bytes);
    Advance(10000);
    EXPECT_EQ(m_hooks.charStores.size(), 1u);
    EXPECT_TRUE(m_hooks.uploads.empty());
}

TEST_F(PrefFlushTest, CharacterChangesGoToTheCharacterClient) {
    Do([] { PrefSetFlag(49, 1); });
    Advance(3100);
    ASSERT_EQ(m_hooks.charStores.size(), 1u);
    EXPECT_TRUE(m_hooks.uploads.empty());
    EXPECT_EQ(m_hooks.charStores[0].bytes.substr(0, 2), std::string("\x05\x00", 2));
}

// A new key table is an account change, handed to the frame system at once.
TEST_F(PrefFlushTest, KeyTablesAreAccountChanges) {
    u32 keys[PREF_KEYS];
    memcpy(keys, PrefModules().keyDefaults(), sizeof(keys));
    keys[7] = 300;
    Do([&keys] { PrefSetKeys(PREF_KEYS, keys); });
    u32 remap[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    EXPECT_EQ(remap[7], 300u);
    Advance(3100);
    ASSERT_EQ(m_hooks.uploads.size(), 1u);
    PrefResetServerPrefs();
    EXPECT_EQ(PrefGetKeys()[7], PrefModules().keyDefaults()[7]);
    PrefApplyAccountData((u32)m_hooks.uploads[0].bytes.size(), m_hooks.uploads[0].bytes.data());
    EXPECT_EQ(PrefGetKeys()[7], 300u);
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    EXPECT_EQ(remap[7], 300u);
}

// A failed local write keeps the location dirty: the quit flush writes it once it can.
TEST_F(PrefFlushTest, LocalWritesAndAFailedWriteKeepsTheChange) {
    Do([] { PrefSetFlag(PREF_FLAG_WINDOWED, 0); });
    Advance(3100);
    EXPECT_TRUE(EvtTest::Logged(u"Failed to write preferences file to archive."));
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    PrefFlush();
    archive.WaitIdle();
    EXPECT_NE(archive.Get(PREF_LOCAL_FILE_ID), "<missing>");

    // And on the timer, with the archive in place.
    Do([] { PrefSetValue(PREF_VALUE_FLOATER_SCALE, 80); });
    Advance(3100);
    archive.WaitIdle();
    PrefTest::Reload(true);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FLOATER_SCALE), 80u);
}

// The quit flush writes the local preferences at once; their timer has nothing left to do.
TEST_F(PrefFlushTest, QuitFlushWritesAtOnce) {
    TestSupport::TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    Do([] {
        PrefSetFlag(PREF_FLAG_WINDOWED, 0);
        PrefFlush();
    });
    archive.WaitIdle();
    EXPECT_NE(archive.Get(PREF_LOCAL_FILE_ID), "<missing>");
    Advance(3100);  // no timer fires on a clean location
    PrefTest::Reload(true);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
}

namespace {

void PlaybackCreate(const EvtHeader*, const void*) {
    PrefSetFlag(0, 1);
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetFlag(49, 1);
}

}  // namespace

// While a recording is replayed nothing becomes dirty and nothing is written.
TEST(PrefPlaybackTest, PlaybackWritesNothing) {
    EvtTest::Fixture evt;
    TestSupport::PrefHooksRecorder hooks;
    PrefTest::Reload();
    EvtTest::CreateOneFramePlayback(PlaybackCreate);
    u32 now = TimeGetMsSystem();
    EvtTest::RunUntilGone(&now, 16, 50);
    EXPECT_EQ(EvtContextCount(), 0u);
    EXPECT_EQ(PrefGetFlag(0), 1u);  // changed, but not dirty
    PrefFlush();
    EXPECT_TRUE(hooks.uploads.empty());
    EXPECT_TRUE(hooks.charStores.empty());
    EXPECT_FALSE(EvtTest::Logged(u"Failed to write preferences file to archive."));
    PrefUnload();
}
