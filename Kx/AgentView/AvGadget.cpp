// The gadget view: a usable object of the map (a door, a chest, a lever) with its idle,
// activation and launch sequences, the projectiles and hits it queues for its launch, the items
// that come out of it at its activation, and its team colours. Its type (model, scale, value
// word) comes from the gadget client.
#include <cmath>
#include <utility>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/AgentView/AvWorldInt.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Gadget/Gadget.h"

namespace IAgentView {

namespace {

constexpr u32 SEQ_IDLE = 921722417;
constexpr u32 SEQ_ACTIVATE = 904310313;  // 0x35E6AE29
constexpr u32 SEQ_LAUNCH = 1858019780;
// The types that OnTrigger tells apart. TRIGGER_KIND_EXECUTE below is no such type but the kind of
// mark looked up inside a sequence.
constexpr u32 TRIGGER_ACTIVATED = 0;
constexpr u32 TRIGGER_HOLD_RELEASE = 14;
constexpr u32 TRIGGER_LAUNCH = 15;
constexpr u32 TRIGGER_KIND_EXECUTE = 1;
constexpr u32 POINT_LAUNCH = 34894;
constexpr u32 BLIT_EMBLEM_SLOT = 2;  // the texture a guild's emblem is drawn on
constexpr u32 MODEL_FLAGS = 2;
constexpr u32 SORT_GROUP = 3;
constexpr u32 TYPE_USABLE_BITS = 6;
constexpr u32 NAME_COLOUR = 0xFFFFFF00, NAME_DIM_COLOUR = 0xC0FFFF00;
constexpr f32 TARGET_GROUND_TOLERANCE = 5.0f;
constexpr f32 HOLD_LONGEST = 60.0f;

// The play flags of a sequence change: frozen unless bit 0x8, cut unless the given bit.
u32 PlayFlags(u32 flags, u32 cutBit) {
    // With cutBit 0x2, flags 0 give all three play bits, flags 0x2 just MODEL_SEQ_ONCE, and flags
    // 0xA none.
    return (flags & 0x8 ? 0 : MODEL_SEQ_ONCE) | (flags & cutBit ? 0 : MODEL_SEQ_AT_END | MODEL_SEQ_CUT);
}

// The first execute trigger's time; none counts as 0.
f32 ExecuteTime(HModel model, i32 index) {
    const f32 t = AvSeqTriggerTime(model, index, TRIGGER_KIND_EXECUTE);
    return std::isfinite(t) ? t : 0.0f;
}

// Says which items wait for which gadget. A gadget may have several entries, and it need not have
// a view when they are added.
std::vector<std::pair<u32, u32>>& DropTable() {
    static std::vector<std::pair<u32, u32>> s_table;  // {item agent, gadget agent}
    return s_table;
}

// A gadget's view, driven by the AvGadget functions below. Requests become actions and triggers in
// its two lists, and OnTrigger carries them out when their time comes. An action can sit in the
// view's list and in a trigger's list at once, through separate links.
class CGadgetView : public CAgentView {
public:
    CGadgetView(u32 agentId, u32 gadgetIndex, const GadgetCliType& type)
        : CAgentView(agentId, AV_TYPE_GADGET), m_gadgetIndex(gadgetIndex), m_gadgetFlags(type.value) {
        m_flags &= ~(AV_GADGET_ACTIVATING | 0x10000u);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(type.modelFileId, path);
        HModel model = ModelCreate(path, m_position, MODEL_FLAGS);
        // The view works through m_model from here on; the local handle is closed once the model
        // is set up.
        SetModel(model);
        ModelSetSortGroup(m_model, SORT_GROUP);
        HandleClose(model);
        // The type gives its size in percent, so 150 becomes a scale of 1.5 and 100 needs no call.
        if (type.percentage != 100)
            SetScale((f32)type.percentage * 0.01f, true);
        ModelSeqPlay(m_model, SEQ_IDLE, MODEL_SEQ_AT_END | MODEL_SEQ_CUT | MODEL_SEQ_ONCE);
    }

    // Its triggers would reach a later view of the agent: they go, with the actions.
    ~CGadgetView() override { DropQueues(); }

