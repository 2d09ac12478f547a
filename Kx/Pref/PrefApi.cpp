// The preferences in memory: typed getters and setters, the dirty marks with their flush
// timers, loading, the login reset and the arrival of server data.
#include <cstring>
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Pref/PrefModules.h"

namespace {

// Being the largest u32, it loses to whatever delay MarkDirty compares it with, so the first
// change after a Clean sets the delay.
constexpr u32 NO_DELAY = 0xFFFFFFFF;
constexpr u32 PREF_RETRY_MS = 3000;
const u32 s_delay[] = {3000, 30000};  // by volatility: 0 every kind but windows, 1 windows

// One value preference whose stored form differs from its client value. Where the two are equal
// there is no entry, and PrefGetValue falls back to the client value.
struct Mapped {
    u32 key;
    u32 stored;
};

struct PrefState {
    bool initialized = false;
    // Positions in the values table of s_enumInfo, not the value keys; PrefGetEnum translates a
    // position back into its key.
    u32 enumIndex[PREF_ENUMS] = {};
    u32 flags[PREF_FLAGS] = {};
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS] = {};
    u32 values[PREF_VALUES] = {};
    PrefWindow windows[PREF_WINDOWS] = {};
    u32 keys[PREF_KEYS] = {};
    TArray<Mapped> mapped;  // sorted by key
    // One bit per location with a change not yet written. pendingFlags is separate: its bit says
    // that firstChange holds the start of a running delay. After a failed local save the dirty bit
    // is set while the pending bit is clear.
    u32 dirtyFlags = 0;
    u32 pendingFlags = 0;
    u32 firstChange[PREF_LOCATION_COUNT] = {};
    // The shortest delay requested since the last Clean, or NO_DELAY when there was none.
    u32 flushDelay[PREF_LOCATION_COUNT] = {NO_DELAY, NO_DELAY, NO_DELAY};
    PrefUploadProc upload = nullptr;
    PrefStoreProc charStore = nullptr;
    PrefTerritoryProc territory = nullptr;
};

PrefState s_pref;

// Whether the calling thread runs an event context of its own (the timers need one; before the
// loop starts a change waits for the next change or the quit flush). The default property
// context's event record never ticks, so it does not count.
bool HasEventContext() {
    return !PropIsDefault() && PropGet(PROP_SLOT_EVENT) != nullptr;
}

// The payload is an array on this function's stack, so a receiver must read it during the
// broadcast and must not keep its address.
void Broadcast(u32 msgId, u32 pref, uintptr_t value) {
    uintptr_t payload[2] = {pref, value};
    FrameBroadcast(msgId, (uintptr_t)payload, 0);
}

void FlushTimer(const EvtHeader* header, const void* payload);

void StartTimer(u32 location, u32 delay) {
    if (!HasEventContext())
        return;  // no event loop yet: the quit flush or the next change writes it
    // Killing the old timer first keeps one flush timer per location. The location travels as the
    // timer's parameter, which FlushTimer reads back; the delay is converted from milliseconds to
    // seconds.
    EvtKillTimer(FlushTimer, location);
    EvtSetTimer((f32)delay / 1000.0f, FlushTimer, location);
}

