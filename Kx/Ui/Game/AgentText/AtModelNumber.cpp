// The number floater: a damage or healing number built from digit glyphs as one model, with the
// skill's icon beside it or the skill's name under it, risen along its motion curve. With it the
// glyph sheets' materials and the skill icons' image list, shared by every number.
#include <algorithm>
#include <cstdlib>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

constexpr u32 SHEET_TEXTURE_FLAGS = 0x20, SHEET_OP = 7, SHEET_ARG = 18, MATERIAL_FLAGS = 0x3E0, SHEET_SORT = 11;
constexpr u32 FVF = 0x101;
// Glyph quads are 32 wide but set 16 apart, so neighbours overlap by half. A sheet has four
// columns, each 0.25 of the texture wide.
constexpr f32 GLYPH = 32, GLYPH_STEP = 16, CELL = 0.25f, MODEL_HEIGHT = 52;
constexpr f32 ICON_GAP = 10, ICON_WIDTH = ICON_GAP + GLYPH;
constexpr u32 KIND_DAMAGE = 0, KIND_ALLY = 2, CATEGORY_NEUTRAL = 3;
constexpr u32 CHILD_LINE = 2, LINE_STYLE = 0x184200, LINE_FLAGS = 16;
constexpr u32 LINE_COLOR_FOE = 0xFFFFFF00, LINE_COLOR_OTHER = 0xFFFF8080;
constexpr f32 LINE_Y = -20, BASE_OFFSET_Y = -20;
constexpr u32 NO_IMAGE = 0xFFFFFFFF;

// Shared by every number: AtFloatInit fills it and AtFloatShutdown releases it. A number only
// borrows the sheets, but gives back its own image in the icon list.
struct NumberArt {
    HGrMaterial sheets[AT_NUMBER_MATERIALS] = {};
    HFrameImageList icons = nullptr;
};
NumberArt s_art;

HGrMaterial SheetMaterial(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, SHEET_TEXTURE_FLAGS);
    const u32 op = SHEET_OP, arg = SHEET_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, SHEET_SORT);
    // Only the local texture handle is closed; the material goes to the caller, who must close it.
    HandleCloseSafe(texture);
    return material;
}

// Corners run bottom left, bottom right, top left, top right, and the texture's y is flipped so
// that the lower corners take tex1.y. k is the quad's first vertex in the geoset: k = 4 gives the
// triangles 4, 5, 6 and 6, 5, 7.
void Quad(f32 x, const FrameVec2& tex0, const FrameVec2& tex1, AtVertex* v, u16* i, u16 k) {
    v[0] = {x, 0, 0, tex0.x, tex1.y};
    v[1] = {x + GLYPH, 0, 0, tex1.x, tex1.y};
    v[2] = {x, GLYPH, 0, tex0.x, tex0.y};
    v[3] = {x + GLYPH, GLYPH, 0, tex1.x, tex0.y};
    const u16 idx[6] = {k, (u16)(k + 1), (u16)(k + 2), (u16)(k + 2), (u16)(k + 1), (u16)(k + 3)};
    std::copy(idx, idx + 6, i);
}

class CAtModelNumber final : public CAtModelFloat {
public:
    using CAtModelFloat::CAtModelFloat;
    ~CAtModelNumber() override {
        // After AtFloatShutdown the list is null, and there is nothing left to give the image back
        // to.
        if (m_skillImage != NO_IMAGE && s_art.icons)
            FrameImageListFreeImage(s_art.icons, m_skillImage);
    }

