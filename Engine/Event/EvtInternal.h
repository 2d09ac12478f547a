// The event context record and the steps that the context, input and recording files share.
#pragma once

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtHandlers.h"
#include "Engine/Event/EvtQueue.h"
#include "Engine/Event/EvtRecord.h"

// Position in the context queue: due time, ties by sequence (both by signed difference).
struct EvtDue {
    u32 due;
    u32 sequence;
};
struct EvtDueBefore {
    bool operator()(const EvtDue& a, const EvtDue& b) const {
        if (a.due != b.due)
            return (i32)(a.due - b.due) < 0;
        return (i32)(a.sequence - b.sequence) < 0;
    }
};

struct EvtContext {
    u32 flags = 0;
    u32 kind = 0;  // the creation flags, fixed for the context's life (read by any thread)
    PropContext* property = nullptr;
    CEvtHandlerTable handlers;
    CEvtQueue events;  // live events
    CEvtQueue stream;  // recorded events from the playback source
    CEvtTimers timers;
    TPriority<EvtDue> queueLink;
    EvtEndFrame endFrame = {};
    u32 waitLimit = EVT_WAIT_LIMIT;
    u32 tickTime = 0;
    u32 startTime = 0;
    u32 clock = 0;
    u32 clockAtStart = 0;
    u64 frameMark = 0;
    u32 mapId = 0;
    IEvtPlayer* player = nullptr;
    IEvtSink* sink = nullptr;
    EvtRecorder memRecorder;
    CCritSect signalLock;
    CBitArray signals;
    u32 awaited = 0;
    u32 worker = 0;
    EvtRecorder fileRecorder;
    char16_t recordFile[EVT_MAX_PATH] = {};
};

// Raises one event on a context: tracks it, applies the control ids, records it and
// dispatches it (ids of EVENTS and above are not dispatched).
void EvtRaise(EvtContext* context, u32 id, u32 bytes, const void* payload, u32 hdrFlags, bool source);
