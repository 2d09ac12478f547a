/*
 * Keeps a row of cards on a spline in front of a perspective camera, and turns messages, pointer
 * and keys into selection, scrolling and notices to the parent frame. UiCardSelectProc sends the
 * control's own messages to UiCardSelect's methods and hands the rest to the shared instance
 * procedure, which calls the On... overrides. Layout derives the lens, the curve points and the
 * caption box from the frame's size. Update then advances the fade-ins and the scroll, places each
 * card that is on the curve and sets its VISIBLE flag, which OnDraw goes by. Hit tests and drawing
 * use the same camera, so m_fov and m_frame have to stay in step for a click to land on the card
 * that is seen.
 */
#include "Kx/Ui/Pregame/UiCardSelect.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/UiLanguage.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float FADE_SMOOTH = 0.2f, SCROLL_SMOOTH = 0.5f, SCALE_SMOOTH = 0.1f;
constexpr float SCALE_SELECTED = 1.2f, SCALE_HOVER = 1.1f, SCALE_PLAIN = 1.0f;
constexpr float STAGGER_SECONDS = 0.5f;
// In pointer units of -1..1, EDGE leaves a strip of an eighth of the width at either side.
// EDGE_GAIN stretches its depth of 0.25 to a push of 0..1.
constexpr float EDGE = 0.75f, EDGE_GAIN = 4, EDGE_SPEED = 8, AT_REST = 0.001f;
constexpr float CARD_HEIGHT_ROOM = 1.2f, LENS_SLOPE = 0.3836635f, WIDE_RADIUS = 2;
// The arrow keys: Down 28 and Left 29 go back, Right 30 and Up 31 forward.
constexpr u32 KEY_DOWN_ARROW = 28, KEY_RIGHT_ARROW = 30, KEY_UP_ARROW = 31;

constexpr u32 CLEAR_DEPTH = 2;
constexpr float PICTURE_SHARE = 0.875f;
constexpr u32 CAPTION_ENABLED = 0xFFFFFFFF, CAPTION_DISABLED = 0xFFA0A0A0;

// Owns its model and one reference to its material; Clear gives both back. The array index is the
// card's identity in messages, notices and text requests.
struct Card {
    u32 flags;
    UiCardModel* model;
    HGrMaterial material;
    float uv[4];
    MathSmoothDamp1State scale;
    float rimPhase;
    TArray<char16_t> coded;    // the caption asked for, ended; empty: none
    TArray<char16_t> decoded;  // as it came, ended
    FrameId captionFrame;      // whose text style it takes
};

