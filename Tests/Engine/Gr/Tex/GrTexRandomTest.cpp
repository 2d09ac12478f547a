// Random runs of every texture operation over twenty textures whose files arrive in the archive
// at random frames, checked against a model that applies each operation at once to texels as if
// every file were present. Whatever had to wait (a late file, a busy source, the frame's budget)
// must in the end come out as the model says.
//
// The files are 4 x 4 grids of colours scaled up, and blits copy whole cells from sources at
// least as large as their targets, so every mip level down to 4 x 4 stays a scaled copy of the
// grid: the model holds level 0 only and each such level must equal it sampled every 2^k texels.
#include <unistd.h>

#include <array>
#include <random>

#include "Engine/Gr/GrTexInt.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"

namespace GrTexRandomTests {

namespace {

using TexTest::Fixture;

constexpr u32 SLOTS = 20;
constexpr u32 FILES = 12;
constexpr u32 FILE_BASE = 0x05000100;
constexpr int FRAMES = 80;
constexpr int LAST_ARRIVAL = 50;

// Level 0 of a texture as the operations define it (ARGB8888 words).
struct Image {
    Coord2u dims{0, 0};
    std::vector<u32> px;
    u32& At(u32 x, u32 y) { return px[y * dims.x + x]; }
    u32 At(u32 x, u32 y) const { return px[y * dims.x + x]; }
};

Image GridImage(Coord2u dims, std::mt19937& rng) {
    u32 grid[16];
    for (u32& c : grid)
        c = rng();
    Image im{dims, std::vector<u32>(dims.x * dims.y)};
    for (u32 y = 0; y < dims.y; ++y)
        for (u32 x = 0; x < dims.x; ++x)
            im.At(x, y) = grid[(y * 4 / dims.y) * 4 + x * 4 / dims.x];
    return im;
}

std::string FileBytes(const Image& im) {
    std::string level(reinterpret_cast<const char*>(im.px.data()), im.px.size() * 4);
    return TexTest::File(TexTest::MAGIC_IMAGE, GR_FORMAT_ARGB8888, im.dims, 1, {level});
}

// Colour adjustment with a brightness b (contrast 1) or a contrast c (brightness 0): the matrix
// is the diagonal with the offset (2b + 1 - c) x 128, applied in 16.16 fixed point and clamped;
// alpha is kept. The values chosen are exact in fixed point.
struct Adjust {
    float brightness, contrast;
};
constexpr Adjust ADJUSTS[] = {{0.125f, 1.0f}, {-0.25f, 1.0f}, {0.0f, 0.5f}};

u32 AdjustTexel(u32 p, const Adjust& a) {
    const i64 factor = i64(a.contrast * 65536.0f);
    const i64 offset = i64((2.0f * a.brightness + 1.0f - a.contrast) * 128.0f * 65536.0f);
    u32 out = p & 0xFF000000;
    for (u32 s = 0; s < 24; s += 8) {
        const i64 v = std::clamp<i64>(factor * ((p >> s) & 0xFF) + offset, 0, 0xFFFFFF);
        out |= u32(v >> 16) << s;
    }
    return out;
}

// Unpacking spreads one half of the alpha range over the whole range.
u32 UnpackTexel(u32 p, bool lowHalf) {
    const u32 a = p >> 24;
    u32 na;
    if (lowHalf)
        na = a < 128 ? 2 * a : 255;
    else
        na = a >= 128 ? 2 * (a - 128) : 0;
    return (p & 0xFFFFFF) | (na << 24);
}

class GrTexRandomTest : public Fixture {
public:
    struct Slot {
        HGrTexture handle = nullptr;
        Image model;
    };

