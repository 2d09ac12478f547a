// The game view's party window (its child CONTROL_PARTY_MAIN): made when the view is and again
// whenever the own party is set or changes, placed from its window preference.
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 PARTY_STYLE = 0x20;
constexpr u32 PREF_WINDOW_PARTY = 72;
constexpr u32 PARTY_MSG_MISSION_SELECT_SHOWN = 73;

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
    if (GmViewDialogGetFrame(view, DLG_SELECT_MISSION))
        FrameSendMessage(panel, PARTY_MSG_MISSION_SELECT_SHOWN, 1, 0);
}
