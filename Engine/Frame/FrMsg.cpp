// Frame ids, class stacks and the three roads of a message: sent to one frame, raised to the
// parent as a notification, and broadcast to every frame registered for its id.
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// One record holds all state shared by the frames: the id table, the live count, the registered
// procedures, the broadcast entries and the pools. FrameG() hands it out by reference, and
// FrameResetGlobals rebuilds it in place, so its address never changes.
FrameGlobals s_globals;

// A broadcast node stores only the address of the msg member, so the owning frame is found by
// stepping back by that member's offset. The pointer must come from inside a real CFrame.
CFrame* FrameOfMsg(FrameMsgPart* msg) {
    return reinterpret_cast<CFrame*>(reinterpret_cast<u8*>(msg) - LINK_OFFSET(CFrame, msg));
}

// Index of the first registered procedure not below proc (by address).
u32 ProcLowerBound(FrameProc proc) {
    // The table is kept sorted by address, which makes a binary search possible. With addresses
    // 0x10, 0x20, 0x30 and proc 0x20, mid 1 gives hi = 1, mid 0 gives lo = 1, and the result is 1.
    // A proc above all of them yields Count(), which is a valid insert position.
    TArray<FrameProc>& procs = s_globals.procs;
    u32 lo = 0, hi = procs.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if ((uintptr_t)procs[mid] < (uintptr_t)proc)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Makes sure a procedure hears FRAME_MSG_CLASS_REGISTER once, however many frames use it, until
// the last frame's release empties the table. The header carries frame id 0 because no frame is
// involved.
void ProcRegister(FrameProc proc) {
    ASSERTMSG(proc, "proc");
    u32 index = ProcLowerBound(proc);
    TArray<FrameProc>& procs = s_globals.procs;
    if (index < procs.Count() && procs[index] == proc)
        return;
    // The entry goes in before the call, so a procedure that creates frames of its own class while
    // registering finds itself listed and is not called again.
    procs.Insert(proc, index);
    FrameMsgHeader hdr{0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    proc(hdr, 0, 0);
}

i32 Dispatch(CFrame* f, u32 index, u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    ClassSlot* curr = &f->msg.m_classes[index];
    ASSERTMSG(curr, "curr");
    ASSERTMSG(curr->proc, "curr->proc");
    // The slot index travels in the header's last field. FrameDefProc reads it back to continue
    // with the slot below, so it must be the index of the slot being called. The param pointer
    // leads into the slot itself, so what the procedure stores there is seen by its next message.
    FrameMsgHeader hdr{f->msg.m_frameId, msgId, &curr->param, f->style, curr->flags, index};
    return curr->proc(hdr, wparam, lparam);
}

// Calls a slot's procedure with FRAME_MSG_CREATE or FRAME_MSG_DESTROY.
void CallLife(CFrame* f, u32 index, u32 msgId, uintptr_t wparam, u32 reserved) {
    ClassSlot& slot = f->msg.m_classes[index];
    FrameMsgHeader hdr{f->msg.m_frameId, msgId, &slot.param, f->style, slot.flags, reserved};
    slot.proc(hdr, wparam, 0);
}

BroadcastNode* FindRegistration(FrameMsgPart* msg, u32 msgId) {
    for (BroadcastNode* n = msg->m_registrations.Head(); n; n = msg->m_registrations.Next(n)) {
        if (n->id == msgId)
            return n;
    }
    return nullptr;
}

}  // namespace

FrameGlobals& FrameG() {
    return s_globals;
}

CFrame* FrameFromId(FrameId id) {
    ASSERTMSG(s_globals.ids.IsValid(id), "Validate(id)");
    return static_cast<CFrame*>(s_globals.ids.Get(id));
}

bool FrameIsValid(FrameId frameId) {
    return s_globals.ids.IsValid(frameId);
}

u32 FrameLiveCount() {
    return s_globals.liveCount;
}

void FrameRecycleIds() {
    s_globals.ids.Recycle();
}

// Requires that all frames are released, since their ids live in the record destroyed here.
// Destroying and rebuilding at the same address keeps references from FrameG() usable.
void FrameResetGlobals() {
    ASSERTMSG(!s_globals.liveCount, "FrameResetGlobals with frames left");
    // Back to the mouse first: the gamepad mode hid the cursor, whose count outlives the record.
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    s_globals.~FrameGlobals();
    new (&s_globals) FrameGlobals();
}

// ---- Ids -----------------------------------------------------------------------------------

FrameId FrameMsgInitPart(CFrame* f, u32 childId) {
    f->msg.m_childId = childId;
    // The id is what makes FrameIsValid true for this frame. Each call here raises liveCount by
    // one and must be matched by one FrameMsgReleasePart.
    f->msg.m_frameId = s_globals.ids.Add(f);
    ++s_globals.liveCount;
    return f->msg.m_frameId;
}

void FrameMsgReleasePart(CFrame* f) {
    // The id goes first, so FrameIsValid already answers false for the rest of the teardown and
    // for callers further up the stack that check it after a message.
    s_globals.ids.Remove(f->msg.m_frameId);
    ++s_globals.releases;
    while (BroadcastNode* n = f->msg.m_registrations.Head()) {
        // Each node sits in two lists, the one of its message id and the one of its frame. It has
        // to leave both before its memory returns to the pool, and leaving the frame's list is
        // also what moves this loop on.
        n->entryLink.Unlink();
        n->frameLink.Unlink();
        n->~BroadcastNode();
        BlockPoolFree(&s_globals.broadcastPool, n);
    }
    ASSERT(s_globals.liveCount);
    if (--s_globals.liveCount)
        return;
    // With no frame left no registration can exist: the empty entries and the pools go too.
    if (!s_globals.broadcastDepth) {
        // A nonzero depth means the last frame died inside a broadcast. FrameMsgBroadcast still
        // uses its entry then, so entries and pool stay in place.
        s_globals.broadcasts.DeleteAll();
        BlockPoolDestroy(&s_globals.broadcastPool);
    }
    BlockPoolDestroy(&s_globals.timerPool);
    // The last frame is gone: every procedure ever used hears so, last address first.
    TArray<FrameProc>& procs = s_globals.procs;
    while (procs.Count()) {
        // The procedure is popped before it is called, so it is no longer listed while it runs.
        // The count is read again each round.
        FrameProc proc = procs.Pop();
        ASSERTMSG(proc, "proc");
        FrameMsgHeader hdr{0, FRAME_MSG_CLASS_UNREGISTER, nullptr, 0, 0, 0};
        proc(hdr, 0, 0);
    }
}

// ---- Class stacks ---------------------------------------------------------------------------

void FrameMsgInitClasses(CFrame* f, FrameId parentId, FrameProc proc, uintptr_t createParam) {
    // Builds the stack in three steps: follow the chain from the most derived procedure to its
    // bases, reverse it so the base sits at index 0, then send FRAME_MSG_CREATE from the base
    // upwards. createParams stays in the order of collection.
    TArray<uintptr_t> createParams;
    FrameProc p = proc;
    u32 flags = 0;
    uintptr_t c = createParam;
    while (p) {
        ProcRegister(p);
        f->msg.m_classes.Add(ClassSlot{p, 0, flags});
        createParams.Add(c);
        FrameProc baseProc = nullptr;
        u32 baseFlags = 0;
        uintptr_t baseCreateParam = c;
        // The procedure answers by writing through these pointers. One that writes nothing leaves
        // baseProc null, which ends the chain. It may also change the style word, the flags for
        // the base's slot and the create parameter the base receives, which defaults to its own.
        GetBaseParams params{parentId, &f->style, c, &baseProc, &baseFlags, &baseCreateParam};
        FrameMsgHeader hdr{0, FRAME_MSG_GET_BASE, nullptr, 0, 0, 0};
        p(hdr, (uintptr_t)&params, 0);
        ASSERTMSG(!(baseFlags & CLASS_FLAG_DISPATCHABLE), "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        ASSERTMSG(baseProc != p, "baseProc != proc");
        p = baseProc;
        flags = baseFlags;
        c = baseCreateParam;
    }
    TArray<ClassSlot>& classes = f->msg.m_classes;
    u32 n = classes.Count();
    // If A is based on B and B on C, the slots were added as A, B, C and become C, B, A.
    for (u32 i = 0; i < n / 2; ++i) {
        ClassSlot t = classes[i];
        classes[i] = classes[n - 1 - i];
        classes[n - 1 - i] = t;
    }

    // The parts that read the final style word.
    FrameRectSetUp(f);
    u32 set = 0;
    if (f->style & FRAME_STYLE_HIDDEN)
        set |= FRAME_STATE_HIDDEN;
    if (f->style & FRAME_STYLE_DISABLED)
        set |= FRAME_STATE_DISABLED;
    // When FrameSetState returns false, creation stops here: the steps below, which use f, are
    // skipped and no class gets FRAME_MSG_CREATE.
    if (set && !FrameSetState(f, set, 0, 0))
        return;
    FrameRelationRegisterTopLevel(f);
    // The id is copied because the calls that follow may destroy the frame. Validity is then
    // tested through the copy, without touching f.
    const FrameId id = f->msg.m_frameId;
    FrameKeyOnCreate(f);
    if (FrameIsValid(id))
        FrameMouseOnCreate(f);

    for (u32 i = 0; i < n; ++i) {
        if (!FrameIsValid(id) || i >= f->msg.m_classes.Count())
            break;
        if (!f->msg.m_classes[i].proc)
            continue;
        // The flag is set just before the slot's own FRAME_MSG_CREATE. Messages sent during
        // creation therefore reach the highest class already started, and not a derived one that
        // has yet to set itself up.
        f->msg.m_classes[i].flags |= CLASS_FLAG_DISPATCHABLE;
        // n - 1 - i undoes the reversal: with three classes, slot 0 (the base) takes
        // createParams[2], the last one collected.
        CallLife(f, i, FRAME_MSG_CREATE, (uintptr_t)&createParams[n - 1 - i], 0);
    }
}

// Runs opposite to creation, derived classes first, so each class can still rely on its bases
// while it cleans up. The index is checked again around each call because a procedure may shrink
// the stack.
void FrameMsgDestroyClasses(CFrame* f) {
    TArray<ClassSlot>& classes = f->msg.m_classes;
    for (u32 i = classes.Count(); i-- > 0;) {
        if (i >= classes.Count() || !classes[i].proc)
            continue;
        CallLife(f, i, FRAME_MSG_DESTROY, 0, 0);
        if (i < classes.Count())
            classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.SetAlloc(0, 0);
}

namespace {

void SetClassSlot(CFrame* f, u32 index, FrameProc proc, u32 flags) {
    TArray<ClassSlot>& classes = f->msg.m_classes;
    ASSERTMSG(index < classes.Count(), "index < m_classes.Count()");
    // The old class must have zeroed its param before it is replaced, or the new procedure would
    // start with a value that is not its own.
    ASSERTMSG(!classes[index].param, "!m_classes[index].param");
    if (classes[index].proc)
        CallLife(f, index, FRAME_MSG_DESTROY, 0, index);
    ASSERTMSG(index < classes.Count(), "index < m_classes.Count()");
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    // A null procedure leaves an empty slot, which FrameMsgSend and FrameDefProc step over. The
    // indices of other slots stay as they were.
    if (proc) {
        ProcRegister(proc);
        uintptr_t createParam = 0;
        CallLife(f, index, FRAME_MSG_CREATE, (uintptr_t)&createParam, index);
    }
}

}  // namespace

u32 FrameAddClass(FrameId frameId, FrameProc proc, u32 flags) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // The slot starts empty, so SetClassSlot has nothing to destroy and goes straight to creation.
    // The returned index is the one FrameSetClass and FrameRemoveTopClass take.
    u32 index = f->msg.m_classes.Add(ClassSlot{nullptr, 0, 0});
    SetClassSlot(f, index, proc, flags);
    return index;
}

void FrameSetClass(FrameId frameId, u32 index, FrameProc proc, u32 flags) {
    ASSERTMSG(frameId, "frameId");
    SetClassSlot(FrameFromId(frameId), index, proc, flags);
}

void FrameRemoveTopClass(FrameId frameId, u32 index) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // Only the top slot may go: removing one from the middle would shift the indices callers hold
    // for those above.
    ASSERTMSG(index == f->msg.m_classes.Count() - 1, "index == m_classes.Count() - 1");
    f->msg.m_classes.Truncate(index);
}

bool FrameHasClass(FrameId frameId, FrameProc proc) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    for (const ClassSlot& slot : f->msg.m_classes) {
        if (slot.proc == proc)
            return true;
    }
    return false;
}

