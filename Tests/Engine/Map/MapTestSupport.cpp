#include "Tests/Engine/Map/MapTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/WideText.h"

namespace MapTest {

namespace {

// One counter serves sounds, lights, cubes and image bits, so a number names one object across
// kinds: a sound played first is #1 and a light made next is #2. Counting starts at 1, which keeps
// the first handle from being null. The result is a number in pointer form and must not be
// dereferenced.
void* NewHandle() {
    return (void*)(uintptr_t)Recorded().nextHandle++;
}

using TestSupport::Narrow;

// The three doubles are always passed, and printf ignores those the format leaves unused. The
// format may therefore hold only floating-point conversions such as %g, even for handle numbers
// and flags; %u or %s would read the wrong type. Lines longer than 159 characters are cut.
std::string Fmt(const char* format, double a = 0, double b = 0, double c = 0) {
    char buf[160];
    snprintf(buf, sizeof(buf), format, a, b, c);
    return buf;
}

}  // namespace

Calls& Recorded() {
    static Calls calls;
    return calls;
}

RecorderScope::RecorderScope() {
    // Also sets the handle counter back to 1 and soundFails to false, so expected numbers don't
    // depend on earlier tests.
    Recorded() = Calls{};
    MapModuleProcs p{};
    p.modelSetTextureSet = [](u32 set) { Recorded().textureSets.push_back(set); };
    p.sndPlay = [](const char16_t* name, u32 flags) -> void* {
        // A refused play takes no handle number and leaves no log line.
        if (Recorded().soundFails)
            return nullptr;
        void* h = NewHandle();
        Recorded().log.push_back("play " + Narrow(name) + " " + std::to_string(flags) + " #" +
                                 std::to_string(Id(h)));
        return h;
    };
    p.sndSetVolume = [](void* s, float v) { Recorded().log.push_back(Fmt("volume #%g %.6g", Id(s), v)); };
    p.sndStop = [](void* s, u32 fade) { Recorded().log.push_back(Fmt("stop #%g %g", Id(s), fade)); };
    p.sndClose = [](void* s) { Recorded().log.push_back(Fmt("close #%g", Id(s))); };
    p.sndStopAll = [](u32 fade) { Recorded().log.push_back(Fmt("stopall %g", fade)); };
    p.lightCreateGlobal = [](u32 type, const u8 c[3], float intensity) -> HGrLight {
        void* h = NewHandle();
        // Two pieces are joined because Fmt takes at most three values.
        Recorded().log.push_back(Fmt("light type %g intensity %.6g", type, intensity) +
                                 Fmt(" colour %g %g %g", c[0], c[1], c[2]));
        return (HGrLight)h;
    };
    p.lightSetColor = [](HGrLight l, const u8 c[3], float i) {
        Recorded().log.push_back(Fmt("colour #%g %.6g", Id(l), i) + Fmt(" %g %g %g", c[0], c[1], c[2]));
    };
    p.lightSetPosition = [](HGrLight l, const GrVec3& v, bool) {
        Recorded().log.push_back(Fmt("position #%g", Id(l)) + Fmt(" %.6g %.6g %.6g", v.x, v.y, v.z));
    };
    p.lightSetRange = [](HGrLight l, float n, float f) {
        Recorded().log.push_back(Fmt("range #%g %.6g %.6g", Id(l), n, f));
    };
    p.imageReadCube = [](u32 bytes, const void* data, u8**** bits, u32* format, Coord2u* dims, u32* levels) {
        // Accepts the builder's 4 x 4 cube images: "DDS " and a size of 148 + 6 x 64 bytes.
        const u8* b = (const u8*)data;
        // The size is compared first, so the signature bytes are read only from a buffer of the
        // expected length.
        if (bytes != 128 + 6 * 64 || b[0] != 'D' || b[1] != 'D' || b[2] != 'S') {
            *bits = nullptr;
            return false;
        }
        *bits = (u8***)NewHandle();
        *format = 0;
        *dims = {4, 4};
        *levels = 1;
        return true;
    };
    p.imageFreeCube = [](u8*** bits) { Recorded().log.push_back(Fmt("free #%g", Id(bits))); };
    p.textureCubeCreate = [](u8* const* const* faces, u32, const Coord2u&, u32, u32 flags) -> HGrTextureCube {
        void* h = NewHandle();
        Recorded().log.push_back(Fmt("cube #%g from #%g flags %g", Id(h), Id(faces), flags));
        return (HGrTextureCube)h;
    };
    p.textureCubeCreateSolid = [](u32 colour, u32) -> HGrTextureCube {
        void* h = NewHandle();
        // Plain %g keeps six significant digits, while a 32-bit colour can need ten, as 4294967295
        // does.
        Recorded().log.push_back(Fmt("solid #%g %.10g", Id(h), colour));  // the colour as an exact integer
        return (HGrTextureCube)h;
    };
    p.graphicsClose = [](const void* h) { Recorded().log.push_back(Fmt("close #%g", Id(h))); };
    // The duplicate is the same handle, so closing either one logs the same number; a test
    // balances the closes of a number against its creation plus its duplicates.
    p.graphicsDuplicate = [](const void* h) -> void* {
        Recorded().log.push_back(Fmt("duplicate #%g", Id(h)));
        return const_cast<void*>(h);
    };
    MapSetModuleProcs(&p);
}

RecorderScope::~RecorderScope() {
    MapSetModuleProcs(nullptr);
}

// ---- Element recorders ------------------------------------------------------------------------

namespace {

// Outlives the scopes, and holds the handles that CloseModels later closes.
std::map<std::string, HGrModel>& Made() {
    static std::map<std::string, HGrModel> made;
    return made;
}

// The first request for a name builds a 10 x 10 grey quad, and later requests return the same
// handle, which is what lets ModelName turn a handle back into a name. The handle is lent: it
// stays in the cache, and no reference is added for the caller.
HGrModel Named(const std::string& name) {
    HGrModel& model = Made()[name];
    if (!model) {
        const float rect[4] = {0, 0, 10, 10};
        HGrMaterial material = GrMaterialCreateSolidColor(0xFF808080);
        model = GrBuildQuad(rect, 0, 1, material);
        HandleClose(material);
    }
    return model;
}

void Note(const std::string& line) {
    Elements().log.push_back(line);
}

void AddNamed(TArray<HGrModel>* models, const std::string& name) {
    models->Add(Named(name));
}

}  // namespace

HGrModel Model(const std::string& name) {
    return Named(name);
}

GraphicsCore::GraphicsCore() {
    MainWireGraphicsCore();
}

// Empties the tables and resets both transforms instead of restoring what was there before, so
// these scopes don't nest.
GraphicsCore::~GraphicsCore() {
    GrMaterialSetSlots(nullptr);
    GrSetModuleProcs(nullptr);
    GrTextureSetImageProcs(nullptr);
    FrameSetFontProcs(nullptr);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
}

// The up vector is -z, so an eye straight above or below its target looks along it and leaves the
// view's roll undefined.
void ViewFrom(const f32 eye[3], const f32 target[3]) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.308997f, 48000, 4.0f / 3, GR_PERSPECTIVE_VERTICAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]}, GrVec3{target[0], target[1], target[2]},
                      GrVec3{0, 0, -1});
}

