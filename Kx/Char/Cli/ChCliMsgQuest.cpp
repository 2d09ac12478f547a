// Challenges (the quest log) and map markers: the server's messages and the queries. A message
// about a challenge the client does not hold is dropped.
#include <algorithm>
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// The list stays sorted by id, so the binary search gives either the held challenge or the place
// where a new one keeps the order. Callers must still compare the id: with 3 and 7 held, a search
// for 5 lands on 7.
std::vector<Challenge>::iterator LowerBound(Context* c, u32 id) {
    return std::lower_bound(c->challenges.begin(), c->challenges.end(), id,
                            [](const Challenge& ch, u32 key) { return ch.id < key; });
}

// The pointer leads into the vector, so an insert or erase can make it stale. Use it within the
// handler and do not keep it.
Challenge* FindChallenge(u32 id) {
    Context* c = Ctx();
    auto it = LowerBound(c, id);
    return it != c->challenges.end() && it->id == id ? &*it : nullptr;
}

// The challenge, added when new; null (nothing added) past the deployment's count of indexes,
// so that no run of new ids makes the list grow without end.
Challenge* FindOrInsert(u32 id, bool* inserted) {
    Context* c = Ctx();
    auto it = LowerBound(c, id);
    *inserted = it == c->challenges.end() || it->id != id;
    // Only a new id counts against the cap; a held challenge can still be updated when the list is
    // full.
    if (*inserted && c->challenges.size() >= MaxIndexes())
        return nullptr;
    if (*inserted) {
        Challenge ch;
        ch.id = id;
        // Inserting at the lower bound keeps the sort order that LowerBound needs. The iterator is
        // taken anew because the insert may move the whole list.
        it = c->challenges.insert(it, std::move(ch));
    }
    return &*it;
}

// {id, location, map id, flags}
void BroadcastChallenge(u32 msg, const Challenge& ch) {
    // The location goes out as an address inside the held record, so it is good only until the
    // list changes.
    Broadcast(msg, {ch.id, (uintptr_t)&ch.location, ch.mapId, ch.flags});
}

// Only x and y decide; the plane is not compared.
bool HasLocation(const CharCliLocation& l) {
    const CharCliLocation none = CharCliLocationNone();
    return l.x != none.x || l.y != none.y;
}

u32 Recv48(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    // The location is checked before FindOrInsert, so a message with a bad one leaves the list as
    // it was.
    const CharCliLocation location = ReadLocation(r);
    if (!LocationOk(location))
        return Drop(0x48, "location is no point");
    const u32 mapId = r.U32();
    const u32 flags = r.U32();
    bool inserted;
    Challenge* ch = FindOrInsert(id, &inserted);
    if (!ch)
        return Drop(0x48, "challenges at their cap");
    // A held challenge keeps its own flags here, among them the description flag set by 0x4b; only
    // a new one takes the flags of the message.
    if (inserted)
        ch->flags = flags;
    ch->name = TextOf(r.RawText(8), 8);
    ch->second = TextOf(r.RawText(8), 8);
    ch->third = TextOf(r.RawText(8), 8);
    ch->value = r.U32();
    ch->location = location;
    ch->mapId = mapId;
    // Set before the broadcast, so that a window asking CharCliQuestGetActive in answer to it
    // already gets this challenge.
    Ctx()->challengeActive = id;
    BroadcastChallenge(UI_MSG_CHALLENGE_ADDED, *ch);
    return 1;
}

