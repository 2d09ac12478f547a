// Table-driven command-line parser.
#include "Base/Rtl/Cmd.h"

#include <atomic>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/TextFile.h"

namespace {

constexpr u32 CMD_ACCESS_KEY = HandleKey("cmd");
const char16_t WORD_SEPARATORS[] = u" \"\t\r\n\x1A";
const char16_t SEGMENT_SEPARATORS[] = u" \"\t\r\n\x1A-/=:+";
const char16_t s_emptyString[] = u"";

// The object behind the handle. m_idLookup and m_positional hold indexes into m_args, which keeps
// the order of the definitions and is sized once at creation, so the indexes and the pointers from
// CmdFindArg stay valid while the parser lives.
class CCmdParser : public CHandleObject {
public:
    ~CCmdParser() override {
        for (CmdArg& arg : m_args)
            FreeText(&arg);
    }

    // value.str is left pointing to the freed memory, so a caller must set it again, as Assign
    // does, or drop the argument, as the destructor does.
    static void FreeText(CmdArg* arg) {
        if (!arg->ownedText)
            return;
        // Values may be secrets (a password option): wipe them before the memory goes back.
        MemZero(arg->ownedText, StrBytes(arg->ownedText));
        MemFree(arg->ownedText);
        arg->ownedText = nullptr;
    }

