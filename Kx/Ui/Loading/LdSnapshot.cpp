// The load screen's picture of the map: the whole map drawn once from its load camera into a
// render target of the screen's size, read back and resampled into a texture of the given
// sides.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgScale.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr float SNAPSHOT_FOV = 1.308997f;  // 75 degrees
constexpr float SNAPSHOT_FAR = 48000;
constexpr u32 PICTURE_OP = GR_TEXOP_LOAD;

// The map's load camera comes from its file: one that is not finite, or looks straight up or
// down, gives no picture.
bool UsableCamera(const f32 eye[3], const f32 look[3]) {
    for (u32 i = 0; i < 3; ++i)
        if (!std::isfinite(eye[i]) || !std::isfinite(look[i]))
            return false;
    const f32 dx = look[0] - eye[0], dy = look[1] - eye[1];
    return std::isfinite(dx * dx + dy * dy) && dx * dx + dy * dy > 0;
}

// The map drawn from its load camera into the target, read back as ARGB 8888.
bool Render(HGrTexture target, const f32 eye[3], const f32 look[3], u32 width, u32 height, TArray<u32>* pixels) {
    const f32 up[3] = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, SNAPSHOT_FOV, SNAPSHOT_FAR, (float)width / (float)height,
                              GR_PERSPECTIVE_VERTICAL);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]}, GrVec3{look[0], look[1], look[2]},
                      GrVec3{up[0], up[1], up[2]});
    ModelViewPush();
    UiModules().avManagerSuspend(1);
    MapRenderOnce(eye, look, up, target);
    UiModules().avManagerSuspend(0);
    ModelViewPop();
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);

    pixels->SetCount((u32)((u64)width * height));
    std::memset(pixels->Ptr(), 0, sizeof(u32) * (size_t)pixels->Count());
    const u32 size[2] = {width, height};
    GrDeviceSetRenderTarget(nullptr, target, false);
    GrDeviceReadFrame(nullptr, GR_FORMAT_ARGB8888, size, pixels->Ptr());
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    return GrDeviceGetStatus(nullptr) == 0;
}

}  // namespace

HGrMaterial LdSnapshot(u32 width, u32 height, u32 texWidth, u32 texHeight) {
    if (!GrDeviceExists() || !MapIsCreated() || !width || !height || !texWidth || !texHeight)
        return nullptr;
    f32 eye[3], look[3];
    MapGetLoadCamera(eye, look);
    if (!UsableCamera(eye, look)) {
        LogMsg(2, "Load screen: the map's load camera gives no picture");
        return nullptr;
    }
    HGrTexture target = GrTextureCreateRenderTarget(Coord2u{width, height}, 0);
    if (!target) {
        LogMsg(2, "Load screen: no render target of %u x %u for the map's picture", width, height);
        return nullptr;
    }
    TArray<u32> pixels;
    const bool drawn = Render(target, eye, look, width, height, &pixels);
    HandleClose(target);
    if (!drawn) {
        LogMsg(2, "Load screen: the map's picture could not be read back");
        return nullptr;
    }
    TArray<u32> scaled;
    scaled.SetCount(texWidth * texHeight);
    ImgScale(scaled.Ptr(), Coord2u{texWidth, texHeight}, pixels.Ptr(), Coord2u{width, height}, 0);
    const u8* levels[1] = {(const u8*)scaled.Ptr()};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{texWidth, texHeight}, 1, 0);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &PICTURE_OP, nullptr, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    return material;
}
