// The matrix-card challenge: the card's 10 x 10 grid with the three asked cells marked 1, 2 and
// 3, an answer field filled only from an on-screen keypad whose digit keys change places at
// every layout, and OK and Cancel.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"

namespace {

// Builds a challenge dialog from three cooperating controls. The dialog passes the address of its
// challenge bytes on to the grid, which turns each cell number into a marked cell. A click on a
// key goes to the keypad, which reports it to the dialog as a digit or a clear; the dialog then
// rewrites the answer field and sets OK to match its length. OK hands the text to the dialog's
// parent in a notification and empties the field. The bytes must pass ActMatrixChallengeValid
// before the dialog is created, because the grid only asserts its ranges.
constexpr u32 CHILD_TITLE = 0, CHILD_CANCEL = 1, CHILD_OK = 2, CHILD_ANSWER = 3, CHILD_HINT = 4, CHILD_GRID = 5,
              CHILD_KEYPAD = 6;
// The digit keys use their digit, 0 to 9, as child id, so the clear key takes the next free one.
constexpr u32 KEY_CLEAR = 10;
constexpr u32 STYLE_BUTTON = 0x20100, STYLE_KEY = 0x20000, STYLE_ANSWER = 0x1000100;
// A cell's character fills the cell, centred both ways.
constexpr u32 STYLE_CELL_TEXT = (u32)FRAME_STYLE_FILL_PARENT | (u32)CTLTEXT_STYLE_CENTER_H | (u32)CTLTEXT_STYLE_CENTER_V;
constexpr u32 ART_CELL_BORDER = 282827, ART_OP = 7, ART_ARG = 26;
constexpr u32 SOLID_MATERIAL_FLAGS = 0x3E0;
constexpr u32 TEXT_TITLE = 58760, TEXT_CANCEL = 24, TEXT_OK = 31, TEXT_HINT = 58761, TEXT_CLEAR = 61655;
constexpr u32 ANSWER_CHARS = 32;  // the terminator included: 31 keypad characters
constexpr u32 MATRIX_ROW_COUNT = 10, MATRIX_COLUMN_COUNT = 10;
constexpr float KEY_SIZE = 32, HALF_LINE = 8, GRID_SIZE = 256, COLUMN_WIDTH = 120;
// The two pairs share the numbers 6 and 7 but travel on different links: NOTIFY_ goes from the
// dialog to its parent, KEYPAD_ from the keypad to the dialog.
constexpr u32 NOTIFY_CANCEL = 6, NOTIFY_ANSWER = 7, KEYPAD_DIGIT = 6, KEYPAD_CLEAR = 7;

// A cell of the card: its character in a static text that fills it, the type's background and
// the border every cell draws. The border material is made from the archive texture once, when
// the class is first used, and released with the last frame.
class ActMatrixCell final : public CtlInstance {
public:
    // Handles the two class-wide messages, which concern the shared border and no single cell.
    // Both handles must stay paired: registering again without an unregister in between trips the
    // assertion.
    static void ClassMessage(u32 msgId) {
        if (msgId == FRAME_MSG_CLASS_REGISTER) {
            ASSERTMSG(!s_border, "!s_border");
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(ART_CELL_BORDER, art);
            s_border = FrameArtGetMaterial(art, ART_OP, ART_ARG);
        } else if (msgId == FRAME_MSG_CLASS_UNREGISTER && s_border) {
            HandleClose(s_border);
            // Cleared so that a later registration finds no border and can make a new one.
            s_border = nullptr;
        }
    }

    void OnCreate(uintptr_t) { FrameCreate(m_frameId, STYLE_CELL_TEXT, 0, CtlTextProc, 0, nullptr); }

