// thv-sandbox --road in a child process, set up only by a deployment file in a private install
// prefix (ports, and the host table that places the file-server names on loopback), as
// scripts/run sets it up; the real file client, resolving the names through the same settings,
// fetches the program file, the portal library and manifest 0's first and last files into a
// cold archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/Crypt/CryptSign.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Services/Deploy.h"
#include "Kx/Const/ConstExeId.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcProto.h"
#include "Platform/Portal/Portal.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Tools/Sandbox/SbFileClient.h"
#include "Tools/ContentBuilder/CbAgentView.h"
#include "Tools/ContentBuilder/CbCompassArt.h"
#include "Tools/ContentBuilder/CbAgentTextArt.h"
#include "Tools/ContentBuilder/CbBookArt.h"
#include "Tools/ContentBuilder/CbFeatArt.h"
#include "Tools/ContentBuilder/CbNpcDialogArt.h"
#include "Tools/ContentBuilder/CbComposite.h"
#include "Tools/ContentBuilder/CbPregameScene.h"
#include "Tools/ContentBuilder/CbQuestModels.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"
#include "Tools/ContentBuilder/CbWaterArt.h"
#include "Tools/ContentBuilder/CbFireworksArt.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbPartyArt.h"
#include "Tools/ContentBuilder/CbHudArt.h"
#include "Tools/ContentBuilder/CbSkillsArt.h"
#include "Tools/ContentBuilder/CbVendorArt.h"
#include "Tools/ContentBuilder/CbItemArt.h"
#include "Tools/ContentBuilder/CbStartMenuArt.h"
#include "Tools/ContentBuilder/CbStoreArt.h"
#include "Tools/ContentBuilder/CbWorldMapArt.h"
#include "Tools/ContentBuilder/CbExeId.h"
#include "Tools/Sandbox/SbProcess.h"

namespace SbRoadTests {

namespace {

using namespace SbFileClient;

// Three names on two servers; a name on a routable address gets no server; Auth1 is the
// authentication server's. The file client's other names join FILE2's server, so that none of
// them goes to the system's resolver.
std::string Deploy() {
    std::string text =
        "version = 1\n"
        "port.client = 0\n"
        "portal.port = 0\n"
        "file.port0 = 0\n"
        "file.port1 = 0\n"
        "net.hosts = File1.thornvale.example=127.0.0.21 FILE2.thornvale.example=127.0.0.22 "
        "File3.thornvale.example=127.0.0.21 File4.thornvale.example=192.0.2.1 "
        "Auth1.thornvale.example=127.0.0.1";
    for (u32 n = 5; n <= FC_DEPLOY_NAMES; ++n)
        text += " File" + std::to_string(n) + ".thornvale.example=127.0.0.22";
    return text + "\n";
}

// A stand-in program image: bytes around the build marker of an image the builder never
// touched.
std::string ProgramImage() {
    std::string image(3000, 'x');
    u8 marker[CONST_EXE_MARKER_BYTES];
    memcpy(marker, CONST_EXE_MARKER_TAG, 8);
    StoreLe32(marker + 8, CONST_EXE_BASE_ID);
    StoreLe32(marker + 12, ~CONST_EXE_BASE_ID);
    image.append((const char*)marker, sizeof(marker));
    image.append(1000, 'y');
    return image;
}

class SbRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(m_prefix.File("etc").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_prefix.File("etc/thornvale").c_str(), 0755), 0);
        TestSupport::WriteFile(m_prefix.File("etc/thornvale/Deploy.txt"), Deploy());
        m_program = m_prefix.File("Kx");
        TestSupport::WriteFile(m_program, ProgramImage());
        setenv("THV_INSTALL_PREFIX", m_prefix.Path().c_str(), 1);
    }
    void TearDown() override {
        m_client.Shutdown();
        if (m_started) {
            EXPECT_EQ(0, m_sandbox.Finish());
        }
        m_client.End();
        FcDeploySet(nullptr);
        DeployReset();
        unsetenv("THV_INSTALL_PREFIX");
    }

    // Starts the road with the options given besides and checks what it serves: the count of its
    // files, and the published program, the portal library and each manifest's first and last files
    // fetched by the file client.
    void ServesTheRoad(const std::vector<std::string>& options);

    TestSupport::TempDir m_prefix;
    std::string m_program;
    TestSupport::TestArchive m_archive;
    CSbProcess m_sandbox;
    bool m_started = false;
    CClient m_client;
};

