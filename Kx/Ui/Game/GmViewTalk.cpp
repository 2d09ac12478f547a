// What the game view opens when the world speaks to the player: the NPC dialogue on the
// character client's notice text (a new dialogue replaces the open one, a notice without a text
// closes it), the announcement on a server string (a new one replaces the open one), the
// mission selection on the party window's list, the completion overlay on the first
// completion and the unlock blurbs in their queue. The words come from the servers through the
// client modules: a payload too short is logged and dropped, the view unchanged.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 SUBSCRIPTIONS[] = {UI_MSG_NOTICE_TEXT,        UI_MSG_SERVER_STRING,       UI_MSG_CHALLENGE_NOTICE,
                                 UI_MSG_SERVER_NOTICE,      UI_MSG_RECORD_LIST,         UI_MSG_SERVER_NOTICE_FLAGS,
                                 UI_MSG_ACCOUNT_BIT_SET,    UI_MSG_ACCOUNT_FLAG_SET,    UI_MSG_UNLOCK_ITEM_SET,
                                 UI_MSG_MISSION_BIT_SET,    UI_MSG_UNLOCK_SKILL_ADDED,  UI_MSG_INTERACT_OPEN,
                                 UI_MSG_ACCOUNT_TIMER_HEAD, UI_MSG_ACCOUNT_TIMER_WARNING, UI_MSG_ACCOUNT_TIMER_REMOVED};

// {source kind, agent, coded text or null}
constexpr u32 NOTICE_WORDS = 3;
constexpr u32 PARTY_MISSION_SELECT_SHOWN = 73;
// The completion overlay over the whole view, drawing its model.
constexpr u32 CODE_COMPLETION = 8, COMPLETION_STYLE = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_MODEL_RENDER;
constexpr i32 COMPLETION_Z = 6;
// The unlock queue: made when missing, it goes with its last blurb.
constexpr u32 UNLOCK_QUEUE_STYLE = UI_QUEUE_STYLE_SELF_DESTROY, UNLOCK_QUEUE_PRIORITY[1] = {1};
// The promotion notice, a panel of the promotion's width at the top of the view.
constexpr u32 CODE_PROMOTION = 270;
constexpr float PROMOTION_WIDTH = 400, PROMOTION_HEIGHT = 140, PROMOTION_TOP = 120;
// The account's promotions are its timers: the head timer {promotion, seconds left, second
// duration, end} shows as a promotion that ends at a date, a warning {promotion, seconds left,
// flag} as a countdown (with the flag: the promotion the account holds now).
constexpr u32 TIMER_HEAD_WORDS = 4, TIMER_WARNING_WORDS = 3, TIMER_HEAD_END = 3;

void OnNoticeText(FrameId view, const uintptr_t* w) {
    const auto* text = reinterpret_cast<const char16_t*>(w[2]);
    if (!text || !text[0]) {
        GmViewShowDialog(view, DLG_NPC_INTERACT, false, 0);
        return;
    }
    // The dialogue's speaker is the partner whose windows stay open while the player keeps
    // them targeted.
    GmViewStateGet().interactPartner = (u32)w[1];
    const NpcInteractMsg msg{(u32)w[0], (u32)w[1], text};
    GmViewShowDialog(view, DLG_NPC_INTERACT, true, (uintptr_t)&msg);
}

// The announcement's create parameter is a record whose first word is the coded text.
void OnServerString(FrameId view, uintptr_t text) {
    const auto* coded = reinterpret_cast<const char16_t*>(text);
    if (!coded || !coded[0]) {
        LogMsg(2, "Game view: a server string without a text; no announcement");
        return;
    }
    const uintptr_t record[1] = {text};
    GmViewShowDialog(view, DLG_ANNOUNCEMENT, true, (uintptr_t)record);
}

