// The halves of a book page on their paper: the base of every half (background art by side,
// its margins), the slot that hosts a half and can swap it, the left half (the book's name, the
// page's picture, the remove and action buttons), the right half (title, body and page number,
// or the missing-page panel with the button that places the carried page) and the picture
// control every book type shows page pictures with.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

constexpr u32 IMAGE_STYLE = 0x380;
constexpr u32 TEXT_ACTION = 31437, TEXT_PLACE_HINT = 69948, TEXT_MISSING = 69949;
// This bit is tested in the flags of the book's context, not in those of a page, so it holds for
// the whole book.
constexpr u32 BOOK_FLAG_ACTION = 0x2;
constexpr FrameVec2 MISSING_SIZE{101, 103};

// Placement flags by their sums.
constexpr u32 PLACE_BOTTOM_CENTER =
    FrameMargin::BOTTOM | FrameMargin::CENTER | FrameMargin::CONSUME_V;                                // 259
// Without CONSUME_V the margins stay as they were after placing, so a caller that wants the space
// kept free must shrink them itself, as the right half does with 32.
constexpr u32 PLACE_BOTTOM_KEEP = FrameMargin::BOTTOM | FrameMargin::CENTER;                           // 3
constexpr u32 PLACE_FILL = FrameMargin::FILL_H | FrameMargin::FILL_V;                                  // 96
constexpr u32 PLACE_LEFT_CONSUME_MID = FrameMargin::LEFT | FrameMargin::CONSUME_H | FrameMargin::TOP;  // 148
constexpr u32 PLACE_LEFT_TOP = FrameMargin::LEFT | FrameMargin::TOP;                                   // 20

// A child that does not exist is skipped. The changed flag is raised but never lowered, so one
// variable can gather the result of several calls; the caller must start it at false.
void ShowChild(FrameId parent, u32 code, bool show, bool* changed = nullptr) {
    const FrameId child = FrameGetChild(parent, code);
    if (!child)
        return;
    if (changed && FrameIsShown(child) != show)
        *changed = true;
    FrameShow(child, show);
}

// ---- The base of every half ----

class CPageBack final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS); }
    void OnPainted(const FramePaintedMsg& p) override {
        // The side stays BK_SIDE_NONE until a half sends BK_BACK_MSG_SIDE to its own frame, and
        // until then nothing is painted.
        if (!(p.layerMask & 1) || m_side == BK_SIDE_NONE)
            return;
        const BookContext* c = BkContextFind();
        // The tests run from strongest to weakest: a device book uses one art for both sides, a
        // right half ignores m_noPicture, and the left half alone chooses by it. A context that
        // cannot be found counts as not being a device.
        const u32 file = c && c->type == BK_TYPE_DEVICE ? BK_ART_DEVICE_PAGE
                         : m_side == BK_SIDE_RIGHT      ? BK_ART_RIGHT
                         : m_noPicture                  ? BK_ART_LEFT_PLAIN
                                                        : BK_ART_LEFT_PICTURE;
        const Coord2u art = BkArtGetSize(file);
        // The factors give the part of the art that one half covers: an art twice as wide as the
        // half gives 0.5 for x.
        BkArtDraw(m_frameId, file, p.rect, {BK_HALF_WIDTH / (float)art.x, BK_HALF_HEIGHT / (float)art.y}, 0);
    }
    void OnClientBorder(float border[4]) override {
        const BookContext* c = BkContextFind();
        // The left and right sets mirror each other in entries 0 and 2, where 20 and 8 change
        // places.
        static constexpr float DEVICE[4] = {8, 12, 16, 24}, RIGHT[4] = {8, 20, 20, 24},
                               LEFT[4] = {20, 12, 8, 24};
        const float* b = c && c->type == BK_TYPE_DEVICE ? DEVICE : m_side == BK_SIDE_RIGHT ? RIGHT : LEFT;
        // Without a side the border is left as it came in, except in a device book, whose border
        // does not depend on the side.
        if (m_side == BK_SIDE_NONE && !(c && c->type == BK_TYPE_DEVICE))
            return;
        for (u32 i = 0; i < 4; ++i)
            border[i] = b[i];
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BK_HALF_WIDTH;
        m.answer[1] = BK_HALF_HEIGHT;
    }
    // The field is a reference to one of this object's own members. An unchanged value returns
    // early and costs no repaint; a changed one needs both calls, because the side decides the art
    // as well as the border.
    void Set(u32& field, u32 value) {
        if (field == value)
            return;
        field = value;
        FrameInvalidateContent(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    u32 m_noPicture = 0;
    u32 m_side = BK_SIDE_NONE;
};

// ---- The slot ----

class CPageSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetScrollOffset(m_frameId, {0, 0});
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnNotify(const NotifyParams& n) override {
        // The half always has child code 0. Its notifications above 5 go up unchanged, with data
        // and result, so the slot's parent sees them as if the half were its direct child; those
        // up to 5 stop here.
        if (n.childId == 0 && n.notifyId > 5)
            FrameNotifyParent(m_frameId, n.notifyId, n.data, n.result);
    }
    void OnLayout(const FrameMsgLayout&) override {
        // The half keeps its full size whatever the slot's client area is, so a slot made narrower
        // does not squeeze the page's layout.
        if (const FrameId half = FrameGetChild(m_frameId, 0))
            FrameSetRect(half, {0, 0}, {BK_HALF_WIDTH, BK_HALF_HEIGHT});
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        m.answer[0] = BK_HALF_WIDTH;
        m.answer[1] = BK_HALF_HEIGHT;
    }
    void Host(const CtlViewPage& page) {
        // The old half goes first because the new one takes the same child code 0, by which it is
        // looked up everywhere in the slot.
        if (const FrameId half = FrameGetChild(m_frameId, 0))
            FrameDestroy(half);
        FrameCreate(m_frameId, page.style, 0, page.proc, page.createParam, nullptr);
        // The new half has no rectangle until OnLayout has run again.
        FrameInvalidateLayout(m_frameId);
    }
};

