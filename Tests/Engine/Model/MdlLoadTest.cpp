// The model loader on packed samples in a test archive: expansion of a missing stream, the
// section readers' failures and the faults they refuse, the lineage, the rebuild of a stale
// skeleton, the impostor rule, and the records shared by instances with their purge.
#include <gtest/gtest.h>

#include <cstring>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/File.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlLoadTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

class MdlLoad : public ::testing::Test {
protected:
    void TearDown() override {
        ModelSetKeepUnused(0);
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u) << "a record outlived its users";
        ExeTimeSetTestSource(nullptr);
    }
    // Loads both records of the file and hands them back for the check; they are dropped into
    // the unused list afterwards.
    struct Loaded {
        CModelGeometry* geom = nullptr;
        CModelSkeleton* skel = nullptr;
        std::vector<std::string> log;
    };
    Loaded Load(const std::u16string& name) {
        LogCapture log;
        Loaded out;
        ModelLoadFiles(name.c_str(), &out.geom, &out.skel, nullptr);
        out.log = log.Take();
        m_loaded.push_back(out.geom);
        m_loaded.push_back(out.skel);
        return out;
    }
    void DropAll() {
        for (CModelFile* f : m_loaded)
            Drop(f);
        m_loaded.clear();
        ModelFileDeleteUnused();
    }
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }

    MdlTest::BuildEnv m_env;
    TestArchive m_archive;
    std::vector<CModelFile*> m_loaded;
};

bool HasLine(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& s : log)
        if (s == line)
            return true;
    return false;
}

u32 Count(const std::vector<std::string>& log, const std::string& prefix) {
    u32 n = 0;
    for (const std::string& s : log)
        n += s.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace

// Only the packed stream: the loader expands it, then reads it; the open that must not expand
// finds nothing.
TEST_F(MdlLoad, ExpandsTheMissingStreamThenReads) {
    m_archive.Put(0x140, Str(MpPackModel(Prop())));
    EXPECT_EQ(ModelOpenFile(ArchivePath(0x140).c_str(), 0x2), nullptr);
    EXPECT_EQ(m_archive.Get(0x140, 2), "<missing>");
    Loaded l = Load(ArchivePath(0x140));
    EXPECT_NE(m_archive.Get(0x140, 2), "<missing>");
    EXPECT_EQ(l.geom->m_geoCount, 2u);
    EXPECT_EQ(l.geom->m_classFlags, 0x1000u);
    EXPECT_EQ(l.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000, MODEL_GEOMETRY_FLAG_CLASS_1000);
    EXPECT_EQ(l.geom->m_textureNames.Count(), 2u);
    EXPECT_EQ(l.geom->m_layeredMtls.size(), 1u);
    EXPECT_EQ(l.skel->m_seqCount, 1u);
    EXPECT_EQ(l.skel->m_boneCount, 1u);
    // The archive model is not a disk model.
    EXPECT_EQ(l.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_DISK, 0u);
    HFile f = ModelOpenFile(ArchivePath(0x140).c_str(), 0x2);
    EXPECT_NE(f, nullptr);
    HandleCloseSafe(f);
    DropAll();
}

// Each fault of the geometry's data fails the file with its code, logged, and leaves the
// geometry cleared (it then counts as having no components).
TEST_F(MdlLoad, GeometryFaultsFailTheFileWithTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(MpModel*)> change;
        u32 code;  // 0: loads
    } cases[] = {
        {"valid", [](MpModel*) {}, 0},
        {"layer counts do not add up",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.layers = {{}}, .countOverride = 1}, {.layers = {{}}, .countOverride = 0}}, 2);
         },
         11},
        {"material index past the count", [](MpModel* m) { m->geometry.geosets[1].copied = 1; }, 40},
        {"pixel shader 8",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.pixelShader = 8, .layers = {{}}}});
         },
         41},
        {"argument B below -3",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.layers = {{.argB = -4}}}});
         },
         42},
        {"hash on a projected layer",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.layers = {{.argB = -2, .hash = 5}}}});
         },
         43},
        {"constant count", [](MpModel* m) { SetBinary(m, 2, 1); }, 44},
        {"emitters past the block", [](MpModel* m) { SetClouds(m, 3, 2); }, 45},
        {"sixteen layers",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.layers = std::vector<Layer>(16)}});
         },
         46},
        {"texture past the names",
         [](MpModel* m) {
             m->geometry.raw.erase(0);
             SetLayered(m, {{.layers = {{.tex = 2}}}});
         },
         11},
    };
    u32 fileId = 0x200;
    for (const Case& c : cases) {
        MpModel m = Prop();
        c.change(&m);
        m_archive.Put(++fileId, Str(MpPackModel(m)));
        Loaded l = Load(ArchivePath(fileId));
        const std::string line =
            "Model: load failed on '" + Printable(fileId) + "' (" + std::to_string(c.code) + ")";
        if (c.code) {
            EXPECT_TRUE(HasLine(l.log, line)) << c.name;
            EXPECT_EQ(l.geom->ComponentCount(), 0u) << c.name;
            EXPECT_EQ(l.geom->MaterialCount(), 0u) << c.name;
        } else {
            EXPECT_EQ(Count(l.log, "Model: load failed"), 0u) << c.name;
            EXPECT_EQ(l.geom->m_geoCount, 2u) << c.name;
        }
        // The skeleton is read apart and stays.
        EXPECT_EQ(l.skel->m_seqCount, 1u) << c.name;
    }
    DropAll();
}

