// SDL2's input method through the input-method layer: text-editing events injected into SDL's
// queue come out of the window's input as composition records, text typed during a composition
// as its commit, and as characters while input-method input is off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsInputIme.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"

namespace {

struct Input {
    int type;
    int code;
    // A copy of the record's bytes, empty for events that carry no data.
    std::vector<u8> block;
};

class CImeWindow : public COsWindow {
public:
    // Takes over the event's data: `data` is an address held as an integer, and the block behind
    // it is copied and then freed here. Drain also passes queued events through this method, so
    // both routes release their blocks.
    void OnInput(const OsInputEvent& e) override {
        Input in{e.type, e.code, {}};
        if (e.data) {
            const u8* p = reinterpret_cast<const u8*>(e.data);
            // The length is worked out from the type and the record itself, so it has to be read
            // before the block is freed.
            in.block.assign(p, p + ImeRecordBytes(e.type, p));
            MemFree(reinterpret_cast<void*>(e.data));
        }
        inputs.push_back(in);
    }
    std::vector<Input> inputs;
};

// Reads the i-th 32-bit word of a record. Nothing checks the length, so the tests check the record
// count before they call it. memcpy avoids any demand on the alignment of the bytes.
u32 Word(const Input& in, u32 i) {
    u32 w;
    std::memcpy(&w, in.block.data() + 4 * i, 4);
    return w;
}

// Word 6 gives the text's size in bytes and the text starts at byte 36, after nine words. The copy
// is cut at the first null: 6 bytes make 3 units, and if the third is null, 2 remain. Without a
// null the whole text is returned.
std::u16string TextOf(const Input& in) {
    const u32 bytes = Word(in, 6);
    std::u16string s(bytes / 2, u'\0');
    std::memcpy(s.data(), in.block.data() + 36, bytes);
    return s.substr(0, s.find(u'\0'));
}

class SdlImeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SdlInstall());
        OsInputResetForTest();
        // The hook and the engine are in place before the window exists, and the window before the
        // attach, which needs its handle.
        hooks.handleAppMessage = ImeTranslateTsfMessage;
        OsInputSetImeHooks(&hooks);
        ImeSetEngine(SdlImeEngine());
        ASSERT_TRUE(OsWindowCreate(&w, "ime", 200, 100, true));
        hwnd = OsWindowGetHandle(&w);
        ImeAttachWindow(hwnd);
        ImeEnable(hwnd);
    }
    void TearDown() override {
        // Pumping first lets OnInput free the blocks of events still waiting. The input method is
        // then shut down while its window is alive, and the engine and hooks are withdrawn after
        // that.
        Drain();
        ImeShutdown(hwnd);
        OsWindowDestroyObject(&w);
        ImeSetEngine(nullptr);
        OsInputSetImeHooks(nullptr);
        SdlUninstall();
        OsInputResetForTest();
    }
    // The window's messages (characters reach the window) and then the input method's records,
    // which the input layer queues for the event thread.
    std::vector<Input> Drain() {
        // A fixed number of pumps that do not wait, so an empty queue cannot hang the test.
        for (int i = 0; i < 64; ++i)
            OsWindowPump(false);
        OsInputEvent e;
        // Queued records are fed to the window by hand and so land behind the characters the pump
        // delivered, whatever their order in time.
        while (OsInputGetQueued(&e))
            w.OnInput(e);
        std::vector<Input> out;
        for (const Input& in : w.inputs) {
            // Keeps characters and types 4 to 12, the range that holds the input method's records,
            // and drops the rest, such as focus changes.
            if (in.type == OSINPUT_CHAR || (in.type >= 4 && in.type <= 12))
                out.push_back(in);
        }
        // Each call thus returns only what arrived since the one before.
        w.inputs.clear();
        return out;
    }
    // A member, so that it lives as long as the hooks are installed.
    OsImeHooks hooks{};
    CImeWindow w;
    void* hwnd = nullptr;
};

TEST_F(SdlImeTest, CompositionsCommitsAndCharacters) {
    SdlTestEditing(hwnd, "\xe3\x81\x8b\xe3\x81\xaa", 1, 1);  // two kana, the second selected
    std::vector<Input> got = Drain();
    // The first composition is preceded by a status record with the language; the later steps,
    // still in kana or kanji, bring a single record each.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, IME_RECORD_STATUS);
    EXPECT_EQ(got[0].code, (int)IME_LANG_JAPANESE) << "kana in the composition";
    ASSERT_EQ(got[1].type, IME_RECORD_COMPOSITION);
    EXPECT_EQ(TextOf(got[1]), u"\u304B\u306A");
    EXPECT_EQ(Word(got[1], 2), 1u) << "cursor";
    EXPECT_EQ(Word(got[1], 3), 1u) << "composing";
    EXPECT_EQ(Word(got[1], 5), 2u) << "clauses {before, 0}, {selection, 1}";

    SdlTestText(hwnd, "\xe4\xbb\xae");
    got = Drain();
    ASSERT_EQ(got.size(), 1u) << "the commit is the composition's result, not characters";
    EXPECT_EQ(got[0].type, IME_RECORD_COMPOSITION);
    EXPECT_EQ(TextOf(got[0]), u"\u4EEE");
    // Word 3 was 1 during the composition; 0 marks this text as final.
    EXPECT_EQ(Word(got[0], 3), 0u);
    EXPECT_EQ(Word(got[0], 0), 1u);
    EXPECT_EQ(Word(got[0], 1), 1u) << "start = end after the text";

    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "\xe3\x81\x82";
    // A plain SDL editing event holds only 32 bytes, and 100 kana of 3 bytes need 300, so this
    // takes the extended event.
    SdlTestEditingExt(hwnd, hundred.c_str(), 100, 0);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    // 1 committed character + 100 composed ones = 101.
    EXPECT_EQ(TextOf(got[0]).size(), 101u) << "the earlier commit and a 100-character composition, whole";

    i32 rect[4];
    // The return value counts how often the rectangle was set, so `before + 1` proves that
    // ImeSetRect reached SDL exactly once, with its four numbers unchanged.
    const u32 before = SdlTestImeRect(rect);
    ImeSetRect(10, 20, 11, 40);
    EXPECT_EQ(SdlTestImeRect(rect), before + 1);
    EXPECT_EQ(std::vector<i32>(rect, rect + 4), (std::vector<i32>{10, 20, 11, 40}));

    ImeDisable(hwnd);
    SdlTestEditing(hwnd, "x", 0, 0);
    SdlTestText(hwnd, "y");
    got = Drain();
    ASSERT_EQ(got.size(), 1u) << "disabled: editing dropped, typing arrives as characters";
    EXPECT_EQ(got[0].type, OSINPUT_CHAR);
    EXPECT_EQ(got[0].code, 'y');
}

}  // namespace
