/*
 * Turns the text of an accounts file into scripted sandbox accounts, or refuses it whole at the
 * first fault. SbAccountsLoad reads the bytes and SbAccountsParse cuts them into lines and words;
 * ParseAccount checks the first two words and passes the rest to Apply as key=value pairs. Apply
 * leans on the small readers Number, List, Name and HexBytes, which return false without a message
 * and leave the wording of the fault to it. Passwords pass through several strings on the way, so
 * wiping runs on success and on failure.
 */
#include "Tools/Sandbox/SbAccountsFile.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/ByteOrder.h"
#include "Tools/PortalDouble/PortalWire.h"

namespace {

constexpr u32 EMAIL_MAX = 63, PASSWORD_MAX = 100, NAME_CHARS_MAX = 19, LIST_MAX = 8;
constexpr u32 DELAY_MAX_MS = 600000, LICENCE_MAX = 255, SUMMARY_MAX = 64;

// Blanks, control characters and DEL fail, and so do bytes from 0x80 up, whether char is signed
// (negative) or unsigned (past 0x7F).
bool Printable(char c) {
    return c > ' ' && c < 0x7F;
}

// A whole number, decimal or 0x hex, within 32 bits.
bool Number(const std::string& text, u32* out) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t start = hex ? 2 : 0;
    // Refuses text without digits and caps it at 8 hex or 10 decimal digits, so the 64-bit sum
    // below cannot overflow: the largest is 9999999999. Leading zeros count towards the cap.
    if (text.size() <= start || text.size() - start > (hex ? 8u : 10u))
        return false;
    u64 value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        u32 digit;
        if (c >= '0' && c <= '9')
            digit = (u32)(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = (u32)(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = (u32)(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
    }
    // Ten decimal digits can still pass 32 bits: 4294967295 is taken, 4294967296 is refused. *out
    // is left untouched on a refusal.
    if (value > 0xFFFFFFFFull)
        return false;
    *out = (u32)value;
    return true;
}

// A comma-separated list of at most LIST_MAX items; "-" is the empty list.
bool List(const std::string& text, std::vector<std::string>* out) {
    out->clear();
    if (text == "-")
        return true;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        out->push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // An empty item is refused wherever it stands, as in "A,,B", "A," or an empty text. The
        // size test runs after the push, so a ninth item ends the loop; on false the list holds
        // what was read so far.
        if (out->back().empty() || out->size() > LIST_MAX)
            return false;
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// A character or game-account name: letters, digits and "_" (a blank), 1 to NAME_CHARS_MAX.
bool Name(const std::string& text, std::string* out) {
    if (text.empty() || text.size() > NAME_CHARS_MAX)
        return false;
    out->clear();
    for (char c : text) {
        if (c == '_')
            *out += ' ';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            *out += c;
        else
            return false;
    }
    return true;
}

// Applies one key=value to the account; false with the fault.
// Hex digits, two a byte, at most GC_SUMMARY_BYTES bytes; "-" is no bytes.
bool HexBytes(const std::string& text, std::string* out) {
    out->clear();
    if (text == "-")
        return true;
    if (text.size() % 2 || text.size() > 2 * SUMMARY_MAX)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        u32 byte;
        // Borrows Number by putting the prefix in front of each pair, so both letter cases work
        // and a stray character fails: "0641" gives the bytes 0x06 and 0x41.
        if (!Number("0x" + text.substr(i, 2), &byte))
            return false;
        *out += (char)byte;
    }
    return true;
}

// What applies to the characters once the line is read (the characters key may come later).
struct PerCharacter {
    std::vector<std::string> summaries;
    std::vector<u32> statuses;
};

// Writes straight into the account, so on false the keys before the faulty one stay applied and
// the caller must discard the account. A key given twice is not a fault; the later value replaces
// the earlier.
bool Apply(const std::string& key, const std::string& value, SbScriptedAccount* a, PerCharacter* per,
           std::string* fault) {
    u32 n = 0;
    std::vector<std::string> items;
    auto number = [&](u32 max) {
        if (!Number(value, &n) || n > max) {
            *fault = "bad number for " + key;
            return false;
        }
        return true;
    };
    if (key == "portal-error") {
        if (!number(0xFFFF))
            return false;
        a->portal.loginError = n;
    } else if (key == "portal-code") {
        if (!number(0xFF))
            return false;
        a->portal.loginCode = n;
    } else if (key == "secondary") {
        if (!number(0xFFFFFFFF))
            return false;
        a->portal.secondaryValue = n;
    } else if (key == "accounts-error") {
        if (!number(0xFFFF))
            return false;
        a->portal.accountsError = n;
    } else if (key == "delay-ms") {
        if (!number(DELAY_MAX_MS))
            return false;
        a->portal.delayMs = n;
    } else if (key == "territory") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.territory = n;
    } else if (key == "licence") {
        if (!number(LICENCE_MAX))
            return false;
        a->login.replyByte = n;
    } else if (key == "email-status") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.emailStatus = n;
    } else if (key == "slots") {
        if (!number(0xFF))
            return false;
        a->login.slots = n;
    } else if (key == "result") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.result = n;
    } else if (key == "matrix") {
        if (!List(value, &items) || items.size() != 3) {
            *fault = "matrix needs three words";
            return false;
        }
        // The three words lie little-endian one after another, at offsets 0, 4 and 8 of
        // extraBytes; extra is set once all three have passed.
        for (u32 i = 0; i < 3; ++i) {
            if (!Number(items[i], &n)) {
                *fault = "bad number for matrix";
                return false;
            }
            StoreLe32(a->login.extraBytes + i * 4, n);
        }
        a->login.extra = true;
    } else if (key == "account-status") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.accountStatus = n;
    } else if (key == "unlocks") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.unlockA = n;
    } else if (key == "renames-used") {
        if (!number(0xFFFFFFFF))
            return false;
        a->login.second = n;
    } else if (key == "items") {
        if (!List(value, &items)) {
            *fault = "bad list for items";
            return false;
        }
        a->login.items.clear();
        for (const std::string& item : items) {
            const size_t colon = item.find(':');
            u32 id, count;
            // The missing colon is tested first because the substr calls rely on its position, and
            // the range tests come last because id and count have no value until Number succeeds.
            if (colon == std::string::npos || !Number(item.substr(0, colon), &id) ||
                !Number(item.substr(colon + 1), &count) || id > 0xFFFF || count > 0xFFFF) {
                *fault = "items are id:count pairs of 16 bits";
                return false;
            }
            // Packs the count in the high half and the id in the low half: "1:4" becomes
            // 0x00040001. The 16-bit checks keep the two from running into each other.
            a->login.items.push_back(count << 16 | id);
        }
    } else if (key == "summaries") {
        if (!List(value, &items)) {
            *fault = "bad list for summaries";
            return false;
        }
        per->summaries.assign(items.size(), std::string());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!HexBytes(items[i], &per->summaries[i])) {
                *fault = "a summary is hex, at most 64 bytes";
                return false;
            }
        }
    } else if (key == "statuses") {
        if (!List(value, &items)) {
            *fault = "bad list for statuses";
            return false;
        }
        per->statuses.assign(items.size(), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!Number(items[i], &per->statuses[i])) {
                *fault = "bad number for statuses";
                return false;
            }
        }
    } else if (key == "game-accounts" || key == "characters") {
        if (!List(value, &items)) {
            *fault = "bad list for " + key;
            return false;
        }
        std::vector<std::string> names(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!Name(items[i], &names[i])) {
                *fault = "bad name in " + key;
                return false;
            }
        }
        if (key == "game-accounts") {
            a->portal.gameAccounts = names;
        } else {
            // Drops the road character along with its summary; the new ones start from
            // SbLoginCharacter's defaults. The first id byte is the position plus one, so at most
            // eight names give 1 to 8, without repeats.
            a->login.characters.clear();
            for (size_t i = 0; i < names.size(); ++i) {
                SbLoginCharacter c;
                c.name.assign(names[i].begin(), names[i].end());
                c.id[0] = (u8)(i + 1);
                a->login.characters.push_back(c);
            }
        }
    } else {
        *fault = "unknown key " + key.substr(0, 32);
        return false;
    }
    return true;
}

