// A scripted game in the game view, drawn by the real back end in an offscreen window of
// 1,024 x 768 on Mesa over the road's builder map: 600 frames of the frame system's own passes
// (update, render, layout, drawing) with the player's keys (every key action from 128 to 306,
// some reversed, the held ones released, and a game master's developer keys), the mouse
// through the frame system's input (clicks on agents and on the ground, double clicks, the
// other buttons' mouse look, moves and the wheel) and the client modules' UI messages (shakes,
// errors, speech, floating texts, hints, trades, selections, salvage) between them. Nothing may
// assert and nothing may leak (the sanitizers' report ends the test program otherwise); the
// world is drawn every frame. The last frame, the map with the box of the view's question about
// a dropped item over it (its lines empty: no game text files are installed here), is kept as
// a PNG file in the test's folder of the build tree.
//
// The start menu over the same map: its bar at the bottom left, its popup open with the pointer
// over an entry, and a placed icon, with the game's texts, fonts and the menu's art; checked
// against its reference picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstFont.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmRoadGround.h"
#include "Tests/Support/GmViewFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TextFiles.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartMenuArt.h"

namespace GmViewScriptGlTests {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 FRAMES = 600, FRAME_MS = 16;
constexpr u32 MAP_FILE = 0x58001;
constexpr u32 FOE = 7, ALLY = 8, TRADER = 9, ITEM = 40, STACK = 41, KIT = 60;

// The fake world of the view's tests standing on the road's ground, whose world the program's
// own drawer draws from the camera's view over the loaded map.
class RoadWorld : public TestSupport::GmFakeWorld {
public:
    void DrawWorld(f32 seconds, const f32 eye[3], const f32 target[3], f32 fov) override {
        ++drawnFrames;
        GmWorldLive()->DrawWorld(seconds, eye, target, fov);
    }
    u32 drawnFrames = 0;
};

// Reads the frame back when asked, after the interface drew and before the frame ends.
struct ReadBack {
    static i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == FRAME_MSG_RENDER_DONE && s_wanted) {
            s_pixels.assign(WIDTH * HEIGHT, 0);
            const u32 size[2] = {WIDTH, HEIGHT};
            GrDeviceReadFrame(s_device, 0, size, s_pixels.data());
            s_wanted = false;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    static inline HGrDevice s_device = nullptr;
    static inline bool s_wanted = false;
    static inline std::vector<u32> s_pixels;
};

class GmViewScriptGlTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        // The device comes up in a context of its own, which sets its clock; the view's
        // fixture then makes the test's context current with the clock it counts from.
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GmViewFixture::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.Put(MAP_FILE, CbMapBuild({.seed = CB_ROAD_MAP_SEED, .fileId = MAP_FILE}).bytes);
        ASSERT_TRUE(MapLoad(TestSupport::TestArchive::Path(MAP_FILE).c_str()));
        FramePassSetDevice(m_device);
        FrameOnWindowSize(WIDTH, HEIGHT);
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        ReadBack::s_device = m_device;
        m_readBack = FrameCreate(Root(), 0, 9, ReadBack::Proc, 0, nullptr);
        FrameRegisterBroadcast(m_readBack, FRAME_MSG_RENDER_DONE);
    }
    void TearDown() override {
        DestroyRoot();
        MapDestroy();
        m_archive.WaitIdle();
        GmViewFixture::TearDown();
        FrameFlushArtCache();
        FramePassSetDevice(nullptr);
        m_gl.Stop();
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }

    // The road's world: the character at the outpost's spawn on the ground, a foe, an ally and
    // another player's character about it, two items and a salvage kit.
    void MakeWorld() {
        TestSupport::GmRoadGroundInstall(m_world);
        const CbRoadMap& road = CB_ROAD_MAPS[0];
        auto place = [&](u32 id, f32 dx, f32 dy) -> TestSupport::GmFakeAgent& {
            const f32 x = road.x + dx, y = road.y + dy;
            TestSupport::GmFakeAgent& a = m_world.Place(id, x, y, m_world.HeightAt(x, y));
            a.queryMask = 0xFFFFFFFF;
            return a;
        };
        place(PLAYER_AGENT, 0, 0);
        place(FOE, 300, 200).category = 3;
        place(ALLY, -200, 150).category = 1;
        place(TRADER, 100, -250).player = 200;
        m_world.playerAgents[100] = PLAYER_AGENT;
        m_world.playerAgents[200] = TRADER;
        m_world.controlled = m_world.focus = PLAYER_AGENT;
        m_world.armed = true;
        m_world.gameMaster = true;
        m_world.scoreEntry = true;
        m_world.party = {{true, 100}, {false, ALLY}};
        m_world.items[ITEM] = {1, 0x400000, 0};
        m_world.items[STACK] = {5, 0, 0};
        m_world.items[KIT] = {1, 0, 0};
        m_world.names[TRADER] = TextEncodeId(7);
    }

    // A mouse event through the frame system's input, at a point of the 1,024 x 768 window
    // (y down from the top, as the window system gives it).
    static void MouseEvent(u32 id, u32 button, f32 x, f32 y, u32 held, u32 doubleClick = 0) {
        EvtMouse m{button, doubleClick, x / WIDTH, y / HEIGHT, held, 0};
        EvtHeader h{0, id, sizeof(m), nullptr, nullptr};
        FrameMouseOnEvent(&h, &m);
    }

    // What the script does in frame n: a key action every other frame (pressed, released on the
    // next), the mouse and the UI messages at their frames.
    void Script(u32 n) {
        // Keys 128..306 over the first 358 frames, then a game master's developer keys.
        if (n < 2 * (307 - 128)) {
            const u32 code = 128 + n / 2;
            const u32 modifiers = code % 3 == 0 ? 0x4 : 0;
            if (code == 140 || code == 194 || code == 133)
                ;  // the full-screen map and the observers' question come later, on their own
            else if (n % 2 == 0)
                KeyDown(code, modifiers);
            else
                KeyUp(code, modifiers);
        }
        const u32 devKeys[] = {41, 68, 90, 65, 76, 84, 69, 76};
        if (n >= 400 && n < 400 + 2 * std::size(devKeys)) {
            const u32 key = devKeys[(n - 400) / 2];
            n % 2 == 0 ? KeyDown(key, 6) : KeyUp(key, 6);
        }
        if (n == 430)
            Press(140);  // the world map opens over 0.3 s
        if (n == 470)
            Press(140);
        if (n == 500)
            Press(133);

        // The mouse through the frame system: clicks on the ground and on what is under the
        // pointer, a double click, a right-button look, moves and the wheel.
        const f32 x = 300 + (f32)(n % 400), y = 200 + (f32)(n % 300);
        if (n % 7 == 0)
            MouseEvent(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, x, y, 0);
        if (n % 37 == 3) {
            m_world.underPointer = (n / 37) % 3 == 0 ? 0 : (n / 37) % 3 == 1 ? FOE : ALLY;
            MouseEvent(EVENT_MOUSE_DOWN, 0, x, y, 0x1);
            MouseEvent(EVENT_MOUSE_UP, 0, x, y, 0);
        }
        if (n % 53 == 5) {
            MouseEvent(EVENT_MOUSE_DOWN, 0, x, y, 0x1);
            MouseEvent(EVENT_MOUSE_UP, 0, x, y, 0);
            MouseEvent(EVENT_MOUSE_DOWN, 0, x, y, 0x1, 1);  // the second press of a double click
            MouseEvent(EVENT_MOUSE_UP, 0, x, y, 0);
        }
        if (n % 61 == 10)
            MouseEvent(EVENT_MOUSE_DOWN, 2, x, y, 0x4);
        if (n % 61 == 20)
            MouseEvent(EVENT_MOUSE_UP, 2, x, y, 0);
        if (n % 41 == 30) {
            EvtMouse wheel{(u32)(n % 2 ? 120 : -120), 0, x / WIDTH, y / HEIGHT, 0, 0};
            EvtHeader h{0, EVENT_MOUSE_WHEEL, sizeof(wheel), nullptr, nullptr};
            FrameMouseOnEvent(&h, &wheel);
        }

        // The client modules' UI messages.
        static const std::u16string error(TextEncodeId(1002)), said(TextEncodeId(5)), hint(TextEncodeId(2243));
        const f32 one = 1, half = 0.5f;
        uintptr_t oneBits = 0, halfBits = 0;
        memcpy(&oneBits, &one, 4);
        memcpy(&halfBits, &half, 4);
        switch (n % 50) {
            case 1: Broadcast(UI_MSG_CAMERA_SHAKE, {oneBits, halfBits, FOE}); break;
            case 4: Broadcast(UI_MSG_CHAT_TEXT, {7, (uintptr_t)error.c_str()}); break;
            case 8: Broadcast(UI_MSG_AGENT_TEXT, {FOE, (uintptr_t)said.c_str(), 2000, 0}); break;
            case 12: Broadcast(UI_MSG_AGENT_FLOAT_TEXT, {ALLY, 0, (uintptr_t)said.c_str(), 0}); break;
            case 14: Broadcast(UI_MSG_AGENT_FLOAT_NUMBER, {FOE, 25, 0, 0}); break;
            case 16: Broadcast(UI_MSG_HINT, {44, (uintptr_t)hint.c_str(), 0, 15000, 18}); break;
            case 18: Broadcast(UI_MSG_AGENT_NAMED_TEXT, {ALLY, 0, (uintptr_t)said.c_str(), 0, n % 2}); break;
            case 20: Broadcast(UI_MSG_TARGET_CHANGED, {TRADER, 1, 0, 0, TRADER, 1}); break;
            case 22: FrameBroadcast(UI_MSG_TRADE_REQUEST, TRADER, 0); break;
            case 24: Broadcast(UI_MSG_TRADE_START, {n % 100 == 24, 200}); break;
            case 26: Broadcast(UI_MSG_GAME_SELECT, {UiMsgGameSelect::FLAG_DUE_TO_CLICK, FOE}); break;
            case 28: Broadcast(UI_MSG_ITEM_TOOL_TARGET, {ITEM, KIT}); break;
            case 29: Broadcast(UI_MSG_ITEM_NOTICE_162, {0, ITEM, 0, 0, 0}); break;
            case 31: {
                GmViewCustomizeQuery query{};
                FrameBroadcast(UI_MSG_QUERY_CUSTOMIZE, (uintptr_t)&query, 0);
                break;
            }
            case 33: FrameBroadcast(UI_MSG_HOVER_AGENT, n % 100 == 33 ? ALLY : 0, 0); break;
            case 35: Broadcast(UI_MSG_PREF_FLAG_CHANGED, {21, n % 100 == 35}); break;
            case 37: Broadcast(UI_MSG_ACCOUNT_FEATURE, {132, 3, 1}); break;
            case 39: FrameBroadcast(UI_MSG_AGENT_FLOAT_TEXT_GONE, ALLY, 0); break;
            case 41: FrameBroadcast(UI_MSG_AGENT_SPEECH_GONE, FOE, 0); break;
            case 43: Broadcast(UI_MSG_CAMERA_SHAKE_SMOOTH, {halfBits, halfBits, oneBits}); break;
            default: break;
        }
        // Toward the end an item window drops an item on the world: the view asks first, so
        // soon after the view's start (as after a trade); and one more error.
        if (n == 585) {
            const FrameId items = FrameCreate(view, 0, 80, TestSupport::GmRecordingFrameProc, 0, nullptr);
            FrameNotifyParent(items, 6, ITEM, 0);
        }
        if (n == 590)
            Broadcast(UI_MSG_CHAT_TEXT, {7, (uintptr_t)error.c_str()});
        m_world.now += FRAME_MS;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    FrameId m_readBack = 0;
    RoadWorld m_world;
};

