// The decoded record of a server message (what a handler is given) built from its fields in
// order through its descriptor: a number per number or word field (two for a pair of words), a
// text per text field, the bytes of a block, the elements of a counted list, every field of a
// repeated group's repetitions in turn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Net/Proto/Proto.h"

namespace TestSupport {

// A repeated group is given as the words of its repetitions, or as its decoded bytes whole (its
// u32 count, then each repetition) when it holds texts.
using MsgArg = std::variant<u32, std::u16string, std::vector<u32>, std::string>;

inline std::vector<u8> MsgRecord(const ProtoTable& table, u32 id, const std::vector<MsgArg>& args) {
    const MsgSendRow* row = ProtoFind(table, id);
    EXPECT_NE(row, nullptr) << std::hex << id;
    std::vector<u8> out;
    auto put = [&out](u32 v, u32 bytes) {
        for (u32 k = 0; k < bytes; ++k)
            out.push_back((u8)(v >> (8 * k)));
    };
    put(id, 4);
    size_t a = 0;
    auto next = [&]() -> const MsgArg* {
        EXPECT_LT(a, args.size()) << "too few fields for " << std::hex << id;
        return a < args.size() ? &args[a++] : nullptr;
    };
    for (u32 i = 1; row && i < row->count; ++i) {
        const u32 type = MSG_FIELD_TYPE_GET(row->desc[i]);
        const u32 count = MSG_FIELD_COUNT_GET(row->desc[i]);
        if (type == MSG_FIELD_STRUCT_ARRAY) {
            const MsgArg* arg = next();
            if (!arg)
                break;
            if (const std::string* raw = std::get_if<std::string>(arg)) {
                out.insert(out.end(), raw->begin(), raw->end());
                break;
            }
            const std::vector<u32>& words = std::get<std::vector<u32>>(*arg);
            const u32 fields = row->count - i - 1;
            put((u32)(words.size() / fields), 4);
            for (u32 w : words)
                put(w, 4);
            break;
        }
        const MsgArg* arg = next();
        if (!arg)
            break;
        switch (type) {
            case MSG_FIELD_UINT:
            case MSG_FIELD_DWORD:
            case MSG_FIELD_FLOAT:
                put(std::get<u32>(*arg), 4);
                break;
            case MSG_FIELD_DWORD2: {
                const std::vector<u32>& pair = std::get<std::vector<u32>>(*arg);
                put(pair.at(0), 4);
                put(pair.at(1), 4);
                break;
            }
            case MSG_FIELD_WSTRING: {
                const std::u16string& text = std::get<std::u16string>(*arg);
                for (u32 k = 0; k < count; ++k)
                    put(k < text.size() && k + 1 < count ? text[k] : 0, 2);
                break;
            }
            case MSG_FIELD_BLOCK: {
                const std::vector<u32>& bytes = std::get<std::vector<u32>>(*arg);
                for (u32 k = 0; k < count; ++k)
                    out.push_back(k < bytes.size() ? (u8)bytes[k] : 0);
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                const std::vector<u32>& list = std::get<std::vector<u32>>(*arg);
                const u32 width = 1u << MSG_FIELD_INDEX_GET(row->desc[i]);
                put((u32)list.size(), 4);
                for (u32 k = 0; k < count; ++k)
                    put(k < list.size() ? list[k] : 0, width);
                ++i;  // the block
                break;
            }
            default:
                ADD_FAILURE() << "field kind " << type;
                break;
        }
    }
    EXPECT_EQ(a, args.size()) << "too many fields for " << std::hex << id;
    return out;
}

}  // namespace TestSupport
