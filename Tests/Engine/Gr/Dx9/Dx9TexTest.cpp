// Device textures and the texture budget on the recording layer: formats and placeholders,
// filling, cube faces, sampler bindings, touches, rectangle updates, render targets through
// staging, resets, detail levels and the budget pass.
#include <cmath>

#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9TexTests {

using namespace Dx9Test;

namespace {

// Drives the texture code with fake records placed in Data(), then checks both what reached the
// device and what was asked of the fake core. Asking for an id through Get makes its device
// texture on the first request, so a record has to be in place before that and a changed record
// needs a new id. Device calls, fills and rectangle copies pile up in shared lists, which is why
// tests clear them just before the step they judge. The budget tests build on the same fixture but
// set use, priority and detail by hand, so they can call the budget pass without drawing a frame.
constexpr u32 MB = 1u << 20;
// The recorded creation calls print the device format as a decimal number, so the four-character
// formats are turned into the same text here for building the expected strings.
const std::string FMT_DXT1 = std::to_string((u32)D3DFMT_DXT1);
const std::string FMT_DXT5 = std::to_string((u32)D3DFMT_DXT5);

class Dx9TexTest : public Dx9Fixture {
protected:
    // Formats are detected only once the context has its device, and the recording is cleared
    // last, so a test that looks at the first call sees its own and not one from the setup.
    void SetUp() override {
        Dx9Fixture::SetUp();
        context = ContextWithDevice(0);
        Dx9TexDetectFormats(context);
        D3d9ClearRecordedCalls(Dx9BindPeek());
    }
    // The context goes before the base fixture is torn down, the reverse of the setup order.
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
    }
    // Describes a square texture. The format list is in order of preference, and the type keeps
    // its default, so a cube test has to set it afterwards.
    static FakeTexture Plain(u32 side, u32 levels, std::vector<u32> formats, u32 flags = 0) {
        FakeTexture t;
        t.width = t.height = side;
        t.levels = levels;
        t.formats = std::move(formats);
        t.flags = flags;
        return t;
    }
    CDxTexture* Get(u32 id) { return DxTextureGet(context, id); }
    Dx9TexState* State() { return context->textures; }
    Dx9Context* context = nullptr;
};

