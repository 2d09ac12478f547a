// The progress tracker threaded through every map load, bloat and element import: a stack of
// task spans, each child lying within its parent's span, siblings end to end.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

using MsProgressProc = void (*)(void* userData, float progress);

class MsProgress {
public:
    struct Task {
        float start, end;
    };

    MsProgress(MsProgressProc callback = nullptr, void* userData = nullptr);

    // Pushes a task of cost (at most 1) times the current task's span, starting at the base.
    void BeginTask(float cost);
    // Ends the top task (the root cannot end: asserted "m_tasks.Count() > 1"); reports the
    // progress to the callback.
    void EndTask();
    // Back to the start of the current task, reported.
    void Restart();
    // Moves the progress to the fraction (0..1) of the current task's span, reported.
    void Advance(float fraction);
    void FreeTasks() { m_tasks.Clear(); }

    float Current() const { return m_current; }
    const Task& Top() const { return m_tasks[m_tasks.Count() - 1]; }
    u32 Depth() const { return m_tasks.Count(); }

private:
    void Report();

    MsProgressProc m_callback;
    void* m_userData;
    float m_current = 0, m_base = 0, m_last = 0;
    TArray<Task> m_tasks{32};
};
