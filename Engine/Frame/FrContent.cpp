// Frame content: the ten layers of models every frame draws through, their invalidation and
// rebuilding in the content pass, frame opacity and fades, the blinking caret layer and the
// shade quad of modal frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrOpacity.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

// Time between two toggles, in the unit of the seconds passed to FrameContentUpdate, so a full on
// and off cycle takes about twice this.
constexpr float CARET_PHASE = 0.5f;
// ShadeAlpha multiplies by 4, the reciprocal of this value. Change both together, or the ramp no
// longer starts at zero.
constexpr float SHADE_SECONDS = 0.25f;
constexpr u32 ALL_LAYERS = 0xFFFFFFFFu;
// Layers 0 to 3 and 9 draw in the frame viewport, 4 to 8 in the client viewport.
constexpr u32 FRAME_VIEW_LAYERS = 0x20F;
// A content rebuilt this often in one pass waits for the next pass.
constexpr u32 REBUILDS_PER_PASS = 2;

struct ContentState {
    // The rebuild and deferred lists thread through the same link, so a frame is in one of them at
    // most, and a single Unlink takes it out of whichever holds it.
    TList<CFrame> rebuild{LINK_OFFSET(CFrame, content.rebuildLink)};
    TList<CFrame> deferred{LINK_OFFSET(CFrame, content.rebuildLink)};
    TList<CFrame> fades{LINK_OFFSET(CFrame, content.fadeLink)};
    // Holds ids, not frame pointers, because a frame may be destroyed before its entry is handled.
    // Each id is checked again before use.
    TArray<FrameId> destroyAfterFade;
    TList<FrameShade> shades{LINK_OFFSET(FrameShade, link)};
    // The layers open for adding. It is nonzero while Rebuild sends its paint messages, and
    // AddModels asserts against it.
    u32 layerInvalid = 0;
    HGrMaterial shadeMaterial = nullptr;
    u32 shadeCount = 0;
    CFrame* caretOwner = nullptr;
    bool caretOn = true;
    float caretTime = 0;
    u32 pass = 0;
    u32 layerColor[FRAME_CONTENT_LAYERS] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
                                            0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
};

ContentState& C() {
    static ContentState s;
    return s;
}

CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

void CheckLayer(u32 layer) {
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
}

bool IsVisible(const CFrame* f) {
    for (; f; f = f->rel.m_parent) {
        if (FrameTestState(f, FRAME_STATE_HIDING_BITS))
            return false;
    }
    return true;
}

// Rounds to the nearest step: 0.5 gives 127.5 and becomes 128, while 0.001 gives 0.255 and becomes
// 0, which ApplyOpacity already treats as transparent.
u8 AlphaOf(float opacity) {
    return (u8)std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
}

