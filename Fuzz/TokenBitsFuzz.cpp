// Outside text and bytes through the token table (markup tags at every position of a text)
// and the bit reader (template codes and preference blobs of any length).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/Services/BitStream.h"
#include "Base/Services/TokenTable.h"

namespace {

const TokenTableItem s_tags[] = {
    {u"b", 1},      {u"/b", 2}, {u"i", 3},   {u"color", 4},
    {u"/color", 5}, {u"br", 6}, {u"img", 7}, {u"\u00E9t\u00E9", 8},
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    static CTokenTable* s_table = [] {
        auto* table = new CTokenTable;
        TokenTableBuild(table, sizeof(s_tags) / sizeof(s_tags[0]), s_tags);
        return table;
    }();
    std::vector<char16_t> text(size / 2 + 1, 0);
    for (size_t i = 0; i < size / 2; ++i)
        text[i] = (char16_t)(data[2 * i] | data[2 * i + 1] << 8);
    for (size_t i = 0; i < size / 2; ++i) {
        const char16_t* p = text.data() + i;
        u32 id;
        if (TokenTableFindPrefix(s_table, &p, &id)) {
            if (p <= text.data() + i || p > text.data() + text.size() - 1 || id < 1 || id > 8)
                Fail("prefix match");
        } else if (p != text.data() + i || id != (u32)-1) {
            Fail("prefix miss");
        }
        TokenTableFind(s_table, text.data() + i, &id);
    }

    // Widths taken from the data itself, read from the data.
    CBitReader reader;
    BitReaderInit(&reader, data, (u32)size);
    u64 bits = 0;
    for (size_t i = 0; i < size && !BitReaderOverrun(&reader); ++i) {
        u32 width = data[i] % 33;
        u32 value = BitReaderRead(&reader, width);
        if (width < 32 && (value >> width))
            Fail("value wider than asked");
        bits += width;
    }
    if (BitReaderBytesRead(&reader) > size)
        Fail("read past the source");
    if (!BitReaderOverrun(&reader) && BitReaderBytesRead(&reader) != (bits + 7) / 8)
        Fail("bytes read");
    return 0;
}
