/*
 * Plays one image model along three key-frame tracks. Creation turns each track's relative key
 * times into absolute ones. After that each update advances the clock, samples the tracks into the
 * current opacity, position and scale, and asks for a repaint, which turns those values into a
 * matrix and a colour. The same sampling also answers for a single track without a floater. Once
 * the clock reaches the longest track's end, the updates stop and the parent is told.
 */
#include "Kx/Ui/Game/GmEffectFloater.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMatrix.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

constexpr f32 CUBE_ROOT_POWER = 0.3333333432674408f;

// The eased fraction of a segment by the interpolation of the key that ends it; -1 holds.
f32 Ease(u32 interpolation, f32 a) {
    // Halfway through a segment (a = 0.5), linear gives 0.5, cubic 0.125 and cube root about
    // 0.794. The eased fractions are not negative, which leaves -1 free to mean hold.
    switch (interpolation) {
        case GM_EFFECT_FLOATER_LINEAR: return a;
        case GM_EFFECT_FLOATER_CUBIC: return a * a * a;
        case GM_EFFECT_FLOATER_CUBE_ROOT: return std::pow(a, CUBE_ROOT_POWER);
        default: return -1;
    }
}

// A track with its keys at absolute times, the first at 0.
template <class Key>
std::vector<Key> Load(const Key* keys, u32 count) {
    ASSERTMSG(keys && count, "track && keys");
    std::vector<Key> out(keys, keys + count);
    f32 at = 0;
    for (u32 i = 0; i < count; ++i) {
        // The first key's own time is dropped and a negative step counts as 0, so the times never
        // fall, as the binary search in Segment needs. Steps of 5, 0.2 and 0.3 become 0, 0.2 and
        // 0.5.
        at = i ? at + std::max(keys[i].time, 0.0f) : 0.0f;
        out[i].time = at;
    }
    return out;
}

// The segment at t: the index of the first key later than t (count when none) and the eased
// fraction toward it from the key before (-1: hold the earlier value).
template <class Key>
u32 Segment(const std::vector<Key>& keys, f32 t, f32* eased) {
    // A key exactly at t counts as reached, so the last of several keys at one time wins. With
    // keys at 0, 0.2 and 0.5, t = 0.2 gives index 2 and fraction 0.
    const auto it = std::upper_bound(keys.begin(), keys.end(), t, [](f32 v, const Key& k) { return v < k.time; });
    const u32 i = (u32)(it - keys.begin());
    *eased = -1;
    if (i == 0 || i == keys.size())
        return i;
    const f32 span = keys[i].time - keys[i - 1].time;
    const f32 a = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
    *eased = Ease(keys[i].interpolation, a);
    return i;
}

f32 Value(const std::vector<GmEffectFloaterKey>& keys, f32 t) {
    f32 e = 0;
    const u32 i = Segment(keys, t, &e);
    if (i == keys.size())
        return keys.back().value;
    if (i == 0)
        return keys.front().value;
    const f32 from = keys[i - 1].value, to = keys[i].value;
    return e < 0 ? from : from + e * (to - from);
}

void Point(const std::vector<GmEffectFloaterPointKey>& keys, f32 t, f32* x, f32* y) {
    f32 e = 0;
    const u32 i = Segment(keys, t, &e);
    const GmEffectFloaterPointKey& k = i == keys.size() ? keys.back() : keys[i == 0 ? 0 : i - 1];
    *x = k.x;
    *y = k.y;
    if (i == 0 || i == keys.size() || e < 0)
        return;
    *x += e * (keys[i].x - k.x);
    *y += e * (keys[i].y - k.y);
}

