// Manifests: the lists of content files the game server sends before a map is entered, received
// in two id streams (composites, files), ranked against the one under way and handed to the
// download manager; and the per-mission progress store (archive file 5) that tells the server
// which missions' files the client already holds.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Riff.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Mission/MissionIdStream.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"

using namespace MissionClient;

namespace {

// The manifest types: download flags, rank, whether a completion callback runs and on which of
// the download manager's two lists.
struct ManifestType {
    u32 flags;
    u32 rank;
    bool callback;
    bool list;
};
constexpr ManifestType TYPES[MISSION_MANIFEST_TYPES] = {
    {0x3, 3, true, true},
    {0x11, 2, true, true},
    {0x1, 3, false, true},
    {0x9, 1, true, false},
};
constexpr u32 TYPE_MAP = 0;
constexpr u32 TYPE_EXCEPT_SKILLS = 2;
constexpr u32 TYPE_PROGRESS = 3;
constexpr u32 FLAG_LOW_PRIORITY = 0x8;

constexpr u32 STORE_FILE = 5;
constexpr u32 STORE_TYPE = 4;
// Eight bytes of stamp followed by a four-byte map count.
constexpr u32 STORE_HEAD_BYTES = 12;
constexpr u32 STORE_VALUE_BYTES = MISSION_MAPS * 4;
constexpr u64 STORE_MAX_AGE = 864000000000ull;  // one day of FILETIME units

// The phase is left as it is; callers that must refuse further data reset it themselves.
void ClearBuffers(Manifest& m) {
    m.buffers[0].clear();
    m.buffers[1].clear();
}

void OnDownloaded();

// A type of MISSION_MANIFEST_TYPES means that no manifest is under way, so a second call does
// nothing. The callback is removed before the downloads are cancelled, so that the cancelling
// cannot run OnDownloaded and mark unfinished files as held.
void Cancel(Manifest& m) {
    if (m.type == MISSION_MANIFEST_TYPES)
        return;
    Procs().removeCallback(OnDownloaded);
    Procs().cancelAll();
    m.type = MISSION_MANIFEST_TYPES;
    m.mission = MISSION_NO_MAP;
    m.value = 0;
}

// ---- The progress store ----

void Load() {
    // Reads the store on first use; each reader or writer of progress calls this first. LOADED is
    // set before the file is opened, so a missing or invalid file gives an empty store and is not
    // tried again until the context's progress is reset.
    Progress& p = Ctx()->progress;
    if (p.flags & Progress::LOADED)
        return;
    memset(p.values, 0, sizeof p.values);
    memset(p.mask, 0, sizeof p.mask);
    p.stamp = 0;
    // DIRTY stays set unless a valid file is read, so an empty store gets written at the next
    // Save.
    p.flags = Progress::LOADED | Progress::DIRTY;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(STORE_FILE, path);
    HFile f = FileOpen(path, FILE_OPEN_READ);
    if (!f)
        return;
    u32 bytes = 0;
    const void* data = FileLock(f, &bytes);
    // The container is opened without a copy and reads from the locked file data, so it must be
    // closed before the file is unlocked.
    HRiff riff = data && RiffGetType(bytes, data) == STORE_TYPE ? RiffOpen(RIFF_OPEN_NO_COPY, bytes, data) : nullptr;
    if (riff) {
        u32 headBytes = 0, maskBytes = 0, valueBytes = 0;
        const u8* head = (const u8*)RiffChunkLockRead(riff, 0, &headBytes);
        const u8* mask = (const u8*)RiffChunkLockRead(riff, 1, &maskBytes);
        const u8* values = (const u8*)RiffChunkLockRead(riff, 2, &valueBytes);
        // All chunks must have their exact sizes and the stored map count must equal MISSION_MAPS;
        // a store made for a table of another size is refused whole.
        if (head && mask && values && headBytes == STORE_HEAD_BYTES && LoadLe32(head + 8) == MISSION_MAPS &&
            maskBytes == MISSION_MASK_BYTES && valueBytes == STORE_VALUE_BYTES) {
            memcpy(&p.stamp, head, sizeof p.stamp);
            memcpy(p.mask, mask, MISSION_MASK_BYTES);
            for (u32 i = 0; i < MISSION_MAPS; ++i)
                p.values[i] = LoadLe32(values + 4 * i);
            p.flags &= ~Progress::DIRTY;
            const u64 now = TimeGetFileTime();
            // The first test catches a stamp in the future, for which the unsigned subtraction
            // would wrap. Only the mask expires: the values stay, so ProgressEntries can set a bit
            // again when the server's value still matches.
            if (p.stamp > now || now - p.stamp > STORE_MAX_AGE) {
                memset(p.mask, 0, sizeof p.mask);
                p.stamp = now;
                p.flags |= Progress::DIRTY;
            }
        } else {
            LogMsg(2, "Mission client: the progress store is not valid; it starts empty");
            p.stamp = 0;
            memset(p.mask, 0, sizeof p.mask);
            memset(p.values, 0, sizeof p.values);
        }
        const void* locked[3] = {head, mask, values};
        for (u32 id = 0; id < 3; ++id) {
            // Only chunks that were really locked are unlocked, since any of the three may be
            // absent.
            if (locked[id])
                RiffChunkUnlockRead(riff, id);
        }
        RiffClose(riff);
    }
    if (data)
        FileUnlock(f, data);
    HandleClose(f);
}

void Save() {
    Progress& p = Ctx()->progress;
    // Without LOADED the values in memory are just defaults, and writing them would overwrite a
    // good file. Without DIRTY there is nothing new to write.
    if ((p.flags & (Progress::LOADED | Progress::DIRTY)) != (Progress::LOADED | Progress::DIRTY))
        return;
    HRiff riff = RiffCreate(STORE_TYPE);
    // The chunk order and layout must match what Load expects: 0 is the stamp and map count, 1 the
    // mask, 2 the values as little-endian words.
    TArray<u8>* head = RiffChunkLockWrite(riff, 0);
    head->Add((const u8*)&p.stamp, sizeof p.stamp);
    u8 count[4];
    StoreLe32(count, MISSION_MAPS);
    head->Add(count, sizeof count);
    RiffChunkUnlockWrite(riff, 0);
    RiffChunkLockWrite(riff, 1)->Add(p.mask, MISSION_MASK_BYTES);
    RiffChunkUnlockWrite(riff, 1);
    TArray<u8>* values = RiffChunkLockWrite(riff, 2);
    for (u32 v : p.values) {
        u8 word[4];
        StoreLe32(word, v);
        values->Add(word, sizeof word);
    }
    RiffChunkUnlockWrite(riff, 2);
    TArray<u8> bytes;
    RiffSave(riff, &bytes);
    RiffClose(riff);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(STORE_FILE, path);
    HFile f = FileOpen(path, FILE_OPEN_WRITE);
    if (!f || !FileWriteWait(f, bytes.Ptr(), bytes.Count()))
        LogMsg(2, "Mission client: the progress store was not written");
    if (f)
        HandleClose(f);
    p.flags &= ~Progress::DIRTY;
}

void Mark(u32 mission, u32 value) {
    if (mission >= MISSION_MAPS) {
        LogMsg(2, "Mission client: mission %u is past the tables; its progress is not kept", mission);
        return;
    }
    // The store is loaded before the change, because a later Load would start by zeroing the
    // tables.
    Load();
    Progress& p = Ctx()->progress;
    // One bit per mission: mission 13 is bit 5 of byte 1, mask 0x20.
    p.mask[mission / 8] |= (u8)(1u << (mission % 8));
    p.values[mission] = value;
    p.flags |= Progress::DIRTY;
    Save();
}

// Runs when the files of a manifest whose type has a callback are done. It records the progress,
// takes the follow-up step for the type and then marks the manifest slot idle.
void OnDownloaded() {
    Context* c = Ctx();
    Manifest& m = c->download;
    if (m.type == TYPE_PROGRESS) {
        Mark(m.mission, m.value);
        // Each finished progress manifest asks for the next queued mission, so the queue is worked
        // off one at a time.
        ProgressNext();
    } else if (m.type == TYPE_MAP) {
        if (c->map == MISSION_MAP_GAME)
            Mark(m.mission, m.value);
        if (!m.skillFiles.empty()) {
            // The list is moved to a local first, so the pointer in the broadcast stays valid even
            // if a receiver causes the manifest's own list to change. It is valid only during the
            // broadcast.
            const std::vector<u32> files = std::move(m.skillFiles);
            m.skillFiles.clear();
            Broadcast(UI_MSG_MANIFEST_SKILL_FILES, {files.size(), (uintptr_t)files.data()});
        }
        Send({0x87});
    }
    // The slot is fetched again because the calls above can run other code.
    Manifest& after = Ctx()->download;
    after.type = MISSION_MANIFEST_TYPES;
    after.mission = MISSION_NO_MAP;
    after.value = 0;
}

}  // namespace

