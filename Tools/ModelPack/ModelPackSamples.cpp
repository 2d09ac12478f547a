/*
 * Builds small in-memory models with known contents for the packer to write. Two private helpers
 * supply a grid mesh and a three-bone skeleton, and the public functions stack on them: the effect
 * starts from the prop; the wall, ghost, gadget and blade start from the effect; the projectile
 * starts from the blade. A change to a lower sample therefore reaches those above it, and some of
 * these patch fixed byte offsets or the first animation that the lower one left. The composite
 * functions build a skeleton and its parts separately, tied by two shared signature words.
 */
#include "Tools/ModelPack/ModelPackSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Engine/Model/MdlFile.h"

namespace {

// An n x n height-field patch with one texture set or two.
MpGeoset Patch(u32 n, u32 texSets, bool tangents) {
    // The grid has (n + 1) x (n + 1) vertices, stored row by row with x running fastest; the
    // texture coordinates and indexes below count on that order. Patch(10, ...) gives 121 vertices
    // and 200 triangles.
    MpGeoset g;
    for (u32 y = 0; y <= n; ++y)
        for (u32 x = 0; x <= n; ++x) {
            float z = 0.3f * std::sin(0.7f * (float)x) * std::cos(0.5f * (float)y);
            g.positions.insert(g.positions.end(), {(float)x, (float)y, z});
            // One constant normal serves the whole patch; it has unit length (0.36 + 0.64 = 1), as
            // the normals field requires.
            g.normals.insert(g.normals.end(), {0.0f, 0.6f, 0.8f});
            g.tangents.insert(g.tangents.end(), {1.0f, 0.0f, 0.0f});
        }
    g.texSets = texSets;
    // One whole set follows the other, since uvs is set-major. Set s stretches u by s + 1, so the
    // second set runs from 0 to 2 where the first runs from 0 to 1, which keeps their values
    // distinct.
    for (u32 s = 0; s < texSets; ++s)
        for (u32 y = 0; y <= n; ++y)
            for (u32 x = 0; x <= n; ++x)
                g.uvs.insert(g.uvs.end(), {(float)x / (float)n * (float)(s + 1), 1.0f - (float)y / (float)n});
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            // The corners of one cell: a and b on row y, c and d on the next. For n = 10 the first
            // cell has a = 0, b = 1, c = 11, d = 12 and gives triangles 0 1 12 and 0 12 11. The
            // casts to u16 limit n to 255.
            u16 a = (u16)(y * (n + 1) + x), b = (u16)(a + 1), c = (u16)(a + n + 1), d = (u16)(c + 1);
            g.indexes.insert(g.indexes.end(), {a, b, d, a, d, c});
        }
    if (tangents)
        g.flags |= MDL_GEOSET_TANGENTS;
    u32 v = g.VertexCount();
    // The second group takes the remainder so that the counts add up to the vertex count when it
    // is odd: 121 splits into 60 and 61.
    g.groupCounts = {(u16)(v / 2), (u16)(v - v / 2)};
    // Each group follows one transform.
    g.groupValues = {1, 1};
    g.transforms = {0, 1};
    return g;
}

// Each of the three bones gets three position keys, four rotation keys and one scale key, with
// rotations that differ from bone to bone. Callers adjust the result: the prop cuts it to one
// animation, while the animation file keeps all three to match the figure.
MpSkeleton FigureSkeleton() {
    MpSkeleton s;
    s.modelSignature = 0xF16E;
    s.visSignature = 0x715;
    std::array<u8, 16> cyl{};
    s.cylinders = {cyl};
    for (u32 i = 0; i < 3; ++i) {
        MpAnimation a;
        a.head = {i, i == 0 ? 0xFFFFFFFFu : 0u, 0, 0};
        a.posTimes = {0, 5000, 10000};
        a.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
        for (u32 k = 0; k < 4; ++k) {
            a.rotTimes.push_back(k * 3000);
            float t = 0.4f * (float)k + 0.1f * (float)i;
            // The axis (0.6, 0.8, 0) has unit length, so with sin(t) and cos(t) the quaternion
            // does too, whatever t is.
            a.rotations.push_back({std::sin(t) * 0.6f, std::sin(t) * 0.8f, 0.0f, std::cos(t)});
        }
        a.scaleTimes = {0};
        a.scales = {1, 1, 1};
        s.animations.push_back(a);
    }
    return s;
}

}  // namespace

