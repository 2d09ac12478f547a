// The guild windows' fixture: the guild client fed by the sandbox's game-session scripts, the
// guild context with its transaction manager, and recording fakes of what the windows reach
// beyond the guild client: the chat log's lines, UI sounds and the error boxes' texts.
#pragma once

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Tests/Kx/Guild/GuildScriptFixture.h"

namespace GuildUiTest {

using Coded = std::u16string;

inline Coded C(const char16_t* s) {
    return s ? Coded(s) : Coded();
}

struct Seen {
    std::vector<std::pair<u32, Coded>> lines;  // chat log: {channel, coded text}
    std::vector<u32> sounds;
    std::vector<Coded> boxes;  // the error and message boxes' texts, in order
    bool observer = false;
    u32 mapKind = 0;
};
inline Seen s_seen;

// The game's message box stands in here: it records the text it is given.
inline i32 RecordingBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 72)
        s_seen.boxes.push_back(C((const char16_t*)wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class Fixture : public GuildScriptTest::Fixture {
public:
    Fixture() {
        s_seen = {};
        GmUiProcs p{};
        p.commPostText = [](u32 channel, const char16_t* coded) { s_seen.lines.push_back({channel, C(coded)}); };
        p.uiSoundPlay = [](u32 file) { s_seen.sounds.push_back(file); };
        p.missionIsObserver = [] { return s_seen.observer; };
        p.missionGetMapKind = [] { return s_seen.mapKind; };
        p.dropMenuProc = UiCtlDropMenuProc;
        p.editProc = UiCtlEditProc;
        GmSetUiProcs(&p);
        UiModuleProcs ui{};
        ui.msgBoxProc = RecordingBoxProc;
        UiSetModuleProcs(&ui);
        ChatModuleProcs chat = ChatModules();
        chat.missionGetCharName = []() -> const char16_t* { return u"Rowan Ash"; };
        ChatSetModuleProcs(&chat);
        GuildContextCreate();
    }
    ~Fixture() override {
        Close();
        GuildContextDestroy();
        UiSetModuleProcs(nullptr);
        GmSetUiProcs(nullptr);
    }
    // The guild window under the test's root frame, laid out.
    FrameId Open() {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = FrameCreate(m_frame, 0, 77, GuildProc, 0, u"Guild");
        FrameSetRect(m_window, {0, 0}, {600, 700});
        FrameLayoutPass();
        return m_window;
    }
    void Close() {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = 0;
    }
    FrameId Page() const { return FrameGetChild(m_window, GUILD_CHILD_PAGE); }
    FrameId NavChild(u32 id) const { return FrameGetChild(Page(), id); }
    FrameId Tab(u32 page) const { return CtlPageGetPageFrame(NavChild(GUILD_NAV_CHILD_PAGES), page); }
    // The roster's categories list (code = rank) and one category.
    FrameId Categories() const {
        const FrameId list = FrameGetChild(Tab(GUILD_PAGE_ROSTER), GUILD_ROSTER_CHILD_MEMBERS);
        return list ? CtlViewGetPage(FrameGetChild(list, GUILD_MEMBER_LIST_CHILD_VIEW)) : 0;
    }
    FrameId Category(u32 rank) const { return CtlFrameListGetItemFrameId(Categories(), rank); }
    std::vector<u32> CategoryRanks() const {
        std::vector<u32> out;
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(Categories(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            out.push_back(code);
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(Categories(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return out;
    }
    Coded Title(u32 rank) const {
        const char16_t* title = nullptr;
        FrameSendMessage(Category(rank), GUILD_CATEGORY_MSG_GET_TITLE, 0, (uintptr_t)&title);
        return C(title);
    }
    std::pair<u32, u32> Counts(u32 rank) const {
        u32 counts[2] = {~0u, ~0u};
        FrameSendMessage(Category(rank), GUILD_CATEGORY_MSG_GET_COUNTS, 0, (uintptr_t)counts);
        return {counts[0], counts[1]};
    }
    FrameId CategoryItem(u32 rank, u32 item) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Category(rank), GUILD_CATEGORY_CHILD_ITEMS), item);
    }
    FrameId Row(u32 rank, const char16_t* name) const {
        u32 at = 0;
        while (const char16_t* n = GuildCliEnumMembers(&at)) {
            if (Coded(n) == name)
                return CtlFrameListGetItemFrameId(CategoryItem(rank, GUILD_CATEGORY_ITEM_ROWS), at - 1);
        }
        return 0;
    }
    // The rows' members of a category, in the list's order.
    std::vector<Coded> RowNames(u32 rank) const {
        std::vector<Coded> out;
        const FrameId rows = CategoryItem(rank, GUILD_CATEGORY_ITEM_ROWS);
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            const GuildClient::Member* m = GuildCliGetMember(code);
            out.push_back(m ? C(m->name) : u"?");
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return out;
    }
    static Coded CodedOf(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? C(coded.Ptr()) : Coded();
    }

    // Lets requests reach the sandbox and its answers come back.
    void Settle(u32 ms = 50) { GcTest::Fixture::Settle(ms); }

    FrameId m_window = 0;
};

// Guild records: 3 "Alpha" (own, level 45, full record), 4 "Beta" (level 20).
inline const char* GUILD_RECORDS =
    "0x120 3 [1] \"Alpha\" \"ALP\" 45 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
    "0x120 4 [2] \"Beta\" \"BET\" 20 9 1 2 3 4 5 600 7 1 50 44 33 22 0\n";

}  // namespace GuildUiTest
