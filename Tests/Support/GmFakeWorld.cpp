/*
 * Plays the game world for code under test: queries are answered from maps and fields the test
 * sets, and most commands become lines of text in `calls`, whose order a test can compare.
 * Construction registers the object through GmSetWorld and destruction registers null. Ground
 * queries share one sampled height field, which HeightAt interpolates for the profile and the pick
 * alike. The optional callbacks supply the collision probe and the cinematic keys, and can replace
 * the terrain profile.
 */
#include "Tests/Support/GmFakeWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Kx/Ui/Game/GmWorld.h"

namespace TestSupport {

namespace {
constexpr f32 CELL = 96;
}

GmFakeWorld::GmFakeWorld() {
    GmSetWorld(this);
}

GmFakeWorld::~GmFakeWorld() {
    GmSetWorld(nullptr);
}

void GmFakeWorld::SetHeightfield(f32 x0, f32 y1, u32 cols, u32 rows, std::vector<f32> heights) {
    m_x0 = x0;
    m_y1 = y1;
    m_cols = cols;
    m_rows = rows;
    m_heights = std::move(heights);
}

// A new id starts from GmFakeAgent's defaults; a known one is only moved and keeps its other
// fields. The reference stays good while further agents are placed, since std::map does not move
// its elements.
GmFakeAgent& GmFakeWorld::Place(u32 agent, f32 x, f32 y, f32 z) {
    GmFakeAgent& a = agents[agent];
    a.position[0] = x;
    a.position[1] = y;
    a.position[2] = z;
    return a;
}

bool GmFakeWorld::InsideField(f32 x, f32 y) const {
    // The test of m_cols makes every point lie outside when no field is set, which also keeps
    // HeightAt from computing m_cols - 1 on zero. All four borders count as inside.
    return m_cols && x >= m_x0 && x <= m_x0 + CELL * (f32)m_cols && y <= m_y1 && y >= m_y1 - CELL * (f32)m_rows;
}

f32 GmFakeWorld::HeightAt(f32 x, f32 y) const {
    if (!InsideField(x, y))
        return 0;
    const f32 gx = (x - m_x0) / CELL, gy = (m_y1 - y) / CELL;
    // The far borders belong to the last cell. With 4 columns, x = x0 + 384 gives gx = 4, clamped
    // to i = 3 with u = 1, so Sample(i + 1, j) stays within the row.
    const u32 i = std::min((u32)gx, m_cols - 1), j = std::min((u32)gy, m_rows - 1);
    const f32 u = gx - (f32)i, v = gy - (f32)j;
    const f32 a = Sample(i, j), b = Sample(i + 1, j), c = Sample(i, j + 1), d = Sample(i + 1, j + 1);
    // a, b, c, d are the top-left, top-right, bottom-left and bottom-right corners. With heights
    // 0, 10, 20, 40 the point u = v = 0.5 lies on the diagonal and gets 0 + 5 + 10 = 15; the other
    // triangle's formula gives 40 - 10 - 15 = 15 too, so the surface has no step there.
    if (u + v <= 1)
        return a + u * (b - a) + v * (c - a);
    return d + (1 - u) * (c - d) + (1 - v) * (b - d);
}

bool GmFakeWorld::AgentValid(u32 agent) {
    auto it = agents.find(agent);
    return it != agents.end() && it->second.valid;
}

void GmFakeWorld::AgentPosition(u32 agent, f32 out[3]) {
    // at() throws for an agent never placed, where AgentValid and AgentStatus answer false and 0.
    // The valid flag is not looked at.
    const GmFakeAgent& a = agents.at(agent);
    std::copy(a.position, a.position + 3, out);
}

f32 GmFakeWorld::AgentRadius(u32 agent) {
    return agents.at(agent).radius;
}

void GmFakeWorld::AgentFacing(u32 agent, f32 out[2]) {
    const GmFakeAgent& a = agents.at(agent);
    out[0] = a.facing[0];
    out[1] = a.facing[1];
}

u32 GmFakeWorld::AgentStatus(u32 agent) {
    auto it = agents.find(agent);
    return it == agents.end() ? 0 : it->second.status;
}

u32 GmFakeWorld::AgentTeamToken(u32 agent) {
    auto it = agents.find(agent);
    return it == agents.end() ? 0 : it->second.team;
}

void GmFakeWorld::QueryAgents(u32 mask, TArray<u32>* ids) {
    // The map is walked by key, so ids come out in ascending order; one shared bit between the
    // masks is enough to match.
    for (const auto& [id, a] : agents)
        if (a.valid && (a.queryMask & mask))
            ids->Add(id);
}

bool GmFakeWorld::MarkerPosition(u32 marker, f32 out[2]) {
    auto it = markers.find(marker);
    if (it == markers.end())
        return false;
    out[0] = it->second.first;
    out[1] = it->second.second;
    return true;
}

bool GmFakeWorld::TerrainProfile(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) {
    if (profile) {
        profile(p0, p1, points);
        return true;
    }
    // Every crossing of the segment with a cell's sides and its diagonal (x + y whole in cell
    // units), where the triangulated surface bends; only lines of the grid itself count, so that
    // a segment reaching far past the map (or one not finite) costs no more than the grid.
    const f32 ax = (p0[0] - m_x0) / CELL, ay = (m_y1 - p0[1]) / CELL;
    const f32 bx = (p1[0] - m_x0) / CELL, by = (m_y1 - p1[1]) / CELL;
    std::vector<f32> ts{0, 1};
    auto crossings = [&](f32 a, f32 b, f32 last) {
        // Equal ends mean the segment runs along this family of lines, and t would divide by zero.
        // Dropping values that are not finite also keeps NaN out of the sort below.
        if (a == b || !std::isfinite(a) || !std::isfinite(b))
            return;
        const f32 lo = std::max(0.0f, std::ceil(std::min(a, b))), hi = std::min(last, std::floor(std::max(a, b)));
        for (f32 k = lo; k <= hi; ++k) {
            const f32 t = (k - a) / (b - a);
            if (t > 0 && t < 1)
                ts.push_back(t);
        }
    };
    if (m_cols) {
        crossings(ax, bx, (f32)m_cols);
        crossings(ay, by, (f32)m_rows);
        crossings(ax + ay, bx + by, (f32)(m_cols + m_rows));
    }
    // The three families were appended one after another, so their crossings must be merged into
    // order along the segment. Duplicates stay: going from (0.5, 0.5) to (1.5, 1.5) in cell units
    // meets all three families at t = 0.5 and yields that point three times.
    std::sort(ts.begin(), ts.end());
    for (f32 t : ts) {
        const f32 x = p0[0] + (p1[0] - p0[0]) * t, y = p0[1] + (p1[1] - p0[1]) * t;
        points->Add({x, y, HeightAt(x, y)});
    }
    // Without a field the two end points are still added, at height 0, but the answer is false.
    return m_cols != 0;
}

bool GmFakeWorld::TerrainRect(f32 rect[4]) {
    if (!m_cols)
        return false;
    rect[0] = m_x0;
    rect[1] = m_y1 - CELL * (f32)m_rows;
    rect[2] = m_x0 + CELL * (f32)m_cols;
    rect[3] = m_y1;
    return true;
}

bool GmFakeWorld::TerrainHeights(u32 i0, u32 j0, u32 w, u32 h, f32* out) {
    // w and h count vertices, one more than the cells: with 4 columns, i0 = 3 and w = 2 fits, w =
    // 3 is refused. A refusal leaves out untouched.
    if (!m_cols || i0 + w > m_cols + 1 || j0 + h > m_rows + 1)
        return false;
    for (u32 j = 0; j < h; ++j)
        for (u32 i = 0; i < w; ++i)
            out[j * w + i] = Sample(i0 + i, j0 + j);
    return true;
}

bool GmFakeWorld::ProbeSegment(const f32 from[3], const f32 to[3], f32* fraction) {
    return probe && probe(from, to, fraction);
}

bool GmFakeWorld::CinematicKey(f32 seconds, GmCamKey* key) {
    return cinematic && cinematic(seconds, key);
}

namespace {
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}
// A value as text: no minus before a zero.
double V(f32 x) {
    // Negative zero compares equal to 0 and is replaced, as printf would write it "-0.000" and the
    // recorded text would differ from the expected one.
    return x == 0 ? 0.0 : (double)x;
}
}  // namespace

