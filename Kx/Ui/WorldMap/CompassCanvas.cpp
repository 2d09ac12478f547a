/*
 * Keeps lines and pings in world coordinates and redraws them as the player moves and turns.
 * Pointer input and received messages add points; own ones are also queued as knots, which Send
 * passes on under the current line's id. Update is the recurring step: it ages everything,
 * projects it around the given centre and direction, and rewrites the line vertices and the pings'
 * transforms. Paint only hands the models to the frame, so a ping that comes or goes has to
 * invalidate the content. m_lines and m_order hold the same keys and must change together.
 */
#include "Kx/Ui/WorldMap/CompassCanvas.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassRibbon.h"

namespace {

constexpr u32 LAYER_LINES = 4, LAYER_PINGS = 8, SORT_GROUP = 6, MATERIAL_FLAGS = 0x3e0;
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr float PING_DOT_SCALE = 19.2f;
constexpr u32 RING_SEGMENTS = 16;
// Both share the owner half of a line's key with the senders of received lines, so neither value
// may be a sender's number.
constexpr u32 OWN = 0, ROUTE = 0xffffffff;

// Null when the texture or the material cannot be made; callers then go without that model. The
// texture's handle is closed here either way, so a caller has only the material to close.
HGrMaterial Material(u32 fileId, u32 textureFlags, u32 op, u32 arg, u32 sortOrder) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, sortOrder);
    HandleClose(texture);
    return material;
}

// The model is given the transform before the pop, which leaves the world stack as it was. Scaling
// follows the translation, so x and y stay in frame units and only the model's own size is scaled.
void SetWorld(HGrModel model, float x, float y, float scale) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

// A knot of a received drawing as a world coordinate: finite for every 32-bit knot.
float KnotWorld(i32 k) {
    return (float)k * COMPASS_KNOT_UNITS;
}

// The clamp keeps a knot within the 16 bits Send packs it into; a value that is not finite becomes
// 0. World 1000 gives 10.42, so knot 10, which a receiver draws at 960.
i32 WorldKnot(float v) {
    const float k = std::round(v / COMPASS_KNOT_UNITS);
    return std::isfinite(k) ? (i32)std::clamp(k, -32768.0f, 32767.0f) : 0;
}

}  // namespace

CompassCanvas::CompassCanvas(const CompassRect& rect, FrameId compass)
    : m_rect(rect), m_compass(compass), m_freeIds{0, 1, 2, 3, 4, 5, 6, 7} {
    m_dynaset = GrDynasetCreate(FVF, 0);
    if (HGrMaterial material = Material(COMPASS_LINE_DOT_FILE, 16, 4, 482, 4)) {
        // Without the material or the dynaset there is no line model; the other methods test for
        // that, and pings and sending go on.
        if (m_dynaset) {
            const void* geometry = m_dynaset;
            m_lineModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        }
        HandleClose(material);
    }
    if (m_lineModel)
        GrModelSetSortGroup(m_lineModel, SORT_GROUP);
    Resize(rect);
    // Without this the first Update would count the time since the clock's zero as elapsed.
    m_lastUpdateMs = TimeGetMs();
}

CompassCanvas::~CompassCanvas() {
    // Ping holds bare handles and has no destructor, so they are closed wherever a ping ends: here
    // and in UpdatePings.
    for (Ping& p : m_pings)
        for (HGrModel m : {p.dot, p.ring})
            if (m)
                HandleClose(m);
    if (m_lineModel)
        HandleClose(m_lineModel);
    if (m_dynaset)
        HandleClose(m_dynaset);
}

void CompassCanvas::Resize(const CompassRect& rect) {
    m_rect = rect;
    // Update writes line points without y0, so the model's transform has to add it.
    if (m_lineModel)
        SetWorld(m_lineModel, 0, m_rect.y0, 1);
}

void CompassCanvas::Paint() const {
    if (m_lineModel)
        FrameAddModels(m_compass, 1, &m_lineModel, LAYER_LINES);
    for (const Ping& p : m_pings)
        for (HGrModel m : {p.ring, p.dot})
            if (m)
                FrameAddModels(m_compass, 1, &m, LAYER_PINGS);
}

