/*
 * Builds preferences, window procedures and world state for a test, then sends input straight to
 * the view that Open creates. Open has to come before Codes and the key and mouse helpers, because
 * they work on the frame id kept in view. The children's messages end up in a log outside the
 * fixture, which Recorded reads back, so SetUp clears it between tests.
 */
#include "Tests/Support/GmViewFixture.h"

#include <gtest/gtest.h>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmView.h"
#include "Tests/Support/GmRecordingFrame.h"

namespace TestSupport {

void GmViewFixture::SetUp() {
    UiWindowFixture::SetUp();
    PrefUnload();
    // Parsed before PrefLoad so that the parameter is in place when the preferences load.
    ParamParseText(u"-prefresetlocal");
    PrefLoad();
    // A member missing from this list keeps the value procs{} gave it and does not get the
    // recording procedure.
    for (FrameProc GmUiProcs::*member :
         {&GmUiProcs::hudCinematicProc, &GmUiProcs::hudPerfProc, &GmUiProcs::hudBundleProc, &GmUiProcs::hudChatProc,
          &GmUiProcs::hudCompassProc, &GmUiProcs::hudDamageMonitorProc, &GmUiProcs::hudClockProc,
          &GmUiProcs::hudEffectsProc, &GmUiProcs::hudDistrictProc, &GmUiProcs::hudLevelProgressProc,
          &GmUiProcs::hudMissionProgressProc, &GmUiProcs::hudObserveAutoProc, &GmUiProcs::hudObservedPartiesProc,
          &GmUiProcs::hudSkillBarProc, &GmUiProcs::hudSkillMonitorProc, &GmUiProcs::hudSkillWarmupProc,
          &GmUiProcs::hudStatBarProc, &GmUiProcs::hudStartMenuBarProc, &GmUiProcs::hudTargetProc,
          &GmUiProcs::hudWeaponBarProc, &GmUiProcs::dlgAgentCommanderProc, &GmUiProcs::dlgInventoryProc,
          &GmUiProcs::dlgInvAggregateProc, &GmUiProcs::dlgPartyMinionsProc, &GmUiProcs::dlgTradeProc,
          &GmUiProcs::dlgFriendsProc, &GmUiProcs::dlgQuestProc, &GmUiProcs::dlgHairStyleProc,
          &GmUiProcs::dlgAnnouncementProc, &GmUiProcs::dlgNpcInteractProc, &GmUiProcs::dlgAttributesProc,
          &GmUiProcs::dlgDeckBuilderProc, &GmUiProcs::dlgGuildProc, &GmUiProcs::dlgHelpGuideProc,
          &GmUiProcs::dlgMapWindowProc, &GmUiProcs::dlgObserveSelectProc, &GmUiProcs::dlgPartySearchProc,
          &GmUiProcs::dlgScoreChartProc, &GmUiProcs::dlgVendorProc, &GmUiProcs::worldMapProc,
          &GmUiProcs::agentSpeechProc, &GmUiProcs::agentFloatTextProc, &GmUiProcs::hintEntryProc,
          &GmUiProcs::npcLineEntryProc, &GmUiProcs::noticeEntryProc, &GmUiProcs::hudStartMenuIconProc})
        procs.*member = GmRecordingFrameProc;
    InstallProcs();
    world.agents[PLAYER_AGENT] = {};
    world.controlled = PLAYER_AGENT;
    world.focus = PLAYER_AGENT;
    // The one map that shows no label on arrival: the view's children are the test's own.
    world.mapId = NO_LABEL_MAP;
    GmRecordingFrameLog().clear();
    GmRecordingFrameVetoes().clear();
}

// The frames are destroyed while the procedures are still installed; the table is withdrawn after
// that, because the installed pointer leads into this fixture.
void GmViewFixture::TearDown() {
    DestroyRoot();
    GmSetUiProcs(nullptr);
    PrefUnload();
    UiWindowFixture::TearDown();
}

void GmViewFixture::InstallProcs() {
    GmSetUiProcs(&procs);
}

// The layout pass runs before returning, so a test starts from a laid out view. A second call
// replaces the id in view without destroying the earlier frame.
FrameId GmViewFixture::Open(u32 flags) {
    FrameSetRect(Root(), {0, 0}, {1024, 768});
    view = FrameCreate(Root(), 0x80, 6, GmViewProc, flags, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    FrameLayoutPass();
    return view;
}

std::vector<u32> GmViewFixture::Codes() const {
    std::vector<u32> out;
    for (u32 c = 0; c < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM; ++c)
        if (FrameGetChild(view, c))
            out.push_back(c);
    return out;
}

void GmViewFixture::KeyDown(u32 code, u32 modifiers) {
    FrameKeyMsg key{code, 0, modifiers};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
}

void GmViewFixture::KeyUp(u32 code, u32 modifiers) {
    FrameKeyMsg key{code, 0, modifiers};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_KEY_UP, (uintptr_t)&key, 0);
}

void GmViewFixture::Press(u32 code, u32 modifiers) {
    KeyDown(code, modifiers);
    KeyUp(code, modifiers);
}

void GmViewFixture::MouseDown(u32 button, f32 x, f32 y, u32 buttonBits, bool doubleClick, u32 modifiers) {
    FrameMouseMsg m{button, doubleClick ? 1u : 0u, x, y, 1, buttonBits, modifiers};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
}

// The release carries the point (0, 0) and no modifiers, whatever the press had.
void GmViewFixture::MouseUp(u32 button, u32 buttonBits) {
    FrameMouseMsg m{button, 0, 0, 0, 1, buttonBits, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_MOUSE_UP, (uintptr_t)&m, 0);
}

// The last argument counts words, not bytes: {7, 9} sends 2. The payload lives only until this
// call returns.
void GmViewFixture::Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    std::vector<uintptr_t> payload(words);
    FrameBroadcast(msg, (uintptr_t)payload.data(), payload.size());
}

// Pass the log's size from before an action to leave out earlier entries: with 5 entries, from 3
// yields entries 3 and 4, and from 5 yields none.
std::vector<std::pair<u32, u32>> GmViewFixture::Recorded(size_t from) const {
    std::vector<std::pair<u32, u32>> out;
    const auto& log = GmRecordingFrameLog();
    for (size_t i = from; i < log.size(); ++i)
        out.push_back({log[i].childId, log[i].msgId});
    return out;
}

// Scans upward from map 0, so the lowest match wins. With no match the test is marked failed but
// goes on with map 0.
u32 GmViewFixture::MapWithConstWord(u32 word, u32 value) {
    for (u32 map = 0; map < MISSION_MAPS; ++map)
        if (ConstMissionGet(map)[word] == value)
            return map;
    ADD_FAILURE() << "no map whose word " << word << " is " << value;
    return 0;
}

}  // namespace TestSupport