    // Paints in two steps, the type's fill and then the shared border, and only when bit 0 of the
    // layer mask is set. It passes the message on in every case.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_PAINTED)
            return CTL_PASS;
        const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        if (!(p.layerMask & 1))
            return CTL_PASS;
        ASSERTMSG(m_type < ACT_MATRIX_CELL_TYPES, "m_type < TYPES");
        // Colour 0 stands for no fill, so a blank cell gets the border alone. The fill is made for
        // this one paint and its handle closed at once, unlike the border, which lives as long as
        // the class.
        if (const u32 color = ActMatrixCellColor(m_type)) {
            HGrMaterial fill = GrMaterialCreateSolidColorEx(color, SOLID_MATERIAL_FLAGS, 0);
            FrameAddMaterial(m_frameId, p.rect, fill, {0, 0}, {1, 1}, 0, nullptr);
            HandleClose(fill);
        }
        // The border is null if the material could not be made; the cell then goes without it.
        if (s_border)
            FrameAddMaterial(m_frameId, p.rect, s_border, {0, 0}, {1, 1}, 0, nullptr);
        return CTL_PASS;
    }

    // Turns a blank cell into a header or challenge cell. The message id gives the type and wparam
    // the character to show. The static text it writes to is child 0 from OnCreate. The
    // invalidation is needed because the background depends on m_type, which is read only while
    // painting.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != ACT_MATRIX_CELL_MSG_HEADER && hdr.msgId != ACT_MATRIX_CELL_MSG_CHALLENGE)
            return CTL_PASS;
        m_type = hdr.msgId == ACT_MATRIX_CELL_MSG_HEADER ? ACT_MATRIX_CELL_HEADER : ACT_MATRIX_CELL_CHALLENGE;
        const char16_t text[2] = {(char16_t)wparam, 0};
        CtlTextSetLiteral(FrameGetChild(m_frameId, 0), text);
        FrameSetUserData(m_frameId, m_type);
        FrameInvalidateContent(m_frameId);
        return 0;
    }

private:
    // One handle shared by all cells; ClassMessage alone sets and closes it.
    static inline HGrMaterial s_border = nullptr;
    u32 m_type = ACT_MATRIX_CELL_BLANK;
};

i32 ActMatrixCellProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Goes first so that s_border is in place before the message reaches a cell object.
    ActMatrixCell::ClassMessage(hdr.msgId);
    return CtlInstanceProc<ActMatrixCell>(hdr, wparam, lparam);
}

// Ten cells to a row from the top-left corner, in item order.
void ActMatrixGridLayout(const TArray<FrameId>& items, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth / MATRIX_COLUMN_COUNT, h = layout.clientHeight / MATRIX_ROW_COUNT;
    for (u32 i = 0; i < items.Count(); ++i) {
        const float row = (float)(i / MATRIX_COLUMN_COUNT), column = (float)(i % MATRIX_COLUMN_COUNT);
        FrameSetRect(items[i], {w * column, layout.clientHeight - h * (row + 1)}, {w, h});
    }
}

