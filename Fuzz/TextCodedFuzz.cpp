// Coded strings from servers: the lenient check refuses what it must, and whatever it lets
// through also passes the strict check, the literal rewrite and a whole decode without
// assertions. Input: u16 word count, the words, then string texts for ids 0 to 15 (words,
// each ended by a 0 word), cached as plain records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

const char16_t* Name(u32 value) {
    return value & 1 ? TextEncode(value & 15, 7, u"n[a]me", 0) : nullptr;
}

void Result(void* param, const char16_t* text) {
    *(size_t*)param += 1 + StrLen(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::vector<char16_t> all((size - 2) / 2);
    if (!all.empty())
        std::memcpy(all.data(), data + 2, all.size() * 2);
    size_t count = (size_t)data[0] | (size_t)data[1] << 8;
    if (count > all.size())
        count = all.size();
    std::vector<char16_t> coded(all.begin(), all.begin() + count);

    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TextSetLanguage(11);  // no string files: every id not cached reads as the empty string
    // Records for ids 0 to 15 from the rest of the input.
    size_t at = count;
    for (u32 id = 0; id < 16 && at < all.size(); ++id) {
        size_t end = at;
        while (end < all.size() && all[end] && end - at < 2000)
            ++end;
        std::vector<u8> record(TEXT_RECORD_HEADER + 2 * (end - at));
        u32 bytes = (u32)record.size();
        record[0] = (u8)bytes;
        record[1] = (u8)(bytes >> 8);
        record[4] = 16;
        if (end > at)
            std::memcpy(record.data() + TEXT_RECORD_HEADER, all.data() + at, 2 * (end - at));
        TextCacheStoreRecord(11, id, record.data());
        at = end + 1;
    }

    const char16_t* accepted = TextAcceptServerCoded(coded.data(), (u32)coded.size());
    const char16_t* term = accepted + StrLen(accepted) + 1;
    if (CParser::Validate(accepted, term, true) != term)
        __builtin_trap();
    const char16_t* rewritten = TextEncodeLiteral(accepted, 13, 15, Name);
    size_t delivered = 0;
    TextDecode(accepted, Result, &delivered);
    TextDecode(rewritten, Result, &delivered);
    if (!delivered)
        __builtin_trap();  // every string is cached: both results arrive at once
    TextBufferRecycle();

    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
