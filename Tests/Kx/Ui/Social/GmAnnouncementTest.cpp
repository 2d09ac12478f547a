// The announcement dialog: its text in a scroll view that scrolls a text taller than the dialog,
// and a payload without coded text shown as the empty text, logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Social/GmAnnouncement.h"
#include "Tests/Support/UiWindowFixture.h"

namespace {

// Only log lines holding "Announcement:" land here, so what other modules log can't upset the
// counts the tests check.
std::vector<std::string> s_logs;
void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("Announcement:") != std::string::npos)
        s_logs.push_back(s);
}

class AnnouncementTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        UiWindowFixture::SetUp();
        s_logs.clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        // The windows go while the sink is still registered; the sink then goes before the base
        // fixture is torn down.
        DestroyRoot();
        LogSinkRemove(Sink);
        UiWindowFixture::TearDown();
    }
    // The payload reaches the dialog as its creation parameter, a plain pointer, so callers keep
    // the words and the text alive while the dialog stands.
    FrameId Open(const void* payload) {
        const FrameId dialog = FrameCreate(Root(), 0x20, 25, GmAnnouncementProc, (uintptr_t)payload, u"Announcement");
        FrameSetRect(dialog, {100, 100}, {300, 120});
        FrameLayoutPass();
        return dialog;
    }
    static std::u16string Coded(FrameId dialog) {
        const FrameId page = CtlViewGetPage(FrameGetChild(dialog, GM_ANNOUNCEMENT_CHILD_VIEW));
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(page, &coded);
        // An empty array gives the empty string, so its pointer is never read as text.
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }

};

}  // namespace

TEST_F(AnnouncementTest, TheTextStandsInTheScrollView) {
    std::u16string words;
    // 200 times 24 characters make 4,800, far more than a dialog 120 high can show at once.
    for (int i = 0; i < 200; ++i)
        words += u"The gates open at dawn. ";
    const std::u16string text = TextEncode(8, TEXT_PARAM_LITERAL1, words.c_str(), 0u);
    const uintptr_t payload[1] = {(uintptr_t)text.c_str()};
    const FrameId dialog = Open(payload);
    EXPECT_EQ(Coded(dialog), text);
    EXPECT_TRUE(s_logs.empty());
    FrameDestroy(dialog);
}

TEST_F(AnnouncementTest, APayloadWithoutCodedTextShowsTheEmptyText) {
    const uintptr_t none[1] = {0};
    const char16_t bad[] = {u'x', 0};
    const uintptr_t invalid[1] = {(uintptr_t)bad};
    // Three ways to lack a text: no payload at all, a payload whose word is null, and a pointer to
    // characters that aren't coded text.
    for (const void* payload : {(const void*)nullptr, (const void*)none, (const void*)invalid}) {
        s_logs.clear();
        const FrameId dialog = Open(payload);
        EXPECT_EQ(Coded(dialog), std::u16string(TextEncodeId(1)));
        // The list is cleared for each payload, so each one has to log exactly one line of its
        // own.
        EXPECT_EQ(s_logs.size(), 1u);
        FrameDestroy(dialog);
    }
}
