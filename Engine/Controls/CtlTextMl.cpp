// The marked-up text control: keeps the coded and decoded text, lays the markup out with a sink
// for each use (children, drawing, measuring, link collection) and answers its messages.
#include "Engine/Controls/CtlTextMl.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMlMarkup.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"

namespace {

// Runs one marked-up text through CtlTextMlMarkup once for each purpose, with a different sink
// each time: ChildSink at layout, DrawSink at paint, MeasureSink for the size and LinkSink after
// decoding. The passes share the base style, line height and materials, so that text, link buttons
// and images keep to the same places. A new coded text travels through FRAME_MSG_TEXT_DECODED and
// the parent's optional filter to Changed, which asks for a new layout. Clicks on the children
// return as notifications and leave as a link click with the link's id.
constexpr u32 LAYER_TEXT = 0x40;
constexpr u32 CHILD_IMAGE = 0;
constexpr u32 CHILD_LINK_IMAGE = 1;
constexpr u32 CHILD_LINK_BUTTON = 2;
constexpr u32 LINK_IMAGE_MOUSE_FLAGS = 17;

// The user data of a link button.
struct AnchorParam {
    u32 linkId;
    char16_t text[CTLTEXTML_TEXT_CHARS];
};

// One pool shared by the controls, made on first use. Its blocks go back through BlockPoolFree
// with the size they were taken with, never through delete.
CBlockPool& AnchorPool() {
    static CBlockPool pool;
    return pool;
}

u32 AlignOf(FrameId frameId) {
    return FrameTestStyles(frameId, CTLTEXTML_STYLE_SINGLE_LINE) ? (u32)FrameTextAlign::SINGLE_LINE : 0u;
}

// Measures (or, with models, draws) a run from the pen; fills the lines when asked.
u32 LayoutRun(FrameId frameId, const CtlTextMlStyle& style, const FrameRect& rect, float pen[2],
              const char16_t* text, u32 length, FrameRect* bounds, TArray<TextLine>* lines, bool draw) {
    u32 consumed = 0;
    // Starts inverted, x0 above x1, so that a layout that sets no rect is recognised below and the
    // caller's bounds stay as they were.
    FrameRect laid{1, 1, -1, -1};
    TextLayoutResult result{};
    result.flags = TextLayoutResult::WANT_RECT | TextLayoutResult::WANT_CONSUMED | TextLayoutResult::USE_FLOW;
    if (lines)
        result.flags |= TextLayoutResult::WANT_LINES;
    result.rect = &laid;
    result.consumed = &consumed;
    result.lines = lines;
    // The pen goes in as the start of the run and is handed over for writing, so that the next run
    // can follow on from it.
    result.flow = pen;
    // Links have text flags of their own; measuring and drawing must choose alike, or the drawn
    // text would not fit its measured place.
    const u32 flags = style.link ? style.linkTextFlags : style.textFlags;
    if (draw)
        FrameAddText(frameId, text, length, rect, AlignOf(frameId), style.textStyle, flags, style.textColor, &result,
                     nullptr, 6);
    else
        FrameMeasureText(frameId, text, length, rect, AlignOf(frameId), style.textStyle, flags, &result);
    if (FrameRectIsValid(laid))
        *bounds = laid;
    // Never reports more than was given: with length 12, a consumed count of 5 returns 5 and one
    // of 20 returns 12.
    return consumed < length ? consumed : length;
}

// Measuring: runs take their room, images theirs.
class MeasureSink : public CtlTextMlSink {
public:
    explicit MeasureSink(FrameId frameId) : m_frameId(frameId) {}
    bool PlacesImages() const override { return true; }
    u32 Run(const CtlTextMlStyle& style, const FrameRect& rect, float pen[2], const char16_t* text, u32 length,
            FrameRect* bounds) override {
        return LayoutRun(m_frameId, style, rect, pen, text, length, bounds, nullptr, false);
    }

protected:
    FrameId m_frameId;
};

// Drawing: the text outside links goes to the text layer; link texts are drawn by their buttons.
class DrawSink final : public MeasureSink {
public:
    using MeasureSink::MeasureSink;
    u32 Run(const CtlTextMlStyle& style, const FrameRect& rect, float pen[2], const char16_t* text, u32 length,
            FrameRect* bounds) override {
        // A link run is still measured although it is not drawn here: the pen has to move past it,
        // or the text behind the link would be drawn on top of its button.
        return LayoutRun(m_frameId, style, rect, pen, text, length, bounds, nullptr, !style.link);
    }
};

// Link collection: the texts of the links, in order; nothing is laid out.
class LinkSink final : public CtlTextMlSink {
public:
    explicit LinkSink(TArray<CtlTextMlLink>* links) : m_links(links) {}
    u32 Run(const CtlTextMlStyle& style, const FrameRect&, float*, const char16_t* text, u32 length,
            FrameRect*) override {
        // Empty link runs are skipped. A link made of several runs gives several entries with the
        // same id, in text order.
        if (style.link && length) {
            // The run has a length and need not end in a NUL, so the copy gets its own. The copy
            // belongs to the array and is freed by ClearLinks.
            auto* copy = new char16_t[length + 1];
            MemCopy(copy, text, length * sizeof(char16_t));
            copy[length] = 0;
            m_links->Add(CtlTextMlLink{style.linkId, copy});
        }
        // Claims the whole run as used, since there is no width that could cut it short.
        return length;
    }

private:
    TArray<CtlTextMlLink>* m_links;
};

// Owns three sets of things with different lifetimes: the anchors last until the next layout, the
// materials until the next text is set and the collected links until the next list is built.
// OnDestroy frees what is left of each.
class CtlTextMl final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_base = CtlTextMlDefaultStyle();
        // Names and chat handed in as parameters show as written, never as tags (a parameter
        // that is one colour tag alone, the windows' own colouring, stays a tag).
        m_text.SetDecodeFlags(TEXT_DECODE_QUOTE_MARKUP);
        // Comes after SetDecodeFlags, so that the first text is already decoded with the flag.
        if (createParam)
            m_text.SetCoded(m_frameId, reinterpret_cast<const char16_t*>(createParam));
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    void OnDestroy() {
        FreeAnchors();
        CloseImages();
        ClearLinks();
    }
    // The control passes nothing on.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        // A notification inside OnMessage may have ended the control, so no member is read after
        // it; the answer is a constant.
        OnMessage(hdr, wparam, lparam);
        return 0;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        OnMessage(hdr, wparam, lparam);
        return 0;
    }

