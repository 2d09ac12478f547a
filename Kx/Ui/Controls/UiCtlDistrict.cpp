/*
 * Keeps a drop list of districts in step with two values: the district its owner sets, and the one
 * shown, which may be a pick still waiting for an answer. Opening the list without fresh counts
 * closes it, asks for them and opens it again once they arrive. A pick is shown at once and then
 * reported, in some cases after the selection dialog; with the travel style it also needs a
 * confirmation before the join is broadcast. Wait flags keep the list disabled during these steps,
 * and a refusal or the end of travel shows the current district again.
 */
#include "Kx/Ui/Controls/UiCtlDistrict.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDistrictDialog.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/GameLib/GmChat.h"

namespace {

constexpr u32 LIST_STYLE = 0x300;
constexpr float LIST_HEIGHT = 150;
constexpr u32 CONFIRM_STYLE = 0x254000;
// The region code of a map whose districts are international to those who may use them.
constexpr u32 REGION_KIND_INTERNATIONAL = 19;
// Both the mask of the number in an item value and the highest number the list takes, 4095. A
// larger number would lose its upper bits when encoded.
constexpr u32 INSTANCE_BITS = 0xFFF;

// Reasons for keeping the list disabled. They are separate bits because each ends with its own
// event, and the list is usable again only when all of them are clear.
enum : u32 {
    WAIT_COUNTS = 1u << 0,
    WAIT_TRAVEL = 1u << 1,
    WAIT_DIALOG = 1u << 2,
    WAIT_CONFIRM = 1u << 3,
};

// The order in which the territories are looked at for an alternative to the current one.
constexpr i32 ALTERNATIVE_ORDER[] = {0, 2, 1, 4, 3, 6, 5, UI_DISTRICT_INTERNATIONAL};

struct Entry {
    u32 kind;
    i32 territory;
    u32 language;
    u32 instance;
};

Entry Decode(u32 value) {
    Entry e{};
    UiCtlDistrictEntryDecode(value, &e.kind, &e.territory, &e.language, &e.instance);
    return e;
}

// Whether an entry stands for what the search looks for: kind 2 any, kinds 0 and 1 territory
// and language, kind 3 also the number.
bool Matches(const Entry& e, const Entry& want) {
    if (e.kind != want.kind)
        return false;
    if (e.kind == UI_CTL_DISTRICT_ENTRY_OTHER)
        return true;
    if (e.territory != want.territory || e.language != want.language)
        return false;
    return e.kind != UI_CTL_DISTRICT_ENTRY_NUMBER || e.instance == want.instance;
}

std::u16string EntryText(const Entry& e) {
    // This kind carries no territory or language of its own, so it is answered before a name is
    // built from those fields.
    if (e.kind == UI_CTL_DISTRICT_ENTRY_OTHER)
        return TextEncodeId(UI_CTL_DISTRICT_TEXT_OTHER);
    const std::u16string name = UiCtlDistrictName(e.territory, e.language);
    const std::u16string what = e.kind == UI_CTL_DISTRICT_ENTRY_NUMBER
                                    ? TextEncode(UI_CTL_DISTRICT_TEXT_NUMBER, TEXT_PARAM_NUM1, e.instance, 0u)
                                    : TextEncodeId(UI_CTL_DISTRICT_TEXT_ANY);
    return TextEncode(UI_CTL_DISTRICT_TEXT_ENTRY, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                      what.c_str(), 0u);
}

u32 CountsKey(i32 territory) {
    return (u32)territory;
}

// The number of districts of a language: the count of fresh counts of the map and territory,
// at least 1; missing or stale counts show district 1 until the new ones arrive.
u32 DistrictCount(u32 mission, i32 territory, u32 language) {
    // Fresh counts are required here, while WithCountedInstance also accepts stale ones.
    if (UiDistrictCountsGetState(mission, CountsKey(territory)) != UI_DISTRICT_FRESH)
        return 1;
    return std::max(1u, UiDistrictCountsGet(mission, CountsKey(territory), language));
}

bool LanguagesOf(i32 territory, const u32** languages, u32* count) {
    *languages = GmDistrictLanguagesGet((u32)territory, count);
    return *count != 0;
}

class UiCtlDistrict final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        (void)createParam;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, UI_CTL_DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetListHeight(list, LIST_HEIGHT);
        UpdateEnabled();
        for (u32 msg : {UI_MSG_DISTRICT_COUNTS, UI_MSG_PARTY_RESULT, UI_MSG_JOIN_GIVEN_UP, UI_MSG_PARTY_MODE})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    void OnEnable(bool enabled) override {
        (void)enabled;
        UpdateEnabled();
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // Without the full width style the list keeps the width it measures for itself; its height
        // is the measured one in both cases.
        const FrameId list = List();
        if (!list)
            return;
        const FrameVec2 measured = FrameMeasure(list, {layout.clientWidth, 0});
        const bool full = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_FULL_WIDTH);
        FrameSetRect(list, {0, 0}, {full ? layout.clientWidth : measured.x, measured.y});
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameId list = List();
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = list ? FrameMeasure(list, {measure.maxWidth, 0}).y : 0;
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            // A selection notification without an item is dropped, because OnPicked reads the
            // value at the index it gets.
            case UI_CTL_DISTRICT_CHILD_LIST:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                    OnOpening();
                else if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && (u32)n.data != CTL_DROPLIST_INDEX_NULL)
                    OnPicked((u32)n.data);
                break;
            case UI_CTL_DISTRICT_CHILD_DIALOG: OnDialog(n); break;
            case UI_CTL_DISTRICT_CHILD_CONFIRM:
                // The notification names no district, so the shown one is the destination. The
                // confirm flag is cleared before Travel sets its own, and a no goes back to the
                // current district.
                if (n.notifyId == DLGMSG_NOTIFY_BTN6) {
                    SetWait(WAIT_CONFIRM, false);
                    Travel(m_shown);
                } else if (n.notifyId == DLGMSG_NOTIFY_BTN4) {
                    SetWait(WAIT_CONFIRM, false);
                    Show(m_current);
                }
                break;
            default: break;
        }
    }

    void Set(const UiDistrictId& district) {
        if (district == m_current)
            return;
        m_current = district;
        // Must be settled before Rebuild, which branches on it, and before UpdateEnabled. An open
        // list is closed first because its items are about to be replaced.
        m_valid = Valid(district);
        if (const FrameId list = List())
            CtlDropListClose(list);
        Rebuild();
        // While something is pending the shown district is left alone, since a confirmation that
        // is answered with yes travels to m_shown.
        if (m_valid && !m_wait)
            Show(m_current);
        UpdateEnabled();
    }

    void OnCountsArrived(u32 mission, u32 key) {
        // Counts are broadcast, so an answer may concern another map or territory, or come when
        // this selector has not asked. Only the awaited one may make the list open.
        if (mission != m_current.mission || key != CountsKey(m_current.territory) || !(m_wait & WAIT_COUNTS))
            return;
        // The flag goes first: it is what keeps the list disabled, and the test below would
        // otherwise never let the list open.
        SetWait(WAIT_COUNTS, false);
        Rebuild();
        if (m_valid && !m_wait)
            OpenList();
    }

    void OnTravelOver() {
        // Also runs on party messages when no travel is pending; clearing an unset flag changes
        // nothing, and Show returns early if the current district is already shown.
        SetWait(WAIT_TRAVEL, false);
        Show(m_current);
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_LIST); }

    // A district the server names: a territory, language or number the tables do not hold is
    // shown alone and disabled, where the rules would stop the program.
    static bool Valid(const UiDistrictId& d) {
        // Language 18 and map 877 are the "none" values, so both must lie below them. The number
        // is held to 4095 because an item value stores 12 bits of it.
        const bool territory = (d.territory >= 0 && d.territory <= 6) || d.territory == UI_DISTRICT_INTERNATIONAL;
        if (territory && d.language < UI_DISTRICT_LANGUAGE_NONE && d.instance <= INSTANCE_BITS &&
            d.mission < UI_DISTRICT_MISSION_NONE)
            return true;
        LogMsg(2, "District selector: district (map %u, territory %d, language %u, number %u) is not one it can show",
               d.mission, d.territory, d.language, d.instance);
        return false;
    }

    void SetWait(u32 flag, bool on) {
        const u32 before = m_wait;
        m_wait = on ? (m_wait | flag) : (m_wait & ~flag);
        // Compares "waiting at all" before and after, so the list is touched only on that change.
        // Going from 4 to 6 adds a second reason and does nothing; going from 4 to 0 enables the
        // list again.
        if (!before != !m_wait)
            UpdateEnabled();
    }

    void UpdateEnabled() {
        if (const FrameId list = List())
            FrameEnable(list, FrameIsEnabled(m_frameId) && !m_wait && m_valid);
    }

    void Add(FrameId list, const Entry& e) {
        const std::u16string text = EntryText(e);
        CtlDropListAddItem(list, text.c_str(), UiCtlDistrictEntryValue(e.kind, e.territory, e.language, e.instance));
    }

    // Fills the list for the current district C and the shown one S.
    void Rebuild() {
        const FrameId list = List();
        if (!list)
            return;
        // The selected entry is decoded before the list is cleared, as its index means nothing
        // afterwards. Select looks it up again by content in the new list.
        std::optional<Entry> remembered;
        if (const u32 at = CtlDropListGetSelection(list); at != CTL_DROPLIST_INDEX_NULL && at < CtlDropListGetCount(list))
            remembered = Decode(CtlDropListGetItemValue(list, at));
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const UiDistrictId& c = m_current;
        if (!m_valid) {
            // With no map set the list stays empty. Otherwise the number alone is shown as a
            // disabled item, since territory or language may be outside the tables that names come
            // from.
            if (c.mission != UI_DISTRICT_MISSION_NONE) {
                const std::u16string text = TextEncode(UI_CTL_DISTRICT_TEXT_NUMBER, TEXT_PARAM_NUM1, c.instance, 0u);
                CtlDropListAddDisabledItem(list, text.c_str(), 0);
                CtlDropListSetSelection(list, 0);
            }
            UpdateEnabled();
            return;
        }
        Add(list, {UI_CTL_DISTRICT_ENTRY_ANY, c.territory, c.language, 0});
        const u32 n = DistrictCount(c.mission, c.territory, c.language);
        // With 3 counted districts and the player in number 7, the list holds 1, 2, 3 and then 7.
        // The extra entry guarantees that the current district can be selected even when the
        // counts do not reach it.
        for (u32 i = 1; i <= std::min(n, INSTANCE_BITS); ++i)
            Add(list, {UI_CTL_DISTRICT_ENTRY_NUMBER, c.territory, c.language, i});
        if (c.instance > n)
            Add(list, {UI_CTL_DISTRICT_ENTRY_NUMBER, c.territory, c.language, c.instance});
        const UiDistrictId& s = m_shown;
        // The shown district gets an entry of its own only where the ones above do not cover it.
        // With n = 3 and the current number 7 in the same language, a shown 5 is added, but a
        // shown 2 or 7 is not. The map test keeps out the initial "none" district, whose huge
        // number would otherwise pass as beyond n.
        if ((s.territory != c.territory || s.language != c.language || (s.instance > n && s.instance != c.instance)) &&
            s.mission != UI_DISTRICT_MISSION_NONE)
            Add(list, {s.instance ? UI_CTL_DISTRICT_ENTRY_NUMBER : UI_CTL_DISTRICT_ENTRY_ANY, s.territory, s.language,
                       s.instance});
        const u32* languages;
        u32 count;
        const i32 textLanguage = UiLanguageGet(UI_LANGUAGE_TEXT);
        if (LanguagesOf(c.territory, &languages, &count))
            for (u32 i = 0; i < count; ++i) {
                const u32 l = languages[i];
                // Of the territory's other languages only 0 and the player's text language are
                // offered; the rest are reached through the selection dialog.
                if (l != c.language && (l == 0 || (i32)l == textLanguage))
                    Add(list, {UI_CTL_DISTRICT_ENTRY_ANY, c.territory, l, 0});
            }
        AddAlternatives(list);
        // The earlier selection is restored here; Show overrides it afterwards when a different
        // district is to be selected.
        Select(list, remembered ? *remembered : EntryOf(c));
    }

    void AddAlternatives(FrameId list) {
        const UiDistrictId& c = m_current;
        const u32 login = GcGetLoginTerritory();
        const bool international = GmRegionIsCompatible(login, UI_DISTRICT_INTERNATIONAL);
        // On such a map, players who may use the international districts get neither the home
        // entry nor "another district".
        if (UiMapGetRegionKind(c.mission) == REGION_KIND_INTERNATIONAL && international)
            return;
        // Looks for at least one usable territory that differs from the current one or has another
        // language. If the login territory allows only the current territory, and that has just
        // the current language, there is nothing to switch to and no entry is added. The territory
        // found is not kept, so the order does not affect the list.
        bool found = false;
        for (i32 t : ALTERNATIVE_ORDER) {
            const u32* languages;
            u32 count;
            if (!GmRegionIsCompatible(login, t) || !LanguagesOf(t, &languages, &count))
                continue;
            const bool otherLanguage = std::any_of(languages, languages + count, [&](u32 l) { return l != c.language; });
            if (t != c.territory || otherLanguage) {
                found = true;
                break;
            }
        }
        if (!found)
            return;
        // The quick way out depends on where the player is: home from an international district,
        // and otherwise the international one if allowed. "Another district" follows in both
        // cases.
        if (c.territory == UI_DISTRICT_INTERNATIONAL) {
            Add(list, Home(login));
        } else if (international) {
            Add(list, {UI_CTL_DISTRICT_ENTRY_ANY, UI_DISTRICT_INTERNATIONAL,
                       GmDistrictLanguageValidate((u32)UI_DISTRICT_INTERNATIONAL, 0), 0});
        }
        Add(list, {UI_CTL_DISTRICT_ENTRY_OTHER, 0, 0, 0});
    }

    // The last district outside the international ones the player entered, while it still fits
    // the login territory; else the login territory in the language the player reads.
    static Entry Home(u32 login) {
        const u32 t = PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY_NON_INTERNATIONAL);
        const u32 l = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE_NON_INTERNATIONAL);
        // Stored preferences are checked before use. Both are unsigned, so a stored -2 reads as
        // 4294967294 and fails t <= 6, which keeps the international territory out. The language
        // must also come back unchanged from the validation for that territory.
        if (t <= 6 && l <= 10 && GmRegionIsCompatible(login, (i32)t) && GmDistrictLanguageValidate(t, l) == l)
            return {UI_CTL_DISTRICT_ENTRY_ANY, (i32)t, l, 0};
        const i32 text = UiLanguageGet(UI_LANGUAGE_TEXT);
        // A negative text language stands for none and is passed on as 0, so the cast cannot turn
        // it into a huge index.
        return {UI_CTL_DISTRICT_ENTRY_ANY, (i32)login, GmDistrictLanguageValidate(login, text < 0 ? 0 : (u32)text), 0};
    }

    static Entry EntryOf(const UiDistrictId& d) {
        return {d.instance ? UI_CTL_DISTRICT_ENTRY_NUMBER : UI_CTL_DISTRICT_ENTRY_ANY, d.territory, d.language,
                d.instance};
    }

    // Selects the last entry that stands for `want`, else the current district's.
    void Select(FrameId list, const Entry& want) {
        const u32 count = CtlDropListGetCount(list);
        // The wanted entry is tried over the whole list before the current district. Searching
        // from the end matters when the same entry was added twice, for example once for the shown
        // district and once for a language.
        for (const Entry& target : {want, EntryOf(m_current)})
            for (u32 i = count; i-- > 0;)
                if (Matches(Decode(CtlDropListGetItemValue(list, i)), target)) {
                    CtlDropListSetSelection(list, i);
                    return;
                }
        // Not reached for a valid current district: Rebuild adds its "any" entry, the numbers up
        // to n and the current number if it lies beyond n, so the second target matches one of
        // them.
        ASSERTMSG(false, "entryWasFound");
    }

    void Show(const UiDistrictId& d) {
        // An invalid current district keeps its single disabled item, whatever is asked to be
        // shown.
        if (d == m_shown || !m_valid)
            return;
        // Set before Rebuild, which adds an entry for m_shown if the list lacks one. The Select
        // after it then finds that entry and replaces the selection Rebuild restored.
        m_shown = d;
        if (const FrameId list = List()) {
            Rebuild();
            Select(list, EntryOf(d));
        }
    }

    void OpenList() {
        const FrameId list = List();
        // Marks the opening as the selector's own. An opened notification that comes during the
        // call would otherwise make OnOpening close the list and open it again without end.
        m_opening = true;
        CtlDropListOpen(list);
        m_opening = false;
    }

    void OnOpening() {
        if (m_opening)
            return;
        const FrameId list = List();
        const UiDistrictId& c = m_current;
        const u32 state = UiDistrictCountsGetState(c.mission, CountsKey(c.territory));
        // The list the player opened holds entries from the last rebuild, so it is closed in
        // either case. With fresh counts it is refilled and opened at once; without them
        // OnCountsArrived does that later.
        CtlDropListClose(list);
        if (state != UI_DISTRICT_FRESH) {
            UiDistrictCountsQuery(c.mission, CountsKey(c.territory));
            SetWait(WAIT_COUNTS, true);
            return;
        }
        Rebuild();
        OpenList();
    }

    void OnPicked(u32 index) {
        const FrameId list = List();
        // The value is read before Show, because a rebuild there can move the entry to another
        // index.
        const Entry e = Decode(CtlDropListGetItemValue(list, index));
        const UiDistrictId& c = m_current;
        UiDistrictId target{c.mission, e.territory, e.language, 0};
        bool dialog = e.kind == UI_CTL_DISTRICT_ENTRY_DIALOG || e.kind == UI_CTL_DISTRICT_ENTRY_OTHER;
        // The "another district" entry is stored with territory and language 0, so the dialog
        // starts from the current district's instead.
        if (e.kind == UI_CTL_DISTRICT_ENTRY_OTHER)
            target = {c.mission, c.territory, c.language, 0};
        else if (e.kind == UI_CTL_DISTRICT_ENTRY_NUMBER)
            target.instance = e.instance;
        // Shown before the outcome is known. If the dialog is cancelled, the confirmation declined
        // or the travel over, Show(m_current) takes it back.
        Show(target);
        if (dialog) {
            ASSERTMSG(!FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_DIALOG),
                      "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
            const u32 style = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_TRAVEL) ? UI_CTL_DISTRICT_DIALOG_STYLE_TRAVEL
                                                                                       : UI_CTL_DISTRICT_DIALOG_STYLE;
            const FrameId box =
                FrameCreate(m_frameId, style, UI_CTL_DISTRICT_CHILD_DIALOG, UiCtlDistrictDialogProc, 0, nullptr);
            SetWait(WAIT_DIALOG, true);
            FrameSendMessage(box, UI_CTL_DISTRICT_DIALOG_MSG_SET, (uintptr_t)&target, 0);
            return;
        }
        Report(target);
    }

    void OnDialog(const NotifyParams& n) {
        switch (n.notifyId) {
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_ACCEPTED:
                // Cleared before Report, which may set the confirm flag. The list is then enabled
                // for a moment (4 to 0) and disabled again (0 to 8).
                SetWait(WAIT_DIALOG, false);
                if (n.data)
                    Report(*reinterpret_cast<const UiDistrictId*>(n.data));
                break;
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCELLED:
                SetWait(WAIT_DIALOG, false);
                Show(m_current);
                break;
            // A preview only: the wait flag stays on because the dialog is still open.
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED:
                if (n.data)
                    Show(*reinterpret_cast<const UiDistrictId*>(n.data));
                break;
            default: break;
        }
    }

    // A picked district: the parent's, or with the travel style the player is asked to confirm
    // unless it is the district the player is in.
    void Report(const UiDistrictId& target) {
        // Without the travel style the parent gets a pointer to a local, valid during the call
        // only, so it must copy what it wants to keep. The comparison further down includes the
        // number: in district 3, picking "any" of the same language has number 0, is not equal and
        // asks for confirmation.
        if (!FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_TRAVEL)) {
            const UiDistrictId reported = WithCountedInstance(target);
            FrameNotifyParent(m_frameId, UI_CTL_DISTRICT_NOTIFY_PICKED, (uintptr_t)&reported, 0);
            return;
        }
        // The district the player is in: the one the HUD set from the current instance.
        if (target == m_current)
            return;
        // OnNotify does not destroy the box it hears from, so an earlier one may still hold this
        // child id.
        if (const FrameId old = FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_CONFIRM))
            FrameDestroy(old);
        // Kept in a named local because the creation data holds only a pointer to its characters.
        const std::u16string message = TextEncodeId(UI_CTL_DISTRICT_TEXT_CONFIRM);
        const DlgMsgCreate create{message.c_str()};
        const FrameId box =
            FrameCreate(m_frameId, CONFIRM_STYLE, UI_CTL_DISTRICT_CHILD_CONFIRM, UiCtlDlgMsgProc, (uintptr_t)&create, nullptr);
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(UI_CTL_DISTRICT_TEXT_YES), 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(UI_CTL_DISTRICT_TEXT_NO), 0);
        SetWait(WAIT_CONFIRM, true);
    }

    // A language without districts in counts that are known takes any district of it.
    static UiDistrictId WithCountedInstance(UiDistrictId d) {
        const u32 key = CountsKey(d.territory);
        // Stale counts are good enough for this. If they report 0 districts for the language, a
        // wanted number 5 becomes 0; if nothing is known, the 5 is kept.
        if (UiDistrictCountsGetState(d.mission, key) != UI_DISTRICT_NONE &&
            !UiDistrictCountsGet(d.mission, key, d.language))
            d.instance = 0;
        return d;
    }

    void Travel(const UiDistrictId& target) {
        const UiDistrictId d = WithCountedInstance(target);
        // Set before the broadcast: if the result came while it is still being delivered,
        // OnTravelOver would clear the flag first and a later set would leave the list disabled.
        SetWait(WAIT_TRAVEL, true);
        const UiJoinByValuesMsg join{d.mission, d.territory, (i32)d.language, d.instance};
        FrameBroadcast(UI_MSG_JOIN_BY_VALUES, (uintptr_t)&join, 0);
    }

    // The current district is changed by Set alone, the shown one by Show alone. They differ while
    // a pick or a preview is pending.
    UiDistrictId m_current = UI_DISTRICT_NONE_ID, m_shown = UI_DISTRICT_NONE_ID;
    u32 m_wait = 0;
    // m_valid describes m_current, not the shown district.
    bool m_valid = false, m_opening = false;
};

}  // namespace