MpModel MpSampleProp() {
    MpModel m;
    m.hasGeometry = true;
    m.geometry.classFlags = 0x1000;
    m.geometry.lod1Target = 1.0f;
    m.geometry.lod2Target = 20.0f;
    MpGeoset g = Patch(10, 2, true);
    // A kept record opens with its vertex number as a u16, low byte first, so setting byte 0 is
    // enough for vertices 5 and 60. Both must stay below the 121 vertices of the first patch.
    std::array<u8, 12> kept{};
    kept[0] = 5;
    g.kept = {kept, kept};
    g.kept[1][0] = 60;
    m.geometry.geosets = {g, Patch(4, 1, false)};
    m.hasSkeleton = true;
    m.skeleton = FigureSkeleton();
    m.skeleton.animations.resize(1);
    m.skeleton.sequences = {{.id = 1}};
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({u"prop.dds", u"prop_n.dds"});
    // The second word is the record count and the fill is the records: 32 bytes for two 16-byte
    // outline vertices, the layout MpSetCollision writes. If the count changes, the fill must
    // change with it.
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_RECORDS] = MpWords({2, 2}, 32, 0x3C);
    // One solid of kind 0 with two planes; the 32 zero bytes are those two planes at four floats
    // each.
    m.chunks[MODEL_CHUNK_PACKED_COLLISION_SOLIDS] = MpWords({1, 1, 0, 2}, 32);
    return m;
}

MpModel MpSampleFigure(const std::vector<std::u16string>& animFiles) {
    MpModel m;
    m.hasGeometry = true;
    m.geometry.flags = MDL_GEO_FLAG_GROUPS;
    m.geometry.geosets = {Patch(6, 1, false)};
    m.hasSkeleton = true;
    m.skeleton = FigureSkeleton();
    m.skeleton.eventTimes = {100, 200, 300, 400};
    m.skeleton.eventValues = {1, 2, 3, 4};
    // firstEvent and endEvent are a half-open range into the event arrays: the first sequence owns
    // events 0 and 1, the next owns 2 and the last owns 3. The last two share an id on purpose, as
    // two runs of one sequence.
    m.skeleton.sequences = {{.id = 0x100, .firstEvent = 0, .endEvent = 2},
                            {.id = 0x200, .firstEvent = 2, .endEvent = 3},
                            {.id = 0x200, .firstEvent = 3, .endEvent = 4}};
    m.skeleton.sounds = {{.first = 1, .sequenceId = 0x200, .variant = 1, .value = 0.5f},
                         {.first = 2, .sequenceId = 0x100, .variant = 0},
                         {.first = 3, .sequenceId = MDL_SOUND_ID_ANY_SEQUENCE}};
    m.skeleton.soundRecords = MpBytes(12, 0x21);
    m.chunks[MODEL_CHUNK_PACKED_SOUND_NAMES] = MpPackNameList({u"step.wav"});
    // With no files to list the chunk is left out altogether, rather than written as an empty
    // list.
    if (!animFiles.empty())
        m.chunks[MODEL_CHUNK_ANIM_FILES] = MpPackNameList(animFiles);
    return m;
}

MpModel MpSampleAnimFile(u32 firstId, u32 modelSignature) {
    MpModel m;
    m.hasSkeleton = true;
    m.skeleton = FigureSkeleton();
    // Replaces the signature FigureSkeleton set, which is how a caller gets a file that does not
    // match the figure. The visibility signature and the three animations stay the same.
    m.skeleton.modelSignature = modelSignature;
    m.skeleton.eventTimes = {10, 20};
    m.skeleton.eventValues = {7, 8};
    m.skeleton.sequences = {{.id = firstId, .firstEvent = 0, .endEvent = 1},
                            {.id = firstId + 0x1000, .firstEvent = 1, .endEvent = 2}};
    return m;
}