// Adds or refreshes a challenge that has no place on a map. Unlike 0x48 it leaves the active
// challenge alone.
u32 Recv4F(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    u32 flags = r.U32();
    // The description texts come only with 0x4b: a claim of them here is not kept.
    if (flags & CHALLENGE_FLAG_DESC_FILLED) {
        Drop(0x4f, "description flag set; cleared");
        flags &= ~CHALLENGE_FLAG_DESC_FILLED;
    }
    bool inserted;
    Challenge* ch = FindOrInsert(id, &inserted);
    if (!ch)
        return Drop(0x4f, "challenges at their cap");
    // The flags are overwritten even for a held challenge. That takes away its description flag,
    // so CharCliQuestGetDesc fails until the next 0x4b.
    ch->flags = flags;
    ch->name = TextOf(r.RawText(8), 8);
    ch->second = TextOf(r.RawText(8), 8);
    ch->third = TextOf(r.RawText(8), 8);
    ch->value = r.U32();
    // A held challenge loses its earlier location too, so HasLocation then fails for it.
    ch->location = CharCliLocationNone();
    ch->mapId = MAP_ID_NONE;
    BroadcastChallenge(UI_MSG_CHALLENGE_ADDED, *ch);
    return 1;
}

u32 Recv4B(const void* msg, void*) {
    CMsgReader r(msg);
    Challenge* ch = FindChallenge(r.U32());
    if (!ch)
        return Drop(0x4b, "unknown challenge");
    // CharCliQuestGetDesc and 0x53 both test this flag before they touch the texts, so it goes
    // together with filling them.
    ch->flags |= CHALLENGE_FLAG_DESC_FILLED;
    ch->desc1 = TextOf(r.RawText(128), 128);
    ch->desc2 = TextOf(r.RawText(128), 128);
    BroadcastChallenge(UI_MSG_CHALLENGE_DESC, *ch);
    return 1;
}

u32 Recv53(const void* msg, void*) {
    CMsgReader r(msg);
    Challenge* ch = FindChallenge(r.U32());
    if (!ch)
        return Drop(0x53, "unknown challenge");
    // Without a description from 0x4b there is nothing to amend: the message is passed over with
    // no drop and no broadcast.
    if (ch->flags & CHALLENGE_FLAG_DESC_FILLED) {
        ch->desc2 = TextOf(r.RawText(128), 128);
        BroadcastChallenge(UI_MSG_CHALLENGE_DESC, *ch);
    }
    return 1;
}

// 0x4c, 0x50, 0x52: {id, location, map id}.
u32 RecvLocated(const void* msg, void*) {
    CMsgReader r(msg);
    // Three messages share this handler, so the id is read from the first word of the message to
    // tell them apart.
    const u32 msgId = Word((const u8*)msg);
    Challenge* ch = FindChallenge(r.U32());
    if (!ch)
        return Drop(msgId, "unknown challenge");
    // Checked before anything is stored, so a dropped message leaves the old location and map id
    // in place.
    const CharCliLocation location = ReadLocation(r);
    if (!LocationOk(location))
        return Drop(msgId, "location is no point");
    ch->location = location;
    ch->mapId = r.U32();
    Context* c = Ctx();
    // All three store the new place. 0x4c also sets the located flag, 0x50 only moves the
    // challenge, and 0x52 makes it the active one.
    if (msgId == 0x4c) {
        ch->flags |= CHALLENGE_FLAG_LOCATED;
        BroadcastChallenge(UI_MSG_CHALLENGE_MARKED, *ch);
    } else if (msgId == 0x50) {
        // The windows hear of a move only for the active challenge; for another one the new place
        // is kept silently.
        if (c->challengeActive == ch->id)
            BroadcastChallenge(UI_MSG_CHALLENGE_LOCATION, *ch);
    } else {
        c->challengeActive = ch->id;
        BroadcastChallenge(UI_MSG_CHALLENGE_ACTIVATED, *ch);
    }
    return 1;
}

// The broadcast goes out even when the id is not held, as can happen when 0x49 reports a challenge
// done that is not in the list.
void Remove(u32 id) {
    Context* c = Ctx();
    auto it = LowerBound(c, id);
    if (it != c->challenges.end() && it->id == id) {
        c->challenges.erase(it);
        // The active id must not go on naming an erased challenge; another active challenge is
        // left alone.
        if (c->challengeActive == id)
            c->challengeActive = 0;
    }
    Broadcast(UI_MSG_CHALLENGE_REMOVED, {id});
}

