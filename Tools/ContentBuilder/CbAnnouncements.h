// The announcement file the authentication server keeps for the login screen's message of the
// day (archive file 10, which also holds the chat filter's section): a UTF-16 profile with its
// byte-order mark, one section per announcement with the keys "exact" and "partial" (flag
// tokens separated by blanks) and "header" and "text" (marked-up text; a link's web address is
// its "text=" value, the tag's own value being a number). Values are written in double quotes
// (a quote inside doubled), so that commas and blanks stay part of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CbAnnouncement {
    std::string section, exact, partial, header, text;
};

// The file: the chat filter's section with its {word, values} entries (none: no section), then
// the announcements in order.
std::string CbAnnouncementFile(const std::vector<std::pair<std::string, std::string>>& filter,
                               const std::vector<CbAnnouncement>& announcements);

// The sandbox road's announcements: one for everyone, one for English text in America, one for
// German text in Europe.
std::vector<CbAnnouncement> CbRoadAnnouncements();