// Around the focus agent, turned as the compass (north up when kept so); without a focus agent
// around the world's origin, looking east.
void CompassCanvas::FrameToWorld(float x, float y, float out[2]) const {
    const GmUiProcs& procs = GmProcs();
    float centre[2] = {0, 0}, dir[2] = {1, 0};
    const u32 focus = procs.avGetFocusAgent();
    if (focus && procs.avValidate(focus)) {
        float p[3] = {};
        procs.avGetPosition(focus, p);
        centre[0] = p[0], centre[1] = p[1];
        if (PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP)) {
            dir[0] = 0, dir[1] = 1;
        } else {
            float view[3] = {};
            procs.camGetViewDir(view);
            const float length = std::sqrt(view[0] * view[0] + view[1] * view[1]);
            // A view straight up or down has no direction on the ground; dir then stays east and
            // nothing is divided by zero.
            if (length > 0 && std::isfinite(length))
                dir[0] = view[0] / length, dir[1] = view[1] / length;
        }
    }
    CompassUnproject(m_rect, x, y, centre, dir, out);
}

void CompassCanvas::QueueKnot(const Point& p) {
    m_pending.Add(CompassKnot{WorldKnot(p.x), WorldKnot(p.y)});
}

CompassCanvas::Line* CompassCanvas::Current() {
    const auto it = m_lines.find(Key(OWN, m_currentId));
    return it == m_lines.end() ? nullptr : &it->second;
}

// The key comes by value because m_order is compacted here: a reference into it would change
// during the removal.
void CompassCanvas::FreeLine(u64 key) {
    const auto it = m_lines.find(key);
    if (it == m_lines.end())
        return;
    // BeginLine takes ids from the back, so the id just freed is the last of the free ones to be
    // used again.
    if (it->second.owner == OWN)
        m_freeIds.insert(m_freeIds.begin(), it->second.id);
    m_lines.erase(it);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), key), m_order.end());
}

void CompassCanvas::BeginLine(float x, float y) {
    // Send puts every pending knot under m_currentId. A new line must wait until the last one's
    // knots have left, or they would go out under the new id.
    if (m_pending.Count() || !std::isfinite(x) || !std::isfinite(y))
        return;
    if (!m_freeIds.empty()) {
        m_currentId = m_freeIds.back();
        m_freeIds.pop_back();
    } else {
        m_currentId = m_nextId++;
    }
    float w[2];
    FrameToWorld(x, y, w);
    const u64 key = Key(OWN, m_currentId);
    // The first point stays where the press was; the second follows the pointer until ExtendLine
    // fixes it by adding another.
    m_lines[key] = Line{OWN, m_currentId, COMPASS_LINE_COLOR, {{0, 0, w[0], w[1]}, {0, 0, w[0], w[1]}}};
    m_order.push_back(key);
    m_lastKnotMs = TimeGetMs();
    m_drawing = true;
}

void CompassCanvas::ExtendLine(float x, float y) {
    Line* line = m_drawing ? Current() : nullptr;
    if (!line || !std::isfinite(x) || !std::isfinite(y))
        return;
    float w[2];
    FrameToWorld(x, y, w);
    const u32 now = TimeGetMs();
    if (now - m_lastKnotMs > COMPASS_KNOT_MS) {
        m_lastKnotMs = now;
        // BeginLine queues nothing, so the start goes into the queue here, ahead of the first knot
        // added.
        if (!m_pending.Count() && line->points.size() == 2)
            QueueKnot(line->points[0]);
        line->points.push_back({0, 0, w[0], w[1]});
        QueueKnot(line->points.back());
    } else {
        line->points.back().x = w[0];
        line->points.back().y = w[1];
    }
}

void CompassCanvas::EndLine(float x, float y) {
    Line* line = m_drawing ? Current() : nullptr;
    // Cleared before the checks, so a release ends the drawing even when the line has already
    // expired or the point is unusable.
    m_drawing = false;
    if (!line || !std::isfinite(x) || !std::isfinite(y))
        return;
    float w[2];
    FrameToWorld(x, y, w);
    line->points.back() = {0, 0, w[0], w[1]};
    QueueKnot(line->points.back());
    // A click: a ping here, and the one knot still goes out (the others see a ping too).
    if (line->points.size() < 3 && m_pending.Count() == 1) {
        StartPing(w, COMPASS_PING_RED);
        // This leaves m_currentId and m_pending alone, so the knot still goes out under this id,
        // and BeginLine refuses a new line until then.
        FreeLine(Key(OWN, m_currentId));
    }
}

