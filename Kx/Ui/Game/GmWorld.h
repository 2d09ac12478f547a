// What the game view's modules (the camera, the movement input, the actions) read of the world
// and tell it: the agents the camera follows and fades, the controlled character's movement,
// the ground, the map's collision, and the few settings and modules they consult. The base
// class answers as an empty world (no agent, flat ground at 0, no collision); the program's
// world asks the agent views, the character client and the map (GmWorldLive). Tests derive
// their own.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

// A cinematic's camera key for one frame: bit 0x1 the cinematic ended, 0x2 glide to the key.
constexpr u32 GM_CAM_KEY_ENDED = 0x1, GM_CAM_KEY_GLIDE = 0x2;
struct GmCamKey {
    MathVec3 eye, target;
    f32 fov;
    u32 flags;
};

class GmWorld {
public:
    virtual ~GmWorld() = default;

    // Agents: whether the agent has a valid view, and the view's position (z down), radius,
    // facing, character status bits (0x10 dead, 0x2000 lowers the camera's point) and team
    // token. Position, radius and facing are asked only of agents with a valid view.
    virtual bool AgentValid(u32) { return false; }
    virtual void AgentPosition(u32, f32 out[3]) { out[0] = out[1] = out[2] = 0; }
    virtual f32 AgentRadius(u32) { return 0; }
    virtual void AgentFacing(u32, f32 out[2]) { out[0] = 1, out[1] = 0; }
    virtual u32 AgentStatus(u32) { return 0; }
    virtual u32 AgentTeamToken(u32) { return 0; }
    // Appends the agents whose query class answers the mask, in agent-id order.
    virtual void QueryAgents(u32, TArray<u32>*) {}
    // The agent view manager's focus agent; the opacity of a view (0..255).
    virtual u32 FocusAgent() { return 0; }
    virtual void SetOpacity(u32, u32) {}

    // The controlled character: its movement direction, the heading its keyboard movement is
    // steered along, whether it began an action toward an agent within 2.5 s, and whether the
    // camera is inside it.
    virtual void MoveDirection(f32 out[2]) { out[0] = out[1] = 0; }
    virtual void SetHeading(f32, f32) {}
    virtual bool ActedRecently() { return false; }
    virtual void SetCameraInside(bool) {}
    // A map marker's ground position; false when the character client does not know it.
    virtual bool MarkerPosition(u32, f32[2]) { return false; }

    // The ground: its altitude at a point of plane 0; its profile along a ground segment (at
    // least the two ends, ordered from p0; false when the map has no terrain there); the
    // terrain's rectangle (x0, y0, x1, y1; false without terrain) and the heights of its
    // samples, 96 apart, sample (i, j) at (x0 + 96 i, y1 - 96 j). Heights fills a block of
    // columns i0..i0 + w - 1 and rows j0..j0 + h - 1, row by row; false outside the terrain.
    virtual f32 GroundAltitude(f32, f32) { return 0; }
    virtual bool TerrainProfile(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) {
        points->Add({p0[0], p0[1], 0});
        points->Add({p1[0], p1[1], 0});
        return false;
    }
    virtual bool TerrainRect(f32[4]) { return false; }
    virtual bool TerrainHeights(u32, u32, u32, u32, f32*) { return false; }
    // The map's collision of class 4 along the segment (the camera's probe): the fraction of
    // the first hit.
    virtual bool ProbeSegment(const f32[3], const f32[3], f32*) { return false; }
    // The terrain's work budget per update (0 normal, 1 the fly camera's).
    virtual void SetTerrainBudget(u32) {}

    // The current map's id (the two-shot effects hold on three maps), the preference that
    // keeps the camera behind the character, the cinematic client's key (false: none, which
    // the camera takes as ended), and a developer line for the chat log.
    virtual u32 MapId() { return 0; }
    virtual bool PrefKeepBehind() { return false; }
    virtual bool CinematicKey(f32, GmCamKey*) { return false; }
    virtual void PostChatLine(const char16_t*) {}