// Records an unsaved change and moves the flush timer. The delay counts from the first change
// since the last Clean, so a run of changes does not restart the full wait each time.
void MarkDirty(u32 location, u32 volatility) {
    ASSERTMSG(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    // During event playback the values still change in memory, but they are not marked, so no
    // flush is scheduled for them.
    if (HasEventContext() && EvtIsPlayback())
        return;
    ASSERTMSG(volatility < arrsize(s_delay), "volatility < arrsize(s_delay)");
    const u32 now = TimeGetMs();
    u32 elapsed = 0;
    if (s_pref.pendingFlags & (1u << location)) {
        // The unsigned difference stays correct when the millisecond clock wraps round.
        elapsed = now - s_pref.firstChange[location];
    } else {
        s_pref.pendingFlags |= 1u << location;
        s_pref.firstChange[location] = now;
    }
    // With volatility 0, a first change at 0 ms sets a 3000 ms timer; a second at 1000 ms leaves
    // 2000 ms, so the flush still falls at 3000 ms. If a window change at 0 ms asked for 30000 ms,
    // an ordinary change at 10000 ms finds its 3000 ms already used up and gets a delay of 0.
    const u32 remaining = elapsed >= s_delay[volatility] ? 0 : s_delay[volatility] - elapsed;
    const u32 delay = remaining < s_pref.flushDelay[location] ? remaining : s_pref.flushDelay[location];
    StartTimer(location, delay);
    s_pref.flushDelay[location] = delay;
    s_pref.dirtyFlags |= 1u << location;
}

void Clean(u32 location) {
    s_pref.flushDelay[location] = NO_DELAY;
    s_pref.dirtyFlags &= ~(1u << location);
    s_pref.pendingFlags &= ~(1u << location);
    s_pref.firstChange[location] = TimeGetMs();
}

// Writes one location if it is dirty. The assertion expects at least one dirty location, so
// whoever cleans a location also has to kill its timer.
void Flush(u32 location) {
    ASSERTMSG(s_pref.dirtyFlags != 0, "s_dirtyFlags != 0");
    if (!(s_pref.dirtyFlags & (1u << location)))
        return;
    switch (location) {
        case PREF_LOCATION_ACCT:
        case PREF_LOCATION_CHAR:
            if (!PrefDataSend(location)) {
                // An upload is still outstanding, or no character is current to take the
                // record: keep the change and try again shortly.
                s_pref.firstChange[location] = TimeGetMs();
                s_pref.flushDelay[location] = PREF_RETRY_MS;
                StartTimer(location, PREF_RETRY_MS);
                return;
            }
            break;
        case PREF_LOCATION_LOCAL:
            if (!PrefSaveLocal()) {
                // Kept dirty: the next change or the quit flush writes it.
                Clean(location);
                // Clean also cleared the pending bit, so the next change begins a full new delay.
                // Unlike the two server locations, no retry timer is started here.
                s_pref.dirtyFlags |= 1u << location;
                return;
            }
            break;
        default:
            ASSERT_SWITCH(location);
    }
    Clean(location);
}

void FlushTimer(const EvtHeader*, const void* payload) {
    EvtTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    Flush(timer.param);
}

void CheckInitialized() {
    ASSERTMSG(s_pref.initialized, "s_initialized");
}

// A key missing from the table gives index 0, so PrefSetEnum with an unknown key selects the first
// entry.
u32 EnumIndexOf(u32 pref, u32 valueKey) {
    const PrefEnumInfo& info = s_enumInfo[pref];
    ASSERTMSG(info.valueCount, "tableCount");
    for (u32 i = 0; i < info.valueCount; ++i)
        if (info.values[i] == valueKey)
            return i;
    return 0;
}

// Each table row is {client value, stored value}. An empty table breaks the contract, since
// PrefSetValueFromStored reads row 0 unconditionally.
void GetMapping(u32 pref, const u32 (**table)[2], u32* count) {
    s_valueInfo[pref].getMappingProc(pref, table, count);
    ASSERTMSG(*table && *count, "mappingPtr && mappingCount");
}

// insertAt is set whether or not the key is found: it is the entry's own position for Remove, or
// the place where Insert keeps the list sorted.
Mapped* FindMapped(u32 key, u32* insertAt) {
    u32 i = 0;
    for (; i < s_pref.mapped.Count() && s_pref.mapped[i].key < key; ++i) {
    }
    *insertAt = i;
    return i < s_pref.mapped.Count() && s_pref.mapped[i].key == key ? &s_pref.mapped[i] : nullptr;
}

// Gives true only on a real change, which the public setters use to decide whether to mark the
// location dirty. The new index is stored before the broadcast, so a listener that reads it back
// gets the new one.
bool SetEnumIndex(u32 pref, u32 index) {
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    if (s_pref.enumIndex[pref] == index)
        return false;
    s_pref.enumIndex[pref] = index;
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, pref, index);
    return true;
}

bool SetFlag(u32 pref, u32 value) {
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    // Only zero against non-zero counts: setting 2 over a stored 1 is no change, and the 1 stays.
    if (!s_pref.flags[pref] == !value)
        return false;
    s_pref.flags[pref] = value;
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, pref, value);
    return true;
}

