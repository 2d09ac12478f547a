// The redirect record (archive file 11): the instance the player is in, written while there so
// that a client restarted within a few minutes can return to it. 73 bytes, little-endian:
// version 1, the program's build, game type, map, special, the game server's 24-byte address,
// value, flag, the character's key, the minute it was written and a CRC-32 of the bytes before.
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Kx/Mission/MissionInt.h"

using namespace MissionClient;

namespace {

// The offsets follow from the field sizes: the address at 17 takes 24 bytes and ends at 41, the
// key at 49 takes 16 and ends at 65, and the CRC at 69 ends at 73. Encode and ReadValid use the
// same offsets as plain numbers, so a change to a field must be made in both, with a new version.
constexpr u32 RECORD_FILE = 11;
constexpr u32 RECORD_BYTES = 73;
constexpr u32 RECORD_CRC_AT = 69;
constexpr u8 RECORD_VERSION = 1;
// The comparison is strict, so a record 10 minutes old is accepted and one of 11 is not. The
// refresh of 60 seconds keeps the minute well inside this while the timer runs.
constexpr u32 RECORD_MAX_AGE_MINUTES = 11;
constexpr f32 RECORD_REFRESH_SECONDS = 60.0f;
constexpr u32 TIMER_PARAM = 0x4D52;

struct Record {
    JoinParams join;
    u8 charKey[MISSION_KEY_BYTES];
};

void Put32(u8* at, u32 v) {
    StoreLe32(at, v);
}

// The CRC is computed last because it covers bytes 0 to 68, the minute included.
void Encode(const JoinParams& p, const u8 charKey[MISSION_KEY_BYTES], u32 minutes, u8 out[RECORD_BYTES]) {
    out[0] = RECORD_VERSION;
    Put32(out + 1, ProgramGetBuild());
    Put32(out + 5, p.gameType);
    Put32(out + 9, p.mapId);
    Put32(out + 13, p.special);
    memcpy(out + 17, &p.address, MISSION_ADDRESS_BYTES);
    Put32(out + 41, p.value);
    Put32(out + 45, p.flag);
    memcpy(out + 49, charKey, MISSION_KEY_BYTES);
    Put32(out + 65, minutes);
    Put32(out + RECORD_CRC_AT, CrcCompute(0, out, RECORD_CRC_AT));
}

// The record when the file holds a valid one.
bool ReadValid(Record* out) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(RECORD_FILE, path);
    HFile f = FileOpen(path, FILE_OPEN_READ);
    if (!f)
        return false;
    u32 bytes = 0;
    const u8* data = (const u8*)FileLock(f, &bytes);
    bool valid = false;
    // The size is checked before any offset is read, so a short file never leads to a read past
    // its end.
    if (data && bytes == RECORD_BYTES) {
        const u32 now = TimeGetMinutes();
        const u32 written = LoadLe32(data + 65);
        valid = data[0] == RECORD_VERSION && LoadLe32(data + 1) == ProgramGetBuild() &&
                LoadLe32(data + RECORD_CRC_AT) == CrcCompute(0, data, RECORD_CRC_AT) && written <= now &&
                now - written < RECORD_MAX_AGE_MINUTES;
        // The output is filled only for a valid record; after false the caller's Record is still
        // unset.
        if (valid) {
            out->join.gameType = LoadLe32(data + 5);
            out->join.mapId = LoadLe32(data + 9);
            out->join.special = LoadLe32(data + 13);
            memcpy(&out->join.address, data + 17, MISSION_ADDRESS_BYTES);
            out->join.value = LoadLe32(data + 41);
            out->join.flag = LoadLe32(data + 45);
            memcpy(out->charKey, data + 49, MISSION_KEY_BYTES);
        }
    }
    // The view is given back before the handle is closed, and the handle is closed whether or not
    // the lock worked.
    if (data)
        FileUnlock(f, data);
    HandleClose(f);
    return valid;
}

// The timer is set again after each write, with the same function and parameter that
// RedirectStopTimer uses to kill it.
void OnTimer(const EvtHeader*, const void*) {
    RedirectWrite();
    EvtSetTimer(RECORD_REFRESH_SECONDS, OnTimer, TIMER_PARAM);
}

}  // namespace

namespace MissionClient {

// Without a special, or when the game was entered quietly, there is nothing to return to, so an
// older record is removed instead of being left to be read.
void RedirectWrite() {
    const Context* c = Ctx();
    if (!c->pendingJoin.special || (c->gameFlags & MISSION_GAME_ENTERED_QUIET)) {
        MissionCliDeleteRedirectRecord();
        return;
    }
    u8 record[RECORD_BYTES];
    Encode(c->pendingJoin, c->charKey, TimeGetMinutes(), record);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(RECORD_FILE, path);
    HFile f = FileOpen(path, FILE_OPEN_WRITE);
    if (!f) {
        LogMsg(2, "Mission client: the redirect record cannot be written");
        return;
    }
    // The handle is closed before the deletion, so the file is not held open by this function when
    // it is deleted.
    if (!FileWriteWait(f, record, RECORD_BYTES)) {
        LogMsg(2, "Mission client: the redirect record was not written whole; it is deleted");
        HandleClose(f);
        MissionCliDeleteRedirectRecord();
        return;
    }
    HandleClose(f);
}

void RedirectStartTimer() {
    Context* c = Ctx();
    c->gameFlags |= MISSION_GAME_REDIRECT_TIMER;
    // Killing the timer first makes a repeated start leave one timer, counting from the latest
    // call.
    EvtKillTimer(OnTimer, TIMER_PARAM);
    EvtSetTimer(RECORD_REFRESH_SECONDS, OnTimer, TIMER_PARAM);
}

void RedirectStopTimer() {
    Ctx()->gameFlags &= ~MISSION_GAME_REDIRECT_TIMER;
    EvtKillTimer(OnTimer, TIMER_PARAM);
}

}  // namespace MissionClient

bool MissionCliRejoinFromRecord() {
    Record r;
    if (!ReadValid(&r))
        return false;
    // The record is read into a local copy first, so the guilds are left only when there is an
    // instance to go back to.
    Procs().guildLeaveAll();
    BeginMapChange(r.join, 0);
    return true;
}

// The whole validity check runs again here, so an expired or damaged record matches no key.
bool MissionCliRedirectRecordMatches(const u8 key[MISSION_KEY_BYTES]) {
    Record r;
    return ReadValid(&r) && !memcmp(r.charKey, key, MISSION_KEY_BYTES);
}

bool MissionCliGetRedirectAddress(NetAddress* out) {
    Record r;
    if (!ReadValid(&r)) {
        // A caller that ignores the result gets a zeroed address, not old contents.
        memset(out, 0, sizeof *out);
        return false;
    }
    *out = r.join.address;
    return true;
}

void MissionCliDeleteRedirectRecord() {
    // The check makes a call without a record harmless, as in RedirectWrite, which may come here
    // at every refresh.
    if (FileExistsInArchive(nullptr, RECORD_FILE, 0))
        FileDelete(nullptr, RECORD_FILE);
}
