// Decoding of one Layer III frame: the main-data reservoir, scale factors, Huffman decoding,
// requantization, stereo processing, the hybrid filterbank and the polyphase synthesis.
//
// Every bound comes from the decoder itself, never from the stream: at most 576 values per
// granule and channel, no read outside the reservoir (whose fill is followed by zeroed room
// for the bit reader), and each granule's bits are limited to the main data present.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Mp3Internal.h"

namespace {

// Turns the main data of one frame into PCM, stage by stage, in buffers held by the decoder.
// Mp3DecodeFrame appends the frame's bytes to the reservoir; per granule it then reads scale
// factors and Huffman values and requantizes them for each channel, and after that runs stereo
// processing, which needs both channels. Reordering or alias reduction, the hybrid filterbank and
// the synthesis follow per channel. The reservoir, the overlap and the synthesis ring live on
// between frames, so frames must be decoded in stream order. nonZero bounds the lines that may
// hold values and lets later stages skip the rest.
constexpr u32 RESERVOIR_LIMIT = 8187;
// ReadScalefacs does not test for the end of the data but relies on this zeroed room; it must not
// exceed the extra bytes the reservoir array has after MP3_RESERVOIR_BYTES.
constexpr u32 RESERVOIR_PAD = 32;

// MPEG-1 scale factor widths in bits by scalefacCompress: the first row for the lower bands, the
// second for the upper ones. Code 11 gives 3 and 1.
const u8 kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                         {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// Added to the long bands' scale factors when preflag is set. The last entry is for band 21, which
// has no scale factor of its own.
const u8 kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Scale factors per partition for the lower sampling frequencies, by slen variant and by
// long / short / mixed blocks.
const u8 kLsfBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},      {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

inline bool IsShort(const Mp3Granule& g) {
    // Other window-switched block types still hold long-block values and count as long; only their
    // window differs.
    return g.windowSwitching && g.blockType == 2;
}

// Long bands of a mixed block's scale factors: 8 for MPEG-1, 6 for the lower frequencies.
inline u32 MixedLongBands(const Mp3Decoder* mp) {
    return mp->hdr.mpeg1 ? 8 : 6;
}

// Scale factor of a short band and window.
inline u32 ShortScalefac(const Mp3Decoder* mp, const Mp3Granule& g, const u8* sf, u32 sfb, u32 w) {
    // Band 12, the last short band, has no scale factor in the stream.
    if (sfb >= 12)
        return 0;
    // The long factors come first in a mixed block, and short ones start at band 3: for MPEG-1,
    // band 4 and window 1 is entry 8 + 3 + 1 = 12.
    if (g.mixedBlock)
        return sfb >= 3 ? sf[MixedLongBands(mp) + (sfb - 3) * 3 + w] : 0;
    return sf[sfb * 3 + w];
}

// Returns the bit position where the Huffman data starts. Granule 0 must be read before granule 1,
// which may copy factors from it.
u32 ReadScalefacs(Mp3Decoder* mp, u32 gr, u32 ch, const u8* buf, u32 pos) {
    Mp3Granule& g = mp->gr[gr][ch];
    u8* sf = mp->scalefac[gr][ch];
    u32 n = 0;
    if (mp->hdr.mpeg1) {
        u32 slen1 = kSlen[0][g.scalefacCompress & 15];
        u32 slen2 = kSlen[1][g.scalefacCompress & 15];
        if (IsShort(g)) {
            u32 first = g.mixedBlock ? 17 : 18;  // 8 long + 3 x 3 short, or 6 x 3 short
            for (u32 i = 0; i < first; ++i)
                sf[n++] = (u8)Mp3GetBits(buf, &pos, slen1);
            for (u32 i = 0; i < 18; ++i)
                sf[n++] = (u8)Mp3GetBits(buf, &pos, slen2);
        } else {
            static const u8 kGroup[5] = {0, 6, 11, 16, 21};
            for (u32 b = 0; b < 4; ++b) {
                u32 len = b < 2 ? slen1 : slen2;
                // A set sharing flag means that the second granule reuses the first one's factors
                // for this group, and no bits are present to read.
                for (u32 i = kGroup[b]; i < kGroup[b + 1]; ++i)
                    sf[i] = gr == 1 && mp->scfsi[ch][b] ? mp->scalefac[0][ch][i]
                                                        : (u8)Mp3GetBits(buf, &pos, len);
            }
            // This branch indexes by i, so n is set by hand for the clearing at the end.
            n = 21;
        }
    } else {
        u32 sfc = g.scalefacCompress;
        u32 slen[4];
        u32 row;
        bool intensityRight = ch == 1 && mp->hdr.mode == 1 && (mp->hdr.modeExt & 1);
        if (!intensityRight) {
            if (sfc < 400) {
                // The widths are packed as mixed-radix digits: code 200 has 200 >> 4 = 12, so 12 /
                // 5 = 2 and 12 % 5 = 2, then 8 >> 2 = 2 and 200 & 3 = 0.
                slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
                row = 0;
            } else if (sfc < 500) {
                u32 s = sfc - 400;
                slen[0] = (s >> 2) / 5, slen[1] = (s >> 2) % 5, slen[2] = s & 3, slen[3] = 0;
                row = 1;
            } else {
                u32 s = sfc - 500;
                slen[0] = s / 3, slen[1] = s % 3, slen[2] = 0, slen[3] = 0;
                row = 2;
                // This code range implies the preflag, which has no bit of its own here;
                // Requantize reads it later.
                g.preflag = 1;
            }
        } else {
            // The low bit is the intensity scale, which Stereo reads; the widths come from the
            // bits above it. With s = 100 they are 2, 4 and 4.
            u32 s = sfc >> 1;
            if (s < 180) {
                slen[0] = s / 36, slen[1] = (s % 36) / 6, slen[2] = (s % 36) % 6, slen[3] = 0;
                row = 3;
            } else if (s < 244) {
                u32 t = s - 180;
                slen[0] = (t & 63) >> 4, slen[1] = (t & 15) >> 2, slen[2] = t & 3, slen[3] = 0;
                row = 4;
            } else {
                u32 t = s - 244;
                slen[0] = t / 3, slen[1] = t % 3, slen[2] = 0, slen[3] = 0;
                row = 5;
            }
        }
        u32 col = IsShort(g) ? (g.mixedBlock ? 2 : 1) : 0;
        for (u32 p = 0; p < 4; ++p)
            for (u32 i = 0; i < kLsfBands[row][col][p]; ++i)
                sf[n++] = (u8)Mp3GetBits(buf, &pos, slen[p]);
    }
    // Entries not read are cleared, or values of an earlier frame would stay in them.
    memset(sf + n, 0, sizeof(mp->scalefac[0][0]) - n);
    return pos;
}

// Decodes one symbol; its length is 0 when the bits match no code (a damaged stream).
inline u32 HuffSymbol(const Mp3HuffBook& book, const u32* pool, u32 bits) {
    // The first eight bits index the first table. A link entry gives the number of further bits in
    // bits 24 to 27 and the second table's offset in the low 24. A symbol entry has its code
    // length in bits 16 to 23 and the values below.
    u32 e = book.first[bits >> 24];
    if (e & MP3_HUFF_LINK) {
        u32 width = e >> 24 & 15;
        e = pool[(e & 0xFFFFFF) + ((bits << 8) >> (32 - width))];
    }
    return e;
}

// Decodes three regions of pairs, then quadruples up to the bit position end, and clears the rest.
// On damage the values decoded so far are kept and the others become zero.
void DecodeValues(Mp3Decoder* mp, u32 ch, const Mp3Granule& g, const u8* buf, u32 pos, u32 end, u32 slot) {
    const Mp3Tables* t = g_mp3Tables;
    i32* v = mp->values[ch];
    u32 big = std::min<u32>(g.bigValues * 2u, 576u);
    u32 r1, r2;
    if (g.windowSwitching) {
        r1 = IsShort(g) && !g.mixedBlock ? 3u * g_mp3BandShort[slot][3] : g_mp3BandLong[slot][8];
        r2 = 576;
    } else {
        // With region0Count 5 and region1Count 3 the regions end at band edges 6 and 10. The
        // counts can add up to 15 + 7 + 2 = 24, hence the limit to the last edge, 22.
        r1 = g_mp3BandLong[slot][std::min<u32>(g.region0Count + 1u, 22u)];
        r2 = g_mp3BandLong[slot][std::min<u32>(g.region0Count + g.region1Count + 2u, 22u)];
    }
    // Keeps r1 <= r2 <= big, so no region runs backwards or past the pairs.
    r1 = std::min(r1, big);
    r2 = std::min(std::max(r2, r1), big);
    const u32 limits[3] = {r1, r2, big};

    u32 i = 0;
    bool damaged = false;
    for (u32 r = 0; r < 3 && !damaged; ++r) {
        const Mp3HuffBook& book = t->big[g.tableSelect[r]];
        u32 limit = limits[r];
        // A table without codes stands for a region of zeros that takes no bits.
        if (!book.first) {
            for (; i < limit; ++i)
                v[i] = 0;
            continue;
        }
        u32 linbits = book.linbits;
        while (i < limit) {
            if (pos > end) {
                damaged = true;
                break;
            }
            u32 e = HuffSymbol(book, t->huffPool, Mp3Peek32(buf, pos));
            u32 len = e >> 16 & 0xFF;
            if (!len) {
                damaged = true;
                break;
            }
            pos += len;
            i32 x = e >> 4 & 15;
            i32 y = e & 15;
            // With linbits, 15 is an escape: that many extra bits are added to it. The stream
            // holds x's extra bits, x's sign, y's extra bits and y's sign in this order, and a
            // zero has no sign bit.
            if (linbits && x == 15)
                x += (i32)Mp3GetBits(buf, &pos, linbits);
            if (x && Mp3GetBits(buf, &pos, 1))
                x = -x;
            if (linbits && y == 15)
                y += (i32)Mp3GetBits(buf, &pos, linbits);
            if (y && Mp3GetBits(buf, &pos, 1))
                y = -y;
            v[i] = x;
            v[i + 1] = y;
            i += 2;
        }
    }
    if (!damaged) {
        const Mp3HuffBook& quad = t->count1[g.count1Table];
        // The bits left after the pairs hold quadruples of -1, 0 or 1; the granule's length alone
        // tells where they stop.
        while (i + 4 <= 576 && pos < end) {
            u32 e = quad.first[Mp3Peek32(buf, pos) >> 24];
            u32 len = e >> 16 & 0xFF;
            if (!len)
                break;
            // The signs are read through a second position, so pos and the values stay untouched
            // until the whole quadruple is known to fit.
            u32 p = pos + len;
            i32 q[4];
            for (u32 k = 0; k < 4; ++k) {
                q[k] = e >> (3 - k) & 1;
                if (q[k] && Mp3GetBits(buf, &p, 1))
                    q[k] = -1;
            }
            if (p > end)
                break;  // the quadruple runs past the granule's bits: dropped
            pos = p;
            v[i] = q[0], v[i + 1] = q[1], v[i + 2] = q[2], v[i + 3] = q[3];
            i += 4;
        }
    }
    mp->nonZero[ch] = i;
    if (i < 576)
        memset(v + i, 0, (576 - i) * sizeof(i32));
}

inline f32 Gain(i32 q) {
    // Works in quarter powers of two: q = -5 splits into index 3 and exponent -2, since 4 x -2 + 3
    // = -5. The arithmetic shift keeps this right for negative q.
    return ldexpf(g_mp3Tables->pow2Quarter[q & 3], q >> 2);
}

// |value|^(4/3) x gain with the value's sign (the table pointer is passed in: the build lets
// stores through float pointers alias it, so a global would be reloaded at every value).
inline f32 Dequant(const f32* pow43, i32 value, f32 gain) {
    f32 m = pow43[value < 0 ? -value : value] * gain;
    return value < 0 ? -m : m;
}

// Scales the decoded integers to spectral lines with one gain per band, or per band and window.
// Bands starting at or above nonZero are skipped; the clearing below has already made them zero.
void Requantize(Mp3Decoder* mp, u32 gr, u32 ch, u32 slot) {
    const Mp3Granule& g = mp->gr[gr][ch];
    const u8* sf = mp->scalefac[gr][ch];
    const u16* bl = g_mp3BandLong[slot];
    const u16* bs = g_mp3BandShort[slot];
    const i32* v = mp->values[ch];
    f32* xr = mp->xr[ch];
    u32 nz = mp->nonZero[ch];
    i32 base = (i32)g.globalGain - 210;
    // Quarter-power steps per scale factor unit. With globalGain 210, a scale factor of 2 and mult
    // 2, the gain's q is -4: half the gain of q = 0.
    i32 mult = g.scalefacScale ? 4 : 2;
    const f32* pow43 = g_mp3Tables->pow43;
    memset(xr, 0, sizeof(mp->xr[0]));
    if (!IsShort(g)) {
        for (u32 sfb = 0; sfb < 22 && bl[sfb] < nz; ++sfb) {
            u32 s = sfb < 21 ? sf[sfb] : 0;
            f32 gain = Gain(base - mult * (i32)(s + (g.preflag ? kPretab[sfb] : 0)));
            u32 stop = std::min<u32>(bl[sfb + 1], nz);
            for (u32 i = bl[sfb]; i < stop; ++i)
                xr[i] = Dequant(pow43, v[i], gain);
        }
        return;
    }
    u32 first = 0;
    if (g.mixedBlock) {
        u32 longBands = MixedLongBands(mp);
        for (u32 sfb = 0; sfb < longBands && bl[sfb] < 36 && bl[sfb] < nz; ++sfb) {
            f32 gain = Gain(base - mult * (i32)(sf[sfb] + (g.preflag ? kPretab[sfb] : 0)));
            u32 stop = std::min<u32>(std::min<u32>(bl[sfb + 1], 36), nz);
            for (u32 i = bl[sfb]; i < stop; ++i)
                xr[i] = Dequant(pow43, v[i], gain);
        }
        first = 3;
    }
    for (u32 sfb = first; sfb < 13; ++sfb) {
        u32 width = bs[sfb + 1] - bs[sfb];
        for (u32 w = 0; w < 3; ++w) {
            u32 start = 3 * bs[sfb] + w * width;
            // Starts only grow over windows and bands, so the first one past the values ends the
            // whole granule.
            if (start >= nz)
                return;
            // One unit of subblockGain is 8 quarter steps, which divides the window's lines by
            // four.
            f32 gain = Gain(base - 8 * (i32)g.subblockGain[w] - mult * (i32)ShortScalefac(mp, g, sf, sfb, w));
            u32 stop = std::min(start + width, nz);
            for (u32 i = start; i < stop; ++i)
                xr[i] = Dequant(pow43, v[i], gain);
        }
    }
}

void MidSide(f32* l, f32* r, u32 from, u32 to) {
    const f32 k = (f32)M_SQRT1_2;
    // Both inputs are read before either is overwritten. Equal inputs leave the right line at
    // zero; the factor keeps the pair's energy unchanged.
    for (u32 i = from; i < to; ++i) {
        f32 m = l[i], s = r[i];
        l[i] = (m + s) * k;
        r[i] = (m - s) * k;
    }
}

struct IntensityCtx {
    Mp3Decoder* mp;
    f32* l;
    f32* r;
    bool ms;
    u32 scaleBit;  // MPEG-2 intensity scale
};

// Intensity coding of lines [from, to) at position pos; an illegal position falls back to
// the frame's plain stereo coding.
void IntensityBand(const IntensityCtx& c, u32 from, u32 to, u32 pos) {
    const Mp3Tables* t = g_mp3Tables;
    f32 kl, kr;
    if (c.mp->hdr.mpeg1) {
        // Position 7 marks a band without intensity coding in MPEG-1; without mid/side both
        // channels then stay as they were decoded.
        if (pos == 7) {
            if (c.ms)
                MidSide(c.l, c.r, from, to);
            return;
        }
        kl = t->isRatio[pos & 15][0];
        kr = t->isRatio[pos & 15][1];
    } else {
        kl = t->isLsf[c.scaleBit][pos & 31][0];
        kr = t->isLsf[c.scaleBit][pos & 31][1];
    }
    // The left line carries the signal for both channels; the right one is overwritten.
    for (u32 i = from; i < to; ++i) {
        f32 x = c.l[i];
        c.l[i] = x * kl;
        c.r[i] = x * kr;
    }
}

bool AnyNonZero(const f32* x, u32 from, u32 to) {
    for (u32 i = from; i < to; ++i)
        if (x[i] != 0.0f)
            return true;
    return false;
}

// Intensity stereo over a long-block band range [sfbFirst, sfbEnd) of the right channel,
// starting above its last non-zero line; mid/side below when the frame has it.
void IntensityLong(const IntensityCtx& c, const u8* sfR, u32 slot, u32 sfbEnd, u32 lineEnd) {
    const u16* bl = g_mp3BandLong[slot];
    u32 last = lineEnd;
    while (last > 0 && c.r[last - 1] == 0.0f)
        --last;
    u32 sfb = 0;
    // Intensity coding starts at the first band that begins at or above the right channel's last
    // non-zero line; a band partly filled still counts as ordinary.
    while (sfb < sfbEnd && bl[sfb] < last)
        ++sfb;
    if (c.ms)
        MidSide(c.l, c.r, 0, std::min<u32>(bl[sfb], lineEnd));
    for (; sfb < sfbEnd; ++sfb) {
        // Band 21 has no scale factor, so it takes the position of band 20.
        u32 pos = sfb < 21 ? sfR[sfb] : sfR[20];
        IntensityBand(c, bl[sfb], std::min<u32>(bl[sfb + 1], lineEnd), pos);
    }
}

// In intensity bands the right channel's scale factors are positions between left and right, not
// gains. Both channels must be requantized first, since the right one's zero lines decide where
// intensity starts.
void Stereo(Mp3Decoder* mp, u32 gr, u32 slot) {
    bool ms = mp->hdr.modeExt & 2;
    bool is = mp->hdr.modeExt & 1;
    u32 nz = std::max(mp->nonZero[0], mp->nonZero[1]);
    f32* l = mp->xr[0];
    f32* r = mp->xr[1];
    if (!is) {
        if (ms)
            MidSide(l, r, 0, nz);
    } else {
        const Mp3Granule& g = mp->gr[gr][1];
        const u8* sfR = mp->scalefac[gr][1];
        IntensityCtx c{mp, l, r, ms, (u32)(g.scalefacCompress & 1)};
        if (!IsShort(g)) {
            IntensityLong(c, sfR, slot, 22, 576);
        } else {
            const u16* bs = g_mp3BandShort[slot];
            u32 sfbMin = g.mixedBlock ? 3 : 0;
            bool shortNonZero = false;
            for (u32 w = 0; w < 3; ++w) {
                u32 start = sfbMin;
                // Each window has its own limit: the search runs down from the top band to the
                // highest one with a non-zero line, and intensity starts just above it.
                for (u32 sfb = 13; sfb-- > sfbMin;) {
                    u32 width = bs[sfb + 1] - bs[sfb];
                    u32 from = 3 * bs[sfb] + w * width;
                    if (AnyNonZero(r, from, from + width)) {
                        start = sfb + 1;
                        shortNonZero = true;
                        break;
                    }
                }
                for (u32 sfb = sfbMin; sfb < 13; ++sfb) {
                    u32 width = bs[sfb + 1] - bs[sfb];
                    u32 from = 3 * bs[sfb] + w * width;
                    if (sfb < start) {
                        if (ms)
                            MidSide(l, r, from, from + width);
                    } else {
                        u32 pos = ShortScalefac(mp, g, sfR, sfb < 12 ? sfb : 11, w);
                        IntensityBand(c, from, from + width, pos);
                    }
                }
            }
            if (g.mixedBlock) {
                // Any non-zero short line lies above the whole long part, so intensity cannot
                // start there; only mid/side applies.
                if (shortNonZero) {
                    if (ms)
                        MidSide(l, r, 0, 36);
                } else {
                    const u16* bl = g_mp3BandLong[slot];
                    u32 bands = 0;
                    while (bands < MixedLongBands(mp) && bl[bands] < 36)
                        ++bands;
                    IntensityLong(c, sfR, slot, bands, 36);
                }
            }
        }
        // Intensity can fill the right channel up to the top line, so the old bound no longer
        // holds.
        nz = 576;
    }
    // Mid/side and intensity can move values into either channel, so both get the same bound.
    mp->nonZero[0] = mp->nonZero[1] = nz;
}

// Puts the short-block values of a granule (stored by band, window, line) into subband order:
// subband sb holds window w's six lines at sb * 18 + w * 6.
void Reorder(const Mp3Decoder* mp, const Mp3Granule& g, f32* xr, u32 slot) {
    const u16* bs = g_mp3BandShort[slot];
    // Source and target places overlap, so the lines are gathered in a copy first. The long part
    // of a mixed block is left where it is.
    alignas(16) f32 tmp[576];
    u32 sfbMin = g.mixedBlock ? 3 : 0;
    u32 keep = g.mixedBlock ? 36 : 0;
    memset(tmp + keep, 0, (576 - keep) * sizeof(f32));
    for (u32 sfb = sfbMin; sfb < 13; ++sfb) {
        u32 width = bs[sfb + 1] - bs[sfb];
        for (u32 w = 0; w < 3; ++w) {
            const f32* src = xr + 3 * bs[sfb] + w * width;
            for (u32 j = 0; j < width; ++j) {
                u32 f = bs[sfb] + j;
                // Line f = 8 of window 1 goes to 1 x 18 + 6 + 2 = 26: subband 1, window 1, third
                // line.
                tmp[(f / 6) * 18 + w * 6 + f % 6] = src[j];
            }
        }
    }
    (void)mp;
    memcpy(xr + keep, tmp + keep, (576 - keep) * sizeof(f32));
}

void Antialias(f32* xr, u32 boundaries) {
    const Mp3Tables* t = g_mp3Tables;
    for (u32 sb = 1; sb <= boundaries; ++sb) {
        f32* lo = xr + 18 * sb - 1;
        f32* hi = xr + 18 * sb;
        for (u32 i = 0; i < 8; ++i) {
            f32 a = lo[-(i32)i];
            f32 b = hi[i];
            lo[-(i32)i] = a * t->aliasCs[i] - b * t->aliasCa[i];
            hi[i] = b * t->aliasCs[i] + a * t->aliasCa[i];
        }
    }
}

// The 36 outputs of a long block come from 18: x[17 - i] = -x[i] and x[35 - i] = x[18 + i].
void ImdctLong(const f32* in, const f32* win, f32* overlap, f32* out) {
    const Mp3Tables* t = g_mp3Tables;
    f32 y[18] = {};  // x[0..8], then x[18..26]
    for (u32 k = 0; k < 18; ++k) {
        f32 c = in[k];
        // Many lines are zero, and each one skipped saves a full row of products.
        if (c == 0.0f)
            continue;
        const f32* row = t->imdct36[k];
        for (u32 j = 0; j < 18; ++j)
            y[j] += c * row[j];
    }
    f32 x[36];
    for (u32 i = 0; i < 9; ++i) {
        x[i] = y[i];
        x[17 - i] = -y[i];
        x[18 + i] = y[9 + i];
        x[35 - i] = y[9 + i];
    }
    for (u32 i = 0; i < 18; ++i) {
        // The first half is added to what the previous granule left in overlap; only then may the
        // second half replace it for the next granule.
        out[i] = x[i] * win[i] + overlap[i];
        overlap[i] = x[18 + i] * win[18 + i];
    }
}

void ImdctShort(const f32* in, f32* overlap, f32* out) {
    const Mp3Tables* t = g_mp3Tables;
    f32 z[36] = {};
    for (u32 w = 0; w < 3; ++w) {
        f32 y[12] = {};
        for (u32 k = 0; k < 6; ++k) {
            f32 c = in[w * 6 + k];
            if (c == 0.0f)
                continue;
            for (u32 i = 0; i < 12; ++i)
                y[i] += c * t->imdct12[k][i];
        }
        // Window w covers outputs 6 + 6w to 17 + 6w, so neighbours overlap by six and are summed.
        // The first and last six of the 36 stay zero.
        for (u32 i = 0; i < 12; ++i)
            z[6 + 6 * w + i] += y[i];
    }
    for (u32 i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

// Filterbank of one channel's granule into hybrid[t * 32 + sb]; subbands from `transformed` on
// only give out their stored overlap.
void Hybrid(Mp3Decoder* mp, u32 ch, const Mp3Granule& g, u32 transformed) {
    const Mp3Tables* t = g_mp3Tables;
    const f32* xr = mp->xr[ch];
    f32* overlap = mp->overlap[ch];
    f32* hybrid = mp->hybrid[ch];
    for (u32 sb = 0; sb < 32; ++sb) {
        f32 out[18];
        f32* ov = overlap + sb * 18;
        if (sb < transformed) {
            u32 type = g.windowSwitching ? g.blockType : 0;
            // The two lowest subbands of a mixed block are long blocks with the normal window.
            if (g.mixedBlock && IsShort(g) && sb < 2)
                type = 0;
            if (type == 2)
                ImdctShort(xr + sb * 18, ov, out);
            else
                ImdctLong(xr + sb * 18, t->winLong[type], ov, out);
        } else {
            // Their lines are all zero, so a transform would give just the stored overlap; the
            // overlap must then be cleared, or it would sound again in the next granule.
            memcpy(out, ov, sizeof(out));
            memset(ov, 0, sizeof(out));
        }
        // Every second sample of the odd subbands changes sign, to undo the frequency inversion of
        // the polyphase filterbank.
        if (sb & 1)
            for (u32 i = 1; i < 18; i += 2)
                out[i] = -out[i];
        // Turned from subband order to time order, so that Synthesis can take 32 neighbouring
        // values per slot.
        for (u32 i = 0; i < 18; ++i)
            hybrid[i * 32 + sb] = out[i];
    }
}

// DCT-II of n values, C[m] = sum x[k] cos(pi m (2k + 1) / 2n), by halving: the sums of mirrored
// pairs give the even outputs, their differences (scaled by 1 / 2cos) the odd ones as sums of
// neighbours. x is destroyed; scale holds the n/2 factors of each size from 32 down.
template <u32 N>
inline void Dct(f32* x, f32* out, const f32* scale) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        f32 a[N / 2], b[N / 2], ca[N / 2], cb[N / 2 + 1];
        for (u32 k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * scale[k];
        }
        // Size N uses N / 2 factors, and those of the next size follow directly: 16 for size 32,
        // then 8 from offset 16.
        Dct<N / 2>(a, ca, scale + N / 2);
        Dct<N / 2>(b, cb, scale + N / 2);
        // The last odd output has no upper neighbour; this extra zero lets the loop run without a
        // special case.
        cb[N / 2] = 0.0f;
        for (u32 m = 0; m < N / 2; ++m) {
            out[2 * m] = ca[m];
            out[2 * m + 1] = cb[m] + cb[m + 1];
        }
    }
}

// Matrixing of each time slot into the synthesis ring, then windowing into PCM.
void Synthesis(Mp3Decoder* mp, u32 ch, i16* pcm, u32 step) {
    const Mp3Tables* t = g_mp3Tables;
    for (u32 slot = 0; slot < 18; ++slot) {
        alignas(16) f32 x[32];
        memcpy(x, mp->hybrid[ch] + slot * 32, sizeof(x));
        alignas(16) f32 c[32];
        Dct<32>(x, c, t->dctScale);
        // The ring runs downwards through 16 vectors, so the newest one replaces the oldest: from
        // position 0 it goes to 15.
        u32 newest = (mp->synthPos[ch] - 1) & 15;
        f32* v = mp->synth[ch][newest];
        // The 64 values follow from 32 cosine sums by symmetry: v[0] is c[16], v[17] is -c[31] and
        // v[48] is -c[0].
        for (u32 i = 0; i < 16; ++i)
            v[i] = c[16 + i];
        v[16] = 0.0f;
        for (u32 i = 17; i < 48; ++i)
            v[i] = -c[48 - i];
        for (u32 i = 48; i < 64; ++i)
            v[i] = -c[i - 48];
        mp->synthPos[ch] = newest;
        // step is the distance between samples of one channel, so a stereo frame's channels
        // interleave.
        g_mp3Window(mp->synth[ch], newest, pcm + slot * 32 * step, step);
    }
}

}  // namespace

// Expects FindFrame to have filled the header, side information and readPos. False means that the
// main data begins before what the reservoir holds; no PCM is made then.
bool Mp3DecodeFrame(Mp3Decoder* mp) {
    // Main data: make room, append the frame's own (zeros where the stream has ended).
    u32 mainBytes = mp->mainDataBytes;
    if (mp->resFill + mainBytes > RESERVOIR_LIMIT) {
        // Drops the oldest 4096 bytes: with 7000 held and 1400 to come, 2904 stay. Frames refer
        // back by at most 511 bytes, the largest 9-bit value.
        u32 keep = mp->resFill > 4096 ? mp->resFill - 4096 : 0;
        memmove(mp->reservoir, mp->reservoir + 4096, keep);
        mp->resFill = keep;
    }
    u32 frameStart = mp->resFill;
    u32 avail = mp->readPos < mp->dataBytes ? mp->dataBytes - mp->readPos : 0;
    u32 copy = std::min(avail, mainBytes);
    memcpy(mp->reservoir + frameStart, mp->data + mp->readPos, copy);
    memset(mp->reservoir + frameStart + copy, 0, mainBytes - copy);
    mp->resFill += mainBytes;
    memset(mp->reservoir + mp->resFill, 0, RESERVOIR_PAD);
    // Tested only after the append, so that later frames can still refer back to this frame's
    // bytes.
    if (mp->mainDataBegin > frameStart)
        return false;

    const u8* buf = mp->reservoir;
    u32 slot = Mp3FreqSlot(mp->hdr);
    u32 nch = mp->channels;
    u32 dataEnd = mp->resFill * 8;
    // mainDataBegin counts bytes backwards from the frame's own data: with 1000 bytes held before
    // it and a value of 200, decoding starts at byte 800.
    u32 bitPos = (frameStart - mp->mainDataBegin) * 8;
    for (u32 gr = 0; gr < mp->granules; ++gr) {
        for (u32 ch = 0; ch < nch; ++ch) {
            const Mp3Granule& g = mp->gr[gr][ch];
            u32 start = std::min(bitPos, dataEnd);
            u32 end = std::min(bitPos + g.part23Length, dataEnd);
            // The next granule starts after the declared length, not where decoding stopped, so
            // damage in one does not shift the others.
            bitPos += g.part23Length;
            u32 pos = ReadScalefacs(mp, gr, ch, buf, start);
            DecodeValues(mp, ch, g, buf, pos, end, slot);
            Requantize(mp, gr, ch, slot);
        }
        if (nch == 2 && mp->hdr.mode == 1)
            Stereo(mp, gr, slot);

        // Transformed subbands: all 32 when either channel has short blocks; otherwise those
        // holding values, and one more that the alias butterflies reach.
        bool anyShort = false;
        u32 nz = 0;
        for (u32 ch = 0; ch < nch; ++ch) {
            anyShort |= IsShort(mp->gr[gr][ch]);
            nz = std::max(nz, mp->nonZero[ch]);
        }
        // Rounded up to whole subbands: 100 lines fill 6, and 7 are transformed.
        u32 used = (nz + 17) / 18;
        u32 transformed = anyShort ? 32 : std::min<u32>(used + 1, 32);
        for (u32 ch = 0; ch < nch; ++ch) {
            const Mp3Granule& g = mp->gr[gr][ch];
            f32* xr = mp->xr[ch];
            // Pure short blocks get no alias reduction; a mixed block gets it just at the boundary
            // between its two long subbands.
            if (IsShort(g)) {
                Reorder(mp, g, xr, slot);
                if (g.mixedBlock)
                    Antialias(xr, 1);
            } else {
                Antialias(xr, transformed - 1);
            }
            Hybrid(mp, ch, g, transformed);
            Synthesis(mp, ch, mp->pcm + gr * 576 * nch + ch, nch);
        }
    }

    // A frame whose channel count differs from the stream's first frame is converted to it.
    u32 samples = mp->granules * 576;
    if (nch == 2 && mp->refChannels == 1) {
        // Averaging in place can run forwards, since the source pair at 2s is never behind the
        // target s.
        for (u32 s = 0; s < samples; ++s)
            mp->pcm[s] = (i16)(((i32)mp->pcm[2 * s] + mp->pcm[2 * s + 1]) / 2);
    } else if (nch == 1 && mp->refChannels == 2) {
        // Spreading runs backwards, or the copies would overwrite mono samples not yet read.
        for (u32 s = samples; s-- > 0;)
            mp->pcm[2 * s] = mp->pcm[2 * s + 1] = mp->pcm[s];
    }
    mp->pcmBytes = samples * mp->refChannels * 2;
    return true;
}