// The expanded geometry chunk changed in place: one byte too many fails with 4; meshes of
// flag 0x400 are stepped over; a version other than 38 gives 6.
TEST_F(MdlLoad, ExpandedChunkEndsWhereItsSectionsEnd) {
    MpModel m = Prop();
    MpBytes meshes;
    MpPutU32(&meshes, 1);
    MpPutU32(&meshes, 0xABCD);
    MpPutU32(&meshes, 3);  // indices
    MpPutU32(&meshes, 2);  // vertices
    for (u32 i = 0; i < 3; ++i)
        MpPutU16(&meshes, (u16)(i % 2));
    for (u32 i = 0; i < 6; ++i)
        MpPutF32(&meshes, 1.5f);
    m.geometry.flags |= MDL_GEO_FLAG_MESHES;
    m.geometry.raw[MDL_GEO_FLAG_MESHES] = meshes;
    SetClouds(&m, 2, 2);
    const MpBytes packed = MpPackModel(m);
    struct Case {
        const char* name;
        std::function<void(std::string*)> change;
        u32 code;
    } cases[] = {
        {"as expanded", [](std::string*) {}, 0},
        {"one byte too many", [](std::string* g) { g->push_back('\0'); }, 4},
        {"version 37", [](std::string* g) { (*g)[0] = 37; }, 6},
        {"short header", [](std::string* g) { g->resize(40); }, 3},
    };
    u32 fileId = 0x300;
    for (const Case& c : cases) {
        ++fileId;
        m_archive.Put(fileId, Str(packed));
        ASSERT_TRUE(MdlBloat(fileId, (u32)packed.size(), packed.data(), nullptr)) << c.name;
        auto chunks = Chunks(m_archive.Get(fileId, 2));
        c.change(&chunks[MODEL_CHUNK_GEOMETRY]);
        m_archive.Put(fileId, Container(2, chunks), 2);
        Loaded l = Load(ArchivePath(fileId));
        if (c.code) {
            EXPECT_TRUE(HasLine(
                l.log, "Model: load failed on '" + Printable(fileId) + "' (" + std::to_string(c.code) + ")"))
                << c.name;
            EXPECT_EQ(l.geom->ComponentCount(), 0u) << c.name;
        } else {
            EXPECT_TRUE(l.log.empty()) << c.name << ": " << (l.log.empty() ? "" : l.log[0]);
            EXPECT_EQ(l.geom->m_geoCount, 2u) << c.name;
            // The cloud's emitters were sorted by their order bytes: the last came first.
            ASSERT_EQ(l.geom->m_cloudCount, 1u) << c.name;
            EXPECT_EQ(l.geom->m_emitterIndexInCloud, (std::vector<u8>{1, 0})) << c.name;
            EXPECT_EQ(l.geom->m_emitters[16], 1u) << c.name;
            EXPECT_TRUE(l.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) << c.name;
            // The cloud's layered material of sort order 0 is drawn as 15.
            EXPECT_EQ(l.geom->m_layeredMtls[0].sortOrder, 15u) << c.name;
        }
    }
    DropAll();
}

