// The mission status: a small stack of status lines in the HUD (the content of its
// "MissionStatus" container): the match's score box, the party client's line (its leader, or a
// notice with a countdown and a button), the tournament's waiting line with up to three buttons,
// and the mission clock. Each line is a text, a clock that counts down, up or follows the
// mission client, and its buttons.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// ---- A status line ----

constexpr u32 BUTTON_STYLE = 0x20300, CLOCK_STYLE = 0x80300, TEXT_STYLE = 0x4300, LINE_STYLE = 0x300;
// Both are sent to the text and clock children by MakeText; the buttons don't get them.
constexpr u32 FONT_STYLE = 8, FONT_FLAGS = 8;
constexpr u32 CHILD_CLOCK = 3, CHILD_TEXT = 4;
constexpr TextId BUTTON_TEXTS[3] = {1210, 24, 63139};
constexpr u32 BUTTON_FLAGS[3] = {GM_STATUS_LINE_BUTTON0, GM_STATUS_LINE_BUTTON1, GM_STATUS_LINE_BUTTON2};
// Sent to the tip box as its colour word when a record asks for both the box and the tint;
// otherwise the word is 0.
constexpr u32 TIP_TINT = 0x40FF0000;
// The clock is advanced four times per shown second, so the displayed number changes at most a
// quarter second late.
constexpr f32 TICK = 0.25f, LAST_SECONDS = 30, FLASH_PERIOD = 0.5f;
constexpr f32 TEXT_MAX_WIDTH = 300, GAP = 4, BUTTON_WIDTH = 100;
constexpr FrameRect PLAIN_BORDER{7, 9, 7, 9};  // left, bottom, right, top
constexpr u32 NOTIFY_PRESSED = 6;

