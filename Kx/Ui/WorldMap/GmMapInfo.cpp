/*
 * Builds the travel panel's child frames from a create record and keeps one pending destination:
 * map, territory, language and district. A port map replaces the clicked map with a port of
 * another world, and picking a list entry replaces it again. Map changes go through SetMap, which
 * resets the district choice and calls Refresh to push the new state into the children. Travel and
 * a double press on a port only notify the parent, which then reads the pending destination with a
 * message. The frame procedures at the end route messages to the instances and draw the tabard's
 * panel.
 */
#include "Kx/Ui/WorldMap/GmMapInfo.h"

#include <algorithm>
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Common/UiMapImage.h"
#include "Kx/Ui/Common/UiTabard.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CANCEL_STYLE = 0x222000, TRAVEL_STYLE = 0x224000, DISTRICT_STYLE = 4096, THUMB_STYLE = 4096;
constexpr u32 PORTS_TEXT_STYLE = 0x80000, TITLE_STYLE = 0xA4000, DESC_STYLE = 0;
constexpr u32 TEXT_CANCEL = 24, TEXT_TRAVEL = 687, TEXT_PORTS = 697, TEXT_FONT = 8;
constexpr u32 REGION_GUILD_HALL = 4;
// A contested map's description: "held by" the alliance's guild (its name and tag), the line
// break, the alliance's faction and count value; "held by none"; the break before the map's own.
constexpr u32 TEXT_HELD_BY = 692, TEXT_HELD_BY_NONE = 693, TEXT_ALLIANCE = 694, TEXT_GUILD = 510;
constexpr u32 TEXT_LINE_BREAK = 2, TEXT_PARAGRAPH = 7, TEXT_UNKNOWN = 3;
// The same bit as GM_MAP_FLAG_PORT in GmMapHelpers.h; the two have to change together.
constexpr u32 TYPE_PORT = 0x10000;
// What SetMap starts from, and what stays in the destination when there is no map to ask a
// preferred district for.
constexpr u32 LANGUAGE_NONE = 18, TERRITORY_NONE = 7;
constexpr u32 WORD_DESCRIPTION = MISSION_WORD_TEXT_B;  // the map's description text
constexpr const char16_t* FORM = u"GmMapInfo";
constexpr const char16_t* FORM_GUILD_HALL = u"GmMapInfo-GuildHall";
constexpr const char16_t* FORM_PORTS = u"GmMapInfo-UsingPortList";
// The ports to sail from: a selection list in a scroll view, one entry a port of another world,
// the first selected; an entry asks for the selection on a press and sails on a double press.
constexpr u32 PORTS_VIEW_STYLE = 0x20000, PORTS_PAGE_STYLE = 0x18000, PORT_ENTRY_STYLE = 0x4000;
constexpr u32 PORT_NOTIFY_SELECT = 7, PORT_NOTIFY_ACTIVATE = 8, PORT_ACTIVATE_DOUBLE = 1;
constexpr u32 PORT_CHILD_SELECTION = 0, PORT_CHILD_NAME = 1;
constexpr u32 MOUSE_FLAGS_ALL = 0x3F;
// The tabard's panel art: 32 x 32 sliced in thirds round it; its client lies inside the rim.
constexpr u32 TABARD_ART_OP = 7, TABARD_ART_ARG = 0;
constexpr Coord2u TABARD_ART_SIZE{32, 32};
constexpr f32 TABARD_BORDER[4] = {8, 5, 8, 8};  // left, bottom, right, top
constexpr f32 PORT_ENTRY_PAD = 4;

