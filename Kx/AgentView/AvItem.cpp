// The item view: an item lying on the ground, with its marker, the carrier that brings it out of
// a gadget or a character, its reservation for one agent and its pick-up; and the module's
// lists of items waiting to come out of another agent and of items being picked up.
#include <algorithm>
#include <utility>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/AgentView/AvWorldInt.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Const/Tool/ConstItemColor.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/UiMsg/UiMsg.h"

namespace IAgentView {

namespace {

constexpr u32 FILE_MARKER = 23098;
constexpr u32 FILE_CARRIER = 84584;
constexpr u32 POINT_CARRIED = 36543;
constexpr u32 SEQ_ITEM = 809390854;
constexpr u32 TRIGGER_CARRIER_DONE = 20;
constexpr u32 MODEL_FLAGS = 2;
constexpr u32 ITEM_FLAG_NAME_DIM = 0x8;
constexpr u32 ITEM_FLAG_COMPOSITE = 0x4;
constexpr u32 ITEM_FLAG_NO_MARKER = 0x2000;
constexpr u32 QUERY_RESERVED = 0x1000000;
constexpr u32 RESERVED_COLOUR = 0xFF808080;
constexpr u32 TEXT_SPACE = 2, TEXT_RESERVED_FOR = 2502;
constexpr f32 PICK_RADIUS_SCALE = 1.5f;
constexpr f32 PICK_MIN_HEIGHT = 25.0f;
// Item types drawn while a cinematic plays.
constexpr u32 CINEMATIC_TYPES[] = {6, 21};

// File ids that PlayFile turns into paths.
struct ItemSounds {
    u32 drop, pickup;
};

// Several types share a pair of sounds. The default also serves an item without data, whose type
// is passed as ~0u.
ItemSounds SoundsOf(u32 type) {
    switch (type) {
        case 0: case 19: return {91602, 91603};
        case 2: case 15: case 16: case 24: return {91612, 91613};
        case 4: case 13: case 27: case 32: return {91617, 91618};
        case 5: case 26: return {91626, 91627};
        case 7: return {91604, 91605};
        case 10: return {91619, 91620};
        case 20: return {91606, 91611};
        default: return {91607, 91614};
    }
}

void PlayFile(u32 fileId, const f32 position[3]) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    AvSoundPlayAt(path, position, false);
}

// The caller owns the returned handle: BuildModel closes it after SetModel, while the marker and
// carrier keep theirs until they are closed.
HModel CreateFile(u32 fileId, const f32 position[3]) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return ModelCreate(path, position, MODEL_FLAGS);
}

// Both lists are shared by the whole module. AvItemDropFrom fills pending before the item's view
// exists, and the view's constructor takes the entry out. An entry in pickedUp lasts from
// MarkPickedUp until AvItemPickUpDone or the view's destructor.
struct Lists {
    std::vector<u32> pending;                      // item agents that start hidden
    std::vector<std::pair<u32, u32>> pickedUp;     // {item agent, picker agent}
};

Lists& L() {
    static Lists s_lists;
    return s_lists;
}

// An item view is built either shown or hidden; a hidden one waits for Appear, which may play a
// carrier before the marker and the drop sound come. Once picked up, it refuses removal until
// AvItemPickUpDone lets it go.
class CItemView : public CAgentView {
public:
    CItemView(u32 agentId, u32 itemId) : CAgentView(agentId, AV_TYPE_ITEM), m_itemId(itemId) {
        BuildModel();
        // Taking the entry also consumes it, so a later view with the same agent id starts out
        // shown. A hidden item keeps its model but gets its marker and sound only through Appear.
        if (!TakePendingDrop(agentId)) {
            m_flags |= AV_ITEM_SHOWN;
            ShowExtras();
        }
    }

