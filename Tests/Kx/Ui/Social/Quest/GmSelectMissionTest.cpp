// The mission selection in the game view, opened as the party window asks for it: the choice
// and the dialog's end reach the party window; random entries resolve to one of the listed
// missions and options with the program's generator (seeded here, its values taken from a
// generator seeded alike); a double press accepts; the opponent panel names the selected
// mission; lists of no mission, missions past the map tables or no options open no dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Social/Quest/GmSelectMission.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmSelectMissionTest {

// The party window sends 8 up to the game view and hears 71 and 73 back.
constexpr u32 PARTY_NOTIFY_SELECT_MISSION = 8, PARTY_MISSION_CHOSEN = 71, PARTY_MISSION_SELECT_SHOWN = 73;
// The random test adds its round number to SEED_W, so each of its rounds starts the generator from
// a different state.
constexpr u32 SEED_W = 0x1234, SEED_Z = 0x5678;

// What the party window heard: {message, mission, opponent value or shown flag}.
struct Heard {
    // For PARTY_MISSION_SELECT_SHOWN the flag goes in a (1 as the dialog comes, 0 as it ends) and
    // b stays 0.
    u32 msg, a, b;
    // Lets the tests compare whole vectors, so an extra, missing or misplaced message fails as
    // well as a wrong value.
    bool operator==(const Heard&) const = default;
};
// Outside the fixture because PartyProc is a plain function; it outlives a test, so SetUp has to
// empty it.
std::vector<Heard> s_heard;

// Copies the values out while the message is being handled, since wparam only points at the
// sender's choice. Every message still goes on to the default handling.
i32 PartyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == PARTY_MISSION_CHOSEN) {
        const auto& choice = *reinterpret_cast<const GmSelectMissionChoice*>(wparam);
        s_heard.push_back({hdr.msgId, choice.mission, choice.foeValue});
    } else if (hdr.msgId == PARTY_MISSION_SELECT_SHOWN) {
        s_heard.push_back({hdr.msgId, (u32)wparam, 0});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<std::string> s_logs;
// Cutting each character to its low byte is enough to search for an ASCII word. Only lines with
// "mission" are kept, so unrelated logging cannot upset the count of left-out entries.
void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("mission") != std::string::npos)
        s_logs.push_back(s);
}

class SelectMissionTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        // Has to be set before InstallProcs and Open. The party window is then made as a child of
        // the view, because its request travels by FrameNotifyParent.
        procs.dlgSelectMissionProc = GmSelectMissionProc;
        InstallProcs();
        Open();
        m_party = FrameCreate(view, 0, GM_VIEW_CONTROL_PARTY_MAIN, PartyProc, 0, nullptr);
        s_heard.clear();
        s_logs.clear();
        LogSinkAdd(Sink);
        // Three maps with names of their own.
        for (u32 map = 1; map < MISSION_MAPS && m_maps.size() < 3; ++map)
            if (ConstMissionGet(map)[29] && ConstMissionGet(map)[30])
                m_maps.push_back(map);
        // The tests index m_maps up to 2 and take draws modulo 3, so fewer maps must stop them
        // here.
        ASSERT_EQ(m_maps.size(), 3u);
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        GmViewFixture::TearDown();
        // The entries' map pictures stay in the frame layer's art cache.
        FrameFlushArtCache();
    }
    // The list only points into the two vectors, which need to live just until the call returns.
    // Gives 0 when no dialog opened.
    FrameId Ask(const std::vector<u32>& missions, const std::vector<SelectMissionFoeOption>& foes) {
        const SelectMissionList list{missions.data(), (u32)missions.size(), foes.data(), (u32)foes.size()};
        FrameNotifyParent(m_party, PARTY_NOTIFY_SELECT_MISSION, (uintptr_t)&list, 0);
        FrameLayoutPass();
        return Dialog();
    }
    FrameId Dialog() const {
        const FrameId d = GmViewDialogGetFrame(view, DLG_SELECT_MISSION);
        // A dialog already on its way out counts as closed, so the tests can check for its end
        // right after a click.
        return d && !FrameIsDestroying(d) ? d : 0;
    }
    FrameId Entries() const { return CtlViewGetPage(FrameGetChild(Dialog(), GM_SELECT_MISSION_CHILD_LIST)); }
    // An entry's child id is its map id, with 0 for the random entry; the order is that of the
    // child frames.
    std::vector<u32> Codes() const {
        std::vector<u32> codes;
        for (FrameId f = FrameEnumChildren(Entries(), FRAME_REL_FIRST_CHILD, 0); f;
             f = FrameEnumChildren(Entries(), FRAME_REL_NEXT_CHILD, f))
            codes.push_back(FrameGetChildId(f));
        return codes;
    }
    FrameId Foe() const { return FrameGetChild(Dialog(), GM_SELECT_MISSION_CHILD_FOE); }
    void Press(u32 code, bool twice = false) {
        FrameMouseMsg mouse{0, 0, 1, 1, 1, 1, 0};
        FrameMsgSend(FrameFromId(CtlFrameListGetItemFrameId(Entries(), code)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        // The first press may have closed the dialog, so the second is sent only while it stands,
        // to an entry looked up afresh.
        if (twice && Dialog()) {
            mouse.doubleClick = 1;
            FrameMsgSend(FrameFromId(CtlFrameListGetItemFrameId(Entries(), code)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        }
    }
    // The player picks item `index` of the opponent list.
    void PickFoe(u32 index) {
        const FrameId drop = FrameGetChild(Foe(), GM_SELECT_MISSION_FOE_CHILD_LIST);
        FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, index, 0);
        FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
    }
    void Accept() { FrameSendMessage(FrameGetChild(Dialog(), GM_SELECT_MISSION_CHILD_ACCEPT), CTL_BTN_MSG_CLICK, 0, 0); }
    std::u16string MissionTitle() const {
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(Foe(), GM_SELECT_MISSION_FOE_CHILD_MISSION), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    std::u16string FoeDescription() const {
        TArray<char16_t> coded;
        // The text belongs to the view's page, not to the view itself.
        const FrameId page = CtlViewGetPage(FrameGetChild(Foe(), GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION));
        CtlTextMlGetCodedText(page, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    static std::u16string Id(u32 text) { return TextEncodeId(text); }

    FrameId m_party = 0;
    std::vector<u32> m_maps;
    // The first number is the value reported to the party window, the last the description's text:
    // item 2 shows 3004.
    const std::vector<SelectMissionFoeOption> m_foes{{501, 3001, 3002}, {502, 3003, 3004}, {503, 3005, 3006}};
};

TEST_F(SelectMissionTest, RandomEntriesResolveToListedMissionsAndOptions) {
    for (u32 round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        s_heard.clear();
        ASSERT_TRUE(Ask(m_maps, m_foes));
        EXPECT_EQ(Codes(), (std::vector<u32>{0, m_maps[0], m_maps[1], m_maps[2]}));
        // The first entry, the random one, stands selected; the panel names it with text 841.
        u32 selected = 99;
        ASSERT_TRUE(CtlFrameListGetSelection(Entries(), &selected));
        EXPECT_EQ(selected, 0u);
        EXPECT_EQ(MissionTitle(), Id(841));
        // Seeded only after the dialog is open, so draws made while opening cannot shift the
        // result. The same seed is set again before Accept, which must draw the mission first and
        // the option second. A mission draw of 7 would give 7 % 3 = 1, hence m_maps[1]; the random
        // entry itself is never a result.
        RandomSeed(SEED_W + round, SEED_Z);
        const u32 missionDraw = RandomU32(), foeDraw = RandomU32();
        RandomSeed(SEED_W + round, SEED_Z);
        Accept();
        const Heard chosen{PARTY_MISSION_CHOSEN, m_maps[missionDraw % 3], m_foes[foeDraw % 3].value};
        EXPECT_EQ(s_heard, (std::vector<Heard>{{PARTY_MISSION_SELECT_SHOWN, 1, 0}, chosen, {PARTY_MISSION_SELECT_SHOWN, 0, 0}}));
        EXPECT_FALSE(Dialog());
    }
}

TEST_F(SelectMissionTest, TheChosenMissionAndOptionAreReportedAndThePanelFollowsTheSelection) {
    ASSERT_TRUE(Ask(m_maps, m_foes));
    Press(m_maps[1]);
    EXPECT_EQ(MissionTitle(), Id(ConstMissionGet(m_maps[1])[29]));
    // Each option shows its description; the random item the random text.
    EXPECT_EQ(FoeDescription(), Id(839));
    PickFoe(2);
    EXPECT_EQ(FoeDescription(), Id(3004));
    PickFoe(0);
    EXPECT_EQ(FoeDescription(), Id(839));
    PickFoe(3);
    // Drops the shown message of the opening, leaving only what Accept causes.
    s_heard.clear();
    Accept();
    EXPECT_EQ(s_heard, (std::vector<Heard>{{PARTY_MISSION_CHOSEN, m_maps[1], 503}, {PARTY_MISSION_SELECT_SHOWN, 0, 0}}));
}

TEST_F(SelectMissionTest, ADoublePressAcceptsAtOnceAndCancelReportsOnlyTheEnd) {
    ASSERT_TRUE(Ask(m_maps, m_foes));
    PickFoe(1);
    s_heard.clear();
    Press(m_maps[2], true);
    // The option picked before the press is kept: item 1 is value 501.
    EXPECT_EQ(s_heard, (std::vector<Heard>{{PARTY_MISSION_CHOSEN, m_maps[2], 501}, {PARTY_MISSION_SELECT_SHOWN, 0, 0}}));
    EXPECT_FALSE(Dialog());

    ASSERT_TRUE(Ask(m_maps, m_foes));
    s_heard.clear();
    FrameSendMessage(FrameGetChild(Dialog(), GM_SELECT_MISSION_CHILD_CANCEL), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{PARTY_MISSION_SELECT_SHOWN, 0, 0}}));
    EXPECT_FALSE(Dialog());
}

TEST_F(SelectMissionTest, ListsWithoutMissionsOrOptionsOpenNoDialogAndBadIdsAreLeftOut) {
    struct Case {
        std::vector<u32> missions;
        bool withFoes;
    };
    // In turn: an empty list, only ids past the tables, only the random entry's 0, and a good
    // mission without options.
    const Case none[] = {{{}, true}, {{MISSION_MAPS, 0xFFFFFFFF}, true}, {{0}, true}, {{m_maps[0]}, false}};
    for (const Case& c : none) {
        s_logs.clear();
        EXPECT_FALSE(Ask(c.missions, c.withFoes ? m_foes : std::vector<SelectMissionFoeOption>{}));
        EXPECT_FALSE(s_logs.empty());
    }
    // A request without a list opens nothing either. The check of s_heard below covers the four
    // cases too: none may report a dialog as shown.
    FrameNotifyParent(m_party, PARTY_NOTIFY_SELECT_MISSION, 0, 0);
    EXPECT_FALSE(Dialog());
    EXPECT_TRUE(s_heard.empty());

    // Map ids past the tables, the random entry's 0 and repeats are left out, each logged.
    s_logs.clear();
    ASSERT_TRUE(Ask({m_maps[0], MISSION_MAPS, m_maps[0], 0, m_maps[1]}, m_foes));
    EXPECT_EQ(Codes(), (std::vector<u32>{0, m_maps[0], m_maps[1]}));
    // One line each for MISSION_MAPS, the second m_maps[0] and the 0.
    EXPECT_EQ(s_logs.size(), 3u);
}

}  // namespace GmSelectMissionTest
