// The formation panel's small controls: the party buttons (remove the selected member or
// invitation, leave the party, toggle the party search), the mode panel with its two mode
// buttons, the invite panel's invite button and the join panel that accepts or declines an
// incoming invitation. They keep no party state: they read the party client and send its
// requests.
#include <utility>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Turns presses on small controls into party client requests or notifications to the parent. Each
// class holds one control's state; the procedures at the end first answer class messages, the
// control's own messages and broadcasts, then leave the rest to UiCtlInstanceProc. The remove
// button acts on a copy of the selection last sent to it, while the join panel asks its roster
// anew each time. Broadcasts serve only as a signal to read the party client again; their payload
// is not used. The mode and invite classes share one highlight image, counted by class
// registration.
constexpr u32 BTN_CLASS_FLAGS = 3, JOIN_BTN_CLASS_FLAGS = 1;
constexpr u32 BTN_IMAGE_FORMAT = 17, BTN_IMAGE_OP = 7, BTN_IMAGE_OP_ARG = 18;
constexpr Coord2u BTN_IMAGE{22, 22}, MODE_ART{128, 64}, INVITE_ART{256, 64}, HIGHLIGHT_IMAGE{32, 32};
// Faces of 22 x 22 fit 5 by 2 times in 128 x 64, enough for the 6 mode faces, and 11 by 2 times in
// 256 x 64, enough for the 21 invite images.
constexpr u32 MODE_IMAGES = 6, INVITE_IMAGES = 21;
constexpr u32 HIGHLIGHT_LAYER = 5;
constexpr u32 INVITE_IMAGE_NORMAL = 6, INVITE_IMAGE_PRESSED = 7, INVITE_IMAGE_DISABLED = 8;
constexpr float MODE_BTN_SIZE = 24, INVITE_BTN_SIZE = 22;
constexpr u32 PLACE_ROW = 134, PLACE_JOIN_BTN = 259, PLACE_FILL = 96, PLACE_JOIN_LIST = 289;
constexpr float JOIN_BTN_MIN_WIDTH = 100;
// The join buttons are created disabled and stay so until PtJoin::Update finds an invitation
// selected.
constexpr u32 JOIN_BTN_STYLE = 0x20300 | FRAME_STYLE_DISABLED, JOIN_LIST_STYLE = 0x20200;
constexpr u32 MODE_CHILD_STYLE = 0x300;
// Given to charHeroRemove in place of a single hero when the player leaves the party.
constexpr u32 ALL_HEROES = 38;

constexpr u32 TEXT_REMOVE = 1209, TEXT_REMOVE_INVITE = 1211, TEXT_LEAVE = 1212, TEXT_SEARCH = 57810;
constexpr u32 TEXT_REMOVE_HERO = 51805, TEXT_REMOVE_REFUSED = 51806;
constexpr u32 TEXT_TIP_LEAVE = 39942, TEXT_TIP_SEARCH = 52266, TEXT_NONE = 100298;
constexpr u32 TEXT_MODE_ON = 61769, TEXT_MODE_OFF = 64897, TEXT_INVITE_TIP = 68602;
constexpr u32 TEXT_ACCEPT = 1219, TEXT_DECLINE = 1220;

// The caption of each party button type; type 2 has no button.
constexpr u32 BUTTON_CAPTIONS[PT_PARTY_BUTTON_TYPES] = {TEXT_REMOVE, TEXT_LEAVE, TEXT_NONE, TEXT_SEARCH};

// The mode and invite buttons' faces and highlight: made when their class is registered.
HFrameImageList s_modeImageList = nullptr, s_inviteImageList = nullptr, s_highlightImageList = nullptr;
// Counts registered classes, not buttons: the mode and the invite button class each hold one share
// of the highlight image.
u32 s_highlightUsers = 0;

HFrameImageList LoadImages(u32 art, Coord2u image, Coord2u artSize, u32 count) {
    return PtImageListLoad(art, BTN_IMAGE_FORMAT, BTN_IMAGE_OP, BTN_IMAGE_OP_ARG, image, artSize, count);
}

// The test sees the count before the increment, so only the step from 0 to 1 loads the image; the
// second class just adds its share.
void AddHighlightUser() {
    if (s_highlightUsers++ == 0)
        s_highlightImageList = LoadImages(PT_BTN_HIGHLIGHT_ART, HIGHLIGHT_IMAGE, HIGHLIGHT_IMAGE, 1);
}

