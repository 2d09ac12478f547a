// The pregame scene: the nine scene models about the character spot, the global light and the
// character lighting, the haze, the wind in the cloth, the music, and each frame's drawing
// through the post-processing with the scene's camera. z grows downward.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// Guards against a second scene: the constructor asserts it is clear and sets it, and the
// destructor clears it.
bool s_scene = false;

// The scene models: the stage (its attach point gives the spot), the spot's marker, the two
// looks of the backdrop (by the device's capability), the mirror of the scene's picture, the
// spot's ring, the sky and two more pieces of the stage.
enum : u32 {
    MODEL_STAGE = 0,
    MODEL_MARKER = 1,
    MODEL_BACKDROP_PLAIN = 2,
    MODEL_BACKDROP_SHADED = 3,
    MODEL_MIRROR = 4,
    MODEL_RING = 5,
    MODEL_SKY = 6,
    MODEL_PROP_A = 7,
    MODEL_PROP_B = 8,
};
// Indexed by the MODEL_ constants above, so both must change together.
constexpr u32 s_modelFiles[] = {301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026};
// The sky's flags are the common ones plus 0x80.
constexpr u32 MODEL_FLAGS = 0x22, SKY_FLAGS = 0xA2;
constexpr u32 POINT_SPOT = 36543;
constexpr u32 MIRROR_SLOT = 5;
constexpr u32 CAPS_SHADED = 0x10000;
// The level must be greater than this, so the shaded backdrop needs at least 2 along with the
// capability bit.
constexpr u32 SHADER_LEVEL_SHADED = 1;

constexpr u32 CLEAR_COLOR = 0xFF111523;
constexpr float HAZE_NEAR = 1190, HAZE_FAR = 13503, HAZE_LOW = 4999, HAZE_HIGH = 5000;
constexpr float BLOOM = 0.5f;
constexpr u32 SOUND_FADE_MS = 500;
constexpr u32 MUSIC_FIRST = 96693, MUSIC_SECOND = 134812;
constexpr u32 MUSIC_FIRST_FLAGS = 0x41, MUSIC_SECOND_FLAGS = 0x43, MUSIC_DOWNLOAD_FLAGS = 17;

constexpr float WIND_STRENGTH = 5.6f;
constexpr float MARKER_BELOW[3] = {0, 0, -60};
constexpr float FORWARD[3] = {0, 1, 0};

// Lights: colour bytes and intensity, the second colour likewise.
struct LightColor {
    u8 rgb[3];
    float intensity;
};
constexpr LightColor GLOBAL_COLOR = {{70, 73, 80}, 0.8f}, GLOBAL_SECOND = {{99, 77, 52}, 0.35f};
constexpr LightColor KEY_COLOR = {{87, 146, 183}, 0.553554f}, KEY_SECOND = {{139, 85, 43}, 0.503504f};
constexpr LightColor FILL_COLOR = {{70, 73, 80}, 0.6182184f};
constexpr GrVec3 KEY_DIRECTION = {-0.263263f, -0.801802f, -0.177177f};
constexpr float SUN_ELEVATION = 0.2783089876f, SUN_AZIMUTH = 1;

// Already of unit length, about (0.520, 0.809, 0.275), since it is built from two angles in
// radians.
GrVec3 SunDirection() {
    return {std::cos(SUN_ELEVATION) * std::cos(SUN_AZIMUTH), std::cos(SUN_ELEVATION) * std::sin(SUN_AZIMUTH),
            std::sin(SUN_ELEVATION)};
}

// Drops the vertical part and scales the rest to length one: {3, 4, 5} gives {0.6, 0.8, 0}. A
// direction with no horizontal part yields the fallback, which also avoids dividing by zero.
void Flattened(const float in[3], float out[3], const float fallback[3]) {
    const float length = std::hypot(in[0], in[1]);
    for (u32 k = 0; k < 3; ++k)
        out[k] = fallback[k];
    if (length > 0) {
        out[0] = in[0] / length;
        out[1] = in[1] / length;
        out[2] = 0;
    }
}

// A file that is not in the archive is logged and gives null, so the scene still comes up without
// that piece. Code that uses m_models must therefore test the entry first. Every model is created
// at the origin; only the ring and the marker are placed afterwards.
HModel SceneModel(u32 fileId, u32 flags) {
    if (!FileExistsInArchive(nullptr, fileId, 0)) {
        LogMsg(2, "Pregame scene: model file %u is not in the archive", fileId);
        return nullptr;
    }
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    const float origin[3] = {0, 0, 0};
    return ModelCreate(path, origin, flags);
}

}  // namespace

