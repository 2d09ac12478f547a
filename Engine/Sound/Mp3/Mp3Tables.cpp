// The decoder's tables, built once by Mp3Start: the synthesis window, the filterbank windows
// and transforms, the power tables, the stereo factors and the Huffman code books.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Mp3Internal.h"

// Null until Mp3Start has filled every table and again after Mp3Shutdown; the window kernels read
// through it without a test.
const Mp3Tables* g_mp3Tables = nullptr;
Mp3WindowProc g_mp3Window = Mp3WindowPlain;

const u16 g_mp3BandLong[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};
// Thirteen bands over the 192 lines of one short window; three such windows make up the 576 lines
// of a granule.
const u16 g_mp3BandShort[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

namespace {

// The synthesis window of ISO/IEC 11172-3 (Table 3-B.3), coefficients 0..256 in units of
// 2^-16; the window is symmetric about 256 with the sign of every other block of 64 turned.
const i32 kSynthWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   -213,
    -218,   -222,   -225,   -227,   -228,   -228,   -227,   -224,   -221,   -215,   -208,   -200,   -189,
    -177,   -163,   -146,   -127,   -106,   -83,    -57,    -29,    2,      36,     72,     111,    153,
    197,    244,    294,    347,    401,    459,    519,    581,    645,    711,    779,    848,    919,
    991,    1064,   1137,   1210,   1283,   1356,   1428,   1498,   1567,   1634,   1698,   1759,   1817,
    1870,   1919,   1962,   2001,   2032,   2057,   2075,   2085,   2087,   2080,   2063,   2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  -6574,  -5959,  -5288,
    -4561,  -3776,  -2935,  -2037,  -1082,  -70,    998,    2122,   3300,   4533,   5818,   7154,   8540,
    9975,   11455,  12980,  14548,  16155,  17799,  19478,  21189,  22929,  24694,  26482,  28289,  30112,
    31947,  33791,  35640,  37489,  39336,  41176,  43006,  44821,  46617,  48390,  50137,  51853,  53534,
    55178,  56778,  58333,  59838,  61289,  62684,  64019,  65290,  66494,  67629,  68692,  69679,  70590,
    71420,  72169,  72835,  73415,  73908,  74313,  74630,  74856,  74992,  75038,
};

const f64 kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

Mp3Tables* s_tables = nullptr;
bool s_mp3Started = false;
Mp3Kernels s_kernels = Mp3Kernels::Plain;

// The standard's window coefficient D[i], i = 0..511.
f64 SynthD(u32 i) {
    // Indices past 256 read the stored half backwards: D[300] takes entry 212, 16155 / 65536,
    // about 0.2465. Odd blocks of 64 then flip the sign, so D[64] turns the stored -213 into +213
    // / 65536.
    f64 v = kSynthWindowHalf[i <= 256 ? i : 512 - i] / 65536.0;
    return (i / 64) & 1 ? -v : v;
}

}  // namespace

