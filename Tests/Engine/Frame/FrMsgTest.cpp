/*
 * Exercises frame ids, class stacks, broadcasts, parent notifications and the global reset by
 * sending real messages and checking who received them. ChainProc yields three procedures stacked
 * A on B on C, which record their calls in s_calls; the tests that use them clear that list before
 * the steps they check. Other tests install handlers per frame in the shared environment and read
 * its message log or the answers. Several expectations rest on exact ids, so the order in which
 * frames are created matters.
 */
#include <utility>

#include "Engine/Frame/FrInput.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrMsgTests {

using namespace FrameTest;

namespace {

std::vector<std::string> s_calls;

// Name labels the log entries and Base is the next procedure down, null at the bottom of the
// chain.
template <char Name, FrameProc Base>
i32 ChainProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE: {
        // Each level tells the engine which class lies below it and what create parameter that
        // class gets. Starting from 10, A gets 10, B gets 11 and C gets 12.
        auto* p = reinterpret_cast<GetBaseParams*>(wparam);
        *p->baseProc = Base;
        *p->baseCreateParam = p->createParam + 1;
        return 0;
    }
    case FRAME_MSG_CREATE:
        s_calls.push_back(std::string("create ") + Name + std::to_string(*reinterpret_cast<uintptr_t*>(wparam)));
        return 0;
    case FRAME_MSG_DESTROY:
        s_calls.push_back(std::string("destroy ") + Name);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        s_calls.push_back(std::string("register ") + Name);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        s_calls.push_back(std::string("unregister ") + Name);
        return 0;
    case FRAME_MSG_EX:
        // hdr.reserved is the class's index in the stack: 2 for A, 1 for B and 0 for C.
        s_calls.push_back(std::string("ex ") + Name + std::to_string(hdr.reserved));
        // FrameDefProc passes the message one class down and each level adds 1, so the 0 from
        // below C becomes 3 at the top.
        return FrameDefProc(hdr, wparam, lparam) + 1;
    default:
        return FrameDefProc(hdr, wparam, lparam);
    }
}

// Declared from the bottom up, since each procedure is a template argument of the one above it.
i32 ChainC(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    return ChainProc<'C', nullptr>(h, w, l);
}
i32 ChainB(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    return ChainProc<'B', ChainC>(h, w, l);
}
i32 ChainA(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    return ChainProc<'A', ChainB>(h, w, l);
}

}  // namespace

class FrameMsg : public FrameFixture {};

TEST_F(FrameMsg, IdsStartAtOneAndAreReusedLastInFirstOutOnlyAfterRecycling) {
    EXPECT_EQ(root, 1u);
    EXPECT_FALSE(FrameIsValid(0));
    FrameId a = Child(root), b = Child(root), c = Child(root);
    EXPECT_EQ(a, 2u);
    FrameDestroy(a);
    FrameDestroy(c);
    EXPECT_FALSE(FrameIsValid(a));
    FrameId d = Child(root);
    EXPECT_EQ(d, 5u) << "no reuse within the update";
    // Were the stale id queued a second time, it would turn up again below in place of 6.
    FrameDestroy(a);  // stale: ignored
    FrameRecycleIds();
    // c was destroyed after a, so it comes back first.
    EXPECT_EQ(Child(root), c);
    EXPECT_EQ(Child(root), a);
    EXPECT_EQ(Child(root), 6u);
    EXPECT_TRUE(FrameIsValid(b));
}

TEST_F(FrameMsg, ClassStackRunsBaseFirstOnCreateTopFirstOnDestroy) {
    s_calls.clear();
    FrameId f = FrameCreate(root, 0, 0, ChainA, 10, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"register A", "register B", "register C", "create C12",
                                                 "create B11", "create A10"}));
    s_calls.clear();
    // Sent messages start at the top and walk down through FrameDefProc; index 0 answers 0.
    EXPECT_EQ(FrameSendMessage(f, FRAME_MSG_EX, 0, 0), 3);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"ex A2", "ex B1", "ex C0"}));
    EXPECT_TRUE(FrameHasClass(f, ChainB));
    s_calls.clear();
    FrameId g = FrameCreate(root, 0, 0, ChainB, 0, nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create C1", "create B0"})) << "registered once";
    s_calls.clear();
    FrameDestroy(f);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"destroy A", "destroy B", "destroy C"}));
    s_calls.clear();
    FrameDestroy(g);
    FrameDestroy(root);
    // Every procedure hears once, when the last frame is gone.
    std::vector<std::string> unregistered;
    for (auto& s : s_calls)
        if (s.rfind("unregister", 0) == 0)
            unregistered.push_back(s);
    EXPECT_EQ(unregistered.size(), 3u);
}

TEST_F(FrameMsg, AddedAndReplacedClassesGetCreateAndDestroy) {
    FrameId f = Child(root);
    s_calls.clear();
    // 4 is the starting flag value; the next call adds 8 and takes 4 away, which leaves 8 beside
    // the dispatchable bit.
    u32 index = FrameAddClass(f, ChainC, 4);
    EXPECT_EQ(index, 1u);
    FrameSetClassFlags(f, ChainC, 8, 4);
    EXPECT_EQ(f, FrameFromId(f)->msg.m_frameId);
    EXPECT_EQ(FrameFromId(f)->msg.m_classes[1].flags, 8u | CLASS_FLAG_DISPATCHABLE);
    // C is destroyed before B is registered and created. B's own base is not pulled in here: no
    // create for C follows.
    FrameSetClass(f, 1, ChainB, 0);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"register C", "create C0", "destroy C", "register B", "create B0"}));
    FrameRemoveTopClass(f, 1);
    EXPECT_FALSE(FrameHasClass(f, ChainB));
    ExpectFatal([&] { FrameSetClassFlags(f, Proc, CLASS_FLAG_DISPATCHABLE, 0); }, "CLASS_FLAG_DISPATCHABLE");
}