// Multiplies the opacities up the parent chain and stops after the first popup or overlay, whose
// own opacity still counts. A child at 0.5 in a popup at 0.5 yields 0.25, whatever the popup's
// parent has. ApplyOpacity skips popup and overlay children to follow the same rule.
float EffectiveOpacity(const CFrame* f) {
    float o = 1;
    for (; f; f = f->rel.m_parent) {
        o *= f->content.opacity;
        if (f->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::clamp(o, 0.0f, 1.0f);
}

void ReleaseLayers(CFrame* f, u32 mask) {
    TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    bool any = false;
    // Looks for a model to close first, so that releasing empty layers does not cost a rebuild of
    // the draw list.
    for (u32 l = 0; l < layers.Count() && !any; ++l)
        any = (mask & 1u << l) && layers[l].Count();
    if (!any)
        return;
    // The draw list lets go of its models before any of them may go.
    FrameCacheInvalidateDrawList();
    for (u32 l = 0; l < layers.Count(); ++l) {
        if (!(mask & 1u << l))
            continue;
        TArray<HGrModel>& models = layers[l];
        for (u32 i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        // Empties the layer but keeps its entry in the outer array, since a layer's number is its
        // index there.
        models.SetCount(0);
    }
}

void ShowCaretLayer(CFrame* f, bool show) {
    TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    if (FRAME_LAYER_CARET >= layers.Count())
        return;
    TArray<HGrModel>& models = layers[FRAME_LAYER_CARET];
    for (u32 i = 0; i < models.Count(); ++i)
        GrModelSetVisible(models[i], show ? 1 : 0);
}

// Eases out from 0 to 20 percent: elapsed 0 gives c = 1 and alpha 0, 0.125 gives c = 0.5 and alpha
// 38, 0.25 gives c = 0 and alpha 51. Without the clamp at zero, c would turn negative after that
// and its square would make the shade fade out again.
u8 ShadeAlpha(float elapsed) {
    const float c = std::max(0.0f, (SHADE_SECONDS - elapsed) * 4);
    return (u8)std::lround((0.2f - 0.2f * c * c) * 255.0f);
}

void BuildShadeQuad(FrameShade* shade) {
    ContentState& s = C();
    if (shade->m_model) {
        FrameCacheInvalidateDrawList();
        HandleClose(shade->m_model);
        shade->m_model = nullptr;
    }
    CFrame* root = FrameGetRoot();
    if (!root)
        return;
    const FrameRect& v = root->rect.m_visible;
    // The root's visible rectangle, moved so that the root frame's own corner is the origin.
    const FrameRect local{v.x0 - root->rect.m_frame.x0, v.y0 - root->rect.m_frame.y0, v.x1 - root->rect.m_frame.x0,
                          v.y1 - root->rect.m_frame.y0};
    shade->m_model = FrameBuildQuad(local, {0, 0}, {1, 1}, s.shadeMaterial);
    ASSERTMSG(shade->m_model, "m_model");
    FrameSetClientViewportFrame(root);
    GrModelSetView(shade->m_model);
    FrameViewportPop();
    // A rebuild in the middle of the ramp takes up the alpha for the time already elapsed, so the
    // shade does not start again from clear.
    GrModelSetOpacity(shade->m_model, ShadeAlpha(shade->elapsed));
}

void ShadeCreate(CFrame* f) {
    ContentState& s = C();
    // All shades share one material: the first modal frame makes it and ShadeRelease closes it
    // with the last, so each count up here needs exactly one count down there.
    if (!s.shadeCount++) {
        ASSERTMSG(!s.shadeMaterial, "!s_material");
        HGrTexture black = GrTextureCreateSolidColorEx(0xFF000000, 0);
        const u32 op = 7, arg = 18;
        s.shadeMaterial = GrMaterialCreate(1, &black, &op, &arg, nullptr, nullptr, 0x3E0, 10);
        HandleClose(black);
    }
    f->content.shade = new FrameShade;
    s.shades.LinkTail(f->content.shade);
}

void ShadeRelease(CFrame* f) {
    ContentState& s = C();
    FrameShade* shade = f->content.shade;
    if (!shade)
        return;
    f->content.shade = nullptr;
    shade->link.Unlink();
    if (shade->m_model) {
        // The draw list may still hold the shade's model, so it is dropped before the handle
        // closes.
        FrameCacheInvalidateDrawList();
        HandleClose(shade->m_model);
    }
    delete shade;
    if (!--s.shadeCount) {
        ASSERTMSG(s.shadeMaterial, "s_material");
        HandleClose(s.shadeMaterial);
        s.shadeMaterial = nullptr;
    }
}

// The view snapshots of the layers of the mask, highest first.
void SnapshotViews(CFrame* f, u32 mask) {
    TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    // Each group of layers needs its own viewport, set once for the whole group and popped
    // afterwards. A mask with no bit in a group skips that group's push and pop.
    if (mask & FRAME_VIEW_LAYERS) {
        FrameSetFrameViewportFrame(f);
        for (u32 l = std::min<u32>(layers.Count(), FRAME_CONTENT_LAYERS); l-- > 0;) {
            if ((mask & FRAME_VIEW_LAYERS & 1u << l) && layers[l].Count())
                GrModelSetViews(layers[l].Count(), &layers[l][0]);
        }
        FrameViewportPop();
    }
    // What remains is 0x1F0, layers 4 to 8. The 0x3FF drops the bits above layer 9 that ALL_LAYERS
    // carries.
    if (mask & ~FRAME_VIEW_LAYERS & 0x3FF) {
        FrameSetClientViewportFrame(f);
        for (u32 l = std::min<u32>(layers.Count(), FRAME_CONTENT_LAYERS); l-- > 0;) {
            if ((mask & ~FRAME_VIEW_LAYERS & 1u << l) && layers[l].Count())
                GrModelSetViews(layers[l].Count(), &layers[l][0]);
        }
        FrameViewportPop();
    }
}

// Empties the invalid layers, lets the frame's handlers refill them through the FrameAdd
// functions, then takes the view snapshots of the new models. The messages are sent synchronously,
// and a handler may destroy the frame or invalidate it again.
void Rebuild(CFrame* f) {
    ContentState& s = C();
    FrameContentPart& c = f->content;
    const FrameId id = f->msg.m_frameId;
    const FrameRect& fr = f->rect.m_frame;
    const FrameRect& cr = f->rect.m_client;
    FramePaintedMsg painted{};
    painted.width = fr.x1 - fr.x0;
    painted.height = fr.y1 - fr.y0;
    painted.rect = {0, 0, painted.width, painted.height};
    // Both rectangles are relative to the frame's corner: a frame from 100, 50 to 300, 150 with a
    // client from 110, 60 to 290, 140 gives a size of 200 by 100 and a client of 10, 10 to 190,
    // 90.
    painted.client = {cr.x0 - fr.x0, cr.y0 - fr.y0, cr.x1 - fr.x0, cr.y1 - fr.y0};
    ASSERTMSG(FrameRectIsValid(painted.rect), "MathRectIsValid(rect)");
    // A hidden frame, or one with an empty client area, keeps no layer models and gets no paint
    // messages. Its invalid bits are not cleared, so those layers are still due at the next
    // rebuild.
    if (!IsVisible(f) || painted.client.x0 >= painted.client.x1 || painted.client.y0 >= painted.client.y1) {
        ReleaseLayers(f, ALL_LAYERS);
        return;
    }
    ReleaseLayers(f, c.m_invalidLayers);
    FrameCacheInvalidateDrawList();
    s.layerInvalid = c.m_invalidLayers;
    // Cleared before any handler runs, so that bits found here afterwards can only come from an
    // invalidation made during the painting.
    c.m_invalidLayers = 0;
    // Taken before the first message, for the checks that the frame outlived its handlers. The
    // references c, fr and cr point into the frame and must not be used once it is gone.
    const u32 stamp = FrameG().releases;
    // The paint message belongs to layer 0 alone. When other layers are invalid, the frame hears
    // of them through the layer mask of the painted message.
    if (s.layerInvalid & 1) {
        if (c.shade)
            BuildShadeQuad(c.shade);
        FramePaintMsg paint{0, 0, painted.client, 0, nullptr};
        FrameMsgSend(f, FRAME_MSG_PAINT, (uintptr_t)&paint, 0);
    }
    painted.layerMask = s.layerInvalid;
    if (FrameStillValid(id, stamp))
        FrameMsgSend(f, FRAME_MSG_PAINTED, (uintptr_t)&painted, 0);
    if (FrameStillValid(id, stamp)) {
        SnapshotViews(f, s.layerInvalid);
        // The handler's invalidation has already queued the frame again, so FrameContentUpdate
        // meets it once more in the same pass.
        if (c.m_invalidLayers)
            LOG_AT(1, "Frame: Cyclical model invalidation detected (layers:%u)", c.m_invalidLayers);
    }
    // Closes the layers again: from here on AddModels asserts until the next rebuild.
    s.layerInvalid = 0;
}

// Carries a combined opacity to the frame's models and down through its children. State changes
// and messages on the way may run handlers, so the frame's id is checked again before the frame is
// touched.
void ApplyOpacity(CFrame* f, float effective) {
    const FrameId id = f->msg.m_frameId;
    const u8 alpha = AlphaOf(effective);
    const bool transparent = alpha == 0;
    // The state is changed only when the alpha reaches or leaves zero, not at every step of a
    // fade.
    if (transparent != FrameTestState(f, FRAME_STATE_TRANSPARENT)) {
        if (!FrameSetState(f, transparent ? (u32)FRAME_STATE_TRANSPARENT : 0u, transparent ? 0u : (u32)FRAME_STATE_TRANSPARENT, 0))
            return;
    }
    if (FrameTestState(f, FRAME_STATE_OWN_OPACITY)) {
        float value = effective;
        // Zeroed first because the float fills only four bytes, and the rest of a wider word would
        // be undefined.
        uintptr_t word = 0;
        std::memcpy(&word, &value, sizeof value);
        FrameMsgSend(f, FRAME_MSG_OPACITY, word, 0);
        if (!FrameIsValid(id))
            return;
    } else {
        TArray<TArray<HGrModel>>& layers = f->content.m_layers;
        for (u32 l = 0; l < layers.Count(); ++l) {
            for (u32 i = 0; i < layers[l].Count(); ++i)
                GrModelSetOpacity(layers[l][i], alpha);
        }
    }
    // A child's opacity handler may destroy or re-order its siblings: the marker keeps the place.
    FrameRelMarker marker;
    for (CFrame* child = FrameRelationStep(f, FRAME_REL_FIRST_CHILD, &marker); child;
         child = FrameRelationStep(f, FRAME_REL_NEXT_CHILD, &marker)) {
        if (!(child->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) {
            // Passing the product down gives the child what EffectiveOpacity would compute,
            // without climbing the parents again: 0.5 under an effective 0.5 becomes 0.25.
            ApplyOpacity(child, child->content.opacity * effective);
            if (!FrameIsValid(id))
                return;
        }
    }
}

// The inverse of the fade's interpolation: the elapsed time at which the fade would have the
// current opacity. A fade from 0 to 1 over 2 seconds at opacity 0.25 gives 0.5. An opacity before
// the source gives a negative time, so the fade still starts from where the frame is.
float FadeRamp(const FrameContentPart& c) {
    // Equal ends would divide by zero. Returning the whole duration makes the fade count as
    // finished at the next update.
    if (c.fadeDuration <= 0 || c.fadeTarget == c.fadeSource)
        return c.fadeDuration;
    return c.fadeDuration * (c.opacity - c.fadeSource) / (c.fadeTarget - c.fadeSource);
}

// With take set, the layer becomes the owner of the caller's handles. Otherwise it holds
// duplicates and the caller must still close its own.
void AddModels(CFrame* f, u32 count, const HGrModel* models, u32 layer, bool take) {
    ContentState& s = C();
    ASSERTMSG(count, "modelCount");
    ASSERTMSG(models, "models");
    // Models can be added only while a rebuild has this layer open, which means from a paint or
    // painted handler. At other times, invalidate the layer and add them when the message comes.
    ASSERTMSG(s.layerInvalid & 1u << layer, "s_layerInvalid & 1 << layer");
    // Layers are made on demand, with all lower ones: a first model for layer 5 creates layers 0
    // to 5.
    TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    while (layers.Count() <= layer)
        layers.Add(TArray<HGrModel>(16));
    TArray<HGrModel>& dest = layers[layer];
    const u32 first = dest.Count();
    for (u32 i = 0; i < count; ++i)
        dest.Add(take ? models[i] : reinterpret_cast<HGrModel>(HandleDuplicate(models[i])));
    CGrMatrix identity;
    identity.SetIdentity();
    if (!FrameTestState(f, FRAME_STATE_OWN_OPACITY)) {
        const u8 alpha = AlphaOf(EffectiveOpacity(f));
        if (alpha != 255) {
            for (u32 i = first; i < dest.Count(); ++i)
                GrModelSetOpacity(dest[i], alpha);
        }
    }
    FrameCacheInvalidateDrawList();
    // New caret models take the current blink phase at once, and stay hidden if another frame owns
    // the caret.
    if (layer == FRAME_LAYER_CARET)
        ShowCaretLayer(f, s.caretOwner == f && s.caretOn);
}

// Adds one model built for the frame: the layer takes it, the caller gets its own handle.
void AddBuilt(CFrame* f, HGrModel model, u32 layer, HGrModel* out) {
    // The caller's duplicate is made before the layer takes the original. A null model sets the
    // output to null and adds nothing.
    if (out)
        *out = model ? reinterpret_cast<HGrModel>(HandleDuplicate(model)) : nullptr;
    if (model)
        AddModels(f, 1, &model, layer, true);
}

bool EmptyRect(const FrameRect& r) {
    // Written as negated comparisons so that a NaN coordinate also counts as empty.
    return !(r.x0 < r.x1) || !(r.y0 < r.y1);
}

void CheckArt(const char16_t* artFilename, Coord2u artDims) {
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass that
    // test, hence the separate check of v.
    auto pow2 = [](u32 v) { return v && !(v & (v - 1)); };
    ASSERTMSG(pow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERTMSG(pow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERTMSG(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    ASSERTMSG(artFilename, "artFilename");
}

}  // namespace

// ---- Life of a content ------------------------------------------------------------------

void FrameContentInit(CFrame* f) {
    // A new frame starts with every layer invalid and queued, so the next content pass paints it
    // without any request.
    f->content.m_invalidLayers = ALL_LAYERS;
    C().rebuild.LinkTail(f);
    if (f->style & FRAME_STYLE_MODAL)
        ShadeCreate(f);
}

// Takes the frame out of everything here that points to it: the lists, the caret and its shade. A
// link left behind would lead the next update to a dead frame.
void FrameContentRelease(CFrame* f) {
    ContentState& s = C();
    ShadeRelease(f);
    f->content.fadeLink.Unlink();
    f->content.rebuildLink.Unlink();
    if (s.caretOwner == f)
        s.caretOwner = nullptr;
    ReleaseLayers(f, ALL_LAYERS);
    f->content.m_layers.SetCount(0);
}

void FrameContentInvalidate(CFrame* f, u32 mask) {
    ASSERTMSG(mask, "layerFlags");
    f->content.m_invalidLayers |= mask;
    // A frame already queued moves to the end, and a deferred one returns to the rebuild list,
    // where the limit per pass still stops it.
    f->content.rebuildLink.Unlink();
    C().rebuild.LinkTail(f);
}

void FrameContentInvalidateTree(CFrame* f) {
    FrameContentInvalidate(f, ALL_LAYERS);
    for (CFrame* c = FrameListFirst(f->rel.m_childList); c; c = FrameListNext(f->rel.m_childList, c))
        FrameContentInvalidateTree(c);
}

// Elements 0 and 2 need new models, 1 and 3 only new view snapshots of the existing ones. Element
// 4 leaves the choice to the caller, whose mask must not be zero.
void FrameContentOnRectChange(CFrame* f, u32 element, u32 mask) {
    switch (element) {
    case 0:
    case 2:
        FrameContentInvalidate(f, ALL_LAYERS);
        break;
    case 1:
    case 3:
        SnapshotViews(f, ALL_LAYERS);
        break;
    case 4:
        FrameContentInvalidate(f, mask);
        break;
    default:
        ASSERT_SWITCH(element);
    }
}

void FrameContentOnStateChange(CFrame* f, u32 newState, u32 changed) {
    ContentState& s = C();
    if (changed & FRAME_STATE_FOCUS) {
        const bool focused = (newState & FRAME_STATE_FOCUS) != 0;
        ShowCaretLayer(f, focused);
        // The phase restarts on each focus change, so a newly focused frame shows its caret for a
        // whole phase.
        s.caretOn = true;
        s.caretTime = 0;
        if (focused)
            s.caretOwner = f;
        else if (s.caretOwner == f)
            s.caretOwner = nullptr;
    }
    // Visibility depends on the ancestors, so the whole subtree is queued: Rebuild then paints the
    // frames that came into view and empties those that went out of it.
    if (FrameStateVisibilityChanged(newState, changed))
        FrameContentInvalidateTree(f);
}

bool FrameContentCollectLayer(CFrame* f, u32 layer, TArray<HGrModel>* models) {
    const TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    if (layer >= layers.Count())
        return false;
    // The shade goes in ahead of the frame's own background models. The result says that the layer
    // exists, not that it added a model.
    if (layer == 0 && f->content.shade && f->content.shade->m_model)
        models->Add(f->content.shade->m_model);
    if (layers[layer].Count())
        models->Add(&layers[layer][0], layers[layer].Count());
    return true;
}

void FrameContentUpdate(float seconds) {
    ContentState& s = C();
    ++s.pass;
    // 1. Rebuild what is queued; a content that invalidates itself in its rebuild is rebuilt
    // again, but twice at most in one pass.
    while (CFrame* f = s.rebuild.Head()) {
        FrameContentPart& c = f->content;
        c.rebuildLink.Unlink();
        // The counter resets itself when the frame is first met in a pass, so no walk over all
        // frames is needed.
        if (c.passStamp != s.pass) {
            c.passStamp = s.pass;
            c.passRebuilds = 0;
        }
        // The third request in one pass is parked. Put straight back into the rebuild list, a
        // content that always invalidates itself would keep this loop running forever.
        if (c.passRebuilds >= REBUILDS_PER_PASS) {
            s.deferred.LinkTail(f);
            continue;
        }
        ++c.passRebuilds;
        Rebuild(f);
    }
    while (CFrame* f = s.deferred.Head()) {
        f->content.rebuildLink.Unlink();
        s.rebuild.LinkTail(f);
    }
    // 2. Frames whose fade-out ended in the previous pass.
    TArray<FrameId> doomed;
    // Works on a copy, so destroying frames cannot disturb the array being walked. The count test
    // avoids indexing an empty array.
    doomed.Add(s.destroyAfterFade.Count() ? &s.destroyAfterFade[0] : nullptr, s.destroyAfterFade.Count());
    s.destroyAfterFade.SetCount(0);
    for (u32 i = 0; i < doomed.Count(); ++i) {
        // An earlier destruction in this loop may have taken this frame along.
        if (FrameIsValid(doomed[i]))
            FrameDestroyFrame(FrameFromId(doomed[i]));
    }
    // 3. The caret's phase.
    s.caretTime += seconds;
    if (s.caretTime > CARET_PHASE) {
        // The phase runs on even without an owner. The layer gets the opposite of caretOn, which
        // is flipped just below.
        if (s.caretOwner)
            ShowCaretLayer(s.caretOwner, !s.caretOn);
        // The excess is dropped, so a long step toggles once: 1.3 seconds gives one change, not
        // two.
        s.caretTime = 0;
        s.caretOn = !s.caretOn;
    }
    // 4. Fades.
    for (CFrame* f = s.fades.Head(); f;) {
        CFrame* next = s.fades.Next(f);
        FrameContentPart& c = f->content;
        const FrameId id = f->msg.m_frameId;
        c.fadeElapsed += seconds;
        // Zero duration goes straight to the target and avoids the division. Otherwise a fade from
        // 1 to 0 over 2 seconds is at 0.75 after 0.5, and the min holds it at the target once the
        // time is over.
        c.opacity = c.fadeDuration == 0 ? c.fadeTarget
                                        : c.fadeSource + std::min(1.0f, c.fadeElapsed / c.fadeDuration) *
                                                             (c.fadeTarget - c.fadeSource);
        ApplyOpacity(f, EffectiveOpacity(f));
        // The id is tested first because c lies inside the frame, which an opacity handler may
        // have destroyed.
        if (FrameIsValid(id) && c.fadeElapsed >= c.fadeDuration) {
            c.fadeLink.Unlink();
            if (c.fadeFlags & FRAME_FADE_FOCUS)
                FrameSetFocus(id);
            // Checked again, since taking the focus can run handlers too. Destruction waits for
            // the next pass.
            if ((c.fadeFlags & FRAME_FADE_DESTROY) && FrameIsValid(id))
                s.destroyAfterFade.Add(id);
        }
        // A handler may have destroyed frames further down the list: start again after this
        // one only while it is still there.
        if (next && !next->content.fadeLink.IsLinked())
            next = s.fades.Head();
        f = next;
    }
    // 5. Shades.
    for (FrameShade* shade = s.shades.Head(); shade;) {
        FrameShade* next = s.shades.Next(shade);
        // Time advances even before the shade has a model; BuildShadeQuad then starts at the alpha
        // reached.
        if (shade->elapsed < SHADE_SECONDS) {
            shade->elapsed += seconds;
            if (shade->m_model)
                GrModelSetOpacity(shade->m_model, ShadeAlpha(shade->elapsed));
        }
        shade = next;
    }
}

// ---- Frame API ------------------------------------------------------------------------------

void FrameAddImage(FrameId frameId, const FrameRect& rect, HFrameImageList imageList, u32 imageIndex, u32 layer,
                   HGrModel* model) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    FrameVec2 size, pos;
    HGrMaterial material = FrameImageListGetImage(imageList, imageIndex, &size, &pos);
    ASSERTMSG(material, "material");
    // The texture corners are the image's position and its position plus size within the material.
    HGrModel m = FrameBuildQuad(FrameSnapRectToPixel(rect), pos, {pos.x + size.x, pos.y + size.y}, material);
    HandleClose(material);
    ASSERTMSG(m, "model");
    AddBuilt(f, m, layer, model);
}

// The caller keeps its material handle: unlike FrameAddImage, which closes the one it fetched,
// nothing is closed here.
void FrameAddMaterial(FrameId frameId, const FrameRect& rect, HGrMaterial material, FrameVec2 texPos,
                      FrameVec2 texSize, u32 layer, HGrModel* model) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    ASSERTMSG(material, "material");
    HGrModel m = FrameBuildQuad(FrameSnapRectToPixel(rect), texPos, {texPos.x + texSize.x, texPos.y + texSize.y},
                                material);
    AddBuilt(f, m, layer, model);
}

void FrameAddArt(FrameId frameId, const FrameRect& rect, const char16_t* artFilename, Coord2u artDims,
                 Coord2u artPos, Coord2u artSize, u32 textureOp, u32 opArg, u32 layer, HGrModel* model) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    CheckArt(artFilename, artDims);
    if (EmptyRect(rect)) {
        if (model)
            *model = nullptr;
        return;
    }
    AddBuilt(f, FrameBuildArtQuad(FrameSnapRectToPixel(rect), artFilename, artDims, artPos, artSize, textureOp, opArg),
             layer, model);
}

void FrameAddArtSliced(FrameId frameId, const FrameRect& rect, const float borders[4], const char16_t* artFilename,
                       Coord2u artDims, u32 textureOp, u32 opArg, u32 layer, HGrModel* model) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    CheckArt(artFilename, artDims);
    // An empty or inverted rectangle adds nothing, as for a plain art quad.
    if (EmptyRect(rect)) {
        if (model)
            *model = nullptr;
        return;
    }
    AddBuilt(f, FrameBuildSliced(FrameSnapRectToPixel(rect), borders, artFilename, artDims, textureOp, opArg), layer,
             model);
}

void FrameAddArtSlicedThirds(FrameId frameId, const FrameRect& rect, const char16_t* artFilename, Coord2u artDims,
                             u32 textureOp, u32 opArg, u32 layer, HGrModel* model) {
    // Cuts the art into equal thirds: 96 by 48 gives borders of 32, 16, 32 and 16.
    const float x = (float)artDims.x / 3, y = (float)artDims.y / 3;
    const float borders[4] = {x, y, x, y};
    FrameAddArtSliced(frameId, rect, borders, artFilename, artDims, textureOp, opArg, layer, model);
}

void FrameAddOutline(const FrameOutlineParams& p) {
    ASSERTMSG(p.frameId, "frame");
    CFrame* f = FrameFromId(p.frameId);
    CheckLayer(p.layer);
    AddBuilt(f, FrameBuildOutline(FrameSnapRectToPixel(p.rect), p.color, p.dashMask), p.layer, p.model);
}

// The layer takes duplicates, so the caller still owns and closes its handles. A count of zero is
// allowed and does nothing.
void FrameAddModels(FrameId frameId, u32 modelCount, const HGrModel* models, u32 layer) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    ASSERTMSG(!modelCount || models, "!modelCount || models");
    if (modelCount)
        AddModels(f, modelCount, models, layer, false);
}

void FrameAddText(FrameId frameId, const char16_t* text, u32 length, const FrameRect& rect, u32 alignFlags,
                  u32 style, u32 fontFlags, u32 color, TextLayoutResult* result, TArray<HGrModel>* models,
                  u32 layer) {
    CFrame* f = Checked(frameId);
    CheckLayer(layer);
    ASSERTMSG(text, "text");
    TArray<HGrModel> temp{16};
    // With a caller's array the new models are appended there and the layer gets duplicates.
    // Without one they land in temp and the layer takes over the handles.
    TArray<HGrModel>* target = models ? models : &temp;
    const u32 first = target->Count();
    FrameTextLayout(f->textStyle, text, length, rect, alignFlags, style, fontFlags, color, result, target);
    // Only what the layout appended goes to the layer: an array of 3 that grows to 5 passes 2
    // models from index 3. Text that yields no model stops here, as AddModels asserts a nonzero
    // count.
    if (target->Count() > first)
        AddModels(f, target->Count() - first, &(*target)[first], layer, !models);
}

void FrameAddTextParams(FrameId frameId, const FrameTextMessage& params) {
    FrameAddText(frameId, params.text, params.length, params.rect, params.alignFlags, FRAME_TEXT_STYLE_DEFAULT,
                 params.fontFlags, 0, params.result, params.models, FRAME_LAYER_TEXT);
}

// Sends the paint message at once. If it reaches FramePaintProc, value is the layer and data
// receives a handle to the quad, so that layer must be open for adding.
void FramePaintRect(FrameId frameId, u32 kind, u32 flags, const FrameRect& rect, u32 value, HGrModel* data) {
    FramePaintMsg paint{kind, flags, rect, value, data};
    FrameMsgSend(Checked(frameId), FRAME_MSG_PAINT, (uintptr_t)&paint, 0);
}

void FrameInvalidateContent(FrameId frameId) {
    FrameContentInvalidate(Checked(frameId), ALL_LAYERS);
}

void FrameInvalidateLayers(FrameId frameId, u32 layerFlags) {
    ASSERTMSG(layerFlags, "flags");
    FrameContentInvalidate(Checked(frameId), layerFlags);
}

void FrameSetOpacity(FrameId frameId, float opacity) {
    CFrame* f = Checked(frameId);
    ASSERTMSG(opacity >= 0.0f, "opacity >= 0.0f");
    ASSERTMSG(opacity <= 1.0f, "opacity <= 1.0f");
    FrameContentPart& c = f->content;
    if (c.opacity == opacity)
        return;
    c.opacity = opacity;
    // A running fade goes on from the new opacity: set to 0.75 during a fade from 0 to 1 over 2
    // seconds, it has 0.5 seconds left.
    if (c.fadeLink.IsLinked())
        c.fadeElapsed = FadeRamp(c);
    ApplyOpacity(f, EffectiveOpacity(f));
}

// While the state is set, ApplyOpacity sends the frame a message instead of changing its models,
// and AddModels leaves new ones as they were built.
void FrameSetOpacityNotify(FrameId frameId, bool notify) {
    const u32 own = FRAME_STATE_OWN_OPACITY;
    FrameSetState(Checked(frameId), notify ? own : 0u, notify ? 0u : own, 0);
}

// The frame's own value, without its parents' share; during a fade it is the current step.
float FrameGetOpacity(FrameId frameId) {
    return Checked(frameId)->content.opacity;
}

void FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, u32 flags) {
    CFrame* f = Checked(frameId);
    ASSERTMSG(sourceOpacity >= 0, "sourceOpacity >= 0");
    ASSERTMSG(sourceOpacity <= 1, "sourceOpacity <= 1");
    ASSERTMSG(targetOpacity >= 0, "targetOpacity >= 0");
    ASSERTMSG(targetOpacity <= 1, "targetOpacity <= 1");
    ASSERTMSG(seconds >= 0, "seconds >= 0");
    FrameContentPart& c = f->content;
    // With this flag the frame jumps to the source first. Without it the fade joins at the present
    // opacity: from 0 to 1 over 1 second at 0.6, only 0.4 seconds remain.
    if (flags & FRAME_FADE_FROM_SOURCE) {
        const FrameId id = f->msg.m_frameId;
        c.opacity = sourceOpacity;
        ApplyOpacity(f, EffectiveOpacity(f));
        if (!FrameIsValid(id))
            return;
    }
    c.fadeDuration = seconds;
    c.fadeFlags = flags;
    c.fadeSource = sourceOpacity;
    c.fadeTarget = targetOpacity;
    // FadeRamp reads the four fields set above, so they must be in place first.
    c.fadeElapsed = FadeRamp(c);
    c.fadeLink.Unlink();
    C().fades.LinkTail(f);
}

