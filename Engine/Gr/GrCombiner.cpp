// The transform combiner: each group of a model's geometry is drawn with one combined transform,
// the average of the one to four world transforms it blends. Once per change of geometry a flat
// instruction list is built that computes every combined transform in place: four runs of
// entries (averages of four, three and two sources, then copies), each ended by 0xFFFFFFFF.
// A world transform is stored straight in the slot of the combined transform with the fewest
// sources that uses it (the highest among equals), so single-source groups cost nothing and
// every reader of a slot runs before the slot is overwritten.
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrModelInt.h"

namespace {

constexpr u32 END = 0xFFFFFFFF;
constexpr u32 BAD_TRANSFORMS_LOGGED = 8;
// Counts rejected transforms across all models together. fetch_add returns the earlier value, so
// the calls that see 0 to 7 are logged and later ones stay silent until
// GrModelResetBadTransformLog.
std::atomic<u32> s_badTransforms{0};

// One submodel's grouping in the same shape for both kinds of geometry. The pointers are borrowed,
// and either may be null: GrCombinerBuild then takes one source per group, or world transform 0.
struct Source {
    u32 count;            // combined transforms
    u32 worldCount;       // world transforms referred to
    const u32* perGroup;  // sources per combined transform
    const u32* sources;   // source world transforms, group after group
};

Source SourceOf(const GrModelSubmodel& s) {
    if (s.geoset) {
        const GrGeosetData& d = s.geoset->Data();
        return {d.groupCount, d.worldTransformCount, d.groupTransformCount.Ptr(), d.groupSources.Ptr()};
    }
    ASSERT(s.dynaset);
    Source src = {s.dynaset->GetGroupCount(), s.dynaset->GetTransformCount(), nullptr, nullptr};
    s.dynaset->GetGroupTransforms(&src.perGroup, &src.sources);
    return src;
}

// Sums the twelve floats of the three matrix rows and scales by 1/n. n must be 2 to 4, as anything
// else lands in the two-source branch.
inline void Average(CGrMatrix* out, const CGrMatrix* const* s, u32 n) {
    // The result is built in a local because out can be one of the sources: the entry 0, 0, 1
    // averages slots 0 and 1 into slot 0. Flags are joined by OR, so a rotation or scale in one
    // source keeps the result off the translation-only path in GrCombinerUpdate.
    CGrMatrix r;
    const float* a = &s[0]->m[0][0];
    const float* b = &s[1]->m[0][0];
    float* d = &r.m[0][0];
    if (n == 4) {
        const float* c = &s[2]->m[0][0];
        const float* e = &s[3]->m[0][0];
        for (int i = 0; i < 12; ++i)
            d[i] = (a[i] + b[i] + c[i] + e[i]) * 0.25f;
        r.flags = s[0]->flags | s[1]->flags | s[2]->flags | s[3]->flags;
    } else if (n == 3) {
        const float* c = &s[2]->m[0][0];
        for (int i = 0; i < 12; ++i)
            d[i] = (a[i] + b[i] + c[i]) * 0.33333334f;
        r.flags = s[0]->flags | s[1]->flags | s[2]->flags;
    } else {
        for (int i = 0; i < 12; ++i)
            d[i] = (a[i] + b[i]) * 0.5f;
        r.flags = s[0]->flags | s[1]->flags;
    }
    *out = r;
}

void LogInvalid(const CGrModel* m, u32 at) {
    const u32 count = m->m_instructions.Count();
    LogMsg(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", at, count, m->m_tag);
    char text[256];
    u32 used = 0;
    // A list of up to seven words is printed whole, such as the 7 words of a single two-source
    // group; a longer one shows at most eight words from the failing entry on.
    const bool part = count > 7;
    const u32 first = part ? at : 0, last = part ? std::min(count, at + 8) : count;
    used += StrPrintfA(text + used, sizeof text - used, "%s",
                       part ? "GrCombiner: Instructions: " : "GrCombiner: All instructions: ");
    for (u32 i = first; i < last && used + 10 < sizeof text; ++i)
        used += StrPrintfA(text + used, sizeof text - used, "%08x ", m->m_instructions[i]);
    LogMsg(2, "%s", text);
}

}  // namespace

namespace {

// Runs one group of entries of the same arity from ins[*p] up to its terminator, which it steps
// over; false at the first entry that leaves the list or names a matrix past matCount. The arity
// is fixed per instantiation, so that an entry's checks and sums carry no branch on its kind.
template <u32 Arity>
bool RunGroup(const u32* ins, u32 count, CGrMatrix* mats, u32 matCount, u32* p) {
    for (;;) {
        const u32 at = *p;
        if (at >= count)
            return false;
        if (ins[at] == END) {
            *p = at + 1;
            return true;
        }
        // The destination and its sources must all lie inside the list. p moves only after a
        // finished entry, so on failure it still names the entry that LogInvalid reports.
        if (at + Arity + 1 > count)
            return false;
        for (u32 k = 0; k <= Arity; ++k)
            if (ins[at + k] >= matCount)
                return false;
        CGrMatrix* dest = &mats[ins[at]];
        if constexpr (Arity == 1) {
            *dest = mats[ins[at + 1]];
        } else {
            const CGrMatrix* s[4] = {&mats[ins[at + 1]], &mats[ins[at + 2]], nullptr, nullptr};
            if constexpr (Arity > 2)
                s[2] = &mats[ins[at + 3]];
            if constexpr (Arity > 3)
                s[3] = &mats[ins[at + 4]];
            Average(dest, s, Arity);
        }
        *p = at + Arity + 1;
    }
}

}  // namespace

bool GrCombinerRun(const u32* ins, u32 count, CGrMatrix* mats, u32 matCount, u32* failedAt) {
    u32 p = 0;
    // The runs go from four sources down to one, since a slot holding a world transform belongs to
    // its user with the fewest sources and must be overwritten after the wider groups have read
    // it. The first failing run stops the chain with p at the bad entry.
    const bool ok = RunGroup<4>(ins, count, mats, matCount, &p) && RunGroup<3>(ins, count, mats, matCount, &p) &&
                    RunGroup<2>(ins, count, mats, matCount, &p) && RunGroup<1>(ins, count, mats, matCount, &p);
    if (!ok)
        *failedAt = p;
    return ok;
}

void GrCombinerBuild(CGrModel* m) {
    const u32 n = (u32)m->m_submodel.size();
    std::vector<Source> src(n);
    m->m_combinedOffset.SetCount(n + 1);
    m->m_combinedOffset[0] = 0;
    u32 W = 0;
    for (u32 i = 0; i < n; ++i) {
        src[i] = SourceOf(m->m_submodel[i]);
        m->m_combinedOffset[i + 1] = m->m_combinedOffset[i] + src[i].count;
        W = std::max(W, src[i].worldCount);
    }
    const u32 R = m->m_combinedOffset[n];
    ASSERTMSG(R, "combinedTransformRange");

    // Each world transform goes to the combined transform with the fewest sources that uses it,
    // the highest index among equals.
    u32 T = 0;
    // Source lists may name a world transform beyond the stated worldCount, so W grows to the
    // highest index in use plus one before best and map are sized by it.
    for (u32 i = 0; i < n; ++i) {
        u32 pos = 0;
        for (u32 c = 0; c < src[i].count; ++c) {
            const u32 s = src[i].perGroup ? src[i].perGroup[c] : 1;
            for (u32 j = 0; j < s; ++j)
                W = std::max(W, (src[i].sources ? src[i].sources[pos + j] : 0) + 1);
            pos += s;
        }
    }
    std::vector<u32> best(W, 0xFFFFFFFF), map(W, 0xFFFFFFFF);
    for (u32 i = 0; i < n; ++i) {
        u32 pos = 0;
        for (u32 c = 0; c < src[i].count; ++c) {
            const u32 s = src[i].perGroup ? src[i].perGroup[c] : 1;
            ASSERTMSG(s, "transformCount");
            ASSERTMSG(s <= GR_GEOSET_MAX_GROUP_TRANSFORMS, "transformCount <= 4");
            const u32 cg = m->m_combinedOffset[i] + c;
            T += s;
            for (u32 j = 0; j < s; ++j) {
                const u32 w = src[i].sources ? src[i].sources[pos + j] : 0;
                // Smaller keys win: two sources at index 5 give 0x1FFFFFB, which beats index 3 at
                // 0x1FFFFFD, and both lose to a single-source group, whose key is at most
                // 0x1000000. The order holds while cg stays below 0x1000000.
                const u32 key = s * 0x1000000u - cg;
                if (key < best[w]) {
                    best[w] = key;
                    map[w] = cg;
                }
            }
            pos += s;
        }
    }
    u32 next = R, P = 0;
    // Going down from the highest index leaves map[lower] untouched for the comparison, so the
    // lowest world transform that chose a slot keeps it and the others get extra slots from R up.
    // Unreferenced world transforms get one too, so that GrModelStoreTransform has a place to
    // write.
    for (u32 w = W; w-- > 0;) {
        if (best[w] <= 0x1000000u) {
            ++P;
        } else if (map[w] == 0xFFFFFFFF) {
            map[w] = next++;
        } else {
            for (u32 lower = 0; lower < w; ++lower) {
                if (map[lower] == map[w]) {
                    map[w] = next++;
                    break;
                }
            }
        }
    }
    m->m_combined.SetCount(next);
    // Zeroing drops the transforms stored so far; they have to be stored again after a build.
    std::memset(static_cast<void*>(m->m_combined.Ptr()), 0, m->m_combined.Bytes());
    m->m_worldToCombined.Set(map.data(), W);
    ASSERTMSG(R >= P, "combinedTransformRange >= directPlacements");
    ASSERTMSG(T >= R, "totalTransformCount >= combinedTransformRange");

    // A group takes one word plus its sources, a direct placement saves the two words of a copy,
    // and four terminators are added. One group of two sources needs 1 + 2 - 0 + 4 = 7 words.
    const u32 words = R + T - 2 * P + 4;
    m->m_instructions.SetCount(words);
    u32 at = 0;
    for (u32 arity = 4; arity >= 1; --arity) {
        for (u32 i = 0; i < n; ++i) {
            u32 pos = 0;
            for (u32 c = 0; c < src[i].count; ++c) {
                const u32 s = src[i].perGroup ? src[i].perGroup[c] : 1;
                const u32 cg = m->m_combinedOffset[i] + c;
                const u32 first = src[i].sources ? src[i].sources[pos] : 0;
                // Groups are emitted in ascending index within a run, so among equal arities the
                // owner of a shared slot, the highest index, reads and overwrites it last. A
                // single-source group whose transform already sits in its slot is left out.
                if (s == arity && !(arity == 1 && map[first] == cg)) {
                    ASSERTMSG(at + 1 + s <= words, "instruction == instructionCount");
                    m->m_instructions[at++] = cg;
                    for (u32 j = 0; j < s; ++j)
                        m->m_instructions[at++] = map[src[i].sources ? src[i].sources[pos + j] : 0];
                }
                pos += s;
            }
        }
        ASSERTMSG(at < words, "instruction == instructionCount");
        m->m_instructions[at++] = END;
    }
    ASSERTMSG(at == words, "instruction == instructionCount");

    m->m_combinedBound.SetCount(R);
    m->m_combinedTransformedBound.SetCount(R);
    m->m_dynasetToBound.Truncate(0);
    for (u32 i = 0; i < n; ++i) {
        const GrModelSubmodel& s = m->m_submodel[i];
        const u32 first = m->m_combinedOffset[i];
        if (s.geoset) {
            GrGeosetGetGroupBounds(s.geoset, &m->m_combinedBound[first]);
        } else {
            for (u32 k = first; k < m->m_combinedOffset[i + 1]; ++k)
                m->m_combinedBound[k] = s.dynaset->GetBound();
            m->m_dynasetToBound.Add({s.dynaset, first});
        }
    }
    m->m_combinedDirty = true;
}

void GrCombinerUpdate(CGrModel* m) {
    // The list works in place, so it must run only after new transforms were stored. With 0 in
    // slot 0 and 8 in slot 1 averaged into slot 0, one run gives 4 and a second would give 6.
    if (m->m_combinedDirty) {
        m->m_combinedDirty = false;
        u32 at = 0;
        if (!GrCombinerRun(m->m_instructions.Ptr(), m->m_instructions.Count(), m->m_combined.Ptr(),
                           m->m_combined.Count(), &at)) {
            // On a bad entry the list is rebuilt. The build sets the dirty flag again, so the next
            // call runs the new list, and the bounds wait until then.
            LogInvalid(m, at);
            GrCombinerBuild(m);
            return;
        }
    } else if (!m->m_dynasetToBound.Count()) {
        return;
    }
    for (const GrModelDynBound& d : m->m_dynasetToBound)
        m->m_combinedBound[d.first] = d.set->GetBound();

    const u32 R = m->m_combinedBound.Count();
    ASSERTMSG(m->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
    ASSERTMSG(m->m_combinedTransformedBound.Count() == R,
              "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    for (u32 k = R; k-- > 0;) {
        const CGrBound& b = m->m_combinedBound[k];
        const CGrMatrix& x = m->m_combined[k];
        GrSphere& s = m->m_combinedTransformedBound[k];
        const GrVec3 t = {x.m[0][3], x.m[1][3], x.m[2][3]};
        // With translation alone the centre moves by the fourth column and the radius stays;
        // otherwise the radius is multiplied by the largest scale, so that the sphere still covers
        // the geometry.
        if (!(x.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            s.center = GrVecAdd(b.m_center, t);
            s.radius = b.m_sphereRadius;
        } else {
            s.center = x.TransformPoint(b.m_center);
            s.radius = b.m_sphereRadius * x.GetMaxScale();
        }
    }
    for (u32 i = 0; i < m->m_submodel.size(); ++i) {
        const u32 first = m->m_combinedOffset[i], count = m->m_combinedOffset[i + 1] - first;
        CGrBound& out = m->m_submodel[i].rec.bound;
        const CGrMatrix& x = m->m_combined[first];
        if (count == 1 && !(x.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            out = m->m_combinedBound[first];
            out.m_center = GrVecAdd(out.m_center, {x.m[0][3], x.m[1][3], x.m[2][3]});
        } else {
            ASSERTMSG(count, "count");
            out.FromSpheres(count, &m->m_combinedTransformedBound[first]);
        }
    }
}

void GrModelResetBadTransformLog() {
    s_badTransforms = 0;
}

void GrModelStoreTransform(CGrModel* m, u32 index, const CGrMatrix& matrix) {
    ASSERTMSG(!(matrix.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    CGrMatrix x = matrix;
    float len[3];
    bool bad = false;
    for (int r = 0; r < 3; ++r) {
        // Squared row lengths turn non-finite when an element is NaN or infinite or when the
        // squares overflow. The translation test is negated so that NaN, which fails the
        // comparison, counts as bad too.
        len[r] = x.m[r][0] * x.m[r][0] + x.m[r][1] * x.m[r][1] + x.m[r][2] * x.m[r][2];
        bad |= !std::isfinite(len[r]) || !(std::fabs(x.m[r][3]) < 1000000.0f);
    }
    if (bad) {
        if (s_badTransforms.fetch_add(1) < BAD_TRANSFORMS_LOGGED) {
            LogMsg(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index, m->m_tag, len[0],
                   len[1], len[2]);
            for (int r = 0; r < 3; ++r)
                LogMsg(2, "(%f, %f, %f, %f)", x.m[r][0], x.m[r][1], x.m[r][2], x.m[r][3]);
        }
        // Identity replaces the whole matrix, flags included, so a bad value cannot spread into
        // averages and bounds.
        x = GR_MATRIX_IDENTITY;
    }
    ASSERTMSG(index < m->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    m->m_combined[m->m_worldToCombined[index]] = x;
    m->m_combinedDirty = true;
}