MpModel MpSampleEffect(u32 sequenceId, u32 length) {
    MpModel m = MpSampleProp();
    // One layered material of one layer (operation 7): the record, then the layer columns.
    MpBytes& raw = m.geometry.raw[0];
    // The record is 8 bytes and ends in its layer count, 1. The layer's columns follow: argument A
    // (2 bytes), argument B (1), animation hash (4), operation (1) and texture (1). The operation
    // thus lies at byte 8 + 7 = 15, which MpSampleWall overwrites.
    const MpBytes material = {0, 0, 0, 0, 0, 0, 0, 1, /* layer: */ 0, 0, 0, 0, 0, 0, 0, 7, 0};
    raw.insert(raw.begin(), material.begin(), material.end());
    // The counts of materials and of layers, which must agree with the bytes put in raw[0].
    m.geometry.header[24] = 1;
    m.geometry.header[28] = 1;
    // Replaces the prop's sequence. The first two words are its start and end on the timeline, in
    // ticks of 1/100000 s.
    m.skeleton.sequences = {{.id = sequenceId, .words = {0, length, 0, 0}}};
    return m;
}

MpModel MpSampleWall(float halfWidth, float height) {
    MpModel m = MpSampleEffect(1, 100000);
    // The layer's operation column, after the material's record: the effect's modulating layer
    // multiplies what lies under it, so that on a target cleared to black it leaves nothing.
    constexpr size_t LAYER_OPERATION = 15;
    m.geometry.raw[0][LAYER_OPERATION] = 0;
    // Drawn whole at any distance: no simplified lists.
    m.geometry.lod1Target = m.geometry.lod2Target = 0;
    // Both patches are mapped onto the same rectangle, whatever their grid size. With halfWidth 50
    // and height 80, grid x from 0 to n becomes y from -50 to 50, and grid y from 0 to n becomes z
    // from 0 up to -80.
    for (MpGeoset& g : m.geometry.geosets) {
        g.kept.clear();
        // A patch hands its second vertex group transform 1, which the one-bone skeleton lacks:
        // the vertices on it are not drawn where they lie.
        g.transforms = {0, 0};
        // A patch's grid spans 0 to n in x and y; its x runs along +y.
        const float n = std::round(std::sqrt((float)(g.positions.size() / 3))) - 1;
        for (size_t v = 0; v + 2 < g.positions.size(); v += 3) {
            // Both grid coordinates are read before any are written, because the new y overwrites
            // the old one that z still needs.
            const float gx = g.positions[v], gy = g.positions[v + 1];
            g.positions[v] = 0;
            g.positions[v + 1] = (gx / n * 2 - 1) * halfWidth;
            g.positions[v + 2] = -gy / n * height;
        }
    }
    return m;
}

MpModel MpSampleGhost() {
    MpModel m = MpSampleEffect(1, 50000);
    // The bone's action point.
    MpSkeleton& skel = m.skeleton;
    skel.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    skel.actionPointCount = 1;
    MpPutU32(&skel.actionPoints, MP_GHOST_POINT);
    for (float c : {0.0f, 0.0f, -20.0f, 0.0f, 0.0f})
        MpPutF32(&skel.actionPoints, c);
    // The second byte of this word counts the bone's action points; the low byte holds the parent
    // and must be left as it is. Hence the shift by 8, and 2u << 8 in the blade, which has two
    // points.
    skel.animations[0].head[3] += 1u << 8;
    // The cloud (no bone of its own) and its emitter on action point 0.
    MpBytes cloud(88, 0);
    MpSetU32(&cloud, 4, 0xFFFFFFFF);
    MpSetU32(&cloud, 16, std::bit_cast<u32>(1.0f));
    MpSetU32(&cloud, 52, std::bit_cast<u32>(1.0f));
    MpSetU32(&cloud, 56, std::bit_cast<u32>(2.0f));
    MpSetU32(&cloud, 80, 1);
    MpBytes emitter(80, 0);
    // The seconds between two particles.
    MpSetU32(&emitter, 24, std::bit_cast<u32>(0.1f));
    MpSetU32(&emitter, 72, std::bit_cast<u32>(1.0f));
    MpSetU32(&emitter, 76, std::bit_cast<u32>(2.0f));
    MpBytes block;
    // The size covers the two records, 88 + 80 = 168 bytes, and not the four words in front of
    // them, so the block is 184 bytes long. The cloud must come before its emitter.
    MpPutU32(&block, 88 + 80);
    MpPutU32(&block, 1);
    MpPutU32(&block, 1);
    MpPutU32(&block, 0);
    MpPut(&block, cloud.data(), cloud.size());
    MpPut(&block, emitter.data(), emitter.size());
    // The flag announces the section and the map holds its bytes under the same flag, so the two
    // are set together.
    m.geometry.flags |= MDL_GEO_FLAG_CLOUDS;
    m.geometry.raw[MDL_GEO_FLAG_CLOUDS] = block;
    return m;
}