u32 Recv51(const void* msg, void*) {
    CMsgReader r(msg);
    Remove(r.U32());
    return 1;
}

u32 Recv49(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    // The done set is replaced whole by 0x4a, which carries 64 words: a bit past them is not
    // the server's to set.
    if (id >= 64 * 32)
        return Drop(0x49, "challenge past the done set");
    // Marked done before Remove, so a window that reads the done bits on the removal broadcast
    // sees this one set. Ids 0 to 2047 get this far.
    BitSet(&Ctx()->challengeDone, id);
    Remove(id);
    return 1;
}

u32 Recv4A(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    // The limit is given in bytes, while count is used as a number of 32-bit words. The resize
    // below also shortens the set, so bits past the new end are gone.
    const u8* words = r.Var(64 * 4, &count);
    std::vector<u32>& done = Ctx()->challengeDone;
    done.resize(count);
    for (u32 i = 0; i < count; ++i)
        done[i] = Word(words + 4 * i);
    return 1;
}

// ---- Markers ----

u32 Recv8C(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    // The id is used as an index, so this check also bounds how far the list can grow.
    if (id >= MaxIndexes())
        return Drop(0x8c, "marker past the limit");
    const CharCliLocation location = ReadLocation(r);
    if (!LocationOk(location))
        return Drop(0x8c, "location is no point");
    Context* c = Ctx();
    // The slot number is the marker id: id 5 on an empty list makes six slots. The skipped ones
    // stay blank and count as not held.
    if (id >= c->markers.size())
        c->markers.resize(id + 1);
    Marker& m = c->markers[id];
    m.id = id;
    m.location = location;
    m.value1 = r.U32();
    m.value2 = r.U32();
    m.value3 = r.U32();
    m.text = TextOf(r.RawText(8), 8);
    BroadcastValue(UI_MSG_MARKER_CHANGED, id);
    return 1;
}

// A slot holds a marker only when its stored id equals its index. This rejects skipped and cleared
// slots, and id 0 is never held.
Marker* HeldMarker(u32 id) {
    Context* c = Ctx();
    return id && id < c->markers.size() && c->markers[id].id == id ? &c->markers[id] : nullptr;
}

u32 Recv8D(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    // The slot is blanked, not erased, since erasing would shift the later markers away from their
    // ids.
    if (Marker* m = HeldMarker(id)) {
        *m = Marker{};
        BroadcastValue(UI_MSG_MARKER_CHANGED, id);
    }
    return 1;
}

// 0x8e {id, u8}: value 1; 0x8f {id, u32}: value 3.
u32 RecvMarkerValue(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 value = r.U32();
    // A value for a marker that is not held is ignored and not broadcast.
    if (Marker* m = HeldMarker(id)) {
        (Word((const u8*)msg) == 0x8e ? m->value1 : m->value3) = value;
        BroadcastValue(UI_MSG_MARKER_CHANGED, id);
    }
    return 1;
}

}  // namespace

// RecvLocated and RecvMarkerValue choose by message id and treat an id they do not name as their
// last case, so another id added for them needs its own branch first.
void AddQuestHandlers(HandlerList* list) {
    list->Add(0x48, Recv48);
    list->Add(0x49, Recv49);
    list->Add(0x4a, Recv4A);
    list->Add(0x4b, Recv4B);
    list->Add(0x4c, RecvLocated);
    list->Add(0x4f, Recv4F);
    list->Add(0x50, RecvLocated);
    list->Add(0x51, Recv51);
    list->Add(0x52, RecvLocated);
    list->Add(0x53, Recv53);
    list->Add(0x8c, Recv8C);
    list->Add(0x8d, Recv8D);
    list->Add(0x8e, RecvMarkerValue);
    list->Add(0x8f, RecvMarkerValue);
}

}  // namespace CharClient

using namespace CharClient;

