// The load screen on a device of the recording back end: its children and texts read back
// through the controls' messages, the download progress scripted through the shell's tracking
// slots on a test clock, the picture chosen by map and screen (a builder map's snapshot), the
// frame-rate cap while it stands, and the fade that takes it down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/UiWindowFixture.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace {

using TestSupport::TestArchive;
using Coded = std::u16string;

// What the scripted shell slots hand to the load screen and what they record from it. The slots
// are captureless lambdas, so they cannot reach the fixture object and share this state through
// E() instead.
struct Env {
    DnTrackStatus status{};
    bool joinKnown = false;
    std::vector<std::string> calls;
    std::vector<std::string> logged;
};
// One instance for the whole process, so nothing clears it between tests but the assignment at the
// start of SetUp.
Env& E() {
    static Env env;
    return env;
}

// Each UTF-16 unit is narrowed to one char, so only ASCII parts of a message can be searched for
// reliably.
void Sink(u32, const char16_t* text) {
    E().logged.emplace_back(text, text + std::char_traits<char16_t>::length(text));
}

// Copies the text up to its terminator into an owned string, so the results of several encode
// calls can stand side by side in one table of cases.
Coded C(const char16_t* s) {
    return Coded(s, s + std::char_traits<char16_t>::length(s));
}

class LdFrameTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        UiModuleProcs& p = Procs();
        p.loadTrackBegin = [](bool hold) { E().calls.push_back(hold ? "track held" : "track"); };
        p.loadTrackEnd = [] { E().calls.push_back("track end"); };
        p.loadTrackStatus = [](DnTrackStatus* out) { *out = E().status; };
        p.loadRequestStartFiles = [] { E().calls.push_back("start files"); };
        p.missionGetJoinAddress = [](NetAddress* out) {
            *out = NetAddress{};
            out->family = 2;
            out->port = htons(9112);
            out->addr = htonl(0x0A000005);
            return E().joinKnown;
        };
        UiWindowFixture::SetUp();
        LogSinkAdd(Sink);
        m_device = GrFake::DeviceCreate();
        GrDeviceSetDefault(m_device);
        // Both modes start at 30, a value different from the 60 the screen sets, so a test can see
        // the cap being applied and then the old limit coming back.
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 30);
        GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_LIMIT, 30);
        // The 0x80000 capability bit is one of the conditions for a snapshot: the picture test
        // clears it in one case and expects no map updates.
        Screen(1280, 720, 0x80000);
        // The map's frame updates its environment, which hands the water its frame, twice for a
        // picture.
        MapModuleProcs map{};
        map.mapWaterUpdate = [](void*, f32, const f32*, const f32*, const u8*, const MapWaterParams&) {
            E().calls.push_back("map update");
            return 0u;
        };
        MapSetModuleProcs(&map);
        FrameSetUiSize(1280, 720);
    }
    // Order matters here: the map goes while its module slots are still set, and the frames and
    // the cached art go while the device still exists.
    void TearDown() override {
        MapDestroy();
        MapSetModuleProcs(nullptr);
        DestroyRoot();
        FrameFlushArtCache();
        GrFake::DeviceDestroy(m_device);
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
    }
    void Screen(u32 w, u32 h, u32 caps) {
        GrFake::DeviceSetMetric(m_device, GR_METRIC_WIDTH, w);
        GrFake::DeviceSetMetric(m_device, GR_METRIC_HEIGHT, h);
        GrFake::DeviceSetMetric(m_device, GR_METRIC_CAPS, caps);
    }
    // The three words are the screen's creation parameters. A track of 1 begins a held tracking
    // and 0 a plain one, as the recorded calls "track held" and "track" show. m_load keeps only
    // the newest screen, and the other helpers act on that one.
    FrameId Create(u32 map, u32 snapshot = 0, u32 track = 1) {
        const u32 params[3] = {map, snapshot, track};
        m_load = FrameCreate(Root(), 0x80, 0, LdFrameProc, (uintptr_t)params, nullptr);
        return m_load;
    }
    // Moves the test clock first and then sends the update straight to the load frame, so the
    // clock and the elapsed seconds agree: 150 ms arrives as 0.15. It does not run the frame
    // system's own pass, which the fade test drives through FrameContentUpdate.
    void Update(u32 ms) {
        TimeAdvance(ms);
        const float seconds = (float)ms / 1000;
        FrameMsgSend(FrameFromId(m_load), FRAME_MSG_UPDATE, (uintptr_t)&seconds, 0);
    }
    // The control's count includes the terminator, which is dropped here; a text with no units at
    // all reads as an empty string.
    Coded TextOf(u32 child) {
        TArray<char16_t> text;
        FrameSendMessage(FrameGetChild(m_load, child), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&text);
        return text.Count() ? Coded(text.Ptr(), text.Ptr() + text.Count() - 1) : Coded();
    }
    u32 Bar() {
        u32 value = 0;
        FrameSendMessage(FrameGetChild(m_load, LD_CHILD_BAR), CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&value);
        return value;
    }
    bool Logged(const char* needle) {
        for (const std::string& s : E().logged)
            if (s.find(needle) != std::string::npos)
                return true;
        return false;
    }

    HGrDevice m_device = nullptr;
    FrameId m_load = 0;
};

