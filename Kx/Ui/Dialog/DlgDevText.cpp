// The developer text window: for each text style a sample line in that style and its description,
// then each named markup colour written in itself, in a scrolling list.
#include <cstdio>
#include <iterator>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Dialog/DlgDev.h"

namespace {

// Fills a scrolling list once, at creation, and handles no input of its own. DlgDevTextProc passes
// each message to the instance class, whose OnCreate makes a view, gives it a frame list as its
// page and adds the lines to that list. The description of a style is built by
// DlgDevTextDescribeStyle, which depends only on its arguments and the name tables. When the
// created message has been handled, DlgDevTextProc adds the dialog class and the title to the same
// frame.
constexpr u32 TEXT_SAMPLE = 41;
constexpr u32 TEXT_STYLES = 15;
constexpr u32 DESCRIPTION_COLOR = 0xFFC7F0FE;
constexpr u32 COLOR_TEXT_STYLE = 9;
constexpr u32 VIEW_STYLE = (u32)CTL_VIEW_STYLE_SCROLL_ON_RIGHT | (u32)FRAME_STYLE_PARENT_SIZE |
                           (u32)FRAME_STYLE_PARENT_LAYOUT | (u32)FRAME_STYLE_FILL_PARENT;
constexpr u32 DIALOG_STYLE = UI_CTL_DLG_CLOSE | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT | UI_CTL_DLG_TITLE;
constexpr u32 CHILD_VIEW = 0;

// Indexed by style number. There are 12 names for the 15 styles listed, so styles 12 to 14 are
// shown as "?" with their number.
const char* const STYLE_NAMES[] = {"BODY",     "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL",
                                   "CONTROL_DISABLED", "CONTROL_HIGHLIGHT", "TITLEBAR", "HEADER_1",
                                   "HEADER_2", "BANNER_SUB",    "BANNER",          "CINECAPTION"};
// Indexed by a style's font number, which is a different order from STYLE_NAMES: 2 is TITLEBAR
// here but BODY_DEEMPHASIS there.
const char* const FONT_NAMES[] = {"BODY",     "BODY_EMPHASIS", "TITLEBAR",   "HEADER_1",
                                  "HEADER_2", "CINECAPTION",   "BANNER_SUB", "BANNER"};
struct EffectName {
    u32 bit;
    const char* name;
};
// The table order is the order in which the names appear in a description. Each entry holds a
// single bit, which the loop in DlgDevTextDescribeStyle relies on when it clears them one by one.
constexpr EffectName EFFECTS[] = {{0x1, "Bold"},     {0x2, "Hotkey"},          {0x4, "Inverse"},
                                  {0x8, "Outline"},  {0x10, "Shadow"},         {0x20, "Shadow Inverse"},
                                  {0x40, "Shadow Soft"}, {0x80, "Strikeout"}, {0x100, "Underline"}};
const char16_t* const COLOR_NAMES[] = {u"@CinName",    u"@ItemCommon", u"@ItemEnhance", u"@ItemUncommon",
                                       u"@ItemRare",   u"@ItemUnique", u"@ItemDull",    u"@ItemBasic",
                                       u"@ItemBonus",  u"@ItemAssign", u"@ItemCustom",  u"@ItemRestrict",
                                       u"@Label",      u"@Quest",      u"@Warning"};

// The array length is deduced from the argument, so the bounds check follows the table when names
// are added. An index past the end gives "?".
template <size_t N>
const char* NameOf(const char* const (&names)[N], u32 index) {
    return index < N ? names[index] : "?";
}

void Append(std::u16string* out, const char* ascii) {
    for (; *ascii; ++ascii)
        out->push_back((char16_t)(unsigned char)*ascii);
}

// A literal as coded text.
const char16_t* Literal(const char16_t* text) {
    return TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, text, 0u);
}

