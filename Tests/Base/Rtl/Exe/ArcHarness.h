// An in-memory disk under the archive engine. Writes land in the live image at once (as in
// the kernel's cache); a flush makes the writes issued before it durable when it completes.
// Flush and barrier notices are queued and delivered by Pump(), in issue order.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/Archive.h"

// The engine's log lines, gathered while a test has ArcSetLogHook(ArcLogLine) set.
inline std::vector<std::string> g_arcLog;
inline void ArcLogLine(u32, const char* text) {
    g_arcLog.push_back(text);
}

class MemDisk {
public:
    std::vector<u8> live;
    std::vector<u8> durable;
    u32 writes = 0;
    u32 flushes = 0;
    u32 barriers = 0;
    bool failWrites = false;  // every later write fails
    CArchive* arc = nullptr;

    ArcProcs Procs() {
        ArcProcs p = {};
        p.flush = [](void* u) { static_cast<MemDisk*>(u)->Queue(ARC_NOTIFY_FLUSH); };
        p.barrier = [](void* u) { static_cast<MemDisk*>(u)->Queue(ARC_NOTIFY_BARRIER); };
        p.readActive = [](void* u, u64 o, void* b, u32 n) { static_cast<MemDisk*>(u)->Read(o, b, n); };
        p.readNow = [](void* u, u64 o, void* b, u32 n) { static_cast<MemDisk*>(u)->Read(o, b, n); };
        p.write = [](void* u, u64 o, const void* b, u32 n) { static_cast<MemDisk*>(u)->Write(o, b, n); };
        p.writeNow = [](void* u, u64 o, const void* b, u32 n) { static_cast<MemDisk*>(u)->Write(o, b, n); };
        return p;
    }

    bool Open(bool writable, void (*progress)(u32, u32) = nullptr) {
        ArcProcs p = Procs();
        p.progress = progress;
        if (!writable)
            p.flush = nullptr, p.barrier = nullptr, p.write = nullptr;
        bool ok = ArcOpen(live.size(), writable, p, this, &arc);
        Pump();
        return ok;
    }
    void Close() {
        Pump();
        u64 end = 0;
        if (arc)
            ArcClose(arc, &end);
        arc = nullptr;
        if (end && end < live.size())
            live.resize(end);
    }
    // Delivers queued notices until none is left (a notice may queue more).
    void Pump() {
        while (!m_queue.empty())
            PumpOne();
    }
    // Delivers the oldest queued notice.
    void PumpOne() {
        Request r = m_queue.front();
        m_queue.pop_front();
        if (r.code == ARC_NOTIFY_FLUSH)
            MakeDurable(r.writesBefore);
        ArcIoComplete(arc, r.code, r.ok);
    }
    bool Idle() const { return m_queue.empty(); }
    // Power loss: everything not made durable by a completed flush is gone.
    void LosePower() {
        m_queue.clear();
        m_pending.clear();
        live = durable;
    }

    void Read(u64 offset, void* buffer, u32 bytes) {
        u8* out = static_cast<u8*>(buffer);
        for (u32 i = 0; i < bytes; ++i)
            out[i] = offset + i < live.size() ? live[offset + i] : 0;
    }
    void Write(u64 offset, const void* buffer, u32 bytes) {
        ++writes;
        if (failWrites) {
            m_writeFailed = true;
            return;
        }
        if (live.size() < offset + bytes)
            live.resize(offset + bytes);
        std::memcpy(&live[offset], buffer, bytes);
        m_pending.push_back({offset, std::vector<u8>((const u8*)buffer, (const u8*)buffer + bytes)});
        ++m_issuedWrites;
    }

private:
    struct Pending {
        u64 offset;
        std::vector<u8> bytes;
    };
    struct Request {
        u32 code;
        u64 writesBefore;
        bool ok;
    };
    void Queue(u32 code) {
        (code == ARC_NOTIFY_FLUSH ? flushes : barriers)++;
        m_queue.push_back({code, m_issuedWrites, !m_writeFailed});
        m_writeFailed = false;
    }
    void MakeDurable(u64 upTo) {
        while (m_durableWrites < upTo && !m_pending.empty()) {
            Pending& p = m_pending.front();
            if (durable.size() < p.offset + p.bytes.size())
                durable.resize(p.offset + p.bytes.size());
            std::memcpy(&durable[p.offset], p.bytes.data(), p.bytes.size());
            m_pending.pop_front();
            ++m_durableWrites;
        }
    }
    std::deque<Request> m_queue;
    std::deque<Pending> m_pending;
    u64 m_issuedWrites = 0;
    u64 m_durableWrites = 0;
    bool m_writeFailed = false;
};
