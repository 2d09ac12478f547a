// A world for the tests of the game view's modules (camera, movement input, actions): agents by id, the controlled character's movement
// direction, a height field of 96-unit cells split as the terrain splits them (its exact
// profile along a segment and its heights at any point), an optional collision probe, and a
// record of what the camera tells the world (headings, opacities, the camera inside the
// character, terrain budgets, chat lines). Installing it starts the camera afresh.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Kx/Ui/Game/GmWorld.h"

namespace TestSupport {

struct GmFakeAgent {
    f32 position[3] = {0, 0, 0};
    f32 radius = 30;
    f32 facing[2] = {1, 0};
    u32 status = 0;
    u32 team = 0;
    u32 queryMask = 0;  // the query classes it answers
    bool valid = true;
    u32 plane = 0;
    bool still = true;
    u32 type = 219;
    u32 category = 2;
    bool flag2 = false;
    u32 player = 0;
};

class GmFakeWorld : public GmWorld {
public:
    // Installs itself as the camera's world with the camera as the program starts it; the
    // destructor gives back the program's world (the camera started afresh again).
    GmFakeWorld();
    ~GmFakeWorld() override;

    // The height field: cols x rows cells, sample (i, j) at (x0 + 96 i, y1 - 96 j), heights row
    // by row ((cols + 1) x (rows + 1) of them). Without one the ground is flat at 0 and has no
    // terrain rect.
    void SetHeightfield(f32 x0, f32 y1, u32 cols, u32 rows, std::vector<f32> heights);
    // An agent standing at the point, facing +x.
    GmFakeAgent& Place(u32 agent, f32 x, f32 y, f32 z);
    // The height of the triangulated field at a point (0 outside it).
    f32 HeightAt(f32 x, f32 y) const;
    bool InsideField(f32 x, f32 y) const;

    bool AgentValid(u32 agent) override;
    void AgentPosition(u32 agent, f32 out[3]) override;
    f32 AgentRadius(u32 agent) override;
    void AgentFacing(u32 agent, f32 out[2]) override;
    u32 AgentStatus(u32 agent) override;
    u32 AgentTeamToken(u32 agent) override;
    void QueryAgents(u32 mask, TArray<u32>* ids) override;
    u32 FocusAgent() override { return focus; }
    void SetOpacity(u32 agent, u32 alpha) override { opacities.push_back({agent, alpha}); }
    void MoveDirection(f32 out[2]) override { out[0] = move[0], out[1] = move[1]; }
    void SetHeading(f32 x, f32 y) override;
    bool ActedRecently() override { return acted; }
    void SetCameraInside(bool in) override { inside.push_back(in); }
    bool MarkerPosition(u32 marker, f32 out[2]) override;
    f32 GroundAltitude(f32 x, f32 y) override { return HeightAt(x, y); }
    bool TerrainProfile(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) override;
    bool TerrainRect(f32 rect[4]) override;
    bool TerrainHeights(u32 i0, u32 j0, u32 w, u32 h, f32* out) override;
    bool ProbeSegment(const f32 from[3], const f32 to[3], f32* fraction) override;
    void SetTerrainBudget(u32 budget) override { budgets.push_back(budget); }
    u32 MapId() override { return mapId; }
    bool PrefKeepBehind() override { return keepBehind; }
    bool CinematicKey(f32 seconds, GmCamKey* key) override;
    void PostChatLine(const char16_t* line) override { chat.emplace_back(line); }