// The first completion makes the overlay, which hears the later ones itself.
void OnCompletion(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    if (FrameGetChild(view, CODE_COMPLETION))
        return;
    const FrameProc proc = GmProcs().questCompleteProc;
    if (!proc)
        return;
    const FrameId overlay = FrameCreate(view, COMPLETION_STYLE, CODE_COMPLETION, proc, 0, nullptr);
    FrameSetZOrder(overlay, COMPLETION_Z);
    FrameSendMessage(overlay, msg, wparam, lparam);
}

// Whether the unlock names something of the tables: a hero, an item with a name, a map, a skill.
bool UnlockKnown(u32 type, const uintptr_t* w, uintptr_t words) {
    const u32 id = (u32)w[0];
    switch (type) {
        case GM_UNLOCK_HERO:
            if (id < HEROES && ConstHeroGet(id)->index == id)
                return true;
            break;
        case GM_UNLOCK_ITEM:
            if (words >= 2)
                return true;
            break;
        case GM_UNLOCK_MAP:
            if (id < MISSION_MAPS)
                return true;
            break;
        case GM_UNLOCK_SKILL:
            if (id < SKILLS)
                return true;
            break;
        default: break;
    }
    LogMsg(2, "Game view: an unlock of type %u names %u of %u words, which the tables lack; no blurb", type, id, (u32)words);
    return false;
}

// The unlock's blurb waits in the unlock queue.
void OnUnlock(FrameId view, u32 type, const uintptr_t* w, uintptr_t words) {
    const FrameProc proc = GmProcs().unlockBlurbProc;
    if (!proc || !UnlockKnown(type, w, words))
        return;
    FrameId queue = FrameGetChild(view, GM_VIEW_CONTROL_UNLOCK_BLURB);
    if (!queue || FrameIsDestroying(queue))
        queue = FrameCreate(view, UNLOCK_QUEUE_STYLE, GM_VIEW_CONTROL_UNLOCK_BLURB, UiFrameQueueProc,
                            (uintptr_t)UNLOCK_QUEUE_PRIORITY, u"UnlockBlurb");
    const UnlockBlurbMsg unlock{type, w, (u32)words};
    const UiPlacementItemParams item{0, 0, proc, (uintptr_t)&unlock};
    FrameSendMessage(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, 0);
}

// A new promotion notice replaces the one shown.
void OnPromotion(FrameId view, u32 msg, const uintptr_t* w, uintptr_t words) {
    const bool head = msg == UI_MSG_ACCOUNT_TIMER_HEAD;
    const u32 need = head ? TIMER_HEAD_WORDS : TIMER_WARNING_WORDS;
    if (!w || words < need) {
        LogMsg(2, "Game view: promotion message 0x%x of %u words, not %u; dropped", msg, (u32)words, need);
        return;
    }
    const u32 data[3] = {(u32)w[0], (u32)w[1], (u32)w[head ? TIMER_HEAD_END : 2]};
    const PromotionMsg promotion{head ? GM_PROMOTION_TIMED : GM_PROMOTION_COUNTDOWN, data};
    const FrameProc proc = GmProcs().promotionProc;
    if (data[0] >= ACCOUNT_PROMOTIONS) {
        LogMsg(2, "Game view: promotion %u is past the table; no notice", data[0]);
        return;
    }
    if (!proc)
        return;
    if (const FrameId old = FrameGetChild(view, CODE_PROMOTION))
        FrameDestroy(old);
    const FrameId panel = FrameCreate(view, 0, CODE_PROMOTION, proc, (uintptr_t)&promotion, nullptr);
    const FrameRect area = FrameGetRect(view);
    const float x = (area.x0 + area.x1 - PROMOTION_WIDTH) / 2;
    FrameSetRect(panel, {x, area.y1 - PROMOTION_TOP - PROMOTION_HEIGHT}, {PROMOTION_WIDTH, PROMOTION_HEIGHT});
}

// The promotion's timer gone, its notice goes.
void OnPromotionRemoved(FrameId view) {
    if (const FrameId panel = FrameGetChild(view, CODE_PROMOTION))
        FrameDestroy(panel);
}

}  // namespace

