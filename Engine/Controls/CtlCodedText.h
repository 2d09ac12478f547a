// The text a control shows: a coded string kept with its decoded form behind it, decoded again
// when the language changes, or a plain text that is shown as it stands. Shared by the buttons
// and the text controls. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

class CtlCodedText {
public:
    // Stores the coded string and asks for its decoding with this value (FRAME_MSG_TEXT_DECODED
    // brings it back).
    void SetCoded(FrameId frameId, const char16_t* coded, u32 value = 0);
    // Request flags of the decodes from now on (TextDecodeEx); 0 by default.
    void SetDecodeFlags(u32 flags) { m_decodeFlags = flags; }
    // Stores at most `length` characters of a plain text (-1: all of it); nothing is decoded.
    void SetLiteral(const char16_t* text, u32 length = 0xFFFFFFFFu);
    void Clear();
    // The decoded text arrived. A plain text, or a text cleared meanwhile, ignores it, and a
    // second arrival replaces the first. False when ignored.
    bool OnDecoded(const char16_t* text);
    // The language changed: a coded text drops its decoded form and is decoded again with the
    // value. False for a plain text or none.
    bool Redecode(FrameId frameId, u32 value);

    bool Empty() const { return m_words.Count() == 0; }
    bool IsLiteral() const { return m_mark == 0 && !Empty(); }
    // The coded string, null when there is none (no text or a plain one).
    const char16_t* Coded() const { return Empty() || m_mark == 0 ? nullptr : m_words.Ptr(); }
    // The text to show, null while there is none (none yet decoded).
    const char16_t* Decoded() const { return m_mark < 0 ? nullptr : m_words.Ptr() + m_mark; }
    // Whether the stored coded string equals this one.
    bool CodedEquals(const char16_t* coded) const;
    bool LiteralEquals(const char16_t* text) const;

private:
    TArray<char16_t> m_words{128};
    // Where the decoded text starts: -1 while there is none, 0 for a plain text.
    i32 m_mark = -1;
    u32 m_decodeFlags = 0;
};

// Answers a query for a text: lparam is the caller's TArray<char16_t>, which receives the text
// with its NUL (an empty string for none); `what` names the array in the failure of a null one.
void CtlCopyText(uintptr_t lparam, const char16_t* text, const char* what);

// The size a text takes when laid out in the rectangle (0, 0 for nothing drawn).
FrameVec2 CtlMeasureText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                         u32 fontFlags);
