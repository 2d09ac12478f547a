// The teams of a match: kept by the server's party id and by team token, each with an account
// or a guild record, asked by the windows while a game instance runs; and the event texts of the
// match (message 0x18f), which name the team an event concerns. A team record for a party without
// a team, or without the team's flag for it, and a second team on one party id are logged and
// left.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 TEAM_NAME_UNITS = 20;
constexpr u32 GUILD_NAME_UNITS = 32;
constexpr u32 GUILD_TAG_UNITS = 6;
constexpr u32 TEXT_NO_TEAM = 3;
constexpr u32 TEXT_ACCOUNT_TEAM = 8;
constexpr u32 TEXT_GUILD_TEAM = 0xA5E;
constexpr u32 TEXT_TEAM = 0xA60;
// Answered by MissionCliTeamGetD for a party without a team.
constexpr u32 D_NO_TEAM = 7;
constexpr u32 GREEN = 0xFF00FF00u, RED = 0xFFFF0000u, WHITE = 0xFFFFFFFFu;

Teams& Tm() {
    return Ctx()->teams;
}

// The list is indexed by party id and may have gaps, so a party inside its size can still have no
// team.
Team* ByParty(u32 party) {
    const auto& list = Tm().byParty;
    return party < list.size() ? list[party].get() : nullptr;
}

// The first team with the token, in the order the teams came.
const Team* ByToken(u32 token) {
    for (const Team* t : Tm().order) {
        if (t->token == token)
            return t;
    }
    return nullptr;
}

std::u16string Text(CMsgReader& r, u32 units) {
    // The buffer is read at full size and then cut at the first null, so that size() and empty()
    // tell the true length.
    std::u16string s(units, u'\0');
    r.Text(units, s.data(), units);
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    return s;
}

u32 OnTeamAdded(const void* msg, void*) {  // 0x1ac
    CMsgReader r(msg);
    auto t = std::make_unique<Team>();
    t->party = r.U32();
    t->token = r.U32();
    t->flags = r.U32();
    t->colour = r.U32();
    t->d = r.U32();
    t->name = Text(r, TEAM_NAME_UNITS);
    Teams& teams = Tm();
    // The first team of a party stays. Replacing it here would leave its old pointer in the order
    // list.
    if (ByParty(t->party)) {
        LogMsg(2, "Mission message 0x1ac: party %u already has a team; ignored", t->party);
        return 1;
    }
    if (teams.byParty.size() <= t->party)
        teams.byParty.resize(t->party + 1);
    // The plain pointer is taken before the move, which empties t. byParty owns the teams and
    // order only points at them; growing byParty moves the owning pointers, not the teams, so
    // order stays valid.
    teams.order.push_back(t.get());
    teams.byParty[t->party] = std::move(t);
    return 1;
}

// A record is accepted only after its team was added with the matching flag, so message 0x1ac has
// to come before 0x1ab and 0x1ad for the same party.
Team* RecordTeam(u32 party, u32 flag, const char* what) {
    Team* t = ByParty(party);
    if (!t || !(t->flags & flag)) {
        LogMsg(2, "Mission message %s: party %u has no team of that kind; ignored", what, party);
        return nullptr;
    }
    return t;
}

u32 OnAccountRecord(const void* msg, void*) {  // 0x1ab
    CMsgReader r(msg);
    const u32 party = r.U32();
    const u32 a = r.U32();
    const u32 b = r.U32();
    const std::u16string name = Text(r, TEAM_NAME_UNITS);
    if (Team* t = RecordTeam(party, MISSION_TEAM_ACCOUNT, "0x1ab"))
        t->account = std::make_unique<TeamAccount>(TeamAccount{a, b, name});
    return 1;
}

u32 OnGuildRecord(const void* msg, void*) {  // 0x1ad
    CMsgReader r(msg);
    const u32 party = r.U32();
    auto g = std::make_unique<TeamGuild>();
    for (u32& v : g->emblem)
        v = r.U32();
    g->a = r.U32();
    g->b = r.U32();
    g->name = Text(r, GUILD_NAME_UNITS);
    g->tag = Text(r, GUILD_TAG_UNITS);
    // At most five characters of the tag are kept, whatever the read of six units gives.
    if (g->tag.size() > 5)
        g->tag.resize(5);
    if (Team* t = RecordTeam(party, MISSION_TEAM_GUILD, "0x1ad"))
        t->guild = std::move(g);
    return 1;
}