// Runs a table of format lists against compatibility flags. The first usable format wins: ARGB8888
// gives way to ARGB4444 under the 16-bit flag, but DXT1 gives way to DXT5 only when the texture
// flag 0x80 and COMPAT_NO_DXT1 are both set. DXTL and DXTN are created as DXT5 yet filled under
// their own format. When nothing in the list is usable, the result is still a texture, 4 by 4 with
// one level, rather than a null one.
TEST_F(Dx9TexTest, FormatsFallBackAndUnsupportedOnesGetAPlaceholder) {
    struct Case {
        std::vector<u32> formats;
        u32 flags;
        u32 compat;
        std::string creation;
        u32 bltFormat;  // GR_FORMATS: never filled
    };
    const Case cases[] = {
        {{GR_FORMAT_ARGB8888}, 0, 0, "CreateTexture(8, 8, 2, 0x0, 21, 1)", GR_FORMAT_ARGB8888},
        {{GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444}, 0, COMPAT_16BIT_TEXTURES, "CreateTexture(8, 8, 2, 0x0, 26, 1)",
         GR_FORMAT_ARGB4444},
        {{GR_FORMAT_DXT1, GR_FORMAT_DXT5}, 0x80, COMPAT_NO_DXT1, "CreateTexture(8, 8, 2, 0x0, " + FMT_DXT5 + ", 1)",
         GR_FORMAT_DXT5},
        {{GR_FORMAT_DXT1, GR_FORMAT_DXT5}, 0x80, 0, "CreateTexture(8, 8, 2, 0x0, " + FMT_DXT1 + ", 1)", GR_FORMAT_DXT1},
        {{GR_FORMAT_DXT1, GR_FORMAT_DXT5}, 0, COMPAT_NO_DXT1, "CreateTexture(8, 8, 2, 0x0, " + FMT_DXT1 + ", 1)",
         GR_FORMAT_DXT1},
        {{GR_FORMAT_DXTL}, 0, 0, "CreateTexture(8, 8, 2, 0x0, " + FMT_DXT5 + ", 1)", GR_FORMAT_DXTL},
        {{GR_FORMAT_DXTN}, 0, 0, "CreateTexture(8, 8, 2, 0x0, " + FMT_DXT5 + ", 1)", GR_FORMAT_DXTN},
        {{GR_FORMAT_AL8}, 0, 0, "CreateTexture(4, 4, 1, 0x0, 26, 1)", GR_FORMATS},
        {{GR_FORMAT_P8}, 0, 0, "CreateTexture(4, 4, 1, 0x0, 26, 1)", GR_FORMATS},
        {{GR_FORMAT_DXTA}, 0, 0, "CreateTexture(4, 4, 1, 0x0, 26, 1)", GR_FORMATS},
        {{GR_FORMAT_AL8, GR_FORMAT_L8}, 0, 0, "CreateTexture(8, 8, 2, 0x0, 50, 1)", GR_FORMAT_L8},
    };
    // A new id for each row, since an id that already has its texture would not be created again.
    u32 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creation);
        context->info.compatFlags = c.compat;
        // Detection is repeated because the compatibility flags have just changed; its own device
        // calls are then cleared so that the first one recorded is the creation.
        Dx9TexDetectFormats(context);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        Data().blts.clear();
        Data().textures[id] = Plain(8, 2, c.formats, c.flags);
        CDxTexture* t = Get(id);
        ASSERT_TRUE(t && t->m_texture);
        EXPECT_EQ(Calls().front(), c.creation);
        if (c.bltFormat == GR_FORMATS) {
            EXPECT_TRUE(Data().blts.empty());
            // The placeholder's creation is the only device call: it is neither locked nor filled.
            EXPECT_EQ(Calls().size(), 1u);
        } else {
            const u32 pitch0 = (u32)ImgCalcLevelPitch(c.bltFormat, {8, 8}, 0);
            const u32 pitch1 = (u32)ImgCalcLevelPitch(c.bltFormat, {8, 8}, 1);
            // A flat texture is filled with face 0xFF, one fill per level from the largest down;
            // cube textures pass the real face, 0 to 5.
            EXPECT_EQ(Data().blts, (std::vector<FakeBlt>{{id, 0xFF, c.bltFormat, pitch0, 0},
                                                         {id, 0xFF, c.bltFormat, pitch1, 1}}));
        }
        EXPECT_EQ(Data().marks.back(), (std::vector<u32>{0, 10, id}));
        ++id;
    }
}

// With the cube mip capability all three levels are made; without it the same record gives a
// single level. The fills run face by face, with the levels inside: for 8 by 8 at four bytes a
// pixel the pitches are 32, 16 and 8, so 18 fills with mips and 6 without.
TEST_F(Dx9TexTest, CubeTexturesFillEveryFace) {
    for (const bool cubeMips : {true, false}) {
        SCOPED_TRACE(cubeMips);
        if (cubeMips)
            context->info.devCaps |= DX9_CAP_CUBE_MIP_POINT;
        else
            context->info.devCaps &= ~DX9_CAP_CUBE_MIP_POINT;
        // The second pass needs its own id, or Get would hand back the cube made with mips.
        const u32 id = cubeMips ? 1 : 2;
        FakeTexture t = Plain(8, 3, {GR_FORMAT_ARGB8888});
        t.type = DDI_TEXTURE_CUBE;
        Data().textures[id] = t;
        Data().blts.clear();
        D3d9ClearRecordedCalls(Dx9BindPeek());
        ASSERT_TRUE(Get(id)->m_texture);
        const u32 levels = cubeMips ? 3 : 1;
        EXPECT_EQ(Calls().front(), "CreateCubeTexture(8, " + std::to_string(levels) + ", 0x0, 21, 1)");
        std::vector<FakeBlt> expected;
        for (u32 face = 0; face < 6; ++face)
            for (u32 level = 0; level < levels; ++level)
                expected.push_back({id, face, GR_FORMAT_ARGB8888, (8u >> level) * 4, level});
        EXPECT_EQ(Data().blts, expected);
    }
}

