// The DirectSound device on scripted cards: voices probed and the voice modes they give, EAX
// levels found and in use, the fallbacks of Init and its faults, a lost buffer restored once,
// listener commit faults, the driver gone, pans and volumes as DirectSound takes them, and the
// device report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"
#include "Platform/DSound/DSoundTest.h"
#include "Tests/Support/LogLines.h"

namespace SndDsDevTests {

namespace {

const WAVEFORMATEX kMono = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
const f32 kOrigin[3] = {0, 0, 0};
const f32 kForward[3] = {0, 1, 0};
// Its address alone is used, as a non-null window handle.
int g_window;

// Matches by prefix, so a bare call name counts that call with whatever arguments, and a longer
// text pins the arguments too. The tests expect the call list to start over with each DsTestBegin.
size_t CountCalls(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& c : DsTestCalls())
        n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

class SndDsDevTest : public testing::Test {
protected:
    // One device object serves all the tests, so what a test leaves set on it would reach the next
    // one.
    ISndDevice* dev = SndDevDs();

    void SetUp() override { SndSetWindow(&g_window); }
    // The device shuts down while its script is still in force, and only then does the script end.
    // The fatal flag and the EAX cap are put back because tests here change them.
    void TearDown() override {
        dev->ClearFatalError();
        dev->Shutdown();
        DsTestEnd();
        SndSetWindow(nullptr);
        dev->SetMaxEaxLevel(5);
        EXPECT_EQ(DsTestHardwareBuffers(), 0u);  // every buffer went back
    }

