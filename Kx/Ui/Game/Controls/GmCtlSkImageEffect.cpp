/*
 * Draws and runs the small overlay frames laid over a skill's icon. Each kind pairs a window
 * procedure with an instance class: the procedure answers the kind's own messages and hands the
 * rest to UiCtlInstanceProc, which works the class's create, update, timer, layout and paint
 * overrides. Messages change the instance's state, and painting or a child bar then shows it.
 * Image lists belong to the class rather than to a frame: they are made on the class register
 * message and closed on unregister, so the procedures that use art look at every message for those
 * two first.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkImageEffect.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/GmClock.h"

namespace {

// Used as a bit number: paint messages carry a mask of layers, and each OnPainted tests 1u <<
// LAYER before it adds anything.
constexpr u32 LAYER = 0;
constexpr u32 CHILD_STYLE = 0x100;
constexpr float KEY_SIZE = 24;
constexpr float LAPSE_BLINKS = 4;  // seconds before the end the fill starts to blink

// An image list of the class, from an art file.
struct ArtList {
    // Handed unchanged to FrameImageListCreate, together with the image size, art size and count
    // from the file entry.
    u32 format, op, arg;
    GmCtlSkArtFile file;
};
constexpr ArtList ADRENALINE_ART{15, 13, 394, GM_CTL_SK_ART_ADRENALINE};
constexpr ArtList KEY_ART{17, 7, 10, GM_CTL_SK_ART_KEYS};
constexpr ArtList PENDING_ART{21, 14, 0x100180, GM_CTL_SK_ART_PENDING};

// The caller owns the returned list and must close it; ClassList does so when the class ends.
HFrameImageList CreateList(const ArtList& a) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(a.file.fileId, path);
    return FrameImageListCreate(a.format, a.op, a.arg, a.file.image, a.file.art, path, a.file.count);
}

// The class's image list, made at class start and closed at class end.
void ClassList(u32 msgId, HFrameImageList* list, const ArtList& art) {
    // Called with every message a procedure gets, but acts on just these two. The slot must be
    // empty on register, or the list already in it would be lost without being closed.
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERTMSG(!*list, "!sm_imageList");
        *list = CreateList(art);
    } else if (msgId == FRAME_MSG_CLASS_UNREGISTER) {
        // Clearing the slot after the close lets the class be registered again and makes the null
        // tests in the paint code hold.
        ASSERTMSG(*list, "sm_imageList");
        HandleClose(*list);
        *list = nullptr;
    }
}

// The plain marks' lists (the disabled and active marks each have a list of the same art) and
// the image each shows.
struct MarkArt {
    ArtList art;
    u32 image;
};
// Indexed by GmCtlSkMark, so the rows must stay in the order of that enum. Disabled (row 0) and
// active (row 3) use the same art file but show images 3 and 1.
constexpr MarkArt MARK_ART[GM_CTL_SK_MARKS] = {
    {{0, 7, 410, GM_CTL_SK_ART_MARKS}, 3},          {{2, 7, 384, GM_CTL_SK_ART_EXTRA}, 0},
    {{21, 14, 0x100180, GM_CTL_SK_ART_HIGHLIGHT}, 0}, {{0, 7, 410, GM_CTL_SK_ART_MARKS}, 1},
    {{21, 14, 0x100180, GM_CTL_SK_ART_READY}, 0},     {{2, 7, 410, GM_CTL_SK_ART_DROP_TARGET}, 0},
};
// The requirement marks' lists: provided link, required link, weapon type, failure.
constexpr ArtList REQUIREMENT_ART[4] = {
    {0, 7, 410, GM_CTL_SK_ART_LINK_PROVIDED},
    {0, 7, 410, GM_CTL_SK_ART_LINK_REQUIRED},
    {19, 7, 410, GM_CTL_SK_ART_WEAPONS},
    {0, 7, 410, GM_CTL_SK_ART_FAILED},
};
// Turns a link value into its image in the art, whose order differs: link 0 shows image 3, link 1
// shows image 0. The value for none (6) lies outside the table and must be ruled out before
// indexing.
constexpr u32 PROVIDED_IMAGE[6] = {3, 0, 1, 2, 4, 5};
constexpr u32 REQUIRED_IMAGE[5] = {3, 0, 1, 2, 4};
// One entry for each weapon type 0 to 8; type 9 means none and must not be used as an index.
constexpr u32 WEAPON_IMAGE[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};

// Runs parallel to MARK_ART: the same mark value picks the list here and the image number there.
HFrameImageList s_markLists[GM_CTL_SK_MARKS] = {};
HFrameImageList s_requirementLists[4] = {};
HFrameImageList s_adrenalineList = nullptr;
HFrameImageList s_keyList = nullptr;
HFrameImageList s_pendingList = nullptr;

// Steps an animation of 16 images at 16 images a second; true when the image changed.
bool Animate(u32* image, float* time, float seconds) {
    *time += seconds;
    // At most one image is stepped per call, and the time left over is dropped: an update of 0.2 s
    // moves one image on, not three. After image 15 the mask brings the count back to 0.
    if (!(*time >= GM_CTL_SK_ANIMATION_STEP))
        return false;
    *image = (*image + 1) & 15;
    *time = 0;
    return true;
}

// A random start, so that images shown together do not move in step.
void AnimationStart(u32* image, float* time) {
    *image = RandomU32() & 15;
    *time = RandomFloatRange(0, GM_CTL_SK_ANIMATION_STEP);
}

// The seconds of an update, none when they are not a positive number.
float Step(const float seconds[2]) {
    // Without this a single bad value, such as a NaN, would stay in the running sums of the timers
    // for good.
    return std::isfinite(seconds[0]) && seconds[0] > 0 ? seconds[0] : 0.0f;
}

// The message carries the address of a float, not the float itself, so a null address is asserted
// against. The value is read during the call, so the sender may pass a local variable.
float SecondsOf(uintptr_t wparam, const char* what) {
    ASSERTMSG(wparam, what);
    return *reinterpret_cast<const float*>(wparam);
}

// The pair stays the sender's memory. The pointer is good for the length of the message, so the
// setters read both values at once and do not keep it.
const float* PairOf(uintptr_t wparam, const char* what) {
    ASSERTMSG(wparam, what);
    return reinterpret_cast<const float*>(wparam);
}

// ---- Adrenaline fill ---------------------------------------------------------------------------

class CGmCtlSkAdrenaline final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The update broadcast is taken for the whole life of the frame, since the image keeps
        // moving whatever the fill or the timer.
        AnimationStart(&m_image, &m_time);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnUpdate(const float seconds[2]) override {
        const float dt = Step(seconds);
        bool changed = Animate(&m_image, &m_time, dt);
        // With the starting value of infinity the subtraction changes nothing and neither branch
        // below is met, so a frame that was never given a time does not blink or lapse.
        if (m_lapseTimer > 0) {
            m_lapseTimer -= dt;
            // The end is tested before the blink, so the last state is hidden whichever phase the
            // blink was in. The timer is now zero or less, which keeps this block shut until
            // SetTimer is called again.
            if (m_lapseTimer <= 0) {
                m_lapsed = true;
                changed = true;
            } else if (m_lapseTimer <= m_nextToggle) {
                m_lapsed = !m_lapsed;
                // The gap to the next toggle is an eighth of the time left, held between 1/16 s
                // and 1/3 s. At 4 s left, 0.5 is cut to 1/3, so the next toggle is at about 3.67;
                // at 2 s the gap is 0.25 and the next is at 1.75; from 0.5 s down it stays at
                // 1/16.
                m_nextToggle = std::max(0.0f, m_lapseTimer - std::min(1.0f / 3, std::max(0.0625f, m_lapseTimer * 0.125f)));
                changed = true;
            }
        }
        if (changed)
            FrameInvalidateLayers(m_frameId, 1u << LAYER);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << LAYER)) || !s_adrenalineList)
            return;
        FrameVec2 size, pos;
        // Gives the material along with the image's place and size in its texture. The handle is
        // this method's to close, which it does at the end, after both parts have been added.
        HGrMaterial material = FrameImageListGetImage(s_adrenalineList, m_image, &size, &pos);
        if (!material)
            return;
        const FrameRect& r = painted.rect;
        // Splits the rectangle at the fill: 56 high from 0 with a fill of 0.25 gives d = 14. While
        // lapsed d falls on y0, so the second part is skipped and the empty look covers the whole
        // rectangle.
        const float d = r.y0 + (m_lapsed ? 0.0f : (r.y1 - r.y0) * m_fill);
        // Above the fill the image's first row stretched (its empty look), the fill below.
        if (d < r.y1)
            FrameAddMaterial(m_frameId, {r.x0, d, r.x1, r.y1}, material, pos, {size.x, 0}, LAYER, nullptr);
        // The texture height is scaled by the same fill as the rectangle, so the art is uncovered
        // as the fill grows instead of being squeezed into it.
        if (d > r.y0)
            FrameAddMaterial(m_frameId, {r.x0, r.y0, r.x1, d}, material, pos, {size.x, m_fill * size.y}, LAYER,
                             nullptr);
        HandleClose(material);
    }
    void SetFill(float fill) {
        // Written as a negated comparison so that a NaN becomes 0 as well as zero and negative
        // values.
        fill = !(fill > 0) ? 0.0f : fill > 1 ? 1.0f : fill;
        if (fill == m_fill)
            return;
        m_fill = fill;
        FrameInvalidateLayers(m_frameId, 1u << LAYER);
    }
    void SetTimer(float seconds) {
        // Zero, a negative number or a NaN gives 0, which leaves the fill showing with no
        // countdown running.
        m_lapseTimer = seconds > 0 ? seconds : 0.0f;
        // A time over 4 s waits until 4 s are left for its first toggle; a shorter one, such as
        // 2.5 s, toggles at the next update that has time in it. No repaint is asked for here: the
        // next animation step brings one.
        m_nextToggle = std::min(LAPSE_BLINKS, m_lapseTimer);
        m_lapsed = false;
    }

    // Starts full, so a new frame shows a whole fill until the first SetFill below 1.
    float m_fill = 1;
    u32 m_image = 0;
    float m_time = 0;
    float m_lapseTimer = INFINITY;
    float m_nextToggle = 0;
    // Hides the fill, both in the off phase of a blink and after the time has run out.
    bool m_lapsed = false;
};

// ---- Countdown bar -------------------------------------------------------------------------------

constexpr u32 COUNTDOWN_BAR = 0;
constexpr float COUNTDOWN_WIDTH = 0.85f, COUNTDOWN_LIFT = 0.04f;

// Draws nothing itself: it places a progress bar child and turns a recharge time into the bar's
// value and rate, after which the bar runs down without further messages.
class CGmCtlSkCountdown final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        m_bar = FrameCreate(m_frameId, CHILD_STYLE, COUNTDOWN_BAR, UiCtlProgressRectProc, 0, nullptr);
        // The large maximum gives the whole-number value fine steps, each 1/10000 of the total
        // time.
        FrameSendMessage(m_bar, CTL_PROGRESS_MSG_SET_MAX, GM_CTL_SK_COUNTDOWN_MAX, 0);
        FrameSendMessage(m_bar, CTL_PROGRESS_MSG_SET_CURRENT, 0, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float p = FrameGetPixelSize();
        const FrameVec2 measured = FrameMeasure(m_bar, {0, 0});
        // Centres the bar: in a client 56 wide it is 47.6 wide and starts at 4.2. The offset in
        // height is rounded down to a whole pixel, so 2.24 becomes 2 with a pixel size of 1. The
        // height is the bar's own measured one.
        FrameSetRect(m_bar, {w * 0.5f - w * COUNTDOWN_WIDTH * 0.5f, std::floor(h * COUNTDOWN_LIFT / p) * p},
                     {w * COUNTDOWN_WIDTH, measured.y});
    }
    // The bar runs down from the part remaining at a rate of its maximum over the total; a
    // recharge without end stays full, one without time empty.
    void SetTime(const float time[2]) {
        const float remaining = time[0], total = time[1];
        u32 old = 0, max = 0;
        // The bar's value moves by itself through its rate, so the value of the moment has to be
        // asked for; a stored copy would be out of date.
        FrameSendMessage(m_bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, reinterpret_cast<uintptr_t>(&old));
        FrameSendMessage(m_bar, CTL_PROGRESS_MSG_GET_MAX, 0, reinterpret_cast<uintptr_t>(&max));
        u32 value = 0;
        float rate = 0;
        // Must come before the division, which has no use for an infinite time. The rate stays 0
        // here, and also for a total that is zero, negative or not finite, where the value stays 0
        // too.
        if (remaining == INFINITY) {
            value = max;
        } else if (total > 0 && std::isfinite(total)) {
            // Server times past the total, or below zero, are held to the bar's ends.
            const double share = std::clamp((double)remaining / (double)total, 0.0, 1.0);
            // With {5, 20} the share is 0.25, the value 2500 and the rate -500 a second, so the
            // bar is empty after exactly the 5 s remaining.
            value = (u32)std::floor((double)max * share);
            rate = -(float)max / total;
        }
        // Flashes when the bar jumps up, as for a new or lengthened recharge, and not when an
        // update lowers it or leaves it alone. The old value must therefore be read before the new
        // one is set.
        if (value > old)
            FrameSendMessage(m_bar, UI_CTL_PROGRESS_RECT_MSG_FLASH, 0, 0);
        FrameSendMessage(m_bar, CTL_PROGRESS_MSG_SET_CURRENT, value, 0);
        CtlProgressSetRate(m_bar, rate);
    }

    FrameId m_bar = 0;
};

// ---- Key label -----------------------------------------------------------------------------------

class CGmCtlSkKey final : public UiCtlInstanceBase {
public:
    void OnMeasure(FrameMsgMeasure& measure) override {
        // Asks for a square of 24 and takes less where the space offered is smaller, each side on
        // its own.
        measure.answer[0] = std::min(measure.maxWidth, KEY_SIZE);
        measure.answer[1] = std::min(measure.maxHeight, KEY_SIZE);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // The image is looked up at paint time, so a code without a label needs no special state:
        // it just paints nothing.
        const u32 image = GmCtlSkKeyImage(m_key);
        if ((painted.layerMask & (1u << LAYER)) && image != GM_CTL_SK_KEY_NONE && s_keyList)
            FrameAddImage(m_frameId, painted.rect, s_keyList, image, LAYER, nullptr);
    }
    void SetKey(u32 key) {
        // GM_CTL_SK_KEYS itself is allowed, as the way to clear the label.
        ASSERTMSG(key <= GM_CTL_SK_KEYS, "key <= KEYS");
        if (key == m_key)
            return;
        m_key = key;
        FrameInvalidateContent(m_frameId);
    }

    u32 m_key = GM_CTL_SK_KEYS;
};

// ---- Pending-use animation -----------------------------------------------------------------------

class CGmCtlSkPending final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The random start is drawn for each frame, so several pending skills in one bar do not
        // pulse together.
        AnimationStart(&m_image, &m_time);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnUpdate(const float seconds[2]) override {
        if (Animate(&m_image, &m_time, Step(seconds)))
            FrameInvalidateLayers(m_frameId, 1u << LAYER);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & (1u << LAYER)) && s_pendingList)
            FrameAddImage(m_frameId, painted.rect, s_pendingList, m_image, LAYER, nullptr);
    }

    u32 m_image = 0;
    float m_time = 0;
};

// ---- Recharge sweep ------------------------------------------------------------------------------

class CGmCtlSkSweep final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The clock is built over the unit square and scaled to the frame when painted, so a
        // change of size needs no new geometry. Updates are not asked for until SetTime gives the
        // clock something to run.
        m_clock = GmClockCreate(0);
        m_model = GmClockSetRect(m_clock, {0, 0, 1, 1});
    }
    void OnDestroy() override {
        if (m_model)
            HandleClose(m_model);
        // The model handle and the clock are held separately, so both have to be released.
        GmClockDestroy(m_clock);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << LAYER)) || !m_model)
            return;
        FrameAddModels(m_frameId, 1, &m_model, LAYER);
        // From identity, as the icon quad: the scene drawn before the interface leaves its last
        // object's matrix current, which would carry the clock out of the interface's view.
        GrTransformPush(GR_TRANSFORM_WORLD);
        // The scale turns the unit square into the frame's painted width and height.
        // GrModelSetTransform has to come before the pop, while this matrix is still the current
        // one; the pop then gives back the matrix that was there before.
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{painted.width, painted.height, 1}, GrVec3{0, 0, 0});
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    void OnUpdate(const float seconds[2]) override {
        if (GmClockAdvance(m_clock, Step(seconds)))
            return;
        // Unregister first, then notify. If the parent answers the notice with a new time, SetTime
        // registers again, and that must not be undone on return.
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        FrameNotifyParent(m_frameId, GM_CTL_SK_SWEEP_NOTIFY_DONE, 0, 0);
    }
    // Elapsed = total - remaining, never below 0 (0 for a recharge without end). A total that
    // is not a number (server data) is no time at all.
    void SetTime(const float time[2]) {
        const float total = time[1] >= 0 ? time[1] : 0.0f;
        // With {5, 20} the clock starts at 15 of 20. A remaining time of -2 gives 22, which the
        // min below holds to 20; one at or over the total, or a NaN, gives 0.
        const float elapsed = total > time[0] ? total - time[0] : 0.0f;
        GmClockSetTime(m_clock, std::min(elapsed, total), total);
        // The broadcast was dropped when the last time ran out, so each new time has to ask for it
        // again.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }

    GmClock* m_clock = nullptr;
    HGrModel m_model = nullptr;
};

// ---- Plain marks -----------------------------------------------------------------------------------

class CGmCtlSkMarkFrame final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The mark indexes both MARK_ART and s_markLists at every paint, so it is checked once
        // here, where it enters.
        ASSERTMSG(createParam < GM_CTL_SK_MARKS, "mark < GM_CTL_SK_MARKS");
        m_mark = (u32)createParam;
        if (m_mark == GM_CTL_SK_MARK_HIGHLIGHT)
            FrameInvalidateContent(m_frameId);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & (1u << LAYER)) && s_markLists[m_mark])
            FrameAddImage(m_frameId, painted.rect, s_markLists[m_mark], MARK_ART[m_mark].image, LAYER, nullptr);
    }

    u32 m_mark = 0;
};

// ---- Unavailable veil and waiting mark ------------------------------------------------------------

// The veil's one image is cut from a texture into a blank list of the class.
constexpr u32 UNAVAILABLE_TEXTURE_FLAGS = 16, UNAVAILABLE_COLOR = 0x80FFFFFF;
HFrameImageList s_unavailableList = nullptr;

// Does the work of ClassList for a list that is filled from a texture instead of being opened from
// an art file.
void UnavailableClass(u32 msgId) {
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERTMSG(!s_unavailableList, "!sm_imageList");
        s_unavailableList = FrameImageListCreateBlank(15, 7, 410, GM_CTL_SK_ART_UNAVAILABLE.image);
        // Painting asks for image 0 by number, so this has to remain the first image taken from
        // the list.
        const u32 image = FrameImageListAllocImage(s_unavailableList);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(GM_CTL_SK_ART_UNAVAILABLE.fileId, path);
        // If the texture cannot be loaded the list still exists, with its image unset, so the
        // unregister branch finds what it expects.
        if (HGrTexture texture = GrTextureCreateFromFile(path, UNAVAILABLE_TEXTURE_FLAGS)) {
            FrameImageListSetImage(s_unavailableList, image, texture, {0, 0}, 0, 0);
            HandleClose(texture);
        }
    } else if (msgId == FRAME_MSG_CLASS_UNREGISTER) {
        ASSERTMSG(s_unavailableList, "sm_imageList");
        HandleClose(s_unavailableList);
        s_unavailableList = nullptr;
    }
}

class CGmCtlSkUnavailable final : public UiCtlInstanceBase {
public:
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << LAYER)) || !s_unavailableList)
            return;
        HGrModel model = nullptr;
        // Asks for the model that was added so its colour can be set; the other marks pass null
        // here because they are drawn as they are.
        FrameAddImage(m_frameId, painted.rect, s_unavailableList, 0, LAYER, &model);
        if (model) {
            // The alpha 0x80 is 128 of 255, about half, and white leaves the image's own colours
            // as they are.
            GrModelSetColor(model, UNAVAILABLE_COLOR);
            HandleClose(model);
        }
    }
};

constexpr ArtList WAITING_ART{19, 7, 410, GM_CTL_SK_ART_WAITING};
constexpr u32 WAITING_TIMER = 0;
HFrameImageList s_waitingList = nullptr;

// Covers an icon until its file arrives: a timer looks for the file, and the fade ends the wait.
// The frame does not load the icon or tell its parent.
class CGmCtlSkWaiting final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t fileId) override {
        ASSERTMSG(fileId, "m_pendingFileId");
        m_fileId = (u32)fileId;
        // The first look comes one poll interval after creation, not at once.
        FrameSetTimer(m_frameId, WAITING_TIMER, GM_CTL_SK_WAITING_POLL);
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != WAITING_TIMER)
            return;
        // The timer is set again only when the file is still missing, so the polling ends by
        // itself once the fade has begun.
        if (FileExistsInArchive(nullptr, m_fileId, 0))
            FrameFadeOpacity(m_frameId, 1, 0, GM_CTL_SK_WAITING_FADE, 1);
        else
            FrameSetTimer(m_frameId, WAITING_TIMER, GM_CTL_SK_WAITING_POLL);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & (1u << LAYER)) && s_waitingList)
            FrameAddImage(m_frameId, painted.rect, s_waitingList, 0, LAYER, nullptr);
    }

    u32 m_fileId = 0;
};

// ---- Requirement marks ---------------------------------------------------------------------------

constexpr u32 MARK_LAYER = 5;

// Paints on two layers: the failure mark over the whole rectangle on the common layer, the link
// and weapon marks on MARK_LAYER. A paint message may ask for either one, so each is tested on its
// own.
class CGmCtlSkRequirements final : public UiCtlInstanceBase {
public:
    void OnPainted(const FramePaintedMsg& painted) override {
        const FrameRect& r = painted.rect;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        const GmCtlSkRequirements& q = m_shown;
        if ((painted.layerMask & (1u << LAYER)) && q.failed && s_requirementLists[3])
            FrameAddImage(m_frameId, r, s_requirementLists[3], 0, LAYER, nullptr);
        if (!(painted.layerMask & (1u << MARK_LAYER)))
            return;
        if (q.providedLink != GM_CTL_SK_LINK_NONE && s_requirementLists[0]) {
            ASSERTMSG(q.providedLink < 6, "No valid case for switch variable 'providedLink'");
            // Four sevenths of each side, set against the x1, y1 corner: in a 56 x 56 rectangle at
            // the origin it covers 24 to 56 both ways, which is 32 x 32.
            FrameAddImage(m_frameId, {r.x1 - 4 * w / 7, r.y1 - 4 * h / 7, r.x1, r.y1}, s_requirementLists[0],
                          PROVIDED_IMAGE[q.providedLink], MARK_LAYER, nullptr);
        }
        // A required weapon takes the place of the required link, as both are drawn from the same
        // corner; with both set, the link is not shown.
        if (q.requiredWeaponType != GM_CTL_SK_WEAPON_NONE) {
            if (s_requirementLists[2])
                FrameAddImage(m_frameId, {0, r.y1 - 8 * h / 7, 0.375f * w, r.y1}, s_requirementLists[2],
                              WEAPON_IMAGE[q.requiredWeaponType], MARK_LAYER, nullptr);
        } else if (q.requiredLink != GM_CTL_SK_LINK_NONE && s_requirementLists[1]) {
            // One value fewer than for the provided link: REQUIRED_IMAGE has five entries, so link
            // 5 is valid above but not here.
            ASSERTMSG(q.requiredLink < 5, "No valid case for switch variable 'requiredLink'");
            FrameAddImage(m_frameId, {0, r.y1 - 4 * h / 7, 4 * w / 7, r.y1}, s_requirementLists[1],
                          REQUIRED_IMAGE[q.requiredLink], MARK_LAYER, nullptr);
        }
    }
    bool Set(const GmCtlSkRequirements& q) {
        // Checked on entry because painting uses any value other than none as an index into
        // WEAPON_IMAGE.
        ASSERTMSG(q.requiredWeaponType <= GM_CTL_SK_WEAPON_NONE,
                  "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
        // An equal set costs no repaint, so the parent can send its requirements as often as it
        // likes. The result tells it whether anything changed.
        if (q.providedLink == m_shown.providedLink && q.requiredLink == m_shown.requiredLink &&
            q.requiredWeaponType == m_shown.requiredWeaponType && q.failed == m_shown.failed)
            return false;
        m_shown = q;
        FrameInvalidateContent(m_frameId);
        return true;
    }

    // Before the first Set the frame shows no link or weapon but does show the failure mark, and
    // GET_FAILED answers 1. A first Set with failed at 0 therefore counts as a change.
    GmCtlSkRequirements m_shown{GM_CTL_SK_LINK_NONE, GM_CTL_SK_LINK_NONE, GM_CTL_SK_WEAPON_NONE, 1};
};

}  // namespace

u32 GmCtlSkKeyImage(u32 key) {
    // Two ranges of codes share the images 0 to 8: 52 and 99 both give 3. The lower bound in each
    // test also keeps the unsigned subtraction from wrapping.
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key == 48 || key == 95)
        return 9;
    // Follows on after the ten images above: 32 gives 10, 40 gives 18 and 43 gives 21.
    if (key >= 32 && key <= 43)
        return key - 32 + 10;
    return GM_CTL_SK_KEY_NONE;
}

i32 GmCtlSkAdrenalineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The class messages are not used up here: they fall through to the default branch, so the
    // instance code sees them too.
    ClassList(hdr.msgId, &s_adrenalineList, ADRENALINE_ART);
    switch (hdr.msgId) {
        case GM_CTL_SK_ADRENALINE_MSG_SET_FILL:
            UiCtlInstanceGet<CGmCtlSkAdrenaline>(hdr)->SetFill(SecondsOf(wparam, "fill"));
            return 0;
        case GM_CTL_SK_ADRENALINE_MSG_SET_TIMER:
            UiCtlInstanceGet<CGmCtlSkAdrenaline>(hdr)->SetTimer(SecondsOf(wparam, "seconds"));
            return 0;
        default: return UiCtlInstanceProc<CGmCtlSkAdrenaline>(hdr, wparam, lparam);
    }
}

i32 GmCtlSkCountdownProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_CTL_SK_COUNTDOWN_MSG_SET_COLOR:
            // The colour goes straight on to the bar child and is not kept here.
            FrameSendMessage(UiCtlInstanceGet<CGmCtlSkCountdown>(hdr)->m_bar, UI_CTL_PROGRESS_RECT_MSG_SET_COLOR, wparam,
                             0);
            return 0;
        case GM_CTL_SK_COUNTDOWN_MSG_SET_TIME:
            UiCtlInstanceGet<CGmCtlSkCountdown>(hdr)->SetTime(PairOf(wparam, "value"));
            return 0;
        default: return UiCtlInstanceProc<CGmCtlSkCountdown>(hdr, wparam, lparam);
    }
}

i32 GmCtlSkKeyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    ClassList(hdr.msgId, &s_keyList, KEY_ART);
    if (hdr.msgId == GM_CTL_SK_KEY_MSG_SET_KEY) {
        UiCtlInstanceGet<CGmCtlSkKey>(hdr)->SetKey((u32)wparam);
        return 0;
    }
    return UiCtlInstanceProc<CGmCtlSkKey>(hdr, wparam, lparam);
}

i32 GmCtlSkPendingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    ClassList(hdr.msgId, &s_pendingList, PENDING_ART);
    return UiCtlInstanceProc<CGmCtlSkPending>(hdr, wparam, lparam);
}

i32 GmCtlSkSweepProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GM_CTL_SK_SWEEP_MSG_SET_TIME) {
        UiCtlInstanceGet<CGmCtlSkSweep>(hdr)->SetTime(PairOf(wparam, "value"));
        return 0;
    }
    return UiCtlInstanceProc<CGmCtlSkSweep>(hdr, wparam, lparam);
}

i32 GmCtlSkUnavailableProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    UnavailableClass(hdr.msgId);
    return UiCtlInstanceProc<CGmCtlSkUnavailable>(hdr, wparam, lparam);
}

i32 GmCtlSkWaitingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    ClassList(hdr.msgId, &s_waitingList, WAITING_ART);
    return UiCtlInstanceProc<CGmCtlSkWaiting>(hdr, wparam, lparam);
}

i32 GmCtlSkMarkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // All six lists live and die with this one class, whichever marks are in use. The disabled and
    // active marks hold a list each although the art is the same, so every slot can be closed
    // without regard to another.
    for (u32 mark = 0; mark < GM_CTL_SK_MARKS; ++mark)
        ClassList(hdr.msgId, &s_markLists[mark], MARK_ART[mark].art);
    return UiCtlInstanceProc<CGmCtlSkMarkFrame>(hdr, wparam, lparam);
}

i32 GmCtlSkRequirementsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    for (u32 i = 0; i < 4; ++i)
        ClassList(hdr.msgId, &s_requirementLists[i], REQUIREMENT_ART[i]);
    switch (hdr.msgId) {
        // Answers from the last values set; nothing is worked out again, so the answer is only as
        // fresh as the last SET message.
        case GM_CTL_SK_REQUIREMENTS_MSG_GET_FAILED:
            ASSERTMSG(wparam, "failed");
            *reinterpret_cast<u32*>(wparam) = UiCtlInstanceGet<CGmCtlSkRequirements>(hdr)->m_shown.failed;
            return 0;
        case GM_CTL_SK_REQUIREMENTS_MSG_SET: {
            ASSERTMSG(wparam, "msg");
            const bool changed =
                UiCtlInstanceGet<CGmCtlSkRequirements>(hdr)->Set(*reinterpret_cast<const GmCtlSkRequirements*>(wparam));
            // The set has already been done by now, so a sender that passes 0 loses just the
            // answer.
            if (lparam)
                *reinterpret_cast<u32*>(lparam) = changed;
            return 0;
        }
        default: return UiCtlInstanceProc<CGmCtlSkRequirements>(hdr, wparam, lparam);
    }
}
