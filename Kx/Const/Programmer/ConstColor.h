// Colour adjustments (the five-float tint of a model texture) and the colours that compose
// them: the compact five-byte colour record, guild colours, team colours and hue-scale bytes.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 COLOR_ADJUST_COMPONENTS = 5;

// Components 0 to 4 (neutral 0, 1, 0, 1, 1): component 2 is a hue angle in radians, 3 the
// saturation (0 makes grey).
struct ColorAdjust {
    float c[COLOR_ADJUST_COMPONENTS];
};
inline constexpr ColorAdjust COLOR_ADJUST_NEUTRAL = {{0.0f, 1.0f, 0.0f, 1.0f, 1.0f}};

// The compact record b0..b4 of an adjustment.
struct ConstColorBytes {
    u8 b[COLOR_ADJUST_COMPONENTS];
};
inline constexpr ConstColorBytes COLOR_BYTES_NEUTRAL = {{128, 64, 0, 64, 128}};

constexpr u32 COLOR_COUNT_GUILD = 16;
constexpr u32 COLOR_COUNT_GUILD_BRIGHTNESS = 16;

struct ColorGuild {
    u32 colorId;
    u32 brightness;
};

void ConstColorGuildUnpack(ColorGuild color, ColorAdjust* result);
void ConstColorGuildUnpackPacked(u32 packed, ColorAdjust* result);
u32 ConstColorGuildPack(ColorGuild color);
ColorGuild ConstColorGuildSplit(u32 packed);

// Team colours 1 to 7; ids above 7 read as 7, 0 is invalid.
u32 ConstColorGetTeamArgb(u32 colorId);
u32 ConstColorGetTeamArgbLight(u32 colorId);
u32 ConstColorGetTeamName(u32 colorId);
const ColorAdjust* ConstColorGetTeamTint(u32 colorId);
// The two neutral team tokens ('nonc' and 'nonn' as four characters): agents of no side.
constexpr u32 TEAM_TOKEN_NEUTRAL_C = 0x6E6F6E63, TEAM_TOKEN_NEUTRAL_N = 0x6E6F6E6E;
constexpr bool TeamTokenIsNeutral(u32 token) {
    return token == TEAM_TOKEN_NEUTRAL_C || token == TEAM_TOKEN_NEUTRAL_N;
}

void ConstColorBytesToAdjust(const ConstColorBytes* color, ColorAdjust* result);
// Signed bytes h, a, b to a hue angle and two scales.
void ConstColorUnpackHueScale(i8 h, i8 a, i8 b, float* angle, float* scaleA, float* scaleB);