// The list of calls is compared whole, so it also fixes their order: the start files are requested
// before the tracking begins. Until a first status arrives, the state and the queue both show text
// 680.
TEST_F(LdFrameTest, BuildsItsChildrenAndTracksTheMapUntilItGoes) {
    Create(12, 0, 1);
    for (u32 child : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u})
        EXPECT_TRUE(FrameGetChild(m_load, child)) << child;
    EXPECT_FALSE(FrameGetChild(m_load, 7));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_load, LD_CHILD_SERVER)));
    EXPECT_EQ(TextOf(LD_CHILD_STATE), C(TextEncodeId(680)));
    EXPECT_EQ(TextOf(LD_CHILD_QUEUE), C(TextEncodeId(680)));
    EXPECT_EQ(E().calls, (std::vector<std::string>{"start files", "track held"}));
    // The frame rate is held at 60 while the screen stands, in both modes.
    for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_FRAME_RATE_LIMIT), 60u);
    // Destroying the screen must undo both of its outside effects: the frame-rate cap in each mode
    // and the tracking it began.
    FrameDestroy(m_load);
    for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_FRAME_RATE_LIMIT), 30u);
    EXPECT_EQ(E().calls.back(), "track end");
    // A second screen may follow the first.
    Create(12, 0, 0);
    EXPECT_EQ(E().calls.back(), "track");
}

// Bytes become kilobytes by dividing by 1024 and cutting off: 1023999 gives 999. From 1000 KB on,
// the text is in megabytes of 1000 KB with one decimal: 2560000 is 2500 KB, shown as 2 and 5. The
// rate is rounded to the nearest kilobyte instead: 2047 gives 2, 1536 gives 2 and 511 gives 0.
TEST_F(LdFrameTest, ProgressTextsShowKilobytesThenMegabytesAndTheQueue) {
    Create(12);
    struct Case {
        u32 phase, bytes, rate;
        // A count of 0 or more is shown through text 686; -1 shows text 1 in its place.
        i32 filesLeft;
        Coded state, queue;
    } cases[] = {
        {2, 1023999, 2047, 3, C(TextEncode(681, 1, 999u, 2, 2u, 0u)), C(TextEncode(686, 1, 3u, 0u))},
        {2, 1024000, 511, 0, C(TextEncode(682, 1, 1u, 2, 0u, 3, 0u, 0u)), C(TextEncode(686, 1, 0u, 0u))},
        {2, 2560000, 1536, -1, C(TextEncode(682, 1, 2u, 2, 5u, 3, 2u, 0u)), C(TextEncodeId(1))},
        {3, 5, 0, 1, C(TextEncodeId(683)), C(TextEncode(686, 1, 1u, 0u))},
        {4, 0, 0, 0, C(TextEncodeId(684)), C(TextEncode(686, 1, 0u, 0u))},
        {5, 0, 0, -1, C(TextEncodeId(685)), C(TextEncodeId(1))},
        {1, 0, 0, -1, C(TextEncodeId(680)), C(TextEncodeId(1))},
    };
    u32 signature = 0;
    for (const Case& c : cases) {
        // Every case needs a fresh count in the first field, because a repeated one is ignored,
        // and the 150 ms step clears the 100 ms limit between refreshes. The third field is the
        // bar's value, made different for each case so a stale bar would be noticed.
        E().status = DnTrackStatus{++signature, 0, signature * 100, c.phase, c.bytes, c.rate, c.filesLeft};
        Update(150);
        EXPECT_EQ(TextOf(LD_CHILD_STATE), c.state) << c.phase << " " << c.bytes;
        EXPECT_EQ(TextOf(LD_CHILD_QUEUE), c.queue) << c.filesLeft;
        EXPECT_EQ(Bar(), signature * 100);
    }
    // A state the screen does not know keeps the last text.
    E().status = DnTrackStatus{++signature, 0, 50, 9, 0, 0, 2};
    // Phase 9 has no text, so 680 stays from the last case, which was phase 1. The bar does not
    // depend on the phase and still moves to 50.
    Update(150);
    EXPECT_EQ(TextOf(LD_CHILD_STATE), C(TextEncodeId(680)));
    EXPECT_EQ(Bar(), 50u);
}

