// The language string files and the cache of their strings.
#include "Base/Crypt/CryptApi.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

// Indexed by code - 1, because code 0 ends a string. Codes from 32 up are not looked up here but
// counted from the record's base.
const char16_t TEXT_PACK_TABLE[TEXT_PACK_TABLE_CODES] = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r', u'n', u'u', u'm', u'(', u')', u'[',
    u']', u'<', u'>', u'%', u'#', u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

namespace {

// The record that stands for a string that cannot be had: empty, plain.
constexpr u8 EMPTY_RECORD[TEXT_RECORD_HEADER] = {TEXT_RECORD_HEADER, 0, 0, 0, 16, 0};

// The length counts the header too, so an empty string has 6 bytes, not 0.
u32 RecordBytes(const u8* record) {
    return LoadLe16(record);
}

// The table is hashed by id alone. The same id in two languages shares a hash, so the language
// must be compared as well.
TextStringEntry* FindEntry(TextContext* context, u32 language, TextId id) {
    return context->stringTable.Find(id, [&](const TextStringEntry* e) { return e->id == id && e->language == language; });
}

// The entry starts without a record, which marks it as still to be loaded; SetRecord fills it
// later.
TextStringEntry* CreateEntry(TextContext* context, u32 language, TextId id) {
    TextStringEntry* entry = new TextStringEntry;
    entry->id = id;
    entry->language = language;
    context->stringTable.Add(entry, id);
    return entry;
}

// Marks the entry used now: last in the list of all entries.
void Touch(TextContext* context, TextStringEntry* entry) {
    entry->lastUse = context->clock;
    // Keeping the oldest use at the head is what lets TextCacheUpdate stop evicting at the first
    // entry that is too young.
    ListLink(&context->stringTable.m_fullList, entry, LIST_LINK_BEFORE, nullptr);
}

// The entry owns its copy, since the source may be locked file content that is released soon
// after. Callers first make sure that the entry has no record, as an earlier one would not be
// freed here.
void SetRecord(TextStringEntry* entry, const u8* record) {
    u32 bytes = RecordBytes(record);
    entry->record = (u8*)MEMALLOC(bytes, 0);
    MemCopy(entry->record, record, bytes);
}

void DestroyEntry(TextContext* context, TextStringEntry* entry) {
    // A request still pending here would never be answered, so callers must drain or clear the
    // array first.
    ASSERTMSG(!entry->pending.Count(), "!m_pendingArray.Count()");
    context->stringTable.Unlink(entry);
    MemFree(entry->record);
    delete entry;
}

void CacheStore(TextContext* context, u32 language, TextId id, const u8* record) {
    TextStringEntry* entry = FindEntry(context, language, id);
    if (!entry) {
        // Empty strings that nobody has asked for are not worth an entry. When an entry exists the
        // empty record is stored all the same, because waiters need an answer.
        if (RecordBytes(record) <= TEXT_RECORD_HEADER)
            return;
        entry = CreateEntry(context, language, id);
    }
    Touch(context, entry);
    // The first record stored wins: reading the file again refreshes the time of use but leaves
    // the record's memory in place, so pointers to it stay valid.
    if (!entry->record)
        SetRecord(entry, record);
}

// Hands the string to every waiter. A waiter may decode again, which may deliver and evict
// inside this call; the busy count keeps this entry alive meanwhile.
void CacheDeliver(TextContext* context, TextStringEntry* entry) {
    // A count rather than a flag, because a nested call may deliver this same entry and return
    // while the outer loop still uses it.
    ++entry->busy;
    while (entry->pending.Count()) {
        // The request leaves the array before it is answered, so a nested delivery cannot answer
        // it twice. Requests added by a waiter meanwhile are picked up by the loop.
        TextDecodeRequest* request = entry->pending.Pop();
        TextDecodeStringArrived(request, entry->id, entry->record);
    }
    --entry->busy;
    entry->pending.Clear();
    // The entry may have come through DeliverFile without being on the ready list. When it is
    // linked, unlinking it is what makes the loop over the list's head in TextCacheUpdate end.
    if (context->readyList.IsLinked(entry))
        context->readyList.Unlink(entry);
}

void CloseFile(TextFileEntry* file) {
    HandleCloseSafe(file->file);
    // A null handle makes FilePoll open the file again when evicted strings are asked for later.
    file->file = nullptr;
}

// Gives the file's strings that are still without a record the empty string: the file
// holds no valid record for them.
void AnswerMissing(TextContext* context, TextFileEntry* file, TextId from) {
    for (TextId id = from; id < file->end; ++id) {
        TextStringEntry* entry = FindEntry(context, file->language, id);
        if (entry && !entry->record)
            SetRecord(entry, EMPTY_RECORD);
    }
}

// Hands out the file's strings. A waiter may ask for another string of the file while this
// runs; one that has no record yet waits for the file's next poll.
void DeliverFile(TextContext* context, TextFileEntry* file) {
    for (TextId t = file->first; t < file->end; ++t) {
        // Entries are looked up again by id at each step, because a delivery may evict or create
        // others and a pointer kept across it could dangle.
        TextStringEntry* entry = FindEntry(context, file->language, t);
        if (entry && entry->record)
            CacheDeliver(context, entry);
    }
}

// The content has no such file: its waiting strings read as the empty string. A later string
// of the file finds it unobtainable at its first poll.
void Unobtainable(TextContext* context, TextFileEntry* file) {
    LogMsg(2, "Text: string file %u of language %u is not in the content; its strings read as empty",
           file->first / context->stringsPerFile, file->language);
    AnswerMissing(context, file, file->first);
    // Age and list are settled before delivery: a waiter that asks for another string of this file
    // links it again, and unlinking afterwards would lose that request.
    file->age = 0;
    context->loadingList.Unlink(file);
    DeliverFile(context, file);
}

// Takes one file as far as it can go now: request the download, open, wait until ready, store the
// records, deliver. An early return leaves the file on the loading list, so a later due poll
// resumes from there.
void FilePoll(TextContext* context, TextFileEntry* file, u32 elapsed) {
    u32 before = file->age;
    file->age += elapsed;
    if (!TextFilePollDue(before, elapsed))
        return;
    u32 fileId = ExtractArchiveFileId(file->name);
    if (fileId && !file->downloadRequested) {
        // Set before the call, so later polls do not ask for the same file again.
        file->downloadRequested = true;
        ASSERTMSG(context->downloadFunc, "m_downloadFunc");
        context->downloadFunc(fileId);
    }
    if (!file->file) {
        file->file = FileOpen(file->name, FILE_OPEN_READ);
        if (!file->file) {
            // Asked only after the open has failed, so a file that is present is used whatever the
            // procedure would answer. A fileId of 0 or no procedure means waiting on.
            if (fileId && context->obtainable && !context->obtainable(fileId))
                Unobtainable(context, file);
            return;
        }
    }
    if (!FileIsReady(file->file))
        return;

    u32 bytes = 0;
    const u8* content = (const u8*)FileLock(file->file, &bytes);
    u32 offset = 0;
    TextId id = file->first;
    for (; id < file->end; ++id) {
        u32 length = 0;
        // The header must fit before its length is read, and the 64-bit sums cannot wrap. Null
        // content fails at the first record, so the whole file is answered as empty.
        bool valid = content && (u64)offset + TEXT_RECORD_HEADER <= bytes;
        if (valid) {
            length = LoadLe16(content + offset);
            u32 bits = content[offset + 4];
            // A length below 6 could leave offset standing still, and 1 to 16 are the code widths
            // TextReadRecord can unpack.
            valid = length >= TEXT_RECORD_HEADER && (u64)offset + length <= bytes && bits && bits <= 16;
        }
        if (!valid) {
            LogMsg(2, "Invalid text string file data at language %u string %u", file->language, id);
            // Records carry no id and each begins where the one before ends, so after a bad one
            // the rest cannot be located.
            break;
        }
        CacheStore(context, file->language, id, content + offset);
        offset += length;
    }
    if (id < file->end)
        AnswerMissing(context, file, id);
    // CacheStore has copied what it keeps, so the content can be released before the waiters run.
    FileUnlock(file->file, content);
    CloseFile(file);
    file->age = 0;
    context->loadingList.Unlink(file);
    DeliverFile(context, file);
}

}  // namespace

// The key is laid out low byte first on every platform: 0x0102030405060708 gives 08 07 06 05 04 03
// 02 01. A new RC4 key is made for each call because the cipher's state advances with use; every
// string starts at the beginning of the key stream. RC4 is symmetric, so the same call enciphers
// and deciphers.
void TextCipher(u64 key, const u8* data, u32 bytes, TArray<u8>* out) {
    u8 keyBytes[8];
    StoreLe32(keyBytes, (u32)key);
    StoreLe32(keyBytes + 4, (u32)(key >> 32));
    TArray<u8> derived;
    CryptKeyDerive(CRYPT_ALG_RC4, 0, sizeof(keyBytes), keyBytes, &derived);
    HCryptKey cipher = CryptKeyCreate(CRYPT_ALG_RC4, derived.Count(), derived.Ptr());
    CryptKeyApply(cipher, out, bytes, data);
    CryptKeyClose(cipher);
}

void TextCacheStoreRecord(u32 language, TextId id, const u8* record) {
    ASSERTMSG(LoadLe16(record) >= TEXT_RECORD_HEADER, "data->bytes >= sizeof(StringHeader)");
    CacheStore(TextContextGet(), language, id, record);
}

bool TextFilePollDue(u32 age, u32 elapsed) {
    // A file just linked is polled at once.
    if (!age)
        return true;
    // Due when the age crosses a multiple of 32 ms, or of 128 ms once it is past 256. From 20, 10
    // ms more is not due (30), but 16 ms more is (36 passes 32). From 300, 16 ms more is not due,
    // as the next step is 384.
    u32 mask = age <= 256 ? ~31u : ~127u;
    return (age & mask) != ((age + elapsed) & mask);
}

void TextConfigure(TextDownloadProc downloadFunc, u32 stringsPerFile, TextFileObtainableProc obtainable) {
    TextContext* context = TextContextGet();
    context->downloadFunc = downloadFunc;
    context->obtainable = obtainable;
    context->stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(u32 language, u32 count, const char16_t* const* names) {
    TextContext* context = TextContextGet();
    ASSERTMSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
    // A language gets its files once; a second call would drop the first entries without freeing
    // them.
    ASSERTMSG(!context->fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERTMSG(context->stringsPerFile, "m_stringsPerFile");
    TArray<TextFileEntry*>& files = context->fileArray[language];
    files.SetCount(count);
    for (u32 i = 0; i < count; ++i) {
        TextFileEntry* file = new TextFileEntry;
        file->name = StrDup(names[i]);
        file->language = language;
        // File i holds the ids from first up to, but not including, end. With 1024 strings per
        // file, file 2 covers 2048 to 3071. TextConfigure must therefore have run before.
        file->first = i * context->stringsPerFile;
        file->end = (i + 1) * context->stringsPerFile;
        files[i] = file;
    }
}

u32 TextGetLanguageFileCount(u32 language) {
    return language < LANGUAGES ? TextContextGet()->fileArray[language].Count() : 0;
}

// Nothing is flushed: entries carry their own language, and those of the previous one age out of
// the cache.
void TextSetLanguage(u32 language) {
    ASSERTMSG(language < LANGUAGES, "language < LANGUAGES");
    TextContextGet()->language = language;
}

u32 TextGetLanguage() {
    return TextContextGet()->language;
}

// Only queues the request; the answer comes from a delivery, normally in TextCacheUpdate.
void TextCacheRequest(u32 language, TextId id, TextDecodeRequest* request) {
    TextContext* context = TextContextGet();
    ASSERTMSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
    TArray<TextFileEntry*>& files = context->fileArray[language];
    TextStringEntry* entry = FindEntry(context, language, id);
    if (!entry)
        entry = CreateEntry(context, language, id);
    Touch(context, entry);
    entry->pending.Add(request);
    // With no files or 0 strings per file the product is 0 and each id without a record ends here,
    // which also keeps the division and the index below valid.
    if (!entry->record && (u64)id >= (u64)context->stringsPerFile * files.Count()) {
        // Ids come from outside: one beyond the language's files reads as the empty string.
        LogMsg(2, "Text: text id %u is beyond the string files of language %u", id, language);
        SetRecord(entry, EMPTY_RECORD);
    }
    if (entry->record) {
        context->readyList.LinkTail(entry);
    } else {
        TextFileEntry* file = files[id / context->stringsPerFile];
        context->loadingList.LinkTail(file);
    }
}

void TextCacheUpdate(u32 elapsedMs) {
    TextContext* context = TextContextGet();
    context->clock += elapsedMs;

    u32 evicted = 0;
    while (TextStringEntry* entry = context->stringTable.Head()) {
        // The list runs from the oldest use, so the first entry that must stay ends the pass, even
        // when it stays because it is loading or has waiters. The unsigned difference survives a
        // clock wrap: clock 100 less lastUse 0xFFFFFF00 is 356 ms.
        if (!entry->record || entry->pending.Count() || entry->busy ||
            context->clock - entry->lastUse <= TEXT_CACHE_EVICT_AGE || evicted == TEXT_CACHE_EVICT_MAX)
            break;
        DestroyEntry(context, entry);
        ++evicted;
    }

    // A poll may take its entry off the list and deliver; walk by the next entry saved first.
    TextFileEntry* file = context->loadingList.Head();
    while (file) {
        TextFileEntry* next = context->loadingList.Next(file);
        FilePoll(context, file, elapsedMs);
        // If the saved entry was itself taken off during the poll, the walk stops, and files not
        // reached wait for the next update.
        file = next && context->loadingList.IsLinked(next) ? next : nullptr;
    }

    // Deliveries may add and remove ready entries: always take the head.
    while (TextStringEntry* entry = context->readyList.Head())
        CacheDeliver(context, entry);
}

void TextUpdate(u32 elapsedMs) {
    TextCacheUpdate(elapsedMs);
}

// Entries still waiting for their record count too.
u32 TextCacheCount() {
    return TextContextGet()->stringTable.Count();
}

u32 TextCacheClock() {
    return TextContextGet()->clock;
}

const char16_t* TextReadRecord(const u8* record, u64 key) {
    TextContext* context = TextContextGet();
    ASSERTMSG(record && RecordBytes(record) >= TEXT_RECORD_HEADER, "data->bytes >= sizeof(StringHeader)");
    u32 dataBytes = RecordBytes(record) - TEXT_RECORD_HEADER;
    const u8* data = record + TEXT_RECORD_HEADER;
    u32 base = LoadLe16(record + 2);
    u32 bits = record[4];
    TextBuffer& words = context->unpacked;
    words.SetCount(0);
    // TextCacheStoreRecord checks only the length, so the width is tested here: 0 would divide by
    // zero below, and more than 16 could outgrow the 24-bit window.
    if (!bits || bits > 16) {
        LogMsg(2, "Text: string record with %u bits per code", bits);
        words.Add(0);
        return words.Ptr();
    }

    // The header is never enciphered. Both branches fill recordBytes, so the cached record stays
    // as it was stored and the code below reads from one place.
    if (key && dataBytes) {
        TextCipher(key, data, dataBytes, &context->recordBytes);
    } else {
        context->recordBytes.SetCount(dataBytes);
        if (dataBytes)
            MemCopy(context->recordBytes.Ptr(), data, dataBytes);
    }
    const u8* bytes = context->recordBytes.Ptr();

    // Plain UTF-16, copied without the table, so units below 32 keep their own value. EMPTY_RECORD
    // takes this path and gives just the terminator.
    if (base == 0 && bits == 16 && !(dataBytes & 1)) {
        words.SetCount(dataBytes / 2 + 1);
        for (u32 i = 0; i < dataBytes / 2; ++i)
            words[i] = (char16_t)LoadLe16(bytes + 2 * i);
        words[dataBytes / 2] = 0;
        return words.Ptr();
    }

    // Codes of `bits` bits from bit 0 of the first byte up; bits past the data read as 0.
    u32 codes = (u32)(((u64)dataBytes * 8) / bits + 1);
    // One word more than the codes for the terminator. 5 bytes at 7 bits give 40 / 7 + 1 = 6 codes
    // and 7 words, so even a loop that never meets a 0 code can end the text.
    words.SetCount(codes + 1);
    char16_t* out = words.Ptr();
    u32 mask = (1u << bits) - 1;
    u64 bitPos = 0;
    u32 n = 0;
    for (; n < codes; ++n, bitPos += bits) {
        // A 24-bit window holds any code of up to 16 bits at any bit offset.
        u32 byteIndex = (u32)(bitPos / 8);
        u32 window = 0;
        for (u32 k = 0; k < 3 && byteIndex + k < dataBytes; ++k)
            window |= (u32)bytes[byteIndex + k] << (8 * k);
        // At 5 bits, code 3 starts at bit 15: the window begins at byte 1 and is shifted by 7,
        // taking that byte's top bit and the low four of byte 2.
        u32 code = (window >> (bitPos % 8)) & mask;
        if (!code)
            break;
        // Code 1 is '0' from the table. With base 0x60, code 32 is 0x60 and code 40 is 0x68, 'h'.
        out[n] = code < 32 ? TEXT_PACK_TABLE[code - 1] : (char16_t)(base + code - 32);
    }
    // A text may end without a 0 code.
    words[n] = 0;
    return words.Ptr();
}

void TextCacheDestroy(TextContext* context) {
    while (TextStringEntry* entry = context->stringTable.Head()) {
        // Requests still waiting are dropped unanswered, which DestroyEntry's assertion requires.
        entry->pending.Clear();
        DestroyEntry(context, entry);
    }
    HashDestroy(&context->stringTable);
    // The files must leave the list before they are deleted below.
    context->loadingList.UnlinkAll();
    for (TArray<TextFileEntry*>& files : context->fileArray) {
        for (TextFileEntry* file : files) {
            CloseFile(file);
            MemFree(file->name);
            delete file;
        }
        files.Clear();
    }
}
