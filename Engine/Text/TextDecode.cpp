// Decoding coded strings: leaves are looked up, substituted from the inside out, and the
// finished text goes through the fix-ups.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

// The character that stands for a control character 1 to 9 of a string's text: it may not
// enter a literal run, and the final check turns the result into the empty string.
constexpr char16_t TEXT_SUBSTITUTE_CHAR = 0x001A;

const char16_t* const s_tokens[9] = {u"num1%", u"num2%", u"num3%", u"num4%", u"num5%",
                                     u"num6%", u"str1%", u"str2%", u"str3%"};

u32 RequestHash(TextResultProc func, void* param) {
    uintptr_t x = (uintptr_t)func ^ (uintptr_t)param;
    return (u32)x ^ (u32)((u64)x >> 32);
}

// True when the element list at data holds a text reference; *end gets its end.
bool ListHasReference(const char16_t* data, const char16_t** end) {
    bool found = false;
    *end = TextWalkList(data, [&](const char16_t* reference) {
        found = true;
        return TextSkipReference(reference);
    });
    return found;
}

bool IsLeaf(const char16_t* reference) {
    bool leaf = true;
    TextWalkParams(TextRefHead(reference, nullptr, nullptr), [&](char16_t typeWord, const char16_t* content) {
        const char16_t* end = TextSkipParam(typeWord, content);
        if (IsParamSegment(typeWord) && ListHasReference(content, &end))
            leaf = false;
        return end;
    });
    return leaf;
}

// Leaves, depth first: a reference after its parameters, when no segment held a reference.
// Gives whether the list held a reference.
bool CollectLeaves(const char16_t* data, const char16_t** end, TArray<TextId>* ids) {
    bool found = false;
    *end = TextWalkList(data, [&](const char16_t* reference) {
        found = true;
        u64 id;
        bool inner = false;
        const char16_t* after = TextWalkParams(TextRefHead(reference, &id, nullptr),
                                               [&](char16_t typeWord, const char16_t* content) {
                                                   if (!IsParamSegment(typeWord))
                                                       return TextSkipParam(typeWord, content);
                                                   const char16_t* listEnd;
                                                   inner |= CollectLeaves(content, &listEnd, ids);
                                                   return listEnd;
                                               });
        if (!inner)
            ids->Add((TextId)id);
        return after;
    });
    return found;
}

// The key of the last reference with the id (0: none).
const char16_t* FindKey(const char16_t* data, TextId id, u64* key) {
    return TextWalkList(data, [&](const char16_t* reference) {
        u64 refId, refKey;
        const char16_t* params = TextRefHead(reference, &refId, &refKey);
        if ((TextId)refId == id)
            *key = refKey;
        return TextWalkParams(params, [&](char16_t typeWord, const char16_t* content) {
            return IsParamSegment(typeWord) ? FindKey(content, id, key) : TextSkipParam(typeWord, content);
        });
    });
}

void WriteNumber(TextBuffer* out, u32 value) {
    char16_t digits[10];
    u32 n = 0;
    do {
        digits[n++] = (char16_t)(u'0' + value % 10);
        value /= 10;
    } while (value);
    bool one = n == 1 && digits[0] == u'1';
    for (u32 i = n; i--;) {
        out->Add(digits[i]);
        if (i && !(i % 3))
            out->Add(u"[sep]", 5);
    }
    if (one)
        out->Add(u"[sing]", 6);
    else
        out->Add(u"[plur]", 6);
}

