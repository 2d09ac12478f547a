// Heroes and pets, the companions the player commands: the hero pool and the active heroes, the
// pets with their owners and names, their behaviour modes, targets and command points; and the
// agents' morale. Unknown or duplicate heroes, pets and agents are logged and change nothing.
#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/Const/ConstCostume.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Counts the terminating zero, so a stored name has at most 19 units although the message field
// carries 32.
constexpr u32 HERO_NAME_UNITS = 20;

// Ids run from 1 to 38; 0 is no hero.
bool HeroOk(u32 hero) {
    return hero >= 1 && hero <= HEROES;
}

// The result points into the sorted vector, so it holds only until the next hero is added to the
// pool.
HeroData* Pool(u32 hero) {
    return FindSorted(Ctx()->heroData, hero);
}

// Active heroes are keyed by agent and the pool by hero id. The two are joined by rec.hero here
// and rec.agent in the pool, which Recv71 sets and Deactivate clears.
HeroActive* Active(u32 agent) {
    return FindSorted(Ctx()->heroesActive, agent);
}

u32 Recv71(const void* msg, void*) {
    CMsgReader r(msg);
    // Declarators are evaluated from left to right, so their order here is the field order of the
    // message and must not be rearranged.
    const u32 hero = r.U32(), agent = r.U32(), inventoryId = r.U32(), aiMode = r.U32();
    if (!HeroOk(hero))
        return Drop(0x71, "hero outside the pool's ids");
    if (!AgentOk(agent))
        return Drop(0x71, "agent past the limit");
    if (Active(agent)) {
        LogMsg(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", hero, agent,
               inventoryId, aiMode);
        return 1;
    }
    // The hero must already have come with 0x72 or 0x73. Every check stands before the first
    // write, so a refused message leaves both lists as they were.
    HeroData* data = Pool(hero);
    if (!data)
        return Drop(0x71, "hero not in the pool");
    data->rec.agent = agent;
    // Inserting here can move the active heroes but not the pool, so `data` stays valid.
    HeroActive* a = FindOrInsertSorted(Ctx()->heroesActive, agent);
    a->rec = {hero, agent, inventoryId, aiMode, CharCliLocationNone(), 0};
    // Receivers get a pointer to the stored record, not a copy; it goes stale once the active list
    // changes.
    BroadcastValue(UI_MSG_HERO_ACTIVATE, (uintptr_t)&a->rec);
    return 1;
}

// Shared by 0x72 and 0x73: `full` adds the look and name fields to the common ones. The record is
// built aside and stored only when the hero is new, so a duplicate cannot overwrite the level,
// agent or look already kept.
void AddData(u32 msgId, CMsgReader& r, bool full) {
    const u32 hero = r.U32();
    CharCliHeroData rec{};
    rec.hero = hero;
    rec.level = r.U32();
    for (u32& d : rec.data)
        d = r.U32();
    const u32 flag = r.U32();
    std::u16string name;
    if (full) {
        rec.customLook = r.U32();
        for (u32& m : rec.lookModels)
            m = r.U32();
        for (u32& d : rec.lookData)
            d = r.U32();
        name = TextOf(r.RawText(32), 32);
    }
    if (!HeroOk(hero)) {
        Drop(msgId, "hero outside the pool's ids");
        return;
    }
    bool inserted = false;
    HeroData* data = FindOrInsertSorted(Ctx()->heroData, hero, &inserted);
    if (!inserted) {
        LogMsg(2, "HeroDataAdd (hero %d, level %d): Hero already added", hero, rec.level);
        return;
    }
    // Any nonzero word sets the disabled bit, the same one HeroSetDisabled changes later.
    rec.flags = flag ? CHAR_HERO_FLAG_DISABLED : 0;
    // The name is kept only along with a custom look. One of 25 units is cut to n = 19 and the
    // zero goes to rec.name[19], the last place.
    if (rec.customLook) {
        const size_t n = std::min<size_t>(name.size(), HERO_NAME_UNITS - 1);
        std::copy(name.begin(), name.begin() + (ptrdiff_t)n, rec.name);
        rec.name[n] = 0;
    }
    // The sort key lies outside rec, so replacing the whole record cannot disturb the order of the
    // pool.
    data->rec = rec;
    BroadcastValue(UI_MSG_HERO_DATA_ADD, (uintptr_t)&data->rec);
}