// Layered materials' codes converted as the file layout says.
TEST_F(MdlLoad, LayeredMaterialsConvertTheirCodes) {
    MpModel m = MpSampleProp();
    // Flags 0x7: culling off, 0x20000, 0x80000 and 0x40000; sort code 0x89 (low 7 bits: 9 -> 11);
    // a layer of operation 4 (-> 7) with arg A bits 0x1 and 0x8 (-> 0x1 and 0x20) on texture 1
    // as a cube; a layer of argument B -1 and arg A file bit 0x40 (-> 0x800): projected but
    // allowed a hash.
    SetLayered(&m,
               {{.flags = 0x7,
                 .sort = 0x89,
                 .hash = 0x1234,
                 .layers = {{.argA = 0x9, .op = 4, .tex = 0x81}, {.argA = 0x40, .argB = -1, .hash = 9}}}});
    m_archive.Put(0x150, Str(MpPackModel(m)));
    Loaded l = Load(ArchivePath(0x150));
    ASSERT_EQ(l.geom->m_layeredMtls.size(), 1u);
    const MdlLayeredMtl& mtl = l.geom->m_layeredMtls[0];
    EXPECT_EQ(mtl.flags, 0x80u | 0x20000u | 0x80000u | 0x40000u);
    EXPECT_EQ(mtl.sortOrder, 11u);
    EXPECT_EQ(mtl.animHash, 0x1234u);
    EXPECT_EQ(mtl.shaderCount, 2u);
    EXPECT_EQ(mtl.stateFlags & 0x1, 0x1u);  // a layer's argument A holds 0x20
    EXPECT_EQ(l.geom->m_stages[MDL_STAGE_OP], (std::vector<u32>{7, 0}));
    EXPECT_EQ(l.geom->m_stages[MDL_STAGE_ARG_A], (std::vector<u32>{0x21, 0x800}));
    EXPECT_EQ(l.geom->m_stages[MDL_STAGE_ARG_B], (std::vector<u32>{0, 0xFFFFFFFF}));
    EXPECT_EQ(l.geom->m_stages[MDL_STAGE_TEXTURE], (std::vector<u32>{0x81, 0}));
    EXPECT_EQ(l.geom->m_stages[MDL_STAGE_SLOT], (std::vector<u32>{6, 6}));
    EXPECT_EQ(l.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM, 0u);
    DropAll();
}

