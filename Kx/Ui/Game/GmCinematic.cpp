// The cinematic effects frame of the game view: the letterbox bars, skip button and count,
// subtitles, the screen's fade and the cutscene's title. The cinematic client's order of
// messages is outside data: a second start keeps the skip button and count it has, an end
// without a start removes what there is; both are logged.
#include "Kx/Ui/Game/GmCinematic.h"

#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 SKIP_STYLE = 0x222100, BAR_STYLE = 0x100, FADE_STYLE = 0x80, COUNT_STYLE = 0x101,
              SUBTITLE_STYLE = 0x100;
// The fade lies lowest, the bars above it, and the button and texts on top. The count and the
// subtitle are laid out inside the bars, so they would be hidden with a lower order.
constexpr i32 Z_SKIP = 2, Z_BAR = 1, Z_FADE = -1, Z_TEXT = 2;
constexpr u32 TEXT_SKIP = 755, TEXT_SKIP_COUNT = 756, TEXT_TITLE = 47340, TEXT_SUB_TITLE = 47341;
constexpr f32 TITLE_HOLD = 5000;
constexpr u32 WHITE = 0xFFFFFFFF, BLACK = 0xFF000000;
constexpr u32 SUBTITLE_TEXT_STYLE = 11, SUBTITLE_FLAGS = 16;
constexpr f32 SUBTITLE_WIDTH = 0.8f;
constexpr u32 TIMER_SUBTITLE = 0;
constexpr f32 END_FADE = 0.5f;
constexpr u32 BAR_OP = 7, FADE_ARG = 18, MATERIAL_FLAGS = 0x3E0;
constexpr u32 BLACK_OP = 7;
// The bars' key: code 66 with modifier flags 41, for players with the second player flag.
constexpr u32 KEY_BARS = 66, KEY_BARS_FLAGS = 41, KEY_BARS_WORD = 6;
constexpr u32 NOTIFY_CLICKED = 6;

constexpr u32 SUBSCRIPTIONS[] = {
    UI_MSG_CINEMATIC_SKIP_COUNT, UI_MSG_LOAD_SCREEN_FADE, UI_MSG_CINEMATIC_SUBTITLE, UI_MSG_CINEMATIC_CAPTION,
    UI_MSG_CINEMATIC_BARS,       UI_MSG_CINEMATIC_END,    UI_MSG_CINEMATIC_NO_SKIP,  UI_MSG_CINEMATIC_FADE_IN,
    UI_MSG_CINEMATIC_FADE_OUT,   UI_MSG_PLAYER_FLAGS,
};

// The frame that shows the bars (the view has one).
FrameId s_frame;

// A fade's seconds from the server: a NaN, a negative or an endless time counts as none.
f32 Seconds(uintptr_t word) {
    const f32 s = FrameWordFloat(word);
    // Comparisons with NaN are false, so NaN reaches 0 without a test of its own. The limit is
    // exclusive: 1e6 itself gives 0 as well.
    return s > 0 && s < 1e6f ? s : 0;
}

// A texture operation from the server: one the graphics core does not have is logged and the
// plain one taken.
u32 TextureOp(u32 op) {
    if (op < GR_TEXOPS)
        return op;
    LogMsg(2, "Cinematic: texture operation %u is not one of the %u; the plain one is used", op, (u32)GR_TEXOPS);
    return BLACK_OP;
}

// The texture's handle is closed here once the material has been made from it. The caller owns the
// returned material, has to expect null, and closes it after giving it to an image.
HGrMaterial SolidMaterial(u32 color, u32 op) {
    HGrTexture texture = GrTextureCreateSolidColor(color);
    const u32 arg = FADE_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleCloseSafe(texture);
    return material;
}

