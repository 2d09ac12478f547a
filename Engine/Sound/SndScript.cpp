// Sound scripts: compiling a script file and running its contexts.
#include "Engine/Sound/SndScript.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// Runs sound scripts as byte code on a small stack machine. SndScriptLoad builds a code object
// from the program and name chunks, and each context made from it holds a reference plus its own
// stack, variables and program counter. SndScriptRun is meant to be called repeatedly: it drops
// sounds that have ended, then lets a CRun step instructions until one waits, the script stops or
// the instruction limit is hit. It returns the delay before the next run, or 0 when a script that
// has ended holds no sound or music. Since all progress lives in the context, a script resumes
// where it waited.
constexpr u32 CODE_KEY = HandleKey("scod");
constexpr u32 CONTEXT_KEY = HandleKey("sctx");
// A program counter beyond the program's length, so Execute's loop does not start again.
constexpr u32 STOPPED = 0xFFFFFFFFu;
// One past the last index of MODE_FLAGS, so it must be replaced by a real mode before that table
// is read.
constexpr u32 MODE_FROM_CATEGORY = 3;
constexpr u32 CHILD_GROWTH = 64;
// The flags a context's creator may pass on; SndScriptCreateContext masks off the rest.
constexpr u32 INITIAL_FLAGS_KEPT = SND_FLAG_WITHOUT_HANDLE | SND_FLAG_LEVEL_FILTER | SND_FLAG_MUSIC_QUEUED |
                                   SND_FLAG_IMPORTANT;
constexpr u32 TYPE_MUSIC = 3;

// The flags each 3-D mode adds.
const u32 MODE_FLAGS[3] = {0, SND_FLAG_POSITIONED | SND_FLAG_RANGE,
                           SND_FLAG_POSITIONED | SND_FLAG_MOVABLE | SND_FLAG_RANGE};

// Shared by the contexts through the reference count and not changed after loading, which lets
// CRun keep a raw pointer to the program.
class CScriptCode : public CHandleObject {
public:
    std::vector<u8> m_program;      // the instructions and an added end instruction
    std::vector<char16_t> m_names;  // the names, each terminated
    // Offsets into m_names, counted in characters. The index a script plays is an index into this
    // list.
    std::vector<u32> m_starts;      // where each name starts
    char16_t m_baseDir[PATH_MAX_CHARS] = {};
    char16_t m_fileName[PATH_MAX_CHARS] = {};
    bool m_fromArchive = false;
};

// Owns its child sound handles, its one music handle and one reference to the code.
class CScriptContext : public CHandleObject {
public:
    ~CScriptContext() override;

    CScriptCode* m_code = nullptr;
    // The settings for the next play. Instructions fill them in, then SND_OP_PLAY uses them and
    // resets the flags and envelopes.
    SndPlayInfo m_params;
    std::vector<HSound> m_children;
    HMusic m_music = nullptr;
    bool m_envRequest = false;
    i32 m_envIndex = -1;
    u32 m_initialFlags = 0;
    u32 m_mode3d = MODE_FROM_CATEGORY;
    u32 m_pc = 0;
    i32 m_stack[SND_SCRIPT_STACK] = {};
    // The number of slots in use, and so also the index of the next free one.
    u32 m_depth = 0;
    i32 m_vars[SND_SCRIPT_VARIABLES] = {};
    std::vector<std::pair<u32, i32>> m_values;  // the script's own values; a few keys each

    // An unset key reads as 0, so a script cannot tell it from one set to 0.
    i32 GetOwnValue(u32 key) const {
        for (const auto& kv : m_values)
            if (kv.first == key)
                return kv.second;
        return 0;
    }
    // Overwrites an existing key, so each key occurs once and GetOwnValue's first match is the
    // only one.
    void SetOwnValue(u32 key, i32 value) {
        for (auto& kv : m_values) {
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        }
        m_values.emplace_back(key, value);
    }
    // Only closes the handles; SndScriptStop is the one that calls SndStop with a fade first.
    void CloseChildren() {
        for (HSound child : m_children)
            HandleClose(child);
        m_children.clear();
    }
    void CloseMusic() {
        HandleCloseSafe(m_music);
        m_music = nullptr;
    }
    bool HasChildrenOrMusic() const { return !m_children.empty() || m_music; }
};

