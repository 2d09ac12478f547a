// Fields of an application message that the authentication connection posted (its data
// block), read within the block's size: the block is outside data. Numbers and ids are fixed
// fields: reading one past the end marks the reader short, and the caller logs and drops the
// message. A text is read up to its terminator, its field's units or the block's end,
// whichever comes first, so that a text without a terminator is cut at the record's end.
#pragma once

#include <cstring>
#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Event/Evt.h"

class CChatAppReader {
public:
    explicit CChatAppReader(const EvtAppMessage* msg)
        : m_p((const u8*)(msg + 1)), m_end((const u8*)(msg + 1) + msg->bytes) {}
    CChatAppReader(const void* data, u32 bytes) : m_p((const u8*)data), m_end((const u8*)data + bytes) {}

    u32 U32() {
        u32 v = 0;
        if (Left() < 4) {
            m_short = true;
            m_p = m_end;
            return 0;
        }
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    // bytes into out (zeros when short).
    void Block(void* out, u32 bytes) {
        if (Left() < bytes) {
            m_short = true;
            m_p = m_end;
            memset(out, 0, bytes);
            return;
        }
        memcpy(out, m_p, bytes);
        m_p += bytes;
    }
    void Skip(u32 bytes) {
        if (Left() < bytes) {
            m_short = true;
            m_p = m_end;
            return;
        }
        m_p += bytes;
    }
    // A text field of `units` (a field that runs to the record's end: the units left).
    std::u16string Text(u32 units) {
        std::u16string out;
        const u32 have = Left() / 2 < units ? Left() / 2 : units;
        for (u32 i = 0; i < have; ++i) {
            char16_t c;
            memcpy(&c, m_p + i * 2, 2);
            if (!c)
                break;
            out += c;
        }
        m_p += Left() < units * 2 ? Left() : units * 2;
        return out;
    }
    // Copies a text field into a fixed buffer of `units` (terminated, cut to units - 1).
    void Text(u32 units, char16_t* out) {
        const std::u16string text = Text(units);
        const size_t n = text.size() < units - 1 ? text.size() : units - 1;
        memcpy(out, text.data(), n * 2);
        out[n] = 0;
    }
    bool Short() const { return m_short; }

private:
    u32 Left() const { return (u32)(m_end - m_p); }
    const u8* m_p;
    const u8* m_end;
    bool m_short = false;
};
