// The Direct3D 9 back end: the graphics device's interface 1. The graphics core hands each
// flush of a device's queues to Dx9DdiEntry, which runs the records in order and answers the
// result of the last one. The first thread that enters is the only one that may, until the
// last context is gone.
#pragma once

#include "Base/Rtl/Types.h"

class IDirect3D9;

// (device id, byte count, first record) -> result of the last record (DDI_OK for none).
u32 Dx9DdiEntry(u32 deviceId, u32 bytes, const void* records);

// How Direct3D is made when it is first needed: null restores the system's runtime. A
// procedure that answers null stands for a machine without one (tests). Unloads what is
// loaded; no context may hold it.
using Dx9CreateProc = IDirect3D9* (*)();
void Dx9BindSetCreate(Dx9CreateProc create);
// The loaded Direct3D, or null (tests read its recorded calls).
IDirect3D9* Dx9BindPeek();
// Process state (tests): context slots in use, the bound thread (0: none) and the
// references contexts hold on Direct3D.
u32 Dx9DdiContextSlots();
u32 Dx9DdiBoundThread();
u32 Dx9BindRefCount();

// The input-method layer the device window drives (command 11, window creation and
// destruction, full screen). The program fills it at start-up; a member left null does
// nothing.
struct Dx9ImeProcs {
    void (*disable)(void* window);
    void (*enable)(void* window);
    void (*closeCandidates)(void* window, u32 list);
    void (*selectCandidate)(void* window, u32 list, u32 index);
    void (*selectCandidatePage)(void* window, u32 list, u32 page);
    void (*cancelComposition)(void* window);
    void (*completeComposition)(void* window);
    void (*attachWindow)(void* window);
    void (*detachWindow)(void* window);
    void (*setFullScreen)(bool fullScreen);
};
// Null restores the empty layer.
void Dx9SetImeProcs(const Dx9ImeProcs* procs);
