// The game interface fuzzers' surroundings for one input: the preferences read once per
// process (the windows read their flags), an interactive property context made current, and
// the real-time clock at a fixed moment, so that timers and shown times do not depend on when
// the input runs. Going out of scope, the text buffers the input left are recycled and the
// context is made current no more and destroyed. Declare it first in LLVMFuzzerTestOneInput:
// every window goes before it.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"

class FuzzGameUiScope {
public:
    FuzzGameUiScope() {
        static const bool s_prefs = (PrefLoad(), true);
        (void)s_prefs;
        PropContextSet(m_prop);
        TimeSetReal(133000000000000000ull, 1000);
    }
    ~FuzzGameUiScope() {
        TextBufferRecycle();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    FuzzGameUiScope(const FuzzGameUiScope&) = delete;
    FuzzGameUiScope& operator=(const FuzzGameUiScope&) = delete;

private:
    PropContext* m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
};
