// Shared by the preference tests: a freshly loaded preference module (local profile ignored
// unless asked for), records built byte by byte, and the record of the current preferences.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModules.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Pref/PrefModules.h"
#include "Tests/Support/TestSupport.h"

namespace PrefTest {

inline void Reload(bool readLocal = false) {
    PrefUnload();
    ParamParseText(readLocal ? u"" : u"-prefresetlocal");
    PrefLoad();
}

// Little-endian record bytes: B(1, 2) appends one byte and the u16 2.
struct Bytes {
    std::string s;
    Bytes& U8(u32 v) {
        s += (char)v;
        return *this;
    }
    Bytes& U16(u32 v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Bytes& Tag(char tag) { return U8((u8)tag); }
    // A section with its u16 length.
    Bytes& Section(char tag, const Bytes& body) {
        Tag(tag).U16((u32)body.s.size());
        s += body.s;
        return *this;
    }
    Bytes& Text(const std::u16string& text) {  // length byte counting the terminator, units, 0
        U8((u32)text.size() + 1);
        for (char16_t c : text)
            U16(c);
        return U16(0);
    }
};

inline void Apply(u32 location, const Bytes& b) {
    PrefDataApply(location, (u32)b.s.size(), b.s.data());
}

inline std::string Record(u32 location) {
    TArray<u8> out;
    PrefDataBuild(location, &out);
    return std::string((const char*)out.Ptr(), out.Count());
}

inline PrefWindow Window(u32 pref) {
    PrefWindow w;
    PrefGetWindow(pref, &w);
    return w;
}

inline void ExpectWindow(u32 pref, u32 flags, f32 a, f32 b, f32 c, f32 d) {
    const PrefWindow w = Window(pref);
    EXPECT_EQ(w.flags, flags) << "window " << pref;
    EXPECT_EQ(w.a, a) << "window " << pref;
    EXPECT_EQ(w.b, b) << "window " << pref;
    EXPECT_EQ(w.c, c) << "window " << pref;
    EXPECT_EQ(w.d, d) << "window " << pref;
}

inline void ExpectFatal(const std::function<void()>& body, const char* text) {
    auto r = TestSupport::RunChild(body);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override { Reload(); }
    void TearDown() override { PrefUnload(); }
};

}  // namespace PrefTest
