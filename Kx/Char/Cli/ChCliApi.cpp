// The game's requests on the character channel: each checks what the client can know (a
// controlled character that is alive, a game map, a point inside the map), stops the character
// where the request begins a new action, and sends; a request that fails a check is not sent.
#include <algorithm>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Kx/Char/Cli/ChCliInt.h"

namespace CharClient {

namespace {

// Limit for the compass knots and for each item list of a transaction or trade; the knots assert
// it, the item lists are cut to it.
constexpr u32 LIST_MAX = 16;
constexpr u32 ITEM_KIND_BUNDLE = 6;
constexpr u32 CHAR_VOTES = 6;
constexpr u32 CHAR_AI_MODES = 3;
constexpr u32 HERO_UNUSED = 0;
constexpr u32 PREF_DATA_MAX = 256;

CCharClient* Controlled() {
    Context* c = Ctx();
    return c ? c->playerControlledChar : nullptr;
}

// Null covers both no controlled character and a dead one, so callers need a single test.
CCharClient* Alive() {
    CCharClient* ch = Controlled();
    return ch && !ch->IsDead() ? ch : nullptr;
}

// A missing mission hook counts as not being on a game map.
bool OnGameMap() {
    return Procs().missionGetMap && Procs().missionGetMap() == MISSION_MAP_GAME;
}

// Alive, then stopped before the request.
bool AliveStopped() {
    CCharClient* ch = Alive();
    if (ch)
        ch->Stop();
    return ch != nullptr;
}

// A text cut to what its field holds (units, with the terminator).
std::u16string Cut(const char16_t* text, u32 units) {
    // A null text becomes an empty string, so the message gets a valid address.
    std::u16string s = text ? text : u"";
    // The terminator takes one unit: with units = 32, a text of 31 units stays whole and one of 32
    // loses its last.
    if (s.size() >= units)
        s.resize(units - 1);
    return s;
}

// A list's elements as the transport copies them: an empty list still needs an address.
const u32* ListOf(const u32* items) {
    // Static, so the address stays valid after the return; it holds a single word, so a null list
    // must go with a count of 0.
    static const u32 s_none[1] = {};
    return items ? items : s_none;
}

}  // namespace

}  // namespace CharClient

using namespace CharClient;

// ---- Requests about agents, hot keys, the compass and heroes ----------------------------------

void CharCliSendRequest1F(u32 value) { Send({0x1f, value & 0xFF}); }