// One line, driven by records through Set. Its children are found by id instead of being held in
// fields: 0 to 2 are buttons, 3 the clock, 4 the text. An id that has no child simply isn't there,
// so each user checks before touching it.
class CGmStatusLine final : public UiCtlInstanceBase {
public:
    // Brings the line to the state of a new record and may be called repeatedly on one frame.
    // Clock and text children are reused when present and destroyed when the record has none; the
    // buttons are always rebuilt.
    void Set(const GmStatusLineMsg& msg) {
        m_flags = msg.flags;
        m_value = msg.value;
        m_timer = msg.timerType;
        // A clock the record cannot run (a type past the four, seconds without a type, a
        // countdown from nothing) is left out rather than trusted.
        if (m_timer > GM_STATUS_TIMER_GAME || (m_timer == GM_STATUS_TIMER_NONE && msg.clockSeconds) ||
            (m_timer == GM_STATUS_TIMER_DOWN && !msg.clockSeconds)) {
            LOG_AT(2, "Mission status: a line with timer type %u and %u s shows no clock", m_timer, msg.clockSeconds);
            m_timer = GM_STATUS_TIMER_NONE;
        }
        const bool tip = m_flags & GM_STATUS_LINE_TIP_BOX;
        // The tip class is added once and stays for the life of the frame. A later record without
        // the box only resets the colour word to 0, and OnClientBorder keeps leaving the border
        // alone.
        if (tip && !m_tip) {
            FrameAddClass(m_frameId, UiCtlTipProc, 0);
            m_tip = true;
        }
        if (m_tip) {
            const u32 word = tip && (m_flags & GM_STATUS_LINE_TINT) ? TIP_TINT : 0;
            FrameSendMessage(m_frameId, UI_CTL_TIP_MSG_SET_WORD, word, 0);
        }
        FrameInvalidateLayout(m_frameId);
        // The timer of the previous record must not run on into this one. Tick arms it again
        // below, but only for a line with a clock.
        FrameKillTimer(m_frameId, 0);
        if (m_timer != GM_STATUS_TIMER_NONE) {
            // A countdown starts from the record's seconds and an upward clock from 0. For the
            // game clock the 0 is a placeholder that Tick overwrites at once from the mission
            // client.
            m_seconds = m_timer == GM_STATUS_TIMER_DOWN ? msg.clockSeconds : 0;
            if (!Child(CHILD_CLOCK))
                MakeText(CHILD_CLOCK, CLOCK_STYLE);
            // Forced, because m_shown may already equal the new number: an upward clock on a fresh
            // line starts at 0 while m_shown is 0 too, and its text would otherwise stay blank for
            // the first half second.
            Tick(0, true);
        } else if (const FrameId clock = Child(CHILD_CLOCK)) {
            FrameDestroy(clock);
        }
        // A null and an empty text mean the same: no text child, so Row leaves no space for it.
        if (msg.codedText && msg.codedText[0]) {
            if (!Child(CHILD_TEXT))
                MakeText(CHILD_TEXT, TEXT_STYLE);
            CtlTextSetText(Child(CHILD_TEXT), msg.codedText);
        } else if (const FrameId text = Child(CHILD_TEXT)) {
            FrameDestroy(text);
        }
        // Comes after Tick, which may have switched the flash flag for a countdown that is already
        // in its last seconds.
        Buttons();
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        // A timer message with a zero, negative or non-finite elapsed time counts as one regular
        // tick of 0.25 s, so a bad value can't reach m_seconds.
        if (timer.timerId == 0)
            Tick(std::isfinite(timer.elapsed) && timer.elapsed > 0 ? timer.elapsed : TICK, false);
    }
    void OnNotify(const NotifyParams& n) override {
        // Children 3 and 4, the clock and the text, also sit under this frame; only the three
        // buttons are answered.
        if (n.notifyId != NOTIFY_PRESSED || n.childId > 2)
            return;
        // Buttons 0 and 2 hand back the record's value in their broadcasts, so the receiver can
        // tell what the line was about. Button 1 carries no value and calls the party client
        // directly.
        switch (n.childId) {
            case 0: FrameBroadcastWords(UI_MSG_STATUS_LINE_ACCEPT, {m_value}); break;
            case 1:
                // Disabled before the request goes out, so it can't be pressed twice. Nothing
                // enables this button again; it becomes usable when Buttons replaces it with a new
                // one.
                FrameEnable(n.childFrameId, false);
                GmProcs().partySendA2();
                break;
            default: FrameBroadcastWords(UI_MSG_STATUS_LINE_CHOICE, {m_value}); break;
        }
    }
    void OnClientBorder(float border[4]) override {
        // With the tip class added, the border passed in is left unchanged; the plain border
        // applies only to a line that never had the box.
        if (m_tip)
            return;
        border[0] = PLAIN_BORDER.x0;
        border[1] = PLAIN_BORDER.y0;
        border[2] = PLAIN_BORDER.x1;
        border[3] = PLAIN_BORDER.y1;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        f32 x = 0;
        for (const FrameId c : Row()) {
            // Every part is centred vertically: in a client height of 40, a part 20 high is set at
            // y = 10. The same PartSize serves OnMeasure, so both agree on the widths.
            const FrameVec2 size = PartSize(c, layout.clientHeight);
            FrameSetRect(c, {x, (layout.clientHeight - size.y) / 2}, size);
            x += size.x + GAP;
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        f32 w = 0, h = 0;
        for (const FrameId c : Row()) {
            const FrameVec2 size = PartSize(c, measure.maxHeight);
            // The gap goes between parts, not after the last one: a text of 120, a clock of 40 and
            // one button give 120 + 4 + 40 + 4 + 100 = 268.
            w += (w ? GAP : 0) + size.x;
            h = std::max(h, size.y);
        }
        measure.answer[0] = w;
        measure.answer[1] = h;
    }
    // Does nothing on a line without button 2. The setting isn't stored, so a rebuilt button asks
    // for it again in Buttons.
    void EnableChoice(bool enabled) {
        if (const FrameId b = Child(2))
            FrameEnable(b, enabled);
    }
    f32 Seconds() const { return m_seconds; }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    void MakeText(u32 id, u32 style) {
        const FrameId text = FrameCreate(m_frameId, style, id, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, FONT_STYLE);
        CtlSendMsg75(text, FONT_FLAGS);
    }
    // The parts in a row: the text, the clock, then buttons 2, 0 and 1.
    std::vector<FrameId> Row() const {
        std::vector<FrameId> row;
        // This order is the order on screen, left to right, for both measuring and layout. Hidden
        // children are skipped and take neither width nor gap.
        for (u32 id : {CHILD_TEXT, CHILD_CLOCK, 2u, 0u, 1u})
            if (const FrameId c = Child(id); c && FrameIsShown(c))
                row.push_back(c);
        return row;
    }
    FrameVec2 PartSize(FrameId c, f32 height) const {
        const u32 id = FrameGetChildId(c);
        // Ids below 3 are the buttons: their width is fixed at 100 and only the height is
        // measured.
        if (id < 3)
            return {BUTTON_WIDTH, FrameMeasure(c, {BUTTON_WIDTH, height}).y};
        // The text is measured within 300 and its answer is capped there as well, while the clock
        // gets a practically unlimited width so that its digits are not squeezed.
        const FrameVec2 size = FrameMeasure(c, {id == CHILD_TEXT ? TEXT_MAX_WIDTH : 1e6f, height});
        return {id == CHILD_TEXT ? std::min(size.x, TEXT_MAX_WIDTH) : size.x, size.y};
    }
    // Destroys and recreates the buttons from m_flags. Any state set on an old button, such as
    // being disabled, is lost with it.
    void Buttons() {
        for (u32 id = 0; id < 3; ++id)
            if (const FrameId b = Child(id))
                FrameDestroy(b);
        for (u32 id : {2u, 0u, 1u}) {
            if (!(m_flags & BUTTON_FLAGS[id]))
                continue;
            const FrameId b =
                FrameCreate(m_frameId, BUTTON_STYLE, id, UiCtlBtnProc, (uintptr_t)TextEncodeId(BUTTON_TEXTS[id]), nullptr);
            // Only button 0 flashes. The period is passed by the address of a local, so it is
            // valid only during this send.
            if (id == 0 && (m_flags & GM_STATUS_LINE_FLASH)) {
                const f32 period = FLASH_PERIOD;
                FrameSendMessage(b, CTL_BTN_MSG_SET_FLASH, (uintptr_t)&period, 0);
            }
            if (id == 2) {
                // A receiver that holds the choice back answers non-zero.
                uintptr_t answer = 0;
                // The broadcast fills the answer before it returns. If nobody answers, it stays 0
                // and the button starts enabled.
                FrameBroadcast(UI_MSG_STATUS_LINE_CHOICE_QUERY, (uintptr_t)&answer, 0);
                FrameEnable(b, answer == 0);
            }
        }
        FrameInvalidateLayout(m_frameId);
    }
    // Advances the clock, rewrites its text when the shown second changes, and arms the next tick.
    // A forced call writes the text regardless. The clock child must exist before a call with a
    // running timer type, which Set ensures.
    void Tick(f32 elapsed, bool forced) {
        switch (m_timer) {
            // The countdown stops at 0 and keeps ticking there; the line itself is not removed
            // when it runs out.
            case GM_STATUS_TIMER_DOWN: m_seconds = std::max(m_seconds - elapsed, 0.0f); break;
            case GM_STATUS_TIMER_UP: m_seconds += elapsed; break;
            case GM_STATUS_TIMER_GAME: {
                u32 ms = 0;
                // The mission client's milliseconds replace m_seconds on each tick, so this clock
                // doesn't accumulate elapsed times and can't drift from it.
                GmProcs().missionGetClock(&ms);
                m_seconds = ms / 1000.0f;
                break;
            }
            // A line without a clock returns before the timer is armed, which ends the chain of
            // ticks.
            default: return;
        }
        // Rounded to the nearest second, halves upward: 30.5 shows 31 and 30.25 shows 30.
        const u32 rounded = (u32)std::lround(m_seconds);
        if (forced || rounded != m_shown) {
            m_shown = rounded;
            if (m_timer == GM_STATUS_TIMER_DOWN && (m_flags & GM_STATUS_LINE_BUTTON0)) {
                // The state follows the seconds shown.
                const bool last = rounded <= LAST_SECONDS;
                // Acts only when the flag and the seconds disagree, so the buttons are rebuilt
                // once at the crossing and not on every change of the number. Counting down from
                // 31, the ticks 30.75 and 30.5 still show 31; at 30.25 the line shows 30 and
                // button 0 starts to flash.
                if (last != bool(m_flags & GM_STATUS_LINE_FLASH)) {
                    m_flags ^= GM_STATUS_LINE_FLASH;
                    Buttons();
                }
            }
            CtlTextSetText(Child(CHILD_CLOCK), ConstTimeFormatHms(rounded));
            FrameInvalidateLayout(m_frameId);
        }
        // Armed anew by each tick, also when the shown number did not change.
        FrameSetTimer(m_frameId, 0, TICK);
    }

    // m_flags starts as the record's flags, but Tick changes the flash bit in it. m_shown is the
    // second last written to the clock's text.
    u32 m_flags = 0, m_value = 0, m_timer = GM_STATUS_TIMER_NONE, m_shown = 0;
    bool m_tip = false;
    f32 m_seconds = 0;
};

// ---- The status content ----

constexpr u32 CHILD_SCORE = 0;
constexpr TextId TEXT_LEADER = 59834, TEXT_UNKNOWN = 3;
// Two lines side by side each keep 5 from the middle, which makes the same distance of 10 as
// between stacked lines.
constexpr f32 LINE_GAP = 10, SIDE_GAP = 5;
constexpr u32 MAP_OUTPOST = 0, REGION_NO_LEAVE = 4;

// Holds the score box as child 0 and up to three kinds of line: 1 for the party, 2 for the
// tournament, 3 for the clock. Line is the one place that creates and removes them, and it keeps
// at most two shown at a time.
class CGmMissionStatus final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // Without a score box procedure there is no child 0; the sizes then count as 0 by 0 and
        // the lines are stacked.
        if (const FrameProc score = GmProcs().hudScoreBoxProc)
            FrameCreate(m_frameId, 0, CHILD_SCORE, score, 0, nullptr);
        for (u32 msg : {(u32)UI_MSG_CLOCK_STOPPED, (u32)UI_MSG_CLOCK_CHANGED, (u32)UI_MSG_PARTY_BATTLE_ENTERED,
                        (u32)UI_MSG_PARTY_NOTICE, (u32)UI_MSG_PARTY_MODE, (u32)UI_MSG_TOURNAMENT_NOTICE,
                        (u32)UI_MSG_STATUS_LINE_CHOICE_ENABLED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    // Replaces line id with a fresh frame, or just removes it when msg is null. The old line goes
    // first, so it isn't counted among the lines already shown.
    void Line(u32 id, const GmStatusLineMsg* msg) {
        if (const FrameId old = FrameGetChild(m_frameId, id))
            FrameDestroy(old);
        if (msg) {
            // Two lines shown already: the older of the party's and the tournament's gives way.
            const FrameId others[2] = {LineOf(id == 1 ? 2 : 1), LineOf(id == 3 ? 2 : 3)};
            // Both other lines are up, so one must go to keep the limit of two.
            if (others[0] && others[1]) {
                // The clock never gives way here. A new party line pushes out the tournament's and
                // the reverse; a new clock pushes out the one with the lower stamp. With the
                // party's line stamped 5 and the tournament's 7, the clock replaces the party's.
                const u32 older = !LineOf(2) || (LineOf(1) && m_stamp[1] <= m_stamp[2]) ? 1 : 2;
                LOG_AT(2, "Mission status: a third line replaces line %u", older);
                FrameDestroy(LineOf(older));
            }
            const FrameId line = FrameCreate(m_frameId, LINE_STYLE, id, GmStatusLineProc, 0, nullptr);
            // Every call with a record takes a new stamp, so a line that is refreshed counts as
            // the newest again.
            m_stamp[id] = ++m_clock;
            FrameSendMessage(line, GM_STATUS_LINE_MSG_SET, (uintptr_t)msg, 0);
        }
        // The score box makes room for a party or tournament line and returns when both are gone.
        // The clock alone doesn't hide it.
        if (const FrameId score = FrameGetChild(m_frameId, CHILD_SCORE))
            FrameShow(score, !LineOf(1) && !LineOf(2));
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    void Clock(bool tip, bool noClock, const char16_t* coded) {
        u32 flags = tip ? GM_STATUS_LINE_TIP_BOX : 0;
        GmWorld& world = GmWorldGet();
        // Button 1 appears on the clock line only if all four hold: an outpost map, a region other
        // than 4, an existing party state and the party's flag 7.
        if (world.MapKind() == MAP_OUTPOST && world.MapRegion() != REGION_NO_LEAVE && GmProcs().partyHasState() &&
            GmProcs().partyIsFlag7())
            flags |= GM_STATUS_LINE_BUTTON1;
        // Without a clock the line still appears, with its text and perhaps the button. Otherwise
        // the time follows the mission client and no start value is needed.
        const GmStatusLineMsg msg{0, 0, flags, coded, noClock ? GM_STATUS_TIMER_NONE : GM_STATUS_TIMER_GAME, 0};
        Line(3, &msg);
    }
    void Leader(bool show) {
        if (GmProcs().partyIsFlag7())
            return;
        if (!show) {
            Line(1, nullptr);
            return;
        }
        const u32 player = GmProcs().partyLeaderPlayerId();
        // Player 0 means no leader is known. That case and a missing name both end in the text for
        // an unknown one.
        const char16_t* name = player ? GmProcs().charPlayerGetName(player) : nullptr;
        const char16_t* text = TextEncode(TEXT_LEADER, TEXT_PARAM_SEGMENT1, name ? name : TextEncodeId(TEXT_UNKNOWN), 0);
        const GmStatusLineMsg msg{0, 0, GM_STATUS_LINE_TIP_BOX | GM_STATUS_LINE_LEADER, text, GM_STATUS_TIMER_NONE, 0};
        Line(1, &msg);
    }
    void Notice(const char16_t* coded, bool button, u32 seconds) {
        if (!coded || !coded[0]) {
            Line(1, nullptr);
            return;
        }
        const u32 flags = GM_STATUS_LINE_TIP_BOX | (button ? GM_STATUS_LINE_BUTTON1 : 0);
        // 0 seconds must select no timer, since Set rejects a countdown from nothing with a log
        // entry. 90 seconds give a countdown starting at 90.
        const GmStatusLineMsg msg{seconds, 0, flags, coded, seconds ? GM_STATUS_TIMER_DOWN : GM_STATUS_TIMER_NONE, 0};
        Line(1, &msg);
    }
    void PartyMode(bool active) {
        if (active)
            return;
        Line(1, nullptr);
        if (GmProcs().partyIsFlag6())
            Leader(true);
    }
    void Tournament(const char16_t* coded, u32 bits, u32 value, u32 seconds) {
        if (!coded || !coded[0]) {
            Line(2, nullptr);
            return;
        }
        u32 flags = GM_STATUS_LINE_TIP_BOX;
        // The bits are independent of each other: 5, for example, gives a tinted box with buttons
        // 0 and 2. Bit 1 is the only one that also brings the tint.
        if (bits & 1)
            flags |= GM_STATUS_LINE_TINT | GM_STATUS_LINE_BUTTON0;
        if (bits & 2)
            flags |= GM_STATUS_LINE_BUTTON1;
        if (bits & 4)
            flags |= GM_STATUS_LINE_BUTTON2;
        const GmStatusLineMsg msg{seconds, 0, flags, coded, seconds ? GM_STATUS_TIMER_DOWN : GM_STATUS_TIMER_NONE, value};
        Line(2, &msg);
    }
    // Goes to every line present; those without button 2 ignore it in EnableChoice.
    void ChoiceEnabled(bool enabled) {
        for (u32 id = 1; id <= 3; ++id)
            if (const FrameId line = LineOf(id))
                FrameSendMessage(line, GM_STATUS_LINE_MSG_ENABLE_CHOICE, enabled, 0);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const f32 w = layout.clientWidth, h = layout.clientHeight;
        const FrameVec2 score = ScoreSize();
        std::vector<FrameId> lines;
        // A score box wider than it is high puts the lines next to each other. Its size is asked
        // even while it is hidden, so the arrangement doesn't flip when a line hides it.
        if (SideBySide(score)) {
            // One line in the middle; two each 5 from the middle.
            const FrameId line1 = LineOf(1), line2 = LineOf(2), clock = LineOf(3);
            // With two lines present, the party's is always on the left and the clock always on
            // the right; the tournament's takes the side that is free.
            const FrameId left = line1 ? line1 : line2, right = clock ? clock : (line1 ? line2 : 0);
            const u32 count = (line1 != 0) + (line2 != 0) + (clock != 0);
            f32 bottom = h;
            if (count == 1) {
                const FrameId only = line1 ? line1 : line2 ? line2 : clock;
                const FrameVec2 s = FrameMeasure(only, {w, h});
                // Y grows upward, so h - s.y puts the line against the top edge.
                FrameSetRect(only, {(w - s.x) / 2, h - s.y}, s);
                bottom = h - s.y;
            } else if (count >= 2) {
                const FrameVec2 a = FrameMeasure(left, {w, h}), b = FrameMeasure(right, {w, h});
                FrameSetRect(left, {w / 2 - SIDE_GAP - a.x, h - a.y}, a);
                FrameSetRect(right, {w / 2 + SIDE_GAP, h - b.y}, b);
                bottom = h - std::max(a.y, b.y);
            }
            // The score box hangs 10 under the taller of the two lines, or 10 under the top edge
            // when there is none.
            PlaceScore(score, w, bottom - LINE_GAP);
            return;
        }
        f32 top = h;
        for (u32 id : {1u, 3u, 2u}) {
            if (const FrameId line = LineOf(id)) {
                const FrameVec2 s = FrameMeasure(line, {w, h});
                FrameSetRect(line, {(w - s.x) / 2, top - s.y}, s);
                top -= s.y + LINE_GAP;
            }
        }
        PlaceScore(score, w, top);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 score = ScoreSize();
        const bool side = SideBySide(score);
        f32 w = 0, h = 0;
        u32 count = 0;
        for (u32 id : {1u, 3u, 2u}) {
            const FrameId line = LineOf(id);
            if (!line)
                continue;
            const FrameVec2 s = FrameMeasure(line, {measure.maxWidth, measure.maxHeight});
            if (side) {
                w += (count ? LINE_GAP : 0) + s.x;
                h = std::max(h, s.y);
            } else {
                w = std::max(w, s.x);
                h += (count ? LINE_GAP : 0) + s.y;
            }
            ++count;
        }
        // Only a visible score box adds to the height; its width isn't counted.
        if (const FrameId box = FrameGetChild(m_frameId, CHILD_SCORE); box && FrameIsShown(box))
            h += score.y + LINE_GAP;
        // Asks for at least the whole size offered, and for more when the lines need it.
        measure.answer[0] = std::max(w, measure.maxWidth);
        measure.answer[1] = std::max(h, measure.maxHeight);
    }

private:
    FrameId LineOf(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameVec2 ScoreSize() const {
        const FrameId score = FrameGetChild(m_frameId, CHILD_SCORE);
        return score ? FrameMeasure(score, {0, 0}) : FrameVec2{0, 0};
    }
    // Strictly wider: a square or missing box means stacking.
    static bool SideBySide(FrameVec2 score) { return score.x > score.y; }
    // Centres the box with its upper edge at top, and leaves a hidden or missing one alone.
    void PlaceScore(FrameVec2 size, f32 width, f32 top) {
        const FrameId score = FrameGetChild(m_frameId, CHILD_SCORE);
        if (score && FrameIsShown(score))
            FrameSetRect(score, {(width - size.x) / 2, top - size.y}, size);
    }

    // m_stamp is indexed by line id and holds the value of the m_clock counter at the line's
    // creation; it is compared only for lines that exist.
    u32 m_stamp[4] = {}, m_clock = 0;
};

// The words of a UI message, or null when it carries fewer than n.
const uintptr_t* Words(uintptr_t wparam, uintptr_t lparam, u32 n) {
    return wparam && lparam >= n ? reinterpret_cast<const uintptr_t*>(wparam) : nullptr;
}

}  // namespace

// The line's own two messages go to the object; all others, creation and timers included, take the
// common path to the overrides. A SET without a record is ignored.
i32 GmStatusLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_STATUS_LINE_MSG_SET:
            if (wparam)
                UiCtlInstanceGet<CGmStatusLine>(hdr)->Set(*reinterpret_cast<const GmStatusLineMsg*>(wparam));
            return 0;
        case GM_STATUS_LINE_MSG_ENABLE_CHOICE: UiCtlInstanceGet<CGmStatusLine>(hdr)->EnableChoice(wparam != 0); return 0;
        default: return UiCtlInstanceProc<CGmStatusLine>(hdr, wparam, lparam);
    }
}

i32 GmMissionStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Frame messages take the common path to the overrides. The leader message lies in the same
    // number range but belongs to the switch below, so it is excepted.
    if (hdr.msgId < UI_MSG_BASE && hdr.msgId != GM_MISSION_STATUS_MSG_LEADER)
        return UiCtlInstanceProc<CGmMissionStatus>(hdr, wparam, lparam);
    CGmMissionStatus* self = UiCtlInstanceGet<CGmMissionStatus>(hdr);
    const uintptr_t* w = nullptr;
    switch (hdr.msgId) {
        case UI_MSG_CLOCK_STOPPED: self->Line(3, nullptr); break;
        case UI_MSG_CLOCK_CHANGED:
            // A message with fewer than three words is dropped and the present clock line stays as
            // it is.
            if ((w = Words(wparam, lparam, 3)))
                self->Clock(w[0] != 0, w[1] != 0, reinterpret_cast<const char16_t*>(w[2]));
            break;
        case GM_MISSION_STATUS_MSG_LEADER: self->Leader(wparam != 0); break;
        case UI_MSG_PARTY_BATTLE_ENTERED:
            if ((w = Words(wparam, lparam, 1)))
                self->Leader(w[0] != 0);
            break;
        case UI_MSG_PARTY_NOTICE:
            if ((w = Words(wparam, lparam, 3)))
                self->Notice(reinterpret_cast<const char16_t*>(w[0]), w[1] != 0, (u32)w[2]);
            break;
        case UI_MSG_PARTY_MODE:
            if ((w = Words(wparam, lparam, 1)))
                self->PartyMode(w[0] != 0);
            break;
        case UI_MSG_TOURNAMENT_NOTICE:
            // {tournament, category, coded text or null}: a waiting line whose buttons hand
            // back the tournament.
            if ((w = Words(wparam, lparam, 3)))
                self->Tournament(reinterpret_cast<const char16_t*>(w[2]), 0, (u32)w[0], 0);
            break;
        case UI_MSG_STATUS_LINE_CHOICE_ENABLED:
            // The word counts in reverse: 0 enables the button, just as an answer of 0 does for
            // the query in Buttons.
            if ((w = Words(wparam, lparam, 1)))
                self->ChoiceEnabled(w[0] == 0);
            break;
        default: break;
    }
    return 0;
}