    void Create(const uintptr_t* w) {
        m_agent = (u32)w[AT_FLOAT_AGENT];
        m_kind = (i32)(u32)w[AT_FLOAT_KIND];
        m_number = (i32)(u32)w[AT_FLOAT_NUMBER];
        m_source = (u32)w[AT_FLOAT_SOURCE];
        m_skill = (u32)w[AT_FLOAT_SKILL];
        m_iconMode = (u32)w[AT_FLOAT_ICON_MODE];
        // The order matters: BuildModel sets the width that AddNameLine centres on, and Start
        // needs the final size, offset and spline.
        BuildModel();
        if (m_iconMode == AT_ICON_MODE_NAME_LINE && m_skill)
            AddNameLine(w);
        m_baseOffset.y = BASE_OFFSET_Y;
        m_offset.y = BASE_OFFSET_Y;
        // Zero takes the same curve as negative numbers.
        m_spline = m_number < 1 ? AT_SPLINE_NOT_POSITIVE : AT_SPLINE_POSITIVE;
        Start();
    }

private:
    // Every category but CATEGORY_NEUTRAL counts, as long as the source is a valid agent; a source
    // of 0 means none.
    bool SourceIsFoe() const {
        GmWorld& world = GmWorldGet();
        return m_source && world.AgentValid(m_source) && world.AgentCategory(m_source) != CATEGORY_NEUTRAL;
    }
    void BuildModel() {
        u8 glyphs[AT_NUMBER_GLYPHS_MAX];
        const u32 n = AtNumberGlyphs(m_number, glyphs);
        AtVertex vertices[AT_NUMBER_GLYPHS_MAX * 4];
        u16 indices[AT_NUMBER_GLYPHS_MAX * 6];
        AtNumberGeometry(glyphs, n, vertices, indices);
        const bool sourceValid = m_source && GmWorldGet().AgentValid(m_source);
        const u32 sheet = AtNumberMaterialIndex(m_kind, m_number, sourceValid,
                                                sourceValid ? GmWorldGet().AgentCategory(m_source) : 0);
        HGrGeoset geosets[2] = {GrGeosetCreate(n * 4, FVF, vertices, n * 6, indices, 0), nullptr};
        HGrMaterial materials[2] = {s_art.sheets[sheet], nullptr};
        u32 count = 1;
        // The width counts steps, not whole quads: "-120" has four glyphs and so a width of 64.
        m_modelWidth = GLYPH_STEP * (f32)n;
        m_modelHeight = MODEL_HEIGHT;
        // If any of these is missing, the number is built alone, with one geoset.
        if (m_iconMode == AT_ICON_MODE_ICON && m_skill && s_art.icons && UiIconIsInitialized()) {
            ASSERTMSG(m_skillImage == NO_IMAGE, "m_skillImage == (unsigned)-1");
            m_skillImage = FrameImageListAllocImage(s_art.icons);
            UiIconDrawSkill(s_art.icons, m_skillImage, m_skill, 0);
            FrameVec2 texDims{}, texPos{};
            materials[1] = FrameImageListGetImage(s_art.icons, m_skillImage, &texDims, &texPos);
            AtVertex iv[4];
            u16 ii[6];
            const f32 x0 = -GLYPH_STEP / 2 * (f32)n;
            // m_modelWidth still covers the glyphs alone here. For four glyphs the icon starts at
            // 64 - 32 + 10 = 42; only then is the width raised by 42, to 106.
            Quad(m_modelWidth + x0 + ICON_GAP, texPos, {texPos.x + texDims.x, texPos.y + texDims.y}, iv, ii, 0);
            geosets[1] = GrGeosetCreate(4, FVF, iv, 6, ii, 0);
            m_modelWidth += ICON_WIDTH;
            count = 2;
        }
        // If a needed geoset failed, m_model stays null, and SetModelScale, Update and Paint then
        // do nothing.
        if (geosets[0] && (count == 1 || geosets[1])) {
            const void* geometry[2] = {geosets[0], geosets[1]};
            m_model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
        }
        for (HGrGeoset g : geosets)
            HandleCloseSafe(g);
        // Only the icon's material is closed; materials[0] is borrowed from s_art, and closing it
        // would take the sheet from the other numbers.
        if (count == 2)
            HandleCloseSafe(materials[1]);
    }
    void AddNameLine(const uintptr_t* w) {
        const FrameId line = FrameCreate(m_frameId, LINE_STYLE, CHILD_LINE, CtlTextProc, w[AT_FLOAT_TEXT], nullptr);
        CtlTextSetColor(line, SourceIsFoe() ? LINE_COLOR_FOE : LINE_COLOR_OTHER);
        FrameSendMessage(line, CTLTEXT_MSG_SET_FLAGS, LINE_FLAGS, 0);
        FrameSetTextStyle(line, (u32)w[AT_FLOAT_TEXT_STYLE]);
        // Measured after the flags and the style are set, as both can change the size.
        const FrameVec2 size = FrameMeasure(line, {0, 0});
        // Centres the line on the width before the next line widens it: a text 100 wide under a
        // number 64 wide starts at x = -18.
        FrameSetRect(line, {-(size.x - m_modelWidth) / 2, LINE_Y}, size);
        m_modelWidth = std::max(m_modelWidth, size.x);
        m_modelHeight += size.y;
    }

    u32 m_skill = 0;
    // NO_IMAGE means that no image is held, so the destructor frees nothing.
    u32 m_skillImage = NO_IMAGE;
    u32 m_iconMode = 0;
};

}  // namespace