// m_cards and m_fadeIn run in parallel, entry i of both belonging to card i, so whatever adds or
// removes cards must change both.
class UiCardSelect final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "params");
        // The record is copied, so later steps read m_params and not the caller's memory.
        m_params = *reinterpret_cast<const UiCardSelectParams*>(createParam);
        // visibleCards - 1 is the divisor in UiCardSelectParam and the count of curve points, so 2
        // is the least that gives a finite spacing and at least one point.
        ASSERTMSG(m_params.visibleCards >= 2, "visibleCards >= 2");
        Layout(1, 1);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        for (u32 key = KEY_DOWN_ARROW; key <= KEY_UP_ARROW; ++key)
            FrameAddHotkey(m_frameId, key, HOTKEY_FLAG_ANY_MODIFIERS);
    }
    void OnDestroy() override { Clear(); }

    void OnLayout(const FrameMsgLayout& layout) override {
        m_frame = layout.frame;
        Layout(layout.frame.x1 - layout.frame.x0, layout.frame.y1 - layout.frame.y0);
    }

    // A new language: every caption is decoded again.
    void OnTextScale(const u32*) override {
        // This is why the coded text is kept after decoding. The old decoded text stays in place
        // until the new answer replaces it.
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i].coded.Count())
                FrameDecodeText(m_frameId, m_cards[i].coded.Ptr(), i);
    }

    void OnTextDecoded(const FrameTextDecoded& text) override {
        // An answer to a caption since taken away is dropped.
        if (text.key >= m_cards.Count() || !text.text || !m_cards[text.key].coded.Count())
            return;
        Card& card = m_cards[text.key];
        card.decoded.Clear();
        for (const char16_t* c = text.text; *c; ++c)
            card.decoded.Add(*c);
        // The card keeps its own ended copy, because LayoutCaption lays it out again on each
        // resize and whenever the card is enabled or disabled.
        card.decoded.Add(0);
        LayoutCaption(text.key);
    }

    // The pointer across the control, -1 at its left edge to 1 at its right, and -1 at its
    // bottom to 1 at its top.
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        const float width = m_frame.x1 - m_frame.x0, height = m_frame.y1 - m_frame.y0;
        // In a frame from x 100 to 500 a pointer at 200 gives 2 * 100 / 400 - 1 = -0.5. A frame
        // without width or height counts the pointer as centred, which avoids dividing by zero.
        m_mouseX = width > 0 ? 2 * (mouse.x - m_frame.x0) / width - 1 : 0;
        m_mouseY = height > 0 ? 1 - 2 * (mouse.y - m_frame.y0) / height : 0;
    }

    // A click picks the first card on the screen under the pointer.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        // The ray is built from m_mouseX and m_mouseY, so they must be brought to the click's
        // position before the hit test.
        OnMouseMove(mouse);
        const u32 index = CardUnderPointer();
        if (index == UI_CARD_NONE)
            return;
        if (m_cards[index].flags & UI_CARD_FLAG_ENABLED) {
            Pick(index, mouse.doubleClick != 0);
            return;
        }
        const UiCardNotice notice{0, index};
        FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_DISABLED, (uintptr_t)&notice, 0);
    }

    void OnDraw(const void*) override {
        // The list goes by the VISIBLE flags left by the last Update; the selected card alone is
        // drawn with its rim.
        TArray<HGrModel> models;
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i].flags & UI_CARD_FLAG_VISIBLE)
                UiCardModelAppend(m_cards[i].model, i == m_selected, &models);
        if (!models.Count())
            return;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // Must be the camera that PointerRay sets, or clicks would miss the cards as drawn. It
        // comes before the models' views are set, and the pops below undo the pushes in reverse
        // order.
        UiCardSelectCamera(m_fov, Aspect());
        GrModelSetViews(models.Count(), models.Ptr());
        const u32 black = 0;
        // Clears depth and not colour, so the cards cover what was drawn earlier while sorting by
        // depth among themselves.
        GrDeviceClear(nullptr, CLEAR_DEPTH, &black);
        GrDeviceRenderModels(nullptr, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
    }

    void OnKeyDown(const FrameKeyMsg& key) override {
        const u32 n = m_cards.Count();
        if (!n || key.key < KEY_DOWN_ARROW || key.key > KEY_UP_ARROW)
            return;
        const bool forward = key.key == KEY_RIGHT_ARROW || key.key == KEY_UP_ARROW;
        // From the selected card (or from past either end when none), each card tried once.
        u32 at = m_selected != UI_CARD_NONE ? m_selected : forward ? n - 1 : 0;
        for (u32 tried = 0; tried < n; ++tried) {
            // Adding n before taking 1 away keeps the unsigned value from wrapping below zero.
            // With 5 cards and none selected, forward starts at 4 and tries 0 first, while back
            // starts at 0 and tries 4 first. The last try is the starting card itself, so a
            // selected card that is the sole enabled one is picked and notified again.
            at = forward ? (at + 1) % n : (at + n - 1) % n;
            if (m_cards[at].flags & UI_CARD_FLAG_ENABLED) {
                Pick(at, false);
                return;
            }
        }
    }

    void OnRenderUi(float seconds) override { Update(seconds); }

    // Appends the card and its fade-in together. The card starts face-on edge, at fade 0, and is
    // drawn once Update has raised that above 0.
    void Add(const UiCardAdd& add) {
        Card* card = m_cards.New();
        *card = Card{};
        card->flags = add.enabled ? (u32)UI_CARD_FLAG_ENABLED : 0u;
        // The card takes its own reference, so the sender may close its handle afterwards.
        card->material = add.material ? reinterpret_cast<HGrMaterial>(HandleDuplicate(add.material)) : nullptr;
        std::copy(add.uv, add.uv + 4, card->uv);
        card->model = UiCardModelCreate(card->material, card->uv, m_params.cardWidth, m_params.cardHeight);
        card->scale = {SCALE_SMOOTH, SCALE_PLAIN, SCALE_PLAIN, 0};
        *m_fadeIn.New() = {FADE_SMOOTH, 0, 1, 0};
    }

    void Clear() {
        // Requests are keyed by index, so a late answer could otherwise land on a new card that
        // has taken the same index.
        FrameTextCancelRequests(m_frameId);
        for (Card& card : m_cards) {
            UiCardModelDestroy(card.model);
            HandleCloseSafe(card.material);
        }
        m_cards.Clear();
        m_fadeIn.Clear();
        m_selected = UI_CARD_NONE;
    }

    // Disabling the selected card moves the selection to the next enabled one, going round past
    // the end: with 4 cards, from 3 to 0, 1, 2. This goes through Pick, so the page is notified.
    // When no other card is enabled the selection stays where it is.
    void Disable(u32 index) {
        ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
        m_cards[index].flags &= ~UI_CARD_FLAG_ENABLED;
        // The caption's colour depends on the ENABLED flag, so it has to be laid out again after
        // the flag changes.
        LayoutCaption(index);
        if (index != m_selected)
            return;
        const u32 n = m_cards.Count();
        for (u32 step = 1; step < n; ++step) {
            const u32 at = (index + step) % n;
            if (m_cards[at].flags & UI_CARD_FLAG_ENABLED) {
                Pick(at, false);
                return;
            }
        }
    }
    void Enable(u32 index) {
        ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
        m_cards[index].flags |= UI_CARD_FLAG_ENABLED;
        LayoutCaption(index);
    }
    u32 Selected() const { return m_selected; }
    // Goes by the place on the curve alone; a card whose fade-in has not begun still counts as on
    // screen.
    u32 OnScreen(u32 index) const {
        ASSERTMSG(index < m_cards.Count(), "index < m_cards.Count()");
        const float t = Param(index);
        return t >= 0 && t <= 1;
    }
    // Starts the staggered entry again from its first card. Cards added once m_elapsed is past the
    // stagger begin to turn at the next Update, without waiting for one another, unless this is
    // called.
    void Replay() {
        ASSERTMSG(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
        m_elapsed = 0;
        m_startPhase = 0;
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            m_fadeIn[i].current = 0;
            m_fadeIn[i].target = 1;
            m_cards[i].flags &= ~UI_CARD_FLAG_SHOWN;
        }
    }
    // Differs from Pick in that the parent gets no PICKED notice; the scroll follows the selection
    // just the same.
    void SelectSilently(u32 index) {
        ASSERTMSG(index == UI_CARD_NONE || index < m_cards.Count(), "index < m_cards.Count()");
        MarkSelected(index);
        ScrollIntoView();
    }
    void SetPicture(const UiCardPicture& picture) {
        ASSERTMSG(picture.index < m_cards.Count(), "index < m_cards.Count()");
        Card& card = m_cards[picture.index];
        HandleCloseSafe(card.material);
        card.material = picture.material ? reinterpret_cast<HGrMaterial>(HandleDuplicate(picture.material)) : nullptr;
        // The model is handed the new handle after the old reference is closed, so that it does
        // not go on with the old one.
        UiCardModelSetPicture(card.model, card.material);
    }
    void SetCaption(const UiCardCaption& caption) {
        ASSERTMSG(caption.index < m_cards.Count(), "index < m_cards.Count()");
        Card& card = m_cards[caption.index];
        card.flags = caption.flags & UI_CARD_CAPTION_VERTICAL ? card.flags | (u32)UI_CARD_FLAG_VERTICAL_TEXT
                                                              : card.flags & ~(u32)UI_CARD_FLAG_VERTICAL_TEXT;
        card.captionFrame = caption.frame;
        card.coded.Clear();
        card.decoded.Clear();
        // The old caption goes at once, and the card stays blank until the decoded text arrives.
        // With empty text the function ends here, and the empty coded array makes OnTextDecoded
        // drop an answer still under way.
        UiCardModelSetCaption(card.model, UiCardCaptionLayout{});
        if (!caption.text || !*caption.text)
            return;
        for (const char16_t* c = caption.text; *c; ++c)
            card.coded.Add(*c);
        card.coded.Add(0);
        FrameDecodeText(m_frameId, card.coded.Ptr(), caption.index);
    }