// Testing for zero before the decrement keeps an unmatched call from wrapping the unsigned count.
// Going from 2 to 1 keeps the image, going from 1 to 0 closes it.
void RemoveHighlightUser() {
    if (s_highlightUsers && --s_highlightUsers == 0)
        PtImageListClose(&s_highlightImageList);
}

// The tooltip data is the coded string with its terminator, sized in bytes: 10 characters give (10
// + 1) * 2 = 22. When the text cannot be encoded, the frame keeps the tooltip it had.
void SetTextTooltip(FrameId frame, u32 textId) {
    const char16_t* text = TextEncodeId(textId);
    if (text)
        FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (u32)sizeof(char16_t));
}

// Both conditions must hold, flag 7 set and the membership not locked; PtModeButton::Image shows
// the unavailable face otherwise.
bool Editable() {
    return PartyCliIsFlag7() && !PartyCliIsMembershipLocked();
}

// ---- Party buttons ---------------------------------------------------------------------------

class PtPartyButton final : public UiCtlInstanceBase {
public:
    // The type has to be stored first, since each update below returns at once when the button is
    // of another type. For a remove or leave button the updates already notify the parent that
    // visibility was set, so the parent must be ready for that notification while it is still
    // creating the button.
    void OnCreate(uintptr_t createParam) override {
        m_type = (u32)createParam;
        ASSERTMSG(m_type < PT_PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES");
        UpdateRemove();
        UpdateLeave();
        UpdateTooltip();
        // Every type registers for the whole set; OnUiMessage and the type tests in the updates
        // sort out what concerns it.
        for (u32 msg : {(u32)UI_MSG_PARTY_SEARCH_CLOSED, (u32)UI_MSG_PARTY_SEARCH_OPENED,
                        (u32)UI_MSG_PARTY_HENCHMAN_ADDED, (u32)UI_MSG_PARTY_HENCHMAN_REMOVED,
                        (u32)UI_MSG_PARTY_HERO_ADDED, (u32)UI_MSG_PARTY_HERO_REMOVED, (u32)UI_MSG_PARTY_LEADER,
                        (u32)UI_MSG_PARTY_PLAYER_ADDED, (u32)UI_MSG_PARTY_PLAYER_REMOVED,
                        (u32)UI_MSG_PARTY_MEMBERSHIP_LOCK})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            m_pressed = true;
    }
    // A click needs the press and the release of button 0 on this control. The pressed mark is
    // dropped before the pointer is tested, so letting go outside cancels the click and a later
    // release cannot complete it.
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0 || !m_pressed)
            return;
        m_pressed = false;
        if (mouse.over && FrameIsEnabled(m_frameId))
            Act(true);
    }

    // The record is copied, so the sender's need not outlive the message. Null clears the
    // selection, which disables the remove button.
    void SetSelection(const PtSelection* selection) {
        m_selection = selection ? *selection : PtSelection{};
        UpdateRemove();
    }

    void OnUiMessage(u32 msgId) {
        switch (msgId) {
            // The remove button's enabled state depends on flag 7, which is read again when the
            // leader changes.
            case UI_MSG_PARTY_LEADER: UpdateRemove(); break;
            case UI_MSG_PARTY_MEMBERSHIP_LOCK:
                UpdateLeave();
                UpdateRemove();
                break;
            case UI_MSG_PARTY_SEARCH_CLOSED:
            case UI_MSG_PARTY_SEARCH_OPENED: FrameInvalidateContent(m_frameId); break;
            // The messages for added and removed players, heroes and henchmen end here: they
            // change the member count that decides whether the leave button shows.
            default: UpdateLeave(); break;
        }
    }

    // Reached from a mouse click and from PT_PARTY_BUTTON_MSG_PRESS. The parent hears of the press
    // before anything is checked, so the notification does not mean that a request was sent.
    void Act(bool notify) {
        if (notify)
            FrameNotifyParent(m_frameId, PT_PARTY_BUTTON_NOTIFY_PRESSED, 0, 0);
        switch (m_type) {
            case PT_PARTY_BUTTON_REMOVE:
                if (!m_selection.valid)
                    return;
                // Remove reads m_selection, so it must run before the selection is cleared.
                // Clearing it disables the button until the roster's next selection arrives, and a
                // second press cannot repeat the request.
                Remove();
                m_selection = {};
                UpdateRemove();
                return;
            case PT_PARTY_BUTTON_LEAVE:
                if (!PtOwnPartyKnown("a leave"))
                    return;
                PartyCliLeave();
                // Runs only past the own-party check above, so heroes are not removed when the
                // leave itself could not be sent.
                GmProcs().charHeroRemove(ALL_HEROES);
                return;
            // The button does not open the search itself; it broadcasts the toggle, and the opened
            // and closed broadcasts bring it back here to repaint.
            case PT_PARTY_BUTTON_SEARCH: FrameBroadcast(UI_MSG_PARTY_SEARCH_TOGGLE, 0, 0); return;
            default: return;
        }
    }