    ~CItemView() override {
        // Without this, AvItemPickUpDone would still collect an agent whose view is gone.
        if (m_flags & AV_ITEM_PICKED_UP) {
            std::vector<std::pair<u32, u32>>& list = L().pickedUp;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.first == m_agentId; }),
                       list.end());
        }
        // A carrier may still be playing; its trigger must not stay queued for a view that no
        // longer exists.
        while (CTrigger* t = m_triggers.Head())
            AvTriggerCancel(t);
        HandleCloseSafe(m_markerModel);
        HandleCloseSafe(m_carrierModel);
    }

    void Describe(u32 selected, AvSelectLook* out) override { DescribeWorldObject(selected, out); }

    // An item is open when it has no owner, when its owner is no longer a valid agent, or when the
    // owner is the focus agent. With a valid owner 7, it is open if the focus agent is 7 and
    // closed if it is 3.
    bool ReservationOpen() {
        return !m_ownerAgent || !AgentValidate(m_ownerAgent) || m_ownerAgent == AvManagerGetFocusAgent();
    }

    // The first label is the item's name, in grey when the item is reserved for another agent. The
    // second, built only on request, adds for whom it is reserved. Without item data both stay
    // empty.
    void GetLabels(AvLabel* first, AvLabel* second) override {
        *first = {};
        if (second)
            *second = {};
        const ItemData* data = ItemCliGetData(m_itemId);
        if (!data)
            return;
        const bool open = ReservationOpen();
        const u32 colour = open ? 0 : RESERVED_COLOUR;
        *first = {ItemCliGetNameText(m_itemId, open ? 255 : 254, ItemCliGetQuantity(m_itemId)), 1, colour, colour, 0};
        if (!second)
            return;
        // ReservationOpen already counts such an owner as none, so forgetting it does not change
        // that answer.
        if (m_ownerAgent && !AgentValidate(m_ownerAgent))
            m_ownerAgent = 0;
        const char16_t* text = ItemCliGetNameText(m_itemId, 255, ItemCliGetQuantity(m_itemId));
        // The owner is named only if it has a character view and a known name; otherwise the
        // second label is just the item's name.
        if (m_ownerAgent && CharViewFind(m_ownerAgent)) {
            if (const char16_t* owner = CharCliAgentGetName(m_ownerAgent)) {
                if (text && *text)
                    text = TextAppend(TextAppendId(text, TEXT_SPACE), TEXT_RESERVED_FOR, TEXT_PARAM_SEGMENT1, owner, 0);
                else
                    text = TextEncode(TEXT_RESERVED_FOR, TEXT_PARAM_SEGMENT1, owner, 0);
            }
        }
        *second = {text, 0, 0, 0, 0};
    }

    void Update(f32 elapsed) override {
        if (!(m_flags & AV_ITEM_PICKED_UP))
            CAgentView::Update(elapsed);
    }

    void FlushQueues() override {}

    // Tests the ray against an upright cylinder made larger than the item, so small things are
    // easier to hit. With z -100, height 10 and radius 12, it spans z -125 to -100 with radius 18.
    // The distance is written back only on a hit.
    bool PickTest(const f32 origin[3], const f32 direction[3], f32* distance) override {
        if (!m_alpha)
            return false;
        const f32 height = std::max(Height(), PICK_MIN_HEIGHT);
        AvRayCylinder test{{m_position[0], m_position[1]},
                           Radius() * PICK_RADIUS_SCALE,
                           m_position[2] - height,
                           m_position[2],
                           {origin[0], origin[1], origin[2]},
                           {direction[0], direction[1], direction[2]},
                           *distance};
        if (!AvUtilRayCylinder(&test))
            return false;
        *distance = test.distance;
        return true;
    }

    // The return value tells AnimateList whether to record the models this view added, so each
    // early exit must come before the first ModelUpdate.
    bool Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) override {
        if (notVisible)
            return false;
        if (AvIsCinematic()) {
            const ItemData* data = ItemCliGetData(m_itemId);
            if (!data || std::find(std::begin(CINEMATIC_TYPES), std::end(CINEMATIC_TYPES), data->type) ==
                             std::end(CINEMATIC_TYPES))
                return false;
        }
        // Runs before the alpha test so that a change made by the fade counts in the same frame.
        UpdateFade();
        if (!(m_flags & AV_ITEM_SHOWN) || !m_alpha)
            return false;
        // While a carrier exists, the item's model is linked to it, so only the carrier is updated
        // here.
        if (HModel shown = m_carrierModel ? m_carrierModel : m_model)
            ModelUpdate(shown, elapsed, renderList, 0);
        if (m_markerModel)
            ModelUpdate(m_markerModel, elapsed, renderList, 0);
        m_flags |= AV_FLAG_DRAWN;
        return true;
    }

    // Answers 1 or 0 for an item query. An item reserved for another agent still matches, unless
    // the mask carries QUERY_RESERVED.
    u32 QueryMask(u32 mask, u32* penalty) override {
        *penalty = 0;
        if (!(mask & AV_TYPE_ITEM) || (m_flags & AV_ITEM_PICKED_UP))
            return 0;
        if (!(mask & QUERY_RESERVED))
            return 1;
        return ReservationOpen() ? 1 : 0;
    }

    // The carrier has finished: the item is unlinked first, so that it stands alone when the
    // carrier is closed, and Animate then draws m_model directly. The marker and the drop sound
    // were held back until now.
    void OnTrigger(CTrigger* trigger) override {
        if (trigger->m_type != TRIGGER_CARRIER_DONE || !m_carrierModel)
            return;
        if (m_model)
            ModelUnlink(m_carrierModel, POINT_CARRIED, m_model);
        HandleClose(m_carrierModel);
        m_carrierModel = nullptr;
        ShowExtras();
    }

    // Makes the item's model, either composite or from its file with the dye applied, and places
    // it at the view. If no model results, m_model stays unset, which the other methods test for.
    void BuildModel() {
        const ItemData* data = ItemCliGetData(m_itemId);
        HModel model = nullptr;
        if (data && (data->flags & ITEM_FLAG_COMPOSITE)) {
            model = CompositeCreateItemModel(m_itemId, m_position);
        } else if (data) {
            model = CreateFile(data->fileId, m_position);
            if (!ConstItemColorIsDefault(data->dyeColour, data->flags)) {
                ColorAdjust dye;
                ConstItemColorUnpack(data->dyeColour, data->flags, data->dyeTint, &dye);
                HGrTexture texture = nullptr;
                ModelGetBlitTexture(model, 0, &texture, nullptr);
                // The handle may be null when the model has no such texture, hence the test and
                // the null-tolerant close.
                if (texture)
                    GrTextureAdjustColor(texture, dye.c[0], dye.c[1], dye.c[2], dye.c[3], dye.c[4]);
                HandleCloseSafe(texture);
            }
        }
        if (!model)
            return;
        SetModel(model);
        // Only the creation handle is closed; the steps below work through m_model.
        HandleClose(model);
        ModelSeqPlay(m_model, SEQ_ITEM, MODEL_SEQ_AT_END | MODEL_SEQ_CUT);
        const f32 forward[3] = {m_direction[0], m_direction[1], 0};
        ModelSetPositionDir(m_model, m_position, forward);
    }

    // Runs when the item has come to rest: from the constructor, from Appear when no carrier
    // plays, or from OnTrigger once the carrier is done. The drop sound is therefore heard at that
    // moment.
    void ShowExtras() {
        UpdateMarker();
        const ItemData* data = ItemCliGetData(m_itemId);
        PlayFile(SoundsOf(data ? data->type : ~0u).drop, m_position);
        UpdateDim();
    }

    // The marker, unless the item's record asks for none.
    void UpdateMarker() {
        const ItemData* data = ItemCliGetData(m_itemId);
        // The test for an existing marker lets AvItemSetValue call this repeatedly without making
        // a second one. An item without data gets a marker.
        if (!m_markerModel && !(data && (data->flags & ITEM_FLAG_NO_MARKER)))
            m_markerModel = CreateFile(FILE_MARKER, m_position);
    }

    // The shown flag is set first, so Animate draws the carrier while it plays. The extras come at
    // once without a carrier, and otherwise when its trigger fires.
    void Appear(bool withCarrier) {
        m_flags |= AV_ITEM_SHOWN;
        if (!withCarrier) {
            ShowExtras();
            return;
        }
        m_carrierModel = CreateFile(FILE_CARRIER, m_position);
        TArray<u32> ids;
        ModelSeqGetIds(m_carrierModel, &ids);
        // A carrier without sequences, or an item without a model, leaves nothing to play; the
        // carrier is then dropped and the item shows as if none had been asked for.
        if (ids.Count() && m_model) {
            ModelLink(m_carrierModel, POINT_CARRIED, m_model, 0);
            // The delay is the carrier's sequence length: for 1.2 seconds, OnTrigger runs 1.2
            // seconds from now. The destructor reaches the trigger through m_triggers.
            CTrigger* t = AvTriggerCreateForAgent(TRIGGER_CARRIER_DONE, AvSeqGetLength(m_carrierModel, 0), 0, 0,
                                                  m_agentId);
            m_triggers.LinkTail(t);
        } else {
            HandleClose(m_carrierModel);
            m_carrierModel = nullptr;
            ShowExtras();
        }
    }

    // An item the client did not know had no model to let go.
    void Refresh() {
        if (m_model)
            ReleaseModel();
        BuildModel();
    }

    // A picked-up item ignores this call and stays until AvItemPickUpDone clears the flag and
    // calls again.
    void Remove() {
        if (!(m_flags & AV_ITEM_PICKED_UP))
            AvManagerRemoveView(this);
    }

    // The flag and the list entry belong together: the destructor searches the list only when the
    // flag is set.
    void MarkPickedUp(u32 picker) {
        L().pickedUp.push_back({m_agentId, picker});
        m_flags |= AV_ITEM_PICKED_UP;
    }

    void SetOwner(u32 owner) {
        if (owner == m_ownerAgent)
            return;
        m_ownerAgent = owner;
        AvSelectRefresh(m_agentId);
        // A hidden item needs no update here, because ShowExtras works out the dimming when it
        // appears.
        if (m_flags & AV_ITEM_SHOWN)
            UpdateDim();
    }

    // Dims the name if the item's record asks for it or the owner is not the focus agent. With
    // focus agent 3, owner 3 does not dim, owner 7 does, and owner 0 leaves it to the record. The
    // result depends on the focus agent, so it must be worked out again when that changes.
    void UpdateDim() {
        const ItemData* data = ItemCliGetData(m_itemId);
        const bool dim = (data && (data->flags & ITEM_FLAG_NAME_DIM)) ||
                         (m_ownerAgent && m_ownerAgent != AvManagerGetFocusAgent());
        SetFlags(AV_FLAG_NAME_DIM, dim);
    }

    u32 ItemType() const {
        const ItemData* data = ItemCliGetData(m_itemId);
        return data ? data->type : ~0u;
    }

    // 0 means reserved for nobody.
    u32 m_ownerAgent = 0;
    u32 m_itemId;
    // Set only while a carrier plays; Animate and OnTrigger take a null here to mean that the item
    // stands by itself.
    HModel m_carrierModel = nullptr;
    HModel m_markerModel = nullptr;

