/*
 * Turns the fractions of nested tasks into one overall progress value for a callback.
 */
#include "Engine/Map/MapProgress.h"

#include "Base/Rtl/Assert.h"

MsProgress::MsProgress(MsProgressProc callback, void* userData) : m_callback(callback), m_userData(userData) {
    m_tasks.Add({0.0f, 1.0f});
}

void MsProgress::BeginTask(float cost) {
    ASSERTMSG(cost <= 1.0f, "cost <= 1.0f");
    ASSERTMSG(m_tasks.Count(), "m_tasks.Count()");
    const Task top = Top();
    // With the base at 0.25 under a root of 0 to 1, a cost of 0.5 spans 0.25 to 0.75.
    m_tasks.Add({m_base, m_base + cost * (top.end - top.start)});
}

void MsProgress::EndTask() {
    ASSERTMSG(m_tasks.Count() > 1, "m_tasks.Count() > 1");
    // The base jumps to the span's end even if Advance stopped short, so the next sibling starts
    // there.
    m_current = m_base = Top().end;
    m_tasks.Pop();
    Report();
}

void MsProgress::Restart() {
    if (m_tasks.Count())
        m_current = m_base = Top().start;
    Report();
}

void MsProgress::Advance(float fraction) {
    const Task& top = Top();
    m_current = top.start + (top.end - top.start) * fraction;
    Report();
}

void MsProgress::Report() {
    if (!m_callback)
        return;
    m_last = m_current;
    m_callback(m_userData, m_last);
}