    TArray<CmdArg> m_args;
    // Indexed by id. Entries for unused ids hold 0, which is also a real index, so a hit counts
    // only after the argument's own id has been compared.
    TArray<u32> m_idLookup;
    TArray<u32> m_positional;  // required rows first, then the optional ones
    u32 m_requiredCount = 0;
};

// The state of one CmdParse call, shared with the response files it reads. An option that ends a
// response file therefore takes its value from the word after the "@path", and positional words
// from files and from the line fill one common sequence.
struct ParseState {
    CCmdParser* parser;
    CmdArg* pending;
    u32 positionalTaken;
    CmdExtraArgProc extraArgProc;
    CmdErrorProc errorProc;
    void* userData;
    u32 depth;
    u32 responseFiles;  // opened by this parse so far
    u32 responseBytes;  // read by this parse so far
};

std::atomic<CmdResponseReadProc> s_responseReader{nullptr};

CCmdParser* Lookup(HCmdParser handle) {
    CCmdParser* ptr = HandleLookupAs<CCmdParser>(handle, CMD_ACCESS_KEY);
    ASSERT(ptr);
    return ptr;
}

u32 ArgType(const CmdArg* arg) {
    return arg->flags & CMD_TYPE_MASK;
}

// The end of the text is never a separator, so the loop in ParseOption that skips separators stops
// there.
bool IsSeparator(const char16_t* separators, char16_t ch) {
    return ch && StrChr(separators, ch) != nullptr;
}

void ReportError(ParseState* state, u32 code, const char16_t* name, const char16_t* value) {
    if (!state->errorProc)
        return;
    u32 chars = 256 + (name ? StrLen(name) : 0) + (value ? StrLen(value) : 0);
    char16_t* message = static_cast<char16_t*>(MEMALLOC(chars * sizeof(char16_t), 0));
    switch (code) {
        case CMD_ERROR_INVALID_ARGUMENT:
            StrPrintf(message, chars, u"Invalid argument: %s", name);
            break;
        case CMD_ERROR_INVALID_FILE:
            StrPrintf(message, chars, u"Invalid file: %s", name);
            break;
        case CMD_ERROR_INVALID_VALUE:
            StrPrintf(message, chars, u"Argument %s invalid value: %s", name, value);
            break;
        case CMD_ERROR_TOO_FEW:
            StrPrintf(message, chars, u"Too few arguments");
            break;
        case CMD_ERROR_TOO_MANY:
            StrPrintf(message, chars, u"Too many arguments: %s", name);
            break;
        case CMD_ERROR_RESPONSE_LIMIT:
            StrPrintf(message, chars, u"Too many response files or bytes at: %s", name);
            break;
        default:
            ASSERT_SWITCH(code);
    }
    state->errorProc(message, code, name, value, state->userData);
    MemFree(message);
}

// Assigns a text to an argument; reports a bad value but never stops the parse.
void Assign(ParseState* state, CmdArg* arg, const char16_t* text) {
    arg->given = 1;
    const char16_t* end = text;
    switch (ArgType(arg)) {
        case CMD_TYPE_FLAG:
            if (!StrCmp(text, u"+"))
                arg->value.flag = 1;
            else if (!StrCmp(text, u"-"))
                arg->value.flag = 0;
            else if (!text[0])
                arg->value.flag = (arg->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
            else
                ReportError(state, CMD_ERROR_INVALID_VALUE, arg->name ? arg->name : u"", text);
            return;
        case CMD_TYPE_FLOAT:
            arg->value.f = StrToFloat(text, &end);
            break;
        case CMD_TYPE_INT:
            arg->value.i = StrToInt(text, &end, 0);
            break;
        case CMD_TYPE_UNSIGNED:
            arg->value.u = StrToUnsigned(text, &end, 0);
            break;
        case CMD_TYPE_STRING:
            // The text may lie in a temporary array of ParseText or ParseOption, so the argument
            // keeps its own copy. A string pointer read from this argument earlier dies here.
            CCmdParser::FreeText(arg);
            arg->ownedText = StrDup(text);
            arg->value.str = arg->ownedText;
            return;
        default:
            ASSERT_SWITCH(argType);
    }
    // The result of the conversion is already stored, so a bad number is reported but still
    // replaces the old value.
    if (*end)
        ReportError(state, CMD_ERROR_INVALID_VALUE, arg->name ? arg->name : u"", text);
}

bool NameEqual(const CmdArg* arg, const char16_t* a, const char16_t* b, u32 count) {
    return (arg->flags & CMD_FLAG_CASE_SENSITIVE) ? !StrCmp(a, b, count) : !StrCmpI(a, b, count);
}

// The named definition at the start of text (within textLength characters), given the
// definition matched before it in the same segment; *matchLength receives the characters taken.
CmdArg* MatchName(CCmdParser* parser, const char16_t* text, u32 textLength, const CmdArg* prev,
                  u32* matchLength) {
    // After a matched flag, the next name may leave out the start it shares with that flag. k is
    // the length of the shared start, tried from the whole previous name down to 0. With flags
    // "xa" and "xb", the segment "xab" first matches "xa"; for the "b" that is left, k = 2 finds
    // nothing and k = 1 takes "xb".
    for (u32 k = prev ? prev->nameLength : 0;; --k) {
        CmdArg* best = nullptr;
        u32 bestLength = 0;
        for (CmdArg& arg : parser->m_args) {
            if ((arg.flags & CMD_ARG_PLACEMENT_MASK) != CMD_ARG_FLAGGED || !arg.name)
                continue;
            // Shorter matches than the best so far are passed over, so "fps" beats "f" whatever
            // their order in the table.
            if (arg.nameLength < bestLength + k)
                continue;
            if (k > 0 && (arg.nameLength <= k || !NameEqual(&arg, arg.name, prev->name, k)))
                continue;
            u32 length = arg.nameLength - k;
            // An empty name must not match, because ParseOption would then loop without moving
            // forward.
            if (!length || length > textLength || !NameEqual(&arg, text, arg.name + k, length))
                continue;
            best = &arg;
            bestLength = length;
            if (length == textLength)
                break;
        }
        if (best) {
            *matchLength = bestLength;
            return best;
        }
        if (!k)
            return nullptr;
    }
}

bool ParseText(ParseState* state, const char16_t* text);

bool ParsePositional(ParseState* state, const char16_t* word) {
    CCmdParser* parser = state->parser;
    // The count starts at 0 in each CmdParse, so a further call fills the same definitions again
    // from the first.
    if (state->positionalTaken < parser->m_positional.Count()) {
        Assign(state, &parser->m_args[parser->m_positional[state->positionalTaken++]], word);
        return true;
    }
    if (state->extraArgProc && state->extraArgProc(word, state->userData))
        return true;
    ReportError(state, CMD_ERROR_TOO_MANY, word, nullptr);
    return false;
}

bool ParseResponseFile(ParseState* state, const char16_t* path) {
    if (state->responseFiles >= CMD_MAX_RESPONSE_FILES) {
        ReportError(state, CMD_ERROR_RESPONSE_LIMIT, path, nullptr);
        return false;
    }
    TArray<u8> bytes;
    CmdResponseReadProc reader = s_responseReader.load(std::memory_order_acquire);
    // The depth is tested first, so a file nested too deep is never read; it is reported as an
    // invalid file, not as a limit.
    if (state->depth >= CMD_MAX_RESPONSE_DEPTH ||
        !(reader ? reader(path, &bytes) : TextFileRead(path, &bytes))) {
        ReportError(state, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    ++state->responseFiles;
    // responseBytes never exceeds the limit, so this subtraction cannot wrap.
    if (bytes.Count() > CMD_MAX_RESPONSE_BYTES - state->responseBytes) {
        ReportError(state, CMD_ERROR_RESPONSE_LIMIT, path, nullptr);
        return false;
    }
    state->responseBytes += bytes.Count();
    TArray<char16_t> text;
    TextBytesToWide(bytes.Ptr(), bytes.Count(), &text);
    ASSERTMSG(text[0] == UNICODE_BOM, "*data == UNICODE_BOM");
    ++state->depth;
    bool result = ParseText(state, text.Ptr() + 1);
    --state->depth;
    return result;
}

// An option word: segments of names, values and switches.
bool ParseOption(ParseState* state, const char16_t* word) {
    CCmdParser* parser = state->parser;
    const char16_t* p = word;
    // Each round handles one segment, up to the next separator. With flags "a" and "b", "-a-b"
    // ends the first segment with '-' and so turns "a" off, then takes "b" as a bare mention;
    // "-a/b" mentions both bare. A word made only of separators sets nothing and succeeds.
    for (;;) {
        while (IsSeparator(SEGMENT_SEPARATORS, *p))
            ++p;
        if (!*p)
            return true;
        const char16_t* segEnd = p;
        while (*segEnd && !IsSeparator(SEGMENT_SEPARATORS, *segEnd))
            ++segEnd;
        const char16_t ending = *segEnd;

        CmdArg* arg = nullptr;
        const CmdArg* prev = nullptr;
        // Flags run together are assigned here as bare mentions, except the last, which stays in
        // arg to receive the segment's ending: in "-ab+" only "b" gets the '+'. An option with a
        // value ends the loop, since the characters after its name are that value.
        for (;;) {
            u32 length = 0;
            arg = MatchName(parser, p, (u32)(segEnd - p), prev, &length);
            if (!arg) {
                // Only the characters left over are reported, but the whole word is then offered
                // as a positional argument, so this error alone does not stop the parse. Flags
                // already matched in the word stay set.
                TArray<char16_t> unmatched;
                unmatched.Add(p, (u32)(segEnd - p));
                unmatched.Add(u'\0');
                ReportError(state, CMD_ERROR_INVALID_ARGUMENT, unmatched.Ptr(), nullptr);
                return ParsePositional(state, word);
            }
            p += length;
            if (p == segEnd || ArgType(arg) != CMD_TYPE_FLAG)
                break;
            Assign(state, arg, u"");
            prev = arg;
        }

        if (ending == u'=' || ending == u':') {
            // The value is the rest of the word, not of the segment, so separators inside it are
            // kept: "-path=a/b-c" assigns "a/b-c".
            Assign(state, arg, segEnd + 1);
            return true;
        }
        if (ArgType(arg) != CMD_TYPE_FLAG) {
            // "-fps30" arrives here with p at "30", while "-fps" alone waits for the next word.
            if (p < segEnd) {
                TArray<char16_t> value;
                value.Add(p, (u32)(segEnd - p));
                value.Add(u'\0');
                Assign(state, arg, value.Ptr());
            } else {
                state->pending = arg;
            }
            return true;
        }
        if (ending == u'+') {
            Assign(state, arg, u"+");
            ++segEnd;
        } else if (ending == u'-') {
            Assign(state, arg, u"-");
            ++segEnd;
        } else {
            Assign(state, arg, u"");
        }
        p = segEnd;
    }
}

// One word of the line or one argument of the process.
bool ParseWord(ParseState* state, const char16_t* w) {
    if (state->pending) {
        // The waiting option takes the word whatever it starts with, so "-fps -5" assigns -5
        // instead of looking for an option.
        CmdArg* arg = state->pending;
        state->pending = nullptr;
        Assign(state, arg, w);
        return true;
    }
    if (w[0] == u'-' || w[0] == u'/')
        return ParseOption(state, w);
    if (w[0] == u'@')
        return ParseResponseFile(state, w + 1);
    return ParsePositional(state, w);
}

// The word array belongs to this call, so a nested response file cannot overwrite the outer word
// that holds its path.
bool ParseText(ParseState* state, const char16_t* text) {
    TArray<char16_t> word;
    while (StrTokenizeWrap(&text, &word, WORD_SEPARATORS))
        if (!ParseWord(state, word.Ptr()))
            return false;
    return true;
}

}  // namespace

HCmdParser CmdParserCreate(const CmdArgDef* defs, u32 count) {
    ASSERT(defs || !count);
    CCmdParser* parser = new CCmdParser;
    parser->m_args.SetCount(count);
    u32 largestId = 0;
    for (u32 loop = 0; loop < count; ++loop) {
        const CmdArgDef& def = defs[loop];
        bool flagged = (def.flags & CMD_ARG_PLACEMENT_MASK) == CMD_ARG_FLAGGED;
        ASSERTMSG(flagged || !def.name, "flagged || !def[loop].name");
        CmdArg& arg = parser->m_args[loop];
        arg.flags = def.flags;
        arg.name = def.name;
        arg.id = def.id;
        arg.ownedText = nullptr;
        arg.nameLength = def.name ? StrLen(def.name) : 0;
        arg.given = 0;
        switch (def.flags & CMD_TYPE_MASK) {
            case CMD_TYPE_FLAG:
                arg.value.flag = (def.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
                break;
            case CMD_TYPE_FLOAT:
                arg.value.f = 0.0f;
                break;
            case CMD_TYPE_INT:
                arg.value.i = 0;
                break;
            case CMD_TYPE_STRING:
                arg.value.str = s_emptyString;
                break;
            case CMD_TYPE_UNSIGNED:
                arg.value.u = 0;
                break;
            default:
                ASSERT_SWITCH(argType);
        }
        if (def.id > largestId)
            largestId = def.id;
    }

    u32 lookupCount = count ? largestId + 1 : 0;
    // The cap keeps one large id from inflating the table. With ids 0, 1, 2 and 50 it gets 8
    // entries, and 50 is found by the scan in CmdFindArg.
    if (lookupCount > 2 * count)
        lookupCount = 2 * count;
    parser->m_idLookup.SetCount(lookupCount);
    for (u32& entry : parser->m_idLookup)
        entry = 0;
    // Runs backwards so that the first of several definitions with one id wins, as it does in the
    // scan.
    for (u32 loop = count; loop-- > 0;)
        if (defs[loop].id < lookupCount)
            parser->m_idLookup[defs[loop].id] = loop;

    // Required rows go first whatever their place in the table: if an optional row precedes a
    // required one, the first positional word still fills the required one. CmdParse can then
    // detect missing arguments by comparing counts alone.
    for (u32 loop = 0; loop < count; ++loop)
        if ((defs[loop].flags & CMD_ARG_PLACEMENT_MASK) == CMD_ARG_REQUIRED)
            parser->m_positional.Add(loop);
    parser->m_requiredCount = parser->m_positional.Count();
    for (u32 loop = 0; loop < count; ++loop) {
        u32 placement = defs[loop].flags & CMD_ARG_PLACEMENT_MASK;
        if (placement != CMD_ARG_FLAGGED && placement != CMD_ARG_REQUIRED)
            parser->m_positional.Add(loop);
    }
    return HandleCreateAs<HCmdParser>(parser, "HCmdParser", CMD_ACCESS_KEY);
}

bool CmdParse(HCmdParser handle, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc, const char16_t* text,
              void* userData) {
    CCmdParser* parser = Lookup(handle);
    ParseState state{parser, nullptr, 0, extraArgProc, errorProc, userData, 0, 0, 0};

    if (text) {
        if (!ParseText(&state, text))
            return false;
    } else {
        // The process's own arguments are taken one by one, never rejoined into a line that
        // a quote inside an argument would split differently.
        for (u32 index = 1; index < OsGetArgCount(); ++index)
            if (!ParseWord(&state, OsGetArg(index)))
                return false;
    }
    if (state.positionalTaken < parser->m_requiredCount) {
        ReportError(&state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return false;
    }
    return true;
}

const CmdArg* CmdFindArg(HCmdParser handle, u32 id) {
    CCmdParser* parser = Lookup(handle);
    const CmdArg* arg = nullptr;
    if (id < parser->m_idLookup.Count()) {
        arg = &parser->m_args[parser->m_idLookup[id]];
    } else {
        for (const CmdArg& candidate : parser->m_args) {
            if (candidate.id == id) {
                arg = &candidate;
                break;
            }
        }
    }
    if (arg && arg->id != id)
        arg = nullptr;
    ASSERT(arg);
    return arg;
}

// The id must belong to a definition, since the result is used unchecked. A string value is not
// copied for the caller: it can go away when the argument is assigned again or the parser is
// destroyed.
CmdValue CmdGetArgValue(HCmdParser handle, u32 id) {
    return CmdFindArg(handle, id)->value;
}

void CmdSetResponseReader(CmdResponseReadProc proc) {
    // Pairs with the acquire load in ParseResponseFile: a thread that sees the new reader also
    // sees what was written before it was set.
    s_responseReader.store(proc, std::memory_order_release);
}