ElementCalls& Elements() {
    static ElementCalls calls;
    return calls;
}

// Whether the model is a chunk's of the current map's terrain.
bool TerrainModel(HGrModel model) {
    const CMap* map = MapGetCurrent();
    const CTerrain* t = map ? map->terrain : nullptr;
    // With no map or no terrain t is null and the loop does not run; grid slots without a chunk
    // are passed over.
    for (u32 i = 0; t && i < t->chunkDims.x * t->chunkDims.y; ++i)
        if (const ITerrain::Chunk* chunk = t->chunkMgr.m_grid[i])
            if (chunk->handles[ITerrain::CHUNK_HANDLE_MODEL] == model)
                return true;
    return false;
}

// Recorder models are looked up first, then the sky's three models, then the terrain's chunks.
std::string ModelName(HGrModel model) {
    for (const auto& [name, m] : Made())
        if (m == model)
            return name;
    if (const CMap* map = MapGetCurrent(); map && map->environment) {
        const CEnvSky& sky = map->environment->sky;
        if (model == sky.domeModel || model == sky.layer2Model || model == sky.sunModel)
            return "sky";
    }
    return TerrainModel(model) ? "terrain" : "?";
}

// The terrain's chunks, one model each, name one entry.
void AddName(std::vector<std::string>* names, HGrModel model) {
    std::string name = ModelName(model);
    // Only a neighbouring repeat is dropped: terrain, terrain, props0, terrain becomes terrain,
    // props0, terrain. Other names repeat, so two sky models in a row give "sky" twice.
    if (name != "terrain" || names->empty() || names->back() != name)
        names->push_back(std::move(name));
}