// Writes the first parameter of the reference's that fills token k (0 to 8).
void WriteParam(TextBuffer* out, const char16_t* params, u32 k) {
    bool written = false;
    TextWalkParams(params, [&](char16_t typeWord, const char16_t* content) {
        const char16_t* end = TextSkipParam(typeWord, content);
        u32 type = typeWord - WORD_VALUE_BASE;
        bool match = k < 6 ? type == k + 1 : (type == k + 1 || type == k + 4);
        if (written || !match)
            return end;
        written = true;
        if (IsParamSegment(typeWord)) {
            // A leaf's segments hold literal runs only.
            for (const char16_t* p = content; *p != TERM_INTERMEDIATE;) {
                ASSERTMSG(*p == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
                const char16_t* runEnd = TextSkipRun(p + 1);
                out->Add(p + 1, (u32)(runEnd - 1 - (p + 1)));
                p = runEnd;
            }
        } else if (IsParamLiteral(typeWord)) {
            out->Add(content, (u32)(end - 1 - content));
        } else {
            u64 value;
            TextValueAt(content, &value);
            WriteNumber(out, (u32)value);
        }
        return end;
    });
}

void WriteSubstituted(TextBuffer* out, const char16_t* text, const char16_t* params) {
    const char16_t* p = text;
    while (*p) {
        // A run of plain characters goes in at once.
        const char16_t* run = p;
        while (*p && *p != u'%' && *p >= STRING_CHAR_FIRST)
            ++p;
        if (p > run)
            out->Add(run, (u32)(p - run));
        if (!*p)
            return;
        if (*p != u'%') {
            out->Add(TEXT_SUBSTITUTE_CHAR);
            ++p;
            continue;
        }
        if (p[1] == u'%') {
            out->Add(u'%');
            p += 2;
            continue;
        }
        char16_t lead = CharToLower(p[1]);
        for (u32 k = lead == u'n' ? 0 : lead == u's' ? 6 : 9; k < 9; ++k) {
            if (!StrCmpI(p + 1, s_tokens[k], 5)) {
                WriteParam(out, params, k);
                break;
            }
        }
        const char16_t* next = StrChr(p + 1, u'%');
        if (!next)
            return;
        p = next + 1;
    }
}

struct SubstResult {
    bool replaced = false;
    bool allText = true;
};

// Copies the element list at data, replacing the leaves with the id by the text.
const char16_t* SubstList(const char16_t* data, TextBuffer* out, TextId id, const char16_t* text,
                          TArray<TextId>* ready, SubstResult* result) {
    return TextCopyList(data, out, [&](const char16_t* element, const char16_t* reference) {
        u64 refId;
        const char16_t* params = TextRefHead(reference, &refId, nullptr);
        if ((TextId)refId == id && IsLeaf(reference)) {
            out->Add(CONCAT_LITERAL);
            WriteSubstituted(out, text, params);
            out->Add(TERM_INTERMEDIATE);
            result->replaced = true;
            return TextSkipReference(reference);
        }
        result->allText = false;
        out->Add(element, (u32)(params - element));
        SubstResult inner;
        bool hasSegment = false;
        const char16_t* end = TextWalkParams(params, [&](char16_t typeWord, const char16_t* content) {
            out->Add(typeWord);
            if (IsParamSegment(typeWord)) {
                hasSegment = true;
                return SubstList(content, out, id, text, ready, &inner);
            }
            const char16_t* contentEnd = TextSkipParam(typeWord, content);
            out->Add(content, (u32)(contentEnd - content));
            return contentEnd;
        });
        if (hasSegment && inner.replaced && inner.allText)
            ready->Add((TextId)refId);
        return end;
    });
}

// Appends the characters, behind a quote tag that covers them when they hold "<". The tag
// counts the characters the fix-ups leave: a backslash escapes the character after it.
void AddQuoted(TextBuffer* out, const char16_t* text, u32 length) {
    bool markup = false;
    u32 shown = 0;
    for (u32 i = 0; i < length; ++i, ++shown) {
        if (text[i] == u'\\' && i + 1 < length)
            ++i;
        markup |= text[i] == u'<';
    }
    if (markup) {
        char16_t tag[24];
        const i32 n = StrPrintf(tag, 24, u"<quote=%u>", shown);
        out->Add(tag, (u32)n);
    }
    out->Add(text, length);
}

// A colour tag alone: "<c=@Name>", "<c=#RRGGBB>", "<c=#AARRGGBB>" or "</c>". Windows colour
// parts of their texts by passing one as a whole literal parameter between the coded texts it
// colours, so such a parameter stays a tag. Anything more (a tag with text beside it, a link, an
// image, a quote) is quoted: a parameter that is exactly one colour tag can at most colour the
// rest of the text it stands in, never make a link or hide what follows.
bool IsColourTag(const char16_t* text, u32 length) {
    if (length == 4)
        return text[0] == u'<' && text[1] == u'/' && text[2] == u'c' && text[3] == u'>';
    if (length < 6 || text[0] != u'<' || text[1] != u'c' || text[2] != u'=' || text[length - 1] != u'>')
        return false;
    const bool named = text[3] == u'@';
    const u32 bodyLength = length - 5;
    if (!named && (text[3] != u'#' || (bodyLength != 6 && bodyLength != 8)))
        return false;
    for (u32 i = 0; i < bodyLength; ++i) {
        const char16_t ch = text[4 + i];
        const bool hex = (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
        const bool letter = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
        if (!(hex || (named && letter)))
            return false;
    }
    return true;
}

// Copies the element list at data with every literal run and literal parameter quoted, but for
// literal parameters that are a colour tag alone.
const char16_t* QuoteList(const char16_t* data, TextBuffer* out) {
    for (;;) {
        const char16_t w = *data;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE) {
            out->Add(w);
            return data + 1;
        }
        if (w == CONCAT_LITERAL) {
            const char16_t* end = TextSkipRun(data + 1);
            out->Add(CONCAT_LITERAL);
            AddQuoted(out, data + 1, (u32)(end - 1 - (data + 1)));
            out->Add(TERM_INTERMEDIATE);
            data = end;
            continue;
        }
        const char16_t* reference = w == CONCAT_CODED ? data + 1 : data;
        const char16_t* params = TextRefHead(reference, nullptr, nullptr);
        out->Add(data, (u32)(params - data));
        data = TextWalkParams(params, [&](char16_t typeWord, const char16_t* content) {
            out->Add(typeWord);
            if (IsParamSegment(typeWord))
                return QuoteList(content, out);
            const char16_t* end = TextSkipParam(typeWord, content);
            const u32 length = (u32)(end - 1 - content);
            if (IsParamLiteral(typeWord) && !IsColourTag(content, length)) {
                AddQuoted(out, content, length);
                out->Add(TERM_INTERMEDIATE);
            } else {
                out->Add(content, (u32)(end - content));
            }
            return end;
        });
    }
}

void RequestFree(TextContext* context, TextDecodeRequest* request) {
    if (request->hashLink.m_fullLink.IsLinked())
        context->requestTable.Unlink(request);
    request->resultFunc = nullptr;
    request->param = nullptr;
    request->live = false;
    context->requestFree.LinkTail(request);
}

void RequestStrings(TextContext* context, TextDecodeRequest* request) {
    for (TextId id : context->decodeIds) {
        ++request->pendingCount;
        TextCacheRequest(request->language, id, request);
    }
    context->decodeIds.SetCount(0);
}

void StepDone(TextContext* context, TextDecodeRequest* request) {
    ASSERTMSG(request->pendingCount, "m_pendingCount");
    if (--request->pendingCount)
        return;
    TextBuffer* source = &request->buffer[request->current];
    request->current ^= 1;
    TextBuffer* dest = &request->buffer[request->current];
    dest->SetCount(0);
    TextFixupRun(dest, source->Ptr(), request->language, request->female);
    ASSERTMSG(dest->Count(), "dest->Count()");
    ASSERTMSG(!*dest->Top(), "!*dest->Top()");

    u32 length = dest->Count() - 1;
    for (u32 i = 0; i < length; ++i) {
        char16_t ch = (*dest)[i];
        if (ch < 32 && ch != u'\n') {
            TextLogWords(u"Invalid string:", dest->Ptr(), length);
            dest->SetCount(1);
            (*dest)[0] = 0;
            break;
        }
    }

    // The request leaves the table before its result function runs, which may decode or
    // cancel again; it is reused only after the call.
    TextResultProc func = request->resultFunc;
    void* param = request->param;
    if (request->hashLink.m_fullLink.IsLinked())
        context->requestTable.Unlink(request);
    if (func)
        func(param, dest->Ptr());
    RequestFree(context, request);
}

}  // namespace

