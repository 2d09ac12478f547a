/*
 * Builds the announcement profile as UTF-16 bytes in a std::string. Each line is put together as
 * plain ASCII, its values quoted where needed, and widened as it is appended.
 */
#include "Tools/ContentBuilder/CbAnnouncements.h"

namespace {

// A zero high byte after each char makes little-endian UTF-16, which holds for ASCII only: "A"
// becomes 41 00.
void AppendUtf16(std::string* out, const std::string& ascii) {
    for (char c : ascii) {
        out->push_back(c);
        out->push_back('\0');
    }
}

// A value of say "hi" comes out as "say ""hi""".
std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

}  // namespace

std::string CbAnnouncementFile(const std::vector<std::pair<std::string, std::string>>& filter,
                               const std::vector<CbAnnouncement>& announcements) {
    // The byte-order mark is written raw, as AppendUtf16 would widen its two bytes into two
    // characters.
    std::string out = "\xFF\xFE";
    if (!filter.empty()) {
        AppendUtf16(&out, "[ChatFilter]\r\n");
        for (const auto& [word, values] : filter)
            AppendUtf16(&out, word + " = " + values + "\r\n");
    }
    for (const CbAnnouncement& a : announcements) {
        AppendUtf16(&out, "[" + a.section + "]\r\n");
        if (!a.exact.empty())
            AppendUtf16(&out, "exact = " + Quoted(a.exact) + "\r\n");
        if (!a.partial.empty())
            AppendUtf16(&out, "partial = " + Quoted(a.partial) + "\r\n");
        AppendUtf16(&out, "header = " + Quoted(a.header) + "\r\n");
        AppendUtf16(&out, "text = " + Quoted(a.text) + "\r\n");
    }
    return out;
}

// The first entry leaves both conditions empty, so its section holds just the header and text
// keys.
std::vector<CbAnnouncement> CbRoadAnnouncements() {
    return {
        {"Welcome", "", "", "Welcome to Thornvale",
         "The sandbox realm is open. Read the <a=1 text=https://thornvale.example/notes>release notes</a>."},
        {"AmericaEnglish", "LangEnglish LocAmerica", "", "Evening maintenance",
         "The servers rest for an hour after midnight, Eastern time."},
        {"EuropeGerman", "LangGerman", "LocEurope", "Wartung", "Die Server ruhen eine Stunde nach Mitternacht."},
    };
}
