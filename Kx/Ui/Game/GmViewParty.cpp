// The game view's party window (its child CONTROL_PARTY_MAIN): made when the view is and again
// whenever the own party is set or changes, placed from its window preference.
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

constexpr u32 PARTY_STYLE = 0x20;
constexpr u32 PREF_WINDOW_PARTY = 72;
constexpr u32 PARTY_MSG_MISSION_SELECT_SHOWN = 73;
constexpr u32 PREF_FLAG_PARTY_SHOWN = 36;
// The further party panels an observer spawns from the first.
constexpr u32 CODE_PARTY_SPAWNED = 134;
constexpr u32 MAP_GAME = 1;

}  // namespace

void GmViewShowPartyPanel(FrameId view, bool show) {
    const GmUiProcs& procs = GmProcs();
    FrameId panel = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN);
    // A player needs a party; an observer watches one through the panel.
    const bool wanted = show && procs.hudPartyProc && (procs.missionIsObserver() || procs.partyGetId());
    if (!wanted) {
        if (panel)
            FrameDestroy(panel);
        return;
    }
    if (panel) {
        FrameActivate(panel);
        return;
    }
    panel = FrameCreate(view, PARTY_STYLE, GM_VIEW_CONTROL_PARTY_MAIN, procs.hudPartyProc, 0, u"Party");
    // The view's form places the window by its name; a window made after the view took its form
    // (the own party set later) is bound to it again.
    FrameSetForm(view, u"GmView");
    FrameSetForm(panel, u"GmView-Party");
    PrefWindow window;
    PrefGetWindow(PREF_WINDOW_PARTY, &window);
    PrefPlacement p;
    PrefWindowToPlacement(&window, &p);
    FrameSetPosition(panel, {p.flags, p.p1, p.p2, p.p3, p.p4});
    FrameSetHeight(panel, 0);
    if (GmViewStateGet().partyHidden)
        FrameShow(panel, false);
    if (GmViewDialogGetFrame(view, DLG_SELECT_MISSION))
        FrameSendMessage(panel, PARTY_MSG_MISSION_SELECT_SHOWN, 1, 0);
}

void GmViewTogglePartyPanel(FrameId view) {
    GmViewState& s = GmViewStateGet();
    if (!s.observer) {
        // In a game map the panel comes and goes; in an outpost it stays and comes to the front.
        const bool shown = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN) != 0;
        GmViewShowPartyPanel(view, GmWorldGet().MapKind() == MAP_GAME ? !shown : true);
        return;
    }
    s.partyHidden = !s.partyHidden;
    PrefSetFlag(PREF_FLAG_PARTY_SHOWN, !s.partyHidden);
    for (FrameId c = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, c))
        if (const u32 code = FrameGetChildId(c); code == GM_VIEW_CONTROL_PARTY_MAIN || code == CODE_PARTY_SPAWNED)
            FrameShow(c, !s.partyHidden);
    if (!s.partyHidden && !FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
        GmViewShowPartyPanel(view, true);
}
