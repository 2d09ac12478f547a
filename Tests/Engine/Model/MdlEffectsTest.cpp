// The effect tables: table 0 from an archive file and table 1 from a disk file, with their
// textures and colours; files that fail leave the table empty with the failure line; paths of
// the file join the art root and never leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Path.h"
#include "Base/Services/Deploy.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlEffects.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WideText.h"
#include "Tools/ModelPack/AmetPack.h"

namespace MdlEffectsTests {

using MdlTest::LogCapture;
using TestSupport::TestArchive;

namespace {

constexpr u32 EFFECTS_FILE = 206255;

std::string Str(const std::vector<u8>& b) {
    return std::string(b.begin(), b.end());
}

using TestSupport::Wide;
using TestSupport::Narrow;

// Effects 3 and 4 over one texture and two colours.
ApFile Effects(u32 flags) {
    ApFile f;
    f.flags = flags;
    f.effects = {{3, 0x1, {{6, 0, 1, 0x1, 0}}}, {4, 0x2, {{4, 1, 0, 0x1, -1}}}};
    f.materialEffects.assign(2, {});
    f.colors = {0xFFFFFFFF, 0x80FF8020};
    if (flags & 1)
        f.textureNumbers = {0x30000};
    else
        f.texturePaths = {u"fx\\noise.tex", u"..\\outside.tex", u"\\rooted.tex", u"c:\\drive.tex",
                          u"fx\\..\\up.tex"};
    return f;
}

class MdlEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        unsetenv("ArtRoot");
    }
    void TearDown() override {
        ModelEffectsLoad(0, nullptr);
        unsetenv("ArtRoot");
    }
    std::u16string WriteDisk(const std::string& name, const std::string& bytes) {
        const std::string path = m_archive.Dir().File(name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return Wide(path);
    }

    GrFake::ScopedDevice m_device;
    TestArchive m_archive;
};

TEST_F(MdlEffects, ArchiveTableHoldsItsTexturesAndColours) {
    m_archive.Put(EFFECTS_FILE, Str(ApWrite(Effects(1))));
    ModelEffectsLoad(EFFECTS_FILE, nullptr);
    const ModelEffectTable& t = ModelEffectTableGet(MODEL_EFFECT_TABLE_ARCHIVE);
    ASSERT_TRUE(t.file.IsLoaded());
    EXPECT_NE(t.file.FindEffect(3), ~0u);
    EXPECT_NE(t.file.FindEffect(4), ~0u);
    ASSERT_EQ(t.textures.size(), 1u);
    EXPECT_NE(t.textures[0], nullptr);
    EXPECT_EQ(t.textureNames[0], TestArchive::Path(0x30000));  // by file number, not the art root
    ASSERT_EQ(t.colors.size(), 2u);
    EXPECT_NE(t.colors[0], nullptr);
    EXPECT_NE(t.colors[1], nullptr);
    EXPECT_FALSE(ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK).file.IsLoaded());

    // A new load empties both tables first; the quit's flush empties them too.
    const std::u16string disk = WriteDisk("fx.amet", Str(ApWrite(Effects(0))));
    ModelEffectsLoad(0, disk.c_str());
    EXPECT_FALSE(ModelEffectTableGet(MODEL_EFFECT_TABLE_ARCHIVE).file.IsLoaded());
    EXPECT_TRUE(ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK).file.IsLoaded());
    ModelFlushCache();
    EXPECT_FALSE(ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK).file.IsLoaded());
    EXPECT_TRUE(ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK).textures.empty());
}

// Paths of a disk table start from the art root: $ArtRoot, else the deployment's row. Names
// that climb out or are absolute open nothing.
TEST_F(MdlEffects, DiskTablePathsStayUnderTheArtRoot) {
    const std::u16string disk = WriteDisk("fx.amet", Str(ApWrite(Effects(0))));
    LogCapture log;
    ModelEffectsLoad(0, disk.c_str());
    const ModelEffectTable& t = ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK);
    ASSERT_TRUE(t.file.IsLoaded());
    EXPECT_EQ(Narrow(ModelEffectsArtRoot()), DeployGetText(DEPLOY_ART_ROOT_NAME));
    EXPECT_EQ(Narrow(ModelEffectsArtRoot()), "art\\");
    ASSERT_EQ(t.textures.size(), 5u);
    EXPECT_EQ(t.textureNames[0], u"art\\fx\\noise.tex");
    EXPECT_NE(t.textures[0], nullptr);
    for (u32 i = 1; i < 5; ++i) {
        EXPECT_EQ(t.textures[i], nullptr) << i;
        EXPECT_TRUE(t.textureNames[i].empty()) << i;
    }
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Model effects: texture path '..\\outside.tex' refused"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Model effects: texture path 'fx\\..\\up.tex' refused"), 1);

    setenv("ArtRoot", "/data/art", 1);
    ModelEffectsLoad(0, disk.c_str());
    EXPECT_EQ(Narrow(ModelEffectsArtRoot()), "/data/art");
    EXPECT_EQ(t.textureNames[0], u"\\data\\art\\fx\\noise.tex");  // composed paths use backslashes
}

