// Frames that log the input messages they receive as text, for tables of input scenarios: each
// line is "<frame name> <message> <payload words>".
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrameInputTest {

// Feeds synthetic input events into the frame system and records what each frame receives as one
// line of text. Key, Raw and Mouse build an event and hand it straight to the frame system's
// handlers. Frames made by the fixture use Proc, which writes a line through Log and then passes
// the message on to FrameTest::Proc. The lines and the frame names sit in one shared InputEnv,
// which the fixture empties before and after each test.
struct InputEnv {
    std::vector<std::string> log;
    std::map<FrameId, std::string> names;
};

inline InputEnv& IE() {
    static InputEnv env;
    return env;
}

// Looks up with find rather than operator[], so asking for an unknown frame adds no entry. An
// unnamed frame 7 prints as "#7" and id 0 as "none".
inline std::string Name(FrameId id) {
    auto n = IE().names.find(id);
    return n != IE().names.end() ? n->second : (id ? "#" + std::to_string(id) : std::string("none"));
}

// Reads n consecutive words, so the payload must hold at least that many: {65, 0, 2} gives
// "65,0,2", and n of 0 gives an empty string.
inline std::string Words(const u32* w, u32 n) {
    std::string s;
    for (u32 i = 0; i < n; ++i)
        s += (i ? "," : "") + std::to_string(w[i]);
    return s;
}

// %g drops trailing zeros, so expected lines say "3" for 3.0 and "2.5" for 2.5.
inline std::string Num(float v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", (double)v);
    return buf;
}

// The message id decides how wparam is read: as a pointer to a payload for keys, mouse and
// gamepad, or as the value itself for FOCUS, HOVER and DRAG. A case with the wrong reading would
// print an address or follow a plain number as a pointer.
inline void Log(const FrameMsgHeader& hdr, uintptr_t wparam) {
    std::string line = Name(hdr.frameId) + " ";
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
        case FRAME_MSG_KEY_UP:
        case FRAME_MSG_CHAR: {
            auto* k = reinterpret_cast<const FrameKeyMsg*>(wparam);
            const char* what = hdr.msgId == FRAME_MSG_KEY_DOWN ? "DOWN " : hdr.msgId == FRAME_MSG_KEY_UP ? "UP " : "CHAR ";
            // Prints the key and the two words that follow it in the message, so the text depends
            // on the field order of FrameKeyMsg.
            line += what + Words(&k->key, 3);
            break;
        }
        case FRAME_MSG_FOCUS:
            line += "FOCUS " + std::to_string(wparam);
            break;
        case FRAME_MSG_IME_STATUS:
            line += "IME_STATUS " + Words(reinterpret_cast<const u32*>(wparam), 2);
            break;
        case FRAME_MSG_IME_SELECTION:
            line += "IME_SELECTION " + Words(reinterpret_cast<const u32*>(wparam), 3);
            break;
        case FRAME_MSG_IME_CANDIDATES_CLOSE:
            line += "IME_CANDIDATES_CLOSE";
            break;
        case FRAME_MSG_IME_READING_END:
            line += "IME_READING_END";
            break;
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_UP:
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_MOVE_LOCKED: {
            auto* m = reinterpret_cast<const FrameMouseMsg*>(wparam);
            const char* what = hdr.msgId == FRAME_MSG_MOUSE_DOWN   ? "MOUSE_DOWN "
                               : hdr.msgId == FRAME_MSG_MOUSE_UP   ? "MOUSE_UP "
                               : hdr.msgId == FRAME_MSG_MOUSE_MOVE ? "MOUSE_MOVE "
                               : hdr.msgId == FRAME_MSG_MOUSE_WHEEL ? "MOUSE_WHEEL "
                                                                    : "MOUSE_MOVE_LOCKED ";
            line += what + std::to_string(m->button) + " over " + std::to_string(m->over) + " held " +
                    std::to_string(m->buttonState);
            // Only locked moves print x and y; the other mouse lines leave the position out, so
            // scenario tables need not repeat it.
            if (hdr.msgId == FRAME_MSG_MOUSE_MOVE_LOCKED)
                line += " d " + Num(m->x) + "," + Num(m->y);
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            line += "HOVER " + std::to_string(wparam);
            break;
        case FRAME_MSG_DRAG:
            line += "DRAG " + std::to_string(wparam);
            break;
        case FRAME_MSG_DRAG_OVER:
            line += "DRAG_OVER";
            break;
        case FRAME_MSG_DROP:
            line += "DROP";
            break;
        case FRAME_MSG_DRAG_MOVE:
            line += "DRAG_MOVE " + std::to_string(reinterpret_cast<const FrameDragMsg*>(wparam)->accepted);
            break;
        case FRAME_MSG_DRAG_END:
            line += "DRAG_END " + std::to_string(reinterpret_cast<const FrameDragMsg*>(wparam)->accepted);
            break;
        case FRAME_MSG_NONCLIENT_HOVER: {
            auto* n = reinterpret_cast<const FrameNonclientHoverMsg*>(wparam);
            line += "NC_HOVER click " + std::to_string(n->clickElement) + " track " + std::to_string(n->trackElement);
            break;
        }
        case FRAME_MSG_MOVE_BEGIN:
            line += "MOVE_BEGIN";
            break;
        case FRAME_MSG_MOVE_END:
            line += "MOVE_END";
            break;
        case FRAME_MSG_SIZE_BEGIN:
            line += "SIZE_BEGIN";
            break;
        case FRAME_MSG_SIZE_END:
            line += "SIZE_END";
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
        case FRAME_MSG_GAMEPAD_BUTTON_DOWN:
        case FRAME_MSG_GAMEPAD_BUTTON_UP: {
            const char* what = hdr.msgId == FRAME_MSG_GAMEPAD_ACTION        ? "PAD_ACTION "
                               : hdr.msgId == FRAME_MSG_GAMEPAD_BUTTON_DOWN ? "PAD_DOWN "
                                                                            : "PAD_UP ";
            line += what + Words(reinterpret_cast<const u32*>(wparam), 2);
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
            // The payload is two frame ids, printed by name; a change from the root to no frame
            // reads "HOVER_CHANGED root,none" if the ids come in that order.
            line += "HOVER_CHANGED " + Name(reinterpret_cast<const u32*>(wparam)[0]) + "," +
                    Name(reinterpret_cast<const u32*>(wparam)[1]);
            break;
        default:
            // Returns before the push, so a message without a case leaves no partial line in the
            // log.
            return;
    }
    IE().log.push_back(line);
}

// The line is written before the message is passed on, so it comes ahead of lines caused by
// messages that a handler sends while running.
inline i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.frameId && hdr.msgId != FRAME_MSG_CREATE && hdr.msgId != FRAME_MSG_DESTROY)
        Log(hdr, wparam);
    return FrameTest::Proc(hdr, wparam, lparam);
}

