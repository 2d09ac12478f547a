/*
 * Answers the game UI's character queries from a map the test can edit at will. The constructor
 * writes captureless lambdas into the table, and these reach the live instance through one
 * file-wide pointer. Each query looks its agent up afresh, so it sees edits made since the last
 * one. The broadcasts neither read nor change the map.
 */
#include "Tests/Support/GmFakeCharViews.h"

#include "Engine/Frame/FrameWords.h"
#include "Kx/UiMsg/UiMsg.h"

namespace TestSupport {

namespace {

GmFakeCharViews* s_views = nullptr;

// Reads s_views unchecked, so an instance must be alive whenever an installed member runs; the
// destructor clears the pointer but leaves the table's members in place.
const GmFakeChar* Find(u32 agent) {
    const auto it = s_views->chars.find(agent);
    return it == s_views->chars.end() ? nullptr : &it->second;
}

}  // namespace

GmFakeCharViews::GmFakeCharViews(GmUiProcs* procs) {
    s_views = this;
    procs->avCharExists = [](u32 agent) { return Find(agent) != nullptr; };
    procs->avCharGetHealth = [](u32 agent, AvCharStat* stat) {
        *stat = Find(agent) ? Find(agent)->health : AvCharStat{1, 0, 0, 0, 0};
    };
    procs->avCharGetEnergy = [](u32 agent, AvCharStat* stat) {
        *stat = Find(agent) ? Find(agent)->energy : AvCharStat{1, 0, 0, 0, 0};
    };
    procs->avCharGetTeamColor = [](u32 agent) { return Find(agent) ? Find(agent)->teamColor : 7u; };
    procs->avCharGetComboState = [](u32 agent) { return Find(agent) ? Find(agent)->combo : 0u; };
    procs->avCharGetNameColor = [](u32 agent, u32) { return Find(agent) ? Find(agent)->nameColor : 0xFFFFFFFFu; };
    procs->avGetAgentProfessions = [](u32 agent, u32* primary, u32* secondary) {
        const GmFakeChar* c = Find(agent);
        *primary = c ? c->primary : 0;
        *secondary = c ? c->secondary : 0;
    };
    procs->avGetLevel = [](u32 agent) { return Find(agent) ? Find(agent)->level : 0u; };
    procs->charAgentGetName = [](u32 agent) { return Find(agent) ? Find(agent)->name : nullptr; };
}

GmFakeCharViews::~GmFakeCharViews() {
    s_views = nullptr;
}

void GmFakeCharViews::BroadcastStatus(u32 agent, u32 status, u32 changed) {
    FrameBroadcastWords(UI_MSG_CHAR_STATUS_CHANGED, {agent, status, changed});
}

void GmFakeCharViews::BroadcastCombo(u32 agent, u32 state) {
    FrameBroadcastWords(UI_MSG_CHAR_TAG_CHANGED, {agent, state});
}

void GmFakeCharViews::BroadcastTarget(u32 manual, u32 automatic) {
    // 0 means no manual target: (0, 7) shows 7, (5, 7) shows 5.
    const u32 shown = manual ? manual : automatic;
    FrameBroadcastWords(UI_MSG_TARGET_CHANGED, {shown, 1, automatic, 1, manual, 1});
}

}  // namespace TestSupport
