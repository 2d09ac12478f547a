// The script's life and schedule: building it, beginning and ending it, playing tracks into the
// camera channels and the pending actions, the actions themselves, repeats and sounds.
#include "Kx/Cinematic/CineScript.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Cinematic/CineInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

using namespace CinematicClient;

constexpr u32 SPEAKER_TEXT = 754;  // a character's line: its name and the line
constexpr u32 SPEECH_MS = 10000;   // a speaker's line and the held line stay this long
constexpr u32 SOUND_STOP_FADE_MS = 500;
constexpr u32 SOUND_TYPE_RESTORE_MS = 250;
constexpr u32 SOUND_CATEGORIES = 4;
// Maps the category argument of kind 13 to a sound type. Category 2 reaches type 3, and type 2 is
// reached by no category.
constexpr u32 SOUND_CATEGORY_TYPES[SOUND_CATEGORIES] = {0, 1, 3, 4};
constexpr u32 FADE_BLACK = 0xFF000000;
constexpr u32 FADE_MODE_PLAIN = 7;

// The colour presets of the fades and the tint: R, G, B, A, texture operation.
struct Preset {
    u8 r, g, b, a, mode;
};
// Indexed by the script's preset argument in kinds 12 and 86, so the order of the rows is part of
// the format.
constexpr Preset PRESETS[] = {
    {0, 0, 0, 255, 7},       {0, 24, 3, 140, 7},      {0, 0, 0, 85, 7},    {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},       {255, 85, 0, 20, 4},     {240, 0, 80, 90, 4}, {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

// The kinds a repeat runs again, besides the repeat itself.
constexpr u8 REPEATABLE[] = {1, 10, 11, 12, 34, 40, 41, 50, 51, 54, 55, 56, 57, 58, 76, 89};

// Message words are integers, so a float travels as its bit pattern, not as a rounded number; the
// receiver has to reinterpret it.
uintptr_t W(f32 f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

// A single line shared by all scripts, since the sound system's callback receives no script
// pointer. Kind 41 fills it and the destructor empties it.
std::u16string& HeldLineStore() {
    static std::u16string s_line;
    return s_line;
}

void CineHeldLineCallback(u32) {
    const std::u16string& line = HeldLineStore();
    if (!line.empty())
        FrameBroadcastWords(UI_MSG_CINEMATIC_SUBTITLE, {(uintptr_t)line.c_str(), SPEECH_MS});
}

}  // namespace

bool RepeatRuns(u32 kind) {
    return kind == 90 ||
           std::find(std::begin(REPEATABLE), std::end(REPEATABLE), kind) != std::end(REPEATABLE);
}

// A failed parse is logged but not fatal: the tracks are built from the statements that were read,
// and the script can still be played.
CCineScript::CCineScript(u32 size, const u8* data) {
    if (!Parse(size, data))
        LogMsg(2, "Invalid cinematic script received");
    BuildTracks();
    // Paired with the unregistering in the destructor; the callback uses only the static line, not
    // this object.
    SndRegisterKeyProc(CineHeldLineCallback, CINE_HELD_LINE_KEY, 0);
    SndSetValue(CINE_SOUND_VALUE_KEY, 1);
}

// Undoes what the script left behind in other systems: attached and playing sounds, the sound key
// and value, the characters' cinematic state, the held line, the screen effect and the sound
// types' scales.
CCineScript::~CCineScript() {
    for (u32 agent : m_soundAgents) {
        if (Procs().avDetachSound)
            Procs().avDetachSound(agent);
    }
    for (const void* sound : m_sounds) {
        // PlaySound keeps every handle it obtained in m_sounds, and this is where each is faded
        // out and closed.
        SndStop((HSound)sound, SOUND_STOP_FADE_MS);
        HandleClose(sound);
    }
    SndSetValue(CINE_SOUND_VALUE_KEY, 0);
    SndUnregisterKeyProc(CINE_HELD_LINE_KEY);
    // Every character the script named leaves its cinematic state, whatever its token's number.
    for (const auto& [token, character] : m_characters) {
        // Agent looks the character up again, so one whose view is no longer valid is skipped. The
        // values 1 and 0 correspond to a kind 37 statement with 100 percent and a last argument of
        // 0.
        if (const u32 agent = Agent(token); agent && Procs().avCineSetValue)
            Procs().avCineSetValue(agent, 1, 0);
    }
    HeldLineStore().clear();
    PostProcEffectFadeOut(0);
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type)
        SndFadeType(type, 1, SOUND_TYPE_RESTORE_MS);
}

const std::u16string& CCineScript::HeldLine() {
    return HeldLineStore();
}

void CCineScript::Begin() {
    m_flags |= CINE_FLAG_BEGUN;
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type) {
        // The volumes are saved here for End to write back, so Begin has to run before it.
        m_savedVolumes[type] = SndGetTypeVolume(type);
        SndFadeType(type, 1, 0);
    }
    TakeGameCamera();
}

