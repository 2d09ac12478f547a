/*
 * Answers for the string files of each language and for the enciphered texts. File names are
 * computed for all languages on first use and kept for the program's life, while the set of secure
 * ids is a bit array built at compile time from the table that also holds their keys.
 */
#include "Kx/Const/ConstText.h"

#include "Base/Rtl/Assert.h"

namespace {

struct FileNames {
    char16_t names[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES][3];
    // These point into names of the same object, so a copied FileNames would still refer to the
    // original.
    const char16_t* refs[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES];

    // Archive paths of the file numbers: c0 = (id - 1) mod 0xFF00 + 0x100,
    // c1 = (id - 1) / 0xFF00 + 0x100.
    FileNames() {
        for (u32 l = 0; l < CONST_TEXT_LANGUAGES; ++l) {
            for (u32 f = 0; f < CONST_TEXT_FILES; ++f) {
                u32 id = ConstTextFileIdOf(l, f);
                // Id 0x51000 gives 0x15FF here and 0x105 next. The added 0x100 keeps both
                // characters nonzero, so neither ends the name early.
                names[l][f][0] = (char16_t)((id - 1) % 0xFF00 + 0x100);
                names[l][f][1] = (char16_t)((id - 1) / 0xFF00 + 0x100);
                names[l][f][2] = 0;
                refs[l][f] = names[l][f];
            }
        }
    }
};

const FileNames& Names() {
    static const FileNames s_fileId;
    return s_fileId;
}

// Secure text ids and their sandbox keys.
struct SecureText {
    u32 id;
    u64 key;
};
constexpr SecureText s_secure[] = {
    {900, 0x5A17C0DE2B4D6E8Full},
    {901, 0x0000000000001234ull},  // a key below the value radix: written as 0x8100, digit
    {902, 0xFFFFFFFFFFFFFFFFull},
    {70000, 0x0123456789ABCDEFull},
};

constexpr u32 SECURE_WORDS = (CONST_TEXT_SECURE_COUNT + 31) / 32;

struct SecureSet {
    u32 bits[SECURE_WORDS];
};

constexpr SecureSet MakeSecureSet() {
    SecureSet s{};
    for (const SecureText& t : s_secure)
        s.bits[t.id / 32] |= 1u << (t.id % 32);
    return s;
}

constexpr SecureSet s_secureSet = MakeSecureSet();

}  // namespace

const char16_t* const* ConstTextGetFileIds(u32 index, u32* count) {
    ASSERTMSG(index < CONST_TEXT_LANGUAGES, "index < arrsize(s_fileId)");
    if (!ConstTextHasFiles(index)) {
        *count = 0;
        return nullptr;
    }
    *count = CONST_TEXT_FILES;
    return Names().refs[index];
}

u32 ConstTextGetFileId(u32 language, u32 file) {
    ASSERTMSG(language < CONST_TEXT_LANGUAGES, "index < arrsize(s_fileId)");
    return ConstTextHasFiles(language) && file < CONST_TEXT_FILES ? ConstTextFileIdOf(language, file) : 0;
}

const u32* ConstTextGetSecureSet(u32* count) {
    *count = CONST_TEXT_SECURE_COUNT;
    // The count is in ids, that is bits, not in words of the array.
    return s_secureSet.bits;
}

bool ConstTextIsSecure(u32 textId) {
    // The range test must come first, as it keeps the word index inside the array; CONST_TEXT_NONE
    // fails it.
    return textId < CONST_TEXT_SECURE_COUNT && (s_secureSet.bits[textId / 32] & (1u << (textId % 32)));
}

u64 ConstTextGetSandboxKey(u32 textId) {
    for (const SecureText& t : s_secure) {
        if (t.id == textId)
            return t.key;
    }
    return 0;
}
