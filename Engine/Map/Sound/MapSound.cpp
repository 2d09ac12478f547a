// The map's ambient soundscape: two layers of non-positional sounds mixed by the listener's
// distance to each source.
#include "Engine/Map/Sound/MapSound.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapNames.h"

namespace {

constexpr u32 TAG_DEFAULTS = 0;
constexpr u32 TAG_SOURCES = 1;
constexpr u32 TAG_END = 255;
constexpr u32 PLAY_FLAGS_AMBIENT = 0;
constexpr u32 PLAY_FLAGS_AREA = 3;

// Program-wide interned sound names.
MapNameTable& Interned() {
    // Allocated once and never deleted, so interned names stay valid even while other statics are
    // destroyed at exit.
    static auto* table = new MapNameTable;
    return *table;
}

// The radii are kept squared so that distances compare without a root. For the entries of the
// source list the import ensures 0 < r1 <= r3 <= r2; the defaults use only the two names. A null
// name leaves the source out of that layer.
struct Source {
    const char16_t* ambient;
    const char16_t* area;
    f32 x, y;
    f32 r1Sq, r3Sq, r2Sq;
};

// One sound of a layer. The key is the index of its source, or -1 for the default; the name is
// borrowed, its reference being held by the source or the defaults. The handle is null until Apply
// starts the sound.
struct Entry {
    u32 failed;
    u32 stamp;
    i32 key;
    const char16_t* name;
    void* handle;
    f32 volume;
};

// An entry counts as wanted only while its stamp equals the layer's, so raising the layer's stamp
// retires all entries at once without touching them.
struct Mixer {
    u32 enabled = 1;
    u32 stamp = 0;
    TArray<Entry> entries{10};
};

// Adds weight to the key's entry for this update. The first call of an update replaces the old
// volume, later ones add to it: 0.3 then 0.2 gives 0.5. The handle is kept either way, so a
// playing sound goes on without a restart.
void Set(Mixer* layer, i32 key, const char16_t* name, f32 weight) {
    if (!layer->enabled)
        return;
    for (Entry& e : layer->entries) {
        if (e.key != key)
            continue;
        if (e.stamp == layer->stamp) {
            e.volume += weight;
        } else {
            e.stamp = layer->stamp;
            e.volume = weight;
        }
        return;
    }
    layer->entries.Add(Entry{0, layer->stamp, key, name, nullptr, weight});
}

// Without a handle this does nothing, so entries that never started or failed to start can be
// passed too. Clearing the handle prevents a second close.
void StopEntry(Entry* e, u32 fadeMs) {
    if (!e->handle)
        return;
    MapProcs().sndStop(e->handle, fadeMs);
    MapProcs().sndClose(e->handle);
    e->handle = nullptr;
}

// Brings the playing sounds in line with the weights gathered by Set, so it must run after the
// last Set of an update.
void Apply(Mixer* layer, u32 playFlags) {
    if (!layer->enabled || !layer->entries.Count())
        return;
    TArray<Entry>& entries = layer->entries;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.volume > b.volume;
    });
    f32 total = 0;
    for (u32 i = 0; i < entries.Count();) {
        Entry& e = entries[i];
        if (e.stamp != layer->stamp || i >= MAP_SOUND_LAYER_SOUNDS) {
            StopEntry(&e, MAP_SOUND_LEAVE_FADE_MS);
            // The last entry takes the freed place, so i stays put and that entry is examined
            // next.
            entries[i] = entries[entries.Count() - 1];
            entries.Truncate(entries.Count() - 1);
            continue;
        }
        total += e.volume;
        if (!e.handle && !e.failed) {
            e.handle = MapProcs().sndPlay(e.name, playFlags);
            // A sound that fails to start is not tried again while its entry lasts. Once the entry
            // is dropped, a later Set makes a new one and the sound gets another try.
            if (!e.handle)
                e.failed = 1;
        }
        ++i;
    }
    // Weights adding up to more than 1 are scaled down, smaller sums are left alone: 1.0, 0.6 and
    // 0.4 become 0.5, 0.3 and 0.2, while a lone 0.4 stays 0.4.
    total = std::max(total, 1.0f);
    for (Entry& e : entries) {
        if (!e.handle)
            continue;
        // Never NaN, never outside 0..1.
        f32 volume = e.volume / total;
        volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
        MapProcs().sndSetVolume(e.handle, volume);
    }
}

// Switching off must stop every sound before the list is cleared, as the entries hold the only
// handles. Switching on starts nothing by itself; the next update fills the layer again.
void Enable(Mixer* layer, bool on) {
    layer->enabled = on ? 1 : 0;
    if (on)
        return;
    for (Entry& e : layer->entries)
        StopEntry(&e, MAP_SOUND_DISABLE_FADE_MS);
    layer->entries.Clear();
}

