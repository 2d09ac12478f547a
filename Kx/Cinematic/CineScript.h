// A cinematic script: the compact byte program of a cut scene. Its statements stand in
// numbered tracks; playing a track schedules the track's statements from the script's time.
// Camera statements become keyframes of three channels (the angle around the look-at point,
// the field of view, the look-at point), interpolated every frame; the others become timed
// actions: screen fades, subtitles and captions for the overlay, sounds, the characters'
// animations, the map's environment and the screen's post-processing.
//
// Script data (little-endian): a group flag byte, then statements to the end of the data, each
// {u8 kind, u8 group (only with the group flag), u8 track, u32 time offset in ms} and the
// kind's arguments. A truncated statement or a kind without a descriptor ends the parse (logged);
// the statements before it stay.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 CINE_STATEMENTS = 95;
constexpr f32 CINE_DEFAULT_FOV = 1.308997f;  // 75 degrees
// The sound system's key of the held speech line's procedure, and its value that tells the
// sound scripts a cinematic runs.
constexpr u32 CINE_HELD_LINE_KEY = 0x9F04894D;
constexpr u32 CINE_SOUND_VALUE_KEY = 0x302FD00D;
constexpr u32 CINE_SOUND_TYPES = 5;

// Script flags.
constexpr u32 CINE_FLAG_CAMERA = 0x1;       // the camera is taken over (track 1 played)
constexpr u32 CINE_FLAG_MOVING = 0x2;       // the look-at point moves towards its next keyframe
constexpr u32 CINE_FLAG_SOUND_TYPES = 0x4;  // a statement changed the sound types' scales
constexpr u32 CINE_FLAG_BEGUN = 0x8;
constexpr u32 CINE_FLAG_END = 0x10;  // end requested: ends once no action is pending

// Keyframe flags.
constexpr u32 CINE_EVENT_EASE_IN = 0x1;
constexpr u32 CINE_EVENT_YAW_DOWN = 0x2;
constexpr u32 CINE_EVENT_YAW_UP = 0x4;
constexpr u32 CINE_EVENT_EASE_OUT = 0x8;
constexpr u32 CINE_EVENT_FOLLOW = 0x10;  // re-resolve the current point every frame
constexpr u32 CINE_EVENT_INTERPOLATE = 0x20;
constexpr u32 CINE_EVENT_RERESOLVE = 0x40;  // re-resolve the point while moving towards it
constexpr u32 CINE_EVENT_RESOLVED = 0x80;

// A parsed statement: four parameter slots, each a u32 or a float as the descriptor stores it.
struct ParsedStatement {
    u32 kind = 0;
    u32 group = 0;
    u32 track = 0;
    f32 time = 0;  // seconds
    u32 p[4] = {};
    f32 F(u32 i) const;
};

// The camera's angle around its look-at point.
struct CineAngle {
    f32 distance = 0;
    f32 yaw = 0;
    f32 pitch = 0;
    u32 extra = 0;
};

struct CineCamera {
    f32 eye[3];
    f32 target[3];
    f32 fov;
};

class CCineScript {
public:
    CCineScript(u32 size, const u8* data);
    ~CCineScript();
    CCineScript(const CCineScript&) = delete;
    CCineScript& operator=(const CCineScript&) = delete;

    void Begin();
    void PlayTrack(u32 track);
    void Advance(f32 seconds);
    // The camera for this frame; CINE_FLAG_MOVING adds 2 to *flags.
    void GetCamera(f32 eye[3], f32 target[3], f32* fov, u32* flags);
    void SkipToEnd();
    void End();
    void DefineCharacterToken(u32 token, u32 agent, const char16_t* name);
    void RequestEnd() { m_flags |= CINE_FLAG_END; }

