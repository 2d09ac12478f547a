// The store offer card of the select screen: one offer chosen from the account's bit sets and
// items, or what the server's offer flags name, as a picture with two lines and a button; a
// click on the card or the button asks the screen to open the store's web page.
#include <iterator>

#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiChInt.h"

namespace {

// The shift is done in 64 bits, since the account sets use bits above 31, such as bit 33 for offer
// 56.
constexpr u64 Bit(u32 n) {
    return 1ull << n;
}

// An offer's row: the bits the account's two sets must share (0: any), the bits of which at
// least one must be clear (0: none), an item it must hold (0: none), and the items that rule
// it out at or above their counts.
struct OfferRow {
    // The result of UiChStoreChooseOffer when the row passes. Several rows may name the same
    // offer, which gives it alternative conditions.
    u32 offer;
    u64 needA, needB, clearA, clearB;
    u32 item;
    u32 excluded[4][2];  // {item, count}; item 0 ends the list
};

// Used as a clear mask, so it passes while at least one of bits 7 to 13 is clear: a set with bits
// 7 to 12 but not 13 still qualifies.
constexpr u64 B_7_TO_13 = Bit(7) | Bit(8) | Bit(9) | Bit(10) | Bit(11) | Bit(12) | Bit(13);

// Three rows that differ only in the bit of set A they need, 0, 1 or 2, so the offer is open to an
// account with at least one of them. The remaining arguments are the items that rule it out.
#define THREE_ROWS(offer, clearB, ...)                                          \
    {offer, Bit(0), 0, 0, clearB, 0, __VA_ARGS__}, {offer, Bit(1), 0, 0, clearB, 0, __VA_ARGS__}, \
        {offer, Bit(2), 0, 0, clearB, 0, __VA_ARGS__}

// The order is the priority, as the first row that passes wins. With both sets empty the first row
// passes and gives offer 31. With only bit 0 of set A set that row fails, as its clear mask has no
// clear bit left, and the next gives offer 14.
constexpr OfferRow OFFERS[] = {
    {31, 0, 0, Bit(0), B_7_TO_13, 0, {}},
    {14, 0, 0, Bit(2), 0, 0, {}},
    {7, 0, 0, Bit(1), 0, 0, {}},
    THREE_ROWS(17, Bit(17), {}),
    THREE_ROWS(87, 0, {{91, 2}}),
    THREE_ROWS(61, 0, {{90, 2}}),
    THREE_ROWS(58, 0, {{91, 2}}),
    THREE_ROWS(62, 0, {{93, 1}}),
    THREE_ROWS(19, 0, {{1, 5}}),
    THREE_ROWS(56, Bit(33), {}),
    THREE_ROWS(49, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}),
    {50, Bit(0), 0, 0, 0, 0, {{29, 1}, {15, 1}}},
    {50, 0, 0, 0, 0, 27, {{29, 1}, {15, 1}}},
    {51, Bit(1), 0, 0, 0, 0, {{30, 1}, {17, 1}}},
    {51, 0, 0, 0, 0, 27, {{30, 1}, {17, 1}}},
    {52, Bit(2), 0, 0, 0, 0, {{31, 1}, {18, 1}}},
    {52, 0, 0, 0, 0, 27, {{31, 1}, {18, 1}}},
    {53, 0, Bit(17), 0, 0, 0, {{32, 1}}},
    {53, 0, 0, 0, 0, 27, {{32, 1}}},
};
#undef THREE_ROWS
// 3 single rows, 8 groups of three and 8 more single rows make 35. The assert catches a row lost
// or added by mistake.
static_assert(std::size(OFFERS) == 35);

// Offer 68 has no row in OFFERS, so it is shown only when flag bit 12 chooses it; offer 87 can
// come from the table or from flag bit 11.
constexpr u32 OFFER_VIP = 68, OFFER_BUNDLE = 87;
// TEXT_OFFER_NAMED takes the product's name as a parameter, which ShowOffer fills in; the others
// are used as they stand.
constexpr u32 TEXT_OFFER_NAMED = 81805, TEXT_NONE = 33141, TEXT_BUTTON = 60, TEXT_BLANK = 1;
constexpr u32 TEXT_STYLE_BIG = 9, TEXT_STYLE_SMALL = 7, TEXT_VALUE = 8;
constexpr u32 TEXT_COLOR = 0xFFFFFFFF;
constexpr u32 STYLE_LINE = 0x4300, STYLE_BUTTON = 0x220100;
constexpr u32 STORE_WORD_NAME = 1;  // the product's name text among its data words
// Each margin is cut twice from a picture 256 high: 48 leaves 160, 6 leaves 244 and 20 leaves 216.
constexpr u32 MARGIN_WIDE = 48, MARGIN_NARROW = 6, MARGIN_NONE = 20;
constexpr u32 ART_FLAGS = 7;

