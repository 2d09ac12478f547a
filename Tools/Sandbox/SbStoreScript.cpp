/*
 * Turns a text of one account per line, an e-mail followed by key=value words, into store scripts,
 * and can generate such a line for the whole catalogue. SbStoreScriptParse splits rows into words
 * and gives each to Key, which fills one script with the help of the small value parsers. Errors
 * travel as a fault text: once it is set the loops stop, and the result is emptied, so a caller
 * gets all accounts or none. The word views point into the input text, which must stay in place
 * during the parse.
 */
#include "Tools/Sandbox/SbStoreScript.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "Kx/Const/ConstStore.h"
#include "Tools/Sandbox/SbAccountsFile.h"

namespace {

constexpr u32 CURRENCIES = 4, DISCOUNTS = 4, TAIL_CHARS = 4;
constexpr u32 EMAIL_MAX = 63;
constexpr float AMOUNT_MAX = 1e6f;

// Reads a decimal or 0x number of 32 bits and writes it only on success. The digit limits, 10
// decimal or 8 hex, keep the 64-bit sum from overflowing; 4294967295 passes and 4294967296 is
// caught by the final comparison. A bare "0x" is taken as decimal and fails at the x.
bool Number(std::string_view text, u32* out) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return false;
    u64 value = 0;
    for (char c : digits) {
        const int d = std::isdigit((unsigned char)c) ? c - '0'
                      : hex && std::isxdigit((unsigned char)c) ? std::tolower((unsigned char)c) - 'a' + 10
                                                               : -1;
        if (d < 0)
            return false;
        value = value * (hex ? 16 : 10) + (u32)d;
    }
    if (value > 0xFFFFFFFFull)
        return false;
    *out = (u32)value;
    return true;
}

// A finite amount from 0 to AMOUNT_MAX: digits with at most one decimal point.
bool Amount(std::string_view text, float* out) {
    if (text.empty() || text.size() > 16)
        return false;
    u32 points = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (!std::isdigit((unsigned char)c))
            return false;
    }
    // ".5" and "5." are both accepted; a lone point has no digit and is not.
    if (points > 1 || text == ".")
        return false;
    // strtof needs a terminated string, which a view into the middle of a row does not give.
    const std::string copy(text);
    const float value = std::strtof(copy.c_str(), nullptr);
    if (!std::isfinite(value) || value > AMOUNT_MAX)
        return false;
    *out = value;
    return true;
}

// Empty parts are kept: "a::b" gives three parts and "a:" gives two. The callers rely on this, as
// a doubled or trailing separator then shows up as a wrong count or an empty value. An empty text
// gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(by, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            return parts;
        at = next + 1;
    }
}

// Reads a code and three arrays of four amounts, so "7:1,1,1,1:2,2,2,2:3,3,3,3" sets prices[0] to
// ones and prices[2] to threes. On failure the product may be partly filled, which is harmless
// because the parser drops the script.
bool Product(std::string_view value, SbStoreProduct* out, std::string* fault) {
    const std::vector<std::string_view> parts = Split(value, ':');
    if (parts.size() != 4 || !Number(parts[0], &out->code)) {
        *fault = "a product is not code:prices:prices:prices";
        return false;
    }
    for (u32 a = 0; a < 3; ++a) {
        const std::vector<std::string_view> amounts = Split(parts[a + 1], ',');
        if (amounts.size() != CURRENCIES) {
            *fault = "a price array has not four amounts";
            return false;
        }
        for (u32 k = 0; k < CURRENCIES; ++k) {
            if (!Amount(amounts[k], &out->prices[a][k])) {
                *fault = "an amount is not a decimal from 0 to 1000000";
                return false;
            }
        }
    }
    return true;
}

bool Card(std::string_view value, SbStoreCard* out, std::string* fault) {
    const std::vector<std::string_view> parts = Split(value, ':');
    if (parts.size() != 3 || parts[0].size() != TAIL_CHARS || !Number(parts[1], &out->result) ||
        !Number(parts[2], &out->order)) {
        *fault = "a card is not tail:result:order with a tail of four characters";
        return false;
    }
    // Each character is widened as it is. This is correct for ASCII, which the row scan has
    // already made sure of.
    out->tail.assign(parts[0].begin(), parts[0].end());
    return true;
}

