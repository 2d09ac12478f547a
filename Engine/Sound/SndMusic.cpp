// Music: the pieces, their states and the generated-music request.
#include "Engine/Sound/SndMusic.h"

#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndScript.h"
#include "Engine/Sound/SndThread.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// Keeps music pieces in one list whose head is the current piece; SndMusicUpdate steps only that
// head, through opening, decoding, playing, stopping and done. Opening chooses between a generated
// piece and the named file, and both lead to a decode task that delivers a device buffer. Stopping
// releases the buffer at once, but a piece with a task stays at the head until TaskEnded reports
// back. A piece and its handle object point at each other, and whichever goes first clears the
// other's pointer.
constexpr u32 MUSIC_FLAGS = SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
constexpr u32 TYPE_MUSIC = 3;

class CMusicHandle;

// Owns its file, locked content, decode task and buffer, which Destroy gives back. Each is null
// until its step is reached, and a generated piece never has a file or content.
struct CMusic {
    TLink m_link;
    CMusicHandle* m_handle = nullptr;
    HDecodeTask m_task = nullptr;
    SndPlayInfo m_info;
    SndDevSound* m_buffer = nullptr;
    u32 m_state = SND_MUSIC_OPENING;
    HFile m_file = nullptr;
    WAVEFORMATEX m_format{};
    const void* m_content = nullptr;
    u32 m_lastEnvStep = 0;
    u32 m_fadeOut = SND_MUSIC_FADE_MS;
    u32 m_serial = 0;  // names the piece to its decode task's stop procedure
    std::u16string m_name;
};

class CMusicHandle : public CHandleObject {
public:
    ~CMusicHandle() override;
    CMusic* m_music = nullptr;
};

struct MusicState {
    TList<CMusic> list{LINK_OFFSET(CMusic, m_link)};
    SndMusicRequest request{{1, 0, 0, 0, 0, 0}};
    u32 serial = 0;
};

MusicState& M() {
    static MusicState state;
    return state;
}

ISndDevice* Device() {
    return SndGetDevice();
}

CMusic* Current() {
    return M().list.Head();
}

// Worked out from the piece's own info and the music category, so it has to be redone whenever one
// of them changes.
i32 Attenuation(const CMusic* m) {
    return SndSoundAttenuation(m->m_info, SndCategoryFind(SND_CATEGORY_MUSIC));
}

// Before a buffer exists only the stored value changes; StepDecoding works it out again when
// playback starts.
void ApplyVolume(CMusic* m) {
    m->m_info.attenuation = Attenuation(m);
    if (m->m_buffer)
        Device()->SetSoundVolume(m->m_buffer, m->m_info.attenuation);
}

// The lock is given back while the file handle is still open. For a generated piece both pointers
// are null here.
void CloseContent(CMusic* m) {
    if (m->m_content) {
        FileUnlock(m->m_file, m->m_content);
        m->m_content = nullptr;
    }
    HandleCloseSafe(m->m_file);
    m->m_file = nullptr;
}

// The decode task of a stopping piece has ended: the current piece is done.
void TaskEnded(uintptr_t serial) {
    // The serial guards against a late call: if piece 7 is gone and piece 8 is current, a call
    // with 7 changes nothing.
    CMusic* m = Current();
    if (m && m->m_serial == serial && m->m_state == SND_MUSIC_STOPPING)
        m->m_state = SND_MUSIC_DONE;
}

// Calling this again on a stopping or finished piece does nothing, so a fade already begun is not
// restarted. A piece with neither buffer nor task, such as one still queued, is done at once. The
// piece stays in the list either way.
void StopPiece(CMusic* m) {
    if (m->m_state == SND_MUSIC_STOPPING || m->m_state == SND_MUSIC_DONE)
        return;
    if (m->m_buffer) {
        // The fade needs the buffer pointer, so it is requested before the release.
        if (Device()->IsPlaying(m->m_buffer))
            SndDecodeFade(m->m_buffer, m->m_fadeOut, m->m_info.attenuation);
        Device()->ReleaseSound(m->m_buffer);
        m->m_buffer = nullptr;
    }
    if (m->m_task) {
        // Stopping first: a task that has ended already calls the procedure at once.
        m->m_state = SND_MUSIC_STOPPING;
        SndDecodeStopTask(m->m_task, TaskEnded, m->m_serial);
    } else {
        m->m_state = SND_MUSIC_DONE;
    }
}