TEST_F(LdFrameTest, RefreshesAtMostEvery100MsAndOnlyOnANewCount) {
    Create(12);
    E().status = DnTrackStatus{1, 0, 10, 2, 10240, 0, 0};
    // The first status shows after only 16 ms; the 100 ms wait applies between refreshes, not
    // before the first one.
    Update(16);
    EXPECT_EQ(Bar(), 10u);
    // A new count 50 ms later waits; at 110 ms it shows.
    E().status = DnTrackStatus{2, 0, 20, 2, 20480, 0, 0};
    Update(50);
    EXPECT_EQ(Bar(), 10u);
    Update(60);
    EXPECT_EQ(Bar(), 20u);
    // The same count later changes nothing, whatever else moved.
    E().status = DnTrackStatus{2, 0, 30, 2, 40960, 0, 0};
    Update(500);
    EXPECT_EQ(Bar(), 20u);
    // 20 comes from the 20480 bytes of the last accepted status; the 40960 sent under the same
    // count would have given 40.
    EXPECT_EQ(TextOf(LD_CHILD_STATE), C(TextEncode(681, 1, 20u, 2, 0u, 0u)));
}

// The status never changes here and the two updates are 16 ms apart, so the address cannot depend
// on a new count or on the 100 ms limit that hold back the progress texts.
TEST_F(LdFrameTest, TheServerAddressAppearsOnceTheJoinAddressIsKnown) {
    Create(12);
    Update(16);
    const FrameId server = FrameGetChild(m_load, LD_CHILD_SERVER);
    EXPECT_FALSE(FrameIsShown(server));
    E().joinKnown = true;
    Update(16);
    EXPECT_TRUE(FrameIsShown(server));
    TArray<char16_t> text;
    FrameSendMessage(server, CTLTEXT_MSG_GET_DECODED, 0, (uintptr_t)&text);
    ASSERT_TRUE(text.Count());
    // The text is the address alone, without the port 9112 that the slot also supplies.
    EXPECT_EQ(Coded(text.Ptr()), u"10.0.0.5");
}

TEST_F(LdFrameTest, ThePictureIsASnapshotOnlyWhenOneCanBeTaken) {
    // The default archive is set from the process's default context.
    PropContextSet(nullptr);
    auto archive = std::make_unique<TestArchive>();
    PropContextSet(Prop());
    ASSERT_TRUE(archive->Ok());
    // The same built map is loaded for all cases that have one. The map id in each case goes only
    // to the load screen, which uses it to decide on the picture.
    archive->Put(40, CbMapBuild({.seed = 5, .fileId = 40}).bytes, 0);
    struct Case {
        u32 map, snapshot, w, h, caps;
        bool created;
        bool pictured;  // a snapshot, else the region art
    } cases[] = {
        {12, 1, 1280, 720, 0x80000, true, true},
        {12, 1, 300, 200, 0x80000, true, true},
        {855, 1, 1280, 720, 0x80000, true, false},  // always the region art
        {12, 0, 1280, 720, 0x80000, true, false},
        {12, 1, 1280, 720, 0, true, false},
        {12, 1, 0, 720, 0x80000, true, false},
        {12, 1, 1280, 720, 0x80000, false, false},
        {877, 1, 1280, 720, 0x80000, true, false},
        {5000, 1, 1280, 720, 0x80000, true, false},
    };
    for (const Case& c : cases) {
        Screen(c.w, c.h, c.caps);
        if (c.created)
            ASSERT_TRUE(MapLoad(TestArchive::Path(40).c_str()));
        else
            MapDestroy();
        // Cleared after the map is loaded, so that only the updates made while creating the screen
        // are counted.
        E().calls.clear();
        Create(c.map, c.snapshot);
        const auto updates = std::count(E().calls.begin(), E().calls.end(), "map update");
        // Two updates mean a snapshot was taken and none means the region art was used. The
        // picture child exists either way, so its presence alone would not tell them apart.
        EXPECT_EQ(c.pictured ? 2 : 0, updates) << "map " << c.map << " " << c.w << "x" << c.h;
        EXPECT_TRUE(FrameGetChild(m_load, LD_CHILD_PICTURE));
        FrameDestroy(m_load);
    }
    // The archive must be idle and the map gone before it is released, and it is released under
    // the null context it was made in; the test's own context is then put back.
    archive->WaitIdle();
    MapDestroy();
    PropContextSet(nullptr);
    archive.reset();
    PropContextSet(Prop());
    // A map id past the tables from the server is no map: logged, and nothing named.
    EXPECT_TRUE(Logged("map 5000"));
    Create(5000);
    EXPECT_EQ(TextOf(LD_CHILD_MISSION), Coded());
}