// Applies one key=value word to the script. The parser ignores the returned bool and looks only at
// the fault, so each path that returns false must also set the fault, or the bad word would be
// passed over. A repeated plain number replaces the earlier one, while product, card and option
// add entries.
bool Key(std::string_view word, SbStoreScript* s, std::string* fault) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos) {
        *fault = "\"" + std::string(word) + "\" is not key=value";
        return false;
    }
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    u32 n = 0;
    // The limit itself is excluded: currency takes 0 to 3, and the keys limited by 0xFFFFFFFF take
    // all but that value.
    auto number = [&](u32* into, u32 limit) {
        if (!Number(value, &n) || n >= limit) {
            *fault = "the value of " + std::string(key) + " is out of range";
            return false;
        }
        *into = n;
        return true;
    };
    if (key == "open")
        return number(&s->open, 0xFFFFFFFFu);
    if (key == "link")
        return number(&s->link, 0xFFFFFFFFu);
    if (key == "create")
        return number(&s->create, 0xFFFFFFFFu);
    if (key == "currency") {
        // Either currency, discount or product alone switches the store from its generated entries
        // to the scripted list, which may then hold no products.
        s->listed = true;
        return number(&s->currency, CURRENCIES);
    }
    if (key == "discount") {
        s->listed = true;
        return number(&s->discount, DISCOUNTS);
    }
    if (key == "product") {
        if (s->products.size() >= SB_STORE_PRODUCTS_MAX) {
            *fault = "more than 78 products";
            return false;
        }
        s->listed = true;
        s->products.emplace_back();
        return Product(value, &s->products.back(), fault);
    }
    if (key == "card") {
        if (s->cards.size() >= SB_STORE_CARDS_MAX) {
            *fault = "more than 16 cards";
            return false;
        }
        s->cards.emplace_back();
        return Card(value, &s->cards.back(), fault);
    }
    if (key == "busy")
        return number(&s->busy, 0xFFFFFFFFu);
    if (key == "phone")
        return number(&s->phone, 0xFFFFFFFFu);
    if (key == "subtotal") {
        const std::vector<std::string_view> parts = Split(value, ':');
        // Without exactly one colon there may be no parts[1] to split. Passing parts on avoids
        // that access, and the size test below then refuses the value.
        const std::vector<std::string_view> amounts = parts.size() == 2 ? Split(parts[1], ',') : parts;
        if (parts.size() != 2 || !Number(parts[0], &s->subtotalCurrency) || s->subtotalCurrency >= CURRENCIES ||
            amounts.size() != 5) {
            *fault = "a subtotal is not currency:five amounts";
            return false;
        }
        for (u32 i = 0; i < 5; ++i) {
            if (!Amount(amounts[i], &s->subtotal[i])) {
                *fault = "an amount is not a decimal from 0 to 1000000";
                return false;
            }
        }
        s->subtotaled = true;
        return true;
    }
    if (key == "option") {
        const std::vector<std::string_view> parts = Split(value, ':');
        u32 type = 0, v = 0;
        if (parts.size() != 2 || !Number(parts[0], &type) || !Number(parts[1], &v)) {
            *fault = "an option is not type:value";
            return false;
        }
        if (s->options.size() >= SB_STORE_OPTIONS_MAX) {
            *fault = "more than 16 options";
            return false;
        }
        s->options.emplace_back(type, v);
        // An option is enough to make the store answer with a scripted subtotal, even when no
        // subtotal key sets the amounts.
        s->subtotaled = true;
        return true;
    }
    if (key == "phone-info") {
        const std::vector<std::string_view> parts = Split(value, ':');
        // The three texts may be empty, but not longer than 3, 19 and 15 characters.
        if (parts.size() != 4 || !Number(parts[0], &s->phoneCurrency) || s->phoneCurrency >= CURRENCIES ||
            parts[1].size() > 3 || parts[2].size() > 19 || parts[3].size() > 15) {
            *fault = "phone information is not currency:country:number:number within their lengths";
            return false;
        }
        s->phoneCountry.assign(parts[1].begin(), parts[1].end());
        s->phoneNumber1.assign(parts[2].begin(), parts[2].end());
        s->phoneNumber2.assign(parts[3].begin(), parts[3].end());
        s->phoneInfo = true;
        return true;
    }
    *fault = "unknown key " + std::string(key);
    return false;
}

bool Email(std::string_view word, std::string* out) {
    if (word.empty() || word.size() > EMAIL_MAX || word.find('@') == std::string_view::npos)
        return false;
    out->clear();
    // Lower case matches the keys CSbStore looks up, and lets the parser catch one account named
    // twice in different case.
    for (char c : word)
        *out += (char)std::tolower((unsigned char)c);
    return true;
}

}  // namespace