// ---- Event texts ----

struct EventTexts {
    u32 own, other, observing;  // 0: nothing shown
};
// The row is the event number, the column the player's relation to the team. Event 2 shows 0xa46
// to the team itself, 0xa47 to other players and 0xa48 to observers; event 0 is shown to the team
// alone, and event 13 to nobody.
constexpr EventTexts EVENT_TEXTS[18] = {
    {0xa44, 0, 0},          {0xa45, 0, 0},          {0xa46, 0xa47, 0xa48},  {0x9350, 0xd4f7, 0xd4f8},
    {0xa4c, 0xa4e, 0xa4e},  {0xa49, 0xa4a, 0xa4b},  {0xa4f, 0, 0xa50},      {0xa51, 0xa51, 0xa51},
    {0xa52, 0xa52, 0xa52},  {0xa53, 0xa54, 0xa55},  {0x6deb, 0x6deb, 0x6deb}, {0xd5da, 0xd5d9, 0xd5db},
    {0xe4f0, 0xe4f0, 0xe4f0}, {0, 0, 0},            {0xa56, 0xa56, 0xa56},  {0xa57, 0xa57, 0xa57},
    {0xa58, 0, 0xa59},      {0xa5a, 0, 0xa5b},
};
constexpr u32 TEXT_SECOND_14 = 0xa5d;
constexpr u32 TEXT_SECOND_OWN = 0xa5c;

// The order of the tests matters: events 11 and 12 are red for the player's own team even while
// observing, and only then are the other cases told apart. For events without a rule of their own,
// such as 2, the own team gets green, other players get red and observers the team's light colour.
u32 EventColour(u32 event, bool own, bool observing, const Team* team) {
    if (event == 0 || event == 1 || event == 6 || ((event == 11 || event == 12) && own))
        return RED;
    if (event == 7 || event == 8 || event == 14 || event == 15)
        return WHITE;
    if (event == 11 && !own && !observing)
        return GREEN;
    if (event == 12 && !own)
        return observing ? WHITE : GREEN;
    if (observing) {
        // An observer sees green when the event has no team, the team has no colour or the colour
        // has no light shade.
        const u32 light = team && team->colour ? ConstColorGetTeamArgbLight(team->colour) : 0;
        return light ? light : GREEN;
    }
    return own ? GREEN : RED;
}

u32 OnEvent(const void* msg, void*) {  // 0x18f
    CMsgReader r(msg);
    const u32 event = r.U32();
    const u32 token = r.U32();
    const Team* team = token ? ByToken(token) : nullptr;
    // Token 0 means that the event concerns no team and goes on; a token that no team has ends it
    // without a text.
    if (token && !team)
        return 1;
    if (event >= std::size(EVENT_TEXTS))
        return 1;
    const bool observing = Ctx()->playerFlags & MISSION_PLAYER_OBSERVER;
    const Team* ownTeam = ByParty(Procs().partyGetPartyId());
    // Tokens are compared, not teams, because several teams may share one and ByToken gives only
    // the first of them.
    const bool own = ownTeam && ownTeam->token == token;
    const EventTexts& row = EVENT_TEXTS[event];
    u32 textId = observing ? row.observing : own ? row.own : row.other;
    // Event 4 is the exception to the columns: an observer whose own party's team is concerned
    // gets 0xa4c, any other observer 0xa4e.
    if (event == 4 && observing)
        textId = own ? row.own : row.observing;
    if (!textId)
        return 1;
    // A team without a colour is named like no team at all.
    const u32 nameText = team && team->colour ? ConstColorGetTeamName(team->colour) : TEXT_NO_TEAM;
    const std::u16string text = TextEncode(textId, TEXT_PARAM_SEGMENT1, TextEncodeId(nameText), 0u);
    std::u16string second;
    const u32 region = MissionCliGetMapRegion();
    if (event == 14)
        second = TextEncodeId(TEXT_SECOND_14);
    else if ((event == 16 || event == 17) && own && !observing && region != 0 && region != 3 && region != 16)
        second = TextEncode(TEXT_SECOND_OWN, TEXT_PARAM_NUM1, Ctx()->eventParam, 0u);
    const f32 noDuration = -1.0f;
    u32 duration;
    // The broadcast carries integers, so the bits of -1.0f are copied over as they are,
    // 0xBF800000; a cast of a negative float to u32 would be undefined.
    memcpy(&duration, &noDuration, sizeof duration);
    // Both texts are locals of this function, so a receiver that needs them after the broadcast
    // must copy them.
    Broadcast(UI_MSG_SERVER_TEXT_PAIR, {(uintptr_t)text.c_str(), second.empty() ? 0 : (uintptr_t)second.c_str(), 0,
                                        duration, EventColour(event, own, observing, team)});
    return 1;
}

