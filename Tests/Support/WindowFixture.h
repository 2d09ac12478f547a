// Windows under the offscreen SDL driver with the test clock (started just below a wrap of
// the 32-bit clock), injected events, a stepping helper and screen digests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Base/Crypt/CryptApi.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Services/Url.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"

class WindowFixture : public ::testing::Test {
protected:
    static u32& Now() {
        static u32 s_now = 0xFFFF0000u;
        return s_now;
    }
    void SetUp() override {
        Now() = 0xFFFF0000u;
        ExeTimeSetTestSource([] { return Now(); });
        UrlSetLanguage(0);
        ASSERT_TRUE(SdlInstall());
        OsInputResetForTest();
    }
    void TearDown() override {
        SdlTestSetWaitHook(nullptr, nullptr);
        SdlTestClearKeys();
        SdlTestSetFontsEnabled(true);
        SdlUninstall();
        OsInputResetForTest();
        ExeTimeSetTestSource(nullptr);
    }
    // Runs the loop until no message is left (idle calls included).
    static void Drain() {
        for (int i = 0; i < 1000; ++i)
            OsWindowPump(false);
    }
    static void Advance(u32 ms) { Now() += ms; }

    // The bitmap's digest (SHA-256 as hex); on a mismatch with want the image is saved as
    // <name>.ppm in the working folder.
    static std::string Digest(const COsWindow* window, const char* name, const std::string& want) {
        u32 w = 0, h = 0;
        OsWindowGetSize(window, &w, &h);
        const u8* bits = OsWindowGetBits(window);
        if (!bits)
            return "no bitmap";
        u8 digest[32];
        CryptHash(CRYPT_ALG_SHA256, digest, w * h * 3, bits);
        std::string hex;
        char b[3];
        for (u8 d : digest) {
            std::snprintf(b, sizeof(b), "%02x", d);
            hex += b;
        }
        if (hex != want) {
            const std::string path = std::string(name) + ".ppm";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fprintf(f, "P6\n%u %u\n255\n", w, h);
                for (u32 i = 0; i < w * h; ++i) {
                    const u8 rgb[3] = {bits[i * 3 + 2], bits[i * 3 + 1], bits[i * 3]};
                    std::fwrite(rgb, 1, 3, f);
                }
                std::fclose(f);
            }
        }
        return hex;
    }
};
