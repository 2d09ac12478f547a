// The speech bubble over an agent: a short text cleaned of link and paragraph markup, passed
// through the player's chat filter, in a bubble whose tail points at the agent; shown for the
// given time or the text's reading time, then faded out over a second.
#include <algorithm>
#include <cmath>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Chat/ChatFilter.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_DECODER = 3, DECODER_STYLE = 0x100001;
constexpr u32 WHITE = 0xFFFFFFFF;
constexpr u32 TIMER_FADE = 0;
constexpr f32 FADE_SECONDS = 1;
// The 28 kept characters and three dots make 31, the longest text left uncut.
constexpr u32 CUT_LIMIT = 31, CUT_KEEP = 28;
constexpr f32 MAX_TEXT_WIDTH = 256;
constexpr f32 UNBOUNDED = 1e6f;
// The client border: the tail's side is the bottom.
constexpr f32 BORDER_SIDE = 4, BORDER_TAIL = 10;
constexpr f32 TAIL_WIDTH = 8, TAIL_MIN = 4, TAIL_RIGHT_ROOM = 12;
constexpr u32 BUBBLE_TEXTURE_FLAGS = 0x30;
constexpr u32 BUBBLE_OP = 7, BUBBLE_ARG = 402, MATERIAL_FLAGS = 0x3E0;
constexpr u32 BUBBLE_FVF = 0x101;

// The bubble's art, made at the first bubble drawn and kept until the module stops.
HGrMaterial s_bubbleMaterial;

// The caller borrows the material; AtMonologShutdown closes it. If it could not be made, the next
// bubble drawn tries again.
HGrMaterial BubbleMaterial() {
    if (!s_bubbleMaterial) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(AT_BUBBLE_FILE, path);
        HGrTexture texture = GrTextureCreateFromFile(path, BUBBLE_TEXTURE_FLAGS);
        const u32 op = BUBBLE_OP, arg = BUBBLE_ARG;
        s_bubbleMaterial = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
        HandleCloseSafe(texture);
    }
    return s_bubbleMaterial;
}

// Takes the text up to its first null, so the terminator and anything after it do not count. An
// array without storage gives an empty string.
std::u16string Chars(const TArray<char16_t>& text) {
    std::u16string s(text.Ptr() ? text.Ptr() : u"", text.Count());
    return s.substr(0, s.find(u'\0'));
}

// Leaves room for the terminator, so an empty string is stored as one null character.
void Store(TArray<char16_t>* text, const std::u16string& s) {
    text->SetCount((u32)s.size() + 1);
    std::copy(s.begin(), s.end(), text->Ptr());
    (*text)[(u32)s.size()] = 0;
}

// [A;B] groups become [A], from the start on, until a "[" that does not open one.
void DropLinkParams(std::u16string* s) {
    size_t from = 0;
    for (;;) {
        const size_t open = s->find(u'[', from);
        if (open == std::u16string::npos)
            return;
        const size_t semi = s->find(u';', open + 1);
        const size_t close = semi == std::u16string::npos ? semi : s->find(u']', semi + 1);
        // An unfinished group, or one with an empty side such as "[;5]" or "[A;]", ends the whole
        // pass, and later groups stay as they are.
        if (close == std::u16string::npos || semi == open + 1 || close == semi + 1)
            return;
        // In "[Sword;12]" semi is 6 and close is 9, so ";12" goes and "[Sword]" is left. The
        // bracket now stands at semi, and the search goes on just after it.
        s->erase(semi, close - semi);
        from = semi + 1;
    }
}

// "<p>" tags go until the first "<" that does not start one.
void DropParagraphs(std::u16string* s) {
    // The position does not move after an erase, so tags in a row all go: "<p><p>Hi<b><p>" becomes
    // "Hi<b><p>".
    size_t at = 0;
    while ((at = s->find(u'<', at)) != std::u16string::npos && s->compare(at, 3, u"<p>") == 0)
        s->erase(at, 3);
}

// Holds the text twice: m_raw as decoded and m_display as cleaned and drawn. A change of the
// filter rebuilds m_display from m_raw, since cleaning loses characters.
class CAtMonolog final : public CAtAvoid {
public:
    explicit CAtMonolog(FrameId frameId) : CAtAvoid(frameId), m_display(128), m_raw(128) {}