private:
    float Param(u32 index) const {
        return UiCardSelectParam(index, m_cards.Count(), m_params.visibleCards, m_scroll.current);
    }

    float Aspect() const {
        const float width = m_frame.x1 - m_frame.x0, height = m_frame.y1 - m_frame.y0;
        return width > 0 && height > 0 ? width / height : 1;
    }

    // The ray through the pointer, from the chooser's eye.
    void PointerRay(GrVec3* origin, GrVec3* direction) const {
        // The transforms are pushed and popped around the camera, so a hit test outside drawing
        // leaves them as it found them.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        UiCardSelectCamera(m_fov, Aspect());
        GrTransformUnprojectRayPoint(origin, m_mouseX, m_mouseY, false);
        GrTransformUnprojectRayDirection(direction, m_mouseX, m_mouseY);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
    }

    // The first card in order, on the screen, that the pointer's ray meets.
    u32 CardUnderPointer() const {
        GrVec3 origin, direction;
        PointerRay(&origin, &direction);
        // Order in the array decides between overlapping cards, not depth. Disabled cards are
        // found too, which is how OnMouseDown can report them.
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (OnScreen(i) && UiCardModelHit(m_cards[i].model, origin, direction))
                return i;
        return UI_CARD_NONE;
    }

    void Layout(float width, float height) {
        const float aspect = width > 0 && height > 0 ? width / height : 1;
        float radius;
        UiCardSelectLens(m_params, aspect, &m_fov, &radius);
        m_pointCount = UiCardSelectCurvePoints(m_params, radius, m_points);
        // The captions' box: the picture's size on the screen at the curve's centre, over the
        // view distance.
        const float across = -UI_CARD_EYE_Z * std::tan(m_fov / 2);
        const float distance = m_params.viewDistance > 0 ? m_params.viewDistance : 1;
        // Half the view's width at depth 0 is "across", so cardWidth / across * 0.5 is the card's
        // share of the frame's width. With the wide lens across is about 1: a card 0.4 wide in a
        // frame of 800 gives 0.875 * 0.4 * 0.5 * 800 = 140 at distance 1. The height takes the
        // aspect as well, since the lens angle is horizontal.
        m_textWidth = PICTURE_SHARE * m_params.cardWidth / across * 0.5f * width / distance;
        m_textHeight = PICTURE_SHARE * m_params.cardHeight * aspect / across * 0.5f * height / distance;
        for (u32 i = 0; i < m_cards.Count(); ++i)
            LayoutCaption(i);
    }

    void LayoutCaption(u32 index) {
        Card& card = m_cards[index];
        if (!card.decoded.Count())
            return;
        const bool vertical = (card.flags & UI_CARD_FLAG_VERTICAL_TEXT) != 0;
        // The frame that lent its style may be gone by the time the text is decoded or laid out
        // again; the control's own style then takes over.
        const FrameId styled = card.captionFrame && FrameIsValid(card.captionFrame) ? card.captionFrame : m_frameId;
        const UiCardCaptionLayout layout{card.decoded.Ptr(),
                                         FrameGetTextStyle(styled),
                                         card.flags & UI_CARD_FLAG_ENABLED ? CAPTION_ENABLED : CAPTION_DISABLED,
                                         m_textWidth,
                                         m_textHeight,
                                         vertical,
                                         vertical && UiLanguageIsChs(UiLanguageGetEffective(0))};
        UiCardModelSetCaption(card.model, layout);
    }

    // Passing UI_CARD_NONE matches no index and so clears the flag on all cards.
    void MarkSelected(u32 index) {
        m_selected = index;
        for (u32 i = 0; i < m_cards.Count(); ++i)
            m_cards[i].flags = i == index ? m_cards[i].flags | UI_CARD_FLAG_SELECTED
                                          : m_cards[i].flags & ~UI_CARD_FLAG_SELECTED;
    }

    // The player's pick.
    void Pick(u32 index, bool activate) {
        // Set before the notice, so that a page asking for the selection while handling it gets
        // the new card. An activating pick stops after the notice: flags and scroll are left
        // alone.
        m_selected = index;
        const UiCardNotice notice{activate ? 1u : 0u, index};
        FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_PICKED, (uintptr_t)&notice, 0);
        if (!activate) {
            MarkSelected(index);
            ScrollIntoView();
        }
    }

    // Moves a card near or beyond an end of the curve to an inner place. With 10 cards, 5 places
    // and scroll 0, cards 3 to 6 are on screen. Selecting 7 (t = 1.125) takes card 5 (t = 0.625)
    // as reference, so the target becomes the current scroll minus 0.5 and card 7 ends at 0.625.
    void ScrollIntoView() {
        const u32 n = m_cards.Count(), v = m_params.visibleCards;
        if (m_selected == UI_CARD_NONE || m_selected >= n)
            return;
        u32 first = 0;
        while (first < n && !OnScreen(first))
            ++first;
        const float t = Param(m_selected);
        u32 reference;
        // The sum is checked first because first + v - 3 is unsigned and would wrap. The reference
        // may lie past the last card: it goes into UiCardSelectParam and is not used as an array
        // index.
        if (t > 0.9f && first + v >= 3)
            reference = first + v - 3;
        else if (t < 0.1f)
            reference = first + 1;
        else
            return;
        // The reference card's place is where the selected one goes.
        const float shift = t - UiCardSelectParam(reference, n, v, m_scroll.current);
        // Only the target moves, so the damping in Update carries the row there; Update also
        // clamps it to the scroll limit.
        m_scroll.target = m_scroll.current - shift;
    }

    void Update(float dt) {
        // The first two updates after creation or Replay do not count towards m_elapsed, so their
        // time steps, however long, use up none of the stagger.
        if (m_startPhase < 2)
            ++m_startPhase;
        else
            m_elapsed += dt;
        const u32 n = m_cards.Count(), v = m_params.visibleCards;
        for (u32 i = 0; i < n; ++i) {
            // Starts are spread evenly over half a second: 5 cards begin at 0, 0.125, 0.25, 0.375
            // and 0.5 s. One card alone starts at 0, which avoids dividing by n - 1 = 0.
            const float start = n > 1 ? STAGGER_SECONDS * (float)i / (float)(n - 1) : 0;
            if (m_elapsed <= start)
                continue;
            MathSmoothDamp1(&m_fadeIn[i], dt);
            m_cards[i].flags |= UI_CARD_FLAG_SHOWN;
        }
        MathSmoothDamp1(&m_scroll, dt);
        // Edge scrolling waits until the scroll has settled, so it does not fight a move begun by
        // ScrollIntoView.
        if (FrameHasMouseFocus(m_frameId) && std::fabs(m_scroll.current - m_scroll.target) < AT_REST) {
            float f = 0;
            if (m_mouseX < -EDGE)
                f = EDGE_GAIN * (-EDGE - m_mouseX);
            else if (m_mouseX > EDGE)
                f = -EDGE_GAIN * (m_mouseX - EDGE);
            // Squares the push but keeps its sign, for a gentle start near the strip's inner
            // border. At the right edge f = -1, which with 5 places moves the row by -1.6 a
            // second; halfway into the strip it is a quarter of that.
            const float step = (f < 0 ? -f * f : f * f) * (EDGE_SPEED / (float)v) * dt;
            // Current and target move together, so the scroll still counts as at rest at the next
            // update and the edge goes on pushing.
            m_scroll.current = m_scroll.target = m_scroll.current + step;
        }
        const float limit = UiCardSelectScrollLimit(n, v);
        if (limit >= 0) {
            m_scroll.current = std::clamp(m_scroll.current, -limit, limit);
            m_scroll.target = std::clamp(m_scroll.target, -limit, limit);
        } else {
            // When the cards do not scroll, the row is held centred.
            m_scroll.current = m_scroll.target = 0;
        }
        // One ray serves all cards, taken before the loop because it does not depend on where they
        // stand.
        GrVec3 origin, direction;
        PointerRay(&origin, &direction);
        const bool pointing = FrameHasMouseFocus(m_frameId);
        for (u32 i = 0; i < n; ++i) {
            Card& card = m_cards[i];
            const float t = Param(i);
            if (t < 0 || t > 1) {
                card.flags &= ~UI_CARD_FLAG_VISIBLE;
                continue;
            }
            card.flags = m_fadeIn[i].current > 0 ? card.flags | (u32)UI_CARD_FLAG_VISIBLE : card.flags & ~(u32)UI_CARD_FLAG_VISIBLE;
            // The HOVER flag read here dates from the previous update, since the hit test below
            // needs the card placed first.
            card.scale.target = i == m_selected ? SCALE_SELECTED
                                : card.flags & UI_CARD_FLAG_HOVER ? SCALE_HOVER
                                                                  : SCALE_PLAIN;
            MathSmoothDamp1(&card.scale, dt);
            // Half a turn a second, so the rim goes round in 2 seconds; the remainder keeps the
            // phase below 1.
            card.rimPhase = std::fmod(card.rimPhase + 0.5f * dt, 1.0f);
            UiCardModelSetRimPhase(card.model, card.rimPhase);
            MathVec3 position, tangent;
            UiCardSelectCurvePoint(m_points, m_pointCount, t, &position, &tangent);
            // As the fade runs from 0 to 1 the turn runs from -90 degrees to 0, which is the flip.
            UiCardModelPlace(card.model, position, tangent, m_fadeIn[i].current * PI / 2 - PI / 2, card.scale.current);
            // Hover: the pointer over the card, or the card selected.
            const bool hit = pointing && UiCardModelHit(card.model, origin, direction);
            const bool hovered = hit || i == m_selected;
            if (hovered != ((card.flags & UI_CARD_FLAG_HOVER) != 0)) {
                card.flags ^= UI_CARD_FLAG_HOVER;
                // The word tells whether the pointer is on the card, not whether the flag was set:
                // a card that becomes hovered through selection alone sends 0. While a card stays
                // selected, the pointer coming or going changes nothing and sends no notice.
                const UiCardNotice notice{hit ? 1u : 0u, i};
                FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_HOVER, (uintptr_t)&notice, 0);
            }
        }
    }

    UiCardSelectParams m_params{};
    TArray<Card> m_cards{64};
    TArray<MathSmoothDamp1State> m_fadeIn{16};
    u32 m_selected = UI_CARD_NONE;
    // An offset along the curve added to every card's place; 1 / (visibleCards - 1) is one place,
    // and positive values move the row towards t = 1.
    MathSmoothDamp1State m_scroll{SCROLL_SMOOTH, 0, 0, 0};
    MathVec3 m_points[UI_CARD_CURVE_POINTS_MAX] = {};
    u32 m_pointCount = 0;
    float m_fov = UI_CARD_FOV_WIDE;
    FrameRect m_frame{};
    float m_mouseX = 0, m_mouseY = 0;
    u32 m_startPhase = 0;
    float m_elapsed = 0;
    float m_textWidth = 1, m_textHeight = 1;
};

