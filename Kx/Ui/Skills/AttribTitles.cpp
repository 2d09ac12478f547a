// The character sheet's titles page: each title the character holds as a row with its tier's
// name, a bar of its progress towards the next tier and a check box that displays it to others.
// Rows are kept in order: titles at their last tier first, then ranked before unranked, higher
// ranks and greater progress first. The check box sends the request and then follows the
// server's answer. Title records, tiers and their texts come from the server: a text that does
// not decode, or a tier the client was not told of, is left out of what shows.
#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows the character's titles as rows in a sorted frame list inside a view, and keeps them in
// step with the title records. Neither the page nor the rows cache a record: refreshes, tooltips
// and the sort read it anew through GmProcs. A title change is broadcast to the page, which adds a
// row if the title has none, and to the rows, of which the matching one redraws and notifies its
// parent. That notice reaches the page wrapped in the list's item notification, and the page then
// moves the row to its new place.
constexpr u32 VIEW_STYLE = 0x20080, CHECK_STYLE = 0x18300, CHILD_STYLE = 0x300, NAME_STYLE = 0x80300;
constexpr u32 BAR_SKIN = 6;
constexpr u32 TIP_PLACE = 10, TIP_ANCHOR = 3;
constexpr FrameVec2 TIP_OFFSET{32, 0};
constexpr u32 PLACE_LEFT_TOP_FIXED = 0x94, PLACE_LEFT_TOP = 0x114, PLACE_TOP_ACROSS = 0x130;

// Title flags: points on a scale of 1,000; both bits read 2 when the bar shows the points against
// the next tier's. Tier flags: the rank kept in tenths.
constexpr u32 TITLE_FLAG_THOUSANDTHS = 0x1, TITLE_FLAGS_AGAINST_NEXT_MASK = 0x3, TITLE_FLAGS_AGAINST_NEXT = 0x2;
constexpr u32 TIER_FLAG_TENTHS = 0x1;
constexpr u32 POINTS_SCALE = 1000;

constexpr TextId TEXT_NONE = 3, TEXT_POINTS_AGAINST_NEXT = 32924, TEXT_UNRANKED_NAME = 30909, TEXT_LAST_TIER_TIP = 27531,
                 TEXT_LINE_BREAK = 7, TEXT_DISPLAYABLE_FROM = 32619, TEXT_RANKED_NAME = 33146,
                 TEXT_SEX_FEMALE = 10, TEXT_SEX_MALE = 11;

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}

// The list is the view's page and not a direct child, so it has to be asked for by message. The
// result is 0 while the view does not exist.
FrameId ListOf(FrameId page) {
    FrameId list = 0;
    if (const FrameId view = Child(page, ATTRIB_TITLES_CHILD_VIEW))
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
    return list;
}

// A coded text the server sent, or null when it is empty or does not decode (logged once).
const char16_t* ServerCoded(const char16_t* text) {
    if (text && TextValidateCoded(text))
        return text;
    // Null and empty texts never reach the log. The flag is shared by all callers, so after the
    // first bad text the later ones are dropped silently.
    if (text && *text) {
        static bool s_logged = false;
        if (!s_logged)
            LOG_AT(2, "Titles: a title's or tier's text from the server does not decode; it is left out");
        s_logged = true;
    }
    return nullptr;
}

// The record is cleared before the lookup, so a caller that carries on after a failure, as the
// row's refresh does, does not read uninitialised fields.
bool TitleOf(u32 title, GmCharTitle* out) {
    *out = {};
    return GmProcs().charTitleGet(title, out);
}

// The tier's record; a tier the client does not know reads as one without rank or name.
GmCharTitleTier TierOf(u32 tier) {
    GmCharTitleTier t{};
    if (!GmProcs().charTitleTierGet(tier, &t))
        t = {};
    // The name is checked here once, so users of a tier's record need only test it for null.
    t.name = ServerCoded(t.name);
    return t;
}

const char16_t* FormatPoints(u32 flags, u32 points) {
    return GmProcs().charNumberText(flags, points);
}

// The title's own name (its constant record); none for a title past the known ones.
const char16_t* TitleName(u32 title) {
    // The bound is tested before the constant table is asked. The fallback is an encoded text and
    // not null, so callers can pass the result on as a text parameter unchecked.
    if (title >= TITLES)
        return TextEncodeId(TEXT_NONE);
    return TextEncodeId(ConstTitleGet(title)->text);
}

