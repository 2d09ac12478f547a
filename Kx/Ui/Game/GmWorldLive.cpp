// The game view's world as the program has it: the agent views, the character client, the current
// map and its terrain, the preferences and the chat log.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"

#include "Base/Services/TiledGrid.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Party/Party.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// ProbeSegment passes this to MapQuerySight, so the camera's probe meets only the collision of
// this class.
constexpr u32 PROBE_CLASS = 4;
// PostChatLine wraps its line in this coded text and logs the result on this channel.
constexpr u32 DEVELOPER_LINE_TEXT = 8, DEVELOPER_LINE_CHANNEL = 10;
// The depth at which the projection ends. Drawing, ScreenRay and PickAgent all push the same
// projection, so a pick reaches as far as the picture does.
constexpr f32 FAR_PLANE = 48000;
// z grows downward: the camera's up is -z.
constexpr f32 CAMERA_UP[3] = {0, 0, -1};
// Armed needs both: an item in this slot, and this bit in that item's flags.
constexpr u32 WEAPON_SLOT = 0, ITEM_FLAG_WEAPON = 0x2000000;
// The game connection's send interval unless the server names one.
constexpr const char* SEND_FLUSH_NAME = "MsgQueueFlushMs";
constexpr u32 SEND_FLUSH_MS = 16;
// The request numbers callers hand to WorldRequest, which maps each to a character client call.
// Another number asserts there.
constexpr u32 REQUEST_ATTACK = 37, REQUEST_GO_TO = 50, REQUEST_TALK = 56, REQUEST_PICK_UP = 62, REQUEST_USE = 80;

// The program's world keeps no fields: each method asks or tells the client modules at the moment
// of the call, so nothing here can go stale and one shared instance serves all callers. Most
// methods only forward, with arguments reordered where the module wants the output first. The
// longer ones turn a missing record into 0 or false, or bracket a call with the camera's
// transforms.
class GmWorldProgram : public GmWorld {
public:
    bool AgentValid(u32 agent) override { return AvValidate(agent); }
    void AgentPosition(u32 agent, f32 out[3]) override { AvGetPosition(out, agent); }
    f32 AgentRadius(u32 agent) override { return AvGetRadius(agent); }
    void AgentFacing(u32 agent, f32 out[2]) override { AvGetDirection(out, agent); }
    u32 AgentStatus(u32 agent) override { return GmProcs().avCharGetStatus(agent); }
    u32 AgentTeamToken(u32 agent) override { return AgentGetTeamToken(agent); }
    void QueryAgents(u32 mask, TArray<u32>* ids) override { AvManagerQueryAgents(mask, ids); }
    u32 FocusAgent() override { return AvManagerGetFocusAgent(); }
    void SetOpacity(u32 agent, u32 alpha) override { AvSetViewOpacity(agent, alpha); }

    void MoveDirection(f32 out[2]) override { CharCliGetMoveDirection(out); }
    void SetHeading(f32 x, f32 y) override { CharCliSetMoveDirection(x, y); }
    bool ActedRecently() override { return GmProcs().charActedRecently(); }
    void SetCameraInside(bool inside) override { GmProcs().charSetCameraInside(inside); }
    // On false the output is left as the caller had it, so it may be read only after true.
    bool MarkerPosition(u32 marker, f32 out[2]) override {
        CharCliMarkerInfo info{};
        if (!CharCliGetMarker(marker, &info))
            return false;
        out[0] = info.location.x;
        out[1] = info.location.y;
        return true;
    }