// One row of the port list: a selection highlight behind a name. The row handles the mouse itself
// and reports presses to its parent; it changes its highlight only when told through
// GmMapInfoPortProc.
class GmMapInfoPort final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t map) override {
        const FrameId selection = FrameCreate(m_frameId, 0, PORT_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        FrameSetZOrder(selection, -1);
        // Neither the highlight nor the name takes part in mouse handling, since presses and hover
        // are handled by the row's own OnMouseDown and OnMouseFocus.
        FrameSetMouseFlags(selection, 0, MOUSE_FLAGS_ALL);
        const FrameId name = FrameCreate(m_frameId, 0, PORT_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetMouseFlags(name, 0, MOUSE_FLAGS_ALL);
        // The range check comes before the record lookup. A map out of range or without a name
        // text leaves the row's name unset.
        if (const u32 text = map < MISSION_MAPS ? ConstMissionGet((u32)map)[MISSION_WORD_TEXT_A] : 0)
            CtlTextSetText(name, TextEncodeId(text));
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0)
            return;
        // The id is copied because handling the first notification may destroy this row, and this
        // object with it. From there on only the local copy is used, and the second notification
        // is sent only if the frame still lives.
        const FrameId self = m_frameId;
        // Sent for each left press, also the second of a double press, and before the activation,
        // so that the row is selected by the time the parent is asked to travel.
        FrameNotifyParent(self, PORT_NOTIFY_SELECT, 0, 0);
        if (FrameIsValid(self) && !FrameIsDestroying(self) && (mouse.doubleClick & 1))
            FrameNotifyParent(self, PORT_NOTIFY_ACTIVATE, PORT_ACTIVATE_DOUBLE, 0);
    }
    void OnMouseFocus(bool gained) override {
        FrameSendMessage(FrameGetChild(m_frameId, PORT_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, gained, 0);
    }
    void SetSelected(bool selected) {
        FrameSendMessage(FrameGetChild(m_frameId, PORT_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED, selected, 0);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // Takes the full width offered and one text line plus the padding above and below: a font
        // height of 14 gives 14 + 2 * 4 = 22.
        if (measure.answer)
            measure.answer[0] = measure.maxWidth, measure.answer[1] = FrameGetFontHeight(m_frameId) + 2 * PORT_ENTRY_PAD;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, PORT_CHILD_SELECTION), {0, 0}, {w, h});
        // The name is inset by 4 on each side: a 100 x 22 row gives it 92 x 14 at (4, 4). A row
        // smaller than 8 gives a size of 0 instead of a negative one.
        FrameSetRect(FrameGetChild(m_frameId, PORT_CHILD_NAME), {PORT_ENTRY_PAD, PORT_ENTRY_PAD},
                     {std::max(w - 2 * PORT_ENTRY_PAD, 0.0f), std::max(h - 2 * PORT_ENTRY_PAD, 0.0f)});
    }
};

// The list's selection messages are turned into highlight changes here; the rest goes to the
// instance's usual handling.
i32 GmMapInfoPortProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: UiCtlInstanceGet<GmMapInfoPort>(hdr)->SetSelected(false); return 0;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: UiCtlInstanceGet<GmMapInfoPort>(hdr)->SetSelected(true); return 0;
        default: return UiCtlInstanceProc<GmMapInfoPort>(hdr, wparam, lparam);
    }
}