u32 LocalSex() {
    const GmUiProcs& p = GmProcs();
    return p.charPlayerGetSex(p.missionGetPlayerId());
}

}  // namespace

// Returns null when the tier is unknown or its name does not decode, so callers must test the
// result. With the rank, the text starts with the segment for the sex, zero being male, and the
// ranked pattern is appended to it with the name and the formatted rank. Without the rank, the sex
// is not used.
const char16_t* AttribTitleTierName(u32 tier, u32 sex, bool withRank) {
    const GmCharTitleTier t = TierOf(tier);
    if (!t.name)
        return nullptr;
    if (!withRank)
        return t.name;
    return TextAppend(TextEncodeId(sex ? TEXT_SEX_FEMALE : TEXT_SEX_MALE), TEXT_RANKED_NAME, TEXT_PARAM_SEGMENT1,
                      t.name, TEXT_PARAM_SEGMENT1 + 1,
                      FormatPoints(t.flags & TIER_FLAG_TENTHS, t.rank), 0u);
}

// The list's sort handler: nonzero means that row a belongs after row b. The fields of the key are
// compared in turn and the first difference decides; the creation number comes last, so two
// different rows do not tie.
u32 AttribTitlesCompare(FrameId a, FrameId b) {
    // The sort key: last tier first, then ranked in whole numbers, ranked otherwise, unranked;
    // then the rank and the progress, higher first.
    struct Key {
        u32 notLast, kind, rank;
        float progress;
        u32 added;
    };
    const auto keyOf = [](FrameId row) {
        u32 added = 0;
        FrameSendMessage(row, ATTRIB_TITLE_ROW_MSG_GET_ADDED, 0, (uintptr_t)&added);
        GmCharTitle t{};
        // The row's child id is its title number, because the page adds each item under that
        // number. A title without a record gets kind 3, which puts it behind every other row.
        if (!TitleOf(FrameGetChildId(row), &t))
            return Key{1, 3, 0, 0, added};
        const u32 rank = TierOf(t.tier).rank;
        const bool last = t.nextPoints == GM_CHAR_TITLE_LAST_TIER;
        // A tier without rank counts as unranked even when the title's points are in thousandths,
        // so the rank is tested first.
        const u32 kind = !rank ? 2 : (t.flags & TITLE_FLAG_THOUSANDTHS) ? 1 : 0;
        // A last tier, or a tier without a span, keeps the full 1. In thousandths, 250 points give
        // 0.25. Otherwise, a tier from 100 to 300 with 150 points gives 50 / 200 = 0.25. The
        // signed cast matters for points behind the start: 80 gives -20 / 200 = -0.1, where the
        // unsigned difference would be huge and sort the row first.
        float progress = 1;
        if (t.flags & TITLE_FLAG_THOUSANDTHS)
            progress = (float)std::min(t.points, POINTS_SCALE) / (float)POINTS_SCALE;
        else if (!last && t.nextPoints > t.tierStart)
            progress = (float)(i32)(t.points - t.tierStart) / (float)(t.nextPoints - t.tierStart);
        return Key{last ? 0u : 1u, kind, rank, progress, added};
    };
    const Key ka = keyOf(a), kb = keyOf(b);
    if (ka.notLast != kb.notLast)
        return ka.notLast > kb.notLast;
    if (ka.kind != kb.kind)
        return ka.kind > kb.kind;
    if (ka.rank != kb.rank)
        return ka.rank < kb.rank;
    if (ka.progress != kb.progress)
        return ka.progress < kb.progress;
    return ka.added > kb.added;
}

