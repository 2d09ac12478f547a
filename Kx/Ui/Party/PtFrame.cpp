// The party window of the game view: a dialog holding one content child chosen by the map (the
// formation panel in an outpost, the own party's member roster in a scroll view in a game
// instance, the observed-party panel in observer mode), whose title, tint and size it keeps in
// step with that child and with the party. It keeps nothing of its own.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"

namespace {

// Handles every message the party window gets through PtFrameProc. On creation it adds the dialog
// class, makes one child for the map, then sets tint and title and subscribes to member messages;
// from then on child notifications and member messages make it work out title, tint or size
// afresh. What to show is read each time from which child exists, from the observed panel's user
// data (the watched party's key) and from the game's procs. So the child must exist before the
// title is built, and the dialog class before the tint is sent.
constexpr u32 DLG_STYLE_GAME = 0x5B, DLG_STYLE_OUTPOST = 0x58, DLG_STYLE_OUTPOST_FIXED = 0x40;
constexpr u32 MAP_TYPE_NO_FORMING = 0x80000;
constexpr u32 ROSTER_VIEW_STYLE = 0x20380, PANEL_STYLE = 0x380;
constexpr u32 TEXT_PARTY = 1207, TEXT_PARTY_SIZE = 52068;
constexpr u32 KEY_ACTION_PARTY = 191;
constexpr i32 MIN_WIDTH = 200, MIN_HEIGHT = 50, FIXED_WIDTH = 150;
constexpr float PANEL_MARGIN = 50;
// The content children's own messages.
constexpr u32 FORMATION_MSG_LIST_HEIGHT = 71, FORMATION_MSG_MISSION_CHOSEN = 72, FORMATION_MSG_MISSION_SELECT_SHOWN = 73,
              OBSERVE_MSG_ROSTER_HEIGHT = 70, OBSERVE_MSG_SET_TEAM = 71, FORMATION_MSG_PLACEMENT = 70;
// These ids overlap with the observed panel's (6, 7 and 8 in both sets), so a notification means
// something only together with the child id it came from.
constexpr u32 NOTIFY_MISSIONS = 6, NOTIFY_FORMATION_HEIGHT_A = 7, NOTIFY_FORMATION_HEIGHT_B = 8;
constexpr u32 NOTIFY_OBSERVE_PARTY = 6, NOTIFY_OBSERVE_SPAWN = 7, NOTIFY_OBSERVE_HEIGHT = 8;
constexpr u32 ALPHA_MASK = 0xFF000000, DLG_STYLE_BITS = 0xFF;

FrameId Child(FrameId frame, u32 code) {
    return FrameGetChild(frame, code);
}

// The first content child.
FrameId Content(FrameId frame) {
    // Creation makes at most one of these, so the order does not decide between children. The
    // result is 0 when the panel's proc was missing and no child was made.
    for (u32 code : {PT_FRAME_CHILD_ROSTER, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE}) {
        if (const FrameId child = Child(frame, code))
            return child;
    }
    return 0;
}

// An observer gets the game style even in an outpost, because that test comes first. The map is
// asked on each call, so a later tint carries the style that fits the map at that moment.
u32 DialogStyle() {
    const GmUiProcs& procs = GmProcs();
    if (procs.missionIsObserver() || procs.missionGetMapKind() != PT_MAP_OUTPOST)
        return DLG_STYLE_GAME;
    return (procs.missionGetMapType() & MAP_TYPE_NO_FORMING) ? DLG_STYLE_OUTPOST_FIXED : DLG_STYLE_OUTPOST;
}

// With a null proc no child is made. The rest of the window copes with that: the title falls back
// to the plain party text, measuring leaves the answer untouched and the size update uses
// MIN_HEIGHT.
void CreatePanel(FrameId frame, u32 code, FrameProc proc, const char* what) {
    if (!proc) {
        LogMsg(2, "Party window: no %s to show; the window stays at its minimum size", what);
        return;
    }
    FrameCreate(frame, PANEL_STYLE, code, proc, 0, nullptr);
}

void PtFrameUpdateTitle(FrameId frame) {
    FrameSetTitle(frame, PtFrameTitle(frame));
    // Only a game instance shows the hotkey. One call with index 0 is made, so a single bound key
    // is shown however many the action has; with none bound, no hotkey is set.
    if (GmProcs().missionGetMapKind() != PT_MAP_GAME)
        return;
    u32 index = 0, osKey = 0;
    if (FrameEnumOsKeys(KEY_ACTION_PARTY, &index, &osKey))
        FrameSetHotkey(frame, ConstKeyGetName(osKey));
}

void PtFrameOnCreate(FrameId frame) {
    const GmUiProcs& procs = GmProcs();
    const u32 style = DialogStyle();
    // Has to come before PtFrameSetTeamColor, which asserts that the frame has this class.
    FrameAddClass(frame, UiCtlDlgProc, style);
    const bool fixedSize = style == DLG_STYLE_OUTPOST_FIXED;
    if (procs.missionIsObserver()) {
        CreatePanel(frame, PT_FRAME_CHILD_OBSERVE, procs.partyObserveProc, "observed-party panel");
    } else if (procs.missionGetMapKind() == PT_MAP_GAME) {
        // The page record is a local that ends with this block, so it can serve only as an
        // argument during the FrameCreate call.
        const CtlViewPage roster{0, PtRosterProc, 0};
        FrameCreate(frame, ROSTER_VIEW_STYLE, PT_FRAME_CHILD_ROSTER, UiCtlViewProc, (uintptr_t)&roster, nullptr);
    } else {
        CreatePanel(frame, PT_FRAME_CHILD_FORMATION, procs.partyFormationProc, "formation panel");
    }
    if (procs.missionIsObserver()) {
        // The tint comes from the key in the panel's user data. A key of 0 yields the plain style,
        // and NOTIFY_OBSERVE_PARTY sets the tint again when the panel names a party.
        if (const FrameId observe = Child(frame, PT_FRAME_CHILD_OBSERVE))
            PtFrameSetTeamColor(frame, {(u32)FrameGetUserData(observe)});
    } else if (procs.missionGetMapKind() == PT_MAP_GAME) {
        // The own party's id names its game party. The server may describe the map before the
        // party: the window then starts untinted.
        if (const u32 partyId = PartyCliGetPartyId())
            PtFrameSetTeamColor(frame, {partyId});
        else
            LogMsg(2, "Party window: no own party yet in a game instance; no tint");
    }
    // Runs after the child is made, since PtFrameTitle picks the text by which child it finds.
    PtFrameUpdateTitle(frame);
    PtSubscribeMemberMessages(frame);
    if (fixedSize) {
        // The minimum width drops to 150 first, then the height is measured for that same width.
        FrameSetMinSize(frame, FIXED_WIDTH, MIN_HEIGHT);
        FrameSetSize(frame, FrameMeasure(frame, {(float)FIXED_WIDTH, 0}));
    }
}

void OnNotify(FrameId frame, const NotifyParams& n) {
    switch (n.childId) {
        case PT_FRAME_CHILD_ROSTER:
            if (n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE) {
                // Starts at 0, so a view that leaves it alone causes no resize. The window follows
                // a content size notice only when the roster reports a change of its own.
                u32 changed = 0;
                FrameSendMessage(n.childFrameId, PT_ROSTER_MSG_TAKE_CHANGED, (uintptr_t)&changed, 0);
                if (changed)
                    PtFrameUpdateSize(frame);
            }
            break;
        case PT_FRAME_CHILD_FORMATION:
            if (n.notifyId == NOTIFY_MISSIONS)
                FrameNotifyParent(frame, PT_FRAME_NOTIFY_SELECT_MISSION, n.data, 0);
            else if (n.notifyId == NOTIFY_FORMATION_HEIGHT_A || n.notifyId == NOTIFY_FORMATION_HEIGHT_B)
                PtFrameUpdateSize(frame);
            break;
        case PT_FRAME_CHILD_OBSERVE:
            if (n.notifyId == NOTIFY_OBSERVE_PARTY) {
                // The key must be stored before the two calls below: the tint is read back from
                // the user data, and PtFrameTitle finds the party there as well.
                FrameSetUserData(n.childFrameId, n.data);
                PtFrameSetTeamColor(frame, {(u32)FrameGetUserData(n.childFrameId)});
                PtFrameUpdateTitle(frame);
            } else if (n.notifyId == NOTIFY_OBSERVE_SPAWN) {
                FrameNotifyParent(frame, PT_FRAME_NOTIFY_SPAWN_OBSERVED, n.data, 0);
            } else if (n.notifyId == NOTIFY_OBSERVE_HEIGHT) {
                PtFrameUpdateSize(frame);
            }
            break;
        default: break;
    }
}

}  // namespace