u32 Recv72(const void* msg, void*) {
    CMsgReader r(msg);
    AddData(0x72, r, false);
    return 1;
}

u32 Recv73(const void* msg, void*) {
    CMsgReader r(msg);
    AddData(0x73, r, true);
    return 1;
}

// Deactivates the agent's hero; false when it has none.
bool Deactivate(u32 agent, bool announce) {
    Context* c = Ctx();
    HeroActive* a = Active(agent);
    if (!a)
        return false;
    // The pool entry stays and only loses its agent, so the hero can be activated again. This
    // needs `a`, so it comes before the erase.
    if (HeroData* data = Pool(a->rec.hero))
        data->rec.agent = 0;
    // Erasing shifts the later entries down, after which `a` would no longer point at this hero;
    // the copy keeps the payload valid. Broadcasting after the erase means a receiver that
    // enumerates the heroes no longer finds this one.
    const CharCliHeroActive copy = a->rec;
    EraseSorted(c->heroesActive, agent);
    if (announce)
        BroadcastValue(UI_MSG_HERO_DEACTIVATE, (uintptr_t)&copy);
    return true;
}

u32 Recv74(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    if (!Deactivate(agent, true))
        LogMsg(2, "HeroDeactivate (agent %d): Hero not activated", agent);
    return 1;
}

// 0x75, 0x76: the disabled mark.
u32 RecvDisable(const void* msg, void*) {
    // Both messages arrive here, so the id in the first word tells them apart: 0x75 disables, 0x76
    // enables.
    const u32 id = Word((const u8*)msg);
    CMsgReader r(msg);
    HeroSetDisabled(r.U32(), id == 0x75);
    return 1;
}

u32 Recv78(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 hero = r.U32(), value = r.U32();
    HeroData* data = Pool(hero);
    if (!data) {
        LogMsg(2, "HeroEnable (hero %d): Hero not in hero pool", hero);
        return 1;
    }
    // Replaces the fourth of the data words AddData stored; the disabled flag is left alone.
    data->rec.data[3] = value;
    BroadcastValue(UI_MSG_HERO_DATA_CHANGED, (uintptr_t)&data->rec);
    return 1;
}

// 0x61: the behaviour mode of an active hero or a pet.
u32 Recv61(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), mode = r.U32();
    // The hero and pet lookups are independent, not alternatives. A hero's broadcast carries a
    // pointer to its record, a pet's the two words themselves.
    if (HeroActive* a = Active(agent)) {
        a->rec.aiMode = mode;
        BroadcastValue(UI_MSG_HERO_AI_MODE, (uintptr_t)&a->rec);
    }
    if (Pet* p = FindSorted(Ctx()->pets, agent)) {
        p->aiMode = mode;
        Broadcast(UI_MSG_PET_AI_MODE, {agent, mode});
    }
    return 1;
}

// 0x62: the target of an active hero or a pet.
u32 Recv62(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), target = r.U32();
    // Stored as it came, with the same two independent lookups as Recv61.
    if (HeroActive* a = Active(agent)) {
        a->rec.commandTarget = target;
        BroadcastValue(UI_MSG_HERO_TARGET, (uintptr_t)&a->rec);
    }
    if (Pet* p = FindSorted(Ctx()->pets, agent)) {
        p->target = target;
        Broadcast(UI_MSG_PET_TARGET, {agent, target});
    }
    return 1;
}

u32 Recv65(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    // A braced list is evaluated from left to right, so x is read before y; the plane follows as
    // the third word.
    CharCliLocation point{Float(r.U32()), Float(r.U32()), 0, 0};
    point.plane = r.U32();
    // The "no location" pair passes too, so the server can use it to take back a command point.
    if (!LocationOk(point))
        return Drop(0x65, "location is no point");
    HeroActive* a = Active(agent);
    if (!a) {
        LogMsg(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", agent, (double)point.x,
               (double)point.y);
        return 1;
    }
    a->rec.commandPoint = point;
    // The coordinates travel as float bit patterns, which the receiver has to turn back into
    // floats.
    Broadcast(UI_MSG_HERO_COMMAND_POINT, {agent, FloatWord(point.x), FloatWord(point.y), point.plane, 0});
    return 1;
}

