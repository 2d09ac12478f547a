/*
 * Lays ribbons behind a model's two streak points and fades them out. AvStreakCreate reads the
 * points once and puts the new streak in a creation-ordered list that holds a reference to it.
 * AvStreakUpdateAll then steps each streak, drops the finished ones and gathers the graphics
 * models of the rest. Within one streak's update the order matters: old segments fade first, which
 * frees their slots, then the segments now due are laid in free or new slots, and last the whole
 * vertex array is copied to the dynaset.
 */
#include "Kx/AgentView/AvStreak.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/Programmer/ConstColor.h"

namespace {

constexpr u32 VERTS_PER_SLOT = 6;
constexpr f32 U_PER_SEGMENT = 0.1f;
constexpr u32 SOLID_COLOR = 0xFFC04040;
constexpr u32 TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr u32 LAYER_OP = 7, LAYER_ARG = 0x42, MATERIAL_FLAGS = 194, SORT_ORDER = 0;
constexpr u32 SORT_GROUP = 2;
constexpr u32 ALPHA_SHIFT = 24;
// The ribbon's colour is its texture's: the vertices pass it on unchanged.
constexpr u32 VERTEX_RGB = 0x00FFFFFF;
// Serves three ends: the start of an empty bounding box, the fade rate of a class without a life,
// and the mark in B's x that the point is gone.
constexpr f32 INF = std::numeric_limits<f32>::infinity();

struct Vec3 {
    f32 x, y, z;
};

u8 AlphaOf(const AvStreakVertex& v) {
    return (u8)(v.color >> ALPHA_SHIFT);
}
void SetAlpha(AvStreakVertex* v, u32 alpha) {
    v->color = (v->color & 0x00FFFFFFu) | alpha << ALPHA_SHIFT;
}

// The curve through p (before), c (at t = 0) and n (at t = 1).
f32 CurveBlend(f32 t, f32 p, f32 c, f32 n) {
    // The three weights sum to 1 for every t. At t = 0, h is 0 and the result is c; at t = 1, h is
    // 0.5 and it is n. At t = 0.5, h is 0.15625 and the weights are -0.09375, 0.6875 and 0.40625,
    // so p bends the path without lying on it.
    const f32 h = 0.75f * t * t - 0.25f * t * t * t;
    return p * (h - t / 2) + c * (1 - 2 * h) + n * (h + t / 2);
}

// The model's two streak points as A and B; false without both or when B is gone (x infinite).
bool ReadEdge(HModel model, Vec3* a, Vec3* b) {
    f32 points[6];
    if (!AvActionPointsGet(model, AV_STREAK_POINT, points, 2) || points[3] == INF)
        return false;
    *a = {points[0], points[1], points[2]};
    *b = {points[3], points[4], points[5]};
    return true;
}

class CStreak : public CHandleObject {
public:
    // The caller guarantees a duration above 0, as the creation rate divides by it: 12 segments
    // over 0.5 s make 24 a second. Both pairs of past edges start at the creation edge, so the
    // first curve has no earlier motion to bend it. The model handle is a duplicate that the
    // destructor closes.
    CStreak(const ConstStreakClass* cls, HModel model, f32 duration, const Vec3& a, const Vec3& b)
        : m_class(cls),
          m_alpha(cls->alpha),
          m_createRate((f32)cls->segments / duration),
          m_fadeRate(cls->life > 0 ? cls->alpha / cls->life : INF),
          m_prevA(a),
          m_prevB(b),
          m_curA(a),
          m_curB(b),
          m_model((HModel)HandleDuplicate(model)) {
        m_dynaset = GrDynasetCreate(AV_STREAK_FVF, 0);
        HGrTexture texture = nullptr;
        if (cls->texture) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(cls->texture, path);
            texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        }
        // Reached both when the class names no texture and when its file gives none; the hue
        // adjustment below applies to either.
        if (!texture)
            texture = GrTextureCreateSolidColorEx(SOLID_COLOR, TEXTURE_FLAGS);
        HGrMaterial material = nullptr;
        if (texture) {
            f32 hue, scaleA, scaleB;
            ConstColorUnpackHueScale(cls->hueScale[0], cls->hueScale[1], cls->hueScale[2], &hue, &scaleA, &scaleB);
            GrTextureAdjustColor(texture, 0, 1, hue, scaleA, scaleB);
            const u32 op = LAYER_OP, arg = LAYER_ARG;
            material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, SORT_ORDER);
            HandleClose(texture);
        }
        // Without a material or a dynaset m_gr stays null: the streak still ages and makes
        // segments, but AvStreakUpdateAll has nothing of it to queue.
        if (material && m_dynaset) {
            const void* geometry = m_dynaset;
            m_gr = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        }
        HandleCloseSafe(material);
        if (m_gr) {
            GrModelSetSortGroup(m_gr, SORT_GROUP);
            // The vertices hold the positions read from the model's points, so the ribbon gets an
            // identity transform of its own. The push and pop leave the caller's world matrix as
            // it was.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_gr, 0);
            GrTransformPop(GR_TRANSFORM_WORLD);
        }
    }
    ~CStreak() override {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_dynaset);
        HandleCloseSafe(m_gr);
    }

    // True when the streak is done: every segment faded and no more to make.
    bool AvStreakUpdate(f32 elapsed, TArray<u32>* recycled);
    HGrModel Graphics() const { return m_gr; }
    u32 SegmentsMade() const { return m_made; }
    // The pointer leads into m_vertices, which a later update may grow, so it should not be kept
    // across updates.
    const AvStreakVertex* Vertices(u32* slots) const {
        *slots = m_vertices.Count() / VERTS_PER_SLOT;
        return m_vertices.Ptr();
    }