private:
    // Gives the layout sink access to m_anchors, where it stores the anchors it makes for the
    // control to free.
    friend class ChildSink;

    void OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    void OnDecoded(const FrameTextDecoded& decoded);
    void OnNotify(const NotifyParams& n);
    void LayOut(float width, float height);
    void SetImages(const CtlTextMlTextImages& record);
    void SetText(const char16_t* coded) {
        ASSERTMSG(coded, "codedText");
        m_text.SetCoded(m_frameId, coded);
    }
    // The layout is included because link colours and flags are copied into the buttons when these
    // are made; a repaint alone would leave the buttons with the old ones.
    void Changed() {
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        FrameInvalidateContent(m_frameId);
    }
    // Setting the value already held costs nothing; otherwise each call would rebuild the
    // children.
    void SetWord(u32* field, u32 value) {
        if (*field == value)
            return;
        *field = value;
        Changed();
    }
    // The buttons hold plain pointers to these records, so this is called only where the children
    // are being replaced or the control ends.
    void FreeAnchors() {
        for (AnchorParam* a : m_anchors)
            BlockPoolFree(&AnchorPool(), a, sizeof(AnchorParam));
        m_anchors.Clear();
    }
    // An entry can be empty where a texture could not be made, so keep to HandleCloseSafe here.
    void CloseImages() {
        for (HGrMaterial m : m_images)
            HandleCloseSafe(m);
        m_images.Clear();
    }
    // Frees the copies made by LinkSink. The parent was handed pointers to them, which are good
    // only until this runs.
    void ClearLinks() {
        for (CtlTextMlLink& link : m_links)
            delete[] link.text;
        m_links.Clear();
    }
    float LineHeight() const { return FrameGetFontHeight(m_frameId); }
    // The link buttons of a link id, in child order, until visit answers false.
    template <class Visit>
    void ForEachLinkButton(u32 linkId, Visit visit) const {
        // The next child is looked up from the current one, so visit must not destroy the button
        // it is given.
        for (FrameId c = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c)) {
            // Must come before the cast: a link image keeps the bare link id in its user data,
            // where a button keeps a pointer.
            if (FrameGetChildId(c) != CHILD_LINK_BUTTON)
                continue;
            const auto* anchor = reinterpret_cast<const AnchorParam*>(FrameGetUserData(c));
            if (anchor && anchor->linkId == linkId && !visit(c, *anchor))
                return;
        }
    }

    CtlCodedText m_text;
    bool m_filter = false;
    CtlTextMlStyle m_base{};
    TArray<CtlTextMlLink> m_links{32};
    TArray<AnchorParam*> m_anchors{64};
    TArray<HGrMaterial> m_images{64};
};