class DlgDevText final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, CHILD_VIEW, UiCtlViewProc, 0, nullptr);
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
        FrameId list = 0;
        // The lines belong to the list inside the view, not to the view, so the page's frame id is
        // asked for before anything is added.
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        // One running number gives each line its own code: the 15 styles take 0 to 29, two each,
        // and the 15 colours 30 to 44.
        u32 code = 0;
        for (u32 i = 0; i < TEXT_STYLES; ++i) {
            const FrameId sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_SAMPLE));
            FrameSetTextStyle(sample, i);
            const FrameId described = CtlFrameListAddItem(list, 0, code++, CtlTextProc, 0);
            CtlTextSetColor(described, DESCRIPTION_COLOR);
            // A style without a record keeps its sample line, and its description line stays
            // without text.
            if (const ConstTxtStyle* style = ConstTxtStyleGet(i))
                CtlTextSetLiteral(described, DlgDevTextDescribeStyle(i, *style, FrameGetTextStyleHeight(i)).c_str());
        }
        for (const char16_t* name : COLOR_NAMES) {
            // The name is both the colour reference and the visible text, as in
            // <c=@Quest>@Quest</c>. The first name is wrapped in a string because two character
            // pointers cannot be joined with +.
            const std::u16string markup = u"<c=" + std::u16string(name) + u">" + name + u"</c>";
            const FrameId line = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, 0);
            FrameSetTextStyle(line, COLOR_TEXT_STYLE);
            FrameSendMessage(line, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)Literal(markup.c_str()), 0);
        }
    }
};

}  // namespace

// Builds the text piece by piece: each part is formatted into the same small buffer and appended
// to the result before the buffer is used again.
std::u16string DlgDevTextDescribeStyle(u32 index, const ConstTxtStyle& style, float height) {
    char line[160];
    std::u16string out;
    snprintf(line, sizeof(line), "    * Style: %s (%d)\n    * Font: %s (%d)\n", NameOf(STYLE_NAMES, index), (int)index,
             NameOf(FONT_NAMES, style.font), (int)style.font);
    Append(&out, line);
    const u32 effects = style.flags;
    snprintf(line, sizeof(line), "    * Effects: %#x", effects);
    Append(&out, line);
    // Without effects the line ends after the 0, with no brackets.
    if (effects) {
        Append(&out, " (");
        u32 left = effects;
        for (const EffectName& e : EFFECTS) {
            if (!(left & e.bit))
                continue;
            // The bit is cleared before the separator is chosen, so what is left decides between a
            // comma and the closing bracket. For 0x11, Bold leaves 0x10 and is followed by a
            // comma, then Shadow leaves 0 and closes the list.
            left &= ~e.bit;
            Append(&out, e.name);
            Append(&out, left ? ", " : ")");
        }
        // Bits with no name in the table end the list as a question mark: 0x201 gives (Bold, ?).
        if (left)
            Append(&out, "?)");
    }
    Append(&out, "\n");
    snprintf(line, sizeof(line), "    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", style.red, style.green, style.blue, style.red,
             style.green, style.blue);
    Append(&out, line);
    snprintf(line, sizeof(line), "    * Height: %.1f\n\n", (double)height);
    Append(&out, line);
    return out;
}

i32 DlgDevTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= FRAME_STYLE_POPUP;
    // The answer is kept before the class is added and returned unchanged. Handling the message
    // may end the frame, hence the validity test that follows.
    const i32 answer = CtlInstanceProc<DlgDevText>(hdr, wparam, lparam);
    // Once the frame stands and the object is done with the message: a class added earlier would
    // move the slots the creation walks and the object's own word.
    if (hdr.msgId == FRAME_MSG_CREATED && FrameIsValid(hdr.frameId)) {
        FrameAddClass(hdr.frameId, UiCtlDlgProc, DIALOG_STYLE);
        FrameSetTitle(hdr.frameId, Literal(u"DlgDevText"));
    }
    return answer;
}