    // The movement input and the core actions; the character client's calls are recorded in
    // `calls` as text, in order ("keys 1.000,0.000 768 f1 s0 send", "point 10,20 0",
    // "turn 0.425", "stop", "heading 1.000,0.000", "request 50 7 m0", "action 3 7",
    // "trade 7", "select 7", "cursor 10,20 0", "position 10,20 0").
    u32 PlayerAgent(u32 player) override;
    void AgentLocation(u32 agent, f32 xy[2], u32* plane) override;
    bool AgentStill(u32 agent) override { return agents.at(agent).still; }
    bool MoveBlocked() override { return moveBlocked; }
    void MoveKeys(const f32 dir[2], f32 length, f32 forward, f32 strafe, bool send) override;
    void MoveToPoint(f32 x, f32 y, u32 plane) override;
    void Turn(f32 rate) override;
    void Stop() override { calls.push_back("stop"); }
    // The view's ray goes straight down onto the ground at the screen point times 1000.
    bool ScreenRay(const f32 point[2], f32 origin[3], f32 dir[3]) override;
    bool Pick(const f32 origin[3], const f32 dir[3], f32 point[3], u32* plane) override;
    void ShowTargetCursor(f32 x, f32 y, u32 plane) override;
    u32 NowMs() override { return now; }
    bool ActionHeld(u32 action) override { return held.count(action) != 0; }
    void RequestPosition(f32 x, f32 y, u32 plane) override;
    u32 AgentType(u32 agent) override { return AgentValid(agent) ? agents.at(agent).type : 0; }
    u32 AgentCategory(u32 agent) override { return AgentValid(agent) ? agents.at(agent).category : 7; }
    bool AgentFlag2(u32 agent) override { return AgentValid(agent) && agents.at(agent).flag2; }
    u32 AgentPlayer(u32 agent) override { return AgentValid(agent) ? agents.at(agent).player : 0; }
    u32 ControlledAgent() override { return controlled; }
    bool Observing() override { return observing; }
    u32 MapKind() override { return mapKind; }
    bool Armed() override { return armed; }
    u32 AutoTarget() override { return autoTarget; }
    void SelectManual(u32 agent) override;
    u32 CurrentTarget() override { return manual ? manual : autoTarget; }
    bool ModifierHeld() override { return modifier; }
    void WorldRequest(u32 request, u32 agent, u32 modifier) override;
    void AgentAction(u32 action, u32 agent) override;
    void TradeRequest(u32 agent) override;
    // The view's input: target cycling ("nearest 0x2008", "next ...", "previous ...",
    // "clear"), picks ("pick 0x60026db" answering `underPointer`), chat commands ("chat
    // /.write"), "cancel", "bundle", "watch 7", "names 0x6a0".
    u32 ManualTarget() override { return manual; }
    u32 TargetNearest(u32 mask) override;
    u32 TargetNext(u32 mask) override;
    u32 TargetPrevious(u32 mask) override;
    void TargetClear() override;
    u32 PickAgent(u32 mask, const f32 point[2]) override;
    bool GameMaster() override { return gameMaster; }
    bool PlayerFlag2() override { return playerFlag2; }
    u32 MapType() override { return mapType; }
    u32 MapRegion() override { return mapRegion; }
    bool HasScoreEntry() override { return scoreEntry; }
    void SendChatCommand(const char16_t* line) override;
    void CancelAction() override { calls.push_back("cancel"); }
    void DropBundle() override { calls.push_back("bundle"); }
    void Watch(u32 agent) override;
    bool PartyMember(u32 slot, bool* player, u32* id) override;
    void SetNameMask(u32 mask) override;
    // Chat log lines are recorded as "post <channel>".
    void PostChatText(u32 channel, const char16_t* text) override {
        calls.push_back("post " + std::to_string(channel));
        posted.emplace_back(channel, text ? text : u"");
    }
    const char16_t* AgentName(u32 agent) override { return names.count(agent) ? names.at(agent).c_str() : nullptr; }
    const char16_t* PlayerName(u32 player) override {
        return playerNames.count(player) ? playerNames.at(player).c_str() : nullptr;
    }
    const char16_t* LastWhisperName() override { return lastWhisper.empty() ? nullptr : lastWhisper.c_str(); }
    bool PetOwner(u32 pet, u32* owner) override {
        if (!petOwners.count(pet))
            return false;
        *owner = petOwners.at(pet);
        return true;
    }
    u32 PetOf(u32 owner) override {
        for (const auto& [pet, petOwner] : petOwners)
            if (petOwner == owner)
                return pet;
        return 0;
    }
    u32 AgentHero(u32 agent) override { return agentHeroes.count(agent) ? agentHeroes.at(agent) : 0; }
    u32 AgentInventory(u32 agent) override { return inventories.count(agent) ? inventories.at(agent) : 0; }
    void HoldFullModelDetail(bool hold) override { calls.push_back(hold ? "full detail" : "detail"); }
    void SaveAgentViewLog() override { calls.push_back("agent view log"); }
    u32 SkillBarSkill(u32 agent, u32 slot) override {
        return skillBars.count(agent) && slot < skillBars.at(agent).size() ? skillBars.at(agent)[slot] : 0;
    }
    // "remember <category> <name>"
    void RememberFriend(const char16_t* name, u32 category) override {
        std::string narrow = "remember " + std::to_string(category) + " ";
        for (; *name; ++name)
            narrow += (char)*name;
        calls.push_back(narrow);
    }
    bool ItemValid(u32 item) override { return items.count(item) != 0; }
    u32 ItemQuantity(u32 item) override { return ItemValid(item) ? items.at(item).quantity : 0; }
    u32 ItemFlags(u32 item) override { return ItemValid(item) ? items.at(item).flags : 0; }
    u32 ItemValue(u32 item) override { return ItemValid(item) ? items.at(item).value : 0; }
    u32 LastMapId() override { return lastMapId; }
    void AgentViewsStart() override { ++viewStarts; }
    void AgentViewsEnd() override { ++viewEnds; }
    void AgentViewsSuspend() override { ++viewHolds; }
    void AgentViewsResume() override { --viewHolds; }
    void AgentViewsUpdate(f32) override { ++viewUpdates; }
    void AgentViewsSetCamera(const f32 eye[3], const f32 target[3]) override {
        cameras.push_back({eye[0], eye[1], eye[2], target[0], target[1], target[2]});
    }
    void DrawWorld(f32, const f32 eye[3], const f32 target[3], f32) override {
        drawn.push_back({eye[0], eye[1], eye[2], target[0], target[1], target[2]});
    }
    void FrameChores(f32 seconds) override { chores.push_back(seconds); }

