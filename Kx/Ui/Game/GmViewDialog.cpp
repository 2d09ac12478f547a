// The floating dialogs of the game view: one table of the 57 windows that float over the view,
// each a child at control code 18 + d made with its window's proc and dressed with the game's
// dialog frame, opened, brought to the front, closed and remembered through GmViewShowDialog.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"

namespace {

// Each sentinel stands for a missing value in a row. NO_TITLE is tested as an upper bound, so a
// title text id must be below 100298. The other three are tested for equality and lie just past
// the values in use: the table's highest key action is 297, its highest window preference 101, and
// the last start-menu item is 16.
constexpr u32 NO_TITLE = 100298, NO_KEY = 298, NO_ITEM = START_MENU_ITEMS, NO_PREF = 102;
// Row flags: the open state is remembered in the window preference; reopened at start without
// a start-menu item.
constexpr u32 REMEMBER = 0x1, REOPEN = 0x2;
// Bits of a row's dialogStyle, read when the dialog is placed. 0x59 contains both and 0x41 and
// 0x63 contain neither.
constexpr u32 STYLE_RESIZE_WIDTH = 0x08, STYLE_RESIZE_HEIGHT = 0x10;
// Understood by the chat window alone. The command panels use 70 for messages of their own, and
// the receiving frame decides the meaning.
constexpr u32 CHAT_CLOSE_ALL = 70;

// One row per dialog. The proc is held as a pointer to a member of GmUiProcs, so the table can be
// constant while the actual proc is looked up at each opening and may be null.
struct GmFloatingDialogDef {
    FrameProc GmUiProcs::*proc;
    const char16_t* name;
    // Rows are filled by position and these seven share one type, so the compiler does not notice
    // two swapped values. A row with REMEMBER needs a real windowPref, because its open state is
    // written there.
    u32 dialogStyle, frameStyle, flags, title, keyAction, menuItem, windowPref;
};

// The index is the DLG_ value, so rows must stay in the order of that enum. Rows 0 to 6 and 31 to
// 37 must also stay contiguous, since the command panels add a hero's slot index to the first one.
// Rows 48 and 49 share window preference 85 and therefore one stored placement.
constexpr GmFloatingDialogDef s_floatingDialogs[GM_DIALOGS] = {
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander0", 0x63, 0x20, REMEMBER, NO_TITLE, 220, NO_ITEM, 51},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander1", 0x63, 0x20, REMEMBER, NO_TITLE, 221, NO_ITEM, 52},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander2", 0x63, 0x20, REMEMBER, NO_TITLE, 222, NO_ITEM, 53},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander3", 0x63, 0x20, REMEMBER, NO_TITLE, 294, NO_ITEM, 94},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander4", 0x63, 0x20, REMEMBER, NO_TITLE, 295, NO_ITEM, 95},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander5", 0x63, 0x20, REMEMBER, NO_TITLE, 296, NO_ITEM, 96},
    {&GmUiProcs::dlgAgentCommanderProc, u"AgentCommander6", 0x63, 0x20, REMEMBER, NO_TITLE, 297, NO_ITEM, 97},
    {&GmUiProcs::dlgAnnouncementProc, u"Announcement", 0x59, 0x20, 0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgAttributesProc, u"Attributes", 0x59, 0x20, REMEMBER, 706, 138, 1, 54},
    {&GmUiProcs::dlgAutoTournProc, u"AutoTourn", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 55},
    {&GmUiProcs::dlgDeckBuilderProc, u"DeckBuilder", 0x59, 0x20, REMEMBER, NO_TITLE, 143, 2, 56},
    {&GmUiProcs::dlgDyeProc, u"Dye", 0x59, 0x20, 0, 56399, NO_KEY, NO_ITEM, 57},
    {&GmUiProcs::dlgFeatBoardProc, u"FeatBoard", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgFriendsProc, u"Friends", 0x59, 0x20, REMEMBER, 1343, 185, 4, 58},
    {&GmUiProcs::dlgGuildProc, u"Guild", 0x59, 0x20, REMEMBER, 1344, 186, 5, 59},
    {&GmUiProcs::dlgHairStyleProc, u"HairStyle", 0x41, 0x20, 0, 84433, NO_KEY, NO_ITEM, 60},
    {&GmUiProcs::dlgHelpGuideProc, u"HelpGuide", 0x59, 0x20, REMEMBER, 69097, 228, 6, 61},
    {&GmUiProcs::dlgInventoryProc, u"Inventory", 0x41, 0x20, REMEMBER, NO_TITLE, 139, 7, 62},
    {&GmUiProcs::dlgInvAccountProc, u"InvAccount", 0x41, 0x20, 0, 795, NO_KEY, NO_ITEM, 63},
    {&GmUiProcs::dlgInvAggregateProc, u"InvAggregate", 0x59, 0x20, REMEMBER, 843, 184, 0, 64},
    {&GmUiProcs::dlgInvAuxiliaryProc, u"InvAuxiliary", 0x41, 0x00, 0, 802, NO_KEY, NO_ITEM, 65},
    {&GmUiProcs::dlgInvEquipSetProc, u"InvEquipSet", 0x41, 0x20, 0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgInvUpgradeProc, u"InvUpgrade", 0x41, 0x30, 0, 39909, NO_KEY, NO_ITEM, 91},
    {&GmUiProcs::dlgMapWindowProc, u"MapWindow", 0x59, 0x20, REMEMBER, NO_TITLE, 182, 9, 66},
    {&GmUiProcs::dlgMercenaryRosterProc, u"MercenaryRoster", 0x41, 0x20, 0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgNpcInteractProc, u"NPCInteract", 0x01, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgObserveSelectProc, u"ObserveSelect", 0x59, 0x20, REMEMBER, 827, 194, 10, 68},
    {&GmUiProcs::dlgPartyBattleProc, u"PartyBattle", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 71},
    {&GmUiProcs::dlgPartyMinionsProc, u"PartyMinions", 0x59, 0x20, REMEMBER | REOPEN, 88052, 253, NO_ITEM, 93},
    {&GmUiProcs::dlgPartySearchProc, u"PartySearch", 0x59, 0x20, REMEMBER, 52266, 191, 14, 73},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderPlayer", 0x63, 0x20, 0, NO_TITLE, 223, NO_ITEM, 74},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero0", 0x63, 0x20, 0, NO_TITLE, 224, NO_ITEM, 75},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero1", 0x63, 0x20, 0, NO_TITLE, 225, NO_ITEM, 76},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero2", 0x63, 0x20, 0, NO_TITLE, 226, NO_ITEM, 77},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero3", 0x63, 0x20, 0, NO_TITLE, 254, NO_ITEM, 98},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero4", 0x63, 0x20, 0, NO_TITLE, 255, NO_ITEM, 99},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero5", 0x63, 0x20, 0, NO_TITLE, 256, NO_ITEM, 100},
    {&GmUiProcs::dlgPetCommanderProc, u"PetCommanderHero6", 0x63, 0x20, 0, NO_TITLE, 257, NO_ITEM, 101},
    {&GmUiProcs::dlgPvpItemCreateProc, u"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, NO_ITEM, 78},
    {&GmUiProcs::dlgQuestProc, u"Quest", 0x59, 0x20, REMEMBER, 1116, 142, 15, 79},
    {&GmUiProcs::dlgSalvageProc, u"Salvage", 0x41, 0x30, 0, 38526, NO_KEY, NO_ITEM, 80},
    {&GmUiProcs::dlgScoreChartProc, u"ScoreChart", 0x59, 0x20, REMEMBER, 1151, 189, 16, 81},
    {&GmUiProcs::dlgSelectMissionProc, u"SelectMission", 0x59, 0x20, 0, 836, NO_KEY, NO_ITEM, 83},
    {&GmUiProcs::dlgSkillCaptureProc, u"DlgSkillCapture", 0x59, 0x20, 0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgSkillPlaceProc, u"DlgSkillPlace", 0x01, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgSkillTomeProc, u"SkillTome", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 84},
    {&GmUiProcs::dlgTemplatesCodeProc, u"TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgTemplatesCodeProc, u"TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgTemplatesLoadProc, u"TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, NO_ITEM, 85},
    {&GmUiProcs::dlgTemplatesLoadProc, u"TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, NO_ITEM, 85},
    {&GmUiProcs::dlgTemplatesManageProc, u"TempltManage", 0x59, 0x20, 0, 54203, 211, NO_ITEM, 87},
    {&GmUiProcs::dlgTemplatesSaveProc, u"TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, NO_ITEM, 88},
    {&GmUiProcs::dlgTemplatesSaveProc, u"TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, NO_ITEM, 89},
    {&GmUiProcs::dlgTradeProc, u"DlgTrade", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 90},
    {&GmUiProcs::dlgVendorProc, u"Vendor", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgVendorProc, u"NPCInteract", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {&GmUiProcs::dlgVoteProc, u"Vote", 0x00, 0x30, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
};

// Dialog 0 maps to control code 18 and dialog 56 to 74, right below the effects element at 75. A
// further dialog would collide with that code.
u32 Code(u32 dialog) {
    return GM_VIEW_CONTROL_DIALOG_FIRST + dialog;
}

// The title and the name of the first key bound to the row's key action.
void SetTitles(FrameId frame, const GmFloatingDialogDef& row) {
    // A row without a title leaves the frame's title as it is.
    if (row.title < NO_TITLE)
        FrameSetTitle(frame, TextEncodeId(row.title));
    if (row.keyAction == NO_KEY)
        return;
    u32 index = 0, osKey = 0;
    if (FrameEnumOsKeys(row.keyAction, &index, &osKey))
        FrameSetHotkey(frame, ConstKeyGetName(osKey));
}

}  // namespace

// Whether a dialog is open is read from the view's children; no separate list is kept. The frame
// found may already be on its way out, which is why the command panels also ask FrameIsDestroying.
FrameId GmViewDialogGetFrame(FrameId view, u32 dialog) {
    return FrameGetChild(view, Code(dialog));
}

FrameId GmViewShowDialog(FrameId view, u32 dialog, bool show, uintptr_t createParam) {
    ASSERTMSG(dialog < GM_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    const GmFloatingDialogDef& row = s_floatingDialogs[dialog];
    // Recorded before the frame or proc is looked at, so the wish is kept even if no window can be
    // made.
    if (row.flags & REMEMBER)
        PrefSetWindowVisible(row.windowPref, show);
    FrameId frame = GmViewDialogGetFrame(view, dialog);
    // Closing a dialog that is not open does nothing beyond the record above.
    if (!show) {
        if (frame)
            FrameDestroy(frame);
        return 0;
    }
    // A create parameter reaches a window only through FrameCreate, so an open dialog given a new
    // one is destroyed and built again. Hero panels pass 0 and keep their frame, then receive the
    // agent by message; pet panels pass the agent and are rebuilt.
    if (frame) {
        if (!createParam) {
            FrameActivate(frame);
            return frame;
        }
        FrameDestroy(frame);
    }
    const FrameProc proc = GmProcs().*row.proc;
    if (!proc) {
        // A window whose family is not in the program opens nothing; said once a dialog.
        static bool s_said[GM_DIALOGS];
        // The array is static, so the log line appears once per dialog for the whole run, however
        // often it is asked for.
        if (!s_said[dialog]) {
            s_said[dialog] = true;
            LogMsg(2, "Game view: dialog %u has no window in this program; not opened", dialog);
        }
        return 0;
    }
    const u32 code = Code(dialog);
    ASSERTMSG(code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    frame = FrameCreate(view, row.frameStyle, code, proc, createParam, row.name);
    FrameAddClass(frame, UiCtlDlgProc, row.dialogStyle);
    SetTitles(frame, row);
    FrameSetForm(view, u"GmView-Dialog");
    // Without a preference the frame gets no stored position or size here.
    if (row.windowPref != NO_PREF) {
        PrefWindow window;
        PrefGetWindow(row.windowPref, &window);
        PrefPlacement p;
        PrefWindowToPlacement(&window, &p);
        FrameSetPosition(frame, {p.flags, p.p1, p.p2, p.p3, p.p4});
        // A dialog that cannot be resized that way takes its own measure.
        if (!(row.dialogStyle & STYLE_RESIZE_WIDTH))
            FrameSetWidth(frame, 0);
        // Must follow FrameSetPosition, whose stored size it overrides. With style 0x41 both width
        // and height become 0; with 0x59 both stored values stay.
        if (!(row.dialogStyle & STYLE_RESIZE_HEIGHT))
            FrameSetHeight(frame, 0);
    }
    // A dialog opened while the HUD is hidden waits hidden until its code is shown again.
    if (GmViewIsHidden(code))
        FrameShow(frame, false);
    else
        FrameActivate(frame);
    // A frame is returned even when it was left hidden, so a nonzero result means created, not
    // visible.
    return frame;
}

// The range test comes first and guards the table access. On false the output is left untouched.
bool GmViewDialogWindowPref(u32 dialog, u32* windowPref) {
    if (dialog >= GM_DIALOGS || s_floatingDialogs[dialog].windowPref == NO_PREF)
        return false;
    *windowPref = s_floatingDialogs[dialog].windowPref;
    return true;
}

void GmViewToggleDialog(FrameId view, u32 dialog, uintptr_t createParam) {
    // A dialog counts as open if its frame exists, so a hidden one is closed by the toggle. The
    // parameter matters only when opening.
    GmViewShowDialog(view, dialog, !GmViewDialogGetFrame(view, dialog), createParam);
}

// Neither row has REMEMBER, so no preference changes.
void GmViewCloseDialogs(FrameId view) {
    GmViewShowDialog(view, DLG_NPC_INTERACT, false, 0);
    GmViewShowDialog(view, DLG_VENDOR_NPC_INTERACT, false, 0);
}

// Uses FrameClose instead of GmViewShowDialog, so the remembered open states are not written here.
void GmViewCloseAllDialogs(FrameId view) {
    for (u32 d = 0; d < GM_DIALOGS; ++d)
        if (d != DLG_TRADE)
            if (const FrameId frame = GmViewDialogGetFrame(view, d))
                FrameClose(frame);
    if (const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT))
        FrameSendMessage(chat, CHAT_CLOSE_ALL, 0, 0);
}

void GmViewReopenDialogs(FrameId view) {
    for (u32 d = 0; d < GM_DIALOGS; ++d) {
        const GmFloatingDialogDef& row = s_floatingDialogs[d];
        if (!(row.flags & REMEMBER) || !PrefIsWindowVisible(row.windowPref))
            continue;
        // A row with a start-menu item returns only if that item is available, as the inventory
        // does with item 7. A row without one needs REOPEN: the minion list has it, while the hero
        // panels do not and stay closed, as they also need the agent message that
        // OpenHeroCommander sends.
        const bool reopen = row.menuItem == NO_ITEM ? (row.flags & REOPEN) != 0 : StartMenuIsAvailable(row.menuItem);
        if (reopen)
            GmViewShowDialog(view, d, true, 0);
    }
}

// Goes through the same SetTitles as the opening, so rows without a title or key action keep what
// their frame shows.
void GmViewRefreshDialogTitles(FrameId view) {
    for (u32 d = 0; d < GM_DIALOGS; ++d)
        if (const FrameId frame = GmViewDialogGetFrame(view, d))
            SetTitles(frame, s_floatingDialogs[d]);
}
