// An appearance picker: a grid of up to sixteen choice cells, each a doll of the character
// wearing one choice of the picker's property, filled one cell every 1/32 s while open, with the
// current choice framed; the arrow keys and a click choose.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Kx/Ui/Game/GmDollCamera.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

// Lets the player change one property of the appearance word held in the shared CrContext by
// choosing among live dolls. The picker turns a choice into a full appearance word and sends it to
// a cell, which remembers it and passes it on to its doll. A key or click writes the property to
// the context; the selection moves once CR_MSG_APPEARANCE names this picker's property. Changes to
// other properties, sex or profession made while the picker is closed are noted in m_refill or
// m_relabel for the next Open. Cell sizes travel back to the picker, whose layout keeps growing
// cells centred.
constexpr u32 PICK_CHILD_BACKGROUND = 0, PICK_CHILD_LABEL = 1, PICK_CHILD_SELECTION = 2;
// The order counts: the hotkey loop in OnCreate and the range test in OnKeyDown treat these as one
// unbroken run from KEY_DOWN to KEY_UP.
constexpr u32 KEY_DOWN = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_UP = 31;
constexpr u32 FILL_TIMER = 1;
constexpr float FILL_PERIOD = 1.0f / 32, FADE = 0.5f, CLOSED_BACKGROUND = 0.1f;
// Four columns of 73 and a margin of 8 on both sides give the width 308. PICK_EXTRA is CELL_BELOW
// plus 4, so at the measured height the last row lies at y = 4.
constexpr float CELL_STEP = 73, CELL_LEFT = 8, CELL_BELOW = 23, PICK_WIDTH = 308, PICK_EXTRA = 27;
// Relative to its resting corner a grown cell spans -5.1 to 73.1; the selection spans -8.1 to 77
// in x and -7.1 to 78 in y, so it encloses the grown cell.
constexpr float SELECTION_LEFT = 8.1f, SELECTION_ABOVE = 7.1f, SELECTION_SIDE = 85.1f;
constexpr float CELL_SIDE = 68, CELL_GROWN = 78.2f, CELL_SPRING = 0.075f;
constexpr u32 LABEL_TEXT_STYLE = 8, LABEL_STYLE = 16, LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 SOUND_PICK = 175330;

// Skin colour, the fourth kind the appearance group passes, has no case of its own and takes the
// default.
u32 LabelText(u32 kind) {
    switch (kind) {
        case CR_PROP_FACE: return 419;
        case CR_PROP_HAIR_COLOR: return 416;
        case CR_PROP_HAIR_STYLE: return 415;
        default: return 417;
    }
}

// ---- A choice cell ----
struct CrCellParam {
    u32 index;
    u32 preset;
};

constexpr u32 CELL_FADE_TIMER = 1;
constexpr float CELL_FADE_PERIOD = 1.0f / 60;
constexpr float CELL_START_DELAY = 2;