// Layout: images become image children, link pieces link buttons.
class ChildSink final : public CtlTextMlSink {
public:
    explicit ChildSink(CtlTextMl* control) : m_control(control), m_frameId(control->m_frameId) {}
    bool PlacesImages() const override { return true; }
    bool WantsMaterials() const override { return true; }
    void Image(const CtlTextMlStyle& style, const CtlTextMlImage& image) override {
        if (!image.material)
            return;
        // The view is given as fractions of the art: a view 32 wide at x = 64 in art 128 wide
        // becomes size 0.25 at position 0.5. The last pair is the size on screen.
        const FrameImageRecord record{image.material,
                                      {image.viewPos.x / image.artSize.x, image.viewPos.y / image.artSize.y},
                                      {image.viewSize.x / image.artSize.x, image.viewSize.y / image.artSize.y},
                                      {image.rect.x1 - image.rect.x0, image.rect.y1 - image.rect.y0}};
        const FrameId child = FrameCreate(m_frameId, 0, style.link ? CHILD_LINK_IMAGE : CHILD_IMAGE, CtlImgProc,
                                          reinterpret_cast<uintptr_t>(&record), nullptr);
        if (!FrameIsValid(child))
            return;
        // Only link images are given mouse flags and an id; OnNotify reads that id back when the
        // image reports a mouse press.
        if (style.link) {
            FrameSetMouseFlags(child, LINK_IMAGE_MOUSE_FLAGS, 0);
            FrameSetUserData(child, style.linkId);
        }
        FrameSetRect(child, {image.rect.x0, image.rect.y0},
                     {image.rect.x1 - image.rect.x0, image.rect.y1 - image.rect.y0});
    }
    u32 Run(const CtlTextMlStyle& style, const FrameRect& rect, float pen[2], const char16_t* text, u32 length,
            FrameRect* bounds) override {
        // Plain text gets no child and is only measured here, to move the pen; DrawSink draws it
        // at paint time. With the link list style links get no buttons either, and the parent is
        // told of them by CTLTEXTML_NOTIFY_LINKS.
        if (!style.link || FrameTestStyles(m_frameId, CTLTEXTML_STYLE_LINK_LIST))
            return LayoutRun(m_frameId, style, rect, pen, text, length, bounds, nullptr, false);
        TArray<TextLine> lines{16};
        const u32 taken = LayoutRun(m_frameId, style, rect, pen, text, length, bounds, &lines, false);
        // A link that wraps over three lines becomes three buttons with the same link id, which is
        // why the link queries go through ForEachLinkButton.
        for (const TextLine& line : lines)
            Button(style, line);
        return taken;
    }

private:
    void Button(const CtlTextMlStyle& style, const TextLine& line) {
        // A line with no drawn characters would give a button without text.
        if (!line.drawn)
            return;
        const u32 buttonStyle =
            FrameTestStyles(m_frameId, CTLTEXTML_STYLE_LINK_ON_PRESS) ? (u32)CTLTEXTBTN_STYLE_CLICK_ON_PRESS : 0u;
        const FrameId b = FrameCreate(m_frameId, buttonStyle, CHILD_LINK_BUTTON, CtlTextBtnProc, 0, nullptr);
        if (!FrameIsValid(b))
            return;
        // Taken only once the button exists, so a failed creation leaves no anchor behind. The
        // pool gives bare memory, so both fields are filled in by hand.
        auto* anchor = static_cast<AnchorParam*>(BlockPoolAlloc(&AnchorPool(), sizeof(AnchorParam), "AnchorParam"));
        anchor->linkId = style.linkId;
        StrCopy(anchor->text, style.linkText, CTLTEXTML_TEXT_CHARS);
        // The control's list is what frees the anchor; the button itself does not.
        m_control->m_anchors.Add(anchor);
        FrameSetUserData(b, reinterpret_cast<uintptr_t>(anchor));
        if (style.textStyle != FRAME_TEXT_STYLE_DEFAULT)
            FrameSetTextStyle(b, style.textStyle);
        // Passed with a length because the line is a piece of the decoded text and does not end in
        // a NUL of its own.
        CtlTextBtnSetLiteral(b, line.start, line.drawn);
        FrameSendMessage(b, CTLTEXTBTN_MSG_SET_COLOR, reinterpret_cast<uintptr_t>(&style.linkColor), 0);
        FrameSendMessage(b, CTLTEXTBTN_MSG_SET_HOVER_COLOR, reinterpret_cast<uintptr_t>(&style.hoverColor), 0);
        CtlTextBtnSetFlags(b, style.linkTextFlags);
        // The piece's own size, so that the whole piece takes the clicks.
        FrameSetRect(b, {line.rect.x0, line.rect.y0}, {line.rect.x1 - line.rect.x0, line.rect.y1 - line.rect.y0});
    }