// The road's content (the start-up files and both maps of its world) is generated first, which
// under the sanitizers on a loaded machine has taken over two minutes.
constexpr int CONTENT_WAIT_MS = 360000;

void SbRoadTest::ServesTheRoad(const std::vector<std::string>& extra) {
    std::vector<std::string> options = {"--road", m_program, "--portal-library", THV_PORTAL_DOUBLE, "--file-bytes",
                                        "16,64"};
    options.insert(options.end(), extra.begin(), extra.end());
    m_started = m_sandbox.Start(THV_SANDBOX_PROGRAM, options);
    ASSERT_TRUE(m_started);
    u32 ports[2] = {};
    std::string line = m_sandbox.ReadLine(CONTENT_WAIT_MS);
    ASSERT_EQ(2, sscanf(line.c_str(), "files %u %u", &ports[0], &ports[1])) << line;
    u32 programId = 0, tableId = 0, files = 0;
    line = m_sandbox.ReadLine(CONTENT_WAIT_MS);  // the store of the three manifests' files is built first
    ASSERT_EQ(3, sscanf(line.c_str(), "road program %x table %x files %u", &programId, &tableId, &files)) << line;
    // With the program and the table; the model effects file that the interface loads at start
    // and the portal library are manifest 0's files of their bases. Besides, the content that no
    // manifest lists, which the client asks for as it needs it: the composite content, the agent
    // views' art, the pregame's second music, the compass's art, the feat board's medals, the
    // world map's art and the sound page's icons (the
    // start menu's art is a start file now: manifest 0 lists it);
    // and the road world's maps, which the game
    // server's manifest names, and the tiles their terrain draws.
    std::set<u32> listed, onRequest;
    for (u32 m = 0; m < CONST_MANIFESTS; ++m) {
        const u32* ids;
        u32 count;
        ConstManifestGet(m, &ids, &count);
        listed.insert(ids, ids + count);
    }
    const std::map<u32, std::string> art = CbAgentViewFiles(), music = CbPregameSceneLaterFiles(),
                                      menu = CbStartMenuArtFiles(), compass = CbCompassArtFiles(),
                                      medals = CbFeatArtFiles(), books = CbBookArtFiles(),
                                      pageSounds = CbBookSoundFiles(), agentTexts = CbAgentTextArtFiles(),
                                      skills = CbSkillsArtFiles(), worldMap = CbWorldMapArtFiles(),
                                      water = CbWaterArtFiles(), fireworks = CbFireworksArtFiles(),
                                      vendor = CbVendorArtFiles(), store = CbStoreArtFiles(),
                                      skillImage = CbSkillImageArtFiles(), skillIcons = CbSkillIconFiles(),
                                      npcDialogue = CbNpcDialogArtFiles(), completion = CbQuestCompleteModelFiles(),
                                      party = CbPartyArtFiles(), hud = CbHudArtFiles(),
                                      items = CbItemArtFiles();
    for (const std::map<u32, std::string>* content :
         {&CbCompositeContent().files, &art, &music, &menu, &compass, &medals, &books, &pageSounds, &agentTexts,
          &skills, &worldMap, &water, &fireworks, &vendor, &store, &skillImage, &skillIcons, &npcDialogue,
          &completion, &party, &hud, &items})
        for (const auto& [id, bytes] : *content)
            if (!listed.count(id))
                onRequest.insert(id);
    onRequest.insert(DLG_OPT_SOUND_ART_LIBRARY);
    for (const CbRoadMap& road : CB_ROAD_MAPS)
        onRequest.insert(road.fileId);
    for (const auto& [id, bytes] : CbRoadTileFiles())
        onRequest.insert(id);
    EXPECT_EQ(files, CONST_MANIFEST0_COUNT + CONST_MANIFEST1_COUNT + CONST_MANIFEST2_COUNT + 2 + onRequest.size());
    EXPECT_NE(programId, CONST_EXE_BASE_ID);
    line = m_sandbox.ReadLine(60000);
    EXPECT_EQ(line.rfind("transport 127.0.0.1:", 0), 0u) << line;

    // The client side reads the same settings; the names go to the sandbox's addresses.
    ASSERT_TRUE(DeployLoadSystemOverrides());
    FcDeploy deploy = *FcDeployGet();
    deploy.ports[0] = (u16)ports[0];
    deploy.ports[1] = (u16)ports[1];
    FcDeploySet(&deploy);
    m_client.Start((FileMgrArchive*)FileGetSource(m_archive.Handle()), {});
    DeployApplyHosts();  // in place of the client's own test table

    // The program, the portal library, and the first and last files of each manifest.
    std::vector<u32> bases = {FC_BASE_PROGRAM, PORTAL_FILE_ID};
    for (u32 m = 0; m < CONST_MANIFESTS; ++m) {
        const u32* ids;
        u32 count;
        ConstManifestGet(m, &ids, &count);
        bases.push_back(ids[0]);
        bases.push_back(ids[count - 1]);
    }
    const u32 task = FcRequestFiles(bases.data(), (u32)bases.size(), 1);
    ASSERT_TRUE(WaitFor([&] { return FcGetTaskState(task) == FILECLI_STATE_DONE; }, 120000));
    m_archive.WaitIdle();

    const std::string program = m_archive.Get(FC_BASE_PROGRAM);
    u32 payload = 0;
    ASSERT_EQ(CryptSignCheck(program.data(), (u32)program.size(), programId, &payload), CRYPT_SIGN_OK);
    u32 marked = 0;
    ASSERT_TRUE(CbGetExeFileId((const u8*)program.data(), payload, &marked));
    EXPECT_EQ(marked, programId);
    EXPECT_EQ(payload, (u32)ProgramImage().size());

    const std::string portal = m_archive.Get(PORTAL_FILE_ID);
    EXPECT_EQ(CryptSignCheck(portal.data(), (u32)portal.size(), PORTAL_FILE_ID, &payload), CRYPT_SIGN_OK);
    EXPECT_EQ(payload, (u32)TestSupport::ReadFile(THV_PORTAL_DOUBLE).size());
    for (u32 i = 2; i < bases.size(); ++i)
        EXPECT_NE(m_archive.Get(bases[i]), "<missing>") << std::hex << bases[i];
}