private:
    // The selection came from a roster row: one whose type or id does not fit is dropped.
    void Remove() {
        const PtSelection& s = m_selection;
        // Removing a hero goes through charHeroRemove and not through the party client, so it
        // alone does not need the own party to be known.
        if (s.memberType != PT_MEMBER_HERO && !PtOwnPartyKnown("a removal"))
            return;
        switch (s.memberType) {
            case PT_MEMBER_HENCHMAN:
                if (s.id)
                    PartyCliKickHenchman(s.id);
                break;
            case PT_MEMBER_HERO: {
                u32 player = 0, agent = 0;
                PtSplitHeroKey(PtSelectionHero(s), &player, &agent);
                // Only the player's own heroes pass. With own player id 5, the key {5, 120} goes
                // on, while {7, 120}, {0, 120} and {5, 0} are logged and dropped.
                if (!player || !agent || player != GmProcs().missionGetPlayerId()) {
                    LogMsg(2, "Party button: hero key {%u, %u} is not one of the player's heroes; nothing sent", player,
                           agent);
                    break;
                }
                // The selection names the hero's agent but the removal takes a hero id, so the
                // agent is translated first; 0 means that no active hero belongs to it.
                if (const u32 hero = GmProcs().charHeroOfAgent(agent))
                    GmProcs().charHeroRemove(hero);
                else
                    LogMsg(2, "Party button: agent %u is no active hero; nothing sent", agent);
                break;
            }
            case PT_MEMBER_INVITE_OUT:
                if (s.id)
                    PartyCliCancelInvite(s.id);
                break;
            case PT_MEMBER_PLAYER:
                if (s.id)
                    PartyCliKickPlayer(s.id);
                break;
            default:
                // Incoming invitations arrive here too: they are answered in the join panel, not
                // removed.
                LogMsg(2, "Party button: a selection of member type %u cannot be removed; nothing sent", s.memberType);
                break;
        }
    }

    // Hides the button while the membership is locked; otherwise it is enabled by what is
    // selected. Own heroes need no flag 7, other players do, and the player's own row is never
    // removable. Henchmen and invitations need flag 7 alone.
    void UpdateRemove() {
        if (m_type != PT_PARTY_BUTTON_REMOVE)
            return;
        const bool locked = PartyCliIsMembershipLocked();
        ShowNotifying(!locked);
        bool enabled = !locked && m_selection.valid;
        if (enabled) {
            switch (m_selection.memberType) {
                // A hero's id is its owner's player id, so this asks whether the hero belongs to
                // the player.
                case PT_MEMBER_HERO: enabled = m_selection.id == GmProcs().missionGetPlayerId(); break;
                case PT_MEMBER_PLAYER:
                    enabled = m_selection.id != GmProcs().missionGetPlayerId() && PartyCliIsFlag7();
                    break;
                default: enabled = PartyCliIsFlag7(); break;
            }
        }
        FrameEnable(m_frameId, enabled);
        // Must follow FrameEnable, because UpdateTooltip chooses the text by the frame's enabled
        // state.
        UpdateTooltip();
    }

    void UpdateLeave() {
        if (m_type != PT_PARTY_BUTTON_LEAVE)
            return;
        // Party index 0 is the own party. One player with one hero counts 2 and may leave; a
        // player alone counts 1 and sees no button.
        const u32 members = PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0) + PartyCliGetHeroCount(0);
        ShowNotifying(members >= 2 && !PartyCliIsMembershipLocked());
        UpdateTooltip();
    }

    // The parent is notified on each call, even when the visibility stays as it was, so its
    // handler has to bear repeats.
    void ShowNotifying(bool show) {
        FrameShow(m_frameId, show);
        FrameNotifyParent(m_frameId, PT_PARTY_BUTTON_NOTIFY_SHOWN, 0, 0);
    }

    // For the remove button the text tells why it is disabled: another player's hero gets its own
    // text, and the refusal text stands for a missing flag 7. The player's own row with flag 7 set
    // keeps the plain removal text.
    void UpdateTooltip() {
        u32 text = TEXT_NONE;
        switch (m_type) {
            case PT_PARTY_BUTTON_REMOVE:
                if (FrameIsEnabled(m_frameId))
                    text = m_selection.memberType == PT_MEMBER_INVITE_OUT ? TEXT_REMOVE_INVITE : TEXT_REMOVE;
                else if (!m_selection.valid)
                    text = TEXT_REMOVE;
                else if (m_selection.memberType == PT_MEMBER_HERO)
                    text = TEXT_REMOVE_HERO;
                else if (m_selection.memberType == PT_MEMBER_PLAYER)
                    text = PartyCliIsFlag7() ? TEXT_REMOVE : TEXT_REMOVE_REFUSED;
                else
                    text = TEXT_REMOVE_REFUSED;
                break;
            case PT_PARTY_BUTTON_LEAVE: text = TEXT_TIP_LEAVE; break;
            case PT_PARTY_BUTTON_SEARCH: text = TEXT_TIP_SEARCH; break;
            default: break;
        }
        // Selections change often but the text seldom does, so the tooltip is set again only for a
        // new id.
        if (text == m_tooltip)
            return;
        m_tooltip = text;
        SetTextTooltip(m_frameId, text);
    }

    u32 m_type = 0;
    bool m_pressed = false;
    PtSelection m_selection{};
    // Starts at the id that stands for no text, so the first real id differs from it and is set.
    u32 m_tooltip = TEXT_NONE;
};