CScriptContext::~CScriptContext() {
    CloseChildren();
    CloseMusic();
    if (m_code)
        m_code->DecRef();
}

CScriptContext* Resolve(HSndScriptContext handle) {
    CScriptContext* context = HandleLookupAs<CScriptContext>(handle, CONTEXT_KEY);
    ASSERTMSG(context, "context");
    return context;
}

bool IsClimb(const char16_t* name) {
    // A ".." component anywhere.
    const char16_t* part = name;
    // The loop has no end condition because the terminator must close the last component too. In
    // "a/../b" the second part is two characters, both dots, so it matches; "a..b" is one part of
    // four characters and does not.
    for (const char16_t* c = name;; ++c) {
        if (*c == 0 || *c == u'/' || *c == u'\\') {
            if (c - part == 2 && part[0] == u'.' && part[1] == u'.')
                return true;
            if (*c == 0)
                return false;
            part = c + 1;
        }
    }
}

// A leading slash or any colon makes a name absolute, so "c:x" is refused too. An empty name
// counts as relative, which is why ResolveName tests for that separately.
bool IsRelative(const char16_t* name) {
    if (name[0] == u'/' || name[0] == u'\\')
        return false;
    for (const char16_t* c = name; *c; ++c)
        if (*c == u':')
            return false;
    return true;
}

// The name of index as the script may play it: an archive path for a script from the
// archive, a name under the script's folder for one from disk.
bool ResolveName(const CScriptCode* code, u32 index, char16_t* out, u32 chars) {
    // The index comes from the script's stack; a negative number arrives as a huge u32 and fails
    // here.
    if (index >= code->m_starts.size())
        return false;
    const char16_t* name = code->m_names.data() + code->m_starts[index];
    if (code->m_fromArchive) {
        if (!ExtractArchiveFileId(name)) {
            LogMsgW(2, u"Sound: script '%s' names '%s', which is not an archive file", FilePrintName(code->m_fileName).Text(),
                    name);
            return false;
        }
        StrCopy(out, name, chars);
        return true;
    }
    // For a script from disk "steps/a.wav" passes, while "../a.wav", "/a.wav" and an empty name
    // are logged and refused.
    if (!name[0] || !IsRelative(name) || IsClimb(name)) {
        LogMsgW(2, u"Sound: script '%s' names '%s', which is not a file beside it", FilePrintName(code->m_fileName).Text(),
                name);
        return false;
    }
    if (code->m_baseDir[0])
        PathCombine(out, code->m_baseDir, name, chars);
    else
        StrCopy(out, name, chars);
    return true;
}

// One run of a context: the interpreter and the state it steps.
class CRun {
public:
    explicit CRun(CScriptContext* c) : m_c(c), m_code(c->m_code->m_program.data()),
                                       m_length((u32)c->m_code->m_program.size()) {}

