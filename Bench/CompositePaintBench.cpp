// A player composite's textures painted from its components: the face, and items on six more
// components (five of them through dye masks, all dyed), over the content builder's composite
// content with every texture resident, into the skin (512 x 256, DXT1) and armour (512 x 512,
// DXT5) blit textures. Each iteration repaints everything.
//
// CompositePaint/ours: the composite's rebuild with every texture-dirty bit set (a skin colour
//   change sets them all), the texture budget off, until the textures are idle.
// CompositePaint/squish: the same painting done plainly: every source texture decoded by
//   libsquish, the same colour transform and mask blend per texel, the two blit textures
//   compressed by libsquish (DXT1, then DXT5; range fit, the kind of fit ours makes), held to
//   one thread as ours runs (libsquish spreads its images over every core).
// Both report the RMSE of their result against the painting in double (the decoded sources,
// the transform and blend without rounding) over the item components' rectangles. Ours also
// reports, measured once, the milliseconds and peak heap of a cold player: no texture cached and
// every full texture file missing, so that each is scaled up from its half file.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchArchive.h"
#include "Bench/BenchHeap.h"
#include "Bench/BenchThreads.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Tests/Support/ColorTransform.h"
#include "Tools/ContentBuilder/CbComposite.h"

namespace {

constexpr u32 PROFESSION = 3, SEX = 0, RACE = 0;
constexpr u32 BLITS = 2;
constexpr Coord2u BLIT_DIMS[BLITS] = {{512, 256}, {512, 512}};
// The worn items: type, masked, dye colour, dye tint.
struct Worn {
    u32 type;
    bool masked;
    u32 colour, tint;
};
constexpr Worn WORN[] = {{19, true, 0x3, 5}, {17, true, 0x62, 12}, {15, true, 0x7, 3},
                         {16, true, 0x24, 9}, {18, false, 0x5, 2}, {14, true, 0x9, 7}};

// RGBA texels.
struct Picture {
    u32 width = 0, height = 0;
    std::vector<u8> px;
};

Picture DecodeFile(u32 fileId) {
    const std::string& file = CbCompositeContent().files.at(fileId);
    u32 format = 0, levels = 0;
    Coord2u dims{};
    Picture p;
    if (!ImgAtexIdentify(file.data(), (u32)file.size(), &format, &dims, &levels))
        return p;
    u8** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgAtexRead(file.data(), (u32)file.size(), format, dims, levels, bits, nullptr);
    p.width = dims.x;
    p.height = dims.y;
    p.px.resize(4 * (size_t)dims.x * dims.y);
    squish::DecompressImage(p.px.data(), (int)dims.x, (int)dims.y, bits[0],
                            format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5);
    ImgMemFree(bits);
    return p;
}

// One texture painted at a component's rectangles, dyed (through a mask) or not.
struct Op {
    u32 blit, component;
    Picture color, mask;
    bool dyed = false;
    double dye[3][4] = {};
    float dyeF[3][4] = {};
    bool item = false;
};

// The painting as the composite does it, from the data file: base part, then item, for each
// component; the skin texture (blended) then the armour texture (copied).
std::vector<Op> Ops(const std::vector<std::pair<u32, bool>>& parts, const ColorAdjust& skin, const ColorAdjust& hair) {
    std::vector<Op> ops;
    for (const auto& [id, isItem] : parts) {
        const IComposite::Record& r = IComposite::CompositeDataGetItem(id);
        const u32 component = ConstCompositeGetComponentType(r.Type());
        const bool base = r.Type() < COMPOSITE_TYPE_FIRST_ITEM;
        const u32* files = &r.file[1];
        ColorAdjust itemDye = COLOR_ADJUST_NEUTRAL;
        for (const Worn& w : WORN)
            if (isItem && w.type == r.Type())
                ConstItemColorUnpack(w.colour, ITEM_COLOR_FLAG_NEW_FORM, w.tint, &itemDye);
        for (u32 blit : {0u, 1u}) {
            const u32 texture = blit ? files[0] : files[2], mask = blit ? files[1] : files[3];
            if (!texture)
                continue;
            Op op;
            op.blit = blit;
            op.component = component;
            op.item = isItem;
            op.color = DecodeFile(texture);
            if (mask)
                op.mask = DecodeFile(mask);
            const bool dyeable = base || mask || (!blit && (r.word & IComposite::WORD_DYE_BLIT0));
            op.dyed = dyeable;
            const TestSupport::ColorTransform t(isItem ? itemDye : blit ? hair : skin);
            std::memcpy(op.dye, t.m, sizeof op.dye);
            for (u32 i = 0; i < 3; ++i)
                for (u32 j = 0; j < 4; ++j)
                    op.dyeF[i][j] = (float)t.m[i][j];
            ops.push_back(std::move(op));
        }
    }
    return ops;
}

template <class T>
u8 Clamp(T v) {
    return (u8)(v < 0 ? 0 : v > 255 ? 255 : v + (T)0.5);
}

// Paints the ops into RGBA pictures of the blits, in float (the peer) or double (the reference).
template <class T>
void Paint(const std::vector<Op>& ops, Picture blits[BLITS], std::vector<double>* exact) {
    for (const Op& op : ops) {
        u32 count = 0;
        const ConstCompositeRect* rects = ConstCompositeGetComponents(PROFESSION, SEX, op.blit, op.component, &count);
        if (!count)
            continue;
        u32 ox = rects[0].x0, oy = rects[0].y0;
        for (u32 i = 1; i < count; ++i)
            ox = std::min(ox, rects[i].x0), oy = std::min(oy, rects[i].y0);
        Picture& target = blits[op.blit];
        for (u32 i = 0; i < count; ++i)
            for (u32 y = rects[i].y0; y < rects[i].y1; ++y)
                for (u32 x = rects[i].x0; x < rects[i].x1; ++x) {
                    const u8* s = &op.color.px[4 * ((size_t)(y - oy) * op.color.width + (x - ox))];
                    T out[3] = {(T)s[0], (T)s[1], (T)s[2]};
                    if (op.dyed) {
                        const T a = op.mask.px.empty() ? 1 : (T)op.mask.px[4 * ((size_t)(y - oy) * op.mask.width + (x - ox)) + 3] / 255;
                        const T bgr[3] = {(T)s[2], (T)s[1], (T)s[0]};
                        for (u32 r = 0; r < 3; ++r) {
                            T v;
                            if constexpr (sizeof(T) == 8)
                                v = op.dye[r][0] * bgr[0] + op.dye[r][1] * bgr[1] + op.dye[r][2] * bgr[2] + op.dye[r][3];
                            else
                                v = op.dyeF[r][0] * bgr[0] + op.dyeF[r][1] * bgr[1] + op.dyeF[r][2] * bgr[2] +
                                    op.dyeF[r][3];
                            v = v < 0 ? 0 : v > 255 ? 255 : v;
                            out[2 - r] = v * a + out[2 - r] * (1 - a);
                        }
                    }
                    u8* d = &target.px[4 * ((size_t)y * target.width + x)];
                    for (u32 k = 0; k < 3; ++k)
                        d[k] = Clamp(out[k]);
                    d[3] = 255;
                    if (exact && op.item)
                        for (u32 k = 0; k < 3; ++k)
                            exact[op.blit][4 * ((size_t)y * target.width + x) + k] = (double)out[k];
                }
    }
}

// RMSE of decoded RGBA blits against the exact painting, over the texels items painted (those
// the exact picture holds, marked by a value below 0 elsewhere).
double Rmse(const Picture blits[BLITS], const std::vector<double> exact[BLITS]) {
    double sum = 0;
    u64 n = 0;
    for (u32 b = 0; b < BLITS; ++b)
        for (size_t i = 0; i < exact[b].size(); ++i)
            if (i % 4 != 3 && exact[b][i] >= 0) {
                const double d = blits[b].px[i] - exact[b][i];
                sum += d * d;
                ++n;
            }
    return n ? std::sqrt(sum / (double)n) : 0;
}

Picture Blank(u32 blit) {
    return Picture{BLIT_DIMS[blit].x, BLIT_DIMS[blit].y, std::vector<u8>(4 * (size_t)BLIT_DIMS[blit].x * BLIT_DIMS[blit].y)};
}

// The content in a scratch archive, the composite data loaded, the texture budget off.
struct Scene {
    BenchArchive scratch{"compositepaintbench"};
    HArchive archive = scratch.Get();
    PropContext* context = nullptr;
    HCompositePlayer player = nullptr;
    HModel model = nullptr;
    std::vector<Op> ops;
    std::vector<double> exact[BLITS];

