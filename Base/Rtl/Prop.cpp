/*
 * Finds per-slot state through the calling thread's current context, falling back to one shared
 * static context. Registration fills two procedure tables indexed by slot, which context creation
 * and destruction then walk. Both make their context current while the procedures run and restore
 * the previous one afterwards, so PropGet inside a procedure reaches the right states. A create
 * procedure must be registered before PropContextCreate, as existing contexts are not revisited.
 * None is run for the default context, whose slots start null.
 */
#include "Base/Rtl/Prop.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Constant-initialised, so usable by every static initialiser.
PropCreateProc s_create[PROP_SLOTS];
PropDestroyProc s_destroy[PROP_SLOTS];
PropContext s_defaultContext;

// At exit, the default context's states are destroyed in reverse slot order.
struct DefaultTeardown {
    ~DefaultTeardown() {
        PropContext* context = PropContextGet();
        ASSERTMSG(!context || context == &s_defaultContext, "context == &s_defaultContext");
        for (u32 slot = PROP_SLOTS; slot-- > 0;) {
            if (s_destroy[slot] && s_defaultContext.slots[slot]) {
                s_destroy[slot](s_defaultContext.slots[slot]);
                // Clearing the entry keeps the procedure from running again on the destroyed
                // state.
                s_destroy[slot] = nullptr;
            }
        }
    }
};
DefaultTeardown s_teardown;

}  // namespace

u32 PropRegisterCreate(u32 slot, PropCreateProc proc) {
    ASSERTMSG(slot < PROP_SLOTS, "slot < PROP_SLOTS");
    // A later registration for the same slot replaces the earlier one.
    s_create[slot] = proc;
    return slot;
}

u32 PropRegisterDestroy(u32 slot, PropDestroyProc proc) {
    ASSERTMSG(slot < PROP_SLOTS, "slot < PROP_SLOTS");
    s_destroy[slot] = proc;
    return slot;
}

PropContext* GetContextSafe() {
    PropContext* context = PropContextGet();
    return context ? context : &s_defaultContext;
}

PropContext* PropContextCreate(u32 flags) {
    PropContext* context = (PropContext*)MEMALLOC(sizeof(PropContext), MEM_FLAG_ZERO);
    context->nonInteractive = (flags & PROP_CONTEXT_INTERACTIVE) ? 0 : 1;
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    if (!(flags & PROP_CONTEXT_EMPTY)) {
        // A create procedure may read the lower slots of the new context.
        for (u32 slot = 0; slot < PROP_SLOTS; ++slot) {
            // The slot is stored after the procedure returns, so while it runs its own slot and
            // the higher ones still read as null from the zero-filled block.
            if (s_create[slot])
                context->slots[slot] = s_create[slot]();
        }
    }
    PropContextSet(previous);
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERTMSG(context, "context");
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    for (u32 slot = PROP_SLOTS; slot-- > 0;) {
        if (s_destroy[slot] && context->slots[slot])
            s_destroy[slot](context->slots[slot]);
    }
    // A context that was current when destroyed is not restored, since the thread would be left
    // pointing at freed memory; it falls back to the default one.
    PropContextSet(previous == context ? nullptr : previous);
    ASSERTMSG(context != GetContextSafe(), "context != GetContextSafe()");
    MemFree(context);
}

void* PropGet(u32 slot) {
    ASSERTMSG(slot < PROP_SLOTS, "slot < PROP_SLOTS");
    PropContext* context = PropContextGet();
    // The marker is tested before any slot is read, because it does not stand for a context.
    if (context == PROP_CONTEXT_NONE)
        return nullptr;
    return (context ? context : &s_defaultContext)->slots[slot];
}

u32 PropSet(u32 slot, void* state) {
    ASSERTMSG(slot < PROP_SLOTS, "slot < PROP_SLOTS");
    PropContext* context = PropContextGet();
    ASSERTMSG(context != PROP_CONTEXT_NONE, "context != PROP_CONTEXT_NONE");
    (context ? context : &s_defaultContext)->slots[slot] = state;
    return slot;
}

bool PropIsInteractive() {
    PropContext* context = PropContextGet();
    if (context == PROP_CONTEXT_NONE)
        return false;
    // The default context's flag starts at zero, so a thread without its own context counts as
    // interactive unless that flag is set.
    return !(context ? context : &s_defaultContext)->nonInteractive;
}

const char16_t* ProductGetCode() {
    return u"kx1";
}

const char16_t* ProductGetShortName() {
    return u"Kx";
}

const char16_t* ProductGetName() {
    return u"Thornvale";
}

u32 ProgramGetId() {
    return 1;
}

u32 ProgramGetBuild() {
    return 37514;
}