    void DropQueues() {
        // Both loops take the head again each time, so they end only because freeing or cancelling
        // takes the record out of its list. On empty lists nothing happens, so a second call does
        // no harm.
        while (ActionChar* a = m_actions.Head())
            ActionCharFree(a);
        while (CTrigger* t = m_triggers.Head())
            AvTriggerCancel(t);
    }

    void Describe(u32 selected, AvSelectLook* out) override { DescribeWorldObject(selected, out); }

    void GetLabels(AvLabel* first, AvLabel* second) override {
        *first = {GadgetCliGetName(m_agentId), 0, NAME_COLOUR, NAME_DIM_COLOUR, 0};
        if (second)
            *second = {};
    }

    void FlushQueues() override {
        // The triggers present when the flush starts fire or are cancelled by their type, the
        // way the character view's flush treats them; the actions go; what is left is cancelled.
        TArray<CTrigger*> present;
        for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
            present.Add(t);
        // Firing one trigger can remove others from the list, so each is looked up again before
        // use. The search compares pointers without reading through t, which may be gone by then.
        for (CTrigger* t : present) {
            bool still = false;
            for (CTrigger* c = m_triggers.Head(); c && !still; c = m_triggers.Next(c))
                still = c == t;
            if (still)
                AvTriggerFire(t);
        }
        // Runs after the firing, because a launch can schedule a landing and tie waiting hits to
        // it. Such a landing is not among those gathered above, so it is cancelled and not fired.
        while (ActionChar* a = m_actions.Head())
            ActionCharFree(a);
        while (CTrigger* t = m_triggers.Head())
            AvTriggerCancel(t);
    }

    bool Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) override {
        if (notVisible)
            return false;
        // The fade is brought up to date before m_alpha is tested, so a view that has just faded
        // out is skipped in this same frame.
        UpdateFade();
        if (!m_alpha || !m_model)
            return false;
        ModelUpdate(m_model, elapsed, renderList, 0);
        m_flags |= AV_FLAG_DRAWN;
        return true;
    }

    u32 QueryMask(u32 mask, u32* penalty) override {
        *penalty = 0;
        // The type must have at least one of the bits in 6: a value of 4 passes, a value of 8 does
        // not. A disabled gadget is refused whatever its type.
        return (mask & AV_TYPE_GADGET) && (m_gadgetFlags & TYPE_USABLE_BITS) && !(m_flags & AV_GADGET_DISABLED);
    }

    void OnTrigger(CTrigger* trigger) override {
        switch (trigger->m_type) {
            case TRIGGER_HOLD_RELEASE:
                while (ActionChar* a = trigger->m_actions.Head()) {
                    // The key must be read before the action is freed. It names the hits that the
                    // null view holds back for this landing.
                    ReleaseHeldKey(a->p[0].u);
                    ActionCharFree(a);
                }
                break;
            case TRIGGER_LAUNCH:
                if (ActionChar* a = trigger->m_actions.Head()) {
                    // Fly reads target, flight time and key from the action, so the action is
                    // freed only afterwards.
                    Fly(a);
                    ActionCharFree(a);
                }
                break;
            case TRIGGER_ACTIVATED:
                // The items wait for the execute moment of the activation sequence, the delay that
                // Activate gave this trigger.
                if (trigger->m_context == SEQ_ACTIVATE)
                    TakeGadgetDrops(m_agentId, [](u32 item) { ItemAppear(item, true); });
                break;
            default: break;
        }
    }

    CTrigger* Schedule(u32 type, f32 delay, uintptr_t context = 0) {
        CTrigger* t = AvTriggerCreateForAgent(type, delay, context, 0, m_agentId);
        // Linking the trigger to the view lets the lookups find it and lets DropQueues cancel it
        // before the view goes.
        m_triggers.LinkTail(t);
        return t;
    }

    // Lets a projectile join a launch still pending, so that it leaves at the sequence's execute
    // moment. With none pending it gets a trigger of its own without delay. Fired triggers are
    // passed over, since an action added to one would come too late.
    CTrigger* FindOrSchedule(u32 type) {
        for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
            if (t->m_type == type && !t->m_fired)
                return t;
        return Schedule(type, 0);
    }