bool CompassCanvas::Claims(float x, float y) const {
    // Written as a negated test so that a NaN side is refused along with an empty rectangle,
    // before the divisions below.
    if (!(m_rect.Width() > 0 && m_rect.Height() > 0))
        return false;
    const float u = x / m_rect.Width() - 0.5f, v = (y - m_rect.y0) / m_rect.Height() - 0.5f;
    return u * u + v * v < COMPASS_RADIUS_SQ;
}

void CompassCanvas::AddReceivedLine(u32 sender, u32 lineId, u32 count, const CompassKnot* knots) {
    if (!knots || !count)
        return;
    if (count > COMPASS_MAX_KNOTS) {
        LogMsg(2, "Compass: a drawing of %u knots from %u is cut to %u", count, sender, COMPASS_MAX_KNOTS);
        count = COMPASS_MAX_KNOTS;
    }
    const u64 key = Key(sender, lineId);
    auto it = m_lines.find(key);
    if (it == m_lines.end()) {
        // Only a line not known yet turns a single knot into a ping. For a known line it is one
        // more point, as a long drawing arrives in several messages.
        if (count == 1) {
            const float w[2] = {KnotWorld(knots[0].x), KnotWorld(knots[0].y)};
            StartPing(w, COMPASS_PING_RED);
            return;
        }
        it = m_lines.emplace(key, Line{sender, lineId, COMPASS_LINE_COLOR, {}}).first;
        m_order.push_back(key);
    }
    const u32 now = TimeGetMs();
    // The batch is spread out from its arrival: knot 0 shows fully after 25 ms, knot 15 after 400
    // ms.
    for (u32 i = 0; i < count; ++i)
        it->second.points.push_back(
            {now + COMPASS_KNOT_MS * (i + 1), 0, KnotWorld(knots[i].x), KnotWorld(knots[i].y)});
}