MpModel MpSampleGadget() {
    constexpr u32 SECOND = 100000;  // ticks
    MpModel m = MpSampleEffect(1, SECOND);
    MpSkeleton& skel = m.skeleton;
    skel.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    skel.actionPointCount = 1;
    MpPutU32(&skel.actionPoints, MP_GADGET_LAUNCH_POINT);
    for (float c : {0.0f, 0.0f, -20.0f, 0.0f, 0.0f})
        MpPutF32(&skel.actionPoints, c);
    skel.animations[0].head[3] += 1u << 8;
    // In the order of their ids, as model files keep them.
    skel.eventTimes = {SECOND / 2, SECOND / 4};
    skel.eventValues = {1, 1};
    // The sequences lie end to end, a second each. Event times count from the start of their own
    // sequence, so the launch's trigger is 25000 and not 225000. The idle has the empty range 1 to
    // 1, which lets the launch go on from event 1.
    skel.sequences = {{.id = 904310313, .words = {0, SECOND, 0, 0}, .firstEvent = 0, .endEvent = 1},
                      {.id = 921722417, .words = {SECOND, 2 * SECOND, 0, 0}, .firstEvent = 1, .endEvent = 1},
                      {.id = 1858019780, .words = {2 * SECOND, 3 * SECOND, 0, 0}, .firstEvent = 1, .endEvent = 2}};
    return m;
}

MpModel MpSampleBlade() {
    MpModel m = MpSampleEffect(1, 100000);
    MpSkeleton& skel = m.skeleton;
    skel.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    skel.actionPointCount = 2;
    // Both points share one key, so their order tells them apart: edge A at 20 units up comes
    // first, then edge B at 60. Up is negative z.
    for (float z : {-20.0f, -60.0f}) {
        MpPutU32(&skel.actionPoints, MP_BLADE_STREAK_POINT);
        for (float c : {0.0f, 0.0f, z, 0.0f, 0.0f})
            MpPutF32(&skel.actionPoints, c);
    }
    skel.animations[0].head[3] += 2u << 8;
    return m;
}

MpModel MpSampleProjectile() {
    MpModel m = MpSampleBlade();
    m.skeleton.sequences[0].id = 0xF60D3909;
    // One key row: the key, the sound path's index, a word for the sound code.
    for (u32 word : {0x300F0AA8u, 0u, 0u})
        MpPutU32(&m.skeleton.soundRecords, word);
    m.chunks[MODEL_CHUNK_PACKED_SOUND_NAMES] = MpPackNameList({u"impact.wav"});
    return m;
}

// A sheet of 5 x 6 vertices and 40 triangles. Row 0 is the top, as z grows downward. Each vertex
// takes five floats, three for position and two for its one texture set; VertexCount divides by
// that number, so texSets and the floats must agree.
MpModel MpSampleCape() {
    MpCloth c;
    const u16 w = 5, h = 6;
    c.texSets = 1;
    for (u16 y = 0; y < h; ++y)
        for (u16 x = 0; x < w; ++x)
            c.vertices.insert(c.vertices.end(), {(float)x * 4, 0.1f * (float)(x % 2), (float)y * 4,
                                                 (float)x / w, (float)y / h});
    for (u16 y = 0; y + 1 < h; ++y)
        for (u16 x = 0; x + 1 < w; ++x) {
            u16 a = (u16)(y * w + x), b = (u16)(a + 1), d = (u16)(a + w), e = (u16)(d + 1);
            c.indexes.insert(c.indexes.end(), {a, b, e, a, e, d});
        }
    c.lockCount = w;
    c.flags = 0x40 | 0x1;
    c.bend = 1;
    // Flag 0x40 calls for one lock word a vertex, 30 here. The first w vertices are the top row
    // and are locked, which agrees with lockCount.
    for (u32 v = 0; v < (u32)w * h; ++v)
        c.lockWords.push_back(v < w ? 1 : 0);
    // Vertices 7 and 12 are the middle column of the second and third rows, so the weight halves
    // going down from the locked row.
    c.weights = {{7, 128}, {12, 64}};
    MpModel m;
    m.hasGeometry = true;
    m.geometry.flags = MDL_GEO_FLAG_CLOTH;
    m.geometry.raw[MDL_GEO_FLAG_CLOTH] = MpPackClothSection({c});
    return m;
}