void GmViewOpenSelectMission(FrameId view, const SelectMissionList* list) {
    if (!list) {
        LogMsg(2, "Game view: a mission selection without a list; no dialog");
        return;
    }
    std::vector<u32> missions;
    for (u32 i = 0; list->missions && i < list->missionCount; ++i) {
        const u32 map = list->missions[i];
        if (map == 0 || map >= MISSION_MAPS || std::find(missions.begin(), missions.end(), map) != missions.end())
            LogMsg(2, "Game view: mission %u is no map to choose or chosen twice; left out of the selection", map);
        else
            missions.push_back(map);
    }
    if (missions.empty() || !list->foes || !list->foeCount) {
        LogMsg(2, "Game view: a mission selection of %u missions and %u opponent options; no dialog",
               (u32)missions.size(), list->foes ? list->foeCount : 0);
        return;
    }
    const SelectMissionList checked{missions.data(), (u32)missions.size(), list->foes, list->foeCount};
    // The party window keeps its mission button to itself while the selection is open.
    const SelectMissionCreate create{&checked};
    if (GmViewShowDialog(view, DLG_SELECT_MISSION, true, (uintptr_t)&create))
        if (const FrameId party = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
            FrameSendMessage(party, PARTY_MISSION_SELECT_SHOWN, 1, 0);
}

void GmViewSubscribeTalk(FrameId view) {
    for (u32 msg : SUBSCRIPTIONS)
        FrameRegisterBroadcast(view, msg);
}

bool GmViewOnTalkMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    switch (msg) {
        case UI_MSG_NOTICE_TEXT:
            if (wparam && lparam >= NOTICE_WORDS)
                OnNoticeText(view, reinterpret_cast<const uintptr_t*>(wparam));
            else
                LogMsg(2, "Game view: a notice text of %u words, not %u; dropped", (u32)lparam, NOTICE_WORDS);
            return true;
        // The string itself is the message's value.
        case UI_MSG_SERVER_STRING: OnServerString(view, wparam); return true;
        case UI_MSG_INTERACT_OPEN: GmViewShowVendor(view, reinterpret_cast<const uintptr_t*>(wparam), lparam); return true;
        case UI_MSG_CHALLENGE_NOTICE:
        case UI_MSG_SERVER_NOTICE:
        case UI_MSG_RECORD_LIST:
        case UI_MSG_SERVER_NOTICE_FLAGS:
        case UI_MSG_ACCOUNT_BIT_SET: OnCompletion(view, msg, wparam, lparam); return true;
        case UI_MSG_ACCOUNT_FLAG_SET:
        case UI_MSG_UNLOCK_ITEM_SET:
        case UI_MSG_MISSION_BIT_SET:
        case UI_MSG_UNLOCK_SKILL_ADDED:
            if (!wparam || !lparam)
                LogMsg(2, "Game view: unlock message 0x%x without words; dropped", msg);
            else if (msg != UI_MSG_MISSION_BIT_SET || reinterpret_cast<const uintptr_t*>(wparam)[0])
                OnUnlock(view,
                         msg == UI_MSG_ACCOUNT_FLAG_SET  ? GM_UNLOCK_HERO
                         : msg == UI_MSG_UNLOCK_ITEM_SET ? GM_UNLOCK_ITEM
                         : msg == UI_MSG_MISSION_BIT_SET ? GM_UNLOCK_MAP
                                                         : GM_UNLOCK_SKILL,
                         reinterpret_cast<const uintptr_t*>(wparam), lparam);
            return true;
        case UI_MSG_ACCOUNT_TIMER_HEAD:
        case UI_MSG_ACCOUNT_TIMER_WARNING:
            OnPromotion(view, msg, reinterpret_cast<const uintptr_t*>(wparam), lparam);
            return true;
        case UI_MSG_ACCOUNT_TIMER_REMOVED: OnPromotionRemoved(view); return true;
        default: return false;
    }
}
