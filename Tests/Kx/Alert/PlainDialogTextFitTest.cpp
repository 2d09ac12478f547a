// Screenshots of the platform's own windows with the fonts on: the installer's folder dialog,
// the crash report and the message boxes they show, each with the embedded texts of every
// language those have (English where the plain windows' font lacks the language's letters).
// Every text is drawn once in its own box and once with that box opened (to the window's foot
// for wrapped texts, to the window's edges for captions) and the rest of the window taken
// away: what it inks must lie inside the box it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrDialogDlg.h"
#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/Install/InFolderDlg.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsCtl.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsMessageBoxDlg.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Tests/Support/TextFit.h"
#include "Tests/Support/WindowFixture.h"

namespace PlainDialogTextFitTests {

namespace {

using TestSupport::Ink;
using TestSupport::Inside;
using TestSupport::Show;

// Where two bitmaps of one window differ.
Ink Difference(const std::vector<u8>& a, const std::vector<u8>& b, u32 width) {
    Ink ink;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 3) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2])
            continue;
        const i32 x = (i32)(i / 3 % width), y = (i32)(i / 3 / width);
        if (!ink.any)
            ink.box = {x, y, x + 1, y + 1};
        ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x + 1),
                   std::max(ink.box.bottom, y + 1)};
        ink.any = true;
    }
    return ink;
}

SoftRect Soft(const OsRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// What the control's text inks with its box opened and every other control hidden.
Ink InkOf(COsDialog* dlg, OsCtl* c) {
    u32 w = 0, h = 0;
    OsWindowGetSize(dlg, &w, &h);
    std::vector<u32> flags;
    for (OsCtl* other : dlg->m_controls) {
        flags.push_back(other->flags);
        if (other != c)
            other->flags |= OSCTL_HIDDEN;
    }
    const OsRect keep = c->rect;
    if (c->kind == OSCTL_STATIC) {
        c->rect.bottom = (i32)h;
    } else if (c->kind == OSCTL_BUTTON) {
        const i32 centre = (keep.left + keep.right) / 2, half = std::min(centre, (i32)w - centre);
        c->rect.left = centre - half;
        c->rect.right = centre + half;
    } else {
        c->rect.right = (i32)w;
    }
    const std::string text = c->text.Ptr();
    OsWindowRepaint(dlg);
    const std::vector<u8> with = TestSupport::Bits(dlg);
    dlg->SetText(c->id, "");
    OsWindowRepaint(dlg);
    const std::vector<u8> without = TestSupport::Bits(dlg);
    dlg->SetText(c->id, text.c_str());
    c->rect = keep;
    for (u32 i = 0; i < dlg->m_controls.Count(); ++i)
        dlg->m_controls[i]->flags = flags[i];
    OsWindowRepaint(dlg);
    return Difference(with, without, w);
}

// Every shown static text, button and check box of the dialog inks inside its box.
void ExpectControlsFit(COsDialog* dlg, const std::string& name) {
    // A line of the dialog's font is 8 dialog units high, as the layouts count on.
    EXPECT_LE(OsWindowGetFontHeight(dlg, dlg->m_fontText), (u32)OsDluY(8)) << name;
    OsWindowRepaint(dlg);
    TestSupport::SaveScreenshot(dlg, name);
    u32 checked = 0;
    for (OsCtl* c : dlg->m_controls) {
        if ((c->flags & OSCTL_HIDDEN) || !c->text.Ptr() || !*c->text.Ptr() ||
            (c->kind != OSCTL_STATIC && c->kind != OSCTL_BUTTON && c->kind != OSCTL_CHECK))
            continue;
        const Ink ink = InkOf(dlg, c);
        ASSERT_TRUE(ink.any) << name << ": \"" << c->text.Ptr() << "\" drew nothing";
        EXPECT_TRUE(Inside(ink.box, Soft(c->rect)))
            << name << ": \"" << c->text.Ptr() << "\" draws in " << Show(ink.box) << ", past its box "
            << Show(Soft(c->rect));
        ++checked;
    }
    EXPECT_GT(checked, 0u) << name;
}

// The message box's text inks inside the space above its buttons, once the box has grown to it.
void ExpectMessageFits(const std::string& text, const std::string& name) {
    COsMessageBox box(text.c_str(), OS_MB_OKCANCEL);
    ASSERT_TRUE(box.Open("Thornvale"));
    TestSupport::SaveScreenshot(&box, name);
    const OsRect room = box.TextRect();
    u32 w = 0, h = 0;
    OsWindowGetSize(&box, &w, &h);
    box.m_uncut = true;
    OsWindowRepaint(&box);
    const std::vector<u8> with = TestSupport::Bits(&box);
    box.m_text = "";
    OsWindowRepaint(&box);
    const Ink ink = Difference(with, TestSupport::Bits(&box), w);
    OsWindowDestroyObject(&box);
    ASSERT_TRUE(ink.any) << name;
    EXPECT_TRUE(Inside(ink.box, Soft(room)))
        << name << ": \"" << text << "\" draws in " << Show(ink.box) << ", past its box " << Show(Soft(room));
    EXPECT_LE(h, COsMessageBox::MAX_HEIGHT) << name;
}

std::string Format(const char* format, u32 a, u32 b) {
    char out[1024];
    std::snprintf(out, sizeof(out), format, a, b);
    return out;
}

class PlainDialogTextFitTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        SdlTestSetFontsEnabled(true);
    }
    void TearDown() override {
        for (u32 i = 0; i < ERR_TEXT_SLOTS; ++i)
            ErrSetText(i, nullptr);
        InResetForTest();
        WindowFixture::TearDown();
    }
    // The texts the program gives the installer and the crash report at start-up.
    static void TakeTexts(const char* texts[IN_STRINGS]) {
        for (u32 i = 0; i < IN_STRINGS; ++i)
            texts[i] = ConstTxtEmbGet(TEXTEMB_INSTALL_FIRST + i);
        InResetForTest();
        InInitialize(texts, nullptr);
        for (u32 i = 0; i < ERR_TEXT_SLOTS; ++i)
            ErrSetText(i, ConstTxtEmbGet(TEXTEMB_CRASH_FIRST + i));
    }
};

}  // namespace

