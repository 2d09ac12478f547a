/*
 * Holds the English wording of the social texts in a constant table and finds an entry by its text
 * id. The lookup is a plain scan, so the rows need no order, and null tells the caller that this
 * table has no wording for the request.
 */
#include "Tools/ContentBuilder/CbSocialText.h"

namespace {

// The texts are string literals, so the pointers handed out stay valid for the whole run and must
// not be freed.
struct SocialText {
    u32 id;
    const char16_t* text;
};

// The chat log's line formats mark where a message begins with "<quote>" (everything after it
// is the sender's own text) and the sender's name as link 1.
constexpr SocialText SOCIAL_TEXTS[] = {
    {484, u"You are not connected to the login server."},
    {485, u"Log in again"},
    {486, u"Friends online"},
    {487, u"Friends offline"},
    {488, u"Ignored"},
    {489, u"%str1% (%str2%)"},
    {490, u"Status:"},
    {491, u"Away"},
    {492, u"Busy"},
    {493, u"Offline"},
    {494, u"Online"},
    {495, u"Away"},
    {496, u"Busy"},
    {497, u"Add a friend"},
    {498, u"Ignore a player"},
    {714, u"This territory does not allow some of these characters."},
    {715, u"Some of these characters cannot be sent."},
    {716, u"Emotes"},
    {717, u"Guild"},
    {718, u"All"},
    {719, u"Observers"},
    {720, u"Team"},
    {721, u"Trade"},
    {722, u"All"},
    {723, u"Guild"},
    {724, u"Observers"},
    {725, u"Team"},
    {726, u"Trade"},
    {727, u"Whisper"},
    {728, u"Press Enter and type to talk to the players around you."},
    {729, u"Your whisper"},
    {730, u"To whom"},
    {1275, u"That name holds a word that may not be used."},
    {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
    {1644, u"<a=1>%str1%</a> (watching): <quote>%str2%"},
    {2067, u"%str1% [%str2%]"},
    {16194, u"Alliance"},
    {27504, u"Alliance"},
    {36304, u"[Guild] <a=1>%str1%</a>: <quote>%str2%"},
    {57736, u"[Notice] "},
    {59771, u"Acquaintances"},
    {59772, u"Rivals"},
    {63457, u"That text does not fit in the chat line."},
    {75647, u"Equipment: "},
    {75648, u"Skills: "},
    {100270, u"<c=%str1%>[%str2%]</c> "},
};

}  // namespace

// Ids 718 and 722 both read "All" but are separate rows, so one can be reworded without touching
// the other.
const char16_t* CbSocialTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    // The first matching row wins; a second row with the same id would never be reached.
    for (const SocialText& t : SOCIAL_TEXTS)
        if (t.id == textId)
            return t.text;
    return nullptr;
}
