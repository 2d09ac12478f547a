// The program's command-line options.
#include "Kx/Param/Param.h"

#include <atomic>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Cmd.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

// Turns the command line into three arrays of flags, strings and numbers that are read by option
// id. The ids form one range shared by the three types, and an id minus its type's FIRST constant
// is the array index: PARAM_STRING_MAP is 40, so it lives in string slot 40 - 36 = 4. ParamParse
// fills the arrays from the process's command line once, while ParamParseText clears and refills
// them on each call. The setters and the wipe change single slots, so their effect lasts only
// until the next parse.
const CmdArgDef s_params[] = {
    {CMD_TYPE_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_FLAG, u"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, u"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_FLAG, u"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_STRING, u"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_FLAG, u"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UNSIGNED, u"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_FLAG, u"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, u"map", PARAM_STRING_MAP},
    {CMD_TYPE_FLAG, u"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_FLAG, u"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, u"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_FLAG, u"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UNSIGNED, u"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, u"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {CMD_TYPE_FLAG, u"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_FLAG, u"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_UNSIGNED, u"stress", PARAM_VALUE_STRESS},
    {CMD_TYPE_FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_FLAG, u"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_FLAG, u"windowed", PARAM_FLAG_WINDOWED},
};
// Adding or removing a row stops the build until this count is changed as well.
static_assert(arrsize(s_params) == 34);

// Static storage starts at zero, so before any parse flags and numbers read 0 and strings read
// empty.
u32 s_flags[PARAM_FLAG_COUNT];
char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
u32 s_values[PARAM_VALUE_COUNT];
std::atomic<bool> s_parsed{false};

}  // namespace

const CmdArgDef* ParamGetTable(u32* count) {
    if (count)
        *count = arrsize(s_params);
    return s_params;
}

void ParamParseText(const char16_t* text) {
    // The loop below writes only ids that have a table row. Clearing first also resets slots
    // without one, such as flag 0 or 2, and removes the tail of a longer old string.
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));

    HCmdParser parser = CmdParserCreate(s_params, arrsize(s_params));
    ASSERT(parser);
    CmdParse(parser, nullptr, nullptr, text, nullptr);
    for (const CmdArgDef* ptr = s_params; ptr < s_params + arrsize(s_params); ++ptr) {
        CmdValue value = CmdGetArgValue(parser, ptr->id);
        switch (ptr->flags & CMD_TYPE_MASK) {
            case CMD_TYPE_FLAG:
                ASSERT(ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags));
                s_flags[ptr->id - PARAM_FLAG_FIRST] = value.flag;
                break;
            case CMD_TYPE_STRING:
                ASSERT(ptr->id - PARAM_STRING_FIRST < arrsize(s_strings));
                // Copying lets the text outlive the parser, which is closed after the loop.
                StrCopy(s_strings[ptr->id - PARAM_STRING_FIRST], value.str, PARAM_STRING_CHARS);
                break;
            case CMD_TYPE_UNSIGNED:
                ASSERT(ptr->id - PARAM_VALUE_FIRST < arrsize(s_values));
                s_values[ptr->id - PARAM_VALUE_FIRST] = value.u;
                break;
            default:
                ASSERT_SWITCH(ptr->flags & CMD_TYPE_MASK);
        }
    }
    HandleClose(parser);
}

void ParamParse() {
    // The exchange tests and sets the mark in one step, so a single caller reaches the parse.
    // ParamParseText does not set the mark: a first ParamParse after it discards its values and
    // parses the process's command line.
    if (s_parsed.exchange(true))
        return;
    ParamParseText(nullptr);
}

u32 ParamGetFlag(u32 flag) {
    ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
    return s_flags[flag - PARAM_FLAG_FIRST];
}

const char16_t* ParamGetString(u32 string) {
    // The subtraction is unsigned, so one comparison covers both ends: id 35 wraps to 0xFFFFFFFF
    // and id 48 gives 12, and both fail against 12 slots.
    ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
    // This points into the shared array, so a later parse, set or wipe changes the text under
    // whoever holds it.
    return s_strings[string - PARAM_STRING_FIRST];
}

u32 ParamGetValue(u32 value) {
    ASSERT(value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0])));
    return s_values[value - PARAM_VALUE_FIRST];
}

u32 ParamSetFlag(u32 flag, u32 value) {
    ASSERT(flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])));
    s_flags[flag - PARAM_FLAG_FIRST] = value;
    return 1;
}

void ParamWipeString(u32 string) {
    ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
    // Pointers from ParamGetString refer to this same slot, so an owner must copy the text before
    // the wipe.
    CryptWipe(s_strings[string - PARAM_STRING_FIRST]);
}

u32 ParamSetString(u32 string, const char16_t* text) {
    ASSERT(string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])));
    ASSERT(text);
    // The slot's size of 260 units is passed as the limit for the copy.
    StrCopy(s_strings[string - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
    return 1;
}