// The panel itself. m_map is the map to travel to or from which to sail, so for a port map it
// differs from the map that was clicked.
class GmMapInfo final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t param) override {
        // Without a create record the panel stays without children and m_map keeps GM_MAP_NONE.
        if (!param)
            return;
        const GmMapInfoCreate& c = *(const GmMapInfoCreate*)param;
        m_point = {c.x, c.y};
        // An id out of range becomes GM_MAP_NONE, which equals MISSION_MAPS. The record is then
        // null, so both guildHall and port come out false and the panel ends with Travel disabled.
        const u32 map = c.map < MISSION_MAPS ? c.map : GM_MAP_NONE;
        const u32* r = map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
        const bool guildHall = r && r[GM_MAP_WORD_REGION] == REGION_GUILD_HALL;
        const bool port = r && (r[GM_MAP_WORD_FLAGS] & TYPE_PORT);
        FrameCreate(m_frameId, 0, GM_MAP_INFO_CHILD_BORDER, UiCtlPanelProc, 0, u"BorderThumb");
        FrameCreate(m_frameId, CANCEL_STYLE, GM_MAP_INFO_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    u"BtnCancel");
        FrameCreate(m_frameId, TRAVEL_STYLE, GM_MAP_INFO_CHILD_TRAVEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_TRAVEL),
                    u"BtnTravel");
        // A guild hall gets no district child, which is why Refresh tests each child before it
        // sends to it.
        if (!guildHall)
            FrameCreate(m_frameId, DISTRICT_STYLE, GM_MAP_INFO_CHILD_DISTRICT, UiCtlDistrictProc, 0, u"District");
        const u32 none = UI_MAP_IMAGE_NONE;
        FrameCreate(m_frameId, THUMB_STYLE, GM_MAP_INFO_CHILD_THUMB, UiMapImageProc, (uintptr_t)&none, u"ImgThumb");
        if (const FrameId tabard =
                FrameCreate(m_frameId, 0, GM_MAP_INFO_CHILD_TABARD, GmMapInfoTabardProc, 0, u"TabardAlliance")) {
            // Hidden until Refresh finds an alliance that holds the map.
            FrameShow(tabard, false);
            GmMapRequestFiles(1, &GM_MAP_INFO_TABARD_ART);
        }
        FrameCreate(m_frameId, DESC_STYLE, GM_MAP_INFO_CHILD_DESC, CtlTextProc, 0, u"TxtDesc");
        if (const FrameId title = FrameCreate(m_frameId, TITLE_STYLE, GM_MAP_INFO_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle"))
            FrameSendMessage(title, CTLTEXT_MSG_SET_FLAGS, TEXT_FONT, 0);
        u32 destination = map;
        if (port) {
            if (const FrameId text = FrameCreate(m_frameId, PORTS_TEXT_STYLE, GM_MAP_INFO_CHILD_PORTS_TEXT, CtlTextProc,
                                                 (uintptr_t)TextEncodeId(TEXT_PORTS), u"TxtPorts"))
                FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, TEXT_FONT, 0);
            // Sailing from a port of another world, the first one unless another is picked; a
            // world with none leaves nothing to travel to.
            destination = GM_MAP_NONE;
            const CtlViewPage page{PORTS_PAGE_STYLE, CtlFrameListSelectProc, 0};
            const FrameId view = FrameCreate(m_frameId, PORTS_VIEW_STYLE, GM_MAP_INFO_CHILD_PORTS, UiCtlViewProc,
                                             (uintptr_t)&page, u"ListPorts");
            const FrameId list = view ? CtlViewGetPage(view) : 0;
            if (view)
                FrameAddClass(view, UiCtlPanelProc, 0);
            TArray<u32> ports;
            GmMapGetPortList(r[GM_MAP_WORD_WORLD], &ports);
            // Ports on the clicked map's own world are skipped. With the clicked map on world 1
            // and ports on worlds 1, 3 and 4, the one on world 3 becomes the fallback destination
            // and the last two are listed.
            for (u32 i = 0; i < ports.Count(); ++i)
                if (ports[i] < MISSION_MAPS && ConstMissionGet(ports[i])[GM_MAP_WORD_WORLD] != r[GM_MAP_WORD_WORLD]) {
                    if (destination == GM_MAP_NONE)
                        destination = ports[i];
                    // The port's map id serves both as the item's code and as its create
                    // parameter, so a selection reports a map id directly and the row can look up
                    // its name.
                    if (list)
                        CtlFrameListAddItem(list, PORT_ENTRY_STYLE, ports[i], GmMapInfoPortProc, ports[i]);
                }
            u32 selected = GM_MAP_NONE;
            // A selection the list already made wins over the first port found, so the destination
            // agrees with the highlighted row.
            if (list && CtlFrameListGetSelection(list, &selected) && selected < MISSION_MAPS)
                destination = selected;
            if (destination == GM_MAP_NONE)
                LogMsg(2, "Travel panel: map %u is reached through a port, and no other world has one", map);
        }
        FrameSetForm(m_frameId, guildHall ? FORM_GUILD_HALL : port ? FORM_PORTS : FORM);
        // Comes after the children are created, because Refresh fills them. It runs for
        // GM_MAP_NONE too, as that is what disables Travel.
        SetMap(destination);
        // The guild client's table of the alliances holding maps.
        FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_LIST_DONE);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_MAP_INFO_CHILD_CANCEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Destroys the panel's own frame, so no member may be touched after this.
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_MAP_INFO_CHILD_TRAVEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            if (m_map != GM_MAP_NONE)
                FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        } else if (n.childId == GM_MAP_INFO_CHILD_DISTRICT && n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && n.data) {
            // Only the territory, language and instance are taken over. The map stays as it was,
            // because the district control may have been given the successor's id instead of
            // m_map.
            const UiDistrictId& d = *(const UiDistrictId*)n.data;
            m_territory = d.territory, m_language = d.language, m_district = d.instance;
        } else if (n.childId == GM_MAP_INFO_CHILD_PORTS && n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Picking the current port again is ignored, since SetMap would throw away a district
            // the player has chosen.
            if (n.data < MISSION_MAPS && n.data != m_map)
                SetMap((u32)n.data);
        } else if (n.childId == GM_MAP_INFO_CHILD_PORTS && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
            // The list wraps a row's notification in its own: data holds the address of the row's
            // record. The destination is already m_map, set through the selection that the same
            // press asked for.
            const NotifyParams& item = *(const NotifyParams*)n.data;
            if (item.notifyId == PORT_NOTIFY_ACTIVATE && (item.data & PORT_ACTIVATE_DOUBLE) && m_map != GM_MAP_NONE)
                FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
        }
    }
    // The wedge toward the clicked point.
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u))
            return;
        const FrameId parent = FrameGetParent(m_frameId);
        // m_point is in the parent's coordinates and is converted at each paint, so the wedge
        // still points at the clicked spot if the panel has moved.
        GmMapAddCallout(m_frameId, parent ? FrameMapPoint(parent, m_point, m_frameId) : m_point, painted.rect);
    }
    void Destination(GmMapInfoDestination* out) const {
        *out = {m_language, m_district, m_map, m_territory};
    }
    void OnAlliancesChanged() { Refresh(); }

