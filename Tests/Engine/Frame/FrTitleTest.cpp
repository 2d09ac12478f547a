// Window titles and hotkey texts are coded strings decoded in the interface's language: a title
// set again while the decode of the first is still waiting ends as the later one, and a
// language change decodes the titles again but leaves the hotkey texts as they were. A frame's
// own decode requests: a key asked for again replaces the waiting request, and a frame that
// goes takes its requests with it, so that a frame given its id later hears nothing of them.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TextFiles.h"

namespace FrTitleTests {

using namespace FrameTest;

namespace {

constexpr u32 ENGLISH = 0, GERMAN = 3;
// TITLE_LATE lies in the second string file of a language, the others in the first.
constexpr TextId TITLE_A = 5, TITLE_B = 6, HOTKEY = 7, TITLE_LATE = CONST_TEXT_STRINGS_PER_FILE + 5;

// Our own strings: the id and the language in each.
const char16_t* Words(void*, u32 language, u32 id) {
    static const std::map<std::pair<u32, u32>, const char16_t*> words = {
        {{ENGLISH, TITLE_A}, u"Bag"},     {{GERMAN, TITLE_A}, u"Tasche"}, {{ENGLISH, TITLE_B}, u"Map"},
        {{GERMAN, TITLE_B}, u"Karte"},    {{ENGLISH, HOTKEY}, u"Ctrl"},   {{GERMAN, HOTKEY}, u"Strg"},
        {{ENGLISH, TITLE_LATE}, u"Late"}, {{GERMAN, TITLE_LATE}, u"Spät"},
    };
    auto it = words.find({language, id});
    return it == words.end() ? nullptr : it->second;
}

class FrTitleTest : public FrameFixture {
protected:
    FrTitleTest()
        : m_download([this](u32 fileId) { TestSupport::WriteTextFile(m_archive->Handle(), fileId, Words); }) {}
    void SetUp() override {
        // The archive becomes the default one, which only the default context may set; the
        // texts start empty in a context of their own.
        m_archive = std::make_unique<TestSupport::TestArchive>();
        ASSERT_TRUE(m_archive->Ok());
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TestSupport::ConfigureTextFiles();
        TextSetLanguage(ENGLISH);
        FrameFixture::SetUp();
        window = Child(root);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        m_archive.reset();
    }
    // Completes the downloads and updates the texts until nothing is left to ask for.
    void Pump() {
        for (int i = 0; i < 100; ++i) {
            m_download.Complete();
            m_archive->WaitIdle();
            TextUpdate(128);
            usleep(200);
        }
    }
    // Keeps the decoded texts a frame receives, by key.
    void Listen(FrameId f) {
        E().handlers[f] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_TEXT_DECODED) {
                const auto* d = reinterpret_cast<const FrameTextDecoded*>(w);
                decoded.emplace_back(hdr.frameId, d->key, d->text);
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    using Decoded = std::tuple<FrameId, u32, std::u16string>;
    std::vector<Decoded> Received() {
        std::vector<Decoded> out = decoded;
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<Decoded> decoded;
    std::u16string Title() { return FrameGetTitle(window); }
    std::u16string Hotkey() { return FrameGetHotkeyText(window); }

    PropContext* m_context = nullptr;
    std::unique_ptr<TestSupport::TestArchive> m_archive;
    TestSupport::FakeDownload m_download;
    FrameId window = 0;
};

}  // namespace

TEST_F(FrTitleTest, ATitleSetTwiceKeepsTheSecond) {
    // Both decodes wait for the same file.
    FrameSetTitle(window, TextEncodeId(TITLE_A));
    FrameSetTitle(window, TextEncodeId(TITLE_B));
    Pump();
    EXPECT_EQ(Title(), u"Map");
    // The first waits for a file not loaded yet, the second is decoded at once from the loaded
    // one: the first one's late answer must not replace it.
    FrameSetTitle(window, TextEncodeId(TITLE_LATE));
    FrameSetTitle(window, TextEncodeId(TITLE_A));
    Pump();
    EXPECT_EQ(Title(), u"Bag");
    // Set again once decoded: the new one replaces it.
    FrameSetTitle(window, TextEncodeId(TITLE_LATE));
    Pump();
    EXPECT_EQ(Title(), u"Late");
}

TEST_F(FrTitleTest, ALanguageChangeDecodesTitlesNotHotkeyTexts) {
    FrameSetTitle(window, TextEncodeId(TITLE_A));
    FrameSetHotkey(window, TextEncodeId(HOTKEY));
    const FrameId other = Child(root);
    FrameSetTitle(other, TextEncodeId(TITLE_LATE));
    Pump();
    ASSERT_EQ(Title(), u"Bag");
    ASSERT_EQ(Hotkey(), u"Ctrl");
    ASSERT_EQ(std::u16string(FrameGetTitle(other)), u"Late");
    TextSetLanguage(GERMAN);
    FrameSetLanguage(GERMAN, 0x01);  // fonts kept
    Pump();
    EXPECT_EQ(Title(), u"Tasche");
    EXPECT_EQ(std::u16string(FrameGetTitle(other)), u"Spät");
    EXPECT_EQ(Hotkey(), u"Ctrl");
}

TEST_F(FrTitleTest, AKeyAskedForAgainReplacesTheWaitingRequest) {
    Listen(window);
    // Key 1 first asks for a text of a file not loaded yet, then for another: only the second
    // answers; key 2 is a request of its own.
    FrameDecodeText(window, TextEncodeId(TITLE_LATE), 1);
    FrameDecodeText(window, TextEncodeId(TITLE_A), 1);
    FrameDecodeText(window, TextEncodeId(TITLE_B), 2);
    EXPECT_EQ(FrameTextPendingCount(), 2u);
    Pump();
    EXPECT_EQ(Received(), (std::vector<Decoded>{{window, 1, u"Bag"}, {window, 2, u"Map"}}));
    EXPECT_EQ(FrameTextPendingCount(), 0u);
}

TEST_F(FrTitleTest, AFrameThatGoesTakesItsRequestsWithIt) {
    Listen(window);
    FrameId other = Child(root);
    Listen(other);
    FrameDecodeText(other, TextEncodeId(TITLE_LATE), 1);
    FrameDecodeText(other, TextEncodeId(TITLE_A), 2);
    FrameDecodeText(window, TextEncodeId(TITLE_LATE), 1);
    FrameDestroy(other);
    EXPECT_EQ(FrameTextPendingCount(), 1u);
    // The next frame may be given the same id: nothing meant for the one that went reaches it.
    FrameRecycleIds();
    FrameId next = Child(root);
    Listen(next);
    Pump();
    EXPECT_EQ(Received(), (std::vector<Decoded>{{window, 1, u"Late"}}));
    EXPECT_EQ(FrameTextPendingCount(), 0u);
}

}  // namespace FrTitleTests
