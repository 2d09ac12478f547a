#include "Tools/ContentBuilder/CbQuestModels.h"

#include <cmath>
#include <set>

#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 TICKS = 100000;  // a second
constexpr float MEDAL_RADIUS = 60;

// The sequences the overlay plays on each model: the quest's and the notice's seals, the medals
// of map category 2 and of categories 4 and 5 (medals 1 to 3), the party's seal (its medals, its
// mission flags and the account's unlock) and the mission flags' seal (each flag gained, with the
// other held or not).
const std::map<u32, std::set<u32>> SEQUENCES = {
    {301094, {0x35E6AE29}},
    {301107, {0x35E6AE29}},
    {175190, {0x31E4DA33, 0x36375250, 0x3000A470}},
    {229493, {0x31E4DA33, 0x36375250, 0x3000A470}},
    {293044, {0xEED59343, 0x36375250, 0x3000A470, 0xEFFC3528, 0xD08981E2}},
    {9179, {0xCB8A2E7F, 0xEED59343, 0xB23844D1, 0xEFFC3528}},
};

// A medal: the sample wall's grid drawn onto a disc of the radius in the plane y = 0 around
// the origin, its front towards +y, where the overlay looks at it from.
MpModel Medal(float radius) {
    MpModel m = MpSampleWall(radius, 2 * radius);
    for (MpGeoset& g : m.geometry.geosets) {
        for (size_t v = 0; v + 2 < g.positions.size(); v += 3) {
            // The wall spans y in [-radius, radius] and z in [-2 radius, 0] at x = 0.
            const float a = g.positions[v + 1] / radius, b = g.positions[v + 2] / radius + 1;
            g.positions[v] = a * std::sqrt(1 - b * b / 2) * radius;
            g.positions[v + 1] = 0;
            g.positions[v + 2] = b * std::sqrt(1 - a * a / 2) * radius;
        }
        for (size_t v = 0; v + 2 < g.normals.size(); v += 3) {
            g.normals[v] = 0;
            g.normals[v + 1] = 1;
            g.normals[v + 2] = 0;
        }
    }
    return m;
}

}  // namespace

std::map<u32, std::string> CbQuestCompleteModelFiles() {
    constexpr u32 LENGTH = CB_QUEST_MODEL_SEQUENCE_SECONDS * TICKS;
    std::map<u32, std::string> files;
    for (const auto& [file, sequences] : SEQUENCES) {
        MpModel model = Medal(MEDAL_RADIUS);
        // In the order of their ids, as model files keep them.
        model.skeleton.sequences.clear();
        u32 start = 0;
        for (u32 id : sequences) {
            model.skeleton.sequences.push_back({.id = id, .words = {start, start + LENGTH, 0, 0}});
            start += LENGTH;
        }
        const MpBytes bytes = MpPackModel(model);
        files[file] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}