inline void Key(u32 id, u32 key, u32 repeat = 0, u32 modifiers = 0) {
    EvtKey k{key, repeat, modifiers};
    EvtHeader h{0, id, sizeof(k), nullptr, nullptr};
    FrameKeyOnEvent(&h, &k);
}

// Picks the handler by id range, which relies on the mouse and the gamepad event ids each being
// consecutive. An id outside both ranges goes to the key handler. The byte count must match the
// payload, since it is passed on in the header.
inline void Raw(u32 id, const void* payload, u32 bytes) {
    EvtHeader h{0, id, bytes, nullptr, nullptr};
    if (id >= EVENT_MOUSE_MOVE_LOCKED && id <= EVENT_MOUSE_WHEEL)
        FrameMouseOnEvent(&h, payload);
    else if (id >= EVENT_GAMEPAD_CONNECT && id <= EVENT_GAMEPAD_BUTTON_UP)
        FrameGamepadOnEvent(&h, payload);
    else
        FrameKeyOnEvent(&h, payload);
}

// A mouse event at (x, y) in UI units of the 1024 x 768 root.
inline void Mouse(u32 id, u32 button, float x, float y, u32 held, u32 modifiers = 0) {
    // The event carries the position as fractions of the root: x 512 becomes 0.5 and y 192 becomes
    // 0.25.
    EvtMouse m{button, 0, x / 1024.0f, y / 768.0f, held, modifiers};
    Raw(id, &m, sizeof(m));
}

class InputFixture : public FrameTest::FrameFixture {
protected:
    void SetUp() override {
        // The base must run first, because it creates the root that is named below. The root
        // itself uses FrameTest::Proc, so its own messages add no lines here; its name serves
        // payloads that mention it.
        FrameTest::FrameFixture::SetUp();
        IE() = InputEnv{};
        IE().names[root] = "root";
    }
    void TearDown() override {
        // Destroys the frames first, so the idle checks see the key and mouse state after the
        // teardown. The names and the log are dropped last because messages sent during
        // destruction can still reach Log.
        FrameTest::FrameFixture::TearDown();
        EXPECT_TRUE(FrameKeyIsIdle());
        EXPECT_TRUE(FrameMouseIsIdle());
        IE() = InputEnv{};
    }

public:
    // A parent of 0 means the root. The name is stored only once FrameCreate has returned the id,
    // so a line logged during creation would show "#" and the number.
    FrameId Make(const std::string& name, FrameId parent = 0, u32 style = 0) {
        FrameId id = FrameCreate(parent ? parent : root, style, 0, Proc, 0, nullptr);
        IE().names[id] = name;
        return id;
    }
    // A frame at (x, y) from the parent's bottom left, w x h UI units.
    FrameId Place(const std::string& name, float x, float y, float w, float h, FrameId parent = 0, u32 style = 0) {
        FrameId id = Make(name, parent, style);
        FrameSetRect(id, FrameVec2{x, y}, FrameVec2{w, h});
        // Lays out at once, so a mouse event sent right after Place meets the new rectangle.
        FrameLayoutPass();
        return id;
    }
    // Returns the shared log by reference, so a test can clear it between steps. Within the
    // fixture this name hides the free function Log.
    std::vector<std::string>& Log() { return IE().log; }
};

}  // namespace FrameInputTest