// Holds no handles to its children: each step looks them up by child id, and whether a child
// exists is the state. That is why messages can come in any order and a missing child is simply
// passed over.
class CGmCinematic final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        s_frame = m_frameId;
        // The frame covers the whole view above it: the clicks on the world pass through to the
        // view (the skip button takes its own).
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : SUBSCRIPTIONS)
            FrameRegisterBroadcast(m_frameId, msg);
        RegisterKey();
        // With 0 seconds FadeTo sets full opacity at once, so the view is black from the start,
        // without a visible fade.
        if (FrameTestStyles(m_frameId, GM_CINEMATIC_STYLE_BLACK))
            FadeTo(BLACK, BLACK_OP, 0);
    }
    void OnDestroy() override {
        // Another frame may have taken the slot in the meantime; clearing it unchecked would hide
        // that frame's bars from GmCinematicGetLetterboxMargins.
        if (s_frame == m_frameId)
            s_frame = 0;
    }
    void OnLayout(const FrameMsgLayout& l) override {
        // y grows upwards, so the bottom bar starts at 0 and the top one at H - b. On 1600 x 900 b
        // is 56.25, which puts the top bar at 843.75.
        const f32 W = l.clientWidth, H = l.clientHeight, b = GmCinematicBarHeight(W, H);
        if (const FrameId bar = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_BAR_BOTTOM))
            FrameSetRect(bar, {0, 0}, {W, b});
        if (const FrameId bar = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_BAR_TOP))
            FrameSetRect(bar, {0, H - b}, {W, b});
        if (const FrameId skip = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP)) {
            const FrameVec2 s = FrameMeasure(skip, {0, 0});
            FrameSetRect(skip, {W - s.x, 0}, s);
        }
        if (const FrameId count = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
            const FrameVec2 s = FrameMeasure(count, {0, 0});
            // Centred in the top bar: with H 900, b 56.25 and a text 20 high, y is 900 - 28.125 -
            // 10 = 861.875.
            FrameSetRect(count, {(W - s.x) / 2, H - b / 2 - s.y / 2}, s);
        }
        if (const FrameId sub = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SUBTITLE)) {
            // The size offered is a limit the measured text may exceed, so the result is clamped
            // as well. On a width of 1600 the subtitle gets at most 1280, and one 1000 wide starts
            // at x 300, inside the bottom bar.
            FrameVec2 s = FrameMeasure(sub, {SUBTITLE_WIDTH * W, b});
            s.x = std::min(s.x, SUBTITLE_WIDTH * W);
            s.y = std::min(s.y, b);
            FrameSetRect(sub, {(W - s.x) / 2, b / 2 - s.y / 2}, s);
        }
        if (const FrameId fade = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_FADE))
            FrameSetRect(fade, {0, 0}, {W, H});
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        // Takes all the room it is offered, since the bars and the fade have to span the whole
        // view.
        m.answer[0] = m.maxWidth;
        m.answer[1] = m.maxHeight;
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GM_CINEMATIC_CHILD_SKIP || n.notifyId != NOTIFY_CLICKED)
            return;
        // Disabled before the request goes out, so that repeated clicks don't send it again. Start
        // makes a new, enabled button only after End has removed this one.
        FrameEnable(n.childFrameId, false);
        GmProcs().cinematicSendSkip();
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != TIMER_SUBTITLE)
            return;
        // The timer is killed at its first tick, which makes it a one-shot for the subtitle on
        // screen.
        FrameKillTimer(m_frameId, TIMER_SUBTITLE);
        Remove(GM_CINEMATIC_CHILD_SUBTITLE);
    }
    void OnKeyDown(const FrameKeyMsg& key) override {
        // The player flag is asked again at the key press, not only when the hotkey is registered.
        // ShowBars handles both bars together, so the top one stands for the pair.
        if (key.key == KEY_BARS && key.modifiers == KEY_BARS_WORD && GmWorldGet().PlayerFlag2())
            ShowBars(!FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_BAR_TOP));
    }

    void OnMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        // Messages come in two shapes: some carry their value in wparam itself, others point
        // wparam at an array whose word count is in lparam. For the second shape this check must
        // pass before any word is read; a fade out with only 2 words is logged and dropped, as it
        // needs 3.
        const auto words = [&](u32 need) {
            if (w && lparam >= need)
                return true;
            LogMsg(2, "Cinematic: message 0x%x brings %u words, not %u; dropped", msg, (u32)lparam, need);
            return false;
        };
        switch (msg) {
            case UI_MSG_CINEMATIC_SKIP_COUNT:
                if (words(2))
                    SkipCount((u32)w[0], (u32)w[1]);
                break;
            case UI_MSG_LOAD_SCREEN_FADE: Start((u32)wparam); break;
            case UI_MSG_CINEMATIC_SUBTITLE:
                if (words(2))
                    Subtitle(reinterpret_cast<const char16_t*>(w[0]), (u32)w[1]);
                break;
            case UI_MSG_CINEMATIC_CAPTION:
                // The third word is in milliseconds: 2500 becomes a time of 2.5.
                if (words(3))
                    GmLabelShow(m_frameId, GM_CINEMATIC_CHILD_TITLE,
                                {reinterpret_cast<const char16_t*>(w[0]), reinterpret_cast<const char16_t*>(w[1]), false,
                                 (f32)(u32)w[2] / 1000, WHITE});
                break;
            case UI_MSG_CINEMATIC_BARS: ShowBars(wparam != 0); break;
            case UI_MSG_CINEMATIC_END: End(); break;
            case UI_MSG_CINEMATIC_NO_SKIP:
                // The button is disabled, not removed, so it keeps its place in the layout and a
                // further Start still finds it.
                if (const FrameId skip = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP))
                    FrameEnable(skip, false);
                break;
            case UI_MSG_CINEMATIC_FADE_IN:
                if (words(1))
                    FadeAway(Seconds(w[0]));
                break;
            case UI_MSG_CINEMATIC_FADE_OUT:
                // The words arrive as seconds, colour, operation, while FadeTo takes the seconds
                // last. The colour is used as it comes; the other two are checked first.
                if (words(3))
                    FadeTo((u32)w[1], TextureOp((u32)w[2]), Seconds(w[0]));
                break;
            case UI_MSG_PLAYER_FLAGS:
                // RegisterKey only ever adds. Clearing first keeps the key from being registered
                // twice and takes it away from a player who has lost the flag.
                FrameClearHotkeys(m_frameId);
                RegisterKey();
                break;
            default: break;
        }
    }

