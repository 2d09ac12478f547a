// A model of the archive's file numbers, links and streams, and a deterministic series of
// transactions over it: transaction k is the same every time it is played.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class ArcModel {
public:
    struct Op {
        enum Kind { WRITE, LINK, DEL } kind;
        u32 id;
        u32 other;  // LINK: the existing number; WRITE: the stream
        std::string bytes;
    };

    // The operations of transaction k (k from 1).
    static std::vector<Op> Transaction(u32 k, u32 files = 40, u32 maxBytes = 3000) {
        std::mt19937 rng((u32)k * 2654435761u);
        // Every transaction changes something: file 999 holds its number.
        std::vector<Op> ops = {{Op::WRITE, 999, 0, std::to_string(k)}};
        u32 count = rng() % 4 + 1;
        for (u32 i = 0; i < count; ++i) {
            u32 r = rng() % 10;
            u32 id = rng() % files + 1;
            if (r < 7) {
                u32 size = rng() % (maxBytes + 1);
                std::string b(size, '\0');
                u32 seed = rng();
                for (u32 j = 0; j < size; ++j)
                    b[j] = (char)("abcdefgh"[(seed >> (j % 29)) & 7] ^ (j & 3));
                ops.push_back({Op::WRITE, id, rng() % 6 == 0 ? 1u : 0u, b});
            } else if (r < 9) {
                ops.push_back({Op::LINK, id, (u32)(rng() % files + 1), {}});
            } else {
                ops.push_back({Op::DEL, id, 0, {}});
            }
        }
        return ops;
    }

    void Apply(const Op& op) {
        switch (op.kind) {
            case Op::WRITE: {
                auto it = m_ids.find(op.id);
                u32 cid = it != m_ids.end() ? it->second : (m_ids[op.id] = ++m_nextContent);
                m_contents[cid][op.other] = op.bytes;
                break;
            }
            case Op::LINK: {
                auto it = m_ids.find(op.other);
                if (it == m_ids.end() || op.id == op.other)
                    break;
                u32 cid = it->second;
                Remove(op.id);
                m_ids[op.id] = cid;
                break;
            }
            case Op::DEL:
                Remove(op.id);
                break;
        }
    }
    void Play(u32 upTo) {
        for (u32 k = 1; k <= upTo; ++k)
            for (const Op& op : Transaction(k))
                Apply(op);
    }
    // Every number with every stream of its content.
    std::map<u32, std::map<u32, std::string>> Files() const {
        std::map<u32, std::map<u32, std::string>> out;
        for (auto& [id, cid] : m_ids)
            out[id] = m_contents.at(cid);
        return out;
    }

private:
    void Remove(u32 id) {
        auto it = m_ids.find(id);
        if (it == m_ids.end())
            return;
        u32 cid = it->second;
        m_ids.erase(it);
        for (auto& [other, c] : m_ids)
            if (c == cid)
                return;
        m_contents.erase(cid);
    }
    std::map<u32, u32> m_ids;
    std::map<u32, std::map<u32, std::string>> m_contents;
    u32 m_nextContent = 0;
};
