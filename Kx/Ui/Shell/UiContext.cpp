// The interface context: which account the interface serves, and since when.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Time.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

UiContext* s_context = nullptr;

}  // namespace

// The parts created here keep their own state and end in UiContextDestroy; a second create without
// it trips the assertion.
void UiContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new UiContext{};
    s_context->keyStampMinutes = s_context->noticeStampMinutes = TimeGetMinutes();
    UiDistrictCountsCreate();
    UiModules().gmContextCreate();
}

// Does nothing when no context exists, so it may also follow a start that never came this far.
void UiContextDestroy() {
    if (!s_context)
        return;
    UiDistrictCountsDestroy();
    UiModules().gmContextDestroy();
    delete s_context;
    s_context = nullptr;
}

UiContext* UiContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

bool UiContextExists() {
    return s_context != nullptr;
}

// Needs a context. The same key returns early and keeps the district counts and both stamps;
// another key drops the counts and starts both stamps again.
void UiContextSetAccount(const u32 key[4]) {
    UiContext* context = UiContextGet();
    if (!std::memcmp(context->accountKey, key, sizeof context->accountKey))
        return;
    UiDistrictCountsReset();
    UiModules().gmContextReset();
    std::memcpy(context->accountKey, key, sizeof context->accountKey);
    context->keyStampMinutes = context->noticeStampMinutes = TimeGetMinutes();
}