void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, u32 set, u32 clear) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(subclassFrameProc, "subclassFrameProc");
    // The dispatchable bit records whether a class is between its create and destroy messages.
    // This file alone manages it, so callers may neither set nor clear it.
    ASSERTMSG(!(set & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)");
    ASSERTMSG(!(clear & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    CFrame* f = FrameFromId(frameId);
    for (ClassSlot& slot : f->msg.m_classes) {
        // Clearing comes first, so a bit in both masks ends up set. Flags 6 with set 1 and clear 2
        // become 5. Every slot with this procedure is changed.
        if (slot.proc == subclassFrameProc)
            slot.flags = set | (slot.flags & ~clear);
    }
}

// ---- Sending ---------------------------------------------------------------------------------

i32 FrameMsgSend(CFrame* f, u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    // Life messages are addressed to one slot at a time by CallLife. Here they would reach just
    // the topmost class.
    ASSERTMSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERTMSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    TArray<ClassSlot>& classes = f->msg.m_classes;
    // Only the topmost dispatchable class is called. Lower ones see the message if that procedure
    // passes it on through FrameDefProc. Without such a class the answer is 0.
    for (u32 i = classes.Count(); i-- > 0;) {
        if (classes[i].proc && (classes[i].flags & CLASS_FLAG_DISPATCHABLE))
            return Dispatch(f, i, msgId, wparam, lparam);
    }
    return 0;
}

i32 FrameSendMessage(FrameId frameId, u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    return FrameMsgSend(FrameFromId(frameId), msgId, wparam, lparam);
}

i32 FrameDefProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Life messages stop here because each slot gets its own. The validity test covers a procedure
    // that destroyed its frame before passing the message on.
    if (!hdr.frameId || !FrameIsValid(hdr.frameId) || hdr.msgId == FRAME_MSG_CREATE ||
        hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    CFrame* frame = static_cast<CFrame*>(s_globals.ids.Get(hdr.frameId));
    ASSERTMSG(frame, "frame");
    ASSERTMSG(hdr.reserved < frame->msg.m_classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    // The search starts just below the caller's slot and the new header carries the index found,
    // so each further FrameDefProc call goes one class deeper until the stack ends with 0.
    for (u32 i = hdr.reserved; i-- > 0;) {
        ClassSlot& slot = frame->msg.m_classes[i];
        if (!slot.proc)
            continue;
        FrameMsgHeader next{hdr.frameId, hdr.msgId, &slot.param, hdr.style, slot.flags, i};
        return slot.proc(next, wparam, lparam);
    }
    return 0;
}

// ---- Notifications ---------------------------------------------------------------------------

i32 FrameMsgNotify(CFrame* f, u32 notifyId, uintptr_t data, uintptr_t result) {
    if (!f->rel.m_parent)
        return 0;
    FrameId id = f->msg.m_frameId;
    NotifyParams params{id, f->msg.m_childId, notifyId, data, result};
    u32 handled = 0;
    // The frame's own classes see the notification first and can stop it by setting handled. They
    // may also destroy the frame, hence the check by id before f is used again.
    FrameMsgSend(f, FRAME_MSG_NOTIFY_HOOK, (uintptr_t)&params, (uintptr_t)&handled);
    if (!FrameIsValid(id) || handled)
        return 0;
    return FrameMsgSend(f->rel.m_parent, FRAME_MSG_NOTIFY, (uintptr_t)&params, 0);
}

i32 FrameNotifyParent(FrameId childFrameId, u32 notifyId, uintptr_t data, uintptr_t result) {
    ASSERTMSG(childFrameId, "childId");
    ASSERTMSG(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX");
    return FrameMsgNotify(FrameFromId(childFrameId), notifyId, data, result);
}

// ---- Broadcasts ------------------------------------------------------------------------------

void FrameRegisterBroadcast(FrameId frameId, u32 msgId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // Registering twice is harmless: the second call finds the node and returns, so a frame gets
    // each broadcast once.
    if (FindRegistration(&f->msg, msgId))
        return;
    BroadcastEntry* entry = s_globals.broadcasts.FindU32(msgId);
    if (!entry) {
        entry = new BroadcastEntry;
        entry->msgId = msgId;
        s_globals.broadcasts.Add(entry, HashU32(&msgId));
    }
    void* mem = BlockPoolAlloc(&s_globals.broadcastPool, sizeof(BroadcastNode), __FILE__);
    BroadcastNode* node = new (mem) BroadcastNode{&f->msg, msgId, {}, {}};
    // The entry's list serves delivery, and the frame's list lets FrameMsgReleasePart drop every
    // registration without searching the entries.
    entry->nodes.LinkTail(node);
    f->msg.m_registrations.LinkTail(node);
}

void FrameUnregisterBroadcast(FrameId frameId, u32 msgId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    BroadcastNode* node = FindRegistration(&f->msg, msgId);
    if (!node)
        return;
    node->entryLink.Unlink();
    node->frameLink.Unlink();
    node->~BroadcastNode();
    BlockPoolFree(&s_globals.broadcastPool, node);
}

void FrameMsgBroadcast(u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    BroadcastEntry* entry = s_globals.broadcasts.FindU32(msgId);
    if (!entry)
        return;
    ++s_globals.broadcastDepth;
    TList<BroadcastNode> pending(LINK_OFFSET(BroadcastNode, entryLink));
    // All nodes move to a local list, and each returns to the entry before its frame is called.
    // With A, B, C registered, if A's handler unregisters C and registers D, C leaves the local
    // list and D joins the entry's. B is then called, while D waits for the next broadcast.
    ListSplice(&pending, &entry->nodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // The head is read anew each round, since a handler may have freed the node that was next.
    while (BroadcastNode* node = pending.Head()) {
        ASSERTMSG(node->id == entry->msgId, "node->id == GetValue()");
        entry->nodes.LinkTail(node);
        ASSERTMSG(msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY,
                  "msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY");
        FrameMsgSend(FrameOfMsg(node->msg), msgId, wparam, lparam);
    }
    --s_globals.broadcastDepth;
}

void FrameBroadcast(u32 msgId, uintptr_t wparam, uintptr_t lparam) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    FrameMsgBroadcast(msgId, wparam, lparam);
}
