// A long randomized run of the frame core against a shadow model of what it must do.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrShadowTests {

using namespace FrameTest;

namespace {

// Upper bound only: the run stops at the first step that leaves a failed check.
constexpr u32 OPS = 100000;
// Tooltip operations: their id bookkeeping in the model is not settled yet.
constexpr bool kTooltipOps = true;
// Creation is skipped from this many live frames on, which bounds the run's time and memory.
constexpr u32 MAX_FRAMES = 10000;
// Own message numbers above FRAME_MSG_EX. The ping goes to one frame, the two casts go out by
// broadcast to the frames registered for them.
constexpr u32 MSG_PING = FRAME_MSG_EX + 1;
constexpr u32 MSG_CAST_A = FRAME_MSG_EX + 2;
constexpr u32 MSG_CAST_B = FRAME_MSG_EX + 3;

// What the model remembers of one frame. The record outlives the frame until the next recycling,
// so a message that comes after destruction is still caught.
struct SFrame {
    FrameId parent = 0;
    u32 childId = 0;
    u32 style = 0;
    i32 priority = 0;
    // Both lists hold the same ids in different orders, so linking and unlinking must touch both.
    std::vector<FrameId> children;  // child order
    std::vector<FrameId> depth;     // depth order
    bool created = false;           // FRAME_MSG_CREATE of the top class seen
    bool destroyed = false;         // FRAME_MSG_DESTROY seen
    struct Timer {
        u32 id;
        float seconds;
        float since;  // time advanced since it was set
    };
    std::vector<Timer> timers;
};

// The model of the frame core. Op changes it along with each call, ShadowProc changes it from the
// messages the core sends, and CompareOrders matches the two. Handlers run inside core calls, so
// the model often has to be brought up to date before the call, not after it.
struct Shadow {
    // The fixed seed lets a failure be repeated. Adding or removing one draw changes everything
    // after it.
    std::mt19937 rng{20261213};
    std::map<FrameId, SFrame> frames;  // live frames
    std::vector<FrameId> alive;
    // An id goes from here to freeIds only in the recycling operation. Until then it must not be
    // handed out again.
    std::vector<FrameId> pending;  // destroyed since the last recycling, in order
    std::vector<FrameId> freeIds;  // LIFO
    FrameId nextNew = 1;
    struct Create {
        FrameId parent;
        u32 childId, style;
    };
    // Creations in progress, innermost last. The create handler reads the last entry to learn what
    // is being made.
    std::vector<Create> creating;
    std::map<u32, std::vector<FrameId>> registrations;
    std::vector<FrameId> popups;
    // The model writes the first list and the message handler the second. They must agree in order
    // as well as in content.
    std::vector<std::pair<FrameId, uintptr_t>> expectActivate, gotActivate;
    std::map<std::string, int> registered, unregistered;
    // the broadcast being checked
    bool casting = false;
    u32 castMsg = 0;
    // The registrations as they stood when the broadcast began, with castPos the next entry not
    // yet accounted for.
    std::vector<FrameId> castSnapshot;
    size_t castPos = 0;
    u32 depth = 0;
    u32 failures = 0;
    // what the run went through
    bool growing = false;  // phases of growth: the tree reaches thousands of frames
    size_t peakFrames = 0, casts = 0, fired = 0, activations = 0, nested = 0, tooltips = 0;
    float maxDt = 0;
};

// The frame procedures are plain functions, so they reach the model through this pointer. It must
// be set before the first frame is made.
Shadow* S;

// Evaluates the condition exactly once, which the checks that increment a counter inside it rely
// on. The values are evaluated only on failure, and just the first ten failures are printed though
// all are counted.
#define SHADOW_CHECK(cond, ...)                                                   \
    do {                                                                          \
        if (!(cond) && S->failures++ < 10)                                        \
            ADD_FAILURE() << "shadow: " #cond " " << testing::PrintToString(std::make_tuple(__VA_ARGS__)); \
    } while (0)

// Zero choices give 0 without using up a draw.
u32 Rand(u32 n) {
    return n ? (u32)(S->rng() % n) : 0;
}

FrameId RandomFrame() {
    return S->alive.empty() ? 0 : S->alive[Rand((u32)S->alive.size())];
}

// Indexing adds a blank record for an unknown id, so pass only ids the model holds. Parent 1 is
// the root.
bool IsTip(FrameId f) {
    SFrame& s = S->frames[f];
    return s.parent == 1 && s.childId == FRAME_CHILD_TOOLTIP;
}
bool IsDrag(FrameId f) {
    SFrame& s = S->frames[f];
    return s.parent == 1 && s.childId == FRAME_CHILD_DRAG;
}

// The popup order rules, written down again from scratch.
void ShadowPlace(FrameId f) {
    // The last entry is the top popup, and f must already be listed. The tooltip goes to the end.
    // A drag frame does not move itself: from {b, a, drag} the second from the top, a, is lifted
    // over it to give {b, drag, a}. An ordinary popup goes right above the highest other ordinary
    // one, so b in {a's predecessor b, a, tip} ends as {a, b, tip}; with no other ordinary popup
    // it stays.
    auto& p = S->popups;
    // The target index counts after the removal. Callers pass the size from before it to mean the
    // end, hence the min.
    auto move = [&](FrameId x, size_t to) {
        p.erase(std::find(p.begin(), p.end(), x));
        p.insert(p.begin() + (ptrdiff_t)std::min(to, p.size()), x);
    };
    if (IsTip(f)) {
        if (p.back() != f)
            move(f, p.size());
    } else if (IsDrag(f)) {
        if (p.size() >= 2 && p[p.size() - 2] != f)
            move(p[p.size() - 2], p.size());
    } else {
        for (size_t i = p.size(); i-- > 0;) {
            if (p[i] != f && !IsTip(p[i]) && !IsDrag(p[i])) {
                size_t at = (size_t)(std::find(p.begin(), p.end(), f) - p.begin());
                // If f stood below i, its removal shifts the other popup down to i - 1, so i is
                // already the place right above it. Otherwise the place is i + 1.
                move(f, at < i ? i : i + 1);
                break;
            }
        }
    }
}

// Declared early because operations and handlers call each other: an operation sends messages, and
// a handler may start another operation.
void Op(u32 depth);

// The id the next frame must get: new within the update, last freed first after it.
FrameId ExpectNewId() {
    // Takes the id out of the model, so call it once for each frame made. After 5 and then 7 were
    // destroyed and recycled, the next frames get 7, then 5.
    Shadow& sh = *S;
    if (!sh.freeIds.empty()) {
        FrameId id = sh.freeIds.back();
        sh.freeIds.pop_back();
        return id;
    }
    return sh.nextNew++;
}

// A new frame joins the model (when its id is taken, before any handler runs).
void ShadowLink(FrameId id, const Shadow::Create& c, bool checkId) {
    Shadow& sh = *S;
    // CreateFrame has already taken the id and passes false. A tooltip is first heard of in its
    // create message, so its id is checked here.
    if (checkId) {
        FrameId want = ExpectNewId();
        SHADOW_CHECK(id == want, id, want);
    }
    SHADOW_CHECK(std::find(sh.pending.begin(), sh.pending.end(), id) == sh.pending.end(), id);
    SFrame& s = sh.frames[id];
    s.parent = c.parent;
    s.childId = c.childId;
    s.style = c.style;
    sh.alive.push_back(id);
    if (c.parent) {
        sh.frames[c.parent].children.push_back(id);
        auto& d = sh.frames[c.parent].depth;
        // A new child has priority 0 and goes after its equals: among priorities -1, 0, 2 it is
        // inserted at index 2.
        size_t at = 0;
        while (at < d.size() && sh.frames[d[at]].priority <= 0)
            ++at;
        d.insert(d.begin() + (ptrdiff_t)at, id);
    }
}

// Shared by the three procedures, with name telling the class. It checks each message against the
// model, updates the model, and sometimes starts a further operation from inside the handler.
i32 ShadowProc(const char* name, const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
    Shadow& sh = *S;
    // Class messages return before the lookup below, which would add a record for an id the model
    // does not hold.
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SHADOW_CHECK(++sh.registered[name] == 1, name);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SHADOW_CHECK(++sh.unregistered[name] == 1, name);
        return 0;
    case FRAME_MSG_GET_BASE:
        return 0;
    default:
        break;
    }
    FrameId id = hdr.frameId;
    // Must come before the indexing, which would make the id known. A create message may name a
    // new id, as a tooltip's does.
    SHADOW_CHECK(sh.frames.count(id) || hdr.msgId == FRAME_MSG_CREATE, id);
    SFrame& s = sh.frames[id];
    SHADOW_CHECK(!s.destroyed, hdr.msgId);  // nothing after FRAME_MSG_DESTROY
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The created flag makes the model act once, even when a frame has two classes.
        if (hdr.reserved == 0 && !s.created) {
            s.created = true;
            Shadow::Create c = sh.creating.back();
            // The tooltip frame is created inside the tooltip calls.
            if (c.childId == FRAME_CHILD_TOOLTIP && c.parent == 1 && s.parent == 0 && id != 1)
                ShadowLink(id, c, true);
            // The popup on top is told it is no longer active, before the new one is placed. The
            // new popup gets no activation of its own on creation.
            if (c.style & FRAME_STYLE_POPUP) {
                if (!sh.popups.empty())
                    sh.expectActivate.emplace_back(sh.popups.back(), 0);
                sh.popups.push_back(id);
                ShadowPlace(id);
            }
        }
        return 0;
    case FRAME_MSG_DESTROY:
        // The frame leaves the model once, on the turn of the class in slot 0: hdr.param pointing
        // at that slot's param shows which class is being called.
        if (hdr.reserved == 0 && FrameFromId(id)->tearingDown && !s.destroyed &&
            FrameFromId(id)->msg.m_classes[0].proc && &FrameFromId(id)->msg.m_classes[0].param == hdr.param) {
            for (FrameId c : s.children)
                SHADOW_CHECK(sh.frames[c].destroyed, c);  // children go first
            s.destroyed = true;
            s.timers.clear();
            sh.alive.erase(std::find(sh.alive.begin(), sh.alive.end(), id));
            // A frame that goes while another is past its FRAME_MSG_DESTROY (a tooltip with its
            // owner) gives its id back before that frame does.
            auto owner = sh.pending.end();
            // Finds the earliest pending frame still in teardown, and the end if there is none.
            // With pending {4, 9}, 9 still in teardown and 12 going now, the result is {4, 12, 9},
            // so after recycling 9 is reused first.
            for (CFrame* t : FrameG().teardowns) {
                auto at = std::find(sh.pending.begin(), sh.pending.end(), FrameIdOf(t));
                if (FrameIdOf(t) != id && at < owner)
                    owner = at;
            }
            sh.pending.insert(owner, id);
            for (auto& [msg, list] : sh.registrations)
                list.erase(std::remove(list.begin(), list.end(), id), list.end());
            if (s.parent) {
                auto& pc = sh.frames[s.parent].children;
                pc.erase(std::find(pc.begin(), pc.end(), id));
                auto& pd = sh.frames[s.parent].depth;
                pd.erase(std::find(pd.begin(), pd.end(), id));
            }
            auto it = std::find(sh.popups.begin(), sh.popups.end(), id);
            if (it != sh.popups.end()) {
                // Only losing the top popup changes activation: the one leaving hears 0, then the
                // one below is placed and hears 1. A popup lower down goes silently.
                if (sh.popups.back() == id) {
                    sh.expectActivate.emplace_back(id, 0);
                    if (sh.popups.size() >= 2) {
                        FrameId below = sh.popups[sh.popups.size() - 2];
                        ShadowPlace(below);
                        sh.expectActivate.emplace_back(below, 1);
                    }
                }
                // Searched again, because ShadowPlace may have rearranged the list since the first
                // search.
                sh.popups.erase(std::find(sh.popups.begin(), sh.popups.end(), id));
            }
        }
        return 0;
    case FRAME_MSG_ACTIVATE:
        sh.gotActivate.emplace_back(id, w);
        return 0;
    case FRAME_MSG_TIMER: {
        auto* t = reinterpret_cast<FrameTimerMsg*>(w);
        auto& timers = s.timers;
        // Of the timers with that id that may have fired, the one whose time fits best.
        auto it = timers.end();
        // Several timers of a frame may share an id. A candidate must have run its full time and
        // be no younger than the reported elapsed time; the youngest of them is taken. With ages
        // 0.30 and 0.16, both due after 0.1, an elapsed time of 0.16 picks the second.
        for (auto x = timers.begin(); x != timers.end(); ++x) {
            if (x->id == t->timerId && t->elapsed >= x->seconds && t->elapsed <= x->since + 1e-3f &&
                (it == timers.end() || x->since < it->since))
                it = x;
        }
        if (it == timers.end()) {
            std::string have;
            for (auto& x : timers)
                have += std::to_string(x.id) + ":" + std::to_string(x.seconds) + "/" + std::to_string(x.since) + " ";
            SHADOW_CHECK(it != timers.end(), id, t->timerId, t->elapsed, have);  // once, never early
        }
        // Removed before any nested operation, so a second message for the same timer finds no
        // match.
        if (it != timers.end())
            timers.erase(it);
        ++sh.fired;
        // Nesting stops at three levels, which keeps handlers that trigger handlers from recursing
        // without end.
        if (sh.depth < 3 && Rand(3) == 0) {
            ++sh.depth;
            Op(sh.depth);
            --sh.depth;
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY_HOOK:
        if (Rand(20) == 0)
            *reinterpret_cast<u32*>(l) = 1;
        [[fallthrough]];
    case FRAME_MSG_NOTIFY:
    case MSG_PING:
        // Size notifications also come from a frame half released: the model could not tell
        // the order in which ids go back then.
        if (hdr.msgId != MSG_PING && reinterpret_cast<NotifyParams*>(w)->notifyId == FRAME_NOTIFY_SIZE)
            return 0;
        // Nothing is started from here during a broadcast, so the check below faces only the
        // changes that the cast handlers make.
        if (sh.depth < 3 && Rand(4) == 0 && !sh.casting) {
            ++sh.depth;
            Op(sh.depth);
            --sh.depth;
        }
        return (i32)Rand(2);
    case FRAME_MSG_CLOSE_QUERY:
        *reinterpret_cast<u32*>(l) = Rand(3) == 0;
        return 0;
    case MSG_CAST_A:
    case MSG_CAST_B:
        // Deliveries must follow the snapshot, skipping frames that lost their registration
        // meanwhile. With {3, 5, 8}, if 3 destroys 5, the next delivery must be to 8. A frame
        // registered after the start is not in the snapshot and must not be reached.
        if (sh.casting && hdr.msgId == sh.castMsg) {
            auto& snap = sh.castSnapshot;
            auto& regs = sh.registrations[sh.castMsg];
            while (sh.castPos < snap.size() && std::find(regs.begin(), regs.end(), snap[sh.castPos]) == regs.end())
                ++sh.castPos;
            SHADOW_CHECK(sh.castPos < snap.size() && snap[sh.castPos] == id, id);
            ++sh.castPos;
            ++sh.casts;
            // Handlers may unregister themselves or destroy another frame.
            if (Rand(8) == 0) {
                FrameUnregisterBroadcast(id, sh.castMsg);
                regs.erase(std::remove(regs.begin(), regs.end(), id), regs.end());
            } else if (Rand(16) == 0) {
                FrameId victim = RandomFrame();
                // Leaves the root, id 1, alive and does not destroy a frame already going.
                if (victim > 1 && FrameIsValid(victim) && !FrameFromId(victim)->tearingDown)
                    FrameDestroy(victim);
            }
        }
        return 0;
    default:
        return FrameDefProc(hdr, w, l);
    }
}

i32 ProcA(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    // Returning without setting baseProc makes A the bottom class.
    if (h.msgId == FRAME_MSG_GET_BASE)
        return 0;
    return ShadowProc("A", h, w, l);
}
// B's base is A: two classes, one frame.
i32 ProcB(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    if (h.msgId == FRAME_MSG_GET_BASE) {
        *reinterpret_cast<GetBaseParams*>(w)->baseProc = ProcA;
        return 0;
    }
    // Only the life-cycle messages reach the model under B's name. The rest take the default path.
    if (h.msgId == FRAME_MSG_CREATE || h.msgId == FRAME_MSG_DESTROY || h.msgId == FRAME_MSG_CLASS_REGISTER ||
        h.msgId == FRAME_MSG_CLASS_UNREGISTER)
        return ShadowProc("B", h, w, l);
    return FrameDefProc(h, w, l);
}
i32 ProcTip(const FrameMsgHeader& h, uintptr_t w, uintptr_t l) {
    // A fixed size of 30 x 10 for the tooltip's measure request.
    if (h.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(w);
        m->answer[0] = 30;
        m->answer[1] = 10;
        return 0;
    }
    return ShadowProc("T", h, w, l);
}

// Creates a frame in both the model and the core and compares the ids. A parent of 0 is recorded
// as the root, except for the very first frame, which is the root itself.
FrameId CreateFrame(FrameId parent, u32 childId, u32 style, FrameProc proc) {
    Shadow::Create c{parent ? parent : (S->alive.empty() ? 0 : 1), childId, style};
    FrameId want = ExpectNewId();
    // Linked before FrameCreate, since handlers run inside that call and already need the record.
    ShadowLink(want, c, false);
    S->creating.push_back(c);
    FrameId id = FrameCreate(parent, style, childId, proc, 0, nullptr);
    S->creating.pop_back();
    SHADOW_CHECK(id == want, id, want, S->freeIds.size(), S->pending.size(), S->frames.count(id),
                 S->frames.count(id) ? S->frames[id].destroyed : false, FrameG().ids.PendingCount());
    return id;
}

// Applies one random operation to a random frame, in the core and in the model. An unsuitable draw
// does nothing.
void Op(u32 depth) {
    Shadow& sh = *S;
    sh.nested += depth > 0;
    sh.peakFrames = std::max(sh.peakFrames, sh.alive.size());
    FrameId f = RandomFrame();
    // Nested operations may meet a frame that is half made or going away, so being listed as alive
    // is not enough.
    bool usable = f && FrameIsValid(f) && (FrameGetState(f) & FRAME_STATE_CREATED) &&
                  !FrameFromId(f)->tearingDown && !FrameIsDestroying(f);
    // Handlers get only operations 0 to 8. Broadcasts, timer passes and recycling stay at the top
    // level, so no record is erased while a handler still refers to it.
    u32 op = Rand(depth ? 9 : 16);
    if (sh.growing && !depth && Rand(6) == 0)
        op = 0;
    switch (op) {
    case 0:
    case 1: {  // create, every style
        if (!usable || sh.alive.size() >= MAX_FRAMES)
            return;
        static const u32 styles[] = {0, FRAME_STYLE_HIDDEN, FRAME_STYLE_DISABLED, FRAME_STYLE_POPUP,
                                     FRAME_STYLE_OVERLAY, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                                     FRAME_STYLE_POPUP | FRAME_STYLE_MODAL, FRAME_STYLE_FILL_PARENT};
        // The 8 is the length of the table above and has to change with it.
        u32 style = styles[Rand(8)];
        if (Rand(50) == 0 && !FrameGetChild(0, FRAME_CHILD_DRAG) && !sh.casting)
            CreateFrame(0, FRAME_CHILD_DRAG, FRAME_STYLE_POPUP, ProcA);
        else
            CreateFrame(f, Rand(5), style, Rand(2) ? ProcA : ProcB);
        return;
    }
    case 2:  // destroy
        // Growth phases make this twenty times rarer, so creation wins. The root is excluded here
        // and in the next two operations, as the rest of the run needs it.
        if (usable && f != 1 && Rand(3) == 0 && (!sh.growing || Rand(20) == 0))
            FrameDestroy(f);
        return;
    case 3:  // destroy children
        if (usable && f != 1 && Rand(4) == 0 && (!sh.growing || Rand(50) == 0))
            FrameDestroyChildren(f);
        return;
    case 4:  // close
        if (usable && f != 1 && (!sh.growing || Rand(20) == 0))
            FrameClose(f);
        return;
    case 5:  // send and notify
        if (!usable)
            return;
        if (Rand(2))
            FrameSendMessage(f, MSG_PING, 0, 0);
        else if (f != 1)
            FrameNotifyParent(f, FRAME_NOTIFY_EX, 0, 0);
        return;
    case 6: {  // timers
        if (!usable)
            return;
        u32 id = Rand(3);
        if (Rand(4) == 0) {
            FrameKillTimer(f, id);
            auto& t = sh.frames[f].timers;
            t.erase(std::remove_if(t.begin(), t.end(), [&](const SFrame::Timer& x) { return x.id == id; }), t.end());
        } else {
            float seconds = (float)Rand(5) * 0.05f;
            FrameSetTimer(f, id, seconds);
            // Setting a timer adds one even if the id is in use, while killing removes all with
            // that id.
            sh.frames[f].timers.push_back({id, seconds, 0});
        }
        return;
    }
    case 7: {  // (un)register
        if (!usable)
            return;
        u32 msg = Rand(2) ? MSG_CAST_A : MSG_CAST_B;
        auto& regs = sh.registrations[msg];
        if (Rand(3) == 0) {
            FrameUnregisterBroadcast(f, msg);
            regs.erase(std::remove(regs.begin(), regs.end(), f), regs.end());
        } else {
            FrameRegisterBroadcast(f, msg);
            // Registering twice keeps the first place, and order of registration is order of
            // delivery.
            if (std::find(regs.begin(), regs.end(), f) == regs.end())
                regs.push_back(f);
        }
        return;
    }
    case 8:  // z-order and moving siblings
        if (!usable || f == 1)
            return;
        if (Rand(2)) {
            i32 priority = (i32)Rand(5) - 2;
            FrameSetZOrder(f, priority);
            SFrame& s = sh.frames[f];
            if (s.priority == priority)
                return;  // unchanged: stays where it is
            s.priority = priority;
            auto& d = sh.frames[s.parent].depth;
            d.erase(std::find(d.begin(), d.end(), f));
            // The frame goes behind those of equal priority, so it ends up last among its equals.
            size_t at = 0;
            while (at < d.size() && sh.frames[d[at]].priority <= priority)
                ++at;
            d.insert(d.begin() + (ptrdiff_t)at, f);
        } else {
            SFrame& s = sh.frames[f];
            auto& c = sh.frames[s.parent].children;
            FrameId sibling = Rand(3) ? c[Rand((u32)c.size())] : 0;
            u32 mode = Rand(2);
            FrameMoveSibling(f, mode, sibling);
            // A frame moved next to itself stays put. Otherwise it is removed first and the
            // sibling looked up afterwards, since positions shift. Mode 0 means after the sibling,
            // or first without one; mode 1 before it, or last.
            if (sibling != f) {
                c.erase(std::find(c.begin(), c.end(), f));
                if (!sibling)
                    c.insert(mode == 0 ? c.begin() : c.end(), f);
                else {
                    auto at = std::find(c.begin(), c.end(), sibling);
                    c.insert(mode == 0 ? at + 1 : at, f);
                }
            }
        }
        return;
    case 9: {  // broadcast, checked against the registrations
        u32 msg = Rand(2) ? MSG_CAST_A : MSG_CAST_B;
        sh.casting = true;
        sh.castMsg = msg;
        // A copy, because handlers change the live list during the broadcast.
        sh.castSnapshot = sh.registrations[msg];
        sh.castPos = 0;
        FrameBroadcast(msg, 0, 0);
        auto& regs = sh.registrations[msg];
        // Entries the broadcast never reached are fine only if their registration went away
        // meanwhile.
        for (size_t i = sh.castPos; i < sh.castSnapshot.size(); ++i)
            SHADOW_CHECK(std::find(regs.begin(), regs.end(), sh.castSnapshot[i]) == regs.end(), sh.castSnapshot[i]);
        sh.casting = false;
        return;
    }
    case 10: {  // tooltips: give a frame one and make it (or nothing) active
        if (!usable || f == 1 || FrameTipIsTipFrame(FrameFromId(f)) || !kTooltipOps)
            return;
        // Put in place before the calls, because the tooltip frame is made somewhere inside them
        // and its create handler reads this entry.
        sh.creating.push_back({1, FRAME_CHILD_TOOLTIP, FRAME_STYLE_POPUP});
        if (Rand(3))
            FrameSetTooltip(f, 0, ProcTip, 0, 0);
        if (FrameIsValid(f))
            FrameTipSetActiveFrame(Rand(4) ? f : 0);
        sh.creating.pop_back();
        return;
    }
    case 11:
        if (usable && (FrameTestStyles(f, FRAME_STYLE_POPUP)) && Rand(2)) {
            // The old top must be read before ShadowPlace reorders the list. A popup already on
            // top still hears 0 and then 1.
            sh.expectActivate.emplace_back(sh.popups.back(), 0);
            ShadowPlace(f);
            sh.expectActivate.emplace_back(f, 1);
            FrameActivate(f);
        }
        return;
    case 12: {  // timer pass
        float dt = (float)Rand(4) * 0.04f;
        sh.maxDt = std::max(sh.maxDt, dt);
        // Ages advance before the pass, because the timer handler compares the reported time with
        // them while the pass runs.
        for (auto& [id, s] : sh.frames)
            for (auto& t : s.timers)
                t.since += dt;
        // The limit checked next is generous: with steps up to 0.12, a 0.1 second timer may stay
        // until its age is 0.46.
        FrameTimersAdvance(dt);
        // Nothing due is left behind for more than one extra pass.
        for (auto& [id, s] : sh.frames)
            for (auto& t : s.timers)
                SHADOW_CHECK(t.since <= t.seconds + 3 * sh.maxDt + 1e-3f, id, t.since, t.seconds);
        return;
    }
    case 13:
        // Width and height may come out as 0, which sends the frame through the measured-size path
        // too.
        if (usable)
            FrameSetRect(f, {(float)Rand(300), (float)Rand(300)}, {(float)Rand(200), (float)Rand(200)});
        FrameLayoutPass();
        return;
    case 14: {  // the update: ids come free, last destroyed first
        FrameRecycleIds();
        // Appended in destruction order and taken from the back, which gives last destroyed, first
        // reused.
        for (FrameId id : sh.pending)
            sh.freeIds.push_back(id);
        sh.pending.clear();
        for (auto it = sh.frames.begin(); it != sh.frames.end();)
            it = it->second.destroyed ? sh.frames.erase(it) : std::next(it);
        return;
    }
    default:
        if (usable)
            FrameShow(f, Rand(2));
        return;
    }
}

// Compares the child and depth orders of four random frames, then the whole popup order and the
// activation messages since the previous comparison.
void CompareOrders() {
    Shadow& sh = *S;
    for (int k = 0; k < 4; ++k) {
        FrameId f = RandomFrame();
        if (!f)
            return;
        std::vector<FrameId> children, depth;
        for (FrameId c = FrameEnumChildren(f, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(f, FRAME_REL_NEXT_CHILD, c))
            children.push_back(c);
        for (FrameId c = FrameEnumChildren(f, FRAME_REL_FIRST_DEPTH, 0); c; c = FrameEnumChildren(f, FRAME_REL_NEXT_DEPTH, c))
            depth.push_back(c);
        SHADOW_CHECK(children == sh.frames[f].children, f);
        SHADOW_CHECK(depth == sh.frames[f].depth, f);
    }
    TArray<FrameId> popups;
    FrameCollectPopups(&popups);
    SHADOW_CHECK(std::vector<FrameId>(popups.begin(), popups.end()) == sh.popups, sh.popups);
    SHADOW_CHECK(sh.gotActivate == sh.expectActivate, sh.gotActivate, sh.expectActivate);
    sh.activations += sh.gotActivate.size();
    sh.tooltips += FrameGetChild(0, FRAME_CHILD_TOOLTIP) != 0;
    // Both lists are emptied together, so a comparison covers only the operations since the last
    // one.
    sh.gotActivate.clear();
    sh.expectActivate.clear();
}

}  // namespace

// Disabled until the model's timer and tooltip bookkeeping agrees with the frame core (see the report).
TEST(FrameShadow, RandomOperationsMatchTheModel) {
    // Restarts the ids, so the root gets id 1. The model has that number written into its tooltip,
    // drag and root tests.
    FrameG().ids.Clear();
    Shadow shadow;
    S = &shadow;
    FrameSetUiSize(1024, 768);
    FrameId root = CreateFrame(0, 0, 0, ProcA);
    ASSERT_EQ(root, 1u);
    shadow.frames[1].parent = 0;
    for (u32 i = 0; i < OPS && !shadow.failures; ++i) {
        // Alternates every 25000 steps: 0 to 24999 grows, 25000 to 49999 does not, and so on.
        shadow.growing = (i / 25000) % 2 == 0;
        Op(0);
        if (i % 16 == 0)
            CompareOrders();
    }
    // These minimums fail a run that agrees with the model only because it hardly exercised it.
    EXPECT_GT(shadow.peakFrames, 2000u);
    EXPECT_GT(shadow.casts, 1000u);
    EXPECT_GT(shadow.fired, 1000u);
    EXPECT_GT(shadow.activations, 100u);
    EXPECT_GT(shadow.nested, 1000u);
    EXPECT_GT(shadow.tooltips, 10u);
    // The handlers run once more for the whole tree, so S must still point at the model here.
    FrameDestroy(root);
    EXPECT_EQ(FrameLiveCount(), 0u);
    EXPECT_EQ(shadow.unregistered, shadow.registered) << "every procedure hears once that the last frame went";
    EXPECT_TRUE(FrameG().layoutQueue.Empty());
    EXPECT_TRUE(FrameG().timerFrames.Empty());
    std::printf("peak %zu frames, %zu deliveries, %zu timers, %zu activations, %zu nested ops\n", shadow.peakFrames,
                shadow.casts, shadow.fired, shadow.activations, shadow.nested);
    FrameResetGlobals();
    S = nullptr;
}

}  // namespace FrShadowTests
