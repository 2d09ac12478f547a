// Tournaments: the table the server replaces in batches (readers see the current one while the
// next is written), the participants that tie the player's side to tournaments, each stage's
// bracket, and the notice that counts down to the next tournament the player takes part in.
// Tournaments are kept by id in hash tables: the id is the server's word. A batch out of order,
// a tournament that is not there, a stage past the limit or too many waiting bracket entries are
// logged and left.
#include <algorithm>
#include <memory>
#include <utility>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstObserve.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 PARTICIPANT_NAME_UNITS = 64;
constexpr u32 BRACKET_NAME_UNITS = 64;
constexpr u32 BRACKET_TAG_UNITS = 6;
constexpr u32 KEPT_NAME_UNITS = 32;
constexpr u32 KEPT_TAG_UNITS = 5;
// Both times are measured from the stage's stamp in MissionCliRequestBracket: below the first no
// request is sent, above the second the known state is no longer mentioned.
constexpr u32 REQUEST_AGAIN_MS = 2000;
constexpr u32 REQUEST_CACHED_MS = 60000;
constexpr u32 REGION_KIND_4 = 4;
constexpr u32 REGION_KIND_15 = 15;
constexpr u32 PARTICIPANT_KINDS = 0x1FD2;  // b of 1, 4, 6, 7, 8, 9, 10, 11, 12
constexpr u32 TEXT_NOTICE_PLAYER = 0xF64D;
constexpr u32 TEXT_NOTICE_PARTY_NOT_READY = 0xF156;
constexpr u32 TEXT_NOTICE_PARTY = 0xE9ED;
constexpr u32 TEXT_NOTICE_KIND_3 = 0xE9FD;
constexpr u32 TEXT_NOTICE_KIND_1 = 0xE9EC;

TournamentTables& T() {
    return Ctx()->tournaments;
}

// Outside a batch both pointers lead to the same table, so a change made through pending is
// visible at once. During a batch they differ, and changes stay hidden until OnBatchEnd.
bool IsBatching() {
    return T().current != T().pending;
}

Tournament* Find(TournamentTable* table, u32 id) {
    return table->FindU32(id);
}

// Entries start with their id, the table's key.
void Add(TournamentTable* table, Tournament* t) {
    // The table finds a tournament by the hash of its id, so the id must not change while it is in
    // the table.
    table->Add(t, HashU32(&t->id));
}

void Empty(TournamentTable* table) {
    table->DeleteAll();
}

std::u16string Cut(const char16_t* text, u32 units) {
    std::u16string s(text);
    if (s.size() > units)
        s.resize(units);
    return s;
}

std::unique_ptr<Tournament> Read(CMsgReader& r) {
    auto t = std::make_unique<Tournament>();
    MissionTournament& m = *t;
    m.id = r.U32();
    m.requirement = r.U32();
    m.nameText = r.U32();
    m.f3 = r.U32();
    const u32 serverNow = r.U32();
    // The difference between the local and the server's clock is kept to move server times to
    // local ones. Local 1000 and server 400 give 600, so a start at 700 is 1300 here; a local
    // clock that is behind gives a negative offset.
    m.offset = (i32)(TimeGetSeconds() - serverNow);
    m.f5 = r.U32();
    m.f6 = r.U32();
    m.start = r.U32();
    m.f8 = r.U32();
    m.f9 = r.U32();
    m.param1 = r.U32();
    m.f11 = r.U32();
    m.param2 = r.U32();
    for (u32& f : m.f13)
        f = r.U32();
    m.f18 = r.U32();
    m.f19 = r.U32();
    m.f20 = r.U32();
    m.f21 = r.U32();
    m.kind = r.U32();
    return t;
}

void TableChanged() {
    // During a batch the windows are not told, since they still read the old table; OnBatchEnd
    // tells them once for all the changes.
    if (!IsBatching())
        Broadcast(UI_MSG_TOURNAMENT_TABLE, {});
}

// The first participant of the tournament (and of that a, when a is not 0).
std::vector<MissionParticipant>::iterator FindParticipant(u32 id, u32 a = 0) {
    auto& list = T().participants;
    return std::find_if(list.begin(), list.end(),
                        [&](const MissionParticipant& p) { return p.id == id && (!a || p.a == a); });
}

