/*
 * Keeps a bare pointer per thread; setting it frees nothing.
 */
#include "Base/Os/Linux/OsTls.h"

namespace {
thread_local PropContext* s_context = nullptr;
}

PropContext* PropContextGet() {
    return s_context;
}

void PropContextSet(PropContext* context) {
    s_context = context;
}