// A lineage skeleton that cannot be loaded fails the skeleton with 4 after logging code 2;
// an archive model's lineage name that is not an archive path is not opened.
TEST_F(MdlLoad, LineageFailureFailsTheSkeleton) {
    struct Case {
        const char* name;
        std::u16string lineage;
    } cases[] = {
        {"missing file", ArchivePath(0x7777)},
        {"disk name in an archive model", u"anim.mdl"},
    };
    u32 fileId = 0x400;
    for (const Case& c : cases) {
        ++fileId;
        const MpBytes packed = MpPackModel(Prop());
        ASSERT_TRUE(MdlBloat(fileId, (u32)packed.size(), packed.data(), nullptr));
        auto chunks = Chunks(m_archive.Get(fileId, 2));
        chunks[MODEL_CHUNK_COMBINED_ANIM_FILES] = NameList({c.lineage});
        // Without a packed stream the file cannot be rebuilt: it fails twice.
        m_archive.Put(fileId, Container(2, chunks), 2);
        Loaded l = Load(ArchivePath(fileId));
        const std::string name = "Model: load failed on '" + Printable(fileId) + "' (";
        EXPECT_TRUE(HasLine(l.log, name + "2)")) << c.name;
        EXPECT_TRUE(HasLine(l.log, "Model: rebloating '" + Printable(fileId) + "'")) << c.name;
        EXPECT_FALSE(l.skel->IsValid()) << c.name;
        EXPECT_EQ(l.skel->m_cylinders[0][1], 72.0f) << c.name;
        EXPECT_EQ(l.skel->m_lineage.size(), 0u) << c.name;
    }
    DropAll();
}

// A good lineage is shared through the table and held by the skeleton.
TEST_F(MdlLoad, LineageSkeletonsAreTakenThroughTheTable) {
    const MpBytes anim = MpPackModel(MpSampleAnimFile(0x900));
    m_archive.Put(0x501, Str(anim));
    const MpBytes packed = MpPackModel(Prop());
    ASSERT_TRUE(MdlBloat(0x502, (u32)packed.size(), packed.data(), nullptr));
    auto chunks = Chunks(m_archive.Get(0x502, 2));
    chunks[MODEL_CHUNK_COMBINED_ANIM_FILES] = NameList({ArchivePath(0x501)});
    m_archive.Put(0x502, Container(2, chunks), 2);
    Loaded l = Load(ArchivePath(0x502));
    ASSERT_TRUE(l.skel->IsValid());
    ASSERT_EQ(l.skel->m_lineage.size(), 1u);
    CModelSkeleton* lineage = l.skel->m_lineage[0];
    EXPECT_EQ(lineage, ModelFileFind(0, ArchivePath(0x501).c_str()));
    EXPECT_EQ(lineage->m_instanceCount, 1);
    EXPECT_EQ(lineage->m_seqCount, 2u);
    // The skeleton's deletion releases its lineage into the unused list.
    Drop(l.geom);
    Drop(l.skel);
    m_loaded.clear();
    ModelFileDelete(l.skel);
    EXPECT_EQ(ModelUnusedCount(), 2u);
    EXPECT_EQ(lineage->m_instanceCount, 0);
}

