// The store window's backdrop: the tables of what each state and each product campaign shows,
// the springs that glide between them, and the drawing of the models and the band.
#include "Kx/Ui/Store/StoreBackdrop.h"

#include <algorithm>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Ui/Store/StoreInt.h"

namespace {

// The position in this array is the model number used everywhere else: the rows' model fields,
// m_models and m_weights all go by it, so a reordering here must be matched in both tables below.
constexpr u32 BACKDROP_FILES[STORE_BACKDROP_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr u32 BACKDROP_MODEL_FLAGS = 130;
constexpr float BACKDROP_COLOUR_SECONDS = 1.0f, BACKDROP_WEIGHT_SECONDS = 0.25f;
constexpr float BACKDROP_OPACITY = 0.4f;
constexpr float BACKDROP_FOV = 1.308997f, BACKDROP_FAR = 1000;
// Up is negative z, so greater z lies lower on the screen for the models.
const GrVec3 BACKDROP_EYE{-60, 0, 0}, BACKDROP_TARGET{0, 0, 0}, BACKDROP_UP{0, 0, -1};

// The band: one textured quad over the window, drawn after the models.
constexpr u32 BAND_ART = 200556, BAND_TEXTURE_FLAGS = 48;
constexpr u32 BAND_OP = 5, BAND_OP_FLAGS = 402, BAND_MATERIAL_FLAGS = 0x3E0;
constexpr u32 BAND_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
static_assert(BAND_FVF == 0x101);
constexpr float BAND_CATEGORY_CUT = 105;
// Two triangles that share the diagonal from corner 0 to corner 2, over the corner order
// RebuildBand lists.
constexpr u16 BAND_INDICES[6] = {0, 1, 2, 0, 2, 3};
// The layout has to match BAND_FVF, a position followed by one texture coordinate pair, because
// the array is handed to GrGeosetCreate as raw memory.
struct BandVertex {
    float position[3];
    float uv[2];
};

struct BackdropRow {
    u32 model;
    u8 colour[3];
};

// Indexed directly by the state number, so the rows must stay in the order of the store's states.
const BackdropRow BACKDROP_STATES[STORE_STATES] = {
    {0, {4, 16, 97}},    // checkout
    {4, {95, 66, 22}},   // confirmation
    {0, {42, 41, 71}},   // creation's login
    {0, {4, 16, 97}},    // new account
    {0, {0, 51, 153}},   // link
    {0, {37, 75, 43}},   // link's login
    {0, {0, 51, 153}},   // phone payment
    {2, {60, 25, 39}},   // promotion
    {0, {77, 37, 26}},   // start page
    {1, {95, 66, 22}},   // first category
    {4, {37, 75, 43}},   // last category
};

struct CampaignRow {
    BackdropRow look;
    u32 music;
};
// Lies outside CAMPAIGNS, so it must be tested for before the value is used as an index.
constexpr u32 NO_CAMPAIGN = 0xFF;
const CampaignRow CAMPAIGNS[] = {
    {{0, {4, 16, 97}}, 0xA916DEDAu},
    {{1, {95, 66, 22}}, 0x41BDBC26u},
    {{3, {113, 63, 106}}, 0x6838B489u},
    {{2, {60, 25, 39}}, 0xF1145736u},
};

// The result is a row number in CAMPAIGNS. Product 33 gives 0 and product 28 gives 1, while
// STORE_BACKDROP_NO_PRODUCT (100) falls through every range and gives NO_CAMPAIGN.
u32 CampaignOf(u32 product) {
    if (product <= 6 || product == 27 || (product >= 31 && product <= 36) || (product >= 43 && product <= 48))
        return 0;
    if ((product >= 7 && product <= 13) || product == 28)
        return 1;
    if (product == 14 || product == 15 || product == 29)
        return 2;
    if (product == 16 || product == 17)
        return 3;
    return NO_CAMPAIGN;
}

// A spring's value as a byte: the springs do not overshoot, but a value is never converted
// outside the byte's range.
u8 ToByte(float value) {
    // The cast drops the fraction, so 96.8 becomes 96.
    return (u8)std::clamp(value, 0.0f, 255.0f);
}

}  // namespace

StoreBackdropChoice StoreBackdropChoose(u32 state, u32 product) {
    StoreBackdropChoice choice{};
    // The start page keeps its own look whatever product is selected, so the campaign is not even
    // looked up there.
    const u32 campaign = state == STORE_STATE_START_PAGE ? NO_CAMPAIGN : CampaignOf(product);
    // A state past the table is held to its last row, which keeps the index in range.
    const BackdropRow& row =
        campaign != NO_CAMPAIGN ? CAMPAIGNS[campaign].look : BACKDROP_STATES[std::min(state, STORE_STATES - 1)];
    choice.model = row.model;
    std::copy(row.colour, row.colour + 3, choice.colour);
    if (campaign != NO_CAMPAIGN) {
        choice.hasMusic = true;
        choice.music = CAMPAIGNS[campaign].music;
    }
    return choice;
}

float StoreBackdropBandFraction(u32 state, float height) {
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE || state >= STORE_STATES)
        return 0;
    // The two category pages leave a strip of 105 units free at the bottom: at a height of 600 the
    // band covers 1 - 105/600 = 0.825. A window no taller than the strip gets no band, which also
    // keeps a zero height out of the division.
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
        return height > BAND_CATEGORY_CUT ? 1 - BAND_CATEGORY_CUT / height : 0;
    return 1;
}

