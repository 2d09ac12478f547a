// The thread's property-context pointer: one thread-local pointer, null in every new thread.
// Null means the default context; PROP_CONTEXT_NONE marks a thread that may use no context.
#pragma once

struct PropContext;

#define PROP_CONTEXT_NONE ((PropContext*)~(unsigned long)0)

PropContext* PropContextGet();
void PropContextSet(PropContext* context);