    f32 GroundAltitude(f32 x, f32 y) override { return MapGetAltitude({x, y, 0, nullptr}, 0); }
    bool TerrainProfile(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) override {
        return MapQueryTerrainLine(p0, p1, points);
    }
    bool TerrainRect(f32 rect[4]) override {
        u32 vertices[4];
        MapGetVertexRect(vertices);
        // A single row or column of vertices spans no ground. The test also protects the
        // subtractions below: the counts are unsigned, and 0 - 1 would wrap to a huge width.
        if (vertices[2] < 2 || vertices[3] < 2)
            return false;
        f32 map[4];
        MapGetRect(map);
        // The terrain grows right and down from the map's top-left corner.
        rect[0] = map[0];
        // The top edge is the map's own. Only the right and the bottom edges are derived from the
        // vertex counts.
        rect[3] = map[3];
        // One cell fewer than there are vertices: 33 columns at a spacing of 96 span 32 * 96 =
        // 3072, so x1 is x0 + 3072.
        rect[2] = map[0] + TRN_XY_DIST * (f32)(vertices[2] - 1);
        rect[1] = map[3] - TRN_XY_DIST * (f32)(vertices[3] - 1);
        return true;
    }
    // The caller provides room for w * h floats. When the block does not fit the terrain, nothing
    // is written.
    bool TerrainHeights(u32 i0, u32 j0, u32 w, u32 h, f32* out) override {
        u32 vertices[4];
        MapGetVertexRect(vertices);
        // The block's end is exclusive, so it may equal the vertex count: with 33 columns, i0 = 30
        // and w = 3 reads columns 30 to 32 and passes, while w = 4 is refused.
        if (vertices[2] < 2 || vertices[3] < 2 || i0 + w > vertices[2] || j0 + h > vertices[3])
            return false;
        TiledGridCursor cursor;
        MapGetHeightCursor(&cursor, {i0, j0, i0 + w, j0 + h});
        for (u32 j = 0; j < h; ++j) {
            for (u32 i = 0; i < w; ++i) {
                // The cursor is moved by the terrain's own coordinates, while the output is
                // indexed from the block's corner: in a block 4 wide, i = 2 and j = 1 land at
                // index 6.
                TiledGridCursorSeek(&cursor, i0 + i, j0 + j);
                // The sample's bytes are copied as they lie, which reads the float without
                // assuming the pointer's type or alignment.
                std::memcpy(&out[j * w + i], cursor.value, sizeof(f32));
            }
        }
        return true;
    }
    bool ProbeSegment(const f32 from[3], const f32 to[3], f32* fraction) override {
        return MapQuerySight(from, to, PROBE_CLASS, fraction, 0);
    }
    void SetTerrainBudget(u32 budget) override { MapSetTerrainBudget(budget); }

    u32 MapId() override { return GmProcs().missionGetMapId(); }
    bool PrefKeepBehind() override { return PrefGetFlag(PREF_FLAG_CAMERA_KEEP_BEHIND) != 0; }
    // The field of view and the flags are handed over by address, the two points go through local
    // arrays because the key holds vectors. A caller should read the key only after true, since a
    // failed call leaves the points unset.
    bool CinematicKey(f32 seconds, GmCamKey* key) override {
        f32 eye[3], target[3];
        if (!GmProcs().cinematicGetCameraKey(seconds, eye, target, &key->fov, &key->flags))
            return false;
        key->eye = {eye[0], eye[1], eye[2]};
        key->target = {target[0], target[1], target[2]};
        return true;
    }
    void PostChatLine(const char16_t* line) override {
        // The line goes in as a literal parameter of the coded text, because the log takes encoded
        // text and not plain characters.
        ChatLogAdd(TextEncode(DEVELOPER_LINE_TEXT, TEXT_PARAM_LITERAL1, line, 0u), DEVELOPER_LINE_CHANNEL);
    }

