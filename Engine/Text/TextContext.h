// The text context: the per-thread state of the whole text module (PROP_SLOT_TEXT).
// Internal to Engine/Text.
#pragma once

#include "Base/Rtl/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Text/Text.h"

struct TextBufferNode {
    TextBuffer words{128};
    TLink link;
};

struct TextFileEntry {
    bool downloadRequested = false;
    u32 age = 0;  // ms since the file entered the loading list
    char16_t* name = nullptr;
    HFile file = nullptr;
    u32 language = 0;
    TextId first = 0;
    TextId end = 0;
    TLink loadLink;
};

struct TextStringEntry {
    TextId id = 0;
    u32 language = 0;
    TArray<TextDecodeRequest*> pending{64};
    u8* record = nullptr;  // a copy of the whole record, header included
    u32 lastUse = 0;
    u32 busy = 0;          // deliveries under way; eviction stops here
    CHashLink hashLink;
    TLink readyLink;
};

struct TextDecodeRequest {
    TextResultProc resultFunc = nullptr;
    void* param = nullptr;
    u32 current = 0;
    TextBuffer buffer[2] = {TextBuffer{128}, TextBuffer{128}};
    u32 language = 0;
    u32 pendingCount = 0;
    bool female = false;
    bool live = false;
    CHashLink hashLink;
    TLink link;  // live list or free list
};

struct TextSpan {
    const char16_t* first;
    const char16_t* last;  // inclusive
    u32 type;
    const TextFixupRow* row;
};

enum : u32 {
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_TEXT = 3,
};

struct TextContext {
    TextContext();
    ~TextContext();

    // Coded-string buffers.
    u32 usedCount = 0;
    TList<TextBufferNode> usedList;
    u32 freeCount = 0;
    TList<TextBufferNode> freeList;

    // The parser's debug data.
    const char16_t* parseStart = nullptr;
    const char16_t* parseEnd = nullptr;
    TextId substituteId = 0;
    const char16_t* substituteText = nullptr;

    // The cache.
    TextDownloadProc downloadFunc = nullptr;
    TextFileObtainableProc obtainable = nullptr;
    TList<TextStringEntry> readyList;
    THashTable<TextStringEntry> stringTable;
    TArray<TextFileEntry*> fileArray[LANGUAGES];
    TList<TextFileEntry> loadingList;
    u32 stringsPerFile = 0;
    u32 clock = 0;

    TArray<u8> recordBytes{256};
    TArray<TextId> decodeIds{64};
    TextBuffer unpacked{128};

    // Decode requests.
    TList<TextDecodeRequest> requestFree;
    TList<TextDecodeRequest> requestLive;
    THashTable<TextDecodeRequest> requestTable;

    bool female = false;
    u32 language = 0;
    u32 securityCount = 0;
    const u32* securityBits = nullptr;
    TArray<TextSpan> spans{16};
};

TextContext* TextContextGet();

// Logs a word dump: the title line, then "%04x " groups, eight to a line, then an empty line.
void TextLogWords(const char16_t* title, const char16_t* words, u32 count);

// The value of the value words at *data (advancing it); false when a word is not a value word
// or the data end first.
bool TextReadValue(const char16_t** data, const char16_t* term, u64* value);
// Appends a value as digits of base 32,512.
void TextWriteValue(TextBuffer* buffer, u64 value);
// Walks over valid coded strings (their nesting was bounded by validation).
//
// The value at data (value may be null); gives the position after it.
const char16_t* TextValueAt(const char16_t* data, u64* value);
// The characters of a literal run or literal parameter at data: the position after the
// TERM_INTERMEDIATE that ends them.
const char16_t* TextSkipRun(const char16_t* data);
// The head of the text reference at data: its id and key (0 when none; either may be
// null); gives the position of its first parameter word.
const char16_t* TextRefHead(const char16_t* data, u64* id, u64* key);
// The content of a parameter of the type word at data: the position after it.
const char16_t* TextSkipParam(char16_t typeWord, const char16_t* data);
const char16_t* TextSkipList(const char16_t* data);
const char16_t* TextSkipReference(const char16_t* data);

// Walks the element list at data: visitRef(reference) for each text reference (after its
// CONCAT_CODED) gives the position after it. Gives the position after the list's terminator.
template <class VisitRef>
const char16_t* TextWalkList(const char16_t* data, VisitRef&& visitRef) {
    for (;;) {
        char16_t w = *data;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE)
            return data + 1;
        if (w == CONCAT_LITERAL)
            data = TextSkipRun(data + 1);
        else
            data = visitRef(w == CONCAT_CODED ? data + 1 : data);
    }
}

// Walks the parameters at data: visitParam(type word, content) gives the position after the
// content. Gives the position after the last parameter.
template <class VisitParam>
const char16_t* TextWalkParams(const char16_t* data, VisitParam&& visitParam) {
    while (*data > CONCAT_LITERAL) {
        char16_t typeWord = *data;
        data = visitParam(typeWord, data + 1);
    }
    return data;
}

// Copies the element list at data into out with its terminator: literal runs as they stand,
// each text reference through copyRef(element, reference), where element is the reference's
// CONCAT_CODED or the reference itself; copyRef gives the position after the reference.
template <class CopyRef>
const char16_t* TextCopyList(const char16_t* data, TextBuffer* out, CopyRef&& copyRef) {
    for (;;) {
        char16_t w = *data;
        if (w == TERM_FINAL || w == TERM_INTERMEDIATE) {
            out->Add(w);
            return data + 1;
        }
        if (w == CONCAT_LITERAL) {
            const char16_t* end = TextSkipRun(data + 1);
            out->Add(data, (u32)(end - data));
            data = end;
        } else {
            data = copyRef(data, w == CONCAT_CODED ? data + 1 : data);
        }
    }
}

// Deciphers (or enciphers) record data with a string key: the key's 8 bytes, least
// significant first, derived into an RC4 key.
void TextCipher(u64 key, const u8* data, u32 bytes, TArray<u8>* out);

// Whether a file waiting at an age is polled after elapsed ms: at once when new, then at 32 ms
// steps up to age 256 and at 128 ms steps beyond.
bool TextFilePollDue(u32 age, u32 elapsed);
// Stores a record as if read from its file (a record of at least the header).
void TextCacheStoreRecord(u32 language, TextId id, const u8* record);
// Cache internals used by decoding.
void TextCacheUpdate(u32 elapsedMs);
void TextCacheDestroy(TextContext* context);
void TextDecodeDestroy(TextContext* context);
