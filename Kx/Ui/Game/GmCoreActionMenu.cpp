// The action menu frame that the target bar places beside the target's name.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/GmCoreAction.h"

namespace {

constexpr u32 MENU_STYLE = 0x80;
// Follows the four messages of the header; GmCoreActionMenuGetName is the way to it from outside.
constexpr u32 GM_CORE_ACTION_MSG_GET_NAME = 74;  // lparam: std::u16string*

// The target: an agent, a name, or one of two other ids; setting one clears the others.
struct CoreActionTarget {
    u32 agentId = 0;
    std::u16string name;
    u32 ids[2] = {};
};

// A paint toggle with a drop menu as its child. The target messages only store a target; the list
// is filled when the drop menu reports that it opened. The list and the chosen action work from
// the agent id alone, while the name and the other two ids count when deciding whether the target
// changed or is empty.
class GmCoreActionMenu final : public CtlInstance {
public:
    static FrameProc BaseProc() { return UiCtlPaintToggleProc; }

    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        const UiCtlDropMenuCreate create{UiCtlPaintToggleProc, 0};
        FrameCreate(m_frameId, MENU_STYLE, GM_CORE_ACTION_MENU_CHILD, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&create), nullptr);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        switch (hdr.msgId) {
            case FRAME_MSG_PAINT: {
                const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
                // Kinds count from 1 and the table from 0: kind 3 takes element 2, 0x80FFFFFF. The
                // range test keeps the index within the five colours.
                if (paint.kind >= UI_CTL_PAINT_TOGGLE_FACE_ACTIVE && paint.kind <= UI_CTL_PAINT_TOGGLE_ICON)
                    UiCtlArtAddSolid(m_frameId, paint.rect, GM_CORE_ACTION_PAINT_COLORS[paint.kind - 1], paint.value);
                return 0;
            }
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.childId != GM_CORE_ACTION_MENU_CHILD)
                    return CTL_PASS;
                // Filling on opening rather than on a new target makes the offers match the world
                // at that moment. A choice brings back in data the code that Fill gave the entry.
                if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                    Fill();
                else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                    Perform((u32)n.data);
                return 0;
            }
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case GM_CORE_ACTION_MSG_SET_AGENT:
                // Repeating the current agent does nothing, so an open list is not refreshed for
                // it.
                if ((u32)wparam != m_target.agentId)
                    Retarget((u32)wparam, {}, 0, 0);
                return 0;
            case GM_CORE_ACTION_MSG_SET_NAME: {
                // The name is cut before the comparison, so an overlong name sent again equals the
                // kept one and causes no second refresh.
                const std::u16string name = Kept(reinterpret_cast<const char16_t*>(wparam));
                if (name != m_target.name)
                    Retarget(0, name, 0, 0);
                return 0;
            }
            case GM_CORE_ACTION_MSG_SET_ID_A:
            case GM_CORE_ACTION_MSG_SET_ID_B: {
                // The two messages have consecutive values, so the difference is the index: 0 for
                // A, 1 for B.
                const u32 which = hdr.msgId - GM_CORE_ACTION_MSG_SET_ID_A;
                if ((u32)wparam != m_target.ids[which])
                    Retarget(0, {}, which == 0 ? (u32)wparam : 0, which == 1 ? (u32)wparam : 0);
                return 0;
            }
            case GM_CORE_ACTION_MSG_GET_NAME:
                *reinterpret_cast<std::u16string*>(lparam) = m_target.name;
                return 0;
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout) {
        (void)hdr;
        if (const FrameId menu = Menu())
            FrameSetRect(menu, {0, 0}, {layout.clientWidth, layout.clientHeight});
        return 0;
    }

    CtlAnswer OnMeasure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
        (void)hdr;
        // The frame takes its size from the drop menu; without that child the answer is left
        // untouched.
        if (const FrameId menu = Menu()) {
            const FrameVec2 size = FrameMeasure(menu, {measure.maxWidth, measure.maxHeight});
            measure.answer[0] = size.x;
            measure.answer[1] = size.y;
        }
        return 0;
    }

private:
    FrameId Menu() const { return FrameGetChild(m_frameId, GM_CORE_ACTION_MENU_CHILD); }

    // A name from the server as the menu keeps it: at most the name rules' longest, a longer one
    // cut and logged.
    static std::u16string Kept(const char16_t* name) {
        // A null name becomes an empty one here, before any length is read.
        std::u16string kept = name ? name : u"";
        if (kept.size() > GM_CORE_ACTION_NAME_CHARS) {
            LOG_AT(1, "Action menu: a target name of %zu characters is cut to %u", kept.size(),
                   GM_CORE_ACTION_NAME_CHARS);
            kept.resize(GM_CORE_ACTION_NAME_CHARS);
        }
        return kept;
    }

    // A new target; an empty one leaves an open list as it is, another has it filled again.
    void Retarget(u32 agentId, const std::u16string& name, u32 idA, u32 idB) {
        // Stored before the test for an empty target, so a choice from a list left open already
        // acts on the cleared target.
        m_target = {agentId, name, {idA, idB}};
        if (!agentId && name.empty() && !idA && !idB)
            return;
        if (const FrameId menu = Menu())
            FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_REFRESH, 0, 0);
    }

    // Only adds entries and removes none, so the list must be empty when the opened notice
    // arrives.
    void Fill() {
        const FrameId menu = Menu();
        TArray<u32> codes;
        GmCoreActionList(m_target.agentId, &codes);
        for (const u32 code : codes) {
            const UiCtlDropMenuAdd add{code, {nullptr, UiCtlPaintToggleProc, 0,
                                              TextEncodeId(GmCoreActionGetText(code, m_target.agentId))}};
            FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, reinterpret_cast<uintptr_t>(&add), 0);
        }
        // The list is empty only for a target without a view or for an observer, since otherwise
        // core action 3 ends it. The code 31 of this entry lies outside what Perform accepts, so
        // the entry has to stay disabled.
        if (!codes.Count()) {
            const UiCtlDropMenuAdd add{CORE_ACTION_EMPTY, {nullptr, nullptr, 0, TextEncodeId(CORE_ACTION_EMPTY_TEXT)}};
            FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY, reinterpret_cast<uintptr_t>(&add), 0);
        }
    }

    // A target whose view went while the list stood gets nothing (the actions log it).
    void Perform(u32 code) {
        if (code == CORE_ACTION_3) {
            GmCoreActionDoCore(m_target.agentId);
            return;
        }
        // World codes run from 24 to 29, so code 27 becomes world action 3. The check also guards
        // the unsigned subtraction from wrapping on a smaller code.
        ASSERTMSG(code >= CORE_ACTION_WORLD_FIRST && code < CORE_ACTION_WORLD_TERM, "action < CORE_ACTIONS");
        // False leaves the modifier key in force for actions chosen from the menu.
        GmCoreActionDoWorld(code - CORE_ACTION_WORLD_FIRST, m_target.agentId, false);
    }

    CoreActionTarget m_target;
};

}  // namespace

i32 GmCoreActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<GmCoreActionMenu>(hdr, wparam, lparam);
}

// The name is a local that the menu writes through the pointer in lparam, so the message has to be
// answered before the send returns. It stays empty when the target is not a name.
std::u16string GmCoreActionMenuGetName(FrameId menu) {
    std::u16string name;
    FrameSendMessage(menu, GM_CORE_ACTION_MSG_GET_NAME, 0, reinterpret_cast<uintptr_t>(&name));
    return name;
}
