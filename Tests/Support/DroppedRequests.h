// The requests a client sent while the test had no game connection. The connection layer logs
// each one it drops as "<who> request <id>: no game connection" (GcSendRequest), so a client's
// tests read what it sent, in order, from the log lines.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tests/Support/LogLines.h"

namespace TestSupport {

class DroppedRequests {
public:
    // who: the client's name as its sender gives it ("Mission", "Party").
    DroppedRequests(const LogLines& log, std::string who) : m_log(log), m_prefix(std::move(who) + " request 0x") {}

    // Every request of the client dropped while the log was kept.
    std::vector<u32> All() const {
        std::vector<u32> out;
        for (const std::string& line : m_log.Lines()) {
            const size_t at = line.find(m_prefix);
            if (at != std::string::npos && line.find(": no game connection", at) != std::string::npos)
                out.push_back((u32)std::stoul(line.substr(at + m_prefix.size()), nullptr, 16));
        }
        return out;
    }
    // Those dropped since the last Mark.
    std::vector<u32> SinceMark() const {
        std::vector<u32> all = All();
        all.erase(all.begin(), all.begin() + (long)std::min(m_mark, all.size()));
        return all;
    }
    void Mark() { m_mark = All().size(); }

private:
    const LogLines& m_log;
    std::string m_prefix;
    size_t m_mark = 0;
};

}  // namespace TestSupport
