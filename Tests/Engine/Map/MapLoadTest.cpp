// The loader on archives of builder maps: the bloated stream read first, one re-bloat of the
// stored stream, the default map when both fail, the write-back, and the order in which the
// element table's rows make and free elements.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/MapInt.h"
#include "Kx/Download/DnBloat.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Engine/Map/MapBuilderMaps.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapLoadTests {

namespace {

using TestSupport::TestArchive;

// Copies the chunk out before it is unlocked. Data that does not open as a riff and a chunk that
// is absent both give "<missing>", so a failed comparison shows it in place of the bytes.
std::string Chunk(const std::string& file, u32 id) {
    HRiff riff = RiffOpen(0, (u32)file.size(), file.data());
    u32 bytes = 0;
    const void* p = riff ? RiffChunkLockRead(riff, id, &bytes) : nullptr;
    std::string s = p ? std::string((const char*)p, bytes) : "<missing>";
    if (p)
        RiffChunkUnlockRead(riff, id);
    if (riff)
        RiffClose(riff);
    return s;
}

using MapTest::BloatedMap;

// TearDown runs before the fixture's members are destroyed, so the map's elements are freed while
// the recorders are still in place.
class MapLoadTest : public ::testing::Test {
protected:
    void TearDown() override { MapDestroy(); }

    MapTest::RecorderScope m_recorders;
};

// Stream 0 holds the stored, stripped map and stream 1 the bloated one. Only stream 0 is put here,
// so the first load has to fail on stream 1, bloat stream 0 and write the result back.
TEST_F(MapLoadTest, StoredStreamIsBloatedOnceThenRead) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const CbMap built = CbMapBuild({.seed = 3, .fileId = 40});
    archive.Put(40, built.bytes, 0);
    {
        MapTest::LogCapture log;
        EXPECT_TRUE(MapLoad(TestArchive::Path(40).c_str()));
        // File 40 is 0x28, printed with six digits.
        EXPECT_EQ(1u, log.Count(u"Map file '0x000028' failed to load.  Attempting to re-bloat."));
        EXPECT_EQ(0u, log.Count(u"Creating default map"));
    }
    // The write-back may still be under way when MapLoad returns, so stream 1 is read only once
    // the archive is idle.
    archive.WaitIdle();
    EXPECT_EQ(BloatedMap(built, 40), archive.Get(40, 1));
    // The map is the builder's.
    f32 rect[4];
    MapGetRect(rect);
    EXPECT_EQ(built.rect[0], rect[0]);
    EXPECT_EQ(built.rect[3], rect[3]);
    EXPECT_EQ(built.starts[0].size(), MapGetStartPointCount(0));
    {
        // The second load finds the stream written by the first: no re-bloat, and not a single
        // line in the log.
        MapTest::LogCapture log;
        EXPECT_TRUE(MapLoad(TestArchive::Path(40).c_str()));
        EXPECT_EQ(0u, log.Total());
    }
}

// Counts the parses that reach the header.
u32 s_headerLoads = 0;

