// The clients' state that the HUD's benchmarks run in: an interactive property context with the
// clock set, current while it lives; made before the frames.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"

class BenchUiContext {
public:
    BenchUiContext() {
        PropContextSet(m_prop);
        TimeSetReal(133000000000000000ull, 1000);
    }
    ~BenchUiContext() {
        TextBufferRecycle();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    BenchUiContext(const BenchUiContext&) = delete;
    BenchUiContext& operator=(const BenchUiContext&) = delete;

private:
    PropContext* m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
};