TEST_F(Dx9TexTest, TransferredTexturesTellTheCoreAndUnlockableLevelsAreSkipped) {
    Data().textures[1] = Plain(8, 3, {GR_FORMAT_ARGB8888}, DDI_TEXTURE_TRANSFER_DEVICE);
    // The last two numbers of a fault are how many matching calls pass first and how many then
    // fail. Here the lock of level 0 passes, level 1 fails and level 2 passes, so levels 0 and 2
    // are filled and the texture is kept.
    D3d9InjectFault(Dx9BindPeek(), {"LockRect", E_FAIL, 1, 1});
    ASSERT_TRUE(Get(1)->m_texture);
    ASSERT_EQ(Data().blts.size(), 2u);
    EXPECT_EQ(Data().blts[0].level, 0u);
    EXPECT_EQ(Data().blts[1].level, 2u);
    EXPECT_EQ(Data().transferred, std::vector<u32>{1});
}

// Going from four textures to two touches just the slots that fall away, 3 and then 2. Slots 0 and
// 1 already hold the right textures and get no new device call.
TEST_F(Dx9TexTest, BindingFewerSamplersClearsTheRestFromTheTop) {
    for (u32 id = 1; id <= 4; ++id)
        Data().textures[id] = Plain(8, 1, {GR_FORMAT_ARGB8888});
    const u32 four[] = {1, 2, 3, 4};
    Dx9TexBindSamplers(context, 4, four, 1.0f);
    EXPECT_EQ(CountCalls("SetTexture("), 4u);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    const u32 two[] = {1, 2};
    Dx9TexBindSamplers(context, 2, two, 1.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTexture(3, (nil))", "SetTexture(2, (nil))"}));
    // Unbinding clears what is left, from the top.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9TexUnbindAll(context);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTexture(1, (nil))", "SetTexture(0, (nil))"}));
    EXPECT_EQ(State()->samplerCount, 0u);
}

// Within one frame the priorities 5, 2 and 3 leave 2, and the 16 by 16 texture adds its 1024 bytes
// once despite three binds. The first use in a new frame replaces the old priority instead of
// comparing with it, so 7 stands although 2 was smaller.
TEST_F(Dx9TexTest, BindingCountsTheFrameAndKeepsTheSmallestPriority) {
    Data().textures[1] = Plain(16, 1, {GR_FORMAT_ARGB8888});
    const u32 one[] = {1};
    context->vidMemFrame = 0;
    Dx9TexBindSamplers(context, 1, one, 5.0f);
    Dx9TexUnbindAll(context);
    Dx9TexBindSamplers(context, 1, one, 2.0f);
    Dx9TexUnbindAll(context);
    Dx9TexBindSamplers(context, 1, one, 3.0f);
    EXPECT_EQ(context->vidMemFrame, 16u * 16 * 4);  // counted once per frame
    EXPECT_EQ(Get(1)->m_priority, 2.0f);
    ++context->frameCount;
    Dx9TexUnbindAll(context);
    Dx9TexBindSamplers(context, 1, one, 7.0f);
    EXPECT_EQ(Get(1)->m_priority, 7.0f);
    Dx9TexUnbindAll(context);
}

// Bit b of word w names id w * 32 + b: bit 3 of the first word is texture 3, and bit 0 of the
// second is texture 32. Touching creates the textures, counts their bytes for the frame and moves
// them to the end of the list, so 32, touched last, is the tail.
TEST_F(Dx9TexTest, TouchingNamesIdsByBit) {
    Data().textures[32] = Plain(8, 1, {GR_FORMAT_ARGB8888});
    Data().textures[3] = Plain(8, 1, {GR_FORMAT_ARGB8888});
    context->vidMemFrame = 0;
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_USE).W(2).W(1u << 3).W(1)), DDI_OK);
    ASSERT_GE(State()->texArray.Count(), 65u);
    EXPECT_TRUE(State()->texArray[32] && State()->texArray[3]);
    EXPECT_EQ(context->vidMemFrame, 2u * 8 * 8 * 4);
    EXPECT_EQ(State()->list.Tail(), State()->texArray[32]);
    // A word count past the record's end is refused.
    EXPECT_EQ(Dx9TexTouch(context, AsCommand(Rec(DDI_CMD_TEXTURE_USE).W(50).W(1))), (u32)DDI_ERROR);
}

