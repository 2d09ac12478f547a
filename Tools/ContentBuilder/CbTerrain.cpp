/*
 * Builds synthetic terrain and its serialized bytes together. Seeded noise gives elevations; each
 * 4x4 vertex block goes through a rounding integer transform, and each chunk's 64 blocks are
 * Huffman coded into one height stream. The heights kept in the result are decoded back from the
 * coefficients, so they match what a reader of the stream gets, and the shadows are cast from
 * them. Tiles, orientation bytes and shadow maps are kept in the result before the last step
 * writes them out behind a header. Randomness comes from the seed alone, so the order of random
 * draws and of writes fixes the output.
 */
#include "Tools/ContentBuilder/CbTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace {

constexpr u32 CHUNK = 32;
constexpr u32 SIGNATURE = 0x87821134;
constexpr u32 VERSION = 17;
constexpr u32 SHADOW_SIDE = 272;  // bits per shadow row and rows per chunk
constexpr u32 SHADOW_ROW = 34;
constexpr u32 MAX_CODE_LENGTH = 18;

// Bits most significant first.
class BitOut {
public:
    explicit BitOut(std::vector<u8>* out) : m_out(out) {}
    // Writes the low bits of value, highest first, and ignores those above: Put(3, 5) gives 1, 0,
    // 1. A byte reaches the vector only once its eighth bit arrives.
    void Put(u32 bits, u32 value) {
        for (u32 i = bits; i-- > 0;) {
            m_byte = (u8)(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8)
                Flush();
        }
    }
    // Pads with zero bits to the next byte and adds nothing when already on one. It must be the
    // last call on a writer: no destructor flushes, so up to seven pending bits would be lost.
    void Align() {
        while (m_count)
            Put(1, 0);
    }

private:
    void Flush() {
        m_out->push_back(m_byte);
        m_byte = 0;
        m_count = 0;
    }
    std::vector<u8>* m_out;
    u8 m_byte = 0;
    u32 m_count = 0;
};

// Low byte first, whatever the host's byte order.
void PutU32(std::vector<u8>* out, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        out->push_back((u8)(v >> (8 * i)));
}

// BitsFor(0) is 1, BitsFor(255) is 8 and BitsFor(256) is 9. The minimum of 1 lets callers store
// the width less one. The test on 32 also keeps the shift in range.
u32 BitsFor(u32 range) {  // bits that hold 0..range, at least 1
    u32 bits = 1;
    while (bits < 32 && (range >> bits))
        ++bits;
    return bits;
}

// Code lengths of a Huffman code for the symbols' frequencies (0 for unused symbols).
std::vector<u32> CodeLengths(const std::vector<u32>& freq) {
    // A leaf has left = -1 and keeps its symbol in right; an inner node holds the indices of its
    // two children.
    struct Node {
        u64 weight;
        i32 left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<u64, i32>;
    // Smallest weight first. Equal weights are ordered by node index, so ties always resolve alike
    // and the code lengths are repeatable.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (u32 s = 0; s < freq.size(); ++s) {
        if (freq[s]) {
            nodes.push_back({freq[s], -1, (i32)s});
            queue.push({freq[s], (i32)nodes.size() - 1});
        }
    }
    std::vector<u32> lengths(freq.size(), 0);
    // A lone symbol would be the root at depth 0 and get a code of no bits, so it is given length
    // 1.
    if (nodes.size() == 1) {
        lengths[(u32)nodes[0].right] = 1;
        return lengths;
    }
    // Joins the two lightest nodes until one is left. The last node pushed is therefore the root,
    // which is where the walk below starts. At least one frequency must be non-zero, or there is
    // no root.
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        queue.push({a.first + b.first, (i32)nodes.size() - 1});
    }
    std::vector<std::pair<i32, u32>> stack{{(i32)nodes.size() - 1, 0}};
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const Node& n = nodes[(u32)index];
        if (n.left < 0) {
            lengths[(u32)n.right] = depth;
        } else {
            stack.push_back({n.left, depth + 1});
            stack.push_back({n.right, depth + 1});
        }
    }
    return lengths;
}

