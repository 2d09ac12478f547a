// The map window and the full-screen world map under whatever the server can hand them: map
// markers (ids up to 2^32 - 1, positions that are not numbers, infinite or far away, any flags,
// team colours and icon numbers), markers gone, the focus on a marker or an agent, explored
// areas of any size, the party's and the heroes' flags (for heroes and for agents that are
// none), quest messages, agents anywhere; with the player's presses, double clicks, drags,
// wheel turns, drops and paints in between, for a player and for an observer, in the dialog and
// in the inset. Nothing may assert, read out of bounds or grow without bound.
//
// Input: a first byte choosing observer mode and heroes, then operations of a byte each with
// their values, until the input runs out.
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzDrawnUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/Ui/WorldMap/GmMapWorld.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/CharMarkersFake.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 MAX_AGENTS = 64;
auto& s_markers = TestSupport::CharMarkersFake::Get().markers;
auto& s_cells = TestSupport::CharMarkersFake::Get().cells;
auto& s_explored = TestSupport::CharMarkersFake::Get().explored;
bool s_observer = false;
u32 s_heroes = 0;
u32 s_mission = 0;
u32 s_focusAgent = 0, s_focusMarker = 0;
struct Agent {
    u32 id;
    f32 x, y;
};
std::vector<Agent> s_agents;

u32 SmallOrAny(FuzzReader& r) {
    const u8 b = r.Get<uint8_t>();
    return b < 240 ? b % 24 : r.Get<uint32_t>();
}

// Mostly on the map, sometimes far, not a number or infinite.
f32 Position(FuzzReader& r) {
    const u8 b = r.Get<uint8_t>();
    if (b < 200)
        return r.Float() * 20000;
    if (b < 220)
        return (f32)r.Get<int32_t>() * 1e6f;
    return b < 240 ? NAN : (b % 2 ? INFINITY : -INFINITY);
}