// ---- The left half ----

class CPageLeft final : public UiCtlInstanceBase {
public:
    // Names the procedure this control builds on. The BK_BACK_MSG messages that the half sends to
    // its own frame are not handled in BkPageLeftProc and reach the base this way.
    static FrameProc BaseProc() { return BkPageBackProc; }
    void OnCreate(uintptr_t) override {
        CtlBtnSetText(FrameCreate(m_frameId, BK_BUTTON_STYLE, BK_LEFT_REMOVE, UiCtlBtnProc, 0, nullptr),
                      TextEncodeId(BK_TEXT_REMOVE));
        CtlBtnSetText(FrameCreate(m_frameId, BK_BUTTON_STYLE, BK_LEFT_ACTION, UiCtlBtnProc, 0, nullptr),
                      TextEncodeId(TEXT_ACTION));
        FrameCreate(m_frameId, BK_DIVIDER_STYLE, BK_LEFT_DIVIDER, UiCtlDividerProc, 0, nullptr);
        FrameCreate(m_frameId, 0, BK_LEFT_PICTURE, BkPageIconProc, 0, nullptr);
        FrameCreate(m_frameId, 0, BK_LEFT_NAME, BkTextTitleProc, 0, nullptr);
        // Telling the base its side is what switches on the background and the border.
        FrameSendMessage(m_frameId, BK_BACK_MSG_SIDE, BK_SIDE_LEFT, 0);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        // The corner goes on layer bit 2, apart from the background, which the base paints on
        // layer bit 1.
        if (p.layerMask & 2)
            BkArtDrawCorner(m_frameId, true, p.rect);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Neither notification carries a page, as this half does not store the one it shows; the
        // receiver has to know it.
        if (n.childId == BK_LEFT_REMOVE)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_REMOVE, 0, 0);
        else if (n.childId == BK_LEFT_ACTION)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_ACTION, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // Each placement takes its space out of m, so the order of the calls is the layout: the
        // name and divider from the top, the action button at the bottom, the remove button above
        // it, and the picture centred in what remains.
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        // Both buttons are kept at least 100 wide.
        FrameMarginsParams wide{FrameMarginsParams::WIDTH_AT_LEAST, 100, 0, 0, 0, 0, 0};
        BkPlace(Child(BK_LEFT_NAME), BK_PLACE_TOP_FULL, &m);
        BkPlace(Child(BK_LEFT_DIVIDER), BK_PLACE_TOP_FULL, &m);
        BkPlace(Child(BK_LEFT_ACTION), PLACE_BOTTOM_CENTER, &m, &wide);
        FrameMarginsParams wide2 = wide;
        BkPlace(Child(BK_LEFT_REMOVE), PLACE_BOTTOM_CENTER, &m, &wide2);
        BkPlace(Child(BK_LEFT_PICTURE), FrameMargin::CENTER, &m);
    }
    void ShowPage(u32 page) {
        const BookContext* c = BkContextGet();
        // The name belongs to the book and not to the page, so it is set before the page lookup
        // can end the method.
        BkSetText(Child(BK_LEFT_NAME), BkGetBookName());
        BookPageInfo info;
        if (!BkGetPageInfo(page, &info))
            return;
        // A picture needs a page that is in the book, a definition and a file id other than 0; the
        // tests stand in this order so that a null definition is never read.
        const bool picture = info.inBook && info.def && info.def->fileId;
        if (picture) {
            // Layout 0 is the 64 x 64 picture for pages with the small flag, and layout 1 the 240
            // x 330 one for the rest. The request is a local passed by address, which the icon
            // reads while the message is being sent.
            const BkPictureRequest request =
                BkPicture(*info.def, (info.def->flags & BK_PAGE_FLAG_SMALL) ? 0 : 1, false);
            FrameSendMessage(Child(BK_LEFT_PICTURE), BK_ICON_MSG_PICTURE, (uintptr_t)&request, 0);
        }
        FrameShow(Child(BK_LEFT_PICTURE), picture);
        // The base then changes between its plain and its picture paper, and repaints if that
        // differs from before.
        FrameSendMessage(m_frameId, BK_BACK_MSG_NO_PICTURE, picture ? 0 : 1, 0);
        bool changed = false;
        ShowChild(m_frameId, BK_LEFT_REMOVE,
                  info.inBook && info.def && (info.def->flags & BK_PAGE_FLAG_REMOVABLE), &changed);
        ShowChild(m_frameId, BK_LEFT_ACTION, (c->flags & BOOK_FLAG_ACTION) != 0, &changed);
        // Showing and enabling are separate: the book's flag decides whether the button is there,
        // and the map whether it can be pressed. Away from an outpost it stays visible but
        // disabled.
        FrameEnable(Child(BK_LEFT_ACTION), MissionCliGetMap() == MISSION_MAP_OUTPOST);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
};