private:
    // Makes a map the destination. A district picked for the previous map is dropped in favour of
    // the preferred territory and language, with district 0.
    void SetMap(u32 map) {
        m_map = map;
        i32 territory = (i32)TERRITORY_NONE, language = (i32)LANGUAGE_NONE;
        if (map < MISSION_MAPS)
            UiGetPreferredDistrict(map, &territory, &language);
        m_territory = territory, m_language = (u32)language, m_district = 0;
        Refresh();
    }
    // Brings the children in line with the members. Without a usable map only Travel is disabled,
    // and the other children keep what they showed.
    void Refresh() {
        const bool usable = m_map < MISSION_MAPS;
        if (const FrameId travel = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_TRAVEL))
            FrameEnable(travel, usable);
        if (!usable)
            return;
        const u32* r = ConstMissionGet(m_map);
        // A record that stands for its successor offers the successor's districts; the thumbnail,
        // the title, the holder and the reported destination stay with m_map.
        u32 shown = m_map;
        if ((r[GM_MAP_WORD_FLAGS] & GM_MAP_FLAG_SUCCESSOR) && r[GM_MAP_WORD_SUCCESSOR] < MISSION_MAPS)
            shown = r[GM_MAP_WORD_SUCCESSOR];
        if (const FrameId district = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_DISTRICT)) {
            const UiDistrictId d{shown, m_territory, m_language, m_district};
            FrameSendMessage(district, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&d, 0);
        }
        if (const FrameId thumb = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_THUMB))
            FrameSendMessage(thumb, UI_MAP_IMAGE_MSG_SET_MAP, m_map, 0);
        if (const FrameId title = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_TITLE); title && r[MISSION_WORD_TEXT_A])
            CtlTextSetText(title, TextEncodeId(r[MISSION_WORD_TEXT_A]));
        // A contested map's holder: the alliance that holds it, if any.
        GmMapAlliance a{};
        const bool contested = r[GM_MAP_WORD_THRESHOLD] != 0;
        // The alliance is asked for only on a contested map. It counts as a holder only with both
        // a name and a tag, because Description puts both into the text.
        const bool held = contested && GmProcs().guildGetMapAlliance(m_map, &a) && a.name && a.tag;
        if (const FrameId desc = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_DESC))
            if (const char16_t* text = Description(r, contested, held ? &a : nullptr))
                CtlTextSetText(desc, text);
        if (const FrameId tabard = FrameGetChild(m_frameId, GM_MAP_INFO_CHILD_TABARD)) {
            if (held)
                FrameSendMessage(tabard, UI_TABARD_MSG_SHOW, 0, (uintptr_t)a.cape);
            FrameShow(tabard, held);
        }
    }
    // The map's description; a contested map's opens with who holds it: the alliance (its leading
    // guild, then its faction and count value), or that none does.
    static const char16_t* Description(const u32* r, bool contested, const GmMapAlliance* held) {
        // Null for a map without a description text, in which case Refresh leaves the text control
        // as it is.
        if (!contested)
            return r[WORD_DESCRIPTION] ? TextEncodeId(r[WORD_DESCRIPTION]) : nullptr;
        const char16_t* text;
        if (held) {
            const GmMapAlliance& a = *held;
            // The guild's name and tag are encoded first, as the result becomes a segment of the
            // "held by" text. The 0u ends each parameter list.
            const char16_t* guild = TextEncode(TEXT_GUILD, TEXT_PARAM_LITERAL1, a.name, TEXT_PARAM_LITERAL1 + 1, a.tag, 0u);
            text = TextEncode(TEXT_HELD_BY, TEXT_PARAM_SEGMENT1, guild, 0u);
            text = TextAppendId(text, TEXT_LINE_BREAK);
            // Only factions 0 and 1 have a name to look up; another value shows the unknown text.
            const u32 faction = a.faction < 2 ? ConstCharFactionGet(a.faction) : TEXT_UNKNOWN;
            text = TextConcat(text, TextEncode(TEXT_ALLIANCE, TEXT_PARAM_SEGMENT1 + 1, TextEncodeId(faction),
                                               TEXT_PARAM_NUM1, a.count, 0u));
        } else {
            text = TextEncodeId(TEXT_HELD_BY_NONE);
        }
        text = TextAppendId(text, TEXT_PARAGRAPH);
        return r[WORD_DESCRIPTION] ? TextAppendId(text, r[WORD_DESCRIPTION]) : text;
    }

    u32 m_language = LANGUAGE_NONE;
    u32 m_district = 0xFFFFFFFF;
    u32 m_map = GM_MAP_NONE;
    i32 m_territory = (i32)TERRITORY_NONE;
    FrameVec2 m_point{0, 0};
};

}  // namespace

