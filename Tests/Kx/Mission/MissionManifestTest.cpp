// Manifests and the progress store: the two id streams of a manifest into the download
// manager's request (composites' files, skill files), the ranks of the types against the one
// under way, the progress entries and synchronisation, and the store in archive file 5 as a
// chunk container read back byte by byte.
#include <algorithm>
#include <cstring>
#include <set>

#include "Base/Rtl/ByteOrder.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstSkill.h"
#include "Tests/Kx/Mission/MissionFixture.h"
#include "Tools/ContentBuilder/CbComposite.h"
#include "Tools/Sandbox/SbGameScript.h"

using namespace MissionTest;

namespace {

std::vector<u32> Elements(const std::string& bytes) {
    return std::vector<u32>(bytes.begin(), bytes.end());
}

class MissionManifestTest : public Fixture {
public:
    // A manifest sent as the server sends it: phase 0 with the composites, phase 1 with the
    // files, then the completion.
    void Manifest(u32 type, u32 mission, const std::vector<u32>& files, const std::vector<u32>& composites = {}) {
        Msg(0x197, {0u});
        const std::string c = SbManifest(composites);
        Msg(0x195, {std::vector<u32>(c.begin(), c.end())});
        Msg(0x197, {1u});
        const std::string f = SbManifest(files);
        for (size_t at = 0; at < f.size() || at == 0; at += 1024) {
            Msg(0x195, {Elements(f.substr(at, 1024))});
            if (f.empty())
                break;
        }
        Msg(0x196, {type, mission, 7u});
    }
    u32 ActiveType() {
        u32 type, mission, value;
        MissionCliGetManifest(&type, &mission, &value);
        return type;
    }
    // The downloads end: the last completion callback runs.
    void Downloaded() {
        ASSERT_FALSE(s_fakes.callbacks.empty());
        s_fakes.callbacks.back().first();
    }
};

TEST_F(MissionManifestTest, MapManifestInAnOutpost) {
    Instance(10, 0);
    s_fakes.allComposites = {900, 901};
    s_fakes.composites[70] = {700, 701};
    Clear();
    Manifest(0, 10, {5, 6, 300}, {70});
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    // Every item composite's files first, then the manifest's, then the listed composites'.
    EXPECT_EQ(s_fakes.requested[0].first, (std::vector<u32>{900, 901, 5, 6, 300, 700, 701}));
    EXPECT_EQ(s_fakes.requested[0].second, 0x3u);
    ASSERT_EQ(s_fakes.callbacks.size(), 1u);
    EXPECT_TRUE(s_fakes.callbacks[0].second);
    EXPECT_EQ(ActiveType(), 0u);
    Downloaded();
    EXPECT_EQ(Sent(), (std::vector<u32>{0x87}));
    EXPECT_EQ(ActiveType(), 4u);
    // In an outpost the mission is not marked.
    EXPECT_FALSE(MissionCliGetProgressBit(10));
}

// The program's wiring hands the manifest the composite module's own lists: with the composite
// content's data file loaded, an outpost's map manifest asks for the files of every item
// composite first (textures as their half files), then the manifest's files, then the listed
// composite's files (its full textures).
TEST_F(MissionManifestTest, MapManifestInAnOutpostAsksTheCompositeModule) {
    const CbComposite& content = CbCompositeContent();
    m_archive.Put(CB_COMPOSITE_DATA_FILE, content.files.at(CB_COMPOSITE_DATA_FILE));
    m_archive.WaitIdle();
    CompositeLoadData();
    ASSERT_FALSE(IComposite::S().tables.records.empty()) << "the data file was not read";
    MissionModuleProcs procs = InstallFakes();
    procs.compositeGetAllFiles = CompositeGetAllFiles;
    procs.compositeGetManifestFiles = CompositeGetManifestFiles;
    MissionSetModuleProcs(&procs);
    const CbCompositeItem* listed = nullptr;
    std::set<u32> live;
    for (const CbCompositeItem& item : content.items) {
        if (!item.development)
            live.insert(item.id);
        if (!listed && !item.development && !item.anySex)
            listed = &item;
    }
    ASSERT_TRUE(listed);
    Instance(10, 0);
    Clear();
    Manifest(0, 10, {5, 6}, {listed->id});
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    const std::vector<u32>& asked = s_fakes.requested[0].first;
    TArray<u32> all, own;
    CompositeGetAllFiles(&all);
    CompositeGetManifestFiles(1, &listed->id, &own);
    ASSERT_GT(all.Count(), live.size()) << "every live item composite has files";
    std::vector<u32> expected(all.begin(), all.end());
    expected.insert(expected.end(), {5, 6});
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(asked, expected);
    // The head holds a half texture (X + 1) of the listed item wherever its own list holds X.
    for (u32 file : own)
        EXPECT_TRUE(std::count(all.begin(), all.end(), file) || std::count(all.begin(), all.end(), file + 1)) << file;
    CompositeReset();
    IComposite::S().tables = {};
}

TEST_F(MissionManifestTest, GameMapManifestAnnouncesSkillFilesAndMarksTheMission) {
    GcGameConnectRecord connected{};
    // Collects the skill files as a connect does (the flag is set and cleared again by a close).
    MissionCliOnAppMessage(GC_APP_GAME_CONNECT, &connected, sizeof connected);
    Instance(21, 1);
    u32 skillFile = 0;
    for (u32 s = 0; s < SKILLS && !skillFile; ++s)
        skillFile = ConstSkillGet(s)->files[0];
    ASSERT_NE(skillFile, 0u);
    Clear();
    Manifest(0, 21, {skillFile, skillFile + 100000});
    EXPECT_EQ(s_fakes.requested.at(0).first, (std::vector<u32>{skillFile, skillFile + 100000}));
    Downloaded();
    EXPECT_EQ(s_skillFiles, (std::vector<u32>{skillFile}));
    EXPECT_TRUE(MissionCliGetProgressBit(21));
    EXPECT_EQ(MissionCliGetProgressValue(21), 7u);
    const u32 words[1] = {0};
    MissionCliOnAppMessage(GC_APP_GAME_LOST, words, sizeof words);
}

// The deployment's mission.manifestBytes bounds one id stream: a manifest whose files' stream
// is one byte longer is dropped whole, its end (0x196) included, so nothing is asked for (its
// end went on as an empty manifest, asked for no file and reported the map downloaded); at
// exactly the limit it is asked for.
TEST_F(MissionManifestTest, AStreamPastTheDeploymentsBytesIsDropped) {
    const std::vector<u32> files = {5, 6, 300, 70000};
    const u32 bytes = (u32)SbManifest(files).size();
    Instance(10, 0);
    Limit("mission.manifestBytes", bytes - 1);
    Clear();
    Manifest(0, 10, files);
    EXPECT_TRUE(s_fakes.requested.empty());
    EXPECT_EQ(m_log.Count("a manifest passes " + std::to_string(bytes - 1) + " bytes; it is dropped"), 1u);
    EXPECT_EQ(m_log.Count("the manifest of mission 10 was dropped; its end is ignored"), 1u);
    Limit("mission.manifestBytes", bytes);
    Manifest(0, 10, files);
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    EXPECT_EQ(s_fakes.requested[0].first, files);
}

// A lower rank is dropped while another downloads; a higher one cancels it; an equal one goes on.
TEST_F(MissionManifestTest, RanksAgainstTheManifestUnderWay) {
    Instance(10, 0);
    Manifest(0, 10, {1});
    Clear();
    Manifest(3, 11, {2});
    EXPECT_TRUE(s_fakes.requested.empty());
    EXPECT_EQ(ActiveType(), 0u);
    Manifest(2, 12, {3});
    EXPECT_EQ(s_fakes.requested.size(), 1u);
    EXPECT_TRUE(s_fakes.calls.empty());
    Clear();
    Manifest(3, 13, {4});  // below the type 2 under way
    EXPECT_TRUE(s_fakes.requested.empty());
    MissionCliManifestReset();
    Manifest(3, 13, {4});
    EXPECT_EQ(ActiveType(), 3u);
    Clear();
    Manifest(1, 14, {5});
    EXPECT_EQ(s_fakes.calls, (std::vector<std::string>{"DnRemoveCallback", "DnCancelAll"}));
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    EXPECT_EQ(s_fakes.requested[0].second, 0x11u);
    EXPECT_EQ(ActiveType(), 1u);
}

TEST_F(MissionManifestTest, LowPriorityManifestWaitsOutTheLoadScreen) {
    Instance(10, 0);
    s_fakes.loadingScreen = true;
    Manifest(3, 10, {1});
    EXPECT_TRUE(s_fakes.requested.empty());
    s_fakes.loadingScreen = false;
    Manifest(3, 10, {1});
    ASSERT_EQ(s_fakes.requested.size(), 1u);
    EXPECT_EQ(s_fakes.requested[0].second, 0x9u);
    EXPECT_FALSE(s_fakes.callbacks.back().second);
}

// Progress: entries that match the store only set their bit; the others wait for manifests of
// type 3, asked one at a time as each arrives, and the mask goes out when none waits.
TEST_F(MissionManifestTest, ProgressSynchronisation) {
    Instance(10, 0);
    Msg(0x19e, {std::vector<u32>{3, 0, 4, 9, 8, 0, 5, 1}});
    EXPECT_TRUE(MissionCliGetProgressBit(3));
    EXPECT_TRUE(MissionCliGetProgressBit(8));
    EXPECT_FALSE(MissionCliGetProgressBit(4));
    // Each type-3 manifest's end takes the next step: missions 4 and 5 are asked, then the mask goes.
    Manifest(3, 4, {77});
    Clear();
    Downloaded();
    EXPECT_TRUE(MissionCliGetProgressBit(4));
    EXPECT_EQ(MissionCliGetProgressValue(4), 7u);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x92}));
    Manifest(3, 5, {78});
    Clear();
    Downloaded();
    EXPECT_EQ(Sent(), (std::vector<u32>{0x92}));
    Manifest(3, 6, {79});
    Clear();
    Downloaded();
    EXPECT_EQ(Sent(), (std::vector<u32>{0x91}));
}