// A disk model takes relative lineage names from its folder; an absolute one fails the file
// with our code, one that climbs out with ".." is not opened.
TEST_F(MdlLoad, DiskModelLineageNames) {
    TestSupport::TempDir dir;
    const std::string anim = dir.File("anim.mdl");
    {
        const MpBytes packed = MpPackModel(MpSampleAnimFile(0x900));
        ASSERT_TRUE(MdlBloat(0x601, (u32)packed.size(), packed.data(), nullptr));
        FILE* f = std::fopen(anim.c_str(), "wb");
        const std::string bytes = m_archive.Get(0x601, 2);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const MpBytes packed = MpPackModel(Prop());
    ASSERT_TRUE(MdlBloat(0x602, (u32)packed.size(), packed.data(), nullptr));
    struct Case {
        const char* name;
        std::u16string lineage;
        u32 logged;  // 0: valid
    } cases[] = {
        {"relative", u"anim.mdl", 0},
        {"absolute", u"/anim.mdl", 47},
        {"climbing", u"../anim.mdl", 2},  // logged as a lineage failure; the skeleton fails with 4
    };
    u32 n = 0;
    for (const Case& c : cases) {
        auto chunks = Chunks(m_archive.Get(0x602, 2));
        chunks[MODEL_CHUNK_COMBINED_ANIM_FILES] = NameList({c.lineage});
        const std::string path = dir.File("model" + std::to_string(++n) + ".mdl");
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::string bytes = Container(2, chunks);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        Loaded l = Load(std::u16string(path.begin(), path.end()));
        EXPECT_EQ(l.skel->IsValid(), c.logged == 0) << c.name;
        if (c.logged) {
            EXPECT_TRUE(
                HasLine(l.log, "Model: load failed on '" + path + "' (" + std::to_string(c.logged) + ")"))
                << c.name;
        }
        EXPECT_EQ(l.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_DISK, MODEL_GEOMETRY_FLAG_DISK) << c.name;
        // Disk files are never expanded: no rebuild is tried.
        EXPECT_EQ(Count(l.log, "Model: rebloating"), c.logged ? 1u : 0u) << c.name;
    }
    DropAll();
}

// A stale expanded skeleton is rebuilt from the packed stream once, logged once.
TEST_F(MdlLoad, StaleSkeletonIsRebuiltOnce) {
    const MpBytes packed = MpPackModel(Prop());
    m_archive.Put(0x701, Str(packed));
    ASSERT_TRUE(MdlBloat(0x701, (u32)packed.size(), packed.data(), nullptr));
    auto chunks = Chunks(m_archive.Get(0x701, 2));
    chunks[MODEL_CHUNK_SKELETON][0] = 37;
    m_archive.Put(0x701, Container(2, chunks), 2);
    Loaded l = Load(ArchivePath(0x701));
    EXPECT_EQ(Count(l.log, "Model: rebloating '" + Printable(0x701) + "'"), 1u);
    EXPECT_TRUE(l.skel->IsValid());
    EXPECT_EQ(l.geom->m_geoCount, 2u);
    EXPECT_EQ(Chunks(m_archive.Get(0x701, 2))[MODEL_CHUNK_SKELETON][0], 38);
    DropAll();
}

// Small or flat models lose the impostor their skeleton allows.
TEST_F(MdlLoad, SmallOrFlatModelsGetNoImpostor) {
    struct Case {
        const char* name;
        bool oneSmallGeo;
        float height, base;
        bool impostor;
    } cases[] = {
        {"two geos, tall", false, 50.0f, 0.0f, true},
        {"one small geo", true, 50.0f, 0.0f, false},
        {"flat", false, 11.5f, 10.0f, false},
        {"just not flat", false, 12.0f, 10.0f, true},
    };
    u32 fileId = 0x800;
    for (const Case& c : cases) {
        MpModel m = Prop();
        if (c.oneSmallGeo)
            m.geometry.geosets = {MpSampleProp().geometry.geosets[1]};
        m.skeleton.flags |= 0x2;
        std::array<u8, 16> cyl{};
        const float values[3] = {10.0f, c.height, c.base};
        std::memcpy(cyl.data() + 4, values, 12);
        m.skeleton.cylinders = {cyl};
        m_archive.Put(++fileId, Str(MpPackModel(m)));
        Loaded l = Load(ArchivePath(fileId));
        EXPECT_EQ((l.skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor) << c.name;
    }
    DropAll();
}

// Two instances share one geometry and one skeleton: the second reads nothing. Closed, both
// records wait in the unused list for at least a second, across the clock's wrap too.
TEST_F(MdlLoad, InstancesShareRecordsThatWaitForThePurge) {
    static u32 s_now;
    s_now = 0xFFFFFE00;
    ExeTimeSetTestSource([] { return s_now; });
    m_archive.Put(0x901, Str(MpPackModel(Prop())));
    const float at[3] = {1, 2, 3};
    HModel a = ModelCreateDefault(ArchivePath(0x901).c_str(), at);
    // Without the file the second instance can only have its records from the table.
    ASSERT_TRUE(FileDelete(m_archive.Handle(), 0x901));
    HModel b = ModelCreateDefault(ArchivePath(0x901).c_str(), at);
    CModel* ma = ModelFromHandle(a);
    CModel* mb = ModelFromHandle(b);
    EXPECT_EQ(ma->m_geom, mb->m_geom);
    EXPECT_EQ(ma->m_skel, mb->m_skel);
    EXPECT_EQ(mb->m_geom->m_geoCount, 2u);
    EXPECT_EQ(mb->m_geom->m_instanceCount, 2);
    EXPECT_TRUE(ModelIsLoaded(a));
    EXPECT_TRUE(ModelIsLoaded(b));  // built from the shared records
    EXPECT_EQ(ModelInstanceCount(), 2);

    ModelSetKeepUnused(1);
    HandleClose(a);
    HandleClose(b);
    EXPECT_EQ(ModelUnusedCount(), 2u);
    s_now += 999;  // 0xFFFFFFE7: a millisecond early
    ModelCachePurge();
    EXPECT_EQ(ModelUnusedCount(), 2u);
    s_now += 1;  // past the wrap
    ModelCachePurge();
    EXPECT_EQ(ModelUnusedCount(), 0u);
    EXPECT_EQ(ModelFileCount(), 0u);
}

// Without keep-unused the last instance's death empties the unused list; with it, the
// records stay until the flush.
TEST_F(MdlLoad, LastInstanceOrFlushEmptiesTheUnusedList) {
    m_archive.Put(0x902, Str(MpPackModel(Prop())));
    const float at[3] = {0, 0, 0};
    for (u32 keep : {0u, 1u}) {
        ModelSetKeepUnused(keep);
        HModel a = ModelCreateDefault(ArchivePath(0x902).c_str(), at);
        HandleClose(a);
        EXPECT_EQ(ModelUnusedCount(), keep ? 2u : 0u) << keep;
        ModelFlushCache();
        EXPECT_EQ(ModelFileCount(), 0u) << keep;
    }
}

// The skinned figure loads whole: its bones, events, sequences and sound effects.
TEST_F(MdlLoad, FigureLoadsWhole) {
    MpModel m = MpSampleFigure({});
    // It names no textures: its layer says so (file bit 0x10), or the file would fail with 11.
    SetLayered(&m, {{.layers = {{.argA = 0x10}}}});
    m_archive.Put(0xA00, Str(MpPackModel(m)));
    Loaded l = Load(ArchivePath(0xA00));
    for (const std::string& s : l.log)
        ADD_FAILURE() << s;
    EXPECT_EQ(l.geom->m_geoCount, 1u);
    EXPECT_EQ(l.skel->m_seqCount, 3u);
    EXPECT_EQ(l.skel->m_boneCount, 3u);
    EXPECT_EQ(l.skel->m_timeTable.size(), 4u);
    EXPECT_TRUE(l.skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED);
    DropAll();
}

// A model made while its file is not in the archive yet (it comes with a later manifest) stays
// the placeholder, but does not keep the name: once the file is there the next model of the
// name reads it, whether a plain model or a composite's skeleton, while the first still lives.
TEST_F(MdlLoad, AModelMadeBeforeItsFileCameReadsItOnceItIsThere) {
    const float at[3] = {0, 0, 0};
    for (bool composite : {false, true}) {
        SCOPED_TRACE(composite);
        const u32 fileId = composite ? 0x904 : 0x903;
        const std::u16string name = ArchivePath(fileId);
        auto make = [&] {
            return composite ? ModelCreateComposite(name.c_str(), at, 0) : ModelCreateDefault(name.c_str(), at);
        };
        HModel early = make();
        EXPECT_FALSE(ModelIsLoaded(early));
        m_archive.Put(fileId, Str(MpPackModel(composite ? MpSampleFigure({}) : Prop())));
        HModel late = make();
        CModel* m = ModelFromHandle(late);
        EXPECT_NE(ModelFromHandle(early)->m_skel, m->m_skel);
        EXPECT_GT(m->m_skel->m_boneCount, 0u);
        if (!composite) {
            EXPECT_TRUE(ModelIsLoaded(late));
        }
        HandleClose(early);
        HandleClose(late);
    }
}

}  // namespace MdlLoadTests
