// The cinematic client: the cut scenes the game server plays. It collects the script the server
// sends in chunks, binds its character tokens to agents, starts it, plays the tracks the server
// names, and runs it from the game camera's frame update until its last action. While one runs
// it holds the map and the agent views in their cinematic state, holds cancelable downloads
// back, and tells the cinematic overlay and the game camera through UI messages. The player can
// vote to skip.
//
// Its state lives in the event thread's property context (PROP_SLOT_CINEMATIC). Server
// messages are checked here: one that needs a script while none exists, or an agent of the
// cinematic definition made with server data, is logged and dropped.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"
#include "Engine/Sound/SndSound.h"
#include "Net/Proto/Proto.h"

constexpr u32 KX_AGENTDEF_CINEMATIC = 5;

// Bits of CinematicCliUpdate's flags.
constexpr u32 CINEMATIC_UPDATE_ENDED = 0x1;   // the cinematic ended in this update
constexpr u32 CINEMATIC_UPDATE_MOVING = 0x2;  // the look-at point moves towards its next keyframe

// The neighbours the scripts call (Kx/Main/MainWireClients.cpp). A null member does nothing and
// answers false or 0.
struct CinematicCliProcs {
    // ---- The agent views ----
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    bool (*avValidate)(u32 agent);
    void (*avGetPosition)(f32 out[3], u32 agent);  // only for an agent avValidate took
    f32 (*avGetRadius)(u32 agent);
    // ---- The character views ----
    void (*avCineAnimate)(u32 agent, u32 animation, bool loop, u32 offset);
    void (*avCineAnimateEnd)(u32 agent);
    void (*avCineSetHeldItems)(u32 agent, u32 flag);
    void (*avCineSetValue)(u32 agent, f32 value, u32 durationMs);
    void (*avCineAction)(u32 agent, u32 value, u32 second);
    void (*avCineSetState)(u32 agent, u32 value);
    void (*avCineSetMaterialEffect)(u32 agent, u32 value, f32 amount);
    void (*avAttachSound)(u32 agent, HSound sound);  // the sound moves the character's mouth
    void (*avDetachSound)(u32 agent);
    // ---- The map ----
    void (*mapEnvFade)(u32 fromTag, u32 toTag, f32 seconds);
    f32 (*mapGetTerrainAltitude)(const MapPoint& point, f32 radius);
    void (*mapSetTerrainMode)(u32 mode);
    // ---- The download manager: cancelable downloads held back while a cinematic runs ----
    void (*dnSetSuspended)(bool suspended);
};
void CinematicCliSetProcs(const CinematicCliProcs* procs);

// True exactly while a script exists (built, begun or playing).
bool CinematicCliIsRunning();
// The game camera's frame step while a cinematic runs: advances the script by the seconds and
// gives the camera (eye, look-at point, field of view in radians) and the flags above; in the
// step that ends the cinematic the flags say ended and the camera is its last. False, with no
// camera, when no script exists.
bool CinematicCliUpdate(f32 seconds, f32 eye[3], f32 target[3], f32* fov, u32* flags);
// The overlay's skip button: the skip vote (request 0x62), sent only while a script exists.
void CinematicCliRequestSkip();
// A map change: the running cinematic ends without telling the windows; buffered chunks and
// the cinematic agent are dropped.
void CinematicCliReset();
// The agent of the cinematic definition (0: none).
u32 CinematicCliGetAgent();

// The handlers of the family's server messages (Kx/Cinematic/CineMsgTables.h).
const ProtoHandler* CinematicCliGetHandlers(u32* count);
