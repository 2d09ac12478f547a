// Vertex formats: the graphics core's vertex flags turned into the back end's (the fixed FVF
// bits plus three of its own for tangent data), bound with SetFVF or through vertex
// declarations cached per format; and the fatal check of results that must not fail.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrFvf.h"

// Translates the core's vertex flags and binds the resulting format on the device. Dx9FvfFromGrFvf
// does the translation; Dx9SetVertexFormat then uses SetFVF for plain formats, or a declaration
// from the context's cache when tangent bits are present, building it on first use. Both paths
// record the bound format in selected.vertexFormat. The cache holds one reference per declaration
// until Dx9DeclCacheFree releases them.
struct Dx9DeclNode {
    u32 fvf;  // the key, first
    IDirect3DVertexDeclaration9* decl;
    CHashLink link;
};

struct Dx9DeclCache {
    THashTable<Dx9DeclNode> table{LINK_OFFSET(Dx9DeclNode, link), 8};
};

namespace {

// A row may need several core flags at once, so combined rows must precede their parts. If plain
// position came before position with group, it would consume the position flag and leave the group
// flag with no row to match.
struct FvfRow {
    u32 gr, dx;
};

// Searched in order; a row applies when all its flags are present.
constexpr FvfRow FVF_TABLE[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

constexpr u32 DECL_ELEMENT_GROWTH = 32;

// Places the element at the running offset in stream 0, then advances it; bytes must equal the
// size of the declared type.
void DeclAppend(TArray<D3DVERTEXELEMENT9>* elements, u32* offset, u8 type, u8 usage, u8 usageIndex, u32 bytes) {
    elements->Add(D3DVERTEXELEMENT9{0, (WORD)*offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex});
    *offset += bytes;
}

}  // namespace

// Matched flags are struck from the remainder until none are left, so a flag that no row covers
// runs off the table and trips the assertion.
u32 Dx9FvfFromGrFvf(u32 grFvf) {
    ASSERTMSG(!(grFvf & GR_FVF_TANGENT_FRAME) || !(grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)),
              "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    // The coordinate count is a number, not a flag, so it bypasses the table: two sets become
    // 0x200.
    u32 fvf = GR_FVF_TEXCOORD_COUNT(grFvf) << D3DFVF_TEXCOUNT_SHIFT;
    u32 left = grFvf & ~GR_FVF_TEXCOORD_MASK;
    u32 row = 0;
    while (left) {
        ASSERTMSG(row < sizeof FVF_TABLE / sizeof FVF_TABLE[0], "currFlag");
        const FvfRow& r = FVF_TABLE[row++];
        if ((left & r.gr) == r.gr) {
            fvf |= r.dx;
            left &= ~r.gr;
        }
    }
    return fvf;
}

// The order of the appends is the memory layout of a vertex and must match the data in the
// buffers. Position, normal, diffuse and two coordinate sets land at 0, 12, 24, 28 and 36, 44
// bytes in all. Returns null if the device refuses; otherwise the caller owns the reference.
IDirect3DVertexDeclaration9* Dx9BuildVertexDecl(Dx9Context* context, u32 fvf) {
    TArray<D3DVERTEXELEMENT9> elements(DECL_ELEMENT_GROWTH);
    u32 offset = 0;
    DeclAppend(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    // The single blend weight slot of this format holds four packed bone indices, not a float.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
        DeclAppend(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & D3DFVF_NORMAL)
        DeclAppend(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_TANGENT)
        DeclAppend(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
    if (fvf & D3DFVF_BITANGENT)
        DeclAppend(&elements, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    if (fvf & D3DFVF_DIFFUSE)
        DeclAppend(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    // The packed frame takes 12 bytes where three float vectors take 36. It fills the same normal,
    // tangent and binormal usages, which is why it cannot be combined with the separate flags.
    if (fvf & D3DFVF_TANGENT_FRAME) {
        DeclAppend(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 4);
        DeclAppend(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
        DeclAppend(&elements, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 4);
    }
    const u32 texCoords = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (u32 i = 0; i < texCoords; ++i)
        DeclAppend(&elements, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (u8)i, 8);
    // D3DDECL_END expands to a braced initializer, so the type name in front turns it into a value
    // for Add.
    elements.Add(D3DVERTEXELEMENT9 D3DDECL_END());
    IDirect3DVertexDeclaration9* decl = nullptr;
    if (FAILED(context->device->CreateVertexDeclaration(elements.Ptr(), &decl)))
        return nullptr;
    return decl;
}

bool Dx9SetVertexFormat(Dx9Context* context, u32 fvf) {
    ASSERTMSG(context->device, "context->device");
    // The tangent bits are the back end's own and mean nothing to SetFVF, so only formats without
    // them may take this path.
    if (!(fvf & DX9_FVF_NEEDS_DECL)) {
        DX9_CHECK(context->device->SetFVF(fvf));
        context->selected.vertexFormat = fvf;
        return true;
    }
    ASSERTMSG(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
              "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
    if (!context->declCache)
        context->declCache = new Dx9DeclCache;
    THashTable<Dx9DeclNode>& table = context->declCache->table;
    Dx9DeclNode* node = table.FindU32(fvf);
    if (!node) {
        IDirect3DVertexDeclaration9* decl = Dx9BuildVertexDecl(context, fvf);
        if (!decl) {
            // Nothing is bound: the draw that asked must not run on the previous format, and
            // the next one tries again.
            LogMsg(2, "Vertex format 0x%x: the device refused its declaration", fvf);
            context->selected.vertexFormat = 0;
            return false;
        }
        // The node takes over the reference that Dx9BuildVertexDecl returned.
        node = new Dx9DeclNode{fvf, decl, {}};
        table.Add(node, HashU32(&fvf));
    }
    DX9_CHECK(context->device->SetVertexDeclaration(node->decl));
    context->selected.vertexFormat = fvf;
    return true;
}

// Does nothing when no cache was made. The pointer is cleared at the end, so a later format with
// tangent data starts a new cache.
void Dx9DeclCacheFree(Dx9Context* context) {
    Dx9DeclCache* cache = context->declCache;
    if (!cache)
        return;
    THashTable<Dx9DeclNode>& table = cache->table;
    // Each pass takes the current head, so no link of a deleted node is followed.
    while (Dx9DeclNode* node = table.Head()) {
        node->decl->Release();
        table.Unlink(node);
        delete node;
    }
    HashDestroy(&table);
    delete cache;
    context->declCache = nullptr;
}

// Tests for failure, not for S_OK, so other success codes such as S_FALSE pass. DX9_CHECK supplies
// the file and line of the call, and those are what the error reports.
void Dx9CheckResult(HRESULT result, const char* file, int line) {
    if (SUCCEEDED(result))
        return;
    // The longest message is 36 characters, with eight hex digits.
    char text[64];
    StrPrintfA(text, sizeof text, "!FAILED(result), result = 0x%x", (u32)result);
    ErrAssert(text, file, line);
}