    // Fills in the common fields only; the caller sets the p slots, whose meaning depends on the
    // code.
    ActionChar* QueueAction(u32 code) {
        ActionChar* a = ActionCharAlloc();
        a->code = code;
        a->agent = m_agentId;
        a->time = (f32)AvTriggerClock();
        m_actions.LinkTail(a);
        return a;
    }

    void Activate(u32 flags) {
        const i32 index = AvSeqFind(m_model, SEQ_ACTIVATE, 0);
        // Without an activation sequence the trigger is still scheduled, with no delay, so the
        // gadget's items appear all the same.
        f32 delay = 0;
        if (index >= 0) {
            ModelSeqPlayIndex(m_model, (u32)index, PlayFlags(flags, 0x2));
            delay = ExecuteTime(m_model, index);
        }
        Schedule(TRIGGER_ACTIVATED, delay, SEQ_ACTIVATE);
        m_flags |= AV_GADGET_ACTIVATING;
    }

    // Falls back to sequence 0 when the model has no idle sequence. It ends the activating state
    // but cancels no trigger, so a scheduled activation still releases its items.
    void SetIdle(u32 flags) {
        i32 index = AvSeqFind(m_model, SEQ_IDLE, 0);
        if (index < 0)
            index = 0;
        if (m_model)
            ModelSeqPlayIndex(m_model, (u32)index, PlayFlags(flags, 0x4));
        m_flags &= ~AV_GADGET_ACTIVATING;
    }

    void Launch() {
        i32 index = AvSeqFind(m_model, SEQ_LAUNCH, 0);
        if (index < 0) {
            LogMsg(2, "Gadget lacks launch animation");
            index = 0;
        }
        if (m_model)
            ModelSeqPlayIndex(m_model, (u32)index, MODEL_SEQ_ONCE);
        // Asks for the time directly and not through ExecuteTime, which turns a missing trigger
        // into 0 and would hide the case logged below.
        f32 delay = AvSeqTriggerTime(m_model, index, TRIGGER_KIND_EXECUTE);
        if (!std::isfinite(delay)) {
            LogMsg(2, "Gadget launch animation lacks execute trigger");
            delay = 0;
        }
        Schedule(TRIGGER_LAUNCH, delay);
    }

    void QueueProjectile(const f32 target[2], u32 plane, f32 flightTime, u32 kind, u32 effectId) {
        CTrigger* t = FindOrSchedule(TRIGGER_LAUNCH);
        ActionChar* a = QueueAction(AV_CHAR_ACTION_PROJECTILE);
        // Fly reads these slots in the same order: effect, flight time, key, target x and y,
        // plane. AvCharQueueProjectile swaps the first and third, so the two layouts must not be
        // mixed.
        a->p[0].u = effectId;
        a->p[1].f = flightTime;
        a->p[2].u = kind;
        a->p[3].f = target[0];
        a->p[4].f = target[1];
        a->p[5].u = plane;
        t->m_actions.LinkTail(a);
    }

    // The hit waits for the landing of the projectile of its key: on the landing's trigger when
    // that projectile flies already, else queued until it does.
    void QueueHold(u32 key, u32 value) {
        ActionChar* a = QueueAction(AV_CHAR_ACTION_PROJECTILE_HIT);
        // If the loop finds no landing, this action stays in m_actions without a trigger, and Fly
        // collects it when the projectile of the key starts.
        a->p[0].u = key;
        for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
            if (t->m_type == TRIGGER_HOLD_RELEASE && !t->m_fired && t->m_context == key) {
                t->m_actions.LinkTail(a);
                break;
            }
        // The null view's hit (the context the hit's effects join) waits on a trigger of the
        // key until the projectile lands, or, when it never does, for HOLD_LONGEST seconds.
        CCharView* null = CharNullView();
        if (!null)
            return;
        // Hits of one key share a trigger, so the longest wait runs from the first of them and
        // later hits do not extend it.
        CTrigger* held = HeldTrigger(key);
        if (!held)
            held = null->Schedule(TRIGGER_HOLD_RELEASE, HOLD_LONGEST, key, 1);
        ActionChar* hit = null->QueueAction(AV_CHAR_ACTION_PROJECTILE_HIT);
        hit->p[0].u = key;
        hit->p[1].u = value;
        // Takes the hit off the list that its sequenceLink was in before it joins the sideline
        // queue.
        hit->sequenceLink.Unlink();
        null->m_actionSidelineQueue.LinkTail(hit);
        held->m_actions.LinkTail(hit);
    }

