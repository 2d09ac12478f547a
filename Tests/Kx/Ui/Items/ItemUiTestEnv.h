// The item windows against the item and character clients on the sandbox's game server: the
// road character's things as the server describes them, the game UI's procedures with the
// controlled character and a sound recorder, a parent frame that records the notifications it
// gets, and what each action sent as the sandbox decoded it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemUiTest {

// The player's inventory 1: bag 100 in bag slot 0 (bag id 11, 6 slots) holding the stack of 20
// (item 10, type 11) in slot 0, a stack of one (item 12) in slot 1 and the unplaced empty bag
// item 102 in slot 2; bag 101 in bag slot 1 (bag id 12, 6 slots), empty; the equipment (bag id
// 13) with item 30 in equipment slot 2. Hero 5 (agent 100) carries inventory 2, whose equipment
// (bag id 14) holds item 31 in slot 2. Inventory 3 belongs to nobody known and wears item 32.
// The player's character is agent 9.
constexpr u32 PLAYER_AGENT = 9, HERO_AGENT = 100;
inline const char* const ROAD_THINGS =
    "0x72 5 10 1 2 3 4 5 0\n"
    "0x71 5 100 2 1\n"
    "0x143 1 0\n"
    "0x143 2 1\n"
    "0x143 3 1\n"
    "0x160 100 1 3 0 0 0 0 0 0 7 1 \"Pack\"\n"
    "0x160 101 1 3 0 0 0 0 0 0 7 1 \"Pouch\"\n"
    "0x160 102 1 3 0 0 0 0 0 0 7 1 \"Satchel\"\n"
    "0x13e 1 1 0 11 6 100\n"
    "0x13e 1 1 1 12 6 101\n"
    "0x13e 1 2 0 13 9 0\n"
    "0x13e 2 2 0 14 9 0\n"
    "0x13e 3 2 0 15 9 0\n"
    "0x160 10 1 11 0 0 0 0 0 0 7 20 \"Iron\"\n"
    "0x160 12 1 11 0 0 0 0 0 0 7 1 \"Bone\"\n"
    "0x160 30 1 7 0 0 0 0 0 0 7 1 \"Coat\"\n"
    "0x160 31 1 7 0 0 0 0 0 0 7 1 \"Mail\"\n"
    "0x160 32 1 7 0 0 0 0 0 0 7 1 \"Robe\"\n"
    "0x13d 1 10 11 0\n"
    "0x13d 1 12 11 1\n"
    "0x13d 1 102 11 2\n"
    "0x13d 1 30 13 2\n"
    "0x13d 2 31 14 2\n"
    "0x13d 3 32 15 2\n";

