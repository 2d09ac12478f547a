/*
 * Holds the one table of calls into the other modules, each member starting with a function that
 * answers "none". Callers go through ChatModules and need no null test, since ChatSetModuleProcs
 * is given the same defaults for members left null.
 */
#include "Kx/Chat/ChatModules.h"

#include "Base/Rtl/ProcTable.h"

namespace {

const char16_t* NoName(u32) {
    return nullptr;
}
u32 NoPlayer(const char16_t*) {
    return 0;
}
bool NotInParty(u32, u32) {
    return false;
}
u32 NoPlayers(u32) {
    return 0;
}
bool NoPartyPlayer(u32, u32, u32*, u8*) {
    return false;
}
bool NoPartner(const char16_t*) {
    return false;
}
u32 NoPlayerId() {
    return 0;
}
const char16_t* EmptyCharName() {
    return u"";
}
const char16_t* NoGuildName() {
    return nullptr;
}
const char16_t* NoMembers(u32*, bool*) {
    return nullptr;
}
void NoLogin() {}
void NoSound(const char16_t*, u32) {}

constexpr ChatModuleProcs s_unfilled = {
    NoName, NoPlayer, NoName, NotInParty, NoPlayers, NoPartyPlayer, NoPartner, NoPlayerId, EmptyCharName, NoGuildName, NoMembers, NoLogin, NoSound,
};
// Initialised at compile time, so code running in static constructors already finds callable
// members.
constinit ChatModuleProcs s_procs = s_unfilled;

}  // namespace

void ChatSetModuleProcs(const ChatModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_unfilled);
}

const ChatModuleProcs& ChatModules() {
    return s_procs;
}