void GmFakeWorld::SetHeading(f32 x, f32 y) {
    headings.push_back({x, y});
    calls.push_back(Format("heading %.3f,%.3f", V(x), V(y)));
}

u32 GmFakeWorld::PlayerAgent(u32 player) {
    auto it = playerAgents.find(player);
    return it == playerAgents.end() ? 0 : it->second;
}

void GmFakeWorld::AgentLocation(u32 agent, f32 xy[2], u32* plane) {
    const GmFakeAgent& a = agents.at(agent);
    xy[0] = a.position[0];
    xy[1] = a.position[1];
    *plane = a.plane;
}

void GmFakeWorld::MoveKeys(const f32 dir[2], f32 length, f32 forward, f32 strafe, bool send) {
    calls.push_back(Format("keys %.3f,%.3f %.0f f%.0f s%.0f%s", V(dir[0]), V(dir[1]), V(length), V(forward), V(strafe), send ? " send" : ""));
}

void GmFakeWorld::MoveToPoint(f32 x, f32 y, u32 plane) {
    calls.push_back(Format("point %.0f,%.0f %u", (double)x, (double)y, plane));
}

void GmFakeWorld::Turn(f32 rate) {
    calls.push_back(Format("turn %.3f", V(rate)));
}

bool GmFakeWorld::ScreenRay(const f32 point[2], f32 origin[3], f32 dir[3]) {
    // The point (0.5, 0.25) gives a ray from (500, 250, -5000) along +z, which is downward here:
    // smaller z is higher.
    origin[0] = point[0] * 1000;
    origin[1] = point[1] * 1000;
    origin[2] = -5000;
    dir[0] = dir[1] = 0;
    dir[2] = 1;
    return true;
}

