/*
 * Checks a chunk container: a four-byte signature and a type byte, followed by chunks made of an
 * id, a size and data. The helpers build such files byte by byte, so what the library reads and
 * saves is compared with an independent layout. Chunk data is reached only between a lock and its
 * unlock, and the misuse test shows which lock sequences end the process. The last test covers
 * walking lists of null-terminated strings inside a bounded buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Services/Riff.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestSupport.h"

namespace {

using Bytes = std::vector<u8>;

// Appends the lowest byte first: 0x0102 becomes 02 01 00 00.
void Put32(Bytes* b, u32 v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(u8(v >> (8 * i)));
}

Bytes Header(u8 type = 3) {
    return {'f', 'f', 'v', 'h', type};
}

// Chunks follow one another without padding, and the size counts only the data, not the eight
// bytes of id and size.
void AddChunk(Bytes* b, u32 id, const std::string& data) {
    Put32(b, id);
    Put32(b, u32(data.size()));
    b->insert(b->end(), data.begin(), data.end());
}

std::string ReadChunk(HRiff riff, u32 id) {
    // Starts at a value that no test expects, so the check below proves that a failed lookup sets
    // the size to zero.
    u32 bytes = 123;
    const void* p = RiffChunkLockRead(riff, id, &bytes);
    if (!p) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    // Copies the data before the unlock, after which the pointer is no longer used. A failed
    // lookup took no lock, so it returns without an unlock.
    std::string s(static_cast<const char*>(p), bytes);
    RiffChunkUnlockRead(riff, id);
    return s;
}

}  // namespace

TEST(Riff, RefusesBadHeaders) {
    TestSupport::LogLines log;
    const Bytes good = Header();
    EXPECT_EQ(RiffGetType(u32(good.size()), good.data()), 3u);
    // Four bytes hold the signature but not the type, one byte short of a header.
    EXPECT_EQ(RiffGetType(4, good.data()), RIFF_TYPE_INVALID);

    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"short", {'f', 'f', 'v', 'h'}},
        {"signature", {'f', 'f', 'v', 'x', 1}},
        {"type 9", Header(9)},
        {"type 255", Header(255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RiffGetType(u32(c.data.size()), c.data.data()), RIFF_TYPE_INVALID) << c.name;
        EXPECT_EQ(RiffOpen(0, u32(c.data.size()), c.data.data()), nullptr) << c.name;
    }
    EXPECT_EQ(RiffOpen(0, 0, good.data()), nullptr);
    EXPECT_EQ(RiffOpen(0, 5, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Riff: Bad signature"));
    EXPECT_TRUE(log.Contains("Riff: Bad type 9"));

    // Exactly a header: a container with no chunks.
    HRiff riff = RiffOpen(0, 5, good.data());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetTypeOf(riff), 3u);
    EXPECT_EQ(ReadChunk(riff, 1), "<none>");
    RiffClose(riff);
}

TEST(Riff, ReadsChunks) {
    TestSupport::LogLines log;
    Bytes file = Header();
    AddChunk(&file, 10, "first");
    AddChunk(&file, 11, "");  // dropped
    AddChunk(&file, 12, "twelve");
    AddChunk(&file, 10, "later");  // replaces the first chunk 10
    Bytes cut = file;
    AddChunk(&cut, 13, "cut short");
    // The chunk announces nine bytes and only seven are left. It is dropped, while the chunks
    // before it stay readable.
    cut.erase(cut.end() - 2, cut.end());
    // A header claiming 4 GiB must not wrap around.
    Bytes huge = file;
    Put32(&huge, 14);
    // Together with the eight bytes of id and size this makes 2^32, which is 0 in 32 bits, so a
    // bounds check on that sum would pass. Only one data byte really follows.
    Put32(&huge, 0xFFFFFFF8u);
    huge.push_back(0);

    // The damaged tails are ignored, so the three inputs must give the same chunks and the same
    // saved bytes.
    for (const Bytes* data : {&file, &cut, &huge}) {
        for (u32 flags : {0u, u32(RIFF_OPEN_NO_COPY)}) {
            HRiff riff = RiffOpen(flags, u32(data->size()), data->data());
            ASSERT_NE(riff, nullptr);
            EXPECT_EQ(ReadChunk(riff, 10), "later");
            EXPECT_EQ(ReadChunk(riff, 11), "<none>");
            EXPECT_EQ(ReadChunk(riff, 12), "twelve");
            EXPECT_EQ(ReadChunk(riff, 13), "<none>");
            EXPECT_EQ(ReadChunk(riff, 14), "<none>");
            u32 bytes = 0;
            const void* p = RiffChunkLockRead(riff, 12, &bytes);
            // With RIFF_OPEN_NO_COPY the chunk pointer lies inside the caller's buffer, so that
            // buffer has to outlive the container. Otherwise the data has been copied elsewhere.
            bool inPlace = p >= data->data() && p < data->data() + data->size();
            EXPECT_EQ(inPlace, flags == RIFF_OPEN_NO_COPY);
            RiffChunkUnlockRead(riff, 12);

            // Saving gives one chunk per id, the later chunk 10 in the place of the first.
            TArray<u8> saved;
            RiffSave(riff, &saved);
            Bytes expect = Header();
            AddChunk(&expect, 10, "later");
            AddChunk(&expect, 12, "twelve");
            EXPECT_EQ(Bytes(saved.begin(), saved.end()), expect);
            RiffClose(riff);
        }
    }
    EXPECT_TRUE(log.Contains("Riff: Discarding zero byte chunk 11"));
}

TEST(Riff, WritesAndSaves) {
    HRiff riff = RiffCreate(8);
    // The returned array is filled directly, and the chunk becomes readable after the unlock.
    // Chunk 2 is written before chunk 1, and saving keeps that order rather than sorting by id.
    TArray<u8>* buf = RiffChunkLockWrite(riff, 2);
    buf->Add(reinterpret_cast<const u8*>("two"), 3);
    RiffChunkUnlockWrite(riff, 2);
    buf = RiffChunkLockWrite(riff, 1);
    buf->Add(reinterpret_cast<const u8*>("one!"), 4);
    RiffChunkUnlockWrite(riff, 1);
    RiffChunkLockWrite(riff, 3);  // left empty: not saved
    RiffChunkUnlockWrite(riff, 3);
    // Rewriting a chunk replaces it in its place.
    buf = RiffChunkLockWrite(riff, 2);
    // The array is empty again after the second write lock; otherwise the chunk would read
    // "twoTWO2".
    buf->Add(reinterpret_cast<const u8*>("TWO2"), 4);
    RiffChunkUnlockWrite(riff, 2);
    EXPECT_EQ(ReadChunk(riff, 2), "TWO2");

    TArray<u8> saved;
    saved.Add(reinterpret_cast<const u8*>("xx"), 2);  // saving appends
    RiffSave(riff, &saved);
    RiffClose(riff);
    Bytes expect = {'x', 'x'};
    Bytes body = Header(8);
    AddChunk(&body, 2, "TWO2");
    AddChunk(&body, 1, "one!");
    expect.insert(expect.end(), body.begin(), body.end());
    ASSERT_EQ(Bytes(saved.begin(), saved.end()), expect);

    // Skips the two bytes that were in the array before saving, so the data starts at the
    // signature.
    HRiff again = RiffOpen(0, saved.Count() - 2, saved.Ptr() + 2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RiffGetTypeOf(again), 8u);
    EXPECT_EQ(ReadChunk(again, 1), "one!");
    EXPECT_EQ(ReadChunk(again, 2), "TWO2");
    EXPECT_EQ(ReadChunk(again, 3), "<none>");
    RiffClose(again);

    // Append mode adds chunks to an opened container.
    HRiff append = RiffOpen(RIFF_CREATE_APPEND, u32(body.size()), body.data());
    buf = RiffChunkLockWrite(append, 7);
    buf->Add(reinterpret_cast<const u8*>("seven"), 5);
    RiffChunkUnlockWrite(append, 7);
    TArray<u8> appended;
    RiffSave(append, &appended);
    RiffClose(append);
    // The new chunk goes behind the existing ones, which are saved unchanged.
    AddChunk(&body, 7, "seven");
    EXPECT_EQ(Bytes(appended.begin(), appended.end()), body);
}

TEST(Riff, LockMisuseAsserts) {
    struct Case {
        const char* expect;
        // A plain function pointer, so the bodies cannot capture anything and each builds its own
        // container.
        void (*body)();
    } cases[] = {
        {"!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)",
         [] {
             HRiff riff = RiffCreate(1);
             RiffChunkLockWrite(riff, 1)->Add(u8(1));
             RiffChunkUnlockWrite(riff, 1);
             RiffChunkLockWrite(riff, 1)->Add(u8(2));
             u32 bytes;
             // The chunk has contents from the first write but is locked for writing again, so it
             // cannot be read yet.
             RiffChunkLockRead(riff, 1, &bytes);
         }},
        {"!chunk->readLock",
         [] {
             HRiff riff = RiffCreate(1);
             RiffChunkLockWrite(riff, 1)->Add(u8(1));
             RiffChunkUnlockWrite(riff, 1);
             u32 bytes;
             RiffChunkLockRead(riff, 1, &bytes);
             // The read lock is still held, and a write would change the data under the reader.
             RiffChunkLockWrite(riff, 1);
         }},
        {"!(riff->flags & RIFF_CREATE_APPEND)",
         [] {
             Bytes file = Header();
             AddChunk(&file, 5, "data");
             HRiff riff = RiffOpen(RIFF_CREATE_APPEND, u32(file.size()), file.data());
             // Append mode adds new chunks only; chunk 5 came with the opened data, so it cannot
             // be written again.
             RiffChunkLockWrite(riff, 5);
         }},
        {"riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)",
         [] {
             Bytes file = Header();
             HRiff riff = RiffOpen(0, u32(file.size()), file.data());
             // Opened without a write or append flag, the container can only be read.
             RiffChunkLockWrite(riff, 5);
         }},
        {"type != RIFF_TYPE_INVALID && type < RIFF_TYPES", [] { RiffCreate(9); }},
    };
    for (const Case& c : cases) {
        // A failed assertion ends the process, so each body runs in a child. The expected text is
        // the asserted expression itself and has to be changed here when the expression changes.
        TestSupport::ChildResult r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.expect;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << c.expect << "\n" << r.output;
    }
}

TEST(Riff, StringLists) {
    const char narrow[] = "alpha\0\0beta\0gam";  // the last string has no terminator
    const char* cur = narrow;
    // Leaves out the null that the compiler adds to the literal, so "gam" runs up to the end
    // without a terminator and is not returned. The empty string between the two nulls is
    // returned, and only a null pointer stops the loop.
    const void* end = narrow + sizeof(narrow) - 1;
    std::vector<std::string> got;
    while (const char* s = StrListNextA(&cur, end))
        got.push_back(s);
    EXPECT_EQ(got, (std::vector<std::string>{"alpha", "", "beta"}));

    const char16_t wide[] = u"ab\0c\0";
    const char16_t* wcur = wide;
    // An end in the middle of the last terminator: it does not lie wholly before the end.
    const void* wend = reinterpret_cast<const u8*>(wide + 5) - 1;
    EXPECT_EQ(std::u16string(StrListNext(&wcur, wend)), u"ab");
    // The failed call leaves the cursor at "c", so the next call, with the end one byte further
    // on, still finds it.
    EXPECT_EQ(StrListNext(&wcur, wend), nullptr);
    EXPECT_EQ(std::u16string(StrListNext(&wcur, wide + 5)), u"c");
}
