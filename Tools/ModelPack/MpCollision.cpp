/*
 * Gives the effect sample different collision shapes for tests: a walkable platform in layers, a
 * tree, a crate and a rock. Each sample function takes a fresh effect model and hands its shapes
 * to MpSetCollision, which replaces all the collision data the model had. The data ends up in
 * three places: outlines and solids in their own chunks, cylinders in the skeleton, and class
 * flags in the geometry.
 */
#include "Tools/ModelPack/MpCollision.h"

#include <cmath>
#include <cstring>

#include "Engine/Model/MdlFile.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// The effect sample, which draws with one plain material and plays sequence 1 for a second.
MpModel Base() {
    return MpSampleEffect(1, 100000);
}

// A ground square of half side h, counter-clockwise, its last vertex ending the outline.
std::vector<MpOutlineVertex> GroundSquare(float h) {
    return {{0, 0, 0, 0, -h, -h, 0}, {0, 0, 0, 0, h, -h, 0}, {0, 0, 0, 0, h, h, 0}, {0, 2, 0, 0, -h, h, 0}};
}

}  // namespace

void MpSetCollision(MpModel* model, const std::vector<MpOutlineVertex>& outline,
                    const std::vector<MpCylinder>& cylinders, const std::vector<MpSolid>& solids,
                    u32 classFlags) {
    // The vertex count, then 16 bytes a vertex: four single bytes and three floats. An empty
    // outline still writes the chunk, with count 0.
    MpBytes records = MpWords({2, (u32)outline.size()});
    for (const MpOutlineVertex& v : outline) {
        for (u8 b : {v.layer, v.flags, v.portal, v.target})
            MpPutU8(&records, b);
        MpPutF32(&records, v.x);
        MpPutF32(&records, v.y);
        MpPutF32(&records, v.z);
    }
    model->chunks[MODEL_CHUNK_PACKED_COLLISION_RECORDS] = records;
    // The effect model inherits solids from the prop; without this they would stay behind when the
    // caller passes none.
    model->chunks.erase(MODEL_CHUNK_PACKED_COLLISION_SOLIDS);
    if (!solids.empty()) {
        MpBytes s = MpWords({1, (u32)solids.size()});
        for (const MpSolid& solid : solids) {
            MpPutU32(&s, solid.kind);
            // A plane is four floats, a normal and a distance. The list's length must be a
            // multiple of 4, as the loop below writes every float whatever the count says.
            MpPutU32(&s, (u32)(solid.planes.size() / 4));
            for (float f : solid.planes)
                MpPutF32(&s, f);
        }
        model->chunks[MODEL_CHUNK_PACKED_COLLISION_SOLIDS] = s;
    }
    model->skeleton.cylinders.clear();
    for (const MpCylinder& c : cylinders) {
        std::array<u8, 16> r{};
        const float f[3] = {c.radius, c.height, c.base};
        // The packed order is kind, radius, height, base, 4 bytes each.
        std::memcpy(r.data(), &c.kind, 4);
        std::memcpy(r.data() + 4, f, 12);
        model->skeleton.cylinders.push_back(r);
    }
    model->geometry.classFlags = classFlags;
}

// Each row is layer, flags, portal, target, then x, y, z. The two rows with flags 0x18 are the
// same edge, from (100, 100) to (-100, 100), seen from both sides: portal 1 leads from layer 0 to
// 1 and back. Layer 2, at 80 units up, has no portal.
MpModel MpSamplePlatform() {
    MpModel m = Base();
    // Outlines close by repeating their first vertex; flag 0x01 marks a seed, 0x02 an outline's
    // end, 0x08 | 0x10 a portal edge open from both sides.
    MpSetCollision(&m,
                   {
                       {0, 0, 0, 0, -100, -100, 0},
                       {0, 0, 0, 0, 0, -100.5f, 0},
                       {0, 0, 0, 0, 100, -100, 0},
                       {0, 0x18, 1, 1, 100, 100, 0},
                       {0, 0, 0, 0, -100, 100, 0},
                       {0, 2, 0, 0, -100, -100, 0},
                       {1, 0, 0, 0, -80, -80, -40},
                       {1, 0, 0, 0, 80, -80, -40},
                       {1, 0, 0, 0, 80, 80, -40},
                       {1, 0x18, 1, 0, 100, 100, 0},
                       {1, 0, 0, 0, -100, 100, 0},
                       {1, 0, 0, 0, -80, 80, -40},
                       {1, 2, 0, 0, -80, -80, -40},
                       {1, 1, 0, 0, 0, 0, -40},
                       {2, 0, 0, 0, -30, -30, -80},
                       {2, 0, 0, 0, 30, -30, -80},
                       {2, 0, 0, 0, 30, 30, -80},
                       {2, 0, 0, 0, -30, 30, -80},
                       {2, 2, 0, 0, -30, -30, -80},
                       {2, 1, 0, 0, 0, 0, -80},
                   },
                   {{1, 150, 90, 0}, {0, 120, 90, 0}}, {}, 0x100);
    return m;
}

MpModel MpSampleTree() {
    MpModel m = Base();
    MpSetCollision(&m, GroundSquare(12), {{0, 30, 240, 0}, {1, 12, 240, 0}}, {}, 0x40 | 0x10);
    return m;
}

MpModel MpSampleCrate() {
    MpModel m = Base();
    // A point p is inside where normal · p + distance <= 0 for all six planes: x and y from -40 to
    // 40, z from -80 to 0. The cylinder's radius 57 just reaches the corners (40 x 1.414 = 56.6).
    MpSetCollision(
        &m, GroundSquare(40), {{0, 57, 80, 0}},
        {{4, {-1, 0, 0, -40, 1, 0, 0, -40, 0, -1, 0, -40, 0, 1, 0, -40, 0, 0, -1, -80, 0, 0, 1, 0}}}, 0x80);
    return m;
}

MpModel MpSampleRock() {
    MpModel m = Base();
    // Scales the slanted planes to unit normals, the distance with them. They stand for 100x + 60y
    // <= 3600 and its mirror image, which with y >= -40 make a triangle with corners (60, -40),
    // (-60, -40) and (0, 60), 120 units high.
    const float n = 1 / std::sqrt(100.0f * 100 + 60 * 60);
    MpSetCollision(&m, {}, {{0, 70, 120, 0}},
                   {{3, {0, -1,        0, -40, 100 * n, 60 * n, 0, -3600 * n, -100 * n, 60 * n,
                         0, -3600 * n, 0, 0,   -1,      -120,   0, 0,         1,        0}}},
                   0);
    return m;
}
