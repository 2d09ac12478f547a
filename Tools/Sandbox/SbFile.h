// Sandbox file server: one session per client connection, speaking the file-server record
// protocol on the shared codec, with scripted faults. A session is transport-neutral: the
// transport hands it the client's bytes and sends what it produces.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Net/FileCli/FcProto.h"
#include "Tools/ContentBuilder/CbFileSet.h"

// Faults and answers, shared by the sessions of one server.
struct SbFileControls {
    u32 helloDelayMs = 0;
    bool refuse = false;             // connections are refused
    u32 resetFileId = 0;             // close the connection once this file is partly sent
    bool stall = false;              // send nothing more
    u32 holdFileId = 0;              // once this file is partly sent, send nothing more until cleared
    std::map<u32, u32> corruptCrc;   // fileId -> how many more times its CRC is sent wrong
    bool badSequenceOnce = false;    // stamp the next record with a wrong sequence byte
    bool cancelAnswerFixed = false;  // answer cancels with cancelAnswer
    u32 cancelAnswer = 0;
    u32 dependencyTableFileId = 0;
    u32 programFileId = 0;
};

struct SbFileCounters {
    std::map<u32, u32> requested;  // times asked for, by fileId
    std::map<u32, u32> started;    // start records sent
    std::map<u32, u32> deltas;     // sent as a delta
    std::map<u32, u32> completed;  // every byte sent
    u32 cancels = 0;
    u32 windows = 0;
};

// A data record's payload in the store, sent after the output's bytes before `at`.
struct SbFileOutPiece {
    u32 at;
    const u8* data;
    u32 bytes;
};

class CSbFileSession final : public IFcRecordSink {
public:
    CSbFileSession(const CbFileStore* store, SbFileControls* controls, SbFileCounters* counters, u32 nowMs);

    // Takes the client's bytes; returns how many it consumed.
    u32 Receive(const u8* data, u32 bytes, u32 nowMs);
    // Produces what may be sent now (hello when due, file records within the window).
    void Pump(u32 nowMs);
    // The output's bytes, for a session that does not gather.
    std::string TakeOutput();
    // Data records' payloads stay in the store: the output holds their headers, and a piece
    // per record says where its payload goes (for a transport that gathers them in one write).
    void SetGather(bool gather) { m_gather = gather; }
    // Hands the output over by exchanging buffers: *out and *pieces (emptied) become the
    // session's next ones, so neither side copies or allocates once both have grown.
    void SwapOutput(TArray<u8>* out, std::vector<SbFileOutPiece>* pieces) {
        out->Truncate(0);
        pieces->clear();
        std::swap(*out, m_out);
        std::swap(*pieces, m_pieces);
    }
    // The connection is to be closed (a fault, or the client broke the protocol).
    bool Closed() const { return m_closed; }
    u32 FileInProgress() const { return m_sending ? m_fileId : 0; }

    void OnRound(u8) override {}
    bool OnRecord(u8 type, const u8* record, u32 length) override;

private:
    void Put(u8 type, const void* payload, u32 bytes);
    void StartNext();

    const CbFileStore* m_store;
    SbFileControls* m_controls;
    SbFileCounters* m_counters;
    CFcRecvParser m_parser{FC_REC_WINDOW + 1};
    u32 m_opened = 0;  // opening-block bytes seen
    u32 m_connectedAt;
    bool m_helloSent = false;
    bool m_closed = false;
    TArray<u8> m_out;
    std::vector<SbFileOutPiece> m_pieces;
    bool m_gather = false;
    std::deque<FcRequestEntry> m_queue;
    bool m_sending = false;
    u32 m_fileId = 0;
    const std::string* m_stream = nullptr;
    u32 m_offset = 0;
    u32 m_window;
    u32 m_unacked = 0;
    u32 m_recordToggle = 0;
};