// Reads a message word as a pointer to a record. Nothing checks the type, so each case must name
// the record its message carries.
template <class R>
const R& Arg(uintptr_t word) {
    ASSERTMSG(word, "record");
    return *reinterpret_cast<const R*>(word);
}

}  // namespace

// Keeps 1.2 card heights in view. While the view 2 wide and 2 / aspect high has that room, the
// wide lens is used; in flatter frames radius and angle grow with the aspect. The branches meet at
// aspect * b = 2, where the second also gives radius 2 and 2 * atan(0.7673), which is 75 degrees.
void UiCardSelectLens(const UiCardSelectParams& params, float aspect, float* fov, float* radius) {
    const float b = params.cardHeight * CARD_HEIGHT_ROOM;
    if (2 / aspect > b) {
        *radius = WIDE_RADIUS;
        *fov = UI_CARD_FOV_WIDE;
    } else {
        *radius = aspect * b;
        *fov = 2 * std::atan(aspect * b * LENS_SLOPE);
    }
}

// Walks half an ellipse from -e to e. With 5 places the 4 points stand at 0, 60, 120 and 180
// degrees, so x is -e, -e/2, e/2 and e, and the ends lie at depth curveNear.
u32 UiCardSelectCurvePoints(const UiCardSelectParams& params, float radius, MathVec3* points) {
    const u32 m = std::min(params.visibleCards - 1, UI_CARD_CURVE_POINTS_MAX);
    const float e = 0.5f * params.cardWidth + 0.5f * radius;
    const float depth = (params.curveFar - params.curveNear) * e;
    for (u32 k = 0; k < m; ++k) {
        // One point has no angle of its own: it stands at the curve's start.
        const float a = m > 1 ? PI * (float)k / (float)(m - 1) : 0;
        points[k] = {-e * std::cos(a), 0, depth * std::sin(a) + params.curveNear};
    }
    return m;
}

