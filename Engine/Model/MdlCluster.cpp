// Cluster models: small single-mesh model files whose full-detail geosets and first textures
// the terrain gathers into batches. A file qualifies with one geo, one material without slot
// bytes and, for a layered material, no flags but culling off and a first layer that only
// modulates its texture; any other file gets no geoset (logged), and the caller draws it
// its own way.
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlInt.h"

namespace {

constexpr u32 PATH_CHARS = 260;
constexpr u32 PRINTABLE_CHARS = 300;
constexpr u32 MATERIAL_DISABLE_CULLING = 0x80;
constexpr u32 LAYER_ARG_A_ALLOWED = 0x40000;
constexpr u32 LAYER_OP_MODULATE = 7;
constexpr u32 TEXTURE_FROM_FILE_FLAGS = 0x2;

struct Printable {
    explicit Printable(const CModelFile* file) { MdlPrintableName(file->m_name.c_str(), text, PRINTABLE_CHARS); }
    char16_t text[PRINTABLE_CHARS];
};

// The one material of a qualifying geometry: one geo, one material, no slot bytes, and for a
// layered material only the culling flag and a first layer that modulates with nothing but
// argument A 0x40000.
bool Qualifies(const CModelGeometry* g) {
    if (g->m_geoCount != 1 || g->MaterialCount() != 1 || g->m_layeredSlotSwitch || g->m_binarySlotSwitch)
        return false;
    if (g->GeoMaterialIndex(0) != 0)
        return false;
    if (g->m_layeredMtls.empty())
        return true;
    const MdlLayeredMtl& m = g->m_layeredMtls[0];
    if (m.flags & ~MATERIAL_DISABLE_CULLING)
        return false;
    if (!m.shaderCount || g->m_stages[MDL_STAGE_ARG_A].empty() || g->m_stages[MDL_STAGE_OP].empty())
        return false;
    return !(g->m_stages[MDL_STAGE_ARG_A][0] & ~LAYER_ARG_A_ALLOWED) &&
           g->m_stages[MDL_STAGE_OP][0] == LAYER_OP_MODULATE;
}

}  // namespace

void ModelGetClusterInfo(u32 fileCount, const char16_t* const* fileNames, HGrGeoset* geosets, u32* textureCount,
                         u32* textureIndexes, HGrTexture* textures, u32* clusterFlags) {
    ASSERTMSG(fileCount, "fileNameCount");
    ASSERTMSG(fileNames, "fileNames");
    ASSERTMSG(geosets, "geosets");
    ASSERTMSG(textureIndexes, "textureIndices");
    ASSERTMSG(textures, "textures");
    ASSERTMSG(clusterFlags, "clusterFlags");
    ASSERTMSG(textureCount, "textureCount");

    // The geometries, each held while the query runs; a file that does not open or gives
    // nothing to draw has none.
    std::vector<CModelGeometry*> geoms(fileCount, nullptr);
    for (u32 i = 0; i < fileCount; ++i) {
        HFile file = ModelOpenFile(fileNames[i], 0x1);
        if (!file)
            continue;
        CModelGeometry* g = nullptr;
        ModelLoadFiles(fileNames[i], &g, nullptr, nullptr);
        ModelFileTake(g);
        HandleClose(file);
        if (!g->ComponentCount()) {
            ModelFileReleaseNow(g);
            continue;
        }
        geoms[i] = g;
    }

    // Textures are shared by the path they open from, compared without case.
    std::vector<std::u16string> paths;
    for (u32 i = 0; i < fileCount; ++i) {
        geosets[i] = nullptr;
        textureIndexes[i] = 0;
        clusterFlags[i] = 0;
        CModelGeometry* g = geoms[i];
        if (!g)
            continue;
        char16_t path[PATH_CHARS] = {};
        const bool named = g->m_textureNames.Count() &&
                           MdlResolveContentName(g->m_name.c_str(), g->m_textureNames.At(0), path, PATH_CHARS) ==
                               MDL_NAME_OK;
        if (!Qualifies(g) || !named || !ModelMakeGeosets(g)) {
            LogMsg(2, "Model: GetClusterInfo failed on '%S' %s", Printable(g).text, "(undefined)");
            continue;
        }
        if (!g->m_layeredMtls.empty() && !(g->m_layeredMtls[0].flags & MATERIAL_DISABLE_CULLING))
            LogMsg(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", Printable(g).text);
        ASSERTMSG(g->m_geoCount == 1, "m_geoCount == 1");
        geosets[i] = (HGrGeoset)HandleDuplicate(g->m_geosets[0]);

        u32 index = 0;
        while (index < paths.size() && StrCmpI(paths[index].c_str(), path) != 0)
            ++index;
        if (index == paths.size()) {
            textures[index] = GrTextureCreateFromFile(path, TEXTURE_FROM_FILE_FLAGS);
            paths.emplace_back(path);
        }
        textureIndexes[i] = index;

        if (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000)
            clusterFlags[i] |= MODEL_CLUSTER_SWAYS;
        if (LoadLe32(g->m_geos.Rec(0) + 20) & GR_FVF_TEXCOORDS(2))
            clusterFlags[i] |= MODEL_CLUSTER_TEXCOORDS;
    }
    *textureCount = (u32)paths.size();
    for (u32 i = (u32)paths.size(); i < fileCount; ++i)
        textures[i] = nullptr;
    for (CModelGeometry* g : geoms)
        if (g)
            ModelFileReleaseNow(g);
}