TEST_F(GmViewScriptGlTest, SixHundredScriptedFramesOnTheRoadMap) {
    m_world.calls.reserve(4096);
    MakeWorld();
    // The fixture's fake world steps aside for the road's.
    GmSetWorld(&m_world);
    procs.itemDrop = [](u32, u32) {};
    procs.itemSalvageRequest = [](u32) {};
    procs.itemAttributeB = [](u32) { return 1u; };
    InstallProcs();
    Open();
    // The cinematic letterbox covers the view and lets the mouse through to it; its stand-in, a
    // recording frame, would take the clicks.
    FrameSetMouseFlags(FrameGetChild(view, GM_VIEW_CONTROL_CINEMATIC), 0, 0xFFFFFFFF);
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 100, 0);
    EvtEndFrame end{};
    for (u32 n = 0; n < FRAMES; ++n) {
        Script(n);
        ReadBack::s_wanted = n == FRAMES - 1;
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
        ASSERT_TRUE(FrameIsValid(view)) << "frame " << n;
    }
    EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
    // The world was drawn in every frame but those the full-screen map covered.
    EXPECT_GE(m_world.drawnFrames, FRAMES - 60);
    // The mouse reached the view through the frame system: its clicks asked what was under it.
    u32 picks = 0;
    for (const std::string& c : m_world.calls)
        picks += c.rfind("pick", 0) == 0;
    EXPECT_GT(picks, 10u);
    // The drop's question stands.
    EXPECT_TRUE(FrameGetChild(view, 91));
    ASSERT_EQ(ReadBack::s_pixels.size(), (size_t)WIDTH * HEIGHT);
    GoldenImage::Rgb image{WIDTH, HEIGHT, {}};
    for (u32 p : ReadBack::s_pixels)
        image.pixels.insert(image.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
    GoldenImage::WriteFile("GmViewScriptGl-last.png", GoldenImage::EncodePng(image));
    GmSetWorld(nullptr);
}

