/*
 * Puts a district together from three dependent lists: the region decides which languages are
 * offered, and both together give the territory whose counts decide the numbers. Refilling
 * therefore runs from region to language to number, and the choice is read back from the lists
 * instead of being stored. Changed selections go to the parent as previews, and the buttons send
 * the finished district or a cancellation before the dialog destroys itself. Opening the number
 * list without fresh counts asks for them and disables the lists until they arrive.
 */
#include "Kx/Ui/Controls/UiCtlDistrictDialog.h"

#include <algorithm>
#include <set>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Text/Text.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/GameLib/GmChat.h"

namespace {

constexpr u32 ACCEPT_STYLE = 0x24300, CANCEL_STYLE = 0x22300, LIST_STYLE = 0x300;
constexpr float LIST_HEIGHT = 150, GAP = 4;
// The order in which regions are listed. FillRegions walks this array, so a region left out of it
// could not be offered.
constexpr u32 REGION_ORDER[] = {0, 4, 3, 1, 2, 5};

class UiCtlDistrictDialog final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        (void)createParam;
        // The travel bit only changes the text of the accept button; what happens with the
        // accepted district is up to the parent.
        const bool travel = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_DIALOG_STYLE_TRAVEL_BIT);
        const FrameId accept =
            FrameCreate(m_frameId, ACCEPT_STYLE, UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(accept, TextEncodeId(travel ? UI_CTL_DISTRICT_DIALOG_TEXT_TRAVEL : UI_CTL_DISTRICT_DIALOG_TEXT_OK));
        const FrameId cancel =
            FrameCreate(m_frameId, CANCEL_STYLE, UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(cancel, TextEncodeId(UI_CTL_DISTRICT_DIALOG_TEXT_CANCEL));
        for (u32 child : {UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES, UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES,
                          UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS})
            FrameCreate(m_frameId, LIST_STYLE, child, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetListHeight(List(UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES), LIST_HEIGHT);
        // The answer to a counts query comes as this broadcast. Without the registration the lists
        // would stay disabled after the first query.
        FrameRegisterBroadcast(m_frameId, UI_MSG_DISTRICT_COUNTS);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // The buttons at the bottom right, the lists in a row above them.
        float x = layout.clientWidth, buttonHeight = 0;
        // Placed from the right edge inwards: in a width of 300, a cancel button 80 wide goes to x
        // = 220 and an accept button 100 wide to x = 116. Y grows upwards, so 0 is the bottom.
        for (u32 child : {UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL, UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT}) {
            const FrameId b = FrameGetChild(m_frameId, child);
            const FrameVec2 size = FrameMeasure(b, {layout.clientWidth, layout.clientHeight});
            x -= size.x;
            FrameSetRect(b, {x, 0}, size);
            x -= GAP;
            buttonHeight = std::max(buttonHeight, size.y);
        }
        float left = 0;
        for (u32 child : ListOrder()) {
            const FrameId list = List(child);
            // A hidden language list takes up no width, and the region list after it starts
            // further left.
            if (!FrameIsVisible(list))
                continue;
            // The region list comes last and takes what is left, but never a negative width. The
            // others use the widest size OnMeasure has recorded, which is 0 until it has run.
            const float width = child == UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS ? std::max(0.0f, layout.clientWidth - left)
                                                                               : Widest(child);
            const float height = FrameMeasure(list, {width, 0}).y;
            FrameSetRect(list, {left, buttonHeight + GAP}, {width, height});
            left += width + GAP;
        }
    }

    void OnMeasure(FrameMsgMeasure& m) override {
        float listsWidth = 0, listHeight = 0, buttonsWidth = 0, buttonHeight = 0;
        for (u32 child : ListOrder()) {
            const FrameVec2 size = FrameMeasure(List(child), {m.maxWidth, 0});
            float& widest = m_widest[child - UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES];
            // The recorded width only grows, so the dialog does not become narrower when a list is
            // refilled with shorter texts. Hidden lists count as well.
            widest = std::max(widest, size.x);
            listsWidth += widest;
            listHeight = std::max(listHeight, size.y);
        }
        for (u32 child : {UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT, UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL}) {
            const FrameVec2 size = FrameMeasure(FrameGetChild(m_frameId, child), {m.maxWidth, m.maxHeight});
            buttonsWidth += size.x;
            buttonHeight = std::max(buttonHeight, size.y);
        }
        // Three lists have two gaps and two buttons have one. Lists of 80, 100 and 120 need 308,
        // buttons of 100 and 80 need 184, so the answer is 308.
        m.answer[0] = std::max(listsWidth + 2 * GAP, buttonsWidth + GAP);
        m.answer[1] = listHeight + buttonHeight + GAP;
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Close(true);
                break;
            case UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Close(false);
                break;
            case UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    // The "none" value asks for no particular language, so the earlier one stays
                    // if the new region offers it. The numbers are filled afterwards because they
                    // depend on both selections.
                    FillLanguages(UI_DISTRICT_LANGUAGE_NONE);
                    FillInstances(0);
                    Preview();
                }
                break;
            case UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    FillInstances(0);
                    Preview();
                }
                break;
            case UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                    Preview();
                else if (n.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                    OnInstancesOpening();
                break;
            default: break;
        }
    }

    void Set(const UiDistrictId& d) {
        // The map comes first because FillInstances looks up its counts; the lists follow in the
        // order in which they depend on each other.
        m_mission = d.mission;
        FillRegions(UiCtlDistrictRegion(d.territory));
        FillLanguages(UiCtlDistrictShownLanguage(d.territory, d.language));
        FillInstances(d.instance);
    }

    void OnCountsArrived(u32 mission, u32 key) {
        const i32 territory = SelectedTerritory();
        // The territory is cast to unsigned just as in the query, so the international -2 compares
        // as the same key.
        if (!m_waiting || mission != m_mission || key != (u32)territory)
            return;
        // Cleared before the lists are enabled, since EnableLists keeps them disabled while it is
        // set. The refill then starts at "any district".
        m_waiting = false;
        EnableLists();
        FillInstances(0);
        OpenInstances();
    }

