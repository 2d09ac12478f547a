/*
 * Records input events into memory as a packed byte stream, writes that stream to a file or a
 * sink, and parses it back for playback. EvtRecorderAdd appends whole events to a list of chunks,
 * so writing out is a plain copy of each chunk behind an 8-byte header. On the way back
 * CEvtFilePlayer checks the header once in Attach, and Pump then posts the rest of the locked
 * file. Writer and reader share one size table, and EvtStreamCheck rejects a payload before its
 * words are used as indices. A process-wide count of mask holders decides whether typed keys are
 * replaced while they are recorded.
 */
#include "Engine/Event/EvtRecord.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

constexpr u32 VAR = EVT_SIZE_VAR;

// Indexed by event id and used by both the writer and the reader. A fixed size is not stored in
// the stream, so changing an entry changes the stream format.
const u32 s_sizeof[EVENT_IDS] = {
    4,  4,   4,  12, VAR, 4,  0,  16, 0,  0,  4,  4,   28, 8,  8,  VAR, 0,  VAR, 12, 12,  VAR,
    0,  12,  VAR, 4, 12,  12, 0,  24, 24, 0,  24, 24,  24, 8,  VAR, 0,  8,  0,   8,  4,   8,
};

// Payloads follow a single id byte in the stream and are therefore unaligned, hence the copy. The
// index counts 32-bit words, and the caller must already know that the payload is long enough.
u32 Word(const void* payload, u32 index) {
    u32 value;
    std::memcpy(&value, static_cast<const u8*>(payload) + 4 * index, 4);
    return value;
}

// Variable payloads: a head of `headWords` words, and the word that gives the data size.
bool CheckVarHead(u32 bytes, const void* payload, u32 headBytes, u32 sizeWord) {
    // Has to come first: the size word lies inside the head and may be read only when the head is
    // complete.
    if (bytes < headBytes)
        return false;
    // Summed in 64 bits so that a huge size word cannot wrap. With a 16-byte head and a size word
    // of 20, only a payload of exactly 36 bytes passes.
    return (u64)headBytes + Word(payload, sizeWord) == bytes;
}

void LogInvalid() {
    LogMsgW(2, u"Event log file invalid");
}

// Header and data share one allocation, with the data right behind the struct. An event too big
// for a standard chunk gets one of its own, rounded up to a multiple of 1024: a need of 9000 gives
// a capacity of 9216.
EvtRecordChunk* NewChunk(u32 need) {
    const u32 capacity = need <= EVT_RECORD_CHUNK_BYTES ? EVT_RECORD_CHUNK_BYTES : (need + 1023) & ~1023u;
    void* mem = MEMALLOC(sizeof(EvtRecordChunk) + capacity, 0);
    EvtRecordChunk* chunk = new (mem) EvtRecordChunk;
    chunk->used = 0;
    chunk->capacity = capacity;
    return chunk;
}

// The chunk was built with placement new, so its destructor is called by hand. That also takes it
// out of the recorder's list, which the freeing loops in EvtRecorderFlush and EvtRecorderClear
// rely on to end.
void FreeChunk(EvtRecordChunk* chunk) {
    chunk->~EvtRecordChunk();
    MemFree(chunk);
}

void StreamHeader(u8* out) {
    const u32 words[2] = {EVT_STREAM_MAGIC, ProgramGetBuild()};
    std::memcpy(out, words, sizeof(words));
}

}  // namespace

