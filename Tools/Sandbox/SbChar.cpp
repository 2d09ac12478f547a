/*
 * Keeps the last preference record stored under a key in memory; Store and Last share one map
 * under one lock.
 */
#include "Tools/Sandbox/SbChar.h"

#include "Base/Rtl/ByteOrder.h"
#include "Tools/Sandbox/SbGc.h"

namespace {

// The ids in the game preamble: the account's 16 bytes, then the character's.
constexpr u32 PREAMBLE_IDS_AT = 24;
constexpr u32 PREAMBLE_IDS_BYTES = 32;

}  // namespace

std::string CSbCharPrefs::KeyOf(const std::string& preamble) {
    // The two ids take bytes 24 to 55, so a preamble shorter than 56 bytes yields the empty key.
    if (preamble.size() < PREAMBLE_IDS_AT + PREAMBLE_IDS_BYTES)
        return std::string();
    return preamble.substr(PREAMBLE_IDS_AT, PREAMBLE_IDS_BYTES);
}

bool CSbCharPrefs::Store(const std::string& key, const SbGcRequest& request) {
    if (request.msg.size() < 8)
        return false;
    const u32 count = LoadLe32(request.msg.data() + 4);
    // Both tests come before the copy, so a refused request leaves the earlier record in place.
    if (count > RECORD_MAX || request.msg.size() < 8 + (size_t)count)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_records[key] = request.msg.substr(8, count);
    return true;
}

bool CSbCharPrefs::Last(const std::string& key, std::string* bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_records.find(key);
    if (it == m_records.end())
        return false;
    *bytes = it->second;
    return true;
}