private:
    static constexpr u32 LIST_ORDER[3] = {UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES, UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES,
                                          UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS};
    static const u32 (&ListOrder())[3] { return LIST_ORDER; }

    FrameId List(u32 child) const { return FrameGetChild(m_frameId, child); }
    float Widest(u32 child) const { return m_widest[child - UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES]; }

    // Returns `none` for an empty list or one without a selection, so callers pass a value that no
    // item uses.
    static u32 Selected(FrameId list, u32 none) {
        const u32 at = CtlDropListGetSelection(list);
        return at != CTL_DROPLIST_INDEX_NULL && at < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, at) : none;
    }

    // Leaves the selection alone if the value is missing. The fill methods rely on this: they
    // first select a fallback and then try the wanted value over it.
    static bool SelectValue(FrameId list, u32 value) {
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemValue(list, i) == value) {
                CtlDropListSetSelection(list, i);
                return true;
            }
        return false;
    }

    u32 SelectedRegion() const { return Selected(List(UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS), UI_DISTRICT_REGIONS); }
    u32 SelectedLanguage() const {
        return Selected(List(UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES), UI_DISTRICT_LANGUAGE_NONE);
    }
    i32 SelectedTerritory() const { return UiCtlDistrictRegionTerritory(SelectedRegion(), SelectedLanguage()); }

    UiDistrictId Selection() const {
        // Region 3 with shown language 6 gives territory 3, and the language is then validated for
        // that territory. With no territory the language becomes "none" too, which stops Close
        // from accepting.
        const i32 territory = SelectedTerritory();
        const u32 language = territory == UI_DISTRICT_TERRITORY_NONE
                                 ? UI_DISTRICT_LANGUAGE_NONE
                                 : GmDistrictLanguageValidate((u32)territory, SelectedLanguage());
        return {m_mission, territory, language,
                Selected(List(UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES), UI_DISTRICT_INSTANCE_NONE)};
    }

    // Regions of the territories the login territory may see, and the international one.
    void FillRegions(u32 region) {
        const FrameId list = List(UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS);
        // Read before the list is cleared. The earlier region is the first choice, the region of
        // the player's own territory the second, and the requested one replaces either if it is
        // offered.
        const u32 previous = SelectedRegion();
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const u32 login = GcGetLoginTerritory();
        bool offered[UI_DISTRICT_REGIONS] = {};
        for (i32 t = 6; t >= 0; --t)
            if (GmRegionIsCompatible(login, t))
                offered[UiCtlDistrictRegion(t)] = true;
        // Handled apart from the loop, because -2 lies outside the territories 0 to 6 that it
        // covers.
        offered[UiCtlDistrictRegion(UI_DISTRICT_INTERNATIONAL)] = GmRegionIsCompatible(login, UI_DISTRICT_INTERNATIONAL);
        for (u32 r : REGION_ORDER)
            if (offered[r])
                CtlDropListAddItem(list, TextEncodeId(UiCtlDistrictRegionText(r)), r);
        if (!SelectValue(list, previous))
            SelectValue(list, UiCtlDistrictRegion((i32)GcGetTerritory()));
        SelectValue(list, region);
    }

    // The languages shown with the territories of the region (one for the international one).
    void FillLanguages(u32 language) {
        const FrameId list = List(UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES);
        const u32 previous = SelectedLanguage();
        const u32 region = SelectedRegion();
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const bool international = region == UiCtlDistrictRegion(UI_DISTRICT_INTERNATIONAL);
        // The single entry is added although the list is hidden below: Selection still reads its
        // value from there, and without it no international district could be accepted.
        if (international) {
            u32 count = 0;
            const u32* languages = GmDistrictLanguagesGet((u32)UI_DISTRICT_INTERNATIONAL, &count);
            if (count)
                CtlDropListAddItem(list, TextEncodeId(UI_CTL_DISTRICT_DIALOG_TEXT_INTERNATIONAL_LANGUAGE), languages[0]);
        } else if (region < UI_DISTRICT_REGIONS) {
            // A set, because a territory with several district languages may show the same one for
            // each. Region 3 with all its territories allowed yields 1, 6 and 8, once each and in
            // that order.
            std::set<u32> shown;
            const u32 login = GcGetLoginTerritory();
            for (i32 t = 6; t >= 0; --t) {
                if (UiCtlDistrictRegion(t) != region || !GmRegionIsCompatible(login, t))
                    continue;
                u32 count = 0;
                const u32* languages = GmDistrictLanguagesGet((u32)t, &count);
                for (u32 i = 0; i < count; ++i)
                    shown.insert(UiCtlDistrictShownLanguage(t, languages[i]));
            }
            for (u32 l : shown)
                CtlDropListAddItem(list, TextEncodeId(LangGetTextId(l)), l);
        }
        // Falls back to the first language, so that a list with items has a selection when the
        // numbers are filled.
        if (!SelectValue(list, previous) && CtlDropListGetCount(list))
            CtlDropListSetSelection(list, 0);
        SelectValue(list, language);
        // True when the visibility is the wrong way round: shown for the international region or
        // hidden for another. Only then is a new layout needed, as the region list's place depends
        // on it.
        if (FrameIsVisible(list) == international) {
            FrameShow(list, !international);
            FrameInvalidateLayout(m_frameId);
        }
    }

    // Any district, then the numbers the counts report (1 until they are known), and the one asked
    // for when it lies beyond them.
    void FillInstances(u32 instance) {
        const FrameId list = List(UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES);
        const u32 previous = Selected(list, UI_DISTRICT_INSTANCE_NONE);
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const UiDistrictId d = Selection();
        // The list is left empty, so Selection reports no number and the dialog cannot be
        // accepted.
        if (d.territory == UI_DISTRICT_TERRITORY_NONE || d.language == UI_DISTRICT_LANGUAGE_NONE)
            return;
        CtlDropListAddItem(list, TextEncodeId(UI_CTL_DISTRICT_TEXT_ANY), 0);
        u32 n = 1;
        if (UiDistrictCountsGetState(m_mission, (u32)d.territory) == UI_DISTRICT_FRESH)
            n = std::max(1u, UiDistrictCountsGet(m_mission, (u32)d.territory, d.language));
        n = std::min(n, 0xFFFu);
        for (u32 i = 1; i <= n; ++i)
            CtlDropListAddItem(list, TextEncode(UI_CTL_DISTRICT_TEXT_NUMBER, TEXT_PARAM_NUM1, i, 0u), i);
        // With 3 counted and 9 asked for, the list holds any, 1, 2, 3 and 9. A number above 4095
        // is not added, as the selector's item values have no room for it.
        if (instance > n && instance <= 0xFFF)
            CtlDropListAddItem(list, TextEncode(UI_CTL_DISTRICT_TEXT_NUMBER, TEXT_PARAM_NUM1, instance, 0u), instance);
        // The earlier number or "any" is only the fallback. An instance of 0 matches the first
        // item, so calls with 0 end on "any district".
        if (!SelectValue(list, previous))
            SelectValue(list, 0);
        SelectValue(list, instance);
        EnableLists();
    }

    void EnableLists() {
        for (u32 child : ListOrder()) {
            const FrameId list = List(child);
            // A list with fewer than two items offers no choice and stays disabled even when
            // nothing is awaited.
            FrameEnable(list, !m_waiting && CtlDropListGetCount(list) >= 2);
        }
    }

    void OpenInstances() {
        // Lets OnInstancesOpening tell this opening from the player's, so that it does not close
        // the list again.
        m_opening = true;
        CtlDropListOpen(List(UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES));
        m_opening = false;
    }

    void OnInstancesOpening() {
        if (m_opening || m_waiting)
            return;
        const i32 territory = SelectedTerritory();
        // Closed first, since its numbers may be out of date. It opens again below with fresh
        // counts, or from OnCountsArrived after a query.
        CtlDropListClose(List(UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES));
        if (territory == UI_DISTRICT_TERRITORY_NONE)
            return;
        if (UiDistrictCountsGetState(m_mission, (u32)territory) != UI_DISTRICT_FRESH) {
            UiDistrictCountsQuery(m_mission, (u32)territory);
            // Set before EnableLists, which reads it. With the lists disabled, the region and
            // language the query was made for are kept from changing by hand.
            m_waiting = true;
            EnableLists();
            return;
        }
        FillInstances(0);
        OpenInstances();
    }

    void Preview() {
        const UiDistrictId d = Selection();
        // The parent receives a pointer to a local and must copy the district to keep it.
        FrameNotifyParent(m_frameId, UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED, (uintptr_t)&d, 0);
    }

    // Accepting needs a whole district; one the lists cannot make yet keeps the dialog open.
    void Close(bool accept) {
        // Kept in a local because the parent may destroy the dialog while handling the
        // notification. After that no member may be read, and the check below avoids destroying
        // the frame twice.
        const FrameId self = m_frameId;
        if (accept) {
            const UiDistrictId d = Selection();
            if (d.mission == UI_DISTRICT_MISSION_NONE || d.territory == UI_DISTRICT_TERRITORY_NONE ||
                d.language == UI_DISTRICT_LANGUAGE_NONE || d.instance == UI_DISTRICT_INSTANCE_NONE)
                return;
            FrameNotifyParent(self, UI_CTL_DISTRICT_DIALOG_NOTIFY_ACCEPTED, (uintptr_t)&d, 0);
        } else {
            FrameNotifyParent(self, UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCELLED, 0, 0);
        }
        if (FrameIsValid(self))
            FrameDestroy(self);
    }

    u32 m_mission = UI_DISTRICT_MISSION_NONE;
    // Indexed by child id minus that of the number list, so the three list ids must follow one
    // another with the number list's lowest.
    float m_widest[3] = {};
    bool m_waiting = false, m_opening = false;
};

}  // namespace

