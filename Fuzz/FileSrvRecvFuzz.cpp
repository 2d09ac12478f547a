// A file server's byte stream as the client reads it: framed in pieces of any size, hello and
// cancel answers read, files assembled from their start and data records with the client's
// bounds, then decompressed and checked like the archive writer does, with and without a
// delta source.
//
// Input: byte 0 bit 0 selects the delta source; bytes 1-4 are the piece sizes the stream is cut
// into (each 1..256, used in turn); the rest is the stream.
#include <cstdint>
#include <vector>

#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FcSaved.h"

namespace {

const std::vector<uint8_t>& Source() {
    static std::vector<uint8_t> s_source = [] {
        std::vector<uint8_t> b(4096);
        uint32_t x = 777;
        for (uint8_t& c : b) {
            x = x * 1103515245u + 12345u;
            c = uint8_t(x >> 24);
        }
        return b;
    }();
    return s_source;
}

class Receiver : public IFcRecordSink {
public:
    bool withSource = false;

    void OnRound(u8) override {}
    bool OnRecord(u8 type, const u8* rec, u32 length) override {
        switch (type) {
            case FC_REC_HELLO: {
                FcHello hello;
                return FcProtoReadHello(rec, length, &hello);
            }
            case FC_REC_FILE_START:
                if (m_active)
                    return false;
                if (!FcProtoReadFileStart(rec, length, &m_start))
                    return false;
                // Never allocate what the stream merely announces: grow as the bytes come.
                m_data.SetCount(0);
                m_active = true;
                return true;
            case FC_REC_FILE_DATA: {
                u32 bytes = length - FC_RECORD_HEADER;
                if (!m_active || length < 5 || bytes > m_start.compressedBytes - m_data.Count())
                    return false;
                m_data.Add(rec + FC_RECORD_HEADER, bytes);
                if (m_data.Count() == m_start.compressedBytes) {
                    m_active = false;
                    TArray<u8> output;
                    if (m_start.outputBytes <= (1u << 20))
                        FcFileDecode(m_start.fileId, m_start.crc, m_start.outputBytes, m_data.Ptr(), m_data.Count(),
                                     withSource ? Source().data() : nullptr, withSource ? (u32)Source().size() : 0,
                                     &output);
                }
                return true;
            }
            case FC_REC_CANCEL: {
                u32 last;
                return FcProtoReadCancelAnswer(rec, length, &last);
            }
            case FC_REC_IGNORED:
                return length >= 8;
            case FC_REC_CURRENT:
                return true;
            default:
                return false;
        }
    }

private:
    bool m_active = false;
    FcFileStart m_start{};
    TArray<u8> m_data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    Receiver sink;
    sink.withSource = data[0] & 1;
    const uint8_t* cuts = data + 1;
    data += 5;
    size -= 5;
    CFcRecvParser parser(16);
    std::vector<u8> held;
    size_t pos = 0;
    for (u32 piece = 0; pos < size && !parser.Failed(); ++piece) {
        size_t n = 1 + cuts[piece % 4];
        if (n > size - pos)
            n = size - pos;
        held.insert(held.end(), data + pos, data + pos + n);
        pos += n;
        u32 used = parser.Feed(held.data(), (u32)held.size(), &sink);
        held.erase(held.begin(), held.begin() + used);
    }
    return 0;
}
