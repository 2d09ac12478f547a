// The character sheet's account page: the account's name, a line of the account's text, and its
// statistics as labelled numbers, from the character client's account name record.
#include <algorithm>
#include <iterator>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TEXT_STYLE = 0x300, GROUP_STYLE = 0x300, GROUP_CHILD_STYLE = 0x4300, STAT_STYLE = 0x300;
constexpr u32 HEADING_TEXT_STYLE = 8;
constexpr TextId TEXT_ACCOUNT = 59946, TEXT_NAME = 59947, TEXT_ZERO_KIND3 = 63456,
                 TEXT_UNKNOWN_GROUP = 100298;
// The number in UI_MSG_MISSION_BIT_SET that concerns this page, and the statistics group that the
// page creates.
constexpr u32 FEATURE_ACCOUNT_PAGE = 549, ACCOUNT_GROUP = 1;
constexpr float GROUP_MIN_WIDTH = 120;
constexpr u32 PLACE_TOP_ACROSS = 0x130, PLACE_LEFT_TOP = 0x94, PLACE_FILL = 0x60, PLACE_GROUP_MEASURE = 0x112,
              PLACE_ROW_MEASURE = 0x14;
constexpr u32 STAT_TIP_STYLE = 0x1000, STAT_TIP_PLACE = 12, STAT_TIP_ANCHOR = 3;

// The statistics rows by kind: label, tooltip, and the record's value word (1 to 6).
struct StatKind {
    TextId label, tip;
    u32 word;
};
// The kind is the index into this table. The word counts from 1, so kind 3 with word 4 reads
// values[3] of the record.
constexpr StatKind STAT_KINDS[] = {{68595, 68596, 5}, {61663, 63127, 2}, {68598, 68599, 6},
                                   {59949, 63129, 4}, {59950, 63130, 3}, {61664, 63131, 1}};
// The kind whose value 0 is shown as a text instead of a number.
constexpr u32 ZERO_AS_TEXT_KIND = 3;
// The groups' headings and rows.
constexpr TextId GROUP_HEADINGS[] = {68597, 68600};
// The kinds each group lists, from top to bottom; every entry must be a valid index into
// STAT_KINDS. The page creates group 1, so it shows the single row of kind 2.
constexpr u32 GROUP0_KINDS[] = {3, 4, 5, 1}, GROUP1_KINDS[] = {2};

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}