// ---- Pets ----

u32 RecvB1(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), owner = r.U32();
    // The name sits between the owner and the data words, so it must be read here even if the pet
    // is refused below.
    std::u16string name = TextOf(r.RawText(32), 32);
    const u32 data1 = r.U32(), data2 = r.U32(), mode = r.U32();
    if (!AgentOk(agent) || !AgentOk(owner))
        return Drop(0xb1, "agent past the limit");
    bool inserted = false;
    Pet* p = FindOrInsertSorted(Ctx()->pets, agent, &inserted);
    // The first report wins: a repeated pet keeps its old owner, name and mode.
    if (!inserted) {
        LogMsg(2, "PetAdd (agent %d, aiMode %d): Pet already added", agent, mode);
        return 1;
    }
    *p = {agent, owner, std::move(name), data1, data2, mode, 0};
    // Only the agent and mode are sent; a receiver gets the rest through CharCliPetGet, which
    // works because the pet is already stored.
    Broadcast(UI_MSG_PET_ADD, {agent, mode});
    return 1;
}

// Announces the removal itself, after the erase, so RecvB2 and RemoveAgentHeroes both notify the
// interface.
bool RemovePet(u32 agent) {
    if (!EraseSorted(Ctx()->pets, agent))
        return false;
    BroadcastValue(UI_MSG_PET_REMOVE, agent);
    return true;
}

u32 RecvB2(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    if (!RemovePet(agent))
        LogMsg(2, "PetRemove (agent %d): Pet not added", agent);
    return 1;
}

u32 RecvB3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    Pet* p = FindSorted(Ctx()->pets, agent);
    if (!p) {
        LogMsg(2, "PetRename (agent %d): Pet data not reported", agent);
        return 1;
    }
    p->name = TextOf(r.RawText(32), 32);
    BroadcastValue(UI_MSG_PET_RENAME, agent);
    return 1;
}

u32 Recv9B(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), value = r.U32();
    if (!AgentOk(agent))
        return Drop(0x9b, "agent past the limit");
    // A repeated report is normal here and overwrites the value, unlike the add messages for
    // heroes and pets.
    FindOrInsertSorted(Ctx()->morale, agent)->morale = value;
    Broadcast(UI_MSG_MORALE, {agent, value});
    return 1;
}

}  // namespace

void HeroSetDisabled(u32 hero, bool disabled) {
    HeroData* data = Pool(hero);
    if (!data) {
        LogMsg(2, disabled ? "HeroDisable (hero %d): Hero not in hero pool" : "HeroEnable (hero %d): Hero not in hero pool",
               hero);
        return;
    }
    if (disabled)
        data->rec.flags |= CHAR_HERO_FLAG_DISABLED;
    else
        data->rec.flags &= ~CHAR_HERO_FLAG_DISABLED;
    // Sent even if the flag already had this value, so a receiver must not take it as a change.
    BroadcastValue(disabled ? UI_MSG_HERO_DISABLE : UI_MSG_HERO_ENABLE, (uintptr_t)&data->rec);
}

void RemoveAgentHeroes(u32 agent) {
    // The hero goes without a broadcast, while RemovePet still sends one. Both results are
    // ignored, since an agent may have neither.
    Deactivate(agent, false);
    RemovePet(agent);
}

// Typed agent value 37: the level of the agent's active hero.
bool SetHeroLevel(u32 agent, u32 level) {
    // Goes from the agent to its active record, then by hero id to the pool, where the level is
    // kept. No broadcast is sent; false tells the caller that nothing was stored.
    HeroActive* a = Active(agent);
    HeroData* data = a ? Pool(a->rec.hero) : nullptr;
    if (!data)
        return false;
    data->rec.level = level;
    return true;
}

