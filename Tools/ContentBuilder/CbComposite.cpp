#include "Tools/ContentBuilder/CbComposite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "Base/Services/Random.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Const/ConstComposite.h"
#include "Kx/Const/ConstGuild.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// Clear of the constant tables' and the generated sets' numbers. The races' base parts come
// first: they are the run of start files that manifest 0's head names.
constexpr u32 FIRST_FILE = CONST_MANIFEST0_COMPOSITE_FIRST;
constexpr u32 PROFESSIONS = 11;
constexpr u32 ITEM_TYPES_FIRST = 14, ITEM_TYPES_END = 20;

// The record word's fields and file slots.
constexpr u32 WORD_DYE_BLIT0 = 0x800, WORD_OVERLAY = 0x4000, WORD_DEVELOPMENT = 0x20000;
enum : u32 {
    SLOT_GEOMETRY = 0,
    SLOT_ARMOR = 1,
    SLOT_ARMOR_MASK = 2,
    SLOT_SKIN = 3,
    SLOT_SKIN_MASK = 4,
    SLOTS_PER_SEX = 5,
    SLOT_ANY_SEX = 10,
    FILE_SLOTS = 11,
};
u32 Word(u32 type, u32 profession, u32 other) {
    return type << 22 | profession << 18 | other;
}

// Composite types, and the component each item type fills (the constant tables' rule).
enum : u32 {
    TYPE_SKELETON = 1,
    TYPE_SKELETON_ALT = 2,
    TYPE_EMBLEM = 9,
    TYPE_FACE_SEX1 = 10,
    TYPE_FACE_SEX0 = 11,
    TYPE_HAIR_SEX1 = 12,
    TYPE_HAIR_SEX0 = 13,
};
constexpr u32 COMPONENT_FACE = 0, COMPONENT_HAIR = 2, COMPONENT_EMBLEM = 7;
constexpr u32 s_bodyTypes[] = {3, 4, 5, 6};