const Agent* FindAgent(u32 id) {
    for (const Agent& a : s_agents)
        if (a.id == id)
            return &a;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzDrawnUi ui;
    FuzzReader r{data, size};
    const u8 setup = r.Get<uint8_t>();
    s_observer = setup & 1;
    s_heroes = setup >> 1 & 7;
    s_mission = (u32)r.Get<uint16_t>() % MISSION_MAPS;
    s_focusAgent = s_focusMarker = 0;
    s_agents.clear();
    GmUiProcs procs{};
    TestSupport::CharMarkersFake::Install(&procs);
    procs.missionIsObserver = [] { return s_observer; };
    procs.missionGetMapId = [] { return s_mission; };
    procs.missionGetMapKind = [] { return 1u; };
    procs.missionGetMapType = [] { return (u32)GM_MAP_TYPE_LOCAL_PICTURE; };
    procs.missionGetPlayerFlag2 = [] { return true; };
    procs.mapGetRect = [](f32 rect[4]) { rect[0] = -20000, rect[1] = -30000, rect[2] = 40000, rect[3] = 10000; };
    procs.charHeroGetCount = [] { return s_heroes; };
    procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        flag[0] = flag[1] = n == 1 ? 100.0f : INFINITY;
        return n >= 1 && n <= s_heroes ? 40 + n : 0u;
    };
    procs.avGetFocusAgent = [] { return s_focusAgent; };
    procs.avGetFocusMarker = [] { return s_focusMarker; };
    procs.avValidate = [](u32 agent) { return FindAgent(agent) != nullptr; };
    procs.avGetPosition = [](u32 agent, f32 out[3]) {
        const Agent* a = FindAgent(agent);
        out[0] = a ? a->x : 0, out[1] = a ? a->y : 0, out[2] = 0;
    };
    procs.avQueryAgents = [](u32 mask, TArray<u32>* ids) {
        for (const Agent& a : s_agents)
            if (a.id % 7 == mask % 7)
                ids->Add(a.id);
    };
    GmSetUiProcs(&procs);
    GmContextCreate();
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    const FrameId dialog = FrameCreate(root, 0, 23, GmMapWindowProc, 0, u"MapWindow");
    FrameSetRect(dialog, {100, 100}, {400, 300});
    const FrameId world = FrameCreate(root, 0xA0, 133, GmMapWorldProcEntry, r.Get<uint8_t>() % 3u, nullptr);
    FrameSetRect(world, {0, 0}, {1024, 768});
    const FrameId inset = FrameCreate(world, GM_MAP_WINDOW_INSET, 6, GmMapWindowProc, 0, u"MapWindow");
    FrameSetRect(inset, {700, 500}, {300, 250});
    const FrameId windows[3] = {dialog, inset, world};
    for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
        const FrameId target = windows[r.Get<uint8_t>() % 3];
        switch (r.Get<uint8_t>() % 14) {
            case 0: {  // a map marker added or changed (or gone)
                const u32 id = SmallOrAny(r);
                if (r.Get<uint8_t>() % 4 == 0)
                    s_markers.erase(id);
                else
                    s_markers[id] = CharCliMarkerInfo{id, {Position(r), Position(r), 0, 0}, SmallOrAny(r),
                                                      r.Get<uint32_t>(), r.Get<uint32_t>() % 400000, nullptr};
                FrameBroadcast(UI_MSG_MARKER_CHANGED, id, 0);
                break;
            }
            case 1: {  // the explored area
                s_cells[0] = r.Get<uint8_t>() % 80;
                s_cells[1] = r.Get<uint8_t>() % 80;
                s_explored.assign(r.Get<uint8_t>() % 220, 0);
                for (u32& w : s_explored)
                    w = r.Get<uint8_t>() < 128 ? 0xffffffffu : 0;
                FrameBroadcast(UI_MSG_MAP_EXPLORED, 0, 0);
                break;
            }
            case 2: {  // a hero's flag moved (41.. are heroes, others not), or the party flag
                const CharCliLocation at{Position(r), Position(r), r.Get<uint8_t>() % 3u, 0};
                u32 xBits, yBits;
                std::memcpy(&xBits, &at.x, 4);
                std::memcpy(&yBits, &at.y, 4);
                if (r.Get<uint8_t>() % 2)
                    FrameBroadcastWords(UI_MSG_HERO_COMMAND_POINT, {(uintptr_t)(38 + r.Get<uint8_t>() % 10u), xBits,
                                                                    yBits, at.plane, 0});
                else
                    FrameBroadcastWords(UI_MSG_TRACKED_LOCATION_CHANGED, {(uintptr_t)&at});
                break;
            }
            case 3: {  // a quest's marker
                static const u32 QUESTS[] = {UI_MSG_CHALLENGE_ADDED,    UI_MSG_CHALLENGE_LOCATION,
                                             UI_MSG_CHALLENGE_ACTIVATED, UI_MSG_CHALLENGE_MARKED,
                                             UI_MSG_CHALLENGE_ACTIVE_CLEARED, UI_MSG_CHALLENGE_REMOVED};
                CharCliLocation at{Position(r), Position(r), 0, 0};
                FrameBroadcastWords(QUESTS[r.Get<uint8_t>() % 6], {SmallOrAny(r), (uintptr_t)&at, SmallOrAny(r), 0});
                break;
            }
            case 4:  // the focus on an agent or a marker
                s_focusAgent = SmallOrAny(r);
                s_focusMarker = SmallOrAny(r);
                FrameBroadcast(UI_MSG_FOCUS_AGENT_CHANGED, s_focusAgent, 0);
                break;
            case 5: {  // agents come, move and go
                const u32 id = 1 + r.Get<uint8_t>() % 100u;
                bool found = false;
                for (size_t i = 0; i < s_agents.size(); ++i)
                    if (s_agents[i].id == id) {
                        found = true;
                        if (r.Get<uint8_t>() % 3 == 0)
                            s_agents.erase(s_agents.begin() + (ptrdiff_t)i);
                        else
                            s_agents[i].x = Position(r), s_agents[i].y = Position(r);
                        break;
                    }
                if (!found && s_agents.size() < MAX_AGENTS)
                    s_agents.push_back({id, Position(r), Position(r)});
                break;
            }
            case 6:
            case 7:
            case 8: {  // presses (with Ctrl and Shift at times), moves and releases, anywhere
                static const u32 MSGS[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_UP};
                FrameMouseMsg m{r.Get<uint8_t>() % 3u, r.Get<uint8_t>() % 2u, r.Float() * 400, r.Float() * 300, 1,
                                r.Get<uint8_t>() % 4u, r.Get<uint8_t>() % 2 ? 0u : MODIFIER_CTRL | MODIFIER_SHIFT};
                FrameMsgSend(FrameFromId(target), MSGS[r.Get<uint8_t>() % 3], (uintptr_t)&m, 0);
                break;
            }
            case 9: {  // the wheel
                FrameMouseMsg m{(u32)(i32)r.Get<int16_t>(), 0, 200, 150, 1, 0, 0};
                FrameMsgSend(FrameFromId(target), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&m, 0);
                break;
            }
            case 10: {  // a drop or a drag over, of any kind
                u32 accepted = 0;
                FrameDragMsg d{r.Float() * 400, r.Float() * 300, r.Get<uint8_t>() % 3u, nullptr, (uintptr_t)&accepted, 0, 0};
                FrameMsgSend(FrameFromId(target), r.Get<uint8_t>() % 2 ? FRAME_MSG_DROP : FRAME_MSG_DRAG_OVER,
                             (uintptr_t)&d, 0);
                break;
            }
            case 11: {  // the inset's callout anchor
                const FrameVec2 anchor{r.Float() * 2000, r.Float() * 2000};
                FrameMsgSend(FrameFromId(inset), GM_MAP_WINDOW_MSG_ANCHOR, (uintptr_t)&anchor, 0);
                break;
            }
            case 12: {
                const float seconds = r.Float();
                FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
                break;
            }
            default:
                ui.Frame();
                break;
        }
    }
    FuzzDrawnUi::EndFrames(root);
    GmContextDestroy();
    return 0;
}
