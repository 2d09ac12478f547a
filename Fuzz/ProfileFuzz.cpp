// Profile files through the profile reader, then the saved text read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"

namespace {

struct Dump {
    TArray<char16_t> text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, (u32)size);
    ProfileAddMemory(profile, data, (u32)(size / 2));

    // A key read right after a section header on its line may start with ';' or '[', which a
    // line of its own cannot: such profiles are not expected to save and read back unchanged.
    bool oddKey = false;
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            oddKey |= key[0] == u';' || key[0] == u'[';
            for (u32 i = 0; i < 3; ++i) {
                ProfileGetString(profile, section, key, u"", i);
                ProfileGetUnsigned(profile, section, key, 0, i);
                ProfileGetInt(profile, section, key, 0, i);
                ProfileGetFloat(profile, section, key, 0.0f, i);
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);

    // What is saved reads back to the same text.
    Dump first, second;
    ProfileFormat(profile, &first.text);
    TArray<u8> bytes;
    bytes.Add(0xFF);
    bytes.Add(0xFE);
    for (char16_t c : first.text) {
        bytes.Add((u8)(c & 0xFF));
        bytes.Add((u8)(c >> 8));
    }
    HProfile back = ProfileOpen();
    ProfileAddMemory(back, bytes.Ptr(), bytes.Count());
    ProfileFormat(back, &second.text);
    if (!oddKey &&
        (first.text.Count() != second.text.Count() ||
         (first.text.Count() && MemCmp(first.text.Ptr(), second.text.Ptr(), 2 * first.text.Count()) != 0))) {
        fprintf(stderr, "MISMATCH\n");
        for (char16_t c : first.text)
            fprintf(stderr, c < 128 && c >= 32 ? "%c" : "<%x>", (unsigned)c);
        fprintf(stderr, "\n---\n");
        for (char16_t c : second.text)
            fprintf(stderr, c < 128 && c >= 32 ? "%c" : "<%x>", (unsigned)c);
        fprintf(stderr, "\n");
        abort();
    }
    HandleClose(back);
    HandleClose(profile);
    return 0;
}