// Writes the sign and then the digits, highest first, and returns how many glyphs were written.
// -120 gives minus, 1, 2, 0 and returns 4; zero is a lone 0 without a sign. The longest 32-bit
// value needs 11 glyphs.
u32 AtNumberGlyphs(i32 number, u8 glyphs[AT_NUMBER_GLYPHS_MAX]) {
    if (number == 0) {
        glyphs[0] = 0;
        return 1;
    }
    // The magnitude in 64 bits: the most negative value has none in 32.
    u64 magnitude = number < 0 ? (u64)(-(i64)number) : (u64)number;
    u8 digits[AT_NUMBER_GLYPHS_MAX];
    u32 d = 0;
    // The digits come out lowest first, so the loop below reads them backwards.
    for (; magnitude; magnitude /= 10)
        digits[d++] = (u8)(magnitude % 10);
    glyphs[0] = number < 0 ? AT_GLYPH_MINUS : AT_GLYPH_PLUS;
    for (u32 i = 0; i < d; ++i)
        glyphs[1 + i] = digits[d - 1 - i];
    return d + 1;
}

// Lays the glyphs out from x = -8 * count, so the row of steps is centred on 0. The caller
// provides room for 4 vertices and 6 indices for each glyph.
void AtNumberGeometry(const u8* glyphs, u32 count, AtVertex* vertices, u16* indices) {
    const f32 x0 = -GLYPH_STEP / 2 * (f32)count;
    for (u32 i = 0; i < count; ++i) {
        const u32 g = glyphs[i];
        ASSERTMSG(g < AT_GLYPHS, "floaterIndex < FLOATER_CHARACTERS");
        // The low two bits are the column and the rest the row: glyph 6 is column 2, row 1, at
        // (0.5, 0.25).
        const FrameVec2 t0{CELL * (f32)(g & 3), CELL * (f32)(g >> 2)};
        Quad(x0 + GLYPH_STEP * (f32)i, t0, {t0.x + CELL, t0.y + CELL}, vertices + 4 * i, indices + 6 * i, (u16)(4 * i));
    }
}

// Damage above zero takes sheet 0 whatever its source. At zero or below it takes 3 for an invalid
// or neutral source, else 4. Other kinds ignore the number and the source: KIND_ALLY takes 1, the
// rest 2.
u32 AtNumberMaterialIndex(i32 kind, i32 number, bool sourceValid, u32 sourceCategory) {
    if (kind == KIND_DAMAGE) {
        if (number > 0)
            return 0;
        return !sourceValid || sourceCategory == CATEGORY_NEUTRAL ? 3 : 4;
    }
    return kind == KIND_ALLY ? 1 : 2;
}

// The handle is borrowed and must not be closed by the caller; an index out of range gives null.
HGrMaterial AtNumberMaterial(u32 index) {
    return index < AT_NUMBER_MATERIALS ? s_art.sheets[index] : nullptr;
}

HFrameImageList AtNumberIconList() {
    return s_art.icons;
}

// Fills only empty slots, so a repeated call does not replace or leak what is there. Asking for
// each spline works out its duration ahead of the first floater.
void AtFloatInit() {
    for (u32 i = 0; i < AT_NUMBER_MATERIALS; ++i)
        if (!s_art.sheets[i])
            s_art.sheets[i] = SheetMaterial(AT_NUMBER_SHEET_FILES[i]);
    if (!s_art.icons)
        s_art.icons = UiIconImageListCreate(1, 1);
    for (u32 s = 0; s < AT_SPLINES; ++s)
        AtSplineGet(s);
}

void AtFloatShutdown() {
    for (HGrMaterial& m : s_art.sheets) {
        HandleCloseSafe(m);
        // Cleared so that a later AtFloatInit makes the sheet again.
        m = nullptr;
    }
    HandleCloseSafe(s_art.icons);
    s_art.icons = nullptr;
}

i32 AtModelNumberProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    CAtModelNumber* number = AtObject<CAtModelNumber>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
            // wparam points to the create parameter, which is itself a pointer to the record,
            // hence the two steps.
            const auto* w = reinterpret_cast<const uintptr_t*>(*reinterpret_cast<const uintptr_t*>(wparam));
            ASSERTMSG(w, "msg.createParam");
            if (!AtAgentInRange(w[AT_FLOAT_AGENT], "floating number")) {
                // A refused record leaves a hidden frame without an object; its later messages go
                // to FrameDefProc.
                FrameShow(hdr.frameId, false);
                return 0;
            }
            number = new CAtModelNumber(hdr.frameId);
            *hdr.param = (uintptr_t)number;
            // Runs after the pointer is stored in the frame, so that a message arriving during
            // Create finds the object.
            number->Create(w);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete number;
            // Cleared so that any later message does not reach the deleted object.
            if (hdr.param)
                *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!number)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: number->Update(*reinterpret_cast<const f32*>(wparam)); return 0;
        case FRAME_MSG_MEASURE: number->Measure(reinterpret_cast<const FrameMsgMeasure*>(wparam)->answer); return 0;
        case FRAME_MSG_PAINTED: number->Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam)); return 0;
        default: break;
    }
    return AtBaseProc(hdr, wparam, lparam);
}
