// The compass's agents layer: the characters within range as coloured dots, a ring around the
// current target, an arrow for the player while the compass keeps north up, and the active
// quest's marker: a spinning, pulsing star inside the compass or a pulsing arrow on the rim
// pointing toward a marker farther away. A newly set marker gets the highlight effect (the
// compass's child 0) and a sound.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

constexpr u32 COMPASS_QUEST_EFFECT_CHILD = 0;
// The layer's art: the dots (two shapes side by side in the top half), the target ring (the same
// layout), the player's arrow (pointing up; an observer's), the quest marker (the star on the
// left, the rim arrow on the right).
constexpr u32 COMPASS_DOT_FILE = 50465, COMPASS_RING_FILE = 50466, COMPASS_ARROW_FILE = GM_MAP_ARROW_FILE,
              COMPASS_ARROW_OBSERVER_FILE = GM_MAP_ARROW_OBSERVER_FILE, COMPASS_QUEST_FILE = 111829;
constexpr u32 COMPASS_QUEST_SOUND = 122702;
constexpr float COMPASS_QUEST_EFFECT_SIZE = 65;

// A query of the agents layer: the agent views' mask and how its dots are drawn; later queries
// draw on top of earlier ones.
struct CompassAgentQuery {
    u32 mask;
    bool dimmed;
    u32 shape;  // 0 the dot texture's left half, 1 its right half
};
extern const CompassAgentQuery COMPASS_AGENT_QUERIES[7];

class CompassTarget {
public:
    CompassTarget(FrameId compass, const CompassRect& rect);
    ~CompassTarget();
    CompassTarget(const CompassTarget&) = delete;
    CompassTarget& operator=(const CompassTarget&) = delete;

    void Resize(const CompassRect& rect) { m_rect = rect; }
    void Paint();
    void Update(const float centre[2], const float dir[2], const float cameraDir[2], float dt);

    // The quest marker: set (with the highlight and its sound when asked), cleared, whose.
    void SetQuestMarker(i32 questId, const float position[2], bool withEffect);
    void ClearQuestMarker();
    i32 QuestId() const { return m_questId; }

    // What the last update drew, for the compass's tests: the agents and their frame points,
    // whether the ring and the arrow show, and the quest marker's colour.
    const TArray<u32>& DrawnAgents() const { return m_agents; }
    HGrModel QuestModel() const { return m_quest; }
    HGrModel RingModel() const { return m_ring; }
    HGrModel ArrowModel() const { return m_arrow; }
    HGrModel DotModel() const { return m_dots; }
    bool RingShown() const { return m_ringShown; }
    bool ArrowShown() const { return m_arrowShown; }
    u32 QuestColor() const { return m_questColor; }
    bool QuestOnRim() const { return m_questOnRim; }

private:
    void UpdateAgents(const float centre[2], const float dir[2], u32 focus, bool northUp, u32 target);
    void UpdateArrow(const float centre[2], const float dir[2], const float cameraDir[2], u32 focus,
                     bool northUp);
    void UpdateQuest(const float centre[2], const float dir[2], float dt);
    void ShowQuest(bool shown);

    FrameId m_compass;
    CompassRect m_rect;
    HGrDynaset m_dynaset = nullptr;
    HGrModel m_dots = nullptr, m_ring = nullptr, m_arrow = nullptr, m_quest = nullptr;
    TArray<u32> m_agents, m_query;
    TArray<float> m_points;  // x, y per drawn agent
    TArray<u32> m_styles;    // the query of each drawn agent
    i32 m_questId = -1;
    float m_questPos[2];
    float m_spin = 0;
    u32 m_questColor = 0;
    bool m_questOnRim = false, m_ringShown = false, m_arrowShown = false;
};