void AddHeroHandlers(HandlerList* list) {
    list->Add(0x61, Recv61);
    list->Add(0x62, Recv62);
    list->Add(0x65, Recv65);
    list->Add(0x71, Recv71);
    list->Add(0x72, Recv72);
    list->Add(0x73, Recv73);
    list->Add(0x74, Recv74);
    // One handler serves both ids and reads the id back from the message.
    list->Add(0x75, RecvDisable);
    list->Add(0x76, RecvDisable);
    list->Add(0x78, Recv78);
    list->Add(0x9b, Recv9B);
    list->Add(0xb1, RecvB1);
    list->Add(0xb2, RecvB2);
    list->Add(0xb3, RecvB3);
}

}  // namespace CharClient

using namespace CharClient;

// Start with *index at 0 and call until null; the index moves on only when a record is returned.
// Heroes come in order of agent, and adding or removing one between calls shifts the positions.
const CharCliHeroActive* CharCliHeroEnum(u32* index) {
    const std::vector<HeroActive>& active = Ctx()->heroesActive;
    return *index < active.size() ? &active[(*index)++].rec : nullptr;
}

// Same cursor as CharCliHeroEnum, in order of hero id.
const CharCliHeroData* CharCliHeroPoolEnum(u32* index) {
    const std::vector<HeroData>& pool = Ctx()->heroData;
    return *index < pool.size() ? &pool[(*index)++].rec : nullptr;
}

u32 CharCliHeroGetCount() {
    return (u32)Ctx()->heroesActive.size();
}

u32 CharCliHeroPoolGetCount() {
    return (u32)Ctx()->heroData.size();
}

const CharCliHeroData* CharCliHeroFind(u32 hero) {
    const HeroData* d = Pool(hero);
    return d ? &d->rec : nullptr;
}

const CharCliHeroActive* CharCliHeroFindByAgent(u32 agent) {
    const HeroActive* a = Active(agent);
    return a ? &a->rec : nullptr;
}

// An unknown hero also gives 0; CharCliHeroFind tells the two cases apart.
u32 CharCliHeroIsDisabled(u32 hero) {
    const HeroData* d = Pool(hero);
    return d && (d->rec.flags & CHAR_HERO_FLAG_DISABLED) ? 1 : 0;
}

namespace {

// The name is lent, not copied: the pointer holds only until the pet is renamed or the pet list
// changes.
void CopyPet(const Pet& p, CharCliPet* out) {
    *out = {p.agent, p.owner, p.name.c_str(), p.data1, p.data2, p.aiMode, p.target};
}

}  // namespace

bool CharCliPetGet(u32 agent, CharCliPet* out) {
    const Pet* p = FindSorted(Ctx()->pets, agent);
    if (!p)
        return false;
    CopyPet(*p, out);
    return true;
}

bool CharCliPetEnum(u32* index, CharCliPet* out) {
    const std::vector<Pet>& pets = Ctx()->pets;
    // At the end `out` is left untouched.
    if (*index >= pets.size())
        return false;
    CopyPet(pets[(*index)++], out);
    return true;
}

// 0 marks the end of the list.
u32 CharCliPetEnumAgent(u32* index) {
    const std::vector<Pet>& pets = Ctx()->pets;
    return *index < pets.size() ? pets[(*index)++].agent : 0;
}

// An agent never reported reads the same as one whose morale is 0.
u32 CharCliMoraleGet(u32 agent) {
    const Morale* m = FindSorted(Ctx()->morale, agent);
    return m ? m->morale : 0;
}

// ---- A hero dressed as the player ----

namespace {

// Equipment slots 2..6 give look slots 0..4; a body costume (slot 7, shown under stat
// visibility bit 0x10) replaces look slots 0, 1, 3 and 4 with its parts 3, 1, 0 and 2, a hat
// (slot 8, bit 0x40) look slot 2.
constexpr u32 FIRST_LOOK_EQUIP = 2;
constexpr u32 EQUIP_BODY = 7, EQUIP_HAT = 8;
constexpr u32 VIS_BODY = 0x10, VIS_HAT = 0x40;
constexpr u32 BODY_LOOK[COSTUME_BODY_SLOTS][2] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};  // look slot, part
constexpr u32 HAT_LOOK = 2;