    u32 Execute();

private:
    // Only sets a flag: the instruction under way still finishes, and Execute acts on it
    // afterwards.
    void Stop() { m_stop = true; }
    // An empty stack stops the script but still yields slot 0, so the instruction has a value to
    // finish with.
    i32 Pop() {
        if (!m_c->m_depth) {
            Stop();
            return m_c->m_stack[0];
        }
        return m_c->m_stack[--m_c->m_depth];
    }
    // Returns a reference so that binary operations can pop one operand and overwrite the other in
    // place.
    i32& Top() {
        if (!m_c->m_depth) {
            Stop();
            return m_c->m_stack[0];
        }
        return m_c->m_stack[m_c->m_depth - 1];
    }
    // With a full stack the value is dropped and the script goes on, unlike a pop from an empty
    // one.
    void Push(i32 v) {
        if (m_c->m_depth < SND_SCRIPT_STACK)
            m_c->m_stack[m_c->m_depth++] = v;
    }
    // pop / 100, which must lie in [lo, hi]: else lo, and the script stops.
    f32 PopScaled(f32 lo, f32 hi) {
        // Scripts hold whole numbers, so fractions come as hundredths: for a pan, -50 gives -0.5,
        // while 150 gives 1.5, outside -1..1, and so returns -1 and stops.
        f32 v = (f32)Pop() / 100.0f;
        if (v >= lo && v <= hi)
            return v;
        Stop();
        return lo;
    }
    i32& Var(u8 index) {
        if (index >= SND_SCRIPT_VARIABLES) {
            Stop();
            return m_c->m_vars[0];
        }
        return m_c->m_vars[index];
    }
    // Both ends are included: for 3..6 the span is 4, and a draw of 10 gives 10 % 4 = 2, so 5. The
    // 64-bit span holds even the full i32 range. lo must not exceed hi, since hi = lo - 1 would
    // make the span 0 and the remainder a division by zero.
    i32 Random(i32 lo, i32 hi) {
        u64 span = (u64)((i64)hi - (i64)lo) + 1;
        return (i32)((i64)lo + (i64)(SndRandomNext() % span));
    }
    bool Play(u32 index);
    bool PlayMusic(u32 index, i32 a, i32 b, i32 c);
    // Makes pan, volume and similar settings last for one play by clearing their flags. The other
    // fields keep their values, the range among them.
    void RestoreParams() {
        SndPlayInfo& p = m_c->m_params;
        p.flags = m_c->m_initialFlags;
        p.volumeEnvelope = {};
        p.frequencyEnvelope = {};
        p.panEnvelope = {};
    }
    // One instruction; false when the run returns *delay now.
    bool Step(u32* delay);

    CScriptContext* m_c;
    const u8* m_code;
    u32 m_length;
    bool m_stop = false;
};

// The name is resolved first, so a bad one leaves the current music alone. The old music is closed
// before the new one opens because the context holds only one. True means the name was usable,
// whatever SndMusicOpen returned.
bool CRun::PlayMusic(u32 index, i32 a, i32 b, i32 c) {
    char16_t name[PATH_MAX_CHARS];
    if (!ResolveName(m_c->m_code, index, name, PATH_MAX_CHARS))
        return false;
    SndPlayInfo& p = m_c->m_params;
    p.flags = (p.flags & ~SND_FLAG_TYPE_MASK) | TYPE_MUSIC;
    SndMusicSetRequestParams(a, b, c);
    m_c->CloseMusic();
    m_c->m_music = SndMusicOpen(name, p);
    return true;
}

// False means only that the name was refused, which stops the script. A sound that fails to start
// still returns true, and the script goes on without a child.
bool CRun::Play(u32 index) {
    SndPlayInfo& p = m_c->m_params;
    if ((p.flags & SND_FLAG_TYPE_MASK) == TYPE_MUSIC) {
        p.flags |= SND_FLAG_AS_MUSIC;
        return PlayMusic(index, 0, 0, 0);
    }
    if (m_c->m_mode3d == MODE_FROM_CATEGORY) {
        // A category's mode outside the three adds nothing.
        u32 id = (p.flags & SND_FLAG_CATEGORY) ? p.category : SND_CATEGORY_DEFAULT;
        i32 mode = SndCategoryFind(id)->Get3DMode();
        m_c->m_mode3d = mode >= 0 && mode < 3 ? (u32)mode : 0;
        p.flags |= MODE_FLAGS[m_c->m_mode3d];
    }
    char16_t name[PATH_MAX_CHARS];
    if (!ResolveName(m_c->m_code, index, name, PATH_MAX_CHARS))
        return false;
    if (HSound child = SndPlayEx(name, &p)) {
        // Capacity grows in steps of 64: the first child reserves 64 places, the 65th reserves
        // 128.
        if (m_c->m_children.size() == m_c->m_children.capacity())
            m_c->m_children.reserve(m_c->m_children.size() + CHILD_GROWTH);
        m_c->m_children.push_back(child);
    }
    return true;
}

