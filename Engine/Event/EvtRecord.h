// Record streams: the format of record files and of the bytes a playback source posts.
//
// "rtve", the u32 build number, then events back to back: an id byte (bits 0-6 the id,
// bit 7 the source mark), a u16 payload size for the ids of variable size, the payload.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"

constexpr u32 EVT_STREAM_MAGIC = 0x65767472;  // "rtve"
constexpr u32 EVT_STREAM_HEADER_BYTES = 8;
constexpr u32 EVT_STREAM_SOURCE = 0x80;  // source mark in the id byte
constexpr u32 EVT_SIZE_VAR = 0xFFFFFFFF;
constexpr u32 EVT_RECORD_CHUNK_BYTES = 8192;

// The payload size of an id (EVT_SIZE_VAR for the variable ones); the id must be below EVENT_IDS.
u32 EvtPayloadSize(u32 id);

struct EvtRecordChunk {
    TLink link;
    u32 used;
    u32 capacity;
    u8* Data() { return reinterpret_cast<u8*>(this + 1); }
};

// An append-only record of events in memory.
struct EvtRecorder {
    u32 flags = 0;  // EVT_RECORDER_HEADER_SENT, EVT_RECORDER_FULL
    u32 bytes = 0;  // bytes recorded
    u32 limit = 0xFFFFFFFF;
    u32 frameEnd = 0;  // bytes recorded up to the last EVENT_END_FRAME
    TList<EvtRecordChunk> chunks{LINK_OFFSET(EvtRecordChunk, link)};

    EvtRecorder() = default;
    ~EvtRecorder();
    EvtRecorder(const EvtRecorder&) = delete;
    EvtRecorder& operator=(const EvtRecorder&) = delete;
};
enum : u32 {
    EVT_RECORDER_HEADER_SENT = 0x1,
    EVT_RECORDER_FULL = 0x2,  // the limit refused an event; nothing more is added
};

// While anyone holds the mask, recordings keep no secret typed: characters are recorded as '*'
// and the keys that type characters as KEY_UNKNOWN. A password edit holds it while it has the
// focus; each hold is given back once (false).
void EvtRecordHoldMask(bool hold);
bool EvtRecordIsMasked();

// Appends one event; false, appending nothing, when the limit would be passed.
bool EvtRecorderAdd(EvtRecorder* recorder, u32 id, u32 bytes, const void* payload, bool source);
// Writes the stream header and the first `bytes` recorded bytes (all of them for 0xFFFFFFFF)
// to a new file at a UTF-8 path. True only when every write succeeded and the file closed.
bool EvtRecorderWriteFile(EvtRecorder* recorder, const char* path, u32 bytes = 0xFFFFFFFF);
// Hands the recorded events to a sink (the stream header first, once) and empties the record.
void EvtRecorderFlush(EvtRecorder* recorder, IEvtSink* sink);
void EvtRecorderClear(EvtRecorder* recorder);

// Reads the 8-byte stream header: false when fewer bytes remain or the magic differs; else
// the build read and whether it is the program's.
bool EvtStreamReadHeader(const u8** pos, const u8* end, u32* build);
// Reads one event: its payload (unaligned) and the position behind it; null with the position
// unchanged when the bytes end inside it, or when it is invalid (logged "Event log file
// invalid"): an id of 42 or more, a variable head that disagrees with the size, or a key,
// button or pad out of range.
const u8* EvtStreamRead(const u8** pos, const u8* end, u32* id, u32* bytes, bool* source);
// The content check of EvtStreamRead on one recorded payload.
bool EvtStreamCheck(u32 id, u32 bytes, const void* payload);

// The playback source over a record file.
class CEvtFilePlayer : public IEvtPlayer {
public:
    explicit CEvtFilePlayer(const char16_t* path);
    ~CEvtFilePlayer() override;
    void Attach(EvtContext* context) override;
    bool Pump(u32 queuedBytes) override;

private:
    EvtContext* m_context = nullptr;
    const u8* m_curr = nullptr;
    const void* m_data = nullptr;
    void* m_file = nullptr;  // HFile
    char16_t m_path[EVT_MAX_PATH] = {};
    const u8* m_term = nullptr;
};