// The grid: a frame list filling it, with the 100 cells row by row.
class ActMatrixGrid final : public CtlInstance {
public:
    // Creates the blank cells first and then marks some of them by message, so the marking loops
    // must come after the loop that adds the items.
    void OnCreate(uintptr_t createParam) {
        const FrameId list = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, 0, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetLayoutHandler(list, ActMatrixGridLayout);
        // The item code is row * 10 + column. Mark uses the same formula to find a cell, and the
        // layout relies on the items standing in this order.
        for (u32 code = 0; code < MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT; ++code)
            CtlFrameListAddItem(list, 0, code, ActMatrixCellProc, 0);
        // Both header loops start at 1, which leaves the corner cell blank. Rows are labelled 1 to
        // 9 and columns A to I.
        for (u32 r = 1; r < MATRIX_ROW_COUNT; ++r)
            Mark(list, r, 0, ACT_MATRIX_CELL_MSG_HEADER, (char16_t)(u'0' + r));
        for (u32 c = 1; c < MATRIX_COLUMN_COUNT; ++c)
            Mark(list, 0, c, ACT_MATRIX_CELL_MSG_HEADER, (char16_t)(u'A' + c - 1));
        // The challenge was checked against the card before the dialog opened.
        const auto* challenge = reinterpret_cast<const u8*>(createParam);
        // Without a challenge only the headers are marked. Cell numbers count the 9 x 9 area
        // inside the headers, row by row, hence the divisor 9 and the added 1. Cell 40 gives row
        // 40 / 9 + 1 = 5 and column 40 % 9 + 1 = 5, the cell under E in row 5. If a number occurs
        // twice, the later mark replaces the earlier one.
        for (u32 k = 0; challenge && k < ACT_MATRIX_CHALLENGE_CELLS; ++k) {
            u32 cell;
            // Copied rather than read through a u32 pointer, since a byte buffer need not be
            // aligned for u32.
            std::memcpy(&cell, challenge + 4 * k, sizeof(cell));
            Mark(list, cell / 9 + 1, cell % 9 + 1, ACT_MATRIX_CELL_MSG_CHALLENGE, (char16_t)(u'1' + k));
        }
    }

private:
    // Sends one character to the cell at a row and column, headers counted. Both must be below 10;
    // a column of 10 would otherwise address the first cell of the next row.
    static void Mark(FrameId list, u32 row, u32 column, u32 msgId, char16_t mark) {
        ASSERTMSG(row < MATRIX_ROW_COUNT, "row < MATRIX_ROW_COUNT");
        ASSERTMSG(column < MATRIX_COLUMN_COUNT, "column < MATRIX_COLUMN_COUNT");
        FrameSendMessage(CtlFrameListGetItemFrameId(list, row * MATRIX_COLUMN_COUNT + column), msgId, mark, 0);
    }
};

i32 ActMatrixGridProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActMatrixGrid>(hdr, wparam, lparam);
}

// The keypad: ten digit keys in a shuffled 3 x 4 block, and the clear key.
class ActMatrixKeypad final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        for (u32 digit = 0; digit < 10; ++digit) {
            // The digit doubles as the child id, which is how a click and a layout find the key
            // again after it has moved.
            const FrameId key = FrameCreate(m_frameId, STYLE_KEY, digit, UiCtlBtnProc, 0, nullptr);
            const char16_t label[2] = {(char16_t)(u'0' + digit), 0};
            CtlBtnSetLiteralText(key, label);
        }
        FrameCreate(m_frameId, STYLE_KEY, KEY_CLEAR, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CLEAR), nullptr);
    }

    // Translates button clicks into the keypad's own notifications, so the dialog needs to know
    // nothing about keys or their places. The digit comes from the child id and not from the
    // position, so shuffling cannot change what a key enters.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return CTL_PASS;
        if (n.childId == KEY_CLEAR)
            FrameNotifyParent(m_frameId, KEYPAD_CLEAR, 0, 0);
        else if (n.childId < 10)
            FrameNotifyParent(m_frameId, KEYPAD_DIGIT, n.childId, 0);
        return 1;
    }

    // The keys move at every layout.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        u8 slots[10];
        ActMatrixShuffleKeys(slots);
        const float d = HALF_LINE + KEY_SIZE, height = layout.frame.y1 - layout.frame.y0;
        for (u32 digit = 0; digit < 10; ++digit) {
            const u32 e = slots[digit];
            if (const FrameId key = FrameGetChild(m_frameId, digit))
                FrameSetRect(key, {layout.frame.x0 + d * (float)(e % 3), layout.frame.y0 + height - d * (float)(e / 3 + 1)},
                             {KEY_SIZE, KEY_SIZE});
        }
        // The clear key does not take part in the shuffle: it stays in the middle column of the
        // fourth row, next to slot 9.
        if (const FrameId clear = FrameGetChild(m_frameId, KEY_CLEAR))
            FrameSetRect(clear, {layout.frame.x0 + d, layout.frame.y0 + height - 4 * d}, {KEY_SIZE, KEY_SIZE});
        return 1;
    }

    // Three keys and two gaps across give 112; four keys and three gaps down give 152. The
    // dialog's layout computes the same height for the keypad, so the two must change together.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        measure.answer[0] = 2 * HALF_LINE + 3 * KEY_SIZE;
        measure.answer[1] = 3 * HALF_LINE + 4 * KEY_SIZE;
        return 1;
    }
};