// Both streams hold a header that cannot be parsed, so the fresh bloat fails just as the stored
// one did. The loader must then stop at the default map and not bloat again.
TEST_F(MapLoadTest, StillFailingAfterTheRebloatGivesTheDefaultMap) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const u32 stripHeader = MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_STRIP);
    const u32 bloatHeader = MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT);
    // A header of version 4 bloats (it is copied) but never parses.
    archive.Put(41, CbMapChunkFile(3, {{stripHeader, CbMapHeaderData(4)}}), 0);
    archive.Put(41, CbMapChunkFile(3, {{bloatHeader, CbMapHeaderData(4)}}), 1);
    const MapElementInfo original = MapGetElementRow(MAP_ELEMENT_HEADER);
    // Static because the row is installed by pointer and has to outlive the load. The lambda below
    // must convert to a plain function pointer, so it cannot capture and reaches the real loader
    // through a static as well.
    static MapElementInfo counting;
    counting = original;
    static auto* load = original.load;
    counting.load = [](u32 stage, const char16_t* f, u32 t, u32 b, const void* d, const char16_t* n,
                       MsProgress* p, CMap* m) {
        ++s_headerLoads;
        return load(stage, f, t, b, d, n, p, m);
    };
    MapSetElementRow(MAP_ELEMENT_HEADER, &counting);
    s_headerLoads = 0;
    MapTest::LogCapture log;
    EXPECT_TRUE(MapLoad(TestArchive::Path(41).c_str()));
    // A null row puts the standard one back, so that later tests do not go through the counter.
    MapSetElementRow(MAP_ELEMENT_HEADER, nullptr);
    // Once for the stream 1 that was put and once for the re-bloated data. A third parse would
    // mean that the loader had tried again.
    EXPECT_EQ(2u, s_headerLoads);
    EXPECT_EQ(1u, log.Count(u"Attempting to re-bloat."));
    // File 41 is 0x29.
    EXPECT_EQ(1u, log.Count(u"Map '0x000029' failed to load"));
    EXPECT_EQ(1u, log.Count(u"Creating default map"));
    EXPECT_EQ(2u, log.Count(u"Map incorrect header version (found 4, expected 3)"));
    f32 rect[4];
    MapGetRect(rect);
    // The default map is a square of 6144 units a side, centred on the origin.
    EXPECT_EQ((std::vector<f32>{-3072, -3072, 3072, 3072}), std::vector<f32>(rect, rect + 4));
    // Defaults of every element a client map relies on.
    const CMap* map = MapGetCurrent();
    const void* const elements[] = {map->terrain,   map->props,       map->path,  map->zones,
                                    map->water,     map->environment, map->light, map->locations,
                                    map->collision, map->shore,       map->sight, map->sound,
                                    map->cubeMap,   map->occluders,   map->navKit};
    for (const void* element : elements)
        EXPECT_NE(nullptr, element);
    // The one element checked here that the default map leaves out, so code using it has to allow
    // for null.
    EXPECT_EQ(nullptr, map->visData);
    // Even the default map has a start point.
    EXPECT_EQ(1u, MapGetStartPointCount(0));
}

// A replayed session loads the same maps without writing their failures to the log again.
TEST_F(MapLoadTest, ReplayedLoadLogsNoFailure) {
    // The same unreadable header in both streams as in the test above, so that the load fails in
    // the same way and only the logging may differ.
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    archive.Put(
        41, CbMapChunkFile(3, {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_STRIP), CbMapHeaderData(4)}}), 0);
    archive.Put(
        41, CbMapChunkFile(3, {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT), CbMapHeaderData(4)}}), 1);
    EvtTest::Fixture evt;
    MapTest::LogCapture log;
    // Static because the playback's handler cannot capture; its findings are checked after the
    // replay has ended.
    static bool s_loaded, s_playback;
    static std::vector<f32> s_rect;
    // Statics keep their values when the test is repeated in one process, so they are cleared
    // before each run.
    s_loaded = s_playback = false;
    s_rect.clear();
    // The map lives in the context's slot: it is loaded and destroyed while the replay runs.
    EvtTest::CreateOneFramePlayback([](const EvtHeader*, const void*) {
        // Recorded to show that the load did run under playback. Without it, the zero log counts
        // below could come from a handler that was never called.
        s_playback = EvtIsPlayback();
        s_loaded = MapLoad(TestArchive::Path(41).c_str());
        f32 rect[4];
        MapGetRect(rect);
        s_rect.assign(rect, rect + 4);
        MapDestroy();
    });
    u32 now = TimeGetMsSystem();
    // Drives the event loop until the playback's context is gone; the statics are not read before
    // that.
    EvtTest::RunUntilGone(&now, 16, 50);
    EXPECT_EQ(0u, EvtContextCount());
    ASSERT_TRUE(s_playback);
    EXPECT_TRUE(s_loaded);
    EXPECT_EQ((std::vector<f32>{-3072, -3072, 3072, 3072}), s_rect);  // the default map stands in
    EXPECT_EQ(0u, log.Count(u"Map '0x000029' failed to load"));
    EXPECT_EQ(0u, log.Count(u"Creating default map"));
    EXPECT_EQ(1u, log.Count(u"Attempting to re-bloat."));  // the notice is not a failure
}

// A plain file has no second stream to fall back on, so the loader goes straight from the failed
// parse to the default map.
TEST_F(MapLoadTest, PlainPathIsNotRebloated) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("broken.map");
    // A riff of the right type with no chunks: it passes the type check and fails on the missing
    // header.
    TestSupport::WriteFile(path, CbMapChunkFile(3, {}));
    MapTest::LogCapture log;
    // MapLoad still returns true, as a map exists afterwards; only the log tells that it is the
    // default one. The path is widened character by character, which suits ASCII names.
    EXPECT_TRUE(MapLoad(std::u16string(path.begin(), path.end()).c_str()));
    EXPECT_EQ(0u, log.Count(u"re-bloat"));
    EXPECT_EQ(1u, log.Count(u"Map '" + std::u16string(path.begin(), path.end()) + u"' failed to load"));
    EXPECT_EQ(1u, log.Count(u"Map '" + std::u16string(path.begin(), path.end()) +
                            u"' missing chunk 'Header Bloated Data'"));
    EXPECT_TRUE(MapIsCreated());
}