// 4-point forward step: the inverse of c - d - e, c - d + e, c + d - f, c + d + f, rounded.
void Forward4(i32 o0, i32 o1, i32 o2, i32 o3, i32* c, i32* d, i32* e, i32* f) {
    // Rounds to the nearest integer with halves going up, also for negative numbers. The step is
    // thus lossy: 0, 1, 2, 3 gives c = 2 and d = e = f = 1, which decodes to 0, 2, 2, 4.
    auto div = [](i32 num, i32 den) { return (i32)std::floor((double)num / den + 0.5); };
    *c = div(o0 + o1 + o2 + o3, 4);
    *d = div(o2 + o3 - o0 - o1, 4);
    *e = div(o1 - o0, 2);
    *f = div(o3 - o2, 2);
}

// Undoes CbTerrainForward in integers only, columns first because the forward transform did them
// last. Whatever was lost to rounding there stays lost.
void Inverse(const i32 c[16], i32 o[16]) {
    i32 t[16];
    for (u32 k = 0; k < 4; ++k) {
        t[k] = c[k] - c[4 + k] - c[8 + k];
        t[4 + k] = c[k] - c[4 + k] + c[8 + k];
        t[8 + k] = c[k] + c[4 + k] - c[12 + k];
        t[12 + k] = c[k] + c[4 + k] + c[12 + k];
    }
    for (u32 j = 0; j < 4; ++j) {
        const i32* r = t + 4 * j;
        o[4 * j] = r[0] - r[1] - r[2];
        o[4 * j + 1] = r[0] - r[1] + r[2];
        o[4 * j + 2] = r[0] + r[1] - r[3];
        o[4 * j + 3] = r[0] + r[1] + r[3];
    }
}

// A hash of a lattice point, 0..1.
double Lattice(i32 x, i32 y, u32 seed) {
    // The casts to unsigned make negative coordinates wrap in a defined way, so the hash is the
    // same on every run.
    u32 h = (u32)x * 0x8DA6B343u ^ (u32)y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / (double)0xFFFFFF;
}

double ValueNoise(double x, double y, u32 seed) {
    const i32 ix = (i32)std::floor(x), iy = (i32)std::floor(y);
    const double fx = x - ix, fy = y - iy;
    // Smoothstep weights: 0 at 0, 0.5 at 0.5 and 1 at 1, with zero slope at both ends, so
    // neighbouring lattice squares join without a crease.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Ground elevation (up is positive) at a vertex: rolling noise, sharp ridges, and flats where
// the noise lies low.
double Elevation(u32 x, u32 y, u32 seed) {
    // Four octaves of amplitude 900, 405, about 182 and about 82, each centred on zero, give at
    // most about 785 either way. The ridge adds up to 700, so elevations stay between about -785
    // and 1485, well inside the encoder's 16-bit limits.
    double e = 0, amp = 900, freq = 1.0 / 48;
    for (u32 o = 0; o < 4; ++o, amp *= 0.45, freq *= 2.1)
        e += amp * (ValueNoise(x * freq, y * freq, seed + o) - 0.5);
    // Largest where the noise crosses 0.5 and falling off on both sides, which draws lines rather
    // than bumps; the cube below narrows them into crests.
    const double ridge = 1 - std::fabs(2 * ValueNoise(x / 23.0, y / 31.0, seed ^ 0xA5A5u) - 1);
    e += 700 * ridge * ridge * ridge;
    if (ValueNoise(x / 40.0, y / 40.0, seed ^ 0x5A5Au) < 0.3)
        e = 150;  // a flat
    return e;
}

// Lit (false) or shadowed (true) vertices under the sun at the given angle (light travelling
// toward +x and down): a vertex is shadowed when the ground toward the sun rises above the ray.
std::vector<u8> CastShadows(const std::vector<float>& z, u32 w, u32 h, double angle) {
    std::vector<u8> shadow(z.size(), 0);
    const double slope = std::tan(angle);  // rise per unit distance toward the sun
    // Written as a negation so that a NaN slope also ends here, with every vertex lit.
    if (!(slope < 1e6))
        return shadow;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const double here = -z[(size_t)y * w + x];
            // Steps toward -x, where the sun is, for at most 48 vertices. The bound t <= x keeps
            // the walk inside the row, so ground beyond the left edge casts nothing.
            for (u32 t = 1; t <= 48 && t <= x; ++t) {
                // Stored z is negative upward, hence the minus signs. Vertices are 96 units apart,
                // and the extra 1.0 keeps level or barely uneven ground from shadowing itself.
                // With slope 1, a vertex 3 steps away must stand more than 289 units higher.
                if (-z[(size_t)y * w + x - t] > here + slope * 96.0 * t + 1.0) {
                    shadow[(size_t)y * w + x] = 1;
                    break;
                }
            }
        }
    }
    return shadow;
}

}  // namespace