private:
    void AvStreakAddSegment(const Vec3& a, const Vec3& b, f32 t, u32 slot);
    // The box only grows: segments that have faded still count in it. It starts inverted at the
    // infinities, so the first point sets both corners.
    void AvStreakExtendBounds(const Vec3& p) {
        ASSERTMSG(p.x != INF, "position.x != (float)HUGE_VAL");
        m_min = {std::fmin(m_min.x, p.x), std::fmin(m_min.y, p.y), std::fmin(m_min.z, p.z)};
        m_max = {std::fmax(m_max.x, p.x), std::fmax(m_max.y, p.y), std::fmax(m_max.z, p.z)};
    }

    f32 m_age = 0;
    const ConstStreakClass* m_class;
    u8 m_alpha;
    f32 m_createRate;
    f32 m_fadeRate;
    // The edges reached at the last two updates that made segments, m_cur being the newer.
    // AvStreakAddSegment uses them as the p and c of CurveBlend.
    Vec3 m_prevA, m_prevB, m_curA, m_curB;
    // Slot of the newest segment, or -1 when there is none or it has faded and its slot may be
    // reused.
    i32 m_last = -1;
    Vec3 m_max{-INF, -INF, -INF}, m_min{INF, INF, INF};
    HModel m_model;
    HGrDynaset m_dynaset = nullptr;
    HGrModel m_gr = nullptr;
    // Counts the segments ever made, not the slots in use. It sets how many are still due and
    // where the texture continues.
    u32 m_made = 0;
    // The slots' vertices as the dynaset holds them; written to it after every change.
    TArray<AvStreakVertex> m_vertices;
};

