// The game camera under whatever the server and the player can hand it: agent positions (not
// numbers, huge), cinematic keys, terrain profiles and heights, shakes and camera effects, mode
// requests, drags, wheel steps and keys, each frame through GmCamUpdate. It must never assert,
// and every view it gives must be finite.
//
// Input: a height field (its size and heights), then operations of a byte each with their
// values, until the input runs out.
#include <cmath>
#include <cstdlib>

#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

// Agents carry ids 1 to AGENTS. MAX_FRAMES bounds the GmCamUpdate calls alone; the other
// operations are bounded by the input, since each takes at least one byte.
constexpr u32 AGENTS = 4, MAX_FRAMES = 300;

// Usually -2048 to 2032 in steps of 16: a kind byte below 200 and then 0x20 give 32 / 16 * 256 =
// 512. A kind of 200 or more takes raw float bits, which is how NaN, infinity and huge values get
// in.
float Coordinate(FuzzReader& r) {
    return r.Float() * 256.0f;
}

MathVec3 Point(FuzzReader& r) {
    return {Coordinate(r), Coordinate(r), Coordinate(r)};
}

void Check(bool ok) {
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    TestSupport::GmFakeWorld world;
    const u32 cols = 1 + r.Get<uint8_t>() % 12, rows = 1 + r.Get<uint8_t>() % 12;
    // Heights belong to the corners of the cells, hence one more each way: 12 by 12 cells take 169
    // values.
    std::vector<f32> heights((cols + 1) * (rows + 1));
    for (f32& h : heights)
        h = r.Float() * 64.0f;
    // The division is done in floats, so an odd count keeps its half: 3 columns give -144.
    world.SetHeightfield(-96.0f * (f32)cols / 2, 96.0f * (f32)rows / 2, cols, rows, heights);
    for (u32 id = 1; id <= AGENTS; ++id) {
        TestSupport::GmFakeAgent& a = world.agents[id];
        a.queryMask = 0x88;
        a.team = id == 3 ? 0x6E6F6E63 : id;
    }
    world.markers[5] = {10, 20};
    GmCamKey key{};
    bool hasKey = false;
    std::vector<MathVec3> profile;
    bool useProfile = false;
    // Captures by reference, so a key stored later by operation 9 is seen without setting the
    // callback again. The key is written out even when the answer is false.
    world.cinematic = [&](f32, GmCamKey* out) {
        *out = key;
        return hasKey;
    };
    f32 eye[3], target[3], fov;
    u32 frames = 0;
    // Reads past the end still advance the reader, so an operation cut short finishes on zeros and
    // the loop then ends.
    while (!r.Done() && frames < MAX_FRAMES) {
        const uint8_t op = r.Get<uint8_t>();
        switch (op % 20) {
            case 0: GmCamSetMode(r.Get<uint8_t>() % GM_CAM_MODES, r.Get<uint8_t>() & 1); break;
            // Draws 0 to 5, so ids 0 and 5, which the setup loop gives no agent, are asked for
            // too.
            case 1: GmCamSetAgent(r.Get<uint8_t>() % (AGENTS + 2)); break;
            case 2: GmCamSetMarker(r.Get<uint8_t>() % 8); break;
            case 3: GmCamForgetAgent(r.Get<uint8_t>() % (AGENTS + 1)); break;
            case 4: GmCamSetLookAtAgent(r.Get<uint8_t>() % (AGENTS + 1)); break;
            case 5: {
                const u32 flags = r.Get<uint8_t>() & 6;
                const f32 delta[2] = {r.Float(), r.Float()};
                GmCamInput(flags, delta);
                break;
            }
            // The cast comes before the remainder, which keeps the sign: byte 0xFD is -3 and stays
            // -3, for steps of -7 to 7.
            case 6: GmCamZoom((int8_t)r.Get<uint8_t>() % 8); break;
            case 7: GmCamSetRotateRate(r.Float(), r.Float()); break;
            case 8: {
                TestSupport::GmFakeAgent& a = world.agents[1 + r.Get<uint8_t>() % AGENTS];
                const MathVec3 p = Point(r);
                a.position[0] = p.x, a.position[1] = p.y, a.position[2] = p.z;
                a.facing[0] = r.Float(), a.facing[1] = r.Float();
                a.radius = r.Float() * 16;
                a.status = r.Get<uint32_t>();
                // False for one byte value in eight, zero among them, so an operation cut short by
                // the end of the input leaves its agent invalid.
                a.valid = r.Get<uint8_t>() % 8 != 0;
                break;
            }
            case 9:
                key = {Point(r), Point(r), r.Float(), r.Get<uint8_t>() & 3u};
                hasKey = r.Get<uint8_t>() % 8 != 0;
                break;
            case 10: {
                profile.clear();
                const u32 n = r.Get<uint8_t>() % 10;
                for (u32 i = 0; i < n; ++i)
                    profile.push_back(Point(r));
                // An enabled profile may hold no points, in which case the callback adds nothing;
                // a disabled one removes the callback itself.
                useProfile = r.Get<uint8_t>() & 1;
                if (useProfile)
                    world.profile = [&](const f32*, const f32*, TArray<MathVec3>* out) {
                        for (const MathVec3& p : profile)
                            out->Add(p);
                    };
                else
                    world.profile = nullptr;
                break;
            }
            case 11: GmCamShake(r.Float(), r.Float()); break;
            case 12: GmCamShakeSmooth(r.Float(), r.Float(), r.Float()); break;
            case 13: {
                const u32 effects[] = {GM_CAM_EFFECT_LARGE, GM_CAM_EFFECT_LOW, 2320, 2410, 7};
                world.mapId = 686 + r.Get<uint8_t>() % 3;
                GmCamEffectAdd({effects[r.Get<uint8_t>() % 5], 0, r.Get<uint8_t>() % 4u});
                break;
            }
            // Draws from the same 0 to 3 as the last value given to GmCamEffectAdd, so repeats and
            // removals without a matching add both occur.
            case 14: GmCamEffectRemove(r.Get<uint8_t>() % 4u); break;
            case 15: {
                u32 handled;
                const u32 keyCode = r.Get<uint8_t>() % 91;
                // Press and release are drawn independently, so a key can go up without having
                // gone down, or down twice.
                if (r.Get<uint8_t>() & 1)
                    GmCamFlyKeyDown(keyCode, &handled);
                else
                    GmCamFlyKeyUp(keyCode, &handled);
                break;
            }
            case 16: GmCamSetLookBehind(r.Get<uint8_t>() & 1); break;
            case 17: GmCamSetFreeLook(r.Get<uint8_t>() & 1); break;
            case 18:
                world.move[0] = r.Float(), world.move[1] = r.Float();
                world.keepBehind = r.Get<uint8_t>() & 1;
                world.acted = r.Get<uint8_t>() & 1;
                break;
            // Reached only by remainder 19, such as op 39. The step is 0 to 1 in hundredths, zero
            // included: byte 150 gives 0.49.
            default: {
                const f32 dt = (f32)(r.Get<uint8_t>() % 101) / 100.0f;
                ++frames;
                // The outputs start uninitialised and are read only after a true result.
                if (GmCamUpdate(dt, eye, target, &fov))
                    for (f32 v : {eye[0], eye[1], eye[2], target[0], target[1], target[2], fov})
                        Check(std::isfinite(v));
                break;
            }
        }
    }
    return 0;
}