// The store in archive file 5: the header "ffvh", type 4, then chunks 0 (the stamp and 877),
// 1 (the mask) and 2 (the values), each an id, a byte count and the bytes.
TEST_F(MissionManifestTest, StoreRoundTripsThroughTheArchive) {
    Instance(10, 0);
    MissionCliSendValue94(1);  // stamps the store now
    Msg(0x19e, {std::vector<u32>{3, 0, 17, 2}});
    Manifest(3, 17, {1});
    Downloaded();
    MissionCliManifestReset();
    const std::string file = m_archive.Get(5);
    ASSERT_EQ(file.size(), 5u + (8 + 12) + (8 + 112) + (8 + 3508));
    const u8* p = (const u8*)file.data();
    EXPECT_EQ(std::string(file, 0, 4), "ffvh");
    EXPECT_EQ(p[4], 4);
    EXPECT_EQ(LoadLe32(p + 5), 0u);
    EXPECT_EQ(LoadLe32(p + 9), 12u);
    u64 stamp;
    memcpy(&stamp, p + 13, 8);
    EXPECT_EQ(stamp, TimeGetFileTime());
    EXPECT_EQ(LoadLe32(p + 21), 877u);
    EXPECT_EQ(LoadLe32(p + 25), 1u);
    EXPECT_EQ(LoadLe32(p + 29), 112u);
    EXPECT_EQ(p[33], 0x08);      // mission 3
    EXPECT_EQ(p[33 + 2], 0x02);  // mission 17
    EXPECT_EQ(LoadLe32(p + 145), 2u);
    EXPECT_EQ(LoadLe32(p + 149), 3508u);
    EXPECT_EQ(LoadLe32(p + 153 + 4 * 17), 7u);
    // Read again after the reset; a day later the store keeps its values and loses its mask.
    EXPECT_TRUE(MissionCliGetProgressBit(17));
    MissionCliManifestReset();
    m_clock.Advance(24 * 3600 * 1000 + 1);
    EXPECT_FALSE(MissionCliGetProgressBit(17));
    EXPECT_FALSE(MissionCliGetProgressBit(3));
    EXPECT_EQ(MissionCliGetProgressValue(17), 7u);
}

}  // namespace