bool SbStoreScriptParse(const std::string& text, std::vector<SbStoreAccountScript>* out, std::string* error) {
    out->clear();
    std::set<std::string> seen;
    u32 line = 0;
    std::string fault;
    for (size_t at = 0; at < text.size() && fault.empty();) {
        ++line;
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        const std::string_view row(text.data() + at, stop - at);
        // This steps over the newline. After a last row without one it lands past the end and
        // finishes the loop, and a newline at the very end adds no extra row.
        at = stop + 1;
        if (row.size() > SB_STORE_LINE_MAX) {
            fault = "line too long";
            break;
        }
        std::vector<std::string_view> words;
        size_t start = std::string_view::npos;
        // The scan runs one place past the row and reads a blank there, so the last word is closed
        // like the others.
        for (size_t i = 0; i <= row.size() && fault.empty(); ++i) {
            const char c = i < row.size() ? row[i] : ' ';
            // A # opens a comment only before the first word; later in the row it is an ordinary
            // character.
            if (c == '#' && start == std::string_view::npos && words.empty())
                break;
            if (c == ' ' || c == '\t' || c == '\r') {
                if (start != std::string_view::npos)
                    words.push_back(row.substr(start, i - start));
                start = std::string_view::npos;
            } else if (c <= ' ' || c >= 0x7F) {
                fault = "a character that is not printable";
            } else if (start == std::string_view::npos) {
                start = i;
            }
        }
        // Blank and comment rows go on to the next one, still counted in line so that the error
        // names the right row. A fault ends the outer loop through its condition.
        if (!fault.empty() || words.empty())
            continue;
        SbStoreAccountScript account;
        if (out->size() >= SB_STORE_ACCOUNTS_MAX) {
            fault = "more than 32 accounts";
            break;
        }
        if (!Email(words[0], &account.email)) {
            fault = "\"" + std::string(words[0]) + "\" is not an e-mail address";
            break;
        }
        if (!seen.insert(account.email).second) {
            fault = "the account " + account.email + " is named before";
            break;
        }
        for (size_t w = 1; w < words.size() && fault.empty(); ++w)
            Key(words[w], &account.script, &fault);
        if (fault.empty())
            out->push_back(std::move(account));
    }
    if (fault.empty())
        return true;
    out->clear();
    *error = "line " + std::to_string(line) + ": " + fault;
    return false;
}

bool SbStoreScriptLoad(const char* path, std::vector<SbStoreAccountScript>* out, std::string* error) {
    out->clear();
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = "cannot be read";
        return false;
    }
    // The buffer is one byte larger than the limit, so a file that is too large shows itself by
    // filling that byte, without asking for its size. A file of exactly SB_STORE_FILE_MAX bytes is
    // accepted.
    std::string text(SB_STORE_FILE_MAX + 1, '\0');
    const size_t got = fread(text.data(), 1, text.size(), f);
    fclose(f);
    if (got > SB_STORE_FILE_MAX) {
        *error = "larger than " + std::to_string(SB_STORE_FILE_MAX) + " bytes";
        return false;
    }
    text.resize(got);
    return SbStoreScriptParse(text, out, error);
}

std::string SbStoreRoadScriptLine(const std::string& email) {
    // Linked, in currency 1, a price for every catalogue code, a card that goes through and one
    // that is declined.
    std::string text = email + " open=0 currency=1 discount=0 card=1111:0:4201 card=0002:31:0";
    // The set drops codes that several catalogue entries share, so each gets one product word, in
    // ascending order.
    std::set<u32> codes;
    for (u32 p = 0; p < STORE_PRODUCTS; ++p)
        codes.insert(StoreProductGetCode(p));
    for (u32 code : codes) {
        // Prices run from 1.99 to 9.99 by code: code 10 has remainder 1, so 299 cents, written
        // "2.99". Whole cents keep float rounding out of the text.
        const u32 cents = 199 + 100 * (code % 9);
        char amount[16];
        std::snprintf(amount, sizeof amount, "%u.%02u", cents / 100, cents % 100);
        const std::string a(amount);
        text += " product=" + std::to_string(code) + ":" + a + "," + a + "," + a + "," + a + ":" + a + "," + a + "," +
                a + "," + a + ":" + a + "," + a + "," + a + "," + a;
    }
    return text;
}

// Sends the generated line through the ordinary parser, so it is held to the same limits on row
// length and product count as a file. If it breaks one, the result is a default script.
SbStoreScript SbStoreRoadScript() {
    std::vector<SbStoreAccountScript> parsed;
    std::string error;
    const bool ok = SbStoreScriptParse(SbStoreRoadScriptLine(SB_ROAD_EMAIL), &parsed, &error);
    return ok && !parsed.empty() ? parsed.front().script : SbStoreScript{};
}