// A doll of the character wearing one choice, seen through the picker's view preset (the doll's
// camera view of that name: the whole figure, the face or the hair), still while it is not
// turned by the mouse. It grows while hovered or selected and fades on a timer of its own,
// which also fades the doll's model (the frame's opacity alone does not reach it).
class CrChoiceCell final : public UiCtlInstanceBase {
public:
    // The cell is layered on the doll's procedure, so messages it does not answer itself can reach
    // the doll. With no doll procedure set it is a plain frame.
    static FrameProc BaseProc() { return GmProcs().charDollProc ? GmProcs().charDollProc : FrameDefProc; }
    void OnCreate(uintptr_t createParam) override {
        const auto* p = reinterpret_cast<const CrCellParam*>(createParam);
        m_index = p ? p->index : 0;
        // Current and target size start equal, so nothing moves until Grow changes the target.
        m_size = {CELL_SPRING, CELL_SIDE, CELL_SIDE, 0};
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        const u32 preset = p ? p->preset : GM_DOLL_CAMERA_NONE;
        const GmDollView view{0, 0, preset};
        FrameSendMessage(m_frameId, GM_DOLL_MSG_SET_VIEW, (uintptr_t)&view, 0);
        const GmDollCameraRequest camera{preset, 1};
        FrameSendMessage(m_frameId, GM_DOLL_MSG_CAMERA, (uintptr_t)&camera, 0);
    }
    void OnMouseFocus(bool gained) override {
        m_hovered = gained;
        Grow();
    }
    // The picker's OnLayout reads this size and sets the cell's rectangle, so a changed size must
    // invalidate the parent's layout. Once the spring rests, no more layouts are asked for.
    void OnRenderUi(float seconds) override {
        const float before = m_size.current;
        MathSmoothDamp1(&m_size, seconds);
        if (m_size.current != before)
            FrameInvalidateLayout(FrameGetParent(m_frameId));
    }
    // Progress counts timer periods, not measured time: a fade of 0.5 s takes about 30 ticks, and
    // at 0.25 s a fade from 0 to 1 stands at 0.5. The timer is set again after each tick until the
    // end value is reached.
    void OnTimer(const FrameTimerMsg&) override {
        m_fadeElapsed += CELL_FADE_PERIOD;
        const bool done = m_fadeElapsed >= m_fade.seconds;
        const float t = done ? 1 : m_fadeElapsed / m_fade.seconds;
        SetOpacity(m_fade.from + (m_fade.to - m_fade.from) * t);
        if (!done)
            FrameSetTimer(m_frameId, CELL_FADE_TIMER, CELL_FADE_PERIOD);
    }
    void Fade(const CrCellFade& fade) {
        m_fade = fade;
        m_fadeElapsed = 0;
        // Zero or negative durations, and NaN, go straight to the end value, which also keeps
        // OnTimer from dividing by zero. A tick left over from an earlier fade then counts as done
        // and sets the same value.
        if (!(fade.seconds > 0)) {
            SetOpacity(fade.to);
            return;
        }
        SetOpacity(fade.from);
        FrameSetTimer(m_frameId, CELL_FADE_TIMER, CELL_FADE_PERIOD);
    }
    void SetSelected(bool selected) {
        m_selected = selected;
        Grow();
    }
    void SetWord(u32 word) { m_word = word; }
    u32 Word() const { return m_word; }
    float Size() const { return m_size.current; }

private:
    // Hover and selection share one size, so a selected cell stays large when the mouse leaves.
    // The higher z order matters because a grown cell reaches 5.1 past its resting edge on each
    // side, over the gap of 5 to its neighbour.
    void Grow() {
        const bool big = m_hovered || m_selected;
        m_size.target = big ? CELL_GROWN : CELL_SIDE;
        FrameSetZOrder(m_frameId, big ? 2 : 1);
    }
    void SetOpacity(float opacity) {
        FrameSetOpacity(m_frameId, opacity);
        FrameSendMessage(m_frameId, GM_DOLL_MSG_SET_OPACITY, (uintptr_t)&opacity, 0);
    }
    u32 m_index = 0;
    u32 m_word = 0;
    bool m_hovered = false, m_selected = false;
    MathSmoothDamp1State m_size{};
    CrCellFade m_fade{1, 1, 0};
    float m_fadeElapsed = 0;
};

i32 CrChoiceCellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Messages can arrive while there is no instance; those skip the cell and go to the instance
    // procedure.
    if (hdr.param && *hdr.param) {
        auto* cell = UiCtlInstanceGet<CrChoiceCell>(hdr);
        switch (hdr.msgId) {
            case CR_CELL_MSG_SELECTED: cell->SetSelected(wparam != 0); return 1;
            case CR_CELL_MSG_FADE:
                if (wparam)
                    cell->Fade(*reinterpret_cast<const CrCellFade*>(wparam));
                return 1;
            case GM_DOLL_MSG_SET_APPEARANCE: cell->SetWord((u32)wparam); break;  // and on to the doll
            case CR_CELL_MSG_GET_APPEARANCE:
                if (lparam)
                    *reinterpret_cast<u32*>(lparam) = cell->Word();
                return 1;
            case CR_CELL_MSG_GET_SIZE:
                if (lparam)
                    *reinterpret_cast<float*>(lparam) = cell->Size();
                return 1;
            default: break;
        }
    }
    return UiCtlInstanceProc<CrChoiceCell>(hdr, wparam, lparam);
}

