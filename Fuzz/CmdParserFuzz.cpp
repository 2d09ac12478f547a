// Command lines and response-file contents through the command-line parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/Rtl/Cmd.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/TextFile.h"
#include "Kx/Param/Param.h"

namespace {

// The table mixes flag, number and string types, default-on and case-sensitive flags, and unnamed
// required and optional arguments; the ids 1 to 11 are what the values are read back by after the
// parse.
const CmdArgDef s_defs[] = {
    {CMD_TYPE_UNSIGNED, u"fps", 1},
    {CMD_TYPE_FLAG, u"windowed", 2},
    {CMD_TYPE_STRING, u"email", 3},
    {CMD_TYPE_FLAG, u"nosound", 4},
    {CMD_TYPE_FLAG, u"noui", 5},
    {CMD_TYPE_FLOAT, u"scale", 6},
    {CMD_TYPE_INT, u"offset", 7},
    {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", 8},
    {CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Q", 9},
    {CMD_ARG_REQUIRED | CMD_TYPE_STRING, nullptr, 10},
    {CMD_ARG_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, 11},
};

// Measuring the message walks it to its terminator; userData must point to a u32.
void OnError(const char16_t* message, u32, const char16_t*, const char16_t*, void* userData) {
    *static_cast<u32*>(userData) += StrLen(message);
}

// The answer hangs on the token's length, so inputs can reach both results.
bool OnExtra(const char16_t* token, void*) {
    return StrLen(token) % 2 == 0;
}

// The input is a command line followed by response files, each after a line "#file": "@1"
// names the first of them. Response files are read only from these, never from the disk.
const char FILE_SEPARATOR[] = "\n#file\n";
std::vector<std::string> s_files;

// The path is a decimal number counted from 1: "2" gives s_files[1], while "", "0", "x" and
// numbers past the list fail.
bool ReadFile(const char16_t* path, TArray<u8>* bytes) {
    u32 index = 0;
    for (const char16_t* p = path; *p; ++p) {
        // Checking index before it grows keeps it at 10009 or less, so a long run of digits cannot
        // wrap round to a valid number.
        if (*p < u'0' || *p > u'9' || index > 1000)
            return false;
        index = index * 10 + (u32)(*p - u'0');
    }
    if (!path[0] || index == 0 || index > s_files.size())
        return false;
    const std::string& file = s_files[index - 1];
    bytes->SetCount(0);
    bytes->Add(reinterpret_cast<const u8*>(file.data()), (u32)file.size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t lineEnd = input.find(FILE_SEPARATOR);
    std::string line = input.substr(0, lineEnd);
    // The list outlives a call, so the previous input's files must go first.
    s_files.clear();
    while (lineEnd != std::string::npos) {
        // sizeof counts the terminating zero, hence the minus 1: in "a\n#file\nb" the separator is
        // found at 1 and the file starts at 8.
        size_t start = lineEnd + sizeof(FILE_SEPARATOR) - 1;
        lineEnd = input.find(FILE_SEPARATOR, start);
        s_files.push_back(input.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start));
    }
    CmdSetResponseReader(ReadFile);
    TArray<char16_t> text;
    TextBytesToWide(reinterpret_cast<const u8*>(line.data()), (u32)line.size(), &text);
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    u32 messageChars = 0;
    // Odd input sizes pass the extra-token callback, even ones pass null.
    CmdParse(parser, (size & 1) ? OnExtra : nullptr, OnError, text.Ptr() + 1, &messageChars);
    for (const CmdArgDef& def : s_defs) {
        CmdValue value = CmdGetArgValue(parser, def.id);
        // The mask drops the required bit, so the unnamed argument 10 is read as a string like 3.
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            messageChars += StrLen(value.str);
    }
    HandleClose(parser);
    ParamParseText(text.Ptr() + 1);
    return 0;
}
