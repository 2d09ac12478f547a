#include <gtest/gtest.h>

#include "Base/Crypt/CryptSign.h"
#include "Platform/Portal/Portal.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbPortal.h"

// The portal library goes into the content as file 376457, signed for that number, and the
// file servers' store serves it like any other file.
TEST(CbPortal, TheLibraryIsSignedAsItsFileAndServed) {
    TestSupport::TempDir dir;
    std::string library(70000, '\0');
    for (size_t i = 0; i < library.size(); ++i)
        library[i] = (char)(i * 17 + 3);
    TestSupport::WriteFile(dir.File("lib.so"), library);
    std::string image;
    ASSERT_TRUE(CbPortalImage(dir.File("lib.so").c_str(), &image));
    u32 payload = 0;
    EXPECT_EQ(CryptSignCheck(image.data(), (u32)image.size(), PORTAL_FILE_ID, &payload), CRYPT_SIGN_OK);
    EXPECT_EQ(image.substr(0, payload), library);
    EXPECT_EQ(CryptSignCheck(image.data(), (u32)image.size(), PORTAL_FILE_ID + 1, nullptr), CRYPT_SIGN_WRONG_FILE);

    CbFileSetParams params;
    params.count = 3;
    CbFileSet set;
    CbBuildFileSet(params, &set);
    CbPortalAddToSet(&set, image);
    CbFileStore store;
    CbBuildStore(set, &store);
    ASSERT_TRUE(store.count(PORTAL_FILE_ID));
    EXPECT_EQ(store[PORTAL_FILE_ID].outputBytes, image.size());

    std::string none;
    EXPECT_FALSE(CbPortalImage(dir.File("missing.so").c_str(), &none));
    EXPECT_TRUE(none.empty());
}

// A set built from the manifests holds the library's base already: the signed image becomes
// that file's content, and no second file of the base is added.
TEST(CbPortal, TheImageTakesTheManifestsFileOfItsBase) {
    CbFileSetParams params;
    params.bases = {96337, PORTAL_FILE_ID, 175192};
    CbFileSet set;
    CbBuildFileSet(params, &set);
    const size_t files = set.files.size();
    const std::string image = "signed library image";
    CbPortalAddToSet(&set, image);
    u32 found = 0;
    for (const CbFile& f : set.files)
        if (f.baseId == PORTAL_FILE_ID) {
            ++found;
            EXPECT_EQ(f.data, image);
        }
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(set.files.size(), files);
}
