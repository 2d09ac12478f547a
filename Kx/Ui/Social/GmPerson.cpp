/*
 * Gathers reports about characters into waiting notices and counts each one down to its dispatch.
 * The four report functions go through Note, which screens the arguments, and PersonFindNotice,
 * which returns the matching notice or a new one; then they fill in their own name field.
 * PersonUpdate takes off the elapsed time and removes what is due. All of it works on one shared
 * state, so PersonCreate has to come before the first report.
 */
#include "Kx/Ui/Social/GmPerson.h"

#include <memory>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

struct Context {
    std::vector<PersonNotice> notices;  // in the order they were made
};
std::unique_ptr<Context> s_context;

// A match keeps its remaining time and the spelling of its first report, so merging does not
// postpone the dispatch. The pointer leads into the vector and holds only until the next insertion
// or erasure.
PersonNotice* PersonFindNotice(u32 type, const char16_t* characterName) {
    for (PersonNotice& n : s_context->notices) {
        if (n.type == type && !StrCmpI(n.characterName.c_str(), characterName))
            return &n;
    }
    s_context->notices.push_back({type, PERSON_NOTICE_SECONDS, characterName, u"", u""});
    return &s_context->notices.back();
}

// The notice of the report, or null (logged) when the report cannot make one.
PersonNotice* Note(u32 type, const char16_t* reporter, const char16_t* characterName) {
    if (!s_context || !reporter || !characterName || !characterName[0]) {
        LogMsg(2, "Person notices: a report of type %u without %s; ignored", type,
               s_context ? "its names" : "the notices' state");
        return nullptr;
    }
    return PersonFindNotice(type, characterName);
}

// A notice that is due: nothing is shown or posted for either kind yet.
void PersonDispatch(const PersonNotice& notice) {
    ASSERTMSG(notice.type < PERSON_NOTICE_TYPES, "notification.type < NOTIFICATION_TYPES");
    ASSERTMSG(notice.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
}

}  // namespace

void PersonCreate() {
    ASSERTMSG(!s_context, "!Person::s_context");
    s_context = std::make_unique<Context>();
}

void PersonDestroy() {
    s_context.reset();
}

void PersonReset() {
    if (s_context)
        s_context->notices.clear();
}

void PersonNoteFriendType0(const char16_t* friendName, const char16_t* characterName) {
    if (PersonNotice* n = Note(0, friendName, characterName))
        n->friendName = friendName;
}

void PersonNoteFriendType1(const char16_t* friendName, const char16_t* characterName) {
    if (PersonNotice* n = Note(1, friendName, characterName))
        n->friendName = friendName;
}

// Shares its notice with PersonNoteFriendType0: a friend and a guild report of type 0 on the same
// character fill two fields of one notice.
void PersonNoteGuildMemberType0(const char16_t* guildMemberName, const char16_t* characterName) {
    if (PersonNotice* n = Note(0, guildMemberName, characterName))
        n->guildMemberName = guildMemberName;
}

void PersonNoteGuildMemberType1(const char16_t* guildMemberName, const char16_t* characterName) {
    if (PersonNotice* n = Note(1, guildMemberName, characterName))
        n->guildMemberName = guildMemberName;
}

void PersonUpdate(float seconds) {
    if (!s_context)
        return;
    std::vector<PersonNotice>& notices = s_context->notices;
    // Erasing moves the next notice into slot i, so i advances only when nothing was removed. In
    // steps of 0.5 s a new notice goes 1.5, 1.0, 0.5, 0 and leaves on the fourth.
    for (size_t i = 0; i < notices.size();) {
        notices[i].secondsUntilDispatch -= seconds;
        if (notices[i].secondsUntilDispatch <= 0) {
            PersonDispatch(notices[i]);
            notices.erase(notices.begin() + (long)i);
        } else {
            ++i;
        }
    }
}

std::vector<PersonNotice> PersonGetNotices() {
    return s_context ? s_context->notices : std::vector<PersonNotice>{};
}