// Rows first, then columns; Inverse relies on this order. c[0] ends up near the block's mean and
// the other 15 entries hold differences, which are small on smooth ground and so code cheaply.
void CbTerrainForward(const i32 o[16], i32 c[16]) {
    i32 t[16];
    for (u32 j = 0; j < 4; ++j)
        Forward4(o[4 * j], o[4 * j + 1], o[4 * j + 2], o[4 * j + 3], &t[4 * j], &t[4 * j + 1], &t[4 * j + 2],
                 &t[4 * j + 3]);
    for (u32 k = 0; k < 4; ++k)
        Forward4(t[k], t[4 + k], t[8 + k], t[12 + k], &c[k], &c[4 + k], &c[8 + k], &c[12 + k]);
}

// Appends one chunk to out. All checks come before the first write, so a false result leaves out
// as it was.
bool CbTerrainEncodeChunk(const i32 blocks[64][16], std::vector<u8>* out) {
    // Values to symbols: -512..510 directly, anything else escaped.
    i32 dcMin = blocks[0][0], dcMax = blocks[0][0];
    // Only meaningful once anyEscape is set. The first escaped value replaces the zeros, so that 0
    // does not widen the range; with no escapes the range is 0 and its width 1.
    i32 escMin = 0, escMax = 0;
    bool anyEscape = false;
    std::vector<u32> freq(1024, 0);
    for (u32 b = 0; b < 64; ++b) {
        dcMin = std::min(dcMin, blocks[b][0]);
        dcMax = std::max(dcMax, blocks[b][0]);
        for (u32 i = 1; i < 16; ++i) {
            const i32 v = blocks[b][i];
            // Symbols are v + 512, so -512 becomes 0 and 510 becomes 1022. The value 511 would
            // land on 1023, the escape symbol, and therefore has to be escaped itself.
            if (v >= -512 && v <= 510) {
                ++freq[(u32)(v + 512)];
            } else {
                ++freq[1023];
                escMin = anyEscape ? std::min(escMin, v) : v;
                escMax = anyEscape ? std::max(escMax, v) : v;
                anyEscape = true;
            }
        }
    }
    // Only the minimum and the width of each range are stored, and values are written as offsets
    // from the minimum. The widths must fit 16 because their fields hold width - 1 in 4 bits.
    const u32 dcWidth = BitsFor((u32)(dcMax - dcMin)), escWidth = BitsFor((u32)(escMax - escMin));
    if (dcWidth > 16 || escWidth > 16 || dcMin < -32768 || dcMin > 32767 || escMin < -32768 || escMin > 32767)
        return false;
    const std::vector<u32> lengths = CodeLengths(freq);
    u32 counts[MAX_CODE_LENGTH + 1] = {};
    std::vector<u32> listed;  // symbols by length, then by value
    for (u32 len = 1; len <= MAX_CODE_LENGTH; ++len)
        for (u32 s = 0; s < 1024; ++s)
            if (lengths[s] == len)
                ++counts[len], listed.push_back(s);
    // The stream has count fields for lengths 1 to 18 only. The 960 values of a chunk cannot make
    // a Huffman code that deep; the test matters if the number of coded values grows.
    for (u32 s = 0; s < 1024; ++s)
        if (lengths[s] > MAX_CODE_LENGTH)
            return false;
    std::vector<u32> codes(1024, 0);
    // Canonical codes: consecutive within a length, then doubled for the next one. Lengths 1, 2, 2
    // give 0, 10 and 11. A reader can rebuild them from the counts and the symbol list, so the
    // codes are not stored.
    u32 code = 0, next = 0;
    for (u32 len = 1; len <= MAX_CODE_LENGTH; ++len) {
        for (u32 i = 0; i < counts[len]; ++i)
            codes[listed[next++]] = code++;
        code <<= 1;
    }
    u32 maxCount = 0;
    for (u32 len = 1; len <= MAX_CODE_LENGTH; ++len)
        maxCount = std::max(maxCount, counts[len]);
    // The width of each of the 18 count fields, taken from the largest count.
    const u32 k = BitsFor(maxCount);

    BitOut bits(out);
    bits.Put(16, (u32)(u16)(i16)dcMin);
    bits.Put(4, dcWidth - 1);
    bits.Put(16, (u32)(u16)(i16)escMin);
    bits.Put(4, escWidth - 1);
    bits.Align();
    bits.Put(8, k - 1);
    for (u32 len = 1; len <= MAX_CODE_LENGTH; ++len)
        bits.Put(k, counts[len]);
    for (u32 s : listed)
        bits.Put(10, s);
    for (u32 b = 0; b < 64; ++b) {
        bits.Put(dcWidth, (u32)(blocks[b][0] - dcMin));
        for (u32 i = 1; i < 16; ++i) {
            const i32 v = blocks[b][i];
            const bool escape = v < -512 || v > 510;
            const u32 s = escape ? 1023 : (u32)(v + 512);
            bits.Put(lengths[s], codes[s]);
            if (escape)
                bits.Put(escWidth, (u32)(v - escMin));
        }
    }
    // Ends the chunk on a whole byte so the next can be appended directly. No chunk length is
    // written, so a reader has to decode the chunks in turn.
    bits.Align();
    return true;
}

