// Cluster models: which files give the terrain a geoset, how their first textures are shared,
// the cluster flags, and the files that do not qualify (logged, no geoset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlClusterTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

// File codes of the plain cluster material: culling off (flag byte 0x1), a first layer that
// modulates (operation code 4) with argument A bit 0x20 and the first texture.
constexpr u8 FILE_NO_CULLING = 0x1;
constexpr u8 FILE_OP_MODULATE = 4;
constexpr u16 FILE_ARG_A = 0x20;
constexpr u32 PATCH_INDEXES = 96;  // the prop's second geoset, 4 x 4 quads

struct Spec {
    u32 geosets = 1;  // 2: both of the prop's
    u32 texSets = 1;
    u32 classFlags = 0;
    std::vector<Layered> layered = {
        {.flags = FILE_NO_CULLING, .layers = {{.argA = FILE_ARG_A, .op = FILE_OP_MODULATE}}}};
    bool binary = false;
    bool slotBytes = false;
    std::vector<std::u16string> textures;
};

MpModel Model(const Spec& s) {
    MpModel m = MpSampleProp();
    m.geometry.classFlags = s.classFlags;
    MpGeoset patch = m.geometry.geosets[1];
    if (!s.texSets) {
        patch.texSets = 0;
        patch.uvs.clear();
    }
    if (s.geosets == 1)
        m.geometry.geosets = {patch};
    if (s.binary)
        SetBinary(&m, 0, 0);
    else
        SetLayered(&m, s.layered);
    if (s.slotBytes) {
        // The switch and one slot byte a layer after the texture column.
        m.geometry.header[32] = 1;
        const size_t layers = s.layered[0].layers.size();
        m.geometry.raw[0].insert(m.geometry.raw[0].begin() + (long)(8 * s.layered.size() + 9 * layers), layers, 1);
    }
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList(s.textures);
    return m;
}

