// Bit reader and writer of the compressed stream: 32-bit words stored little-endian, bits
// taken from each word starting at its most significant bit.
#pragma once

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Types.h"

// The stream's bits in order are each word's bytes from the most significant one down, each
// byte from its top bit: "stream bytes" below count in that order.
struct CmpBitReader {
    const u8* m_data;
    size_t m_bytes;  // whole words only: bytes after the last whole word are ignored
    size_t m_next;   // stream bytes taken into the buffer so far (past the end: zero bytes)
    u64 m_buf;       // the next m_avail bits, left-justified; the bits below them are the stream's next bits or zero
    u32 m_avail;     // at most 63

    void Init(const void* data, u32 bytes) {
        m_data = static_cast<const u8*>(data);
        m_bytes = bytes & ~3u;
        m_next = 0;
        m_buf = 0;
        m_avail = 0;
        Refill();
    }

    // 64 stream bits from stream byte `at`; reads the 12 bytes from the word that holds it.
    static inline u64 Load64(const u8* data, size_t at) {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        const u8* w = data + (at & ~size_t(3));
        u64 words;
        u32 third;
        std::memcpy(&words, w, 8);
        std::memcpy(&third, w + 8, 4);
        words = words << 32 | words >> 32;
        const u32 shift = 8 * u32(at & 3);
        return words << shift | u64(third) >> (32 - shift);
    }

    // Whether RefillFast() may run: 12 bytes from the next stream byte's word.
    inline bool NearEnd() const { return m_next + 12 > m_bytes; }

    // Refill() without a branch, away from the end (!NearEnd()): afterwards 56 to 63 bits
    // are buffered.
    inline void RefillFast() {
        m_buf |= Load64(m_data, m_next) >> m_avail;
        m_next += (63 - m_avail) >> 3;
        m_avail |= 56;
    }

    // Afterwards at least 56 bits are buffered; reading past the end supplies zero bits.
    inline void Refill() {
        if (!NearEnd()) {
            RefillFast();
            return;
        }
        while (m_avail < 56) {
            u32 b = 0;
            if (m_next < m_bytes)
                b = m_data[(m_next & ~size_t(3)) | (3 - (m_next & 3))];
            m_buf |= u64(b) << (56 - m_avail);
            ++m_next;
            m_avail += 8;
        }
    }

    // The next 32 bits, most significant first.
    inline u32 Peek32() const { return u32(m_buf >> 32); }

    inline void Consume(u32 bits) {
        m_buf <<= bits;
        m_avail -= bits;
    }

    // Reads bits (0 to 32) most significant first; needs that many buffered.
    inline u32 Read(u32 bits) {
        if (!bits)
            return 0;
        u32 v = u32(m_buf >> (64 - bits));
        Consume(bits);
        return v;
    }

    inline u32 ReadRefill(u32 bits) {
        Refill();
        return Read(bits);
    }
};

struct CmpBitWriter {
    u8* m_out;
    u32 m_wordsMax;  // further words are dropped
    u32 m_words;
    u64 m_acc;  // pending bits, left-justified
    u32 m_bits;

    void Init(void* out, u32 bytes) {
        m_out = static_cast<u8*>(out);
        m_wordsMax = bytes / 4;
        m_words = 0;
        m_acc = 0;
        m_bits = 0;
    }

    inline void PutWord(u32 w) {
        if (m_words < m_wordsMax)
            StoreLe32(m_out + 4 * size_t(m_words), w);
        ++m_words;
    }

    // Writes the low `bits` bits of value (0 to 32), most significant first.
    inline void Write(u32 value, u32 bits) {
        if (!bits)
            return;
        m_acc |= (u64(value) << (64 - bits)) >> m_bits;
        m_bits += bits;
        if (m_bits >= 32) {
            PutWord(u32(m_acc >> 32));
            m_acc <<= 32;
            m_bits -= 32;
        }
    }

    // Writes the partial last word, if any.
    void Flush() {
        if (m_bits) {
            PutWord(u32(m_acc >> 32));
            m_acc = 0;
            m_bits = 0;
        }
    }

    bool Overflowed() const { return m_words > m_wordsMax; }
};