// The re-bloat needs stream 1 opened for writing. When the archive refuses that, the load counts
// as failed and gives the default map, though the stored stream is sound.
TEST_F(MapLoadTest, ReadOnlyArchiveRefusesTheWriteBack) {
    TestSupport::TempDir dir;
    const std::string file = dir.File("Test.dat");
    const std::u16string path(file.begin(), file.end());
    HArchive writable = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, writable);
    // MapLoad is given only a file id path, so the archive it reads is the default one set here
    // and again after the reopening.
    FileSetDefaultArchive(writable);
    const CbMap built = CbMapBuild({.seed = 5, .fileId = 42});
    HFile f = FileOpenFromArchive(writable, 42, 0, FILE_OPEN_WRITE);
    FileWrite(f, built.bytes.data(), (u32)built.bytes.size());
    HandleClose(f);
    // Writes finish in the background; the archive must be idle before it is closed and opened
    // again, or the stored stream might not be there to read.
    while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(writable)))
        usleep(100);
    HandleClose(writable);
    HArchive readOnly = ArchiveOpen(path.c_str(), FILE_OPEN_READ);
    ASSERT_NE(nullptr, readOnly);
    FileSetDefaultArchive(readOnly);
    {
        MapTest::LogCapture log;
        EXPECT_TRUE(MapLoad(TestArchive::Path(42).c_str()));
        // File 42 is 0x2a.
        EXPECT_EQ(1u, log.Count(u"Map '0x00002a' could not be opened for writing"));
        EXPECT_EQ(1u, log.Count(u"Creating default map"));
    }
    // Destroyed while its archive is still open. TearDown calls MapDestroy again, which then has
    // no map to free.
    MapDestroy();
    HandleClose(readOnly);
}

// ---- Rows that record -------------------------------------------------------------------------------

std::vector<std::pair<std::string, const CMap*>> s_events;
// The rows as they were before the recorders went in; each recorder calls through to its entry
// here.
MapElementInfo s_original[MAP_ELEMENTS];
// Installed by pointer, so these need to live as long as the element table may use them.
MapElementInfo s_recording[MAP_ELEMENTS];

// A row holds plain function pointers with no room for a context, so the element's number is a
// template argument and each row gets its own function. The event is noted even when the row has
// no destroy of its own, which keeps the order complete.
template <u32 E>
void RecordDestroy(u32 stage, CMap* map) {
    s_events.push_back({"destroy " + std::to_string(E), map});
    if (s_original[E].destroy)
        s_original[E].destroy(stage, map);
}

// Noted before the real loader runs, so a load that fails leaves its event too. The map pointer
// tells apart the events of two maps alive at once.
template <u32 E>
bool RecordLoad(u32 stage, const char16_t* f, u32 t, u32 b, const void* d, const char16_t* n, MsProgress* p,
                CMap* m) {
    s_events.push_back({"load " + std::to_string(E), m});
    return s_original[E].load(stage, f, t, b, d, n, p, m);
}

template <u32 E>
void RecordCreate(const MapDims& dims, u32 t, u32 s, MsProgress* p, CMap* m) {
    s_events.push_back({"create " + std::to_string(E), m});
    s_original[E].createDefault(dims, t, s, p, m);
}

// Saves, copies and replaces each row in turn. It must run while the standard rows are installed:
// saving a recorder as the original would make it call itself without end. A null load or
// createDefault stays null, so the loader treats the row as it did before.
template <u32... E>
void InstallRecorders(std::integer_sequence<u32, E...>) {
    s_events.clear();
    ((s_original[E] = MapGetElementRow(E), s_recording[E] = s_original[E],
      s_recording[E].destroy = RecordDestroy<E>,
      s_recording[E].load = s_original[E].load ? RecordLoad<E> : nullptr,
      s_recording[E].createDefault = s_original[E].createDefault ? RecordCreate<E> : nullptr,
      MapSetElementRow(E, &s_recording[E])),
     ...);
}