// Writes one quad into the slot, from the newest segment's far edge to the edge at t between m_cur
// and (a, b). The slot must already exist in m_vertices, and m_made must not yet count this
// segment.
void CStreak::AvStreakAddSegment(const Vec3& a, const Vec3& b, f32 t, u32 slot) {
    Vec3 oldA = m_curA, oldB = m_curB;
    u32 alphaA = m_alpha, alphaB = m_alpha;
    // Vertices 4 and 5 are the last quad's new A and new B. Starting from them, with their faded
    // alpha, joins the quads without a gap or a jump in brightness. With no live last segment the
    // quad starts at m_cur with full alpha.
    if (m_last >= 0) {
        const AvStreakVertex* last = &m_vertices[(u32)m_last * VERTS_PER_SLOT];
        oldA = {last[4].pos[0], last[4].pos[1], last[4].pos[2]};
        oldB = {last[5].pos[0], last[5].pos[1], last[5].pos[2]};
        alphaA = AlphaOf(last[4]);
        alphaB = AlphaOf(last[5]);
    }
    Vec3 newA = a, newB = b;
    u32 newAlphaA = m_alpha, newAlphaB = m_alpha;
    if (t != 1.0f) {
        newA = {CurveBlend(t, m_prevA.x, m_curA.x, a.x), CurveBlend(t, m_prevA.y, m_curA.y, a.y),
                CurveBlend(t, m_prevA.z, m_curA.z, a.z)};
        newB = {CurveBlend(t, m_prevB.x, m_curB.x, b.x), CurveBlend(t, m_prevB.y, m_curB.y, b.y),
                CurveBlend(t, m_prevB.z, m_curB.z, b.z)};
        // Alpha climbs from the faded old edge to the class's full value. With full alpha 200, an
        // old edge at 100 and two segments this frame, the first ends at 150 (t = 0.5) and the
        // second at 200 (t = 1).
        newAlphaA = MathRoundU(t * ((f32)m_alpha - (f32)alphaA) + (f32)alphaA);
        newAlphaB = MathRoundU(t * ((f32)m_alpha - (f32)alphaB) + (f32)alphaB);
    }
    // Each segment takes the next 0.1 of the texture: the third (m_made = 2) runs from u = 0.2 to
    // 0.3, where the fourth goes on.
    const f32 s = U_PER_SEGMENT * (f32)m_made;
    auto put = [](AvStreakVertex* v, const Vec3& p, u32 alpha, f32 u, f32 side) {
        v->pos[0] = p.x, v->pos[1] = p.y, v->pos[2] = p.z;
        v->color = alpha << ALPHA_SHIFT | VERTEX_RGB;
        v->u = u;
        v->v = side;
    };
    AvStreakVertex* v = &m_vertices[slot * VERTS_PER_SLOT];
    put(&v[0], oldB, alphaB, s, 0);
    put(&v[1], oldA, alphaA, s, 1);
    put(&v[2], newA, newAlphaA, s + U_PER_SEGMENT, 1);
    put(&v[3], oldB, alphaB, s, 0);
    put(&v[4], newA, newAlphaA, s + U_PER_SEGMENT, 1);
    put(&v[5], newB, newAlphaB, s + U_PER_SEGMENT, 0);
    AvStreakExtendBounds(newB);
    AvStreakExtendBounds(newA);
}

bool CStreak::AvStreakUpdate(f32 elapsed, TArray<u32>* recycled) {
    bool finished = true;
    bool changed = false;
    // Every slot that is fully faded is listed anew at each update, so nothing in this array has
    // to last between updates or streaks.
    recycled->Clear();
    const u32 slots = m_vertices.Count() / VERTS_PER_SLOT;
    if (slots) {
        changed = true;
        // Long frames fade everything: the loss is held to the byte's range before rounding.
        const u32 d = MathRoundU(std::fmin(elapsed * m_fadeRate, 255.0f));
        for (u32 slot = 0; slot < slots; ++slot) {
            AvStreakVertex* v = &m_vertices[slot * VERTS_PER_SLOT];
            // These are the quad's four distinct corners; 3 and 4 repeat 0 and 2 and are copied
            // below, so the two triangles cannot drift apart.
            for (u32 i : {0u, 1u, 2u, 5u}) {
                const u32 a = AlphaOf(v[i]);
                SetAlpha(&v[i], a > d ? a - d : 0);
            }
            SetAlpha(&v[3], AlphaOf(v[0]));
            SetAlpha(&v[4], AlphaOf(v[2]));
            // Testing the new edge is enough: the old edge never starts brighter than the new one
            // and both lose the same amount.
            if (!AlphaOf(v[2]) && !AlphaOf(v[5])) {
                recycled->Add(slot);
                if (m_last == (i32)slot)
                    m_last = -1;
            } else {
                finished = false;
            }
        }
    }
    // Early updates may come before the first segment is due; the streak must not count as
    // finished then.
    if (!m_made)
        finished = false;
    m_age += elapsed;
    ASSERTMSG(m_age >= 0.0f, "m_age >= 0.0f");
    ASSERTMSG(m_createRate >= 0.0f, "m_createRate >= 0.0f");
    // At 24 segments a second and an age of 0.1 s, 2.4 gives 2 due. The cap at the class's count
    // stops creation once all are made.
    const u32 due = MathFloorU(std::fmin(m_createRate * m_age, (f32)m_class->segments));
    if (m_made < due) {
        Vec3 a, b;
        if (ReadEdge(m_model, &a, &b)) {
            if (!m_made) {
                AvStreakExtendBounds(a);
                AvStreakExtendBounds(b);
            }
            finished = false;
            // A long frame owes several segments; they are spread along the curve, with the last
            // one exactly at the points' present place.
            const u32 k = due - m_made;
            for (u32 step = 1; step <= k; ++step) {
                u32 slot;
                // Faded slots are used before the array grows. Growing may move the vertices, so
                // AvStreakAddSegment takes its pointers only after this.
                if (recycled->Count()) {
                    slot = recycled->Pop();
                } else {
                    slot = m_vertices.Count() / VERTS_PER_SLOT;
                    m_vertices.SetCount(m_vertices.Count() + VERTS_PER_SLOT);
                }
                AvStreakAddSegment(a, b, step == k ? 1.0f : (f32)step / (f32)k, slot);
                ++m_made;
                m_last = (i32)slot;
            }
            // Moved on only after the loop, since each segment of this update reads the old pairs.
            m_prevA = m_curA, m_prevB = m_curB;
            m_curA = a, m_curB = b;
            changed = true;
        } else {
            // The points are gone: the streak ends now, live segments and all.
            finished = true;
        }
    }
    // The whole array goes out, faded slots included; those carry zero alpha.
    if (changed && m_dynaset) {
        void* out = GrDynasetLockVertices(m_dynaset, m_vertices.Count());
        memcpy(out, m_vertices.Ptr(), m_vertices.Bytes());
        GrDynasetUnlockVertices(m_dynaset, GrVec3{m_min.x, m_min.y, m_min.z}, GrVec3{m_max.x, m_max.y, m_max.z});
    }
    return finished;
}