u32 UiCtlDistrictEntryValue(u32 kind, i32 territory, u32 language, u32 instance) {
    // Territory 2, language 1, kind 3 and number 5 give 0x02013005. The international territory -2
    // is stored as the byte 0xFE, and fields wider than their place are cut, so callers must keep
    // numbers within 4095.
    return (u32)(u8)(i8)territory << 24 | (u32)(u8)language << 16 | (kind & 0xF) << 12 | (instance & INSTANCE_BITS);
}

// The top byte is widened as a signed one, so that 0xFE comes back as -2 and compares equal to
// UI_DISTRICT_INTERNATIONAL instead of being 254. Languages 0 to 127 come back unchanged. All four
// pointers are written and must not be null.
void UiCtlDistrictEntryDecode(u32 value, u32* kind, i32* territory, u32* language, u32* instance) {
    *territory = (i8)(u8)(value >> 24);
    *language = (u32)(i32)(i8)(u8)(value >> 16);
    *kind = (value >> 12) & 0xF;
    *instance = value & INSTANCE_BITS;
}

// Territories 1, 3 and 4 share region 3, so a region alone does not always give the territory
// back. UiCtlDistrictRegionTerritory is the reverse and needs the shown language; the two tables
// must be changed together.
u32 UiCtlDistrictRegion(i32 territory) {
    switch (territory) {
        case 0: return 0;
        case 6: return 1;
        case 5: return 2;
        case 1:
        case 3:
        case 4: return 3;
        case 2: return 4;
        case UI_DISTRICT_INTERNATIONAL: return 5;
        default: return UI_DISTRICT_REGIONS;
    }
}

