// The terrain's task queues, one per kind of work. Work runs in the order of the keys tasks were
// queued under, and among tasks of one key kind by kind: builds, predecimates, the decimate,
// lights, textures.
#include <new>

#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// Keeps pending terrain work in one first-in, first-out list per kind, each with its own block
// pool, a count and a cached key of its head. A cursor, m_activeTask with activeKey, marks the
// kind and key now being worked on; TrnTaskActiveKey sets it when there is none, and the removal
// functions move it on once its kind has no more work of that key. Both tables are indexed by
// kind, and each size must match the type Construct builds, since blocks are allocated and freed
// by it.
const u32 s_taskBytes[TASKS] = {sizeof(BuildTask), sizeof(PredecimateTask), sizeof(DecimateTask), sizeof(LightTask),
                                sizeof(TextureTask)};
const char* const s_taskNames[TASKS] = {"BuildTask", "PredecimateTask", "DecimateTask", "LightTask", "TextureTask"};

Task* Construct(u32 taskType, void* block) {
    switch (taskType) {
        case TASK_BUILD: return new (block) BuildTask{};
        case TASK_PREDECIMATE: return new (block) PredecimateTask{};
        case TASK_DECIMATE: return new (block) DecimateTask{};
        case TASK_LIGHT: return new (block) LightTask{};
        case TASK_TEXTURE: return new (block) TextureTask{};
        default: ASSERT_SWITCH(taskType);
    }
}

// Leaves the cursor alone, so callers follow with AdvanceWhenDone or reset it themselves. An empty
// queue's headKey falls to 0, which is why readers test the count first.
void Free(CTaskMgr* mgr, u32 kind, Task* task) {
    TaskQueue& q = mgr->m_queue[kind];
    q.tasks.Unlink(task);
    task->~Task();
    BlockPoolFree(&mgr->pools[kind], task, s_taskBytes[kind]);
    --q.count;
    --mgr->total;
    const Task* head = q.tasks.Head();
    q.headKey = head ? head->key : 0;
}

// Takes the smallest head key; the strict comparison leaves ties to the earlier kind. With heads
// of build 7, light 5 and texture 5, light is chosen under key 5. Only heads are compared, so a
// smaller key queued behind a larger one waits for it.
void Select(CTaskMgr* mgr) {
    u32 bestTask = TASK_NONE;
    for (u32 kind = 0; kind < TASKS; ++kind) {
        const TaskQueue& q = mgr->m_queue[kind];
        if (q.count && (bestTask == TASK_NONE || q.headKey < mgr->m_queue[bestTask].headKey))
            bestTask = kind;
    }
    ASSERTMSG(bestTask != TASK_NONE, "bestTask != TASK_NONE");
    mgr->activeKey = mgr->m_queue[bestTask].headKey;
    mgr->m_activeTask = bestTask;
}

// The next kind with work of the active key, else the next key.
void Advance(CTaskMgr* mgr) {
    ASSERTMSG(mgr->m_activeTask < TASKS, "m_activeTask < TASKS");
    // Looks only at later kinds. Work of the same key queued meanwhile for an earlier kind is
    // found by Select, once this pass runs off the end. That step relies on TASK_NONE being equal
    // to TASKS.
    do {
        ++mgr->m_activeTask;
    } while (mgr->m_activeTask < TASKS && !(mgr->m_queue[mgr->m_activeTask].count &&
                                            mgr->m_queue[mgr->m_activeTask].headKey == mgr->activeKey));
    ASSERTMSG(mgr->m_activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
    if (mgr->m_activeTask == TASK_NONE) {
        if (mgr->total)
            Select(mgr);
        else
            mgr->activeKey = 0;
    }
}

// Removing work of another kind must not move the cursor, so only the active kind is considered.
void AdvanceWhenDone(CTaskMgr* mgr, u32 kind) {
    const TaskQueue& q = mgr->m_queue[kind];
    if (kind == mgr->m_activeTask && (!q.count || q.headKey != mgr->activeKey))
        Advance(mgr);
}

}  // namespace

Task* ITerrain::TrnTaskQueue(CTaskMgr* mgr, u32 kind, u32 key, const TrnCoord* chunk) {
    const u32 taskType = kind;
    // Only the decimate task goes without a chunk; the coordinates are stored through a cast to
    // ChunkTask.
    if (!chunk)
        ASSERTMSG(taskType == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    if (taskType >= TASKS)
        ASSERT_SWITCH(taskType);
    Task* task = Construct(taskType, BlockPoolAlloc(&mgr->pools[kind], s_taskBytes[kind], s_taskNames[kind]));
    task->key = key;
    if (chunk) {
        static_cast<ChunkTask*>(task)->x = chunk->x;
        static_cast<ChunkTask*>(task)->y = chunk->y;
    }
    TaskQueue& q = mgr->m_queue[kind];
    // A task joins at the tail, so the head key changes only if the queue was empty.
    if (!q.count)
        q.headKey = key;
    q.tasks.LinkTail(task);
    ++q.count;
    ++mgr->total;
    return task;
}

u32 ITerrain::TrnTaskActiveKey(CTaskMgr* mgr) {
    if (!mgr->total)
        return 0;
    // The choice is made on demand, because queueing does not touch the cursor. While a kind is
    // active, a newly queued smaller key has to wait until Advance selects again.
    if (mgr->m_activeTask == TASK_NONE)
        Select(mgr);
    return mgr->activeKey;
}

Task* ITerrain::TrnTaskHead(const CTaskMgr& mgr, u32 kind) {
    return mgr.m_queue[kind].tasks.Head();
}

void ITerrain::TrnTaskRemoveHead(CTaskMgr* mgr, u32 kind) {
    Task* task = mgr->m_queue[kind].tasks.Head();
    ASSERTMSG(task, "task");
    Free(mgr, kind, task);
    AdvanceWhenDone(mgr, kind);
}

void ITerrain::TrnTaskRemoveChunk(CTaskMgr* mgr, u32 kind, TrnCoord chunk) {
    ASSERT(kind != TASK_DECIMATE);
    TList<Task>& tasks = mgr->m_queue[kind].tasks;
    for (Task* task = tasks.Head(); task;) {
        // Free destroys the task and its links, so the next one is fetched first.
        Task* next = tasks.Next(task);
        const ChunkTask* t = static_cast<const ChunkTask*>(task);
        if (t->x == chunk.x && t->y == chunk.y)
            Free(mgr, kind, task);
        task = next;
    }
    AdvanceWhenDone(mgr, kind);
}

void ITerrain::TrnTaskMgrDestroy(CTaskMgr* mgr) {
    for (u32 kind = 0; kind < TASKS; ++kind) {
        while (Task* task = mgr->m_queue[kind].tasks.Head())
            Free(mgr, kind, task);
        // The pool goes only after its tasks have been destroyed and their blocks handed back.
        BlockPoolDestroy(&mgr->pools[kind], s_taskNames[kind]);
    }
    mgr->activeKey = 0;
    mgr->m_activeTask = TASK_NONE;
}