// Without a graphics device the models, lights and post-processing are skipped, and just the
// texture set, the sound and the download request are handled. The spot has to be read from the
// stage before the ring is placed on it.
UiPregameScene::UiPregameScene() {
    ASSERTMSG(!s_scene, "!s_scene");
    s_scene = true;
    ModelSetTextureSet(true);
    SndStopAll(SOUND_FADE_MS);
    m_device = GrDeviceExists();
    if (m_device) {
        // A provisional view from the origin along +y, which stands until Render sets the
        // camera's.
        ModelViewSet(0, 0, 0, FORWARD[0], FORWARD[1], FORWARD[2]);
        for (u32 i = 0; i < MODELS; ++i)
            m_models[i] = SceneModel(s_modelFiles[i], i == MODEL_SKY ? SKY_FLAGS : MODEL_FLAGS);
        m_globalLight = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, GLOBAL_COLOR.rgb, GLOBAL_COLOR.intensity);
        // The zone comes before the two character lights because they are created in it. Light()
        // later attaches character models to it.
        m_zone = GrLightZoneCreate(0);
        m_lights[0] = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, KEY_COLOR.rgb, KEY_COLOR.intensity);
        GrLightSetSecondColor(m_lights[0], KEY_SECOND.rgb, KEY_SECOND.intensity);
        GrLightSetDirection(m_lights[0], KEY_DIRECTION, false);
        m_lights[1] = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, FILL_COLOR.rgb, FILL_COLOR.intensity);
        GrLightSetDirection(m_lights[1], SunDirection(), false);
        PostProcReset();
        PostProcSetBloom(BLOOM, 1);
        if (HModel stage = m_models[MODEL_STAGE]) {
            // An update of zero seconds with no list to fill: it advances and queues nothing, but
            // comes before the attach point is read.
            ModelUpdate(stage, 0, nullptr, 0);
            TArray<float> positions, directions;
            ModelGetLinkPoints(stage, POINT_SPOT, &positions, &directions);
            // The arrays hold three floats per point, and only the first point is used. If the
            // stage lacks the point, the spot keeps its initial position and direction.
            if (positions.Count() >= 3 && directions.Count() >= 3) {
                for (u32 k = 0; k < 3; ++k)
                    m_spotPos[k] = positions[k];
                Flattened(directions.Ptr(), m_spotDir, FORWARD);
            }
        }
        if (m_models[MODEL_RING])
            ModelSetPositionDir(m_models[MODEL_RING], m_spotPos, m_spotDir);
        GrDeviceSetHaze(nullptr, &CLEAR_COLOR, HAZE_NEAR, HAZE_FAR);
        GrDeviceSetHazeRange(nullptr, HAZE_LOW, HAZE_HIGH);
    }
    const u32 second = MUSIC_SECOND;
    // Asks for the second piece of music now, so that PollMusic can find it in the archive later.
    // The first piece starts at once, after the fade of older sounds was ordered above.
    UiModules().downloadRequestFiles(1, &second, MUSIC_DOWNLOAD_FLAGS);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(MUSIC_FIRST, path);
    SndPlay(path, MUSIC_FIRST_FLAGS);
}

// Undoes the constructor: the lights are closed before the zone they were created in, and the
// texture set is switched back.
UiPregameScene::~UiPregameScene() {
    for (HModel& model : m_models)
        HandleCloseSafe(model);
    for (HGrLight& light : m_lights)
        HandleCloseSafe(light);
    HandleCloseSafe(m_globalLight);
    HandleCloseSafe(m_zone);
    ModelSetTextureSet(false);
    s_scene = false;
}

// Puts the marker at the head point of the given model, turned the way the head faces but kept
// level. It does not follow by itself, so it must be called again whenever the character moves or
// changes.
void UiPregameScene::PlaceMarker(UiChModel* model) {
    HModel marker = m_models[MODEL_MARKER];
    if (!marker || !model)
        return;
    TArray<float> positions, directions;
    UiChModelGetLinkPoints(model, UI_CH_MODEL_POINT_HEAD, &positions, &directions);
    // Fewer than three floats means there is no head point, so the marker is parked at a fixed
    // place instead of keeping the last character's position.
    if (positions.Count() < 3 || directions.Count() < 3) {
        ModelSetPositionDir(marker, MARKER_BELOW, FORWARD);
        return;
    }
    float direction[3];
    Flattened(directions.Ptr(), direction, FORWARD);
    ModelSetPositionDir(marker, positions.Ptr(), direction);
}

// Does nothing without a zone, which is the case when there is no graphics device, or with an
// empty list.
void UiPregameScene::Light(TArray<HGrModel>* models) const {
    if (m_zone && models->Count())
        GrModelSetLightZone(models->Count(), models->Ptr(), m_zone);
}

// The global light and the bloom are set again on each call, so a change made to them elsewhere
// does not last. Composites and the model clock advance even without a device.
void UiPregameScene::Update(float seconds) {
    if (m_globalLight) {
        GrLightSetDirection(m_globalLight, SunDirection(), false);
        GrLightSetSecondColor(m_globalLight, GLOBAL_SECOND.rgb, GLOBAL_SECOND.intensity);
        GrLightSetColor(m_globalLight, GLOBAL_COLOR.rgb, GLOBAL_COLOR.intensity);
    }
    CompositeRefreshPending();
    ModelAdvanceClock(seconds);
    if (m_device) {
        PostProcSetBloom(BLOOM, 1);
        PostProcUpdate(seconds);
    }
}