// ---- Mode panel and mode buttons ---------------------------------------------------------------

class PtModeButton final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        m_mode = createParam ? 1 : 0;
        SetTextTooltip(m_frameId, m_mode ? TEXT_MODE_ON : TEXT_MODE_OFF);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    }
    // Acts on the press, without waiting for the release. The request names the mode this button
    // stands for, so pressing the button of the current mode asks for the same mode again and does
    // not toggle.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0 && FrameIsEnabled(m_frameId) && PtOwnPartyKnown("a mode"))
            PartyCliSetFlag4(m_mode);
    }
    void OnMouseFocus(bool) override { FrameInvalidateContent(m_frameId); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = MODE_BTN_SIZE;
        measure.answer[1] = MODE_BTN_SIZE;
    }
    void OnPaint(const FramePaintMsg& paint) override {
        if (paint.kind != 0)
            return;
        if (s_modeImageList)
            FrameAddImage(m_frameId, paint.rect, s_modeImageList, Image(), paint.value, nullptr);
        // Drawn on a layer of its own over the face, and only under the pointer; OnMouseFocus
        // repaints so that it comes and goes.
        if (s_highlightImageList && FrameHasMouseFocus(m_frameId))
            FrameAddImage(m_frameId, paint.rect, s_highlightImageList, 0, HIGHLIGHT_LAYER, nullptr);
    }

    // 1 while the party is in this mode, 2 while the mode cannot change, else 0; mode 1's faces
    // follow mode 0's three.
    u32 Image() const {
        // Being in the mode wins over being unavailable. With flag 4 set and the membership
        // locked, the button of mode 1 shows 1 + 3 = 4 and the button of mode 0 shows 2.
        const u32 state = (PartyCliIsFlag4() ? 1u : 0u) == m_mode ? 1 : !Editable() ? 2 : 0;
        return m_mode ? state + 3 : state;
    }

private:
    u32 m_mode = 0;
};

// Child 2 is the caption and children 0 and 1 are the buttons, whose faces depend on the same flag
// 4. The size is invalidated last, since the two captions can differ in width.
void ModePanelUpdate(FrameId panel) {
    CtlSetCodedText(FrameGetChild(panel, 2), TextEncodeId(PartyCliIsFlag4() ? TEXT_MODE_ON : TEXT_MODE_OFF));
    for (u32 code : {0u, 1u})
        if (const FrameId button = FrameGetChild(panel, code))
            FrameInvalidateContent(button);
    FrameInvalidateSize(panel);
}