// One account line's words; false with the fault.
bool ParseAccount(const std::vector<std::string>& words, SbScriptedAccount* a, std::string* fault) {
    // The caller passes at least one word and no empty ones, so words[0] exists and front() and
    // back() have a character to look at.
    const std::string& email = words[0];
    if (email.size() > EMAIL_MAX || email.find('@') == std::string::npos || email.front() == '@' ||
        email.back() == '@') {
        *fault = "bad e-mail";
        return false;
    }
    if (words.size() < 2 || words[1].size() > PASSWORD_MAX) {
        *fault = "no password, or one too long";
        return false;
    }
    a->email = PortalWire::Lower(email);
    a->password = words[1];
    a->login = SbRoadLoginAccount();
    PerCharacter per;
    for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            *fault = "not key=value: " + words[i].substr(0, 32);
            return false;
        }
        if (!Apply(words[i].substr(0, eq), words[i].substr(eq + 1), a, &per, fault))
            return false;
    }
    std::vector<SbLoginCharacter>& characters = a->login.characters;
    // Waits until the loop is done, when the list of characters is final. Fewer is fine:
    // characters=A,B with statuses=107 gives A the status 107 and leaves B's as it was.
    if (per.summaries.size() > characters.size() || per.statuses.size() > characters.size()) {
        *fault = "more summaries or statuses than characters";
        return false;
    }
    for (size_t i = 0; i < per.summaries.size(); ++i)
        characters[i].summary = per.summaries[i];
    for (size_t i = 0; i < per.statuses.size(); ++i)
        characters[i].value = per.statuses[i];
    return true;
}

}  // namespace