    u32 PlayerAgent(u32 player) override { return CharCliPlayerGetAgent(player); }
    void AgentLocation(u32 agent, f32 xy[2], u32* plane) override {
        AgentPoint p{};
        AgentGetLocation(&p, agent);
        xy[0] = p.x;
        xy[1] = p.y;
        *plane = p.plane;
    }
    // The comparison with zero is exact and covers all three axes, so the slightest remaining
    // speed, a vertical one included, counts as moving.
    bool AgentStill(u32 agent) override {
        f32 v[3];
        AvGetVelocity(v, agent);
        return v[0] == 0 && v[1] == 0 && v[2] == 0;
    }
    bool MoveBlocked() override { return CharCliIsMovementLocked() != 0; }
    void MoveKeys(const f32 dir[2], f32 length, f32 forward, f32 strafe, bool send) override {
        CharCliMoveKeys(dir, length, forward, strafe, send);
    }
    void MoveToPoint(f32 x, f32 y, u32 plane) override { CharCliMoveToPoint({x, y, plane, 0}); }
    void Turn(f32 rate) override { CharCliTurn(rate); }
    void Stop() override { CharCliSyncPosition(); }
    // The camera's ray through the point: the point unprojected through the camera's
    // transforms at the near and the far depth, as the agents' pick takes it and as the world
    // is drawn.
    bool ScreenRay(const f32 point[2], f32 origin[3], f32 dir[3]) override {
        f32 eye[3], target[3], fov;
        // The view is read from the camera module on each call, so the ray belongs to the camera
        // as it stands now.
        GmCamGetView(eye, target, &fov);
        // A failed push has left nothing on the stacks, so this return must not pop.
        if (!GmWorldPushCameraTransforms(eye, target, fov))
            return false;
        GrVec3 nearPoint, farPoint;
        GrTransformUnprojectRayPoint(&nearPoint, point[0], point[1], false);
        GrTransformUnprojectRayPoint(&farPoint, point[0], point[1], true);
        // The transforms are needed only for the two unprojections. They come off before the
        // checks below, so that no result can leave them pushed.
        GmWorldPopCameraTransforms();
        MathVec3 d{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
        MathVec3NormalizeSelf(&d);
        origin[0] = nearPoint.x, origin[1] = nearPoint.y, origin[2] = nearPoint.z;
        dir[0] = d.x, dir[1] = d.y, dir[2] = d.z;
        // If the two points coincide or the transforms cannot be inverted, the direction comes out
        // zero or not finite. Such a ray is reported as false, though the outputs have been
        // written by then.
        return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && (d.x != 0 || d.y != 0 || d.z != 0) &&
               std::isfinite(origin[0]) && std::isfinite(origin[1]) && std::isfinite(origin[2]);
    }
    bool Pick(const f32 origin[3], const f32 dir[3], f32 point[3], u32* plane) override {
        return MapPick(origin, dir, point, plane);
    }
    void ShowTargetCursor(f32 x, f32 y, u32 plane) override {
        const f32 point[2] = {x, y};
        AvSelectSetTargetCursor(point, plane);
    }
    u32 NowMs() override { return TimeGetMs(); }
    // An action may have several keys. The enumeration advances its own index, and the first key
    // found down answers true; an action without keys is never held.
    bool ActionHeld(u32 action) override {
        u32 index = 0, key = 0;
        while (FrameEnumOsKeys(action, &index, &key))
            if (FrameIsKeyDown(key))
                return true;
        return false;
    }
    void RequestPosition(f32 x, f32 y, u32 plane) override { CharCliSend47({x, y, plane, 0}); }

    u32 AgentType(u32 agent) override { return AvGetType(agent); }
    u32 AgentCategory(u32 agent) override { return GmProcs().avCharGetCategory(agent); }
    bool AgentFlag2(u32 agent) override { return GmProcs().avCharHasFlag2(agent); }
    u32 AgentPlayer(u32 agent) override { return GmProcs().avCharGetPlayerId(agent); }
    u32 ControlledAgent() override { return CharCliGetControlledAgent(); }
    bool Observing() override { return GmProcs().missionIsObserver(); }
    u32 MapKind() override { return GmProcs().missionGetMapKind(); }
    bool Armed() override {
        const u32 weapon = ItemCliGetEquipped(ItemCliGetInventoryId(), WEAPON_SLOT, nullptr);
        // A carried bundle counts as unarmed even while a weapon sits in the slot.
        if (!weapon || CharCliAgentGetBundle(CharCliAgentGetControlled()))
            return false;
        const ItemData* data = ItemCliGetData(weapon);
        // An item whose data is not available counts as no weapon, as does one without the flag.
        return data && (data->flags & ITEM_FLAG_WEAPON);
    }
    u32 AutoTarget() override { return AvSelectGetAuto(); }
    void SelectManual(u32 agent) override { AvSelectSetManual(agent); }
    u32 CurrentTarget() override { return AvSelectGetTarget(); }
    bool ModifierHeld() override { return GmProcs().actionKeyIsHeld(); }
    // The modifier is dropped for REQUEST_GO_TO, whose client call takes only the agent; the other
    // four pass it on.
    void WorldRequest(u32 request, u32 agent, u32 modifier) override {
        switch (request) {
            case REQUEST_ATTACK: CharCliWorldAction0(agent, modifier); break;
            case REQUEST_GO_TO: CharCliWorldAction1(agent); break;
            case REQUEST_TALK: CharCliWorldAction2(agent, modifier); break;
            case REQUEST_PICK_UP: CharCliWorldAction3(agent, modifier); break;
            case REQUEST_USE: CharCliWorldAction5(agent, modifier); break;
            default: ASSERT_SWITCH(request); break;
        }
    }
    void AgentAction(u32 action, u32 agent) override { CharCliSendAgentAction(action, agent); }
    // The request goes out as a broadcast to the interface's frames, so the outcome is up to
    // whichever frame handles it.
    void TradeRequest(u32 agent) override { FrameBroadcast(UI_MSG_TRADE_REQUEST, agent, 0); }

    u32 ManualTarget() override { return AvSelectGetManual(); }
    u32 TargetNearest(u32 mask) override { return AvTargetNearest(mask); }
    u32 TargetNext(u32 mask) override { return AvTargetNext(mask); }
    u32 TargetPrevious(u32 mask) override { return AvTargetPrevious(mask); }
    void TargetClear() override { AvTargetClear(); }
    // The agents' pick unprojects the point through the graphics transforms, which hold the
    // interface's while input is handled: it is given the camera's for the pick.
    u32 PickAgent(u32 mask, const f32 point[2]) override {
        f32 eye[3], target[3], fov;
        GmCamGetView(eye, target, &fov);
        if (!GmWorldPushCameraTransforms(eye, target, fov))
            return 0;
        // The result is kept in a local so that the transforms are popped before returning,
        // whether or not an agent was hit.
        const u32 agent = AvPick(mask, point);
        GmWorldPopCameraTransforms();
        return agent;
    }
    bool GameMaster() override { return MissionCliIsGameMaster() != 0; }
    bool PlayerFlag2() override { return MissionCliGetPlayerFlag2() != 0; }
    u32 MapType() override { return MissionCliGetMapFlags(); }
    u32 MapRegion() override { return MissionCliGetMapRegion(); }
    // One step of the enumeration from index 0 is enough: if it yields anything, an entry exists.
    bool HasScoreEntry() override {
        u32 index = 0;
        return CharCliScoreEnumChannel(&index) != 0;
    }
    void SendChatCommand(const char16_t* line) override { CommCliSendText(line, 0); }
    void CancelAction() override { CharCliSend27(); }
    void DropBundle() override { CharCliDropBundle(); }
    // The server is asked to let the player watch the player's character (0x43 {player}) or
    // the agent (0x41 {agent}); the camera follows it at once.
    void Watch(u32 agent) override {
        // A player id of 0 means the agent is not a player's character and selects the request by
        // agent. An agent whose player is 3 sends 3 instead of its agent id.
        if (const u32 player = GmProcs().avCharGetPlayerId(agent))
            CharCliSend43(player);
        else
            CharCliSend41(agent);
        // Set without waiting for the server's answer, and with the agent's id in both cases,
        // never the player's.
        AvSetFocusAgent(agent);
    }
    // Item 0 stands for no item and is turned away before the item client is asked.
    bool ItemValid(u32 item) override { return item && ItemCliValidate(item); }
    u32 ItemQuantity(u32 item) override { return ItemCliGetQuantity(item); }
    u32 ItemFlags(u32 item) override {
        const ItemData* data = ItemCliGetData(item);
        return data ? data->flags : 0;
    }
    u32 ItemValue(u32 item) override { return ItemCliGetValue(item); }
    u32 AgentInventory(u32 agent) override { return GmItemGetAgentInventory(agent); }
    // Each step passes 0 or null on to the next, so an agent without an inventory, an empty slot
    // and an item without data all end as type 0.
    u32 WieldedItemType(u32 agent) override {
        const u32 inventory = GmItemGetAgentInventory(agent);
        u32 active = 0;
        const u32 item = inventory ? ItemCliGetEquipped(inventory, 0, &active) : 0;
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        return data ? data->type : 0;
    }
    void PostChatText(u32 channel, const char16_t* text) override { CommCliPostText(channel, text); }
    const char16_t* AgentName(u32 agent) override { return CharCliAgentGetName(agent); }
    const char16_t* PlayerName(u32 player) override { return CharCliPlayerGetText(player); }
    const char16_t* LastWhisperName() override { return ChatEditGetLastWhisperName(); }
    void RememberFriend(const char16_t* name, u32 category) override { FriendAdd(name, name, category); }
    bool PetOwner(u32 pet, u32* owner) override {
        CharCliPet record;
        if (!CharCliPetGet(pet, &record))
            return false;
        *owner = record.owner;
        return true;
    }
    u32 PetOf(u32 owner) override {
        CharCliPet record;
        // The loop has no increment because the enumeration advances the index itself. Owner 0 is
        // ruled out in the condition, so a record with owner 0 cannot match a query for no one.
        for (u32 i = 0; owner && CharCliPetEnum(&i, &record);)
            if (record.owner == owner)
                return record.agent;
        return 0;
    }
    // Both switches always get the same value, so a hold with true has to be matched by a call
    // with false to release both.
    void HoldFullModelDetail(bool hold) override {
        ModelForceFullTexDetail(hold);
        ModelSuppressImpostors(hold);
    }
    void SaveAgentViewLog() override { AvSaveLog(); }
    u32 SkillBarSkill(u32 agent, u32 slot) override {
        u32 skill = 0, copy = 0;
        // A slot past the bar is not passed on and reads as an empty one, 0.
        if (slot < SKILL_BAR_SLOTS)
            CharCliSkillBarGet(agent, slot, &skill, &copy);
        return skill;
    }
    u32 AgentHero(u32 agent) override {
        const CharCliHeroActive* hero = CharCliHeroFindByAgent(agent);
        return hero ? hero->hero : 0;
    }
    void SetNameMask(u32 mask) override { AvSetNameMask(mask); }
    u32 LastMapId() override { return MissionCliGetLastMapId(); }
    // The flag tells how to read the id: a player id when it is true, an agent otherwise. Neither
    // output is touched when the slot has no member.
    bool PartyMember(u32 slot, bool* player, u32* id) override {
        const PartyClient::Member* m = PartyCliGetMember(PartyCliGetPartyId(), slot);
        if (!m)
            return false;
        *player = m->kind == PARTY_MEMBER_PLAYER;
        *id = m->id;
        return true;
    }

    void AgentViewsStart() override { AvInitialize(); }
    void AgentViewsEnd() override { AvShutdown(); }
    void AgentViewsSuspend() override { AvManagerSuspend(); }
    void AgentViewsResume() override { AvManagerResume(); }
    void AgentViewsUpdate(f32 seconds) override { AvFrameUpdate(seconds); }
    void AgentViewsSetCamera(const f32 eye[3], const f32 target[3]) override { AvSetCamera(eye, target); }
    void FrameChores(f32 seconds) override {
        // The model clock, once a frame before the world's models are updated: their fades,
        // texture tracks and impostors run on it (a body whose textures came late fades in by
        // it, and stayed unseen while it stood still).
        ModelAdvanceClock(seconds);
        DnUpdate();
        // Rounded to the nearest millisecond instead of cut off: a frame of 1/60 s is 16.67 ms and
        // counts as 17, where truncation would lose most of a millisecond each frame.
        TextUpdate((u32)std::lround(seconds * 1000.0f));
        // The interval is looked up on every frame, so a value named by the server later takes
        // effect without a restart.
        GcFlushSends(MsCliGetNamedValue(SEND_FLUSH_NAME, SEND_FLUSH_MS));
    }
    // The map and the agents' views from the camera, drawn on the device.
    void DrawWorld(f32 seconds, const f32 eye[3], const f32 target[3], f32 fov) override {
        // The push stands last in the condition: if the device or the map is missing it is never
        // made, and the early return has nothing to undo.
        if (!GrDeviceExists() || !MapIsCreated() || !GmWorldPushCameraTransforms(eye, target, fov))
            return;
        ModelViewPush();
        f32 direction[3];
        MapUpdate(seconds, eye, target, CAMERA_UP, direction);
        // This has to follow MapUpdate, which fills in the direction used here.
        ModelViewSet(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
        TArray<HGrModel> agents;
        u32 viewStart = 0, viewCount = 0;
        // Besides the models, this yields the range of handles within the list that this function
        // must close at the end.
        AvGatherRender(seconds, &agents, &viewStart, &viewCount);
        // The reflection gets the same agents as the main drawing, so the list must be gathered
        // before it.
        MapDrawReflection(seconds, agents.Count(), agents.Ptr());
        TArray<HGrModel> models;
        u32 clear = 0, color = 0;
        MapDraw(seconds, &models, &agents, &clear, &color);
        // The world draws over a cleared depth buffer: what the interface drew in the last frame,
        // the load screen's picture among it, would otherwise hide it. And over a cleared colour,
        // the haze's when the map asks for none: its sky ends at the horizon and its terrain at
        // the map's edge, and a pixel that neither covers would keep what the frame (or the
        // post-processing's scene target) held from an earlier frame, a picture that depends on
        // where the camera was while the view came up.
        if (!clear) {
            clear = 1;
            color = MapGetHazeColor();
        }
        // The agents join the map's models in one list, so the post-processing renders both in a
        // single pass.
        models.Add(agents.Ptr(), agents.Count());
        PostProcRender(&models, nullptr, clear, &color);
        // Only the range reported by the gathering is closed: a start of 10 and a count of 3 close
        // entries 10, 11 and 12. This waits until after PostProcRender, because the combined list
        // holds the same handles. The second bound keeps the loop inside the list.
        for (u32 i = viewStart; i < viewStart + viewCount && i < agents.Count(); ++i)
            HandleClose(agents[i]);
        // The model view and the transforms come off in the reverse order of their pushes.
        ModelViewPop();
        GmWorldPopCameraTransforms();
    }
    bool Windowed() override { return PrefGetFlag(PREF_FLAG_WINDOWED) != 0; }
};

}  // namespace

bool GmWorldPushCameraTransforms(const f32 eye[3], const f32 target[3], f32 fov) {
    const FrameVec2 size = FrameGetRootSize();
    // Written as negated comparisons so that a value that is not a number fails too. It also keeps
    // the division by the height below from meeting zero.
    if (!(size.x > 0 && size.y > 0) || !(fov > 0))
        return false;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // The matrix starts from identity, so nothing of the interface's projection carries into the
    // camera's.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    // The proportions are width over height: a root of 1920 by 1080 gives about 1.78.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, FAR_PLANE, size.x / size.y, GR_PERSPECTIVE_VERTICAL);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]}, GrVec3{target[0], target[1], target[2]},
                      GrVec3{CAMERA_UP[0], CAMERA_UP[1], CAMERA_UP[2]});
    return true;
}

// To be called once for each push that returned true, and not after one that returned false, or it
// would take off transforms belonging to someone else.
void GmWorldPopCameraTransforms() {
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}

GmWorld* GmWorldLive() {
    // Built on the first call and kept until the program ends. Callers share it and must not
    // delete it.
    static GmWorldProgram s_live;
    return &s_live;
}

namespace {
// Null means the program's world. The pointer is borrowed, so whoever sets a world keeps it alive
// until another is set.
GmWorld* s_world;
}

GmWorld& GmWorldGet() {
    // Decided anew at each call, so a changed world is seen at once by callers that do not keep
    // the reference.
    return s_world ? *s_world : *GmWorldLive();
}

void GmSetWorld(GmWorld* world) {
    // What the modules hold goes with the world it came from.
    GmCamRestart();
    GmWalkRestart();
    // Switched only after the restarts, so while they run GmWorldGet still answers with the old
    // world, which therefore has to be alive when the setter is called.
    s_world = world;
}