// The account page: a name line, a text and one statistics group. The broadcasts it registers for
// arrive in AttribAccountPageProc, which calls the refresh methods; layout and measuring both run
// through Place.
class CAttribAccountPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId text =
            FrameCreate(m_frameId, TEXT_STYLE, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextEncodeId(TEXT_ACCOUNT));
        const FrameId name =
            FrameCreate(m_frameId, TEXT_STYLE, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        // Starts hidden, so that RefreshName finds a state matching "no name" and lays the page
        // out again only once a name is there.
        FrameShow(name, false);
        // The group number itself is the create parameter, not a pointer to it.
        FrameCreate(m_frameId, GROUP_STYLE, ATTRIB_ACCOUNT_CHILD_GROUP, AttribAccountGroupProc, ACCOUNT_GROUP,
                    nullptr);
        // Looks up the name line by its child code, so it has to come after the children are
        // created. It also covers a name that was known before the page opened and will not be
        // announced again.
        RefreshName();
        for (u32 msg : {UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_RENAMED, UI_MSG_HERO_DATA_ADD,
                        UI_MSG_MISSION_BIT_SET, UI_MSG_MISSION_BITS_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    // The name line: text 59947 with the name, hidden while there is no name.
    void RefreshName() {
        GmCharAcctName record{};
        // There is a name only if the client has a record, the record has a name pointer and the
        // name is not empty. The order matters, since each test relies on the one before.
        const bool named = GmProcs().charGetAcctName(&record) && record.name && record.name[0];
        const FrameId line = Child(m_frameId, ATTRIB_ACCOUNT_CHILD_NAME);
        if (named)
            CtlTextMlSetText(line, TextEncode(TEXT_NAME, TEXT_PARAM_LITERAL1, record.name, 0u));
        // A hidden line takes no room, so showing or hiding it moves what lies below and changes
        // the page's size. A new name on a line already shown needs neither call here.
        if (FrameIsShown(line) != named) {
            FrameShow(line, named);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        }
    }
    // Sets the same text id again, so that the text is built anew after the account's data has
    // changed, and makes sure the line is shown.
    void RefreshText() {
        const FrameId text = Child(m_frameId, ATTRIB_ACCOUNT_CHILD_TEXT);
        CtlTextMlSetText(text, TextEncodeId(TEXT_ACCOUNT));
        FrameShow(text, true);
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        // Layout needs no size back, so the last argument is null; measuring passes a place for
        // it.
        Place(&m, false, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        Place(&m, true, &used);
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

private:
    // The name line, then the text, each across the page with a line's gap after the name,
    // then the group at the left, at least 120 wide; measured the same way.
    void Place(FrameRect* m, bool measuring, FrameVec2* used) {
        const float top = m->y1, font = FrameGetFontHeight(m_frameId);
        float width = 0;
        // Measures or places one child and tells whether it took part. A child that is missing or
        // hidden is skipped and takes no room.
        const auto place = [&](FrameId f, u32 flags, FrameMarginsParams p) {
            if (!f || !FrameIsShown(f))
                return false;
            if (measuring) {
                FrameVec2 size{0, 0};
                FrameMeasureInMargins(f, flags, m, &size, &p);
                width = std::max(width, size.x);
            } else {
                FramePlaceInMargins(f, flags, m, &p);
            }
            return true;
        };
        // The gap of one font height is taken only when the name line is shown; otherwise the text
        // begins at the top.
        if (place(Child(m_frameId, ATTRIB_ACCOUNT_CHILD_NAME), PLACE_TOP_ACROSS, {}))
            FrameMarginsShrink(font, FrameMargin::TOP, m);
        place(Child(m_frameId, ATTRIB_ACCOUNT_CHILD_TEXT), PLACE_TOP_ACROSS, {});
        const FrameMarginsParams group = AttribSized(FrameMarginsParams::WIDTH_AT_LEAST, GROUP_MIN_WIDTH, 0);
        place(Child(m_frameId, ATTRIB_ACCOUNT_CHILD_GROUP), PLACE_LEFT_TOP, group);
        if (used)
            *used = {width, top - m->y1};
    }
};

// One statistics group: a heading with a list of rows below it. The create parameter is the
// group's number and decides both.
class CAttribAccountGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const u32 group = (u32)createParam;
        const FrameId heading =
            FrameCreate(m_frameId, GROUP_CHILD_STYLE, ATTRIB_GROUP_CHILD_HEADING, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
        // A number beyond the table gets a substitute heading, and since neither branch below
        // matches it, its list stays empty.
        CtlTextSetText(heading, TextEncodeId(group < std::size(GROUP_HEADINGS) ? GROUP_HEADINGS[group]
                                                                               : TEXT_UNKNOWN_GROUP));
        const FrameId list =
            FrameCreate(m_frameId, GROUP_CHILD_STYLE, ATTRIB_GROUP_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        const auto add = [&](const u32* kinds, size_t count) {
            // The kind is passed twice: as the item's code in the list, and as the create
            // parameter from which the row finds its entry in STAT_KINDS.
            for (size_t i = 0; i < count; ++i)
                CtlFrameListAddItem(list, 0, kinds[i], AttribAccountStatProc, kinds[i]);
        };
        if (group == 0)
            add(GROUP0_KINDS, std::size(GROUP0_KINDS));
        else if (group == 1)
            add(GROUP1_KINDS, std::size(GROUP1_KINDS));
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        // Both children are cut from the same rectangle, so this order puts the heading above the
        // list.
        for (u32 code : {ATTRIB_GROUP_CHILD_HEADING, ATTRIB_GROUP_CHILD_LIST}) {
            FrameMarginsParams p{};
            FramePlaceInMargins(Child(m_frameId, code), PLACE_TOP_ACROSS, &m, &p);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        float width = 0, height = 0;
        // The children are stacked, so the widths are compared and the heights added: a heading of
        // 90 x 20 over a list of 120 x 18 gives 120 x 38.
        for (u32 code : {ATTRIB_GROUP_CHILD_HEADING, ATTRIB_GROUP_CHILD_LIST}) {
            FrameVec2 size{0, 0};
            FrameMarginsParams p{};
            FrameMeasureInMargins(Child(m_frameId, code), PLACE_GROUP_MEASURE, &m, &size, &p);
            width = std::max(width, size.x);
            height += size.y;
        }
        measure.answer[0] = width;
        measure.answer[1] = height;
    }
};

// One row: a labelled value with a tooltip. It keeps only its kind and reads the value from the
// client's record again at each refresh, so there is no copy that could grow stale.
class CAttribAccountStat final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // An unknown kind falls back to row 0, so m_kind is a valid index into STAT_KINDS from
        // here on.
        m_kind = (u32)createParam < std::size(STAT_KINDS) ? (u32)createParam : 0;
        const StatKind& k = STAT_KINDS[m_kind];
        const FrameId line =
            FrameCreate(m_frameId, STAT_STYLE, ATTRIB_ACCOUNT_STAT_CHILD_LINE, UiCtlStatProc, 0, nullptr);
        FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)TextEncodeId(k.label), 0);
        const AttribTipCreate tip{ATTRIB_TIP_TEXT, k.tip};
        FrameSetTooltip(line, STAT_TIP_STYLE, AttribTipProc, (uintptr_t)&tip, sizeof tip);
        FrameSetTooltipPlacement(line, STAT_TIP_PLACE, STAT_TIP_ANCHOR, {0, 0});
        // Fills in the value at once, since the record may have been there before the row; the two
        // broadcasts registered next bring later changes.
        AttribAccountStatRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_ACCT_NAME_CREATED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ACCT_NAME_VALUES);
    }
    void AttribAccountStatRefresh() {
        GmCharAcctName record{};
        // Without a record the row keeps what it shows.
        if (!GmProcs().charGetAcctName(&record))
            return;
        const FrameId line = Child(m_frameId, ATTRIB_ACCOUNT_STAT_CHILD_LINE);
        // The table's words count from 1 and the array from 0: kind 0 has word 5 and reads
        // values[4].
        const u32 value = record.values[STAT_KINDS[m_kind].word - 1];
        if (!value && m_kind == ZERO_AS_TEXT_KIND)
            FrameSendMessage(line, UI_CTL_STAT_MSG_SET_TEXT, (uintptr_t)TextEncodeId(TEXT_ZERO_KIND3), 0);
        else
            FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NUMBER, value, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams p{};
        FramePlaceInMargins(Child(m_frameId, ATTRIB_ACCOUNT_STAT_CHILD_LINE), PLACE_FILL, &m, &p);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 size{0, 0};
        FrameMarginsParams p{};
        FrameMeasureInMargins(Child(m_frameId, ATTRIB_ACCOUNT_STAT_CHILD_LINE), PLACE_ROW_MEASURE, &m, &size,
                              &p);
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }

private:
    u32 m_kind = 0;
};

}  // namespace