std::vector<std::string> Names(const TArray<HGrModel>& models) {
    std::vector<std::string> names;
    for (HGrModel m : models)
        AddName(&names, m);
    return names;
}

void SetEnvironment() {
    // Needs a current map with an environment; neither is checked.
    CEnvironment* env = MapGetCurrent()->environment;
    for (EnvValues* values : {&env->global.values, &env->lastValues}) {
        values->waterLevel = Elements().waterLevel;
        values->waterFlags = Elements().waterFlags;
        std::memcpy(values->hazeColor, Elements().haze, 3);
    }
}

std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    // The swap leaves the shared log empty, so the next call returns only newer lines.
    log.swap(Elements().log);
    return log;
}

ElementScope::ElementScope() : m_saved(MapProcs()) {
    Elements() = ElementCalls{};
    // Starting from the saved table keeps the entries not replaced below, such as the sound and
    // light recorders of an enclosing RecorderScope.
    MapModuleProcs p = m_saved;
    // The environment is the map's own: its water step, and the light zones it selects.
    p.mapWaterUpdate = [](void*, f32, const f32*, const f32*, const u8*, const MapWaterParams&) {
        Note("mapWaterUpdate");
        return Elements().reflect;
    };
    p.lightZoneSetCurrent = [](HGrLightZone) { Note("lightZoneSetCurrent"); };
    p.lightZoneResetCurrent = [] { Note("lightZoneResetCurrent"); };
    // Answers without a log line, as propsFindById does.
    p.waterGetAltitude = [](void*) { return Elements().waterAltitude; };
    p.waterDraw = [](void*, TArray<HGrModel>* models) {
        Note("waterDraw");
        AddNamed(models, "water");
    };
    p.waterRenderReflection = [](void*, u32 count, const HGrModel* models) {
        Note("waterRenderReflection");
        // Only the latest call's models are kept, with runs of chunks merged by AddName.
        Elements().reflected.clear();
        for (u32 i = 0; i < count; ++i)
            AddName(&Elements().reflected, models[i]);
    };
    p.propsUpdate = [](void*, const f32* eye, const f32* target, f32) {
        // The terrain comes just before: it holds the frame's camera, and whether it worked.
        const CTerrain* t = MapGetCurrent()->terrain;
        const ITerrain::CUpdate& u = t->update;
        // The match is exact and on x and y only. If the terrain holds another camera no terrain
        // line appears; otherwise it reads "terrain 1" when the update worked and "terrain 0" when
        // it was flagged as having nothing to do.
        if (u.focus[0] == target[0] && u.focus[1] == target[1] && u.eye[0] == eye[0] && u.eye[1] == eye[1])
            Note("terrain " + std::to_string(!(u.flags & ITerrain::UPDATE_NO_WORK)));
        Note("propsUpdate");
    };
    p.propsDraw = [](void*, u32 pass, f32, u32, TArray<HGrModel>* models, TArray<HGrModel>*) {
        // The impostor count is read during the call, so the line shows whether suppression was in
        // force for this pass.
        Note("propsDraw " + std::to_string(pass) + " impostors " + std::to_string(ModelImpostorSuppressCount()));
        AddNamed(models, "props" + std::to_string(pass));
    };
    p.propsFindById = [](void*, u32 id) { return id == Elements().propId ? 4 : -1; };
    p.znUpdate = [](void*, const f32*, const f32*) { Note("znUpdate"); };
    p.znDraw = [](void*, u32 pass, f32, f32, u32, TArray<HGrModel>* models) {
        Note("znDraw " + std::to_string(pass));
        AddNamed(models, "zones" + std::to_string(pass));
    };
    p.pathGetDrawModels = [](void*, TArray<HGrModel>* models) {
        Note("pathGetDrawModels");
        AddNamed(models, "path");
    };
    p.sndSetListener = [](const f32* position, const f32*) {
        Note("sndSetListener");
        for (u32 i = 0; i < 3; ++i)
            Elements().listener[i] = position[i];
    };
    p.sndUpdate = [] { Note("sndUpdate"); };
    MapSetModuleProcs(&p);
}

ElementScope::~ElementScope() {
    MapSetModuleProcs(&m_saved);
    CloseModels();
}

// Clearing the cache after closing makes a second call harmless, as when a test calls this before
// the destructor does. It also makes the next request build a fresh model on the device then
// current, instead of returning a closed handle.
void ElementScope::CloseModels() {
    for (auto& [name, model] : Made())
        HandleCloseSafe(model);
    Made().clear();
}

}  // namespace MapTest
