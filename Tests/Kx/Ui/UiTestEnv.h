// Shared by the interface shell's tests: the interface started on the real back end in an
// offscreen window, with configured adapters, refused validations counted at the one entry every
// command passes, scripted answers to the alerts, an event context on a test clock and the log.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Main/Main.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Platform/D3d9/D3d9.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WindowFixture.h"

namespace UiTest {

struct Env {
    D3d9AdapterConfig adapter;
    u32 refusals = 0;       // validations still to refuse, once the adapter's modes are asked
    bool armed = false;
    u32 refused = 0;        // validations refused
    bool answerYes = true;  // the answer to a question
    u32 alerts = 0;         // alerts answered
    void* lastAlert = nullptr;
    std::vector<std::string> alertTexts;  // the texts of each alert answered, one after the other
    bool quit = false;
    std::vector<std::string> log;
};

inline Env& E() {
    static Env env;
    return env;
}

inline IDirect3D9* CreateD3d() {
    D3d9Config config;
    config.adapters = {E().adapter};
    return D3d9Create(config);
}

// Refuses a batch that carries a device update while refusals remain.
inline u32 Entry(u32 deviceId, u32 bytes, const void* records) {
    {
        for (u32 at = 0; at + 8 <= bytes;) {
            u32 size = 0, type = 0;
            std::memcpy(&size, (const u8*)records + at, 4);
            std::memcpy(&type, (const u8*)records + at + 4, 4);
            if (type == DDI_CMD_ADAPTER_MODE)
                E().armed = true;
            if (type == DDI_CMD_UPDATE && E().armed && E().refusals) {
                --E().refusals;
                ++E().refused;
                return DDI_UPDATE_FAILED;
            }
            if (size < 8)
                break;
            at += size;
        }
    }
    return Dx9DdiEntry(deviceId, bytes, records);
}

// Answers each alert once: Return (Yes, OK) or closing it (No).
inline void AnswerAlerts(void*) {
    void* window = OsWindowGetLast();
    if (!window || window == E().lastAlert)
        return;
    E().lastAlert = window;
    ++E().alerts;
    if (const CAlertDlg* alert = AlertGetShown())
        for (u32 i = 0; i < alert->m_controls.Count(); ++i)
            if (const auto* text = dynamic_cast<const CAlertCtlText*>(alert->m_controls[i]))
                E().alertTexts.emplace_back(text->Text());
    if (E().answerYes) {
        SdlTestKey(window, SDL_SCANCODE_RETURN, true);
        SdlTestKey(window, SDL_SCANCODE_RETURN, false);
    } else {
        SdlTestClose(window);
    }
}

inline void LogSink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += (char)(*c < 0x80 ? *c : '?');
    E().log.push_back(narrow);
}

inline void OnQuit(const EvtHeader*, const void*) {
    E().quit = true;
}

// Work the test hands to the event context: the interface runs on the event thread.
inline std::vector<std::function<void()>> s_work;

inline void RunWork(const EvtHeader*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_work);
    for (auto& w : work)
        w();
}

inline void Create(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_QUIT, OnQuit, 0);
    EvtRegisterHandler(EVENT_UPDATE, RunWork, 0);
    TextConfigure(UiLanguageFetchFile, CONST_TEXT_STRINGS_PER_FILE);
}

inline D3DDISPLAYMODE Mode(u32 w, u32 h, u32 refresh) {
    D3DDISPLAYMODE m{};
    m.Width = w;
    m.Height = h;
    m.RefreshRate = refresh;
    m.Format = D3DFMT_X8R8G8B8;
    return m;
}

// Content in the default archive, with downloads off: the files the test puts are all there
// is. The default archive is set outside the thread's property context.
class LocalContent {
public:
    explicit LocalContent(const std::map<u32, std::string>& files) {
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        m_archive = std::make_unique<TestSupport::TestArchive>();
        PropContextSet(context);
        for (const auto& [id, bytes] : files)
            m_archive->Put(id, bytes);
        DnSetEnabled(false);
    }
    ~LocalContent() {
        DnSetEnabled(true);
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        m_archive.reset();
        PropContextSet(context);
    }
    bool Ok() const { return m_archive->Ok(); }

private:
    std::unique_ptr<TestSupport::TestArchive> m_archive;
};

class Fixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        E() = Env{};
        E().adapter.vendorId = 0x10DE;
        E().adapter.deviceId = 0x0040;
        E().adapter.modes = {Mode(640, 480, 60), Mode(800, 600, 60), Mode(1024, 768, 60), Mode(1920, 1080, 60),
                             Mode(1920, 1080, 144)};
        Dx9BindSetCreate(CreateD3d);
        m_previous = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Entry);
        GrDeviceResetInterfaceChoice();
        LogSinkAdd(LogSink);
        SdlTestSetWaitHook(AnswerAlerts, nullptr);
        LoadPrefs(u"-windowed");
        m_now = TimeGetMsSystem();
        NewContext();
    }
    void TearDown() override {
        if (EvtContextCount())
            InTick([] { UiStop(); });
        else
            UiStop();
        EvtQuit();
        EvtTest::RunUntilGone(&m_now, 16, 100);
        s_work.clear();
        LogSinkRemove(LogSink);
        GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, m_previous);
        GrDeviceResetInterfaceChoice();
        Dx9BindSetCreate(nullptr);
        PrefUnload();
        UiSetModuleProcs(nullptr);
        // The graphics core's tables a test wired as the program does go with it: the real
        // render queue left in place would hold the models of later tests in this process.
        FrameSetFontProcs(nullptr);
        GrSetModuleProcs(nullptr);
        GrMaterialSetSlots(nullptr);
        GrTextureSetImageProcs(nullptr);
        WindowFixture::TearDown();
    }
    // Options, then the preferences loaded afresh.
    static void LoadPrefs(const std::u16string& options) {
        PrefUnload();
        ParamParseText((options + u" -prefresetlocal").c_str());
        PrefLoad();
        // Windowed only by the option.
        PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    }
    // Runs the event context for one tick (posted events are delivered).
    void Tick() {
        m_now += 100;
        EvtThreadRun(m_now, 1);
    }
    // Runs the work on the event thread, in the next tick.
    void InTick(std::function<void()> fn) {
        s_work.push_back(std::move(fn));
        for (u32 i = 0; i < 50 && !s_work.empty() && EvtContextCount(); ++i)
            Tick();
        EXPECT_TRUE(s_work.empty()) << "the event context did not run the work";
    }
    // Stops the interface; closing the device's window ends the event context, as it ends the
    // program, so a new one takes its place.
    void Stop() {
        InTick([] { UiStop(); });
        NewContext();
    }
    // A new event context after the last one quit.
    // A window closed at the end of the last one may leave a quit message that ends the first
    // new one.
    void NewContext() {
        for (u32 attempt = 0; attempt < 3; ++attempt) {
            EvtTest::RunUntilGone(&m_now, 16, 100);
            E().quit = false;
            EvtContextCreate(Create, 0, nullptr, nullptr);
            EvtThreadRun(m_now, 1);
            Tick();
            if (EvtContextCount())
                break;
        }
        E().quit = false;
    }
    static CMainSession Record() {
        CMainSession r{};
        r.volMaster = r.volMusic = r.volBackground = r.volEffect = r.volDialog = r.volUi = 50;
        return r;
    }
    static bool Start(bool safeMode = false) {
        CMainSession r = Record();
        r.safeDisplayMode = safeMode;
        return UiStart(nullptr, &r);
    }
    static bool Logged(const std::string& text) {
        for (const std::string& line : E().log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The lines that contain text, in order.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& line : E().log)
            if (line.find(text) != std::string::npos)
                out.push_back(line.substr(line.find(text)));
        return out;
    }
    EvtTest::Fixture m_evt;
    GrDdiEntryProc m_previous = nullptr;
    u32 m_now = 0;
};

}  // namespace UiTest