TextDecodeRequest* TextDecode(const char16_t* codedString, TextResultProc resultFunc, void* param) {
    return TextDecodeEx(codedString, 0, resultFunc, param);
}

TextDecodeRequest* TextDecodeEx(const char16_t* codedString, u32 flags, TextResultProc resultFunc, void* param) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(TextIsValueWord(codedString[0]), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    ASSERTMSG(resultFunc, "resultFunc");
    TextContext* context = TextContextGet();

    TextDecodeRequest* request = context->requestFree.Head();
    if (!request)
        request = new TextDecodeRequest;
    context->requestLive.LinkTail(request);
    context->requestTable.Add(request, RequestHash(resultFunc, param));
    request->resultFunc = resultFunc;
    request->param = param;
    request->live = true;

    TextBuffer& buffer = request->buffer[0];
    buffer.Set(codedString, StrLen(codedString) + 1);
    request->current = 0;
    request->language = context->language;
    request->female = context->female;
    ASSERTMSG(!request->pendingCount, "!m_pendingCount");
    request->pendingCount = 1;
    ASSERTMSG(CParser::Validate(buffer.Ptr(), buffer.Term(), true) == buffer.Term(),
              "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    if (flags & TEXT_DECODE_QUOTE_MARKUP) {
        TextBuffer& quoted = request->buffer[1];
        quoted.SetCount(0);
        QuoteList(codedString, &quoted);
        buffer.Set(quoted.Ptr(), quoted.Count());
    }

    ASSERTMSG(!context->decodeIds.Count(), "!context->decodeIdArray.Count()");
    const char16_t* end;
    CollectLeaves(buffer.Ptr(), &end, &context->decodeIds);
    ASSERTMSG(context->decodeIds.Count(), "context->decodeIdArray.Count()");
    RequestStrings(context, request);

    TextCacheUpdate(0);
    StepDone(context, request);
    return request;
}