    // Searches the null view's triggers, not this view's. The key is kept in the trigger's
    // context, and a fired trigger no longer counts as waiting.
    static CTrigger* HeldTrigger(u32 key) {
        CCharView* null = CharNullView();
        if (!null)
            return nullptr;
        for (CTrigger* t = null->m_triggerList.Head(); t; t = null->m_triggerList.Next(t))
            if (t->m_type == TRIGGER_HOLD_RELEASE && !t->m_fired && t->m_context == key)
                return t;
        return nullptr;
    }

    void SetTeamColor(u32 colorIndex) {
        if (!m_model)
            return;
        HGrTexture texture = nullptr, second = nullptr;
        u32 slot = 1;
        ModelGetBlitTexture(m_model, slot, &texture, &second);
        // Slot 1 is tried first and slot 0 after it. The assignment inside the call keeps slot in
        // step with the texture found, so the reset below acts on the same one.
        if (!texture)
            ModelGetBlitTexture(m_model, slot = 0, &texture, &second);
        if (texture) {
            // A tint starts from the source image, not from the last colour.
            ModelResetBlitTexture(m_model, slot);
            // Index 0 means no team: the reset above has then already brought back the source
            // image.
            if (colorIndex) {
                const ColorAdjust& tint = *ConstColorGetTeamTint(colorIndex);
                GrTextureAdjustColor(texture, tint.c[0], tint.c[1], tint.c[2], tint.c[3], tint.c[4]);
            }
        }
        HandleCloseSafe(texture);
        // The second texture is not used here, but its handle came with the call and has to be
        // closed as well.
        HandleCloseSafe(second);
    }

    // The colour of the mission's party of the key; a key with no game entry changes nothing.
    void SetPartyColor(u32 missionKey) {
        const u32* emblem = nullptr;
        const u32 colour = AvProcs().missionGameColor(missionKey, &emblem);
        // Colour 0 marks a missing entry, so it is caught here; passed on to SetTeamColor it would
        // wipe the present tint.
        if (!colour) {
            LogMsg(2, "AgentView: gadget %u: the mission has no game entry %#x; colours kept", m_agentId,
                   missionKey);
            return;
        }
        // A guild's emblem in the party's colour where the model carries an emblem texture.
        HGrTexture texture = nullptr;
        if (m_model && emblem)
            ModelGetBlitTexture(m_model, BLIT_EMBLEM_SLOT, &texture, nullptr);
        if (texture) {
            ModelResetBlitTexture(m_model, BLIT_EMBLEM_SLOT);
            AvProcs().blitEmblem(texture, emblem, colour);
            HandleClose(texture);
            // The emblem takes the place of the tint: once it is drawn, the team colour texture is
            // left as it was.
            return;
        }
        SetTeamColor(colour);
    }

    // Disabling also takes away the target and the mark, and enabling does not bring them back.
    void SetDisabled(bool disabled) {
        if (disabled) {
            m_flags |= AV_GADGET_DISABLED;
            SetTarget(false);
            SetMarked(false);
        } else {
            m_flags &= ~AV_GADGET_DISABLED;
        }
    }