private:
    void RegisterKey() {
        if (GmWorldGet().PlayerFlag2())
            FrameAddHotkey(m_frameId, KEY_BARS, KEY_BARS_FLAGS);
    }
    void Remove(u32 child) {
        if (const FrameId f = FrameGetChild(m_frameId, child))
            FrameDestroy(f);
    }
    // The value is kept for End. Value 0 also blacks out the view and shows the default title; any
    // other value brings just the button, the count and the bars.
    void Start(u32 value) {
        m_start = value;
        const bool hasSkip = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP) != 0;
        const bool hasCount = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP_COUNT) != 0;
        if (hasSkip || hasCount)
            LogMsg(2, "Cinematic: a start while one runs; its skip button and count are kept");
        if (!hasSkip) {
            const FrameId skip = FrameCreate(m_frameId, SKIP_STYLE, GM_CINEMATIC_CHILD_SKIP, UiCtlBtnProc,
                                             (uintptr_t)TextEncodeId(TEXT_SKIP), nullptr);
            FrameSetZOrder(skip, Z_SKIP);
        }
        if (!hasCount) {
            // Created without a text; SkipCount fills it in and shows or hides it.
            const FrameId count =
                FrameCreate(m_frameId, COUNT_STYLE, GM_CINEMATIC_CHILD_SKIP_COUNT, CtlTextProc, 0, nullptr);
            FrameSetZOrder(count, Z_TEXT);
        }
        ShowBars(true);
        if (value == 0) {
            FadeTo(BLACK, BLACK_OP, 0);
            GmLabelShow(m_frameId, GM_CINEMATIC_CHILD_TITLE,
                        {TextEncodeId(TEXT_TITLE), TextEncodeId(TEXT_SUB_TITLE), false, TITLE_HOLD, WHITE});
        }
    }
    void End() {
        if (!FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP) || !FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP_COUNT))
            LogMsg(2, "Cinematic: an end without a start; what there is is removed");
        Remove(GM_CINEMATIC_CHILD_SKIP);
        Remove(GM_CINEMATIC_CHILD_SKIP_COUNT);
        ShowBars(false);
        // The subtitle's timer goes together with the subtitle, so it can't fire later and take
        // down one shown by the next cinematic.
        FrameKillTimer(m_frameId, TIMER_SUBTITLE);
        Remove(GM_CINEMATIC_CHILD_SUBTITLE);
        FadeAway(END_FADE);
        // The title is removed when the last start had value 0, the case in which Start put it up
        // itself. After any other value a title on screen is left alone. Without a start m_start
        // is still 0, so the title goes too.
        if (!m_start)
            Remove(GM_CINEMATIC_CHILD_TITLE);
    }
    void SkipCount(u32 count, u32 total) {
        const FrameId text = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_SKIP_COUNT);
        // Counts that arrive before a start or after an end have no frame to show them and are
        // dropped.
        if (!text)
            return;
        CtlTextSetText(text, TextEncode(TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, count, TEXT_PARAM_NUM1 + 1, total, 0u));
        // A count of 0 hides the text. The layout is then redone, because the text is centred by
        // its measured width, which changes with the numbers.
        FrameShow(text, count != 0);
        FrameInvalidateLayout(m_frameId);
    }
    void Subtitle(const char16_t* coded, u32 ms) {
        // The old subtitle and its timer go first. A timer left running would remove the new text
        // early, and a message with an empty text still clears the screen.
        Remove(GM_CINEMATIC_CHILD_SUBTITLE);
        FrameKillTimer(m_frameId, TIMER_SUBTITLE);
        if (!coded || !coded[0]) {
            LogMsg(2, "Cinematic: a subtitle without a text; the last one is removed");
            return;
        }
        const FrameId sub = FrameCreate(m_frameId, SUBTITLE_STYLE, GM_CINEMATIC_CHILD_SUBTITLE, CtlTextMlProc, 0, nullptr);
        FrameSetZOrder(sub, Z_TEXT);
        FrameSetTextStyle(sub, SUBTITLE_TEXT_STYLE);
        FrameSendMessage(sub, CTLTEXTML_MSG_SET_FLAGS, SUBTITLE_FLAGS, 0);
        CtlTextMlSetText(sub, coded);
        // The duration arrives in milliseconds: 4000 gives a timer of 4 s.
        FrameSetTimer(m_frameId, TIMER_SUBTITLE, (f32)ms / 1000);
    }
    // Can be repeated without harm: showing makes only the bars that are missing, hiding destroys
    // only those that exist.
    void ShowBars(bool show) {
        for (u32 child : {GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP}) {
            const FrameId bar = FrameGetChild(m_frameId, child);
            if (!show) {
                if (bar)
                    FrameDestroy(bar);
                continue;
            }
            if (bar)
                continue;
            const FrameId made = FrameCreate(m_frameId, BAR_STYLE, child, CtlImgProc, 0, nullptr);
            FrameSetZOrder(made, Z_BAR);
            if (HGrMaterial black = SolidMaterial(BLACK, BAR_OP)) {
                CtlImgSetImage(made, black, {0, 0}, {1, 1}, {1, 1});
                HandleClose(black);
            }
        }
        // New bars have no rectangle of their own yet; OnLayout gives them one.
        FrameInvalidateLayout(m_frameId);
    }
    // The whole view fades to the colour (at once for 0 s).
    void FadeTo(u32 color, u32 op, f32 seconds) {
        FrameId fade = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_FADE);
        if (!fade) {
            fade = FrameCreate(m_frameId, FADE_STYLE, GM_CINEMATIC_CHILD_FADE, CtlImgProc, 0, nullptr);
            // A new fade frame starts transparent, so it doesn't cover the view before its fade
            // begins. An existing one is reused and just gets the new material.
            FrameSetOpacity(fade, 0);
            FrameSetZOrder(fade, Z_FADE);
        }
        if (HGrMaterial material = SolidMaterial(color, op)) {
            CtlImgSetImage(fade, material, {0, 0}, {1, 1}, {1, 1});
            HandleClose(material);
        }
        if (seconds > 0)
            FrameFadeOpacity(fade, 0, 1, seconds, FRAME_FADE_FROM_SOURCE);
        else
            FrameSetOpacity(fade, 1);
        FrameInvalidateLayout(m_frameId);
    }
    void FadeAway(f32 seconds) {
        // Starts from the present opacity, so a fade out stopped halfway at 0.5 goes back from 0.5
        // without a jump. The flag has the frame destroyed at the end, so the next FadeTo makes a
        // new one.
        if (const FrameId fade = FrameGetChild(m_frameId, GM_CINEMATIC_CHILD_FADE))
            FrameFadeOpacity(fade, FrameGetOpacity(fade), 0, seconds, FRAME_FADE_DESTROY);
    }

    u32 m_start = 0;
};

}  // namespace