// The fonts and text styles of the constant tables, as the interface's start registers them.
void RegisterFontsAndStyles() {
    for (u32 i = 0; i < CONST_FONTS; ++i) {
        const ConstFont* f = ConstFontGet(i);
        FrameFontRegister(f->fontSet, f->sizeStep, f->style, f->flags, f->extents, 0, nullptr, nullptr);
    }
    for (u32 i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyle* t = ConstTxtStyleGet(i);
        FrameTextStyleRegister(i, t->font, t->flags, 0xFF000000u | (t->red & 0xFF) << 16 | (t->green & 0xFF) << 8 | (t->blue & 0xFF),
                               nullptr);
    }
}

TEST_F(GmViewScriptGlTest, TheStartMenuBarWithItsPopupOpenOverTheRoadMap) {
    MakeWorld();
    GmSetWorld(&m_world);
    for (const GmStartMenuArtFile& f : START_MENU_ART_FILES)
        m_archive.Put(f.fileId, CbStartMenuArt(f.fileId));
    for (const u32 cursor : {134682u, 8957u})
        m_archive.Put(cursor, CbShellArt(cursor));
    // The game's own wording of the texts, fetched as the text system asks.
    TestSupport::FakeDownload download([this](u32 fileId) { TestSupport::WriteTextFile(m_archive.Handle(), fileId); });
    for (u32 file = 0; file < CONST_TEXT_FILES; ++file)
        TestSupport::WriteTextFile(m_archive.Handle(), ConstTextGetFileId(0, file));
    m_archive.WaitIdle();
    TestSupport::ConfigureTextFiles();
    TextSetLanguage(0);
    RegisterFontsAndStyles();
    // The start menu and no other HUD element's stand-in.
    for (FrameProc GmUiProcs::*member :
         {&GmUiProcs::hudCinematicProc, &GmUiProcs::hudPerfProc, &GmUiProcs::hudBundleProc, &GmUiProcs::hudChatProc,
          &GmUiProcs::hudCompassProc, &GmUiProcs::hudDamageMonitorProc, &GmUiProcs::hudClockProc,
          &GmUiProcs::hudEffectsProc, &GmUiProcs::hudDistrictProc, &GmUiProcs::hudLevelProgressProc,
          &GmUiProcs::hudMissionProgressProc, &GmUiProcs::hudObserveAutoProc, &GmUiProcs::hudObservedPartiesProc,
          &GmUiProcs::hudSkillBarProc, &GmUiProcs::hudSkillMonitorProc, &GmUiProcs::hudSkillWarmupProc,
          &GmUiProcs::hudStatBarProc, &GmUiProcs::hudTargetProc, &GmUiProcs::hudWeaponBarProc})
        procs.*member = nullptr;
    procs.hudStartMenuBarProc = GmStartMenuBarProc;
    procs.hudStartMenuIconProc = GmStartMenuIconProc;
    InstallProcs();
    Open();
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 100, 0);
    const FrameId bar = FrameGetChild(view, GM_VIEW_CONTROL_START_MENU_BAR);
    ASSERT_TRUE(bar);
    FrameSetRect(bar, {8, 8}, {84, 21});
    // The inventory's icon placed at the right, half way up.
    ASSERT_TRUE(StartMenuPlaceIcon(START_MENU_ITEM_INVENTORY, view,
                                   (u32)GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEM_INVENTORY, {980, 380}));
    EvtEndFrame end{};
    auto frame = [&] {
        download.Complete();
        m_archive.WaitIdle();
        TextUpdate(128);
        FrameUpdatePass(FRAME_MS);
        FrameRenderPass(&end);
        m_world.now += FRAME_MS;
    };
    frame();
    // Opened by a click on the bar; the pointer then rests on the world map's entry.
    const FrameRect b = FrameGetRect(bar);
    MouseEvent(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0);
    MouseEvent(EVENT_MOUSE_DOWN, 0, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0x1);
    MouseEvent(EVENT_MOUSE_UP, 0, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0);
    frame();
    const FrameId popup = FrameGetChild(bar, START_MENU_BAR_CHILD_POPUP);
    ASSERT_TRUE(popup);
    const FrameRect e = FrameGetRect(FrameGetChild(popup, START_MENU_ITEM_WORLD_MAP));
    MouseEvent(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, e.x0 + 60, (e.y0 + e.y1) / 2, 0);
    for (u32 n = 0; n < 40; ++n) {
        ReadBack::s_wanted = n == 39;
        frame();
    }
    EXPECT_EQ(GrDeviceGetStatus(m_device), DDI_OK);
    EXPECT_TRUE(FrameGetChild(bar, START_MENU_BAR_CHILD_POPUP));
    ASSERT_EQ(ReadBack::s_pixels.size(), (size_t)WIDTH * HEIGHT);
    GoldenImage::Rgb image{WIDTH, HEIGHT, {}};
    for (u32 p : ReadBack::s_pixels)
        image.pixels.insert(image.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
    GoldenImage::WriteFile("GmStartMenuGl-last.png", GoldenImage::EncodePng(image));
    const std::string failure =
        GoldenImage::CheckReference(image, "Tests/Kx/Ui/Game/Gl/Golden/GmStartMenuRoad.png", 8, 0.995);
    EXPECT_TRUE(failure.empty()) << failure;
    DestroyRoot();
    FrameFontReset();
    GmSetWorld(nullptr);
}

}  // namespace GmViewScriptGlTests
