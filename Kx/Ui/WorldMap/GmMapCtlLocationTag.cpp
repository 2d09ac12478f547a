/*
 * Builds the frame that marks one map on the world map, from a name child and an image child that
 * are each present only when the map's icon flags ask for them. Frame messages enter through the
 * proc at the end, which answers the tag's own messages itself and leaves the rest to the instance
 * template. Creation settles the name; the image is reconsidered when the party's flag changes,
 * and the name's colour on the other broadcasts. Clicks travel from the image through the tag to
 * its parent.
 */
#include <algorithm>
#include <string>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_STYLE = 768;
constexpr u32 NAME_STYLE_TAGGED = 8, NAME_STYLE = 7;
constexpr u32 QUEST_COLOR = 0xFF00FF00;
constexpr u32 REGION_TRAVEL_ONLY = 2, TYPE_PARTY_TAG = 0x10000000;
// The quest map that also names map 17 as the quest's.
constexpr u32 MAP_ALSO_QUEST = 17, QUEST_MAP_OF_ALSO = 837;

class GmMapCtlLocationTag final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t map) override {
        // Clamped before narrowing, so a value wider than 32 bits becomes GM_MAP_NONE instead of
        // being cut down to some other map's number.
        m_map = (u32)std::min<uintptr_t>(map, GM_MAP_NONE);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const u64 flags = GmMapGetMissionIconFlags(m_map);
        // The name child is decided here once and for all: later updates recolour, show or hide it
        // but do not create it, so every user must cope with its absence.
        if ((flags & GM_MAP_ICON_SHOWN) && Name()) {
            const std::u16string name = TextEncodeId(Name());
            const FrameId text = FrameCreate(m_frameId, CHILD_STYLE, GM_MAP_TAG_CHILD_NAME, CtlTextProc,
                                             (uintptr_t)name.c_str(), nullptr);
            if (text) {
                FrameSetZOrder(text, 1);
                FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, flags & GM_MAP_ICON_TAG ? NAME_STYLE_TAGGED : NAME_STYLE, 0);
            }
        }
        UpdateImageControl();
        UpdateNameColor();
        for (u32 msg : {UI_MSG_PARTY_FLAG4, UI_MSG_CHALLENGE_ACTIVE_CLEARED, UI_MSG_CHALLENGE_ACTIVATED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnNotify(const NotifyParams& n) override {
        // Only the two click notifications of the image go up, under their own ids; anything else
        // a child sends stops here.
        if (n.childId == GM_MAP_TAG_CHILD_IMAGE &&
            (n.notifyId == GM_MAP_TAG_NOTIFY_CLICK || n.notifyId == GM_MAP_TAG_NOTIFY_TRAVEL))
            FrameNotifyParent(m_frameId, n.notifyId, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        // Both children get the whole client area, not a share each, so placing the icon and the
        // name inside it is left to them.
        for (u32 child : {GM_MAP_TAG_CHILD_NAME, GM_MAP_TAG_CHILD_IMAGE})
            if (const FrameId f = FrameGetChild(m_frameId, child))
                FrameSetRect(f, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    // As wide as the wider of the icon and the name; the icon centred on the tag's point with
    // the name below it.
    void OnMeasure(FrameMsgMeasure& measure) override {
        // A missing child measures 0 by 0. The text height counts twice so that the space above
        // the icon equals the name's below it: an icon of 40 x 40 with a name of 90 x 12 asks for
        // 90 x 64.
        FrameVec2 image{0, 0}, text{0, 0};
        if (const FrameId f = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_IMAGE))
            image = FrameMeasure(f, {0, 0});
        if (const FrameId f = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_NAME))
            text = FrameMeasure(f, {0, 0});
        if (measure.answer)
            measure.answer[0] = std::max(image.x, text.x), measure.answer[1] = 2 * text.y + image.y;
    }
    void SetLabels(u32 hidden) {
        if (hidden > 1) {
            LogMsg(2, "Location tag of map %u: labels flag %u is neither 0 nor 1; ignored", m_map, hidden);
            return;
        }
        if (const FrameId text = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_NAME))
            FrameShow(text, hidden == 0);
        if (const FrameId image = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_IMAGE))
            FrameSendMessage(image, GM_MAP_TAG_MSG_LABELS, hidden, 0);
    }
    // The party flag affects only whether the image exists; every other message arriving here is
    // taken as a possible change of the active quest.
    void OnUiMessage(u32 msg) {
        if (msg == UI_MSG_PARTY_FLAG4)
            UpdateImageControl();
        else
            UpdateNameColor();
    }
    u32 Map() const { return m_map; }

private:
    // Gives 0 for a map outside the mission table, and callers take 0 as having no name.
    u32 Name() const { return m_map < MISSION_MAPS ? ConstMissionGet(m_map)[MISSION_WORD_TEXT_A] : 0; }
    // Brings the image child in line with the current flags. It may run any number of times: an
    // image already there is kept, a missing one is made, and one no longer wanted is destroyed.
    void UpdateImageControl() {
        const u64 flags = GmMapGetMissionIconFlags(m_map);
        const u32* r = m_map < MISSION_MAPS ? ConstMissionGet(m_map) : nullptr;
        // Lets a map without the tag flag still have an image while the party's flag 4 holds; this
        // is why that broadcast leads back here.
        const bool partyTag = r && GmMapGetRegion(m_map) == REGION_TRAVEL_ONLY && (r[GM_MAP_WORD_FLAGS] & TYPE_PARTY_TAG) &&
                              GmProcs().partyIsFlag4();
        FrameId image = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_IMAGE);
        if (!(flags & GM_MAP_ICON_TAG) && !partyTag) {
            if (image)
                FrameDestroy(image);
            return;
        }
        if (!image) {
            image = FrameCreate(m_frameId, CHILD_STYLE, GM_MAP_TAG_CHILD_IMAGE, GmMapCtlLocationImageProc, m_map, nullptr);
            if (image)
                FrameSetZOrder(image, 0);
        }
        // A tag without a name shown names its map in a tooltip.
        if (image && (flags & GM_MAP_ICON_TAG) && !(flags & GM_MAP_ICON_SHOWN) && Name()) {
            m_tip = TextEncodeId(Name());
            // The size is in bytes and includes the terminator: a name of 5 characters passes 12.
            FrameSetTooltip(image, 0, UiTipTextProc, (uintptr_t)m_tip.c_str(), (u32)((m_tip.size() + 1) * sizeof(char16_t)));
        }
    }
    void UpdateNameColor() {
        const FrameId text = FrameGetChild(m_frameId, GM_MAP_TAG_CHILD_NAME);
        if (!text)
            return;
        const u32 quest = GmMapGetActiveQuestMap();
        const bool questMap = quest == m_map || (m_map == MAP_ALSO_QUEST && quest == QUEST_MAP_OF_ALSO);
        CtlTextSetColor(text, questMap ? QUEST_COLOR : 0);
    }

    u32 m_map = GM_MAP_NONE;
    std::u16string m_tip;
};

}  // namespace

i32 GmMapCtlLocationTagProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Messages for the tag object need a filled instance slot; without one they fall through to
    // the template proc below.
    const bool bound = hdr.param && *hdr.param;
    if (bound && hdr.msgId == GM_MAP_TAG_MSG_GET_MAP && lparam) {
        *(u32*)lparam = UiCtlInstanceGet<GmMapCtlLocationTag>(hdr)->Map();
        return 0;
    }
    if (bound && hdr.msgId == GM_MAP_TAG_MSG_LABELS) {
        UiCtlInstanceGet<GmMapCtlLocationTag>(hdr)->SetLabels((u32)wparam);
        return 0;
    }
    if (bound && hdr.msgId >= UI_MSG_BASE && hdr.msgId <= UI_MSG_BASE + 0x1FF) {
        UiCtlInstanceGet<GmMapCtlLocationTag>(hdr)->OnUiMessage(hdr.msgId);
        return 0;
    }
    return UiCtlInstanceProc<GmMapCtlLocationTag>(hdr, wparam, lparam);
}
