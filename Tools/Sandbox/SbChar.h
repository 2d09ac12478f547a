// The game server's keeping of each character's preference record: the last record a
// character's session stored (request 0x44) comes back as message 0xb4 when that character
// next arrives on a game session.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Base/Rtl/Types.h"

struct SbGcRequest;

class CSbCharPrefs {
public:
    // Who a game session speaks for: the account and character ids of its preamble (empty for
    // a preamble too short to hold them).
    static std::string KeyOf(const std::string& preamble);
    // Keeps the record of a decoded request 0x44 (a count, then room for 256 bytes); a count
    // past the room or a request cut short keeps nothing. False when nothing was kept.
    bool Store(const std::string& key, const SbGcRequest& request);
    // The last record kept for the key; false when none.
    bool Last(const std::string& key, std::string* bytes);

    static constexpr u32 RECORD_MAX = 256;

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_records;
};