    u32 Flags() const { return m_flags; }
    bool HasPending() const { return !m_pending.empty(); }
    u32 PendingCount() const { return (u32)m_pending.size(); }
    f32 Time() const { return m_time; }
    u32 TrackCount() const { return (u32)m_tracks.size(); }
    const std::vector<ParsedStatement>& Statements() const { return m_events; }
    // The first statement and count of a track (count 0 for a track without statements).
    void TrackRange(u32 track, u32* first, u32* count) const;
    // A position token's point; false when the script defines none.
    bool PositionToken(u32 token, f32 out[3]) const;
    // The held speech line that the sound system's key procedure shows (empty: none).
    static const std::u16string& HeldLine();

    // A keyframe of one of the three channels.
    struct Event {
        f32 time = 0;
        u32 kind = 0;
        u32 flags = 0;
        u32 v[3] = {};  // angle: distance, yaw, pitch (floats); fov: fov, u32; look-at: token, B, C
        u32 extra = 0;
        f32 point[3] = {};  // the look-at point once resolved
    };
    struct Action {
        u32 kind;
        u32 group;
        u32 p[3];
    };

private:
    struct CharacterToken {
        u32 agent;
        u32 nameOffset;
    };
    struct Channel {
        std::deque<Event> events;
        bool current = false;  // events.front() is the channel's current event
    };

    bool Parse(u32 size, const u8* data);
    void BuildTracks();
    void TakeGameCamera();
    void Push(Channel* channel, const Event& e);
    bool InsertAction(f32 time, const Action& action);
    void ExecuteAction(f32 time, const Action& action);
    void RepeatGroup(f32 time, u32 group, u32 count);
    void PlaySound(u32 flags, u32 sound, u32 volume, const u32* character, const u32* position);
    void StepAngle();
    void StepFov();
    void StepLookAt();
    void ResolveLookAt(Event* e);
    void ToBaseAngle(Event* e) const;
    // The agent of a character token (0 when none or its view is not valid).
    u32 Agent(u32 token) const;
    const char16_t* Text(u32 offset) const;
    const char16_t* SpeakerLine(u32 token, u32 textOffset) const;

    f32 m_heightOffset = 0;
    CineAngle m_angle, m_baseAngle;
    f32 m_fov = CINE_DEFAULT_FOV, m_baseFov = CINE_DEFAULT_FOV;
    f32 m_lookAt[3] = {}, m_baseLookAt[3] = {};
    struct Track {
        u32 first = 0;
        u32 count = 0;
    };
    std::vector<Track> m_tracks;
    u32 m_definedTokens = 0;
    std::map<u32, CharacterToken> m_characters;  // by token: the characters restored in order
    std::vector<ParsedStatement> m_events;
    // Per group, the events a repeat of the group schedules again, in script order.
    std::vector<u32> m_repeated[256];
    Channel m_angleChannel, m_fovChannel, m_lookAtChannel;
    std::multimap<f32, Action> m_pending;  // by time; a new action goes after those due no later
    u32 m_flags = 0;
    f32 m_savedVolumes[CINE_SOUND_TYPES] = {};
    std::vector<u32> m_soundAgents;
    std::vector<const void*> m_sounds;
    std::u16string m_strings;
    f32 m_time = 0;
    struct Point {
        f32 xyz[3];
    };
    std::unordered_map<u32, Point> m_positions;
    bool m_loggedLimit = false;
    bool m_repeatsStopped = false;
    u32 m_repeatedActions = 0;  // the actions repeats scheduled so far
    bool m_loggedCamera = false;
    bool m_loggedDistance = false;
};

// Whether a repeat of its group schedules a statement of the kind again (the repeat itself
// among them).
bool RepeatRuns(u32 kind);

// The game camera, asked of the game view (UI_MSG_CINEMATIC_CAMERA_QUERY): its angle around its
// look-at point, its field of view and the point. False, with nothing written, when no view
// answered or its eye stands straight above or below the point.
bool CinematicCliGetGameCamera(CineAngle* angle, f32* fov, f32 lookAt[3]);

// Degrees to radians, wrapped into [-pi, pi].
f32 CineDegreesToRadians(i32 degrees);