// The texture is 16 wide and 8 high. A right edge of 100 is cut to 16. The three empty rows have
// no width, start at the bottom edge (top 8) or start past the right edge (left 20); none of them
// may lock anything.
TEST_F(Dx9TexTest, RectangleUpdatesAreClippedAndEmptyOnesDoNothing) {
    FakeTexture t = Plain(16, 2, {GR_FORMAT_ARGB8888});
    t.height = 8;
    Data().textures[1] = t;
    // Made in advance so that the creation and first fill do not mix with the updates checked
    // below.
    Get(1);
    struct Case {
        u32 l, t, r, b;
        bool updates;
        Rect2u rect;
    };
    const Case cases[] = {
        {4, 2, 100, 6, true, {4, 2, 16, 6}},
        {0, 0, 16, 8, true, {0, 0, 16, 8}},
        {5, 5, 5, 9, false, {}},
        {3, 8, 9, 40, false, {}},
        {20, 0, 30, 4, false, {}},
    };
    for (const Case& c : cases) {
        // Packs left and right into one number to tell the rows apart in a failure: 4 and 100 read
        // as 4100.
        SCOPED_TRACE(c.l * 1000 + c.r);
        Data().rects.clear();
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(c.l).W(c.t).W(c.r).W(c.b)), DDI_OK);
        if (!c.updates) {
            EXPECT_TRUE(Calls().empty());
            EXPECT_TRUE(Data().rects.empty());
            continue;
        }
        ASSERT_EQ(Data().rects.size(), 1u);
        const FakeBltRect& r = Data().rects[0];
        EXPECT_EQ(r.levels, 2u);
        EXPECT_EQ(std::make_tuple(r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1),
                  std::make_tuple(c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1));
        // The copy gets the rectangle's corner as position but the size of the whole texture, 16
        // by 8, as dimensions.
        EXPECT_EQ(std::make_tuple(r.pos.x, r.pos.y, r.dims.x, r.dims.y), std::make_tuple(c.l, c.t, 16u, 8u));
        // Both levels are locked before either is unlocked, because the core writes all levels in
        // a single copy. The dirty rectangle is reported once, after the unlocks.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"Texture::LockRect(0, 0x8000)", "Texture::LockRect(1, 0x8000)",
                                                     "Texture::UnlockRect(0)", "Texture::UnlockRect(1)",
                                                     "Texture::AddDirtyRect()"}));
    }
    // An id without texture changes nothing.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(9).W(0).W(0).W(4).W(4)), DDI_OK);
    EXPECT_TRUE(Calls().empty());
}

