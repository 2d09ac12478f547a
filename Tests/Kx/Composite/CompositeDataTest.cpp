// The composite data file: its bytes read into lists and records (files that end short, or name
// what cannot be, refused), the list lookup with its chapter fallback, the id queries, the
// manifest lists, and the start's load, which ends the program on a missing or corrupt file after
// deleting a corrupt one from the archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Kx/Composite/CompositeInt.h"
#include "Tests/Kx/Composite/CompositeDataBytes.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestArchive.h"

namespace CompositeDataTests {

using namespace CompositeTest;

namespace {

std::string Hex(const char* bytes, size_t n) {
    return std::string(bytes, n);
}

bool Parse(const std::string& bytes, IComposite::Tables* tables) {
    const char* why = nullptr;
    return IComposite::CompositeDataParse((const u8*)bytes.data(), (u32)bytes.size(), tables, &why);
}

std::vector<u32> Ids(const u16* list, u32 count) {
    return list ? std::vector<u32>(list, list + count) : std::vector<u32>{};
}

class CompositeData : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }
    void TearDown() override { IComposite::S().tables = {}; }
    void Load(const DataFile& file) { Load(file.Bytes()); }
    void Load(const std::string& bytes) {
        m_archive.Put(COMPOSITE_DATA_FILE, bytes);
        CompositeLoadData();
    }
    TestSupport::TestArchive m_archive;
};

}  // namespace

// Whole files by hand: what parses, how many records it holds, and what is refused. A file ends
// where fewer than four bytes remain for a record word; anything shorter inside a list or a
// record, and records or lists that name what cannot be, make the file corrupt.
TEST(CompositeDataParse, FilesAsTheyEnd) {
    DataFile one;  // one race: 220 empty lists
    one.races = 1;
    const std::string lists = one.Bytes();
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        size_t records;
    } cases[] = {
        {"race count 0 alone", Hex("\x00", 1), true, 0},
        {"no race count", "", false, 0},
        {"a record without files", Hex("\x00\x00\x00\x00\x00", 5), true, 1},
        {"two records, the second with two files",
         Hex("\x00" "\x00\x00\x00\x00" "\x03\x00\x40\x03" "\x10\x00\x00\x00" "\x20\x00\x00\x00", 17), true, 2},
        {"two trailing bytes after the last record", Hex("\x00\x00\x00\x00\x00\xAB\xCD", 7), true, 1},
        {"three trailing bytes", Hex("\x00\x00\x00\x00\x00\xAB\xCD\xEF", 8), true, 1},
        {"a record's file cut short", Hex("\x00\x01\x00\x00\x00\x10\x00", 7), false, 0},
        {"the lists of one race", lists, true, 0},
        {"the lists of one race cut short", lists.substr(0, lists.size() - 1), false, 0},
        {"a list count past the end", Hex("\x01\x02\x00\x01\x00", 5), false, 0},
        // The file is downloaded: fields past their ranges are corruption.
        {"a type of 20", Hex("\x00\x00\x00\x00\x05", 5), false, 0},
        {"a profession of 11", Hex("\x00\x00\x00\x2C\x00", 5), false, 0},
        {"a file past the archive's numbers", Hex("\x00\x01\x00\x00\x00\x00\x00\x00\x80", 9), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IComposite::Tables t;
        EXPECT_EQ(Parse(c.bytes, &t), c.ok);
        if (c.ok) {
            EXPECT_EQ(t.records.size(), c.records);
        }
    }
}

// A list may only name records that exist, and never id 0.
TEST(CompositeDataParse, ListsNameExistingRecords) {
    for (const u16 id : {0, 1, 2, 3}) {
        DataFile f;
        f.races = 1;
        f.lists[{0, 1, 3}] = {id};
        f.records = {{0, {}}, {Word(3, 1, 0), {}}, {Word(3, 1, 0), {}}};
        IComposite::Tables t;
        EXPECT_EQ(Parse(f.Bytes(), &t), id == 1 || id == 2) << id;
    }
}

// The word's set bits give the slots in order, lowest first; the fields above them type and
// profession.
TEST(CompositeDataParse, RecordFieldsFromTheWord) {
    // Slots 0, 5 and 10; the overlay bit; type 17, profession 9.
    const std::string bytes = Hex("\x00" "\x00\x00\x00\x00" "\x21\x44\x64\x04" "\x11\x00\x00\x00"
                                  "\x22\x00\x00\x00" "\x33\x00\x00\x00", 21);
    IComposite::Tables t;
    ASSERT_TRUE(Parse(bytes, &t));
    ASSERT_EQ(t.records.size(), 2u);
    const IComposite::Record& r = t.records[1];
    EXPECT_EQ(r.Type(), 17u);
    EXPECT_EQ(r.Profession(), 9u);
    EXPECT_TRUE(r.word & IComposite::WORD_OVERLAY);
    const u32 files[11] = {0x11, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0x33};
    for (u32 slot = 0; slot < 11; ++slot)
        EXPECT_EQ(r.file[slot], files[slot]) << slot;
}