// Serves both passes over the row: exactly one of layout and measure must be given, as the rect is
// taken from measure when layout is null. Hidden or absent children take no room.
void PlaceRow(FrameId frame, const FrameMsgLayout* layout, FrameMsgMeasure* measure) {
    FrameRect m = layout ? FrameRect{0, 0, layout->clientWidth, layout->clientHeight}
                         : FrameRect{0, 0, measure->maxWidth, measure->maxHeight};
    float width = 0, height = 0;
    // Child 1 comes first, then 0, then the caption, each placed in the rect handed on from the
    // one before; another order would move the buttons.
    for (u32 code : {1u, 0u, 2u}) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child || !FrameIsShown(child))
            continue;
        FrameMarginsParams p{};
        if (layout) {
            FramePlaceInMargins(child, PLACE_ROW, &m, &p);
        } else {
            // Widths add up and the tallest child gives the height: children of 24 x 24, 24 x 24
            // and 60 x 14 answer 108 x 24.
            const FrameVec2 size = FrameMeasure(child, {0, 0});
            width += size.x;
            height = size.y > height ? size.y : height;
        }
    }
    if (measure) {
        measure->answer[0] = width;
        measure->answer[1] = height;
    }
}

// ---- Invite button -----------------------------------------------------------------------------

class PtInviteButton final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { SetTextTooltip(m_frameId, TEXT_INVITE_TIP); }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0)
            return;
        m_pressed = true;
        FrameInvalidateContent(m_frameId);
    }
    // Needs a press seen by this button before it. The button sends no invitation itself; it
    // notifies the parent, and only while enabled.
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0 || !m_pressed)
            return;
        m_pressed = false;
        FrameInvalidateContent(m_frameId);
        if (FrameIsEnabled(m_frameId))
            FrameNotifyParent(m_frameId, PT_INVITE_BUTTON_NOTIFY_PRESSED, 0, 0);
    }
    void OnMouseFocus(bool) override { FrameInvalidateContent(m_frameId); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = INVITE_BTN_SIZE;
        measure.answer[1] = INVITE_BTN_SIZE;
    }
    void OnPaint(const FramePaintMsg& paint) override {
        if (paint.kind != 0)
            return;
        const bool enabled = FrameIsEnabled(m_frameId);
        // Disabled is tested first, so a press held on a disabled button does not show the pressed
        // face.
        const u32 image = !enabled ? INVITE_IMAGE_DISABLED : m_pressed ? INVITE_IMAGE_PRESSED : INVITE_IMAGE_NORMAL;
        if (s_inviteImageList)
            FrameAddImage(m_frameId, paint.rect, s_inviteImageList, image, paint.value, nullptr);
        if (enabled && s_highlightImageList && FrameHasMouseFocus(m_frameId))
            FrameAddImage(m_frameId, paint.rect, s_highlightImageList, 0, HIGHLIGHT_LAYER, nullptr);
    }

private:
    bool m_pressed = false;
};

// ---- Join panel ----------------------------------------------------------------------------------

