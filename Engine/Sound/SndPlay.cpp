// The sound system's play requests and the operations on sound handles.
#include "Base/Rtl/Assert.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// Turns play calls into cache requests and carries out operations on the handles they return.
// SndPlay and SndPlay3d fill in a play info and pass it to SndPlayEx, which creates the handle
// object before the request is made. Later calls look that object up and follow its m_sound; once
// that is null they do nothing or report silence.
constexpr const char* HANDLE_TYPE = "HSound";

// Asserts that the handle itself is valid. Its sound may still be gone, so callers test m_sound
// themselves.
CSoundHandle* Resolve(HSound handle) {
    CSoundHandle* object = HandleLookupAs<CSoundHandle>(handle, SND_HANDLE_KEY);
    ASSERTMSG(object, "handle");
    return object;
}

}  // namespace

HSound SndPlay(const char16_t* name, u32 flags) {
    ASSERTMSG(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    info.flags = flags;
    return SndPlayEx(name, &info);
}

HSound SndPlay3d(const char16_t* name, u32 flags, const f32* position, f32 range) {
    ASSERTMSG(!(flags & SND_PLAY3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info;
    // Both flags are set even for a range of 0; SndPlayEx then takes the range flag off again.
    info.flags = flags | SND_FLAG_POSITIONED | SND_FLAG_RANGE;
    info.range = range;
    for (int i = 0; i < 3; ++i)
        info.position[i] = position[i];
    return SndPlayEx(name, &info);
}

HSound SndPlayEx(const char16_t* name, const SndPlayInfo* info) {
    ASSERTMSG(name, "filename");
    // A working copy, as the caller's info is const. The request below gets both, so the flags
    // inside info can differ from the adjusted ones.
    u32 flags = info->flags;
    CSoundHandle* object = nullptr;
    HSound handle = nullptr;
    if (flags & SND_FLAG_NO_HANDLE) {
        // Without a handle the caller could not stop this one loop.
        ASSERTMSG((info->flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        flags |= SND_FLAG_WITHOUT_HANDLE;
    } else {
        object = new CSoundHandle;
        handle = reinterpret_cast<HSound>(HandleCreate(object, HANDLE_TYPE, SND_HANDLE_KEY));
    }
    // While sound is off the caller still gets a handle to close, but nothing is requested for it.
    if (!SndIsOff()) {
        if ((flags & SND_FLAG_RANGE) && info->range == 0)
            flags &= ~SND_FLAG_RANGE;
        // Pan and position exclude each other, and pan wins.
        if ((flags & SND_FLAG_PAN) && (flags & SND_FLAG_POSITIONED))
            flags &= ~SND_FLAG_POSITIONED;
        SndCacheRequest(name, object, flags, *info);
    }
    return handle;
}

void SndStop(HSound handle, u32 fadeMs) {
    CSoundHandle* object = Resolve(handle);
    if (CSoundImp* s = object->m_sound) {
        // The script is stopped and the fade requested while the sound still exists. The handle
        // stays open and must still be closed by the caller.
        if (s->m_context)
            SndScriptStop(s->m_context, fadeMs);
        SndSoundFadeOut(s, fadeMs);
        SndSoundDestroy(s);
    }
}

bool SndIsPlaying(HSound handle) {
    return Resolve(handle)->m_sound != nullptr;
}

f32 SndGetLevel(HSound handle) {
    CSoundImp* s = Resolve(handle)->m_sound;
    return s ? s->GetLevel() : 0.0f;
}

void SndSetVolume(HSound handle, f32 volume) {
    // The range is checked even when the sound has already ended.
    ASSERTMSG(volume >= 0.0f, "volume >= SND_MIN_VOLUME");
    ASSERTMSG(volume <= 1.0f, "volume <= SND_MAX_VOLUME");
    if (CSoundImp* s = Resolve(handle)->m_sound)
        s->SetVolume(volume);
}

bool SndSetPosition(HSound handle, const f32* position) {
    CSoundImp* s = Resolve(handle)->m_sound;
    if (!s)
        return false;
    s->SetPosition(position);
    return true;
}

void SndDetach(HSound handle) {
    CSoundHandle* object = Resolve(handle);
    if (CSoundImp* s = object->m_sound) {
        // Both directions are cut: the sound plays on, and the handle no longer reaches it, so
        // SndIsPlaying turns false.
        s->m_handle = nullptr;
        object->m_sound = nullptr;
    }
}

void SndSetScriptValue(HSound handle, u32 key, i32 value) {
    CSoundImp* s = Resolve(handle)->m_sound;
    if (s && s->m_context)
        SndScriptSetValue(s->m_context, key, value);
}

void SndStopAll(u32 fadeMs) {
    SndSoundFadeAll(fadeMs);
    // Music fades over its own time, not fadeMs. The fades are requested before the destroy calls,
    // which would leave nothing to fade.
    SndMusicStop(false, 0);
    SndSoundDestroyAll();
    SndMusicDestroyAll();
}

u32 SndGetStat(u32 index) {
    switch (index) {
        case 0:
            // The queue count includes streamed sounds: 12 queued with 5 streamed gives 7.
            return SndSoundQueueCount() - SndSoundStreamedCount();
        case 1:
            return SndSoundStreamedCount();
        case 2:
            return SndSoundTimerCount();
        case 3:
            return SndCacheBytes();
        case 4:
            return SndCacheDecodesInFlight();
        default:
            return 0;
    }
}
