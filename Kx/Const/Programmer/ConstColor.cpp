/*
 * Turns compact colour choices into the five-float tint, and team ids into colours, names and
 * tints. A guild colour is a pair of colour id and brightness that travels as one number: pack and
 * split are inverses, and the packed unpacker takes the number apart and passes the pair to the
 * plain one. The team getters share one row lookup, so they agree on which team an id means. The
 * tables are constant and no state is kept between calls.
 */
#include "Kx/Const/Programmer/ConstColor.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

constexpr float PI = 3.14159265358979323846f;

// c1 to c4 go unchanged into components 1 to 4; brightness moves component 0 alone.
struct GuildColor {
    float c1, c2, c3, c4;
    float lo, hi;  // the range of component 0 over the brightness steps
};
constexpr GuildColor s_guild[COLOR_COUNT_GUILD] = {
    {1.0f, 0.0f, 1.0f, 1.0f, -0.4f, 0.4f},   {1.0f, 0.6f, 1.0f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.73f, 0.8f, 0.7f, -0.15f, 0.3f}, {1.0f, 0.96f, 1.0f, 0.5f, -0.1f, 0.7f},
    {1.0f, 1.41f, 1.0f, 0.2f, -1.0f, 0.1f},  {1.0f, 1.8f, 0.6f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.9f, 1.0f, 1.0f, 0.1f, 0.5f},    {1.0f, 2.78f, 0.8f, 0.8f, -0.1f, 0.35f},
    {1.0f, 4.16f, 1.0f, 1.0f, -0.3f, 0.3f},  {1.0f, 3.84f, 0.9f, 0.8f, -0.5f, 0.0f},
    {1.0f, 3.42f, 1.0f, 1.0f, -0.1f, 0.6f},  {1.0f, 5.32f, 0.8f, 0.4f, -0.3f, 0.3f},
    {1.0f, 4.83f, 0.8f, 0.69f, -0.1f, 0.5f}, {1.0f, 5.55f, 1.0f, 0.15f, -0.4f, 0.7f},
    {1.0f, 5.9f, 0.8f, 0.6f, -0.05f, 0.5f},  {1.0f, 0.0f, 0.0f, 1.0f, -0.2f, 0.6f},
};

struct TeamColor {
    u32 argb;
    u32 argbLight;
    ColorAdjust tint;
};
constexpr TeamColor s_team[CONST_TEAM_COLORS] = {
    {0xFF0000FF, 0xFF99CCFF, {{0.0f, 1.0f, 3.89f, 0.59f, 1.0f}}},
    {0xFFFF0000, 0xFFFF9999, {{0.0f, 1.0f, 0.0f, 1.01f, 1.0f}}},
    {0xFFFFFF00, 0xFFFFFF99, {{0.0f, 1.0f, 1.05f, 1.18f, 1.08f}}},
    {0xFF00FFFF, 0xFF99FFFF, {{0.0f, 1.0f, 3.0f, 0.73f, 1.0f}}},
    {0xFFFF00FF, 0xFFFF99FF, {{0.0f, 1.0f, 4.68f, 0.66f, 1.09f}}},
    {0xFF00FF00, 0xFF99FF99, {{0.0f, 1.0f, 1.89f, 0.73f, 1.0f}}},
    {0xFF606060, 0xFFCCCCCC, {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}}},
};

// Ids start at 1 and rows at 0. An id above the last team lands on the last row: with seven teams,
// id 9 reads as 7 and gives row 6.
u32 TeamRow(u32 colorId) {
    ASSERTMSG(colorId, "colorId");
    return (colorId > CONST_TEAM_COLORS ? CONST_TEAM_COLORS : colorId) - 1;
}

}  // namespace

void ConstColorGuildUnpack(ColorGuild color, ColorAdjust* result) {
    ASSERTMSG(result, "result");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS, "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    const GuildColor& g = s_guild[color.colorId];
    // Linear from lo at brightness 0 to hi at 15, so the divisor is one less than the 16 steps.
    // Colour 0 at brightness 5 gives -0.4 + 5/15 * 0.8, about -0.13.
    result->c[0] = g.lo + ((float)color.brightness / 15.0f) * (g.hi - g.lo);
    result->c[1] = g.c1;
    result->c[2] = g.c2;
    result->c[3] = g.c3;
    result->c[4] = g.c4;
}

void ConstColorGuildUnpackPacked(u32 packed, ColorAdjust* result) {
    ASSERTMSG(packed < 256, "packed < 256");
    ConstColorGuildUnpack({packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS}, result);
}

u32 ConstColorGuildPack(ColorGuild color) {
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS, "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    // Brightness is the low digit in base 16: colour 2 with brightness 5 packs to 37. The largest
    // pair, 15 and 15, gives 255, which is why the unpackers demand a value below 256.
    return color.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + color.brightness;
}

ColorGuild ConstColorGuildSplit(u32 packed) {
    ASSERTMSG(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

u32 ConstColorGetTeamArgb(u32 colorId) {
    return s_team[TeamRow(colorId)].argb;
}

u32 ConstColorGetTeamArgbLight(u32 colorId) {
    return s_team[TeamRow(colorId)].argbLight;
}

u32 ConstColorGetTeamName(u32 colorId) {
    // The team name texts must have consecutive ids in the same order as the rows of s_team.
    return CONST_TEXT_TEAM_FIRST + TeamRow(colorId);
}

const ColorAdjust* ConstColorGetTeamTint(u32 colorId) {
    // Points into the constant table, so the caller must not free it.
    return &s_team[TeamRow(colorId)].tint;
}

void ConstColorBytesToAdjust(const ConstColorBytes* color, ColorAdjust* result) {
    ASSERTMSG(result, "result");
    const u8* b = color->b;
    // Centred on 128, which gives 0; the ends are about -0.5 and +0.5.
    result->c[0] = ((float)b[0] - 128.0f) / 255.0f;
    // Byte 64 means 1.0 here and in component 3. The product is computed as int, so a byte of 255
    // does not wrap and gives about 3.98.
    result->c[1] = (float)(b[1] * 4) / 256.0f;
    // 256 steps make a full turn: 128 gives PI, and 255 stays just short of 2 PI.
    result->c[2] = (float)(b[2] * 2) * PI / 256.0f;
    result->c[3] = (float)(b[3] * 4) / 256.0f;
    result->c[4] = (float)(b[4] * 2) / 256.0f;
}

// A step of h is a hundredth of a full turn, so 25 gives about 1.57 radians. The scales are
// percentages added to 1: 0 leaves the scale at 1.0, 50 gives 1.5 and -100 gives 0.
void ConstColorUnpackHueScale(i8 h, i8 a, i8 b, float* angle, float* scaleA, float* scaleB) {
    // A negative h (top bit set) counts down from 100: -1 is 99.
    const i32 hue = h < 0 ? h + 100 : h;
    *angle = (float)hue * 0.06283186f;
    *scaleA = (float)a * 0.01f + 1.0f;
    *scaleB = (float)b * 0.01f + 1.0f;
}
