// Building coded strings.
#include <cstdarg>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

// Builds coded strings in a TextBuffer: an element is a text id with typed parameters after it,
// CONCAT_CODED joins elements and TERM_FINAL closes the string. The functions that take an id meet
// in EncodeV, which opens the element, writes id and parameters, then closes and validates the
// result. The append variants start from a closed string, whose terminator turns into the joint.
// TextEncodeLiteral instead copies a finished string, swapping a range of numeric parameters for
// text, and falls back to text id 0 when input or result is invalid. Returned strings lie in the
// buffer that was used.
bool IsValid(const char16_t* start, const char16_t* term) {
    return CParser::Validate(start, term, true) == term;
}

// The coded-string argument of an encoder: non-null, non-empty and valid.
const char16_t* CheckCodedArg(const char16_t* codedString) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(codedString[0], "codedString[0]");
    // The terminator is counted in, as validation has to consume it: for five characters term is
    // codedString + 6. Callers use term - 1 to leave the terminator out.
    const char16_t* term = codedString + StrLen(codedString) + 1;
    ASSERTMSG(IsValid(codedString, term), "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
    return term;
}

// Opens a new element: the buffer's final terminator becomes CONCAT_CODED.
void EncodeBegin(TextBuffer* buffer) {
    // An empty buffer needs no joint. Otherwise the string must be closed, because the write below
    // replaces its last word; from then until EncodeFinish the buffer holds an unfinished string.
    if (!buffer->Count())
        return;
    ASSERTMSG(*buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    *buffer->Top() = CONCAT_CODED;
}

void EncodeId(TextBuffer* buffer, TextId id) {
    TextContext* context = TextContextGet();
    // One bit per id, 32 to a word: id 70 is bit 6 of word 2. Ids at or past securityCount have no
    // bit and pass unchanged, as does any id while no table is set.
    if (context->securityBits && id < context->securityCount &&
        (context->securityBits[id / 32] & (1u << (id % 32)))) {
        LogMsg(2, "Text: Encoding encrypted string (%u). Check this string's security field.", id);
        // The element is still written, with id 0 in place of the marked id, and its parameters
        // follow as usual.
        id = 0;
    }
    TextWriteValue(buffer, id);
}

// Reads pairs of a u32 type and one value until a type of 0, so the caller's list must end with 0.
// How the value is fetched depends on the type alone; a mismatched argument shifts the reading of
// the rest.
void EncodeParams(TextBuffer* buffer, va_list* args) {
    for (;;) {
        u32 type = va_arg(*args, u32);
        if (!type)
            break;
        ASSERTMSG(type <= TEXT_PARAM_LAST, "IsParam(type)");
        buffer->Add((char16_t)(WORD_VALUE_BASE + type));
        // The range tests rely on the literal types lying before the segment types and those
        // before TEXT_PARAM_PLAYER1. A type outside both ranges carries a plain u32.
        if (type >= TEXT_PARAM_LITERAL1 && type < TEXT_PARAM_SEGMENT1) {
            const char16_t* string = va_arg(*args, const char16_t*);
            ASSERTMSG(string, "string");
            for (; *string; ++string) {
                // These characters have a meaning in the fix-up pass. A literal a[b is stored as
                // a\[b, so that the bracket comes out as text instead of opening a tag.
                if (*string == u'[' || *string == u']' || *string == u'\\')
                    buffer->Add(u'\\');
                buffer->Add(*string);
            }
            buffer->Add(TERM_INTERMEDIATE);
        } else if (type >= TEXT_PARAM_SEGMENT1 && type < TEXT_PARAM_PLAYER1) {
            const char16_t* coded = va_arg(*args, const char16_t*);
            const char16_t* term = CheckCodedArg(coded);
            // The nested string goes in without its own terminator, which would end the outer
            // string early; TERM_INTERMEDIATE closes the segment instead.
            buffer->Add(coded, (u32)(term - 1 - coded));
            buffer->Add(TERM_INTERMEDIATE);
        } else {
            TextWriteValue(buffer, va_arg(*args, u32));
        }
    }
}

const char16_t* EncodeFinish(TextBuffer* buffer) {
    ASSERTMSG(buffer->Count(), "m_buffer->Count()");
    // A buffer that is already closed, or that ends in a joint with no element after it, must not
    // get a terminator.
    ASSERTMSG(*buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERTMSG(*buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERTMSG(*buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    buffer->Add(TERM_FINAL);
    ASSERTMSG(IsValid(buffer->Ptr(), buffer->Term()),
              "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
    return buffer->Ptr();
}

void CheckExistingBuffer(TextBuffer* buffer) {
    // An empty buffer passes, since appending to it simply starts a new string.
    ASSERTMSG(!buffer->Count() || IsValid(buffer->Ptr(), buffer->Term()),
              "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term())");
}

// The existing string of TextAppend and TextConcat in a new buffer; an empty one is left out.
TextBuffer* CopyExisting(const char16_t* existing) {
    ASSERTMSG(existing, "existing");
    TextBuffer* buffer = TextBufferGet();
    if (existing[0]) {
        const char16_t* term = existing + StrLen(existing) + 1;
        ASSERTMSG(IsValid(existing, term), "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == existingTerm)");
        // The count includes the terminator, because EncodeBegin expects TERM_FINAL on top and
        // turns it into the joint.
        buffer->Add(existing, (u32)(term - existing));
    }
    return buffer;
}

// Null args means an element without parameters; otherwise the list is read up to its 0 type.
const char16_t* EncodeV(TextBuffer* buffer, TextId id, va_list* args) {
    EncodeBegin(buffer);
    EncodeId(buffer, id);
    if (args)
        EncodeParams(buffer, args);
    return EncodeFinish(buffer);
}

}  // namespace

const char16_t* TextEncodeId(TextId id) {
    return EncodeV(TextBufferGet(), id, nullptr);
}

const char16_t* TextEncode(TextId id, ...) {
    va_list args;
    va_start(args, id);
    const char16_t* result = EncodeV(TextBufferGet(), id, &args);
    va_end(args);
    return result;
}

const char16_t* TextEncodeIdToBuffer(TextBuffer* buffer, TextId id) {
    // Without this, EncodeBegin would join the new element to the old string.
    buffer->SetCount(0);
    return EncodeV(buffer, id, nullptr);
}

const char16_t* TextEncodeToBuffer(TextBuffer* buffer, TextId id, ...) {
    // The old contents go before the arguments are read, so no string argument may point into this
    // buffer.
    buffer->SetCount(0);
    va_list args;
    va_start(args, id);
    const char16_t* result = EncodeV(buffer, id, &args);
    va_end(args);
    return result;
}

const char16_t* TextAppendIdToBuffer(TextBuffer* buffer, TextId id) {
    CheckExistingBuffer(buffer);
    return EncodeV(buffer, id, nullptr);
}

const char16_t* TextAppendToBuffer(TextBuffer* buffer, TextId id, ...) {
    CheckExistingBuffer(buffer);
    va_list args;
    va_start(args, id);
    const char16_t* result = EncodeV(buffer, id, &args);
    va_end(args);
    return result;
}

// Does what EncodeV does, with a ready string in place of id and parameters. The string must begin
// with a value word because it can land right after CONCAT_CODED, and its terminator is left off
// since EncodeFinish adds one.
const char16_t* TextAppendCodedToBuffer(TextBuffer* buffer, const char16_t* codedString) {
    const char16_t* term = CheckCodedArg(codedString);
    ASSERTMSG(TextIsValueWord(codedString[0]), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    CheckExistingBuffer(buffer);
    EncodeBegin(buffer);
    buffer->Add(codedString, (u32)(term - 1 - codedString));
    return EncodeFinish(buffer);
}

const char16_t* TextAppendId(const char16_t* existing, TextId id) {
    return EncodeV(CopyExisting(existing), id, nullptr);
}

const char16_t* TextAppend(const char16_t* existing, TextId id, ...) {
    TextBuffer* buffer = CopyExisting(existing);
    va_list args;
    va_start(args, id);
    const char16_t* result = EncodeV(buffer, id, &args);
    va_end(args);
    return result;
}

const char16_t* TextConcat(const char16_t* existing, const char16_t* codedString) {
    return TextAppendCodedToBuffer(CopyExisting(existing), codedString);
}

// Reuses the head of codedString, the value words up to where TextRefHead stops, and gives it the
// parameters of the argument list. Whatever followed the head is not copied. The list must end
// with a 0 type, as for TextEncode.
const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...) {
    CheckCodedArg(codedString);
    ASSERTMSG(TextIsValueWord(codedString[0]), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    TextBuffer* buffer = TextBufferGet();
    const char16_t* end = TextRefHead(codedString, nullptr, nullptr);
    for (const char16_t* p = codedString; p < end; ++p)
        ASSERTMSG(TextIsValueWord(*p), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    buffer->Add(codedString, (u32)(end - codedString));
    va_list args;
    va_start(args, codedString);
    EncodeParams(buffer, &args);
    va_end(args);
    return EncodeFinish(buffer);
}

// The context keeps the pointer, so bits must stay alive while ids are encoded and cover every id
// below count: a count of 100 takes 4 words. A later call may swap the table but must keep a
// nonzero count.
void TextSetSecurity(u32 count, const u32* bits) {
    TextContext* context = TextContextGet();
    ASSERTMSG(!context->securityCount || context->securityCount == count, "!context->strCount || (context->strCount == count)");
    context->securityCount = count;
    context->securityBits = bits;
}

// TextEncodeLiteral ---------------------------------------------------------------------

namespace {

// List and Param call each other, so a numeric parameter inside a nested segment is replaced too,
// at whatever depth it lies.
struct LiteralPass {
    TextBuffer* out;
    u32 first;
    u32 last;
    TextLiteralProc proc;

    // Copies the element list at data (of a valid string) with its terminator.
    const char16_t* List(const char16_t* data) {
        return TextCopyList(data, out, [&](const char16_t* element, const char16_t* reference) {
            const char16_t* params = TextRefHead(reference, nullptr, nullptr);
            out->Add(element, (u32)(params - element));
            return TextWalkParams(params, [&](char16_t typeWord, const char16_t* content) { return Param(typeWord, content); });
        });
    }

    // Returns the source position behind the parameter, from which the walk goes on, however much
    // was written to out.
    const char16_t* Param(char16_t typeWord, const char16_t* content) {
        u32 type = typeWord - WORD_VALUE_BASE;
        if (IsParamSegment(typeWord)) {
            out->Add(typeWord);
            return List(content);
        }
        const char16_t* end = TextSkipParam(typeWord, content);
        if (!IsParamNumeric(typeWord) || type < first || type > last) {
            out->Add(typeWord);
            out->Add(content, (u32)(end - content));
            return end;
        }
        u64 value;
        TextValueAt(content, &value);
        const char16_t* coded = proc ? proc((u32)value) : nullptr;
        if (coded && coded[0]) {
            // The offset within the range is kept: type first + 1 becomes TEXT_PARAM_SEGMENT1 + 1.
            out->Add((char16_t)(WORD_VALUE_BASE + type - first + TEXT_PARAM_SEGMENT1));
            out->Add(coded, StrLen(coded));
        } else {
            // With no proc or no text from it, the parameter becomes an empty literal: its type
            // word and directly the terminator.
            out->Add((char16_t)(WORD_VALUE_BASE + type - first + TEXT_PARAM_LITERAL1));
        }
        out->Add(TERM_INTERMEDIATE);
        return end;
    }
};

}  // namespace

const char16_t* TextEncodeLiteral(const char16_t* codedString, u32 first, u32 last, TextLiteralProc proc) {
    // The range spans at most three types. The test first <= last guards the unsigned subtraction,
    // which would wrap otherwise.
    ASSERTMSG(first <= last && last - first < 3, "last - first < 3");
    ASSERTMSG(IsParamNumeric(WORD_VALUE_BASE + first) && IsParamNumeric(WORD_VALUE_BASE + last),
              "IsParamNumeric(first) && IsParamNumeric(last)");
    TextBuffer* buffer = TextBufferGet();
    // The string may come from a server: check it before walking it.
    if (codedString && TextValidateCoded(codedString)) {
        LiteralPass pass{buffer, first, last, proc};
        pass.List(codedString);
        // Text from proc went in unchecked, so the whole result is validated before it is handed
        // out.
        if (CParser::Validate(buffer->Ptr(), buffer->Term(), false) == buffer->Term())
            return buffer->Ptr();
    }
    LogMsg(2, "Text: invalid coded string replaced by text id 0");
    // Drops the partial copy, which EncodeBegin would otherwise take for a string to append to.
    buffer->SetCount(0);
    return EncodeV(buffer, 0, nullptr);
}
