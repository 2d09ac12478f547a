/*
 * Keeps both forms of a text in one array: the coded string with its NUL, then the decoded text
 * with its own, and m_mark tells where the shown one starts. SetCoded and Redecode reset the mark
 * and ask for a decode, whose answer OnDecoded appends. A literal has mark 0, which makes
 * OnDecoded and Redecode turn it away.
 */
#include "Engine/Controls/CtlCodedText.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrText.h"

void CtlCodedText::SetCoded(FrameId frameId, const char16_t* coded, u32 value) {
    ASSERTMSG(coded, "codedText");
    m_words.Set(coded, StrLen(coded) + 1);
    m_mark = -1;
    FrameDecodeText(frameId, m_words.Ptr(), value, m_decodeFlags);
}

void CtlCodedText::SetLiteral(const char16_t* text, u32 length) {
    ASSERTMSG(text, "text");
    u32 n = 0;
    while (n < length && text[n])
        ++n;
    m_words.Set(text, n);
    m_words.Add(u'\0');
    m_mark = 0;
}

void CtlCodedText::Clear() {
    m_words.Clear();
    m_mark = -1;
}

bool CtlCodedText::OnDecoded(const char16_t* text) {
    if (Empty() || m_mark == 0 || !text)
        return false;
    if (m_mark > 0)
        m_words.Truncate((u32)m_mark);
    // The decoded text starts right behind the coded string's NUL: coded "ab" fills places 0 to 2,
    // so the mark becomes 3. Cutting back to the old mark first keeps a second arrival from piling
    // up.
    m_mark = (i32)m_words.Count();
    m_words.Add(text, StrLen(text) + 1);
    return true;
}

bool CtlCodedText::Redecode(FrameId frameId, u32 value) {
    if (Empty() || m_mark == 0)
        return false;
    if (m_mark > 0)
        m_words.Truncate((u32)m_mark);
    m_mark = -1;
    FrameDecodeText(frameId, m_words.Ptr(), value, m_decodeFlags);
    return true;
}

bool CtlCodedText::CodedEquals(const char16_t* coded) const {
    return Coded() && StrCmp(Coded(), coded) == 0;
}

bool CtlCodedText::LiteralEquals(const char16_t* text) const {
    return IsLiteral() && StrCmp(m_words.Ptr(), text) == 0;
}

void CtlCopyText(uintptr_t lparam, const char16_t* text, const char* what) {
    ASSERTMSG(lparam, what);
    auto* out = reinterpret_cast<TArray<char16_t>*>(lparam);
    out->Clear();
    if (text)
        out->Add(text, StrLen(text));
    out->Add(u'\0');
}

FrameVec2 CtlMeasureText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                         u32 fontFlags) {
    // Starts inside out, so a layout that leaves it untouched is told by x1 < x0 and gives 0, 0.
    FrameRect bound{1, 1, -1, -1};
    TextLayoutResult result{};
    result.flags = TextLayoutResult::WANT_RECT;
    result.rect = &bound;
    FrameMeasureText(frameId, text, length, rect, alignFlags, FRAME_TEXT_STYLE_DEFAULT, fontFlags, &result);
    if (bound.x1 < bound.x0 || bound.y1 < bound.y0)
        return FrameVec2{0, 0};
    return FrameVec2{bound.x1 - bound.x0, bound.y1 - bound.y0};
}
