// Command lines and response-file contents through the command-line parser.
#include <cstddef>
#include <cstdint>

#include "Base/Rtl/Cmd.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/TextFile.h"
#include "Kx/Param/Param.h"

namespace {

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

void OnError(const char16_t* message, u32, const char16_t*, const char16_t*, void* userData) {
    *static_cast<u32*>(userData) += StrLen(message);
}

bool OnExtra(const char16_t* token, void*) {
    return StrLen(token) % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    TArray<char16_t> text;
    TextBytesToWide(data, (u32)size, &text);
    // Response files are not followed: the fuzzer's words must not name files on this machine.
    for (char16_t& c : text)
        if (c == u'@')
            c = u'#';
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    u32 messageChars = 0;
    CmdParse(parser, (size & 1) ? OnExtra : nullptr, OnError, text.Ptr() + 1, &messageChars);
    for (const CmdArgDef& def : s_defs) {
        CmdValue value = CmdGetArgValue(parser, def.id);
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            messageChars += StrLen(value.str);
    }
    HandleClose(parser);
    ParamParseText(text.Ptr() + 1);
    return 0;
}