bool RemoveParticipant(u32 id, u32 a = 0) {
    auto it = FindParticipant(id, a);
    if (it == T().participants.end())
        return false;
    // One call removes one participant, the first that matches; others of the same tournament
    // stay.
    T().participants.erase(it);
    return true;
}

// ---- Batches and the table ----

u32 OnBatchBegin(const void*, void*) {  // 0x16e
    TournamentTables& t = T();
    if (IsBatching()) {
        LogMsg(2, "Mission message 0x16e: a tournament batch is under way; ignored");
        return 1;
    }
    // The table not being read becomes the one to write. It is emptied before the new tournaments
    // arrive.
    t.pending = t.current == &t.a ? &t.b : &t.a;
    Empty(t.pending);
    // Participants have no second copy. From here on readers find the old tournaments with only
    // those participants that have arrived since.
    t.participants.clear();
    return 1;
}

u32 OnBatchEnd(const void*, void*) {  // 0x16f
    TournamentTables& t = T();
    if (!IsBatching()) {
        LogMsg(2, "Mission message 0x16f: no tournament batch is under way; ignored");
        return 1;
    }
    // The old tournaments are freed here, so pointers got from MissionCliGetTournament or
    // MissionCliNextTournament before this message are dead afterwards.
    Empty(t.current);
    // The pointers must be equal again before the notice is updated, because that function returns
    // at once during a batch.
    t.current = t.pending;
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    Broadcast(UI_MSG_TOURNAMENT_TABLE, {});
    MissionCliUpdateTournamentNotice();
    return 1;
}

// The tournament takes the place of the one of its id, if there is one; the windows hear of it.
void Put(std::unique_ptr<Tournament> fresh) {
    // A replacement starts without stages: the brackets of the old tournament go with it and have
    // to be filled again. Participants are kept apart by id and stay.
    TournamentTable* table = T().pending;
    if (Tournament* old = Find(table, fresh->id)) {
        table->Unlink(old);
        delete old;
    }
    // The table owns the tournament from here and frees it through DeleteAll, unless it is
    // unlinked first.
    Add(table, fresh.release());
    MissionCliUpdateTournamentNotice();
    TableChanged();
}

u32 OnAdded(const void* msg, void*) {  // 0x170
    CMsgReader r(msg);
    Put(Read(r));
    return 1;
}

u32 OnReplaced(const void* msg, void*) {  // 0x173
    CMsgReader r(msg);
    std::unique_ptr<Tournament> fresh = Read(r);
    // Only the replacing message needs an existing tournament; OnAdded also accepts an id that is
    // already there and replaces it.
    if (!Find(T().pending, fresh->id)) {
        LogMsg(2, "Mission message 0x173: tournament %u is not there; ignored", fresh->id);
        return 1;
    }
    Put(std::move(fresh));
    return 1;
}

u32 OnRemoved(const void* msg, void*) {  // 0x171
    CMsgReader r(msg);
    const u32 id = r.U32();
    TournamentTable* table = T().pending;
    Tournament* old = Find(table, id);
    if (!old) {
        LogMsg(2, "Mission message 0x171: tournament %u is not there; ignored", id);
        return 1;
    }
    // The participant is looked up by id alone, so it goes whatever its a is.
    RemoveParticipant(id);
    table->Unlink(old);
    delete old;
    TableChanged();
    return 1;
}

u32 OnStagesCleared(const void* msg, void*) {  // 0x172
    CMsgReader r(msg);
    const u32 id = r.U32();
    Tournament* t = Find(T().pending, id);
    if (!t) {
        LogMsg(2, "Mission message 0x172: tournament %u is not there; ignored", id);
        return 1;
    }
    // The tournament itself stays in the table; only its brackets and the first participant found
    // are dropped, which may change the notice.
    t->stages.clear();
    RemoveParticipant(id);
    MissionCliUpdateTournamentNotice();
    TableChanged();
    return 1;
}

// ---- Participants ----

void ReadParticipant(CMsgReader& r, MissionParticipant* p) {
    p->a = r.U32();
    p->b = r.U32();
    char16_t name[PARTICIPANT_NAME_UNITS];
    r.Text(PARTICIPANT_NAME_UNITS, name, PARTICIPANT_NAME_UNITS);
    // Up to 64 units are read from the message, but at most 32 are kept.
    p->name = Cut(name, KEPT_NAME_UNITS);
}

void ParticipantsChanged() {
    Broadcast(UI_MSG_PARTY_BATTLES, {});
    MissionCliUpdateTournamentNotice();
}