// Each side is handled on its own: 480 becomes 512, 3 becomes 4 and 9 becomes 16, while 512 and 1
// are powers of two already and stay. 1280 and 4000 are held at 1024.
TEST_F(LdFrameTest, SnapshotSidesRoundUpToPowersOfTwoAtMost1024) {
    struct Case {
        u32 w, h, tw, th;
    } cases[] = {{1280, 720, 1024, 1024}, {640, 480, 1024, 512}, {1024, 512, 1024, 512}, {1, 3, 1, 4}, {4000, 9, 1024, 16}};
    for (const Case& c : cases) {
        u32 tw = 0, th = 0;
        LdSnapshotTextureSize(c.w, c.h, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w;
        EXPECT_EQ(th, c.th) << c.h;
    }
}

// The art reference is two code units and a terminator, compared unit by unit. Kinds 0, 27 and
// 0xFFFFFFFF share the default, so a kind outside the table still yields a usable reference.
TEST_F(LdFrameTest, RegionArtsByKindAndTheDefaultForOthers) {
    struct Case {
        u32 kind;
        char16_t c0, c1;
    } cases[] = {
        {1, 0x116E, 0x0102},  {5, 0x116A, 0x0102},  {6, 0x1176, 0x0102},  {7, 0x116C, 0x0102},
        {8, 0x85A9, 0x0102},  {11, 0x85A5, 0x0102}, {12, 0x26B8, 0x0103}, {16, 0x26BA, 0x0103},
        {17, 0x5A40, 0x0104}, {20, 0x5A44, 0x0104}, {21, 0x8128, 0x0104}, {22, 0x2BD2, 0x0105},
        {25, 0x2BCE, 0x0105}, {26, 0xA8C7, 0x0105}, {0, 0x1168, 0x0102},  {27, 0x1168, 0x0102},
        {0xFFFFFFFF, 0x1168, 0x0102},
    };
    for (const Case& c : cases) {
        const char16_t* path = LdRegionArt(c.kind);
        EXPECT_EQ(path[0], c.c0) << c.kind;
        EXPECT_EQ(path[1], c.c1) << c.kind;
        EXPECT_EQ(path[2], 0);
    }
}

TEST_F(LdFrameTest, TheFadeTakesOneAndAHalfSecondsAndEndsTheUpdates) {
    Create(12);
    E().status = DnTrackStatus{1, 0, 10, 2, 10240, 0, 0};
    Update(16);
    FrameSendMessage(m_load, LD_MSG_FADE, 0, 0);
    // This status has a new count and comes 200 ms later, so it would normally be shown; the bar
    // staying at 10 is due to the fade alone.
    E().status = DnTrackStatus{2, 0, 99, 2, 10240, 0, 0};
    Update(200);
    EXPECT_EQ(Bar(), 10u);
    // Half of the 1.5 seconds leaves half the opacity, so the fade is linear. The four steps of
    // 0.5 below bring the total to 2.75 seconds, well past the end.
    FrameContentUpdate(0.75f);
    EXPECT_NEAR(FrameGetOpacity(m_load), 0.5f, 0.01f);
    EXPECT_TRUE(FrameIsValid(m_load) && !FrameIsDestroying(m_load));
    for (u32 i = 0; i < 4; ++i)
        FrameContentUpdate(0.5f);
    // The frame may be gone already or only marked for destruction, and either counts as taken
    // down.
    EXPECT_TRUE(!FrameIsValid(m_load) || FrameIsDestroying(m_load));
}

}  // namespace
