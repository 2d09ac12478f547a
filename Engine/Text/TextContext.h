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
// The value at data in a valid string (value may be null); gives the position after it.
const char16_t* TextValueAt(const char16_t* data, u64* value);
// Walk helpers over a valid coded string: the position after an element list (after its
// terminator word), and after one text reference (id, key and parameters).
const char16_t* TextSkipList(const char16_t* data);
const char16_t* TextSkipReference(const char16_t* data);

// Whether a file waiting at an age is polled after elapsed ms: at once when new, then at 32 ms
// steps up to age 256 and at 128 ms steps beyond.
bool TextFilePollDue(u32 age, u32 elapsed);
// Stores a record as if read from its file (a record of at least the header).
void TextCacheStoreRecord(u32 language, TextId id, const u8* record);
// Cache internals used by decoding.
void TextCacheUpdate(u32 elapsedMs);
void TextCacheDestroy(TextContext* context);
void TextDecodeDestroy(TextContext* context);