    // Kept so that AvGadgetGetValue can look the type up anew, while m_gadgetFlags holds the value
    // from the time of creation.
    u32 m_gadgetIndex;
    u32 m_gadgetFlags;

private:
    // The projectile of a launched action flies from the launch point to its target on the
    // ground; its landing releases the hits queued for it after the flight.
    void Fly(const ActionChar* a) {
        const ConstEffect* effect = ConstEffectGet(a->p[0].u);
        f32 start[3];
        GetAttachPoint(POINT_LAUNCH, start);
        AgentPoint at{a->p[3].f, a->p[4].f, a->p[5].u, nullptr};
        // The request carries no height for the target, so it is taken from the map on the given
        // plane.
        const f32 end[3] = {at.x, at.y, AvProcs().mapGetAltitude(&at, TARGET_GROUND_TOLERANCE)};
        // With an unknown effect nothing is seen to fly, but the landing is still scheduled, so
        // the waiting hits are not stuck.
        if (effect)
            AvProcs().projLaunch(effect->file, start, end, a->p[1].f);
        const u32 key = a->p[2].u;
        CTrigger* landing = Schedule(TRIGGER_HOLD_RELEASE, a->p[1].f, key);
        // Picks up the hits that QueueHold left without a trigger. Those already linked are
        // skipped, because they belong to another landing.
        for (ActionChar* h = m_actions.Head(); h; h = m_actions.Next(h))
            if (h->code == AV_CHAR_ACTION_PROJECTILE_HIT && h->p[0].u == key && !h->triggerLink.IsLinked())
                landing->m_actions.LinkTail(h);
    }

    // The null view's hits waiting for the projectile of the key are shown.
    static void ReleaseHeldKey(u32 key) {
        // Fires the trigger ahead of its longest wait. When no hit waits for the key there is
        // nothing to do.
        if (CTrigger* t = HeldTrigger(key))
            AvTriggerFire(t);
    }

    TList<ActionChar> m_actions{LINK_OFFSET(ActionChar, queueLink)};
    AvTriggerList m_triggers{AV_TRIGGER_OWNER_LINK};
};

CGadgetView* Find(u32 agentId) {
    return static_cast<CGadgetView*>(AvManagerFindGadget(agentId));
}

// For requests where a missing view is worth a log line; launches, projectiles, holds and value
// queries use Find and pass over it in silence.
CGadgetView* Required(u32 agentId, const char* what) {
    CGadgetView* view = Find(agentId);
    if (!view)
        LogMsg(2, "AgentView: %s of agent %u, which has no gadget view", what, agentId);
    return view;
}

bool FiniteTarget(u32 agentId, const f32 target[2], f32 flightTime) {
    // The flight time later becomes the delay of the landing trigger, so zero and negative values
    // are refused along with those that are not finite.
    if (std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(flightTime) && flightTime > 0)
        return true;
    LogMsg(2, "AgentView: projectile of agent %u refused: its target or flight time is no number", agentId);
    return false;
}

}  // namespace

void TakeGadgetDrops(u32 gadgetAgent, void (*each)(u32 itemAgent)) {
    // The entries leave the table before the first callback runs, so a callback may change the
    // table without upsetting the loop. With {7,3}, {8,4} and {9,3}, gadget 3 yields items 7 and 9
    // in that order, and {8,4} stays.
    std::vector<u32> items;
    std::vector<std::pair<u32, u32>>& table = DropTable();
    for (size_t i = 0; i < table.size();) {
        if (table[i].second == gadgetAgent) {
            items.push_back(table[i].first);
            table.erase(table.begin() + (ptrdiff_t)i);
        } else {
            // Advances only when nothing was erased, since erasing moves the next entry into this
            // place.
            ++i;
        }
    }
    for (u32 item : items)
        each(item);
}

void AddGadgetDrop(u32 itemAgent, u32 gadgetAgent) {
    // Duplicates are not filtered. The entry stays until the gadget's activation trigger takes it
    // or the table is emptied at shutdown.
    DropTable().push_back({itemAgent, gadgetAgent});
}

}  // namespace IAgentView

using namespace IAgentView;

void AvGadgetCreate(u32 agentId, u32 gadgetIndex) {
    // An agent has at most one view of whatever kind, so a second one is refused and the first is
    // kept.
    if (ManagerFindAgent(agentId)) {
        LogMsg(2, "AgentView: gadget view of agent %u refused: the agent has a view", agentId);
        return;
    }
    const GadgetCliType* type = GadgetCliGetEntry(gadgetIndex);
    if (!type) {
        LogMsg(2, "AgentView: gadget view of agent %u refused: no gadget type %u", agentId, gadgetIndex);
        return;
    }
    if (!AvManagerIsRunning())
        return;
    // The manager holds the view from here on, and AvGadgetDestroy removes it through the manager
    // too.
    AvManagerAddView(new CGadgetView(agentId, gadgetIndex, *type));
}