bool SetString(u32 pref, const char16_t* text) {
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    ASSERTMSG(text, "string");
    const PrefStringInfo& info = s_stringInfo[pref];
    char16_t normalized[PREF_STRING_CHARS];
    // Normalizing comes before the comparison, so input that normalizes to the present text is not
    // taken for a change.
    if (info.normalize) {
        info.normalize(text, normalized);
        text = normalized;
    }
    // Without the case-sensitive flag, text that differs only in letter case counts as equal, and
    // the old spelling stays.
    const int diff = (info.flags & PREF_STRING_CASE_SENSITIVE)
                         ? StrCmp(s_pref.strings[pref], text, PREF_STRING_CHARS)
                         : StrCmpI(s_pref.strings[pref], text, PREF_STRING_CHARS);
    if (!diff)
        return false;
    StrCopy(s_pref.strings[pref], text, PREF_STRING_CHARS);
    return true;
}

// Sends no broadcast itself; PrefSetWindow does that, while the NoDirty path stays silent.
bool SetWindow(u32 pref, const PrefWindow& window) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    if (PrefWindowEqual(s_pref.windows[pref], window))
        return false;
    s_pref.windows[pref] = window;
    return true;
}

}  // namespace

// ---- Hooks ---------------------------------------------------------------------------------

void PrefSetAccountUploadProc(PrefUploadProc proc) {
    s_pref.upload = proc;
}

void PrefSetCharStoreProc(PrefStoreProc proc) {
    s_pref.charStore = proc;
}

void PrefSetLoginTerritoryProc(PrefTerritoryProc proc) {
    s_pref.territory = proc;
}

// With no hook installed the record counts as delivered, so Flush cleans the location instead of
// retrying every three seconds.
bool PrefHandOn(u32 location, u32 bytes, const void* data) {
    if (location == PREF_LOCATION_ACCT)
        return s_pref.upload ? s_pref.upload(bytes, data) : true;
    return s_pref.charStore ? s_pref.charStore(bytes, data) : true;
}

// ---- Getters -------------------------------------------------------------------------------

u32 PrefGetEnum(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return s_enumInfo[pref].values[s_pref.enumIndex[pref]];
}

u32 PrefGetEnumIndex(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return s_pref.enumIndex[pref];
}

u32 PrefGetFlag(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    return s_pref.flags[pref];
}

// Points into the live state, not at a copy: a later change of this preference alters the text
// behind the pointer.
const char16_t* PrefGetString(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    return s_pref.strings[pref];
}

// The value as the client uses it, without the mapping to its stored form that PrefGetValue
// applies.
u32 PrefGetClientValue(u32 pref) {
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    return s_pref.values[pref];
}

// Gives the stored form. For a mapping row {4, 40} and client value 4 this returns 40, while
// PrefGetClientValue returns 4.
u32 PrefGetValue(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    if (s_valueInfo[pref].getMappingProc) {
        u32 at;
        if (const Mapped* m = FindMapped(s_valueInfo[pref].key, &at))
            return m->stored;
    }
    return s_pref.values[pref];
}

void PrefGetWindow(u32 pref, PrefWindow* out) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    *out = s_pref.windows[pref];
}

bool PrefIsWindowVisible(u32 pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    return (s_pref.windows[pref].flags & PREF_WINDOW_VISIBLE) != 0;
}

bool PrefIsWindowDefault(u32 pref) {
    CheckInitialized();
    PrefWindow def;
    PrefDefaultWindow(pref, &def);
    return PrefWindowEqual(s_pref.windows[pref], def);
}

const u32* PrefGetKeys() {
    CheckInitialized();
    return s_pref.keys;
}

// Territories 5 and 6 force mode 3 whatever the flags say. Otherwise the ON flag gives 2 and wins
// over the OFF flag, which gives 0; with neither set the mode is 1.
u32 PrefGetFilterMode() {
    CheckInitialized();
    const u32 territory = s_pref.territory ? s_pref.territory() : 0;
    if (territory == 5 || territory == 6)
        return 3;
    if (s_pref.flags[PREF_FLAG_CONTENT_FILTER_ON])
        return 2;
    if (!s_pref.flags[PREF_FLAG_CONTENT_FILTER_OFF])
        return 1;
    return 0;
}

// ---- Setters -------------------------------------------------------------------------------

bool PrefWindowEqual(const PrefWindow& x, const PrefWindow& y) {
    // Coordinates are compared after rounding, so a move from 10.2 to 10.4 is no change and the
    // stored 10.2 remains.
    return x.flags == y.flags && MathRound(x.a) == MathRound(y.a) && MathRound(x.b) == MathRound(y.b) &&
           MathRound(x.c) == MathRound(y.c) && MathRound(x.d) == MathRound(y.d);
}

