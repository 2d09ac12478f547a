// The terrain's texture manager: its settings as the terrain data and the map set them, and the
// texture task's finish: the chunk's textures and material.
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// Stores the settings that decide how chunks are textured and lit, and has existing chunks made
// again when one of them changes. Most setters write to CTexMgr and then call Rescan, which
// invalidates the terrain's active rectangle with one of these flags. The alternative materials
// and the display mode are also flushed before and after the change, while the quality and shiny
// setters start no rescan.
enum : u32 {
    RESCAN_TEXTURES = 0,  // the chunks' textures are made again
    RESCAN_LIGHT = 2,     // and their light from the heights first
};

// Every alive chunk textured again.
void Rescan(CTerrain* terrain, u32 flags) {
    // Without a terrain, a setter only stores its value.
    if (terrain)
        TrnInvalidateRect(terrain, terrain->update.activeRect, flags);
}

constexpr float SHADOW_CAP = 0.15f * 255.0f;  // the brightest channel of a shadow colour

// From quality 3 up the word gains bit 0x2000. The layer materials take their texture flags from
// it.
u32 LayerFlags(u32 quality) {
    return quality < 3 ? 0x180 : 0x2180;
}

}  // namespace

void TrnTexInit(CTexMgr* tex) {
    tex->quality = TrnPrefsGet(2);
    tex->layerFlags = LayerFlags(tex->quality);
    // The direction is a unit vector in the xz plane, taken from the sunAngle already in the
    // manager. Its z scales the diffuse light in TrnTexSetLightConstants, so it must change
    // together with the angle.
    tex->lightDir[0] = std::cos(tex->sunAngle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(tex->sunAngle);
    RandomParkMillerSeed(&tex->random, 0);
}

void TrnTexDestroy(CTexMgr* tex) {
    TrnTexFreeImages(tex);
    TrnTexTilesDestroy(tex);
    TrnTexMaterialsDestroy(tex);
    HandleCloseSafe(tex->m_overlayTexture);
    tex->m_overlayTexture = nullptr;
    tex->shinyName.Clear();
}

void TrnTexSetAmbient(CTexMgr* tex, CTerrain* terrain, float factor) {
    tex->ambient = factor;
    Rescan(terrain, RESCAN_TEXTURES);
}

void TrnTexSetDiffuse(CTexMgr* tex, CTerrain* terrain, float factor) {
    tex->diffuse = factor;
    Rescan(terrain, RESCAN_TEXTURES);
}

void TrnTexSetSunAngle(CTexMgr* tex, CTerrain* terrain, float angle) {
    tex->sunAngle = angle;
    tex->lightDir[0] = std::cos(angle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(angle);
    Rescan(terrain, RESCAN_LIGHT);
}

void TrnTexSetShadowColor(CTexMgr* tex, CTerrain* terrain, u16 rgb565) {
    // The colour fills both halves of the word: 0x00A5 becomes 0x00A500A5.
    tex->shadowColour = (u32)rgb565 | (u32)rgb565 << 16;
    Rescan(terrain, RESCAN_TEXTURES);
}

void TrnTexSetShadowColorRgb(CTexMgr* tex, CTerrain* terrain, const u8 bgr[3]) {
    float c[3] = {(float)bgr[0], (float)bgr[1], (float)bgr[2]};
    const float top = std::fmax(c[0], std::fmax(c[1], c[2]));
    u32 v[3];
    for (u32 i = 0; i < 3; ++i) {
        // All channels shrink by one factor, which keeps their proportions. With the cap at 38.25,
        // blue 255, green 128, red 0 become 38, 19, 0.
        if (top > SHADOW_CAP)
            c[i] = c[i] * SHADOW_CAP / top;
        v[i] = (u32)std::lround(c[i]);
    }
    // Adding 128 rounds to the nearest step: 38, 19, 0 give blue 5, green 5, red 0, packed as
    // 0x00A5.
    const u32 b = (v[0] * 31 + 128) / 255, g = (v[1] * 63 + 128) / 255, r = (v[2] * 31 + 128) / 255;
    TrnTexSetShadowColor(tex, terrain, (u16)(r << 11 | g << 5 | b));
}

void TrnTexSetAltMaterials(CTexMgr* tex, CTerrain* terrain, u32 flag) {
    if (flag == tex->altMaterials)
        return;
    // Choose's material functions read the flag when a texture task finishes, so earlier work is
    // flushed under the old value; the second flush carries out the rescan.
    TrnUpdateFlush(terrain);
    tex->altMaterials = flag;
    Rescan(terrain, RESCAN_TEXTURES);
    TrnUpdateFlush(terrain);
}

void TrnSetDisplayMode(CTerrain* terrain, u32 mode) {
    TrnCheckClient(terrain);
    CTexMgr* tex = &terrain->texMgr;
    if (mode == tex->m_displayMode)
        return;
    // Mode 1 draws the overlay as its top layer, so TrnSetOverlayTexture has to come first.
    ASSERTMSG(mode != 1 || tex->m_overlayTexture, "m_overlayTexture");
    TrnUpdateFlush(terrain);
    tex->m_displayMode = mode;
    Rescan(terrain, RESCAN_TEXTURES);
    TrnUpdateFlush(terrain);
}

void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture) {
    TrnCheckClient(terrain);
    CTexMgr* tex = &terrain->texMgr;
    HandleCloseSafe(tex->m_overlayTexture);
    // The manager holds a reference of its own, closed on replacement or in TrnTexDestroy; the
    // caller keeps the one passed in. Null removes the overlay.
    tex->m_overlayTexture = texture ? GrTextureDuplicate(texture) : nullptr;
    Rescan(terrain, RESCAN_TEXTURES);
}

void TrnTexSetQuality(CTexMgr* tex, u32 quality) {
    tex->quality = quality;
    // Materials already made keep their old flags until their chunks are textured again.
    tex->layerFlags = LayerFlags(quality);
}

void TrnTexSetShiny(CTexMgr* tex, const char16_t* name, float strength, float scale, float normalScale,
                    float height) {
    tex->shinyStrength = strength;
    tex->shinyScale = scale;
    tex->shinyNormalScale = normalScale;
    tex->shinyHeight = height;
    tex->shinyName.SetCount(0);
    // The count includes the terminating zero; a null name leaves the array empty.
    if (name)
        tex->shinyName.Add(name, StrLen(name) + 1);
    // The settings above are kept even without a device; only the constants need one.
    if (!GrDeviceExists())
        return;
    // A scale of 0 gives 0 instead of a division by zero, and height is guarded likewise below:
    // scale 4 gives 0.25, height 2 gives -0.25.
    const float inverse = scale ? 1.0f / scale : 0.0f;
    const struct {
        const char* name;
        float value[4];
    } constants[] = {
        {"trnShinyScale", {inverse, inverse, inverse, inverse}},
        {"trnShinyStrength", {strength, strength, strength, strength}},
        {"trnShinyHeight", {height ? -1.0f / (2.0f * height) : 0.0f, 0, 0, 0}},
        {"trnNScale", {normalScale, 0, 0, 0}},
        {"trnConst0", {1, 0, 0, 0}},
        {"trnShinyStep", {-0.472f, 17.857141f, -2, 3}},
    };
    for (const auto& c : constants)
        GrDeviceSetConstant(nullptr, GrMatConstGet(c.name), c.value);
}