class GmEffectFloater final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const GmEffectFloaterCreate& c = *reinterpret_cast<const GmEffectFloaterCreate*>(createParam);
        m_model = c.model ? (HGrModel)HandleDuplicate(c.model) : nullptr;
        m_rect = {c.x0, c.y0, c.x1, c.y1};
        m_extentX = c.extentX;
        m_extentY = c.extentY;
        m_opacity = Load(c.opacity, c.opacityCount);
        m_position = Load(c.position, c.positionCount);
        m_scale = Load(c.scale, c.scaleCount);
        // A track shorter than the longest holds its last key until the end. With one key per
        // track the duration is 0 and the first update finishes the run.
        m_duration = std::max({m_opacity.back().time, m_position.back().time, m_scale.back().time, 0.0f});
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        // Sampled at time 0, so a paint or a state request before the first update finds the
        // starting values.
        Evaluate();
    }
    void OnDestroy() override { HandleCloseSafe(m_model); }
    void OnUpdate(const float seconds[2]) override {
        if (m_done)
            return;
        m_time += std::max(seconds[0], 0.0f);
        if (m_time >= m_duration) {
            // Clamping lands each track on its last key, however far the update overshot.
            m_time = m_duration;
            m_done = true;
        }
        Evaluate();
        FrameInvalidateContent(m_frameId);
        if (!m_done)
            return;
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        // Sent after the final values and the done flag are stored, so a parent that asks for the
        // state in response reads the finished one.
        FrameNotifyParent(m_frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << GM_EFFECT_FLOATER_LAYER)))
            return;
        ASSERTMSG(m_model, "m_image.model");
        f32 sx = m_scaleNow * m_extentX, sy = m_scaleNow * m_extentY, px = m_x, py = m_y;
        if (FrameTestStyles(m_frameId, GM_EFFECT_FLOATER_STYLE_RELATIVE)) {
            sx *= painted.width;
            px *= painted.width;
            sy *= painted.height;
            py *= painted.height;
        }
        ASSERTMSG(m_rect.x1 >= m_rect.x0 && m_rect.y1 >= m_rect.y0, "MathRectIsValid(rect)");
        const f32 w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
        const f32 kx = w > 0 ? sx / w : 0, ky = h > 0 ? sy / h : 0;
        // The image rect's centre lands on the position and the rect spans the size.
        const f32 cx = m_rect.x0 + w / 2, cy = m_rect.y0 + h / 2;
        // A model x goes to kx * x + px - kx * cx. For a rect from 0 to 0.5, a size of 32 and px =
        // 10, kx is 64 and the shift -6: the edges land at -6 and 26, centred on 10.
        const f32 rows[3][4] = {{kx, 0, 0, px - kx * cx}, {0, ky, 0, py - ky * cy}, {0, 0, 1, 0}};
        CGrMatrix m;
        m.SetRows(rows);
        GrModelSetTransforms(m_model, 0, 1, &m);
        // An opacity of 0.5 rounds to 128, giving the colour 0x80FFFFFF.
        const u32 alpha = (u32)std::lround(std::clamp(m_opacityNow, 0.0f, 1.0f) * 255);
        GrModelSetColor(m_model, alpha << 24 | 0xFFFFFF);
        FrameAddModels(m_frameId, 1, &m_model, GM_EFFECT_FLOATER_LAYER);
    }
    GmEffectFloaterState State() const {
        return {m_time, m_duration, m_opacityNow, m_x, m_y, m_scaleNow, m_done ? 1u : 0u};
    }

private:
    void Evaluate() {
        m_opacityNow = Value(m_opacity, m_time);
        Point(m_position, m_time, &m_x, &m_y);
        m_scaleNow = Value(m_scale, m_time);
    }

    f32 m_time = 0, m_duration = 0;
    HGrModel m_model = nullptr;
    FrameRect m_rect{};
    f32 m_extentX = 0, m_extentY = 0;
    std::vector<GmEffectFloaterKey> m_opacity;
    f32 m_opacityNow = 0;
    std::vector<GmEffectFloaterPointKey> m_position;
    f32 m_x = 0, m_y = 0;
    std::vector<GmEffectFloaterKey> m_scale;
    f32 m_scaleNow = 0;
    bool m_done = false;
};

}  // namespace

f32 GmEffectFloaterEval(const GmEffectFloaterKey* keys, u32 count, f32 t) {
    return Value(Load(keys, count), t);
}

i32 GmEffectFloaterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GM_EFFECT_FLOATER_MSG_GET_STATE) {
        if (wparam)
            *reinterpret_cast<GmEffectFloaterState*>(wparam) = UiCtlInstanceGet<GmEffectFloater>(hdr)->State();
        return 0;
    }
    return UiCtlInstanceProc<GmEffectFloater>(hdr, wparam, lparam);
}
