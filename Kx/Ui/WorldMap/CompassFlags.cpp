/*
 * Finds which flag button a frame point falls on, and reads or changes the party's flags through
 * the procedures GmProcs returns. No flag state is kept here, so every question is asked afresh. A
 * withdrawal is a placement at (+infinity, +infinity), the same value that reads back as no flag.
 */
#include "Kx/Ui/WorldMap/CompassFlags.h"

#include <cmath>

#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr float BAND_INNER_SQ = 0.12915039f;  // (23/64)^2
constexpr float BAND_OUTER_SQ = 0.23461914f;  // (31/64)^2
// The buttons by the cosine of the point's angle from the middle, left to right: flags 0 to 3,
// then withdraw-all.
constexpr float EDGES[6] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};

bool IsPoint(const float at[2]) {
    // Both coordinates must be +infinity for the flag to count as absent.
    return !(std::isinf(at[0]) && at[0] > 0 && std::isinf(at[1]) && at[1] > 0);
}

}  // namespace

CompassFlagHit CompassFlagHitTest(float x, float y, float w, float h, bool anyPlaced) {
    CompassFlagHit hit{8, false};
    if (!(w > 0 && h > 0) || !std::isfinite(x) || !std::isfinite(y))
        return hit;
    const float dx = x / w - 0.5f, dy = y / h - 0.5f, r2 = dx * dx + dy * dy;
    if (!(r2 > BAND_INNER_SQ && r2 < BAND_OUTER_SQ && dy < 0))
        return hit;
    // In a 100 x 100 frame the point (50, 8) gives dx = 0, dy = -0.42 and r2 = 0.1764, inside the
    // band; c = 0 lies between EDGES[1] and EDGES[2], so button 1.
    const float c = dx / std::sqrt(r2);
    for (u32 b = 0; b < COMPASS_FLAG_BUTTONS; ++b)
        if (c > EDGES[b] && c < EDGES[b + 1])
            hit.button = b;
    // The loop stops at EDGES[4], so button stays 8 over withdraw-all.
    hit.withdrawAll = anyPlaced && c > EDGES[4] && c < EDGES[5];
    return hit;
}

bool CompassFlagAvailable(u32 flag) {
    const GmUiProcs& procs = GmProcs();
    if (flag >= COMPASS_FLAGS || procs.missionGetMapKind() == 0)
        return false;
    const u32 heroes = procs.charHeroGetCount();
    if (flag)
        return heroes >= flag;
    return heroes >= 1 || (procs.partyIsFlag7() && procs.partyOwnHenchmenAndHeroes() > 0);
}

bool CompassFlagPlaced(u32 flag) {
    const GmUiProcs& procs = GmProcs();
    // Starting from +infinity makes a call that writes nothing read as not placed.
    float at[2] = {INFINITY, INFINITY};
    if (flag == 0)
        procs.charGetPartyFlag(at);
    else if (flag >= COMPASS_FLAGS || !procs.charHeroActiveAgent(flag, at))
        return false;
    return IsPoint(at);
}

bool CompassAnyFlagPlaced() {
    for (u32 f = 0; f < COMPASS_FLAGS; ++f)
        if (CompassFlagPlaced(f))
            return true;
    return false;
}

void CompassFlagPlace(u32 flag, float x, float y, u32 plane) {
    const GmUiProcs& procs = GmProcs();
    const CharCliLocation at{x, y, plane, 0};
    if (flag == 0) {
        procs.charCompassFlagAll(at);
    } else if (flag < COMPASS_FLAGS) {
        // Agent 0 means no such hero, and nothing is sent.
        if (const u32 agent = CompassIntGetHeroAgent(flag))
            procs.charCompassFlagAgent(agent, at);
    }
}

void CompassFlagWithdraw(u32 flag) {
    if (CompassFlagPlaced(flag))
        CompassFlagPlace(flag, INFINITY, INFINITY, 0);
}

void CompassFlagWithdrawAll() {
    for (u32 f = 0; f < COMPASS_FLAGS; ++f)
        CompassFlagWithdraw(f);
}
