// What the game view opens when the world speaks to the player: the NPC dialogue on the
// character client's notice text (a new dialogue replaces the open one, a notice without a text
// closes it), the announcement on a server string (a new one replaces the open one), the
// mission selection on the party window's list, the completion overlay on the first
// completion, the unlock blurbs in their queue and the account's promotions in a hint popup. The
// words come from the servers through the client modules: a payload too short is logged and
// dropped, the view unchanged.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlHint.h"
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
// The account promotion popup: the view's child 270, dressed as a hint box. An offer sits in the
// middle of the view in a box of its own; a timed promotion and a countdown sit near the bottom
// left corner at their measured size, with a close box.
constexpr u32 CODE_PROMOTION = 270;
constexpr u32 POPUP_STYLE_OFFER = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
              POPUP_STYLE_CORNER = FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 POPUP_MOUSE_FLAGS = 17;
constexpr float POPUP_FADE_SECONDS = 0.5f;
constexpr float OFFER_WIDTH = 350, OFFER_HEIGHT = 128, CORNER_LEFT = 25, CORNER_BOTTOM = 198;
// The account's promotions are its timers: a timer gone {promotion} offers the promotion, the
// head timer {promotion, seconds left, second duration, end} shows as a promotion that ends at
// a date, a warning {promotion, seconds left, flag} as a countdown (with the flag: the
// promotion the account holds now).
constexpr u32 TIMER_REMOVED_WORDS = 1, TIMER_HEAD_WORDS = 4, TIMER_WARNING_WORDS = 3, TIMER_HEAD_END = 3;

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

// A promotion message's popup, in mode 0 (an offer), 1 (timed) or 2 (a countdown).
void OnPromotion(FrameId view, u32 msg, const uintptr_t* w, uintptr_t words) {
    const u32 mode = msg == UI_MSG_ACCOUNT_TIMER_REMOVED ? GM_PROMOTION_OFFER
                     : msg == UI_MSG_ACCOUNT_TIMER_HEAD  ? GM_PROMOTION_TIMED
                                                         : GM_PROMOTION_COUNTDOWN;
    const u32 need = mode == GM_PROMOTION_OFFER   ? TIMER_REMOVED_WORDS
                     : mode == GM_PROMOTION_TIMED ? TIMER_HEAD_WORDS
                                                  : TIMER_WARNING_WORDS;
    if (!w || words < need) {
        LogMsg(2, "Game view: promotion message 0x%x of %u words, not %u; dropped", msg, (u32)words, need);
        return;
    }
    u32 data[3] = {(u32)w[0], 0, 0};
    if (mode != GM_PROMOTION_OFFER)
        data[1] = (u32)w[1], data[2] = (u32)w[mode == GM_PROMOTION_TIMED ? TIMER_HEAD_END : 2];
    if (data[0] >= ACCOUNT_PROMOTIONS) {
        LogMsg(2, "Game view: promotion %u is past the table; no popup", data[0]);
        return;
    }
    const PromotionMsg promotion{mode, data};
    GmViewShowHintPopup(view, mode, &promotion);
}

}  // namespace

void GmViewShowHintPopup(FrameId view, u32 mode, const PromotionMsg* record) {
    const FrameProc proc = GmProcs().promotionProc;
    if (!proc)
        return;
    if (const FrameId old = FrameGetChild(view, CODE_PROMOTION))
        FrameDestroy(old);
    const bool offer = mode == GM_PROMOTION_OFFER;
    const FrameId popup = FrameCreate(view, offer ? POPUP_STYLE_OFFER : POPUP_STYLE_CORNER, CODE_PROMOTION, proc,
                                      (uintptr_t)record, nullptr);
    if (!popup)
        return;
    FrameSetMouseFlags(popup, POPUP_MOUSE_FLAGS, 0);
    FrameAddClass(popup, UiCtlHintProc, offer ? UI_CTL_HINT_ALT : UI_CTL_HINT_ALT | UI_CTL_HINT_CLOSE);
    FrameFadeOpacity(popup, 0, 1, POPUP_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // Placed in the view's client area (the frame system centres a modal popup on the screen).
    const FrameRect area = FrameGetClientRect(view);
    const FrameVec2 room{area.x1 - area.x0, area.y1 - area.y0};
    if (offer) {
        FrameSetRect(popup, {(room.x - OFFER_WIDTH) / 2, (room.y - OFFER_HEIGHT) / 2}, {OFFER_WIDTH, OFFER_HEIGHT});
        return;
    }
    FrameSetRect(popup, {CORNER_LEFT, CORNER_BOTTOM}, FrameMeasure(popup, room));
}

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
        case UI_MSG_ACCOUNT_TIMER_REMOVED:
        case UI_MSG_ACCOUNT_TIMER_HEAD:
        case UI_MSG_ACCOUNT_TIMER_WARNING:
            OnPromotion(view, msg, reinterpret_cast<const uintptr_t*>(wparam), lparam);
            return true;
        default: return false;
    }
}
