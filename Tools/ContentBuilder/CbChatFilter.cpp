/*
 * Builds the filter list in two steps: the entries become UTF-16 text, and that text is compressed
 * behind its size and CRC and cut into pieces for sending.
 */
#include "Tools/ContentBuilder/CbChatFilter.h"

#include "Base/Compress/CmpApi.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"

namespace {

constexpr size_t CHUNK_BYTES = 4096;

// Widens by adding a zero high byte, which is right for ASCII only.
void AppendUtf16(std::string* out, const std::string& ascii) {
    for (char c : ascii) {
        out->push_back(c);
        out->push_back('\0');
    }
}

}  // namespace

std::string CbChatFilterProfile(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "\xFF\xFE";
    AppendUtf16(&out, "[ChatFilter]\r\n");
    for (const auto& [word, values] : entries)
        AppendUtf16(&out, word + " = " + values + "\r\n");
    return out;
}

std::vector<std::string> CbChatFilterChunks(const std::string& data) {
    std::string whole(8, '\0');
    StoreLe32(whole.data(), (u32)data.size());
    StoreLe32(whole.data() + 4, CrcCompute(0, data.data(), (u32)data.size()));
    std::string packed(data.size() + 64, '\0');
    u32 n = 0;
    CmpCompress(packed.data(), &n, data.data(), (u32)data.size(), nullptr, 0, 0);
    packed.resize(n);
    whole += packed;
    std::vector<std::string> chunks;
    // The 8 header bytes count toward the first chunk: 5,000 bytes in all give chunks of 4,096 and
    // 904, then the empty one.
    for (size_t at = 0; at < whole.size(); at += CHUNK_BYTES)
        chunks.push_back(whole.substr(at, CHUNK_BYTES));
    chunks.push_back("");
    return chunks;
}