// Picks the text by child: the watched party's title for an observed panel with a nonzero key, or
// size and limit for a formation panel where forming is allowed, so 3 members under a limit of 8
// pass 3 and 8 as the two numbers. A null or empty result gives way to the plain party text.
const char16_t* PtFrameTitle(FrameId frame) {
    const char16_t* title = nullptr;
    if (const FrameId observe = Child(frame, PT_FRAME_CHILD_OBSERVE)) {
        if (const u32 key = (u32)FrameGetUserData(observe))
            title = PtGetGamePartyTitle({key});
    } else if (PtMapAllowsPartyForming() && Child(frame, PT_FRAME_CHILD_FORMATION)) {
        title = TextEncode(TEXT_PARTY_SIZE, TEXT_PARAM_NUM1, PtGetPartySize(0), TEXT_PARAM_NUM1 + 1, PtGetMapPartySize(), 0);
    }
    return title && *title ? title : TextEncodeId(TEXT_PARTY);
}

void PtFrameSetTeamColor(FrameId frame, PtGamePartyKey party) {
    ASSERTMSG(FrameHasClass(frame, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)");
    u32 color = 0;
    if (party.key) {
        // Team 0 leaves the color at 0, which removes an earlier tint. Otherwise the color's own
        // alpha byte is replaced by PT_FRAME_ALPHA.
        if (const u32 team = GmProcs().missionGameGetTeam(party.key))
            color = (ConstColorGetTeamArgb(team) & ~ALPHA_MASK) | (PT_FRAME_ALPHA << 24);
    }
    // The dialog's word is its style with the tint in its upper bytes (no tint: the style alone).
    const u32 word = color ? (color & ~DLG_STYLE_BITS) | DialogStyle() : DialogStyle();
    FrameSendMessage(frame, UI_CTL_DLG_MSG_SET_STYLE, word, 0);
}

// Sets the minimum size first, then fits the window to its content at its present width. The
// roster has no part in the minimum, so a window holding it keeps MIN_HEIGHT.
void PtFrameUpdateSize(FrameId frame) {
    float minHeight = MIN_HEIGHT;
    FrameId panel = Child(frame, PT_FRAME_CHILD_FORMATION);
    u32 heightMsg = FORMATION_MSG_LIST_HEIGHT;
    if (!panel) {
        panel = Child(frame, PT_FRAME_CHILD_OBSERVE);
        heightMsg = OBSERVE_MSG_ROSTER_HEIGHT;
    }
    if (panel) {
        float listHeight = 0;
        FrameSendMessage(panel, heightMsg, (uintptr_t)&listHeight, 0);
        // Leaves the list out of the minimum, so that the window can be made shorter than its full
        // list. A panel 300 high with a list of 220 gives 80, plus two margins of 50, so 180. If
        // the child does not fill in listHeight, the whole panel counts.
        const float h = FrameMeasure(panel, {0, 0}).y;
        minHeight = (h - listHeight) + PANEL_MARGIN + PANEL_MARGIN;
    }
    FrameSetMinSize(frame, MIN_WIDTH, (i32)(minHeight + 0.5f));
    FrameVec2 size{0, 0};
    FrameGetMetrics(frame, nullptr, &size, nullptr, nullptr);
    // A width of 0 gives nothing to measure against, so only the minimum is set.
    if (size.x == 0)
        return;
    const FrameVec2 measured = FrameMeasure(frame, {size.x, 0});
    FrameSetSize(frame, {measured.x < MIN_WIDTH ? (float)MIN_WIDTH : measured.x,
                         measured.y > minHeight ? measured.y : minHeight});
}

// The cases of the switch return on their own; member messages are tested after it, and whatever
// is left goes to FrameDefProc.
i32 PtFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLOSE_QUERY:
            FrameNotifyParent(frame, PT_FRAME_NOTIFY_CLOSE_QUERY, 0, wparam);
            return 0;
        case FRAME_MSG_CREATE: {
            // The default handling runs before the window's own setup, and its answer is the one
            // returned.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            PtFrameOnCreate(frame);
            return answer;
        }
        case FRAME_MSG_NOTIFY: OnNotify(frame, *reinterpret_cast<const NotifyParams*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // Without a child the answer keeps the values it came with.
            if (const FrameId content = Content(frame)) {
                const FrameVec2 size = FrameMeasure(content, {measure.maxWidth, measure.maxHeight});
                measure.answer[0] = size.x;
                measure.answer[1] = size.y;
            }
            return 0;
        }
        case PT_FRAME_MSG_GET_PLACEMENT: {
            ASSERTMSG(wparam, "placement");
            u32* placement = reinterpret_cast<u32*>(wparam);
            // The formation panel gets the caller's pointer and writes the answer itself.
            // Otherwise the answer is 1 for the observed panel and 0 for the roster or no child.
            if (const FrameId formation = Child(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMessage(formation, FORMATION_MSG_PLACEMENT, wparam, 0);
            else
                *placement = Child(frame, PT_FRAME_CHILD_OBSERVE) ? 1 : 0;
            return 0;
        }
        case PT_FRAME_MSG_MISSION_CHOSEN:
        case PT_FRAME_MSG_MISSION_SELECT_SHOWN:
            // Both messages are dropped when there is no formation panel.
            if (const FrameId formation = Child(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMessage(formation,
                                 hdr.msgId == PT_FRAME_MSG_MISSION_CHOSEN ? FORMATION_MSG_MISSION_CHOSEN
                                                                          : FORMATION_MSG_MISSION_SELECT_SHOWN,
                                 wparam, 0);
            return 0;
        case PT_FRAME_MSG_OBSERVE_TEAM:
            if (const FrameId observe = Child(frame, PT_FRAME_CHILD_OBSERVE))
                FrameSendMessage(observe, OBSERVE_MSG_SET_TEAM, wparam, 0);
            return 0;
        default: break;
    }
    if (PtIsMemberMessage(hdr.msgId)) {
        const uintptr_t* w = PtWords(hdr.msgId, wparam, lparam, 1);
        // Only a message whose first word is 0 touches the title, as the title counts party 0. The
        // size is updated for every member message, even when PtWords returns null.
        if (w && w[0] == 0)
            PtFrameUpdateTitle(frame);
        PtFrameUpdateSize(frame);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