// The skeleton: a root and one bone a component, the four attach points on the hands, back and
// hip, and a bounding cylinder of each race's and sex's height.
constexpr u32 s_actionKeys[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
constexpr float s_raceHeight[CB_COMPOSITE_RACES] = {72.0f, 60.0f, 100.0f};
constexpr float SEX1_HEIGHT = 0.95f;

// Blit textures sampled by the parts: slot codes are one more than the blit id.
constexpr u8 SLOT_CODE_SKIN = 1, SLOT_CODE_ARMOR = 2, SLOT_CODE_EMBLEM = 3;

constexpr Coord2u ICON_DIMS = {64, 64};
constexpr Coord2u TABARD_DIMS = {256, 128};
constexpr Coord2u EMBLEM_DIMS = {64, 64};
constexpr u32 UI_IMAGE_HEAD[4] = {1, 0, 1, 16};

u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

std::string Str(const MpBytes& b) {
    return std::string(b.begin(), b.end());
}

// A user-interface image: its head, then the image file.
MpBytes UiImage(const std::string& file) {
    MpBytes out = MpWords({UI_IMAGE_HEAD[0], UI_IMAGE_HEAD[1], UI_IMAGE_HEAD[2], UI_IMAGE_HEAD[3]});
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// The smallest power of two, at least 4, that covers every rectangle of the component in the
// blit texture for any profession and sex.
Coord2u CoverOfRects(u32 blit, u32 component) {
    u32 width = 4, height = 4;
    for (u32 p = 0; p < PROFESSIONS; ++p)
        for (u32 sex = 0; sex < 2; ++sex) {
            u32 count = 0;
            const ConstCompositeRect* rects = ConstCompositeGetComponents(p, sex, blit, component, &count);
            if (!count)
                continue;
            u32 x0 = rects[0].x0, y0 = rects[0].y0, x1 = 0, y1 = 0;
            for (u32 i = 0; i < count; ++i) {
                x0 = std::min(x0, rects[i].x0);
                y0 = std::min(y0, rects[i].y0);
                x1 = std::max(x1, rects[i].x1);
                y1 = std::max(y1, rects[i].y1);
            }
            while (width < x1 - x0)
                width *= 2;
            while (height < y1 - y0)
                height *= 2;
        }
    return {width, height};
}

class Builder {
public:
    explicit Builder(u32 seed) { RandomParkMillerSeed(&m_gen, seed); }
    CbComposite Build();

private:
    CParkMiller m_gen;
    CbComposite m_out;
    u32 m_next = FIRST_FILE;
    std::vector<std::array<u32, FILE_SLOTS + 1>> m_records;  // word, then the 11 slots
    std::map<std::tuple<u32, u32, u32>, std::vector<u32>> m_lists;
    std::map<std::pair<u32, u8>, u32> m_panels;  // by (component, slot code)
    std::map<std::pair<u32, u32>, u32> m_textures;

    u32 m_hue[COMPOSITE_COMPONENTS] = {};  // each component's colour, from the seed

    u32 Record(u32 word, const std::array<u32, FILE_SLOTS>& files);
    void List(u32 race, u32 profession, u32 type, u32 id) { m_lists[{race, profession, type}].push_back(id); }
    std::string DataFile() const;

    u32 Skeleton(u32 race, u32 sex);
    u32 Panel(u32 component, u8 slotCode, bool item, bool overlay);
    u32 AnySexModel();
    u32 Texture(u32 kind, u32 component);
    void Tabards();
    std::vector<u32> Art(u32 kind, u32 component, const Coord2u& dims) const;

    void Races();
    void Items();
};

// ---- Pictures -------------------------------------------------------------------------------

// Texture kinds of a component.
enum : u32 {
    ART_BASE_SKIN,
    ART_BASE_ARMOR,
    ART_ITEM_ARMOR,
    ART_ITEM_SKIN,
    ART_MASK,
};

// A component's picture at any size, the same at full and half size: bands of two greys, a
// coloured diagonal of the component's colour and a dark frame; opaque. Masks are white with
// their alpha a checkerboard.
std::vector<u32> Builder::Art(u32 kind, u32 component, const Coord2u& dims) const {
    std::vector<u32> px((size_t)dims.x * dims.y);
    const u32 hue = m_hue[component];
    const u32 hueR = hue & 0xFF, hueG = (hue >> 8) & 0xFF, hueB = (hue >> 16) & 0xFF;
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x) {
            const float u = (x + 0.5f) / (float)dims.x, v = (y + 0.5f) / (float)dims.y;
            u32 c;
            if (kind == ART_MASK) {
                // Cells of an eighth of each side: whole DXT blocks at both resolutions.
                c = Argb(((u32)(u * 8) + (u32)(v * 8)) % 2 ? 0 : 255, 255, 255, 255);
            } else if (u < 0.04f || v < 0.04f || u > 0.96f || v > 0.96f) {
                c = Argb(255, 40, 30, 30);
            } else if (std::fabs(u - v) < 0.12f) {
                c = kind == ART_ITEM_ARMOR ? Argb(255, hueB, hueR, hueG) : Argb(255, hueR, hueG, hueB);
            } else {
                const u32 grey = std::fmod(v * 6.0f, 1.0f) < 0.5f ? 150 : 190;
                const u32 tint = kind == ART_ITEM_ARMOR || kind == ART_ITEM_SKIN ? 30 : 0;
                c = Argb(255, grey + tint, grey, grey - tint);
            }
            px[(size_t)y * dims.x + x] = c;
        }
    return px;
}

// A component texture of a kind: file X at the size that covers the component's rectangles,
// file X + 1 at half that size.
u32 Builder::Texture(u32 kind, u32 component) {
    const auto found = m_textures.find({kind, component});
    if (found != m_textures.end())
        return found->second;
    const u32 id = m_next;
    m_next += 2;
    const bool skin = kind == ART_BASE_SKIN || kind == ART_ITEM_SKIN;
    const u32 blit = skin ? 0 : 1;
    const u32 format = skin ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
    const Coord2u full = CoverOfRects(blit, component);
    const Coord2u half{std::max(full.x / 2, 4u), std::max(full.y / 2, 4u)};
    m_out.files[id] = CbWriteTextureChain(ATEX_MAGIC, format, full, Art(kind, component, full));
    m_out.files[id + 1] = CbWriteTextureChain(ATEX_MAGIC, format, half, Art(kind, component, half));
    m_textures[{kind, component}] = id;
    return id;
}

// ---- Models ---------------------------------------------------------------------------------

u32 Builder::Skeleton(u32 race, u32 sex) {
    const MpModel m = CbCompositeSkeleton(s_raceHeight[race] * (sex ? SEX1_HEIGHT : 1.0f));
    const u32 id = m_next++;
    m_out.files[id] = Str(MpPackModel(m));
    m_out.skeletons[race][sex] = id;
    return id;
}

// A quad at a component's place in the figure's 4 x 2 grid, on the component's bone, showing its
// cell of the blit texture it samples (all of the tabard); an overlay stands a little in front.
// The grid stands on the ground (z grows downward) in the x-z plane, centred on x = 0, facing +y
// (column 0 at +x, on the left as seen from before it), seen from both sides.
MpGeoset PanelGeoset(u32 component, u8 slotCode, bool overlay) {
    const float x0 = (float)(component % 4), y0 = (float)(component / 4);
    const float inset = overlay ? 0.25f : 0.0f, y = overlay ? 0.6f : 0.5f;
    const float xs[4] = {x0 + inset, x0 + 1 - inset, x0 + inset, x0 + 1 - inset};
    const float rows[4] = {y0 + inset, y0 + inset, y0 + 1 - inset, y0 + 1 - inset};
    float u0 = (component % 4) * 0.25f, v0 = (component / 4) * 0.5f, du = 0.25f, dv = 0.5f;
    if (slotCode == SLOT_CODE_EMBLEM)
        u0 = v0 = 0.0f, du = dv = 1.0f;
    MpGeoset g;
    for (u32 v = 0; v < 4; ++v) {
        g.positions.insert(g.positions.end(), {(2 - xs[v]) * CB_COMPOSITE_CELL_WIDTH, y,
                                               (rows[v] - 2) * CB_COMPOSITE_CELL_HEIGHT});
        g.normals.insert(g.normals.end(), {0.0f, 1.0f, 0.0f});
        g.uvs.insert(g.uvs.end(), {u0 + (v & 1) * du, v0 + (v >> 1) * dv});
    }
    g.texSets = 1;
    g.indexes = {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3};
    g.groupCounts = {4};
    g.groupValues = {1};
    g.transforms = {(u8)(1 + component)};
    return g;
}

// The panel of a component as a part file. Item panels are user-interface models that carry an
// icon and a dye mask.
u32 Builder::Panel(u32 component, u8 slotCode, bool item, bool overlay) {
    const auto found = m_panels.find({component * 4 + (item ? 1 : 0) + (overlay ? 2 : 0), slotCode});
    if (found != m_panels.end())
        return found->second;
    MpModel m = MpCompositePart({PanelGeoset(component, slotCode, overlay)}, {}, {0}, {}, {slotCode});
    if (item) {
        m.type = RIFF_TYPE_MODEL_UI;
        m.chunks[MODEL_CHUNK_UI_IMAGE] =
            UiImage(CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, ICON_DIMS, Art(ART_ITEM_ARMOR, component, ICON_DIMS)));
        m.chunks[MODEL_CHUNK_UI_IMAGE_2] =
            UiImage(CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, ICON_DIMS, Art(ART_MASK, component, ICON_DIMS)));
    }
    const u32 id = m_next++;
    m_out.files[id] = Str(MpPackModel(m));
    m_out.parts.push_back(id);
    m_panels[{component * 4 + (item ? 1 : 0) + (overlay ? 2 : 0), slotCode}] = id;
    return id;
}