// ---- The picker ----
class CrAppearancePick final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = reinterpret_cast<const CrPickParam*>(createParam);
        ASSERTMSG(p && p->context, "msg.createParam");
        m_context = p->context;
        m_kind = p->kind;
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, PICK_CHILD_LABEL, CtlTextProc,
                                          (uintptr_t)TextEncodeId(LabelText(m_kind)), u"Label");
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&LABEL_COLOR, 0);
        // All sixteen cells are created once and hidden; later changes of sex or profession only
        // alter how many of them are used.
        for (u32 i = 0; i < CR_PICK_CELLS; ++i) {
            const CrCellParam cell{i, p->preset};
            char16_t name[8] = {u'F', u'a', u'c', u'e'};
            const u32 number = i + 1;
            // Names run from Face1 to Face16. The rest of the array is zero and so ends the
            // string; the two-digit branch holds up to 19.
            if (number >= 10) {
                name[4] = u'1';
                name[5] = (char16_t)(u'0' + number % 10);
            } else {
                name[4] = (char16_t)(u'0' + number);
            }
            const FrameId id =
                FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, CR_PICK_CHILD_CELL + i, CrChoiceCellProc, (uintptr_t)&cell, name);
            FrameSetZOrder(id, 1);
        }
        const FrameId background = FrameCreate(m_frameId, 0, PICK_CHILD_BACKGROUND, FrameDefProc, 0, u"Background");
        FrameSetOpacity(background, CLOSED_BACKGROUND);
        const FrameId selection = FrameCreate(m_frameId, 0, PICK_CHILD_SELECTION, FrameDefProc, 0, u"Selection");
        FrameSetOpacity(selection, 0);
        FrameSetZOrder(selection, 4);
        for (u32 msg : {CR_MSG_SEX, CR_MSG_APPEARANCE, CR_MSG_CHAPTER, CR_MSG_PROFESSION, CR_MSG_STATE})
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetForm(m_frameId, u"CharCreate-AppearancePick");
        FrameSendMessage(Cell(0), CR_CELL_MSG_SELECTED, 1, 0);
        // The arrow keys are registered by each picker, so OnKeyDown has to check m_open to keep
        // the closed ones from reacting.
        for (u32 key = KEY_DOWN; key <= KEY_UP; ++key)
            FrameAddHotkey(m_frameId, key, HOTKEY_FLAG_ANY_MODIFIERS);
        m_state = m_context->State();
        // Both flags start set, so the first Open gives the cells their words.
        m_refill = m_relabel = true;
    }

    // Shows or fades the choices. It also serves as a refresh: OnLocal calls it with true on an
    // open picker to start a new fill, and with the unchanged m_open when the appearance state is
    // entered.
    void Open(bool open) {
        // Outside the appearance state the call is dropped and m_open keeps its old value.
        if (m_context->State() != CR_STATE_APPEARANCE)
            return;
        m_open = open;
        const u32 n = Count();
        for (u32 i = 0; i < CR_PICK_CELLS; ++i) {
            const FrameId cell = Cell(i);
            if (i >= n) {
                FrameShow(cell, false);
                continue;
            }
            if (open) {
                // The fade goes first because it sets the opacity to 0 at once; showing the cell
                // before it could flash the doll at its old opacity.
                const CrCellFade in{0, 1, FADE};
                FrameSendMessage(cell, CR_CELL_MSG_FADE, (uintptr_t)&in, 0);
                FrameShow(cell, true);
                // Each doll draws its own pause of 0 to 2 s, so the dolls do not move in step.
                const float delay = RandomFloatRange(0, CELL_START_DELAY);
                FrameSendMessage(cell, GM_DOLL_MSG_PAUSE, (uintptr_t)&delay, 0);
            } else {
                // A closing cell is faded to opacity 0 but not hidden; only cells beyond the
                // choice count are hidden here.
                const CrCellFade out{1, 0, FADE};
                FrameSendMessage(cell, CR_CELL_MSG_FADE, (uintptr_t)&out, 0);
            }
        }
        const FrameId background = FrameGetChild(m_frameId, PICK_CHILD_BACKGROUND);
        const FrameId selection = FrameGetChild(m_frameId, PICK_CHILD_SELECTION);
        if (!open) {
            FrameFadeOpacity(background, 1, CLOSED_BACKGROUND, FADE, 0);
            FrameFadeOpacity(selection, 1, 0, FADE, 0);
            return;
        }
        if (m_relabel)
            Relabel();
        if (m_refill) {
            // The fill restarts at cell 0. It runs on if the picker closes meanwhile, as it must:
            // m_refill is already cleared, so the next Open would not start it again.
            m_fill = 0;
            m_refill = false;
            FrameSetTimer(m_frameId, FILL_TIMER, FILL_PERIOD);
        }
        FrameFadeOpacity(background, CLOSED_BACKGROUND, 1, FADE, 0);
        FrameFadeOpacity(selection, 0, 1, FADE, 0);
        FrameSetFocus(m_frameId);
    }

    // The next cell gets its word.
    void OnTimer(const FrameTimerMsg&) override {
        // The count is taken anew on each tick because sex or profession may have changed since
        // the last one. Sixteen cells take 16/32 = 0.5 s.
        const u32 n = Count();
        if (m_fill >= n)
            return;
        FrameSendMessage(Cell(m_fill), GM_DOLL_MSG_SET_APPEARANCE, ChoiceWord(m_fill), 0);
        ++m_fill;
        if (m_fill < n)
            FrameSetTimer(m_frameId, FILL_TIMER, FILL_PERIOD);
    }

    void OnKeyDown(const FrameKeyMsg& key) override {
        const u32 n = Count();
        // The test for a zero count protects CrPickKey, which asserts that there is at least one
        // choice.
        if (!m_open || !n || m_context->State() != CR_STATE_APPEARANCE || key.key < KEY_DOWN || key.key > KEY_UP)
            return;
        const u32 next = CrPickKey(key.key, Current(), n);
        m_context->SetProperty(m_kind, next);
    }
    void OnNotify(const NotifyParams& n) override {
        // A left button down on a cell's doll.
        if (n.notifyId != GM_DOLL_NOTIFY_MOUSE_DOWN || n.childId < CR_PICK_CHILD_CELL ||
            n.childId >= CR_PICK_CHILD_CELL + Count() || !n.data ||
            reinterpret_cast<const FrameMouseMsg*>(n.data)->button != 0)
            return;
        m_context->SetProperty(m_kind, n.childId - CR_PICK_CHILD_CELL);
        CrPlaySound(SOUND_PICK);
    }
    // Rows are rounded up: 10 choices make (10 + 3) / 4 = 3 rows and a height of 73 * 3 + 27 =
    // 246.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const u32 n = Count();
        measure.answer[0] = PICK_WIDTH;
        measure.answer[1] = CELL_STEP * (float)((n + 3) / 4) + PICK_EXTRA;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float height = layout.clientHeight;
        for (u32 i = 0; i < CR_PICK_CELLS; ++i) {
            const FrameVec2 at = CrPickCellPosition(i, height);
            // The resting size stands in if a cell leaves the answer unwritten.
            float size = CELL_SIDE;
            FrameSendMessage(Cell(i), CR_CELL_MSG_GET_SIZE, 0, (uintptr_t)&size);
            // Half the growth is taken off the corner so that the cell grows about its centre: at
            // 78.2 it moves by 5.1 in x and y.
            const float grow = (size - CELL_SIDE) / 2;
            FrameSetRect(Cell(i), {at.x - grow, at.y - grow}, {size, size});
        }
        const FrameVec2 at = CrPickCellPosition(Current(), height);
        FrameSetRect(FrameGetChild(m_frameId, PICK_CHILD_SELECTION), {at.x - SELECTION_LEFT, at.y - SELECTION_ABOVE},
                     {SELECTION_SIDE, SELECTION_SIDE});
    }

    void OnLocal(u32 msg, uintptr_t wparam) {
        switch (msg) {
            case CR_MSG_APPEARANCE:
                // The cells already show the choices of this property, so only the selection has
                // to move.
                if (wparam == m_kind) {
                    MoveSelection();
                } else if (wparam != CR_PROP_BODY_SCALE && wparam != CR_PROP_PROFESSION) {
                    // Another property is part of the word in each cell, so the cells need new
                    // words. Body scale is left out because ChoiceWord overrides it, and
                    // profession because it has its own message.
                    m_refill = true;
                    if (m_open)
                        Open(true);
                }
                return;
            case CR_MSG_SEX:
            case CR_MSG_PROFESSION:
                // Sex and profession decide which choices exist and how many. A closed picker only
                // notes this, and its next Open relabels.
                m_relabel = true;
                FrameInvalidateLayout(m_frameId);
                if (m_open)
                    Relabel();
                return;
            case CR_MSG_STATE:
                m_state = m_context->State();
                if (m_state == CR_STATE_APPEARANCE) {
                    // Open ignores calls outside the appearance state, so it is run again here
                    // with the kept m_open to bring the cells and fades in line.
                    Open(m_open);
                    MoveSelection();
                    FrameInvalidateLayout(m_frameId);
                }
                return;
            default: return;
        }
    }

    u32 FillIndex() const { return m_fill; }
    bool IsOpen() const { return m_open; }