SbLoginAccount SbRoadLoginAccount() {
    SbLoginAccount player;
    SbLoginCharacter rowan;
    rowan.name = u"Rowan Ash";
    rowan.id[0] = 1;
    // Version 6: map 0 with the default map value, profession 1 (appearance 0x0010000E),
    // chapter 1, level 20, the visibility flag, no guild and no items.
    static const u8 summary[37] = {0x06, 0x00, 0x00, 0x00, 0x62, 0x77, 0x65, 0x6E, 0x0E, 0x00, 0x10, 0x00, 0, 0, 0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                   0x41, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    rowan.summary.assign((const char*)summary, sizeof(summary));
    player.characters.push_back(rowan);
    player.characterId[0] = 1;
    player.accountId[0] = 1;
    player.slots = 4;
    // A validated address, and the licence version every territory ships: the road goes
    // straight from the login to the character list.
    player.emailStatus = 0;
    player.replyByte = 24;
    return player;
}

void SbAccountsWipe(std::vector<SbScriptedAccount>* accounts) {
    for (SbScriptedAccount& a : *accounts)
        PortalWire::Wipe(&a.password);
    accounts->clear();
}

bool SbAccountsParse(const std::string& text, std::vector<SbScriptedAccount>* out, std::string* error) {
    out->clear();
    // Seeding the set with the built-in address lets one insert catch both a repeated account and
    // a clash with the road account.
    std::set<std::string> seen = {SB_ROAD_EMAIL};
    u32 line = 0;
    std::string fault;
    // Stops at the first fault, so line still holds the number of the faulty line for the message.
    // A final newline starts no further line, and an empty text is a valid list of no accounts.
    for (size_t at = 0; at < text.size() && fault.empty();) {
        ++line;
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        const std::string_view row(text.data() + at, stop - at);
        at = stop + 1;
        if (row.size() > SB_ACCOUNTS_LINE_MAX) {
            fault = "line too long";
            break;
        }
        std::vector<std::string> words;
        std::string word;
        // Runs one step past the row with a made-up blank, so that the last word is closed by the
        // same branch as the others.
        for (size_t i = 0; i <= row.size(); ++i) {
            const char c = i < row.size() ? row[i] : ' ';
            // A # opens a comment just as the first mark on a line; later it is an ordinary
            // character, so a password may begin with or contain one.
            if (c == '#' && word.empty() && words.empty())
                break;
            if (c == ' ' || c == '\t' || c == '\r') {
                if (!word.empty())
                    words.push_back(std::move(word));
                word.clear();
            } else if (!Printable(c)) {
                fault = "a character that is not printable";
                break;
            } else {
                word += c;
            }
        }
        // When a bad character breaks the loop, word still holds the part read before it, which
        // may belong to a password.
        PortalWire::Wipe(&word);
        if (!fault.empty() || words.empty()) {
            for (std::string& w : words)
                PortalWire::Wipe(&w);
            continue;
        }
        SbScriptedAccount account;
        // The order matters: ParseAccount must have set the lower-case address before it is looked
        // up, and a line that fails to parse is not entered in the set. Blank and comment lines
        // were skipped above, so they do not count towards the limit.
        if (out->size() >= SB_ACCOUNTS_MAX)
            fault = "more than " + std::to_string(SB_ACCOUNTS_MAX) + " accounts";
        else if (ParseAccount(words, &account, &fault) && !seen.insert(account.email).second)
            fault = "the account " + account.email + " is named before or built in";
        if (fault.empty())
            out->push_back(std::move(account));
        else
            PortalWire::Wipe(&account.password);
        // ParseAccount copied the password out of words[1], so the words are wiped even when the
        // account was accepted.
        for (std::string& w : words)
            PortalWire::Wipe(&w);
    }
    if (fault.empty())
        return true;
    SbAccountsWipe(out);
    *error = "line " + std::to_string(line) + ": " + fault;
    return false;
}

bool SbAccountsLoad(const char* path, std::vector<SbScriptedAccount>* out, std::string* error) {
    out->clear();
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = "cannot be read";
        return false;
    }
    // One byte more than the limit: a read that fills it shows the file is too large without
    // asking for its size.
    std::string text(SB_ACCOUNTS_FILE_MAX + 1, '\0');
    const size_t got = fread(text.data(), 1, text.size(), f);
    fclose(f);
    if (got > SB_ACCOUNTS_FILE_MAX) {
        PortalWire::Wipe(&text);
        *error = "larger than " + std::to_string(SB_ACCOUNTS_FILE_MAX) + " bytes";
        return false;
    }
    // Cuts off the unread zero bytes, which the parser would refuse as not printable.
    text.resize(got);
    const bool ok = SbAccountsParse(text, out, error);
    PortalWire::Wipe(&text);
    return ok;
}