// ---- The right half ----

class CPageRight final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return BkPageBackProc; }
    void OnCreate(uintptr_t) override { BkPageRightCreate(); }
    void BkPageRightCreate() {
        const FrameId place = FrameCreate(m_frameId, 0, BK_RIGHT_PLACE, BkCheckButtonProc, 0, nullptr);
        FrameSendMessage(place, BK_CHECK_MSG_VARIANT, 4, 0);
        FrameCreate(m_frameId, BK_DIVIDER_STYLE, BK_RIGHT_DIVIDER, UiCtlDividerProc, 0, nullptr);
        const FrameId missing = FrameCreate(m_frameId, 0, BK_RIGHT_MISSING_PICTURE, CtlImgProc, 0, nullptr);
        // The material handle is taken and closed within this block once the image has been given
        // it. If the art is not loaded the control has no image, but the size set below still
        // holds its place in the layout.
        if (BkArtIsLoaded(BK_ART_MISSING)) {
            HGrMaterial m = BkArtGetMaterial(BK_ART_MISSING);
            CtlImgSetImage(missing, m, {0, 0}, {1, 1}, MISSING_SIZE);
            HandleClose(m);
        }
        FrameSetSize(missing, MISSING_SIZE);
        const CtlViewPage body{0, BkTextBodyProc, 0};
        FrameCreate(m_frameId, BK_VIEW_STYLE, BK_RIGHT_BODY, BkScrollViewProc, (uintptr_t)&body, nullptr);
        BkSetText(FrameCreate(m_frameId, 0, BK_RIGHT_PLACE_HINT, BkTextTitleProc, 0, nullptr),
                  TextEncodeId(TEXT_PLACE_HINT));
        FrameCreate(m_frameId, 0, BK_RIGHT_TITLE, BkTextTitleProc, 0, nullptr);
        BkSetText(FrameCreate(m_frameId, 0, BK_RIGHT_MISSING, BkTextTitleProc, 0, nullptr),
                  TextEncodeId(TEXT_MISSING));
        FrameCreate(m_frameId, 0, BK_RIGHT_NUMBER, BkTextCaptionProc, 0, nullptr);
        FrameSendMessage(m_frameId, BK_BACK_MSG_SIDE, BK_SIDE_RIGHT, 0);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        const BookContext* c = BkContextFind();
        // The last page has no corner to turn: in a book of 5, page 4 gives 4 + 1 == 5 and draws
        // none. The test for m_page >= 0 comes first so that the starting value of -1 is not cast
        // to unsigned.
        if ((p.layerMask & 2) && c && m_page >= 0 && (u32)m_page + 1 != c->pageCount)
            BkArtDrawCorner(m_frameId, false, p.rect);
    }
    void OnNotify(const NotifyParams& n) override {
        // Page 0 and the starting -1 cannot be placed. Unlike the left half's notifications, this
        // one carries its page in the data.
        if (n.childId == BK_RIGHT_PLACE && n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_page > 0)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_PLACE, (uintptr_t)m_page, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const float font = FrameGetFontHeight(m_frameId);
        // The visibility of the missing-page picture doubles as the state of the half:
        // BkPageRightRefresh sets it, and this test picks the layout by it.
        if (FrameIsShown(Child(BK_RIGHT_MISSING_PICTURE))) {
            BkPageRightLayoutMissing(m);
            return;
        }
        BkPlace(Child(BK_RIGHT_TITLE), BK_PLACE_TOP_FULL, &m);
        BkPlace(Child(BK_RIGHT_DIVIDER), BK_PLACE_TOP_FULL, &m);
        // Half a line of text separates the divider from the body.
        FrameMarginsShrink(font / 2, FrameMargin::TOP, &m);
        // The number is placed without using up space, so the next line keeps 32 at the bottom
        // free to stop the body from running over it.
        BkPlace(Child(BK_RIGHT_NUMBER), PLACE_BOTTOM_KEEP, &m);
        FrameMarginsShrink(32, FrameMargin::BOTTOM, &m);
        BkPlace(Child(BK_RIGHT_BODY), BK_PLACE_TOP_WIDE, &m);
    }
    // The page is missing: the number, the missing picture and text, then the place button and
    // its hint side by side, centred as a pair.
    void BkPageRightLayoutMissing(FrameRect& m) {
        BkPlace(Child(BK_RIGHT_NUMBER), PLACE_BOTTOM_KEEP, &m);
        FrameMarginsShrink(100, FrameMargin::TOP, &m);
        BkPlace(Child(BK_RIGHT_MISSING_PICTURE), BK_PLACE_TOP_CENTER, &m);
        FrameMarginsShrink(20, FrameMargin::TOP, &m);
        BkPlace(Child(BK_RIGHT_MISSING), BK_PLACE_TOP_CENTER, &m);
        FrameMarginsShrink(20, FrameMargin::TOP, &m);
        const FrameId button = Child(BK_RIGHT_PLACE), hint = Child(BK_RIGHT_PLACE_HINT);
        // The hint is shown and hidden under the same condition as the button, so without the
        // button there is nothing left to place.
        if (!FrameIsShown(button))
            return;
        const FrameVec2 b = FrameMeasure(button, {0, 0});
        // The hint is measured against the full remaining width, while the button is measured
        // without a limit.
        const FrameVec2 t = FrameMeasure(hint, {m.x1 - m.x0, 0});
        const float width = m.x1 - m.x0;
        // The 10 is the gap between the two. With a width of 300, a button of 24 and a hint of
        // 150, the pair takes 184 and the left margin becomes (300 - 184) / 2 = 58.
        FrameMarginsShrink((width - (b.x + t.x + 10)) / 2, FrameMargin::LEFT, &m);
        FrameRect row = m;
        // Placing the button uses up its width in row, so the hint starts after it and the gap.
        BkPlace(button, PLACE_LEFT_CONSUME_MID, &row);
        FrameMarginsShrink(10, FrameMargin::LEFT, &row);
        FrameRect text = row;
        // The two differ in height, so the hint's area is moved by half the difference to line it
        // up with the button: 24 against 16 gives 4.
        text.y1 = row.y1 - (b.y - t.y) / 2;
        BkPlace(hint, PLACE_LEFT_TOP, &text);
    }
    void ShowPage(u32 page) {
        // This has to be compared before m_page is overwritten in the next line.
        const bool changedPage = m_page != (i32)page;
        m_page = (i32)page;
        BookPageInfo info;
        if (!BkGetPageInfo(page, &info))
            return;
        const FrameId body = Child(BK_RIGHT_BODY);
        // The flags are kept in members because a later refresh must decide on the body and title
        // without looking up the page again.
        m_hasBody = info.body && *info.body;
        if (m_hasBody) {
            BkSetBodyText(body, info.body);
            // Showing the same page again, as after a change of the item, leaves the reader's
            // scroll position alone; a different page starts at the top.
            if (changedPage)
                CtlViewSetScrollY(body, 0);
        }
        BkSetText(Child(BK_RIGHT_NUMBER), TextEncode(BK_TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0u));
        const char16_t* title = BkGetPageTitle(info);
        // A null title leaves the old text in the control, which BkPageRightRefresh then hides.
        m_hasTitle = title != nullptr;
        if (m_hasTitle)
            BkSetText(Child(BK_RIGHT_TITLE), title);
        // This comes last because it reads m_page, m_hasBody and m_hasTitle, all set above.
        BkPageRightRefresh(!info.inBook);
    }
    // Switches between the page and the missing-page panel without touching any text.
    // BK_HALF_MSG_REFRESH also calls it directly, so the place button can follow what is carried
    // while the page stays the same.
    void BkPageRightRefresh(bool missing) {
        // The sign test guards the cast: -1 would otherwise become a huge page number.
        const bool carried = m_page > 0 && BkGetPageItem((u32)m_page) != 0;
        // The button needs both conditions: a page that is already in the book offers no placing,
        // nor does a missing one that is not carried.
        ShowChild(m_frameId, BK_RIGHT_PLACE, missing && carried);
        ShowChild(m_frameId, BK_RIGHT_PLACE_HINT, missing && carried);
        ShowChild(m_frameId, BK_RIGHT_MISSING, missing);
        ShowChild(m_frameId, BK_RIGHT_MISSING_PICTURE, missing);
        // A page without a body or a title shows none (never the last page's).
        ShowChild(m_frameId, BK_RIGHT_DIVIDER, !missing);
        ShowChild(m_frameId, BK_RIGHT_BODY, !missing && m_hasBody);
        ShowChild(m_frameId, BK_RIGHT_TITLE, !missing && m_hasTitle);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // -1 means that no page has been shown yet, so the first ShowPage counts as a change of page.
    i32 m_page = -1;
    bool m_hasBody = false, m_hasTitle = false;
};