void CCineScript::End() {
    // Only a kind 13 statement sets this flag. Without it the script has not faded any type by
    // statement, and the volumes are left alone.
    if (!(m_flags & CINE_FLAG_SOUND_TYPES))
        return;
    for (u32 type = 0; type < CINE_SOUND_TYPES; ++type) {
        SndSetTypeVolume(type, m_savedVolumes[type]);
        SndFadeType(type, 1, 0);
    }
}

// Drops all keyframes and pending actions, so none of them will run later and HasPending turns
// false at once, then puts the camera values back to the base ones.
void CCineScript::SkipToEnd() {
    m_flags |= CINE_FLAG_END;
    for (Channel* c : {&m_angleChannel, &m_fovChannel, &m_lookAtChannel}) {
        c->events.clear();
        // current promises that events has a front element, so it must be cleared together with
        // the queue; Advance reads the front whenever it is set.
        c->current = false;
    }
    m_pending.clear();
    m_angle = m_baseAngle;
    m_fov = m_baseFov;
    memcpy(m_lookAt, m_baseLookAt, sizeof(m_lookAt));
}

void CCineScript::DefineCharacterToken(u32 token, u32 agent, const char16_t* name) {
    // The server's characters stop at the limit of pending actions: a script names a few.
    if (m_definedTokens >= PendingLimit()) {
        // The flag is shared with the limits on keyframes and actions, so a script logs only the
        // first of them it hits.
        if (!m_loggedLimit)
            LogMsg(2, "Cinematic script: more than %u characters; the rest dropped", PendingLimit());
        m_loggedLimit = true;
        return;
    }
    // Names share the buffer with the script's own texts. An offset is kept because appending may
    // move the buffer and leave a pointer dangling.
    const u32 offset = (u32)m_strings.size();
    m_strings += name ? name : u"";
    m_strings.push_back(0);
    m_characters[token] = {agent, offset};
    ++m_definedTokens;
}

// Resolves the token anew on each use, since an agent can become invalid while the script runs.
// Returns 0 for an unknown token, an undefined agent, or when no validation procedure is
// installed, and callers then skip the agent.
u32 CCineScript::Agent(u32 token) const {
    auto it = m_characters.find(token);
    if (it == m_characters.end() || !it->second.agent)
        return 0;
    const u32 agent = it->second.agent;
    return Procs().avValidate && Procs().avValidate(agent) ? agent : 0;
}

const char16_t* CCineScript::Text(u32 offset) const {
    if (offset >= m_strings.size())
        return u"";
    const char16_t* start = m_strings.c_str() + offset;
    // The length passed on includes the terminator, which Parse and DefineCharacterToken both
    // store after every text.
    return TextAcceptServerCoded(start, (u32)std::char_traits<char16_t>::length(start) + 1);
}