// An offer's lines (second 0: the blank text), which of them is the big one, its picture and
// the margin cut from the picture's top and bottom.
struct OfferLook {
    u32 offer;
    u32 first, second;
    bool secondBig;
    u32 art, margin;
};
// An offer that can be chosen needs a row here, or it is shown with the last one. The
// UI_CH_NO_OFFER row has to stay last, because LookOf falls back on it by position.
constexpr OfferLook LOOKS[] = {
    {7, TEXT_OFFER_NAMED, 0, false, 344374, MARGIN_WIDE},  {14, TEXT_OFFER_NAMED, 0, false, 344376, MARGIN_WIDE},
    {17, 82399, 0, false, 344378, MARGIN_WIDE},            {19, 82394, 82397, false, 344382, MARGIN_WIDE},
    {31, 82398, 0, false, 344372, MARGIN_WIDE},            {49, 82393, 82396, false, 344380, MARGIN_WIDE},
    {50, 82393, 82396, false, 344380, MARGIN_WIDE},        {51, 82393, 82396, false, 344380, MARGIN_WIDE},
    {52, 82393, 82396, false, 344380, MARGIN_WIDE},        {53, 82393, 82396, false, 344380, MARGIN_WIDE},
    {56, 82392, 82395, false, 344370, MARGIN_WIDE},        {58, 87710, 82396, false, 350614, MARGIN_WIDE},
    {61, 87712, 82396, false, 350610, MARGIN_WIDE},        {62, 87711, 82396, false, 350612, MARGIN_WIDE},
    {OFFER_VIP, 89043, 0, false, 354845, MARGIN_NARROW},   {OFFER_BUNDLE, 82397, 94065, true, 369091, MARGIN_NARROW},
    {UI_CH_NO_OFFER, TEXT_NONE, 0, false, 344384, MARGIN_NONE},
};

// The server's flags, first match first: the lines they give (0: the offer's stay), their
// picture (0: the offer's; bits 11 to 13 choose an offer instead).
struct FlagLook {
    u32 bit;
    // Lets one bit stand at two priorities. With flags 7 and 8 both set, the first row of bit 8
    // wins while bit 17 of set B is clear; once that bit is set the row is passed over and bit 7
    // wins.
    bool needsBClear17;  // only while bit 17 of the account's set B is clear
    u32 first, second;
    u32 art;
    u32 offer;  // 0: none chosen
};
// The order is the priority and does not follow the bit numbers: with bits 2 and 3 both set, bit 2
// wins. Rows whose art is 0 name an offer, and that offer's picture is shown.
constexpr FlagLook FLAG_LOOKS[] = {
    {2, false, 78771, 78769, 347724, 0},       {5, false, 90032, TEXT_BLANK, 357496, 0},
    {3, false, 88095, TEXT_BLANK, 350610, 0},  {6, false, 92292, TEXT_BLANK, 361131, 0},
    {18, false, 97696, TEXT_BLANK, 373559, 0}, {8, true, 92305, TEXT_BLANK, 353692, 0},
    {7, false, 92301, TEXT_BLANK, 368342, 0},  {19, false, 97847, TEXT_BLANK, 375814, 0},
    {8, false, 92305, TEXT_BLANK, 353692, 0},  {9, false, 93070, TEXT_BLANK, 365006, 0},
    {11, false, 94065, 88094, 0, OFFER_BUNDLE}, {12, false, TEXT_BLANK, 88094, 0, OFFER_VIP},
    {13, false, 88093, 88094, 0, 61},          {14, false, 94707, 94706, 369579, 0},
    {15, false, 94707, 94706, 369577, 0},      {16, false, 94707, 94706, 369573, 0},
    {17, false, 96311, TEXT_BLANK, 371690, 0},
};
constexpr u32 FLAG_WIDE_ART = 2;
// The parts of the pictures that are shown, which are also the card's sizes. The wide part starts
// at x 249 and ends at 249 + 263 = 512, the picture's right edge; the other starts at y 6 and
// leaves 6 below it, as 6 + 244 + 6 = 256.
constexpr FrameVec2 WIDE_SIZE{263, 392}, FLAG_SIZE{256, 244};
constexpr u32 WIDE_ART_DIMS = 512, ART_DIMS = 256;
constexpr u32 WIDE_ART_X = 249, FLAG_ART_Y = 6;