// The running streaks in creation order, each holding the list's reference.
TArray<CStreak*> s_streaks;
// Scratch list of free slots, shared by all streaks because they are updated one after another and
// each update clears it first.
TArray<u32> s_recycled;

CStreak* Lookup(HStreak streak) {
    return HandleLookupAs<CStreak>(streak, 0);
}

}  // namespace

HStreak AvStreakCreate(u32 streakClass, HModel model, f32 duration, u32 flags) {
    // Written as a negated comparison so that a duration that is not a number is refused too.
    if (streakClass >= STREAK_CLASSES || !(duration < AV_STREAK_MAX_DURATION)) {
        LogMsg(2, "AgentView: no streak of class %u for %g s", streakClass, (double)duration);
        return nullptr;
    }
    if (!model || !(duration > 0))
        return nullptr;
    Vec3 a, b;
    if (!ReadEdge(model, &a, &b))
        return nullptr;
    const ConstStreakClass* cls = ConstStreakGet(streakClass);
    // A class without segments would never have one due, and a streak that has made none is never
    // finished.
    if (!cls->segments)
        return nullptr;
    CStreak* streak = new CStreak(cls, model, duration, a, b);
    // This reference belongs to s_streaks and keeps the streak running without a handle; it is
    // dropped when the streak finishes or at shutdown.
    streak->IncRef();
    s_streaks.Add(streak);
    if (flags & AV_STREAK_NO_HANDLE)
        return nullptr;
    return HandleCreateAs<HStreak>(streak, "HStreak", 0);
}

bool AvStreakUpdateAll(f32 elapsed, TArray<HGrModel>* list) {
    // Turns a negative or not-a-number time into 0, so no streak's age can run backwards.
    if (!(elapsed >= 0))
        elapsed = 0;
    const u32 first = list->Count();
    u32 kept = 0;
    for (u32 i = 0; i < s_streaks.Count(); ++i) {
        CStreak* streak = s_streaks[i];
        if (streak->AvStreakUpdate(elapsed, &s_recycled)) {
            streak->DecRef();
            continue;
        }
        // Survivors close up in place and keep their order: of three streaks with the second
        // finished, the third moves to index 1 and the list is cut to 2.
        s_streaks[kept++] = streak;
        if (streak->Graphics())
            list->Add(streak->Graphics());
    }
    s_streaks.Truncate(kept);
    // The caller's list may already hold models; only those appended here get their views set.
    const u32 added = list->Count() - first;
    if (added)
        GrModelSetViews(added, list->Ptr() + first);
    return added != 0;
}

void AvStreakShutdown() {
    for (CStreak* streak : s_streaks)
        streak->DecRef();
    s_streaks.Clear();
    s_recycled.Clear();
}

u32 AvStreakCount() {
    return s_streaks.Count();
}

u32 AvStreakSegmentsMade(HStreak streak) {
    const CStreak* s = Lookup(streak);
    return s ? s->SegmentsMade() : 0;
}

const AvStreakVertex* AvStreakVertices(HStreak streak, u32* slotCount) {
    *slotCount = 0;
    const CStreak* s = Lookup(streak);
    return s ? s->Vertices(slotCount) : nullptr;
}