void Destroy(CMusic* m) {
    // Clearing the back pointer lets the handle outlive the piece; it then resolves to no piece.
    if (m->m_handle) {
        m->m_handle->m_music = nullptr;
        m->m_handle = nullptr;
    }
    CloseContent(m);
    if (m->m_task) {
        // No procedure is passed, because the piece is deleted a few lines below.
        SndDecodeStopTask(m->m_task, nullptr, 0);
        HandleClose(m->m_task);
    }
    if (m->m_buffer)
        Device()->ReleaseSound(m->m_buffer);
    delete m;  // leaves the list
}

void LogOpenFailure(const CMusic* m, u32 error) {
    LogMsgW(2, u"Music '%s' failed to open (%d)", FilePrintName(m->m_name.c_str()).Text(), (int)error);
}

// One step of the current piece; true when it has finished.
bool StepOpening(CMusic* m) {
    u32 piece = 0;
    // With SND_FLAG_AS_MUSIC the library is skipped. Otherwise the request is offered to it first,
    // and a zero result falls back to the named file. The request is read now, not when the piece
    // was queued, so later key changes still count.
    if (!(m->m_info.flags & SND_FLAG_AS_MUSIC))
        piece = SndGenMusicStart(M().request.values);
    if (!piece) {
        u32 error = 0;
        m->m_file = FileOpen(m->m_name.c_str(), FILE_OPEN_READ, &error);
        if (!m->m_file) {
            LogOpenFailure(m, error);
            return true;
        }
    } else {
        // The task exists already, so StepDecoding goes straight to polling and never touches the
        // file.
        m->m_task = SndDecodeCreateGenerated(piece);
        m->m_info.volumeOffset = SndGenMusicGetVolume(piece);
    }
    m->m_state = SND_MUSIC_DECODING;
    return false;
}

// A file piece passes through here in two stages: it waits for the file and creates the task, then
// polls that task on later frames. Returning true ends the piece.
bool StepDecoding(CMusic* m) {
    if (m->m_task) {
        SndDevSound* sound = nullptr;
        u32 bytes = 0;
        if (!SndDecodePoll(&m->m_task, &sound, &bytes, &m->m_format))
            return false;
        // The task finished without producing a sound, so the piece is dropped.
        if (!sound)
            return true;
        m->m_buffer = sound;
        // Computed only now, so volume changes made while the piece was queued or decoding are
        // included.
        m->m_info.attenuation = Attenuation(m);
        Device()->PlaySound(&m->m_info, &m->m_format, sound);
        m->m_lastEnvStep = SndGetTime();
        m->m_state = SND_MUSIC_PLAYING;
        return false;
    }
    if (!FileIsReady(m->m_file))
        return false;
    u32 bytes = 0;
    m->m_content = FileLock(m->m_file, &bytes);
    // Empty content and sound scripts cannot be played as music. Locked content is given back
    // later by Destroy.
    if (!m->m_content || !bytes || RiffGetType(bytes, m->m_content) == SND_RIFF_TYPE_SCRIPT)
        return true;
    // The task reads the locked content, so the lock is kept after this step.
    m->m_task = SndDecodeCreate(m->m_file, m->m_content, bytes, m->m_info.flags | SND_FLAG_STREAMING, nullptr);
    ASSERTMSG(m->m_task, "m_decodeTask");
    return false;
}

void StepPlaying(CMusic* m) {
    if (!m->m_buffer)
        return;
    u32 now = SndGetTime();
    // This gate also limits the end-of-playback test below. With the last step at 1000, a frame at
    // 1049 does nothing and one at 1060 advances by 60 ms. The unsigned difference stays right
    // when the clock wraps.
    if (now - m->m_lastEnvStep < SND_MUSIC_ENVELOPE_MS)
        return;
    u32 dt = now - m->m_lastEnvStep;
    m->m_lastEnvStep = now;
    SndPlayInfo& i = m->m_info;
    if (i.flags & SND_FLAG_ENV_VOLUME) {
        i32 v = i.volumeEnvelope.Advance(dt);
        // The device is called only when the envelope's value has changed.
        if (v != i.volumeOffset) {
            i.volumeOffset = v;
            ApplyVolume(m);
        }
        if (i.volumeEnvelope.Done())
            i.flags &= ~SND_FLAG_ENV_VOLUME;
    }
    // A piece that ran out by itself still goes through StopPiece, since its decode task has to
    // end too; no fade is made as nothing is playing.
    if (!Device()->IsPlaying(m->m_buffer))
        StopPiece(m);
}