// Advances one scene model and adds its drawable parts to the list; a model that failed to load is
// skipped. Models not queued in a frame are neither advanced nor drawn.
void UiPregameScene::Queue(u32 index, float seconds, TArray<HGrModel>* list) const {
    if (m_models[index])
        ModelUpdate(m_models[index], seconds, list, 0);
}

// Draws one frame with the camera's current values, not its targets. The order matters: the view
// is set before the models are queued, and each group of models gets its views while its own
// transform is loaded. A null focused model leaves out the character, the ring and the marker.
void UiPregameScene::Render(float seconds, float aspect, const UiPregameCamera& camera, const UiChModel* focused) {
    if (!m_device)
        return;
    m_windTime += seconds;
    // Two sines of unrelated speed make the direction wander, and scaling to a fixed length keeps
    // the strength at 5.6. The small phase stops both from being zero at time 0, where the wind is
    // (0, 5.6, 0).
    float wind[3] = {std::sin(2.223f * m_windTime), std::sin(3.223f * m_windTime + 0.1243123f), 0};
    const float windLength = std::hypot(wind[0], wind[1]);
    for (float& w : wind)
        w = windLength > 0 ? w * WIND_STRENGTH / windLength : 0;
    ModelSetWind(wind);

    GrVec3 eye, lookAt;
    UiPregameCameraPoints(camera, m_spotPos, false, &eye, &lookAt);
    GrVec3 forward = {lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length > 0)
        forward = {forward.x / length, forward.y / length, forward.z / length};
    // Passes the address of x as an array of three floats, so this relies on x, y and z lying next
    // to each other in GrVec3.
    SndSetListener(&eye.x, &forward.x);
    GrDeviceFlush(nullptr);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    UiPregameCameraPerspective(camera.fov.current, aspect);
    const HGrTexture picture = PostProcGetTarget(POSTPROC_TARGET_SCENE);
    // The mirror is bound again only when the scene target is a different texture from last time.
    // The handle is remembered only once it has really been bound.
    if (picture != m_envTexture && m_models[MODEL_MIRROR]) {
        ModelSetBlitTexture(m_models[MODEL_MIRROR], MIRROR_SLOT, picture);
        m_envTexture = picture;
    }
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, lookAt, GrVec3{0, 0, -1});
    ModelViewSet(eye.x, eye.y, eye.z, forward.x, forward.y, forward.z);
    TArray<HGrModel> scene, mirror;
    Queue(MODEL_STAGE, seconds, &scene);
    // The mirror shows the scene's picture, so it is left out while there is none. It has its own
    // list because PostProcRender takes it apart from the scene.
    if (picture)
        Queue(MODEL_MIRROR, seconds, &mirror);
    Queue(MODEL_PROP_A, seconds, &scene);
    Queue(MODEL_PROP_B, seconds, &scene);
    const bool shaded = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_SHADED) &&
                        GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) > SHADER_LEVEL_SHADED;
    Queue(shaded ? MODEL_BACKDROP_SHADED : MODEL_BACKDROP_PLAIN, seconds, &scene);
    if (focused) {
        Queue(MODEL_RING, seconds, &scene);
        Queue(MODEL_MARKER, seconds, &scene);
        UiChModelAppendModels(focused, &scene);
    }
    if (scene.Count())
        GrModelSetViews(scene.Count(), scene.Ptr());
    if (mirror.Count())
        GrModelSetViews(mirror.Count(), mirror.Ptr());

    // The sky, seen from above the origin so that it never comes nearer.
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // Keeps the camera's direction and height but drops its horizontal position. An eye at (30,
    // 40, -75) looking at (30, -60, -75) becomes (0, 0, -75) looking at (0, -100, -75).
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, eye.z},
                      GrVec3{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z}, GrVec3{0, 0, -1});
    TArray<HGrModel> sky;
    Queue(MODEL_SKY, seconds, &sky);
    if (sky.Count()) {
        GrModelSetViews(sky.Count(), sky.Ptr());
        // The sky joins the scene list only after its views are set, so the camera's view is not
        // applied to it.
        scene.Add(sky.Ptr(), sky.Count());
    }
    PostProcRender(&scene, &mirror, 1, &CLEAR_COLOR);
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}

// Returns true while the second piece is still absent and the caller should ask again. Once the
// file is there it starts playing and false is returned; the caller must then stop polling, as
// another call would start it again.
bool UiPregameScene::PollMusic() {
    if (!FileExistsInArchive(nullptr, MUSIC_SECOND, 0))
        return true;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(MUSIC_SECOND, path);
    SndPlay(path, MUSIC_SECOND_FLAGS);
    return false;
}
