/*
 * Reads action points off models, wraps angles, tests a ray against an upright cylinder and
 * formats log lines. Both point queries share one scratch array, which must be empty on entry and
 * is emptied again before they return; AvActionPointsFree releases it. The two log forms fill a
 * local buffer, and the named one passes its text through the text system, which hands the result
 * to LogDecoded.
 */
#include "Kx/AgentView/AvUtil.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"

namespace {

constexpr u32 LOG_CHARS = 256;
constexpr TextId TEXT_NAMED_LOG = 1864;
constexpr f32 PI = 3.1415927f;
constexpr f32 TWO_PI = 6.2831855f;

TArray<f32> s_actionPoints;

// The parameter is the severity itself, carried in the pointer's value. The text is logged as an
// argument, so percent signs in it are not read as formats.
void LogDecoded(void* param, const char16_t* text) {
    LogMsgW((int)(uintptr_t)param, u"%s", text);
}

}  // namespace

bool AvActionPointGet(HModel model, u32 pointId, f32 out[3]) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetLinkPoints(model, pointId, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() >= 3;
    for (u32 i = 0; i < 3; ++i)
        out[i] = found ? s_actionPoints[i] : 0.0f;
    s_actionPoints.Truncate(0);
    return found;
}

bool AvActionPointsGet(HModel model, u32 pointId, f32* out, u32 count) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetLinkPoints(model, pointId, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() >= 3 * count;
    // On failure the output is left untouched, unlike AvActionPointGet, which zeroes it. Two
    // points need six floats in the array.
    if (found)
        std::memcpy(out, s_actionPoints.Ptr(), 3 * count * sizeof(f32));
    s_actionPoints.Truncate(0);
    return found;
}

void AvActionPointsFree() {
    s_actionPoints.Clear();
}

// An angle of 4 becomes about -2.28, but 10 becomes about 3.72, still above pi: callers must pass
// values within one turn of the range.
void AvUtilWrapAngle(f32* angle) {
    if (*angle > PI)
        *angle -= TWO_PI;
    else if (*angle < -PI)
        *angle += TWO_PI;
}

bool AvUtilRayCylinder(AvRayCylinder* test) {
    const f32* o = test->origin;
    const f32* d = test->direction;
    f32 t1, t2;
    if (d[0] * d[0] + d[1] * d[1] <= AV_RAY_VERTICAL) {
        // A vertical ray stays inside the circle or outside it; inside it crosses the two ends.
        const f32 dx = o[0] - test->centre[0], dy = o[1] - test->centre[1];
        // A zero z part would divide by zero below; such a ray counts as a miss.
        if (d[2] == 0 || dx * dx + dy * dy > test->radius * test->radius)
            return false;
        // With ends at -10 and 0, a ray from z = -50 going straight down (+1) crosses at 40 and
        // 50. Going the other way the order flips, hence the swap.
        t1 = (test->zLow - o[2]) / d[2];
        t2 = (test->zHigh - o[2]) / d[2];
        if (t2 < t1)
            std::swap(t1, t2);
    } else {
        const MathCircle circle{test->centre[0], test->centre[1], test->radius};
        if (!MathLineCircle2(circle, {o[0], o[1]}, {d[0], d[1]}, &t1, &t2))
            return false;
    }
    if (t1 > test->distance && t2 > test->distance)
        return false;
    // It misses only if both crossings lie on the same side: heights -20 and 5 against ends -10
    // and 0 mean that the ray passes through.
    const f32 z1 = o[2] + t1 * d[2], z2 = o[2] + t2 * d[2];
    if ((z1 < test->zLow && z2 < test->zLow) || (z1 > test->zHigh && z2 > test->zHigh))
        return false;
    // With crossings at 30 and 45 and a distance of 40, the distance becomes 30, so testing
    // cylinders in turn with it keeps the nearest.
    test->distance = std::fmin(t1, t2);
    return true;
}

void AvLogf(int severity, const char16_t* format, ...) {
    char16_t text[LOG_CHARS + 1];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, LOG_CHARS + 1, format, args);
    va_end(args);
    LogMsgW(severity, u"%s", text);
}

void AvLogNamed(int severity, const char16_t* codedName, const char16_t* format, ...) {
    char16_t text[LOG_CHARS + 1];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, LOG_CHARS + 1, format, args);
    va_end(args);
    const char16_t* coded =
        TextEncode(TEXT_NAMED_LOG, TEXT_PARAM_SEGMENT1, codedName, TEXT_PARAM_LITERAL1 + 1, text, 0u);
    // The severity travels by value, so the callback needs nothing from this function's stack.
    TextDecode(coded, LogDecoded, (void*)(uintptr_t)severity);
}