// Decodes the operand, moves the program counter on, then executes. The counter must be below
// m_length on entry, which Execute checks.
bool CRun::Step(u32* delay) {
    CScriptContext& c = *m_c;
    SndPlayInfo& p = c.m_params;
    const u32 at = c.m_pc;
    const u8 op = m_code[at];
    u32 next = at + 1;
    u32 operand = 0;
    if (op >= SND_SCRIPT_OPCODES) {
        Stop();
        return true;
    }
    // The operand's width depends on the opcode: one byte for a variable, four for a pushed
    // constant, two for a jump target. An operand that would run past the program stops the script
    // instead of being read.
    if (op == SND_OP_LOAD || op == SND_OP_STORE) {
        if (next + 1 > m_length) {
            Stop();
            return true;
        }
        operand = m_code[next];
        next += 1;
    } else if (op == SND_OP_PUSH) {
        if (next + 4 > m_length) {
            Stop();
            return true;
        }
        // Low byte first, whatever the machine's byte order: 2C 01 00 00 gives 300.
        operand = (u32)m_code[next] | (u32)m_code[next + 1] << 8 | (u32)m_code[next + 2] << 16 |
                  (u32)m_code[next + 3] << 24;
        next += 4;
    } else if (op == SND_OP_JZ || op == SND_OP_JNZ || op == SND_OP_JMP) {
        if (next + 2 > m_length) {
            Stop();
            return true;
        }
        operand = (u32)m_code[next] | (u32)m_code[next + 1] << 8;
        next += 2;
    }
    // Set before executing, so that jumps can overwrite it, a wait resumes after itself, and
    // SND_OP_WAIT_CHILDREN can step back.
    c.m_pc = next;

    switch (op) {
        case SND_OP_LOAD:
            Push(Var((u8)operand));
            break;
        // Copies the top value and leaves it on the stack; the script drops it itself if it is not
        // needed.
        case SND_OP_STORE: {
            i32& v = Var((u8)operand);
            v = Top();
            break;
        }
        case SND_OP_PUSH:
            Push((i32)operand);
            break;
        // On an empty stack this does nothing, while SND_OP_DROP_CHECKED stops the script.
        case SND_OP_DROP:
            if (c.m_depth)
                --c.m_depth;
            break;
        // Adds as unsigned, so overflow wraps around instead of being undefined as it is for
        // signed integers.
        case SND_OP_ADD: {
            u32 b = (u32)Pop();
            i32& t = Top();
            t = (i32)((u32)t + b);
            break;
        }
        // The top of the stack is the right operand: pushing 7 and then 2 leaves 5.
        case SND_OP_SUB: {
            u32 b = (u32)Pop();
            i32& t = Top();
            t = (i32)((u32)t - b);
            break;
        }
        // Same operand order: pushing 3 and then 5 leaves 1, since 3 < 5.
        case SND_OP_LESS: {
            i32 b = Pop();
            i32& t = Top();
            t = t < b ? 1 : 0;
            break;
        }
        // Targets are byte offsets from the program's start, not from the jump. One at or past the
        // end simply ends Execute's loop.
        case SND_OP_JZ:
            if (Pop() == 0)
                c.m_pc = operand;
            break;
        case SND_OP_JNZ:
            if (Pop() != 0)
                c.m_pc = operand;
            break;
        case SND_OP_JMP:
            c.m_pc = operand;
            break;
        case SND_OP_END:
            Stop();
            break;
        // A wait outside 1..SND_SCRIPT_WAIT_MAX becomes 1 and also stops the script. Execute marks
        // it stopped before returning the delay, so the next run executes nothing.
        case SND_OP_WAIT: {
            i32 d = Pop();
            if (d < 1 || d > (i32)SND_SCRIPT_WAIT_MAX) {
                d = 1;
                Stop();
            }
            *delay = (u32)d;
            return false;
        }
        // The two bounds may come in either order; Random needs the lower one first.
        case SND_OP_RANDOM: {
            i32 b = Pop();
            i32 a = Pop();
            Push(Random(a < b ? a : b, a < b ? b : a));
            break;
        }
        // The settings are restored even when the play was refused.
        case SND_OP_PLAY:
            if (!Play((u32)Pop()))
                Stop();
            RestoreParams();
            break;
        case SND_OP_PAN:
            p.pan = PopScaled(-1.0f, 1.0f);
            p.flags |= SND_FLAG_PAN;
            break;
        case SND_OP_VOLUME:
            p.volumeOffset = SndVolumeToMillibels(PopScaled(0.0f, 1.0f));
            p.flags |= SND_FLAG_VOLUME;
            break;
        case SND_OP_FREQUENCY:
            p.frequency = PopScaled(0.2f, 2.0f);
            p.flags |= SND_FLAG_FREQUENCY;
            break;
        // Modes 1 and 2 are ignored once a pan is set, and so is a number outside 0..2; neither
        // case stops the script.
        case SND_OP_MODE3D: {
            u32 m = (u32)Pop();
            if (m < 3 && (m == 0 || !(p.flags & SND_FLAG_PAN)))
                p.flags |= MODE_FLAGS[m];
            break;
        }
        case SND_OP_DROP_CHECKED:
            Pop();
            break;
        // Zero asks for a loop rather than a length, but not in a context created with
        // SND_FLAG_WITHOUT_HANDLE.
        case SND_OP_DURATION: {
            i32 n = Pop();
            p.duration = (u32)n;
            if (n)
                p.flags |= SND_FLAG_DURATION;
            else if (!(c.m_initialFlags & SND_FLAG_WITHOUT_HANDLE))
                p.flags |= SND_FLAG_LOOPING;
            break;
        }
        // The value is on top and the time below it, as for the other envelope keys. A value
        // outside SND_MB_SILENT..0 is added as silence, and the script stops.
        case SND_OP_VOLUME_KEY: {
            p.flags |= SND_FLAG_ENV_VOLUME | SND_FLAG_VOLUME;
            i32 v = Pop();
            if (v < SND_MB_SILENT || v > 0) {
                v = SND_MB_SILENT;
                Stop();
            }
            u32 t = (u32)Pop();
            p.volumeEnvelope.Add(v, t);
            break;
        }
        case SND_OP_PAN_KEY: {
            p.flags |= SND_FLAG_ENV_PAN | SND_FLAG_PAN;
            f32 v = PopScaled(-1.0f, 1.0f);
            u32 t = (u32)Pop();
            p.panEnvelope.Add(v, t);
            break;
        }
        case SND_OP_FREQUENCY_KEY: {
            p.flags |= SND_FLAG_ENV_FREQUENCY | SND_FLAG_FREQUENCY;
            f32 v = PopScaled(0.2f, 2.0f);
            u32 t = (u32)Pop();
            p.frequencyEnvelope.Add(v, t);
            break;
        }
        // Out of range also means silence here, but the script goes on.
        case SND_OP_VOLUME_MB: {
            i32 v = Pop();
            p.volumeOffset = v < SND_MB_SILENT || v > 0 ? SND_MB_SILENT : v;
            p.flags |= SND_FLAG_VOLUME;
            break;
        }
        // The old type bits are cleared before the category's type is added. A category of the
        // music type therefore sends the next SND_OP_PLAY through PlayMusic.
        case SND_OP_CATEGORY: {
            p.flags = (p.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
            p.category = (u32)Pop();
            // A category's type outside the five counts as 0.
            i32 type = SndCategoryFind(p.category)->GetSoundType();
            if (type > 0 && (u32)type < SND_NUM_TYPES)
                p.flags |= (u32)type;
            break;
        }
        case SND_OP_MUSIC_SETTING:
            Push(SndGetMusicSetting());
            break;
        case SND_OP_PLAY_MUSIC: {
            u32 i = (u32)Pop();
            i32 a = Pop();
            i32 b = Pop();
            i32 d = Pop();
            if (!PlayMusic(i, a, b, d))
                Stop();
            break;
        }
        // Steps the counter back so that this instruction runs again next time. SndScriptRun
        // removes ended sounds before each run, and that is what finally lets the script pass.
        case SND_OP_WAIT_CHILDREN:
            if (c.HasChildrenOrMusic()) {
                c.m_pc = at;
                *delay = SND_SCRIPT_CHILD_WAIT;
                return false;
            }
            break;
        case SND_OP_EQUAL: {
            i32 b = Pop();
            i32& t = Top();
            t = t == b ? 1 : 0;
            break;
        }
        // Only records the wish; the context's owner collects it with
        // SndScriptTakeEnvironmentRequest and SndScriptEnvironment.
        case SND_OP_ENVIRONMENT:
            c.m_envIndex = Pop();
            c.m_envRequest = true;
            break;
        case SND_OP_MUSIC_PLAYING:
            Push(c.m_music && SndMusicIsPlaying(c.m_music) ? 1 : 0);
            break;
        case SND_OP_STOP_MUSIC:
            SndMusicStop(false, 0);
            break;
        case SND_OP_SET_MUSIC:
            SndSetMusicParams(Pop(), 0);
            break;
        case SND_OP_IMPORTANT:
            Push((i32)(p.flags & SND_FLAG_IMPORTANT));
            break;
        case SND_OP_MUSIC_FLAGS:
            Push(SndGetValue(SND_KEY_MUSIC_B));
            break;
        // The mask keeps the shift below 32, so 33 tests bit 1. The result is the bit's own value,
        // such as 8 for bit 3, not 1.
        case SND_OP_MUSIC_FLAG: {
            u32 n = (u32)Pop();
            Push((i32)((u32)SndGetValue(SND_KEY_MUSIC_B) & (1u << (n & 31))));
            break;
        }
        case SND_OP_LEVEL_FILTER:
            p.flags |= SND_FLAG_LEVEL_FILTER;
            break;
        case SND_OP_KEY_PROC:
            SndCallKeyProc((u32)Pop());
            break;
        case SND_OP_STOP_MUSIC_FADE: {
            i32 ms = Pop();
            ms = ms < 0 ? 0 : ms > (i32)SND_SCRIPT_MUSIC_FADE_MAX ? (i32)SND_SCRIPT_MUSIC_FADE_MAX : ms;
            SndMusicStop(true, (u32)ms);
            break;
        }
        // On hitting the excluded number it moves on by a random offset and wraps past the end.
        // For 1..4 without 4, a draw of 4 plus 1 gives 5, which wraps to 5 - 4 - 1 + 1 = 1.
        case SND_OP_RANDOM_EXCEPT: {
            i32 a = Pop();
            i32 b = Pop();
            i32 x = Pop();
            i64 lo = a < b ? a : b;
            i64 hi = a < b ? b : a;
            i64 r = Random((i32)lo, (i32)hi);
            if (r == x) {
                // The offset stays below the range's size, so it cannot come back to the excluded
                // number. The floor of 1 serves a range of two, where it picks the other number; a
                // range of one still returns its only number. The cap fits the offset into
                // Random's i32.
                i64 most = hi - lo - 1 > 1 ? hi - lo - 1 : 1;
                r += Random(1, (i32)(most > 0x7FFFFFFF ? 0x7FFFFFFF : most));
                if (r > hi)
                    r = r - hi - 1 + lo;
            }
            Push((i32)r);
            break;
        }
        case SND_OP_NOT_EQUAL: {
            i32 b = Pop();
            i32& t = Top();
            t = t != b ? 1 : 0;
            break;
        }
        case SND_OP_FADE_TYPE: {
            // All three values are popped before any test. An empty stack would supply leftovers,
            // so the fade also requires that no pop has stopped the script.
            i32 type = Pop();
            f32 scale = (f32)Pop() / 100.0f;
            u32 ms = (u32)Pop();
            // A type or scale outside the fader's contract stops the script without a fade.
            if (type < 0 || (u32)type >= SND_NUM_TYPES || !(scale >= 0.0f && scale <= 1.0f))
                Stop();
            else if (!m_stop)
                SndFadeType((u32)type, scale, ms);
            break;
        }
        // The scale is not tested here because SndReverbFade holds it to 0..1 itself.
        case SND_OP_FADE_REVERB: {
            f32 scale = (f32)Pop() / 100.0f;
            u32 ms = (u32)Pop();
            SndReverbFade(scale, ms);
            break;
        }
        // Scaled by 12, so 10 gives 120. It replaces the range given at creation and stays in
        // force for later plays.
        case SND_OP_RANGE:
            p.range = (f32)Pop() * 12.0f;
            break;
        case SND_OP_SET_OWN_VALUE: {
            u32 key = (u32)Pop();
            i32 value = Pop();
            c.SetOwnValue(key, value);
            break;
        }
        case SND_OP_GET_OWN_VALUE:
            Push(c.GetOwnValue((u32)Pop()));
            break;
        case SND_OP_SET_VALUE: {
            u32 key = (u32)Pop();
            i32 value = Pop();
            SndSetValue(key, value);
            break;
        }
        case SND_OP_GET_VALUE:
            Push(SndGetValue((u32)Pop()));
            break;
        // An opcode below SND_SCRIPT_OPCODES without a case is skipped as a single byte.
        default:
            break;
    }
    return true;
}

// Runs until an instruction returns a delay, the script stops or the limit is reached.
u32 CRun::Execute() {
    CScriptContext& c = *m_c;
    for (u32 count = 0; c.m_pc < m_length;) {
        u32 delay = 0;
        bool goOn = Step(&delay);
        // Must come before the delay is returned, or a script stopped by a bad wait would resume.
        if (m_stop)
            c.m_pc = STOPPED;
        if (!goOn)
            return delay;
        // Ends a script that loops without waiting. The count starts anew with each run, so a loop
        // that contains a wait can go on indefinitely.
        if (++count == SND_SCRIPT_RUN_LIMIT) {
            c.m_pc = STOPPED;
            break;
        }
    }
    // While sounds or music remain, the caller is asked to come back so that SndScriptRun can
    // release them when they end.
    return c.HasChildrenOrMusic() ? SND_SCRIPT_IDLE_WAIT : 0;
}

}  // namespace