bool Mp3Start() {
    if (s_mp3Started)
        return true;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 64.
    // The SSE kernel reads synthWin with aligned loads, which need at least 16.
    Mp3Tables* t = static_cast<Mp3Tables*>(aligned_alloc(64, (sizeof(Mp3Tables) + 63) & ~size_t(63)));
    memset(t, 0, sizeof(*t));
    const f64 pi = M_PI;

    // Windowing reads D[j + 64i] against vector 2i and D[j + 64i + 32] against vector 2i + 1.
    for (u32 i = 0; i < 8; ++i)
        for (u32 j = 0; j < 32; ++j) {
            t->synthWin[2 * i][j] = (f32)SynthD(j + 64 * i);
            t->synthWin[2 * i + 1][j] = (f32)SynthD(j + 64 * i + 32);
        }

    for (u32 i = 0; i < 36; ++i) {
        f64 normal = sin((i + 0.5) * pi / 36);
        t->winLong[0][i] = (f32)normal;
        // Block type 1 holds 1.0 over samples 18 to 23, falls along the second half of a 12-sample
        // sine over 24 to 29 and is zero from 30. Type 3 is its mirror image in time.
        t->winLong[1][i] = (f32)(i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? sin((i - 18 + 0.5) * pi / 12) : 0.0);
        t->winLong[3][i] = (f32)(i < 6 ? 0.0 : i < 12 ? sin((i - 6 + 0.5) * pi / 12) : i < 18 ? 1.0 : normal);
        t->winLong[2][i] = (f32)normal;
    }
    for (u32 k = 0; k < 18; ++k)
        for (u32 j = 0; j < 18; ++j) {
            // Half of the 36 outputs are stored: j = 9 maps to i = 18 and j = 17 to i = 26.
            // Symmetry gives the rest: output 17 - i is minus output i, and output 53 - i equals
            // output i.
            u32 i = j < 9 ? j : j + 9;
            t->imdct36[k][j] = (f32)cos(pi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
        }
    // The short sine window is multiplied in here, so users of this table must not window again;
    // imdct36 stays unwindowed because its window depends on the block type.
    for (u32 k = 0; k < 6; ++k)
        for (u32 i = 0; i < 12; ++i)
            t->imdct12[k][i] = (f32)(cos(pi / 24 * (2 * i + 1 + 6) * (2 * k + 1)) * sin((i + 0.5) * pi / 12));
    for (u32 i = 0; i < 8; ++i) {
        // Normalising makes each pair a rotation, cs^2 + ca^2 = 1, so the butterfly keeps energy.
        // For -0.6, sq is 1.1662, giving cs 0.8575 and ca -0.5145.
        f64 sq = sqrt(1.0 + kAliasC[i] * kAliasC[i]);
        t->aliasCs[i] = (f32)(1.0 / sq);
        t->aliasCa[i] = (f32)(kAliasC[i] / sq);
    }
    u32 at = 0;
    // The stages lie end to end at offsets 0, 16, 24, 28 and 30, which makes 31 factors; the last
    // slot keeps the zero from memset.
    for (u32 n = 32; n >= 2; n /= 2)
        for (u32 k = 0; k < n / 2; ++k)
            t->dctScale[at++] = (f32)(1.0 / (2.0 * cos(pi * (2 * k + 1) / (2.0 * n))));

    for (u32 x = 0; x < arrsize(t->pow43); ++x)
        t->pow43[x] = (f32)pow((f64)x, 4.0 / 3.0);
    for (u32 i = 0; i < 4; ++i)
        t->pow2Quarter[i] = (f32)pow(2.0, i / 4.0);

    // Positions above 7 come only from damaged streams; they take the same formula.
    for (u32 p = 0; p < 16; ++p) {
        // Position 3 gives ratio 1 and a 0.5 / 0.5 split. At position 6 the tangent is huge but
        // finite, so left comes out as 1 and right as almost 0.
        f64 ratio = tan(p * pi / 12);
        t->isRatio[p][0] = (f32)(ratio / (1 + ratio));
        t->isRatio[p][1] = (f32)(1 / (1 + ratio));
    }
    for (u32 s = 0; s < 2; ++s) {
        // Odd positions weaken the left channel and even ones the right, the other staying at 1.
        // With s = 1, position 3 gives left sqrt(0.5)^2 = 0.5, and position 4 gives right 0.5.
        f64 io = s ? sqrt(0.5) : pow(2.0, -0.25);
        for (u32 p = 0; p < 32; ++p) {
            f64 l = 1, r = 1;
            if (p & 1)
                l = pow(io, (p + 1) / 2);
            else if (p)
                r = pow(io, p / 2);
            t->isLsf[s][p][0] = (f32)l;
            t->isLsf[s][p][1] = (f32)r;
        }
    }

    bool built = Mp3BuildHuffman(t);
    ASSERTMSG(built, "the Huffman code books are prefix codes");
    // The pointers are set after the last table is filled, so g_mp3Tables does not expose a
    // half-built one.
    s_tables = t;
    g_mp3Tables = t;

    // This replaces a kernel chosen earlier through Mp3SetKernels, so an override has to follow
    // Mp3Start.
    s_kernels = __builtin_cpu_supports("sse") ? Mp3Kernels::Sse : Mp3Kernels::Plain;
    g_mp3Window = s_kernels == Mp3Kernels::Sse ? Mp3WindowSse : Mp3WindowPlain;
    s_mp3Started = true;
    return true;
}

void Mp3Shutdown() {
    if (!s_mp3Started)
        return;
    free(s_tables);
    s_tables = nullptr;
    g_mp3Tables = nullptr;
    s_mp3Started = false;
}

bool Mp3IsStarted() {
    return s_mp3Started;
}

Mp3Kernels Mp3GetKernels() {
    return s_kernels;
}

// Asking for Sse requires a CPU that has it, since only Mp3Start tests for that.
void Mp3SetKernels(Mp3Kernels kernels) {
    s_kernels = kernels;
    g_mp3Window = kernels == Mp3Kernels::Sse ? Mp3WindowSse : Mp3WindowPlain;
}