// A geometry for both sexes is a model of its own, with an icon and no mask.
u32 Builder::AnySexModel() {
    MpModel m = CbCompositeHeldModel();
    m.type = RIFF_TYPE_MODEL_UI;
    m.chunks[MODEL_CHUNK_UI_IMAGE] =
        UiImage(CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, ICON_DIMS, Art(ART_ITEM_SKIN, 2, ICON_DIMS)));
    const u32 id = m_next++;
    m_out.files[id] = Str(MpPackModel(m));
    return id;
}

// ---- Tabards, icons, the cube -----------------------------------------------------------------

// Tabard shapes (a shield, narrower toward the bottom, with a trim along its edge), detail
// patterns (stripes and checks in the alpha) and emblems (a ring and a bar), at the files the
// constant tables name.
void Builder::Tabards() {
    const Coord2u d = TABARD_DIMS;
    for (u32 shape = 0; shape < ConstEmblemGetCountA(); ++shape) {
        std::vector<u32> base(d.x * d.y), trim(d.x * d.y);
        for (u32 y = 0; y < d.y; ++y)
            for (u32 x = 0; x < d.x; ++x) {
                const float half = 100.0f - (float)y * (0.3f + 0.05f * (float)shape);
                const float edge = std::fabs((float)x - 128.0f);
                const bool inside = edge < half, border = inside && (half - edge < 6.0f || y < 6);
                // Colours that RGB565 holds exactly: a block of one keeps its colour through DXT.
                base[y * d.x + x] = Argb(inside ? 255 : 0, 206, 206, 206);
                trim[y * d.x + x] = Argb(border ? 255 : 0, 222, 202, 123);
            }
        const ConstEmblemPair* files = ConstEmblemGetSetA(shape);
        m_out.files[files->ids[0]] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, d, base);
        m_out.files[files->ids[1]] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, d, trim);
    }
    for (u32 pattern = 0; pattern <= ConstEmblemGetCountB(); ++pattern) {
        std::vector<u32> px(d.x * d.y);
        const u32 stripe = 8 + 4 * (pattern % 6);
        for (u32 y = 0; y < d.y; ++y)
            for (u32 x = 0; x < d.x; ++x) {
                const bool on = pattern % 2 ? ((x / stripe) + (y / stripe)) % 2 : (x / stripe) % 2;
                px[y * d.x + x] = Argb(on ? 255 : 0, 255, 255, 255);
            }
        m_out.files[ConstEmblemGetSetB(pattern)] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, d, px);
    }
    const Coord2u e = EMBLEM_DIMS;
    for (u32 emblem = 0; emblem < ConstEmblemGetCount(); ++emblem) {
        std::vector<u32> px(e.x * e.y);
        const float ring = 10.0f + (float)(emblem % 16);
        for (u32 y = 0; y < e.y; ++y)
            for (u32 x = 0; x < e.x; ++x) {
                const float r = std::hypot((float)x - 31.5f, (float)y - 31.5f);
                const bool on = std::fabs(r - ring) < 3.0f || (emblem % 3 == 0 && std::fabs((float)y - 31.5f) < 3.0f);
                px[y * e.x + x] = Argb(on ? 255 : 0, 255, 255, 255);
            }
        m_out.files[ConstEmblemGetFileId(emblem)] = CbWriteTextureChain(ATEX_MAGIC, GR_FORMAT_DXT5, e, px);
    }
}