private:
    FrameId Cell(u32 i) const { return FrameGetChild(m_frameId, CR_PICK_CHILD_CELL + i); }
    // The choice count is capped at the sixteen cells that exist, so an index below it always has
    // a cell.
    u32 Count() const {
        const u32 n = CrChoiceCount(m_kind, m_context->Race(), m_context->Sex(), m_context->Profession());
        return n < CR_PICK_CELLS ? n : CR_PICK_CELLS;
    }
    // A value that maps to no available choice, as can happen after a change of sex or profession,
    // counts as choice 0. With no choices the answer is also 0.
    u32 Current() const {
        const u32 value = m_context->Property(m_kind);
        const u32 c = CrValueToChoice(m_kind, value, m_context->Race(), m_context->Sex(), m_context->Profession());
        const u32 n = Count();
        return n && c < n ? c : 0;
    }
    // The current word with this picker's property at choice k and the body scale all ones.
    u32 ChoiceWord(u32 k) const {
        const u32 value = CrChoiceToValue(m_kind, k, m_context->Race(), m_context->Sex(), m_context->Profession());
        return CrWordWith(CrWordWith(m_context->Appearance(), m_kind, value), CR_PROP_BODY_SCALE, ~0u);
    }
    // Telling all cells, not just the new one, lets the old selection shrink. The frame around it
    // follows through OnLayout, which places it at Current.
    void MoveSelection() {
        const u32 c = Current();
        for (u32 i = 0; i < CR_PICK_CELLS; ++i)
            FrameSendMessage(Cell(i), CR_CELL_MSG_SELECTED, i == c ? 1 : 0, 0);
        FrameInvalidateLayout(m_frameId);
    }
    // Gives the cells in use their words in one pass, without the fill timer, and hides the rest.
    void Relabel() {
        m_relabel = false;
        const u32 n = Count();
        for (u32 i = 0; i < n; ++i)
            FrameSendMessage(Cell(i), GM_DOLL_MSG_SET_APPEARANCE, ChoiceWord(i), 0);
        for (u32 i = n; i < CR_PICK_CELLS; ++i)
            FrameShow(Cell(i), false);
        MoveSelection();
    }

    CrContext* m_context = nullptr;
    u32 m_kind = 0;
    // Index of the next cell to fill, which is also the number filled since the last restart.
    u32 m_fill = 0;
    u32 m_state = CR_STATES;
    bool m_open = false, m_refill = false, m_relabel = false;
};

}  // namespace

