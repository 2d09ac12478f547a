/*
 * Keeps one static copy of the graphics core's callback table in which a few slots can be swapped
 * by tests. Filled builds it on first use, and Table, SetSlot and Reset go through it. Because the
 * state outlasts a test, scripted slots and recorded calls carry over until Reset.
 */
#include "Tests/Support/GrDdiFake.h"

#include <utility>

#include "Base/Rtl/Assert.h"

namespace GrDdiFake {

namespace {

// Slots the graphics core leaves to modules not built yet; a slot leaves this list when its
// module fills it in the landed table.
constexpr bool IsUnbuilt(u32 slot) {
    return slot == 16 || slot == 17 || slot == 19;
}

struct State {
    GrDdiCallbacks recorders{};
    GrDdiCallbacks table{};
    bool filled = false;
    std::vector<u32> calls;
};

State& S() {
    static State s;
    return s;
}

// Instantiated once per slot, so the function itself carries the slot number and needs no argument
// to record it.
template <u32 Slot>
void Unscripted() {
    S().calls.push_back(Slot);
}

template <u32... Slots>
void FillRecorders(GrDdiCallbacks* t, std::integer_sequence<u32, Slots...>) {
    ((t->slot[Slots] = Unscripted<Slots>), ...);
}

State& Filled() {
    State& s = S();
    if (!s.filled) {
        FillRecorders(&s.recorders, std::make_integer_sequence<u32, GR_DDI_CALLBACKS>{});
        s.table = *GrDeviceGetCallbacks();
        for (u32 slot = 0; slot < GR_DDI_CALLBACKS; ++slot)
            if (IsUnbuilt(slot))
                s.table.slot[slot] = s.recorders.slot[slot];
        s.filled = true;
    }
    return s;
}

}  // namespace

// The address stays the same for the whole run, so a later SetSlot shows through it.
const GrDdiCallbacks* Table() {
    return &Filled().table;
}

void SetSlot(u32 slot, GrDdiProc proc) {
    ASSERT(slot < GR_DDI_CALLBACKS && IsUnbuilt(slot));
    State& s = Filled();
    s.table.slot[slot] = proc ? proc : s.recorders.slot[slot];
}

const std::vector<u32>& UnscriptedCalls() {
    return S().calls;
}

void Reset() {
    State& s = Filled();
    for (u32 slot = 0; slot < GR_DDI_CALLBACKS; ++slot)
        if (IsUnbuilt(slot))
            s.table.slot[slot] = s.recorders.slot[slot];
    s.calls.clear();
}

}  // namespace GrDdiFake