// Each row starts with a run of zeros and the runs then alternate, so a row beginning with a set
// bit starts with length 0. Rows have no end mark; a reader stops when the lengths add up to
// rowBits.
std::vector<u8> CbTerrainShadowRuns(const u8* rows, u32 rowBits, u32 stride, u32 rowCount) {
    std::vector<u8> out;
    auto run = [&](u32 n) {
        // A byte of 255 means 254 more and the run continues; any smaller byte ends it. So 254 is
        // one byte, 255 becomes 255, 1, and a fully lit row of 272 becomes 255, 18.
        u32 k = n <= 254 ? 0 : (n - 255) / 254 + 1;
        for (u32 i = 0; i < k; ++i)
            out.push_back(255);
        out.push_back((u8)(n - 254 * k));
    };
    for (u32 y = 0; y < rowCount; ++y) {
        u32 value = 0, length = 0;
        for (u32 x = 0; x < rowBits; ++x) {
            const u32 bit = (rows[(size_t)y * stride + x / 8] >> (7 - x % 8)) & 1;
            if (bit != value) {
                run(length);
                value = bit;
                length = 0;
            }
            ++length;
        }
        run(length);
    }
    return out;
}

// Layout: a count byte, a 3-bit width, then the values at that width, padded to a byte. An empty
// list is the count byte alone. Width 0 asks for the smallest that fits, capped at 7, the most the
// 3-bit field holds: 5 and 42 take 6 bits each, 3 bytes in all.
std::vector<u8> CbTerrainPackList(const std::vector<u8>& values, u32 width) {
    std::vector<u8> out;
    BitOut bits(&out);
    bits.Put(8, (u32)values.size());
    if (!values.empty()) {
        if (!width) {
            u8 top = *std::max_element(values.begin(), values.end());
            width = std::min<u32>(7, BitsFor(top));
        }
        bits.Put(3, width);
        for (u8 v : values)
            bits.Put(width, v & ((1u << width) - 1));
    }
    bits.Align();
    return out;
}