const Team& GameTeam(u32 party) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    // One shared blank team stands in for a party without one, so the getters need no null check
    // and answer with the defaults of Team.
    static const Team s_none;
    const Team* t = ByParty(party);
    return t ? *t : s_none;
}

}  // namespace

namespace MissionClient {

void TeamsReset() {
    Teams& t = Tm();
    // The two lists must be emptied together: order holds pointers to teams that byParty frees.
    t.order.clear();
    t.byParty.clear();
}

const ProtoHandler TEAM_HANDLERS[] = {
    {0x18f, OnEvent}, {0x1ab, OnAccountRecord}, {0x1ac, OnTeamAdded}, {0x1ad, OnGuildRecord},
};
const u32 TEAM_HANDLER_COUNT = (u32)std::size(TEAM_HANDLERS);

}  // namespace MissionClient

const char16_t* MissionCliTeamGetName(u32 party) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    const Team* t = ByParty(party);
    if (!t)
        return TextEncodeId(TEXT_NO_TEAM);
    // The account name comes before the guild name, and the team's own name is used while neither
    // record has arrived. The flags need no test here, because RecordTeam lets a record in only
    // when its flag is set.
    if (t->account)
        return TextEncode(TEXT_ACCOUNT_TEAM, TEXT_PARAM_LITERAL1, t->account->name.c_str(), 0u);
    if (t->guild)
        return TextEncode(TEXT_GUILD_TEAM, TEXT_PARAM_LITERAL1, t->guild->name.c_str(), TEXT_PARAM_LITERAL1 + 1,
                          t->guild->tag.c_str(), 0u);
    return TextEncode(TEXT_TEAM, TEXT_PARAM_LITERAL1, t->name.c_str(), 0u);
}

u32 MissionCliTeamGetColor(u32 party) {
    return GameTeam(party).colour;
}

// The flag tells which record belongs to the team, the pointer whether it has come; until then the
// value is 0. The account is asked first when both are there.
u32 MissionCliTeamGetValueA(u32 party) {
    const Team& t = GameTeam(party);
    if ((t.flags & MISSION_TEAM_ACCOUNT) && t.account)
        return t.account->a;
    if ((t.flags & MISSION_TEAM_GUILD) && t.guild)
        return t.guild->a;
    return 0;
}

u32 MissionCliTeamGetValueB(u32 party) {
    const Team& t = GameTeam(party);
    if ((t.flags & MISSION_TEAM_ACCOUNT) && t.account)
        return t.account->b;
    if ((t.flags & MISSION_TEAM_GUILD) && t.guild)
        return t.guild->b;
    return 0;
}

const u32* MissionCliTeamGetEmblem(u32 party) {
    const Team& t = GameTeam(party);
    // The pointer leads into the guild record and ends when a new record for the party replaces it
    // or the teams are reset.
    return (t.flags & MISSION_TEAM_EMBLEM) && t.guild ? t.guild->emblem : nullptr;
}

u32 MissionCliTeamGetD(u32 party) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    const Team* t = ByParty(party);
    return t ? t->d : D_NO_TEAM;
}

u32 MissionCliGetTeamCount() {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    // The order list is counted, since byParty also has empty slots: parties 1 and 4 make it five
    // long but are two teams.
    return (u32)Tm().order.size();
}

u32 MissionCliFindGame(u32 token, u32 n) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    for (const Team* t : Tm().order) {
        // n counts down only on teams with the token, as the second test is skipped for the
        // others. With tokens 5, 9, 5, a search for token 5 and n 1 passes the first and returns
        // the party of the third.
        if (t->token == token && n-- == 0)
            return t->party;
    }
    return 0;
}

void MissionCliListTeamTokens(std::vector<u32>* out) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    // Tokens are appended in the order the teams came; what the vector held stays, and a shared
    // token appears once for each team.
    for (const Team* t : Tm().order)
        out->push_back(t->token);
}

u32 MissionCliValidateTeam(u32 token) {
    ASSERT(Ctx()->map == MISSION_MAP_GAME);
    return ByToken(token) ? 1 : 0;
}