    std::map<u32, GmFakeAgent> agents;
    std::map<u32, u32> playerAgents;
    // Pets by agent with their owners' agents; active heroes' agents with their hero ids.
    std::map<u32, u32> petOwners, agentHeroes;
    // The client's inventories of agents (the controlled character's, the active heroes').
    std::map<u32, u32> inventories;
    // The skills of an agent's skill bar by slot.
    std::map<u32, std::vector<u32>> skillBars;
    bool moveBlocked = false;
    u32 now = 1000;
    std::set<u32> held;
    u32 controlled = 0, mapKind = 0, autoTarget = 0;
    bool observing = false, armed = false, modifier = false;
    std::vector<std::string> calls;
    u32 manual = 0, underPointer = 0, mapType = 0, mapRegion = 0, lastMapId = 0;
    bool gameMaster = false, playerFlag2 = false, scoreEntry = false;
    // The own party: {is a player, player id or agent} by slot.
    std::vector<std::pair<bool, u32>> party;
    // Items by id.
    struct Item {
        u32 quantity, flags, value;
    };
    std::map<u32, Item> items;
    // Agents' coded names.
    std::map<u32, std::u16string> names;
    // Players' names, and the last whisper's sender (empty: none).
    std::map<u32, std::u16string> playerNames;
    std::u16string lastWhisper;
    u32 viewStarts = 0, viewEnds = 0, viewUpdates = 0;
    i32 viewHolds = 0;  // the agent views' holds not given back
    std::vector<f32> chores;  // the seconds of each frame's chores
    std::vector<std::vector<f32>> cameras, drawn;  // eye and target, as the views are told and drawn
    std::map<u32, std::pair<f32, f32>> markers;
    u32 focus = 0;
    f32 move[2] = {1, 0};
    bool acted = false, keepBehind = false;
    u32 mapId = 0;
    // Replaces the height field's profile when set (a map's odd answers).
    std::function<void(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points)> profile;
    std::function<bool(const f32 from[3], const f32 to[3], f32* fraction)> probe;
    std::function<bool(f32 seconds, GmCamKey* key)> cinematic;

    std::vector<std::pair<f32, f32>> headings;
    std::vector<std::pair<u32, u32>> opacities;
    std::vector<bool> inside;
    std::vector<u32> budgets;
    std::vector<std::u16string> chat;
    // The coded texts posted to the chat log, by channel.
    std::vector<std::pair<u32, std::u16string>> posted;

private:
    f32 Sample(u32 i, u32 j) const { return m_heights[j * (m_cols + 1) + i]; }
    f32 m_x0 = 0, m_y1 = 0;
    u32 m_cols = 0, m_rows = 0;
    std::vector<f32> m_heights;
};

}  // namespace TestSupport
