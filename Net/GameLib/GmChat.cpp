// Chat-text rules by region, and the district tables.
#include "Net/GameLib/GmChat.h"

#include <initializer_list>

#include "Base/Rtl/Assert.h"
#include "Net/GameLib/GmNames.h"

namespace {

// Both ends belong to the block.
struct CharBlock {
    u16 first, last;
};

// Must stay sorted and without overlap for the binary search in CharBlockGet. The index is also
// the bit number in the region masks, so an inserted block would shift them all. Gaps such as
// 0x007F to 0x00A0 belong to no block.
const CharBlock s_blocks[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};
constexpr i32 BLOCK_CONTROL = 0;
constexpr i32 BLOCK_IDEOGRAPH = 11;

// {1, 2, 3, 4} gives 0x1E.
constexpr u32 Blocks(std::initializer_list<int> list) {
    u32 mask = 0;
    for (int b : list)
        mask |= 1u << b;
    return mask;
}

struct ChatRegion {
    u32 blocks;
    // One bit shared with GmHanziFlags is enough to allow an ideograph.
    u32 hanzi;
};

// The last row is the one used for unrestricted text.
const ChatRegion s_chatRegions[CHAT_REGIONS] = {
    {Blocks({1, 2, 3, 4}), 0},
    {Blocks({1, 2, 4, 5, 6, 10, 11, 12, 13, 14, 16}), 0x01 | 0x02},
    {Blocks({1, 2, 3, 4}), 0},
    {Blocks({1, 2, 4, 5, 6, 9, 11, 13, 14, 16}), 0x10},
    {Blocks({1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 14, 15, 16}), 0x04 | 0x08},
    {Blocks({1, 2, 4, 6, 11, 13, 14, 16}), 0x40 | 0x80},
    {Blocks({1, 2, 4, 6, 11, 13, 14, 16}), 0x40 | 0x80},
    {0xFFFFFFFF, 0xFF},
};

const u32 s_districtLanguagesEurope[] = {0, 2, 3, 4, 5, 9, 10};
const u32 s_districtLanguagesOther[] = {0};
constexpr u32 DISTRICT_REGION_EUROPE = 2;

// Regions that may share districts.
const u32 s_regionGroup[DISTRICT_REGIONS] = {0, 0, 0, 0, 0, 1, 2};

}  // namespace

// Finds the first block that ends at or after ch, then checks that it also starts there. 0x0100
// gives block 2; 0x0080 lands on the same block but lies before 0x00A1, so the result is -1.
i32 CharBlockGet(u32 ch) {
    u32 lo = 0, hi = arrsize(s_blocks);
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (s_blocks[mid].last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == arrsize(s_blocks) || ch < s_blocks[lo].first)
        return -1;
    return (i32)lo;
}

// Copies the text with each refused character replaced by '#', so dst is filled and terminated
// even on failure.
u32 GmChatTextValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 regionIndex,
                       bool unrestricted, u32* failureFlags) {
    ASSERT(dst);
    ASSERT(maxDstChars);
    ASSERT(src);
    ASSERT(failureFlags);
    if (regionIndex >= CHAT_REGIONS)
        regionIndex = 0;
    const ChatRegion& region = s_chatRegions[unrestricted ? CHAT_REGIONS - 1 : regionIndex];

    u32 failed = 0;
    // Lies outside the char16_t range, so the first character is always looked up.
    u32 lastChar = 0x10000;  // no character looked up yet
    i32 lastBlock = -1;
    u32 pos = 0;
    for (; pos < maxDstChars; ++pos) {
        char16_t ch = src[pos];
        dst[pos] = ch;
        if (!ch)
            break;
        if (ch != lastChar) {
            lastChar = ch;
            lastBlock = CharBlockGet(ch);
        }
        // Testing for a negative block here also keeps it out of the shifts below. Surrogates are
        // in no block, so a character outside the basic plane becomes two '#'.
        if (lastBlock == BLOCK_CONTROL || lastBlock < 0) {
            dst[pos] = u'#';
            failed |= CHAT_FAIL_CONTROL;
        } else if (lastBlock == BLOCK_IDEOGRAPH) {
            if (!(GmHanziFlags(ch) & region.hanzi) || !(region.blocks & (1u << BLOCK_IDEOGRAPH))) {
                dst[pos] = u'#';
                failed |= CHAT_FAIL_NOT_ALLOWED;
            }
        } else if (!(region.blocks & (1u << lastBlock))) {
            dst[pos] = u'#';
            failed |= CHAT_FAIL_NOT_ALLOWED;
        }
    }
    // No terminator was found within the limit. With a limit of 4, "abc" fits, while "abcd" is cut
    // to "abc" and flagged.
    if (pos == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        failed |= CHAT_FAIL_TOO_LONG;
    }
    *failureFlags = failed;
    return failed ? GM_CHAT_TEXT_INVALID : 0;
}

const u32* GmDistrictLanguagesGet(u32 region, u32* count) {
    ASSERT(count);
    if (region == DISTRICT_REGION_EUROPE) {
        *count = arrsize(s_districtLanguagesEurope);
        return s_districtLanguagesEurope;
    }
    *count = arrsize(s_districtLanguagesOther);
    return s_districtLanguagesOther;
}

// Falls back to language 0 when the region does not offer the one asked for: in region 2, 4 stays
// 4 but 1 becomes 0.
u32 GmDistrictLanguageValidate(u32 region, u32 language) {
    if (region != DISTRICT_REGION_EUROPE)
        return 0;
    for (u32 offered : s_districtLanguagesEurope)
        if (offered == language)
            return language;
    return 0;
}

bool GmRegionIsCompatible(u32 a, i32 b) {
    if (a >= DISTRICT_REGIONS)
        return false;
    // Tested before the range check, so the constant need not be a valid region index. Regions 5
    // and 6 are left out.
    if (b == DISTRICT_REGION_ANY)
        return a != 5 && a != 6;
    if (b < 0 || (u32)b >= DISTRICT_REGIONS)
        return false;
    // Regions 1 and 4 share group 0 and match; 5 and 6 each match only themselves.
    return s_regionGroup[a] == s_regionGroup[b];
}