// The caller starts with *index at 0 and calls until 0xFFFFFFFF. Ids come in rising order; a
// change to the list in between shifts the positions.
u32 CharCliQuestEnum(u32* index) {
    const Context* c = Ctx();
    if (*index >= c->challenges.size())
        return 0xFFFFFFFF;
    return c->challenges[(*index)++].id;
}

// The text pointers lead into the held challenge and go stale when it is updated or removed.
bool CharCliQuestGetInfo(u32 id, CharCliQuestInfo* out) {
    *out = {};
    const Challenge* ch = FindChallenge(id);
    if (!ch)
        return false;
    *out = {ch->name.c_str(), ch->second.c_str(), ch->flags};
    return true;
}

bool CharCliQuestGetDesc(u32 id, CharCliQuestDesc* out) {
    *out = {};
    const Challenge* ch = FindChallenge(id);
    if (!ch || !(ch->flags & CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *out = {ch->desc1.c_str(), ch->desc2.c_str(), ch->third.c_str(), ch->value};
    return true;
}

// The active id may name no held challenge, as after CharCliQuestClearActive. Each output that is
// asked for then gets its none value, and the result is false. Any of the pointers may be null.
bool CharCliQuestGetActive(u32* id, CharCliLocation* location, u32* mapId) {
    const Challenge* ch = FindChallenge(Ctx()->challengeActive);
    if (id)
        *id = ch ? ch->id : 0;
    if (location)
        *location = ch ? ch->location : CharCliLocationNone();
    if (mapId)
        *mapId = ch ? ch->mapId : MAP_ID_NONE;
    return ch != nullptr;
}

// The pointer leads into the live set; a later 0x49 or 0x4a can make it stale.
const u32* CharCliQuestGetDoneBits(u32* words) {
    const Context* c = Ctx();
    *words = (u32)c->challengeDone.size();
    return c->challengeDone.data();
}

namespace {

void Fill(const Marker& m, CharCliMarkerInfo* out) {
    *out = {m.id, m.location, m.value1, m.value2, m.value3, m.text.c_str()};
}

}  // namespace

// Blank slots are skipped, and *index is left just past the marker found so the next call goes on
// from there. At the end *out is not written.
bool CharCliMarkerEnum(u32* index, CharCliMarkerInfo* out) {
    const Context* c = Ctx();
    for (u32 i = *index; i < c->markers.size(); ++i) {
        if (c->markers[i].id) {
            Fill(c->markers[i], out);
            *index = i + 1;
            return true;
        }
    }
    *index = (u32)c->markers.size();
    return false;
}

bool CharCliGetMarker(u32 markerId, CharCliMarkerInfo* out) {
    *out = {};
    const Marker* m = HeldMarker(markerId);
    if (!m)
        return false;
    Fill(*m, out);
    return true;
}

// The result is 0 in both cases, so it does not tell whether the challenge was held.
u32 CharCliQuestSetActive(u32 id) {
    Context* c = Ctx();
    const Challenge* ch = FindChallenge(id);
    if (!ch)
        return 0;
    c->challengeActive = id;
    const bool located = HasLocation(ch->location);
    if (located)
        BroadcastChallenge(UI_MSG_CHALLENGE_LOCATION, *ch);
    // The last word is 1 when the client holds no location for the challenge, 0 when it does.
    Send({0x13, id, located ? 0u : 1u});
    return 0;
}

void CharCliQuestClearActive() {
    Ctx()->challengeActive = 0xFFFFFFFF;
    Broadcast(UI_MSG_CHALLENGE_ACTIVE_CLEARED, {});
    Send({0x12});
}

// A request goes out only for a held challenge; otherwise nothing is sent and the result is 0.
u32 CharCliQuestLogRequest(u32 id) {
    return FindChallenge(id) ? Send({0x10, id}) : 0;
}

u32 CharCliQuestChallengeRequest(u32 id) {
    return FindChallenge(id) ? Send({0x11, id}) : 0;
}
