// Property contexts: the per-module state objects that one thread works with. Each module
// owns one numbered slot and registers, at static initialisation, procedures that create
// and destroy its state; creating a context creates the states in slot order, destroying
// it destroys them in reverse. A thread without a context of its own uses the default one.
//
// Also the product's identity.
#pragma once

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Types.h"

constexpr u32 PROP_SLOTS = 24;

enum : u32 {
    PROP_SLOT_RANDOM = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_GAMECLI = 4,
    PROP_SLOT_MAP = 5,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILECLI = 8,
    PROP_SLOT_MSG = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHAR = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
};

// Flags of PropContextCreate.
enum : u32 {
    PROP_CONTEXT_INTERACTIVE = 1,
    PROP_CONTEXT_EMPTY = 2,  // leave every slot empty
};

struct PropContext {
    void* slots[PROP_SLOTS];
    u32 nonInteractive;  // 1 when created without PROP_CONTEXT_INTERACTIVE
};

using PropCreateProc = void* (*)();
using PropDestroyProc = void (*)(void* state);

// Static initialisation only. Each gives the slot.
u32 PropRegisterCreate(u32 slot, PropCreateProc proc);
u32 PropRegisterDestroy(u32 slot, PropDestroyProc proc);

PropContext* PropContextCreate(u32 flags);
void PropContextDestroy(PropContext* context);

// Slot of the calling thread's context (or the default one); null on a thread marked
// PROP_CONTEXT_NONE.
void* PropGet(u32 slot);
u32 PropSet(u32 slot, void* state);
bool PropIsInteractive();
PropContext* GetContextSafe();

// The calling thread has no context of its own.
inline bool PropIsDefault() {
    return PropContextGet() == nullptr;
}

// The slot of the calling thread's context, read inline; the thread must have a context
// (its own or the default one).
inline void* PropSlot(u32 slot) {
    return GetContextSafe()->slots[slot];
}

const char16_t* ProductGetCode();       // "kx1"
const char16_t* ProductGetShortName();  // "Kx"
const char16_t* ProductGetName();       // "Thornvale"
u32 ProgramGetId();                     // 1
u32 ProgramGetBuild();                  // 37514, the build servers and recordings check