    // The movement input: the player's character agent, an agent's location and whether it
    // stands still, whether the character client holds the movement blocked, and its
    // movement requests: a move along a unit direction for a length with the forward and
    // sideways inputs (send: the server hears it), a move to a point, a turn rate (-1..1) and
    // a stop (the character stops where it stands, and the server hears where that is once it
    // moved since the last stop).
    virtual u32 PlayerAgent(u32) { return 0; }
    virtual void AgentLocation(u32, f32 xy[2], u32* plane) { xy[0] = xy[1] = 0, *plane = 0; }
    virtual bool AgentStill(u32) { return true; }
    virtual bool MoveBlocked() { return false; }
    virtual void MoveKeys(const f32[2], f32, f32, f32, bool) {}
    virtual void MoveToPoint(f32, f32, u32) {}
    virtual void Turn(f32) {}
    virtual void Stop() {}
    // The ray of the view through a point (-1..1 each way): its start and unit direction;
    // the first ground or walkable layer it meets; the target cursor shown on the ground.
    virtual bool ScreenRay(const f32[2], f32[3], f32[3]) { return false; }
    virtual bool Pick(const f32[3], const f32[3], f32[3], u32*) { return false; }
    virtual void ShowTargetCursor(f32, f32, u32) {}
    // The millisecond clock, and whether a key bound to a control action is down.
    virtual u32 NowMs() { return 0; }
    virtual bool ActionHeld(u32) { return false; }
    // A developer's position request.
    virtual void RequestPosition(f32, f32, u32) {}

    // The core actions: an agent's view type (219 a character, 512, 1024; 0 without a view),
    // a character's category (7 without a character view), the second flag of its view and
    // its player (0 none); the controlled agent; whether the player only observes; the map's
    // kind (0 an outpost, 1 a game map); whether the player is armed; the automatic target and
    // the manual selection (setting it; the manual target, and the target shown: the manual
    // one, else the automatic one); whether the modifier key (control action 148) is held; the
    // character client's world requests by number (37, 50, 56, 62, 80) and agent actions; the
    // trade request to an agent (a UI message to the trade window).
    virtual u32 AgentType(u32) { return 0; }
    virtual u32 AgentCategory(u32) { return 7; }
    virtual bool AgentFlag2(u32) { return false; }
    virtual u32 AgentPlayer(u32) { return 0; }
    virtual u32 ControlledAgent() { return 0; }
    virtual bool Observing() { return false; }
    virtual u32 MapKind() { return 0; }
    virtual bool Armed() { return false; }
    virtual u32 AutoTarget() { return 0; }
    virtual void SelectManual(u32) {}
    virtual u32 CurrentTarget() { return 0; }
    virtual bool ModifierHeld() { return false; }
    virtual void WorldRequest(u32, u32, u32) {}
    virtual void AgentAction(u32, u32) {}
    virtual void TradeRequest(u32) {}

