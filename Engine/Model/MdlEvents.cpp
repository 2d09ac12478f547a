// Sequence events: sounds placed with the model and models spawned at link keys; the ambient
// sounds of a built model, sound script values, and sounds moving with their model.
#include "Engine/Model/MdlEvents.h"

#include <algorithm>
#include <bit>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlInt.h"

namespace {

// Size of the name buffers that ContentName fills; callers must provide at least this many
// characters.
constexpr u32 MODEL_PATH_CHARS = 260;
constexpr u32 SOUND_ROW_BYTES = 18;
// Spawned models may spawn models in turn; a file that names itself would never end.
constexpr u32 MODEL_EVENT_MAX_DEPTH = 8;

// Empty until ModelSetSoundProcs is called. Each callback is tested before use, so models also
// work without sound.
ModelSoundProcs s_sound{};
// Number of Spawn calls currently creating a model, shared by all models because the nesting runs
// through ModelCreateDefault.
u32 s_spawnDepth = 0;

// The rows of the sound block: sequence indexes, then 18-byte rows {i32 tick, u32 path, f32
// volume, i16 x, y, z}.
u32 SoundSequence(const CModelSkeleton* s, u32 i) {
    return LoadLe32(s->m_soundBlock.data() + 4 * (size_t)i);
}
const u8* SoundRow(const CModelSkeleton* s, u32 i) {
    // The rows start after all the sequence indexes, so with 3 sounds row 1 begins at 4 * 3 + 18 =
    // 30.
    return s->m_soundBlock.data() + 4 * (size_t)s->m_soundCount + SOUND_ROW_BYTES * (size_t)i;
}

// The name a sound or spawned model opens: archive paths as they are, a relative name of a
// model on disk from the model's folder. False (logged) for a name that may not be opened.
bool ContentName(const CModelSkeleton* skel, const char16_t* name, char16_t* out) {
    if (skel->IsArchive() || ExtractArchiveFileId(name)) {
        StrCopy(out, name, MODEL_PATH_CHARS);
        return true;
    }
    if (MdlResolveContentName(skel->m_name.c_str(), name, out, MODEL_PATH_CHARS) == MDL_NAME_OK)
        return true;
    char16_t printable[300];
    MdlPrintableName(name, printable, 300);
    LogMsg(2, "Model: name '%S' is not opened", printable);
    return false;
}

// Gives a newly started sound the values set on the model earlier, which ModelSetSoundScriptValue
// could only pass to sounds that already existed.
void ApplyScriptValues(const CModel* m, void* sound) {
    if (!s_sound.setScriptValue || !sound)
        return;
    for (const auto& [key, value] : m->m_soundScriptValues)
        s_sound.setScriptValue(sound, key, value);
}

void* Play(const char16_t* name, u32 flags, const float position[3], float volume) {
    return s_sound.play3d ? s_sound.play3d(name, flags, position, volume) : nullptr;
}

void Close(void* sound) {
    if (sound && s_sound.close)
        s_sound.close(sound);
}

// Starts the sound of a row and returns its entry.
ModelPlacedSound StartRow(CModel* m, const u8* row, u32 flags) {
    ModelPlacedSound e;
    const CModelSkeleton* skel = m->m_skel;
    const u32 path = LoadLe32(row + 4);
    // The position is kept in model space as signed 16-bit whole units, so that MoveSounds can
    // place it again whenever the model moves.
    for (u32 k = 0; k < 3; ++k)
        e.position[k] = (float)(i16)LoadLe16(row + 12 + 2 * k);
    char16_t name[MODEL_PATH_CHARS];
    // With a bad path index or a refused name the entry comes back with its position but nothing
    // started.
    if (path >= skel->m_soundPaths.Count() || !ContentName(skel, skel->m_soundPaths.At(path), name))
        return e;
    float world[3];
    ModelPlacePoint(m, e.position, world);
    e.sound = Play(name, flags, world, std::bit_cast<float>(LoadLe32(row + 8)));
    ApplyScriptValues(m, e.sound);
    return e;
}

void MoveSounds(CModel* m, std::vector<ModelPlacedSound>& list) {
    for (size_t i = 0; i < list.size();) {
        float world[3];
        ModelPlacePoint(m, list[i].position, world);
        // A sound stays in the list only while setPosition accepts the new position. A false
        // result, a missing callback or an entry without a sound leads to removal.
        if (list[i].sound && s_sound.setPosition && s_sound.setPosition(list[i].sound, world)) {
            m->m_flags |= MODEL_INST_SOUNDS;
            ++i;
            continue;
        }
        Close(list[i].sound);
        // The index isn't advanced here, because the next entry has moved into this place.
        list.erase(list.begin() + (std::ptrdiff_t)i);
    }
}

void Spawn(CModel* m, const CModelSkeleton* skel, u32 event) {
    // Events are stored as byte pairs, kind then name index, so event 3 is read from bytes 6 and
    // 7.
    const u32 kind = skel->m_events[2 * (size_t)event];
    const u32 nameIndex = skel->m_events[2 * (size_t)event + 1];
    if (kind != 0)
        return;
    char16_t name[MODEL_PATH_CHARS];
    if (nameIndex >= skel->m_names.Count() || !ContentName(skel, skel->m_names.At(nameIndex), name)) {
        LogMsg(2, "Model: event %u names no model file", event);
        return;
    }
    // The limit is tested before the child is created; at the limit the event is logged and
    // skipped, and the parent model carries on.
    if (s_spawnDepth >= MODEL_EVENT_MAX_DEPTH) {
        char16_t printable[300];
        MdlPrintableName(name, printable, 300);
        LogMsg(2, "Model %S: spawned models nest too deep", printable);
        return;
    }
    // The depth is raised only around the creation, so it counts nesting and not the total number
    // of models spawned.
    ++s_spawnDepth;
    const float origin[3] = {0, 0, 0};
    HModel child = ModelCreateDefault(name, origin);
    --s_spawnDepth;
    // The child's own skeleton says which link key it attaches to; with key 0 it isn't linked to
    // the parent.
    if (const u32 key = ModelFromHandle(child)->m_skel->m_linkKey) {
        // An event with the permanent time gives a lasting link, while children of other events
        // are marked transient.
        const bool permanent = skel->m_eventTimes[event] == MODEL_EVENT_TIME_PERMANENT;
        ModelLinkInstance(m, key, ModelFromHandle(child), permanent ? 0 : MODEL_LINK_TRANSIENT);
    }
    // Releases the handle obtained here whether or not the child was linked.
    HandleClose(child);
}

}  // namespace