TEST_F(PlainDialogTextFitTest, FolderDialogCrashReportAndMessageBoxesInEveryLanguage) {
    for (const TestSupport::TextLocale& l : TestSupport::TEXT_LOCALES) {
        TestSupport::Locale language(l.locale);
        const std::string locale(l.locale, 5);
        const char* texts[IN_STRINGS];
        TakeTexts(texts);
        {
            CInFolderDlg dlg(u"/home/user/Thornvale", "");
            ASSERT_TRUE(dlg.Open());
            ExpectControlsFit(&dlg, "InFolderDlg." + locale);
        }
        {
            CErrCrashDlg dlg("Thornvale", "Assertion", "x.cpp", 7, ERR_REPORT_CHARS, "the report");
            ASSERT_TRUE(dlg.Open());
            ExpectControlsFit(&dlg, "CrashDlg." + locale);
        }
        // The boxes the two windows show: a folder refused with the system's longest-worded
        // reason, too little space (the largest numbers), the uninstaller's end, and the
        // report sent or not.
        const std::string refused = std::string(texts[5]) + " " + std::strerror(ENAMETOOLONG) + " (36)";
        const std::string messages[] = {
            refused,          Format(texts[13], IN_REQUIRED_MB, 0xFFFFFFFFu), texts[14], ErrDialogText(6),
            ErrDialogText(7),
        };
        for (size_t i = 0; i < std::size(messages); ++i)
            ExpectMessageFits(messages[i], "MessageBox" + std::to_string(i) + "." + locale);
    }
}

}  // namespace PlainDialogTextFitTests