i32 ActMatrixKeypadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActMatrixKeypad>(hdr, wparam, lparam);
}

class ActDlgMatrixCard final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameCreate(m_frameId, 0, CHILD_TITLE, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_TITLE), u"Title");
        FrameCreate(m_frameId, STYLE_BUTTON, CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL), u"BtnCancel");
        const FrameId ok =
            FrameCreate(m_frameId, STYLE_BUTTON, CHILD_OK, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_OK), u"BtnOk");
        // The answer starts empty, and OK is enabled only while there is text; SetAnswer keeps
        // this up afterwards.
        FrameEnable(ok, false);
        const FrameId answer = FrameCreate(m_frameId, STYLE_ANSWER, CHILD_ANSWER, UiCtlEditProc, 0, u"EditAnswer");
        // The same limit sizes the buffers that read the field in Append and in the OK branch.
        FrameSendMessage(answer, CTL_EDIT_MSG_SET_MAX_CHARS, ANSWER_CHARS, 0);
        // Typing straight into the field would bypass SetAnswer and leave OK in the wrong state.
        FrameSendMessage(answer, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
        FrameCreate(m_frameId, 0, CHILD_HINT, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_HINT), u"TxtHint");
        FrameCreate(m_frameId, 0, CHILD_GRID, ActMatrixGridProc, createParam, u"Grid");
        FrameCreate(m_frameId, 0, CHILD_KEYPAD, ActMatrixKeypadProc, 0, u"Keypad");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        switch (n.childId) {
            case CHILD_KEYPAD:
                // The keypad sends the digit as a number from 0 to 9, which is turned into its
                // character here.
                if (n.notifyId == KEYPAD_DIGIT)
                    Append((char16_t)(u'0' + n.data));
                else if (n.notifyId == KEYPAD_CLEAR)
                    SetAnswer(u"");
                return 1;
            case CHILD_OK:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    char16_t text[ANSWER_CHARS] = {};
                    CtlEditGetText(Child(CHILD_ANSWER), ANSWER_CHARS, text);
                    // The parent receives a pointer to this local buffer, which is wiped as soon
                    // as the call returns. It has to use or copy the text during the notification.
                    FrameNotifyParent(m_frameId, NOTIFY_ANSWER, (uintptr_t)text, 0);
                    CryptWipe(text);
                    if (FrameIsValid(m_frameId))
                        SetAnswer(u"");
                }
                return 1;
            case CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, NOTIFY_CANCEL, 0, 0);
                return 1;
            default: return CTL_PASS;
        }
    }

    // Works downward from the top edge: the title, then the grid on the left and a 120 wide column
    // on the right with hint, answer and keypad. The two buttons are placed from the bottom edge
    // instead, each 58 wide with 4 between them.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float top = f.y1 - HALF_LINE;
        FrameSetRect(Child(CHILD_TITLE), {f.x0 + HALF_LINE, top - 2 * HALF_LINE}, {f.x1 - f.x0 - 2 * HALF_LINE, 2 * HALF_LINE});
        const float gridTop = top - 3 * HALF_LINE;
        FrameSetRect(Child(CHILD_GRID), {f.x0 + HALF_LINE, gridTop - GRID_SIZE}, {GRID_SIZE, GRID_SIZE});
        const float x = f.x0 + 2 * HALF_LINE + GRID_SIZE;
        FrameSetRect(Child(CHILD_HINT), {x, gridTop - 3 * HALF_LINE}, {COLUMN_WIDTH, 3 * HALF_LINE});
        FrameSetRect(Child(CHILD_ANSWER), {x, gridTop - 7 * HALF_LINE}, {COLUMN_WIDTH, 3 * HALF_LINE});
        const float keypadHeight = 3 * HALF_LINE + 4 * KEY_SIZE;
        FrameSetRect(Child(CHILD_KEYPAD), {x, gridTop - 8 * HALF_LINE - keypadHeight}, {COLUMN_WIDTH, keypadHeight});
        const float buttons = f.y0 + HALF_LINE;
        FrameSetRect(Child(CHILD_CANCEL), {x, buttons}, {COLUMN_WIDTH / 2 - 2, 3 * HALF_LINE});
        FrameSetRect(Child(CHILD_OK), {x + COLUMN_WIDTH / 2 + 2, buttons}, {COLUMN_WIDTH / 2 - 2, 3 * HALF_LINE});
        return 1;
    }

    // The width is 256 + 120 + 24 = 400, the 24 being the left margin, the gap between grid and
    // column and the right margin. The height is 256 + 16 + 32 = 304. Both follow the constants
    // that OnLayout uses.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        measure.answer[0] = GRID_SIZE + COLUMN_WIDTH + 3 * HALF_LINE;
        measure.answer[1] = GRID_SIZE + 2 * HALF_LINE + 4 * HALF_LINE;
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Every change to the answer goes through here, so that OK's enabled state follows the new
    // length.
    void SetAnswer(const char16_t* text) {
        if (const FrameId field = Child(CHILD_ANSWER)) {
            CtlEditSetText(field, text);
            if (const FrameId ok = Child(CHILD_OK))
                FrameEnable(ok, CtlEditGetTextLength(field) != 0);
        }
    }

    // Adds one character by reading the whole answer, extending it and writing it back. A
    // character that does not fit is dropped without notice.
    void Append(char16_t c) {
        const FrameId field = Child(CHILD_ANSWER);
        if (!field)
            return;
        char16_t text[ANSWER_CHARS + 1] = {};
        CtlEditGetText(field, ANSWER_CHARS, text);
        const u32 length = CtlEditGetTextLength(field);
        // Leaves room for the terminator. At length 30 the character goes to index 30 and the zero
        // to 31; at length 31 nothing is added.
        if (length + 1 < ANSWER_CHARS) {
            text[length] = c;
            text[length + 1] = 0;
            SetAnswer(text);
        }
        // Reached on the full-field path too, so the copy of the answer is wiped either way.
        CryptWipe(text);
    }
};

}  // namespace

