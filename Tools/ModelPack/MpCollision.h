// Packed-model samples with collision data, the props' own models: each draws as the effect
// sample (one plain material, sequence 1) and carries the records the map reads from its
// collision stream: pathing outlines, bounding cylinders, convex solids and class flags. Up is
// -z in model space, as props stand upright.
#pragma once

#include "Tools/ModelPack/ModelPack.h"

// An outline vertex of the collision records: {layer, flags, portal, portal target, x, y, z}.
struct MpOutlineVertex {
    u8 layer, flags, portal, target;
    float x, y, z;
};
// A bounding cylinder record: {kind, radius, height, base}.
struct MpCylinder {
    u32 kind;
    float radius, height, base;
};
// A convex solid: its group kind (0..4) and planes a x + b y + c z + d <= 0 inside.
struct MpSolid {
    u32 kind;
    std::vector<float> planes;  // a, b, c, d each
};

// The collision chunks of a model: records (version 2), solids (version 1; none when empty),
// the skeleton's cylinders and the geometry's class flags.
void MpSetCollision(MpModel* model, const std::vector<MpOutlineVertex>& outline,
                    const std::vector<MpCylinder>& cylinders, const std::vector<MpSolid>& solids,
                    u32 classFlags);

// A walkable platform, class 0x100: a 200-unit ground square whose third corner starts a
// portal edge up to layer 1 (a 160-unit deck 40 up, whose ramp comes down to that edge, the
// portal back), and a layer 2 (a 60-unit top 80 up); every outline closed, a seed in each
// layer; a vertex half a unit off the line of its neighbours; cylinders of kinds 1 (r 150)
// and 0 (r 120, 90 high).
MpModel MpSamplePlatform();
// A tree, class 0x40 | 0x10 (it never fades): a 24-unit trunk square, cylinders of kinds 0
// (r 30, 240 high) and 1 (r 12).
MpModel MpSampleTree();
// A crate, class 0x80: an 80-unit cube standing on its base, a solid of kind 4 (class 0x8), and
// a 40-unit ground square; cylinder kind 0 (r 57, 80 high).
MpModel MpSampleCrate();
// A rock: a triangular prism over (-60, -40), (60, -40) and (0, 60), 120 high, a solid of
// kind 3 (class 0x4); cylinder kind 0 (r 70, 120 high). No outline.
MpModel MpSampleRock();
