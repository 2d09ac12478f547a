// Preload over a test archive whose reads are held back at will: records that complete when
// their stream is ready, the trim that keeps the pending records and the most recently used
// completed ones, and the answers that need no record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"

namespace MdlPreloadTests {

using namespace MdlLoadTest;
using TestSupport::TestArchive;

namespace {

// Reads wait while the gate is closed.
std::atomic<bool> s_gateOpen{true};

void Gate(void*, const ExeIoHookCall& call, ExeIoHookFault*) {
    if (call.op != EXE_HOOK_READ)
        return;
    while (!s_gateOpen.load())
        usleep(200);
}

class MdlPreload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        ExeFileSetTestHook(Gate, nullptr);
    }
    void TearDown() override {
        s_gateOpen = true;
        m_archive.WaitIdle();
        ExeFileSetTestHook(nullptr, nullptr);
        ModelFlushCache();
        EXPECT_EQ(ModelPreloadCount(), 0u);
        EXPECT_EQ(ModelInstanceCount(), 0);
        EXPECT_EQ(ModelFileCount(), 0u);
    }
    // Steps until no record waits (reads are issued when polled), for at most 5 s.
    static void Settle() {
        for (u32 i = 0; i < 5000; ++i) {
            ModelPreloadStep();
            if (!ModelPreloadPendingCount())
                return;
            usleep(1000);
        }
    }
    TestArchive m_archive;
};

}  // namespace

TEST_F(MdlPreload, TrimKeepsPendingAndMostRecentlyUsed) {
    const MpBytes packed = MpPackModel(Prop());
    ASSERT_TRUE(MdlBloat(0xB00, (u32)packed.size(), packed.data(), nullptr));
    const std::string expanded = m_archive.Get(0xB00, 2);
    for (u32 i = 1; i <= 40; ++i)
        m_archive.Put(0xB00 + i, expanded, 2);
    m_archive.WaitIdle();

    // 30 records that complete, then one used again.
    for (u32 i = 1; i <= 30; ++i) {
        ModelPreload(ArchivePath(0xB00 + i).c_str());
        Settle();
        EXPECT_EQ(ModelPreload(ArchivePath(0xB00 + i).c_str()), 1u) << i;
    }
    ModelPreload(ArchivePath(0xB01).c_str());
    // 10 whose data does not come.
    s_gateOpen = false;
    for (u32 i = 31; i <= 40; ++i)
        EXPECT_EQ(ModelPreload(ArchivePath(0xB00 + i).c_str()), 0u) << i;
    EXPECT_EQ(ModelPreloadCount(), 40u);
    EXPECT_EQ(ModelPreloadPendingCount(), 10u);

    ModelPreloadStep();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_EQ(ModelPreloadPendingCount(), 10u);
    // Kept: the 10 pending and the 22 most recently used completed: 0xB0A..0xB1E and 0xB01.
    for (u32 i = 1; i <= 40; ++i) {
        bool pending = false;
        const bool kept = i == 1 || i >= 10;
        EXPECT_EQ(ModelPreloadHas(0xB00 + i, &pending), kept) << i;
        EXPECT_EQ(pending, kept && i > 30) << i;
    }

    // The data comes: the pending records complete and hold their files in the table.
    s_gateOpen = true;
    Settle();
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
    EXPECT_EQ(ModelPreload(ArchivePath(0xB28).c_str()), 1u);
    auto* geom = static_cast<CModelGeometry*>(ModelFileFind(1, ArchivePath(0xB28).c_str()));
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->m_geoCount, 2u);
    EXPECT_EQ(geom->m_instanceCount, 1);
}

TEST_F(MdlPreload, AnswersWithoutARecord) {
    // A disk path, a file without an expanded stream: ready at once, nothing kept.
    EXPECT_EQ(ModelPreload(u"/no/such/model.mdl"), 1u);
    m_archive.Put(0xB50, "packed only");
    EXPECT_EQ(ModelPreload(ArchivePath(0xB50).c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), 0u);
}

}  // namespace MdlPreloadTests
