/*
 * Records sessions to a file, plays them back, and checks that the handlers see the same events in
 * both. The shared session state gathers a running hash, which the render handler writes into the
 * end-of-frame record; in a replay a different hash raises a mismatch event. Recording and replay
 * both reset that state, so a test must copy what it wants to compare before it starts the next
 * run. Other tests feed hand-built streams to show which events are refused and how a playback
 * ends. Time is a counter moved on by 16 ms per call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/OsInput.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtRecord.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

using EvtTest::RunUntilGone;
using EvtTest::StartPayload;
using EvtTest::StreamBuilder;
using EvtTest::Words;

namespace {

using TestSupport::Wide;

// The session's handlers fold every event they see into a hash; the render handler writes it
// into the end-of-frame record, so a replay that departs from the recording shows at once.
struct Session {
    u64 hash = 1469598103934665603ull;
    u32 frames = 0;
    std::vector<u64> log;             // one entry per handler call: id and payload
    std::vector<u32> mismatchFrames;  // the frame at which each mismatch was raised
    std::vector<u32> seen;            // ids seen
    u32 startBytes = 0;
    // Turned off for hand-built streams whose end-of-frame records hold zeros, as a real hash
    // would differ from them.
    bool writeHash = true;
};
Session s_session;

// Mixes in one byte at a time, modulo 2^64, so the order of the bytes matters. With no bytes the
// value comes back unchanged.
u64 Fold(u64 h, const void* data, u32 bytes) {
    const u8* p = static_cast<const u8*>(data);
    for (u32 i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The entry covers one event alone and goes to the log; it is then chained into the session's
// hash. One changed event therefore changes the hash of its own frame and of the later ones, while
// the log still shows which calls differ.
void Hashed(const EvtHeader* h, const void* payload) {
    Session& s = s_session;
    u64 entry = Fold(Fold(1469598103934665603ull, &h->id, 4), payload, h->bytes);
    s.log.push_back(entry);
    s.seen.push_back(h->id);
    s.hash = Fold(s.hash, &entry, 8);
    // Sets a timer in the updates that follow frames 3, 28, 53 and so on. It calls this same
    // handler, so a timer that fires at another moment in the replay changes the hash as well.
    if (h->id == EVENT_UPDATE && s.frames % 25 == 3)
        EvtSetTimer(0.05f, Hashed, s.frames);
    if (h->id == EVENT_RENDER) {
        ++s.frames;
        if (s.writeHash) {
            // The extra pointer is read as an end-of-frame record for render events alone.
            EvtEndFrame* endFrame = static_cast<EvtEndFrame*>(h->extra);
            endFrame->word[0] = (u32)s.hash;
            endFrame->word[1] = (u32)(s.hash >> 32);
        }
    }
}

// Kept out of the hash, so that reporting a mismatch does not cause more of them. The render
// handler has already counted the frame, so the number is that of the frame just ended, counted
// from 1.
void Mismatch(const EvtHeader*, const void*) {
    s_session.mismatchFrames.push_back(s_session.frames);
}

// Runs for the start event, which it folds in before it registers the handlers for the rest.
void Create(const EvtHeader* h, const void* payload) {
    s_session.startBytes = static_cast<const EvtStart*>(payload)->bytes;
    Hashed(h, payload);
    const u32 ids[] = {EVENT_UPDATE,     EVENT_RENDER,     EVENT_CHAR,          EVENT_KEY_DOWN,
                       EVENT_KEY_UP,     EVENT_MOUSE_DOWN, EVENT_MOUSE_UP,      EVENT_MOUSE_MOVE,
                       EVENT_MOUSE_WHEEL, EVENT_APP_MESSAGE, EVENT_GAMEPAD_STATE, EVENT_GAMEPAD_CONNECT,
                       EVENT_GAMEPAD_DISCONNECT, EVENT_GAMEPAD_BUTTON_DOWN, EVENT_GAMEPAD_BUTTON_UP,
                       EVENT_WINDOW_SIZE, EVENT_IME_READING, EVENT_QUIT};
    for (u32 id : ids)
        EvtRegisterHandler(id, Hashed, 0);
    EvtRegisterHandler(EVENT_PLAYBACK_MISMATCH, Mismatch, 0);
}

// Appends to the caller's string, which has to outlive the context that writes to it.
struct MemorySink : IEvtSink {
    std::string* out;
    explicit MemorySink(std::string* target) : out(target) {}
    void Write(u32 bytes, const void* data) override { out->append(static_cast<const char*>(data), bytes); }
};

// Depends on the call number alone, so the script is the same on every run. Presses and releases
// are paired by offset: call 17 presses 'A' + 17, and call 22 releases 'A' + (22 - 5) = 'A' + 17.
// Buttons go down at 10 and up at 12 in each run of 50 calls. The pad is unplugged at call 300
// with its stick and button still held.
void ScriptFrame(u32 call) {
    auto queue = [](int type, int x, int y, int code) { OsInputScriptQueue(OsInputEvent{type, x, y, code, 0, 0}); };
    if (call == 2)
        queue(OSINPUT_SIZE, 800, 600, 0);
    if (call % 3 == 0)
        queue(OSINPUT_MOUSE_MOVE, (int)(call * 7 % 800), (int)(call * 3 % 600), 0);
    if (call % 17 == 0)
        queue(OSINPUT_KEY_DOWN, 0, 0, (int)('A' + call % 26));
    if (call % 17 == 5)
        queue(OSINPUT_KEY_UP, 0, 0, (int)('A' + (call - 5) % 26));
    if (call % 50 == 10)
        queue(OSINPUT_BUTTON_DOWN, 10, 10, 0);
    if (call % 50 == 12)
        queue(OSINPUT_BUTTON_UP, 20, 10, 0);
    if (call % 40 == 0)
        queue(OSINPUT_WHEEL, 5, 5, -120);
    OsGamepadState pad{};
    pad.leftX = 0.25f;
    pad.buttons = OS_PAD_A;
    if (call == 100)
        OsInputScriptSetGamepad(1, &pad);
    if (call == 300)
        OsInputScriptSetGamepad(1, nullptr);
}

struct Recording {
    std::string file;
    std::string sink;
};

// Records a 1,000-frame session with scripted input, posts from another thread, timers and a
// signal, driven on the test clock.
Recording Record(const std::string& path, u32 signalAt) {
    // The session and the tracked input are cleared first, so nothing from an earlier run gets
    // into the hash.
    s_session = Session{};
    EvtOsReset();
    OsInputScriptStart();
    Recording rec;
    std::string data(1140, '\0');
    // A pattern that repeats after 256 bytes, so a shifted or shortened copy of the start data
    // would show in the hash.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 31);
    const std::u16string path16 = Wide(path);
    EvtContext* c = EvtContextCreateEx(EVT_CONTEXT_INTERACTIVE, Create, (u32)data.size(), data.data(), path16.c_str(),
                                       nullptr, new MemorySink(&rec.sink));
    std::atomic<bool> stop{false};
    // Posts from a second thread at moments that differ from run to run; the recording has to
    // capture where each message landed. Sizes go from 0 to 24 bytes, with 1024 for every tenth
    // message, and the pauses spread the 400 posts over many frames.
    std::thread poster([c, &stop] {
        u8 bytes[1024];
        for (u32 i = 0; i < 400 && !stop.load(); ++i) {
            std::memset(bytes, (int)i, sizeof(bytes));
            const u32 size = i % 10 == 9 ? 1024 : i % 25;
            EXPECT_EQ(EvtPostMessage(c, 0x100000000ull + i, i, bytes, size), 1u);
            usleep(200);
        }
    });
    u32 now = TimeGetMsSystem();
    // The cap on calls ends the loop if the frames stop coming.
    for (u32 call = 0; s_session.frames < 1000 && call < 5000; ++call) {
        ScriptFrame(call);
        if (call == signalAt)
            EvtSignal(c, 5);
        EvtThreadRun(now, 1);
        now += 16;
    }
    // The thread uses the context and expects each post to be accepted, so it must be finished
    // before the quit closes the queue and the context goes away.
    stop = true;
    poster.join();
    EvtQuit();
    // The context has to be gone before the file is read, and before this function returns,
    // because the sink points into the local result.
    RunUntilGone(&now, 16, 10);
    OsInputScriptStop();
    rec.file = TestSupport::ReadFile(path);
    return rec;
}

// Replays a record file; returns the calls it took. A replay held for 5 calls at the same
// frame gets the signal it waits for.
u32 Replay(const std::string& path, u32* heldAtFrame = nullptr) {
    // The mismatch list, the log and the frame count start empty, so after the call they describe
    // the replay alone.
    s_session = Session{};
    EvtOsReset();
    const std::u16string path16 = Wide(path);
    EvtContext* c = EvtContextCreatePlayback(Create, path16.c_str());
    u32 now = TimeGetMsSystem();
    u32 calls = 0, lastFrames = 0, still = 0;
    bool signalled = false;
    while (EvtContextCount() && calls < 5000) {
        EvtThreadRun(now, 1);
        now += 16;
        ++calls;
        // Counts the calls in a row that brought no new frame. Calls before the first frame do not
        // count, so a slow start is not taken for a hold.
        still = s_session.frames == lastFrames && s_session.frames ? still + 1 : 0;
        lastFrames = s_session.frames;
        // The context may have ended in the run just above, so its count is checked again before
        // the pointer is used. The signal is given once.
        if (still == 5 && !signalled && EvtContextCount()) {
            if (heldAtFrame)
                *heldAtFrame = s_session.frames;
            EvtSignal(c, 5);
            signalled = true;
        }
    }
    return calls;
}

// The position of the n-th event of an id in a record stream, and the frame it belongs to.
size_t FindEvent(const std::string& file, u32 wanted, u32 nth, u32* frame) {
    // Walks the stream with the same reader the replay relies on. The n-th is counted from 0, and
    // the frame is the number of renders passed so far plus 1. A result of 0 means not found,
    // which no payload position can be, as the header comes first.
    const u8* start = (const u8*)file.data();
    const u8* pos = start + EVT_STREAM_HEADER_BYTES;
    const u8* end = start + file.size();
    u32 renders = 0, count = 0;
    u32 id, bytes;
    bool source;
    while (const u8* payload = EvtStreamRead(&pos, end, &id, &bytes, &source)) {
        if (id == EVENT_RENDER)
            ++renders;
        if (id == wanted && count++ == nth) {
            *frame = renders + 1;
            return (size_t)(payload - start);
        }
    }
    return 0;
}

class EvtRecordTest : public ::testing::Test {
protected:
    EvtTest::Fixture m_fixture;
    TestSupport::TempDir m_dir;
};

}  // namespace

TEST_F(EvtRecordTest, RecordAndReplayA1000FrameSession) {
    const std::string path = m_dir.File("session.rec");
    const Recording rec = Record(path, 500);
    // Copied now, because the replay clears the session.
    const std::vector<u64> recordedLog = s_session.log;
    ASSERT_EQ(s_session.frames, 1000u);
    EXPECT_TRUE(s_session.mismatchFrames.empty());

    // The file: "rtve", the build, then the start with its 1,140 bytes of data.
    ASSERT_GT(rec.file.size(), 20u);
    EXPECT_EQ(rec.file.substr(0, 4), "rtve");
    u32 build;
    std::memcpy(&build, rec.file.data() + 4, 4);
    EXPECT_EQ(build, 37514u);
    EXPECT_EQ((u8)rec.file[8], 0x84);
    u16 startBytes;
    std::memcpy(&startBytes, rec.file.data() + 9, 2);
    // 16 bytes of head and 1140 of data.
    EXPECT_EQ(startBytes, 1156u);
    // The memory sink received the same stream.
    EXPECT_EQ(rec.sink, rec.file);

    u32 heldAt = 0;
    Replay(path, &heldAt);
    EXPECT_EQ(s_session.frames, 1000u);
    EXPECT_EQ(s_session.startBytes, 1140u);
    EXPECT_TRUE(s_session.mismatchFrames.empty());
    EXPECT_EQ(s_session.log, recordedLog);
    EXPECT_EQ(EvtContextCount(), 0u);
    // The replay held at the recorded signal until EvtSignal gave it.
    EXPECT_GT(heldAt, 400u);
    EXPECT_LT(heldAt, 600u);

    // One flipped input byte: a mismatch in that frame and in every frame after it.
    u32 frame = 0;
    // The 41st mouse move, as the count starts from 0.
    const size_t at = FindEvent(rec.file, EVENT_MOUSE_MOVE, 40, &frame);
    ASSERT_NE(at, 0u);
    std::string flipped = rec.file;
    flipped[at + 8] ^= 1;  // the low byte of x
    const std::string flippedPath = m_dir.File("flipped.rec");
    TestSupport::WriteFile(flippedPath, flipped);
    Replay(flippedPath);
    EXPECT_EQ(s_session.frames, 1000u);
    ASSERT_FALSE(s_session.mismatchFrames.empty());
    EXPECT_EQ(s_session.mismatchFrames.front(), frame);
    // The hash carries the difference along, so no later frame matches again. If the changed move
    // is in frame 121, frames 121 to 1000 give 880 mismatches.
    EXPECT_EQ(s_session.mismatchFrames.size(), 1000u - frame + 1);
}

// The file made of a header alone is well formed and simply has no events: the playback ends
// without a message. The others each leave a line in the log. In none of them does a handler see
// an event, not even a start.
TEST_F(EvtRecordTest, UnplayableFilesEndThePlaybackWithoutAStart) {
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* log;
    };
    const Case cases[] = {
        {"bad magic", StreamBuilder(37514, 0x65767471).bytes, u"Invalid playback file"},
        {"five bytes", std::string("rtve\x8a", 5), u"Invalid playback file"},
        {"another build", StreamBuilder(37513).bytes, u"found 37513, expected 37514"},
        {"header only", StreamBuilder().bytes, nullptr},
        {"empty", std::string(), u"Invalid playback file"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.File("bad.rec");
        TestSupport::WriteFile(path, c.bytes);
        // Several cases expect the same text, so a line left from the case before would hide a
        // missing one.
        EvtTest::s_logs.clear();
        Replay(path);
        EXPECT_EQ(EvtContextCount(), 0u) << c.name;
        EXPECT_TRUE(s_session.seen.empty()) << c.name;
        if (c.log) {
            EXPECT_TRUE(EvtTest::Logged(c.log)) << c.name;
        }
    }
    EvtTest::s_logs.clear();
    // The name was not written by any case, so here the opening itself fails.
    Replay(m_dir.File("missing.rec"));
    EXPECT_EQ(EvtContextCount(), 0u);
    EXPECT_TRUE(s_session.seen.empty());
    EXPECT_TRUE(EvtTest::Logged(u"Failed to open playback file"));
}

// Recorded events are outside data: the first bad one ends the replay, and no handler sees it.
TEST_F(EvtRecordTest, InvalidReplayedEventsEndTheReplay) {
    const u64 ft = 0x01D0000000000000ull;
    struct Case {
        const char* name;
        u32 id;
        std::string payload;
        bool valid;
    };
    // Sizes given inside a payload must agree with the bytes that follow: the message head claims
    // 5 with 3 present, the candidates 8 with 4. In the reading that is too long, 16 + 0xFFFFFFFF
    // would wrap to 15 in 32 bits and look small enough. The wheel and the matching reading are
    // accepted, which shows that the check does not refuse too much.
    const Case cases[] = {
        {"wheel with a negative delta", EVENT_MOUSE_WHEEL, Words({(u32)-120, 0, 0, 0, 0, 0}), true},
        {"key 117", EVENT_KEY_DOWN, Words({117, 0, 0}), false},
        {"mouse button 6", EVENT_MOUSE_DOWN, Words({6, 0, 0, 0, 1, 0}), false},
        {"pad 4", EVENT_GAMEPAD_CONNECT, Words({4}), false},
        {"pad button 0", EVENT_GAMEPAD_BUTTON_DOWN, Words({0, 0}), false},
        {"pad button 17", EVENT_GAMEPAD_BUTTON_UP, Words({0, 17}), false},
        {"app message head", EVENT_APP_MESSAGE, Words({1, 0, 3, 5}) + "abc", false},
        {"app message short", EVENT_APP_MESSAGE, Words({1, 0, 3}), false},
        {"candidates", EVENT_IME_CANDIDATES_OPEN, Words({0, 0, 0, 0, 0, 0, 0, 8}) + "abcd", false},
        {"reading", EVENT_IME_READING, Words({0, 0, 0, 4}) + "abcd", true},
        {"reading too long", EVENT_IME_READING, Words({0, 0, 0, 0xFFFFFFFF}) + "abcd", false},
        {"composition", EVENT_IME_COMPOSITION_UPDATE, Words({0, 0, 0, 0, 0, 0, 0, 0, 2}), false},
        {"second start", EVENT_START, StartPayload(ft, 5), false},
        {"start data size", EVENT_START, Words({1, 1, 5, 9}), false},
    };
    for (const Case& c : cases) {
        StreamBuilder s;
        // One whole frame, then the event under test inside the second frame, then a third frame
        // with a key press. That press is reached just when the event was accepted.
        s.Event(EVENT_START, StartPayload(ft, 1000, "xy"));
        s.Event(EVENT_UPDATE, Words({16})).Event(EVENT_RENDER, Words({16})).Event(EVENT_END_FRAME, Words({0, 0}));
        s.Event(EVENT_UPDATE, Words({16})).Event(c.id, c.payload);
        s.Event(EVENT_RENDER, Words({16})).Event(EVENT_END_FRAME, Words({0, 0}));
        s.Event(EVENT_UPDATE, Words({16})).Event(EVENT_KEY_DOWN, Words({'A', 0, 0}));
        s.Event(EVENT_RENDER, Words({16})).Event(EVENT_END_FRAME, Words({0, 0}));
        const std::string path = m_dir.File("events.rec");
        TestSupport::WriteFile(path, s.bytes);
        EvtTest::s_logs.clear();
        Replay(path);
        EXPECT_EQ(EvtContextCount(), 0u) << c.name;
        // A refused key-down must not be seen either, so for that case too the count has to be 0.
        const bool sawA = std::count(s_session.seen.begin(), s_session.seen.end(), (u32)EVENT_KEY_DOWN) == 1;
        EXPECT_EQ(sawA, c.valid) << c.name;
        EXPECT_EQ(EvtTest::Logged(u"Event log file invalid"), !c.valid) << c.name;
        // One start comes from the stream's beginning; a second one, valid in form, must not reach
        // the handler.
        EXPECT_EQ(std::count(s_session.seen.begin(), s_session.seen.end(), (u32)EVENT_START), 1) << c.name;
    }
}

TEST_F(EvtRecordTest, ReplayedFramesBeforeTheStartOrWithoutFileTimeAreRefused) {
    const u64 ft = 0x01D0000000000000ull;
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"update first", StreamBuilder().Event(EVENT_UPDATE, Words({16})).bytes},
        {"render first", StreamBuilder().Event(EVENT_RENDER, Words({16})).bytes},
        {"start without file time", StreamBuilder().Event(EVENT_START, StartPayload(0, 10)).bytes},
    };
    for (const Case& c : cases) {
        StreamBuilder rest;
        rest.Event(EVENT_START, StartPayload(ft, 1000)).Event(EVENT_UPDATE, Words({16}));
        const std::string path = m_dir.File("order.rec");
        // The bad event is placed ahead of a good start and update. Nothing is seen at all, so the
        // replay ends at the bad event and does not skip it.
        TestSupport::WriteFile(path, c.stream + rest.bytes.substr(EVT_STREAM_HEADER_BYTES));
        EvtTest::s_logs.clear();
        Replay(path);
        EXPECT_EQ(EvtContextCount(), 0u) << c.name;
        EXPECT_TRUE(s_session.seen.empty()) << c.name;
        EXPECT_TRUE(EvtTest::Logged(u"Event log file invalid")) << c.name;
    }
}

namespace {

void Quiet(const EvtHeader*, const void*) {}

}  // namespace

// A recording that reaches the size limit keeps its whole frames up to there.
TEST_F(EvtRecordTest, FullRecordingIsCutAtTheLastWholeFrame) {
    const std::string path = m_dir.File("full.rec");
    const std::u16string path16 = Wide(path);
    EvtOsReset();
    EvtContext* c = EvtContextCreate(Quiet, 0, nullptr, path16.c_str());
    u32 now = TimeGetMsSystem();
    std::string big(60000, 'b');
    // Each frame adds 60,000 bytes, about 6,000,000 in all, which is more than a recording may
    // hold. The session itself runs on after the recording has stopped.
    for (u32 frame = 0; frame < 100; ++frame) {
        EvtPostMessage(c, 1, frame, big.data(), (u32)big.size());
        EvtThreadRun(now, 1);
        now += 16;
    }
    EvtQuit();
    RunUntilGone(&now, 16, 100);
    ASSERT_EQ(EvtContextCount(), 0u);
    EXPECT_TRUE(EvtTest::Logged(u"recording stops"));
    EXPECT_FALSE(EvtTest::Logged(u"Failed to write the event record file"));
    const std::string file = TestSupport::ReadFile(path);
    ASSERT_GT(file.size(), 4000000u);
    // The limit counts the events; the header comes on top.
    EXPECT_LE(file.size(), (size_t)EVT_STREAM_HEADER_BYTES + EVT_RECORD_LIMIT);
    const u8* pos = (const u8*)file.data();
    const u8* end = pos + file.size();
    u32 build;
    ASSERT_TRUE(EvtStreamReadHeader(&pos, end, &build));
    u32 id = 0, bytes, last = 0;
    bool source;
    while (EvtStreamRead(&pos, end, &id, &bytes, &source))
        last = id;
    // The reader stops at a broken event, so reaching the exact end shows that none was cut in
    // two. The last one closes a frame.
    EXPECT_EQ(pos, end);
    EXPECT_EQ(last, (u32)EVENT_END_FRAME);
}

// A paced replay holds each recorded update back until real time has caught up with it.
TEST_F(EvtRecordTest, PacedReplayWaitsForRealTime) {
    // Three frames of 100 ms each make 300 ms of recorded time.
    StreamBuilder s;
    s.Event(EVENT_START, StartPayload(0x01D0000000000000ull, 1000));
    for (int frame = 0; frame < 3; ++frame)
        s.Event(EVENT_UPDATE, Words({100})).Event(EVENT_RENDER, Words({100})).Event(EVENT_END_FRAME, Words({0, 0}));
    for (bool unpaced : {false, true}) {
        s_session = Session{};
        s_session.writeHash = false;
        // Handed to the context, and not deleted here.
        EvtTest::StreamPlayer* player = new EvtTest::StreamPlayer;
        // The player delivers bare events, so the header is left out.
        player->bytes = s.bytes.substr(EVT_STREAM_HEADER_BYTES);
        player->unpaced = unpaced;
        // With the quit-at-end flag the context goes away by itself once the stream is used up, so
        // no quit is called here.
        EvtContextCreateEx(EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_QUIT_AT_END, Create, 0,
                           nullptr, nullptr, player, nullptr);
        u32 now = TimeGetMsSystem();
        u32 calls = 0;
        while (s_session.frames < 3 && calls < 100) {
            EvtThreadRun(now, 1);
            now += 16;
            ++calls;
        }
        EXPECT_EQ(s_session.frames, 3u) << unpaced;
        // Paced, 300 ms at 16 ms a call takes at least 18 calls. Unpaced, the frames follow each
        // other at once, and a few calls are enough.
        if (unpaced)
            EXPECT_LE(calls, 6u);
        else
            EXPECT_GE(calls, 300u / 16);
        RunUntilGone(&now, 16, 20);
        EXPECT_EQ(EvtContextCount(), 0u);
    }
}

// The folder does not exist, so the file cannot be created. The session still starts, runs and
// shuts down, and the failure is found in the log after the context is gone.
TEST_F(EvtRecordTest, RecordFileWriteFailureIsLogged) {
    const std::u16string path = Wide(m_dir.File("missing-folder/session.rec"));
    EvtContextCreate(Quiet, 0, nullptr, path.c_str());
    u32 now = TimeGetMsSystem();
    EvtThreadRun(now, 1);
    EvtQuit();
    RunUntilGone(&now, 16, 10);
    EXPECT_TRUE(EvtTest::Logged(u"Failed to write the event record file"));
}