bool GmFakeWorld::Pick(const f32 origin[3], const f32 dir[3], f32 point[3], u32* plane) {
    // Only the sign of dir's z matters; the hit is the ground right below the origin, whatever the
    // slant. With no field set, any point is hit at height 0.
    if (dir[2] <= 0 || (m_cols && !InsideField(origin[0], origin[1])))
        return false;
    point[0] = origin[0];
    point[1] = origin[1];
    point[2] = HeightAt(origin[0], origin[1]);
    *plane = 0;
    return true;
}

void GmFakeWorld::ShowTargetCursor(f32 x, f32 y, u32 plane) {
    calls.push_back(Format("cursor %.0f,%.0f %u", (double)x, (double)y, plane));
}

void GmFakeWorld::RequestPosition(f32 x, f32 y, u32 plane) {
    calls.push_back(Format("position %.0f,%.0f %u", (double)x, (double)y, plane));
}

void GmFakeWorld::SelectManual(u32 agent) {
    // Stored as well as recorded, so ManualTarget and CurrentTarget answer the new agent at once;
    // after TargetClear, CurrentTarget falls back to autoTarget.
    manual = agent;
    calls.push_back(Format("select %u", agent));
}

void GmFakeWorld::WorldRequest(u32 request, u32 agent, u32 m) {
    calls.push_back(Format("request %u %u m%u", request, agent, m));
}

void GmFakeWorld::AgentAction(u32 action, u32 agent) {
    calls.push_back(Format("action %u %u", action, agent));
}

void GmFakeWorld::TradeRequest(u32 agent) {
    calls.push_back(Format("trade %u", agent));
}

}  // namespace TestSupport

namespace TestSupport {

u32 GmFakeWorld::TargetNearest(u32 mask) {
    // The cycling calls only record their mask; the 0 they return leaves `manual` as it was.
    calls.push_back(Format("nearest 0x%x", mask));
    return 0;
}

u32 GmFakeWorld::TargetNext(u32 mask) {
    calls.push_back(Format("next 0x%x", mask));
    return 0;
}

u32 GmFakeWorld::TargetPrevious(u32 mask) {
    calls.push_back(Format("previous 0x%x", mask));
    return 0;
}

void GmFakeWorld::TargetClear() {
    calls.push_back("clear");
    manual = 0;
}

u32 GmFakeWorld::PickAgent(u32 mask, const f32[2]) {
    calls.push_back(Format("pick 0x%x", mask));
    return underPointer;
}

void GmFakeWorld::SendChatCommand(const char16_t* line) {
    std::string narrow = "chat ";
    for (; *line; ++line)
        narrow += (char)*line;
    calls.push_back(narrow);
}

void GmFakeWorld::Watch(u32 agent) {
    calls.push_back(Format("watch %u", agent));
}

bool GmFakeWorld::PartyMember(u32 slot, bool* player, u32* id) {
    if (slot >= party.size())
        return false;
    *player = party[slot].first;
    *id = party[slot].second;
    return true;
}

void GmFakeWorld::SetNameMask(u32 mask) {
    calls.push_back(Format("names 0x%x", mask));
}

}  // namespace TestSupport
