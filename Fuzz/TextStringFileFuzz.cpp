// String files from the archive or a download: the poll walks the records with bounds
// checks, stores the valid ones and answers every waiter; each record then reads with and
// without a key. Input: a byte of strings per file (1 to 64, low 6 bits; the file is polled
// through the cache only when the top two bits are 0, which keeps replays fast), 8 key
// bytes, the file.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Text/TextContext.h"

namespace {

void Result(void* param, const char16_t*) {
    ++*(u32*)param;
}

const std::u16string& FilePath() {
    static const std::u16string path = [] {
        std::string p = "/tmp/thv-text-fuzz-" + std::to_string(getpid()) + ".dat";
        return std::u16string(p.begin(), p.end());
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    u32 strings = data[0] % 64 + 1;
    u64 key = (u64)LoadLe32(data + 1) | (u64)LoadLe32(data + 5) << 32;
    const u8* file = data + 9;
    u32 bytes = (u32)(size - 9);

    // Every record that the walk would accept, read with and without the key.
    std::vector<u8> copy(file, file + bytes);
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    for (u32 offset = 0, i = 0; i < strings && offset + TEXT_RECORD_HEADER <= bytes; ++i) {
        u32 length = LoadLe16(copy.data() + offset);
        if (length < TEXT_RECORD_HEADER || offset + length > bytes)
            break;
        std::vector<u8> record(copy.begin() + offset, copy.begin() + offset + length);
        TextReadRecord(record.data(), 0);
        TextReadRecord(record.data(), key);
        offset += length;
    }

    // The same bytes as a language's string file, polled until every request is answered.
    if (data[0] >> 6) {
        PropContextSet(nullptr);
        PropContextDestroy(context);
        return 0;
    }
    std::string path(FilePath().begin(), FilePath().end());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        __builtin_trap();
    fwrite(file, 1, bytes, f);
    fclose(f);
    const char16_t* names[1] = {FilePath().c_str()};
    TextConfigure(nullptr, strings);
    TextSetLanguageFiles(0, 1, names);
    u32 answered = 0;
    for (u32 id = 0; id < strings; ++id) {
        TextBuffer* coded = TextBufferGet();
        TextWriteValue(coded, id);
        if (id & 1) {  // odd ids carry the key
            coded->Add((char16_t)(WORD_VALUE_BASE | WORD_BIT_MORE));
            TextWriteValue(coded, key);
        }
        coded->Add(TERM_FINAL);
        TextDecode(coded->Ptr(), Result, &answered);
    }
    // The file is read by the file workers: wait for them by the wall clock, not a count of
    // turns, so that a loaded machine does not end the run early.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered < strings && std::chrono::steady_clock::now() < deadline) {
        TextUpdate(128);
        if (answered < strings)
            sched_yield();
    }
    if (answered != strings)
        __builtin_trap();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    unlink(path.c_str());
    return 0;
}