    void Create(const uintptr_t* w) {
        m_agent = (u32)w[AT_MONOLOG_AGENT];
        // Kept as a flag because the cut is made later, in Decoded, and again in FilterChanged.
        if (w[AT_MONOLOG_CUT])
            m_flags |= AT_FLAG_CUT;
        // A given time runs from the creation, 2500 ms being 2.5 seconds, and the marker stops
        // Decoded from replacing it. With 0 no timer starts until the text is decoded.
        if (const u32 ms = (u32)w[AT_MONOLOG_MS]) {
            FrameSetTimer(m_frameId, TIMER_FADE, (f32)ms / 1000);
            m_flags |= AT_FLAG_MARKER;
        }
        // The child text control decodes the text; its notification brings AtMonologProc to
        // Decoded.
        const FrameId decoder =
            FrameCreate(m_frameId, DECODER_STYLE, CHILD_DECODER, CtlTextProc, w[AT_MONOLOG_TEXT], nullptr);
        FrameSendMessage(decoder, CTLTEXT_MSG_SET_MODEL_COLOR, (uintptr_t)&WHITE, 0);
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHAT_FILTER_CHANGED);
        FrameEnable(m_frameId, false);
        m_flags |= AT_FLAG_ABOVE;
        // Nothing shows before the text is known.
        HideUntilPlaced();
    }
    void Decoded(FrameId decoder) {
        CtlTextGetDecodedText(decoder, &m_display);
        // Copied before the cleaning, which works in place.
        m_raw = m_display;
        AtMonologCleanText(&m_display, PrefGetFilterMode(), (m_flags & AT_FLAG_CUT) != 0);
        if (!(m_flags & AT_FLAG_MARKER)) {
            // Any earlier timer goes first, so a text decoded again gets its full reading time,
            // measured on the cleaned text.
            FrameKillTimer(m_frameId, TIMER_FADE);
            FrameSetTimer(m_frameId, TIMER_FADE, GmTextGetShowSeconds(Text()));
        }
        m_decoded = true;
        Show();
        FrameInvalidateContent(m_frameId);
    }
    // Starts again from m_raw, so a looser level can bring back what a stricter one took out. The
    // timer keeps running unchanged, and nothing happens while either text is empty.
    void FilterChanged(u32 level) {
        if (!Length(m_display) || !Length(m_raw))
            return;
        m_display = m_raw;
        AtMonologCleanText(&m_display, level, (m_flags & AT_FLAG_CUT) != 0);
        FrameInvalidateContent(m_frameId);
    }
    void Measure(const FrameMsgMeasure& m) {
        if (!Length(m_display)) {
            // The same 2 units that are added to a measured text below.
            m.answer[0] = m.answer[1] = 2;
            return;
        }
        // An offered width is capped at 256; without one the text is measured with practically no
        // limit.
        const f32 width = m.maxWidth > 0 ? std::min(m.maxWidth, MAX_TEXT_WIDTH) : UNBOUNDED;
        FrameRect box{};
        TextLayoutResult result{TextLayoutResult::WANT_RECT, &box, nullptr, nullptr, nullptr};
        FrameMeasureText(m_frameId, Text(), Length(m_display), {0, 0, width, UNBOUNDED}, 0, FRAME_TEXT_STYLE_DEFAULT,
                         0, &result);
        m.answer[0] = box.x1 - box.x0 + 2;
        m.answer[1] = box.y1 - box.y0 + 2;
    }
    void Paint(const FramePaintedMsg& p) {
        // Panel and text are both added in the background layer's pass, the text into its own
        // layer. Without the layer test they would be added once for each layer painted.
        if (!m_decoded || !(p.layerMask & (1u << FRAME_LAYER_BACKGROUND)))
            return;
        // The panel and its tail over the whole frame (the bottom border is the tail's), the text
        // in the client area; both in the frame's own coordinates.
        const FrameRect& r = p.rect;
        // Turns the anchor into a distance from the frame's left edge, as AtBubbleTail expects.
        const f32 tail = AtBubbleTail(m_anchor.x - m_origin.x, m_rect.x1 - m_rect.x0, r.x1 - r.x0);
        AtVertex vertices[AT_BUBBLE_VERTICES];
        u16 indices[AT_BUBBLE_INDICES];
        AtBubbleMesh(r, tail, vertices, indices);
        if (HGrModel model = BuildModel(vertices, indices)) {
            // The frame's opacity becomes the alpha byte, so the panel follows the fade: 0.5 gives
            // floor(127.5) = 127 and the color 0x7FFFFFFF.
            GrModelSetColor(model, (WHITE & 0xFFFFFF) | (u32)std::floor(FrameGetOpacity(m_frameId) * 255) << 24);
            // A model without a transform is not drawn.
            GrModelSetTransforms(model, 0, 1, &GR_MATRIX_IDENTITY);
            FrameAddModels(m_frameId, 1, &model, FRAME_LAYER_BACKGROUND);
            // A new model is built at each paint, and its local handle is dropped once the frame
            // has been given it.
            HandleClose(model);
        }
        if (Length(m_display))
            FrameAddText(m_frameId, Text(), Length(m_display), p.client, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr,
                         nullptr, FRAME_LAYER_TEXT);
    }

    const TArray<char16_t>& Display() const { return m_display; }