// The weight of a distance within a ring from inner (weight 1) to outer (weight 0). A ring of
// no width is all inside: 1 up to its edge, 0 at it.
f32 RingWeight(f32 dSq, f32 innerSq, f32 outerSq) {
    if (dSq < innerSq)
        return 1.0f;
    if (outerSq <= innerSq)
        return dSq < outerSq ? 1.0f : 0.0f;
    // Linear in the squared distance, not in the distance: with radii 10 and 20, a squared
    // distance of 250 gives (400 - 250) / 300 = 0.5, at about 15.8 units.
    return (outerSq - dSq) / (outerSq - innerSq);
}

}  // namespace

const char16_t* SoundNameIntern(const char16_t* name) {
    return Interned().Intern(name);
}

void SoundNameRelease(const char16_t* name) {
    Interned().Release(name);
}

struct CMapSound {
    Source defaults{};
    TArray<Source> sources{9};
    Mixer ambient, area;
};

CMapSound* MapSoundCreate(const MapRect&) {
    return new CMapSound;
}

// Gives back the name references taken by the import and closes what still plays, with no fade.
// The import also uses it to drop a half-read object.
void MapSoundDestroy(CMapSound* sound) {
    ASSERTMSG(sound, "sound");
    SoundNameRelease(sound->defaults.ambient);
    SoundNameRelease(sound->defaults.area);
    for (const Source& s : sound->sources) {
        SoundNameRelease(s.ambient);
        SoundNameRelease(s.area);
    }
    for (Mixer* layer : {&sound->ambient, &sound->area})
        for (Entry& e : layer->entries)
            if (e.handle)
                MapProcs().sndClose(e.handle);
    delete sound;
}

