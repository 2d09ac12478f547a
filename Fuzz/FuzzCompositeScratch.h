#pragma once
// The content builder's composite content in a scratch archive of the fuzzers, the composite
// data loaded, in an interactive property context of their own.
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzModelArchive.h"
#include "Kx/Composite/Composite.h"
#include "Tools/ContentBuilder/CbComposite.h"

struct FuzzCompositeScratch : FuzzModelArchive {
    PropContext* context = nullptr;

    explicit FuzzCompositeScratch(const char* pattern) : FuzzModelArchive(pattern) {
        if (!archive)
            return;
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        for (const auto& [id, bytes] : CbCompositeContent().files)
            Put(id, (const u8*)bytes.data(), bytes.size(), false);
        CompositeLoadData();
    }
    // The context goes before the process ends: its event state keeps an idle procedure, which
    // the platform's shutdown finds registered otherwise.
    ~FuzzCompositeScratch() {
        if (!context)
            return;
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    FuzzCompositeScratch(const FuzzCompositeScratch&) = delete;
    FuzzCompositeScratch& operator=(const FuzzCompositeScratch&) = delete;
};