    CtlTextMl* m_control;
    FrameId m_frameId;
};

void CtlTextMl::LayOut(float width, float height) {
    // Anchors and children go together, as each button refers to its anchor. This happens before
    // the text is checked, so that a control without text keeps no children.
    FreeAnchors();
    FrameDestroyChildren(m_frameId);
    const char16_t* text = m_text.Decoded();
    if (!text)
        return;
    ChildSink sink(this);
    // No bounds are asked for; the children made by the sink are the whole outcome.
    CtlTextMlMarkup(m_base, LineHeight(), FrameRect{0, 0, width, height}, nullptr, text, m_images, &sink);
}

void CtlTextMl::SetImages(const CtlTextMlTextImages& record) {
    ASSERTMSG(record.codedText, "msg.codedText");
    ASSERTMSG(!(record.imageCount && !record.imageFilenames), "!(msg.imageCount && !msg.imageFilenames)");
    // The markup picks materials by index, so those of the old text must not stay in front of the
    // new ones.
    CloseImages();
    for (u32 i = 0; i < record.imageCount; ++i) {
        ASSERTMSG(record.imageFilenames[i], "filename");
        // A texture that cannot be made leaves its index without an image.
        m_images.Add(CtlTextMlMaterialFromFile(record.imageFilenames[i], CTLTEXTML_IMAGE_ARG));
    }
    // Comes last, so that the materials are in place by the time the decoded text is laid out.
    SetText(record.codedText);
}

void CtlTextMl::OnDecoded(const FrameTextDecoded& decoded) {
    const FrameId id = m_frameId;
    if (!m_text.OnDecoded(decoded.text))
        return;
    if (m_filter) {
        // The parent edits a copy, passed by pointer as the result of the notification, and the
        // edited text then takes the place of the decoded one.
        TArray<char16_t> copy{128};
        CtlCopyText(reinterpret_cast<uintptr_t>(&copy), m_text.Decoded(), "decodedText");
        FrameNotifyParent(id, CTLTEXTML_NOTIFY_FILTER, 0, reinterpret_cast<uintptr_t>(&copy));
        // If the parent destroyed the control, only the local copy may still be used, so nothing
        // is stored.
        if (!FrameIsValid(id))
            return;
        // The filter may have emptied the array or dropped the NUL. Either way one is added, so
        // the text is always terminated before it is stored.
        if (!copy.Count() || *copy.Top())
            copy.Add(u'\0');
        m_text.OnDecoded(copy.Ptr());
    }
    // Comes after the filter, so that the next layout sees the filtered text, and before the
    // parent is told.
    Changed();
    FrameNotifyParent(id, CTLTEXTML_NOTIFY_DECODED, decoded.key, 0);
    // The parent may have ended the control; the local id is checked before any member is used
    // again.
    if (!FrameIsValid(id) || !FrameTestStyles(id, CTLTEXTML_STYLE_LINK_LIST))
        return;
    // The old list is dropped first, so that links of an earlier text do not mix with the new
    // ones.
    ClearLinks();
    LinkSink sink(&m_links);
    // An empty rect is enough because LinkSink lays nothing out.
    CtlTextMlMarkup(m_base, LineHeight(), FrameRect{0, 0, 0, 0}, nullptr, m_text.Decoded(), m_images, &sink);
    const CtlTextMlLinks links{m_links.Count() ? m_links.Ptr() : nullptr, m_links.Count()};
    // Sent even when there are no links, with a null pointer and a count of 0, so the parent can
    // clear an older list. The texts stay the control's own, so the parent must copy what it wants
    // to keep.
    FrameNotifyParent(id, CTLTEXTML_NOTIFY_LINKS, reinterpret_cast<uintptr_t>(&links), 0);
}