CbTerrain CbTerrainBuild(const CbTerrainParams& p) {
    CbTerrain t;
    t.w = p.chunksX * CHUNK;
    t.h = p.chunksY * CHUNK;
    const u32 w = t.w, h = t.h;
    // One xorshift state serves the tile types and then the orientation bytes, so adding or moving
    // a draw, or changing tileCount, alters all bytes drawn after it.
    u32 rng = p.seed * 2654435761u + 12345;
    auto next = [&rng]() {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };

    // Heights: integer z (up is negative), quantised through the transform.
    std::vector<i32> z((size_t)w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            z[(size_t)y * w + x] = -(i32)std::lround(Elevation(x, y, p.seed));
    t.heights.assign((size_t)w * h, 0);
    std::vector<u8> stream;
    // Chunks go row by row, and so do the 8 x 8 blocks inside each; the stream holds no positions,
    // so this order is part of the format.
    for (u32 cy = 0; cy < p.chunksY; ++cy) {
        for (u32 cx = 0; cx < p.chunksX; ++cx) {
            i32 blocks[64][16];
            for (u32 by = 0; by < 8; ++by) {
                for (u32 bx = 0; bx < 8; ++bx) {
                    i32 o[16], back[16];
                    for (u32 j = 0; j < 4; ++j)
                        for (u32 i = 0; i < 4; ++i)
                            o[4 * j + i] = z[(size_t)(32 * cy + 4 * by + j) * w + 32 * cx + 4 * bx + i];
                    CbTerrainForward(o, blocks[8 * by + bx]);
                    Inverse(blocks[8 * by + bx], back);
                    for (u32 j = 0; j < 4; ++j)
                        for (u32 i = 0; i < 4; ++i)
                            t.heights[(size_t)(32 * cy + 4 * by + j) * w + 32 * cx + 4 * bx + i] =
                                (float)back[4 * j + i];
                }
            }
            CbTerrainEncodeChunk(blocks, &stream);
        }
    }

    // Tiles.
    t.tileIds.assign((size_t)w * h, 0);
    if (p.tileCount) {
        // The noise can reach exactly 1, and the factor 0.999 then keeps the index below
        // tileCount: with 4 tiles the highest is 3.996, cut to 3.
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                t.tileIds[(size_t)y * w + x] =
                    (u8)(ValueNoise(x / 9.0, y / 9.0, p.seed ^ 0x77u) * p.tileCount * 0.999);
        for (u32 i = 0; i < p.tileCount; ++i) {
            // As 37 is odd, the values repeat only after 128 entries: 5, 42, 79, 116, 25 and so
            // on.
            t.tileList.push_back((u8)((i * 37 + 5) & 0x7F));
            t.tileTypes.push_back((u8)(next() & 0x7F));
        }
    }
    // One byte for four vertices of a row.
    t.orientation.resize((size_t)w * h / 4);
    for (u8& b : t.orientation)
        b = (u8)next();

    // Shadows: the 272 x 272 map of each chunk covers its cells and one cell around them, eight
    // samples a cell side; a sample takes the shadow of its nearest vertex.
    const double angle = p.sunCode * 282.74335 / 45720;
    const std::vector<u8> vertexShadow = p.shadows ? CastShadows(t.heights, w, h, angle) : std::vector<u8>();
    for (u32 cy = 0; cy < p.chunksY && p.shadows; ++cy) {
        for (u32 cx = 0; cx < p.chunksX; ++cx) {
            std::vector<u8> map(SHADOW_SIDE * SHADOW_ROW, 0), cells(128, 0);
            for (u32 row = 0; row < SHADOW_SIDE; ++row) {
                for (u32 col = 0; col < SHADOW_SIDE; ++col) {
                    // The position of the sample's centre in vertex units. Column 0 of the first
                    // chunk lies at -0.9375, outside the terrain, so the clamps below reuse the
                    // edge vertices for the border.
                    const double gx = 32.0 * cx - 1 + (col + 0.5) / 8, gy = 32.0 * cy - 1 + (row + 0.5) / 8;
                    const i64 vx = std::clamp<i64>(std::lround(gx), 0, w - 1);
                    const i64 vy = std::clamp<i64>(std::lround(gy), 0, h - 1);
                    if (vertexShadow[(size_t)vy * w + (size_t)vx])
                        map[row * SHADOW_ROW + col / 8] |= (u8)(0x80 >> (col % 8));
                }
            }
            // Marks the inner cells whose 64 samples are all shadowed. The one-cell border is
            // exactly 8 samples, so each cell's row of samples is one whole byte, at 1 + i, and
            // can be compared with 0xFF.
            for (u32 j = 0; j < 32; ++j) {
                for (u32 i = 0; i < 32; ++i) {
                    bool all = true;
                    for (u32 r = 0; r < 8 && all; ++r)
                        all = map[(8 + 8 * j + r) * SHADOW_ROW + 1 + i] == 0xFF;
                    if (all)
                        cells[(32 * j + i) / 8] |= (u8)(0x80 >> (i % 8));
                }
            }
            // The runs must be taken before the map is moved away on the next step. The three
            // lists grow together, so one index means the same chunk in each.
            t.shadowRuns.push_back(CbTerrainShadowRuns(map.data(), SHADOW_SIDE, SHADOW_ROW, SHADOW_SIDE));
            t.shadowMasks.push_back(std::move(map));
            t.cellMasks.push_back(std::move(cells));
        }
    }

    // The stored form.
    std::vector<u8>& out = t.stripped;
    PutU32(&out, SIGNATURE);
    PutU32(&out, VERSION);
    out.push_back(0);
    // From the low bits up: 6 bits of view range, 2 bits, 8 bits, then height and width in chunks,
    // each less one. A terrain 4 chunks wide and 2 high has 3 in the top byte and 1 in the one
    // below, so a side can have at most 256 chunks.
    PutU32(&out, (p.viewRangeChunks & 63) | 2u << 6 | 96u << 8 | (h / 32 - 1) << 16 | (w / 32 - 1) << 24);
    out.push_back(p.sunCode);
    out.push_back((u8)p.shadowColour);
    out.push_back((u8)(p.shadowColour >> 8));
    out.push_back(p.ambientCode);
    out.push_back(p.diffuseCode);
    out.push_back(1);
    // Measured after the byte 1 that precedes the stream. The stream's length is not written to
    // the output, only kept in the result.
    t.heightStreamOffset = (u32)out.size();
    t.heightStreamBytes = (u32)stream.size();
    out.insert(out.end(), stream.begin(), stream.end());
    // Regroups a row-major map chunk by chunk, 32 rows each. With w = 64, the second chunk starts
    // at byte 32 of the ids (32 bytes per row) but at byte 8 of the orientation (8 per row).
    auto tileMajor = [&](const std::vector<u8>& rowMajor, u32 bytesPerRow, u32 tileRowBytes) {
        for (u32 ty = 0; ty < h / 32; ++ty)
            for (u32 tx = 0; tx < w / 32; ++tx)
                for (u32 r = 0; r < 32; ++r)
                    for (u32 b = 0; b < tileRowBytes; ++b)
                        out.push_back(rowMajor[(size_t)(32 * ty + r) * bytesPerRow + tileRowBytes * tx + b]);
    };
    out.push_back(2);
    tileMajor(t.tileIds, w, 32);
    out.push_back(4);
    const std::vector<u8> list = CbTerrainPackList(t.tileList), types = CbTerrainPackList(t.tileTypes);
    out.insert(out.end(), list.begin(), list.end());
    out.push_back(5);
    out.insert(out.end(), types.begin(), types.end());
    out.push_back(3);
    tileMajor(t.orientation, w / 4, 8);
    if (p.shadows) {
        out.push_back(7);
        // For each chunk: the byte length of its runs, the runs, then the 128-byte cell mask. The
        // length covers the runs only. The full sample maps are not written.
        for (size_t c = 0; c < t.shadowRuns.size(); ++c) {
            PutU32(&out, (u32)t.shadowRuns[c].size());
            out.insert(out.end(), t.shadowRuns[c].begin(), t.shadowRuns[c].end());
            out.insert(out.end(), t.cellMasks[c].begin(), t.cellMasks[c].end());
        }
    }
    if (p.shiny) {
        out.push_back(3);
        out.push_back(0);
        for (float f : p.shinyValues) {
            u32 bits;
            // Copies the float's bit pattern, which a cast would turn into a converted number.
            std::memcpy(&bits, &f, 4);
            PutU32(&out, bits);
        }
    }
    out.push_back(255);
    return t;
}