// Builds the tooltip from the current record and returns a text in every case, with the encoded
// TEXT_NONE standing in when there is nothing to say.
const char16_t* AttribTitleTipText(u32 title) {
    GmCharTitle t{};
    if (!TitleOf(title, &t))
        return TextEncodeId(TEXT_NONE);
    const u32 sex = LocalSex();
    // The last tier is handled first because its nextPoints is a marker and not a number of
    // points, so it must not reach the next tier's line below.
    if (t.nextPoints == GM_CHAR_TITLE_LAST_TIER) {
        const char16_t* tier = AttribTitleTierName(t.tier, sex, false);
        return TextEncode(TEXT_LAST_TIER_TIP, TEXT_PARAM_SEGMENT1, tier ? tier : TextEncodeId(TEXT_NONE),
                          TEXT_PARAM_SEGMENT1 + 1, TitleName(title), 0u);
    }
    const char16_t* text = nullptr;
    const char16_t* next = AttribTitleTierName(t.nextTier, sex, false);
    const char16_t* format = ServerCoded(t.tipFormat);
    // The server's format takes the next tier's name and its points, so the line is built only
    // when both texts are usable. The tooltip may still go on with the line below.
    if (next && format) {
        text = TextEncodeFromCoded(format, TEXT_PARAM_SEGMENT1, next, TEXT_PARAM_SEGMENT1 + 1,
                                   FormatPoints(t.flags, t.nextPoints), 0u);
    } else {
        static bool s_logged = false;
        if (!s_logged)
            LOG_AT(2, "Titles: title %u has no next tier's name or tooltip text; its line is left out", title);
        s_logged = true;
    }
    // Added while the title stands below the lowest tier that can be displayed, for example tier 5
    // with a lowest tier of 7, and only if the current tier starts above zero points. The line
    // break goes in only when there is a line above it.
    if (t.tierStart && t.tier < t.lowestTier) {
        if (const char16_t* lowest = AttribTitleTierName(t.lowestTier, sex, false)) {
            if (text)
                text = TextAppendId(text, TEXT_LINE_BREAK);
            text = TextAppend(text ? text : u"", TEXT_DISPLAYABLE_FROM, TEXT_PARAM_SEGMENT1, lowest, 0u);
        }
    }
    return text ? text : TextEncodeId(TEXT_NONE);
}

namespace {

// The page itself. It holds no fields and finds its list afresh each time through ListOf.
class AttribTitles final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, VIEW_STYLE, ATTRIB_TITLES_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        const FrameId list = ListOf(m_frameId);
        // Set before the first row is added, so that the order is in place for each insertion.
        CtlFrameListSetSortHandler(list, AttribTitlesCompare);
        u32 cursor = 0;
        // The cursor starts at zero and a negative title ends the walk. The title number serves
        // both as the item's id, which sorting and lookup rely on, and as the row's creation
        // parameter.
        for (i32 title = GmProcs().charTitleEnum(&cursor); title >= 0; title = GmProcs().charTitleEnum(&cursor))
            CtlFrameListAddItem(list, 0, (u32)title, AttribTitleRowProc, (u32)title);
        AttribTitlesUpdateRows();
        FrameRegisterBroadcast(m_frameId, UI_MSG_TITLE_CHANGED);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != ATTRIB_TITLES_CHILD_VIEW || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
            return;
        // The outer notification comes from the view and carries the row's own notification as its
        // data. The inner childId is therefore the title number, which the list takes to find the
        // row to move.
        const auto* item = reinterpret_cast<const NotifyParams*>(n.data);
        if (item->notifyId != ATTRIB_TITLE_ROW_NOTIFY_CHANGED)
            return;
        FrameSendMessage(ListOf(m_frameId), CTL_FRAMELIST_MSG_REPOSITION, item->childId, 0);
        AttribTitlesUpdateRows();
    }
    // Handles only a title that has no row yet, provided its record can be read. Existing rows
    // refresh themselves from the same broadcast, so all that is left for them here is the row
    // flags.
    void TitleChanged(u32 title) {
        const FrameId list = ListOf(m_frameId);
        GmCharTitle t{};
        if (!CtlFrameListGetItemFrameId(list, title) && TitleOf(title, &t))
            CtlFrameListAddItem(list, 0, title, AttribTitleRowProc, title);
        AttribTitlesUpdateRows();
    }
    void AttribTitlesUpdateRows() { AttribUpdateRowFlags(ListOf(m_frameId)); }
};

