// The quest log and the NPC dialogue as the player sees them: drawn by the real back end in an
// offscreen window of 1,024 x 768 on Mesa, with the content builder's art, forms and English
// texts. The quest log holds two groups (the map's, with its quest and the mission entry, and a
// category's with two quests) and shows the selected quest's details: two task lines, the first
// completed, and the description. The NPC dialogue beside it has the speaker's body text, three
// answer lines of three icon kinds on their backgrounds, and a window button. The character client gets its quests
// and objectives from the server messages' handlers. One frame, once the art has arrived, is
// compared with the reference kept beside this file (Golden/GmQuestWindows.png): every channel
// within 8 on at least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the reference again (look
// at it before it is kept).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbNpcDialogArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 MAP = 5;
constexpr u32 TEXT_RANGES[][2] = {{1, 1}, {8, 8}, {23, 24}, {1116, 1128}, {71288, 71288}, {73947, 73947}};

// A server message's record as the transport lays it out: its id, then words and texts of
// fixed units.
class Record {
public:
    explicit Record(u32 id) { Word(id); }
    Record& Word(u32 v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    Record& Text(const std::u16string& text, u32 units) {
        for (u32 i = 0; i < units; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            m_bytes.push_back((u8)c);
            m_bytes.push_back((u8)(c >> 8));
        }
        return *this;
    }
    void Deliver() {
        m_bytes.resize(m_bytes.size() + 16, 0);
        u32 id, count = 0;
        memcpy(&id, m_bytes.data(), 4);
        const ProtoHandler* handlers = CharCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            if (handlers[i].id == id)
                handlers[i].handler(m_bytes.data(), nullptr);
    }

private:
    std::vector<u8> m_bytes;
};

std::u16string Lit(const char16_t* s) {
    return TextEncode(8, TEXT_PARAM_LITERAL1, s, 0u);
}

class GmQuestScreenshotGlTest : public DrawnWindowFixture {
protected:
    GmQuestScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbNpcDialogArtFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        std::vector<u32> ids;
        for (const auto& range : TEXT_RANGES)
            for (u32 id = range[0]; id <= range[1]; ++id)
                ids.push_back(id);
        for (u32 id : ids)
            if (const char16_t* text = CbStringFileText(nullptr, 0, id))
                CtlTest::CachedText(text, id);
        // The content has no names of maps yet: the map's name as ours.
        CtlTest::CachedText(u"Stonefield", ConstMissionGet(MAP)[MISSION_WORD_TEXT_A]);
        GmUiProcs p{};
        p.missionGetMapId = [] { return MAP; };
        p.avValidate = [](u32 agent) { return agent == 7; };
        p.charAgentGetName = [](u32) -> const char16_t* {
            static const std::u16string s_name = Lit(u"Warden Ilse");
            return s_name.c_str();
        };
        GmSetUiProcs(&p);
        GmQuestGroupStatesReset();
    }
    void StopModules() override {
        CharCliMapReset();
        GmSetUiProcs(nullptr);
        GmQuestGroupStatesReset();
    }
    GoldenImage::Rgb SettledFrame() { return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }
};

}  // namespace

TEST_F(GmQuestScreenshotGlTest, TheQuestLogAndTheNpcDialogueMatchTheirReference) {
    // Quests: the map's, and two of the category "Tomb"; the map's objectives; quest 3 made
    // active with a marker and its details come.
    Record(0x4f).Word(1).Word(0x10).Text(Lit(u"Fen"), 8).Text(Lit(u"Ford"), 8).Text(u"", 8).Word(MAP).Deliver();
    Record(0x4f).Word(2).Word(0).Text(Lit(u"Tomb"), 8).Text(Lit(u"Bone"), 8).Text(u"", 8).Word(MAP).Deliver();
    Record(0x4f).Word(3).Word(0).Text(Lit(u"Tomb"), 8).Text(Lit(u"Dust"), 8).Text(u"", 8).Word(MAP).Deliver();
    Record(0xba).Word(4).Word(1).Text(Lit(u"Hold the gate"), 128).Deliver();
    Record(0x52).Word(3).Word(0x41200000).Word(0x41A00000).Word(0).Word(MAP).Deliver();
    Record(0x4b).Word(3).Text(Lit(u"Bones rattle in the old crypt."), 128)
        .Text(Lit(u"{sc}Find the crypt{s}Light the braziers"), 128).Deliver();
    const FrameId log = FrameCreate(root, 0, 40, GmQuestLogProc, 0, u"Quest");
    FrameAddClass(log, UiCtlDlgProc, 0x59);
    FrameSetTitle(log, TextEncodeId(1116));
    FrameSetRect(log, {16, 100}, {420, 560});

    const std::u16string body = Lit(u"The road north is closed. What do you want?");
    const NpcInteractMsg msg{GM_NPC_SOURCE_AGENT, 7, body.c_str()};
    const FrameId npc = FrameCreate(root, 0x20, 43, GmNpcInteractProc, (uintptr_t)&msg, u"NPCInteract");
    FrameAddClass(npc, UiCtlDlgProc, 0x01);
    FrameSetRect(npc, {560, 200}, {320, 360});
    const struct {
        u32 type;
        const char16_t* text;
        u32 dialogId;
    } answers[] = {{0, u"Tell me more", 5}, {13, u"I can help", 6}, {15, u"Farewell", 128}, {12, u"Trade", 9}};
    for (const auto& a : answers) {
        const std::u16string text = Lit(a.text);
        FrameBroadcastWords(UI_MSG_SERVER_NOTICE_TEXT, {a.type, (uintptr_t)text.c_str(), a.dialogId, 0});
    }

    const GoldenImage::Rgb shot = SettledFrame();
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure = GoldenImage::CheckReference(
        shot, "Tests/Kx/Ui/Social/Quest/Gl/Golden/GmQuestWindows.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(npc);
    FrameDestroy(log);
}
