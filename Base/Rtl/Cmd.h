// Table-driven parser of wide command lines.
//
// The caller describes its arguments in a constant table of definitions; the parser turns a
// command line (or the process's own) into one typed value per definition. Options are
// written with '-' or '/', values glued to the name ("-fps30"), after '=' or ':' or as the
// next word; booleans take '+' and '-'; several boolean names may share one word; positional
// arguments fill the positional definitions; "@path" reads further words from a response
// file, on disk or (by the archive path of its file number) in the default archive (UTF-16
// of either byte order, or UTF-8). Errors go to an optional callback; the parser
// never prints.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

// Placement, in the low byte of a definition's flags.
constexpr u32 CMD_ARG_FLAGGED = 0;   // a named option
constexpr u32 CMD_ARG_OPTIONAL = 1;  // an optional positional argument (any non-zero value but 2)
constexpr u32 CMD_ARG_REQUIRED = 2;  // a required positional argument
constexpr u32 CMD_ARG_PLACEMENT_MASK = 0xFF;

// Type, in bits 8-15.
constexpr u32 CMD_TYPE_FLAG = 0x000;
constexpr u32 CMD_TYPE_FLOAT = 0x100;
constexpr u32 CMD_TYPE_INT = 0x200;
constexpr u32 CMD_TYPE_STRING = 0x300;
constexpr u32 CMD_TYPE_UNSIGNED = 0x400;
constexpr u32 CMD_TYPE_MASK = 0xFF00;

// Modifiers.
constexpr u32 CMD_FLAG_DEFAULT_ON = 0x20000;        // a boolean that starts at 1; a bare mention sets 0
constexpr u32 CMD_FLAG_CASE_SENSITIVE = 0x1000000;  // the name compares case-sensitively

// Error codes passed to the error callback.
constexpr u32 CMD_ERROR_INVALID_ARGUMENT = 0;  // "Invalid argument: %s"
constexpr u32 CMD_ERROR_INVALID_FILE = 1;      // "Invalid file: %s"
constexpr u32 CMD_ERROR_INVALID_VALUE = 2;     // "Argument %s invalid value: %s"
constexpr u32 CMD_ERROR_TOO_FEW = 3;           // "Too few arguments"
constexpr u32 CMD_ERROR_TOO_MANY = 4;          // "Too many arguments: %s"
constexpr u32 CMD_ERROR_RESPONSE_LIMIT = 5;    // "Too many response files or bytes at: %s"

// Response files may name further response files down to this depth.
constexpr u32 CMD_MAX_RESPONSE_DEPTH = 16;
// One parse opens at most this many response files and reads at most this many bytes of
// them in all, so that files naming each other many times cannot make it run for minutes.
constexpr u32 CMD_MAX_RESPONSE_FILES = 256;
constexpr u32 CMD_MAX_RESPONSE_BYTES = 1 << 20;

struct CmdArgDef {
    u32 flags;
    const char16_t* name;  // without prefix; null for a positional argument
    u32 id;
};

union CmdValue {
    u32 flag;
    float f;
    i32 i;
    u32 u;
    const char16_t* str;
};

struct CmdArg {
    u32 flags;
    const char16_t* name;
    u32 id;
    CmdValue value;
    char16_t* ownedText;  // the heap copy a string value points to, or null
    u32 nameLength;
    u32 given;  // 1 once any value was assigned, valid or not
};

DECLARE_HANDLE(HCmdParser);

// Offered each positional word beyond the positional definitions; non-zero accepts it.
using CmdExtraArgProc = bool (*)(const char16_t* token, void* userData);
// Receives each error; the message lives until the callback returns.
using CmdErrorProc = void (*)(const char16_t* message, u32 code, const char16_t* name, const char16_t* value,
                              void* userData);

// A parser over defs (which must outlive it). Close it with HandleClose.
HCmdParser CmdParserCreate(const CmdArgDef* defs, u32 count);
// Parses text (null: the process's own arguments one by one, the program skipped). Values
// accumulate over calls. True on success; a failure keeps what was assigned before it.
bool CmdParse(HCmdParser parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc, const char16_t* text,
              void* userData);
const CmdArg* CmdFindArg(HCmdParser parser, u32 id);
CmdValue CmdGetArgValue(HCmdParser parser, u32 id);

// Reads a response file's bytes; false when there is no such file.
using CmdResponseReadProc = bool (*)(const char16_t* path, TArray<u8>* bytes);
// Replaces how response files are read (null: from disk or the default archive), for tests and
// fuzzers that keep their files in memory. Set it before parsing; it applies to every parser.
void CmdSetResponseReader(CmdResponseReadProc proc);