// A render target lives in the default pool and cannot be filled by locking it, so updates go into
// a system memory texture that is then passed to UpdateTexture.
TEST_F(Dx9TexTest, RenderTargetsUpdateAndReadBackThroughStaging) {
    Data().textures[1] = Plain(16, 2, {GR_FORMAT_ARGB8888}, DDI_TEXTURE_RENDER_TARGET);
    CDxTexture* t = Get(1);
    ASSERT_TRUE(t->m_texture);
    EXPECT_EQ(Calls().front(), "CreateTexture(16, 16, 2, 0x1, 21, 0)");
    EXPECT_TRUE(Data().blts.empty());  // render targets are not filled
    // A failed level lock leaves the texture as it was.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    // Level 0 locks and level 1 fails. The lock already held must be given back, and neither the
    // copy nor UpdateTexture may follow.
    D3d9InjectFault(Dx9BindPeek(), {"LockRect", E_FAIL, 1, 1});
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(0).W(0).W(8).W(8)), DDI_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateTexture(16, 16, 2, 0x0, 21, 2)", "Texture::LockRect(0, 0x8000)",
                                                 "Texture::LockRect(1, 0x8000)", "Texture::UnlockRect(0)"}));
    EXPECT_TRUE(Data().rects.empty());
    // The next update goes through.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(0).W(0).W(8).W(8)), DDI_OK);
    EXPECT_EQ(Data().rects.size(), 1u);
    EXPECT_EQ(CountCalls("UpdateTexture("), 1u);
    // The staging texture made during the failed update is kept and used again.
    EXPECT_EQ(CountCalls("CreateTexture("), 0u);
    // Reading back copies into a one-level staging texture of its own kind.
    Dx9TexReleaseAll(context, false);
    // Stands in for a device reset: the target was dropped by the release and has to exist again
    // before it can be read back.
    Dx9TexRecreateLost(context);
    t = Get(1);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(Dx9TexGetSurface(context, 1, true, &surface), (u32)DDI_OK);
    ASSERT_TRUE(surface);
    EXPECT_EQ(CountCalls("CreateTexture(16, 16, 1, 0x0, 21, 2)"), 1u);
    EXPECT_EQ(CountCalls("GetRenderTargetData("), 1u);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // The surface comes with a reference that the caller must release.
    surface->Release();
    // Plain textures are no targets.
    Data().textures[2] = Plain(16, 1, {GR_FORMAT_ARGB8888});
    EXPECT_EQ(Dx9TexGetSurface(context, 2, false, &surface), (u32)DDI_UNSUPPORTED);
    // The pointer still held the released surface before this call, so this also shows that a
    // refusal clears it.
    EXPECT_EQ(surface, nullptr);
}

// The ids are chosen so that creation order, id order and size order all differ. Expected are the
// targets, 64 before 16, then the small 8 by 8 with the priority flag, then the rest, 128 before
// 32.
TEST_F(Dx9TexTest, AResetRebuildsRenderTargetsFirstThenPriorityThenLargest) {
    Data().textures[1] = Plain(16, 1, {GR_FORMAT_ARGB8888}, DDI_TEXTURE_RENDER_TARGET);
    Data().textures[2] = Plain(64, 1, {GR_FORMAT_ARGB8888}, DDI_TEXTURE_RENDER_TARGET);
    Data().textures[3] = Plain(8, 1, {GR_FORMAT_ARGB8888}, DX9_TEXFLAG_PRIORITY);
    Data().textures[4] = Plain(32, 1, {GR_FORMAT_ARGB8888});
    Data().textures[5] = Plain(128, 1, {GR_FORMAT_ARGB8888});
    Data().textures[6] = Plain(16, 1, {GR_FORMAT_ARGB8888});
    // Managed textures 3 to 5 could not be made; 6 could.
    for (u32 id : {1u, 2u})
        Get(id);
    // The next three creations fail. Get still returns an object for those ids, but without a
    // device texture, and that is what the rebuild looks for.
    D3d9InjectFault(Dx9BindPeek(), {"CreateTexture", E_FAIL, 0, 3});
    for (u32 id : {3u, 4u, 5u})
        EXPECT_FALSE(Get(id)->m_texture);
    D3d9ClearFaults(Dx9BindPeek());
    CDxTexture* kept = Get(6);
    IDirect3DBaseTexture9* keptTexture = kept->m_texture;
    Dx9TexReleaseAll(context, false);
    EXPECT_FALSE(Get(1)->m_texture);
    // A managed texture survives the release with the same device pointer, so the rebuild must not
    // create it a second time.
    EXPECT_EQ(kept->m_texture, keptTexture);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9TexRecreateLost(context);
    std::vector<std::string> creations;
    for (const std::string& c : Calls())
        if (c.rfind("CreateTexture", 0) == 0)
            creations.push_back(c);
    EXPECT_EQ(creations, (std::vector<std::string>{
                             "CreateTexture(64, 64, 1, 0x1, 21, 0)", "CreateTexture(16, 16, 1, 0x1, 21, 0)",
                             "CreateTexture(8, 8, 1, 0x0, 21, 1)",
                             "CreateTexture(128, 128, 1, 0x0, 21, 1)", "CreateTexture(32, 32, 1, 0x0, 21, 1)"}));
    EXPECT_EQ(Get(6), kept);
    EXPECT_EQ(kept->m_texture, keptTexture);
    EXPECT_TRUE(Get(3)->m_texture);
}

