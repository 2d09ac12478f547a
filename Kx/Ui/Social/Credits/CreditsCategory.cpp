// One credits record: its heading and subheading, then its single-column lines and its
// two-column block, whose texts are decoded and cut at ";" into one line each. Of a two-column
// text's tokens a, b, c, d, a and c stand in the left column and b and d face them on the right.
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/Credits/Credits.h"

namespace {

constexpr u32 TEXT_CHILD_STYLE = 0x300, SINGLE_LINE = 0x80000, TEXT_FLAGS = 64;
constexpr u32 PLACE_STACK = FrameMargin::TOP | FrameMargin::CENTER | FrameMargin::CONSUME_V;  // 274
// Left lines are held to the right side of their half and right lines to the left side of theirs,
// so each pair meets at the middle of the entry.
constexpr u32 PLACE_LEFT = FrameMargin::TOP | FrameMargin::RIGHT | FrameMargin::CONSUME_V;    // 280
constexpr u32 PLACE_RIGHT = FrameMargin::TOP | FrameMargin::LEFT | FrameMargin::CONSUME_V;    // 276

// A static text of the entry: single-line style, its text style and flags set once created.
i32 EntryText(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, u32 textStyle,
              const float border[4]) {
    switch (hdr.msgId) {
        // Names the text control as the base proc, which makes the frame a static text with only
        // the cases below added.
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlTextProc;
            return 0;
        // Leaves the switch instead of returning, so the default handling still sees the message.
        case FRAME_MSG_CREATED:
            FrameSetTextStyle(hdr.frameId, textStyle);
            FrameSendMessage(hdr.frameId, CTLTEXT_MSG_SET_FLAGS, TEXT_FLAGS, 0);
            break;
        case FRAME_MSG_CLIENT_BORDER:
            for (u32 i = 0; i < 4; ++i)
                reinterpret_cast<float*>(lparam)[i] = border[i];
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

constexpr float HEADING_BORDER[4] = {0, 16, 0, 64};
constexpr float SUBHEADING_BORDER[4] = {0, 8, 0, 32};
constexpr float LINE_BORDER[4] = {4, 4, 4, 4};

// The record's text ids are kept, decoded by request and cut into line children when OnTextDecoded
// gets the result. Line codes run without gaps from the first code of each range. OnLayout,
// OnMeasure and Clear all stop at the first missing code, so a hole would hide every line after
// it.
class CCreditsEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const ConstCredit* record = reinterpret_cast<const ConstCredit*>(createParam);
        // Both ids stay at CONST_TEXT_NONE here, so a later Decode from OnTextScale asks for
        // nothing.
        if (!record) {
            LogMsg(2, "Credits: an entry without its record; it stays empty");
            return;
        }
        m_single = record->singleColumn;
        m_pairs = record->twoColumn;
        // An absent heading or subheading gets no child at all, which is why layout and measuring
        // look each one up before using it.
        if (record->heading != CONST_TEXT_NONE)
            CtlTextSetText(FrameCreate(m_frameId, TEXT_CHILD_STYLE | SINGLE_LINE, CREDITS_ENTRY_CHILD_HEADING,
                                       CreditsHeadingProc, 0, nullptr),
                           TextEncodeId(record->heading));
        if (record->subheading != CONST_TEXT_NONE)
            CtlTextSetText(FrameCreate(m_frameId, TEXT_CHILD_STYLE | SINGLE_LINE,
                                       CREDITS_ENTRY_CHILD_SUBHEADING, CreditsSubheadingProc, 0, nullptr),
                           TextEncodeId(record->subheading));
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        Decode();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    }
    // Decoding again sends the texts through SetLines once more, which rewrites the existing lines
    // in place.
    void OnTextScale(const u32*) override { Decode(); }
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        // The key is the one Decode passed, the first code of a range, and so tells which column
        // set the text belongs to. An unknown key returns before the invalidations, as nothing has
        // changed.
        switch (decoded.key) {
            case CREDITS_ENTRY_SINGLE_FIRST:
                SetLines(decoded.text, CREDITS_ENTRY_SINGLE_FIRST, CREDITS_ENTRY_SINGLE_TERM);
                break;
            case CREDITS_ENTRY_PAIR_FIRST:
                SetLines(decoded.text, CREDITS_ENTRY_PAIR_FIRST, CREDITS_ENTRY_PAIR_TERM);
                break;
            default:
                LogMsg(2, "Credits: a decoded text came back with key %u; ignored", decoded.key);
                return;
        }
        // The number of lines may differ from before, so the entry's measured height must be asked
        // for again as well as its layout.
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        for (u32 code : {CREDITS_ENTRY_CHILD_HEADING, CREDITS_ENTRY_CHILD_SUBHEADING})
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, PLACE_STACK, &margins, nullptr);
        // Ends at the first missing line. Code 0x1000002, the end of the single range, is never
        // given to a line, so even a full range cannot run on into the two-column codes starting
        // at 0x1000003.
        for (u32 code = CREDITS_ENTRY_SINGLE_FIRST; const FrameId line = FrameGetChild(m_frameId, code);
             ++code)
            FramePlaceInMargins(line, PLACE_STACK, &margins, nullptr);
        const float middle = (margins.x0 + margins.x1) / 2;
        // Both halves start from the margins left under the stacked lines and must be taken after
        // them. Each is then consumed on its own, so a tall line on one side does not push down
        // the other.
        FrameRect left{margins.x0, margins.y0, middle, margins.y1};
        FrameRect right{middle, margins.y0, margins.x1, margins.y1};
        for (u32 code = CREDITS_ENTRY_PAIR_FIRST;; ++code) {
            const FrameId line = FrameGetChild(m_frameId, code);
            if (!line)
                break;
            // The first pair code is odd, so tokens 0, 2, 4 get odd codes and go left, and tokens
            // 1, 3, 5 go right. Moving the range to an even start would swap the columns.
            FramePlaceInMargins(line, (code & 1) ? PLACE_LEFT : PLACE_RIGHT, (code & 1) ? &left : &right,
                                nullptr);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        float width = 0, height = 0;
        const auto single = [&](FrameId child) {
            const FrameVec2 size = FrameMeasure(child, {measure.maxWidth, 0});
            width = size.x > width ? size.x : width;
            height += size.y;
        };
        for (u32 code : {CREDITS_ENTRY_CHILD_HEADING, CREDITS_ENTRY_CHILD_SUBHEADING})
            if (const FrameId child = FrameGetChild(m_frameId, code))
                single(child);
        for (u32 code = CREDITS_ENTRY_SINGLE_FIRST; const FrameId line = FrameGetChild(m_frameId, code);
             ++code)
            single(line);
        float column[2] = {0, 0}, columnHeight[2] = {0, 0};
        for (u32 code = CREDITS_ENTRY_PAIR_FIRST;; ++code) {
            const FrameId line = FrameGetChild(m_frameId, code);
            if (!line)
                break;
            // Each line is measured at half the width because layout gives each column one half.
            const FrameVec2 size = FrameMeasure(line, {measure.maxWidth / 2, 0});
            const u32 side = (code & 1) ? 0 : 1;
            column[side] = size.x > column[side] ? size.x : column[side];
            columnHeight[side] += size.y;
        }
        height += columnHeight[0] > columnHeight[1] ? columnHeight[0] : columnHeight[1];
        const float pair = column[0] + column[1];
        measure.answer[0] = pair > width ? pair : width;
        measure.answer[1] = height;
    }

private:
    // Only asks for the texts; the lines are built when the answers reach OnTextDecoded. The first
    // code of the range serves as the key that tells the two answers apart.
    void Decode() {
        if (m_single != CONST_TEXT_NONE)
            FrameDecodeText(m_frameId, TextEncodeId(m_single), CREDITS_ENTRY_SINGLE_FIRST);
        if (m_pairs != CONST_TEXT_NONE)
            FrameDecodeText(m_frameId, TextEncodeId(m_pairs), CREDITS_ENTRY_PAIR_FIRST);
    }
    // Token k of the text goes to code first + k; a text of more tokens than the range holds
    // ends at the range. Lines left from an earlier decoding past the last token go.
    void SetLines(const char16_t* text, u32 first, u32 term) {
        std::vector<std::u16string> lines;
        // On false the lines that fit are still in the vector and are shown. The range sizes give
        // 0x1000000 single lines and 0x10000000 two-column ones.
        if (!CreditsSplitLines(text, term - first, &lines))
            LogMsg(2, "Credits: text %u holds more lines than its column takes; the rest left out",
                   first == CREDITS_ENTRY_SINGLE_FIRST ? m_single : m_pairs);
        // Without single lines, a two-column text of one token is a single line.
        if (first == CREDITS_ENTRY_PAIR_FIRST && m_single == CONST_TEXT_NONE && lines.size() == 1) {
            SetLine(CREDITS_ENTRY_SINGLE_FIRST, lines[0]);
            Clear(first, term);
            return;
        }
        u32 code = first;
        for (const std::u16string& line : lines)
            SetLine(code++, line);
        // After the loop, code is the first one not used. If five single lines shrink to three,
        // codes 2 to 4 are rewritten and 5 and 6 are destroyed.
        Clear(code, term);
    }
    void SetLine(u32 code, const std::u16string& token) {
        FrameId line = FrameGetChild(m_frameId, code);
        // An existing line is reused and only its text changes. The token is already decoded, so
        // it is set as a literal, unlike the heading, which is set from an encoded id.
        if (!line)
            line = FrameCreate(m_frameId, TEXT_CHILD_STYLE | SINGLE_LINE, code, CreditsLineProc, 0, nullptr);
        CtlTextSetLiteral(line, token.c_str());
    }
    void Clear(u32 from, u32 term) {
        for (u32 code = from; code < term; ++code) {
            const FrameId line = FrameGetChild(m_frameId, code);
            // Stopping at the first gap keeps this from walking millions of unused codes, and is
            // correct because the lines are contiguous.
            if (!line)
                break;
            FrameDestroy(line);
        }
    }

