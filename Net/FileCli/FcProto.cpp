#include "Net/FileCli/FcProto.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Mem.h"
#include "Net/FileCli/FcDeploy.h"

void FcProtoOpenBlock(u8 out[FC_OPEN_BLOCK_BYTES]) {
    const FcDeploy* deploy = FcDeployGet();
    out[0] = 1;
    for (u32 i = 0; i < 5; ++i)
        StoreLe32(out + 1 + 4 * i, deploy->openWords[i]);
}

void FcProtoPutRecordHeader(TArray<u8>* out, u8 sequence, u8 type, u32 payloadBytes) {
    ASSERT(FC_RECORD_HEADER + payloadBytes <= FC_RECORD_MAX);
    u32 at = out->Count();
    out->SetCount(at + FC_RECORD_HEADER);
    u8* p = out->Ptr() + at;
    p[0] = sequence;
    p[1] = type;
    StoreLe16(p + 2, (u16)(FC_RECORD_HEADER + payloadBytes));
}

void FcProtoPutRecord(TArray<u8>* out, u8 sequence, u8 type, const void* payload, u32 payloadBytes) {
    FcProtoPutRecordHeader(out, sequence, type, payloadBytes);
    if (payloadBytes)
        out->Add((const u8*)payload, payloadBytes);
}

void FcProtoPutAck(TArray<u8>* out, u8 sequence, u32 bytes) {
    u8 payload[4];
    StoreLe32(payload, bytes);
    FcProtoPutRecord(out, sequence, FC_REC_ACK, payload, sizeof(payload));
}

void FcProtoPutRequest(TArray<u8>* out, u8 sequence, u32 unacked, const FcRequestEntry* entries, u32 count) {
    ASSERT(count >= 1 && count <= FC_REQUEST_MAX_FILES);
    if (unacked)
        FcProtoPutAck(out, sequence, unacked);
    u8 payload[8 * FC_REQUEST_MAX_FILES];
    for (u32 i = 0; i < count; ++i) {
        StoreLe32(payload + 8 * i, entries[i].fileId);
        StoreLe32(payload + 8 * i + 4, entries[i].deltaBaseFileId);
    }
    FcProtoPutRecord(out, sequence, FC_REC_REQUEST, payload, 8 * count);
}

void FcProtoPutKeepAlive(TArray<u8>* out, u8 sequence) {
    FcProtoPutRecord(out, sequence, FC_REC_KEEPALIVE, nullptr, 0);
}

void FcProtoPutCancel(TArray<u8>* out, u8 sequence) {
    FcProtoPutRecord(out, sequence, FC_REC_CANCEL, nullptr, 0);
}

void FcProtoPutWindow(TArray<u8>* out, u8 sequence, u32 window) {
    u8 payload[8];
    StoreLe32(payload, FC_WINDOW_RECORD_WORD);
    StoreLe32(payload + 4, window);
    FcProtoPutRecord(out, sequence, FC_REC_WINDOW, payload, sizeof(payload));
}

bool FcProtoReadHello(const u8* rec, u32 length, FcHello* out) {
    if (length < FC_HELLO_BYTES)
        return false;
    u32 alt = LoadLe32(rec + 28);
    out->word = LoadLe32(rec + 4);
    out->dependencyTableFileId = LoadLe32(rec + 8);
    out->programFileId = alt ? alt : LoadLe32(rec + 12);
    return true;
}

bool FcProtoReadFileStart(const u8* rec, u32 length, FcFileStart* out) {
    if (length < FC_FILE_START_BYTES)
        return false;
    out->fileId = LoadLe32(rec + 4);
    out->outputBytes = LoadLe32(rec + 8);
    out->compressedBytes = LoadLe32(rec + 12);
    out->crc = LoadLe32(rec + 16);
    return out->outputBytes && out->outputBytes <= FC_FILE_SIZE_MAX && out->compressedBytes &&
           out->compressedBytes <= FC_FILE_SIZE_MAX;
}

bool FcProtoReadCancelAnswer(const u8* rec, u32 length, u32* lastFileId) {
    if (length < FC_CANCEL_ANSWER_BYTES)
        return false;
    *lastFileId = LoadLe32(rec + 4);
    return true;
}

CFcRecvParser::~CFcRecvParser() {
    MemFree(m_buffer);
}

void CFcRecvParser::Reset() {
    MemFree(m_buffer);
    m_buffer = nullptr;
    m_writePos = m_endPos = 0;
    m_sequence = FC_SEQUENCE_START;
    m_failed = false;
}

bool CFcRecvParser::Dispatch(const u8* record, u32 length, IFcRecordSink* sink) {
    u8 type = record[1];
    if (type >= m_typeLimit || !sink->OnRecord(type, record, length)) {
        m_failed = true;
        return false;
    }
    return true;
}

u32 CFcRecvParser::Feed(const u8* data, u32 bytes, IFcRecordSink* sink) {
    u32 pos = 0;
    while (!m_failed && pos < bytes) {
        if (m_writePos) {
            // A long record in progress: the header is already checked.
            u32 take = m_endPos - m_writePos;
            if (take > bytes - pos)
                take = bytes - pos;
            memcpy(m_buffer + m_writePos, data + pos, take);
            m_writePos += take;
            pos += take;
            if (m_writePos == m_endPos) {
                // The record starts at offset 0 of the buffer; write positions count from 1
                // so that 0 can mean "none".
                u32 length = m_endPos - 1;
                m_writePos = m_endPos = 0;
                if (!Dispatch(m_buffer + 1, length, sink))
                    break;
            }
            continue;
        }
        if (bytes - pos < FC_RECORD_HEADER)
            break;
        const u8* rec = data + pos;
        if (rec[0] != m_sequence) {
            if (rec[0] != (u8)(m_sequence + 1)) {
                m_failed = true;
                break;
            }
            m_sequence = rec[0];
            sink->OnRound(m_sequence);
        }
        u32 length = LoadLe16(rec + 2);
        if (length < FC_RECORD_HEADER || length > FC_RECORD_MAX) {
            m_failed = true;
            break;
        }
        if (length > FC_RECORD_INLINE_MAX) {
            if (!m_buffer)
                m_buffer = (u8*)MEMALLOC(FC_RECORD_MAX + 1, 0);
            m_writePos = 1;
            m_endPos = 1 + length;
            continue;
        }
        if (bytes - pos < length)
            break;
        if (!Dispatch(rec, length, sink))
            break;
        pos += length;
    }
    return pos;
}
