// Chat dumps: the shown lines of the log, decoded in the player's language, written as UTF-16
// text (CRLF line ends, a final 0 character, no byte-order mark) to the next free
// "ChatDumps/kx%03u.txt" of the user data folder.
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Kx/Chat/ChatInt.h"
#include "Kx/Comm/CommCli.h"

namespace {

constexpr TextId TEXT_LINE_BREAK = 2;
constexpr TextId TEXT_DUMP_WRITTEN = 37650;
constexpr TextId TEXT_DUMP_NO_NUMBER = 37651;
constexpr u32 DUMP_BUFFER_UNITS = 1000;

// The number of a dump file's name: its three characters before the extension, as decimals.
bool DumpNumber(const char16_t* path, u32* number) {
    // Takes the digits by position: in a path ending in kx042.txt the last dot is found first, and
    // the three characters before it give 42. Anything but a decimal digit there rejects the name.
    const u32 length = StrLen(path);
    u32 dot = length;
    const auto separator = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // Stops at a separator too, so that a dot in a folder's name is not taken for the extension's.
    while (dot && path[dot - 1] != u'.' && !separator(path[dot - 1]))
        --dot;
    if (!dot || path[dot - 1] != u'.')
        return false;
    const u32 ext = dot - 1;
    u32 start = ext;
    while (start && !separator(path[start - 1]))
        --start;
    // With fewer than three characters in the name, ext - 3 would reach into the folder part or
    // below zero.
    if (ext - start < 3)
        return false;
    u32 value = 0;
    for (u32 i = ext - 3; i < ext; ++i) {
        if (path[i] < u'0' || path[i] > u'9')
            return false;
        value = value * 10 + (path[i] - u'0');
    }
    *number = value;
    return true;
}

}  // namespace

// Works in two stages: the shown lines are joined into one coded text, which TextDecode hands
// decoded to ChatDumpWrite. When no line passes the checks the buffer stays empty and no file is
// made.
void ChatLogDump() {
    if (!Chat::s_log)
        return;
    TextBuffer buffer;
    ChatDumpBuildCoded(&buffer);
    if (buffer.Count())
        TextDecode(buffer.Ptr(), ChatDumpWrite, nullptr);
}

void ChatDumpBuildCoded(TextBuffer* buffer) {
    u32 index = 0, channel;
    u64 time;
    while (const char16_t* text = ChatLogEnum(&index, &channel, &time)) {
        // Each line is checked by itself, since the lines are then decoded together as one text.
        if (ChatLogIsChannelHidden(channel) || !TextValidateCoded(text) || !TextIsValueWord(text[0]))
            continue;
        TextAppendCodedToBuffer(buffer, text);
        TextAppendIdToBuffer(buffer, TEXT_LINE_BREAK);
        TextAppendIdToBuffer(buffer, TEXT_LINE_BREAK);
    }
}

// Answers 0 with the file's path, 1 when there is no folder to write to, or 2 when no number is
// free. On 2 path still holds the dump folder, which ChatDumpWrite puts in its message.
u32 ChatDumpMakePath(u32 chars, char16_t* path) {
    char16_t folder[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    PathCombine(path, folder, u"ChatDumps", chars);
    // The user data folder itself may not exist yet (a player's first dump).
    if (!folder[0] || PathCreateDirectory(path, PATH_CREATE_CHAIN))
        return 1;
    char16_t pattern[OS_MAX_PATH];
    PathCombine(pattern, path, u"kx???.txt", OS_MAX_PATH);
    std::vector<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FOUND_FILE);
    std::vector<bool> used(CHAT_DUMP_NUMBERS, false);
    // Number 0 counts as taken, so the first dump is kx001 and the search for a gap passes over 0.
    used[0] = true;
    u32 highest = 0;
    for (const PathFoundFile& file : found) {
        u32 number;
        if (!DumpNumber(file.path, &number) || number >= CHAT_DUMP_NUMBERS)
            continue;
        used[number] = true;
        if (number > highest)
            highest = number;
    }
    // Numbering goes on after the highest file and leaves gaps: with 001, 002 and 007 present the
    // next is 008. Gaps are filled, lowest first, once the highest number is in use.
    u32 number = highest + 1;
    if (number >= CHAT_DUMP_NUMBERS) {
        number = 0;
        while (number < CHAT_DUMP_NUMBERS && used[number])
            ++number;
        if (number >= CHAT_DUMP_NUMBERS)
            return 2;
    }
    char16_t name[16];
    StrPrintf(name, 16, u"kx%03u.txt", number);
    char16_t folderPath[OS_MAX_PATH];
    // path is both the folder read and the result written, so the folder is copied out first.
    StrCopy(folderPath, path, OS_MAX_PATH);
    PathCombine(path, folderPath, name, chars);
    return 0;
}

void ChatDumpWrite(void*, const char16_t* text) {
    if (!text)
        return;
    char16_t path[OS_MAX_PATH];
    const u32 made = ChatDumpMakePath(OS_MAX_PATH, path);
    if (made == 1)
        return;
    if (made == 2) {
        CommCliPostText(CHAT_CHANNEL_RESULT, TextEncode(TEXT_DUMP_NO_NUMBER, TEXT_PARAM_LITERAL1,
                                                        CommCliLiteral(path, OS_MAX_PATH).c_str(), 0u));
        return;
    }
    std::u16string out;
    out.reserve(DUMP_BUFFER_UNITS);
    for (const char16_t* p = text; *p; ++p) {
        if (*p == u'\n')
            out += u'\r';
        out += *p;
    }
    out += u'\0';
    HFile file = FileOpen(path, FILE_OPEN_WRITE);
    if (!file)
        return;
    FileWriteWait(file, out.data(), (u32)(out.size() * sizeof(char16_t)));
    HandleClose(file);
    CommCliPostText(CHAT_CHANNEL_RESULT,
                    TextEncode(TEXT_DUMP_WRITTEN, TEXT_PARAM_LITERAL1, CommCliLiteral(path, OS_MAX_PATH).c_str(), 0u));
}