// The UI messages the item windows broadcast, as heard: the id and the payload's words.
struct HeardUi {
    u32 msg;
    std::vector<uintptr_t> words;
    bool operator==(const HeardUi&) const = default;
};
inline std::vector<HeardUi> s_heardUi;
inline i32 UiRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_MOVE:
        case UI_MSG_ITEM_EQUIP:
        case UI_MSG_ITEM_TOOL_TARGET:
        case UI_MSG_DYE_OPEN:
        case UI_MSG_ITEM_UPGRADE: {
            const auto* words = (const uintptr_t*)wparam;
            s_heardUi.push_back({hdr.msgId, std::vector<uintptr_t>(words, words + lparam)});
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

// One request as the sandbox decoded it: its id and 32-bit cells. The character and item
// requests start at 0x20.
constexpr u32 FIRST_REQUEST = 0x20;
using Cells = std::vector<u32>;

inline std::vector<u32> s_sounds;

class Fixture : public ItemTest::Fixture {
public:
    std::vector<ProtoHandler> m_charWrapped;
    GmUiProcs m_procs{};

    Fixture() {
        s_sounds.clear();
        u32 count = 0;
        const ProtoHandler* handlers = CharCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i) {
            ItemTest::s_real[handlers[i].id] = handlers[i].handler;
            m_charWrapped.push_back({handlers[i].id, ItemTest::Counted});
        }
        GcRowsSetHandlers(GC_ROWS_CHAR, m_charWrapped.data(), count);
        m_procs.charGetControlledAgent = [] { return PLAYER_AGENT; };
        m_procs.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        GmSetUiProcs(&m_procs);
        s_heardUi.clear();
        m_ui = FrameCreate(m_root, 0, 0x7000, UiRecorderProc, 0, nullptr);
        for (u32 msg : {UI_MSG_ITEM_MOVE, UI_MSG_ITEM_EQUIP, UI_MSG_ITEM_TOOL_TARGET, UI_MSG_DYE_OPEN,
                        UI_MSG_ITEM_UPGRADE})
            FrameRegisterBroadcast(m_ui, msg);
        FrameSetUiSize(1024, 768);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
    }
    ~Fixture() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_CHAR, nullptr, 0);
        CharCliMapReset();
        GmSetUiProcs(nullptr);
        PrefUnload();
    }
    void UseProcs() { GmSetUiProcs(&m_procs); }

    // Mouse input as the event loop hands it to the frame system, at a point of the root (UI
    // units, y up) with the buttons held and the modifiers.
    static void Mouse(u32 event, FrameVec2 at, u32 held = 0, u32 modifiers = 0) {
        const FrameVec2 root = FrameGetRootSize();
        EvtMouse m{0, 0, at.x / root.x, at.y / root.y, held, modifiers};
        EvtHeader hdr{0, event, sizeof m, nullptr, nullptr};
        FrameMouseOnEvent(&hdr, &m);
    }
    static FrameVec2 Center(FrameId f) {
        const FrameRect r = FrameGetRect(f);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    FrameId m_ui = 0;

    // The requests of the game channel the action sent, each as its cells (id first): a marker
    // request after it tells when the sandbox has taken them all.
    template <class Action>
    std::vector<Cells> SentBy(Action action) {
        const size_t before = GameRequests().size();
        action();
        const u32 markers = Requests(0x77, 0);
        ItemCliSend77();
        Flush();
        EXPECT_TRUE(WaitRequests(0x77, markers + 1, 0));
        std::vector<SbGcRequest> all = GameRequests();
        std::vector<Cells> out;
        for (size_t i = before; i + 1 < all.size(); ++i) {
            if (all[i].id < FIRST_REQUEST)
                continue;  // the connection's own (its status reports)
            Cells cells;
            for (u32 at = 0; at + 4 <= all[i].msg.size(); at += 4)
                cells.push_back(all[i].Word(at));
            out.push_back(cells);
        }
        return out;
    }
    std::vector<SbGcRequest> GameRequests() {
        std::vector<SbGcRequest> out;
        for (const SbGcRequest& r : m_sandbox.Requests()) {
            if (r.channel == 0)
                out.push_back(r);
        }
        return out;
    }
};

// A parent for the windows under test: it keeps the notifications its children raise, with
// their data word, and the u32 words it points to for the notifications the test names.
struct Notified {
    u32 childId, notifyId;
    uintptr_t raw;
    std::vector<u32> data;
};
inline std::vector<Notified> s_notified;
inline std::vector<u32> s_pointerNotifies;  // notification ids whose data points to words
inline u32 s_notifyWords = 0;               // how many of those words to keep

inline i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The frame system's own notifications (created, destroyed, ...) are not the windows'.
    if (hdr.msgId == FRAME_MSG_NOTIFY && ((const NotifyParams*)wparam)->notifyId >= FRAME_NOTIFY_EX) {
        const auto* n = (const NotifyParams*)wparam;
        Notified got{n->childId, n->notifyId, n->data, {}};
        const bool pointer = std::find(s_pointerNotifies.begin(), s_pointerNotifies.end(), n->notifyId) !=
                             s_pointerNotifies.end();
        const u32* words = pointer ? (const u32*)n->data : nullptr;
        for (u32 i = 0; words && i < s_notifyWords; ++i)
            got.data.push_back(words[i]);
        s_notified.push_back(got);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

}  // namespace ItemUiTest
