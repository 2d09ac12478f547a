// The composite data file (archive file 13290): which skeletons, faces, hair styles, body parts
// and emblems each race and profession has, and for every composite id its kind, profession
// and up to eleven files. Little-endian, no header:
//   race count N (u8);
//   for race 0..N-1, profession 0..10, type 0..19: a list of composite ids (u16 count, count u16);
//   records until fewer than 4 bytes remain: a u32 word, then a u32 file id for each of the
//   word's low 11 bits that is set, lowest first. The first record is composite id 0.
// The file is downloaded: what it names is checked before anything uses it.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/Programmer/ConstChar.h"

using namespace IComposite;

namespace {

// Bit 0: the slot holds a texture, whose half-resolution file is the id + 1.
constexpr u8 s_fileFlags[FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// A cursor over the locked file data. Each read checks the remaining length first, and a failed
// read leaves both the position and the output value as they were.
class Reader {
public:
    Reader(const u8* data, u32 bytes) : m_at(data), m_end(data + bytes) {}
    u32 Left() const { return (u32)(m_end - m_at); }
    bool U8(u32* v) {
        if (Left() < 1)
            return false;
        *v = *m_at++;
        return true;
    }
    bool U16(u32* v) {
        if (Left() < 2)
            return false;
        *v = LoadLe16(m_at);
        m_at += 2;
        return true;
    }
    bool U32(u32* v) {
        if (Left() < 4)
            return false;
        *v = LoadLe32(m_at);
        m_at += 4;
        return true;
    }

private:
    const u8* m_at;
    const u8* m_end;
};

// Stores the reason and returns false, so that a failing check in the parser can be a single
// return statement.
bool Refuse(const char** why, const char* text) {
    *why = text;
    return false;
}

// The race of a profession's chapter (chapter - 1; 0 for chapter 0).
u32 ChapterRace(u32 profession) {
    const u32 chapter = ConstCharGetProfessionChapter(profession);
    return chapter ? chapter - 1 : 0;
}

// Empty slots are skipped. With halfTextures, a texture slot holding 500 adds 501, while a slot
// that holds no texture adds its 500 unchanged.
void AppendFiles(const Record& r, bool halfTextures, TArray<u32>* files) {
    for (u32 slot = 0; slot < FILE_SLOTS; ++slot)
        if (r.file[slot])
            files->Add(halfTextures && CompositeDataIsTextureFile(slot) ? r.file[slot] + 1 : r.file[slot]);
}

}  // namespace

namespace IComposite {

// Copies everything it keeps into tables, so the source bytes may be released afterwards. On a
// refusal, tables holds whatever was read up to that point and must not be used.
bool CompositeDataParse(const u8* data, u32 bytes, Tables* tables, const char** why) {
    *tables = Tables{};
    Reader in(data, bytes);
    if (!in.U8(&tables->races))
        return Refuse(why, "no race count");
    // There is one list for each combination, even an empty one: 2 races give 2 * 11 * 20 = 440
    // lists. The loop fills them in file order, with type running fastest and race slowest.
    tables->lists.resize((size_t)tables->races * COMPOSITE_PROFESSIONS * COMPOSITE_TYPES);
    for (ListRef& list : tables->lists) {
        u32 count = 0;
        // The whole list is checked here, which is why the reads in the inner loop need no test of
        // their own. The count comes from 16 bits, so doubling it cannot overflow.
        if (!in.U16(&count) || in.Left() < 2 * count)
            return Refuse(why, "a list runs past the end");
        // The list stores an index into the shared id array, not a pointer, because the array may
        // move while it grows.
        list = ListRef{(u32)tables->ids.size(), count};
        for (u32 i = 0; i < count; ++i) {
            u32 id = 0;
            in.U16(&id);
            tables->ids.push_back((u16)id);
        }
    }
    // Running out of data while reading a record word ends the records.
    u32 word = 0;
    // One to three bytes left at the end are ignored.
    while (in.U32(&word)) {
        Record r{word, {}};
        // A word with bits 0 and 2 set is followed by two file ids, which go to slots 0 and 2; the
        // other slots stay 0.
        for (u32 slot = 0; slot < FILE_SLOTS; ++slot)
            if (word & (1u << slot)) {
                if (!in.U32(&r.file[slot]))
                    return Refuse(why, "a record's file runs past the end");
                // A file id of 0 is accepted and means the same as an unset bit; only ids from
                // FILE_ID_RESERVED_BIT upwards are refused.
                if (!FileIdUsable(r.file[slot]) && r.file[slot])
                    return Refuse(why, "a record names a file past the archive's numbers");
            }
        if (r.Type() >= COMPOSITE_TYPES)
            return Refuse(why, "a record's type is past 19");
        if (r.Profession() >= COMPOSITE_PROFESSIONS)
            return Refuse(why, "a record's profession is past 10");
        tables->records.push_back(r);
    }
    const size_t records = tables->records.size();
    // The ids can be checked only now, since the lists come before the records in the file. After
    // this check, ids from the lists can go straight to CompositeDataGetItem.
    if (std::any_of(tables->ids.begin(), tables->ids.end(), [&](u16 id) { return !id || id >= records; }))
        return Refuse(why, "a list names id 0 or an id past the records");
    return true;
}

bool FileIdUsable(u32 fileId) {
    return fileId && fileId < FILE_ID_RESERVED_BIT;
}

bool CompositeDataIsTextureFile(u32 slot) {
    ASSERTMSG(slot < FILE_SLOTS, "file < arrsize(s_fileFlags)");
    return (s_fileFlags[slot] & 1) != 0;
}

// For ids already known to be valid; an id from outside goes through CompositeDataFindItem, which
// logs and returns null instead of asserting. The reference lasts until the tables are loaded
// again.
const Record& CompositeDataGetItem(u32 id) {
    const std::vector<Record>& records = S().tables.records;
    ASSERTMSG(id != 0, "id != 0");
    ASSERTMSG(id < records.size(), "id < s_items.Count()");
    return records[id];
}

const Record* CompositeDataGetItems(u32* count) {
    ASSERTMSG(count, "count");
    const std::vector<Record>& records = S().tables.records;
    *count = (u32)records.size();
    return records.data();
}

const Record* CompositeDataFindItem(u32 id, const char* asker) {
    if (id && id < S().tables.records.size())
        return &S().tables.records[id];
    LogMsg(2, "%s: composite id %u is not in the composite data (%zu records)", asker, id, S().tables.records.size());
    return nullptr;
}

}  // namespace IComposite

void CompositeLoadData() {
    State& s = S();
    // The old tables are dropped before loading, so pointers handed out by CompositeGetList or the
    // record getters end here.
    s.tables = Tables{};
    s.loaded = false;
    HFile file = FileOpenArchiveFile(COMPOSITE_DATA_FILE, FILE_OPEN_READ);
    if (!file)
        ExeFatalf("Failed to open composite data file");
    // The archive is fetched while the file is open because the wait after a failed parse needs it
    // once the file has been closed.
    FileMgrArchive* archive = static_cast<FileMgrArchive*>(FileGetSource(file));
    u32 bytes = 0;
    const void* data = FileLock(file, &bytes);
    // Null is acceptable for an empty file; the parser then refuses it for having no race count.
    ASSERTMSG(data || !bytes, "data");
    const char* why = nullptr;
    const bool parsed = CompositeDataParse(static_cast<const u8*>(data), bytes, &s.tables, &why);
    FileUnlock(file, data);
    HandleClose(file);
    if (!parsed) {
        // Deleted and written out before the end, so that the next start fetches it again.
        LogMsg(1, "Composite data file %u: %s", COMPOSITE_DATA_FILE, why);
        FileDelete(nullptr, COMPOSITE_DATA_FILE);
        FileSetArchiveAutoFlush(nullptr, true);
        // The deletion has to reach the archive before the fatal exit, so this polls until the
        // archive has no work left.
        while (!FileMgrIsArchiveIdle(archive))
            ExeSleep(1);
        ExeFatalf("Failed to parse composite data file (corrupt)");
    }
    s.loaded = true;
}

// Gives the ids for a race, profession and type. If that race has none, the race of the
// profession's chapter is tried, and null with a count of 0 means neither had a list. The pointer
// leads into the shared id array and is not the caller's to free.
const u16* CompositeGetList(u32 type, u32 race, u32 profession, u32* count) {
    ASSERTMSG(type < COMPOSITE_TYPES, "type < COMPOSITE_TYPES");
    ASSERTMSG(profession < COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(count, "count");
    const Tables& t = S().tables;
    *count = 0;
    if (race >= t.races)
        return nullptr;
    const ListRef* list = &t.List(race, profession, type);
    if (!list->count) {
        u32 chapterRace = ChapterRace(profession);
        // A chapter can point past the races in the file; race 0 is then used, which exists
        // because the given race was already found to be below the count.
        if (chapterRace >= t.races)
            chapterRace = 0;
        list = &t.List(chapterRace, profession, type);
        if (!list->count)
            return nullptr;
    }
    *count = list->count;
    return &t.ids[list->first];
}

u32 CompositeGetType(u32 compositeId) {
    const std::vector<Record>& records = S().tables.records;
    // An unknown id is an ordinary answer here, not an error, so callers can test any number
    // without checking it first.
    if (!compositeId || compositeId >= records.size())
        return COMPOSITE_TYPE_NONE;
    return records[compositeId].Type();
}

bool CompositeIsItem(u32 compositeId) {
    const u32 type = CompositeGetType(compositeId);
    // The second test keeps unknown ids from counting as items, whatever value COMPOSITE_TYPE_NONE
    // has.
    return type >= COMPOSITE_TYPE_FIRST_ITEM && type != COMPOSITE_TYPE_NONE;
}

bool CompositeMatches(u32 compositeId, u32 profession, u32 type) {
    const std::vector<Record>& records = S().tables.records;
    if (!compositeId || compositeId >= records.size())
        return false;
    const Record& r = records[compositeId];
    return r.Profession() == profession && r.Type() == type;
}

// Appends to the array without clearing it or removing duplicates. Unknown ids and development
// records are skipped, while a non-item record is logged but still adds its files. Texture ids are
// the full-resolution ones.
void CompositeGetManifestFiles(u32 idCount, const u32* ids, TArray<u32>* files) {
    ASSERTMSG(!idCount || ids, "!idCount || ids");
    ASSERTMSG(files, "files");
    for (u32 i = 0; i < idCount; ++i) {
        const Record* r = CompositeDataFindItem(ids[i], "CompositeGetManifestFiles");
        if (!r)
            continue;
        if (r->Type() < COMPOSITE_TYPE_FIRST_ITEM)
            LogMsg(2, "Non-item composite %u requested for manifest", ids[i]);
        if (r->word & WORD_DEVELOPMENT)
            continue;
        AppendFiles(*r, false, files);
    }
}

u32 CompositeListItemFiles(u32 compositeId, u32* fileIds, u32 max) {
    ASSERTMSG(!max || fileIds, "!max || fileIds");
    TArray<u32> files;
    CompositeGetManifestFiles(1, &compositeId, &files);
    // The result is the number written, so a list cut off at max looks the same as one that just
    // fits. With max 0 nothing is copied and fileIds may be null.
    const u32 count = std::min(files.Count(), max);
    std::copy(files.begin(), files.begin() + count, fileIds);
    return count;
}

void CompositeGetAllFiles(TArray<u32>* files) {
    ASSERTMSG(files, "files");
    u32 count = 0;
    const Record* records = CompositeDataGetItems(&count);
    // Texture slots contribute their half-resolution files here, unlike in the manifest.
    for (u32 id = 1; id < count; ++id)
        if (!(records[id].word & WORD_DEVELOPMENT))
            AppendFiles(records[id], true, files);
}