i32 GmCinematicProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_BASE) {
        // A broadcast may reach the frame while it has no instance; the word is empty then and the
        // message is dropped. UI messages are answered 0 here and don't go on to the base.
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CGmCinematic>(hdr)->OnMessage(hdr.msgId, wparam, lparam);
        return 0;
    }
    return UiCtlInstanceProc<CGmCinematic>(hdr, wparam, lparam);
}

f32 GmCinematicBarHeight(f32 w, f32 h) {
    // h - w / 1.85 is the height left over around a picture of 1.85:1, and the two bars share it.
    // The limits keep each bar between 1/16 and 1/4 of the height: 1600 x 900 leaves only 35.1, so
    // the floor of 112.5 gives 56.25 each, while 1000 x 1000 leaves 459.5, or about 229.7 each.
    return std::max(h / 8, std::min(h - w / 1.85f, h / 2)) / 2;
}

void GmCinematicGetLetterboxMargins(f32 out[4]) {
    // Zeroed before the checks, so each early return already means no margins.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!s_frame || !FrameIsValid(s_frame) || !FrameGetChild(s_frame, GM_CINEMATIC_CHILD_BAR_TOP))
        return;
    const FrameRect r = FrameGetClientRect(s_frame);
    out[1] = out[3] = GmCinematicBarHeight(r.x1 - r.x0, r.y1 - r.y0);
}