// ---- The picture ----

class CPageIcon final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, IMAGE_STYLE, 0, CtlImgProc, 0, nullptr);
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Image(), PLACE_FILL, &m, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        // The size comes from the last request, and is 0 x 0 before the first one.
        m.answer[0] = m_size.x;
        m.answer[1] = m_size.y;
    }
    void Show(const BkPictureRequest& r) {
        HGrTexture texture = nullptr;
        // The file id is either turned into a path and loaded as a file, or handed to the UI
        // texture loader. Both branches leave a texture handle that this method has to close.
        if (r.fromFile) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(r.fileId, path);
            texture = GrTextureCreateFromFile(path, r.dimmed ? 112 : 48);
        } else {
            texture = GmProcs().cpsLoadUiTexture(r.fileId);
        }
        // Any layout other than 0 and 1 gives a size of 0 x 0.
        m_size = r.layout == 0 ? FrameVec2{64, 64} : r.layout == 1 ? FrameVec2{240, 330} : FrameVec2{0, 0};
        // The large picture covers a part of its texture: 0.9375 x 256 = 240 and 0.64453125 x 512
        // = 330, which matches its size on screen. Other layouts show the whole texture.
        const FrameVec2 scale = r.layout == 1 ? FrameVec2{0.9375f, 0.64453125f} : FrameVec2{1, 1};
        if (!texture) {
            LogMsg(2, "Book: page picture %u could not be had", r.fileId);
            // Hiding the image keeps the picture of the page before from standing on this one.
            FrameShow(Image(), false);
            return;
        }
        if (r.dimmed)
            GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
        const u32 op = 7, arg = 402;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x3E0, 0);
        // The handle is closed whether or not a material was made, so neither outcome leaks the
        // texture.
        HandleClose(texture);
        if (material) {
            CtlImgSetImage(Image(), material, {0, 0}, scale, m_size);
            HandleClose(material);
        }
        // Undoes the hiding that an earlier failed load may have left behind.
        FrameShow(Image(), true);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Image() const { return FrameGetChild(m_frameId, 0); }
    FrameVec2 m_size{0, 0};
};

}  // namespace