private:
    static u32 Length(const TArray<char16_t>& text) { return (u32)Chars(text).size(); }
    // Never null: an empty text gives an empty literal.
    const char16_t* Text() { return Length(m_display) ? m_display.Ptr() : u""; }
    // Gives the caller a model to close, or null if the geoset could not be made. The material is
    // shared and stays open.
    static HGrModel BuildModel(const AtVertex* vertices, const u16* indices) {
        const HGrMaterial material = BubbleMaterial();
        HGrModel model = nullptr;
        if (HGrGeoset geoset =
                GrGeosetCreate(AT_BUBBLE_VERTICES, BUBBLE_FVF, vertices, AT_BUBBLE_INDICES, indices, 0)) {
            const void* geometry = geoset;
            model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            HandleClose(geoset);
        }
        return model;
    }

    TArray<char16_t> m_display, m_raw;
    bool m_decoded = false;
};

bool RecordValid(const uintptr_t* w) {
    if (!w || !AtAgentInRange(w[AT_MONOLOG_AGENT], "speech bubble"))
        return false;
    const auto* text = reinterpret_cast<const char16_t*>(w[AT_MONOLOG_TEXT]);
    // A text whose first character is null is refused like a missing one.
    if (text && text[0])
        return true;
    LogMsg(2, "Agent text: a speech bubble for agent %u without a text; refused", (u32)w[AT_MONOLOG_AGENT]);
    return false;
}

}  // namespace

void AtMonologShutdown() {
    HandleCloseSafe(s_bubbleMaterial);
    // Cleared so that BubbleMaterial can make it again after a restart.
    s_bubbleMaterial = nullptr;
}

// The markup goes first, so the filter sees the text as it will be read, and the cut comes last,
// so its length is that of the filtered text. The result replaces the array's content.
void AtMonologCleanText(TArray<char16_t>* text, u32 filterLevel, bool cut) {
    std::u16string s = Chars(*text);
    const size_t before = s.size();
    DropLinkParams(&s);
    DropParagraphs(&s);
    std::u16string filtered = s;
    ChatFilterApply(filtered.data(), filterLevel);
    // The filter works in the string's own buffer, so a text it shortened is taken up to its null.
    s = filtered.substr(0, filtered.find(u'\0'));
    if (cut && s.size() > CUT_LIMIT)
        s = s.substr(0, CUT_KEEP) + u"...";
    // Holds for the cut too, since it only touches texts of 32 characters or more and leaves 31.
    ASSERTMSG(s.size() <= before, "text->Count() >= newText.Count()");
    Store(text, s);
}

// Gives the distance from the bubble's left edge to the tail's. In a bubble 100 wide, an anchor at
// 50 gives 46, and one at 98 gives 94, held to 88 so that the tail ends at 96, where the right
// border starts. The minimum of 4 is applied last and so wins in a very narrow bubble.
f32 AtBubbleTail(f32 anchorFromLeft, f32 placedWidth, f32 contentWidth) {
    f32 a = std::clamp(anchorFromLeft, 0.0f, std::max(placedWidth, 0.0f)) - TAIL_MIN;
    a = std::min(a, contentWidth - TAIL_RIGHT_ROOM);
    return std::max(a, TAIL_MIN);
}