MpModel MpSampleUiModel() {
    MpModel m = MpSampleProp();
    m.type = RIFF_TYPE_MODEL_UI;
    // The two images differ in size and fill, so that one cannot pass for the other.
    m.chunks[MODEL_CHUNK_UI_IMAGE] = MpWords({1, 0, 1, 16}, 24, 0x80);
    m.chunks[MODEL_CHUNK_UI_IMAGE_2] = MpWords({1, 0, 1, 16}, 12, 0x81);
    return m;
}

MpModel MpCompositeSkeleton(const std::vector<u32>& parents, const std::vector<std::pair<u32, u32>>& points,
                            u32 visTracks) {
    MpModel m;
    m.hasSkeleton = true;
    MpSkeleton& s = m.skeleton;
    s.flags = 0x1;
    s.modelSignature = MP_COMPOSITE_SIGNATURE;
    s.visSignature = MP_COMPOSITE_VIS_SIGNATURE;
    s.cylinders = {std::array<u8, 16>{}};
    for (size_t i = 0; i < parents.size(); ++i) {
        MpAnimation a;
        // The first three words are the pivot as float bits, so bone 2 sits at x = 2.0; the last
        // is the parent word as given. One key at time 0 with no offset, no turn and scale 1 keeps
        // the bone at rest.
        a.head = {std::bit_cast<u32>((float)i), 0, 0, parents[i]};
        a.posTimes = {0};
        a.positions = {0, 0, 0};
        a.rotTimes = {0};
        a.rotations = {{0, 0, 0, 1}};
        a.scaleTimes = {0};
        a.scales = {1, 1, 1};
        s.animations.push_back(a);
    }
    for (auto [key, bone] : points) {
        // A 24-byte action point: the key, a position of zero, then the bone's number as the fifth
        // word.
        const MpBytes p = MpWords({key, 0, 0, 0, bone, 0});
        s.actionPoints.insert(s.actionPoints.end(), p.begin(), p.end());
        ++s.actionPointCount;
    }
    s.sequences = {{.id = 1}};
    if (visTracks) {
        // The count word, then 12 bytes a track. Two tracks give 28 bytes, with ids 0x700 and
        // 0x701. For visTracks 0 neither the flag nor the section is set.
        MpBytes v = MpWords({visTracks});
        for (u32 t = 0; t < visTracks; ++t) {
            const MpBytes head = MpWords({0x700 + t, 0, 0});
            v.insert(v.end(), head.begin(), head.end());
        }
        s.flags |= MDL_SKEL_FLAG_VIS_TRACKS;
        s.raw[MDL_SKEL_FLAG_VIS_TRACKS] = v;
    }
    return m;
}

MpGeoset MpCompositeQuad(float x0, const std::vector<u8>& bones, const std::vector<MpSeam>& seams, float u0) {
    MpGeoset g;
    const float xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {0, 0, 1, 1};
    for (u32 v = 0; v < 4; ++v) {
        g.positions.insert(g.positions.end(), {xs[v], ys[v], 0.5f});
        g.normals.insert(g.normals.end(), {0.0f, 0.0f, 1.0f});
    }
    g.texSets = 1;
    g.uvs = {u0, 0.0f, u0 + 0.5f, 0.0f, u0, 0.5f, u0 + 0.5f, 0.5f};
    // Both triangles run counter-clockwise seen from +z, the side the normals point to.
    g.indexes = {0, 1, 3, 0, 3, 2};
    g.groupCounts = {4};
    // The one group covers all four vertices, and its value is the number of bones that follow in
    // transforms. It is a u8, so at most 255 bones fit.
    g.groupValues = {(u8)bones.size()};
    g.transforms = bones;
    for (const MpSeam& seam : seams) {
        std::array<u8, 12> rec{};
        const MpBytes w = MpWords({seam.vertex, seam.key1, seam.key2});
        std::copy(w.begin(), w.end(), rec.begin());
        g.kept.push_back(rec);
    }
    return g;
}

