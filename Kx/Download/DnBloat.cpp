/*
 * Sorts a downloaded file into a kind by its first bytes and runs the expander registered for that
 * kind. DnClassify decides for both DnBloat and DnBloatKind, and s_expanders, filled through
 * DnBloatRegister, links kinds to code. A kind has to be registered before its files arrive if
 * they are to be expanded.
 */
#include "Kx/Download/DnBloat.h"

#include <atomic>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"

namespace {

std::atomic<DnExpandProc> s_expanders[DN_KINDS];

}  // namespace

u32 DnClassify(u32 bytes, const void* data) {
    // The tag compares below read four bytes, so null or shorter input ends here.
    if (!data || bytes < 4)
        return DN_KIND_NONE;
    switch (RiffGetType(bytes, data)) {
        case RIFF_TYPE_INVALID:
            if (!memcmp(data, "ATEX", 4))
                return DN_KIND_TEXTURE;
            if (!memcmp(data, "ATTX", 4))
                return DN_KIND_TERRAIN_TEXTURE;
            return DN_KIND_NONE;
        case 1:
            return DN_KIND_SERVER_MAP;
        case 2:
            return DN_KIND_MODEL;
        case 3:
            return DN_KIND_MAP;
        case 5:
            return DN_KIND_MODEL_ALT;
        case 8:
            return DN_KIND_PLAIN_CHUNKS;
        default:
            return DN_KIND_INVALID;
    }
}

void DnBloatRegister(u32 kind, DnExpandProc proc) {
    if (kind < DN_KINDS)
        s_expanders[kind].store(proc);
}

u32 DnBloatKind(u32 bytes, const void* data) {
    return DnClassify(bytes, data) == DN_KIND_MAP ? 3 : 0;
}

bool DnBloat(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** incrementalState) {
    u32 kind = DnClassify(bytes, data);
    switch (kind) {
        case DN_KIND_NONE:
        case DN_KIND_PLAIN_CHUNKS:
            return true;
        case DN_KIND_SERVER_MAP:
        case DN_KIND_INVALID:
            // Content the client can never use: the download failed, not the program.
            LogMsg(1, "File %#x has an invalid chunk type (kind %u)", fileId, kind);
            return false;
        default:
            break;
    }
    // The kinds left here are below DN_KINDS, so the index fits; one load keeps the test and the
    // call on the same pointer.
    DnExpandProc proc = s_expanders[kind].load();
    if (!proc)
        return true;  // stored as it is until its expander registers
    void* local = nullptr;
    void** state = incrementalState ? incrementalState : &local;
    bool ok = proc(fileId, bytes, data, newData, state);
    // The result of an unfinished step is ignored; the last step's result counts.
    if (*state && incrementalState)
        return true;  // a step is pending
    while (local)  // a caller without a slot waits for every step
        ok = proc(fileId, bytes, data, newData, &local);
    if (!ok)
        return false;
    // Expanded bytes are expected to begin with the original. 100 bytes in and 80 out is logged,
    // yet the result stays true.
    if (newData->Count() && (newData->Count() < bytes || memcmp(newData->Ptr(), data, bytes) != 0))
        LogMsg(2, "Bloating mismatch %#x type %u", fileId, kind);
    return true;
}