void AtBubbleMesh(const FrameRect& c, f32 tail, AtVertex vertices[AT_BUBBLE_VERTICES],
                  u16 indices[AT_BUBBLE_INDICES]) {
    // A grid of six columns and four rows. The side borders and the tail keep their widths, while
    // the columns between them stretch. The rows run from the top down, with the tail's strip of
    // 10 at the bottom.
    const f32 xs[6] = {c.x0, c.x0 + BORDER_SIDE, c.x0 + tail, c.x0 + tail + TAIL_WIDTH, c.x1 - BORDER_SIDE, c.x1};
    constexpr f32 us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const f32 ys[4] = {c.y1, c.y1 - BORDER_SIDE, c.y0 + BORDER_TAIL, c.y0};
    constexpr f32 vs[4] = {0, 0.0625f, 0.84375f, 1};
    for (u32 col = 0; col < 6; ++col)
        for (u32 row = 0; row < 4; ++row)
            vertices[col * 4 + row] = {xs[col], ys[row], 0, us[col], vs[row]};
    u32 n = 0;
    for (u32 col = 0; col < 5; ++col)
        for (u32 row = 0; row < 3; ++row) {
            // Vertices are stored column by column, so the neighbour to the right is 4 further on.
            // The first cell has a = 0 and b = 4 and gives the triangles 0, 4, 5 and 0, 5, 1.
            const u16 a = (u16)(col * 4 + row), b = (u16)(a + 4);
            for (u16 i : {a, b, (u16)(b + 1), a, (u16)(b + 1), (u16)(a + 1)})
                indices[n++] = i;
        }
}

i32 AtMonologProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtMonolog* bubble = AtObject<CAtMonolog>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            const auto* w = reinterpret_cast<const uintptr_t*>(*reinterpret_cast<const uintptr_t*>(wparam));
            if (!RecordValid(w)) {
                // The frame stays without an object, so it is hidden and its later messages go to
                // FrameDefProc.
                FrameShow(hdr.frameId, false);
                return 0;
            }
            bubble = new CAtMonolog(hdr.frameId);
            *hdr.param = (uintptr_t)bubble;
            // The frame already holds the pointer here, so notifications from the decoder child
            // can find the bubble.
            bubble->Create(w);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete bubble;
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!bubble)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: bubble->Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam)); return 0;
        case FRAME_MSG_CLIENT_BORDER: {
            auto* border = reinterpret_cast<f32*>(lparam);
            border[0] = border[2] = border[3] = BORDER_SIDE;
            // The same height as the bottom strip in AtBubbleMesh; the two must agree, or the text
            // would run into the tail.
            border[1] = BORDER_TAIL;
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const NotifyParams& n = *reinterpret_cast<const NotifyParams*>(wparam);
            // Checks the child's id as well as the notification, so only the decoder's text is
            // taken.
            if (n.childId == CHILD_DECODER && n.notifyId == CTLTEXT_NOTIFY_DECODED)
                bubble->Decoded(n.childFrameId);
            return 0;
        }
        case FRAME_MSG_MEASURE: bubble->Measure(*reinterpret_cast<const FrameMsgMeasure*>(wparam)); return 0;
        case FRAME_MSG_TIMER:
            if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId == TIMER_FADE) {
                // Stopped so that the fade starts only once; the end of the fade destroys the
                // frame, and with it the bubble.
                FrameKillTimer(hdr.frameId, TIMER_FADE);
                FrameFadeOpacity(hdr.frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
            }
            return 0;
        case UI_MSG_CHAT_FILTER_CHANGED: bubble->FilterChanged((u32)wparam); return 0;
        case AT_MONOLOG_MSG_GET_TEXT:
            // Hands out a copy of the cleaned text, not the raw one; a null target is ignored.
            if (lparam)
                *reinterpret_cast<TArray<char16_t>*>(lparam) = bubble->Display();
            return 0;
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}