struct RecordingRows {
    RecordingRows() { InstallRecorders(std::make_integer_sequence<u32, MAP_ELEMENTS>()); }
    // Runs at the end of the test's body, before TearDown, so the last map is freed through the
    // standard rows and leaves no events.
    ~RecordingRows() {
        for (u32 e = 0; e < MAP_ELEMENTS; ++e)
            MapSetElementRow(e, nullptr);
    }
};

// The old map has to stay whole until the new one is complete. Events are told apart by map: the
// last one that makes part of b must come before the first that frees part of a.
TEST_F(MapLoadTest, TheNewMapExistsBeforeTheOldGoes) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    archive.Put(50, CbMapBuild({.seed = 1, .fileId = 50}).bytes, 0);
    archive.Put(51, CbMapBuild({.seed = 2, .fileId = 51}).bytes, 0);
    MapLoad(TestArchive::Path(50).c_str());
    const CMap* a = MapGetCurrent();
    // Installed after the first map is loaded: from here on, the events are b's making and a's
    // freeing.
    RecordingRows rows;
    MapLoad(TestArchive::Path(51).c_str());
    const CMap* b = MapGetCurrent();
    // Holds because both maps are alive together; had a been freed first, b could have been given
    // the same address.
    ASSERT_NE(a, b);
    // Starting at the event count means "none found", so the last check fails if no part of a was
    // freed.
    size_t lastMadeOfB = 0, firstFreedOfA = s_events.size();
    for (size_t i = 0; i < s_events.size(); ++i) {
        if (s_events[i].second == b && s_events[i].first.rfind("destroy", 0) != 0)
            lastMadeOfB = i;
        if (s_events[i].second == a && s_events[i].first.rfind("destroy", 0) == 0)
            firstFreedOfA = std::min(firstFreedOfA, i);
    }
    EXPECT_LT(lastMadeOfB, firstFreedOfA);
    EXPECT_LT(firstFreedOfA, s_events.size());
}

TEST_F(MapLoadTest, AFailingEntryDestroysTheEntriesBeforeItInReverse) {
    const CbMap built = CbMapBuild({.seed = 4, .fileId = 60});
    const std::string bloated = BloatedMap(built, 60);
    RecordingRows rows;
    // Light refuses its chunk whatever it holds. The bloated map itself is good, so this is the
    // one failure in the parse.
    s_recording[MAP_ELEMENT_LIGHT].load = [](u32, const char16_t*, u32, u32, const void*, const char16_t*,
                                             MsProgress*, CMap*) { return false; };
    MapSetElementRow(MAP_ELEMENT_LIGHT, &s_recording[MAP_ELEMENT_LIGHT]);
    s_events.clear();
    MapTest::LogCapture log;
    MsProgress progress;
    EXPECT_EQ(nullptr,
              MapParse(MAP_TYPE_CLIENT, u"parsed.map", (u32)bloated.size(), bloated.data(), &progress));
    EXPECT_EQ(1u, log.Count(u"Map 'parsed.map' corrupt chunk 'Light Bloated Data'"));
    // Only the destroys are kept, without the eight characters of "destroy ", which leaves the
    // element's number.
    std::vector<std::string> destroys;
    for (const auto& e : s_events)
        if (e.first.rfind("destroy", 0) == 0)
            destroys.push_back(e.first.substr(8));
    // The client list before Light, last first.
    EXPECT_EQ((std::vector<std::string>{"10", "9", "8", "6", "7", "2", "19", "14", "3", "4", "12", "0"}),
              destroys);
    // Only the root span is left: the failed parse closed the tasks it had begun, so the caller
    // can go on using its tracker.
    EXPECT_EQ(1u, progress.Depth());
}

