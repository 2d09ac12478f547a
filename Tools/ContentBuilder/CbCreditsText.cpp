/*
 * Invents English wording for the ids that the credits records name. The first English lookup
 * walks the records and builds one map from id to text; later lookups only search it. Words are
 * chosen by hashing the id with a salt, so an id reads the same in every run without its text
 * being stored.
 */
#include "Tools/ContentBuilder/CbCreditsText.h"

#include <iterator>
#include <map>
#include <string>

#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstText.h"

namespace {

constexpr const char16_t* HEADINGS[] = {
    u"Design",    u"Programming",  u"World Art",  u"Character Art", u"Animation",
    u"Sound",     u"Music",        u"Writing",    u"Quality",       u"Production",
    u"Community", u"Localisation", u"Operations", u"Tools",         u"Special Thanks",
};
constexpr const char16_t* SUBHEADINGS[] = {
    u"Leads", u"Team", u"Additional work", u"With the help of", u"Support", u"Early days",
};
constexpr const char16_t* ROLES[] = {
    u"Director", u"Lead", u"Senior", u"Producer", u"Artist", u"Engineer", u"Composer", u"Tester", u"Writer",
};
constexpr const char16_t* FIRST[] = {
    u"Aldo",  u"Brina", u"Corin", u"Della", u"Edric", u"Fenna",  u"Galen", u"Hester", u"Ilse",   u"Joram",
    u"Kesta", u"Loric", u"Mirra", u"Nolan", u"Orla",  u"Perrin", u"Quill", u"Rhosyn", u"Sefton", u"Tamsin",
};
constexpr const char16_t* LAST[] = {
    u"Ashdown",     u"Brackwater", u"Copperfield", u"Dunmore",  u"Elderby",
    u"Fairweather", u"Greywick",   u"Holloway",    u"Ironside", u"Kettleby",
    u"Larkspur",    u"Marwood",    u"Northam",     u"Oakhurst", u"Pennant",
};

// A small mix of the id, so that neighbouring ids read differently.
u32 Mix(u32 id, u32 salt) {
    // Unsigned arithmetic wraps, so the result is the same on every run. The salt gives one id
    // several different values, and the shifts bring high bits down for callers that take a small
    // remainder.
    u32 x = id * 2654435761u ^ (salt * 40503u);
    x ^= x >> 15;
    x *= 2246822519u;
    return x ^ (x >> 13);
}

template <size_t N>
const char16_t* Pick(const char16_t* const (&words)[N], u32 id, u32 salt) {
    // N is the list's length, so the index stays in range: a mix of 23 over the 15 last names
    // gives index 8, Ironside. Adding a word to a list changes the choice for existing ids.
    return words[Mix(id, salt) % N];
}

std::u16string Name(u32 id, u32 n) {
    // Each n has its own pair of salts, 1 and 2, then 3 and 4; salt 0 is left for the count and
    // 100 upward for roles.
    return std::u16string(Pick(FIRST, id, 2 * n + 1)) + u" " + Pick(LAST, id, 2 * n + 2);
}

std::u16string Names(u32 id) {
    const u32 count = 1 + Mix(id, 0) % 6;
    std::u16string s;
    for (u32 n = 0; n < count; ++n)
        s += (n ? u";" : u"") + Name(id, n);
    return s;
}

// Role;Name;Role;Name...: the roles stand in the left column, the names in the right.
std::u16string Pairs(u32 id) {
    const u32 count = 1 + Mix(id, 0) % 4;
    std::u16string s;
    for (u32 n = 0; n < count; ++n)
        s += (n ? u";" : u"") + std::u16string(Pick(ROLES, id, 100 + n)) + u";" + Name(id, n);
    return s;
}

const std::map<u32, std::u16string>& Table() {
    static const std::map<u32, std::u16string> table = [] {
        std::map<u32, std::u16string> t;
        for (u32 category = 0; category < 8; ++category) {
            u32 cursor = 0;
            // The cursor carries the walk and restarts for each category. If an id stands in two
            // different columns, the later assignment wins.
            while (const ConstCredit* r = ConstCreditGetNext(category, &cursor)) {
                if (r->heading != CONST_TEXT_NONE)
                    t[r->heading] = Pick(HEADINGS, r->heading, 7);
                if (r->subheading != CONST_TEXT_NONE)
                    t[r->subheading] = Pick(SUBHEADINGS, r->subheading, 9);
                if (r->singleColumn != CONST_TEXT_NONE)
                    t[r->singleColumn] = Names(r->singleColumn);
                if (r->twoColumn != CONST_TEXT_NONE)
                    t[r->twoColumn] = Pairs(r->twoColumn);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const char16_t* CbCreditsTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    const auto& table = Table();
    const auto it = table.find(textId);
    // The pointer stays valid after the return because the static map is not changed once built.
    return it == table.end() ? nullptr : it->second.c_str();
}