    // One run: the operations of `FRAMES` frames, then frames until every texture is idle.
    void Run(u32 seed, TestSupport::TestArchive& archive) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const u32 fileBase = FILE_BASE + seed * 0x100;
        Image files[FILES];
        int arrival[FILES];
        const u32 sides[] = {8, 16, 32};
        for (u32 f = 0; f < FILES; ++f) {
            files[f] = GridImage({sides[rng() % 3], sides[rng() % 3]}, rng);
            arrival[f] = int(rng() % LAST_ARRIVAL);
        }
        m_slots.assign(SLOTS, Slot{});
        m_ops = {};
        for (int frame = 0; frame < FRAMES; ++frame) {
            bool put = false;
            for (u32 f = 0; f < FILES; ++f)
                if (arrival[f] == frame) {
                    archive.Put(fileBase + f, FileBytes(files[f]));
                    put = true;
                }
            if (put)
                archive.WaitIdle();
            // Now and then a burst that runs past the frame's budget.
            const u32 count = rng() % 8 == 0 ? 90 : rng() % 20;
            for (u32 i = 0; i < count; ++i)
                Step(rng, files, fileBase);
            EndFrame();
        }
        int frames = 0;
        while (!AllIdle() && frames < 100) {
            EndFrame();
            ++frames;
            usleep(1000);
        }
        ASSERT_TRUE(AllIdle()) << "still waiting after " << frames << " frames";
        for (u32 i = 0; i < SLOTS; ++i)
            if (m_slots[i].handle)
                Check(i);
        EXPECT_TRUE(m_log.Take().empty());
        for (u32 k = 0; k < OPS; ++k)
            EXPECT_GT(m_ops[k], 0u) << "operation " << k << " never ran";
        for (Slot& s : m_slots)
            if (s.handle)
                Close(s.handle);
        m_slots.clear();
    }

private:
    enum { CREATE, BLIT, ADJUST, UNPACK, REMOVE_LEVEL, DUPLICATE, CLOSE, OPS };

    static u32 Pick(std::mt19937& rng, u32 n) { return rng() % n; }

    Slot* Live(std::mt19937& rng, Slot* not_ = nullptr) {
        std::vector<Slot*> live;
        for (Slot& s : m_slots)
            if (s.handle && &s != not_)
                live.push_back(&s);
        return live.empty() ? nullptr : live[Pick(rng, (u32)live.size())];
    }
    Slot* Empty() {
        for (Slot& s : m_slots)
            if (!s.handle)
                return &s;
        return nullptr;
    }

    void Step(std::mt19937& rng, const Image* files, u32 fileBase) {
        static constexpr u32 weights[OPS] = {10, 25, 20, 8, 6, 8, 5};
        u32 r = Pick(rng, 82);
        u32 op = 0;
        while (r >= weights[op])
            r -= weights[op++];
        Slot* t = Live(rng);
        switch (op) {
        case CREATE: {
            Slot* e = Empty();
            if (!e)
                return;
            const u32 f = Pick(rng, FILES);
            e->handle = Keep(GrTextureCreateFromFile(TestSupport::TestArchive::Path(fileBase + f).c_str(),
                                                     GR_TEXTURE_ENABLE_MODIFICATION));
            e->model = files[f];
            break;
        }
        case BLIT:
            if (!t || !Blit(rng, t))
                return;
            break;
        case ADJUST: {
            if (!t)
                return;
            const Adjust& a = ADJUSTS[Pick(rng, 3)];
            GrTextureAdjustColor(t->handle, a.brightness, a.contrast, 0.0f, 1.0f, 1.0f);
            for (u32& p : t->model.px)
                p = AdjustTexel(p, a);
            break;
        }
        case UNPACK: {
            if (!t)
                return;
            const bool lowHalf = Pick(rng, 2) != 0;
            GrTextureUnpack(t->handle, lowHalf);
            for (u32& p : t->model.px)
                p = UnpackTexel(p, lowHalf);
            break;
        }
        case REMOVE_LEVEL: {
            // Down to 4 texels a side, where every level is still exactly the grid.
            if (!t || t->model.dims.x < 8 || t->model.dims.y < 8)
                return;
            GrTextureRemoveLevel(t->handle, Pick(rng, 2) != 0);
            Image half{{t->model.dims.x / 2, t->model.dims.y / 2}, {}};
            half.px.resize(half.dims.x * half.dims.y);
            for (u32 y = 0; y < half.dims.y; ++y)
                for (u32 x = 0; x < half.dims.x; ++x)
                    half.At(x, y) = t->model.At(2 * x, 2 * y);
            t->model = std::move(half);
            break;
        }
        case DUPLICATE: {
            Slot* e = Empty();
            if (!t || !e)
                return;
            e->handle = Keep(GrTextureDuplicate(t->handle));
            e->model = t->model;
            break;
        }
        case CLOSE:
            if (!t)
                return;
            Close(t->handle);
            t->handle = nullptr;
            break;
        }
        ++m_ops[op];
    }