// Modes run from 0 to 2.
void CharCliSetAiMode(u32 agent, u32 mode) {
    ASSERTMSG(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    Send({0x14, agent, mode});
}

void CharCliCommandAgent(u32 agent, u32 value) { Send({0x15, agent, value}); }
void CharCliCommandCancel(u32 agent) { Send({0x16, agent}); }

void CharCliSendHotKey(u32 agent, u32 hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    Send({0x18, agent, hotKey});
}

// The coordinates pass through FloatWord because the message is a list of integer words.
void CharCliCompassFlagAgent(u32 agent, const CharCliLocation& at) {
    if (OnGameMap())
        Send({0x19, agent, FloatWord(at.x), FloatWord(at.y), at.plane});
}

void CharCliCompassFlagAll(const CharCliLocation& at) {
    if (OnGameMap())
        Send({0x1a, FloatWord(at.x), FloatWord(at.y), at.plane});
}

// Heroes join and leave the party only in an outpost (map kind 0); elsewhere the kind answers.
u32 CharCliHeroRequestAdd(u32 hero) {
    ASSERTMSG(hero < HEROES, "hero < HEROES");
    ASSERTMSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
    // A missing hook reads as map kind 0, so the request goes out. The result is 0 when sent,
    // otherwise the map kind that prevented it.
    const u32 map = Procs().missionGetMap ? Procs().missionGetMap() : 0;
    if (map)
        return map;
    Send({0x1d, hero});
    return 0;
}

// Follows the same result rule as CharCliHeroRequestAdd: 0 means sent, another value is the map
// kind.
u32 CharCliHeroRequestRemove(u32 hero) {
    ASSERTMSG(hero <= HEROES, "hero <= HEROES");
    ASSERTMSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
    const u32 map = Procs().missionGetMap ? Procs().missionGetMap() : 0;
    if (map)
        return map;
    Send({0x1e, hero});
    return 0;
}

// Undoes a mercenary locally first (disabled, look cleared), then asks for its removal from the
// party and sends slot value 0. The removal's result is ignored, so 0x55 goes out on other map
// kinds too.
void CharCliMercenaryClear(u32 hero) {
    HeroSetDisabled(hero, true);
    CharCliHeroSetLook(hero, 0);
    CharCliHeroRequestRemove(hero);
    Send({0x55, hero & 0xFFFF, 0});
}

void CharCliMercenarySet(u32 hero, u32 index) {
    CharCliHeroSetLook(hero, Procs().compositeGetLook ? Procs().compositeGetLook() : 0);
    CharCliHeroRequestRemove(hero);
    // The index is sent one higher because 0 is what CharCliMercenaryClear sends: index 0 goes as
    // 1, index 4 as 5.
    Send({0x55, hero & 0xFFFF, index + 1});
}

// ---- The character's preference record ---------------------------------------------------------

bool CharCliSendPrefData(u32 bytes, const void* data) {
    ASSERTMSG(bytes <= PREF_DATA_MAX, "bytes <= sizeof(message.data)");
    if (!Controlled())
        return false;  // no character to keep it: the preferences keep it dirty
    // Null data is replaced by the address of a single zero word, so it must come with bytes = 0.
    // The result tells whether Send returned nonzero, which is not an answer from the server.
    return Send({0x44, bytes, (uintptr_t)(data ? data : ListOf(nullptr))}) != 0;
}

void CharCliSend20(u32 agent, u32 value) { Send({0x20, agent, value}); }
void CharCliSend21(u32 agent, u32 value) { Send({0x21, agent, value}); }
void CharCliSendAgentAction(u32 value, u32 agent) { Send({0x22, value & 0xFF, agent}); }
void CharCliSend23(u32 agent, u32 value) { Send({0x23, agent, value}); }
void CharCliSendEquipSetAction(u32 agent, u32 weapon, u32 offHand) { Send({0x24, agent, weapon, offHand}); }

// Needs a game map and a controlled character, but not a living one, unlike the world actions that
// use AliveStopped.
void CharCliWorldAction0(u32 agent, u32 flag) {
    CCharClient* ch = OnGameMap() ? Controlled() : nullptr;
    if (!ch)
        return;
    ch->Stop();
    Send({0x25, agent, flag & 0xFF});
}

// Needs a living character but does not stop it.
void CharCliSend27() {
    if (Alive())
        Send({0x27});
}

// A dead controlled character may still send this one.
void CharCliSend28(u32 value) {
    if (Controlled())
        Send({0x28, value});
}

// The message carries the count and the address of the knots, so knots must hold at least count
// words; null is fine only with count 0.
void CharCliCompassDraw(u32 agent, u32 count, const u32* knots) {
    ASSERTMSG(count <= LIST_MAX, "knotCount <= arrsize(message.knotData)");
    Send({0x2a, agent, count, (uintptr_t)ListOf(knots)});
}

void CharCliItemAction(u32 item, u32 flag) {
    if (OnGameMap())
        Send({0x2b, item, flag & 0xFF});
}

// The short form is the same request with flag 1.
void CharCliItemAction(u32 item) {
    CharCliItemAction(item, 1);
}

void CharCliDropBundle() {
    const CCharClient* ch = Controlled();
    u32 def = 0;
    void* object = nullptr;
    // Sent only if the controlled agent is still known as a character and the weapon it holds is
    // of the bundle kind.
    if (!ch || !AgentGetDef(ch->m_agent, &def, &object) || def != KX_AGENTDEF_CHAR || ch->m_weaponKind != ITEM_KIND_BUNDLE)
        return;
    Send({0x2d});
}

void CharCliSend2e(u32 item) { Send({0x2e, item}); }
void CharCliSend2f(u32 item) { Send({0x2f, item}); }
void CharCliSend30(u32 agent, u32 item) { Send({0x30, agent, item}); }
void CharCliSwitchEquipSet(u32 set) { Send({0x31, set & 0xFF}); }

// The character is stopped before the send; when it is dead or absent, neither happens.
void CharCliWorldAction1(u32 agent) {
    if (AliveStopped())
        Send({0x32, agent});
}

// At most four items, a tighter limit than LIST_MAX; the excess is asserted, not cut.
void CharCliGuildAddService(u32 selection, u32 value, u32 count, const u32* items) {
    ASSERTMSG(count <= 4, "itemCount <= arrsize(message.items)");
    if (Alive())
        Send({0x33, selection, value & 0xFF, count, (uintptr_t)ListOf(items)});
}

void CharCliGuildAdjustFaction(u32 a, u32 b, u32 c) {
    if (Alive())
        Send({0x34, a, b & 0xFF, c});
}

void CharCliGuildRegister(u32 value, const char16_t* name, const char16_t* tag) {
    if (!Alive())
        return;
    // The message holds only addresses, so both strings are named locals that live through Send.
    // The name keeps up to 31 units and the tag up to 5.
    const std::u16string n = Cut(name, 32), t = Cut(tag, 6);
    Send({0x35, value, (uintptr_t)n.c_str(), (uintptr_t)t.c_str()});
}

// The sixth value is sent with 16 bits, the other six with 8.
void CharCliGuildTabard(u32 agent, const u32 values[7]) {
    if (Alive())
        Send({0x37, agent, values[0] & 0xFF, values[1] & 0xFF, values[2] & 0xFF, values[3] & 0xFF, values[4] & 0xFF,
              values[5] & 0xFFFF, values[6] & 0xFF});
}

void CharCliWorldAction2(u32 agent, u32 flag) {
    if (AliveStopped())
        Send({0x38, agent, flag & 0xFF});
}

// Needs a living character but leaves its current action running.
void CharCliSendDialog(u32 value) {
    if (Alive())
        Send({0x3a, value});
}

void CharCliSkillPlace(u32 value) {
    if (Alive())
        Send({0x3b, value});
}

void CharCliWorldAction3(u32 agent, u32 flag) {
    if (AliveStopped())
        Send({0x3e, agent, flag & 0xFF});
}

void CharCliSetProfessionSecondary(u32 agent, u32 profession) { Send({0x40, agent, profession & 0xFF}); }
void CharCliSend41(u32 agent) { Send({0x41, agent}); }
void CharCliSend42(u32 value) { Send({0x42, value & 0xFF}); }
void CharCliSend43(u32 value) { Send({0x43, value}); }

// Without a map rectangle nothing is sent, since the point cannot be checked.
void CharCliSend47(const CharCliLocation& point) {
    f32 rect[4];
    if (!Procs().mapGetRect || !Procs().mapGetRect(rect))
        return;
    // The low edges belong to the map and the high ones do not: with x from 0 to 100, 0 passes and
    // 100 fails. Testing for inside and negating also rejects a NaN coordinate, for which every
    // comparison is false.
    if (!(point.x >= rect[0] && point.x < rect[2] && point.y >= rect[1] && point.y < rect[3]) || !Alive())
        return;
    Send({0x47, FloatWord(point.x), FloatWord(point.y), point.plane});
}

void CharCliSend48(u32 agent) {
    if (AliveStopped())
        Send({0x48, agent});
}

// Sends 0x49 when whole stacks are meant and 0x4c when counts must go along. False means no living
// character; true means only that the request was sent.
bool CharCliTransact(u32 kind, u32 value1, u32 count1, const u32* items1, const u32* counts1, u32 value2, u32 count2,
                     const u32* items2, const u32* counts2) {
    if (!Alive())
        return false;
    // Both counts are cut before any loop, because the byte buffers below hold LIST_MAX entries
    // and a longer list would write past them.
    count1 = std::min(count1, LIST_MAX);
    count2 = std::min(count2, LIST_MAX);
    // The first list's counts go only when one differs from its item's quantity (16 bits).
    bool first = false;
    // With quantities 5 and 1, counts 5 and 1 leave first false, while 3 and 1 set it at the first
    // item and end the loop. When counts1 is given, items1 must hold count1 entries, as they are
    // read here.
    for (u32 i = 0; counts1 && i < count1 && !first; ++i)
        first = counts1[i] != (Procs().itemGetQuantity ? Procs().itemGetQuantity(items1[i]) & 0xFFFF : 0);
    // The second list's counts are not compared with anything: if given for a nonempty list, they
    // force 0x4c.
    const bool second = counts2 && count2;
    if (!first && !second) {
        Send({0x49, kind & 0xFF, value1, count1, (uintptr_t)ListOf(items1), value2, count2, (uintptr_t)ListOf(items2)});
        return true;
    }
    u8 bytes1[LIST_MAX] = {}, bytes2[LIST_MAX] = {};
    for (u32 i = 0; first && i < count1; ++i)
        bytes1[i] = (u8)counts1[i];
    for (u32 i = 0; second && i < count2; ++i)
        bytes2[i] = (u8)counts2[i];
    // A list whose counts are not needed sends a count length of 0 beside its zeroed buffer. If
    // only the first list is partial, its length is count1 and the second's is 0.
    Send({0x4c, kind & 0xFF, value1, count1, (uintptr_t)ListOf(items1), first ? count1 : 0, (uintptr_t)bytes1, value2, count2,
          (uintptr_t)ListOf(items2), second ? count2 : 0, (uintptr_t)bytes2});
    return true;
}

bool CharCliSend4a(u32 value) {
    if (!Alive())
        return false;
    Send({0x4a, value & 0xFF});
    return true;
}

// Item lists are cut to LIST_MAX as in CharCliTransact, but no per-item counts are carried, and
// the return value follows the same rule.
bool CharCliTrade(u32 kind, u32 flag, u32 value1, u32 count1, const u32* items1, u32 value2, u32 count2, const u32* items2) {
    if (!Alive())
        return false;
    count1 = std::min(count1, LIST_MAX);
    count2 = std::min(count2, LIST_MAX);
    Send({0x4b, kind & 0xFF, flag & 0xFF, value1, count1, (uintptr_t)ListOf(items1), value2, count2, (uintptr_t)ListOf(items2)});
    return true;
}

void CharCliSetAccountName(u32 value, const char16_t* text) {
    if (!Alive())
        return;
    // Keeps up to 121 units, in a local that outlives the Send call.
    const std::u16string t = Cut(text, 122);
    Send({0x4d, value & 0xFF, (uintptr_t)t.c_str()});
}

void CharCliSend4e(u32 a, u32 b, u32 c) { Send({0x4e, a & 0xFF, b & 0xFFFF, c & 0xFF}); }
void CharCliSend4f(u32 agent, u32 a, u32 b, u32 c) { Send({0x4f, agent, a & 0xFF, b & 0xFFFF, c & 0xFF}); }

void CharCliWorldAction5(u32 agent, u32 flag) {
    if (AliveStopped())
        Send({0x50, agent, flag & 0xFF});
}

// Like the world actions, it stops a living character first and does nothing for a dead one.
void CharCliSend51(u32 agent, u32 value) {
    if (AliveStopped())
        Send({0x51, agent, value});
}

void CharCliSend52(u32 value) {
    if (Alive())
        Send({0x52, value});
}

// From here to CharCliSend5f the requests go out without looking at the controlled character, so
// any such condition is up to the caller.
void CharCliSend54(u32 value) { Send({0x54, value}); }
void CharCliSend56(u32 a, u32 b) { Send({0x56, a, b}); }
void CharCliSend57(u32 value) { Send({0x57, value}); }
void CharCliSend58() { Send({0x58}); }
void CharCliSkillCaptureCancel() { Send({0x59}); }
void CharCliSend5a(u32 value) { Send({0x5a, value}); }
// Shares message 0x5a with CharCliSend5a, so a change to its layout must be made in both.
void CharCliSkillCapture(u32 skill) { Send({0x5a, skill}); }
void CharCliSend5f(u32 a, u32 b) { Send({0x5f, a & 0xFF, b & 0xFF}); }

// Votes run from 0 to 5, and the name is cut to 31 units.
void CharCliVote(const char16_t* name, u32 vote) {
    ASSERTMSG(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    const std::u16string n = Cut(name, 32);
    Send({0xbf, (uintptr_t)n.c_str(), vote});
}

void CharCliSendC0(u32 agent, u32 other) { Send({0xc0, agent, other}); }