void TextDecodeStringArrived(TextDecodeRequest* request, TextId id, const u8* record) {
    TextContext* context = TextContextGet();
    TextBuffer* source = &request->buffer[request->current];
    request->current ^= 1;
    TextBuffer* dest = &request->buffer[request->current];
    dest->SetCount(0);
    ASSERTMSG(CParser::Validate(source->Ptr(), source->Term(), true) == source->Term(),
              "CParser::Validate(sourceBuffer.Ptr(), sourceBuffer.Term(), true ) == sourceBuffer.Term()");

    u64 key = 0;
    FindKey(source->Ptr(), id, &key);
    const char16_t* text = TextReadRecord(record, key);

    ASSERTMSG(!context->decodeIds.Count(), "!context->decodeIdArray.Count()");
    context->substituteId = id;
    context->substituteText = text;
    SubstResult result;
    SubstList(source->Ptr(), dest, id, text, &context->decodeIds, &result);
    ASSERTMSG(CParser::Validate(dest->Ptr(), dest->Term(), true) == dest->Term(),
              "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == destBuffer.Term()");
    context->substituteText = nullptr;

    RequestStrings(context, request);
    StepDone(context, request);
}

void TextDecodeCancel(TextResultProc resultFunc, void* param) {
    TextContext* context = TextContextGet();
    u32 hash = RequestHash(resultFunc, param);
    while (TextDecodeRequest* request = context->requestTable.Find(
               hash, [&](const TextDecodeRequest* r) { return r->resultFunc == resultFunc && r->param == param; })) {
        context->requestTable.Unlink(request);
        request->resultFunc = nullptr;
        request->param = nullptr;
        if (!request->pendingCount)
            RequestFree(context, request);
    }
}

void TextSetFemale(bool female) {
    TextContextGet()->female = female;
}

void TextDecodeDestroy(TextContext* context) {
    HashDestroy(&context->requestTable);
    while (TextDecodeRequest* request = context->requestLive.Head())
        delete request;
    while (TextDecodeRequest* request = context->requestFree.Head())
        delete request;
}
