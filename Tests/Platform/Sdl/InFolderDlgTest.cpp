// The install-folder dialog on plain windows: selection, confirmation and refusal.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/Install/InFolderDlg.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsStr.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"
#include "Tests/Support/MessageBoxCapture.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WindowFixture.h"

namespace {

// The texts are looked up by position, so their order matters: entry 0 is the product name added
// to a selected folder, entry 2 the folder list's label and entry 4 the refusal checked below.
const char* const s_texts[IN_STRINGS] = {
    "Thornvale", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
    "Error: unable to create folder.", "OK", "Cancel", "", "", "", "", "", "Space %u %u", "Uninstall Successful",
};

class InFolderDlgTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The installer's state lives outside the fixture, so it is reset before the texts are set
        // and again in TearDown, to keep one test from affecting the next.
        InResetForTest();
        InInitialize(s_texts, nullptr);
        // Reports 2^40 bytes free for every path, so the outcome does not depend on the machine's
        // disk. The cast comes first because the shift would overflow an int.
        InSetFreeSpaceProc([](const char16_t*) { return (u64)1 << 40; });
    }
    void TearDown() override {
        InSetFreeSpaceProc(nullptr);
        InResetForTest();
        WindowFixture::TearDown();
    }
    CMessageBoxCapture capture;
    std::vector<CMessageBoxCapture::Box>& boxes = capture.boxes;
};

TEST_F(InFolderDlgTest, SelectConfirmAndRefuse) {
    TestSupport::TempDir dir;
    CInFolderDlg dlg(u"/start", "");
    ASSERT_TRUE(dlg.Open());
    EXPECT_STREQ(dlg.GetText(INDLG_LOCATION), "/start");
    // Control 1 is the OK button; the same number is sent as a command further down.
    EXPECT_STREQ(dlg.GetText(1), "OK");
    EXPECT_STREQ(dlg.GetText(INDLG_FOLDERS_LABEL), "&Folders");
    // A selected folder proposes itself with the product name.
    dlg.m_tree.AddRoot(dir.Path(), "temp");
    // The root just added is the last row.
    dlg.Select((i32)dlg.m_tree.Rows().size() - 1);
    EXPECT_EQ(std::string(dlg.GetText(INDLG_LOCATION)), dir.Path() + "/Thornvale");
    // An empty location is refused with the invalid-name message.
    dlg.SetText(INDLG_LOCATION, "");
    // Return confirms from the keyboard, the way a user would.
    SdlTestKey(OsWindowGetHandle(&dlg), SDL_SCANCODE_RETURN, true);
    Drain();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 matches only at the start, so the message may go on after this text.
    EXPECT_EQ(boxes[0].text.rfind("Invalid folder name", 0), 0u);
    // The refusal leaves the dialog open, which lets the same one be used for the accepted case.
    EXPECT_FALSE(dlg.m_ended);
    // A usable one ends the dialog with its full path.
    dlg.Select((i32)dlg.m_tree.Rows().size() - 1);
    dlg.OnCommand(1);
    EXPECT_TRUE(dlg.m_ended);
    char out[1024];
    // The chosen path is held in 16-bit characters and is converted for the comparison.
    OsStrToNarrow(out, dlg.m_chosen, sizeof(out));
    EXPECT_EQ(std::string(out), dir.Path() + "/Thornvale");
    struct stat st;
    // A failing stat means the folder does not exist: confirming accepts the path without leaving
    // the folder on disk.
    EXPECT_NE(stat((dir.Path() + "/Thornvale").c_str(), &st), 0);  // nothing left behind
}

TEST_F(InFolderDlgTest, CancelKeepsTheFolder) {
    CInFolderDlg dlg(u"/start", "");
    ASSERT_TRUE(dlg.Open());
    SdlTestKey(OsWindowGetHandle(&dlg), SDL_SCANCODE_ESCAPE, true);
    Drain();
    EXPECT_TRUE(dlg.m_ended);
    // Confirming sets m_ended as well, so the result is checked too.
    EXPECT_EQ(dlg.m_result, 0);
}

}  // namespace