// The reverse of UiCtlDistrictRegion. Only region 3 needs the language: 1, 6 and 8 give
// territories 1, 3 and 4, and any other language gives no territory.
i32 UiCtlDistrictRegionTerritory(u32 region, u32 language) {
    switch (region) {
        case 0: return 0;
        case 1: return 6;
        case 2: return 5;
        case 4: return 2;
        case 5: return UI_DISTRICT_INTERNATIONAL;
        case 3: return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : UI_DISTRICT_TERRITORY_NONE;
        default: return UI_DISTRICT_TERRITORY_NONE;
    }
}

i32 UiCtlDistrictDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // A floating dialog over the small selector that made it.
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlDlgProc;
            *base->styles |= FRAME_STYLE_POPUP;
            return 0;
        }
        case UI_CTL_DISTRICT_DIALOG_MSG_SET:
            // Without data or before the instance exists the message is dropped, and 0 is still
            // returned.
            if (wparam && hdr.param && *hdr.param)
                UiCtlInstanceGet<UiCtlDistrictDialog>(hdr)->Set(*reinterpret_cast<const UiDistrictId*>(wparam));
            return 0;
        case UI_MSG_DISTRICT_COUNTS:
            if (wparam && hdr.param && *hdr.param)
                UiCtlInstanceGet<UiCtlDistrictDialog>(hdr)->OnCountsArrived(reinterpret_cast<const u32*>(wparam)[0],
                                                                             reinterpret_cast<const u32*>(wparam)[1]);
            return 0;
        default: break;
    }
    return UiCtlInstanceProc<UiCtlDistrictDialog>(hdr, wparam, lparam);
}