    // A blit of whole grid cells from a source at least as large as the target (its level 0 or
    // 1), to a cell of the target; now and then the whole-source form. Clamped as the blit
    // clamps: to the source level, then to the room right of and below the position.
    bool Blit(std::mt19937& rng, Slot* d) {
        Slot* s = Live(rng, d);
        if (!s)
            return false;
        const Coord2u D = d->model.dims, S = s->model.dims;
        if (S.x < D.x || S.y < D.y)
            return false;
        const u32 level = (S.x / 2 >= D.x && S.y / 2 >= D.y && Pick(rng, 2)) ? 1 : 0;
        const Coord2u SL{S.x >> level, S.y >> level};
        const Coord2u cellS{SL.x / 4, SL.y / 4}, cellD{D.x / 4, D.y / 4};
        Rect2u rect{0, 0, GR_TEXTURE_WHOLE, GR_TEXTURE_WHOLE};
        if (Pick(rng, 4)) {
            const u32 cx = Pick(rng, 4), cy = Pick(rng, 4);
            rect = Rect2u{cx * cellS.x, cy * cellS.y, (cx + 1 + Pick(rng, 4 - cx)) * cellS.x,
                          (cy + 1 + Pick(rng, 4 - cy)) * cellS.y};
        }
        const Coord2u pos{Pick(rng, 4) * cellD.x, Pick(rng, 4) * cellD.y};
        GrTextureBltRect(d->handle, pos, s->handle, rect, level, 0);
        const u32 x1 = std::min({rect.x1, SL.x, rect.x0 + (D.x - pos.x)});
        const u32 y1 = std::min({rect.y1, SL.y, rect.y0 + (D.y - pos.y)});
        for (u32 y = rect.y0; y < y1; ++y)
            for (u32 x = rect.x0; x < x1; ++x)
                d->model.At(pos.x + x - rect.x0, pos.y + y - rect.y0) = s->model.At(x << level, y << level);
        return true;
    }

    bool AllIdle() {
        for (const Slot& s : m_slots)
            if (s.handle && !IGrTextureIsIdle(GrTextureObject(s.handle)))
                return false;
        return true;
    }

    void Check(u32 i) {
        const Slot& s = m_slots[i];
        SCOPED_TRACE("slot " + std::to_string(i));
        const u32 id = IGrTextureGetId(GrTextureObject(s.handle));
        Coord2u dims;
        u32 levels, flags;
        DdiTextureGetInfo(id, &dims, &levels, &flags);
        ASSERT_EQ(dims.x, s.model.dims.x);
        ASSERT_EQ(dims.y, s.model.dims.y);
        ASSERT_EQ(levels, ImgCalcLevelCount(dims));
        for (u32 l = 0; l < levels; ++l) {
            const Coord2u ld = ImgCalcLevelDims(dims, l);
            if (ld.x < 4 || ld.y < 4)
                break;
            const std::vector<u32> px = TexTest::Pixels(id, l, ld);
            u32 wrong = 0;
            for (u32 y = 0; y < ld.y; ++y)
                for (u32 x = 0; x < ld.x; ++x)
                    wrong += px[y * ld.x + x] != s.model.At(x << l, y << l);
            EXPECT_EQ(wrong, 0u) << "level " << l << ": first texel " << std::hex << px[0] << ", model "
                                 << s.model.At(0, 0);
        }
    }

    std::vector<Slot> m_slots;
    std::array<u32, OPS> m_ops{};
};

TEST_F(GrTexRandomTest, QueuedOperationsEndAsTheModelWithEveryFilePresent) {
    TestSupport::TestArchive& archive = Archive();
    ASSERT_TRUE(archive.Ok());
    for (u32 seed : {1u, 2u, 3u, 4u})
        Run(seed, archive);
}

}  // namespace

}  // namespace GrTexRandomTests
