// The task queues: which work comes next. Tasks of one key run kind by kind (build,
// predecimate, decimate, light, texture); a smaller key runs first whatever its kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"

namespace TrnTaskTests {

using namespace ITerrain;

namespace {

// Queues "k<kind>:<key>:<x>" items, then works the queues by removing the active head and
// names the order the tasks came in.
struct Script {
    const char* what;
    std::vector<std::vector<u32>> queued;  // {kind, key, x}
    std::vector<std::string> order;
};

std::string Name(u32 kind, u32 key, u32 x) {
    return std::to_string(kind) + ":" + std::to_string(key) + ":" + std::to_string(x);
}

std::vector<std::string> WorkAll(CTaskMgr* mgr) {
    std::vector<std::string> order;
    while (mgr->total) {
        const u32 key = TrnTaskActiveKey(mgr);
        const u32 kind = mgr->m_activeTask;
        EXPECT_LT(kind, TASKS);
        const Task* head = TrnTaskHead(*mgr, kind);
        EXPECT_EQ(head->key, key);
        order.push_back(Name(kind, key, kind == TASK_DECIMATE ? 0 : static_cast<const ChunkTask*>(head)->x));
        TrnTaskRemoveHead(mgr, kind);
    }
    EXPECT_EQ(TrnTaskActiveKey(mgr), 0u);
    return order;
}

TEST(TrnTasks, OrderOfWork) {
    const Script scripts[] = {
        {"one key, queued backwards: kind by kind",
         {{4, 7, 1}, {3, 7, 1}, {2, 7, 0}, {1, 7, 1}, {0, 7, 1}, {0, 7, 2}},
         {"0:7:1", "0:7:2", "1:7:1", "2:7:0", "3:7:1", "4:7:1"}},
        {"a smaller key first, whatever its kind",
         {{0, 9, 1}, {4, 8, 2}, {1, 9, 3}, {3, 8, 4}},
         {"3:8:4", "4:8:2", "0:9:1", "1:9:3"}},
        {"within a queue, the order of queueing",
         {{0, 1, 5}, {0, 1, 3}, {0, 2, 4}, {4, 1, 9}},
         {"0:1:5", "0:1:3", "4:1:9", "0:2:4"}},
        {"keys compare unsigned",
         {{0, 0xFFFFFFF0, 1}, {4, 2, 2}},
         {"4:2:2", "0:4294967280:1"}},
    };
    for (const Script& s : scripts) {
        CTaskMgr mgr;
        for (const auto& q : s.queued) {
            const TrnCoord c{q[2], 0};
            TrnTaskQueue(&mgr, q[0], q[1], q[0] == TASK_DECIMATE ? nullptr : &c);
        }
        EXPECT_EQ(WorkAll(&mgr), s.order) << s.what;
        TrnTaskMgrDestroy(&mgr);
    }
}

TEST(TrnTasks, RemovingAChunksTasksMovesOn) {
    CTaskMgr mgr;
    const TrnCoord a{1, 1}, b{2, 1};
    TrnTaskQueue(&mgr, TASK_BUILD, 3, &a);
    TrnTaskQueue(&mgr, TASK_BUILD, 3, &b);
    TrnTaskQueue(&mgr, TASK_BUILD, 4, &a);
    TrnTaskQueue(&mgr, TASK_TEXTURE, 3, &b);
    TrnTaskQueue(&mgr, TASK_TEXTURE, 3, &a);
    EXPECT_EQ(TrnTaskActiveKey(&mgr), 3u);
    EXPECT_EQ(mgr.m_activeTask, (u32)TASK_BUILD);
    // Chunk a's builds go, the active one among them; b's build of key 3 is next.
    TrnTaskRemoveChunk(&mgr, TASK_BUILD, a);
    EXPECT_EQ(mgr.total, 3u);
    EXPECT_EQ(static_cast<ChunkTask*>(TrnTaskHead(mgr, TASK_BUILD))->x, 2u);
    EXPECT_EQ(mgr.m_activeTask, (u32)TASK_BUILD);
    // Without builds of key 3 the work moves on to the textures of key 3.
    TrnTaskRemoveChunk(&mgr, TASK_BUILD, b);
    EXPECT_EQ(mgr.m_activeTask, (u32)TASK_TEXTURE);
    EXPECT_EQ(mgr.activeKey, 3u);
    EXPECT_EQ(mgr.m_queue[TASK_TEXTURE].count, 2u);
    TrnTaskRemoveChunk(&mgr, TASK_TEXTURE, b);
    EXPECT_EQ(static_cast<ChunkTask*>(TrnTaskHead(mgr, TASK_TEXTURE))->x, 1u);
    TrnTaskRemoveChunk(&mgr, TASK_TEXTURE, a);
    EXPECT_EQ(mgr.total, 0u);
    EXPECT_EQ(mgr.m_activeTask, (u32)TASK_NONE);
    EXPECT_EQ(TrnTaskActiveKey(&mgr), 0u);
    TrnTaskMgrDestroy(&mgr);
}

TEST(TrnTasksDeathTest, AChunkTaskNeedsItsChunk) {
    CTaskMgr mgr;
    EXPECT_DEATH(TrnTaskQueue(&mgr, TASK_BUILD, 1, nullptr), "taskType == TASK_DECIMATE");
    const TrnCoord c{0, 0};
    EXPECT_DEATH(TrnTaskQueue(&mgr, TASKS, 1, &c), "taskType");
    TrnTaskMgrDestroy(&mgr);
}

}  // namespace

}  // namespace TrnTaskTests