    // The game view's input and the start menu: the manual target; target cycling over a
    // category mask (each makes its result the manual target; 0 none) and clearing the
    // selection; the agent under a view point (-1..1) of those answering the mask (0 none);
    // whether the player is a game master and holds the second player flag; the map's type
    // word and region; whether the character has a score entry; a chat command line; the
    // character client's cancel-action and bundle-drop requests; the watch request for an
    // agent (for its player's, when it is a player's character), which the camera follows;
    // the own party's member in a slot (false past the last: a player id or an agent).
    virtual u32 ManualTarget() { return 0; }
    virtual u32 TargetNearest(u32) { return 0; }
    virtual u32 TargetNext(u32) { return 0; }
    virtual u32 TargetPrevious(u32) { return 0; }
    virtual void TargetClear() {}
    virtual u32 PickAgent(u32, const f32[2]) { return 0; }
    virtual bool GameMaster() { return false; }
    virtual bool PlayerFlag2() { return false; }
    virtual u32 MapType() { return 0; }
    virtual u32 MapRegion() { return 0; }
    virtual bool HasScoreEntry() { return false; }
    virtual void SendChatCommand(const char16_t*) {}
    virtual void CancelAction() {}
    virtual void DropBundle() {}
    virtual void Watch(u32) {}
    virtual bool PartyMember(u32, bool*, u32*) { return false; }
    // The item client: whether an item is known, its stack's quantity, its flags and value word.
    virtual bool ItemValid(u32) { return false; }
    virtual u32 ItemQuantity(u32) { return 0; }
    virtual u32 ItemFlags(u32) { return 0; }
    virtual u32 ItemValue(u32) { return 0; }
    // The skill images' weapon check: an agent's inventory (0: neither the player's nor an
    // active hero's) and the type of the item in its weapon slot (0: none).
    virtual u32 AgentInventory(u32) { return 0; }
    virtual u32 WieldedItemType(u32) { return 0; }
    // A coded line for the chat log on a channel; an agent's coded name (null none).
    virtual void PostChatText(u32, const char16_t*) {}
    virtual const char16_t* AgentName(u32) { return nullptr; }
    // A player's name as the chat addresses whispers to it, and the last whisper's sender (null
    // none).
    virtual const char16_t* PlayerName(u32) { return nullptr; }
    virtual const char16_t* LastWhisperName() { return nullptr; }
    // Adds a character name to the friend list's category that only the client keeps (3 met in
    // a party, 4 traded with).
    virtual void RememberFriend(const char16_t*, u32) {}
    // A pet's owner (false: no such pet); the hero an active hero's agent is (0: none).
    virtual bool PetOwner(u32, u32*) { return false; }
    // The pet an agent owns (0: none).
    virtual u32 PetOf(u32) { return 0; }
    virtual u32 AgentHero(u32) { return 0; }
    // The developer's model detail (every model at full texture detail, none an impostor), held
    // or let go in pairs; the agent views' log saved.
    virtual void HoldFullModelDetail(bool) {}
    virtual void SaveAgentViewLog() {}
    // The skill in a slot of an agent's skill bar (0: none).
    virtual u32 SkillBarSkill(u32, u32) { return 0; }
    // The agent views' name display mask; the last map entered as a player.
    virtual void SetNameMask(u32) {}
    virtual u32 LastMapId() { return 0; }

    // The game view's world: the agent views started and ended with the view, their update and
    // camera, the world drawn from the camera's view, and whether the device is windowed.
    virtual void AgentViewsStart() {}
    virtual void AgentViewsEnd() {}
    // A hold of the agent views (a cutscene's), counted, and its release.
    virtual void AgentViewsSuspend() {}
    virtual void AgentViewsResume() {}
    virtual void AgentViewsUpdate(f32) {}
    virtual void AgentViewsSetCamera(const f32[3], const f32[3]) {}
    virtual void DrawWorld(f32, const f32[3], const f32[3], f32) {}
    virtual bool Windowed() { return true; }
    // The program's chores of each frame, which the interface's root leaves to the view while a
    // game is shown: the model clock and the text cache advanced by the frame's seconds, the
    // download's step, and the game connection's written requests sent at the server's interval.
    virtual void FrameChores(f32) {}
};

// The program's world (agent views, character client, map, preferences, chat).
GmWorld* GmWorldLive();
// The camera's projection (the field of view over the screen's proportions) and view pushed
// over the graphics transforms, for what goes between the screen and the world outside the
// world's drawing (the agents' pick, the ground ray, the texts over agents); false, nothing
// pushed, without a screen or a field of view. The pop takes them off again.
bool GmWorldPushCameraTransforms(const f32 eye[3], const f32 target[3], f32 fov);
void GmWorldPopCameraTransforms();
// The world the modules read (the program's unless a test set its own), and the setter, which
// also starts the modules afresh, as the program starts them; null gives back the program's.
GmWorld& GmWorldGet();
void GmSetWorld(GmWorld* world);
