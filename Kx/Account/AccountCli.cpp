// The account client's context in the property context, and its UI broadcasts.
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Account/AccountInt.h"

namespace AccountClient {

namespace {

void* CreateContext() {
    return new Context;
}

void DestroyContext(void* state) {
    delete (Context*)state;
}

// Both initialisers matter for their side effect: they register the pair that makes and frees the
// Context which Ctx() returns.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_ACCOUNT, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_ACCOUNT, DestroyContext);

}  // namespace

Context* Ctx() {
    return (Context*)PropGet(PROP_SLOT_ACCOUNT);
}

void Broadcast(u32 msg, uintptr_t word) {
    BroadcastWords(msg, {word});
}

void BroadcastWords(u32 msg, std::initializer_list<uintptr_t> words) {
    // The receivers get a pointer to this array on the stack, so the words are gone once this call
    // returns, and a list may hold at most eight.
    uintptr_t payload[8] = {};
    u32 n = 0;
    for (uintptr_t w : words)
        payload[n++] = w;
    FrameBroadcast(msg, (uintptr_t)payload, n);
}

}  // namespace AccountClient
