/*
 * Turns result codes and battle notice numbers into text ids, and those ids back into English
 * wording. The rows of s_results serve both directions, searched by code in PartyTextOfResult and
 * by text id in PartyTextWord. Notices need no rows, because their ids run on from a base in the
 * order of their wording.
 */
#include "Kx/Party/PartyTextTable.h"

#include <iterator>

#include "Kx/Party/Party.h"

namespace {

struct Row {
    u32 code;
    u32 textId;
    PartyTextParams params;
    const char16_t* english;
};

// The codes with a text of their own; the others read as code 43.
const Row s_results[] = {
    {2, 2600, PARTY_TEXT_PLAIN, u"Please wait for the answer to your last request."},
    {43, PARTY_TEXT_NOT_NOW, PARTY_TEXT_PLAIN, u"That is not possible right now."},
    {47, 2601, PARTY_TEXT_MAP_SIZE, u"Your party needs at least %num1% and at most %num2% members here."},
    {48, 2602, PARTY_TEXT_MAP_SIZE, u"Only parties of %num1% to %num2% members may enter here."},
    {56, 2603, PARTY_TEXT_PLAIN, u"Only the party leader can do that."},
    {69, 2604, PARTY_TEXT_MAP_SPARE, u"Your party has room for %num1% more member[s] here."},
    {71, 2605, PARTY_TEXT_GUILD_HALL_PARAM, u"That is only possible in %str1%."},
};

// The order is the notice number, so moving a line changes what a notice says.
const char16_t* const s_noticeWords[PARTY_NOTICES] = {
    u"Your party has been entered for battle.",
    u"Your party is waiting for an opponent.",
    u"An opponent has been found.",
    u"The battle is about to begin.",
    u"The battle was cancelled.",
    u"Your party has been removed from the battle queue.",
    u"The opponent did not appear.",
    u"The battle has ended.",
};
// The eight notices take ids 2610 to 2617, which the ids in s_results must stay clear of.
constexpr u32 NOTICE_TEXT_BASE = 2610;

const char16_t* const s_guildHall = u"a guild hall";

}  // namespace

PartyResultText PartyTextOfResult(u32 code) {
    for (const Row& r : s_results) {
        if (r.code == code)
            return {r.textId, r.params};
    }
    // Code 3, for example, has no row and gets id 2599.
    return {PARTY_TEXT_NOT_NOW, PARTY_TEXT_PLAIN};
}

u32 PartyTextOfNotice(u32 notice) {
    return notice < PARTY_NOTICES ? NOTICE_TEXT_BASE + notice : 0;
}

const char16_t* PartyTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    for (const Row& r : s_results) {
        if (r.textId == textId)
            return r.english;
    }
    // The range test comes first, so the subtraction cannot wrap: id 2612 reads word 2.
    if (textId >= NOTICE_TEXT_BASE && textId < NOTICE_TEXT_BASE + PARTY_NOTICES)
        return s_noticeWords[textId - NOTICE_TEXT_BASE];
    if (textId == PARTY_TEXT_GUILD_HALL)
        return s_guildHall;
    return nullptr;
}
