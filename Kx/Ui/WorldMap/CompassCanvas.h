// The compass's drawing for the party: a drag with the left button draws a line that the other
// members see, a click sends a ping (a pulsing ring with a dot). Own knots (world points over
// 96, rounded) leave in batches every 250 ms; received lines replay knot by knot, 25 ms apart.
// Line points fade out within five seconds, pings last three. The canvas also shows a route
// handed to the compass and pings on targets that party members call.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"
#include "Kx/Ui/WorldMap/CompassRibbon.h"

constexpr u32 COMPASS_MAX_KNOTS = 16;         // a drawing message's knots
constexpr u32 COMPASS_MAX_PINGS = 8;
constexpr u32 COMPASS_SEND_MS = 250;          // own knots leave this often
constexpr u32 COMPASS_KNOT_MS = 25;           // a drawn knot at most this often; received ones replay so
constexpr float COMPASS_KNOT_UNITS = 96;      // world units of a knot
constexpr float COMPASS_LINE_SECONDS = 5;     // a line point's life
constexpr float COMPASS_PING_SECONDS = 3;
constexpr u32 COMPASS_PING_RED = 0xffff0000;
constexpr u32 COMPASS_LINE_COLOR = 0xffffffff, COMPASS_ROUTE_COLOR = 0xffffff20;
constexpr u32 COMPASS_LINE_DOT_FILE = 50465, COMPASS_PING_DOT_FILE = 50468, COMPASS_PING_RING_FILE = 49225;
constexpr u32 COMPASS_PING_SOUND = 63533;

struct CompassKnot {
    i32 x, y;
};

class CompassCanvas {
public:
    CompassCanvas(const CompassRect& rect, FrameId compass);
    ~CompassCanvas();
    CompassCanvas(const CompassCanvas&) = delete;
    CompassCanvas& operator=(const CompassCanvas&) = delete;

    void Resize(const CompassRect& rect);
    void Paint() const;

    // The own line, from frame points: pressed, moved, released.
    void BeginLine(float x, float y);
    void ExtendLine(float x, float y);
    void EndLine(float x, float y);
    // Inside the compass's circle.
    bool Claims(float x, float y) const;
    // A frame point's world point: around the focus agent, turned as the compass (north up
    // when kept so); without a focus agent around the world's origin, looking east.
    void FrameToWorld(float x, float y, float out[2]) const;

    // Another member's drawing: its knots are cut to COMPASS_MAX_KNOTS (logged).
    void AddReceivedLine(u32 sender, u32 lineId, u32 count, const CompassKnot* knots);
    // A ping at a world point, or one that follows an agent (red); false for a ninth.
    bool StartPing(const float world[2], u32 color);
    bool StartAgentPing(u32 agent);
    // The route: points of four words, x and y first.
    void ShowRoute(u32 count, const float* points);
    void Update(const float centre[2], const float dir[2]);

    // What the tests look at: the pings' count and colours, the line points drawn by the last
    // update (frame points) and their intensities, the own knots not sent yet.
    u32 PingCount() const { return (u32)m_pings.size(); }
    u32 PingColor(u32 i) const { return m_pings[i].color; }
    const TArray<float>& DrawnPoints() const { return m_points; }
    const TArray<float>& DrawnIntensities() const { return m_intensities; }
    u32 PendingKnots() const { return m_pending.Count(); }
    u32 VertexCount() const { return m_vertexCount; }

private:
    struct Point {
        u32 time;  // ms; a received point shows from then
        float age;
        float x, y;
    };
    struct Line {
        u32 owner, id, color;
        std::vector<Point> points;
    };
    struct Ping {
        float age = 0;
        u32 agent = 0, color = 0;
        HGrModel dot = nullptr, ring = nullptr;
        float x = 0, y = 0;
        bool follow = false;
    };
    static u64 Key(u32 owner, u32 id) { return (u64)owner << 32 | id; }

    void QueueKnot(const Point& p);
    Line* Current();
    void FreeLine(u64 key);
    bool AddPing(Ping ping);
    void UpdatePings(float dt, const float centre[2], const float dir[2]);
    void Send(u32 elapsedMs);
    void Build();

    CompassRect m_rect;
    FrameId m_compass;
    HGrDynaset m_dynaset = nullptr;
    HGrModel m_lineModel = nullptr;
    std::vector<u32> m_freeIds;  // taken from the back: 7 first
    u32 m_nextId = 8;
    std::vector<Ping> m_pings;
    u32 m_lastKnotMs = 0, m_lastUpdateMs = 0;
    bool m_drawing = false;
    u32 m_currentId = 0;
    std::unordered_map<u64, Line> m_lines;
    std::vector<u64> m_order;  // the lines in the order they came
    TArray<CompassKnot> m_pending{32};
    u32 m_countdown = COMPASS_SEND_MS;
    TArray<float> m_points{64}, m_intensities{64};
    TArray<u32> m_colors{64}, m_counts{64};
    CompassRibbon m_ribbon;
    u32 m_vertexCount = 0;
};