u32 OnParticipantAdded(const void* msg, void*) {  // 0x174
    CMsgReader r(msg);
    MissionParticipant p;
    p.id = r.U32();
    ReadParticipant(r, &p);
    // Nothing looks for an earlier participant of the same tournament. With two of one id, lookups
    // by id alone find the one that came first.
    T().participants.push_back(std::move(p));
    ParticipantsChanged();
    return 1;
}

u32 OnParticipantRemoved(const void* msg, void*) {  // 0x175
    CMsgReader r(msg);
    const u32 id = r.U32();
    // An a of 0 in the message matches any participant of the tournament.
    if (RemoveParticipant(id, r.U32()))
        ParticipantsChanged();
    return 1;
}

u32 OnParticipantUpdated(const void* msg, void*) {  // 0x176
    CMsgReader r(msg);
    const u32 id = r.U32();
    MissionParticipant p;
    ReadParticipant(r, &p);
    // The search uses the id alone, because a is one of the values being updated. The id itself is
    // not touched.
    auto it = FindParticipant(id);
    if (it == T().participants.end())
        return 1;
    it->a = p.a;
    it->b = p.b;
    it->name = std::move(p.name);
    ParticipantsChanged();
    return 1;
}

// ---- Brackets ----

u32 OnBracketEntry(const void* msg, void*) {  // 0x177
    CMsgReader r(msg);
    TournamentTables& t = T();
    const u32 limit = DeployGetU32("mission.bracketEntries");
    // Entries arrive one by one before their stage is named, so the limit bounds how many can
    // wait. An entry over it is dropped, and those already waiting are kept.
    if (t.pendingEntries.size() >= limit) {
        LogMsg(2, "Mission message 0x177: %u bracket entries wait for their stage; the entry is left", limit);
        return 1;
    }
    auto e = std::make_unique<MissionBracketEntry>();
    e->a = r.U32();
    char16_t name[BRACKET_NAME_UNITS];
    r.Text(BRACKET_NAME_UNITS, name, BRACKET_NAME_UNITS);
    e->name = Cut(name, KEPT_NAME_UNITS);
    char16_t tag[BRACKET_TAG_UNITS];
    r.Text(BRACKET_TAG_UNITS, tag, BRACKET_TAG_UNITS);
    e->tag = Cut(tag, KEPT_TAG_UNITS);
    const u32 seed = r.U32();
    // 0xFFFF becomes -1; any other seed is kept as it is.
    e->seed = seed == 0xFFFF ? -1 : (i32)seed;
    for (u32& b : e->bytesA)
        b = r.U32();
    for (u32& w : e->wordsA)
        w = r.U32();
    for (u32& b : e->bytesB)
        b = r.U32();
    for (u32& w : e->wordsB)
        w = r.U32();
    for (u32& v : e->values)
        v = r.U32();
    e->last = r.U32();
    t.pendingEntries.push_back(std::move(e));
    return 1;
}

u32 OnStageFilled(const void* msg, void*) {  // 0x178
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 stageIndex = r.U32();
    const u32 state = r.U32();
    TournamentTables& t = T();
    // The waiting entries are taken out before any check, so that a message for an unknown
    // tournament or stage uses them up and they cannot end in the next stage.
    std::vector<std::unique_ptr<MissionBracketEntry>> entries = std::move(t.pendingEntries);
    t.pendingEntries.clear();
    Tournament* tournament = Find(t.pending, id);
    if (!tournament)
        return 1;
    // The limit has to be checked before the resize below, which would otherwise follow any index.
    if (stageIndex >= DeployGetU32("mission.stages")) {
        LogMsg(2, "Mission message 0x178: stage %u of tournament %u is past the limit; its entries are left",
               stageIndex, id);
        return 1;
    }
    // Stages may come in any order: index 2 on an empty list makes three slots, of which 0 and 1
    // stay null until they are filled.
    if (tournament->stages.size() <= stageIndex)
        tournament->stages.resize(stageIndex + 1);
    auto& stage = tournament->stages[stageIndex];
    if (!stage)
        stage = std::make_unique<Stage>();
    // The stamp starts the waiting time for the next request, and the state is what that request
    // may send back to the server.
    stage->stampMs = TimeGetMs();
    stage->state = state;
    stage->entries = std::move(entries);
    for (u32 i = 0; i < stage->entries.size(); ++i)
        stage->entries[i]->position = i + 1;
    Broadcast(UI_MSG_TOURNAMENT_BRACKET, {id, stageIndex});
    return 1;
}