// Returns a reference into the static table; an offer without a row gets the last one.
const OfferLook& LookOf(u32 offer) {
    for (const OfferLook& look : LOOKS)
        if (look.offer == offer)
            return look;
    return LOOKS[std::size(LOOKS) - 1];
}

// Returns the first row whose bit is set, or null when no flag matches. Set B is read afresh on
// each call, so the answer can follow a change of bit 17 even while the flags stay the same.
const FlagLook* FlagLookOf(u32 flags) {
    const bool b17 = (GcGetAccountMaskB() & Bit(17)) != 0;
    for (const FlagLook& look : FLAG_LOOKS)
        if (flags & (1u << look.bit) && (!look.needsBClear17 || !b17))
            return &look;
    return nullptr;
}

// The card's look follows from m_offer and m_flags. The offer is chosen at creation and its lines
// shown at once, but the picture waits until SetFlags has been called. A matching flag may then
// replace the lines, the picture or the offer itself. Size and OnPainted make the same choice of
// picture separately, so a new case has to go into both.
class UiChStoreCard final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The table is consulted only here; later changes to the account's sets or items do not
        // choose another offer.
        m_offer = UiChStoreChooseOffer(GcGetAccountMaskA(), GcGetAccountMaskB(), GcGetAccountItemCount);
        for (u32 child : {CHILD_FIRST, CHILD_SECOND}) {
            const FrameId line = FrameCreate(m_frameId, STYLE_LINE, child, CtlTextProc, 0, nullptr);
            FrameSendMessage(line, CTLTEXT_MSG_SET_FLAGS, TEXT_VALUE, 0);
            CtlTextSetColor(line, TEXT_COLOR);
        }
        FrameCreate(m_frameId, STYLE_BUTTON, CHILD_BUTTON, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_BUTTON), nullptr);
        // Comes after the two lines are created, since ShowLines looks them up by child id.
        ShowOffer();
    }

    void SetFlags(u32 flags) {
        m_flags = flags;
        if (const FlagLook* look = FlagLookOf(flags)) {
            // The offer is kept because such a row has no art of its own: Size and OnPainted then
            // take the picture and margin from m_offer. The lines still come from the flag's row.
            if (look->offer)
                m_offer = look->offer;
            TextBuffer first;
            ShowLines(TextEncodeIdToBuffer(&first, look->first), TextEncodeId(look->second), false);
        }
        // The flags can change both the picture and the card's size, so painting and layout are
        // both invalidated.
        FrameInvalidateContent(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    // Button 0 anywhere on the card sends the same notice as the store button; other mouse buttons
    // are ignored.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            FrameNotifyParent(m_frameId, UI_CH_STORE_NOTIFY_OPEN, 0, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == CHILD_BUTTON && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, UI_CH_STORE_NOTIFY_OPEN, 0, 0);
    }

    void OnPainted(const FramePaintedMsg& painted) override {
        // Nothing is drawn until the flags are known, so the offer's picture does not show first
        // and then give way to a flag's.
        if (m_flags == UI_CH_STORE_FLAGS_UNSET)
            return;
        u32 art, dims = ART_DIMS;
        Coord2u from, size;
        const FlagLook* look = FlagLookOf(m_flags);
        // Tested before the general flag case, since this row also has art but needs a larger
        // source picture and another cut.
        if (look && look->bit == FLAG_WIDE_ART) {
            art = look->art;
            dims = WIDE_ART_DIMS;
            from = {WIDE_ART_X, 0};
            size = {(u32)WIDE_SIZE.x, (u32)WIDE_SIZE.y};
        } else if (look && look->art) {
            art = look->art;
            from = {0, FLAG_ART_Y};
            size = {(u32)FLAG_SIZE.x, (u32)FLAG_SIZE.y};
        } else {
            // No flag matched, or its row has no art. For offer 31 the cut starts at y 48 and is 2
            // * (128 - 48) = 160 high, the height that Size reports.
            const OfferLook& offer = LookOf(m_offer);
            art = offer.art;
            from = {0, offer.margin};
            size = {ART_DIMS, 2 * (ART_DIMS / 2 - offer.margin)};
        }
        char16_t path[3];
        FilePathFromId(art, path);
        FrameAddArt(m_frameId, painted.rect, path, {dims, dims}, from, size, ART_FLAGS, 0, 0, nullptr);
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = Size();
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }

    // y grows upward. The button sits centred on the bottom edge, and the lines stack down from
    // the top edge, the first above the second, each over the full width at its own measured
    // height.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0;
        const FrameId button = FrameGetChild(m_frameId, CHILD_BUTTON);
        const FrameVec2 buttonSize = FrameMeasure(button, {width, f.y1 - f.y0});
        FrameSetRect(button, {f.x0 + (width - buttonSize.x) / 2, f.y0}, buttonSize);
        float top = f.y1;
        for (u32 child : {CHILD_FIRST, CHILD_SECOND}) {
            const FrameId line = FrameGetChild(m_frameId, child);
            const float height = FrameMeasure(line, {width, f.y1 - f.y0}).y;
            FrameSetRect(line, {f.x0, top - height}, {width, height});
            top -= height;
        }
    }

