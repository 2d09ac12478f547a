// The game view opens the vendor window on the service records of the character spoken to: one
// window for a conversation, a tab per record in the order they come; the first record of a new
// conversation replaces the window. The guild faction service has a dialog of its own; the
// guild registration and tabard services need the big window.
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/Vendor/Vn.h"

namespace {

constexpr u32 VENDOR_WINDOW_PREF = 92;
constexpr u32 BIG_CLASS_FLAG = 0x4;
constexpr u32 TEXT_NO_NAME = 3;

void SetSize(FrameId view, FrameId window, bool big) {
    FrameSetUserData(window, big);
    if (big) {
        FrameSetForm(view, u"GmView-Vendor-Big");
        FrameSetClassFlags(window, UiCtlDlgProc, BIG_CLASS_FLAG, 0);
        return;
    }
    FrameSetForm(view, u"GmView-Vendor");
    PrefWindow stored{};
    PrefGetWindow(VENDOR_WINDOW_PREF, &stored);
    PrefPlacement p;
    PrefWindowToPlacement(&stored, &p);
    FrameSetPosition(window, {p.flags, p.p1, p.p2, p.p3, p.p4});
}

void SetTitle(FrameId window, u32 agent) {
    const char16_t* name = nullptr;
    if (agent && GmWorldGet().AgentValid(agent) && GmProcs().charAgentGetName)
        name = GmProcs().charAgentGetName(agent);
    FrameSetTitle(window, name && name[0] ? name : TextEncodeId(TEXT_NO_NAME));
}

}  // namespace

void GmViewShowVendor(FrameId view, const uintptr_t* words, uintptr_t count) {
    VnServiceDesc desc;
    if (!VnServiceRead(words, count, &desc))
        return;
    const u32 dialog = desc.service == VN_SERVICE_GUILD_ADJUST_FACTION ? DLG_VENDOR_NPC_INTERACT : DLG_VENDOR;
    if (desc.newDialog) {
        GmViewShowDialog(view, dialog, false, 0);
        GmViewStateGet().interactPartner = desc.agentId;
        GmViewShowDialog(view, DLG_NPC_INTERACT, false, 0);
        GmViewShowDialog(view, dialog == DLG_VENDOR ? DLG_VENDOR_NPC_INTERACT : DLG_VENDOR, false, 0);
    }
    FrameId window = GmViewDialogGetFrame(view, dialog);
    if (dialog == DLG_VENDOR_NPC_INTERACT) {
        if (!window)
            window = GmViewShowDialog(view, dialog, true, 0);
        if (window)
            SetTitle(window, desc.agentId);
    } else {
        const bool big = VnServiceIsBig(desc.service);
        if (window) {
            if (!FrameGetUserData(window) && big)
                SetSize(view, window, true);
        } else if ((window = GmViewShowDialog(view, dialog, true, 0))) {
            SetSize(view, window, big);
            SetTitle(window, desc.agentId);
        }
    }
    if (window)
        FrameSendMessage(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&desc, 0);
}