void ModelSetSoundProcs(const ModelSoundProcs* procs) {
    // Null restores the empty set, which turns later sound calls into no-ops.
    s_sound = procs ? *procs : ModelSoundProcs{};
}

// Applies the model's placement as a 3 x 4 matrix: the first three columns transform the point and
// the fourth adds the translation.
void ModelPlacePoint(const CModel* m, const float local[3], float world[3]) {
    float rows[3][4];
    ModelPlacementRows(m->m_place, 1.0f, rows);
    for (u32 r = 0; r < 3; ++r)
        world[r] = rows[r][0] * local[0] + rows[r][1] * local[1] + rows[r][2] * local[2] + rows[r][3];
}

// Starts the sounds of the current sequence whose tick lies in [from, to). Adjoining windows fire
// a tick once: with 0 to 10 and then 10 to 20, tick 10 belongs to the second.
void ModelFireSoundEvents(CModel* m, i64 from, i64 to, const ModelSeqState& state) {
    const CModelSkeleton* skel = m->m_skel;
    if (!skel->m_soundCount || (m->m_flags & MODEL_CREATE_NO_SOUNDS) || !state.seq || from >= to)
        return;
    // The index comes from pointer distance, so state.seq must point into this skeleton's
    // m_sequences.
    const u32 seqIndex = (u32)(state.seq - skel->m_sequences.data());
    // Finds the first row of the sequence, which needs the indexes in ascending order. For 0, 2,
    // 2, 5 and sequence 2 it ends at 1, and the loop below visits rows 1 and 2.
    u32 lo = 0, hi = skel->m_soundCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (SoundSequence(skel, mid) < seqIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    const u32 flags = (m->m_flags & MODEL_CREATE_LOOPED_SOUNDS) ? MODEL_SOUND_PLAY_FLAGS_LOOPED : MODEL_SOUND_PLAY_FLAGS;
    for (u32 i = lo; i < skel->m_soundCount && SoundSequence(skel, i) == seqIndex; ++i) {
        const u8* row = SoundRow(skel, i);
        const i64 tick = (i32)LoadLe32(row);
        // Rows of one sequence are ordered by tick, so nothing after this one can fall in the
        // window.
        if (tick >= to)
            break;
        if (tick < from)
            continue;
        m->m_playingSounds.push_back(StartRow(m, row, flags));
        // Records that the model has sounds to move; ModelUpdateSoundPositions clears and
        // recomputes this flag.
        m->m_flags |= MODEL_INST_SOUNDS;
    }
}

void ModelFireModelEvents(CModel* m, i64 from, i64 to, const ModelSeqState& state) {
    const CModelSkeleton* skel = m->m_skel;
    if (!state.seq || from >= to || skel->m_eventTimes.empty())
        return;
    // The events are in time order: every one in [from, to) fires, in order.
    const size_t n = skel->m_eventTimes.size();
    for (size_t i = 0; i < n; ++i) {
        // Times are stored unsigned but compared as signed values, so one with the top bit set
        // counts as negative.
        const i64 t = (i32)skel->m_eventTimes[i];
        if (t >= from && t < to)
            Spawn(m, skel, (u32)i);
    }
}

// Fires one event by index whatever its time; an index past the end is ignored.
void ModelFireSequenceEvent(CModel* m, u32 event) {
    if (event < m->m_skel->m_eventTimes.size())
        Spawn(m, m->m_skel, event);
}

void ModelStartAmbientSounds(CModel* m) {
    const CModelSkeleton* skel = m->m_skel;
    if ((m->m_flags & MODEL_CREATE_NO_SOUNDS) || !skel->m_soundCount)
        return;
    // The ambient sounds are the trailing ones of no sequence.
    u32 first = skel->m_soundCount;
    // Walks back over indexes that lie outside the sequence list. This works only because such
    // entries are sorted last; one in the middle would be missed.
    while (first > 0 && SoundSequence(skel, first - 1) >= skel->m_seqCount)
        --first;
    for (u32 i = first; i < skel->m_soundCount; ++i)
        m->m_ambientSounds.push_back(StartRow(m, SoundRow(skel, i), MODEL_AMBIENT_PLAY_FLAGS));
    m->m_flags |= MODEL_INST_SOUNDS;
}

void ModelUpdateSoundPositions(CModel* m) {
    // Cleared first, then set again by MoveSounds for each sound still alive, so it ends clear
    // once both lists are empty.
    m->m_flags &= ~MODEL_INST_SOUNDS;
    MoveSounds(m, m->m_playingSounds);
    MoveSounds(m, m->m_ambientSounds);
}

// Closes every sound before clearing the lists, which hold the sound pointers used for later
// updates.
void ModelCloseSounds(CModel* m) {
    for (ModelPlacedSound& s : m->m_playingSounds)
        Close(s.sound);
    for (ModelPlacedSound& s : m->m_ambientSounds)
        Close(s.sound);
    m->m_playingSounds.clear();
    m->m_ambientSounds.clear();
}

void ModelSetSoundScriptValue(HModel model, u32 key, u32 value) {
    CModel* m = ModelFromHandle(model);
    auto& list = m->m_soundScriptValues;
    // The list is kept sorted by key with one entry a key, so the search gives either the entry to
    // change or the place to insert.
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const std::pair<u32, u32>& e, u32 k) { return e.first < k; });
    if (it != list.end() && it->first == key) {
        // An unchanged value returns early and isn't sent to the sounds again.
        if (it->second == value)
            return;
        it->second = value;
    } else {
        list.insert(it, {key, value});
    }
    // The value is already stored by now, so sounds started later receive it through
    // ApplyScriptValues even if no callback is set yet.
    if (!s_sound.setScriptValue)
        return;
    for (const ModelPlacedSound& s : m->m_playingSounds)
        if (s.sound)
            s_sound.setScriptValue(s.sound, key, value);
    for (const ModelPlacedSound& s : m->m_ambientSounds)
        if (s.sound)
            s_sound.setScriptValue(s.sound, key, value);
}