private:
    enum : u32 { CHILD_BUTTON = 0, CHILD_FIRST = 1, CHILD_SECOND = 2 };

    // The card's size: the picture it shows.
    FrameVec2 Size() const {
        // Before the flags arrive the offer's size is reported, so the card already has its place
        // in the layout although it paints nothing.
        const FlagLook* look = m_flags == UI_CH_STORE_FLAGS_UNSET ? nullptr : FlagLookOf(m_flags);
        if (look && look->bit == FLAG_WIDE_ART)
            return WIDE_SIZE;
        if (look && look->art)
            return FLAG_SIZE;
        return {(float)ART_DIMS, (float)(ART_DIMS - 2 * LookOf(m_offer).margin)};
    }

    void ShowOffer() {
        const OfferLook& look = LookOf(m_offer);
        TextBuffer first;
        const char16_t* firstText = TextEncodeIdToBuffer(&first, look.first);
        // Only offers whose first line is the named text are looked up in the store table, with
        // the offer number as the key. The name is encoded first and then passed as the parameter
        // of the outer text.
        if (look.first == TEXT_OFFER_NAMED) {
            TextBuffer name;
            firstText = TextEncodeToBuffer(&first, TEXT_OFFER_NAMED, TEXT_PARAM_SEGMENT1,
                                           TextEncodeIdToBuffer(&name, ConstStoreGet(m_offer)->data[STORE_WORD_NAME]), 0u);
        }
        TextBuffer second;
        // A second line of 0 becomes the blank text, which also replaces whatever the line held
        // before.
        ShowLines(firstText, TextEncodeIdToBuffer(&second, look.second ? look.second : TEXT_BLANK), look.secondBig);
    }

    void ShowLines(const char16_t* first, const char16_t* second, bool secondBig) {
        const FrameId a = FrameGetChild(m_frameId, CHILD_FIRST), b = FrameGetChild(m_frameId, CHILD_SECOND);
        CtlTextSetText(a, first);
        CtlTextSetText(b, second);
        // Both styles are set on each call, so a card whose second line was the big one, as for
        // offer 87, goes back to a big first line when flag lines replace it.
        FrameSetTextStyle(a, secondBig ? TEXT_STYLE_SMALL : TEXT_STYLE_BIG);
        FrameSetTextStyle(b, secondBig ? TEXT_STYLE_BIG : TEXT_STYLE_SMALL);
    }

    u32 m_offer = UI_CH_NO_OFFER;
    u32 m_flags = UI_CH_STORE_FLAGS_UNSET;
};

}  // namespace

// Goes down the rows and returns the first that passes its needed bits, clear bits, required item
// and excluding items, or UI_CH_NO_OFFER. The account comes in only through the arguments;
// itemCount is called without a null check.
u32 UiChStoreChooseOffer(u64 maskA, u64 maskB, u32 (*itemCount)(u32 item)) {
    for (const OfferRow& row : OFFERS) {
        // One shared bit is enough for a mask to pass; a mask of 0 asks for nothing.
        if ((row.needA && !(row.needA & maskA)) || (row.needB && !(row.needB & maskB)))
            continue;
        // The sets are inverted, so this fails only when every bit of the mask is set in the
        // account.
        if ((row.clearA && !(row.clearA & ~maskA)) || (row.clearB && !(row.clearB & ~maskB)))
            continue;
        if (row.item && !itemCount(row.item))
            continue;
        bool excluded = false;
        // Unused entries are zero and are skipped. The count is a threshold: with {91, 2} an
        // account holding one of item 91 still gets the offer, and one holding two does not.
        for (const auto& item : row.excluded)
            excluded = excluded || (item[0] && itemCount(item[0]) >= item[1]);
        if (!excluded)
            return row.offer;
    }
    return UI_CH_NO_OFFER;
}

i32 UiChStoreCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_CH_STORE_MSG_SET_FLAGS: UiCtlInstanceGet<UiChStoreCard>(hdr)->SetFlags((u32)wparam); return 1;
        default: return UiCtlInstanceProc<UiChStoreCard>(hdr, wparam, lparam);
    }
}
