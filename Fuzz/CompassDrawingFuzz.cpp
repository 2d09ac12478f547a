// The compass under whatever the party and the server can hand it: other members' drawings
// (any line ids and knot counts, knots anywhere in the 32-bit range), pings, called targets,
// quest markers (points that are not numbers, or infinite), map markers (any ids, positions,
// flags and icons) and explored areas of any size, routes, the player's own presses, moves and
// releases anywhere, flag drops (on the compass and on the view), keys and commands, flags the
// character client reports moved (for heroes and for agents that are none), drag moves, resizes
// and paints, updates with the camera any way round. Nothing may assert, read out of bounds or stop the process.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstring>
#include <map>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrPass.h"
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
#include "Kx/Main/MainWire.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/CharMarkersFake.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 300;
float s_view[3] = {0, 1, 0};
float s_focus[2] = {0, 0};
auto& s_markers = TestSupport::CharMarkersFake::Get().markers;
auto& s_cells = TestSupport::CharMarkersFake::Get().cells;
auto& s_explored = TestSupport::CharMarkersFake::Get().explored;

u32 SmallOrAny(FuzzReader& r) {
    const u8 b = r.Get<uint8_t>();
    return b < 240 ? b % 24 : r.Get<uint32_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzDrawnUi ui;
    FuzzReader r{data, size};
    GmUiProcs procs{};
    TestSupport::CharMarkersFake::Install(&procs);
    procs.camGetViewDir = [](f32 out[3]) { out[0] = s_view[0], out[1] = s_view[1], out[2] = s_view[2]; };
    procs.avGetFocusAgent = [] { return 7u; };
    procs.avValidate = [](u32 agent) { return agent == 7 || agent == 9; };
    procs.avGetPosition = [](u32, f32 out[3]) { out[0] = s_focus[0], out[1] = s_focus[1], out[2] = 0; };
    procs.mapGetRect = [](f32 rect[4]) { rect[0] = -20000, rect[1] = -30000, rect[2] = 40000, rect[3] = 10000; };
    procs.missionGetMapKind = [] { return 1u; };
    procs.charHeroGetCount = [] { return 2u; };
    procs.charHeroActiveAgent = [](u32 n, f32 flag[2]) {
        flag[0] = n == 1 ? s_focus[0] : INFINITY, flag[1] = n == 1 ? s_focus[1] : INFINITY;
        return n <= 2 ? 40 + n : 0u;
    };
    // Flat ground at z = 0 under a ray that goes down.
    procs.mapPickRay = [](const f32* origin, const f32* dir, f32 point[3], u32* plane) {
        if (!(dir[2] < 0))
            return false;
        const f32 t = -origin[2] / dir[2];
        point[0] = origin[0] + dir[0] * t, point[1] = origin[1] + dir[1] * t, point[2] = 0;
        *plane = 0;
        return true;
    };
    GmSetUiProcs(&procs);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    const FrameId compass = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
    FrameSetRect(compass, {700, 400}, {256, 282});
    for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
        switch (r.Get<uint8_t>() % 16) {
            case 0: {  // another member's drawing
                i32 knots[2 * 32];
                for (i32& k : knots)
                    k = r.Get<uint8_t>() < 200 ? (i32)(int8_t)r.Get<uint8_t>() : r.Get<int32_t>();
                const u32 sender = SmallOrAny(r), line = SmallOrAny(r);
                const u32 count = r.Get<uint8_t>() < 230 ? r.Get<uint8_t>() % 33 : r.Get<uint32_t>() % 33;
                FrameBroadcastWords(UI_MSG_MAP_DRAWING, {sender, line, count, (uintptr_t)knots});
                break;
            }
            case 1:  // a ping
                FrameBroadcastWords(UI_MSG_MAP_PING, {(uintptr_t)(intptr_t)r.Get<int32_t>(),
                                                      (uintptr_t)(intptr_t)r.Get<int32_t>(), r.Get<uint32_t>()});
                break;
            case 2:  // a called target (9 lives, others do not)
                FrameBroadcastWords(UI_MSG_PARTY_PLAYER_VALUE, {r.Get<uint8_t>(), (uintptr_t)(r.Get<uint8_t>() % 12u)});
                break;
            case 3: {  // a quest marker
                static const u32 QUESTS[] = {UI_MSG_CHALLENGE_ADDED, UI_MSG_CHALLENGE_LOCATION,
                                             UI_MSG_CHALLENGE_ACTIVATED, UI_MSG_CHALLENGE_MARKED,
                                             UI_MSG_CHALLENGE_ACTIVE_CLEARED, UI_MSG_CHALLENGE_REMOVED};
                CharCliLocation at{r.Float() * 1000, r.Float() * 1000, 0, 0};
                FrameBroadcastWords(QUESTS[r.Get<uint8_t>() % 6], {r.Get<uint8_t>(), (uintptr_t)&at});
                break;
            }
            case 4: {  // a map marker added or changed (or gone)
                const u32 id = SmallOrAny(r);
                if (r.Get<uint8_t>() % 4 == 0)
                    s_markers.erase(id);
                else
                    s_markers[id] = CharCliMarkerInfo{id, {r.Float() * 4000, r.Float() * 4000, 0, 0}, r.Get<uint8_t>(),
                                                      r.Get<uint8_t>() % 4u, r.Get<uint32_t>() % 400000, nullptr};
                FrameBroadcast(UI_MSG_MARKER_CHANGED, id, 0);
                break;
            }
            case 5: {  // the explored area
                s_cells[0] = r.Get<uint8_t>() % 80;
                s_cells[1] = r.Get<uint8_t>() % 80;
                s_explored.assign(r.Get<uint8_t>() % 220, 0);
                for (u32& w : s_explored)
                    w = r.Get<uint8_t>() < 128 ? 0xffffffffu : 0;
                FrameBroadcast(UI_MSG_MAP_EXPLORED, 0, 0);
                break;
            }
            case 6:
            case 7:
            case 8: {  // the player's button and moves, anywhere
                static const u32 MSGS[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_UP};
                FrameMouseMsg m{r.Get<uint8_t>() % 3u, 0, r.Float() * 40, r.Float() * 40, 1, 0, 0};
                FrameMsgSend(FrameFromId(compass), MSGS[r.Get<uint8_t>() % 3], (uintptr_t)&m, 0);
                break;
            }
            case 9: {  // a route
                float points[4 * 8];
                for (float& p : points)
                    p = r.Float() * 1000;
                FrameSendMessage(compass, COMPASS_MSG_SHOW_ROUTE, r.Get<uint8_t>() % 9, (uintptr_t)points);
                break;
            }
            case 10:  // the camera and the player move
                s_view[0] = r.Float(), s_view[1] = r.Float(), s_view[2] = r.Float();
                s_focus[0] = r.Float() * 2000, s_focus[1] = r.Float() * 2000;
                break;
            case 11:
                FrameSetRect(compass, {700, 400}, {(float)(r.Get<uint8_t>() + 1), (float)(r.Get<uint8_t>() + 1)});
                break;
            case 12: {
                const float seconds = r.Float();
                FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
                break;
            }
            case 14: {  // a drop on the compass, a double click at times
                u32 accepted = 0;
                FrameDragMsg d{r.Float() * 40, r.Float() * 40, r.Get<uint8_t>() % 2u, nullptr, (uintptr_t)&accepted, 0,
                               r.Get<uint8_t>() % 2u};
                FrameMsgSend(FrameFromId(compass), FRAME_MSG_DROP, (uintptr_t)&d, 0);
                break;
            }
            case 15: {  // the flags' keys and messages, the key timer
                const u32 flag = r.Get<uint8_t>() % 11;
                float at[2] = {r.Float() * 1000, r.Float() * 1000};
                u32 out = 0;
                const FrameTimerMsg timer{0, 0.2f};
                const CharCliLocation moved{r.Float() * 10000, r.Float() * 10000, r.Get<uint8_t>() % 3u, 0};
                u32 xBits, yBits;
                std::memcpy(&xBits, &moved.x, 4);
                std::memcpy(&yBits, &moved.y, 4);
                FrameDragMsg drag{r.Float() * 40, r.Float() * 40, 0, nullptr, r.Get<uint8_t>() % 2u, 0, 0};
                switch (r.Get<uint8_t>() % 10) {
                    case 0: FrameSendMessage(compass, COMPASS_MSG_FLAG_KEY, flag, 0); break;
                    case 1: FrameMsgSend(FrameFromId(compass), FRAME_MSG_TIMER, (uintptr_t)&timer, 0); break;
                    case 2: FrameSendMessage(compass, COMPASS_MSG_PLACE_FLAG_AT, (uintptr_t)at, 0); break;
                    case 3: FrameSendMessage(compass, COMPASS_MSG_CANCEL_ALL_FLAGS, 0, 0); break;
                    case 4:  // a hero's flag moved (agents 41 and 42 are heroes, others not), or withdrawn
                        FrameBroadcastWords(UI_MSG_HERO_COMMAND_POINT, {(uintptr_t)(38 + flag), xBits, yBits,
                                                                        moved.plane, 0});
                        break;
                    case 5:  // the party flag moved
                        FrameBroadcastWords(UI_MSG_TRACKED_LOCATION_CHANGED, {(uintptr_t)&moved});
                        break;
                    case 6: {  // a flag dropped on the view at a screen point, maybe not a number
                        u32 handled = 0;
                        FrameSendMessage(compass, COMPASS_MSG_DROP_ON_VIEW, (uintptr_t)at, (uintptr_t)&handled);
                        break;
                    }
                    case 7: {  // the flag drag moves (at the source: whether the target takes it), and over the compass
                        FrameMsgSend(FrameFromId(compass), FRAME_MSG_DRAG_MOVE, (uintptr_t)&drag, 0);
                        u32 accept = 0;
                        FrameDragMsg over = drag;
                        over.accepted = (uintptr_t)&accept;
                        FrameMsgSend(FrameFromId(compass), FRAME_MSG_DRAG_OVER, (uintptr_t)&over, 0);
                        break;
                    }
                    case 8:  // the flag drag ends (at the source) or leaves the compass; the pointer leaves
                        FrameMsgSend(FrameFromId(compass), flag % 2 ? FRAME_MSG_DRAG_END : FRAME_MSG_DRAG,
                                     (uintptr_t)(flag % 2 ? (uintptr_t)&drag : 0), 0);
                        FrameMsgSend(FrameFromId(compass), FRAME_MSG_MOUSE_FOCUS, 0, 0);
                        break;
                    default: FrameSendMessage(compass, COMPASS_MSG_IS_FLAG_PLACED, flag, (uintptr_t)&out); break;
                }
                break;
            }
            default:
                ui.Frame();
                break;
        }
    }
    FuzzDrawnUi::EndFrames(root);
    return 0;
}