struct ItemLook {
    u32 fileId = 0, dataByte = 0, second = 0;
};

// The look of the item in an equipment slot; false for an empty slot or an unknown item.
bool EquippedLook(u32 inventory, u32 slot, ItemLook* out) {
    const CharCliProcs& p = Procs();
    // Without the procedure the slot counts as empty, and an item of 0 ends the test below before
    // any look is asked for.
    const u32 item = p.itemGetEquipped ? p.itemGetEquipped(inventory, slot) : 0;
    return item && p.itemGetLook && p.itemGetLook(item, &out->fileId, &out->dataByte, &out->second);
}

}  // namespace

void CharCliHeroSetLook(u32 hero, u32 look) {
    HeroData* data = Pool(hero);
    if (!data) {
        LogMsg(2, "HeroEnable (hero %d): Hero not in hero pool", hero);
        return;
    }
    CharCliHeroData& rec = data->rec;
    // Turning the look off clears models and data but leaves the name in the record.
    if (!look) {
        rec.customLook = 0;
        std::fill(std::begin(rec.lookModels), std::end(rec.lookModels), 0u);
        std::fill(std::begin(rec.lookData), std::end(rec.lookData), 0u);
        return;
    }
    rec.customLook = look;
    const u32 inventory = Procs().itemGetInventoryId ? Procs().itemGetInventoryId() : 0;
    // Without an inventory the earlier models stay, yet the name below is still updated.
    if (inventory) {
        // Worn equipment comes first: i = 0 reads equipment slot 2 and i = 4 slot 6. The costume
        // and hat then overwrite some of these, so this loop must run before them.
        for (u32 i = 0; i < std::size(rec.lookModels); ++i) {
            ItemLook l;
            const bool worn = EquippedLook(inventory, FIRST_LOOK_EQUIP + i, &l);
            // The data byte goes above the low 16 bits that hold the file id: byte 3 with id
            // 0x1234 gives 0x31234.
            rec.lookModels[i] = worn ? l.dataByte << 16 | l.fileId : 0;
            rec.lookData[i] = worn ? l.second : 0;
        }
        // Costume parts are chosen by the profession of the player's controlled character, not the
        // hero's.
        const u32 profession = CharCliGetProfessionPrimary(CharCliGetControlledAgent());
        const u32 vis = Ctx()->statVis;
        ItemLook l;
        // A body of 0 means hidden, not worn or not a known costume; the loop condition then skips
        // the replacement and the armour stays.
        const u32 body = vis & VIS_BODY && EquippedLook(inventory, EQUIP_BODY, &l) ? ConstCostumeFindBody(l.fileId, profession) : 0;
        for (u32 k = 0; body && k < COSTUME_BODY_SLOTS; ++k) {
            // For k = 0, look slot 0 takes costume part 3. Every replaced slot shares the data
            // byte and second word of the one costume item.
            rec.lookModels[BODY_LOOK[k][0]] = l.dataByte << 16 | ConstCostumeGetBodySlot(body, BODY_LOOK[k][1], profession);
            rec.lookData[BODY_LOOK[k][0]] = l.second;
        }
        // Fills `l` anew with the hat, so the body loop must be finished with it by now.
        const u32 hat = vis & VIS_HAT && EquippedLook(inventory, EQUIP_HAT, &l) ? ConstCostumeFindHat(l.fileId, profession) : 0;
        if (hat) {
            rec.lookModels[HAT_LOOK] = l.dataByte << 16 | ConstCostumeGetHatKey(hat, profession);
            rec.lookData[HAT_LOOK] = l.second;
        }
    }
    const u32 player = Procs().missionGetPlayerId ? Procs().missionGetPlayerId() : 0;
    const char16_t* name = player ? CharCliPlayerGetText(player) : nullptr;
    // With no player or no text the hero's name becomes empty. Otherwise it is cut to 19 units, as
    // in AddData.
    const std::u16string text = name ? name : u"";
    const size_t n = std::min<size_t>(text.size(), HERO_NAME_UNITS - 1);
    std::copy(text.begin(), text.begin() + (ptrdiff_t)n, rec.name);
    rec.name[n] = 0;
}