// The speaker's name and a line, as the overlay shows a character's speech. A token no
// character was defined for, or a text offset past the script's strings, has no coded text: the
// encoder's segments must be coded strings, so such a part reads as text id 0.
const char16_t* CCineScript::SpeakerLine(u32 token, u32 textOffset) const {
    // Each part is copied into its own string, so the name does not depend on what the second Text
    // call returns.
    const auto coded = [](const char16_t* t) { return std::u16string(*t ? t : TextEncodeId(0)); };
    auto it = m_characters.find(token);
    const std::u16string name = coded(it == m_characters.end() ? u"" : Text(it->second.nameOffset));
    const std::u16string text = coded(Text(textOffset));
    return TextEncode(SPEAKER_TEXT, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1, text.c_str(),
                      0);
}

// ---- Tracks and the schedule ----

namespace {

// Translates the mode byte of an angle keyframe. Zero means no interpolation; bits 1 and 2 choose
// the yaw direction, bits 3 and 4 the easing. For example 0x0A has turn 2 and ease 8, giving
// INTERPOLATE, YAW_DOWN and EASE_IN, or 0x23. With both bits of a pair set, the result is YAW_UP
// or EASE_OUT.
u32 AngleFlags(u32 f) {
    if (!f)
        return 0;
    u32 flags = CINE_EVENT_INTERPOLATE;
    const u32 turn = f & 6, ease = f & 0x18;
    flags |= turn == 2 ? CINE_EVENT_YAW_DOWN : turn ? CINE_EVENT_YAW_UP : 0;
    flags |= ease == 8 ? CINE_EVENT_EASE_IN : ease ? CINE_EVENT_EASE_OUT : 0;
    return flags;
}

// The same scheme without a turn: 8 gives ease 1 and so INTERPOLATE with EASE_IN (0x21), while 16
// and 24 give EASE_OUT (0x28). Any other nonzero value with those two bits clear interpolates
// without easing.
u32 ChannelFlags(u32 h) {
    if (!h)
        return 0;
    const u32 ease = (h >> 3) & 3;
    return CINE_EVENT_INTERPOLATE | (ease == 1 ? CINE_EVENT_EASE_IN : ease ? CINE_EVENT_EASE_OUT : 0);
}

}  // namespace

void CCineScript::Push(Channel* channel, const Event& e) {
    std::deque<Event>& events = channel->events;
    // At the limit the new keyframe is the one dropped; those already queued stay.
    if (events.size() >= PendingLimit()) {
        if (!m_loggedLimit)
            LogMsg(2, "Cinematic script: more than %u keyframes of a channel; the rest dropped",
                   PendingLimit());
        m_loggedLimit = true;
        return;
    }
    // Time-ordered after every keyframe due no later, never before the current one.
    auto from = events.begin() + (channel->current ? 1 : 0);
    auto at = from;
    // Behind a current keyframe, queued times 1 and 2 and a new time 1 end up as 1, new 1, 2, so
    // equal times keep the order in which they were pushed.
    while (at != events.end() && at->time <= e.time)
        ++at;
    events.insert(at, e);
}

// Returns false with nothing scheduled once the limit is reached. It does not log, so that is left
// to the caller.
bool CCineScript::InsertAction(f32 time, const Action& action) {
    if (m_pending.size() >= PendingLimit())
        return false;
    m_pending.emplace(time, action);  // after the actions of the same time
    return true;
}