// The index must lie inside the preference's values table, because PrefGetEnum later uses it
// unchecked.
void PrefSetEnumIndexNoDirty(u32 pref, u32 index) {
    SetEnumIndex(pref, index);
}

void PrefSetFlagNoDirty(u32 pref, u32 value) {
    SetFlag(pref, value);
}

void PrefSetStringNoDirty(u32 pref, const char16_t* text) {
    SetString(pref, text);
}

void PrefSetWindowNoDirty(u32 pref, const PrefWindow* window) {
    SetWindow(pref, *window);
}

// Expects PREF_KEYS entries. Unlike PrefSetKeys it renews the key remap even when nothing differs.
void PrefSetKeysNoDirty(const u32* keys) {
    memcpy(s_pref.keys, keys, sizeof(s_pref.keys));
    PrefRemapKeys();
}

void PrefRemapKeys() {
    FrameSetKeyRemap(PREF_KEYS, s_pref.keys);
}

void PrefSetEnum(u32 pref, u32 valueKey) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    if (SetEnumIndex(pref, EnumIndexOf(pref, valueKey)))
        MarkDirty(s_enumInfo[pref].location, 0);
}

void PrefSetFlag(u32 pref, u32 value) {
    CheckInitialized();
    if (SetFlag(pref, value))
        MarkDirty(s_flagInfo[pref].location, 0);
}

void PrefSetString(u32 pref, const char16_t* text) {
    CheckInitialized();
    if (SetString(pref, text))
        MarkDirty(s_stringInfo[pref].location, 0);
}

// Stores a client value and keeps the mapped list in step with it. An unchanged value, compared
// after clamping, returns early without a dirty mark.
void PrefStoreValue(u32 pref, u32 value, bool markDirty) {
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo& info = s_valueInfo[pref];
    if (info.clampProc)
        value = info.clampProc(value);
    if (value == s_pref.values[pref])
        return;
    s_pref.values[pref] = value;
    if (info.getMappingProc) {
        const u32(*table)[2] = nullptr;
        u32 count = 0;
        GetMapping(pref, &table, &count);
        u32 i = 0;
        // Every value that survives clamping needs a row in the table, as the code below reads row
        // i.
        while (i < count && table[i][0] != value)
            ++i;
        ASSERTMSG(i < count, "mappingPtr != mappingTerm");
        u32 at;
        Mapped* m = FindMapped(info.key, &at);
        // A row {4, 40} adds or updates an entry holding 40; a row {5, 5} needs none, so an entry
        // left from an earlier value is removed.
        if (table[i][1] != value) {
            if (m)
                m->stored = table[i][1];
            else
                s_pref.mapped.Insert({info.key, table[i][1]}, at);
        } else if (m) {
            s_pref.mapped.Remove(at);
        }
    }
    if (markDirty)
        MarkDirty(info.location, 0);
}

// The reverse of the mapping in PrefStoreValue, used for loaded records. A stored value with no
// row falls back to the client value of the first row; where two rows share a stored value, the
// first one wins.
void PrefSetValueFromStored(u32 pref, u32 stored, bool markDirty) {
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    u32 value = stored;
    if (s_valueInfo[pref].getMappingProc) {
        const u32(*table)[2] = nullptr;
        u32 count = 0;
        GetMapping(pref, &table, &count);
        value = table[0][0];
        for (u32 i = 0; i < count; ++i) {
            if (table[i][1] == stored) {
                value = table[i][0];
                break;
            }
        }
    }
    PrefStoreValue(pref, value, markDirty);
}

void PrefSetValue(u32 pref, u32 value) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo& info = s_valueInfo[pref];
    // The strict flag only adds a log line and an assertion; PrefStoreValue clamps the value
    // either way.
    if ((info.flags & PREF_VALUE_STRICT) && info.clampProc) {
        const u32 clamped = info.clampProc(value);
        if (clamped != value) {
            LogMsg(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, value, clamped);
            ASSERTMSG(clamped == value, "clampedValue == clientValue");
        }
    }
    PrefStoreValue(pref, value, true);
    // Sent even when the value did not change, and it carries the stored form, not the client
    // value passed in.
    Broadcast(UI_MSG_PREF_VALUE_CHANGED, pref, PrefGetValue(pref));
}