MpModel MpCompositePart(std::vector<MpGeoset> geosets, const std::vector<u16>& materialOfGeo,
                        const std::vector<u8>& ops, const std::vector<std::vector<std::pair<u32, u32>>>& lists,
                        const std::vector<u8>& slots) {
    MpModel m;
    m.hasGeometry = true;
    MpGeometry& geo = m.geometry;
    geo.flags = MDL_GEO_FLAG_GROUPS;
    geo.classFlags = 0x20000;
    const MpBytes words = MpWords({MP_COMPOSITE_SIGNATURE, MP_COMPOSITE_VIS_SIGNATURE});
    // Bytes 12 to 19 of the header take the same two signatures MpCompositeSkeleton uses; a part
    // and its skeleton belong together by these.
    std::copy(words.begin(), words.end(), geo.header.begin() + 12);
    for (size_t i = 0; i < geosets.size(); ++i)
        geosets[i].copied = i < materialOfGeo.size() ? materialOfGeo[i] : 0;
    geo.geosets = std::move(geosets);
    // Layered materials of one layer: the records, then the layer columns (argument A, argument
    // B, animation hash, op, texture).
    MpBytes mtls;
    for (size_t i = 0; i < ops.size(); ++i) {
        MpPutU8(&mtls, 0);
        MpPutU8(&mtls, 0);
        MpPutU32(&mtls, 0);
        MpPutU8(&mtls, 0);
        MpPutU8(&mtls, 1);
    }
    // Layers are stored column by column, not layer by layer, so each loop must finish before the
    // next begins. With two ops the records take 16 bytes and the operations land at bytes 30 and
    // 31.
    for (size_t i = 0; i < ops.size(); ++i)
        MpPutU16(&mtls, 0);
    for (size_t i = 0; i < ops.size(); ++i)
        MpPutU8(&mtls, 0);
    for (size_t i = 0; i < ops.size(); ++i)
        MpPutU32(&mtls, 0);
    for (u8 op : ops)
        MpPutU8(&mtls, op);
    for (size_t i = 0; i < ops.size(); ++i)
        MpPutU8(&mtls, 0);
    if (!slots.empty()) {
        // The column needs one entry a layer: a short list is filled up with 0, and entries beyond
        // the last layer are ignored.
        for (size_t i = 0; i < ops.size(); ++i)
            MpPutU8(&mtls, i < slots.size() ? slots[i] : 0);
        geo.header[32] = 1;  // the slot column follows
    }
    // Just the low byte of each count is written, so a part can have at most 255 materials.
    geo.header[24] = (u8)ops.size();
    geo.header[28] = (u8)ops.size();
    geo.raw[0] = mtls;
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({u"part.dds"});
    if (!lists.empty()) {
        // The number of lists, then for each its pair count and its pairs. One list of two pairs
        // takes 4 + 4 + 16 = 24 bytes.
        MpBytes raw = MpWords({(u32)lists.size()});
        for (const auto& list : lists) {
            MpPutU32(&raw, (u32)list.size());
            for (auto [kind, index] : list) {
                MpPutU32(&raw, kind);
                MpPutU32(&raw, index);
            }
        }
        geo.flags |= MDL_GEO_FLAG_ITEM_LISTS;
        geo.raw[MDL_GEO_FLAG_ITEM_LISTS] = raw;
    }
    return m;
}

// The index is the character animation's number, so entries must keep their places. Some
// animations share a base: 3 and 35 hold the same one.
const u32 MP_CHARACTER_BASES[63] = {
    0x33E48DF5, 0x33E48D3C, 0x33E46F23, 0x3712868A, 0x372F7BDC, 0x370D234D, 0x33E46E31, 0x37128598, 0x31B7057B,
    0x372F7CCE, 0x300025FB, 0x370D243F, 0,          0,          0x3001CE8E, 0x30022D0D, 0x33BBD495, 0x365BE353,
    0x337428C9, 0x3712C1C2, 0x372C6088, 0x365BD0E4, 0x37136D6F, 0x372D0C35, 0x365BEA51, 0x304ED229, 0x304FEF53,
    0x371386DC, 0x372D25A2, 0x35A3BF31, 0x365BF223, 0x36FF1A97, 0x304FEF10, 0x35B1C59C, 0x33D7112B, 0x3712868A,
    0x30321B82, 0x3158BD67, 0x36557AF2, 0x3719E6E0, 0x305EA15B, 0x337C96C1, 0x3001DCFE, 0x3011E7B1, 0x34D2901F,
    0,          0x34249693, 0x35621277, 0x30398267, 0x3160244C, 0x305009BE, 0x3176ABA3, 0x37306E37, 0x338019B5,
    0x36738A6D, 0x338019B5, 0x3001EFF5, 0x33E47BF0, 0x33D7112B, 0,          0,          0x30213BC4, 0x30213BC4,
};