TEST_F(FrameMsg, BroadcastsReachEachRegistrationOnceInOrderEvenWhenHandlersChangeThem) {
    FrameId a = Child(root), b = Child(root), c = Child(root), d = Child(root);
    const u32 MSG = FRAME_MSG_EX + 5;
    for (FrameId f : {a, b, c, d})
        FrameRegisterBroadcast(f, MSG);
    FrameRegisterBroadcast(a, MSG);  // twice: still once
    // a unregisters itself, b destroys c, d registers a new frame (called next time only).
    FrameId late = 0;
    E().handlers[a] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        if (h.msgId == MSG)
            FrameUnregisterBroadcast(a, MSG);
        return 0;
    };
    E().handlers[b] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        if (h.msgId == MSG)
            FrameDestroy(c);
        return 0;
    };
    E().handlers[d] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        // The check on late keeps d from registering another frame when the second broadcast
        // reaches it.
        if (h.msgId == MSG && !late) {
            late = Child(root);
            FrameRegisterBroadcast(late, MSG);
        }
        return 0;
    };
    E().log.clear();
    FrameBroadcast(MSG, 7, 0);
    // a still counts because it unregistered while being called; c was destroyed before its turn,
    // and late joined after the round had begun.
    std::vector<std::pair<FrameId, uintptr_t>> want{{a, 7}, {b, 7}, {d, 7}};
    EXPECT_EQ(Of(MSG), want);
    E().log.clear();
    FrameBroadcast(MSG, 8, 0);
    std::vector<std::pair<FrameId, uintptr_t>> want2{{b, 8}, {d, 8}, {late, 8}};
    EXPECT_EQ(Of(MSG), want2);
    ExpectFatal([] { FrameBroadcast(FRAME_MSG_UPDATE, 0, 0); }, "msgId >= FRAME_MSG_EX");
}

TEST_F(FrameMsg, NotificationsOfferTheHookFirstAndSkipTheRoot) {
    FrameId p = Child(root), c = Child(p, 9);
    const u32 N = FRAME_NOTIFY_EX + 1;
    E().handlers[p] = [](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
        // Child index 9 plus 100 gives the 109 below, which shows both that the parent was asked
        // and that it learnt which child was speaking.
        if (h.msgId == FRAME_MSG_NOTIFY)
            return (i32)reinterpret_cast<NotifyParams*>(w)->childId + 100;
        return 0;
    };
    EXPECT_EQ(FrameNotifyParent(c, N, 0, 0), 109);
    EXPECT_EQ(FrameNotifyParent(root, N, 0, 0), 0);
    E().handlers[c] = [](const FrameMsgHeader& h, uintptr_t, uintptr_t l) {
        // Writing 1 through l marks the notification as handled, so the parent, whose handler is
        // still in place, is not asked and the answer is 0.
        if (h.msgId == FRAME_MSG_NOTIFY_HOOK)
            *reinterpret_cast<u32*>(l) = 1;
        return 0;
    };
    EXPECT_EQ(FrameNotifyParent(c, N, 0, 0), 0);
}

TEST_F(FrameMsg, MessagesAfterDestroyReachNobody) {
    FrameId f = Child(root);
    // -1 means that no answer came back; the handler's own return of 1 replaces it.
    i32 answer = -1;
    E().handlers[f] = [&](const FrameMsgHeader& h, uintptr_t, uintptr_t) {
        if (h.msgId == FRAME_MSG_DESTROY)
            answer = FrameMsgSend(FrameFromId(h.frameId), FRAME_MSG_EX, 0, 0);
        return 1;
    };
    FrameDestroy(f);
    EXPECT_EQ(answer, 1) << "the class is still dispatchable during its own FRAME_MSG_DESTROY";
    EXPECT_FALSE(FrameIsValid(f));
}

// What a test leaves once its frames are gone (a key remap, the gamepad mode with its hidden
// cursor, a form, used ids) is gone after the reset: the next frame is id 1 again and
// the input and forms are as at the program's start. With a frame left the reset is refused.
TEST_F(FrameMsg, TheResetTakesTheRecordBackToTheStart) {
    u32 remap[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    std::swap(remap[10], remap[11]);
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
    // Taken beforehand, so that the checks compare against it and assume no starting value.
    const i32 shown = FrameCursorShowCount();
    FrameSetInputMode(FRAME_INPUT_GAMEPAD);
    EXPECT_EQ(FrameCursorShowCount(), shown - 1);
    const FrameFormControl row{1, 0, 0, 10, 10, 0, 0, 0};
    FrameSetFormWithControls(root, u"Probe", {100, 100}, 1, &row);
    ExpectFatal([] { FrameResetGlobals(); }, "FrameResetGlobals with frames left");

    FrameDestroy(root);
    FrameResetGlobals();
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    // The swap of 10 and 11 is undone: each key maps to itself again.
    for (u32 key = 0; key < KEY_REMAP_COUNT; ++key)
        EXPECT_EQ(remap[key], key);
    EXPECT_FALSE(FrameMouseInGamepadMode());
    EXPECT_EQ(FrameCursorShowCount(), shown);
    EXPECT_EQ(FrameG().forms.forms.Count(), 0u);
    EXPECT_EQ(FrameG().forms.ctlSpecs.Count(), 0u);
    // Stored in root so that the fixture's member names a live frame again.
    root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    EXPECT_EQ(root, 1u);
}

}  // namespace FrMsgTests