bool CompassCanvas::AddPing(Ping ping) {
    // Tested before any model is built, so a refused ping leaves no handles behind.
    if (m_pings.size() >= COMPASS_MAX_PINGS)
        return false;
    if (HGrMaterial material = Material(COMPASS_PING_DOT_FILE, 32, 4, 410, 0)) {
        const float rect[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        ping.dot = GrBuildQuad(rect, 0, 1, material);
        HandleClose(material);
    }
    if (HGrMaterial material = Material(COMPASS_PING_RING_FILE, 32, 4, 2458, 0)) {
        // The disc covers the whole face. UpdatePings shows the ring on it by moving and scaling
        // the texture, not the disc.
        const float w = m_rect.Width(), h = m_rect.Height();
        const float centre[3] = {w / 2, h / 2, 0};
        ping.ring = GrBuildDisc(centre, COMPASS_RADIUS * std::min(w, h), RING_SEGMENTS, 1, material);
        HandleClose(material);
    }
    for (HGrModel m : {ping.dot, ping.ring})
        if (m)
            GrModelSetSortGroup(m, SORT_GROUP);
    if (ping.ring)
        SetWorld(ping.ring, 0, m_rect.y0, 1);
    m_pings.push_back(ping);
    if (FrameIsVisible(m_compass))
        GmProcs().uiSoundPlay(COMPASS_PING_SOUND);
    FrameInvalidateContent(m_compass);
    return true;
}

bool CompassCanvas::StartPing(const float world[2], u32 color) {
    if (!std::isfinite(world[0]) || !std::isfinite(world[1]))
        return false;
    Ping p;
    p.color = color;
    p.x = world[0], p.y = world[1];
    return AddPing(p);
}

// The position stays 0, 0 until UpdatePings reads the agent's.
bool CompassCanvas::StartAgentPing(u32 agent) {
    Ping p;
    p.agent = agent;
    p.color = COMPASS_PING_RED;
    p.follow = true;
    return AddPing(p);
}

void CompassCanvas::ShowRoute(u32 count, const float* points) {
    // Each call replaces the route, and a call without points just removes it. The points age like
    // other lines' points, so a route fades unless it is handed over again.
    FreeLine(Key(ROUTE, ROUTE));
    if (!points || !count)
        return;
    const u32 now = TimeGetMs();
    Line route{ROUTE, ROUTE, COMPASS_ROUTE_COLOR, {}};
    for (u32 i = 0; i < count; ++i)
        if (std::isfinite(points[4 * i]) && std::isfinite(points[4 * i + 1]))
            route.points.push_back({now, 0, points[4 * i], points[4 * i + 1]});
    m_lines.emplace(Key(ROUTE, ROUTE), std::move(route));
    m_order.push_back(Key(ROUTE, ROUTE));
}

void CompassCanvas::UpdatePings(float dt, const float centre[2], const float dir[2]) {
    const GmUiProcs& procs = GmProcs();
    bool removed = false;
    for (size_t i = 0; i < m_pings.size();) {
        Ping& p = m_pings[i];
        p.age += dt;
        // A following ping ends early once its agent is no longer valid, before its position is
        // asked for.
        if (p.age > COMPASS_PING_SECONDS || (p.follow && !procs.avValidate(p.agent))) {
            for (HGrModel m : {p.dot, p.ring})
                if (m)
                    HandleClose(m);
            // The next ping moves into slot i, so the loop goes on without advancing.
            m_pings.erase(m_pings.begin() + (long)i);
            removed = true;
            continue;
        }
        float k = 1;
        if (p.follow) {
            float at[3] = {};
            procs.avGetPosition(p.agent, at);
            p.x = at[0], p.y = at[1];
            k = 2;
        }
        // f runs from 0 to 1 in each second, so the ring grows and fades once a second, to 0.4 of
        // the size after the first. At age 1.5, f is 0.5, fade 0.75 and s 0.2. The floor of 0.001
        // keeps k / s finite.
        const float f = p.age - std::floor(p.age), fade = 1 - f * f;
        const float s = std::max(f * (p.age > 1 ? 0.4f : 1.0f), 0.001f);
        const float rx = (p.x - centre[0]) / COMPASS_RANGE, ry = (p.y - centre[1]) / COMPASS_RANGE;
        // Turns the offset so that v runs along dir and u to its right; with dir 0, 1 they are
        // simply rx and ry.
        const float u = dir[1] * rx - dir[0] * ry, v = dir[0] * rx + dir[1] * ry;
        if (p.ring) {
            GrModelSetColor(p.ring, CompassWithAlpha(p.color, fade));
            GrTransformPush(GR_TRANSFORM_TEXTURE0);
            GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 0});
            // Scaling texture coordinates up makes the image smaller: k / s of 5 shows the ring at
            // a fifth of its size. The half steps around it keep the scaling centred on the image,
            // and k = 2 halves a following ping's ring.
            GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, k / s);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-0.5f, -0.5f, 0});
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-0.5f * u, 0.5f * v, 0});
            GrModelSetTextureTransform(p.ring, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE0);
        }
        if (p.dot) {
            const float at[2] = {p.x, p.y};
            const CompassOffset o = CompassClamp(CompassProject(at, centre, dir), COMPASS_DRAW_RADIUS);
            if (std::isfinite(o.u) && std::isfinite(o.v))
                SetWorld(p.dot, (o.u + 0.5f) * m_rect.Width(), (o.v + 0.5f) * m_rect.Height() + m_rect.y0,
                         PING_DOT_SCALE);
            // The dot stays opaque for two seconds and fades only in its third.
            GrModelSetColor(p.dot, CompassWithAlpha(p.color, p.age <= 2 ? 1 : fade));
        }
        ++i;
    }
    if (removed)
        FrameInvalidateContent(m_compass);
}

