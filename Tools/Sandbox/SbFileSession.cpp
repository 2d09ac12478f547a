/*
 * Answers one client's byte stream with file records. Receive counts off the opening block, feeds
 * the rest to the parser and ends in Pump; the parser calls OnRecord, which changes the queue, the
 * window or the unacknowledged count but starts no file. Pump sends the hello once, then data
 * records as far as the window allows, taking the next file from StartNext. The controls and
 * counters are shared and nothing here locks them, so sessions on several threads need a lock
 * around these calls.
 */
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Net/FileCli/FcDeploy.h"
#include "Tools/Sandbox/SbFile.h"

namespace {

// Data records alternate between these payload sizes: both sides of the 1,460-byte line where
// the client starts reassembling.
const u32 s_recordPayloads[2] = {1000, 4000};

}  // namespace

CSbFileSession::CSbFileSession(const CbFileStore* store, SbFileControls* controls, SbFileCounters* counters,
                               u32 nowMs)
    : m_store(store), m_controls(controls), m_counters(counters), m_connectedAt(nowMs),
      m_window(FcDeployGet()->serverInitialWindow) {}

void CSbFileSession::Put(u8 type, const void* payload, u32 bytes) {
    u8 sequence = m_parser.Sequence();
    if (m_controls->badSequenceOnce) {
        m_controls->badSequenceOnce = false;
        sequence += 2;
    }
    if (m_gather && type == FC_REC_FILE_DATA) {
        FcProtoPutRecordHeader(&m_out, sequence, type, bytes);
        // The position is taken after the header is written, so the payload falls between this
        // header and the next record's. The piece points into the store, which must stay unchanged
        // until the transport has written it.
        m_pieces.push_back(SbFileOutPiece{m_out.Count(), (const u8*)payload, bytes});
        return;
    }
    FcProtoPutRecord(&m_out, sequence, type, payload, bytes);
}

u32 CSbFileSession::Receive(const u8* data, u32 bytes, u32 nowMs) {
    u32 used = 0;
    if (m_opened < FC_OPEN_BLOCK_BYTES) {
        // The opening block may arrive in parts, so it is counted and its contents are not looked
        // at. Bytes beyond the returned count were not consumed, and the caller must offer them
        // again with what follows.
        used = FC_OPEN_BLOCK_BYTES - m_opened < bytes ? FC_OPEN_BLOCK_BYTES - m_opened : bytes;
        m_opened += used;
    }
    if (m_opened == FC_OPEN_BLOCK_BYTES && used < bytes)
        used += m_parser.Feed(data + used, bytes - used, this);
    if (m_parser.Failed())
        m_closed = true;
    Pump(nowMs);
    return used;
}

bool CSbFileSession::OnRecord(u8 type, const u8* rec, u32 length) {
    switch (type) {
        case FC_REC_REQUEST:
            if (length < FC_RECORD_HEADER + 8 || (length - FC_RECORD_HEADER) % 8)
                return false;
            for (u32 at = FC_RECORD_HEADER; at < length; at += 8) {
                FcRequestEntry e{LoadLe32(rec + at), LoadLe32(rec + at + 4)};
                ++m_counters->requested[e.fileId];
                m_queue.push_back(e);
            }
            return true;
        case FC_REC_ACK: {
            if (length < 8)
                return false;
            u32 acked = LoadLe32(rec + 4);
            // An acknowledgement larger than what is outstanding stops at zero instead of
            // wrapping, which would close the window for good.
            m_unacked = acked < m_unacked ? m_unacked - acked : 0;
            return true;
        }
        case FC_REC_KEEPALIVE:
            return true;
        case FC_REC_CANCEL: {
            ++m_counters->cancels;
            // Drops the files still waiting, but not the one being sent: its remaining records
            // follow the answer, which by default names it, or is 0 when none is in progress.
            m_queue.clear();
            u32 answer = m_controls->cancelAnswerFixed ? m_controls->cancelAnswer : FileInProgress();
            u8 payload[4];
            StoreLe32(payload, answer);
            Put(FC_REC_CANCEL, payload, 4);
            return true;
        }
        case FC_REC_WINDOW:
            if (length < 12)
                return false;
            ++m_counters->windows;
            m_window = LoadLe32(rec + 8);
            return true;
        default:
            return false;
    }
}

