// What the files of the game view's folder share among themselves.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Ui/Game/GmCamRig.h"

class GmWorld;

// ---- The camera's controllers ------------------------------------------------------------------

// A behaviour of the camera, made by the camera for the running kind and deleted at the next
// switch. Update sets the rig's goals and runs the solver: false when it made no view.
class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    virtual bool Update(GmCamState* rig, f32 dt, u32 agent) = 0;
    virtual void OnEffectAdded(u32) {}
    // Called just before the controller is deleted.
    virtual void Detach(GmCamState*) {}
    virtual void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]);
    virtual void OnZoomSteps(GmCamState* rig, i32 steps);
    virtual void OnEffectRemoved(u32) {}
};

// What a controller is built from: the followed agent (0 none; when set for the kinds that
// need one it has a valid view), the marker, the look-at agent.
struct GmCamBuild {
    u32 agent, marker, lookAt;
};
// The controller of a kind (null: kinds 7 and 8 without agent or marker, or a marker the
// character client does not know).
CGmCamController* GmCamCreateController(u32 kind, GmCamState* rig, const GmCamBuild& build);

// The camera and the movement input as the program starts them.
void GmCamRestart();
void GmWalkRestart();
// The camera's services to its controllers.
// Whether an agent's view can be followed: valid, with a finite position, radius and facing
// (positions come from the server).
bool GmCamAgentUsable(u32 agent);
// A cinematic's end, applied once the running controller's update returns.
void GmCamEndCinematic();
// The first-person state of the follow and walk controllers (kept by the camera, cleared at
// its reset).
struct GmCamFirstPerson {
    bool on;
    f32 accumulator;
};
GmCamFirstPerson& GmCamFirstPersonGet();
