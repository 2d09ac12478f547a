// The program's command-line options, parsed once at start-up and read by number.
//
// Options are never reported as wrong to the user: a bad command line leaves options at
// their defaults. The parse stops at the first word it cannot place (an unknown option
// included); everything assigned before it keeps its value.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 PARAM_FLAG_FIRST = 0;
constexpr u32 PARAM_FLAG_COUNT = 36;
constexpr u32 PARAM_STRING_FIRST = 36;
constexpr u32 PARAM_STRING_COUNT = 12;
constexpr u32 PARAM_VALUE_FIRST = 48;
constexpr u32 PARAM_VALUE_COUNT = 5;
constexpr u32 PARAM_IDS = 53;
constexpr u32 PARAM_STRING_CHARS = 260;

// Booleans.
constexpr u32 PARAM_FLAG_BMP = 1;
constexpr u32 PARAM_FLAG_DIAG = 3;
constexpr u32 PARAM_FLAG_DSOUND = 4;
constexpr u32 PARAM_FLAG_IMAGE = 5;
constexpr u32 PARAM_FLAG_NOFQDN = 7;
constexpr u32 PARAM_FLAG_FQDN = 8;
constexpr u32 PARAM_FLAG_LODFULL = 11;
constexpr u32 PARAM_FLAG_MUTE = 14;
constexpr u32 PARAM_FLAG_NOSHADERS = 17;
constexpr u32 PARAM_FLAG_NOSOUND = 18;
constexpr u32 PARAM_FLAG_NOUI = 19;
constexpr u32 PARAM_FLAG_OLDFOV = 20;
constexpr u32 PARAM_FLAG_PERF = 21;
constexpr u32 PARAM_FLAG_MCE = 23;
constexpr u32 PARAM_FLAG_REPAIR = 24;
constexpr u32 PARAM_FLAG_RESETMAP = 25;
constexpr u32 PARAM_FLAG_SNDASIO = 26;
constexpr u32 PARAM_FLAG_SNDFASTBUF = 27;
constexpr u32 PARAM_FLAG_SNDWINMM = 28;
constexpr u32 PARAM_FLAG_UNINSTALL = 31;
constexpr u32 PARAM_FLAG_UPDATE = 32;
constexpr u32 PARAM_FLAG_WINDOWED = 33;
constexpr u32 PARAM_FLAG_PREFRESETLOCAL = 34;
constexpr u32 PARAM_FLAG_EXIT = 35;
// Strings.
constexpr u32 PARAM_STRING_AUTHSRV = 37;
constexpr u32 PARAM_STRING_CHARACTER = 38;
constexpr u32 PARAM_STRING_EMAIL = 39;
constexpr u32 PARAM_STRING_MAP = 40;
constexpr u32 PARAM_STRING_PASSWORD = 42;  // a secret: never log or show it
constexpr u32 PARAM_STRING_PORTALDLL = 45;
constexpr u32 PARAM_STRING_PORTAL = 46;
// Numbers.
constexpr u32 PARAM_VALUE_PORT = 48;
constexpr u32 PARAM_VALUE_FPS = 50;
constexpr u32 PARAM_VALUE_STRESS = 52;

struct CmdArgDef;
// The option table (34 rows).
const CmdArgDef* ParamGetTable(u32* count);

// Parses the process's command line on the first call; later calls do nothing.
void ParamParse();
// Resets every option and parses the given command line (null: the process's own).
void ParamParseText(const char16_t* text);

u32 ParamGetFlag(u32 flag);
const char16_t* ParamGetString(u32 string);
u32 ParamGetValue(u32 value);
u32 ParamSetFlag(u32 flag, u32 value);
u32 ParamSetString(u32 string, const char16_t* text);
// Wipes a string's copy (a secret, once its owner has taken it): it reads empty from then on.
void ParamWipeString(u32 string);
