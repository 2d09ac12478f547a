/*
 * Turns a seed, a map rectangle and a zone count into a binary zones block and the list of model
 * names that goes with it. Definitions are drawn first, their names are flattened into the list,
 * then the bytes follow in order: definitions, cluster section, zones, closing tag. All random
 * choices come from one generator, so adding or moving a draw changes what later draws give for
 * the same seed. Names and cluster indices depend on the same walk over definitions, layers and
 * models.
 */
#include "Tools/ContentBuilder/CbZones.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Services/Random.h"
#include "Tools/ContentBuilder/CbBytes.h"

namespace {

constexpr u32 ZN_MAGIC = 0x59220320;
constexpr u32 ZN_VERSION = 10;
// One radius for each level: 96 x 2^L chunks take layers below a tenth of their size.
constexpr float LEVEL_RADII[5] = {4, 12, 24, 48, 90};
constexpr u32 MODEL_FLAGS[] = {0, 0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080, 0x100, 0x200, 0x400, 0x800};
constexpr u32 GROUND_COVER_NAMES = 3;

// One definition's layer before it is written; models and flags run in parallel, one flag word for
// each model.
struct Layer {
    u32 fadeClass, pattern;
    float radius, exclusion, density, scale;
    std::vector<std::u16string> models;
    std::vector<u32> flags;
};

std::u16string Name(const char* prefix, u32 a, u32 b) {
    std::u16string name;
    for (const char* p = prefix; *p; ++p)
        name.push_back((char16_t)*p);
    name += (char16_t)(u'a' + a % 26);
    name += (char16_t)(u'0' + b % 10);
    return name;
}

}  // namespace

