// Checks of the precision and alpha tables against their rules.
#include "Engine/Gr/Img/ImgPrec.h"

#include "Base/Rtl/Assert.h"

void ImgPrecSelfCheck() {
    // Texts for the assertion, in the order of subTables, so that texts[i] names the conversion
    // that failed.
    static const char* const texts[12] = {
        "g_imgPrecTable[offset] == EQ_UP(5, 4, a)", "g_imgPrecTable[offset] == EQ_UP(6, 4, a)",
        "g_imgPrecTable[offset] == EQ_UP(8, 4, a)", "g_imgPrecTable[offset] == EQ_DN(4, 5, a)",
        "g_imgPrecTable[offset] == EQ_UP(6, 5, a)", "g_imgPrecTable[offset] == EQ_UP(8, 5, a)",
        "g_imgPrecTable[offset] == EQ_DN(4, 6, a)", "g_imgPrecTable[offset] == EQ_DN(5, 6, a)",
        "g_imgPrecTable[offset] == EQ_UP(8, 6, a)", "g_imgPrecTable[offset] == EQ_DN(4, 8, a)",
        "g_imgPrecTable[offset] == EQ_DN(5, 8, a)", "g_imgPrecTable[offset] == EQ_DN(6, 8, a)",
    };
    for (u32 i = 0; i < 12; ++i) {
        const ImgPrecDetail::SubTable& st = ImgPrecDetail::subTables[i];
        for (u32 a = 0; a < (1u << st.s); ++a) {
            const u32 offset = st.start + a;
            // The rule follows the direction: 4 to 5 bits turns 9 into 18 | 1 = 19, and 8 to 5
            // bits turns 200 into (200 - 6 + 4) >> 3 = 24.
            const u32 expect = st.d > st.s ? EQ_UP(st.d, st.s, a) : EQ_DN(st.d, st.s, a);
            ASSERTMSG(g_imgPrecTable[offset] == expect, texts[i]);
        }
    }
}

void ImgAlphaSelfCheck() {
    // Eight passes cover all sixteen rows, as each also checks the mirrored row 15 - alpha. For
    // alpha 7 and value 255 the rows hold 119 and 136, which sum to 255.
    for (u32 alpha = 0; alpha < 8; ++alpha) {
        for (u32 value = 0; value < 256; ++value) {
            ASSERTMSG(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf,
                      "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERTMSG(g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value],
                      "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    }
    // The largest product, for alpha 15, is 0xFF000000 and still fits 32 bits.
    for (u32 alpha = 0; alpha < 16; ++alpha)
        ASSERTMSG(g_alphaExpandTable[alpha] == 0x11000000 * alpha, "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}