// One title's row. It keeps only the title number and its creation number; what it shows is set by
// AttribTitleRowRefresh.
class AttribTitleRow final : public AttribRow {
public:
    void OnCreate(uintptr_t createParam) override {
        m_title = (u32)createParam;
        // The counter is shared by all rows and never reset, so a reopened page starts at higher
        // numbers. Only their relative order counts.
        static u32 s_added = 0;
        m_added = ++s_added;
        FrameCreate(m_frameId, CHECK_STYLE, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, 0, nullptr);
        MakeSeparator();
        // A progress control supplied through GmProcs takes precedence over the built-in one. Both
        // are sent the same messages.
        const FrameProc barProc = GmProcs().progressStatProc ? GmProcs().progressStatProc : UiCtlProgressStatProc;
        const FrameId bar = FrameCreate(m_frameId, CHILD_STYLE, ATTRIB_TITLE_CHILD_BAR, barProc, 0, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, BAR_SKIN, 0);
        FrameCreate(m_frameId, NAME_STYLE, ATTRIB_TITLE_CHILD_NAME, CtlTextProc, 0, nullptr);
        AttribSetTip(m_frameId, ATTRIB_TIP_TITLE, m_title, TIP_PLACE, TIP_ANCHOR, TIP_OFFSET);
        // Comes after the children are made, because the refresh looks them up by their codes.
        AttribTitleRowRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_PLAYER_VALUE_CHANGED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_TITLE_CHANGED);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != ATTRIB_TITLE_CHILD_CHECK || n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The box is read after the click, so its new state decides the request. Clearing takes no
        // title number, as it drops whatever title is displayed.
        u32 checked = 0;
        FrameSendMessage(n.childFrameId, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        if (checked)
            GmProcs().charTitleSelect(m_title);
        else
            GmProcs().charTitleClear();
    }
    // A press of button 0 over the row is passed to the check box as a click, so that the request
    // is still sent from OnNotify alone.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0 && mouse.over)
            FrameSendMessage(Child(m_frameId, ATTRIB_TITLE_CHILD_CHECK), CTL_BTN_MSG_CLICK, 0, 0);
    }
    // Sets the box, the bar, its caption and the name from the current records. It may run at any
    // time after OnCreate has made the children.
    void AttribTitleRowRefresh() {
        const GmUiProcs& p = GmProcs();
        GmCharTitle t{};
        const bool known = TitleOf(m_title, &t);
        const GmCharTitleTier tier = TierOf(t.tier);
        const bool last = t.nextPoints == GM_CHAR_TITLE_LAST_TIER;

        const FrameId check = Child(m_frameId, ATTRIB_TITLE_CHILD_CHECK);
        const bool displayable = known && t.tier >= t.lowestTier;
        // The displayed title is identified by its tier and not by the title number. Without the
        // test of known, the cleared record's tier 0 would match a displayed value of 0.
        FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED,
                         known && p.charPlayerGetDisplayedTitle(p.missionGetPlayerId()) == t.tier, 0);
        FrameEnable(check, displayable);
        FrameShow(check, displayable);

        u32 max = 0, value = 0;
        // The thousandths flag is tested before the last tier, so such a title shows its true
        // points even there, while other last tiers show a full bar of 1 out of 1. For a tier from
        // 100 to 300 the maximum is 200: 150 points give 50, 350 are capped at 200, and 80 give 0
        // because the comparison comes before the unsigned subtraction.
        if (t.flags & TITLE_FLAG_THOUSANDTHS) {
            max = POINTS_SCALE;
            value = std::min(t.points, POINTS_SCALE);
        } else if (last) {
            max = value = 1;
        } else if (known && t.nextPoints > t.tierStart) {
            // Points behind the tier's start (a server's) read as none.
            max = t.nextPoints - t.tierStart;
            value = t.points > t.tierStart ? std::min(t.points - t.tierStart, max) : 0;
        }
        const FrameId bar = Child(m_frameId, ATTRIB_TITLE_CHILD_BAR);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, max, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, value, 0);
        const char16_t* caption = nullptr;
        // Both bits are compared, so flags of 3 do not count and fall through to the server's
        // format. At the last tier nextPoints is only a marker, so the tier's own start is shown
        // as the target. If neither branch applies, the caption is cleared with null.
        if ((t.flags & TITLE_FLAGS_AGAINST_NEXT_MASK) == TITLE_FLAGS_AGAINST_NEXT) {
            caption = TextEncode(TEXT_POINTS_AGAINST_NEXT, TEXT_PARAM_NUM1, t.points, TEXT_PARAM_NUM1 + 1,
                                 last ? t.tierStart : t.nextPoints, 0u);
        } else if (const char16_t* format = ServerCoded(t.barFormat)) {
            caption = TextEncodeFromCoded(format, TEXT_PARAM_SEGMENT1, FormatPoints(t.flags, t.points), 0u);
        }
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, (uintptr_t)caption, 0);

        const char16_t* name = nullptr;
        // A ranked tier whose name does not decode leaves the name empty; it does not fall back to
        // the title's own name.
        if (tier.rank)
            name = AttribTitleTierName(t.tier, LocalSex(), true);
        else if (known)
            name = TextEncode(TEXT_UNRANKED_NAME, TEXT_PARAM_SEGMENT1, TitleName(m_title), 0u);
        CtlTextSetText(Child(m_frameId, ATTRIB_TITLE_CHILD_NAME), name);
        FrameInvalidateSize(m_frameId);
    }
    u32 Title() const { return m_title; }
    u32 Added() const { return m_added; }