u32 EvtPayloadSize(u32 id) {
    ASSERTMSG(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    return s_sizeof[id];
}

EvtRecorder::~EvtRecorder() {
    EvtRecorderClear(this);
}

namespace {

// Holders of the mask: the focus may reach the next password edit before the last one hears
// that it lost it.
std::atomic<u32> s_maskHolders{0};

// The keys that type a character: punctuation, space, digits, letters and the keypad's.
bool TypesCharacter(u32 key) {
    switch (key) {
    case KEY_QUOTE: case KEY_BACKSLASH: case KEY_COMMA: case KEY_MINUS: case KEY_EQUALS:
    case KEY_LEFT_BRACKET: case KEY_PERIOD: case KEY_RIGHT_BRACKET: case KEY_SEMICOLON:
    case KEY_SLASH: case KEY_GRAVE: case KEY_SPACE:
        return true;
    default:
        // The range tests rely on the key codes of each group lying next to each other.
        return (key >= KEY_0 && key <= KEY_9) || (key >= KEY_A && key <= KEY_Z) ||
               (key >= KEY_NUMPAD_ADD && key <= KEY_NUMPAD_9) || key == KEY_NUMPAD_SUBTRACT;
    }
}

}  // namespace

void EvtRecordHoldMask(bool hold) {
    if (hold) {
        ++s_maskHolders;
        return;
    }
    u32 holders = s_maskHolders.load();
    // Decrements only while the count is above zero, so a surplus release cannot wrap it and leave
    // the mask on. A failed exchange reloads holders, and the zero test is then made again.
    while (holders && !s_maskHolders.compare_exchange_weak(holders, holders - 1)) {
    }
}

bool EvtRecordIsMasked() {
    return s_maskHolders.load() != 0;
}

bool EvtRecorderAdd(EvtRecorder* recorder, u32 id, u32 bytes, const void* payload, bool source) {
    ASSERTMSG(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    ASSERTMSG(s_sizeof[id] == VAR || s_sizeof[id] == bytes, "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERTMSG(id < EVT_STREAM_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    ASSERTMSG(bytes <= EVT_MAX_PAYLOAD, "bytes <= 0xFFFF");
    const bool var = s_sizeof[id] == VAR;
    // The id byte, the u16 size for variable ids, then the payload: a fixed 12-byte payload takes
    // 13 bytes, a variable one of 20 takes 23.
    const u32 entry = 1 + (var ? 2 : 0) + bytes;
    // Once one event was refused, smaller ones that would still fit are refused too, so the record
    // stays an unbroken run of events instead of one with gaps.
    if (recorder->flags & EVT_RECORDER_FULL)
        return false;
    if ((u64)recorder->bytes + entry > recorder->limit) {
        recorder->flags |= EVT_RECORDER_FULL;
        return false;
    }
    EvtRecordChunk* chunk = recorder->chunks.Tail();
    // An event is never split over two chunks. The rest of the tail chunk stays unused, and each
    // chunk handed to a sink holds whole events.
    if (!chunk || chunk->capacity - chunk->used < entry) {
        chunk = NewChunk(entry);
        recorder->chunks.LinkTail(chunk);
    }
    u8* out = chunk->Data() + chunk->used;
    *out++ = (u8)(source ? id | EVT_STREAM_SOURCE : id);
    if (var) {
        const u16 size = (u16)bytes;
        std::memcpy(out, &size, 2);
        out += 2;
    }
    if (bytes)
        std::memcpy(out, payload, bytes);
    // Masking works on the recorded copy, so the caller's payload keeps the real key. The size
    // test guards the read of an EvtKey; for ids not named below, the same bytes are written back
    // unchanged.
    if (bytes >= sizeof(EvtKey) && EvtRecordIsMasked()) {
        EvtKey key;
        std::memcpy(&key, out, sizeof(key));
        if (id == EVENT_CHAR || id == EVENT_IME_CHAR)
            key.key = u'*';
        else if ((id == EVENT_KEY_DOWN || id == EVENT_KEY_UP) && TypesCharacter(key.key))
            key.key = KEY_UNKNOWN;
        std::memcpy(out, &key, sizeof(key));
    }
    chunk->used += entry;
    recorder->bytes += entry;
    // Given to EvtRecorderWriteFile as the byte count, this mark yields a file that ends with a
    // complete frame.
    if (id == EVENT_END_FRAME)
        recorder->frameEnd = recorder->bytes;
    return true;
}

bool EvtRecorderWriteFile(EvtRecorder* recorder, const char* path, u32 bytes) {
    ASSERTMSG(path, "filename");
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    u8 header[EVT_STREAM_HEADER_BYTES];
    StreamHeader(header);
    bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
    // The limit counts event bytes only, not the header. With chunks of 8190 and 500 used bytes
    // and a limit of 8200, the loop writes 8190 and then 10. It cuts wherever the limit falls,
    // even inside an event.
    u32 left = bytes;
    for (EvtRecordChunk* chunk = recorder->chunks.Head(); ok && chunk && left; chunk = recorder->chunks.Next(chunk)) {
        const u32 n = chunk->used < left ? chunk->used : left;
        ok = std::fwrite(chunk->Data(), 1, n, file) == n;
        left -= n;
    }
    // Buffered data may reach the disk only here, so a failing close counts as a failed write. The
    // file is closed after an earlier failure as well.
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

void EvtRecorderFlush(EvtRecorder* recorder, IEvtSink* sink) {
    ASSERTMSG(sink, "stream");
    // The flag outlives the flush, so later flushes continue the same stream without a second
    // header.
    if (!(recorder->flags & EVT_RECORDER_HEADER_SENT)) {
        u8 header[EVT_STREAM_HEADER_BYTES];
        StreamHeader(header);
        sink->Write(sizeof(header), header);
        recorder->flags |= EVT_RECORDER_HEADER_SENT;
    }
    EvtRecordChunk* first = recorder->chunks.Head();
    for (EvtRecordChunk* chunk = first; chunk; chunk = recorder->chunks.Next(chunk)) {
        if (chunk->used)
            sink->Write(chunk->used, chunk->Data());
    }
    // Frees from the tail down to the first chunk, which is kept and reused so that regular
    // flushes need no new allocation. With no chunks at all, Tail is null and the loop ends at
    // once.
    while (EvtRecordChunk* chunk = recorder->chunks.Tail()) {
        if (chunk == first)
            break;
        FreeChunk(chunk);
    }
    if (first)
        first->used = 0;
    recorder->bytes = 0;
    recorder->frameEnd = 0;
}

// Frees every chunk, the first one included, but leaves flags and limit as they are.
void EvtRecorderClear(EvtRecorder* recorder) {
    while (EvtRecordChunk* chunk = recorder->chunks.Head())
        FreeChunk(chunk);
    recorder->bytes = 0;
    recorder->frameEnd = 0;
}

bool EvtStreamReadHeader(const u8** pos, const u8* end, u32* build) {
    ASSERTMSG(build, "buildId");
    if (end - *pos < (ptrdiff_t)EVT_STREAM_HEADER_BYTES)
        return false;
    u32 words[2];
    std::memcpy(words, *pos, sizeof(words));
    if (words[0] != EVT_STREAM_MAGIC)
        return false;
    *pos += EVT_STREAM_HEADER_BYTES;
    *build = words[1];
    // On a build mismatch the position has already moved and build is filled in.
    // CEvtFilePlayer::Attach uses that to tell a wrong build from a file that is no record at all.
    return *build == ProgramGetBuild();
}

// Ranges of payload words that the input tracker and the clocks rely on.
static bool CheckRanges(u32 id, const void* payload) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            return Word(payload, 0) < KEYS;
        case EVENT_MOUSE_MOVE_LOCKED:
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
            // The bound is inclusive because EVT_BUTTON_NONE is itself a valid value here.
            return Word(payload, 0) <= EVT_BUTTON_NONE;
        case EVENT_GAMEPAD_CONNECT:
        case EVENT_GAMEPAD_DISCONNECT:
        case EVENT_GAMEPAD_STATE:
            return Word(payload, 0) < EVT_GAMEPADS;
        case EVENT_GAMEPAD_BUTTON_DOWN:
        case EVENT_GAMEPAD_BUTTON_UP:
            // Pads count from 0, buttons from 1 to 16, so button 0 is rejected.
            return Word(payload, 0) < EVT_GAMEPADS && Word(payload, 1) >= 1 && Word(payload, 1) <= 16;
        case EVENT_START:
            return EvtJoin(Word(payload, 0), Word(payload, 1)) != 0;
        default:
            return true;
    }
}

// The size is settled before CheckRanges runs, because that reads payload words without looking at
// the length.
bool EvtStreamCheck(u32 id, u32 bytes, const void* payload) {
    if (id >= EVENT_IDS)
        return false;
    if (s_sizeof[id] != VAR) {
        if (s_sizeof[id] != bytes)
            return false;
    } else {
        bool head = true;
        switch (id) {
            case EVENT_START:
                head = CheckVarHead(bytes, payload, sizeof(EvtStart), 3);
                break;
            case EVENT_APP_MESSAGE:
                head = CheckVarHead(bytes, payload, sizeof(EvtAppMessage), 3);
                break;
            case EVENT_IME_CANDIDATES_CHANGE:
            case EVENT_IME_CANDIDATES_OPEN:
                // In the heads given here as plain numbers, the size is the last word: word 7
                // covers bytes 28 to 31 of 32.
                head = CheckVarHead(bytes, payload, 32, 7);
                break;
            case EVENT_IME_READING:
                head = CheckVarHead(bytes, payload, 16, 3);
                break;
            case EVENT_IME_COMPOSITION_UPDATE:
                head = CheckVarHead(bytes, payload, 36, 8);
                break;
            // Other variable ids have no head to compare, so their size is accepted as it stands.
            default:
                break;
        }
        if (!head)
            return false;
    }
    return CheckRanges(id, payload);
}

const u8* EvtStreamRead(const u8** pos, const u8* end, u32* id, u32* bytes, bool* source) {
    ASSERTMSG(pos && *pos, "ptr");
    ASSERTMSG(end, "term");
    ASSERTMSG(id, "id");
    ASSERTMSG(bytes, "bytes");
    // Parsing moves a local copy; the position and the outputs are written only once the event has
    // passed every check.
    const u8* p = *pos;
    if (p >= end)
        return nullptr;
    const u32 idByte = *p++;
    // An id byte of 0x85 is event 5 with the source mark set.
    const u32 eventId = idByte & ~EVT_STREAM_SOURCE;
    if (eventId >= EVENT_IDS) {
        LogInvalid();
        return nullptr;
    }
    u32 size = s_sizeof[eventId];
    if (size == VAR) {
        if (end - p < 2)
            return nullptr;
        u16 n;
        std::memcpy(&n, p, 2);
        p += 2;
        size = n;
    }
    if ((u32)(end - p) < size)
        return nullptr;
    if (!EvtStreamCheck(eventId, size, p)) {
        LogInvalid();
        return nullptr;
    }
    *id = eventId;
    *bytes = size;
    if (source)
        *source = (idByte & EVT_STREAM_SOURCE) != 0;
    *pos = p + size;
    return p;
}

CEvtFilePlayer::CEvtFilePlayer(const char16_t* path) {
    u32 i = 0;
    // A null path gives an empty name, and a longer one is cut to EVT_MAX_PATH - 1 characters to
    // leave room for the terminator.
    for (; path && path[i] && i + 1 < EVT_MAX_PATH; ++i)
        m_path[i] = path[i];
    m_path[i] = 0;
}

CEvtFilePlayer::~CEvtFilePlayer() {
    if (m_file) {
        // The locked bytes belong to the open file, so they are given back before the handle is
        // closed.
        if (m_data)
            FileUnlock((HFile)m_file, m_data);
        HandleClose(m_file);
    }
}

// A file that cannot be replayed leaves the player empty: the context then ends as after a
// recording with no events, without a start.
void CEvtFilePlayer::Attach(EvtContext* context) {
    ASSERTMSG(!m_context, "!m_context");
    ASSERTMSG(!m_file, "!m_file");
    m_context = context;
    HFile file = FileOpen(m_path, FILE_OPEN_READ);
    if (!file) {
        LogMsgW(2, u"Failed to open playback file '%s'", m_path);
        return;
    }
    m_file = file;
    u32 size = 0;
    m_data = FileLock(file, &size);
    // A null pointer with size 0 is not reported here. It fails the header check below, which logs
    // the same message once.
    if (!m_data && size) {
        LogMsgW(2, u"Invalid playback file '%s'", m_path);
        return;
    }
    const u8* start = static_cast<const u8*>(m_data);
    const u8* term = start + size;
    const u8* pos = start;
    u32 build = 0;
    const bool sameBuild = m_data && EvtStreamReadHeader(&pos, term, &build);
    if (!sameBuild) {
        if (pos == start)
            LogMsgW(2, u"Invalid playback file '%s'", m_path);
        else
            LogMsgW(2, u"Incorrect build id for playback file '%s': found %u, expected %u", m_path, build,
                    ProgramGetBuild());
        return;
    }
    // Set only after the header was accepted. After every earlier return m_curr stays null and
    // Pump reports the end, while the destructor still releases what was opened.
    m_curr = pos;
    m_term = term;
    EvtSetPlaybackUnpaced();
}

bool CEvtFilePlayer::Pump(u32 queuedBytes) {
    (void)queuedBytes;
    ASSERTMSG(m_context, "m_context");
    if (!m_curr || m_curr >= m_term)
        return false;
    u32 bytes = (u32)(m_term - m_curr);
    // bytes goes in as what remains and comes back as what was consumed.
    EvtPostStream(m_context, m_curr, &bytes);
    m_curr += bytes;
    ASSERTMSG(m_curr <= m_term, "m_curr <= m_term");
    // Consuming nothing counts as the end, so a truncated or invalid event stops playback instead
    // of being offered again forever.
    return bytes != 0;
}