class PtJoin final : public UiCtlInstanceBase {
public:
    // All three children must exist before Update runs, because it asks the roster for its
    // selection and then shows and enables both buttons.
    void OnCreate(uintptr_t) override {
        for (auto [code, text] : {std::pair{(u32)PT_JOIN_CHILD_ACCEPT, TEXT_ACCEPT},
                                  std::pair{(u32)PT_JOIN_CHILD_DECLINE, TEXT_DECLINE}}) {
            const FrameId button =
                FrameCreate(m_frameId, JOIN_BTN_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
            FrameSetClassFlags(button, UiCtlBtnProc, JOIN_BTN_CLASS_FLAGS, 0);
        }
        const CtlViewPage roster{PT_ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, 0};
        FrameCreate(m_frameId, JOIN_LIST_STYLE, PT_JOIN_CHILD_ROSTER, UiCtlViewProc, (uintptr_t)&roster, nullptr);
        Update();
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_LEADER);
    }
    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case PT_JOIN_CHILD_ACCEPT:
            case PT_JOIN_CHILD_DECLINE:
                if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
                    return;
                // The selection is read at the moment of the click, so the answer goes to the
                // invitation that is selected now and not to one remembered earlier.
                if (const u32 party = SelectedInvite(); party && PtOwnPartyKnown("an answer to an invitation")) {
                    if (n.childId == PT_JOIN_CHILD_ACCEPT)
                        PartyCliAcceptInvite(party);
                    else
                        PartyCliDeclineInvite(party);
                }
                // Both buttons go off after any click, even when nothing was sent, so one
                // invitation is not answered twice. The roster's next selection notice or a leader
                // message turns them on again through Update.
                FrameEnable(Child(PT_JOIN_CHILD_ACCEPT), false);
                FrameEnable(Child(PT_JOIN_CHILD_DECLINE), false);
                return;
            case PT_JOIN_CHILD_ROSTER:
                // Passed on with the same id and data, so the panel's parent learns when the first
                // invitation arrives and when the last one goes.
                if (n.notifyId == PT_ROSTER_NOTIFY_NOT_EMPTY)
                    FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_NOT_EMPTY, n.data, 0);
                else if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION)
                    Update();
                return;
            default: return;
        }
    }
    // Decline is placed before accept, each at least 100 wide, and the roster fills what remains,
    // so it has to come last. OnMeasure goes through the children in the same order; change both
    // together.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        for (u32 code : {(u32)PT_JOIN_CHILD_DECLINE, (u32)PT_JOIN_CHILD_ACCEPT}) {
            FrameMarginsParams p{FrameMarginsParams::WIDTH_AT_LEAST, JOIN_BTN_MIN_WIDTH, 0, 0, 0, 0, 0};
            if (FrameIsShown(Child(code)))
                FramePlaceInMargins(Child(code), PLACE_JOIN_BTN, &m, &p);
        }
        FrameMarginsParams p{};
        FramePlaceInMargins(Child(PT_JOIN_CHILD_ROSTER), PLACE_FILL, &m, &p);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        for (u32 code : {(u32)PT_JOIN_CHILD_DECLINE, (u32)PT_JOIN_CHILD_ACCEPT}) {
            FrameMarginsParams p{FrameMarginsParams::WIDTH_AT_LEAST, JOIN_BTN_MIN_WIDTH, 0, 0, 0, 0, 0};
            if (FrameIsShown(Child(code)))
                FrameMeasureInMargins(Child(code), PLACE_JOIN_BTN, &m, &used, &p);
        }
        // The list is measured under another placement than the fill used in the layout, and adds
        // its size to what the shown buttons already put into used.
        FrameMarginsParams p{};
        FrameMeasureInMargins(Child(PT_JOIN_CHILD_ROSTER), PLACE_JOIN_LIST, &m, &used, &p);
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

    // Shown while the client is attached, the buttons enabled exactly while an invitation is
    // selected.
    void Update() {
        const bool attached = PartyCliIsFlag7();
        const bool selected = attached && SelectedInvite() != 0;
        bool changed = false;
        for (u32 code : {(u32)PT_JOIN_CHILD_ACCEPT, (u32)PT_JOIN_CHILD_DECLINE}) {
            const FrameId button = Child(code);
            // Compared before FrameShow changes the state. Only a change of visibility moves the
            // children, so a new selection alone asks for no layout.
            changed |= FrameIsShown(button) != attached;
            FrameShow(button, attached);
            FrameEnable(button, selected);
        }
        if (changed)
            FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    // The party index of the selected incoming invitation; 0 for none, or for a selection that
    // is no incoming invitation (logged).
    u32 SelectedInvite() const {
        // Starts zeroed, so if the roster writes no answer the record reads as not valid and the
        // result is 0.
        PtSelection selection{};
        FrameSendMessage(Child(PT_JOIN_CHILD_ROSTER), PT_ROSTER_MSG_GET_SELECTION, (uintptr_t)&selection, 0);
        if (!selection.valid)
            return 0;
        // Index 0 means the own party and can name no invitation, which is why 0 can serve as the
        // answer for none.
        if (selection.memberType != PT_MEMBER_INVITE_IN || !selection.id) {
            LogMsg(2, "Join panel: selection {type %u, id %u} is no incoming invitation; none taken",
                   selection.memberType, selection.id);
            return 0;
        }
        return selection.id;
    }
};

}  // namespace

