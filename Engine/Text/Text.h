// Game text: coded strings, the language string files and their cache, decoding with
// parameter substitution, and the grammatical fix-ups.
//
// A coded string is a language-independent description of a text: 16-bit words naming a
// game string (a text id) and the parameters that fill it, ended by TERM_FINAL. Coded
// strings are built here on the calling thread into per-thread buffers, which stay valid
// until the thread's next TextBufferRecycle; decoding turns them into the characters of the
// player's language, asynchronously, once the strings have been loaded.
//
// All state lives in the text context of the calling thread's property context
// (PROP_SLOT_TEXT); nothing is locked.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

using TextId = u32;

// Words of a coded string.
enum : char16_t {
    TERM_FINAL = 0,         // ends the coded string
    TERM_INTERMEDIATE = 1,  // ends a literal parameter, a segment parameter or a literal run
    CONCAT_CODED = 2,       // stands before a text reference that follows another element
    CONCAT_LITERAL = 3,     // opens a literal run
    STRING_CHAR_FIRST = 10, // the smallest character allowed (the line feed)
};

constexpr u32 WORD_VALUE_BASE = 0x100;
constexpr u32 WORD_BIT_MORE = 0x8000;
constexpr u32 TEXT_VALUE_RADIX = 0x7F00;  // digits of values: 0 to 32,511

// Parameter types (the type word is WORD_VALUE_BASE + type).
enum : u32 {
    TEXT_PARAM_NUM1 = 1,      // 1 to 6: numbers, "%num1%" to "%num6%"
    TEXT_PARAM_LITERAL1 = 7,  // 7 to 9: characters, "%str1%" to "%str3%"
    TEXT_PARAM_SEGMENT1 = 10, // 10 to 12: coded strings, "%str1%" to "%str3%"
    TEXT_PARAM_PLAYER1 = 13,  // 13 to 15: numbers the game turns into names (TextEncodeLiteral)
    TEXT_PARAM_LAST = 15,
};

// Nesting of segment parameters beyond this is refused.
constexpr u32 TEXT_MAX_NESTING = 32;

constexpr u32 LANGUAGES = 18;
constexpr u32 TEXT_LANGUAGE_ANY = 18;  // fix-up rows that hold for every language

inline bool IsParam(u32 word) {
    return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + TEXT_PARAM_LAST;
}
inline bool IsParamNumeric(u32 word) {
    u32 t = word - WORD_VALUE_BASE;
    return IsParam(word) && (t <= 6 || t >= TEXT_PARAM_PLAYER1);
}
inline bool IsParamLiteral(u32 word) {
    u32 t = word - WORD_VALUE_BASE;
    return IsParam(word) && t >= TEXT_PARAM_LITERAL1 && t < TEXT_PARAM_SEGMENT1;
}
inline bool IsParamSegment(u32 word) {
    u32 t = word - WORD_VALUE_BASE;
    return IsParam(word) && t >= TEXT_PARAM_SEGMENT1 && t < TEXT_PARAM_PLAYER1;
}
inline bool TextIsValueWord(u32 word) {
    return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}

// ---------------------------------------------------------------------------------------
// Coded strings

// The parser of coded strings. Validate gives the position just past the TERM_FINAL that
// ends the string; the caller compares it with end. Lenient mode gives null for an invalid
// string; strict mode logs the string and stops the program (strings built here only).
class CParser {
public:
    static const char16_t* Validate(const char16_t* start, const char16_t* end, bool strict);
};

using TextBuffer = TArray<char16_t>;
// Answers the coded name for a number of TextEncodeLiteral, or null.
using TextLiteralProc = const char16_t* (*)(u32 value);

// Encoders. A pair list is (parameter type, value) pairs ended by a type of 0: numeric
// types take a u32, literal types a terminated UTF-16 string, segment types a coded string.
const char16_t* TextEncodeId(TextId id);
const char16_t* TextEncode(TextId id, ...);
const char16_t* TextEncodeIdToBuffer(TextBuffer* buffer, TextId id);
const char16_t* TextEncodeToBuffer(TextBuffer* buffer, TextId id, ...);
const char16_t* TextAppendIdToBuffer(TextBuffer* buffer, TextId id);
const char16_t* TextAppendToBuffer(TextBuffer* buffer, TextId id, ...);
const char16_t* TextAppendCodedToBuffer(TextBuffer* buffer, const char16_t* codedString);
// An empty existing string gives the new reference alone.
const char16_t* TextAppendId(const char16_t* existing, TextId id);
const char16_t* TextAppend(const char16_t* existing, TextId id, ...);
const char16_t* TextConcat(const char16_t* existing, const char16_t* codedString);
// The first reference's id and key of codedString, then the given parameters.
const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...);
// The string with its numeric parameters of types first to last (at most three) turned
// into segment parameters holding proc's answer, or into empty literal parameters. The
// input may come from outside: an invalid one gives text id 0.
const char16_t* TextEncodeLiteral(const char16_t* codedString, u32 first, u32 last, TextLiteralProc proc);
bool TextValidateCoded(const char16_t* codedString);
// The text ids below count whose bit is set may not be encoded here (they become id 0).
// The bit array is kept by reference.
void TextSetSecurity(u32 count, const u32* bits);
TextBuffer* TextBufferGet();
void TextBufferRecycle();