namespace MissionClient {

void ManifestSelectPhase(u32 phase) {
    if (phase > 1) {
        LogMsg(2, "Mission message 0x197: manifest phase %u ignored", phase);
        return;
    }
    Manifest& m = Ctx()->download;
    // Selecting a phase again discards what it had collected.
    m.buffers[phase].clear();
    m.phase = phase;
    // Phase 0 opens a new manifest and ends the dropped state. Phase 1 does not, so the second
    // half of a dropped manifest cannot revive it.
    if (phase == 0)
        m.dropped = false;
}

void ManifestAppend(u32 bytes, const u8* data) {
    Manifest& m = Ctx()->download;
    if (m.phase == MISSION_MANIFEST_PHASE_NONE) {
        LogMsg(2, "Mission message 0x195: manifest data without a phase ignored");
        return;
    }
    std::vector<u8>& buffer = m.buffers[m.phase];
    const u32 limit = DeployGetU32("mission.manifestBytes");
    // The limit holds for each phase's buffer, not for both together; a buffer that reaches it
    // exactly is still accepted.
    if (buffer.size() + bytes > limit) {
        LogMsg(2, "Mission message 0x195: a manifest passes %u bytes; it is dropped", limit);
        ClearBuffers(m);
        // Without a phase, later chunks are refused until ManifestSelectPhase is called again.
        m.phase = MISSION_MANIFEST_PHASE_NONE;
        m.dropped = true;
        return;
    }
    buffer.insert(buffer.end(), data, data + bytes);
}

// Ends the sequence of ManifestSelectPhase and ManifestAppend: it decides whether the manifest may
// run, decodes both streams, expands them to file ids and starts the download.
void ManifestComplete(u32 type, u32 mission, u32 value) {
    Context* c = Ctx();
    Manifest& m = c->download;
    if (type >= MISSION_MANIFEST_TYPES || c->map == MISSION_MAP_NONE) {
        LogMsg(2, "Mission message 0x196: manifest of type %u on map kind %u ignored", type, c->map);
        return;
    }
    // What was left of a dropped manifest is no manifest: nothing is asked for.
    if (m.dropped) {
        LogMsg(2, "Mission message 0x196: the manifest of mission %u was dropped; its end is ignored", mission);
        m.dropped = false;
        return;
    }
    const ManifestType& t = TYPES[type];
    // Of the four types only the progress type, with flags 0x9, has this bit. It gives way while a
    // loading screen is up.
    if ((t.flags & FLAG_LOW_PRIORITY) && Procs().isLoadingScreenActive()) {
        ClearBuffers(m);
        return;
    }
    // A lower rank is discarded and a higher one cancels what is running: a map manifest of rank 3
    // displaces a progress manifest of rank 1, never the reverse. Equal ranks pass both tests, so
    // the new files are requested without a cancel and the slot takes the new manifest's data.
    if (m.type != MISSION_MANIFEST_TYPES) {
        const u32 active = TYPES[m.type].rank;
        if (t.rank < active) {
            ClearBuffers(m);
            return;
        }
        if (t.rank > active)
            Cancel(m);
    }
    std::vector<u32> decoded, composites;
    // Both streams must decode before any file is requested. An empty stream is valid and adds no
    // ids.
    if (!MissionIdStreamDecode(m.buffers[1].data(), (u32)m.buffers[1].size(), &decoded) ||
        !MissionIdStreamDecode(m.buffers[0].data(), (u32)m.buffers[0].size(), &composites)) {
        LogMsg(2, "Mission message 0x196: a manifest's id stream is not valid; it is dropped");
        ClearBuffers(m);
        m.phase = MISSION_MANIFEST_PHASE_NONE;
        return;
    }
    TArray<u32> files;
    // In an outpost a map manifest also covers the files of all composites, besides those the
    // server named.
    if (type == TYPE_MAP && c->map == MISSION_MAP_OUTPOST)
        Procs().compositeGetAllFiles(&files);
    files.Add(decoded.data(), (u32)decoded.size());
    Procs().compositeGetManifestFiles((u32)composites.size(), composites.data(), &files);
    if (type != TYPE_EXCEPT_SKILLS && c->map == MISSION_MAP_GAME) {
        for (u32 file : files) {
            // The binary search relies on the sorted order that CollectSkillFiles leaves. The
            // matches are held back until OnDownloaded announces them.
            if (std::binary_search(m.skillFileSet.begin(), m.skillFileSet.end(), file))
                m.skillFiles.push_back(file);
        }
    }
    // The slot is filled before the callback is registered, because OnDownloaded takes the type,
    // mission and value from it.
    m.type = type;
    m.mission = mission;
    m.value = value;
    m.phase = MISSION_MANIFEST_PHASE_NONE;
    ClearBuffers(m);
    Procs().requestFiles(files.Count(), files.Ptr(), t.flags);
    if (t.callback)
        Procs().callWhenDone(OnDownloaded, t.list);
}

void ProgressEntries(u32 count, const u32* missions, const u32* values) {
    // All entries are checked before one is applied, so a message with a bad mission changes
    // nothing.
    for (u32 i = 0; i < count; ++i) {
        if (missions[i] >= MISSION_MAPS) {
            LogMsg(2, "Mission message 0x19e: mission %u is past the tables; the entries are ignored", missions[i]);
            return;
        }
    }
    Load();
    Progress& p = Ctx()->progress;
    for (u32 i = 0; i < count; ++i) {
        const u32 mission = missions[i];
        // An equal value means the files are already held at the server's state, so the bit is set
        // without a download. A different value queues the mission, and its new value is stored
        // only by Mark once the files have arrived.
        if (p.values[mission] == values[i]) {
            // Only a bit that was clear makes the store dirty; a message that repeats known
            // progress causes no file write.
            if (!(p.mask[mission / 8] & (1u << (mission % 8))))
                p.flags |= Progress::DIRTY;
            p.mask[mission / 8] |= (u8)(1u << (mission % 8));
        } else if (p.queue.size() < MISSION_MAPS) {
            p.queue.push_back(mission);
        } else {
            LogMsg(2, "Mission message 0x19e: %u missions wait for their manifests; mission %u is left",
                   (u32)p.queue.size(), mission);
        }
    }
    Save();
}

void ProgressNext() {
    Load();
    Progress& p = Ctx()->progress;
    if (p.queue.empty()) {
        // An empty queue ends the round: the whole mask goes to the server to say which missions
        // are held.
        Send({0x91, MISSION_MASK_BYTES, (uintptr_t)p.mask});
        return;
    }
    const u32 mission = p.queue.front();
    // The mission leaves the queue when it is asked for, not when its files arrive.
    p.queue.pop_front();
    Send({0x92, mission});
}

void ProgressClearMask() {
    Load();
    Progress& p = Ctx()->progress;
    // The values are kept, so missions whose value still matches regain their bit without a
    // download.
    memset(p.mask, 0, sizeof p.mask);
    p.stamp = TimeGetFileTime();
    p.flags |= Progress::DIRTY;
    Save();
}

void CollectSkillFiles() {
    std::vector<u32>& set = Ctx()->download.skillFileSet;
    // The set is built once; MissionCliManifestReset does not touch it, so later connections reuse
    // it.
    if (!set.empty())
        return;
    for (u32 skill = 0; skill < SKILLS; ++skill) {
        for (u32 file : ConstSkillGet(skill)->files) {
            // A zero marks an unused file slot of a skill.
            if (file)
                set.push_back(file);
        }
    }
    // Sorting comes first because unique removes only neighbouring duplicates.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

}  // namespace MissionClient

void MissionCliManifestReset() {
    Context* c = Ctx();
    Cancel(c->download);
    // Unsaved progress must be written before the store is replaced. The fresh one has LOADED
    // clear and an empty queue, so the next access reads the file again.
    Save();
    c->progress = Progress{};
}

// While no manifest is under way the type is MISSION_MANIFEST_TYPES and the mission
// MISSION_NO_MAP.
void MissionCliGetManifest(u32* type, u32* mission, u32* value) {
    const Manifest& m = Ctx()->download;
    *type = m.type;
    *mission = m.mission;
    *value = m.value;
}

// The first call may read the store from disk. A result of 0 can mean a mission past the tables as
// well as one without progress.
u32 MissionCliGetProgressValue(u32 mission) {
    if (mission >= MISSION_MAPS)
        return 0;
    Load();
    return Ctx()->progress.values[mission];
}

// The bit can be clear while MissionCliGetProgressValue still gives a value, for instance after
// the mask has expired.
bool MissionCliGetProgressBit(u32 mission) {
    if (mission >= MISSION_MAPS)
        return false;
    Load();
    return Ctx()->progress.mask[mission / 8] & (1u << (mission % 8));
}