BkPictureRequest BkPicture(const ConstItemPage& def, u32 layout, bool dimmed) {
    // The braces fill BkPictureRequest in its declared order, so a change of its fields must be
    // followed here. The first value is inverted: a page with BK_PAGE_FLAG_ICON_FILE gets 0, and a
    // page without it gets 1.
    return {(def.flags & BK_PAGE_FLAG_ICON_FILE) ? 0u : 1u, def.fileId, layout, dimmed ? 1u : 0u};
}

void BkSlotHost(FrameId slot, FrameProc proc) {
    // The descriptor lives on the stack, which is enough because the slot creates the half from it
    // while the message is being handled.
    const CtlViewPage page{0, proc, 0};
    FrameSendMessage(slot, BK_SLOT_MSG_HOST, (uintptr_t)&page, 0);
}

i32 BkPageBackProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_BACK_MSG_NO_PICTURE: {
            CPageBack* b = UiCtlInstanceGet<CPageBack>(hdr);
            // Any value but 0 is stored as 1, so that Set recognises an unchanged state and skips
            // the repaint.
            b->Set(b->m_noPicture, wparam ? 1 : 0);
            return 0;
        }
        case BK_BACK_MSG_SIDE: {
            CPageBack* b = UiCtlInstanceGet<CPageBack>(hdr);
            // A value beyond BK_SIDE_NONE is stored as BK_SIDE_NONE, so an unknown side paints no
            // paper.
            b->Set(b->m_side, wparam <= BK_SIDE_NONE ? (u32)wparam : BK_SIDE_NONE);
            return 0;
        }
        default:
            return UiCtlInstanceProc<CPageBack>(hdr, wparam, lparam);
    }
}

