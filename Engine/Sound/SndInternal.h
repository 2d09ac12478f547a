// The sound system's objects as its own modules see them: the sounds (one per request), the
// handle objects game code holds, and the cache entries that supply their data. Main thread
// only.
#pragma once

#include "Base/Rtl/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndScript.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/SndThread.h"

class CSoundImp;
class CSndCacheEntry;

// The object behind an HSound; forgets its sound when the sound ends.
class CSoundHandle : public CHandleObject {
public:
    ~CSoundHandle() override;
    CSoundImp* m_sound = nullptr;
};

class CSoundImp {
public:
    TLink m_allLink;    // every sound
    TLink m_entryLink;  // the cache entry's sounds
    TLink m_checkLink;  // one-shots checked for completion
    TLink m_envLink;    // sounds with envelopes or a level filter
    TLink m_loopLink;   // positioned looping sounds
    TLink m_reverbLink; // sounds whose script asked for a reverb environment
    TPriority<u32> m_queueLink;
    TPriority<u32> m_timerLink;  // the script timer: the time of the next run

    SndPlayInfo m_info;
    f32 m_distSq = 0;
    CSoundHandle* m_handle = nullptr;
    SndDevSound* m_buffer = nullptr;
    CSndCacheEntry* m_entry = nullptr;
    ISndCategory* m_category = nullptr;
    u32 m_rank = 0;
    u32 m_startTime = 0;
    u32 m_lastEnvStep = 0;
    u32 m_lastFilterStep = 0;
    HDecodeTask m_task = nullptr;  // the streaming decode
    HSndScriptContext m_context = nullptr;
    bool m_virtual = false;
    bool m_envLogged = false;      // its script's environment index was refused
    bool m_countedStream = false;  // counted among the streamed sounds
    u32 m_stamp = 0;               // the cache's pass that last looked at it
    u32 m_resetStamp = 0;          // the script reset that last looked at it
    SndOcclusionRecord m_occlusion = SND_OCCLUSION_DEFAULT;
    SndOcclusionRecord m_occlusionSent = SND_OCCLUSION_DEFAULT;  // as the device last had it
    f32 m_nextTest = 0;     // sound clock (s) of the next line-of-sight test; 0 before the first
    f32 m_occTarget = 1.0f;

    bool Start();
    void StartScript(HSndScriptCode code);
    f32 GetLevel();
    bool PrepareStream();
    bool IsActive();
    void SetPosition(const f32* position);
    void SetVolume(f32 volume);
    void UpdateAttenuation();
    void UpdateTypeVolume(u32 type);
    u32 Type() const { return m_info.flags & SND_FLAG_TYPE_MASK; }
};

// Sounds (SndSoundObjects.cpp).
CSoundImp* SndSoundCreate(CSndCacheEntry* entry, CSoundHandle* handle, const SndPlayInfo& info, u32 flags);
void SndSoundDestroy(CSoundImp* sound);
void SndSoundDestroyAll();
// A fade-out task on the decode thread (fadeMs > 0) for a sound with a buffer that is not
// virtual; the task takes its own reference to the buffer.
void SndSoundFadeOut(CSoundImp* sound, u32 fadeMs);
void SndSoundFadeAll(u32 fadeMs);
void SndSoundCheckOneShots();
void SndSoundAssignVoices();
void SndSoundStepEnvelopes();
// Runs every script that is due; scripts started meanwhile wait for the next frame.
void SndSoundRunScripts();
// Every script waiting on the timer starts again from its beginning.
void SndSoundResetScripts();
u32 SndSoundTimerCount();
// Every sound with a device buffer takes its reverb send and occlusion.
void SndSoundUpdateReverb();
void SndSoundUpdateAll();           // every sound recomputes its attenuation
void SndSoundUpdateType(u32 type);  // the sounds of one type
u32 SndSoundQueueCount();
u32 SndSoundStreamedCount();
u32 SndSoundLiveCount();
// Destroys every sound in the play queue and every virtual positioned looping sound.
void SndSoundDestroyForReinit();
i32 SndSoundAttenuation(const SndPlayInfo& info, const ISndCategory* category);

// The cache (SndCache.cpp).
class CSndCacheEntry {
public:
    TLink m_pendingLink;
    TLink m_lruLink;
    TList<CSoundImp> m_sounds{LINK_OFFSET(CSoundImp, m_entryLink)};
    u32 m_flags = 0;
    u32 m_hash = 0;
    HFile m_file = nullptr;
    const void* m_content = nullptr;
    u32 m_contentBytes = 0;
    bool m_hasData = true;
    bool m_streamed = false;
    bool m_reopen = false;  // a refused decode: the next request opens the file again
    SndDevSound* m_cached = nullptr;
    WAVEFORMATEX m_format{};
    u32 m_cacheBytes = 0;
    u32 m_bufferSize = 0;
    HDecodeTask m_task = nullptr;
    HSndScriptCode m_script = nullptr;
    class CSndFilter* m_filter = nullptr;
    f32 m_level = 0;
    char16_t m_name[260] = {};

    SndDevSound* CreateBuffer();
    void AddStreamBytes(u32 bytes);
    void ReleaseStreamBytes(u32 bytes);
    HDecodeTask CreateStreamTask();
    bool PollStreamTask(HDecodeTask* task, SndDevSound** sound);
    void AddSound(CSoundImp* sound);
    void RemoveSound(CSoundImp* sound);
    void StepFilter(u32 dt);
};

// Reverb and occlusion (SndOcclusion.cpp).
// Appends a sound whose script asked for an environment to the request list (moving it to the
// end when it is there); it leaves the list when it is destroyed.
void SndReverbRequest(CSoundImp* sound);
// The listener's environment blended from the first four requesting sounds.
void SndReverbBlend();
// Steps the reverb fader and starts a frame's count of line-of-sight tests.
void SndReverbBeginFrame();
// A sound's room send and occlusion, handed to the device when they changed (or when force).
void SndReverbUpdateSound(CSoundImp* sound, bool force);

// Cache requests and upkeep.
void SndCacheRequest(const char16_t* name, CSoundHandle* handle, u32 flags, const SndPlayInfo& info);
void SndCacheProcessPending();
void SndCacheTrim();
void SndCacheUpdateType(u32 type);
void SndCacheFlush();
void SndCacheDestroyAll();
void SndCacheSetBudgetFromMemory();
u32 SndCacheDecodesInFlight();
