// A picture a test made against the reference picture stored in the source tree, as a gtest
// check. THV_UPDATE_GOLDEN=1 stores the picture as the reference instead (after a deliberate
// change of what is drawn; look at it before committing it). On a mismatch the picture and the
// difference are kept in the working folder's Golden/ for a look.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tests/Support/GoldenImage.h"

namespace GoldenImage {

// reference: the stored picture's path under THV_SOURCE_DIR; name: the kept files' stem
// (Golden/<name>.actual.png, Golden/<name>.difference.png). The picture matches when it has the
// reference's size and at least `share` of its pixels are within `tolerance` in every channel.
inline void ExpectLikeReference(const Rgb& picture, const std::string& reference, const std::string& name,
                                int tolerance, double share) {
    namespace fs = std::filesystem;
    const char* source = std::getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(source) << "THV_SOURCE_DIR names the source tree";
    const std::string path = std::string(source) + "/" + reference;
    const char* update = std::getenv("THV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(WriteFile(path, EncodePng(picture))) << path;
        std::printf("Reference written: %s\n", path.c_str());
        return;
    }
    const Rgb expected = DecodePng(ReadFile(path));
    const Comparison c = Compare(picture, expected, tolerance);
    if (c.sameSize && c.Share() >= share)
        return;
    const fs::path kept = fs::absolute("Golden");
    fs::create_directories(kept);
    const std::string actual = (kept / (name + ".actual.png")).string();
    const std::string difference = (kept / (name + ".difference.png")).string();
    WriteFile(actual, EncodePng(picture));
    if (c.sameSize)
        WriteFile(difference, EncodePng(c.difference));
    ADD_FAILURE() << (expected.pixels.empty() ? "no reference at " + path + " (THV_UPDATE_GOLDEN=1 writes it)"
                                              : "the picture differs from " + path)
                  << ": " << c.within << " of " << c.pixels << " pixels within " << tolerance << "; kept " << actual
                  << (c.sameSize ? " and " + difference : std::string());
}

}  // namespace GoldenImage