// The colour starts on its target and so rests there until ApplyBackdrop sets a new one. The
// weights start at zero, so the first model fades in instead of appearing at once.
CStoreBackdrop::CStoreBackdrop() {
    m_colour.smoothTime = BACKDROP_COLOUR_SECONDS;
    m_colour.current = {1, 0, 0};
    m_colour.target = {1, 0, 0};
    for (MathSmoothDamp1State& w : m_weights)
        w.smoothTime = BACKDROP_WEIGHT_SECONDS;
}

void CStoreBackdrop::Create() {
    // A second call before Destroy would overwrite the model handles without closing them.
    if (m_created)
        return;
    m_created = true;
    const float origin[3] = {0, 0, 0};
    for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(BACKDROP_FILES[i], path);
        m_models[i] = ModelCreate(path, origin, BACKDROP_MODEL_FLAGS);
    }
}

// May run more than once, as the destructor calls it too: closed handles are nulled, and m_created
// lets the music be reset once per Create. The band is closed regardless of m_created, since
// RebuildBand works without Create.
void CStoreBackdrop::Destroy() {
    CloseBand();
    for (HModel& model : m_models) {
        HandleCloseSafe(model);
        model = nullptr;
    }
    if (m_created)
        SndSetMusicParams(STORE_BACKDROP_MUSIC_KEY, (i32)STORE_BACKDROP_MUSIC_DEFAULT);
    m_created = false;
}

// Sets targets only; Step moves the current values toward them. A choice without music leaves the
// last campaign's music value standing.
void CStoreBackdrop::ApplyBackdrop(u32 state, u32 product) {
    const StoreBackdropChoice choice = StoreBackdropChoose(state, product);
    if (choice.hasMusic)
        SndSetMusicParams(STORE_BACKDROP_MUSIC_KEY, (i32)choice.music);
    m_colour.target = {(float)choice.colour[0], (float)choice.colour[1], (float)choice.colour[2]};
    // Exactly one model has target 1, so the old model fades out while the new one fades in.
    for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i)
        m_weights[i].target = i == choice.model ? 1.0f : 0.0f;
}

void CStoreBackdrop::Step(float seconds) {
    MathSmoothDamp3(&m_colour, seconds);
    for (MathSmoothDamp1State& w : m_weights)
        MathSmoothDamp1(&w, seconds);
}

