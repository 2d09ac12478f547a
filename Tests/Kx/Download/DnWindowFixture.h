// Download-layer windows under the offscreen driver: a temporary program folder, the layer's
// sleeps handed to the test (which looks at the window shown and answers it), and the log.
#pragma once

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/Alert/DnDlg.h"
#include "Kx/Download/DnArchive.h"
#include "Kx/Download/DnHost.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"
#include "Tests/Support/WindowFixture.h"

class DnWindowFixture : public WindowFixture {
protected:
    using SleepHook = std::function<void(u32 ms)>;

    void SetUp() override {
        WindowFixture::SetUp();
        SdlTestSetFontsEnabled(false);
        Self() = this;
        m_program = m_dir.File("Kx");
        DnSetProgramPath(TestSupport::Wide(m_program).c_str());
        DnSetSleepProc([](u32 ms) { Self()->OnSleep(ms); });
        Log().clear();
        LogSinkAdd(LogSink);
    }
    void TearDown() override {
        LogSinkRemove(LogSink);
        DnSetSleepProc(nullptr);
        DnSetInstallProcs(nullptr);
        DnSetFileProcs(nullptr);
        DnSetProgramPath(nullptr);
        Self() = nullptr;
        WindowFixture::TearDown();
    }

    static DnWindowFixture*& Self() {
        static DnWindowFixture* s_self = nullptr;
        return s_self;
    }
    static std::vector<std::string>& Log() {
        static std::vector<std::string> s_log;
        return s_log;
    }
    static void LogSink(u32, const char16_t* text) {
        std::string narrow;
        for (const char16_t* p = text; *p; ++p)
            narrow += *p < 128 ? (char)*p : '?';
        Log().push_back(narrow);
    }
    static u32 CountLogged(const std::string& part) {
        u32 n = 0;
        for (const std::string& line : Log())
            n += line.find(part) != std::string::npos;
        return n;
    }
    static bool Logged(const std::string& part) {
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // An ASCII path into a caller's buffer of chars units, as the installer's getters give it.
    static void CopyPath(const std::string& s, u32 chars, char16_t* out) {
        for (u32 i = 0; i < chars; ++i)
            if (!(out[i] = i < s.size() ? (char16_t)s[i] : 0))
                break;
    }

    void OnSleep(u32 ms) {
        m_sleeps.push_back(ms);
        Advance(ms);
        if (m_hook)
            m_hook(ms);
    }
    // True when the window is on the screen and not already answered (a press is under way
    // until the loop has taken both halves of it).
    static bool Ready(CAlertDlg* window) {
        if (!window || !OsWindowExists(window))
            return false;
        for (CAlertCtl* c : window->m_controls)
            if (c->m_flags & CTL_FLAG_PRESSED)
                return false;
        return true;
    }
    // Paths as the layer composes them ('\\' separators) in the system's form.
    static std::u16string SystemPath(std::u16string path) {
        for (char16_t& c : path)
            if (c == u'\\')
                c = u'/';
        return path;
    }
    // What the error window showed (texts and digest); each one shown is answered with Enter.
    struct ErrorSeen {
        std::vector<std::string> texts;
        std::string digest;
    };
    void AnswerErrorWindows(ErrorSeen* seen) {
        m_hook = [seen](u32 ms) {
            CAlertDlg* window = DnArchiveCurrentWindow();
            if (ms != 10 || !Ready(window))
                return;
            seen->texts = Texts(window);
            seen->digest = Digest(window, "DnError", "-");
            PressEnter(window);
        };
    }
    // Presses Enter in the window (handled at its next pump).
    static void PressEnter(COsWindow* window) {
        void* hwnd = OsWindowGetHandle(window);
        SdlTestKey(hwnd, SDL_SCANCODE_RETURN, true);
        SdlTestKey(hwnd, SDL_SCANCODE_RETURN, false);
    }
    // The texts of a dialog's text controls, in order.
    static std::vector<std::string> Texts(CAlertDlg* dlg) {
        std::vector<std::string> texts;
        for (CAlertCtl* c : dlg->m_controls)
            if (dynamic_cast<CAlertCtlText*>(c))
                texts.push_back(c->Text());
        return texts;
    }
    // An archive at path holding the files (id -> content).
    static void MakeArchive(const std::string& path, const std::map<u32, std::string>& files) {
        HArchive a = ArchiveOpen(TestSupport::Wide(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(a);
        for (const auto& [id, content] : files) {
            HFile f = FileOpenFromArchive(a, id, 0, FILE_OPEN_WRITE);
            FileWrite(f, content.data(), (u32)content.size());
            HandleClose(f);
        }
        TestSupport::WaitIdle((FileMgrArchive*)FileGetSource(a));
        HandleClose(a);
    }
    // Marks the archive at path as having had a stream fail its checksum: its next open
    // verifies (repairs) everything.
    static void MarkDamaged(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fseek(f, 28, SEEK_SET);
        const int flags = std::fgetc(f);
        std::fseek(f, 28, SEEK_SET);
        std::fputc(flags | 2, f);
        std::fclose(f);
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A profile file (UTF-16 with its byte-order mark) of ASCII text.
    static void WriteProfile(const std::string& path, const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
        WriteFile(path, bytes);
    }

    TestSupport::TempDir m_dir;
    std::string m_program;
    std::vector<u32> m_sleeps;
    SleepHook m_hook;
};
