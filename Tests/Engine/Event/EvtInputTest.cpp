/*
 * Turns scripted platform input into engine events and checks them word by word. A test queues raw
 * records, pumps once, and compares the whole list of events, so an extra, missing or reordered
 * event fails it. Held keys and buttons, the mouse position, the window size and the pads carry
 * over from one pump to the next within a test, which makes the order of the queued records part
 * of what is tested. Coordinates are compared as exact bit patterns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtInternal.h"
#include "Tests/Engine/Event/EvtTestSupport.h"

namespace {

// The payload is kept as plain 32-bit words, so events with different payload types share one
// comparison.
struct Ev {
    u32 id;
    std::vector<u32> words;
    bool operator==(const Ev& o) const { return id == o.id && words == o.words; }
};

// Lets a failed comparison print readable events. The switch back to decimal after each word keeps
// the next event's id from coming out in hex.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    os << "{" << e.id << ":";
    for (u32 w : e.words)
        os << " " << std::hex << w << std::dec;
    return os << "}";
}

// Gives the bits of a float as a word. Since the match is exact, an expected value has to be
// computed with the same float steps as the real one: 1.0f - 21.0f / 500.0f, not a rounded 0.958f.
u32 F(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

void Noop(const EvtHeader*, const void*) {}

// The scripted source feeds EvtOsPump of an interactive context; the events it queues are read
// back from the context's queue.
class EvtInputTest : public ::testing::Test {
protected:
    // The script is started before the context exists, so that no real device input can get in.
    // The property context is made current by hand because the tests call the pump directly and
    // not through the thread's loop.
    EvtInputTest() {
        OsInputScriptStart();
        OsInputScriptSetCursorLock(true);
        OsInputScriptSetCapsLock(false);
        m_context = EvtContextCreate(Noop, 0, nullptr, nullptr);
        PropContextSet(m_context->property);
        Pump();  // drops the queued start
    }
    // Unplugs the scripted pads as well, since they are set outside the context and would
    // otherwise show up as connected in the next test. The quit then needs a few turns of the loop
    // before the context is gone.
    ~EvtInputTest() override {
        PropContextSet(nullptr);
        OsInputScriptStop();
        for (u32 pad = 0; pad < EVT_GAMEPADS; ++pad)
            OsInputScriptSetGamepad(pad, nullptr);
        EvtQuit();
        u32 now = TimeGetMsSystem();
        EvtTest::RunUntilGone(&now, 16, 10);
    }
    void Queue(int type, int x = 0, int y = 0, int code = 0, int flags = 0, uintptr_t data = 0) {
        OsInputScriptQueue(OsInputEvent{type, x, y, code, flags, data});
    }
    // Runs one pump and empties the queue, so a second call returns just what is new. Payloads are
    // copied out before the read ends.
    std::vector<Ev> Pump() {
        EvtOsPump(&m_context->events);
        std::vector<Ev> out;
        EvtQueueCursor cursor;
        m_context->events.BeginRead(&cursor);
        u32 id, bytes;
        bool source;
        while (const void* p = m_context->events.Next(&cursor, &id, &bytes, &source)) {
            if (id == EVENT_START)
                continue;
            // Whole words are taken; up to three odd bytes at the end of a payload would be left
            // out.
            Ev e{id, std::vector<u32>(bytes / 4)};
            std::memcpy(e.words.data(), p, bytes / 4 * 4);
            out.push_back(e);
        }
        m_context->events.EndRead(&cursor);
        return out;
    }
    // As a member it is built before the constructor's body creates the context and destroyed
    // after the destructor's body has run the loop out.
    EvtTest::Fixture m_fixture;
    EvtContext* m_context;
};

// The x that a button press carries while the cursor is locked.
const u32 INF = F(std::numeric_limits<f32>::infinity());

}  // namespace

// Losing activation releases what is still held, with the modifiers already at 0. The releases do
// not follow the order of the presses: 22 comes before W, though W went down first. A release of
// Print Screen without a press is made into a pair.
TEST_F(EvtInputTest, KeysModifiersRepeatsAndDeactivation) {
    Queue(OSINPUT_KEY_DOWN, 0, 0, KEY_ALT);
    Queue(OSINPUT_KEY_DOWN, 0, 0, 'W');
    Queue(OSINPUT_KEY_DOWN, 0, 0, 'W', OSINPUT_FLAG_REPEAT);
    Queue(OSINPUT_CHAR, 0, 0, 'w', OSINPUT_FLAG_REPEAT);
    Queue(OSINPUT_KEY_DOWN, 0, 0, 22);  // Tab
    Queue(OSINPUT_ACTIVATE, 0, 0, 0);    // Alt-Tab away
    Queue(OSINPUT_KEY_UP, 0, 0, 22);     // not held any more: ignored
    Queue(OSINPUT_KEY_UP, 0, 0, KEY_PRINT_SCREEN);  // a lone release
    Queue(OSINPUT_ACTIVATE, 0, 0, 1);    // activation: nothing
    Queue(OSINPUT_KEY_DOWN, 0, 0, 200);  // no such key: ignored
    const std::vector<Ev> expect = {
        {EVENT_KEY_DOWN, {KEY_ALT, 0, MODIFIER_ALT}},
        {EVENT_KEY_DOWN, {'W', 0, MODIFIER_ALT}},
        {EVENT_KEY_DOWN, {'W', EVT_REPEAT, MODIFIER_ALT}},
        {EVENT_CHAR, {'w', EVT_REPEAT, MODIFIER_ALT}},
        {EVENT_KEY_DOWN, {22, 0, MODIFIER_ALT}},
        {EVENT_KEY_UP, {KEY_ALT, 0, 0}},
        {EVENT_KEY_UP, {22, 0, 0}},
        {EVENT_KEY_UP, {'W', 0, 0}},
        {EVENT_KEY_DOWN, {KEY_PRINT_SCREEN, 0, 0}},
        {EVENT_KEY_UP, {KEY_PRINT_SCREEN, 0, 0}},
    };
    EXPECT_EQ(Pump(), expect);
}

// Positions are fractions of the window, with y counted from the bottom: row 20 of 500 gives 1 -
// 21/500 = 0.958. The button mask has one bit per button, so buttons 0 and 2 together give 1 + 4 =
// 5. On capture loss both releases already carry mask 0.
TEST_F(EvtInputTest, MouseButtonsMovesAndCaptureLoss) {
    Queue(OSINPUT_SIZE, 1000, 500);
    Queue(OSINPUT_MOUSE_MOVE, 10, 20);
    Queue(OSINPUT_MOUSE_MOVE, 10, 20);  // same pixel: nothing
    Queue(OSINPUT_MOUSE_MOVE, 11, 20);
    Queue(OSINPUT_BUTTON_DOWN, 11, 20, 0, 1);  // double click
    Queue(OSINPUT_BUTTON_DOWN, 11, 20, 0);     // already held: ignored
    Queue(OSINPUT_BUTTON_UP, 11, 20, 1);       // not held: ignored
    Queue(OSINPUT_BUTTON_DOWN, 12, 21, 2);
    Queue(OSINPUT_CAPTURE_LOST);
    const f32 y = 1.0f - 21.0f / 500.0f;
    const f32 y2 = 1.0f - 22.0f / 500.0f;
    const std::vector<Ev> expect = {
        {EVENT_WINDOW_SIZE, {1000, 500}},
        {EVENT_MOUSE_MOVE, {5, 0, F(0.010f), F(y), 0, 0}},
        {EVENT_MOUSE_MOVE, {5, 0, F(0.011f), F(y), 0, 0}},
        {EVENT_MOUSE_DOWN, {0, 1, F(0.011f), F(y), 1, 0}},
        {EVENT_MOUSE_DOWN, {2, 0, F(0.012f), F(y2), 5, 0}},
        {EVENT_MOUSE_UP, {0, 0, F(0.012f), F(y2), 0, 0}},
        {EVENT_MOUSE_UP, {2, 0, F(0.012f), F(y2), 0, 0}},
    };
    const std::vector<Ev> got = Pump();
    EXPECT_EQ(got, expect);
    f32 x0, x1;
    std::memcpy(&x0, &got[1].words[2], 4);
    std::memcpy(&x1, &got[2].words[2], 4);
    EXPECT_NEAR(x1 - x0, 0.001f, 1e-6f);
}

// Row 249 of 500 gives y = 1 - 250/500 = 0.5. While locked, a move is a distance: 10 of 1000 is
// 0.01, and 5 rows down of 500 is -0.01. Releasing the locking button unlocks first and raises its
// own event second, at the position of pixel (0, 0) and not at 300, 300.
TEST_F(EvtInputTest, CursorLockedByTheRightButton) {
    Queue(OSINPUT_SIZE, 1000, 500);
    Queue(OSINPUT_BUTTON_DOWN, 100, 249, 2);
    Pump();
    // The lock is asked for between two pumps; its mode event is the first one the next pump
    // delivers.
    EvtLockCursor(2);
    Queue(OSINPUT_WHEEL, 100, 249, 120);  // ignored while locked
    Queue(OSINPUT_MOUSE_MOVE, 10, 5);     // relative
    Queue(OSINPUT_BUTTON_DOWN, 0, 0, 0);
    Queue(OSINPUT_BUTTON_UP, 0, 0, 0);
    Queue(OSINPUT_BUTTON_UP, 300, 300, 2);
    Queue(OSINPUT_WHEEL, 100, 249, 120);
    const u32 y = F(0.5f);
    const std::vector<Ev> expect = {
        {EVENT_CURSOR_MODE, {0}},
        {EVENT_MOUSE_MOVE_LOCKED, {5, 0, F(0.01f), F(-0.01f), 4, 0}},
        {EVENT_MOUSE_DOWN, {0, 0, INF, y, 5, 0}},
        {EVENT_MOUSE_UP, {0, 0, F(0.0f), F(1.0f - 1.0f / 500.0f), 4, 0}},
        {EVENT_CURSOR_MODE, {1}},
        {EVENT_MOUSE_UP, {2, 0, F(0.0f), F(1.0f - 1.0f / 500.0f), 0, 0}},
        {EVENT_MOUSE_WHEEL, {120, 0, F(0.1f), y, 0, 0}},
    };
    EXPECT_EQ(Pump(), expect);

    // Locked with two buttons, capture lost: unlock, then both buttons up with mask 0.
    Queue(OSINPUT_BUTTON_DOWN, 100, 249, 2);
    // Button 1 goes down after button 2 but is released first, since the releases go by button
    // number.
    Queue(OSINPUT_BUTTON_DOWN, 100, 249, 1);
    Pump();
    EvtLockCursor(1);
    Queue(OSINPUT_CAPTURE_LOST);
    const std::vector<Ev> lost = {
        {EVENT_CURSOR_MODE, {0}},
        {EVENT_CURSOR_MODE, {1}},
        {EVENT_MOUSE_UP, {1, 0, F(0.1f), y, 0, 0}},
        {EVENT_MOUSE_UP, {2, 0, F(0.1f), y, 0, 0}},
    };
    EXPECT_EQ(Pump(), lost);
}

// A window of size 0 would make the scaling divide by zero; the expected distances are plain
// zeros, not infinity or NaN.
TEST_F(EvtInputTest, LockedMovesInAnEmptyWindowGiveZero) {
    Queue(OSINPUT_SIZE, 0, 0);
    Queue(OSINPUT_BUTTON_DOWN, 5, 5, 2);
    Pump();
    EvtLockCursor(2);
    Queue(OSINPUT_MOUSE_MOVE, 10, 5);
    const std::vector<Ev> expect = {
        {EVENT_CURSOR_MODE, {0}},
        {EVENT_MOUSE_MOVE_LOCKED, {5, 0, 0, 0, 4, 0}},
    };
    EXPECT_EQ(Pump(), expect);
}

// A pad's events are bracketed: connect comes before its state and buttons, and on unplugging the
// sticks return to zero and the buttons are released before the disconnect. A handler therefore is
// not left with a button held on a pad that has gone.
TEST_F(EvtInputTest, GamepadPluggedAndUnpluggedWhileHeld) {
    OsGamepadState held{};
    held.leftX = 0.5f;
    held.buttons = OS_PAD_A | OS_PAD_START;
    OsInputScriptSetGamepad(2, &held);
    const std::vector<Ev> plugged = {
        {EVENT_GAMEPAD_CONNECT, {2}},
        {EVENT_GAMEPAD_STATE, {2, F(0.5f), 0, 0, 0, 0, 0}},
        {EVENT_GAMEPAD_BUTTON_DOWN, {2, 1}},
        {EVENT_GAMEPAD_BUTTON_DOWN, {2, 5}},
    };
    EXPECT_EQ(Pump(), plugged);
    EXPECT_EQ(Pump(), std::vector<Ev>{});  // no change: nothing
    OsInputScriptSetGamepad(2, nullptr);
    const std::vector<Ev> unplugged = {
        {EVENT_GAMEPAD_STATE, {2, 0, 0, 0, 0, 0, 0}},
        {EVENT_GAMEPAD_BUTTON_UP, {2, 1}},
        {EVENT_GAMEPAD_BUTTON_UP, {2, 5}},
        {EVENT_GAMEPAD_DISCONNECT, {2}},
    };
    EXPECT_EQ(Pump(), unplugged);
    // Plugged with only A down and the sticks at rest: no state event.
    OsGamepadState a{};
    a.buttons = OS_PAD_A;
    OsInputScriptSetGamepad(0, &a);
    const std::vector<Ev> onlyA = {{EVENT_GAMEPAD_CONNECT, {0}}, {EVENT_GAMEPAD_BUTTON_DOWN, {0, 1}}};
    EXPECT_EQ(Pump(), onlyA);
}

// Word 7 of the candidate block and word 3 of the reading block give the bytes behind the fixed
// head: 32 + 8 bytes make 10 words, 16 + 4 make 5. The blocks travel by address in the record, and
// the test does not free them.
TEST_F(EvtInputTest, InputMethodRecordsCarryTheirBlocks) {
    u32* candidate = (u32*)MEMALLOC(32 + 8, MEM_FLAG_ZERO);
    candidate[7] = 8;
    candidate[8] = 0x41424344;
    Queue(EVT_IME_RECORD_CANDIDATES_OPEN, 0, 0, 0, 0, (uintptr_t)candidate);
    u32* reading = (u32*)MEMALLOC(16 + 4, MEM_FLAG_ZERO);
    reading[3] = 4;
    Queue(EVT_IME_RECORD_READING, 0, 0, 0, 0, (uintptr_t)reading);
    // The status record's x, y and code become the three payload words; the two getters then
    // answer with the last two.
    Queue(EVT_IME_RECORD_STATUS, 0, 1, 0x412);
    Queue(EVT_IME_RECORD_SELECTION, 3, 1, 4);
    const std::vector<Ev> got = Pump();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, (u32)EVENT_IME_CANDIDATES_OPEN);
    EXPECT_EQ(got[0].words.size(), 10u);
    EXPECT_EQ(got[0].words[8], 0x41424344u);
    EXPECT_EQ(got[1].id, (u32)EVENT_IME_READING);
    EXPECT_EQ(got[1].words.size(), 5u);
    EXPECT_EQ(got[2], (Ev{EVENT_IME_STATUS, {0, 1, 0x412}}));
    EXPECT_EQ(got[3], (Ev{EVENT_IME_SELECTION, {3, 1, 4}}));
    EXPECT_EQ(EvtGetImeStatus(), 1u);
    EXPECT_EQ(EvtGetImeLanguage(), 0x412u);
}

// Feeds events straight to the tracker, with no pump in between. The mouse event names button 0
// but its mask is 3, and the mask decides: button 1 counts as down. The toggle query takes Caps
// Lock and stops the program for 'A'; KEYS is one past the last valid key.
TEST_F(EvtInputTest, TrackedStateFollowsRaisedEventsAndCapsLockComesFromThePlatform) {
    const EvtKey down = {'Q', 0, MODIFIER_SHIFT};
    EvtOsTrack(EVENT_KEY_DOWN, &down);
    EXPECT_TRUE(EvtIsKeyDown('Q'));
    EXPECT_EQ(EvtGetModifiers(), (u32)MODIFIER_SHIFT);
    const EvtMouse mouse = {0, 0, 0.25f, 0.75f, 3, 0};
    EvtOsTrack(EVENT_MOUSE_DOWN, &mouse);
    EXPECT_TRUE(EvtIsMouseButtonDown(1));
    EXPECT_FALSE(EvtIsMouseButtonDown(2));
    const u32 size[2] = {640, 480};
    EvtOsTrack(EVENT_WINDOW_SIZE, size);
    u32 got[2];
    EvtGetWindowSize(got);
    EXPECT_EQ(got[1], 480u);
    OsInputScriptSetCapsLock(true);
    EXPECT_TRUE(EvtIsKeyToggled(KEY_CAPSLOCK));
    EXPECT_DEATH(EvtIsKeyToggled('A'), "No valid case");
    EXPECT_DEATH(EvtIsKeyDown(KEYS), "key < KEYS");
}
