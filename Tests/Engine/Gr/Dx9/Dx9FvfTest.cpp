// Vertex formats: translation of the graphics core's flags, binding with SetFVF or cached
// declarations, refused declarations, and the fatal result check.
#include "Engine/Gr/GrFvf.h"
#include "Platform/D3d9/D3d9Internal.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9FvfTests {

namespace {

using namespace Dx9Test;

// Checks the path a vertex format takes: graphics core flags become a D3D9 format word, and that
// word is bound with SetFVF or, when it carries tangent data such as 0x40102, through a vertex
// declaration cached on the context. Tests on this fixture make a context with a device, bind
// formats, then compare the call log with the context's selection and cache. A refused declaration
// comes back as false, while a failing SetFVF or an invalid flag combination ends the process.
class Dx9FvfTest : public Dx9Fixture {};

// The wanted words are sums of D3DFVF bits: 0x8216 is 0x8000 (last beta is a D3DCOLOR) + 0x200
// (two texture sets) + 0x10 (normal) + 0x6 (XYZB1). In 0x0500 the first and third set bits are on,
// which gives a count of three, 0x300.
TEST(Dx9Fvf, TranslatesTheGraphicsCoresFlags) {
    const struct {
        u32 gr, want;
    } cases[] = {
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2), 0x8216},
        {GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(1), 0x40102},
        {GR_FVF_POSITION, 0x2},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(2), 0x252},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 0x30012},
        // The count is the highest set present.
        {GR_FVF_POSITION | 0x0500, 0x302},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dx9FvfFromGrFvf(c.gr), c.want) << std::hex << c.gr;
}

TEST(Dx9FvfDeathTest, FlagsOutsideTheTableAreFatal) {
    EXPECT_DEATH(Dx9FvfFromGrFvf(GR_FVF_POSITION | 0x80), "currFlag");
    // A group index travels only with a position.
    EXPECT_DEATH(Dx9FvfFromGrFvf(GR_FVF_GROUP | GR_FVF_NORMAL), "currFlag");
    // A tangent frame already supplies the packed normal, so a separate normal would be a second
    // one.
    EXPECT_DEATH(Dx9FvfFromGrFvf(GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL), "GR_FVF_NORMAL");
    EXPECT_DEATH(Dx9CheckResult(E_FAIL, "file", 1), "!FAILED\\(result\\), result = 0x80004005");
}

TEST_F(Dx9FvfTest, PlainFormatsBindWithSetFvf) {
    Dx9Context* context = ContextWithDevice(0);
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x8216));
    // The whole log is compared, so a stray declaration call would fail here too.
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetFVF(0x8216)"});
    EXPECT_EQ(context->selected.vertexFormat, 0x8216u);
    EXPECT_EQ(context->declCache, nullptr);
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

// The elements the device took, without the end marker.
std::vector<D3DVERTEXELEMENT9> Elements(IDirect3DVertexDeclaration9* decl) {
    // The cast holds only for declarations made by this D3D9 layer. The result is a copy and
    // outlives the declaration.
    return static_cast<D3d9Impl::VertexDecl*>(decl)->m_elements;
}

// Each offset is the sum of the field sizes before it. In the second case position takes 12 bytes
// and the group word 4, so the normal starts at 16, the tangent at 28, the bitangent at 40, the
// colour at 52 and the texture sets at 56 and 64.
TEST_F(Dx9FvfTest, DeclarationsFollowTheFormatsFields) {
    Dx9Context* context = ContextWithDevice(0);
    using E = D3DVERTEXELEMENT9;
    const struct {
        u32 fvf;
        std::vector<E> want;
    } cases[] = {
        {0x40102,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_TANGENT, 0},
          {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BINORMAL, 0},
          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}},
        {0x8006 | 0x10 | 0x10000 | 0x20000 | 0x40 | 0x200,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
          {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 28, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
          {0, 40, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
          {0, 52, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 56, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 64, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1}}},
    };
    for (const auto& c : cases) {
        IDirect3DVertexDeclaration9* decl = Dx9BuildVertexDecl(context, c.fvf);
        ASSERT_NE(decl, nullptr);
        const std::vector<E> got = Elements(decl);
        // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << std::hex << c.fvf;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Stream, c.want[i].Stream) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(got[i].Offset, c.want[i].Offset) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(got[i].Type, c.want[i].Type) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(got[i].Method, c.want[i].Method) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(got[i].Usage, c.want[i].Usage) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(got[i].UsageIndex, c.want[i].UsageIndex) << std::hex << c.fvf << " " << i;
        }
        // Built directly and not through the cache, so the reference belongs to the test.
        decl->Release();
    }
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