// ---- Records --------------------------------------------------------------------------------

u32 Builder::Record(u32 word, const std::array<u32, FILE_SLOTS>& files) {
    std::array<u32, FILE_SLOTS + 1> r{};
    r[0] = word;
    for (u32 slot = 0; slot < FILE_SLOTS; ++slot)
        if (files[slot]) {
            r[0] |= 1u << slot;
            r[1 + slot] = files[slot];
        }
    m_records.push_back(r);
    return (u32)m_records.size() - 1;
}

std::array<u32, FILE_SLOTS> BothSexes(u32 geometry, u32 armor, u32 armorMask, u32 skin, u32 skinMask) {
    return {geometry, armor, armorMask, skin, skinMask, geometry, armor, armorMask, skin, skinMask, 0};
}
std::array<u32, FILE_SLOTS> OneSex(u32 sex, u32 geometry, u32 armor, u32 skin) {
    std::array<u32, FILE_SLOTS> f{};
    const u32 at = sex * SLOTS_PER_SEX;
    f[at + SLOT_GEOMETRY] = geometry;
    f[at + SLOT_ARMOR] = armor;
    f[at + SLOT_SKIN] = skin;
    return f;
}

// Per race the base parts, listed under every profession.
void Builder::Races() {
    for (u32 race = 0; race < CB_COMPOSITE_RACES; ++race) {
        std::vector<std::pair<u32, u32>> parts;  // (type, id)
        std::array<u32, FILE_SLOTS> skeletonFiles{};
        skeletonFiles[0] = Skeleton(race, 0);
        skeletonFiles[SLOTS_PER_SEX] = Skeleton(race, 1);
        const u32 skeleton = Record(Word(TYPE_SKELETON, 0, 0), skeletonFiles);
        parts.push_back({TYPE_SKELETON, skeleton});
        parts.push_back({TYPE_SKELETON_ALT, skeleton});
        for (u32 sex = 0; sex < 2; ++sex)
            for (u32 n = 0; n < 2; ++n) {
                const u32 face = Record(Word(sex ? TYPE_FACE_SEX1 : TYPE_FACE_SEX0, 0, 0),
                                        OneSex(sex, Panel(COMPONENT_FACE, SLOT_CODE_SKIN, false, false),
                                               Texture(ART_BASE_ARMOR, COMPONENT_FACE),
                                               Texture(ART_BASE_SKIN, COMPONENT_FACE)));
                parts.push_back({sex ? TYPE_FACE_SEX1 : TYPE_FACE_SEX0, face});
                const u32 hair = Record(Word(sex ? TYPE_HAIR_SEX1 : TYPE_HAIR_SEX0, 0, 0),
                                        OneSex(sex, Panel(COMPONENT_HAIR, SLOT_CODE_ARMOR, false, false),
                                               Texture(ART_BASE_ARMOR, COMPONENT_HAIR), 0));
                parts.push_back({sex ? TYPE_HAIR_SEX1 : TYPE_HAIR_SEX0, hair});
            }
        for (u32 type : s_bodyTypes) {
            const u32 component = ConstCompositeGetComponentType(type);
            parts.push_back({type, Record(Word(type, 0, 0),
                                          BothSexes(Panel(component, SLOT_CODE_SKIN, false, false), 0, 0,
                                                    Texture(ART_BASE_SKIN, component), 0))});
        }
        parts.push_back({TYPE_EMBLEM, Record(Word(TYPE_EMBLEM, 0, 0),
                                             BothSexes(Panel(COMPONENT_EMBLEM, SLOT_CODE_EMBLEM, false, false), 0,
                                                       0, 0, 0))});
        for (u32 p = 1; p < PROFESSIONS; ++p)
            for (auto [type, id] : parts)
                List(race, p, type, id);
    }
}