// The countdown runs by the time since the last update; when it runs out it starts again at
// 250 less what was left, and the pending knots leave in messages of at most 16.
void CompassCanvas::Send(u32 elapsedMs) {
    if (m_countdown > elapsedMs) {
        m_countdown -= elapsedMs;
        return;
    }
    // With 10 ms left and 16 elapsed, the next countdown is 240.
    m_countdown = COMPASS_SEND_MS - std::min(m_countdown, COMPASS_SEND_MS);
    for (u32 at = 0; at < m_pending.Count(); at += COMPASS_MAX_KNOTS) {
        const u32 n = std::min(COMPASS_MAX_KNOTS, m_pending.Count() - at);
        u32 words[COMPASS_MAX_KNOTS];
        // x takes the low half and y the high half; the u16 cast keeps a negative x from spilling
        // into y. Knot -1, 2 becomes 0x0002ffff.
        for (u32 i = 0; i < n; ++i)
            words[i] = (u32)(u16)m_pending[at + i].x | (u32)(u16)m_pending[at + i].y << 16;
        GmProcs().charCompassDraw(m_currentId, n, words);
    }
    m_pending.Clear();
}

void CompassCanvas::Update(const float centre[2], const float dir[2]) {
    const u32 now = TimeGetMs();
    // The unsigned difference stays right when the millisecond clock wraps. Pings and Send both
    // need the old m_lastUpdateMs, so it is renewed after them.
    const float dt = (float)(now - m_lastUpdateMs) / 1000;
    UpdatePings(dt, centre, dir);
    Send(now - m_lastUpdateMs);
    m_lastUpdateMs = now;

    m_points.Clear();
    m_intensities.Clear();
    m_colors.Clear();
    m_counts.Clear();
    const float w = m_rect.Width(), h = m_rect.Height();
    for (size_t li = 0; li < m_order.size();) {
        const u64 key = m_order[li];
        Line& line = m_lines.at(key);
        // Only a line's oldest points expire: they were added first.
        while (!line.points.empty() && line.points.front().age + dt > COMPASS_LINE_SECONDS)
            line.points.erase(line.points.begin());
        u32 drawn = 0;
        for (Point& p : line.points) {
            p.age += dt;
            const float at[2] = {p.x, p.y};
            const CompassOffset o = CompassClamp(CompassProject(at, centre, dir), COMPASS_DRAW_RADIUS);
            float intensity;
            // A received point not yet due fades in over its last 25 ms: 10 ms ahead gives 0.6,
            // and 50 ms ahead gives -1, which is raised to 0 below. The signed test survives a
            // clock wrap.
            if (line.owner != OWN && (i32)(p.time - now) > 0)
                intensity = 1 - (float)(p.time - now) / COMPASS_KNOT_MS;
            else
                intensity = 1 - (p.age / COMPASS_LINE_SECONDS) * (p.age / COMPASS_LINE_SECONDS);
            if (!std::isfinite(o.u) || !std::isfinite(o.v))
                continue;
            m_points.Add((o.u + 0.5f) * w);
            m_points.Add((o.v + 0.5f) * h);
            m_intensities.Add(std::max(intensity, 0.0f));
            ++drawn;
        }
        // One point makes no band, so its two coordinates and its intensity are taken back;
        // otherwise the counts would no longer match the arrays.
        if (drawn == 1) {
            m_points.SetCount(m_points.Count() - 2);
            m_intensities.SetCount(m_intensities.Count() - 1);
        } else if (drawn >= 2) {
            m_colors.Add(line.color);
            m_counts.Add(drawn);
        }
        if (line.points.empty()) {
            // FreeLine also removes the key from m_order, which brings the next line to li; the
            // reference to this line is dead from here on.
            FreeLine(key);
            continue;
        }
        ++li;
    }
    Build();
}

// The lines as bands along their curves, into the line model's dynaset.
void CompassCanvas::Build() {
    m_vertexCount = 0;
    if (!m_dynaset)
        return;
    // Only points into the arrays Update filled. The counts divide them up: 3 and 2 mean six
    // coordinates for the first line, then four for the second.
    const CompassRibbonLines lines{m_points.Ptr(), m_intensities.Ptr(), m_colors.Ptr(), m_counts.Ptr(),
                                   m_counts.Count()};
    if (!CompassBuildRibbons(lines, m_rect, &m_ribbon))
        return;
    m_vertexCount = CompassRibbonWrite(m_ribbon, m_dynaset);
}
