// The file-server wire: the client's opening block, the record framing shared by both sides,
// the builders of every record the client sends, and the receive parser with its reassembly
// of long records. All integers are little-endian; nothing here knows about servers, tasks
// or the archive.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Record types.
enum : u8 {
    FC_REC_IGNORED = 1,     // server: accepted and ignored
    FC_REC_HELLO = 2,       // server: the server is usable
    FC_REC_REQUEST = 3,     // client: files wanted
    FC_REC_FILE_START = 5,  // server: start of a file
    FC_REC_FILE_DATA = 6,   // server: file bytes
    FC_REC_ACK = 7,         // client: file bytes received since the last acknowledgement
    FC_REC_KEEPALIVE = 8,   // client
    FC_REC_CURRENT = 9,     // server: accepted from the current server only
    FC_REC_CANCEL = 15,     // both: cancel, and its answer
    FC_REC_WINDOW = 16,     // client: a new window
};

constexpr u32 FC_RECORD_HEADER = 4;
constexpr u32 FC_RECORD_MAX = 32772;         // whole record, header included
constexpr u32 FC_RECORD_INLINE_MAX = 1460;   // longer records go through the reassembly buffer
constexpr u32 FC_FILE_SIZE_MAX = 0x3F00000;  // largest output or compressed size of a file
constexpr u32 FC_OPEN_BLOCK_BYTES = 21;
constexpr u32 FC_HELLO_BYTES = 32;
constexpr u32 FC_FILE_START_BYTES = 20;
constexpr u32 FC_CANCEL_ANSWER_BYTES = 8;
constexpr u32 FC_REQUEST_MAX_FILES = 16;
constexpr u8 FC_SEQUENCE_START = 0xF1;
constexpr u32 FC_WINDOW_START = 16384;
constexpr u32 FC_WINDOW_RECORD_WORD = 4;  // first word of a window record

struct FcRequestEntry {
    u32 fileId;
    u32 deltaBaseFileId;  // 0: the whole file
};

// The 21-byte opening block the client sends before any record.
void FcProtoOpenBlock(u8 out[FC_OPEN_BLOCK_BYTES]);

// Appends one record (header and payload) to out.
void FcProtoPutRecord(TArray<u8>* out, u8 sequence, u8 type, const void* payload, u32 payloadBytes);
// Appends only the header of a record whose payloadBytes follow it on the wire from elsewhere.
void FcProtoPutRecordHeader(TArray<u8>* out, u8 sequence, u8 type, u32 payloadBytes);
// Appends a request of 1..16 files, with an acknowledgement record in front when unacked is
// not 0 (the two go out in one write).
void FcProtoPutRequest(TArray<u8>* out, u8 sequence, u32 unacked, const FcRequestEntry* entries, u32 count);
void FcProtoPutAck(TArray<u8>* out, u8 sequence, u32 bytes);
void FcProtoPutKeepAlive(TArray<u8>* out, u8 sequence);
void FcProtoPutCancel(TArray<u8>* out, u8 sequence);
void FcProtoPutWindow(TArray<u8>* out, u8 sequence, u32 window);

// Server records the client reads. Each checks the minimum length (and for a start of file
// both sizes, 1..FC_FILE_SIZE_MAX) and returns false when the record must be refused.
struct FcHello {
    u32 word;                   // offset 4
    u32 dependencyTableFileId;  // offset 8
    u32 programFileId;          // offset 28 when not 0, else offset 12
};
struct FcFileStart {
    u32 fileId;
    u32 outputBytes;
    u32 compressedBytes;
    u32 crc;
};
bool FcProtoReadHello(const u8* record, u32 length, FcHello* out);
bool FcProtoReadFileStart(const u8* record, u32 length, FcFileStart* out);
bool FcProtoReadCancelAnswer(const u8* record, u32 length, u32* lastFileId);

// What the parser hands on: each new round (the sequence byte advanced by one) before the
// record that opened it, and every complete record (header included, length >= 4).
class IFcRecordSink {
public:
    virtual void OnRound(u8 sequence) = 0;
    // False refuses the record, which fails the stream.
    virtual bool OnRecord(u8 type, const u8* record, u32 length) = 0;

protected:
    ~IFcRecordSink() = default;
};

// The receive side of one connection: frames records out of a byte stream that arrives in
// pieces of any size. Records up to 1,460 bytes are handed on in place; longer ones are
// copied into a 32,772-byte buffer (allocated on the first one, kept until Reset) and handed
// on from there. The sequence byte of every record must equal the last one seen or be one
// more (a new round); the type must be below typeLimit.
class CFcRecvParser {
public:
    explicit CFcRecvParser(u32 typeLimit) : m_typeLimit(typeLimit) {}
    ~CFcRecvParser();
    CFcRecvParser(const CFcRecvParser&) = delete;
    CFcRecvParser& operator=(const CFcRecvParser&) = delete;

    // Takes what it can of the bytes; returns how many it consumed (the rest is offered again
    // with the next bytes). On a framing error or a refused record it sets Failed() and
    // consumes nothing more, now or later.
    u32 Feed(const u8* data, u32 bytes, IFcRecordSink* sink);
    bool Failed() const { return m_failed; }
    u8 Sequence() const { return m_sequence; }
    // Back to a fresh connection: sequence 0xF1, no record in progress, buffer freed.
    void Reset();

private:
    bool Dispatch(const u8* record, u32 length, IFcRecordSink* sink);

    u32 m_typeLimit;
    u8 m_sequence = FC_SEQUENCE_START;
    bool m_failed = false;
    u8* m_buffer = nullptr;
    u32 m_writePos = 0;  // 0: no long record in progress
    u32 m_endPos = 0;
};
