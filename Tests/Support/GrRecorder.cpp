/*
 * Plays the driver side of the device's command stream. Entry keeps a copy of the run first, then
 * walks it record by record, checking sizes and passing each outer record to Execute, which writes
 * the scripted outputs and calls the test's hook. Inner records of a batch are only checked, so
 * the hook sees a batch as one record. Script, runs, errors and the callback table share one
 * static state, and Dump later formats the kept bytes without executing anything.
 */
#include "Tests/Support/GrRecorder.h"

#include <cstdio>
#include <cstring>

#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"

namespace GrRecorder {

namespace {

struct State {
    Script script;
    std::vector<Run> runs;
    std::vector<std::string> errors;
    // Not owned: it points at the table named by the last create command, and Clear leaves it in
    // place.
    const GrDdiCallbacks* callbacks = nullptr;
};

State& S() {
    static State s_state;
    return s_state;
}

// Copied bytewise because a record gives no alignment promise for the field.
u32 Word(const u8* p, u32 offset) {
    u32 v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

u64 Word64(const u8* p, u32 offset) {
    u64 v;
    std::memcpy(&v, p + offset, 8);
    return v;
}

// Pointer fields take eight bytes and may sit at offsets such as 12 or 28, which are not multiples
// of eight, hence the read through Word64.
template <class T>
T* PtrAt(const u8* p, u32 offset) {
    return reinterpret_cast<T*>((uintptr_t)Word64(p, offset));
}

// Offsets of pointer fields per command type.
std::vector<u32> PointerFields(u32 type) {
    // Offsets count from the start of the record, header included. A pointer field that is not
    // listed here is dumped as two plain words, which makes the dump differ from one process to
    // the next.
    switch (type) {
        case DDI_CMD_GET_WINDOW: return {8};
        case DDI_CMD_CREATE_CONTEXT: return {12};
        case DDI_CMD_READ_FRAME: return {8, 28};
        case DDI_CMD_ADAPTER_INFO: return {16, 24, 32};
        case DDI_CMD_ADAPTER_MODE: return {16, 24, 32, 40};
        case DDI_CMD_PERF_GRAPH: return {12};
        case DDI_CMD_DRAW_DYNASET:
        case DDI_CMD_DRAW_GEOSET: return {40};
        default: return {};
    }
}

bool IsInner(u32 type) {
    return type == DDI_CMD_BATCH_COLLAGE || type == DDI_CMD_DRAW_DYNASET || type == DDI_CMD_DRAW_GEOSET ||
           type == DDI_CMD_BATCH_SHADER;
}

// Entry adds the run before it checks anything, so the number printed here starts at 1: "run 1" is
// the run that Dump prints as r0.
void Error(const char* text, u32 offset) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at byte %u of run %zu", text, offset, S().runs.size());
    S().errors.push_back(buf);
}

// Expects the record's run to be the last one in the list, since graph notes are stored there
// under the record's offset.
u32 Execute(u32 deviceId, const u8* rec, u32 offset) {
    Script& sc = S().script;
    const u32 type = Word(rec, 4);
    switch (type) {
        case DDI_CMD_PERF_GRAPH: {
            GrPerfGraphInfo info{};
            GrPerfGraphDescribe(Word(rec, 8), &info);
            // The record holds only a pointer to the values, so they are turned into text now;
            // Dump has just the kept bytes to work from.
            const float* values = PtrAt<const float>(rec, 12);
            std::string note = " =";
            char buf[32];
            for (u32 i = 0; i < info.seriesCount; ++i) {
                std::snprintf(buf, sizeof buf, " %g", values[i]);
                note += buf;
            }
            S().runs.back().notes[offset] = note;
            break;
        }
        case DDI_CMD_CREATE_CONTEXT:
            S().callbacks = PtrAt<const GrDdiCallbacks>(rec, 12);
            break;
        case DDI_CMD_GET_WINDOW:
            *PtrAt<void*>(rec, 8) = sc.window;
            break;
        case DDI_CMD_ADAPTER_INFO:
            // A null output pointer means the caller does not want that value.
            if (u32* flags = PtrAt<u32>(rec, 24))
                *flags = sc.adapterFlags;
            if (u32* memory = PtrAt<u32>(rec, 32))
                *memory = sc.adapterMemory;
            break;
        case DDI_CMD_ADAPTER_MODE:
            // Four pointers in a row at 16, 24, 32 and 40, in the order of Script::mode. Unlike
            // the adapter outputs above, they must not be null.
            for (u32 i = 0; i < 4; ++i)
                *PtrAt<u32>(rec, 16 + 8 * i) = sc.mode[i];
            break;
        case DDI_CMD_UPDATE:
            // Nothing is reported until a create command has brought the callback table. The mode
            // goes out before the metrics that belong to it.
            if (S().callbacks && sc.reportMode != GR_MODE_NONE) {
                GrDdiCallbackAs<void (*)(u32, u32, u32)>(S().callbacks, 8)(deviceId, sc.reportMode,
                                                                          sc.markReports);
                for (auto [metric, value] : sc.reportMetrics)
                    GrDdiCallbackAs<void (*)(u32, u32, u32, u32, u32)>(S().callbacks, 7)(
                        deviceId, sc.reportMode, metric, value, sc.markReports);
            }
            break;
        default:
            break;
    }
    // Called after the switch, so on a create command the hook can already use Callbacks(), and
    // before the result lookup, so it can still change the result for this very record.
    if (sc.onRecord)
        sc.onRecord(deviceId, rec);
    auto it = sc.results.find(type);
    return it == sc.results.end() ? 0 : it->second;
}

// Checks the inner records of a batch.
void CheckBatch(const u8* rec, u32 total, u32 at) {
    // Starts behind the 16-byte batch header; the caller has made sure that total is at least 16
    // and lies within the run. A bad size ends the walk because the next record can't be found
    // without it, while a wrong type is only reported. With a total of 40, one inner record of 24
    // bytes ends the walk exactly.
    for (u32 o = 16; o < total;) {
        if (total - o < 8) {
            Error("inner record header past the batch", at + o);
            return;
        }
        const u32 size = Word(rec, o), type = Word(rec, o + 4);
        if (size < 8 || (size & 3) || size > total - o) {
            Error("bad inner record size", at + o);
            return;
        }
        if (!IsInner(type))
            Error("record of an outer type inside a batch", at + o);
        o += size;
    }
}

}  // namespace

void Install(u32 interfaceId) {
    GrDeviceSetInterfaceEntry(interfaceId, Entry);
    GrDeviceResetInterfaceChoice();
}

void Uninstall(u32 interfaceId) {
    // The stub interface gets its own entry back; for other interfaces the entry is emptied.
    GrDeviceSetInterfaceEntry(interfaceId, interfaceId == GR_INTERFACE_STUB ? GrStubDdiEntry : nullptr);
    GrDeviceResetInterfaceChoice();
}

Script& GetScript() {
    return S().script;
}

std::vector<Run>& Runs() {
    return S().runs;
}

// The script and the callback table survive, so a test can clear between steps and keep its
// set-up.
void Clear() {
    S().runs.clear();
    S().errors.clear();
}

const std::vector<std::string>& Errors() {
    return S().errors;
}

const GrDdiCallbacks* Callbacks() {
    return S().callbacks;
}

u32 Entry(u32 deviceId, u32 bytes, const void* records) {
    const u8* p = static_cast<const u8*>(records);
    const u32 queue = deviceId ? GrDeviceIdGetFlushingQueue(deviceId) : GR_QUEUES;
    // Kept before the walk, so even a malformed run shows up in Runs and Dump.
    S().runs.push_back({deviceId, queue, std::vector<u8>(p, p + bytes), {}});
    u32 result = 0;
    for (u32 o = 0; o < bytes;) {
        if (bytes - o < 8) {
            Error("record header past the run", o);
            break;
        }
        const u32 size = Word(p, o), type = Word(p, o + 4);
        if (size < 8 || (size & 3) || size > bytes - o) {
            Error("bad record size", o);
            break;
        }
        // Reported only: the record is still executed and the walk goes on.
        if (IsInner(type))
            Error("Encountered draw command outside of draw batch", o);
        if (type == DDI_CMD_DRAW_BATCH) {
            // The total is at offset 12, so it is read only from a header of at least 16 bytes; a
            // shorter one gives 0 and fails the next check.
            const u32 total = size >= 16 ? Word(p, o + 12) : 0;
            if (total < 16 || (total & 3) || total > bytes - o) {
                Error("bad batch total", o);
                break;
            }
            CheckBatch(p + o, total, o);
            result = Execute(deviceId, p + o, o);
            // A batch is stepped over by its total, which covers the header and its inner records;
            // by size alone the inner records would be taken for outer ones.
            o += total;
        } else {
            result = Execute(deviceId, p + o, o);
            o += size;
        }
        if (result == DDI_DEVICE_LOST || result == DDI_DRIVER_ERROR)
            result = 0;
    }
    return result;
}

std::string Dump() {
    // Shared by all runs of one dump, so the same address keeps its name throughout. Each call
    // starts numbering again at P1.
    std::map<u64, u32> names;
    std::string out;
    char buf[64];
    const std::map<u32, std::string>* notes = nullptr;
    u32 recordAt = 0;
    auto words = [&](const u8* rec, u32 size, u32 type, const std::string& prefix) {
        out += prefix;
        std::snprintf(buf, sizeof buf, "%u:", type);
        out += buf;
        const std::vector<u32> ptrs = PointerFields(type);
        for (u32 o = 8; o < size;) {
            bool isPtr = false;
            for (u32 f : ptrs)
                isPtr |= f == o;
            // A pointer field cut off by the end of the record falls through to the plain words.
            if (isPtr && o + 8 <= size) {
                const u64 v = Word64(rec, o);
                if (!v) {
                    out += " null";
                } else {
                    // emplace leaves a known address alone: addresses A, B, A come out as P1, P2,
                    // P1.
                    auto [it, added] = names.emplace(v, (u32)names.size() + 1);
                    std::snprintf(buf, sizeof buf, " P%u", it->second);
                    out += buf;
                }
                o += 8;
            } else {
                std::snprintf(buf, sizeof buf, " %08x", Word(rec, o));
                out += buf;
                o += 4;
            }
        }
        if (auto it = notes->find(recordAt); it != notes->end())
            out += it->second;
        out += "\n";
    };
    for (size_t r = 0; r < S().runs.size(); ++r) {
        const Run& run = S().runs[r];
        const u8* p = run.bytes.data();
        const u32 bytes = (u32)run.bytes.size();
        std::snprintf(buf, sizeof buf, "q%u r%zu ", run.queue, r);
        const std::string prefix = buf;
        notes = &run.notes;
        for (u32 o = 0; o + 8 <= bytes;) {
            recordAt = o;
            const u32 size = Word(p, o), type = Word(p, o + 4);
            // Checked again because malformed runs are kept too; a size of 0 would otherwise never
            // move the loop on.
            if (size < 8 || size > bytes - o)
                break;
            if (type == DDI_CMD_DRAW_BATCH) {
                const u32 total = Word(p, o + 12);
                words(p + o, 16, type, prefix);
                // Inner records are listed only when the total fits in the run. A batch of 40
                // bytes with one inner record of 24 prints two lines, the header and the indented
                // record.
                for (u32 i = 16; i + 8 <= total && total <= bytes - o;) {
                    const u32 isize = Word(p, o + i);
                    if (isize < 8)
                        break;
                    words(p + o + i, isize, Word(p, o + i + 4), prefix + "  ");
                    i += isize;
                }
                o += total >= 16 ? total : size;
            } else {
                words(p + o, size, type, prefix);
                o += size;
            }
        }
    }
    return out;
}

}  // namespace GrRecorder