private:
    AvTriggerList m_triggers{AV_TRIGGER_OWNER_LINK};
};

CItemView* Find(u32 agentId) {
    // The cast is unchecked, so it relies on AvManagerFindItem returning item views or null.
    return static_cast<CItemView*>(AvManagerFindItem(agentId));
}

}  // namespace

void ItemAppear(u32 itemAgent, bool withCarrier) {
    if (CItemView* view = Find(itemAgent))
        view->Appear(withCarrier);
}

void ItemListsShutdown() {
    // Swapping with an empty vector also gives back the memory, which clear() need not do.
    std::vector<u32>().swap(L().pending);
    std::vector<std::pair<u32, u32>>().swap(L().pickedUp);
}

// Removes one entry for the agent and tells whether there was one; the constructor takes true to
// mean that the item starts hidden.
bool TakePendingDrop(u32 itemAgent) {
    std::vector<u32>& pending = L().pending;
    auto it = std::find(pending.begin(), pending.end(), itemAgent);
    if (it == pending.end())
        return false;
    pending.erase(it);
    return true;
}

}  // namespace IAgentView

using namespace IAgentView;

void AvItemCreate(u32 agentId, u32 itemId) {
    // The manager's table is indexed by agent id, so an older view of this agent, of whatever
    // type, has to go before the new one is added.
    if (CAgentView* old = ManagerFindAgent(agentId)) {
        LogMsg(2, "Agentview type %d replaced by item", (int)old->m_type);
        AvManagerRemoveView(old);
    }
    if (!AvManagerIsRunning())
        return;
    AvManagerAddView(new CItemView(agentId, itemId));
}

