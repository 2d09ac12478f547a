// Bit reader and writer of the compressed stream: 32-bit words stored little-endian, bits
// taken from each word starting at its most significant bit.
#pragma once

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Types.h"

struct CmpBitReader {
    const u8* m_pos;
    const u8* m_end;  // bytes after the last whole word are ignored
    u64 m_buf;        // the next m_avail bits, left-justified
    u32 m_avail;

    void Init(const void* data, u32 bytes) {
        m_pos = static_cast<const u8*>(data);
        m_end = m_pos + (bytes & ~3u);
        m_buf = 0;
        m_avail = 0;
        Refill();
    }

    // Afterwards at least 33 bits are buffered; reading past the end supplies zero bits.
    inline void Refill() {
        while (m_avail <= 32) {
            u32 w = 0;
            if (m_pos != m_end) {
                w = LoadLe32(m_pos);
                m_pos += 4;
            }
            m_buf |= u64(w) << (32 - m_avail);
            m_avail += 32;
        }
    }

    // Refill() without a branch where at least 4 bytes remain and 1 to 64 bits are buffered:
    // afterwards at least 32 are. The next word's leading bits also land below the buffered
    // ones when it is not taken yet; they are the stream's next bits all the same.
    inline void RefillFast() {
        const u32 take = m_avail <= 32;
        m_buf |= ((u64(LoadLe32(m_pos)) << 32) >> 1) >> (m_avail - 1);
        m_pos += 4 * take;
        m_avail += 32 * take;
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