i32 PtPartyButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            if (base->styles)
                *base->styles |= UI_CTL_BTN_STYLE_FACE;
            if (base->baseFlags)
                *base->baseFlags = BTN_CLASS_FLAGS;
            const u32 type = (u32)base->createParam;
            // A type past the table takes the caption of type 0 so that the read stays within the
            // array; OnCreate asserts on such a type.
            if (base->baseCreateParam)
                *base->baseCreateParam = (uintptr_t)TextEncodeId(BUTTON_CAPTIONS[type < PT_PARTY_BUTTON_TYPES ? type : 0]);
            return 0;
        }
        case PT_PARTY_BUTTON_MSG_SELECTION:
            UiCtlInstanceGet<PtPartyButton>(hdr)->SetSelection(reinterpret_cast<const PtSelection*>(wparam));
            return 0;
        case PT_PARTY_BUTTON_MSG_PRESS: UiCtlInstanceGet<PtPartyButton>(hdr)->Act(true); return 0;
        default: break;
    }
    // Takes every id from UI_MSG_BASE up, so each broadcast registered in OnCreate arrives at
    // OnUiMessage, and one without a case there counts as a member change.
    if (hdr.msgId >= UI_MSG_BASE) {
        UiCtlInstanceGet<PtPartyButton>(hdr)->OnUiMessage(hdr.msgId);
        return 0;
    }
    return UiCtlInstanceProc<PtPartyButton>(hdr, wparam, lparam);
}

i32 PtModePanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            // Child code and mode run opposite ways: child 0 is the button of mode 1 and child 1
            // that of mode 0.
            FrameCreate(hdr.frameId, MODE_CHILD_STYLE, 0, PtModeButtonProc, 1, nullptr);
            FrameCreate(hdr.frameId, MODE_CHILD_STYLE, 1, PtModeButtonProc, 0, nullptr);
            FrameCreate(hdr.frameId, MODE_CHILD_STYLE, 2, CtlTextProc, 0, nullptr);
            ModePanelUpdate(hdr.frameId);
            return answer;
        }
        case PT_MODE_PANEL_MSG_REFRESH: ModePanelUpdate(hdr.frameId); return 0;
        case FRAME_MSG_LAYOUT: PlaceRow(hdr.frameId, reinterpret_cast<const FrameMsgLayout*>(wparam), nullptr); return 0;
        case FRAME_MSG_MEASURE: PlaceRow(hdr.frameId, nullptr, reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

namespace {

// The engine's button under the mode and invite buttons, with no caption (the mode button's
// create parameter is its mode).
void ImageButtonBase(uintptr_t wparam) {
    auto* base = reinterpret_cast<GetBaseParams*>(wparam);
    *base->baseProc = CtlBtnProc;
    if (base->baseCreateParam)
        *base->baseCreateParam = 0;
}

}  // namespace

i32 PtModeButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: ImageButtonBase(wparam); return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // A second registration without an unregistration between would overwrite the handle
            // of the loaded list.
            ASSERTMSG(!s_modeImageList, "!sm_buttonImageList");
            s_modeImageList = LoadImages(PT_MODE_BTN_ART, BTN_IMAGE, MODE_ART, MODE_IMAGES);
            AddHighlightUser();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            PtImageListClose(&s_modeImageList);
            RemoveHighlightUser();
            return 0;
        default: break;
    }
    // The lock decides between the free and the unavailable face, so the button only has to
    // repaint; Image reads the new state.
    if (hdr.msgId == UI_MSG_PARTY_MEMBERSHIP_LOCK) {
        FrameInvalidateContent(hdr.frameId);
        return 0;
    }
    return UiCtlInstanceProc<PtModeButton>(hdr, wparam, lparam);
}

i32 PtInviteButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: ImageButtonBase(wparam); return 0;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_inviteImageList, "!sm_buttonImageList");
            s_inviteImageList = LoadImages(PT_INVITE_BTN_ART, BTN_IMAGE, INVITE_ART, INVITE_IMAGES);
            AddHighlightUser();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            PtImageListClose(&s_inviteImageList);
            RemoveHighlightUser();
            return 0;
        // Asks the parent for an invitation as a click does, but leaves the button's pressed state
        // and face alone.
        case PT_PARTY_BUTTON_MSG_PRESS: FrameNotifyParent(hdr.frameId, PT_INVITE_BUTTON_NOTIFY_PRESSED, 0, 0); return 0;
        default: return UiCtlInstanceProc<PtInviteButton>(hdr, wparam, lparam);
    }
}

i32 PtJoinProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Flag 7 is read again here, so the answer buttons appear or vanish with a change of leader.
    if (hdr.msgId == UI_MSG_PARTY_LEADER) {
        UiCtlInstanceGet<PtJoin>(hdr)->Update();
        return 0;
    }
    return UiCtlInstanceProc<PtJoin>(hdr, wparam, lparam);
}
