// Reading coded strings: values, validation and the walk helpers.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

// Reads, writes, checks and skips coded strings, which are lists of literal runs and references
// with parameters. Numbers are runs of digit words, highest digit first, with WORD_BIT_MORE set on
// each word but the last. CValidator walks a string with bounds checks, while the TextValueAt and
// TextSkip helpers take no end pointer and so need data that has already passed validation. Both
// walks recurse through parameters that hold lists of their own, and must agree on how long an
// element is.
bool TextReadValue(const char16_t** data, const char16_t* term, u64* value) {
    const char16_t* p = *data;
    u64 v = 0;
    for (;;) {
        if (p >= term)
            return false;
        u32 w = *p;
        if (!TextIsValueWord(w))
            return false;
        // Digits 2 and then 5 give 2 * TEXT_VALUE_RADIX + 5. The caller's pointer and value are
        // set after the last digit, so a failed read leaves them as they were.
        v = v * TEXT_VALUE_RADIX + ((w & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        ++p;
        if (!(w & WORD_BIT_MORE))
            break;
    }
    *data = p;
    *value = v;
    return true;
}

// Digits come out lowest first and are added in reverse, the form TextReadValue expects. The do
// loop runs once even for 0, so zero is still written as one word.
void TextWriteValue(TextBuffer* buffer, u64 value) {
    char16_t digits[16];
    u32 n = 0;
    do {
        digits[n++] = (char16_t)(WORD_VALUE_BASE + value % TEXT_VALUE_RADIX);
        value /= TEXT_VALUE_RADIX;
    } while (value);
    while (n > 1)
        buffer->Add((char16_t)(digits[--n] | WORD_BIT_MORE));
    buffer->Add(digits[0]);
}

namespace {

// List and Reference call each other, pass the read position along and use null for failure. A
// string is well formed when the walk ends exactly at m_term.
class CValidator {
public:
    CValidator(const char16_t* start, const char16_t* term, bool strict) : m_start(start), m_term(term), m_strict(strict) {}

    // The element list at data; gives the position after its terminator and which word
    // ended it, or null.
    const char16_t* List(const char16_t* data, u32 depth, char16_t* ender) {
        // Bounds the recursion, since the nesting comes from the data itself.
        if (depth > TEXT_MAX_NESTING)
            return Fail("depth <= TEXT_MAX_NESTING");
        for (;;) {
            if (data >= m_term)
                return Fail("data < term");
            u32 w = *data;
            if (w == TERM_INTERMEDIATE) {
                // This terminator closes an inner list, so the outer one must still have a word to
                // read.
                if (!(data + 1 < m_term))
                    return Fail("data + 1 < term");
                *ender = TERM_INTERMEDIATE;
                return data + 1;
            }
            if (w == TERM_FINAL) {
                // The final terminator must be the last word of the range; one found earlier
                // fails.
                if (data + 1 != m_term)
                    return Fail("data + 1 == term");
                *ender = TERM_FINAL;
                return data + 1;
            }
            if (w == CONCAT_LITERAL) {
                // A literal run has its own TERM_INTERMEDIATE, which is consumed here so that it
                // does not end the list.
                for (++data; data < m_term && *data != TERM_INTERMEDIATE; ++data) {
                    if (*data < STRING_CHAR_FIRST)
                        return Fail("(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
                }
                if (data >= m_term)
                    return Fail("data < term");
                ++data;
                continue;
            }
            // The marker is optional: a word that is no terminator or literal marker is read as
            // the start of a reference.
            if (w == CONCAT_CODED)
                ++data;
            data = Reference(data, depth);
            if (!data)
                return nullptr;
        }
    }

private:
    const char16_t* Reference(const char16_t* data, u32 depth) {
        u64 value;
        if (!TextReadValue(&data, m_term, &value))
            return Fail("(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        // A second value is recognised by WORD_BIT_MORE on its first word, so it spans at least
        // two words.
        if (data < m_term && (*data & WORD_BIT_MORE) && !TextReadValue(&data, m_term, &value))
            return Fail("(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        while (data < m_term && *data > CONCAT_LITERAL) {
            u32 type = *data++;
            if (IsParamSegment(type)) {
                char16_t ender = 0;
                data = List(data, depth + 1, &ender);
                if (!data)
                    return nullptr;
                // A nested list closed by TERM_FINAL would mean the string ended inside a
                // parameter.
                if (ender != TERM_INTERMEDIATE)
                    return Fail("data < term");
            } else if (!IsParam(type)) {
                return Fail("IsParam(data)");
            } else if (IsParamLiteral(type)) {
                for (; data < m_term && *data != TERM_INTERMEDIATE; ++data) {
                    if (*data < STRING_CHAR_FIRST)
                        return Fail("(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
                }
                if (data >= m_term)
                    return Fail("data < term");
                ++data;
            } else {
                if (!IsParamNumeric(type))
                    return Fail("IsParamNumeric(data)");
                if (!TextReadValue(&data, m_term, &value))
                    return Fail("(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
            }
        }
        // The enclosing list still needs its terminator after a reference.
        if (data >= m_term)
            return Fail("data < term");
        return data;
    }

    // Without strict the answer is a quiet null. With it, the range is stored in the context and
    // logged before the assert, which must not return, as no return statement follows it.
    const char16_t* Fail(const char* text) {
        if (!m_strict)
            return nullptr;
        TextContext* context = TextContextGet();
        context->parseStart = m_start;
        context->parseEnd = m_term;
        TextLogWords(u"Text parser data string:", m_start, (u32)(m_term - m_start));
        if (context->substituteText) {
            char16_t title[64];
            StrPrintf(title, 64, u"Text parser substitute string %u:", context->substituteId);
            TextLogWords(title, context->substituteText, StrLen(context->substituteText));
        }
        ErrAssert(text, __FILE__, __LINE__);
    }

    const char16_t* m_start;
    const char16_t* m_term;
    bool m_strict;
};

}  // namespace

const char16_t* CParser::Validate(const char16_t* start, const char16_t* end, bool strict) {
    if (!start || end <= start) {
        if (strict)
            ErrAssert("data < term", __FILE__, __LINE__);
        return nullptr;
    }
    CValidator validator(start, end, strict);
    char16_t ender = 0;
    // The ender is dropped here, so a list closed by TERM_INTERMEDIATE also gives a non-null
    // result, short of end. Callers compare the result with end to accept complete strings alone.
    return validator.List(start, 0, &ender);
}

bool TextValidateCoded(const char16_t* codedString) {
    if (!codedString || !TextIsValueWord(codedString[0]))
        return false;
    // The range takes in the closing zero, so the string must be zero-terminated.
    const char16_t* term = codedString + StrLen(codedString) + 1;
    return CParser::Validate(codedString, term, false) == term;
}

const char16_t* TextAcceptServerCoded(const char16_t* start, u32 words) {
    // The search stays within the received words; whatever follows the first terminator is
    // ignored. An accepted string is returned in place, not copied.
    const char16_t* zero = start ? StrChr(start, TERM_FINAL, words) : nullptr;
    if (zero && zero < start + words && TextIsValueWord(start[0]) &&
        CParser::Validate(start, zero + 1, false) == zero + 1)
        return start;
    LogMsg(2, "Text: invalid coded string from the server (%u words) replaced by text id 0", words);
    return TextEncodeId(0);
}

const char16_t* TextValueAt(const char16_t* data, u64* value) {
    u64 v = 0;
    u32 w;
    do {
        w = *data++;
        v = v * TEXT_VALUE_RADIX + ((w & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
    } while (w & WORD_BIT_MORE);
    if (value)
        *value = v;
    return data;
}

const char16_t* TextSkipRun(const char16_t* data) {
    while (*data != TERM_INTERMEDIATE)
        ++data;
    return data + 1;
}

const char16_t* TextRefHead(const char16_t* data, u64* id, u64* key) {
    data = TextValueAt(data, id);
    if (key)
        *key = 0;
    // Same test as in the validator; without a second value the key stays 0. Both out pointers may
    // be null.
    if (*data & WORD_BIT_MORE)
        data = TextValueAt(data, key);
    return data;
}

const char16_t* TextSkipParam(char16_t typeWord, const char16_t* data) {
    if (IsParamSegment(typeWord))
        return TextSkipList(data);
    if (IsParamLiteral(typeWord))
        return TextSkipRun(data);
    return TextValueAt(data, nullptr);
}

const char16_t* TextSkipReference(const char16_t* data) {
    return TextWalkParams(TextRefHead(data, nullptr, nullptr), TextSkipParam);
}

const char16_t* TextSkipList(const char16_t* data) {
    return TextWalkList(data, TextSkipReference);
}