class MdlCluster : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }
    void TearDown() override {
        for (HGrGeoset& g : m_geosets)
            HandleCloseSafe(g);
        for (HGrTexture& t : m_textures)
            HandleCloseSafe(t);
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    void Query(const std::vector<std::u16string>& names) {
        const u32 n = (u32)names.size();
        std::vector<const char16_t*> p;
        for (const auto& s : names)
            p.push_back(s.c_str());
        m_geosets.assign(n, (HGrGeoset)1);
        m_indexes.assign(n, 77);
        m_textures.assign(n, (HGrTexture)1);
        m_flags.assign(n, 77);
        m_count = 77;
        LogCapture log;
        ModelGetClusterInfo(n, p.data(), m_geosets.data(), &m_count, m_indexes.data(), m_textures.data(),
                            m_flags.data());
        m_log = log.Take();
    }
    u32 Lines(const std::string& prefix) const {
        return (u32)std::count_if(m_log.begin(), m_log.end(),
                                  [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    u32 Indexes(u32 i) const {
        return m_geosets[i] ? GrGeosetGetIndexCount(GrGeosetFromHandle(m_geosets[i])) : 0;
    }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
    std::vector<HGrGeoset> m_geosets;
    std::vector<u32> m_indexes, m_flags;
    std::vector<HGrTexture> m_textures;
    u32 m_count = 0;
    std::vector<std::string> m_log;
};

}  // namespace

// Files that qualify, files that do not, and one the archive does not hold, in one query: the
// qualifying ones get their full-detail geoset and share textures by name; the others get no
// geoset and index 0, each logged once; every geometry read goes again at once.
TEST_F(MdlCluster, QualifyingFilesShareTexturesAndTheOthersAreLogged) {
    const std::u16string bark = ArchivePath(0x500), leaf = ArchivePath(0x501), stone = ArchivePath(0x502);
    const Spec plain{.textures = {bark, leaf}};
    struct Row {
        u32 file;
        Spec spec;
        bool used;
        u32 index, flags;
    } rows[] = {
        {0x200, {.classFlags = 0x1000, .textures = {bark}}, true, 0, MODEL_CLUSTER_SWAYS | MODEL_CLUSTER_TEXCOORDS},
        {0x201, {.texSets = 0, .textures = {bark}}, true, 0, 0},
        // Culling on: used all the same (logged below).
        {0x202, {.layered = {{.layers = {{.argA = FILE_ARG_A, .op = FILE_OP_MODULATE}}}}, .textures = {leaf}},
         true, 1, MODEL_CLUSTER_TEXCOORDS},
        {0x203, {.binary = true, .textures = {stone}}, true, 2, MODEL_CLUSTER_TEXCOORDS},
        {0x204, {.layered = {{.flags = FILE_NO_CULLING, .layers = {{.op = FILE_OP_MODULATE}}}}, .textures = {leaf}},
         true, 1, MODEL_CLUSTER_TEXCOORDS},
        // Not one plain mesh.
        {0x210, {.geosets = 2, .textures = {bark}}, false, 0, 0},
        {0x211, {.layered = {{.flags = FILE_NO_CULLING, .layers = {{.argA = FILE_ARG_A, .op = 7}}}}, .textures = {bark}},
         false, 0, 0},
        {0x212,
         {.layered = {{.flags = FILE_NO_CULLING, .layers = {{.argA = FILE_ARG_A | 0x40, .op = FILE_OP_MODULATE}}}},
          .textures = {bark}},
         false, 0, 0},
        {0x213,
         {.layered = {{.flags = FILE_NO_CULLING | 0x8, .layers = {{.argA = FILE_ARG_A, .op = FILE_OP_MODULATE}}}},
          .textures = {bark}},
         false, 0, 0},
        {0x214, {.layered = {plain.layered[0], plain.layered[0]}, .textures = {bark}}, false, 0, 0},
        {0x215, {.slotBytes = true, .textures = {bark}}, false, 0, 0},
        // No texture to batch with, or one an archive model may not name.
        {0x216, {.binary = true, .textures = {}}, false, 0, 0},
        {0x217, {.textures = {u"bark.dds"}}, false, 0, 0},
    };
    std::vector<std::u16string> names;
    for (const Row& r : rows) {
        m_archive.Put(r.file, Str(MpPackModel(Model(r.spec))));
        names.push_back(ArchivePath(r.file));
    }
    names.push_back(ArchivePath(0x2FF));  // not in the archive

    // The slot-byte fixture must load, or its row shows nothing.
    CModelGeometry* slots = nullptr;
    ModelLoadFiles(ArchivePath(0x215).c_str(), &slots, nullptr, nullptr);
    ASSERT_EQ(slots->m_layeredSlotSwitch, 1u);
    ASSERT_EQ(slots->m_geoCount, 1u);
    Drop(slots);
    ModelFileDeleteUnused();

    Query(names);
    for (u32 i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(Printable(r.file));
        EXPECT_EQ(Indexes(i), r.used ? PATCH_INDEXES : 0u);
        EXPECT_EQ(m_indexes[i], r.index);
        EXPECT_EQ(m_flags[i], r.flags);
        const std::string failed = "Model: GetClusterInfo failed on '" + Printable(r.file) + "' (undefined)";
        EXPECT_EQ((u32)std::count(m_log.begin(), m_log.end(), failed), r.used ? 0u : 1u);
    }
    const u32 missing = (u32)std::size(rows);
    EXPECT_EQ(m_geosets[missing], nullptr);
    EXPECT_EQ(m_indexes[missing], 0u);
    EXPECT_EQ(m_flags[missing], 0u);
    EXPECT_EQ((u32)std::count(m_log.begin(), m_log.end(),
                              "ClusterModel '" + Printable(0x202) + "' doesn't use GR_MATERIAL_DISABLE_CULLING"),
              1u);
    EXPECT_EQ(Lines("Model: GetClusterInfo failed"), 8u);
    EXPECT_EQ(Lines("ClusterModel"), 1u);

    ASSERT_EQ(m_count, 3u);
    for (u32 i = 0; i < names.size(); ++i)
        EXPECT_EQ(m_textures[i] != nullptr, i < 3) << i;
    // The geometries went at once; the geosets handed out outlive them.
    EXPECT_EQ(ModelFileCount(), 0u);
}

// Disk models name textures relative to their own folder; the same file under another case
// shares its texture, the same name from another folder does not, and a name that climbs out
// is refused.
TEST_F(MdlCluster, DiskModelsShareTexturesByPathWithoutCase) {
    const auto disk = [&](u32 file, const std::string& path, const std::u16string& texture) {
        m_archive.Put(file, Str(MpPackModel(Model({.textures = {texture}}))));
        HFile expanded = ModelOpenFile(ArchivePath(file).c_str(), 0);
        EXPECT_NE(expanded, nullptr);
        HandleCloseSafe(expanded);
        const std::string full = m_archive.Dir().File(path);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        FILE* f = fopen(full.c_str(), "wb");
        const std::string bytes = m_archive.Get(file, 2);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return std::u16string(full.begin(), full.end());
    };
    Query({disk(0x300, "a/one.mdl", u"tex\\Bark.dds"), disk(0x301, "a/two.mdl", u"TEX\\bark.DDS"),
           disk(0x302, "b/three.mdl", u"tex\\bark.dds"), disk(0x303, "b/four.mdl", u"..\\a\\tex\\bark.dds")});
    EXPECT_EQ(m_indexes, (std::vector<u32>{0, 0, 1, 0}));
    EXPECT_EQ(Indexes(0), PATCH_INDEXES);
    EXPECT_EQ(Indexes(2), PATCH_INDEXES);
    EXPECT_EQ(m_geosets[3], nullptr);
    EXPECT_EQ(m_count, 2u);
    EXPECT_EQ(Lines("Model: GetClusterInfo failed on '"), 1u);
}

}  // namespace MdlClusterTests