TEST_F(MdlEffects, ArtPathsJoinOrRefuse) {
    setenv("ArtRoot", "root\\", 1);
    const std::u16string disk = WriteDisk("fx.amet", Str(ApWrite(Effects(0))));
    ModelEffectsLoad(0, disk.c_str());
    struct Case {
        const char16_t* name;
        const char16_t* joined;  // null: refused
    } cases[] = {
        {u"a.tex", u"root\\a.tex"},
        {u"fx\\b.tex", u"root\\fx\\b.tex"},
        {u"fx/c.tex", u"root\\fx\\c.tex"},
        {u"..a\\d.tex", u"root\\..a\\d.tex"},  // a name beginning with dots is no parent
        {u"..", nullptr},
        {u"fx\\..", nullptr},
        {u"fx/../e.tex", nullptr},
        {u"\\e.tex", nullptr},
        {u"/e.tex", nullptr},
        {u"d:e.tex", nullptr},
    };
    for (const Case& c : cases) {
        char16_t out[PATH_MAX_CHARS] = {};
        const bool ok = ModelEffectsArtPath(c.name, out, PATH_MAX_CHARS);
        EXPECT_EQ(ok, c.joined != nullptr) << Narrow(c.name);
        if (ok && c.joined) {
            EXPECT_EQ(std::u16string(out), c.joined) << Narrow(c.name);
        }
    }
    // Too long for the buffer: refused rather than cut.
    const std::u16string longName(PATH_MAX_CHARS, u'x');
    char16_t out[PATH_MAX_CHARS];
    EXPECT_FALSE(ModelEffectsArtPath(longName.c_str(), out, PATH_MAX_CHARS));
}

// A file that does not load leaves its table empty with the failure line; only the header's
// magic, version and limit and the whole-file check decide.
TEST_F(MdlEffects, FilesThatFailLeaveTheTableEmpty) {
    std::vector<u8> good = ApWrite(Effects(1));
    auto with = [&](size_t at, u32 v) {
        std::vector<u8> b = good;
        memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        bool present;
    } cases[] = {
        {"missing", {}, false},
        {"version 2", with(4, 2), true},
        {"magic", with(0, 0x54454D42), true},
        {"limit at the size", with(8, (u32)good.size()), true},
        {"12 bytes", std::vector<u8>(good.begin(), good.begin() + 12), true},
        {"offset out of the file", with(20, 0x7FFFFFF0), true},
    };
    const std::string line = "ModelEffectsInitialize() failed on file '" + Narrow(FilePrintName(
                                                                                 TestArchive::Path(EFFECTS_FILE).c_str())
                                                                                 .Text()) +
                             "'";
    for (const Case& c : cases) {
        m_archive.Put(EFFECTS_FILE, Str(good));
        ModelEffectsLoad(EFFECTS_FILE, nullptr);
        ASSERT_TRUE(ModelEffectTableGet(0).file.IsLoaded());
        if (c.present)
            m_archive.Put(EFFECTS_FILE, Str(c.bytes));
        else
            FileDelete(m_archive.Handle(), EFFECTS_FILE);
        LogCapture log;
        ModelEffectsLoad(EFFECTS_FILE, nullptr);
        const ModelEffectTable& t = ModelEffectTableGet(0);
        EXPECT_FALSE(t.file.IsLoaded()) << c.what;
        EXPECT_TRUE(t.textures.empty() && t.colors.empty()) << c.what;
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << c.what;
    }
}

}  // namespace

}  // namespace MdlEffectsTests
