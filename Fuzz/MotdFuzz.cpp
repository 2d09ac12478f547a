// The message of the day's list from random announcement files, regions, languages and dates.
// Structured inputs build a file of sections with known tokens and texts, and the file entries
// must equal a plain reference of the mask rule; raw inputs are read as they stand. Either way
// the calendar and rotation entries follow the file's, and only the first entry starts expanded.
//
// Input: byte 0 the kind (odd: raw), byte 1 the region, byte 2 the language (both signed),
// bytes 3..6 the date (seconds since 2001); then the raw file, or the generator's bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/Account/ActMotd.h"

namespace {

const char* const TOKENS[] = {
    "LangEnglish", "LangKorean", "LangFrench", "LangGerman", "LangItalian", "LangSpanish",
    "LangCHT",     "LangCHS",    "LangJPN",    "LangPolish", "LangRussian", "LocAmerica",
    "LocKorea",    "LocEurope",  "LocCHT",     "LocJPN",     "LocCHS",      "LocCHN",
};
const unsigned TOKEN_BITS[] = {0x1,     0x2,     0x4,     0x8,      0x10,     0x20,     0x40,     0x80,     0x100,
                               0x200,   0x400,   0x10000, 0x20000,  0x40000,  0x80000,  0x100000, 0x200000, 0x400000};
const char* const UNKNOWN[] = {"LangKlingon", "Loc", "LocEuropeX", "x"};
const char TEXT_CHARS[] = "abcXYZ019 ,;=<>/\"[]'-\t";

struct Section {
    std::string name, exact, partial, header, text;
    bool chatFilter = false;
    bool unknown = false;
    unsigned exactBits = 0, partialBits = 0;
};

std::string Case(const std::string& s, uint8_t how) {
    std::string out = s;
    for (char& c : out) {
        if (how == 1 && c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
        else if (how == 2 && c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    }
    return out;
}

// A blank-separated token list; its bits and whether it holds a token that is none.
std::string Tokens(FuzzBytes& in, unsigned* bits, bool* unknown) {
    std::string out;
    const unsigned count = in.Byte() % 5;
    for (unsigned i = 0; i < count; ++i) {
        out += in.Byte() & 1 ? "\t" : " ";
        const uint8_t pick = in.Byte();
        if (pick >= 250) {
            out += UNKNOWN[pick % 4];
            *unknown = true;
        } else {
            out += Case(TOKENS[pick % 18], (uint8_t)(pick / 18 % 3));
            *bits |= TOKEN_BITS[pick % 18];
        }
    }
    return out;
}

std::string Text(FuzzBytes& in) {
    std::string out;
    const unsigned count = in.Byte() % 24;
    for (unsigned i = 0; i < count; ++i)
        out += TEXT_CHARS[in.Byte() % (sizeof(TEXT_CHARS) - 1)];
    return out;
}

std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void Utf16(std::string* out, const std::string& ascii) {
    for (char c : ascii) {
        out->push_back(c);
        out->push_back('\0');
    }
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

u32 ReferenceMask(int region, int language) {
    if (region < 0 || region > 6)
        region = 0;
    if (language < 0 || language > 10)
        language = 0;
    return (0x10000u << region) | (1u << language);
}

// The entries every list ends with: those of no file at all.
void CheckTail(const std::vector<ActMotdEntry>& all, size_t fileEntries, int region, int language, u32 now) {
    std::vector<ActMotdEntry> none;
    ActMotdBuildEntries(nullptr, region, language, now, &none);
    if (all.size() != fileEntries + none.size())
        abort();
    for (size_t i = 0; i < none.size(); ++i) {
        const ActMotdEntry& a = all[fileEntries + i];
        if (a.headerText != none[i].headerText || a.bodyText != none[i].bodyText || a.header != u"...")
            abort();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].expanded != (i == 0))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    FuzzBytes in{data, data + size};
    const uint8_t kind = in.Byte();
    const int region = (int8_t)in.Byte(), language = (int8_t)in.Byte();
    const u32 now = in.Word();

    if (kind & 1) {
        HProfile profile = ProfileOpen();
        ProfileAddMemory(profile, in.p, (u32)(in.end - in.p));
        std::vector<ActMotdEntry> entries;
        ActMotdBuildEntries(profile, region, language, now, &entries);
        size_t literal = 0;
        while (literal < entries.size() && entries[literal].headerText == ACT_MOTD_TEXT_LITERAL)
            ++literal;
        CheckTail(entries, literal, region, language, now);
        HandleClose(profile);
        return 0;
    }

    std::vector<Section> sections;
    std::string file = "\xFF\xFE";
    while (in.p < in.end && sections.size() < 64) {
        Section s;
        const uint8_t pick = in.Byte();
        s.chatFilter = pick >= 240;
        s.name = s.chatFilter ? Case("ChatFilter", pick % 3) : "S" + std::to_string(sections.size());
        s.exact = Tokens(in, &s.exactBits, &s.unknown);
        s.partial = Tokens(in, &s.partialBits, &s.unknown);
        s.header = Text(in);
        s.text = Text(in);
        Utf16(&file, "[" + s.name + "]\r\n");
        Utf16(&file, "exact = " + Quoted(s.exact) + "\r\npartial = " + Quoted(s.partial) + "\r\n");
        Utf16(&file, "header = " + Quoted(s.header) + "\r\ntext = " + Quoted(s.text) + "\r\n");
        sections.push_back(s);
    }

    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, file.data(), (u32)file.size());
    std::vector<ActMotdEntry> entries;
    ActMotdBuildEntries(profile, region, language, now, &entries);
    HandleClose(profile);

    // The rule, plainly: sections in order, the chat filter's and those with a token that is
    // none left out, then exact all in the mask and partial empty or one in it.
    const u32 mask = ReferenceMask(region, language);
    std::vector<const Section*> expected;
    for (const Section& s : sections) {
        if (s.chatFilter || s.unknown)
            continue;
        if ((s.exactBits & mask) == s.exactBits && (s.partialBits == 0 || (s.partialBits & mask)))
            expected.push_back(&s);
    }
    if (entries.size() < expected.size())
        abort();
    for (size_t i = 0; i < expected.size(); ++i) {
        const ActMotdEntry& e = entries[i];
        if (e.headerText != ACT_MOTD_TEXT_LITERAL || e.bodyText != ACT_MOTD_TEXT_LITERAL)
            abort();
        // Tabs in a quoted value are kept; everything the generator writes reads back as written.
        if (e.header != Wide(expected[i]->header) || e.body != Wide(expected[i]->text))
            abort();
    }
    CheckTail(entries, expected.size(), region, language, now);
    return 0;
}