bool Step(CMusic* m) {
    switch (m->m_state) {
        case SND_MUSIC_OPENING:
            return StepOpening(m);
        case SND_MUSIC_DECODING:
            return StepDecoding(m);
        case SND_MUSIC_PLAYING:
            StepPlaying(m);
            return false;
        // Only TaskEnded moves a piece on from here.
        case SND_MUSIC_STOPPING:
            return false;
        default:
            return true;
    }
}

// Closing the handle fades the piece out. Both links are cut first, and the piece itself is
// destroyed later by the update.
CMusicHandle::~CMusicHandle() {
    if (CMusic* m = m_music) {
        m_music = nullptr;
        m->m_handle = nullptr;
        StopPiece(m);
    }
}

// A null result is normal: the piece has ended, or it was opened while sound was off.
CMusic* Resolve(HMusic handle) {
    CMusicHandle* object = HandleLookupAs<CMusicHandle>(handle, SND_MUSIC_HANDLE_KEY);
    ASSERTMSG(object, "handle");
    return object->m_music;
}

}  // namespace

HMusic SndMusicOpen(const char16_t* name, const SndPlayInfo& info) {
    ASSERTMSG(!(info.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    CMusicHandle* object = new CMusicHandle;
    HMusic handle = HandleCreateAs<HMusic>(object, "HMusic", SND_MUSIC_HANDLE_KEY);
    if (SndIsOff())
        return handle;
    CMusic* m = new CMusic;
    m->m_info = info;
    m->m_info.flags |= MUSIC_FLAGS;
    m->m_info.category = SND_CATEGORY_MUSIC;
    m->m_serial = ++M().serial;
    m->m_handle = object;
    object->m_music = m;
    m->m_name = name;
    // Looked up before the new piece is linked; in an empty list the new piece would otherwise
    // find itself and be stopped. The flag tested belongs to the current piece, not the new one.
    if (CMusic* current = Current())
        if (!(current->m_info.flags & SND_FLAG_MUSIC_QUEUED))
            StopPiece(current);
    M().list.LinkTail(m);
    return handle;
}

// True until the piece is destroyed, so also while it is queued, decoding or fading out.
bool SndMusicIsPlaying(HMusic handle) {
    return Resolve(handle) != nullptr;
}

void SndMusicSetVolume(HMusic handle, f32 volume) {
    if (CMusic* m = Resolve(handle)) {
        m->m_info.ownVolume = SndVolumeToMillibels(volume);
        ApplyVolume(m);
    }
}

// Other keys, SND_KEY_MUSIC_B included, are ignored. A piece past its opening step is not
// affected.
void SndMusicSetRequestValue(u32 key, i32 value) {
    if (key == SND_KEY_MUSIC_A)
        M().request.values[1] = value;
    else if (key == SND_KEY_MUSIC_C)
        M().request.values[2] = value;
}

void SndMusicSetRequestParams(i32 a, i32 b, i32 c) {
    M().request.values[3] = a;
    M().request.values[4] = b;
    M().request.values[5] = c;
}

const SndMusicRequest& SndMusicGetRequest() {
    return M().request;
}

void SndMusicStop(bool withFade, u32 fadeMs) {
    CMusic* current = Current();
    if (!current)
        return;
    // Destroy takes the piece off the list, so the next one moves up behind the current piece
    // until none is left.
    while (CMusic* queued = M().list.Next(current))
        Destroy(queued);
    // Without withFade the piece keeps its default of 1000 ms; withFade and 0 asks for a fade of
    // zero length.
    if (withFade)
        current->m_fadeOut = fadeMs;
    StopPiece(current);
}

void SndMusicUpdateType(u32 type) {
    CMusic* m = Current();
    if (m && type == TYPE_MUSIC)
        ApplyVolume(m);
}

// With A playing and B, C and D queued, the end of A destroys B and C and leaves D at the head, to
// be opened on the next frame.
void SndMusicUpdate() {
    CMusic* m = Current();
    if (!m || !Step(m))
        return;
    Destroy(m);
    // The newest queued piece takes the place; those between it and the old one never play.
    CMusic* newest = M().list.Tail();
    while (CMusic* older = M().list.Head()) {
        if (older == newest)
            break;
        Destroy(older);
    }
}

void SndMusicDestroyAll() {
    // Deletes without asking for a fade; a caller that wants one calls SndMusicStop first.
    while (CMusic* m = M().list.Head())
        Destroy(m);
}

u32 SndMusicCount() {
    return M().list.Count();
}

u32 SndMusicCurrentState() {
    CMusic* m = Current();
    return m ? m->m_state : SND_MUSIC_DONE;
}