// ---- Detail and budget -----------------------------------------------------------------------

class Dx9BudgetTest : public Dx9TexTest {
protected:
    // A texture used in this frame at a priority, with a detail offset.
    CDxTexture* Used(u32 id, u32 side, u32 levels, float priority, u32 offset = 0, u32 flags = 0) {
        Data().textures[id] = Plain(side, levels, {GR_FORMAT_ARGB8888}, flags);
        CDxTexture* t = Get(id);
        DxTextureSetDetail(t, offset);
        t->m_lastUse = context->frameCount;
        t->m_priority = priority;
        return t;
    }
    // Adds up the bytes of the textures used in this frame. It has to run again after a detail
    // change or a new frame number, since both alter the sum.
    void FrameBytes() {
        context->vidMemFrame = 0;
        for (CDxTexture* t = State()->list.Head(); t; t = State()->list.Next(t))
            if (t->m_lastUse == context->frameCount)
                context->vidMemFrame += t->m_bytes;
    }
};

// Fixed surfaces take 90 of the 100 MB, and the textures' 50 MB are far more than the 10 MB left,
// yet the pass must leave detail alone.
TEST_F(Dx9BudgetTest, LargeFixedSurfacesTurnThePassOff) {
    context->vidMem = 100 * MB;
    CDxTexture* t = Used(1, 256, 4, 1.0f);
    context->vidMemFrame = 50 * MB;
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9TexManageBudget(context, 90 * MB);
    EXPECT_EQ(t->m_detailOffset, 0u);
    EXPECT_TRUE(Calls().empty());
}

// The budget is 256 KB. The three textures at offset 0 go first, by priority 5, 3 and 1; then of
// the two at offset 1, c with priority 9 goes before e with 2. That makes four, and the pass stops
// there although about 363 KB are still in use. The count of coarser textures is 5 because e
// already started below full detail.
TEST_F(Dx9BudgetTest, OverBudgetFourAreCoarsenedFinestFirstLargestPriorityFirst) {
    context->vidMem = 0x40000;
    CDxTexture* a = Used(1, 256, 4, 1.0f, 0);
    CDxTexture* b = Used(2, 256, 4, 5.0f, 0);
    CDxTexture* c = Used(3, 256, 4, 9.0f, 1);
    CDxTexture* d = Used(4, 256, 4, 3.0f, 0);
    CDxTexture* e = Used(5, 256, 4, 2.0f, 1);
    FrameBytes();
    Dx9TexManageBudget(context, 0);
    EXPECT_EQ(std::vector<u32>({a->m_detailOffset, b->m_detailOffset, c->m_detailOffset, d->m_detailOffset,
                                e->m_detailOffset}),
              std::vector<u32>({1, 1, 2, 1, 1}));
    EXPECT_EQ(State()->lastCoarsening, context->frameCount);
    EXPECT_EQ(State()->coarserCount, 5u);
}

