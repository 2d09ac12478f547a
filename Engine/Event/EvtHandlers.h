// Handler tables (one list per event id, walked so that handlers may register and unregister
// during a dispatch) and one-shot timers fired against the context clock.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"

struct EvtHandlerNode {
    u32 marker;  // 0 a handler, 1 the position mark of a running dispatch
    EvtHandler handler;
    i32 priority;
    TLink link;
};

class CEvtHandlerTable {
public:
    CEvtHandlerTable();
    ~CEvtHandlerTable();
    CEvtHandlerTable(const CEvtHandlerTable&) = delete;
    CEvtHandlerTable& operator=(const CEvtHandlerTable&) = delete;

    // Handlers run in descending priority, equal priorities in registration order.
    void Add(u32 id, EvtHandler handler, i32 priority);
    // Removes the first registration of the handler.
    void Remove(u32 id, EvtHandler handler);
    void Dispatch(u32 flags, u32 id, u32 bytes, const void* payload, void* extra);
    void Destroy();

private:
    TList<EvtHandlerNode> m_handler[EVENTS];
};

struct EvtTimer {
    EvtHandler handler;
    u32 param;
    u32 start;  // context clock when set
    TPriority<u32> link;  // due, context clock
};

class CEvtTimers {
public:
    CEvtTimers() = default;
    ~CEvtTimers() { Clear(); }
    CEvtTimers(const CEvtTimers&) = delete;
    CEvtTimers& operator=(const CEvtTimers&) = delete;

    void Add(u32 now, f32 seconds, EvtHandler handler, u32 param);
    // Runs every timer due at `now`, including those its handlers add due by then.
    void Fire(u32 now);
    void Remove(EvtHandler handler, u32 param);
    bool Earliest(u32* due) const;
    void Clear();

private:
    TPriQ<EvtTimer> m_queue{LINK_OFFSET(EvtTimer, link)};
};