// Schedules a track relative to the script's present time: camera statements go to their channel's
// queue, everything else to m_pending. Nothing is executed here; Advance does that when the time
// comes.
void CCineScript::PlayTrack(u32 track) {
    if (track >= m_tracks.size()) {
        LogMsg(2, "Cinematic script: track %u of %u, ignored", track, (u32)m_tracks.size());
        return;
    }
    // Track 1 starts the clock at 0, and must do so before the times below are computed from
    // m_time. It also starts the camera from the base values and marks it as taken over.
    if (track == 1) {
        m_time = 0;
        TakeGameCamera();
        m_angle = m_baseAngle;
        m_fov = m_baseFov;
        memcpy(m_lookAt, m_baseLookAt, sizeof(m_lookAt));
        m_flags |= CINE_FLAG_CAMERA;
    }
    // Every track but 0 first gives each channel a keyframe with the camera's present values at
    // the present time and no flags, placed ahead of the track's later keyframes. Track 0 adds
    // only its own statements.
    if (track != 0) {
        Event angle{m_time, 23, 0, {}, m_angle.extra, {}};
        memcpy(&angle.v[0], &m_angle.distance, 4);
        memcpy(&angle.v[1], &m_angle.yaw, 4);
        memcpy(&angle.v[2], &m_angle.pitch, 4);
        Push(&m_angleChannel, angle);
        Event fov{m_time, 25, 0, {}, 0, {}};
        memcpy(&fov.v[0], &m_fov, 4);
        Push(&m_fovChannel, fov);
        // This keyframe carries coordinates and no token, so it is marked as resolved from the
        // start.
        Event lookAt{m_time, 30, CINE_EVENT_RESOLVED, {}, 0, {m_lookAt[0], m_lookAt[1], m_lookAt[2]}};
        Push(&m_lookAtChannel, lookAt);
    }
    const Track t = m_tracks[track];
    for (u32 i = t.first; i < t.first + t.count; ++i) {
        const ParsedStatement& s = m_events[i];
        // With the script at 12.5 seconds, a statement with offset 1.5 falls due at 14.
        const f32 time = m_time + s.time;
        // Only three slots are copied. The fourth is used by the angle kinds alone, which carry it
        // in extra. The point starts as the present look-at point.
        Event e{time, s.kind, 0, {s.p[0], s.p[1], s.p[2]}, 0, {m_lookAt[0], m_lookAt[1], m_lookAt[2]}};
        switch (s.kind) {
            case 23:
            case 24:
                e.flags = AngleFlags(s.p[3]);
                e.extra = s.p[3];
                Push(&m_angleChannel, e);
                break;
            case 25:
            case 26:
                e.flags = ChannelFlags(s.p[1]);
                Push(&m_fovChannel, e);
                break;
            case 29:
            case 30:
            case 31:
            case 32:
            case 33:
                // Kind 33 has only a token and no mode argument, so its flags are fixed instead of
                // derived from slot 1.
                e.flags = s.kind == 33 ? CINE_EVENT_FOLLOW | CINE_EVENT_RERESOLVE
                                       : ChannelFlags(s.p[1]) | (s.kind == 29 ? CINE_EVENT_RERESOLVE : 0);
                Push(&m_lookAtChannel, e);
                break;
            default:
                if (!InsertAction(time, {s.kind, s.group, {s.p[0], s.p[1], s.p[2]}}) && !m_loggedLimit) {
                    LogMsg(2, "Cinematic script: more than %u actions pending; the rest dropped",
                           PendingLimit());
                    m_loggedLimit = true;
                }
                break;
        }
    }
    // Set only after the whole track is pushed. While a channel has no current keyframe, Push may
    // sort a new one to the very front; from here on the front one is protected.
    for (Channel* c : {&m_angleChannel, &m_fovChannel, &m_lookAtChannel})
        c->current = !c->events.empty();
}

