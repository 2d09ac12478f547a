/*
 * These tests drive the download request layer, the step that classifies and expands received
 * files, and the progress tracker, with no server behind them. Request tests read back the file
 * client's tasks by number: a probe request yields a sequence number, later ones are expected to
 * follow it consecutively, and a priority of ~0u means no such task exists. The expansion tests
 * register their own expanders, and the tracker tests feed hand-made progress records with
 * explicit or manual times. Much of this state is global, so tests put back the clock, expander,
 * callback or table they installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Log.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnBloat.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcInternal.h"

namespace {

// The file client runs without a server here: tasks are made and cancelled, nothing is sent.
class DnApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    // Resuming and leaving batch mode can each send requests that were held back, so both come
    // before the cancel, which then catches the cancelable ones among them. The context stops
    // being the current one before it is destroyed.
    void TearDown() override {
        DnSetSuspended(false);
        DnSetMode(0);
        DnCancelAll();
        DnFreeTracking();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);  // its tasks go with it
    }
    PropContext* m_context = nullptr;
};

// A request that is only collected returns DN_SEQUENCE_NONE, so the batches are counted from
// outside: b and c share before + 1, d gets before + 2, and the closing request for a must
// therefore be before + 3. One task per file would have made it before + 4.
TEST_F(DnApiTest, BatchingSendsOneTaskPerRunOfEqualFlags) {
    u32 a = 0x10, b = 0x11, c = 0x12, d = 0x13;
    u32 before = DnRequestFiles(1, &a, 0);
    ASSERT_NE(DN_SEQUENCE_NONE, before);
    DnSetMode(1);
    EXPECT_EQ(DN_SEQUENCE_NONE, DnRequestFiles(1, &b, 0));
    EXPECT_EQ(DN_SEQUENCE_NONE, DnRequestFiles(1, &c, 0));
    EXPECT_EQ(DN_SEQUENCE_NONE, DnRequestFiles(1, &d, DOWNLOAD_FLAG_HIGH_PRIORITY));  // sends b and c
    DnSetMode(0);  // sends d
    u32 after = DnRequestFiles(1, &a, 0);
    EXPECT_EQ(before + 3, after);
    EXPECT_EQ(1u, FcGetTaskPriority(before + 1));
    EXPECT_EQ(2u, FcGetTaskPriority(before + 2));
}

// In these cases 0x8 alone gives priority 0, 0x8 together with 0x10 gives 2, and neither gives the
// default 1.
TEST_F(DnApiTest, FlagsChoosePriorityAndList) {
    u32 base = 0x20;
    struct Case {
        u32 flags;
        u32 priority;
    };
    const Case cases[] = {{0x10008, 0}, {0x10018, 2}, {0x18 | DOWNLOAD_FLAG_CANCELABLE, 2}, {0x0, 1}, {0x9, 0},
                          {0x4, 1}};
    // Fixes the numbering: case i becomes task probe + 1 + i, which holds only while each request
    // sends exactly one task.
    u32 probe = DnRequestFiles(1, &base, 0);
    for (u32 i = 0; i < std::size(cases); ++i) {
        DnRequestFiles(1, &base, cases[i].flags);
        EXPECT_EQ(cases[i].priority, FcGetTaskPriority(probe + 1 + i)) << cases[i].flags;
    }
    // Cancelling all cancels the tracked ones only.
    DnCancelAll();
    for (u32 i = 0; i < std::size(cases); ++i) {
        bool tracked = cases[i].flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA);
        // A cancelled task reports ~0u, so this checks both ways: tracked tasks are gone and
        // untracked ones are still there.
        EXPECT_EQ(tracked, FcGetTaskPriority(probe + 1 + i) == ~0u) << cases[i].flags;
    }
}

// A held request takes no sequence number until it is sent. That is why the resend after the
// second suspension appears as probe + 2, not under the cancelled number probe + 1.
TEST_F(DnApiTest, SuspendedRequestsAreSentOnResume) {
    u32 base = 0x30;
    u32 probe = DnRequestFiles(1, &base, 0);
    DnSetSuspended(true);
    DnRequestFiles(1, &base, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(~0u, FcGetTaskPriority(probe + 1));  // nothing sent
    DnSetSuspended(false);
    EXPECT_EQ(1u, FcGetTaskPriority(probe + 1));
    // Suspending again cancels it; resuming sends it once more.
    DnSetSuspended(true);
    EXPECT_EQ(~0u, FcGetTaskPriority(probe + 1));
    DnSetSuspended(false);
    EXPECT_EQ(1u, FcGetTaskPriority(probe + 2));
}

// The callback is a plain function without a context argument, so its count has to live outside
// the test and be reset there.
int s_calls = 0;
void Callback() {
    ++s_calls;
}

TEST_F(DnApiTest, CallbackRunsAtOnceWhenNothingIsOutstanding) {
    s_calls = 0;
    u32 bytes;
    DnGetBytes(&bytes);  // no request is left: nothing is outstanding
    ASSERT_FALSE(DnIsOutstanding());
    DnCallWhenDone(Callback, false);
    EXPECT_EQ(1, s_calls);
    u32 base = 0x40;
    DnRequestFiles(1, &base, 0);
    EXPECT_TRUE(DnIsOutstanding());
    DnCallWhenDone(Callback, false);
    DnCallWhenDone(Callback, false);  // held once
    EXPECT_EQ(1, s_calls);
    DnRemoveCallback(Callback);
}

// Builds 13 bytes: the four-character tag, the type byte at offset 4 that decides the kind, and
// eight filler bytes.
std::string Riff(u8 type) {
    return std::string("ffvh") + (char)type + std::string(8, 'r');
}

// The input stays intact as a prefix and one byte is added, so a 13-byte input gives 14 bytes and
// no mismatch.
bool Identity(u32, u32 bytes, const void* data, TArray<u8>* out, void**) {
    out->Set((const u8*)data, bytes);
    out->Add((const u8*)"+", 1);
    return true;
}

// Flips the lowest bit of the first byte, turning 'f' into 'g'. The length stays equal, so only a
// comparison of contents can notice it. The input must not be empty.
bool Changing(u32, u32 bytes, const void* data, TArray<u8>* out, void**) {
    out->Set((const u8*)data, bytes);
    (*out)[0] ^= 1;
    return true;
}

// Reads the queue until it is empty, so a second call counts only what was logged since the first.
u32 CountMismatchLogs(LogQueue* q) {
    u32 n = 0, severity;
    while (const char16_t* text = LogQueueRead(q, &severity))
        n += std::u16string(text).find(u"Bloating mismatch") != std::u16string::npos;
    return n;
}

TEST(DnBloat, KindsAndOutcomes) {
    struct Case {
        std::string data;
        u32 kind;
        bool ok;
        u32 bloatKind;
    };
    const Case cases[] = {
        {"abc", DN_KIND_NONE, true, 0},          {"plain bytes", DN_KIND_NONE, true, 0},
        {"ATEX....", DN_KIND_TEXTURE, true, 0},  {"ATTX....", DN_KIND_TERRAIN_TEXTURE, true, 0},
        {Riff(1), DN_KIND_SERVER_MAP, false, 0}, {Riff(2), DN_KIND_MODEL, true, 0},
        {Riff(3), DN_KIND_MAP, true, 3},         {Riff(4), DN_KIND_INVALID, false, 0},
        {Riff(5), DN_KIND_MODEL_ALT, true, 0},   {Riff(6), DN_KIND_INVALID, false, 0},
        {Riff(7), DN_KIND_INVALID, false, 0},    {Riff(8), DN_KIND_PLAIN_CHUNKS, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, DnClassify((u32)c.data.size(), c.data.data())) << c.data;
        EXPECT_EQ(c.bloatKind, DnBloatKind((u32)c.data.size(), c.data.data())) << c.data;
        TArray<u8> out;
        EXPECT_EQ(c.ok, DnBloat(7, (u32)c.data.size(), c.data.data(), &out, nullptr)) << c.data;
        EXPECT_EQ(0u, out.Count()) << c.data;  // no expander registered: stored as it is
    }
    // An output that starts with the whole input is stored silently; one that changes a byte
    // of it is logged and stored all the same.
    LogQueue* q = LogQueueOpen(0);
    std::string model = Riff(2);
    TArray<u8> out;
    DnBloatRegister(DN_KIND_MODEL, Identity);
    EXPECT_TRUE(DnBloat(9, (u32)model.size(), model.data(), &out, nullptr));
    EXPECT_EQ(model.size() + 1, out.Count());
    EXPECT_EQ(0u, CountMismatchLogs(q));
    DnBloatRegister(DN_KIND_MODEL, Changing);
    EXPECT_TRUE(DnBloat(9, (u32)model.size(), model.data(), &out, nullptr));
    EXPECT_EQ(1u, CountMismatchLogs(q));
    // The registration outlives the test, so the expander is removed again.
    DnBloatRegister(DN_KIND_MODEL, nullptr);
    LogQueueClose(q);
}

u32 s_now = 0;
u32 ManualClock() {
    return s_now;
}

// Fields without a parameter stay zero. The counts come in the order downloaded, skipped,
// expanded, total.
FcProgress Progress(u32 download, u32 skipped, u32 bloat, u32 total, u32 bytes, u32 fileBytes = 0, u32 fileSize = 0) {
    FcProgress p{};
    p.downloadIndex = download;
    p.skippedCount = skipped;
    p.bloatIndex = bloat;
    p.totalFileCount = total;
    p.totalBytes = bytes;
    p.fileBytes = fileBytes;
    p.fileSize = fileSize;
    return p;
}

// The measured average gains weight with the files really downloaded, up to 32. With 16 at 1,000
// bytes, (16,000 + 245,760) / 32 = 8,180 per file, so four files left give 32,720 plus the tail of
// 131,072. In the skipped case 32 - 16 = 16 files count for the average, but all 32 are off the
// remaining count. The tail goes once every file is downloaded, even with expansion still at 30 of
// 40.
TEST(DnTrack, RemainingBytesBlendTowardsTheMeasuredAverage) {
    FcProgress start = Progress(0, 0, 0, 0, 0);
    DnTrackReset(&start, 1000, false, false);
    struct Case {
        FcProgress p;
        u32 remaining;
    };
    const Case cases[] = {
        // Nothing downloaded, 10 to come: 15,360 each plus the tail.
        {Progress(0, 0, 0, 10, 0), 10 * 15360 + 131072},
        // One in progress: its rest counts, the others at the default.
        {Progress(0, 0, 0, 10, 100, 100, 1000), 900 + 9 * 15360 + 131072},
        // 16 of 20 downloaded at 1,000 bytes: (16 x 1,000 + 16 x 15,360) / 32 each.
        {Progress(16, 0, 16, 20, 16000), 4 * ((16 * 1000 + 16 * 15360) / 32) + 131072},
        // 32 downloaded: the average alone.
        {Progress(32, 0, 32, 40, 32000), 8 * 1000 + 131072},
        // Skipped files do not count as downloaded.
        {Progress(32, 16, 32, 40, 16000), 8 * ((16 * 1000 + 16 * 15360) / 32) + 131072},
        // All downloaded: nothing left.
        {Progress(40, 0, 30, 40, 40000), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.remaining, DnTrackRemainingBytes(&c.p)) << c.p.downloadIndex;
}

// Fifty files arrive 20 ms apart. Equal neighbouring values are allowed, a step back is not, and
// the last update must land exactly on DN_TRACK_COMPLETE.
TEST(DnTrack, ValueRisesMonotonicallyToComplete) {
    FcProgress start = Progress(0, 0, 0, 0, 0);
    DnTrackReset(&start, 0, false, false);
    u32 last = 0;
    u32 now = 0;
    for (u32 files = 0; files <= 50; ++files) {
        now += 20;
        FcProgress p = Progress(files, 0, files, 50, files * 10000);
        u32 v = DnTrackUpdateValue(&p, now);
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_EQ(DN_TRACK_COMPLETE, last);
    // While held the value stays.
    DnTrackReset(&start, 0, true, false);
    FcProgress half = Progress(25, 0, 25, 50, 250000);
    EXPECT_EQ(0u, DnTrackUpdateValue(&half, 100));
}

// DnTrackGetStatus takes no time argument, hence the manual clock. 1,000 bytes per 100 ms settle
// at 10,000 per second; two seconds with an unchanged byte count must then pull the rate below
// 3,000.
TEST(DnTrack, RateFallsWhenDataStops) {
    ExeTimeSetTestSource(ManualClock);
    s_now = 5000;
    FcProgress start = Progress(0, 0, 0, 100, 0);
    DnTrackReset(&start, s_now, false, false);
    DnTrackStatus st{};
    u32 bytes = 0;
    for (int i = 0; i < 20; ++i) {
        s_now += 100;
        bytes += 1000;
        FcProgress p = Progress(0, 0, 0, 100, bytes);
        DnTrackGetStatus(FILECLI_STATE_CONNECTED, &p, &st);
    }
    EXPECT_EQ(10000u, st.rate);
    EXPECT_EQ((u32)DN_PHASE_DOWNLOADING, st.phase);
    s_now += 2000;
    FcProgress p = Progress(0, 0, 0, 100, bytes);
    DnTrackGetStatus(FILECLI_STATE_CONNECTED, &p, &st);
    EXPECT_LT(st.rate, 3000u);
    // The same progress record with a failed connection: the client state alone changes the phase.
    DnTrackGetStatus(FILECLI_STATE_CONNECT_FAILURE, &p, &st);
    EXPECT_EQ((u32)DN_PHASE_NO_SERVER, st.phase);
    // Without this, later tests would read a clock that stands still.
    ExeTimeSetTestSource(nullptr);
}

}  // namespace

namespace {

// Before the dependency table arrives any base number may come; then only those it lists, as
// the file client drops the others from its requests.
TEST(DnCanFetch, OnlyBaseNumbersOfTheTableCanComeOnceItIsThere) {
    // These two checks need a process in which no dependency table is loaded yet.
    EXPECT_TRUE(DnCanFetch(9));
    EXPECT_TRUE(DnCanFetch(10));
    u8 table[16];
    const u32 words[4] = {0, 7, 9, 0};  // header; file 7 of base number 9, no dependencies
    for (u32 i = 0; i < 4; ++i)
        StoreLe32(table + 4 * i, words[i]);
    ASSERT_EQ(FcLoadDependencies(sizeof table, table), FC_DEP_OK);
    EXPECT_TRUE(DnCanFetch(9));
    EXPECT_FALSE(DnCanFetch(10));
    // The table is global; left loaded, it would go on limiting which base numbers can be fetched.
    FcDepFreeAll();
}

}  // namespace