void UiCardSelectCurvePoint(const MathVec3* points, u32 m, float t, MathVec3* position, MathVec3* tangent) {
    ASSERTMSG(t >= 0 && t <= 1, "t >= 0 && t <= 1");
    const float u = t * (float)(m - 1);
    const u32 i0 = (u32)std::floor(u), i1 = (u32)std::ceil(u);
    ASSERTMSG(i0 < m && i1 < m, "i1 < m");
    // At the ends the missing neighbour is replaced by the end point itself, so no index leaves
    // the array. With 4 points t = 0.5 gives u = 1.5: between points 1 and 2, with 0 and 3 as
    // outer neighbours.
    const MathVec3& p0 = points[i0 ? i0 - 1 : 0];
    const MathVec3& p1 = points[i0];
    const MathVec3& p2 = points[i1];
    const MathVec3& p3 = points[i1 + 1 < m ? i1 + 1 : i1];
    const float s = u - (float)i0;
    // One cubic for each axis. It gives q1 at s = 0 and q2 at s = 1, so the curve passes through
    // its points; the tangent is its derivative by s and is not of unit length.
    auto axis = [s](float q0, float q1, float q2, float q3, float* pos, float* tan) {
        const float a = (-q0 + 3 * q1 - 3 * q2 + q3) / 2;
        const float b = q0 - 2.5f * q1 + 2 * q2 - 0.5f * q3;
        const float c = (q2 - q0) / 2;
        *pos = ((a * s + b) * s + c) * s + q1;
        *tan = (3 * a * s + 2 * b) * s + c;
    };
    axis(p0.x, p1.x, p2.x, p3.x, &position->x, &tangent->x);
    axis(p0.y, p1.y, p2.y, p3.y, &position->y, &tangent->y);
    axis(p0.z, p1.z, p2.z, p3.z, &position->z, &tangent->z);
}