CbZones CbZonesBuild(u32 seed, const MapRect& rect, u32 zoneCount) {
    CParkMiller gen;
    // The product wraps modulo 2^32, and the added 3 keeps seed 0 from seeding with zero.
    RandomParkMillerSeed(&gen, seed * 2246822519u + 3);
    auto next = [&](u32 lo, u32 hi) { return RandomParkMillerRange(&gen, lo, hi); };
    // Moves in steps of a ten-thousandth of the range, so results repeat exactly for a seed.
    auto real = [&](float lo, float hi) { return lo + (hi - lo) * (float)next(0, 10000) / 10000; };

    // Never more definitions than zones, so each can be named by a zone; zero zones still give one
    // definition.
    const u32 defCount = std::max(1u, std::min(zoneCount, 1 + next(0, 3)));
    std::vector<std::vector<Layer>> defs(defCount);
    u32 flagAt = 0;
    for (u32 d = 0; d < defCount; ++d) {
        // Every level once, in a shuffled order, then a second layer at one of them.
        std::vector<u32> levels = {0, 1, 2, 3, 4, next(0, 4)};
        // Swapping only permutes the list, so each level survives whatever is drawn.
        for (u32 i = 0; i < levels.size(); ++i)
            std::swap(levels[i], levels[next(0, (u32)levels.size() - 1)]);
        for (u32 level : levels) {
            Layer layer;
            layer.fadeClass = next(0, 3);
            layer.pattern = next(0, 4);
            layer.radius = LEVEL_RADII[level];
            layer.exclusion = real(0, 2 * LEVEL_RADII[level]);
            layer.density = real(0.3f, 1);
            layer.scale = level ? real(0, 0.5f) : 0;
            const u32 models = 1 + next(0, 2);
            for (u32 m = 0; m < models; ++m) {
                // Ground cover shares a few names, so the cluster section keeps first occurrences.
                layer.models.push_back(level ? Name("cb-zone-model-", d * 8 + (u32)defs[d].size(), m)
                                             : Name("cb-zone-cover-", next(0, GROUND_COVER_NAMES - 1), 0));
                // The counter runs on across layers and definitions, so successive models above
                // level 0 step through the flag table and wrap at its end.
                layer.flags.push_back(level ? MODEL_FLAGS[flagAt++ % std::size(MODEL_FLAGS)] : 0);
            }
            defs[d].push_back(layer);
        }
    }

    CbZones out;
    std::vector<std::u16string> taken;
    // Repeated names are kept: a model's position here is the number the cluster section refers
    // to.
    for (const auto& def : defs)
        for (const Layer& layer : def)
            for (const std::u16string& model : layer.models)
                taken.push_back(model);
    for (const std::u16string& name : taken) {
        out.names += name;
        out.names.push_back(0);
    }
    out.names.push_back(0);

    CbByteWriter w;
    w.U32(ZN_MAGIC);
    w.U8(ZN_VERSION);
    w.U8(1);
    w.U32(defCount);
    for (u32 d = 0; d < defCount; ++d) {
        const std::vector<Layer>& layers = defs[d];
        u32 n = 0;
        for (const Layer& layer : layers)
            n += (u32)layer.models.size();
        // Ids start at 1 and are what the zones below refer to.
        w.U32(d + 1);
        for (char16_t c : std::u16string(u"cb-zone-def"))
            w.U16(c);
        w.U16(0);
        w.U32((u32)layers.size());
        w.U32(n);
        // Layers are stored by column: one property for all layers, then the next, with the
        // per-model values last.
        for (const Layer& l : layers)
            w.U32(l.fadeClass);
        for (const Layer& l : layers)
            w.F32(l.radius);
        for (const Layer& l : layers)
            w.F32(l.exclusion);
        for (const Layer& l : layers)
            w.F32(l.density);
        for (const Layer& l : layers)
            w.F32(l.scale);
        for (const Layer& l : layers)
            w.U8(l.pattern);
        for (const Layer& l : layers)
            w.U32((u32)l.models.size());
        for (const Layer& l : layers)
            for (u32 m = 0; m < l.models.size(); ++m)
                w.F32(m + 1 == l.models.size() ? 1.0f : (float)(m + 1) / (float)l.models.size());
        for (const Layer& l : layers)
            for (u32 flags : l.flags)
                w.U32(flags);
    }

    // The cluster section: the first occurrence of each ground-cover name, definitions by id,
    // their ground-cover layers and models in order.
    std::vector<u32> indices;
    std::vector<std::u16string> seen;
    u32 at = 0;
    for (const auto& def : defs) {
        for (const Layer& layer : def) {
            for (const std::u16string& model : layer.models) {
                // Only level 0, with radius 4, is below 9.6, a tenth of the smallest chunk's 96;
                // the next radius is 12.
                if (layer.radius < 9.6f && std::find(seen.begin(), seen.end(), model) == seen.end()) {
                    seen.push_back(model);
                    indices.push_back(at);
                }
                // Advances for skipped and repeated models too, otherwise later indices would
                // drift from the name list.
                ++at;
            }
        }
    }
    // Built apart because its byte size has to be written before it.
    CbByteWriter clusters;
    clusters.U8((u32)indices.size());
    for (u32 index : indices)
        clusters.U32(index);
    // Two 4-bit values share a byte; with three indices the second byte's upper half is 0.
    for (u32 i = 0; i < indices.size(); i += 2)
        clusters.U8(next(0, 12) | (i + 1 < indices.size() ? next(0, 12) << 4 : 0));
    w.U8(2);
    w.U32((u32)clusters.s.size());
    w.s += clusters.s;

    // Zones: star-shaped polygons (concave with more than 3 vertices), clockwise, each naming a
    // definition (every definition used at least once).
    w.U8(3);
    w.U32(zoneCount);
    const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    for (u32 z = 0; z < zoneCount; ++z) {
        // The first two zones pin the extremes, 3 and 100 vertices; the others get 3 to 43.
        const u32 k = z == 0 ? 3 : z == 1 ? 100 : 3 + next(0, 40);
        const float cx = rect.x0 + real(0.2f, 0.8f) * width, cy = rect.y0 + real(0.2f, 0.8f) * height;
        // Zones may cross the map's edge: in a 100 x 100 map a centre at 20 with reach 45 extends
        // to -25.
        const float reach = real(0.1f, 0.45f) * std::min(width, height);
        // With 3 definitions and 5 zones the ids run 1, 2, 3, 1, 2.
        w.U32(z % defCount + 1);
        w.U8(next(0, 255));
        w.U16(next(0, 2) ? 65535 : next(0, 65535));
        w.U32(k);
        for (u32 i = 0; i < k; ++i) {
            // The negative step makes the order clockwise with y pointing up.
            const float angle = -6.2831853f * (float)i / (float)k;
            // Odd vertices are pulled in to 0.3 to 0.9 of the reach, which makes the notches; a
            // triangle keeps its full reach.
            const float r = reach * (i % 2 && k > 3 ? real(0.3f, 0.9f) : 1.0f);
            w.F32(cx + r * std::cos(angle));
            w.F32(cy + r * std::sin(angle));
        }
    }
    w.U8(255);
    w.U32(0);
    out.stripped = w.s;
    out.zoneCount = zoneCount;
    return out;
}