const Stage* FindStage(u32 tournament, u32 stage) {
    const Tournament* t = Find(T().current, tournament);
    // Null stands for an unknown tournament, a stage past the end and a slot not filled yet.
    return t && stage < t->stages.size() ? t->stages[stage].get() : nullptr;
}

// The remaining seconds to a tournament's start on the local clock, 0 once passed.
u32 Remaining(const MissionTournament& t) {
    // The sum is made in 64 bits so that a negative offset cannot wrap it. Start 5000 with offset
    // -120 is 4880; at 4800 that leaves 80 seconds. The cap keeps every result below 0xFFFFFFFF,
    // the value the notice search starts from.
    const i64 start = (i64)t.start + t.offset;
    const i64 now = TimeGetSeconds();
    return start > now ? (u32)std::min<i64>(start - now, 0xFFFFFFFE) : 0;
}

// Requirement 1 needs region 4 and requirement 0 needs region 15; other values have no condition
// on the region.
bool MeetsRequirement(const MissionTournament& t, u32 region) {
    if (t.requirement == 1)
        return region == REGION_KIND_4;
    if (t.requirement == 0)
        return region == REGION_KIND_15;
    return true;
}

}  // namespace

namespace MissionClient {

// Both pointers start on one table, which is the state without a batch.
TournamentTables::TournamentTables()
    : a(LINK_OFFSET(Tournament, link)), b(LINK_OFFSET(Tournament, link)), current(&a), pending(&a) {}

TournamentTables::~TournamentTables() {
    a.DeleteAll();
    b.DeleteAll();
}

void TournamentsReset() {
    TournamentTables& t = T();
    t.a.DeleteAll();
    t.b.DeleteAll();
    // This also ends a batch that was under way; its end message would then be logged and ignored.
    t.current = t.pending = &t.a;
    t.participants.clear();
    t.pendingEntries.clear();
    // The flag is cleared without a broadcast, so the next update sends no removal for a notice
    // shown before the reset.
    t.noticeShown = false;
}

const ProtoHandler TOURNAMENT_HANDLERS[] = {
    {0x16e, OnBatchBegin},       {0x16f, OnBatchEnd},        {0x170, OnAdded},       {0x171, OnRemoved},
    {0x172, OnStagesCleared},    {0x173, OnReplaced},        {0x174, OnParticipantAdded},
    {0x175, OnParticipantRemoved}, {0x176, OnParticipantUpdated}, {0x177, OnBracketEntry},
    {0x178, OnStageFilled},
};
const u32 TOURNAMENT_HANDLER_COUNT = (u32)std::size(TOURNAMENT_HANDLERS);

}  // namespace MissionClient

const MissionTournament* MissionCliGetTournament(u32 id) {
    // During a batch this still answers from the old table. The pointer lasts until the tournament
    // is removed or replaced, or a batch ends.
    return Find(T().current, id);
}

// The caller starts with an iterator of 0. With ids 3, 7 and 9 and an iterator of 1, the call
// returns 7 and leaves 2. The list is built anew for each call, so a table changed during the walk
// can make it skip or repeat a tournament.
const MissionTournament* MissionCliNextTournament(u32* iterator) {
    // The iterator counts the tournaments walked, in id order.
    std::vector<const Tournament*> sorted;
    const TournamentTable* table = T().current;
    for (const Tournament* t = table->Head(); t; t = table->Next(t))
        sorted.push_back(t);
    if (*iterator >= sorted.size())
        return nullptr;
    std::sort(sorted.begin(), sorted.end(), [](const Tournament* x, const Tournament* y) { return x->id < y->id; });
    return sorted[(*iterator)++];
}

u32 MissionCliGetTournamentCount() {
    return T().current->Count();
}

u32 MissionCliGetParticipantValue(u32 tournament) {
    // The value comes from the first participant of the tournament; 0 also stands for none.
    auto it = FindParticipant(tournament);
    return it == T().participants.end() ? 0 : it->a;
}

const MissionBracketEntry* MissionCliGetBracketEntry(u32 tournament, u32 stage, u32 index) {
    const Stage* s = FindStage(tournament, stage);
    return s && index < s->entries.size() ? s->entries[index].get() : nullptr;
}