void CtlTextMl::OnNotify(const NotifyParams& n) {
    u32 linkId;
    if (n.childId == CHILD_LINK_IMAGE && n.notifyId == CTL_IMAGE_NOTIFY_MOUSE_DOWN) {
        // An image keeps the id itself, so it is read straight from the user data.
        linkId = (u32)FrameGetUserData(n.childFrameId);
    } else if (n.childId == CHILD_LINK_BUTTON && n.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
        const auto* anchor = reinterpret_cast<const AnchorParam*>(FrameGetUserData(n.childFrameId));
        if (!anchor)
            return;
        linkId = anchor->linkId;
    } else {
        return;
    }
    // Last step on purpose: the parent may destroy the control or set a new text while it handles
    // the click. The child's result is passed on, so a double click on a button made with the
    // press style arrives as 1.
    FrameNotifyParent(m_frameId, CTLTEXTML_NOTIFY_LINK_CLICK, linkId, n.result);
}

void CtlTextMl::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINTED: {
        const auto& paint = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        const char16_t* text = m_text.Decoded();
        if (!text || !(paint.layerMask & LAYER_TEXT))
            return;
        DrawSink sink(id);
        // The markup is walked again for each paint, since no laid-out text is kept between
        // paints.
        CtlTextMlMarkup(m_base, LineHeight(), FrameRect{0, 0, paint.rect.x1, paint.rect.y1}, nullptr, text, m_images,
                        &sink);
        return;
    }
    case FRAME_MSG_NOTIFY:
        OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
        return;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *reinterpret_cast<const FrameMsgLayout*>(wparam);
        LayOut(layout.clientWidth, layout.clientHeight);
        return;
    }
    case FRAME_MSG_MEASURE: {
        auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
        // Set first, so that a control without decoded text answers 0 by 0.
        measure.answer[0] = measure.answer[1] = 0;
        const char16_t* text = m_text.Decoded();
        if (!text)
            return;
        MeasureSink sink(id);
        FrameRect bounds;
        // Laid out within the greatest size allowed, so text wraps at maxWidth; the answer is the
        // extent the markup reports, not that limit.
        CtlTextMlMarkup(m_base, LineHeight(), FrameRect{0, 0, measure.maxWidth, measure.maxHeight}, &bounds, text,
                        m_images, &sink);
        ASSERTMSG(FrameRectIsValid(bounds), "MathRectIsValid(rect)");
        measure.answer[0] = bounds.x1 - bounds.x0;
        measure.answer[1] = bounds.y1 - bounds.y0;
        return;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateContent(id);
        FrameInvalidateSize(id);
        return;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(*reinterpret_cast<const FrameTextDecoded*>(wparam));
        return;
    case FRAME_MSG_LANGUAGE_CHANGED:
        m_text.Redecode(id, reinterpret_cast<const u32*>(wparam)[1]);
        return;
    case CTLTEXTML_MSG_REFRESH:
        // Asking for the text again sends it through the parent's filter once more; without a
        // filter or a decoded text there would be nothing new to show.
        if (m_filter && m_text.Decoded())
            m_text.Redecode(id, 0);
        return;
    case CTLTEXTML_MSG_GET_LINK_TEXT: {
        ASSERTMSG(wparam && lparam, "buffer");
        const auto& query = *reinterpret_cast<const CtlTextMlLinkQuery*>(wparam);
        auto* out = reinterpret_cast<char16_t*>(lparam);
        // With no room even for the NUL, the buffer is left untouched.
        if (!query.capacity)
            return;
        u32 used = 0;
        // A link without buttons, or an unknown id, thus gives an empty string.
        out[0] = 0;
        char16_t piece[CTLTEXTML_TEXT_CHARS * 4];
        ForEachLinkButton(query.linkId, [&](FrameId button, const AnchorParam&) {
            CtlTextBtnGetText(button, piece, sizeof piece / sizeof piece[0]);
            used += StrCopyCount(out + used, piece, query.capacity - used);
            // Goes on only while there is room for one more character and the NUL: with capacity
            // 10 it continues at used 8 and stops at 9.
            return used + 1 < query.capacity;
        });
        return;
    }
    case CTLTEXTML_MSG_GET_LINK_PARAM: {
        ASSERTMSG(wparam && lparam, "buffer");
        const auto& query = *reinterpret_cast<const CtlTextMlLinkQuery*>(wparam);
        auto* out = reinterpret_cast<char16_t*>(lparam);
        if (!query.capacity)
            return;
        out[0] = 0;
        ForEachLinkButton(query.linkId, [&](FrameId, const AnchorParam& anchor) {
            StrCopy(out, anchor.text, query.capacity);
            // One button is enough, so the walk ends at the first one whose id matches.
            return false;
        });
        return;
    }
    case CTLTEXTML_MSG_GET_DECODED:
        CtlCopyText(lparam, m_text.Decoded(), "decodedText");
        return;
    case CTLTEXTML_MSG_GET_CODED:
        CtlCopyText(lparam, m_text.Coded(), "codedText");
        return;
    case CTLTEXTML_MSG_SET_LINK_COLOR:
        ASSERTMSG(wparam, "color");
        // Unchanged colours end in SetWord; a new one rebuilds the link buttons through Changed.
        SetWord(&m_base.linkColor, *reinterpret_cast<const u32*>(wparam));
        return;
    case CTLTEXTML_MSG_SET_LINK_FLAGS:
        SetWord(&m_base.linkTextFlags, (u32)wparam);
        return;
    case CTLTEXTML_MSG_SET_HOVER_COLOR:
        ASSERTMSG(wparam, "color");
        SetWord(&m_base.hoverColor, *reinterpret_cast<const u32*>(wparam));
        return;
    case CTLTEXTML_MSG_SET_COLOR:
        ASSERTMSG(wparam, "color");
        SetWord(&m_base.textColor, *reinterpret_cast<const u32*>(wparam));
        return;
    case CTLTEXTML_MSG_SET_FILTER:
        // Only sets the switch. The text shown stays as it is until the next decode or
        // CTLTEXTML_MSG_REFRESH.
        m_filter = wparam != 0;
        return;
    case CTLTEXTML_MSG_SET_FLAGS:
        SetWord(&m_base.textFlags, (u32)wparam);
        return;
    case CTLTEXTML_MSG_SET_TEXT:
        ASSERTMSG(wparam, "codedText");
        // A text set this way brings no images, so those of the previous one are released.
        CloseImages();
        SetText(reinterpret_cast<const char16_t*>(wparam));
        return;
    case CTLTEXTML_MSG_SET_TEXT_IMAGES:
        ASSERTMSG(wparam, "msg");
        SetImages(*reinterpret_cast<const CtlTextMlTextImages*>(wparam));
        return;
    default:
        return;
    }
}

}  // namespace