void AvItemSetOwner(u32 agentId, u32 ownerAgentId) {
    if (CItemView* view = Find(agentId))
        view->SetOwner(ownerAgentId);
}

u32 AvItemGetItemId(u32 agentId) {
    CItemView* view = Find(agentId);
    return view ? view->m_itemId : 0;
}

void AvItemRefresh(u32 agentId) {
    if (CItemView* view = Find(agentId))
        view->Refresh();
}

void AvItemRemove(u32 agentId) {
    if (CItemView* view = Find(agentId))
        view->Remove();
}

void AvItemPickedUpBy(u32 agentId, u32 pickerAgentId) {
    CItemView* view = Find(agentId);
    if (!view)
        return;
    // Only a picker with a character view keeps the item waiting for AvItemPickUpDone; otherwise
    // it is removed at once.
    if (CharViewFind(pickerAgentId))
        view->MarkPickedUp(pickerAgentId);
    else
        view->Remove();
}

void AvItemDropFrom(u32 itemAgentId, u32 sourceAgentId) {
    // A gadget holds the item until its activation. A character's body does not hold items
    // yet: the item shows at once.
    CAgentView* source = ManagerFindAgent(sourceAgentId);
    if (!source || source->m_type != AV_TYPE_GADGET)
        return;
    // This must happen before AvItemCreate for the same item, since only the constructor reads the
    // list. For item 50 from gadget 9, 50 is noted here, its view then starts hidden, and
    // ItemAppear shows it.
    L().pending.push_back(itemAgentId);
    AddGadgetDrop(itemAgentId, sourceAgentId);
}