// How chunks pass from the stripped to the bloated stage: copied as they are, rewritten as a
// dependency list, or, for a missing header, refused.
TEST_F(MapLoadTest, BloatCopyRules) {
    const u32 waterStrip = MapChunkId(MAP_ELEMENT_WATER, 0, MAP_STAGE_STRIP);
    const u32 missionStrip = MapChunkId(MAP_ELEMENT_MISSION, 0, MAP_STAGE_STRIP);
    const std::string source = CbMapChunkFile(
        3, {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_STRIP), CbMapHeaderData()},
            {waterStrip, "water bytes"},
            {missionStrip, "mission bytes"},
            {MapChunkId(MAP_ELEMENT_SOUND, 1, MAP_STAGE_STRIP), CbMapPathData({u"a.wav", u"b.wav"})}});
    // Water: a bloat that appends nothing is a copy. Mission: no bloat, always a copy.
    MapElementInfo water = MapGetElementRow(MAP_ELEMENT_WATER);
    // Reports success and appends nothing, which must be taken as a request to copy the chunk and
    // not as an empty result.
    water.bloat = [](u32, u32, u32, const void*, const char16_t*, MapBloatState*, MsProgress*, TArray<u8>*) {
        return true;
    };
    MapSetElementRow(MAP_ELEMENT_WATER, &water);
    MsProgress progress;
    TArray<u8> out;
    const bool ok = MapBloat(u"copy.map", (u32)source.size(), source.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             &progress, &out);
    // Put back before the ASSERT, which leaves the function on failure and would otherwise keep
    // the table pointing at the local row.
    MapSetElementRow(MAP_ELEMENT_WATER, nullptr);
    ASSERT_TRUE(ok);
    const std::string file((const char*)out.Ptr(), out.Count());
    EXPECT_EQ(3u, RiffGetType((u32)file.size(), file.data()));
    // The same bytes under a new id: only the stage in the chunk's id has changed.
    EXPECT_EQ("water bytes", Chunk(file, MapChunkId(MAP_ELEMENT_WATER, 0, MAP_STAGE_BLOAT)));
    EXPECT_EQ("mission bytes", Chunk(file, MapChunkId(MAP_ELEMENT_MISSION, 0, MAP_STAGE_BLOAT)));
    // A dependency list without data reaches the bloat and is written at the new stage.
    EXPECT_EQ(CbMapPathData({u"a.wav", u"b.wav"}),
              Chunk(file, MapChunkId(MAP_ELEMENT_SOUND, 1, MAP_STAGE_BLOAT)));
    // A missing header has no default: the bloat fails.
    const std::string headless = CbMapChunkFile(3, {{waterStrip, "w"}});
    MapTest::LogCapture log;
    // The array still holds the first bloat. Emptied here, it shows below that a failed bloat
    // leaves no partial output behind.
    out.Clear();
    EXPECT_FALSE(MapBloat(u"headless.map", (u32)headless.size(), headless.data(), MAP_TYPE_CLIENT,
                          MAP_STAGE_BLOAT, &progress, &out));
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(1u, log.Count(u"Map 'headless.map' missing chunk 'Header Stripped Data'"));
}

// The header is one that parses, so the refusal rests on the riff type alone: 2, where maps use 3.
TEST_F(MapLoadTest, RefusedForms) {
    const std::string model =
        CbMapChunkFile(2, {{MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT), CbMapHeaderData()}});
    MapTest::LogCapture log;
    MsProgress progress;
    EXPECT_EQ(nullptr, MapParse(MAP_TYPE_CLIENT, u"model.map", (u32)model.size(), model.data(), &progress));
    TArray<u8> out;
    EXPECT_FALSE(MapBloat(u"model.map", (u32)model.size(), model.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                          &progress, &out));
    // One line from MapParse and one from MapBloat, as both check the type for themselves.
    EXPECT_EQ(2u, log.Count(u"Map 'model.map' is not a valid riff type"));
}

// ---- The download's bloat -------------------------------------------------------------------------

TEST_F(MapLoadTest, DownloadedMapIsBloatedIntoStreamOne) {
    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const CbMap built = CbMapBuild({.seed = 9, .fileId = 70});
    // Stands in for the registered map bloat. It ignores the output array, as MapBloatFile writes
    // stream 1 itself; that is why newData has to be empty afterwards.
    DnBloatRegister(DN_KIND_MAP, [](u32 fileId, u32 bytes, const void* data, TArray<u8>*, void**) {
        MapBloatFile(fileId, bytes, data, nullptr, nullptr, nullptr);
        return true;
    });
    MapTest::LogCapture log;
    TArray<u8> newData;
    EXPECT_TRUE(DnBloat(70, (u32)built.bytes.size(), built.bytes.data(), &newData, nullptr));
    // The registration is global and would stay in force for later tests.
    DnBloatRegister(DN_KIND_MAP, nullptr);
    EXPECT_EQ(0u, newData.Count());
    EXPECT_EQ(0u, log.Count(u"Bloating mismatch"));
    archive.WaitIdle();
    // Nothing was put into stream 0: the bloat worked from the downloaded bytes in memory, and its
    // result matches a bloat of the same map made directly.
    EXPECT_EQ(BloatedMap(built, 70), archive.Get(70, 1));
}

}  // namespace

}  // namespace MapLoadTests