u32 UiCtlDistrictRegionText(u32 region) {
    // Regions 1, 2 and 3 have the same text, so code must tell regions apart by number and not by
    // what is displayed.
    static constexpr u32 TEXTS[UI_DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
    return region < UI_DISTRICT_REGIONS ? TEXTS[region] : 0;
}

// Outside territories 0 and 2 the district language is ignored. The values 1, 6 and 8 for
// territories 1, 3 and 4 are what the dialog uses to tell these apart within region 3, so they
// must stay distinct.
u32 UiCtlDistrictShownLanguage(i32 territory, u32 districtLanguage) {
    switch (territory) {
        case 0:
        case 2: return districtLanguage;
        case 5:
        case 6: return 7;
        case 1: return 1;
        case 3: return 6;
        case 4: return 8;
        default: return UI_DISTRICT_LANGUAGE_NONE;
    }
}

std::u16string UiCtlDistrictName(i32 territory, u32 language) {
    // A territory without a region falls back to its own text, and the international one shows the
    // region without a language. Territory 3, for example, gives text 68162 joined with the name
    // of language 6.
    const u32 region = UiCtlDistrictRegion(territory);
    if (region >= UI_DISTRICT_REGIONS)
        return TextEncodeId(UiTerritoryGetTextId(territory));
    const std::u16string regionText = TextEncodeId(UiCtlDistrictRegionText(region));
    if (territory == UI_DISTRICT_INTERNATIONAL)
        return regionText;
    const std::u16string languageText = TextEncodeId(LangGetTextId(UiCtlDistrictShownLanguage(territory, language)));
    return TextEncode(UI_CTL_DISTRICT_TEXT_NAME, TEXT_PARAM_SEGMENT1, regionText.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                      languageText.c_str(), 0u);
}

i32 UiCtlDistrictProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Custom messages are handled only once the frame has its instance; before that they go on to
    // the shared instance procedure, as the standard messages do.
    if (hdr.param && *hdr.param && hdr.msgId >= FRAME_MSG_EX) {
        UiCtlDistrict* d = UiCtlInstanceGet<UiCtlDistrict>(hdr);
        switch (hdr.msgId) {
            case UI_CTL_DISTRICT_MSG_SET:
                if (wparam)
                    d->Set(*reinterpret_cast<const UiDistrictId*>(wparam));
                return 0;
            case UI_MSG_DISTRICT_COUNTS:
                // The message data starts with the map and then the territory key, both 32 bits
                // wide.
                if (wparam)
                    d->OnCountsArrived(reinterpret_cast<const u32*>(wparam)[0], reinterpret_cast<const u32*>(wparam)[1]);
                return 0;
            case UI_MSG_PARTY_RESULT:
            case UI_MSG_JOIN_GIVEN_UP: d->OnTravelOver(); return 0;
            case UI_MSG_PARTY_MODE:
                // Missing data or a zero first word ends the wait for travel; any other value
                // leaves it as it is.
                if (!wparam || !reinterpret_cast<const uintptr_t*>(wparam)[0])
                    d->OnTravelOver();
                return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<UiCtlDistrict>(hdr, wparam, lparam);
}