private:
    u32 SeparatorCode() const override { return ATTRIB_TITLE_CHILD_SEPARATOR; }
    // The check box at the left, the name and the bar beside it, as tall as the taller of the two.
    void PlaceContent(FrameRect* m, bool measuring) override {
        // y1 is the top edge and moves down as children are placed. The box narrows the area from
        // the left only, so its height is made up for at the end: a box 20 high beside a name and
        // a bar that take 17 shrinks the area by 3 more.
        const float left = m->x0;
        PlaceChild(ATTRIB_TITLE_CHILD_CHECK, PLACE_LEFT_TOP_FIXED, m, measuring);
        float checkHeight = 0;
        if (const FrameId box = Child(m_frameId, ATTRIB_TITLE_CHILD_CHECK))
            checkHeight = FrameMeasure(box, {m->x0 - left, 0}).y;
        const float textTop = m->y1;
        PlaceChild(ATTRIB_TITLE_CHILD_NAME, PLACE_LEFT_TOP, m, measuring);
        PlaceChild(ATTRIB_TITLE_CHILD_BAR, PLACE_TOP_ACROSS, m, measuring);
        const float taken = textTop - m->y1;
        if (checkHeight > taken)
            FrameMarginsShrink(checkHeight - taken, FrameMargin::TOP, m);
    }

    u32 m_title = ~0u;
    u32 m_added = 0;  // the order rows were made in, which equal rows keep
};

}  // namespace

i32 AttribTitlesProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_TITLE_CHANGED) {
        UiCtlInstanceGet<AttribTitles>(hdr)->TitleChanged((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<AttribTitles>(hdr, wparam, lparam);
}

// Routes the row's messages and leaves the rest to the instance handler. A changed player value
// refreshes the row only when the payload's first word is the local player.
i32 AttribTitleRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case ATTRIB_ROW_MSG_SET_FLAGS:
            UiCtlInstanceGet<AttribTitleRow>(hdr)->SetFlags((u32)wparam);
            return 0;
        case ATTRIB_TITLE_ROW_MSG_GET_ADDED:
            *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<AttribTitleRow>(hdr)->Added();
            return 0;
        case UI_MSG_PLAYER_VALUE_CHANGED: {
            const uintptr_t* words = AttribWords(wparam, lparam, 1);
            if (words && (u32)words[0] == GmProcs().missionGetPlayerId())
                UiCtlInstanceGet<AttribTitleRow>(hdr)->AttribTitleRowRefresh();
            return 0;
        }
        case UI_MSG_TITLE_CHANGED: {
            AttribTitleRow* row = UiCtlInstanceGet<AttribTitleRow>(hdr);
            // The broadcast reaches every row, so each one compares the title number first. The
            // parent is told after the refresh, and that notice makes the page reposition the row.
            if ((u32)wparam == row->Title()) {
                row->AttribTitleRowRefresh();
                FrameNotifyParent(hdr.frameId, ATTRIB_TITLE_ROW_NOTIFY_CHANGED, 0, 0);
            }
            return 0;
        }
        default:
            return UiCtlInstanceProc<AttribTitleRow>(hdr, wparam, lparam);
    }
}