void PrefSetWindow(u32 pref, const PrefWindow* window) {
    CheckInitialized();
    if (SetWindow(pref, *window)) {
        MarkDirty(s_windowInfo[pref].location, 1);
        // The message carries the address of the live window, so a listener sees later changes
        // through it too.
        Broadcast(UI_MSG_PREF_WINDOW_CHANGED, pref, (uintptr_t)&s_pref.windows[pref]);
    }
}

void PrefSetWindowVisible(u32 pref, bool visible) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    // Works on a copy: changing the stored window directly would make PrefSetWindow find no
    // difference and skip the dirty mark and the broadcast.
    PrefWindow window = s_pref.windows[pref];
    window.flags = (window.flags & ~PREF_WINDOW_VISIBLE) | (visible ? PREF_WINDOW_VISIBLE : 0);
    PrefSetWindow(pref, &window);
}

void PrefResetWindow(u32 pref) {
    CheckInitialized();
    PrefWindow window;
    PrefDefaultWindow(pref, &window);
    PrefSetWindow(pref, &window);
}

void PrefSetKeys(u32 count, const u32* keys) {
    CheckInitialized();
    ASSERTMSG(count == PREF_KEYS, "count == KEYS");
    if (!memcmp(s_pref.keys, keys, sizeof(s_pref.keys)))
        return;
    memcpy(s_pref.keys, keys, sizeof(s_pref.keys));
    MarkDirty(PREF_LOCATION_ACCT, 0);
    PrefRemapKeys();
}

// Modes 2 and 0 each set one flag and clear the other. Any other mode clears both, which
// PrefGetFilterMode reads as 1.
void PrefSetFilterMode(u32 mode) {
    PrefSetFlag(PREF_FLAG_CONTENT_FILTER_ON, mode == 2);
    PrefSetFlag(PREF_FLAG_CONTENT_FILTER_OFF, mode == 0);
}

void PrefMakeWindow(u32 pref, const PrefPlacement* placement, PrefWindow* out) {
    // Starts from the current window, so flag bits outside the table, such as 0x1, survive. Each
    // mapped bit is set or cleared: placement flags 0x5 set 0x2 and 0x20 and clear 0x4, 0x8 and
    // 0x10.
    PrefGetWindow(pref, out);
    static const u32 map[][2] = {{0x1, 0x2}, {0x2, 0x4}, {0x4, 0x20}, {0x8, 0x10}, {0x10, 0x8}};
    for (const auto& m : map)
        out->flags = (placement->flags & m[0]) ? (out->flags | m[1]) : (out->flags & ~m[1]);
    out->a = placement->p1;
    out->d = placement->p2;
    out->c = placement->p3;
    out->b = placement->p4;
}

// The inverse of PrefMakeWindow for the mapped bits: window flags 0x22 give placement flags 0x5.
// Other window bits are dropped, and the coordinates are reordered the same way.
void PrefWindowToPlacement(const PrefWindow* window, PrefPlacement* out) {
    *out = {};
    static const u32 map[][2] = {{0x2, 0x1}, {0x4, 0x2}, {0x8, 0x10}, {0x10, 0x8}, {0x20, 0x4}};
    for (const auto& m : map)
        if (window->flags & m[0])
            out->flags |= m[1];
    out->p1 = window->a;
    out->p2 = window->d;
    out->p3 = window->c;
    out->p4 = window->b;
}

// ---- Graphics detection --------------------------------------------------------------------

void PrefDetectGraphics(bool useDevice, PrefGraphics* out) {
    u32 caps, c, b;
    u64 memory;
    if (useDevice) {
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        c = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS_LEVEL_A);
        b = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS_LEVEL_B);
    } else {
        caps = 0;
        memory = 0;
        // Without a device the first adapter is asked directly, and both capability levels are
        // taken as 1. So highShaders, which needs level 2, stays off on this path.
        GrDeviceQueryAdapter(0, 0, 0, nullptr, &caps, &memory);
        c = b = 1;
    }
    const u64 memMB = memory >> 20;
    const bool shaders = (caps & 0x100) != 0;
    const bool high = (caps & 0x8000) != 0 && (caps & 0x800000) != 0;
    // The memory limits differ at the edge: exactly 32 MB is enough for reflections but not for
    // terrain 3 or shadows 2. For example, caps 0x808100 with 64 MB and both levels 1 give
    // reflections 2, terrain 3, shadows 2 and postProcess on.
    out->reflections = shaders && memMB >= 32 ? (b < 1 ? 1 : b >= 2 ? 3 : 2) : 0;
    out->terrain = memMB < 16 || !shaders || (!c && !b) ? 1 : (memMB > 32 && (caps & 0x8000)) ? 3 : 2;
    out->shadows = memMB > 32 && b >= 1 ? 2 : 1;
    out->postProcess = high && memMB >= 64 && c >= 1;
    out->highShaders = high && c >= 2;
    out->textureLod = memMB <= 8 ? 2 : memMB <= 16 ? 1 : 0;
}