// Per profession and item type: an item with dye masks and one without; hair items also of one
// geometry for both sexes; leg items also as an overlay; and one development-only item.
void Builder::Items() {
    for (u32 p = 1; p < PROFESSIONS; ++p)
        for (u32 type = ITEM_TYPES_FIRST; type < ITEM_TYPES_END; ++type) {
            const u32 c = ConstCompositeGetComponentType(type);
            const u32 panel = Panel(c, SLOT_CODE_ARMOR, true, false);
            auto add = [&](u32 word, const std::array<u32, FILE_SLOTS>& files, CbCompositeItem item) {
                item.id = Record(word, files);
                item.profession = p;
                item.type = type;
                m_out.items.push_back(item);
                for (u32 race = 0; race < CB_COMPOSITE_RACES; ++race)
                    if (!item.development)
                        List(race, p, type, item.id);
            };
            add(Word(type, p, 0),
                BothSexes(panel, Texture(ART_ITEM_ARMOR, c), Texture(ART_MASK, c), Texture(ART_ITEM_SKIN, c),
                          Texture(ART_MASK, c)),
                {.masked = true});
            // The plain one dyes its skin texture whole.
            add(Word(type, p, WORD_DYE_BLIT0), BothSexes(panel, Texture(ART_ITEM_ARMOR, c), 0, Texture(ART_ITEM_SKIN, c), 0),
                {});
            if (c == COMPONENT_HAIR) {
                std::array<u32, FILE_SLOTS> files{};
                files[SLOT_ANY_SEX] = AnySexModel();
                add(Word(type, p, 0), files, {.anySex = true});
            }
            if (type == 18)
                add(Word(type, p, WORD_OVERLAY),
                    BothSexes(Panel(c, SLOT_CODE_ARMOR, true, true), Texture(ART_ITEM_ARMOR, c), 0, 0, 0),
                    {.overlay = true});
            if (p == 1 && type == ITEM_TYPES_FIRST)
                add(Word(type, p, WORD_DEVELOPMENT), BothSexes(panel, Texture(ART_ITEM_ARMOR, c), 0, 0, 0),
                    {.development = true});
        }
}

// The data file as its reader takes it (Kx/Composite/CompositeData.cpp).
std::string Builder::DataFile() const {
    MpBytes out;
    MpPutU8(&out, CB_COMPOSITE_RACES);
    for (u32 race = 0; race < CB_COMPOSITE_RACES; ++race)
        for (u32 p = 0; p < PROFESSIONS; ++p)
            for (u32 type = 0; type < COMPOSITE_COMPONENT_TYPES; ++type) {
                const auto found = m_lists.find({race, p, type});
                const u32 count = found == m_lists.end() ? 0 : (u32)found->second.size();
                MpPutU16(&out, (u16)count);
                for (u32 i = 0; i < count; ++i)
                    MpPutU16(&out, (u16)found->second[i]);
            }
    for (const auto& r : m_records) {
        MpPutU32(&out, r[0]);
        for (u32 slot = 0; slot < FILE_SLOTS; ++slot)
            if (r[0] & (1u << slot))
                MpPutU32(&out, r[1 + slot]);
    }
    return Str(out);
}