// Moves within a grid four wide whose last row may be short. Left and right wrap through the whole
// list, up and down stay in their column.
u32 CrPickKey(u32 key, u32 current, u32 count) {
    ASSERTMSG(count, "valueCount");
    i32 c = (i32)current;
    const i32 n = (i32)count;
    switch (key) {
        case KEY_DOWN:
            c += 4;
            // Past the end, the step is undone and the column's top cell taken: with 10 choices,
            // down from 7 gives 11, then 7 % 4 = 3.
            if (c >= n)
                c = (c - 4) % 4;
            break;
        case KEY_LEFT:
            c = c - 1 < 0 ? n - 1 : c - 1;
            break;
        case KEY_RIGHT:
            c = c + 1 >= n ? 0 : c + 1;
            break;
        case KEY_UP:
            c -= 4;
            if (c < 0) {
                // Adds the full rows, then steps back one row if that cell is empty: with 10
                // choices, up from 1 gives -3 + 12 = 9, while up from 2 gives 10, which is too
                // far, and then 6.
                c += (n + 3) / 4 * 4;
                if (c >= n)
                    c -= 4;
            }
            break;
        default: break;
    }
    ASSERTMSG(c >= 0 && c < n, "newValue >= 0 && newValue < (signed)valueCount");
    return (u32)c;
}

// Row 0 has the largest y and later rows step down by 73. At height 246, cell 5 is in column 1,
// row 1, at x = 81 and y = 246 - 146 - 23 = 77.
FrameVec2 CrPickCellPosition(u32 cell, float height) {
    return {CELL_STEP * (float)(cell % 4) + CELL_LEFT, height - CELL_STEP * (float)(cell / 4 + 1) - CELL_BELOW};
}

i32 CrAppearancePickProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.param && *hdr.param) {
        auto* pick = UiCtlInstanceGet<CrAppearancePick>(hdr);
        // This relies on the CR_MSG values from APPEARANCE to STATE being consecutive. They end
        // here and are not passed to the doll or frame procedures.
        if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE) {
            pick->OnLocal(hdr.msgId, wparam);
            return 0;
        }
        switch (hdr.msgId) {
            case CR_PICK_MSG_OPEN: pick->Open(wparam != 0); return 1;
            case CR_PICK_MSG_GET_FILL:
                if (lparam)
                    *reinterpret_cast<u32*>(lparam) = pick->FillIndex();
                return 1;
            default: break;
        }
    }
    return UiCtlInstanceProc<CrAppearancePick>(hdr, wparam, lparam);
}