void AvGadgetDestroy(u32 agentId) {
    if (CGadgetView* view = Required(agentId, "gadget removal"))
        AvManagerRemoveView(view);
}

void AvGadgetActivate(u32 agentId, u32 flags) {
    if (CGadgetView* view = Required(agentId, "gadget activation"))
        view->Activate(flags);
}

void AvGadgetSetIdle(u32 agentId, u32 flags) {
    if (CGadgetView* view = Required(agentId, "gadget idle"))
        view->SetIdle(flags);
}

void AvGadgetLaunch(u32 agentId) {
    if (CGadgetView* view = Find(agentId))
        view->Launch();
}

void AvGadgetQueueProjectile(u32 agentId, const f32 target[2], u32 plane, f32 flightTime, u32 kind, u32 effectId) {
    CGadgetView* view = Find(agentId);
    if (view && FiniteTarget(agentId, target, flightTime))
        view->QueueProjectile(target, plane, flightTime, kind, effectId);
}

void AvGadgetQueueHold(u32 agentId, u32 key, u32 value) {
    if (CGadgetView* view = Find(agentId))
        view->QueueHold(key, value);
}

void AvGadgetSetTeamColor(u32 agentId, u32 colorIndex) {
    if (CGadgetView* view = Required(agentId, "gadget team colour"))
        view->SetTeamColor(colorIndex);
}

void AvGadgetSetPartyColor(u32 agentId, u32 missionKey) {
    if (CGadgetView* view = Required(agentId, "gadget party colour"))
        view->SetPartyColor(missionKey);
}

void AvGadgetSetDisabled(u32 agentId, bool disabled) {
    if (CGadgetView* view = Required(agentId, "gadget disable"))
        view->SetDisabled(disabled);
}

u32 AvGadgetGetValue(u32 agentId) {
    CGadgetView* view = Find(agentId);
    // Looks the type up again at each call, so a type that has gone since the view was made gives
    // 0, as a missing view does.
    const GadgetCliType* type = view ? GadgetCliGetEntry(view->m_gadgetIndex) : nullptr;
    return type ? type->value : 0;
}

void AvCharQueueProjectile(u32 agentId, const f32 target[2], u32 plane, f32 flightTime, u32 kind, u32 effectId) {
    CCharView* view = CharViewFind(agentId);
    if (!view || !FiniteTarget(agentId, target, flightTime))
        return;
    ActionChar* a = view->QueueAction(AV_CHAR_ACTION_PROJECTILE);
    // Key first and effect third, the reverse of the gadget's projectile action.
    a->p[0].u = kind;
    a->p[1].f = flightTime;
    a->p[2].u = effectId;
    a->p[3].f = target[0];
    a->p[4].f = target[1];
    a->p[5].u = plane;
}

void AvCharQueueHold(u32 agentId, u32 key, u32 value) {
    CCharView* view = CharViewOrNull(agentId);
    if (!view)
        return;
    // Only queues the hit; unlike the gadget's QueueHold it looks for no landing trigger and sets
    // no longest wait.
    ActionChar* a = view->QueueAction(AV_CHAR_ACTION_PROJECTILE_HIT);
    a->p[0].u = key;
    a->p[1].u = value;
}

void AvGadgetDropShutdown() {
    // Swapping with an empty vector also frees the storage, which clear() would keep.
    std::vector<std::pair<u32, u32>>().swap(DropTable());
    ItemListsShutdown();
    // Views still standing (their agents not cleared) give their records back before the pools
    // go; the views themselves go with the manager.
    AvManagerForEachView([](CAgentView* view) {
        // The type test must come before the cast, as the manager's list holds views of other
        // kinds too. The views outlive this call with empty queues, so their destructors find
        // nothing left to free.
        if (view->m_type == AV_TYPE_GADGET)
            static_cast<CGadgetView*>(view)->DropQueues();
    });
}