CbComposite Builder::Build() {
    for (u32& hue : m_hue)
        hue = RandomParkMillerRange(&m_gen, 0, 0xFFFFFF) | 0x404040;
    m_records.push_back({});  // composite id 0
    Races();
    for (u32 id = FIRST_FILE; id < m_next; ++id)
        m_out.baseFiles.push_back(id);
    Items();
    Tabards();
    m_out.files[CB_COMPOSITE_DATA_FILE] = DataFile();
    m_out.files[CB_COMPOSITE_ICON] =
        CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, ICON_DIMS, Art(ART_BASE_ARMOR, 5, ICON_DIMS));
    m_out.files[CB_COMPOSITE_ICON_MASK] =
        CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, ICON_DIMS, Art(ART_MASK, 5, ICON_DIMS));
    m_out.files[CB_COMPOSITE_CUBE] = CbMapCubeDds(8, 0xFF506070);
    m_out.startFiles = {CB_COMPOSITE_DATA_FILE, CB_COMPOSITE_ICON, CB_COMPOSITE_ICON_MASK, CB_COMPOSITE_CUBE};
    m_out.skin = Texture(ART_BASE_SKIN, COMPONENT_FACE);
    return std::move(m_out);
}

}  // namespace

MpModel CbCompositeSkeleton(float height) {
    std::vector<u32> parents(1 + COMPOSITE_COMPONENTS, 1);
    parents[0] = 0;
    std::vector<std::pair<u32, u32>> points;
    for (u32 i = 0; i < 4; ++i)
        points.push_back({s_actionKeys[i], 1 + i});
    MpModel m = MpCompositeSkeleton(parents, points);
    // The head: the point the select screen's cameras and marker look at, on the root.
    const MpBytes head = MpWords({CB_COMPOSITE_POINT_HEAD, 0, 0, std::bit_cast<u32>(CB_COMPOSITE_HEAD_Z), 0, 0});
    m.skeleton.actionPoints.insert(m.skeleton.actionPoints.end(), head.begin(), head.end());
    ++m.skeleton.actionPointCount;
    const MpBytes cylinder = MpWords({0, std::bit_cast<u32>(36.0f), std::bit_cast<u32>(height), 0});
    std::copy(cylinder.begin(), cylinder.end(), m.skeleton.cylinders[0].begin());
    // The character animations a figure stands and moves in, unarmed (letter 'u'), one after
    // another on the timeline in the order of their ids (the bones hold their rest pose), each
    // step with its footfalls (times from the sequence's start).
    std::vector<CbFigureSequence> order(std::begin(CB_FIGURE_SEQUENCES), std::end(CB_FIGURE_SEQUENCES));
    std::sort(order.begin(), order.end(), [](const CbFigureSequence& a, const CbFigureSequence& b) {
        return CbFigureSequenceId(a.base) < CbFigureSequenceId(b.base);
    });
    u32 start = 0;
    for (const CbFigureSequence& q : order) {
        const u32 first = (u32)m.skeleton.eventTimes.size();
        if (q.footsteps)
            for (u32 foot = 0; foot < 2; ++foot) {
                m.skeleton.eventTimes.push_back(q.ticks * (1 + 2 * foot) / 4);
                m.skeleton.eventValues.push_back(foot ? CB_FIGURE_RIGHT_FOOT : CB_FIGURE_LEFT_FOOT);
            }
        m.skeleton.sequences.push_back({.id = CbFigureSequenceId(q.base),
                                        .words = {start, start + q.ticks, 0, 0},
                                        .firstEvent = (u8)first,
                                        .endEvent = (u8)m.skeleton.eventTimes.size()});
        start += q.ticks;
    }
    return m;
}

MpModel CbCompositeHeldModel() {
    MpModel m = MpCompositePart({PanelGeoset(COMPONENT_HAIR, SLOT_CODE_ARMOR, false)});
    m.hasSkeleton = true;
    m.skeleton = CbCompositeSkeleton(s_raceHeight[0]).skeleton;
    return m;
}

CbComposite CbCompositeBuild(u32 seed) {
    return Builder(seed).Build();
}

const CbComposite& CbCompositeContent() {
    static std::once_flag once;
    static CbComposite content;
    std::call_once(once, [] { content = CbCompositeBuild(CB_COMPOSITE_SEED); });
    return content;
}

const CbCompositeItem* CbCompositeFindItem(u32 profession, u32 type, bool masked) {
    for (const CbCompositeItem& i : CbCompositeContent().items)
        if (i.profession == profession && i.type == type && i.masked == masked && !i.anySex && !i.overlay &&
            !i.development)
            return &i;
    return nullptr;
}