// Either chunk may be absent: without names every play is refused, and without a program the
// script consists of the end instruction alone.
HSndScriptCode SndScriptLoad(const char16_t* fileName, HRiff riff) {
    CScriptCode* code = new CScriptCode;
    StrCopy(code->m_fileName, fileName, PATH_MAX_CHARS);
    code->m_fromArchive = ExtractArchiveFileId(fileName) != 0;
    if (!code->m_fromArchive)
        PathGetDirectory(code->m_baseDir, fileName, PATH_MAX_CHARS);

    u32 bytes = 0;
    if (const void* names = RiffChunkLockRead(riff, SND_SCRIPT_CHUNK_NAMES, &bytes)) {
        // One extra character ends a last name that has no terminator. An odd trailing byte is
        // left out.
        code->m_names.resize(bytes / 2 + 1);
        memcpy(code->m_names.data(), names, bytes / 2 * 2);
        code->m_names.back() = 0;
        RiffChunkUnlockRead(riff, SND_SCRIPT_CHUNK_NAMES);
        // Every zero-separated piece, empty pieces included.
        const u32 count = (u32)code->m_names.size() - 1;
        // Empty pieces count so that the numbering matches the file. "a", 0, "b", 0 gives starts
        // 0, 2 and 4, the last being an empty name at the added terminator.
        u32 start = 0;
        for (u32 i = 0; i < count; ++i) {
            if (code->m_names[i] == 0) {
                code->m_starts.push_back(start);
                start = i + 1;
            }
        }
        code->m_starts.push_back(start);
    }
    if (const void* program = RiffChunkLockRead(riff, SND_SCRIPT_CHUNK_PROGRAM, &bytes)) {
        code->m_program.assign(static_cast<const u8*>(program), static_cast<const u8*>(program) + bytes);
        RiffChunkUnlockRead(riff, SND_SCRIPT_CHUNK_PROGRAM);
    }
    // A program that runs off its end meets this instruction and stops in the ordinary way.
    code->m_program.push_back(SND_OP_END);
    return HandleCreateAs<HSndScriptCode>(code, "HSndScriptCode", CODE_KEY);
}