float UiCardSelectParam(u32 i, u32 n, u32 visibleCards, float scroll) {
    const float places = (float)(visibleCards - 1);
    return 0.5f - 0.5f * (float)(n - 1) / places + (float)i / places + scroll;
}

float UiCardSelectScrollLimit(u32 n, u32 visibleCards) {
    const float v = (float)visibleCards;
    const float limit = (0.5f * (float)(n - 1) - (0.5f * v - 2)) / (v - 1);
    // For 10 cards and 5 places the limit is (4.5 - 0.5) / 4 = 1, which brings card 0 to 0.375.
    // The second test also covers n = 0, where n - 1 wraps to a huge number and the limit alone
    // would look valid.
    return limit >= 0 && n + 2 > visibleCards ? limit : -1;
}

i32 UiCardSelectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The cards are drawn in the control's place.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<const GetBaseParams*>(wparam)->styles |= FRAME_STYLE_MODEL_RENDER;
    // Messages outside the control's own range go to the shared instance procedure; an id inside
    // it without a case returns 0.
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId > UI_CARD_MSG_SET_CAPTION)
        return UiCtlInstanceProc<UiCardSelect>(hdr, wparam, lparam);
    UiCardSelect* c = UiCtlInstanceGet<UiCardSelect>(hdr);
    switch (hdr.msgId) {
        case UI_CARD_MSG_ADD: c->Add(Arg<UiCardAdd>(wparam)); return 1;
        case UI_CARD_MSG_CLEAR: c->Clear(); return 1;
        case UI_CARD_MSG_DISABLE: c->Disable((u32)wparam); return 1;
        case UI_CARD_MSG_ENABLE: c->Enable((u32)wparam); return 1;
        // Arg gives a const reference, so the cast is what lets the answer be written into the
        // sender's variable.
        case UI_CARD_MSG_GET_SELECTED: *const_cast<u32*>(&Arg<u32>(lparam)) = c->Selected(); return 1;
        case UI_CARD_MSG_IS_ON_SCREEN: *const_cast<u32*>(&Arg<u32>(lparam)) = c->OnScreen((u32)wparam); return 1;
        case UI_CARD_MSG_REPLAY: c->Replay(); return 1;
        case UI_CARD_MSG_SELECT: c->SelectSilently((u32)wparam); return 1;
        case UI_CARD_MSG_SET_PICTURE: c->SetPicture(Arg<UiCardPicture>(wparam)); return 1;
        case UI_CARD_MSG_SET_CAPTION: c->SetCaption(Arg<UiCardCaption>(wparam)); return 1;
        default: return 0;
    }
}
