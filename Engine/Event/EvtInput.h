// Window and gamepad input turned into events, the input snapshot that other modules query,
// and the cursor lock for mouse-look. Event thread only.
#pragma once

#include "Base/Os/Linux/OsInput.h"
#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"

class CEvtQueue;

// Input-method record types (made by the input-method layer).
enum : int {
    EVT_IME_RECORD_CANDIDATES_CHANGE = 4,
    EVT_IME_RECORD_CANDIDATES_OPEN = 5,
    EVT_IME_RECORD_CANDIDATES_CLOSE = 6,
    EVT_IME_RECORD_STATUS = 8,  // x source, y status, code language
    EVT_IME_RECORD_READING = 9,
    EVT_IME_RECORD_READING_END = 10,
    EVT_IME_RECORD_SELECTION = 11,  // x caret, y start, code end
    EVT_IME_RECORD_COMPOSITION = 12,
};

// Pumps the window messages, translates the queued records and polls the pads; queues
// EVENT_QUIT when the quit message was seen.
void EvtOsPump(CEvtQueue* queue);
void EvtOsTranslate(const OsInputEvent& record, CEvtQueue* queue);
void EvtOsPollGamepads(CEvtQueue* queue);
// Follows every raised event (live or replayed) into the tracked snapshot.
void EvtOsTrack(u32 id, const void* payload);
// Forgets all input state (a new interactive context starts from nothing).
void EvtOsReset();

bool EvtIsKeyDown(u32 key);
bool EvtIsKeyToggled(u32 key);
bool EvtIsMouseButtonDown(u32 button);
void EvtGetWindowSize(u32 size[2]);
void EvtGetMousePos(f32* x, f32* y);
u32 EvtGetModifiers();
u32 EvtGetImeStatus();
u32 EvtGetImeLanguage();
void EvtSetImeStatus(const EvtImeStatus& status);
void EvtLockCursor(u32 button);