void CStoreBackdrop::CloseBand() {
    HandleCloseSafe(m_band);
    HandleCloseSafe(m_bandQuad);
    m_band = nullptr;
    m_bandQuad = nullptr;
    m_bandFraction = 0;
}

// The band's quad covers the top of the unit square (y down) to the state's fraction; the
// texture runs over the same fraction.
void CStoreBackdrop::RebuildBand(u32 state, float width, float height) {
    // The old band goes first, so every early return below leaves no band rather than one sized
    // for the previous state.
    CloseBand();
    (void)width;
    const float f = StoreBackdropBandFraction(state, height);
    if (f <= 0)
        return;
    const BandVertex quad[4] = {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{1, f, 0}, {1, f}}, {{0, f, 0}, {0, f}}};
    m_bandQuad = GrGeosetCreate(4, BAND_FVF, quad, 6, BAND_INDICES, 0);
    if (!m_bandQuad)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(BAND_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BAND_TEXTURE_FLAGS);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &BAND_OP, &BAND_OP_FLAGS, nullptr, nullptr, BAND_MATERIAL_FLAGS, 0);
    // The texture and material handles are local to this build and are closed whether or not the
    // band succeeds; m_band and m_bandQuad are what CloseBand has to release later.
    HandleCloseSafe(texture);
    const void* geometry = m_bandQuad;
    m_band = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    if (!m_band) {
        // The quad already exists at this point, so it has to be released along with the failed
        // band.
        CloseBand();
        return;
    }
    // The band stands where its vertices say.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_band, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
    // Set last, so the fraction is above zero just when a band exists.
    m_bandFraction = f;
}

void CStoreBackdrop::RenderBackdrop(FrameId frameId, float seconds) {
    // The perspective pushes the projection itself: the pops at the end leave both stacks as
    // they were.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    FrameSetPerspective(frameId, BACKDROP_FOV, BACKDROP_FAR, 0);
    GrTransformLookAt(GR_TRANSFORM_VIEW, BACKDROP_EYE, BACKDROP_TARGET, BACKDROP_UP);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    // Packed as alpha, red, green, blue from the top byte down: the colour {4, 16, 97} becomes
    // 0xFF041061.
    const u32 clear = 0xFF000000u | (u32)ToByte(m_colour.current.x) << 16 | (u32)ToByte(m_colour.current.y) << 8 |
                      (u32)ToByte(m_colour.current.z);
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    TArray<HGrModel> list;
    for (u32 i = 0; i < STORE_BACKDROP_MODELS; ++i) {
        if (!m_models[i])
            continue;
        list.Clear();
        // Faded-out models are updated as well, so their time keeps running while they cannot be
        // seen.
        ModelUpdate(m_models[i], seconds, &list, 0);
        if (!list.Count())
            continue;
        // A full weight gives 1 * 0.4 * 255 = 102 and a half weight 51, so even the chosen model
        // lets the clear colour through.
        const u8 opacity = ToByte(std::clamp(m_weights[i].current, 0.0f, 1.0f) * BACKDROP_OPACITY * 255);
        for (u32 m = 0; m < list.Count(); ++m)
            GrModelSetOpacity(list[m], opacity);
        GrModelSetViews(list.Count(), list.Ptr());
        GrDeviceRenderModels(nullptr, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        GrDeviceFlush(nullptr);
    }
    if (m_band) {
        // The unit square onto the whole viewport at depth 1, its y running down the screen.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, GrRectF{-0.5f, 0.5f, 0.5f, -0.5f}, 1);
        // Moves the square's centre from (0.5, 0.5) to the origin, so its corners meet the edges
        // of the projection's rectangle, which runs from -0.5 to 0.5.
        GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-0.5f, -0.5f, 1});
        GrModelSetView(m_band);
        const void* band = m_band;
        GrDeviceRenderModels(nullptr, 1, &band, 0);
        GrDeviceFlush(nullptr);
    }
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}