void CSbFileSession::StartNext() {
    while (!m_sending && !m_queue.empty()) {
        FcRequestEntry e = m_queue.front();
        m_queue.pop_front();
        auto it = m_store->find(e.fileId);
        if (it == m_store->end())
            continue;  // unknown: the client's silence timer deals with it
        const CbServedFile& f = it->second;
        m_stream = &f.whole;
        auto delta = e.deltaBaseFileId ? f.deltas.find(e.deltaBaseFileId) : f.deltas.end();
        if (delta != f.deltas.end()) {
            m_stream = &delta->second;
            ++m_counters->deltas[e.fileId];
        }
        u32 crc = f.crc;
        auto bad = m_controls->corruptCrc.find(e.fileId);
        if (bad != m_controls->corruptCrc.end() && bad->second) {
            --bad->second;
            crc ^= 1;
        }
        u8 start[16];
        StoreLe32(start, f.fileId);
        StoreLe32(start + 4, f.outputBytes);
        // For a delta this is the delta's size, while the output size and the CRC remain those of
        // the finished file.
        StoreLe32(start + 8, (u32)m_stream->size());
        StoreLe32(start + 12, crc);
        Put(FC_REC_FILE_START, start, sizeof(start));
        ++m_counters->started[e.fileId];
        m_sending = true;
        m_fileId = e.fileId;
        m_offset = 0;
    }
}

void CSbFileSession::Pump(u32 nowMs) {
    if (m_closed || m_opened < FC_OPEN_BLOCK_BYTES || m_controls->stall)
        return;
    if (!m_helloSent) {
        // The signed difference holds when the millisecond counter wraps: connected at 0xFFFFFFF0
        // and now at 0x10 gives 32 ms.
        if ((i32)(nowMs - m_connectedAt) < (i32)m_controls->helloDelayMs)
            return;
        u8 hello[FC_HELLO_BYTES - FC_RECORD_HEADER] = {};
        const FcDeploy* deploy = FcDeployGet();
        StoreLe32(hello, deploy->helloWord);
        StoreLe32(hello + 4, m_controls->dependencyTableFileId);
        StoreLe32(hello + 8, m_controls->programFileId);
        memcpy(hello + 12, deploy->helloReserved, sizeof(deploy->helloReserved));
        StoreLe32(hello + 24, 0);  // no alternative program
        Put(FC_REC_HELLO, hello, sizeof(hello));
        m_helloSent = true;
    }
    for (;;) {
        StartNext();
        if (!m_sending)
            return;
        if (m_controls->resetFileId == m_fileId && m_offset > 0) {
            m_controls->resetFileId = 0;
            m_closed = true;
            return;
        }
        if (m_controls->holdFileId == m_fileId && m_offset > 0)
            return;
        u32 left = (u32)m_stream->size() - m_offset;
        u32 room = m_window > m_unacked ? m_window - m_unacked : 0;
        // The nominal size is cut to what is left of the file and then to the room in the window.
        // With a window of 6000, nothing outstanding and a long file, a new session sends 1000,
        // 4000 and 1000 bytes, then waits for an acknowledgement.
        u32 n = s_recordPayloads[m_recordToggle & 1];
        n = n < left ? n : left;
        n = n < room ? n : room;
        if (!n)
            return;  // never more unacknowledged than the window
        ++m_recordToggle;
        Put(FC_REC_FILE_DATA, m_stream->data() + m_offset, n);
        m_offset += n;
        m_unacked += n;
        if (m_offset == m_stream->size()) {
            m_sending = false;
            ++m_counters->completed[m_fileId];
        }
    }
}

std::string CSbFileSession::TakeOutput() {
    ASSERT(!m_gather);  // gathered payloads are not in the output's bytes
    std::string out((const char*)m_out.Ptr(), m_out.Count());
    m_out.Truncate(0);  // the buffer stays for the next records
    return out;
}