TEST_F(SbRoadTest, ServesThePublishedProgramAndManifestZero) {
    ServesTheRoad({});
}

// A start with a content folder keeps the build there; the next start with the same inputs serves
// it as the first built it.
TEST_F(SbRoadTest, ASecondStartServesTheBuildTheFirstKept) {
    TestSupport::TempDir folder;
    ASSERT_TRUE(m_sandbox.Start(THV_SANDBOX_PROGRAM, {"--road", m_program, "--portal-library", THV_PORTAL_DOUBLE,
                                                      "--file-bytes", "16,64", "--road-content", folder.Path()}));
    std::string line;
    for (int lines = 0; lines < 2 && line.rfind("road program ", 0) != 0; ++lines)
        line = m_sandbox.ReadLine(CONTENT_WAIT_MS);
    EXPECT_EQ(line.rfind("road program ", 0), 0u) << line;
    EXPECT_EQ(0, m_sandbox.Finish());
    const std::string kept = folder.File("content");
    struct stat first;
    ASSERT_EQ(stat(kept.c_str(), &first), 0);

    ServesTheRoad({"--road-content", folder.Path()});
    // Read, not written again.
    struct stat second;
    ASSERT_EQ(stat(kept.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

// Without a loopback address for any file-server name the road does not start.
TEST_F(SbRoadTest, NoFileServerNameOnLoopback) {
    TestSupport::WriteFile(m_prefix.File("etc/thornvale/Deploy.txt"),
                           "version = 1\nnet.hosts = File1.thornvale.example=192.0.2.1\n");
    auto child = TestSupport::RunChild([this] {
        execl(THV_SANDBOX_PROGRAM, THV_SANDBOX_PROGRAM, "--road", m_program.c_str(), (char*)nullptr);
        _exit(99);
    });
    EXPECT_EQ(child.exitCode, 2) << child.output;
    EXPECT_NE(child.output.find("not on loopback"), std::string::npos) << child.output;
}

// A program image larger than the largest file the file servers send, with no debug sections
// to take away (it is no object file), is refused at start rather than served to a client that
// must refuse it.
TEST_F(SbRoadTest, ProgramImageTooLargeForTheFileServers) {
    ASSERT_EQ(truncate(m_program.c_str(), (off_t)FC_FILE_SIZE_MAX + 1), 0);
    auto child = TestSupport::RunChild([this] {
        execl(THV_SANDBOX_PROGRAM, THV_SANDBOX_PROGRAM, "--road", m_program.c_str(), (char*)nullptr);
        _exit(99);
    });
    EXPECT_EQ(child.exitCode, 1) << child.output;
    EXPECT_NE(child.output.find("cannot strip the debug sections"), std::string::npos) << child.output;
}

}  // namespace

}  // namespace SbRoadTests