// The position must point to three floats, which are copied.
HSndScriptContext SndScriptCreateContext(HSndScriptCode codeHandle, const f32* position, f32 range, u32 flags) {
    CScriptCode* code = HandleLookupAs<CScriptCode>(codeHandle, CODE_KEY);
    ASSERTMSG(code, "code");
    CScriptContext* c = new CScriptContext;
    // Pairs with the DecRef in the context's destructor, so the code outlives its own handle while
    // a context uses it.
    code->IncRef();
    c->m_code = code;
    c->m_initialFlags = (flags & INITIAL_FLAGS_KEPT) | 1;
    c->m_params.flags = c->m_initialFlags;
    for (int i = 0; i < 3; ++i)
        c->m_params.position[i] = position[i];
    c->m_params.range = range;
    return HandleCreateAs<HSndScriptContext>(c, "HSndScriptContext", CONTEXT_KEY);
}

u32 SndScriptRun(HSndScriptContext handle) {
    CScriptContext* c = Resolve(handle);
    // A finished child is replaced by the last one, and i stays put so that the moved one is
    // tested too: with A ended, [A, B, C] becomes [C, B] and C is next. The order of children is
    // therefore not kept.
    for (size_t i = 0; i < c->m_children.size();) {
        if (SndIsPlaying(c->m_children[i])) {
            ++i;
            continue;
        }
        HandleClose(c->m_children[i]);
        c->m_children[i] = c->m_children.back();
        c->m_children.pop_back();
    }
    if (c->m_music && !SndMusicIsPlaying(c->m_music))
        c->CloseMusic();
    return CRun(c).Execute();
}