// The pointer leads into the layer's own array and the handles stay the layer's: do not close
// them, and do not keep the pointer past a change of the layer.
u32 FrameGetLayerModels(FrameId frameId, u32 layer, const HGrModel** models) {
    CFrame* f = Checked(frameId);
    const TArray<TArray<HGrModel>>& layers = f->content.m_layers;
    if (layer >= layers.Count() || !layers[layer].Count()) {
        *models = nullptr;
        return 0;
    }
    *models = &layers[layer][0];
    return layers[layer].Count();
}

// ---- The default paint class ------------------------------------------------------------------

void FramePaintSetLayerColor(u32 layer, u32 color) {
    CheckLayer(layer);
    // Affects quads painted from now on; nothing is invalidated, so existing ones keep their
    // colour until their layer is painted again.
    C().layerColor[layer] = color;
}

i32 FramePaintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId != FRAME_MSG_PAINT)
        return FrameDefProc(hdr, wparam, lparam);
    const auto* add = reinterpret_cast<const FramePaintMsg*>(wparam);
    ASSERTMSG(add->value < FRAME_CONTENT_LAYERS, "add.layer < arrsize(s_layerColor)");
    // The message's value picks both layer and colour. Rebuild sends 0 with the client rectangle,
    // so a frame using this procedure gets its client area filled on layer 0.
    HGrMaterial material = GrMaterialCreateSolidColorEx(C().layerColor[add->value], 0x3E0, 0);
    HGrModel m = FrameBuildQuad(FrameSnapRectToPixel(add->rect), {0, 0}, {1, 1}, material);
    HandleClose(material);
    AddBuilt(FrameFromId(hdr.frameId), m, add->value, add->data);
    return 0;
}
