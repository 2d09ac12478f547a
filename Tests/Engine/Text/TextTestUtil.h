// Shared fixtures of the game-text tests: a fresh text context per test, decoding into
// strings, and hand-made records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"

// Each test runs on a property context of its own, so that its text context starts empty.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

// What a decode delivered.
struct DecodeResult {
    int calls = 0;
    std::u16string text;

    static void Proc(void* param, const char16_t* text) {
        DecodeResult* r = (DecodeResult*)param;
        ++r->calls;
        r->text = text;
    }
};

inline std::u16string Words(const char16_t* coded) {
    return std::u16string(coded, StrLen(coded));
}

// A record: header {bytes, base, bits, 0} and the data.
inline std::vector<u8> MakeRecord(u16 base, u8 bits, const std::vector<u8>& data) {
    u32 bytes = TEXT_RECORD_HEADER + (u32)data.size();
    std::vector<u8> r(bytes);
    const u8 header[] = {(u8)bytes, (u8)(bytes >> 8), (u8)base, (u8)(base >> 8), bits, 0};
    std::copy(std::begin(header), std::end(header), r.begin());
    std::copy(data.begin(), data.end(), r.begin() + sizeof(header));
    return r;
}

inline std::vector<u8> PlainRecord(const std::u16string& text) {
    std::vector<u8> data;
    for (char16_t c : text) {
        data.push_back((u8)c);
        data.push_back((u8)(c >> 8));
    }
    return MakeRecord(0, 16, data);
}

inline std::string Narrow(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    u32 n = StrToUtf8(out.data(), text.c_str(), (u32)out.size());
    out.resize(n);
    return out;
}

// A text context whose languages 0 to 10 and 17 have the string files of the content table,
// written into a test archive by the fake download function when a test completes it.
#include <unistd.h>

#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TextFiles.h"

class TextFilesTest : public TextTest {
protected:
    TextFilesTest()
        : m_download([this](u32 fileId) { WriteFile(fileId); }) {}

    void SetUp() override {
        TextTest::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        TestSupport::ConfigureTextFiles();
    }

    // Writes a file of the table: our wording, or the bytes a test put in m_override.
    void WriteFile(u32 fileId) {
        if (m_override.count(fileId)) {
            m_archive.Put(fileId, m_override[fileId]);
            return;
        }
        TestSupport::WriteTextFile(m_archive.Handle(), fileId);
    }

    // Completes the downloads and updates until the result arrives (bounded).
    bool Pump(const DecodeResult& result, u32 stepMs = 128) {
        for (int i = 0; i < 400 && !result.calls; ++i) {
            m_download.Complete();
            m_archive.WaitIdle();
            TextUpdate(stepMs);
            if (!result.calls)
                usleep(200);
        }
        return result.calls != 0;
    }

    // Decodes in a language, completing downloads as they are asked for.
    std::u16string DecodeIn(u32 language, const char16_t* coded, bool female = false) {
        TextSetLanguage(language);
        TextSetFemale(female);
        DecodeResult result;
        TextDecode(coded, DecodeResult::Proc, &result);
        EXPECT_TRUE(Pump(result));
        EXPECT_EQ(result.calls, 1);
        return result.text;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::FakeDownload m_download;
    std::map<u32, std::string> m_override;
};