    Scene() {
        if (!archive)
            return;
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        static const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
        GrTextureSetImageProcs(&image);
        GrTextureSetModificationBudget(false);
        Put(true);
        CompositeLoadData();
    }
    ~Scene() {
        Close();
        CompositeReset();
        GrTextureSetModificationBudget(true);
        GrTextureSetImageProcs(nullptr);
        if (context) {
            PropContextSet(nullptr);
            PropContextDestroy(context);
        }
    }
    // The content's files; without the full texture files the data file names when not all.
    void Put(bool all) {
        for (const auto& [id, bytes] : CbCompositeContent().files) {
            HFile f = FileOpenFromArchive(archive, id, 0, FILE_OPEN_WRITE);
            FileWrite(f, bytes.data(), (u32)bytes.size());
            HandleClose(f);
        }
        if (all)
            return;
        for (const IComposite::Record& r : IComposite::S().tables.records)
            for (u32 slot = 0; slot < IComposite::FILE_SLOTS; ++slot)
                if (r.file[slot] && IComposite::CompositeDataIsTextureFile(slot))
                    FileDelete(archive, r.file[slot]);
    }
    void Close() {
        HandleCloseSafe(model);
        HandleCloseSafe(player);
        model = nullptr;
        player = nullptr;
    }
    // The player with its items, rebuilt until its textures are idle.
    bool Dress() {
        const float origin[3] = {0, 0, 0};
        const u32 look = CharDataAppearancePack(3, PROFESSION) | CharDataAppearancePack(4, RACE);
        player = CompositeCreatePlayer(0, 0, look, origin, &model, nullptr);
        for (const Worn& w : WORN) {
            const CbCompositeItem* item = CbCompositeFindItem(PROFESSION, w.type, w.masked);
            if (!item)
                return false;
            CompositeSetItemModel(player, item->id, w.colour, w.tint);
        }
        return Settle();
    }
    // The queued rebuild, then the blit textures finished as a device finishes a texture it
    // draws: their files loaded and every blit queued on them run (no frame loop runs here to
    // do it over frames). True when both are idle, i.e. painted.
    bool Settle() {
        CompositeRefreshPending();
        bool idle = true;
        for (u32 b = 0; b < BLITS; ++b) {
            HGrTexture t = nullptr;
            ModelGetBlitTexture(model, b, &t, nullptr);
            CIGrTexture* texture = GrTextureObject(t);
            IGrTextureFinish(texture);
            idle &= IGrTextureIsIdle(texture);
            HandleClose(t);
        }
        GrTextureFlushUpdates();
        return idle;
    }
    // The decoded blit textures of the player's model.
    void Blits(Picture out[BLITS]) {
        for (u32 b = 0; b < BLITS; ++b) {
            HGrTexture t = nullptr;
            ModelGetBlitTexture(model, b, &t, nullptr);
            const CIGrTexture2dData* d = GrTex2dData(GrTextureObject(t));
            out[b] = Blank(b);
            if (d->m_bits)
                squish::DecompressImage(out[b].px.data(), (int)d->m_dims.x, (int)d->m_dims.y, d->m_bits[0],
                                        b ? squish::kDxt5 : squish::kDxt1);
            HandleClose(t);
        }
    }
};

// The ops of the dressed player, and the exact painting of its items.
bool Prepare(Scene& s) {
    if (!s.ops.empty())
        return true;
    u32 race = RACE, index = 0, count = 0;
    ConstCharSplitChoice(CHAR_FIELD_C, 0, PROFESSION, SEX, &index, &race);
    const u32* skins = ConstColorSkinGet(race, SEX, PROFESSION, &count);
    ColorAdjust skin = COLOR_ADJUST_NEUTRAL, hair = COLOR_ADJUST_NEUTRAL;
    if (count)
        ConstItemColorUnpack(skins[index % count], 0, 0, &skin);
    race = RACE;
    ConstCharSplitChoice(CHAR_FIELD_A, 0, PROFESSION, SEX, &index, &race);
    const u32* hairs = ConstColorHairGet(race, SEX, PROFESSION, &count);
    if (count)
        ConstItemColorUnpack(hairs[index % count], 0, 0, &hair);
    u32 faces = 0;
    const u16* face = CompositeGetList(11, RACE, PROFESSION, &faces);
    if (!faces)
        return false;
    std::vector<std::pair<u32, bool>> parts = {{face[0], false}};
    for (const Worn& w : WORN)
        parts.push_back({CbCompositeFindItem(PROFESSION, w.type, w.masked)->id, true});
    s.ops = Ops(parts, skin, hair);
    Picture blits[BLITS] = {Blank(0), Blank(1)};
    for (u32 b = 0; b < BLITS; ++b)
        s.exact[b].assign(blits[b].px.size(), -1.0);
    Paint<double>(s.ops, blits, s.exact);
    return true;
}

void CompositePaintOurs(benchmark::State& state) {
    Scene s;
    if (!s.archive || (!s.player && !s.Dress()) || !Prepare(s)) {
        state.SkipWithError("no scene");
        return;
    }
    u32 skin = 0;
    bool painted = true;
    for (auto _ : state) {
        skin ^= 1;  // a new skin colour: every texture-dirty bit
        CompositeSetAppearance(s.player, CharDataAppearancePack(3, PROFESSION) | CharDataAppearancePack(7, skin),
                               nullptr);
        painted &= s.Settle();
    }
    CompositeSetAppearance(s.player, CharDataAppearancePack(3, PROFESSION), nullptr);
    if (!s.Settle() || !painted) {
        state.SkipWithError("the blit textures were left with blits queued");
        return;
    }
    Picture blits[BLITS];
    s.Blits(blits);
    state.counters["rmse"] = Rmse(blits, s.exact);

    // A cold player: nothing cached, every full texture scaled up from its half file.
    s.Close();
    CompositeReset();
    s.Put(false);
    const auto start = std::chrono::steady_clock::now();
    BenchHeapBegin();
    s.Dress();
    state.counters["cold_peak_heap"] = (double)BenchHeapPeak();
    state.counters["cold_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s.Close();
    CompositeReset();
    s.Put(true);
    s.Dress();
}

void CompositePaintSquish(benchmark::State& state) {
    BenchOneOmpThread oneThread;
    Scene s;
    if (!s.archive || (!s.player && !s.Dress()) || !Prepare(s)) {
        state.SkipWithError("no scene");
        return;
    }
    Picture blits[BLITS] = {Blank(0), Blank(1)};
    std::vector<u8> blocks[BLITS] = {std::vector<u8>(512 * 256 / 2), std::vector<u8>(512 * 512)};
    std::vector<std::vector<u8>> sources;
    for (const Op& op : s.ops) {
        std::vector<u8> b((size_t)op.color.width * op.color.height);
        squish::CompressImage(op.color.px.data(), (int)op.color.width, (int)op.color.height, b.data(),
                              squish::kDxt5 | squish::kColourRangeFit);
        sources.push_back(std::move(b));
    }
    std::vector<Op> ops = s.ops;
    for (auto _ : state) {
        for (size_t i = 0; i < ops.size(); ++i)
            squish::DecompressImage(ops[i].color.px.data(), (int)ops[i].color.width, (int)ops[i].color.height,
                                    sources[i].data(), squish::kDxt5);
        Paint<float>(ops, blits, nullptr);
        squish::CompressImage(blits[0].px.data(), 512, 256, blocks[0].data(), squish::kDxt1 | squish::kColourRangeFit);
        squish::CompressImage(blits[1].px.data(), 512, 512, blocks[1].data(), squish::kDxt5 | squish::kColourRangeFit);
        benchmark::DoNotOptimize(blocks[1].data());
    }
    Picture decoded[BLITS] = {Blank(0), Blank(1)};
    squish::DecompressImage(decoded[0].px.data(), 512, 256, blocks[0].data(), squish::kDxt1);
    squish::DecompressImage(decoded[1].px.data(), 512, 512, blocks[1].data(), squish::kDxt5);
    state.counters["rmse"] = Rmse(decoded, s.exact);
}

}  // namespace

BENCHMARK(CompositePaintOurs)->Name("CompositePaint/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CompositePaintSquish)->Name("CompositePaint/squish")->Unit(benchmark::kMillisecond);