    // Takes down the previous device and script before starting the new one, which lets a test
    // call it repeatedly, once per table row. Returns what Init answered.
    bool InitWith(const DsTestScript& script) {
        dev->Shutdown();
        DsTestEnd();
        DsTestBegin(script);
        return dev->Init();
    }
};

TEST_F(SndDsDevTest, VoiceProbesAndTheVoiceModesTheyGive) {
    struct Row {
        // Both voice kinds get the card's count. Mode 0 begins at 28 voices, and 27 still gives
        // mode 1. The probe stops at 256, so a card with 300 reports 256.
        u32 card, voices, mode;
    } rows[] = {{0, 0, 1}, {27, 27, 1}, {28, 28, 0}, {300, 256, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.card);
        DsTestScript script;
        script.hardware2d = r.card;
        script.hardware3d = r.card;
        DsTestBegin(script);
        // The voice mode is read from the sound system, not the device, so this test goes through
        // SndInit. The device, its kind and the hardware voice wish are all set before that call.
        SndSetOutputDevices(nullptr, dev);
        SndSetDeviceKind(SND_KIND_DSOUND);
        SndSetHardwareVoices(1);
        SndInit(1);
        EXPECT_FALSE(SndIsOff());
        EXPECT_EQ(dev->Get2dVoiceCount(), r.voices);
        EXPECT_EQ(dev->Get3dVoiceCount(), r.voices);
        EXPECT_EQ(SndGetVoiceMode(), r.mode);
        // SndShutdown runs while the device is still registered; the process-wide settings go back
        // to their defaults after it.
        SndShutdown();
        SndSetHardwareVoices(0);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndSetOutputDevices(nullptr, nullptr);
        DsTestEnd();
    }
}

// The level found is the card's own, lowered by the cap or by a refused property set: a level 5
// card refusing "EAX50 FXSlot2" drops to 4, and a level 3 card refusing "EAX30 Buffer" drops to 2.
// Levels 3 to 5 all send reverb through the EAX30 listener, level 2 through EAX20, and level 0
// sends nothing.
TEST_F(SndDsDevTest, EaxLevelsFoundAndAtMostThreeInUse) {
    SndReverbRecord reverb = SND_REVERB_DEFAULT;
    struct Row {
        u32 card;
        std::vector<std::string> refused;
        u32 maxEax;
        u32 found;
        const char* reverbSet;  // where SetReverb goes ("" nowhere)
    } rows[] = {
        {5, {}, 5, 5, "EAX30 Listener"},
        {5, {"EAX50 FXSlot2"}, 5, 4, "EAX30 Listener"},
        {4, {}, 5, 4, "EAX30 Listener"},
        {5, {}, 3, 3, "EAX30 Listener"},
        {3, {}, 5, 3, "EAX30 Listener"},
        {3, {"EAX30 Buffer"}, 5, 2, "EAX20 Listener"},
        {2, {}, 5, 2, "EAX20 Listener"},
        {5, {}, 2, 2, "EAX20 Listener"},
        {0, {}, 5, 0, ""},
        {5, {}, 0, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "card " << r.card << " max " << r.maxEax);
        DsTestScript script;
        script.eax = r.card;
        script.eaxRefused = r.refused;
        // The cap is in place before Init, and the level is read after it.
        dev->SetMaxEaxLevel(r.maxEax);
        ASSERT_TRUE(InitWith(script));
        EXPECT_EQ(dev->GetEaxLevel(), r.found);
        dev->SetReverb(&reverb);
        std::string set;
        std::vector<u8> block = DsTestLastProperty(&set);
        EXPECT_EQ(set, r.reverbSet);
    }
}

TEST_F(SndDsDevTest, ReverbBlockCarriesTheRecordAndItsFixedFields) {
    DsTestScript script;
    script.eax = 3;
    ASSERT_TRUE(InitWith(script));
    SndReverbRecord r = SND_REVERB_DEFAULT;
    // Three fields are moved off their defaults, so a block filled from the defaults alone would
    // fail. Index 1 of the pan must arrive as y.
    r.room = -1234;
    r.decayTime = 2.5f;
    r.reflectionsPan[1] = 0.5f;
    dev->SetReverb(&r);
    std::string set;
    std::vector<u8> block = DsTestLastProperty(&set);
    ASSERT_EQ(set, "EAX30 Listener");
    ASSERT_EQ(block.size(), sizeof(EAX30LISTENERPROPERTIES));
    EAX30LISTENERPROPERTIES p;
    // Copied out because a byte vector promises no alignment or type for the structure.
    memcpy(&p, block.data(), sizeof(p));
    EXPECT_EQ(p.lRoom, -1234);
    EXPECT_EQ(p.flDecayTime, 2.5f);
    EXPECT_EQ(p.vReflectionsPan.y, 0.5f);
    // The test sets none of these five in the record; they are expected at these values whatever
    // it changed above.
    EXPECT_EQ(p.ulEnvironment, 0u);
    EXPECT_EQ(p.flEnvironmentSize, 7.5f);
    EXPECT_EQ(p.flHFReference, 5000.0f);
    EXPECT_EQ(p.flLFReference, 250.0f);
    EXPECT_EQ(p.ulFlags, 0x20u);

    // A refused reverb turns EAX off until the next Init.
    dev->Shutdown();
    DsTestEnd();
    script.faults = {{"PropertySet", DSERR_GENERIC}};
    DsTestBegin(script);
    ASSERT_TRUE(dev->Init());
    dev->SetReverb(&r);
    dev->SetReverb(&r);
    // Two SetReverb calls but one PropertySet: after the refusal the device no longer passes the
    // second one on.
    EXPECT_EQ(CountCalls("PropertySet"), 1u);
}

TEST_F(SndDsDevTest, InitFallsBackAndFailsCleanly) {
    // A card that takes only 20-byte descriptions and refuses the priority level.
    DsTestScript script;
    // The full DirectSound buffer description is 36 bytes and the older form 20, so each buffer
    // must be made with the short one.
    script.refuseDescriptionSize36 = true;
    script.refusePriority = true;
    ASSERT_TRUE(InitWith(script));
    // Priority (2) is asked for once, refused, and followed by one request for the normal level
    // (1).
    EXPECT_EQ(CountCalls("SetCooperativeLevel 2"), 1u);
    EXPECT_EQ(CountCalls("SetCooperativeLevel 1"), 1u);
    EXPECT_EQ(CountCalls("SetFormat"), 0u);  // the primary format needs the priority level
    std::vector<i16> pcm(100);
    SndDevSound* s = dev->CreateSound(0, &kMono, 200, pcm.data());
    ASSERT_NE(s, nullptr);
    // 100 samples of 16 bits make the 200 bytes.
    EXPECT_EQ(CountCalls("CreateSoundBuffer size 20 flags 0x8088 bytes 200"), 1u);
    dev->ReleaseSound(s);

    // Failures: each answers false and leaves nothing held.
    struct Row {
        const char* what;
        DsTestScript script;
    } rows[5];
    rows[0].what = "no library";
    rows[0].script.missingLibrary = true;
    rows[1].what = "no entry point";
    rows[1].script.missingEntries = {"DirectSoundCreate8"};
    rows[2].what = "no driver";
    rows[2].script.faults = {{"DirectSoundCreate8", DSERR_NODRIVER}};
    rows[3].what = "no primary buffer";
    // The first four creations fail, which is enough for Init to give up on the primary buffer.
    rows[3].script.faults = {{"CreateSoundBuffer", DSERR_GENERIC, 0, 4}};
    rows[4].what = "exception in the probe";
    // Five creations pass and the sixth raises an exception instead of returning an error code,
    // which puts the fault in the voice probe.
    rows[4].script.faults = {{"CreateSoundBuffer", DSERR_GENERIC, 5, 1, true}};
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new collector for each row, so a message from an earlier row is not counted again.
        TestSupport::LogLines log;
        EXPECT_FALSE(InitWith(r.script));
        EXPECT_EQ(DsTestHardwareBuffers(), 0u);
        // Only the row that raises logs the message. The empty check comes first because the first
        // two rows have no fault to index.
        EXPECT_EQ(log.Count("DirectSound initialization exception caught"), r.script.faults.empty() || !r.script.faults[0].raise ? 0u : 1u);
    }
    // And a working Init afterwards.
    EXPECT_TRUE(InitWith(DsTestScript()));
}

// After one loss the device restores the buffer and its second Lock succeeds. After two, that
// second Lock fails as well and LockSound answers false without another Restore, so the count is 1
// both times.
TEST_F(SndDsDevTest, LostBufferIsRestoredOnce) {
    for (u32 losses : {1u, 2u}) {
        DsTestScript script;
        script.faults = {{"Lock", DSERR_BUFFERLOST, 0, losses}};
        ASSERT_TRUE(InitWith(script));
        SndDevSound* s = dev->CreateSound(SND_FLAG_STREAMING, &kMono, 4000, nullptr);
        ASSERT_NE(s, nullptr);
        void *p1 = nullptr, *p2 = nullptr;
        u32 b1 = 0, b2 = 0;
        // Wraps round the 4,000-byte buffer: 1,000 bytes from 3,000 to the end, then 1,000 from
        // the start.
        bool locked = dev->LockSound(s, 3000, 2000, &p1, &b1, &p2, &b2);
        EXPECT_EQ(locked, losses == 1);
        EXPECT_EQ(CountCalls("Restore"), 1u);
        if (locked) {
            EXPECT_EQ(b1, 1000u);
            EXPECT_EQ(b2, 1000u);
            dev->UnlockSound(s, p1, b1, p2, b2);
        }
        dev->ReleaseSound(s);
    }
}

TEST_F(SndDsDevTest, SecondCommitFaultIsFatal) {
    DsTestScript script;
    // Lets the first commit through and raises on the later ones, with 0 setting no end to the
    // faults.
    script.faults = {{"CommitDeferredSettings", DSERR_GENERIC, 1, 0, true}};
    ASSERT_TRUE(InitWith(script));
    TestSupport::LogLines log;
    dev->UpdateListener(kOrigin, kForward);  // commits
    EXPECT_FALSE(dev->GetFatalError());
    dev->UpdateListener(kOrigin, kForward);  // the first fault: logged
    EXPECT_FALSE(dev->GetFatalError());
    EXPECT_EQ(log.Count("DirectSound initialization exception caught"), 1u);
    dev->UpdateListener(kOrigin, kForward);  // the second: fatal
    // The flag stays set on the shared device until TearDown clears it.
    EXPECT_TRUE(dev->GetFatalError());
    EXPECT_EQ(log.Count("DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()."), 1u);
}

TEST_F(SndDsDevTest, DriverGoneTurnsSoundOff) {
    DsTestScript script;
    // The fault sits in the status query, so SndInit and CreateSound still succeed and IsPlaying
    // is the first to meet it.
    script.faults = {{"GetStatus", DSERR_NODRIVER}};
    DsTestBegin(script);
    SndSetOutputDevices(nullptr, dev);
    SndSetDeviceKind(SND_KIND_DSOUND);
    SndInit(1);
    ASSERT_FALSE(SndIsOff());
    std::vector<i16> pcm(100);
    SndDevSound* s = dev->CreateSound(0, &kMono, 200, pcm.data());
    ASSERT_NE(s, nullptr);
    // IsPlaying answers false and raises the fatal flag, but sound stays on until SndUpdate sees
    // that flag.
    EXPECT_FALSE(dev->IsPlaying(s));
    EXPECT_TRUE(dev->GetFatalError());
    // Released before SndUpdate, while the device is still up.
    dev->ReleaseSound(s);
    TestSupport::LogLines log;
    SndUpdate();
    EXPECT_TRUE(log.Contains("A serious sound error occurred, turning off sound."));
    EXPECT_TRUE(SndIsOff());
    SndShutdown();
    SndSetDeviceKind(SND_KIND_AUTO);
    SndSetOutputDevices(nullptr, nullptr);
}

TEST_F(SndDsDevTest, PansAndVolumesAsDirectSoundTakesThem) {
    ASSERT_TRUE(InitWith(DsTestScript()));
    std::vector<i16> pcm(1000);
    SndDevSound* s = dev->CreateSound(SND_FLAG_PAN, &kMono, 2000, pcm.data());
    ASSERT_NE(s, nullptr);
    struct Row {
        f32 pan;
        // Pan -1 to 1 is scaled by 10,000 to a whole number: 0.33333 gives 3,333.3, sent as 3333,
        // and the negative side mirrors it.
        const char* call;
    } pans[] = {{-1.0f, "SetPan -10000"}, {0.33333f, "SetPan 3333"}, {-0.33333f, "SetPan -3333"}, {1.0f, "SetPan 10000"}};
    for (const Row& r : pans) {
        dev->SetSoundPan(s, r.pan);
        EXPECT_EQ(DsTestCalls().back(), r.call);
    }
    struct Vol {
        i32 mb;
        // Volumes are in millibels. Below the floor of -10,000 they are clamped, so -12,000 is
        // sent as -10,000.
        const char* call;
    } volumes[] = {{-12000, "SetVolume -10000"}, {-10000, "SetVolume -10000"}, {-600, "SetVolume -600"}, {0, "SetVolume 0"}};
    for (const Vol& v : volumes) {
        dev->SetSoundVolume(s, v.mb);
        EXPECT_EQ(DsTestCalls().back(), v.call);
    }
    // Above 0 the device asserts instead of clamping. The death test runs in a child process, so
    // the sound is still there to release here.
    EXPECT_DEATH(dev->SetSoundVolume(s, 1), "volume <= DSBVOLUME_MAX");
    dev->ReleaseSound(s);
}

TEST_F(SndDsDevTest, DuplicatesFollowTheVoiceModeAndCarryTheSamples) {
    // No hardware voices: voice mode 1 duplicates in software. A card with voices to spare:
    // voice mode 0 copies into a new hardware buffer.
    struct Row {
        u32 card;
        u32 mode;
        size_t softwareDuplicates;
        // Counts only buffers added by the duplicate, hence the difference taken below: on the
        // card with voices the original may hold one itself.
        u32 hardwareBuffersMade;
    } rows[] = {{0, 1, 1, 0}, {64, 0, 0, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "card " << r.card);
        DsTestScript script;
        script.hardware2d = r.card;
        script.hardware3d = r.card;
        DsTestBegin(script);
        SndSetOutputDevices(nullptr, dev);
        SndSetDeviceKind(SND_KIND_DSOUND);
        SndSetHardwareVoices(1);
        SndInit(1);
        ASSERT_EQ(SndGetVoiceMode(), r.mode);
        std::vector<i16> pcm(100);
        // A ramp from -15,000 to 14,799 in steps of 301: it fits 16 bits and no two samples are
        // equal, so shifted or silent data would show.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = (i16)(i * 301 - 15000);
        SndDevSound* s = dev->CreateSound(0, &kMono, 200, pcm.data());
        ASSERT_NE(s, nullptr);
        u32 hardwareBefore = DsTestHardwareBuffers();
        SndDevSound* copy = dev->DuplicateSound(s);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(CountCalls("DuplicateSoundBuffer"), r.softwareDuplicates);
        EXPECT_EQ(DsTestHardwareBuffers() - hardwareBefore, r.hardwareBuffersMade);
        // The original goes first, so the samples read next must live on through the copy alone.
        dev->ReleaseSound(s);
        void *p1 = nullptr, *p2 = nullptr;
        u32 b1 = 0, b2 = 0;
        // Locking all 200 bytes from offset 0 does not wrap, so the whole sound lies in the first
        // part.
        ASSERT_TRUE(dev->LockSound(copy, 0, 200, &p1, &b1, &p2, &b2));
        ASSERT_EQ(b1, 200u);
        EXPECT_EQ(memcmp(p1, pcm.data(), 200), 0);
        dev->UnlockSound(copy, p1, b1, p2, b2);
        dev->ReleaseSound(copy);
        SndShutdown();
        SndSetHardwareVoices(0);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndSetOutputDevices(nullptr, nullptr);
        DsTestEnd();
    }
}

TEST_F(SndDsDevTest, DeviceReportWrittenOnceAtTheFirstInit) {
    // Enumeration happens once per process. A name already known means the report was built from
    // another script's devices, and the text below could not match.
    if (strcmp(dev->GetDeviceName(), "Unknown Device") != 0)
        GTEST_SKIP() << "the devices were enumerated by an earlier test in this process";
    DsTestScript script;
    // The 2D and 3D counts differ so that swapping them in the report would fail the test.
    script.hardware2d = 30;
    script.hardware3d = 20;
    script.eax = 4;
    // The report describes the first device, while the count covers both.
    script.devices = {"Loopback Out", "Other Out"};
    script.version.infoBytes = 100;
    script.version.fileVersionMs = 0x00010013;
    script.version.fileVersionLs = 0x00010000;
    script.version.english = true;
    strcpy(script.version.companyName, "OpenAL Community");
    ASSERT_TRUE(InitWith(script));
    const char* expected =
        "*--> DirectSound Device Info <--*\r\n"
        "Description  = Loopback Out\r\n"
        "Module       = libopenal.so.1\r\n"
        "Version (MS) = 0x00010013\r\n"
        "Version (LS) = 0x00010000\r\n"
        "Company      = OpenAL Community\r\n"
        "3D channels  = 20\r\n"
        "2D channels  = 30\r\n"
        "EAX support  = EAX 4\r\n"
        "Device count = 2\r\n"
        "\r\n";
    std::string sections = ErrReportSectionsText();
    // Searched for within the text, since the report may hold other sections as well.
    EXPECT_NE(sections.find(expected), std::string::npos) << sections;
    EXPECT_STREQ(dev->GetDeviceName(), "Loopback Out");
    EXPECT_STREQ(dev->GetVendorName(), "OpenAL Community");
    // A second Init does not enumerate again.
    ASSERT_TRUE(InitWith(script));
    // InitWith began a new call list, so this looks at the second Init alone; the unchanged
    // sections show that no second report was added.
    EXPECT_EQ(CountCalls("DirectSoundEnumerateA"), 0u);
    EXPECT_EQ(ErrReportSectionsText(), sections);
}

}  // namespace

}  // namespace SndDsDevTests