// Reading clears the request, so each one is reported once; the index stays readable.
bool SndScriptTakeEnvironmentRequest(HSndScriptContext handle) {
    CScriptContext* c = Resolve(handle);
    bool asked = c->m_envRequest;
    c->m_envRequest = false;
    return asked;
}

i32 SndScriptEnvironment(HSndScriptContext handle) {
    return Resolve(handle)->m_envIndex;
}

// The context survives, but later runs execute nothing and return 0 until SndScriptReset. The fade
// applies to the child sounds only; the music is simply closed.
void SndScriptStop(HSndScriptContext handle, u32 fadeMs) {
    CScriptContext* c = Resolve(handle);
    for (HSound child : c->m_children) {
        SndStop(child, fadeMs);
        HandleClose(child);
    }
    c->m_children.clear();
    c->CloseMusic();
    c->m_pc = STOPPED;
}

// Starts the script over from its first instruction. The script's own values and a pending
// environment request survive.
void SndScriptReset(HSndScriptContext handle) {
    CScriptContext* c = Resolve(handle);
    c->CloseChildren();
    c->CloseMusic();
    c->m_pc = 0;
    c->m_depth = 0;
    memset(c->m_stack, 0, sizeof(c->m_stack));
    memset(c->m_vars, 0, sizeof(c->m_vars));
}

// Kept for sounds still to be played and passed to those playing now; the music is not moved.
void SndScriptSetPosition(HSndScriptContext handle, const f32* position) {
    CScriptContext* c = Resolve(handle);
    for (int i = 0; i < 3; ++i)
        c->m_params.position[i] = position[i];
    for (HSound child : c->m_children)
        SndSetPosition(child, position);
}

// Reaches only what the context holds at this moment; the volume is not stored for later plays.
void SndScriptSetVolume(HSndScriptContext handle, f32 volume) {
    CScriptContext* c = Resolve(handle);
    for (HSound child : c->m_children)
        SndSetVolume(child, volume);
    if (c->m_music)
        SndMusicSetVolume(c->m_music, volume);
}

// The first nonzero level in list order, neither the loudest nor a sum; music does not count.
f32 SndScriptLevel(HSndScriptContext handle) {
    for (HSound child : Resolve(handle)->m_children)
        if (f32 level = SndGetLevel(child))
            return level;
    return 0.0f;
}

// Lets the program hand a number to the script, which reads it with SND_OP_GET_OWN_VALUE.
void SndScriptSetValue(HSndScriptContext handle, u32 key, i32 value) {
    Resolve(handle)->SetOwnValue(key, value);
}