    u32 m_single = CONST_TEXT_NONE;
    u32 m_pairs = CONST_TEXT_NONE;
};

}  // namespace

bool CreditsSplitLines(const char16_t* text, u32 maxTokens, std::vector<std::u16string>* lines) {
    lines->clear();
    // A null text counts as empty and so gives one empty token.
    const std::u16string all = text ? text : u"";
    size_t at = 0;
    for (;;) {
        // Tested before each further token, so a text of exactly maxTokens still succeeds. For
        // "a;b;c", a limit of 3 returns true with all three, and a limit of 2 returns false with a
        // and b.
        if (lines->size() >= maxTokens)
            return false;
        const size_t end = all.find(u';', at);
        // Empty tokens are kept: "a;;b" gives three, the middle one empty, and "a;" gives two. In
        // a two-column text this lets one side stay blank without shifting later tokens to the
        // other column.
        lines->push_back(all.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
        if (end == std::u16string::npos)
            return true;
        at = end + 1;
    }
}

i32 CreditsEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CCreditsEntry>(hdr, wparam, lparam);
}

i32 CreditsHeadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return EntryText(hdr, wparam, lparam, 9, HEADING_BORDER);
}
i32 CreditsSubheadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return EntryText(hdr, wparam, lparam, 8, SUBHEADING_BORDER);
}
// Serves single and two-column lines alike; the entry decides the column from the child's code.
i32 CreditsLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return EntryText(hdr, wparam, lparam, 0, LINE_BORDER);
}