// ---- Loading, flushing, server data --------------------------------------------------------

void PrefLoad() {
    if (s_pref.initialized)
        return;
    // Set before the defaults are applied, because the public getters and setters assert it.
    s_pref.initialized = true;
    for (u32 location = 0; location < PREF_LOCATION_COUNT; ++location)
        Clean(location);
    PrefApplyWindowDefaults();
    PrefApplyAcctDefaults();
    PrefApplyCharDefaults();
    PrefApplyLocalDefaults();
    // Local data is loaded last so that it overrides the defaults; the parameter flag leaves the
    // defaults in place.
    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        PrefLoadLocal();
}

void PrefUnload() {
    if (HasEventContext()) {
        for (u32 location = 0; location < PREF_LOCATION_COUNT; ++location)
            EvtKillTimer(FlushTimer, location);
    }
    // The hooks are saved across the rebuild, so they need not be installed again before the next
    // PrefLoad. Everything else returns to its initial state, and unsaved changes are dropped
    // without being written.
    const PrefUploadProc upload = s_pref.upload;
    const PrefStoreProc charStore = s_pref.charStore;
    const PrefTerritoryProc territory = s_pref.territory;
    // Running the destructor before the placement new lets the mapped array release its storage.
    s_pref.~PrefState();
    new (&s_pref) PrefState();
    s_pref.upload = upload;
    s_pref.charStore = charStore;
    s_pref.territory = territory;
}

void PrefFlush() {
    // Handles only the local location; account and character changes wait for their timers.
    // Checking the dirty bit here also satisfies the assertion in Flush.
    if (!s_pref.initialized || !(s_pref.dirtyFlags & (1u << PREF_LOCATION_LOCAL)))
        return;
    if (HasEventContext()) {
        if (EvtIsPlayback())
            return;
        EvtKillTimer(FlushTimer, PREF_LOCATION_LOCAL);  // written now: nothing left for it
    }
    Flush(PREF_LOCATION_LOCAL);
}

void PrefResetServerPrefs() {
    CheckInitialized();
    for (u32 location : {(u32)PREF_LOCATION_ACCT, (u32)PREF_LOCATION_CHAR}) {
        // Drops unsent changes along with their timers. Local preferences keep their dirty state
        // and are not reset.
        Clean(location);
        if (HasEventContext())
            EvtKillTimer(FlushTimer, location);
    }
    PrefApplyWindowDefaults();
    PrefApplyAcctDefaults();
    PrefApplyCharDefaults();
}

void PrefApplyAccountData(u32 bytes, const void* data) {
    CheckInitialized();
    ASSERTMSG(bytes || !data, "bytes || !data");
    PrefDataApply(PREF_LOCATION_ACCT, bytes, data);
    // Runs even when there was no data or the record held no keys, so the remap matches the keys
    // now in memory.
    PrefRemapKeys();
}

void PrefApplyCharData(u32 bytes, const void* data) {
    CheckInitialized();
    ASSERTMSG(bytes || !data, "bytes || !data");
    PrefWindow& window = s_pref.windows[PREF_WINDOW_CHAR_ONLY];
    if (window.flags & PREF_WINDOW_VISIBLE) {
        // Hidden in place, without a dirty mark, before the record is read. Afterwards the window
        // is visible only if the record makes it so; with empty data it stays hidden.
        window.flags &= ~PREF_WINDOW_VISIBLE;
        Broadcast(UI_MSG_PREF_WINDOW_CHANGED, PREF_WINDOW_CHAR_ONLY, (uintptr_t)&window);
    }
    PrefDataApply(PREF_LOCATION_CHAR, bytes, data);
}