u32 MissionCliGetBracketCount(u32 tournament, u32 stage) {
    const Stage* s = FindStage(tournament, stage);
    return s ? (u32)s->entries.size() : 0;
}

void MissionCliRequestBracket(u32 tournament, u32 stageIndex) {
    Tournament* t = Find(T().current, tournament);
    if (!t)
        return;
    u32 cached = 0;
    Stage* stage = stageIndex < t->stages.size() ? t->stages[stageIndex].get() : nullptr;
    if (stage) {
        const u32 now = TimeGetMs();
        const u32 age = now - stage->stampMs;
        // The stamp is set when a stage is filled and when it is requested. After 1500 ms nothing
        // is sent, after 30000 the request carries the known state, after 70000 it carries 0. A
        // stage not yet filled has no stamp, so its requests are not held back.
        if (age < REQUEST_AGAIN_MS)
            return;
        cached = age > REQUEST_CACHED_MS ? 0 : stage->state;
        stage->stampMs = now;
    }
    Send({0x95, tournament, stageIndex, cached});
}

void MissionCliUpdateTournamentNotice() {
    TournamentTables& tables = T();
    const u32 region = MissionCliGetMapRegion();
    // Leaving here keeps a notice that is already shown: these cases send neither a new one nor a
    // removal.
    if (IsBatching() || tables.current->Empty() || (region != REGION_KIND_4 && region != REGION_KIND_15))
        return;
    u32 best = 0xFFFFFFFFu;
    u32 bestId = 0, category = 0;
    std::u16string text;
    u32 iterator = 0;
    while (const MissionTournament* t = MissionCliNextTournament(&iterator)) {
        auto p = FindParticipant(t->id);
        if (p == tables.participants.end() || !MeetsRequirement(*t, region))
            continue;
        const u32 remaining = Remaining(*t);
        // The strict comparison lets the lower id win when two tournaments start at the same time.
        // The mask keeps the shift below 32. A b of 4 finds its bit set in 0x1FD2, a b of 5 does
        // not and is passed over.
        if (remaining >= best || !((PARTICIPANT_KINDS >> (p->b & 31)) & 1))
            continue;
        const std::u16string name = TextEncode(t->nameText, TEXT_PARAM_LITERAL1, p->name.c_str(), 0u);
        // Category 4 holds unless the party is not ready, which makes it 5, or has a tournament
        // team, which makes it 6.
        u32 textId, kindCategory = 4;
        switch (t->kind) {
            case 2:
                if (p->b == 1) {
                    textId = TEXT_NOTICE_PLAYER;
                } else if (!Procs().partyTournamentReady()) {
                    textId = TEXT_NOTICE_PARTY_NOT_READY;
                    kindCategory = 5;
                } else {
                    textId = TEXT_NOTICE_PARTY;
                    if (Procs().partyTournamentTeam())
                        kindCategory = 6;
                }
                text = TextEncode(textId, TEXT_PARAM_NUM1, t->param1, TEXT_PARAM_NUM1 + 1, t->param2,
                                  TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                  TextEncodeId(ConstObserveGetCategoryName(kindCategory)), 0u);
                break;
            case 3:
                text = TextEncode(TEXT_NOTICE_KIND_3, TEXT_PARAM_SEGMENT1, TextEncodeId(t->nameText),
                                  TEXT_PARAM_SEGMENT1 + 1, TextEncodeId(ConstObserveGetCategoryName(kindCategory)), 0u);
                break;
            case 1:
                text = TextEncode(TEXT_NOTICE_KIND_1, TEXT_PARAM_SEGMENT1, TextEncodeId(t->nameText), 0u);
                break;
            default:
                // This goes on with the next tournament and leaves best alone, so a kind without a
                // text cannot hide a later start that has one.
                continue;
        }
        // These are set only after a text was made, so id, category and text always belong to the
        // same tournament.
        best = remaining;
        bestId = t->id;
        category = kindCategory;
    }
    if (!text.empty()) {
        tables.noticeShown = true;
        Broadcast(UI_MSG_TOURNAMENT_NOTICE, {bestId, category, (uintptr_t)text.c_str()});
    } else if (tables.noticeShown) {
        tables.noticeShown = false;
        Broadcast(UI_MSG_TOURNAMENT_NOTICE, {0, 0, 0});
    }
}