// A race without a list of its own takes the race of the profession's chapter (professions 7
// and 8 are of chapter 2, race 1; 9 and 10 of chapter 3, race 2; the others of none, race 0),
// race 0 when the file has no such race; past the races nothing.
TEST_F(CompositeData, ListsFallBackToTheChaptersRace) {
    DataFile f;
    f.races = 2;
    f.records.resize(8, {Word(11, 0, 0), {}});
    f.lists[{1, 7, 11}] = {4, 5};
    f.lists[{0, 10, 11}] = {6};
    f.lists[{0, 2, 3}] = {7};
    Load(f);
    const struct {
        u32 race, profession, type;
        std::vector<u32> ids;
    } cases[] = {
        {1, 7, 11, {4, 5}},  // its own
        {0, 7, 11, {4, 5}},  // race 0 has none: chapter 2's race 1
        {1, 10, 11, {6}},    // chapter 3's race 2 is past the races: race 0
        {1, 2, 3, {7}},      // no chapter: race 0
        {0, 8, 11, {}},      // chapter 2's race has none either
        {2, 7, 11, {}},      // past the races
        {0, 7, 12, {}},
    };
    for (const auto& c : cases) {
        u32 count = 99;
        const u16* list = CompositeGetList(c.type, c.race, c.profession, &count);
        EXPECT_EQ(Ids(list, count), c.ids) << c.race << " " << c.profession << " " << c.type;
        EXPECT_EQ(count, c.ids.size());
    }
}

// Every lookup of a file of only its race count gives nothing; ids past the records have type
// 20 and are no items.
TEST_F(CompositeData, AnEmptyFileLoads) {
    Load(Hex("\x00", 1));
    u32 count = 99;
    EXPECT_EQ(CompositeGetList(11, 0, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CompositeGetType(0), 20u);
    EXPECT_EQ(CompositeGetType(1), 20u);
    EXPECT_FALSE(CompositeIsItem(0));
    EXPECT_FALSE(CompositeMatches(0, 0, 0));
}

TEST_F(CompositeData, TypesItemsAndMatches) {
    DataFile f;
    f.records = {{0, {}}, {Word(13, 4, 0), {}}, {Word(14, 4, 0), {}}, {Word(19, 10, 0), {}}};
    Load(f);
    EXPECT_EQ(CompositeGetType(0), 20u);
    EXPECT_EQ(CompositeGetType(1), 13u);
    EXPECT_EQ(CompositeGetType(3), 19u);
    EXPECT_EQ(CompositeGetType(4), 20u);
    EXPECT_FALSE(CompositeIsItem(1));
    EXPECT_TRUE(CompositeIsItem(2));
    EXPECT_TRUE(CompositeIsItem(3));
    EXPECT_TRUE(CompositeMatches(2, 4, 14));
    EXPECT_FALSE(CompositeMatches(2, 4, 15));
    EXPECT_FALSE(CompositeMatches(2, 5, 14));
}

// A manifest lists every file of each composite as it stands (no duplicate check), even of a
// composite that is not an item (logged); development composites and ids that name no record
// (logged) are left out. The list of all files takes every composite but the development ones,
// each texture slot as its half file (id + 1).
TEST_F(CompositeData, ManifestsAndAllFiles) {
    DataFile f;
    f.records = {
        {0, {}},
        {Word(15, 1, 0x1F), {100, 110, 120, 130, 140}},            // an item: geometry and four textures
        {Word(3, 1, 0x21), {200, 300}},                             // a body part: two geometries
        {Word(16, 1, 0x402, IComposite::WORD_DEVELOPMENT), {7, 8}},  // development only
        {Word(17, 2, 0x400), {900}},                                // one geometry for both sexes
    };
    Load(f);
    TestSupport::LogLines log;
    TArray<u32> files;
    const u32 ids[] = {1, 2, 3, 4, 1, 0, 99};
    CompositeGetManifestFiles(7, ids, &files);
    EXPECT_EQ(std::vector<u32>(files.begin(), files.end()),
              (std::vector<u32>{100, 110, 120, 130, 140, 200, 300, 900, 100, 110, 120, 130, 140}));
    EXPECT_TRUE(log.Contains("Non-item composite 2 requested for manifest"));
    EXPECT_EQ(log.Count("composite id 0 is not in the composite data"), 1u);
    EXPECT_EQ(log.Count("composite id 99 is not in the composite data"), 1u);

    TArray<u32> all;
    CompositeGetAllFiles(&all);
    EXPECT_EQ(std::vector<u32>(all.begin(), all.end()),
              (std::vector<u32>{100, 111, 121, 131, 141, 200, 300, 900}));
}

// Without its file the start cannot go on; a corrupt file is deleted from the archive, written
// out before the end, so that the next start fetches it again. (A death test's child runs the
// test again up to its statement: the archive lies in the home folder that both share.)
TEST(CompositeDataLoad, AMissingOrCorruptFileEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path8 = std::string(std::getenv("HOME")) + "/CompositeLoad.dat";
    std::remove(path8.c_str());
    const std::u16string path(path8.begin(), path8.end());
    auto withArchive = [&](auto body) {
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(archive);
        FileSetDefaultArchive(archive);
        body(archive);
        while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(archive)))
            ;
        HandleClose(archive);
    };
    withArchive([](HArchive) {});
    EXPECT_DEATH(withArchive([](HArchive) { CompositeLoadData(); }), "Failed to open composite data file");

    withArchive([](HArchive archive) {
        HFile f = FileOpenFromArchive(archive, COMPOSITE_DATA_FILE, 0, FILE_OPEN_WRITE);
        FileWrite(f, "\x01\x05", 2);
        HandleClose(f);
    });
    EXPECT_DEATH(withArchive([](HArchive) { CompositeLoadData(); }), "Failed to parse composite data file \\(corrupt\\)");
    withArchive([](HArchive archive) { EXPECT_FALSE(FileExistsInArchive(archive, COMPOSITE_DATA_FILE, 0)); });
}

}  // namespace CompositeDataTests