// The entry for coded strings from the servers: the message field [start, start + words).
// The string up to its first TERM_FINAL inside the field is checked leniently; a valid one
// is given back as it stands, an invalid one is logged and replaced by text id 0 (in a
// per-thread buffer). Nothing else of the text module may see a server string before this.
const char16_t* TextAcceptServerCoded(const char16_t* start, u32 words);

// ---------------------------------------------------------------------------------------
// String files and the cache

struct TextDecodeRequest;
using TextDownloadProc = void (*)(u32 fileId);
// Whether the content can still deliver a string file being waited for: false once the download
// knows the content has no such file. Its strings then read as the empty string, so that a
// decode that needs them is answered rather than left waiting for good.
using TextFileObtainableProc = bool (*)(u32 fileId);

// Records of a string file: a 6-byte header {u16 bytes, u16 base, u8 bits, u8 reserved},
// then the data.
constexpr u32 TEXT_RECORD_HEADER = 6;
constexpr u32 TEXT_PACK_TABLE_CODES = 31;
// The characters of codes 1 to 31 of the packed form.
extern const char16_t TEXT_PACK_TABLE[TEXT_PACK_TABLE_CODES];
constexpr u32 TEXT_CACHE_EVICT_AGE = 60000;  // an unused string older than this goes
constexpr u32 TEXT_CACHE_EVICT_MAX = 128;    // at most this many go in one update

// Without an obtainable procedure every file may still come.
void TextConfigure(TextDownloadProc downloadFunc, u32 stringsPerFile, TextFileObtainableProc obtainable = nullptr);
// Names are file paths as FileOpen takes them (archive paths for the game's files).
void TextSetLanguageFiles(u32 language, u32 count, const char16_t* const* names);
// The string files a language was given (0 for one out of range).
u32 TextGetLanguageFileCount(u32 language);
void TextSetLanguage(u32 language);
u32 TextGetLanguage();
// Advances the cache clock, evicts, polls the files being loaded and delivers.
void TextUpdate(u32 elapsedMs);
void TextCacheRequest(u32 language, TextId id, TextDecodeRequest* request);
// The string of a record (header included, `bytes` long); with a key other than 0 the data
// are deciphered first. Valid until the next string is read on this thread.
const char16_t* TextReadRecord(const u8* record, u64 key);
// Number of cached string entries (diagnostics and tests).
u32 TextCacheCount();
u32 TextCacheClock();

// ---------------------------------------------------------------------------------------
// Decoding

using TextResultProc = void (*)(void* param, const char16_t* text);

// Starts a decode in the context's language; resultFunc gets the finished text once, before
// this returns when every string is cached, else from a later TextUpdate.
TextDecodeRequest* TextDecode(const char16_t* codedString, TextResultProc resultFunc, void* param);
// Request flags of TextDecodeEx (TextDecode passes 0).
enum : u32 {
    // Text that came in as characters rather than from the string files (literal parameters and
    // the literal runs of the coded string handed in) is kept from reading as markup: a piece
    // holding "<" comes out as "<quote=N>" followed by its N characters.
    TEXT_DECODE_QUOTE_MARKUP = 0x1,
};
TextDecodeRequest* TextDecodeEx(const char16_t* codedString, u32 flags, TextResultProc resultFunc, void* param);
void TextDecodeCancel(TextResultProc resultFunc, void* param);
void TextDecodeStringArrived(TextDecodeRequest* request, TextId id, const u8* record);

// ---------------------------------------------------------------------------------------
// Grammatical fix-ups

enum : u32 {
    FIXUP_TYPE_BOUNDARY = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_GENDER = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_MARKER = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

struct TextFixupRow {
    u32 language;  // 0 to 17, or TEXT_LANGUAGE_ANY
    u32 type;
    u32 fixup;     // StrHashI of the tag's name
    u32 position;  // 0 after a word, 1 not after a word, 2 either
};

constexpr u32 TEXT_FIXUP_ROWS = 59;
extern const TextFixupRow TEXT_FIXUP_TABLE[TEXT_FIXUP_ROWS];

// Resolves the tags of a decoded text (words up to a 0) into dest, terminated.
void TextFixupRun(TextBuffer* dest, const char16_t* source, u32 language, bool female);
const TextFixupRow* TextFixupLookup(u32 fixup, u32 language, u32 position);
void TextSetFemale(bool female);
