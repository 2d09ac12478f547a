// What the authentication channel keeps in the archive's settings file: the machine id
// (record 2/1) and the preferred server address (record 2/2).
#include <cstring>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Kx/Net/Cli/GcInternal.h"

namespace {

// Layout: id at 0, number of ids made so far at 16, hash of the computer name at 20.
constexpr u32 MACHINE_RECORD_BYTES = 24;
constexpr u32 ADDRESS_RECORD_BYTES = 28;
// In seconds, compared inclusively: an address saved 43199 seconds ago is still used, one of 43200
// (12 hours) is not.
constexpr u32 ADDRESS_MAX_AGE = 43199;
constexpr u32 COMPUTER_NAME_UNITS = 256;

bool s_machineIdMade;
u8 s_machineId[GC_ID_BYTES];
// Once set, the address in memory wins over the record, and its age is no longer checked.
bool s_addressSaved;
NetAddress s_address;

// The whole record, or false when it does not exist.
bool ReadRecord(u32 stream, TArray<u8>* out) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(GC_SETTINGS_FILE, stream, path);
    HFile f = FileOpen(path, FILE_OPEN_READ);
    if (!f)
        return false;
    u32 bytes = 0;
    const void* content = FileLock(f, &bytes);
    if (content) {
        out->Add((const u8*)content, bytes);
        FileUnlock(f, content);
    }
    HandleClose(f);
    return content != nullptr;
}

void WriteRecord(u32 stream, const u8* data, u32 bytes) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(GC_SETTINGS_FILE, stream, path);
    HFile f = FileOpen(path, FILE_OPEN_WRITE);
    // A failed write is silent; the caller goes on with its copy in memory.
    if (!f)
        return;
    FileWrite(f, data, bytes);
    HandleClose(f);
}

}  // namespace

void GcGetMachineId(u8 id[GC_ID_BYTES]) {
    if (!s_machineIdMade) {
        // Set before the work, so even a failed attempt is remembered and the zero id stays until
        // GcForgetMachineId.
        s_machineIdMade = true;
        char16_t name[COMPUTER_NAME_UNITS];
        OsGetComputerName(COMPUTER_NAME_UNITS, name);
        name[COMPUTER_NAME_UNITS - 1] = 0;
        const u32 hash = StrHashI(name);
        TArray<u8> rec;
        u32 count = 0;
        bool reuse = false;
        if (ReadRecord(GC_MACHINE_ID_STREAM, &rec) && rec.Count() == MACHINE_RECORD_BYTES) {
            count = LoadLe32(rec.Ptr() + 16);
            // A changed computer name gets a new id only while the count is at most 2. The first
            // id stores 1, two name changes store 2 and 3, and from then on the id is kept under
            // any name.
            reuse = LoadLe32(rec.Ptr() + 20) == hash || count > 2;
        }
        if (reuse) {
            memcpy(s_machineId, rec.Ptr(), GC_ID_BYTES);
        } else if (OsMakeGuid(s_machineId)) {
            u8 out[MACHINE_RECORD_BYTES];
            memcpy(out, s_machineId, GC_ID_BYTES);
            StoreLe32(out + 16, count + 1);
            StoreLe32(out + 20, hash);
            WriteRecord(GC_MACHINE_ID_STREAM, out, sizeof(out));
        } else {
            memset(s_machineId, 0, sizeof(s_machineId));
        }
    }
    memcpy(id, s_machineId, GC_ID_BYTES);
}

void GcGetPreferredAuthAddress(NetAddress* address) {
    if (s_addressSaved) {
        *address = s_address;
        return;
    }
    memset(address, 0, sizeof(*address));
    TArray<u8> rec;
    // The length test comes first because the time is read at offset 24. A missing, misshapen or
    // old record leaves the address zero.
    if (ReadRecord(GC_PREFERRED_ADDRESS_STREAM, &rec) && rec.Count() == ADDRESS_RECORD_BYTES &&
        TimeGetSeconds() - LoadLe32(rec.Ptr() + 24) <= ADDRESS_MAX_AGE)
        memcpy(address, rec.Ptr(), sizeof(NetAddress));
}

void GcSavePreferredAuthAddress(const NetAddress* address) {
    // Saving the same address again in one run does not renew the stored time.
    if (s_addressSaved && !memcmp(&s_address, address, sizeof(NetAddress)))
        return;
    s_addressSaved = true;
    s_address = *address;
    u8 out[ADDRESS_RECORD_BYTES];
    memcpy(out, address, sizeof(NetAddress));
    StoreLe32(out + 24, TimeGetSeconds());
    WriteRecord(GC_PREFERRED_ADDRESS_STREAM, out, sizeof(out));
}

// Clears memory only; the next GcGetMachineId reads the record again and may return the same id.
void GcForgetMachineId() {
    s_machineIdMade = false;
    memset(s_machineId, 0, sizeof(s_machineId));
}