// Moves the clock, then steps the camera channels that are due, then runs the actions that are due
// in time order.
void CCineScript::Advance(f32 seconds) {
    m_time += seconds;
    if (m_angleChannel.current && m_angleChannel.events.front().time <= m_time)
        StepAngle();
    if (m_fovChannel.current && m_fovChannel.events.front().time <= m_time)
        StepFov();
    if (m_lookAtChannel.current && m_lookAtChannel.events.front().time <= m_time)
        StepLookAt();
    // The front is looked up afresh each round because an action may schedule others. A repeat
    // whose new actions are already due gets them run within the same call.
    while (!m_pending.empty() && m_pending.begin()->first <= m_time) {
        const f32 time = m_pending.begin()->first;
        const Action action = m_pending.begin()->second;
        // Removed before it runs, so that the action itself does not count towards the pending
        // limit checked by RepeatGroup.
        m_pending.erase(m_pending.begin());
        // The due time is passed on, not m_time, so repeats do not drift: one due at 10.0 but run
        // at 10.02 still schedules from 10.0.
        ExecuteAction(time, action);
    }
}

void CCineScript::RepeatGroup(f32 time, u32 group, u32 count) {
    // Two repeats in a group double at each round, so that counts of 255 ask for 2^255 actions:
    // the rounds of a script schedule at most the limit of pending actions in all, and at most
    // that many stand pending. The round that would pass either is dropped whole, and the
    // script repeats nothing more.
    if (m_repeatsStopped)
        return;
    // The mask keeps the index inside the 256 group lists.
    const std::vector<u32>& round = m_repeated[group & 0xFF];
    const u32 limit = PendingLimit();
    // Checked for the whole round before anything is inserted, so the insertions below cannot fail
    // halfway through.
    if (m_repeatedActions + round.size() > limit || m_pending.size() + round.size() > limit) {
        LogMsg(2, "Cinematic script: a repeat of group %u past %u repeated or pending actions; repeats stop",
               group, limit);
        m_repeatsStopped = true;
        return;
    }
    m_repeatedActions += (u32)round.size();
    // The offsets are those from the start of the track. With an action at 1 and the repeat at 4,
    // a track played at 0 repeats at 4, runs the action again at 5 and repeats again at 8.
    for (u32 i : round) {
        const ParsedStatement& s = m_events[i];
        // The repeat goes back in with the count that remains, not the parsed one. A count of 3
        // schedules rounds carrying 2, 1 and 0, and the last does nothing, so the group runs three
        // more times.
        if (s.kind == 90)
            InsertAction(time + s.time, {90, s.group, {count, 0, 0}});
        else
            InsertAction(time + s.time, {s.kind, s.group, {s.p[0], s.p[1], s.p[2]}});
    }
}

// ---- Actions ----

void CCineScript::PlaySound(u32 flags, u32 sound, u32 volume, const u32* character, const u32* position) {
    // Sound id 0 stands for no sound and is skipped silently.
    if (!sound)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(sound, path);
    flags |= SND_FLAG_IMPORTANT;
    // Stays unset until a position is found; placed guards its use.
    f32 at[3];
    bool placed = false;
    if (character) {
        // Kind 15 passes 1 and kind 19 passes 4, so of the two character sounds only kind 19 gets
        // this bit.
        if (!(flags & 3))
            flags |= 0x10000;
        if (const u32 agent = Agent(*character); agent && Procs().avGetPosition) {
            Procs().avGetPosition(at, agent);
            placed = true;
        }
    } else if (position) {
        placed = PositionToken(*position, at);
    }
    // When the character is not valid or the position token is unknown, the sound still plays,
    // only without a place in the world.
    const HSound h = placed ? SndPlay3d(path, flags, at, 0.0f) : SndPlay(path, flags);
    if (!h)
        return;
    // Volume is a percentage; 100 and above leave the sound at the volume it started with.
    if (volume < 100)
        SndSetVolume(h, (f32)volume / 100.0f);
    m_sounds.push_back(h);
    // Only kind 19 passes both a character and flag 4. The agent is recorded so that the
    // destructor can detach the sound.
    if (character && (flags & 4)) {
        if (const u32 agent = Agent(*character); agent && Procs().avAttachSound) {
            Procs().avAttachSound(agent, h);
            m_soundAgents.push_back(agent);
        }
    }
}