i32 GmMapInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Answered only once the instance exists, that is when the frame's parameter slot holds a
    // pointer; otherwise the message falls through to the general handling.
    if (hdr.msgId == GM_MAP_INFO_MSG_DESTINATION && lparam && hdr.param && *hdr.param) {
        UiCtlInstanceGet<GmMapInfo>(hdr)->Destination((GmMapInfoDestination*)lparam);
        return 0;
    }
    if (hdr.msgId == UI_MSG_GUILD_LIST_DONE && hdr.param && *hdr.param) {
        UiCtlInstanceGet<GmMapInfo>(hdr)->OnAlliancesChanged();
        return 0;
    }
    return UiCtlInstanceProc<GmMapInfo>(hdr, wparam, lparam);
}

i32 GmMapInfoTabardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            // Names UiTabardProc as the base, so this procedure adds only the panel art and the
            // border to a normal tabard.
            if (wparam)
                *reinterpret_cast<const GetBaseParams*>(wparam)->baseProc = UiTabardProc;
            return 0;
        case FRAME_MSG_PAINTED:
            // Draws the art on layer bit 0 only, then breaks out instead of returning, so that the
            // paint message still reaches the default handling.
            if (wparam && (reinterpret_cast<const FramePaintedMsg*>(wparam)->layerMask & 1u)) {
                char16_t art[FILE_ID_MAX_PATH];
                FilePathFromId(GM_MAP_INFO_TABARD_ART, art);
                FrameAddArtSlicedThirds(hdr.frameId, reinterpret_cast<const FramePaintedMsg*>(wparam)->rect, art,
                                        TABARD_ART_SIZE, TABARD_ART_OP, TABARD_ART_ARG, 0, nullptr);
            }
            break;
        case FRAME_MSG_CLIENT_BORDER:
            if (lparam) {
                f32* border = reinterpret_cast<f32*>(lparam);
                // Four values in the order left, bottom, right, top; returning here keeps the
                // default handling from replacing them.
                for (u32 i = 0; i < 4; ++i)
                    border[i] = TABARD_BORDER[i];
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