// Three levels would allow an offset of 2 by level count alone, so it is the size that holds the
// offset at 0, whether the budget pass, the detail level or a direct request asks.
TEST_F(Dx9BudgetTest, TexturesOfFourByFourNeverChange) {
    context->vidMem = 0x1000;
    CDxTexture* t = Used(1, 4, 3, 1.0f);
    FrameBytes();
    Dx9TexManageBudget(context, 0);
    Dx9TexSetDetailLevel(context, 2);
    EXPECT_EQ(t->m_detailOffset, 0u);
    EXPECT_EQ(DxTextureSetDetail(t, 1), 0u);
}

// Two textures of 5.3 MB exceed 8 MB; coarsening one brings the sum to about 6.7 MB, so one step
// is enough. With the second gone the first would fit at full detail at once, but the coarsening
// in frame 1000 holds it through frame 1600, and it is refined in 1601.
TEST_F(Dx9BudgetTest, NoRefinementWithinSixHundredFramesOfACoarsening) {
    context->vidMem = 8 * MB;
    context->frameCount = 1000;
    CDxTexture* t = Used(1, 1024, 4, 1.0f);  // 5.3 MB at full detail
    Used(2, 1024, 4, 1.0f);
    FrameBytes();
    Dx9TexManageBudget(context, 0);
    ASSERT_EQ(State()->coarserCount, 1u);
    ASSERT_EQ(t->m_detailOffset, 1u);
    Data().textures.erase(2);
    Dx9TexDestroy(context, 2);
    for (u32 frame = 1001; frame <= 1601; ++frame) {
        context->frameCount = frame;
        // Keeps the texture counted as used in the frame under test, which FrameBytes relies on.
        t->m_lastUse = frame;
        FrameBytes();
        Dx9TexManageBudget(context, 0);
        EXPECT_EQ(t->m_detailOffset, frame < 1601 ? 1u : 0u) << frame;
    }
    EXPECT_EQ(State()->coarserCount, 0u);
}

// Level 2 gives offset 2 to a plain texture, 1 to one that loses less, 0 to a fixed one and 1 to
// one with only two levels. It also replaces an offset set earlier: plain comes back from 3 to 2
// and so no longer counts as coarser than the level.
TEST_F(Dx9BudgetTest, TheDetailLevelAppliesToEveryTexture) {
    CDxTexture* plain = Used(1, 64, 4, 1.0f);
    CDxTexture* less = Used(2, 64, 4, 1.0f, 0, DX9_TEXFLAG_DETAIL_LESS);
    CDxTexture* fixed = Used(3, 64, 4, 1.0f, 0, DX9_TEXFLAG_FIXED_DETAIL);
    CDxTexture* shallow = Used(4, 64, 2, 1.0f);
    DxTextureSetDetail(plain, 3);
    ASSERT_EQ(State()->coarserCount, 1u);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9TexSetDetailLevel(context, 2);
    EXPECT_EQ(plain->m_detailOffset, 2u);
    EXPECT_EQ(less->m_detailOffset, 1u);
    EXPECT_EQ(fixed->m_detailOffset, 0u);
    EXPECT_EQ(shallow->m_detailOffset, 1u);  // capped at its last level
    EXPECT_EQ(State()->coarserCount, 0u);
    // The fixed texture keeps its offset and gets no device call.
    EXPECT_EQ(CountCalls("Texture::SetLOD("), 3u);
    // At offset 2 the 64 by 64 texture counts as 16 by 16: 1024 bytes, plus a third for the
    // smaller levels, gives 1365.
    EXPECT_EQ(plain->m_bytes, (u32)(16 * 16 * 4 * 4 / 3));
    // New textures start at the level.
    Data().textures[5] = Plain(64, 4, {GR_FORMAT_ARGB8888});
    EXPECT_EQ(Get(5)->m_detailOffset, 2u);
}

}  // namespace

}  // namespace Dx9TexTests