// Handles the page's five broadcasts and leaves everything else, creation and layout included, to
// the shared instance procedure. A message about the name refreshes only the name line, the others
// only the text.
i32 AttribAccountPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_ACCT_NAME_CREATED:
        case UI_MSG_ACCT_NAME_RENAMED:
            UiCtlInstanceGet<CAttribAccountPage>(hdr)->RefreshName();
            return 0;
        case UI_MSG_MISSION_BIT_SET: {
            const uintptr_t* words = AttribWords(wparam, lparam, 1);
            // This message names a single bit, so other bits are ignored; the null test covers a
            // message from which no word could be read. The two messages below name no bit that is
            // checked here and refresh the text each time.
            if (words && words[0] == FEATURE_ACCOUNT_PAGE)
                UiCtlInstanceGet<CAttribAccountPage>(hdr)->RefreshText();
            return 0;
        }
        case UI_MSG_HERO_DATA_ADD:
        case UI_MSG_MISSION_BITS_CHANGED:
            UiCtlInstanceGet<CAttribAccountPage>(hdr)->RefreshText();
            return 0;
        default:
            return UiCtlInstanceProc<CAttribAccountPage>(hdr, wparam, lparam);
    }
}

i32 AttribAccountGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CAttribAccountGroup>(hdr, wparam, lparam);
}

// A row follows the record's creation and its values, but not a rename, which the page handles
// because the name appears there.
i32 AttribAccountStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_ACCT_NAME_CREATED:
        case UI_MSG_ACCT_NAME_VALUES:
            UiCtlInstanceGet<CAttribAccountStat>(hdr)->AttribAccountStatRefresh();
            return 0;
        default:
            return UiCtlInstanceProc<CAttribAccountStat>(hdr, wparam, lparam);
    }
}
