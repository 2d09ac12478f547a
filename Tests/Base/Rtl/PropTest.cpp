/*
 * Checks per-thread contexts that hold one state pointer per slot, made and destroyed by
 * procedures registered for the slots. Static initializers register three test slots before the
 * tests run, and the procedures log their calls in s_calls so that the order can be compared.
 * Tests that install a context put the thread back on the default one before they end, since the
 * thread's current context outlives a test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The test owns the unused slots 7, 13 and 20 and records the order of the calls.
std::vector<int> s_calls;
// The address of an element serves as the state of its slot, so a mixed-up slot shows as a wrong
// pointer.
int s_states[PROP_SLOTS];

void* CreateIn(u32 slot) {
    s_calls.push_back((int)slot);
    // A create procedure may read the lower slots of the new context.
    if (slot == 13) {
        EXPECT_EQ(PropGet(7), &s_states[7]);
    }
    return &s_states[slot];
}

// Logs the slot as a negative number, which keeps destruction apart from creation in s_calls.
void DestroyIn(u32 slot, void* state) {
    EXPECT_EQ(state, &s_states[slot]);
    s_calls.push_back(-(int)slot);
}

// Registered out of slot order on purpose: the calls must follow the slot numbers, not the order
// of registration.
const u32 s_registered[] = {
    PropRegisterCreate(13, [] { return CreateIn(13); }),
    PropRegisterCreate(20, [] { return CreateIn(20); }),
    PropRegisterCreate(7, [] { return CreateIn(7); }),
    PropRegisterDestroy(20, [](void* s) { DestroyIn(20, s); }),
    PropRegisterDestroy(13, [](void* s) { DestroyIn(13, s); }),
    PropRegisterDestroy(7, [](void* s) { DestroyIn(7, s); }),
};

}  // namespace

TEST(Prop, SlotsCreatedInOrderAndDestroyedInReverse) {
    EXPECT_EQ(s_registered[0], 13u);
    s_calls.clear();
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    EXPECT_EQ(s_calls, (std::vector<int>{7, 13, 20}));
    EXPECT_EQ(context->slots[20], &s_states[20]);
    EXPECT_EQ(context->nonInteractive, 0u);
    EXPECT_TRUE(PropIsDefault());  // creating does not change the caller's context
    s_calls.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_calls, (std::vector<int>{-20, -13, -7}));
}

TEST(Prop, EmptyContextAndInteractivity) {
    EXPECT_TRUE(PropIsInteractive());  // the default context
    s_calls.clear();
    PropContext* context = PropContextCreate(PROP_CONTEXT_EMPTY);
    EXPECT_TRUE(s_calls.empty());
    for (void* slot : context->slots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(context->nonInteractive, 1u);
    PropContextSet(context);
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_EQ(GetContextSafe(), context);
    EXPECT_FALSE(PropIsDefault());
    // Destroying the thread's own context leaves it on the default context.
    PropContextDestroy(context);
    EXPECT_TRUE(PropIsDefault());
    EXPECT_EQ(PropContextGet(), nullptr);
}

TEST(Prop, GetAndSetFollowTheThreadsContext) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_EMPTY);
    int value = 0;
    PropContextSet(context);
    EXPECT_EQ(PropSet(18, &value), 18u);
    EXPECT_EQ(PropGet(18), &value);
    // Another thread starts with no context and sees the default one.
    std::thread([] {
        EXPECT_EQ(PropContextGet(), nullptr);
        EXPECT_EQ(PropGet(18), nullptr);
    }).join();
    // The value is still stored in the context, but with PROP_CONTEXT_NONE a read finds no context
    // and gives null.
    PropContextSet(PROP_CONTEXT_NONE);
    EXPECT_EQ(PropGet(18), nullptr);
    // Null selects the default context again, so the context destroyed next is not the current
    // one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(Prop, SetWithoutAnyContextIsFatal) {
    TestSupport::TempDir dir;
    auto r = TestSupport::RunChild([&] {
        // Points the child's state directory into the temporary one, which lives until the child
        // has finished.
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        // PropGet gives null in this state, but PropSet has nowhere to store the value and
        // asserts.
        PropContextSet(PROP_CONTEXT_NONE);
        int value;
        PropSet(18, &value);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Assertion: context != PROP_CONTEXT_NONE"), std::string::npos);
}

TEST(Prop, ProductIdentity) {
    EXPECT_EQ(std::u16string(ProductGetCode()), u"kx1");
    EXPECT_EQ(std::u16string(ProductGetShortName()), u"Kx");
    EXPECT_EQ(std::u16string(ProductGetName()), u"Thornvale");
    EXPECT_EQ(ProgramGetId(), 1u);
}
