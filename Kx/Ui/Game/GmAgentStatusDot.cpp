// The status dots and combo icon at the right end of a status row.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows up to five icons packed against the right edge: one combo icon and four dots, each dot
// standing for one bit of an agent's status word. Setting an agent reads its current status and
// combo state once, and after that two broadcasts keep the icons up to date. The object stores the
// agent id, and whether an icon is shown is kept in the child frames themselves. Layout and
// measuring ask those frames, so a change of visibility has to be followed by Relay. The image
// lists are shared by the instances and must be loaded by class registration before a frame is
// created.
constexpr u32 TYPE_CHARACTER = 219;
constexpr u32 CHILD_COMBO = 0, CHILDREN = 5;
constexpr u32 COMBO_STATES = 4;
// The union of DOT_BITS: 0x80 | 0x02 | 0x800 | 0x8000 = 0x8882. A dot given another bit needs it
// here too, or changes of that bit would be filtered out before SetDots.
constexpr u32 DOT_STATUS_MASK = 0x8882;
// The status bit each dot shows, children 1 to 4.
constexpr u32 DOT_BITS[CHILDREN - 1] = {0x80, 0x02, 0x800, 0x8000};
constexpr f32 ICON_SIZE = 16;

HFrameImageList s_dotImageList = nullptr;
HFrameImageList s_comboImageList = nullptr;

class CGmAgentStatusDot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        for (u32 child = 0; child < CHILDREN; ++child) {
            const FrameId icon = FrameCreate(m_frameId, 0, child, CtlImageListProc, 0, nullptr);
            // A dot keeps this image for good, child 1 taking image 0 and child 4 image 3. The
            // combo's image is only a start value, as SetCombo picks another before showing it.
            if (child == CHILD_COMBO)
                CtlImageListSetImage(icon, s_comboImageList, 0);
            else
                CtlImageListSetImage(icon, s_dotImageList, child - 1);
            FrameShow(icon, false);
        }
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_STATUS_CHANGED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAR_TAG_CHANGED);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 s = std::min(layout.clientHeight, ICON_SIZE);
        f32 right = layout.clientWidth;
        for (u32 child = 0; child < CHILDREN; ++child) {
            const FrameId icon = FrameGetChild(m_frameId, child);
            // Hidden icons take no room, so the shown ones close up from the right with the combo
            // outermost. In a 100 by 20 area two shown icons are 16 wide and stand at x 84 and 68,
            // both at y 2.
            if (!FrameIsShown(icon))
                continue;
            right -= s;
            FrameSetRect(icon, {right, (layout.clientHeight - s) / 2}, {s, s});
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const f32 s = std::min(measure.maxHeight, ICON_SIZE);
        // Must count the same icons that OnLayout places: three shown at a maximum height of 20
        // ask for 48 by 16, and none shown asks for no width.
        u32 shown = 0;
        for (u32 child = 0; child < CHILDREN; ++child)
            shown += FrameIsShown(FrameGetChild(m_frameId, child));
        measure.answer[0] = s * shown;
        measure.answer[1] = s;
    }

    void SetAgent(u32 agent) {
        m_agent = agent;
        GmWorld& world = GmWorldGet();
        // Validity is tested before the type, and the status and combo state are read only for a
        // character. Any other agent falls through to hiding the five icons, which also clears
        // what the previous agent left.
        if (world.AgentValid(agent) && world.AgentType(agent) == TYPE_CHARACTER) {
            SetDots(world.AgentStatus(agent));
            SetCombo(GmProcs().avCharGetComboState(agent));
            return;
        }
        for (u32 child = 0; child < CHILDREN; ++child)
            FrameShow(FrameGetChild(m_frameId, child), false);
        Relay();
    }
    void SetDots(u32 status) {
        for (u32 dot = 0; dot < CHILDREN - 1; ++dot)
            FrameShow(FrameGetChild(m_frameId, dot + 1), (status & DOT_BITS[dot]) != 0);
        Relay();
    }
    // The combo state comes from the server: one past the three shown hides the icon.
    void SetCombo(u32 state) {
        const FrameId icon = FrameGetChild(m_frameId, CHILD_COMBO);
        if (state >= COMBO_STATES)
            LogMsg(2, "Status dots: combo state %u of agent %u is past the states; no icon", state, m_agent);
        if (state == 0 || state >= COMBO_STATES) {
            FrameShow(icon, false);
        } else {
            // State 0 means no combo, so the images start at state 1: states 1 to 3 show images 0
            // to 2.
            CtlImageListSetImage(icon, s_comboImageList, state - 1);
            FrameShow(icon, true);
        }
        Relay();
    }
    void HideCombo() {
        FrameShow(FrameGetChild(m_frameId, CHILD_COMBO), false);
        Relay();
    }
    // The number of shown icons decides both the width asked for and the positions, so both are
    // invalidated together.
    void Relay() {
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    u32 m_agent = 0;
};

CGmAgentStatusDot* Dot(const FrameMsgHeader& hdr) {
    return UiCtlInstanceGet<CGmAgentStatusDot>(hdr);
}

void CloseList(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

}  // namespace

i32 GmAgentStatusDotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_dotImageList, "!s_dotImageList");
            ASSERTMSG(!s_comboImageList, "!s_comboImageList");
            s_dotImageList = GmHudArtImageList(GM_HUD_ART_STATUS_DOTS);
            s_comboImageList = GmHudArtImageList(GM_HUD_ART_COMBO);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            CloseList(&s_dotImageList);
            CloseList(&s_comboImageList);
            return 0;
        case GM_AGENT_STATUS_MSG_SET_AGENT: Dot(hdr)->SetAgent((u32)wparam); return 0;
        case UI_MSG_CHAR_STATUS_CHANGED:
            // The words are the agent id, the new status and the bits tested against the mask;
            // lparam is their count. The broadcast reaches the frame whatever agent it concerns,
            // hence the id test.
            if (words && lparam >= 3 && (u32)words[0] == Dot(hdr)->m_agent && (words[2] & DOT_STATUS_MASK))
                Dot(hdr)->SetDots((u32)words[1]);
            return 0;
        case UI_MSG_CHAR_TAG_CHANGED:
            if (!words || lparam < 2)
                return 0;
            if ((u32)words[0] == Dot(hdr)->m_agent)
                Dot(hdr)->SetCombo((u32)words[1]);
            else
                Dot(hdr)->HideCombo();
            return 0;
        default: return UiCtlInstanceProc<CGmAgentStatusDot>(hdr, wparam, lparam);
    }
}