TEST_F(Dx9FvfTest, ADeclarationIsBuiltOnceAndThenFoundInTheCache) {
    Dx9Context* context = ContextWithDevice(0);
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x40102));
    // Moves the selection to a SetFVF format, so the next call has to bind the declaration again.
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x2));
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x40102));
    EXPECT_EQ(CountCalls("CreateVertexDeclaration"), 1u);
    EXPECT_EQ(CountCalls("SetVertexDeclaration"), 2u);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls.front(), calls.empty() ? "" : "CreateVertexDeclaration()");
    // Equal log lines show that the first and the last binding used the same declaration.
    EXPECT_EQ(calls[1], calls.back());
    EXPECT_EQ(context->selected.vertexFormat, 0x40102u);
    Dx9DeclCacheFree(context);
    EXPECT_EQ(context->declCache, nullptr);
    // The selection still holds 0x40102 here, yet the declaration must be created again: an equal
    // format is no reason to skip the work.
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x40102));
    EXPECT_EQ(CountCalls("CreateVertexDeclaration"), 2u);
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

// A refused declaration binds nothing, caches nothing, and leaves the selection without a
// format so that the next draw tries again.
TEST_F(Dx9FvfTest, ARefusedDeclarationBindsAndCachesNothing) {
    Dx9Context* context = ContextWithDevice(0);
    // Gives the selection a nonzero format first, so that the 0 expected after the refusal shows
    // it was cleared.
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x252));
    D3d9InjectFault(Dx9BindPeek(), {"CreateVertexDeclaration", E_OUTOFMEMORY, 0, 1});
    EXPECT_FALSE(Dx9SetVertexFormat(context, 0x40102));
    EXPECT_EQ(context->selected.vertexFormat, 0u);
    EXPECT_EQ(CountCalls("SetVertexDeclaration"), 0u);
    EXPECT_TRUE(Dx9SetVertexFormat(context, 0x40102));
    // The refused attempt is logged as well: one failed creation and one that succeeds.
    EXPECT_EQ(CountCalls("CreateVertexDeclaration"), 2u);
    EXPECT_EQ(CountCalls("SetVertexDeclaration"), 1u);
    EXPECT_EQ(context->selected.vertexFormat, 0x40102u);
    EXPECT_EQ(DestroyContext(0), DDI_OK);
}

TEST_F(Dx9FvfTest, FailuresOfBindingAreFatal) {
    // The child process runs the test again from its start instead of forking the running one.
    // Contexts are created inside the death statements, so the parent has none to destroy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Dx9Context* context = ContextWithDevice(0);
            D3d9InjectFault(Dx9BindPeek(), {"SetFVF", E_FAIL, 0, 1});
            Dx9SetVertexFormat(context, 0x2);
        },
        "result = 0x80004005");
    // Passes D3D9 bits directly, so the clash of tangent frame and normal must be caught while
    // binding, without the check in the flag translation.
    EXPECT_DEATH(
        {
            Dx9Context* context = ContextWithDevice(0);
            Dx9SetVertexFormat(context, 0x40000 | 0x10);
        },
        "D3DFVF_TANGENT_FRAME");
}

}  // namespace

}  // namespace Dx9FvfTests