const char16_t* AvItemGetDescription(u32 agentId) {
    CItemView* view = Find(agentId);
    if (!view)
        return u"";
    AvLabel first{};
    view->GetLabels(&first, nullptr);
    // Missing item data leaves the label's text null; callers get an empty string instead.
    return first.text ? first.text : u"";
}

void AvItemPickUpDone(u32 pickerAgent) {
    // The items are collected first and removed afterwards, because removing a view can run its
    // destructor, which may edit the same list. With {50,7}, {51,8}, {52,7} and picker 7, items 50
    // and 52 are taken and {51,8} stays.
    std::vector<u32> done;
    std::vector<std::pair<u32, u32>>& list = L().pickedUp;
    for (size_t i = 0; i < list.size();) {
        if (list[i].second == pickerAgent) {
            done.push_back(list[i].first);
            list.erase(list.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    for (u32 item : done) {
        CItemView* view = Find(item);
        if (!view)
            continue;
        // The sound and the interface message are only for pick-ups by the focus agent; the items
        // of other pickers go silently.
        if (pickerAgent == AvManagerGetFocusAgent()) {
            PlayFile(SoundsOf(view->ItemType()).pickup, view->m_position);
            FrameBroadcast(UI_MSG_ITEM_PICKUP_DONE, view->m_itemId, 0);
        }
        // Remove does nothing while this flag is set, so it must be cleared first. The list entry
        // is already gone, so the destructor has nothing to look for.
        view->m_flags &= ~AV_ITEM_PICKED_UP;
        view->Remove();
    }
}

void AvItemSetValue(u32 agentId, u32) {
    CItemView* view = Find(agentId);
    // A hidden item is skipped because a marker made now would come before the item itself;
    // ShowExtras makes it later.
    if (!view || !(view->m_flags & AV_ITEM_SHOWN))
        return;
    view->UpdateMarker();
    view->UpdateDim();
}

void AvItemUpdateDim(CAgentView* view) {
    // The type test comes first because the cast is valid only for item views; views of other
    // types are left alone.
    if (view->m_type == AV_TYPE_ITEM)
        static_cast<CItemView*>(view)->UpdateDim();
}

