// Between the props element's files: the props object and its prop records.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Map/Props/Props.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/Partition.h"

constexpr u32 PROPS_RECORD_BYTES = 48;           // a Bloated prop record before its points
constexpr u32 PROPS_RADIUS_OFFSET = 42;          // the radius in a Bloated prop record
constexpr u32 PROPS_STRIPPED_RECORD_BYTES = 20;  // a Stripped prop record before its points
constexpr u32 PROPS_OUTLINE_BYTES = 24;          // an outline record of the pathing data
constexpr u32 PROPS_PORTAL_BYTES = 8;            // a portal point {x, y}
constexpr u8 PROPS_TAG_PROPS = 0;
constexpr u8 PROPS_TAG_OUTLINES = 1;
constexpr u8 PROPS_TAG_LAYERS = 2;
constexpr u8 PROPS_TAG_PORTALS = 3;
constexpr u8 PROPS_TAG_IDS = 4;
constexpr u8 PROPS_TAG_TEXTURES = 6;
constexpr u8 PROPS_TAG_END = 255;
constexpr f32 PROPS_FADE_DELAY = 1.5f;
constexpr f32 PROPS_RETURN_DELAY = 0.5f;  // a cleared prop waits this long before it returns
constexpr f32 PROPS_MIN_OPACITY = 0.2f;
constexpr f32 PROPS_DEFAULT_RADIUS = 200;  // neither the data nor the model gives one
constexpr f32 PROPS_FADE_HEIGHT = 36;      // props this tall or less never fade
constexpr u32 PROPS_PARTITION_TILES = 16;  // a partition cell's side in tiles
constexpr u32 PROPS_ENV_TARGET = 3;        // the post-processing target of environment-mapped props

enum : u32 {
    PROP_MODEL_CYLINDER_READ = 0x1,
    PROP_MODEL_NO_FADE = 0x2,  // the model's class has 0x40
};

// One per model file name: the bounding cylinder of the first model made from it.
struct PropModelData {
    std::u16string name;
    f32 radius = 0, height = 0, base = 0;
    u32 flags = 0;  // PROP_MODEL_*
};

struct Prop {
    u16 colourIndex = 0;
    u16 callbackIndex = 0;
    CPartition::Entry partitionEntry;
    u32 drawStamp = 0xFFFFFFFF, reflectStamp = 0xFFFFFFFF;
    u32 index = 0;
    f32 position[3]{}, forward[3]{}, up[3]{};
    f32 scale = 1;
    f32 radius = 0;  // from the data; 0: the model's
    PropModelData* modelData = nullptr;
    HModel model = nullptr;
    u32 lastFrameId = 0, grFrame = 0, grIndex = 0, grCount = 0;
    u32 sequence = 0, sequenceFlags = 0;
    u32 flags = 0;
    f32 opacity = 1, fadeDelay = PROPS_FADE_DELAY;
    u32 outlineFirst = 0, outlineCount = 0;  // its run in the outline vertex store
    bool hasId = false;
    u32 id = 0;
    bool hasTexture = false;
    std::u16string texture;
};

struct PropsColour {
    u32 key = 0;  // the XOR of the five values' bits
    f32 values[5]{};
};

struct PropsCallback {
    u32 user = 0;
    MapPropTextureProc callback = nullptr;
};

struct CProps {
    MapRect rect{};
    std::vector<std::unique_ptr<Prop>> props;  // by index
    // Declared after the records: its cells unlink from their entries when it goes.
    CPartition partition;
    std::vector<Prop*> always;  // PROP_FLAG_ALWAYS: out of the partition, seen at any distance
    std::vector<Prop*> drawList, reflectList;  // what the last update found visible
    TArray<HGrModel> grModels;                 // the last normal pass's models, in draw order
    u32 frameCounter = 0;                      // one a normal pass
    u32 queryStamp = 0;                        // one an update
    // The camera of the last update: the eye, the vector to the target, its length and unit
    // vector (zero when the camera had no direction).
    f32 eye[3]{}, delta[3]{}, length = 0, unit[3]{};
    HGrTexture envTarget = nullptr;  // the post-processing target last given (not held)
    std::vector<PropsColour> colours{PropsColour{}};
    std::vector<PropsCallback> callbacks{PropsCallback{}};
    std::unordered_map<u32, u32> ids;          // prop id -> index (the first of equal ids)
    std::unordered_map<std::u16string, std::unique_ptr<PropModelData>> models;  // by folded name
    std::vector<f32> vertices;                 // the props' own outlines, x and y each
    f32 maxDistance = PROPS_DRAW_DISTANCE;
    u32 fadeDisabled = 0;
    u32 visMode = 6;
    // The pathing data, kept only by an import straight after a bloat.
    std::vector<u8> outlines;
    std::vector<u16> layers;
    std::vector<f32> portals;
};

// ---- The outline build of the bloat ----
// Reads a model's outline vertices and collision cylinders (16-byte records each, appended);
// false when the model has no collision file. The bloat reads the model's collision file
// unless a test sets its own reader (null: the model's).
using PropsReadShapeProc = bool (*)(const char16_t* model, TArray<u8>* vertices, TArray<u8>* cylinders);
void PropsSetReadShapeProc(PropsReadShapeProc proc);

struct PropsShapeVertex {
    u32 layer, flags, portal, target;
    f32 x, y, z;
};

// The pathing outlines of the props of one bloat, added in prop order: ground records (the
// props' own outlines and their models' layer-0 vertices), the records of the props' layers,
// the layer-to-prop table. Each model's collision data is read once.
class PropsOutlineBuild {
public:
    PropsOutlineBuild();
    ~PropsOutlineBuild();
    // The prop's outlines; *radius gets scale x its model's shape radius. False (logged) when
    // its layers or portals take numbers past 65,535, or its model's outline lands out of the
    // whole units' reach (2^21).
    bool Add(u32 index, const char16_t* model, const f32 position[3], const f32 forward[3], f32 scale, u32 flags,
             const f32* points, u32 pointCount, f32* radius);
    // The outline records (ground first) and the portal edges' points (x, y each).
    void Finish(std::vector<u8>* outlines, std::vector<f32>* portalPoints) const;

    std::vector<u8> ground, layered;  // 24-byte records
    std::vector<u16> layers;          // entry k: the prop owning layer k (0 the ground)

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
    u32 m_layerBase = 0, m_portalBase = 0;
    bool Place(u32 index, const std::vector<PropsShapeVertex>& vertices, const f32 position[3], const f32 forward[3],
               f32 scale);
};

// A model file name as the props compare them: without case.
std::u16string PropsFoldName(const char16_t* name);
// The model data of the name, made on first use (names compared without case).
PropModelData* PropsModelData(CProps* props, const char16_t* name);
// The prop's texture (blit slot 2, else slot 1), put back to its source image, handed to its
// callback, or adjusted by its colour-table entry's five values.
void PropApplyTextureCallback(CProps* props, Prop* prop);
void PropApplyColor(CProps* props, Prop* prop);
// Puts a prop not seen at any distance into the partition as the circle of the radius.
void PropsPlace(CProps* props, Prop* prop, f32 radius);
// Appends a prop from a Bloated record's values; its own outline points (x, y each) join the
// vertex store.
Prop* PropsAddProp(CProps* props, const char16_t* model, const f32 position[3], const f32 forward[3],
                   const f32 up[3], f32 scale, f32 radius, u32 flags, const f32* points, u32 pointCount);