i32 BkPageSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // This is tested before the forwarding below, since hosting is the slot's own task and must
    // work while it has no half.
    if (hdr.msgId == BK_SLOT_MSG_HOST) {
        if (wparam)
            UiCtlInstanceGet<CPageSlot>(hdr)->Host(*reinterpret_cast<const CtlViewPage*>(wparam));
        return 0;
    }
    // Every other control message is the hosted half's.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < 0x10000000) {
        const FrameId half = FrameGetChild(hdr.frameId, 0);
        // An empty slot answers 0, so callers can send page messages to the slot without asking
        // whether it hosts anything.
        return half ? FrameSendMessage(half, hdr.msgId, wparam, lparam) : 0;
    }
    return UiCtlInstanceProc<CPageSlot>(hdr, wparam, lparam);
}

i32 BkPageLeftProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == BK_HALF_MSG_PAGE) {
        UiCtlInstanceGet<CPageLeft>(hdr)->ShowPage((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CPageLeft>(hdr, wparam, lparam);
}

i32 BkPageRightProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_HALF_MSG_REFRESH:
            // Here wparam says whether the page is missing; in BK_HALF_MSG_PAGE it is the page
            // number.
            UiCtlInstanceGet<CPageRight>(hdr)->BkPageRightRefresh(wparam != 0);
            return 0;
        case BK_HALF_MSG_PAGE:
            UiCtlInstanceGet<CPageRight>(hdr)->ShowPage((u32)wparam);
            return 0;
        default:
            return UiCtlInstanceProc<CPageRight>(hdr, wparam, lparam);
    }
}

i32 BkPageIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == BK_ICON_MSG_PICTURE) {
        // A null request is ignored and leaves the present picture as it is.
        if (wparam)
            UiCtlInstanceGet<CPageIcon>(hdr)->Show(*reinterpret_cast<const BkPictureRequest*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<CPageIcon>(hdr, wparam, lparam);
}
