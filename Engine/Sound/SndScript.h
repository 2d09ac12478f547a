// Sound scripts: a sound file may be a compiled program (a chunk file of type 8: chunk 1 the
// names of the sound files it plays, chunk 2 its instructions) that plays other sounds with
// chosen volumes, pans, frequencies, envelopes, positions, loops and random choices, waits
// between them, asks for reverb environments, fades sound types, steers music and reads and
// writes sound values. The cache compiles a script once (HSndScriptCode); every playing
// script sound runs a context of its own (HSndScriptContext), driven by the script timer: each
// run answers the delay until the next. Main thread only.
//
// Names are content: a script opened by archive file number plays archive paths only; one
// opened from disk plays names relative to its own folder that do not climb out of it. A
// script error never asserts: it stops the script, whose children play on.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SndSound.h"

DECLARE_HANDLE(HSndScriptCode);
DECLARE_HANDLE(HSndScriptContext);

constexpr u32 SND_RIFF_TYPE_SCRIPT = 8;
constexpr u32 SND_SCRIPT_CHUNK_NAMES = 1;
constexpr u32 SND_SCRIPT_CHUNK_PROGRAM = 2;

constexpr u32 SND_SCRIPT_STACK = 32;
constexpr u32 SND_SCRIPT_VARIABLES = 32;
constexpr u32 SND_SCRIPT_RUN_LIMIT = 499;     // instructions in one run
constexpr u32 SND_SCRIPT_WAIT_MAX = 300000;   // ms
constexpr u32 SND_SCRIPT_CHILD_WAIT = 500;    // ms a run waits for its children (cmd 27)
constexpr u32 SND_SCRIPT_IDLE_WAIT = 100;     // ms between runs of an ended script with children
constexpr u32 SND_SCRIPT_MUSIC_FADE_MAX = 3500;
constexpr u32 SND_SCRIPT_OPCODES = 48;
constexpr u32 SND_SCRIPT_LIVE_MAX = 256;      // script sounds running at once

// Opcodes, by what they do.
enum : u8 {
    SND_OP_LOAD = 0,      // var: push variables[var]
    SND_OP_STORE = 1,     // var: variables[var] = top
    SND_OP_PUSH = 2,      // imm32
    SND_OP_DROP = 3,
    SND_OP_ADD = 4,
    SND_OP_SUB = 5,
    SND_OP_LESS = 6,
    SND_OP_JZ = 7,        // addr16
    SND_OP_JNZ = 8,       // addr16
    SND_OP_JMP = 9,       // addr16
    SND_OP_END = 10,
    SND_OP_WAIT = 11,
    SND_OP_RANDOM = 12,
    SND_OP_PLAY = 13,
    SND_OP_PAN = 14,
    SND_OP_VOLUME = 15,
    SND_OP_FREQUENCY = 16,
    SND_OP_MODE3D = 17,
    SND_OP_DROP_CHECKED = 18,
    SND_OP_DURATION = 19,
    SND_OP_VOLUME_KEY = 20,
    SND_OP_PAN_KEY = 21,
    SND_OP_FREQUENCY_KEY = 22,
    SND_OP_VOLUME_MB = 23,
    SND_OP_CATEGORY = 24,
    SND_OP_MUSIC_SETTING = 25,
    SND_OP_PLAY_MUSIC = 26,
    SND_OP_WAIT_CHILDREN = 27,
    SND_OP_EQUAL = 28,
    SND_OP_ENVIRONMENT = 29,
    SND_OP_MUSIC_PLAYING = 30,
    SND_OP_STOP_MUSIC = 31,
    SND_OP_SET_MUSIC = 32,
    SND_OP_IMPORTANT = 33,
    SND_OP_MUSIC_FLAGS = 34,
    SND_OP_MUSIC_FLAG = 35,
    SND_OP_LEVEL_FILTER = 36,
    SND_OP_KEY_PROC = 37,
    SND_OP_STOP_MUSIC_FADE = 38,
    SND_OP_RANDOM_EXCEPT = 39,
    SND_OP_NOT_EQUAL = 40,
    SND_OP_FADE_TYPE = 41,
    SND_OP_FADE_REVERB = 42,
    SND_OP_RANGE = 43,
    SND_OP_SET_OWN_VALUE = 44,
    SND_OP_GET_OWN_VALUE = 45,
    SND_OP_SET_VALUE = 46,
    SND_OP_GET_VALUE = 47,
};

// Compiles an opened script chunk file. fileName is the name the script was opened by: an
// archive path, or a disk path whose folder its names are relative to.
HSndScriptCode SndScriptLoad(const char16_t* fileName, HRiff riff);

// A context running code for one script sound (the sound's position, range scale and flags).
HSndScriptContext SndScriptCreateContext(HSndScriptCode code, const f32* position, f32 range, u32 flags);
// Runs the script until it waits or ends: the delay in ms, 0 when it has finished.
u32 SndScriptRun(HSndScriptContext context);
// True once after the script asked for a reverb environment; its index (-1 before any).
bool SndScriptTakeEnvironmentRequest(HSndScriptContext context);
i32 SndScriptEnvironment(HSndScriptContext context);
// Stops every child (with the fade) and the music, and the script.
void SndScriptStop(HSndScriptContext context, u32 fadeMs);
// Closes every child and the music and starts the program again from its beginning.
void SndScriptReset(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const f32* position);
void SndScriptSetVolume(HSndScriptContext context, f32 volume);
// The first non-zero level of its children, in the order played; 0 when none.
f32 SndScriptLevel(HSndScriptContext context);
// Sets a value in the script's own value table.
void SndScriptSetValue(HSndScriptContext context, u32 key, i32 value);