// The 23 letters leave out k, v and z, which is why the factor is 23. The sum wraps at 32 bits by
// design: base 0x30000001 with 'u' (index 19) gives 0x3000002A. A letter not in the list gets
// index 23 and so collides with 'a' of the next base.
u32 MpCharacterSequence(u32 base, char letter) {
    const char* letters = "abcdefghijlmnopqrstuwxy";
    u32 index = 0;
    while (letters[index] && letters[index] != letter)
        ++index;
    return base * 23u + index - 0x20000000u;
}

MpModel MpSampleCharacter() {
    constexpr u32 SECOND = 100000;  // ticks
    constexpr u32 IDLE = 2, WALK = 17, RUN = 24, ATTACK = 41, LONG_ATTACK = 42, LAST_ATTACK = 44;
    MpModel m = MpSampleFigure({});
    MpSkeleton& s = m.skeleton;
    // The figure's sounds name sequences that are removed here, so they go too.
    s.sounds.clear();
    s.eventTimes.clear();
    s.eventValues.clear();
    s.sequences.clear();
    // Sequences of a second each, with time-table entries {kind, seconds from its start}; laid
    // out on the timeline in the order of their ids, as model files keep them.
    struct Planned {
        u32 id;
        std::vector<std::pair<u32, float>> events;
    };
    std::vector<Planned> planned;
    auto add = [&](u32 id, std::vector<std::pair<u32, float>> events) { planned.push_back({id, std::move(events)}); };
    std::vector<u32> made;
    for (u32 n = 0; n < 63; ++n) {
        const u32 base = MP_CHARACTER_BASES[n];
        // A base shared by several animations is made once, under its lowest number, and the
        // events chosen below depend on that number.
        if (!base || std::find(made.begin(), made.end(), base) != made.end())
            continue;
        made.push_back(base);
        std::vector<std::pair<u32, float>> events;
        if (n >= ATTACK && n <= LAST_ATTACK)
            events.push_back({1, 0.4f});
        if (n == LONG_ATTACK)
            events.push_back({21, 0.8f});
        if (n == WALK || n == RUN)
            events = {{2, 0.25f}, {6, 0.75f}};
        // The idle in three runs of one id.
        for (u32 runs = n == IDLE ? 3 : 1; runs; --runs)
            add(MpCharacterSequence(base, 'u'), events);
        if (n == IDLE || n == ATTACK) {
            add(MpCharacterSequence(base, 's'), events);
            // The release at 0.3 s goes in front of the hit at 0.4 s to keep the events in time
            // order. The 'u' and 's' entries already hold their own copies and are not affected.
            if (n == ATTACK)
                events.insert(events.begin(), {19, 0.3f});
            add(MpCharacterSequence(base, 'b'), events);
        }
    }
    add(0x3036F616, {});
    // The sort is stable, so entries with equal ids, such as the idle's three runs, keep the order
    // they were added in.
    std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) { return a.id < b.id; });
    u32 start = 0;
    for (const Planned& q : planned) {
        // Taken before the events are added, so a sequence without events gets an empty range. The
        // indexes are stored as u8, which limits the whole table to 255 events.
        const u32 first = (u32)s.eventTimes.size();
        for (auto [kind, seconds] : q.events) {
            // Rounds to the nearest tick, so that a float slightly below its decimal value does
            // not lose one.
            s.eventTimes.push_back((u32)std::lround(seconds * SECOND));
            s.eventValues.push_back((u8)kind);
        }
        s.sequences.push_back({.id = q.id,
                               .words = {start, start + SECOND, 0, 0},
                               .firstEvent = (u8)first,
                               .endEvent = (u8)s.eventTimes.size()});
        start += SECOND;
    }
    return m;
}