i32 CtlTextMlProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlTextMl>(hdr, wparam, lparam);
}

void CtlTextMlSetText(FrameId frameId, const char16_t* codedText) {
    ASSERTMSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(codedText), 0);
}

void CtlTextMlRefresh(FrameId frameId) {
    FrameSendMessage(frameId, CTLTEXTML_MSG_REFRESH, 0, 0);
}

void CtlTextMlGetLinkText(FrameId frameId, u32 linkId, char16_t* buffer, u32 capacity) {
    ASSERTMSG(buffer, "buffer");
    // Capacity counts the NUL. The query can live on the stack, as the message is answered before
    // this function returns.
    const CtlTextMlLinkQuery query{linkId, capacity};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_LINK_TEXT, reinterpret_cast<uintptr_t>(&query),
                     reinterpret_cast<uintptr_t>(buffer));
}

void CtlTextMlGetLinkParam(FrameId frameId, u32 linkId, char16_t* buffer, u32 capacity) {
    ASSERTMSG(buffer, "buffer");
    const CtlTextMlLinkQuery query{linkId, capacity};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_LINK_PARAM, reinterpret_cast<uintptr_t>(&query),
                     reinterpret_cast<uintptr_t>(buffer));
}

void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERTMSG(decodedText, "decodedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_DECODED, 0, reinterpret_cast<uintptr_t>(decodedText));
}

void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText) {
    ASSERTMSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_CODED, 0, reinterpret_cast<uintptr_t>(codedText));
}

void CtlTextMlSetBullet(const char16_t* fileName, FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 size,
                        FrameVec2 offset) {
    // The bullet is shared by the marked-up texts, not kept for each frame, and no control is
    // invalidated here.
    CtlTextMlBullet& bullet = CtlTextMlBulletGet();
    HandleCloseSafe(bullet.material);
    // Cleared right after its material is closed, so that a null file name leaves no bullet and
    // the closed handle is not kept.
    bullet = CtlTextMlBullet{};
    if (!fileName)
        return;
    bullet = CtlTextMlBullet{CtlTextMlMaterialFromFile(fileName, CTLTEXTML_BULLET_ARG), artSize, viewPos, size, offset};
}