// Builds the soundscape from the stripped data, or returns null if any part is missing or
// malformed. Once ok turns false the later reads are skipped, so the cursor is not used after a
// failure.
CMapSound* MapSoundImport(const MapRect& rect, u32 dataBytes, const void* data, const char16_t* names) {
    // Index the names.
    TArray<const char16_t*> index;
    // The names lie end to end, each with its terminator, and an empty name ends the list.
    for (const char16_t* n = names; n && *n; n += StrLen(n) + 1)
        index.Add(n);
    CMapSound* sound = MapSoundCreate(rect);
    // Null is returned both for "no name" and for an index past the list; only the latter clears
    // ok.
    auto name = [&](u16 i, bool* ok) -> const char16_t* {
        if (i == MAP_SOUND_NO_NAME)
            return nullptr;
        if (i >= index.Count()) {
            *ok = false;
            return nullptr;
        }
        return index[i];
    };
    const u8* p = (const u8*)data;
    const u8* cursor = p;
    const u8* end = p ? p + dataBytes : nullptr;
    bool ok = p && dataBytes >= 8 && LoadLe32(p) == MAP_SOUND_DATA_MAGIC &&
              LoadLe32(p + 4) == MAP_SOUND_DATA_VERSION;
    if (ok)
        cursor += 8;
    // Defaults.
    const u8* d = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_DEFAULTS, nullptr)
                      ? CursorTake(&cursor, end, 4)
                      : nullptr;
    ok = ok && d;
    if (ok) {
        const char16_t* ambient = name(LoadLe16(d), &ok);
        const char16_t* area = name(LoadLe16(d + 2), &ok);
        // Both indices are checked before either name is interned, so a bad one leaves no
        // reference behind.
        if (ok) {
            sound->defaults.ambient = SoundNameIntern(ambient);
            sound->defaults.area = SoundNameIntern(area);
        }
    }
    // Sources.
    const u8* countBytes = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_SOURCES, nullptr)
                               ? CursorTake(&cursor, end, 2)
                               : nullptr;
    ok = ok && countBytes;
    const u32 count = ok ? LoadLe16(countBytes) : 0;
    for (u32 i = 0; ok && i < count; ++i) {
        const u8* r = CursorTake(&cursor, end, MAP_SOUND_RECORD_BYTES);
        if (!r) {
            ok = false;
            break;
        }
        const char16_t* ambient = name(LoadLe16(r), &ok);
        const char16_t* area = name(LoadLe16(r + 2), &ok);
        if (!ok)
            break;
        const f32 r1 = (f32)LoadLe32(r + 12), r2 = (f32)LoadLe32(r + 16), r3 = (f32)LoadLe32(r + 20);
        // Drops the record without refusing the data, before its names are interned. Radii r1 =
        // 10, r3 = 15, r2 = 20 pass; r3 = 25 with the same r2 does not. Later sources move up, so
        // keys count the kept sources only.
        if (r1 == 0 || r3 < r1 || r3 > r2)
            continue;
        sound->sources.Add(Source{SoundNameIntern(ambient), SoundNameIntern(area), LoadLeF32(r + 4),
                                  LoadLeF32(r + 8), r1 * r1, r3 * r3, r2 * r2});
    }
    ok = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
    if (!ok) {
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundSetEnabled(CMapSound* sound, bool areaOn, bool ambientOn) {
    Enable(&sound->area, areaOn);
    Enable(&sound->ambient, ambientOn);
}

// Mixes both layers for a listener at x, y. Every ambient source in reach contributes, but only
// one source is chosen for the area layer.
void MapSoundUpdate(CMapSound* sound, f32 x, f32 y) {
    // Must come before the first Set, or the weights would pile up on those of the last update.
    ++sound->ambient.stamp;
    ++sound->area.stamp;
    f32 sum = 0;
    i32 chosen = -1;
    f32 chosenSq = 0;
    for (u32 i = 0; i < sound->sources.Count(); ++i) {
        const Source& s = sound->sources[i];
        const f32 dx = x - s.x, dy = y - s.y;
        const f32 dSq = dx * dx + dy * dy;
        if (dSq > s.r2Sq)
            continue;
        const f32 a = RingWeight(dSq, s.r1Sq, s.r2Sq);
        if (s.ambient) {
            Set(&sound->ambient, (i32)i, s.ambient, a);
            sum += a;
        }
        if (!s.area)
            continue;
        // How deep the listener is in the chosen source's rings decides what may replace it.
        // Beyond r3, a source within its own r3 or no farther away wins; within r1, only one also
        // within its own r1 and no farther. In between, a source within its own r1 wins even from
        // farther off: at 14 units with r1 = 20 it replaces one at 12 with r1 = 10 and r3 = 15. On
        // equal distances the later source can win.
        bool take;
        if (chosen < 0) {
            take = true;
        } else {
            const Source& q = sound->sources[(u32)chosen];
            if (chosenSq > q.r3Sq)
                take = dSq <= s.r3Sq || dSq <= chosenSq;
            else if (chosenSq <= q.r1Sq)
                take = dSq <= s.r1Sq && dSq <= chosenSq;
            else
                take = dSq <= s.r3Sq && (dSq <= s.r1Sq || dSq <= chosenSq);
        }
        if (take) {
            chosen = (i32)i;
            chosenSq = dSq;
        }
    }
    // The default fills what the sources leave of a full weight: 0.3 and 0.5 leave it 0.2. From a
    // sum of 1 on it is not set, and Apply fades it out.
    if (sound->defaults.ambient) {
        if (!sound->sources.Count())
            Set(&sound->ambient, -1, sound->defaults.ambient, 1.0f);
        else if (sum < 1.0f)
            Set(&sound->ambient, -1, sound->defaults.ambient, 1.0f - sum);
    }
    if (chosen < 0) {
        if (sound->defaults.area)
            Set(&sound->area, -1, sound->defaults.area, 1.0f);
    } else {
        const Source& c = sound->sources[(u32)chosen];
        // With r1 = 10, r3 = 20 and r2 = 30, the source falls from 1 to 0 between 10 and 20 units,
        // then the default rises from 0 to 1 between 20 and 30. It thus meets the full weight it
        // has when no source is in reach.
        if (chosenSq > c.r3Sq) {
            // Beyond the middle radius, so r2 > r3: the default fades in toward the edge.
            if (sound->defaults.area)
                Set(&sound->area, -1, sound->defaults.area, (chosenSq - c.r3Sq) / (c.r2Sq - c.r3Sq));
        } else {
            // Beyond the inner radius only when r3 > r1.
            const f32 weight = chosenSq <= c.r1Sq ? 1.0f : (c.r3Sq - chosenSq) / (c.r3Sq - c.r1Sq);
            Set(&sound->area, chosen, c.area, weight);
        }
    }
    Apply(&sound->ambient, PLAY_FLAGS_AMBIENT);
    Apply(&sound->area, PLAY_FLAGS_AREA);
}

u32 MapSoundGetSourceCount(const CMapSound* sound) {
    return sound->sources.Count();
}

// Writes at most max entries but returns the layer's full count, so a caller can tell that its
// array was too small. The volumes are the weights before Apply's scaling. Layer 0 is the ambient
// one, any other value the area one.
u32 MapSoundGetEntries(const CMapSound* sound, u32 layer, MapSoundEntryInfo* out, u32 max) {
    const Mixer& m = layer ? sound->area : sound->ambient;
    u32 n = 0;
    for (const Entry& e : m.entries)
        if (n < max)
            out[n++] = MapSoundEntryInfo{e.key, e.name, e.handle, e.volume};
    return m.entries.Count();
}