u32 ActMatrixCellColor(u32 type) {
    switch (type) {
        case ACT_MATRIX_CELL_HEADER: return 0x7F0000FF;
        case ACT_MATRIX_CELL_CHALLENGE: return 0x7F00FF00;
        default: return 0;
    }
}

// Fills slots with a permutation of 0 to 9: the index is the digit, the value its place on the
// keypad.
void ActMatrixShuffleKeys(u8 slots[10]) {
    for (u32 i = 0; i < 10; ++i)
        slots[i] = (u8)i;
    // Fisher-Yates: every order is equally likely, so no key keeps a favoured place.
    for (u32 i = 9; i > 0; --i) {
        // Entries above i are already settled, so the partner is drawn from those not yet placed,
        // i itself included.
        const u32 j = (u32)RandomInt(0, (i32)i + 1);
        const u8 held = slots[i];
        slots[i] = slots[j];
        slots[j] = held;
    }
}

// Rejects a null pointer, a buffer too short for all the cell numbers, and any number past the
// last cell. Extra bytes are ignored, and repeated numbers are accepted.
bool ActMatrixChallengeValid(const u8* challenge, u32 bytes) {
    if (!challenge || bytes < ACT_MATRIX_CHALLENGE_CELLS * sizeof(u32))
        return false;
    for (u32 k = 0; k < ACT_MATRIX_CHALLENGE_CELLS; ++k) {
        u32 cell;
        std::memcpy(&cell, challenge + 4 * k, sizeof(cell));
        if (cell > ACT_MATRIX_LAST_CELL)
            return false;
    }
    return true;
}

// The create parameter is the address of the challenge bytes, or 0 for none. It is read while the
// grid is being created and not stored by any class here.
i32 ActDlgMatrixCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgMatrixCard>(hdr, wparam, lparam);
}