// Runs one action. The meaning of a, b and c follows the kind's descriptor, with times mostly in
// milliseconds and amounts in percent converted here. Text pointers in the messages refer to local
// strings and last only for the broadcast, so a receiver that keeps the text must copy it.
void CCineScript::ExecuteAction(f32 time, const Action& action) {
    const CinematicCliProcs& procs = Procs();
    const u32 a = action.p[0], b = action.p[1], c = action.p[2];
    switch (action.kind) {
        case 10:
            FrameBroadcastWords(UI_MSG_CINEMATIC_FADE_IN, {W((f32)a / 1000.0f)});
            break;
        case 11:
            FrameBroadcastWords(UI_MSG_CINEMATIC_FADE_OUT, {W((f32)a * 0.001f), FADE_BLACK, FADE_MODE_PLAIN});
            break;
        case 12:
            // A preset number past the table falls back to plain black instead of dropping the
            // fade.
            if (b < std::size(PRESETS)) {
                const Preset& p = PRESETS[b];
                // Packs alpha, red, green and blue from the top byte down: preset 3, {40, 140,
                // 255, 35}, becomes 0x23288CFF.
                const u32 argb = (u32)p.a << 24 | (u32)p.r << 16 | (u32)p.g << 8 | p.b;
                FrameBroadcastWords(UI_MSG_CINEMATIC_FADE_OUT, {W((f32)a * 0.001f), argb, p.mode});
            } else {
                FrameBroadcastWords(UI_MSG_CINEMATIC_FADE_OUT,
                                    {W((f32)a * 0.001f), FADE_BLACK, FADE_MODE_PLAIN});
            }
            break;
        case 13:
            // The category indexes a table of four, so a larger one is refused before the lookup.
            if (a >= SOUND_CATEGORIES) {
                LogMsg(2, "Cinematic script: sound category %u, ignored", a);
                break;
            }
            SndFadeType(SOUND_CATEGORY_TYPES[a], (f32)(b > 100 ? 100 : b) / 100.0f, c);
            // Tells End that the saved volumes have to be written back.
            m_flags |= CINE_FLAG_SOUND_TYPES;
            break;
        case 14:
            PlaySound(1, a, b, nullptr, nullptr);
            break;
        case 15:
            // Where a character or position token comes first, the sound and its volume move to b
            // and c; the kinds without a token have them in a and b.
            PlaySound(1, b, c, &a, nullptr);
            break;
        case 16:
            PlaySound(3, a, b, nullptr, nullptr);
            break;
        case 17:
            PlaySound(1, b, c, nullptr, &a);
            break;
        case 18:
            PlaySound(4, a, b, nullptr, nullptr);
            break;
        case 19:
            PlaySound(4, b, c, &a, nullptr);
            break;
        case 20:
            if (procs.mapEnvFade)
                procs.mapEnvFade(a, b, (f32)c / 1000.0f);
            break;
        case 21:
            // The amount is scaled as a percentage of 32: 50 becomes 16.
            FrameBroadcastWords(UI_MSG_CAMERA_SHAKE_ALL, {W((f32)a * 0.01f * 32), W((f32)b / 1000.0f)});
            break;
        case 22:
            FrameBroadcastWords(UI_MSG_CAMERA_SHAKE_SMOOTH,
                                {W((f32)a), W((f32)b * 0.01f), W((f32)c / 1000.0f)});
            break;
        case 27:
            // A radius of 100 gives an offset of 20, and a missing radius query gives -80. With an
            // invalid agent the previous offset stays.
            if (const u32 agent = Agent(a))
                m_heightOffset = (procs.avGetRadius ? procs.avGetRadius(agent) : 0) - 80;
            else
                LogMsg(2, "Character token %d invalid agent", (i32)a);
            break;
        case 28:
            m_heightOffset = 0;
            break;
        case 34: {
            const std::u16string text = Text(a);
            // The script gives the duration in whole seconds and the message takes milliseconds: 5
            // becomes 5000.
            FrameBroadcastWords(UI_MSG_CINEMATIC_SUBTITLE, {(uintptr_t)text.c_str(), b * 1000});
            break;
        }
        case 37:
            if (const u32 agent = Agent(a); agent && procs.avCineSetValue)
                procs.avCineSetValue(agent, (f32)b / 100.0f, c);
            break;
        case 40:
        case 41: {
            const std::u16string line = SpeakerLine(a, b);
            FrameBroadcastWords(UI_MSG_CINEMATIC_SUBTITLE, {(uintptr_t)line.c_str(), SPEECH_MS});
            // Kind 41 brings a second text, kept for the sound key's callback to show later. It
            // replaces any line held before, while kind 40 leaves the held line as it is.
            if (action.kind == 41)
                HeldLineStore() = SpeakerLine(a, c);
            break;
        }
        case 44:
            if (const u32 agent = Agent(a); agent && procs.avCineSetHeldItems)
                procs.avCineSetHeldItems(agent, b);
            break;
        case 50:
        case 51:
        case 52:
        case 53:
            // The offset 0 is only reported; the animation is still started.
            if (action.kind >= 52 && !c)
                LogMsg(
                    2,
                    action.kind == 52
                        ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                        : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
            // Kinds 51 and 53 pass true where 50 and 52 pass false. Kinds 50 and 51 have no offset
            // argument, so 0 is passed for them.
            if (const u32 agent = Agent(a); agent && procs.avCineAnimate)
                procs.avCineAnimate(agent, b, action.kind == 51 || action.kind == 53,
                                    action.kind >= 52 ? c : 0);
            break;
        case 54:
            if (const u32 agent = Agent(a); agent && procs.avCineAnimateEnd)
                procs.avCineAnimateEnd(agent);
            break;
        case 55:
        case 58:
            if (const u32 agent = Agent(a); agent && procs.avCineAction)
                procs.avCineAction(agent, b, action.kind == 58);
            break;
        case 56:
            if (const u32 agent = Agent(a); agent && procs.avCineSetState)
                procs.avCineSetState(agent, b);
            break;
        case 57:
            if (const u32 agent = Agent(a); agent && procs.avCineSetMaterialEffect)
                procs.avCineSetMaterialEffect(agent, b, (f32)c / 100.0f);
            break;
        case 76: {
            // Both texts are held in locals, so the two pointers are valid together while the
            // message is sent.
            const std::u16string title = Text(a);
            const std::u16string sub = Text(b);
            FrameBroadcastWords(UI_MSG_CINEMATIC_CAPTION,
                                {(uintptr_t)title.c_str(), (uintptr_t)sub.c_str(), c});
            break;
        }
        case 82:
            PostProcEffectFadeIn((f32)a / 1000.0f);
            break;
        case 83:
            PostProcSetEffectAmount((f32)a / 100.0f);
            break;
        case 84:
            PostProcSetSaturation((f32)a / 100.0f, (f32)b / 100.0f);
            break;
        case 85:
            PostProcEffectFadeOut((f32)a / 1000.0f);
            break;
        case 86: {
            // An unknown preset gives an all-zero one, so the tint colour is black. The preset's
            // alpha and mode are not used here; the strengths come from a and b.
            const Preset p = c < std::size(PRESETS) ? PRESETS[c] : Preset{};
            const u32 rgb = (u32)p.r << 16 | (u32)p.g << 8 | p.b;
            PostProcSetTintColor((f32)a / 100.0f, &rgb, (f32)b / 100.0f);
            break;
        }
        case 89:
            if (procs.mapSetTerrainMode)
                procs.mapSetTerrainMode(a);
            break;
        case 90:
            // A count of 0 ends the chain of repeats and also keeps a - 1 from wrapping around.
            if (a)
                RepeatGroup(time, action.group, a - 1);
            break;
        default:
            break;  // kind 1 keeps the cinematic open until its time
    }
}
