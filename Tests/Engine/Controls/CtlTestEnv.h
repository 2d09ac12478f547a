// Controls on a frame system that draws: a device of the recording back end, content passes
// on demand, and readers of the flat models the controls add to their layers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Support/GrFake.h"

namespace CtlTest {

// The coded string of text id `id`, whose text (raw UTF-16) is stored in the text cache for the
// language, so that a decode of it answers at once.
inline const char16_t* CachedText(const std::u16string& text, TextId id, u32 language = TextGetLanguage()) {
    std::vector<u8> record(TEXT_RECORD_HEADER + text.size() * 2);
    const u32 bytes = (u32)record.size();
    record[0] = (u8)bytes;
    record[1] = (u8)(bytes >> 8);
    record[4] = 16;  // raw UTF-16
    for (size_t i = 0; i < text.size(); ++i) {
        record[TEXT_RECORD_HEADER + 2 * i] = (u8)text[i];
        record[TEXT_RECORD_HEADER + 2 * i + 1] = (u8)(text[i] >> 8);
    }
    TextCacheStoreRecord(language, id, record.data());
    return TextEncodeId(id);
}

// Empties the text cache of every string no decode waits for, as a minute unused would: a record
// an earlier test left (a string decoded before it was cached reads as empty, and the cache keeps
// the first record it has) would otherwise win over the texts a test caches.
inline void ForgetCachedTexts() {
    for (u32 count = TextCacheCount(), i = 0; count && i < 1000; ++i) {
        TextCacheUpdate(TEXT_CACHE_EVICT_AGE + 1);
        const u32 left = TextCacheCount();
        if (left == count)
            break;
        count = left;
    }
}

// A vertex of a frame model: position and one texture-coordinate pair.
struct Vertex {
    float x, y, z, u, v;
};

inline std::vector<Vertex> VerticesOf(HGrModel model) {
    const GrGeosetData& d =
        static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0))->Data();
    std::vector<Vertex> v(d.vertexCount);
    std::memcpy(v.data(), &d.vertices[0], v.size() * sizeof(Vertex));
    return v;
}

// The bounds of a quad's positions and texture coordinates.
struct Quad {
    FrameRect rect;
    FrameRect tex;
};

inline Quad QuadOf(HGrModel model) {
    std::vector<Vertex> v = VerticesOf(model);
    Quad q{{v[0].x, v[0].y, v[0].x, v[0].y}, {v[0].u, v[0].v, v[0].u, v[0].v}};
    for (const Vertex& p : v) {
        q.rect = {std::min(q.rect.x0, p.x), std::min(q.rect.y0, p.y), std::max(q.rect.x1, p.x),
                  std::max(q.rect.y1, p.y)};
        q.tex = {std::min(q.tex.x0, p.u), std::min(q.tex.y0, p.v), std::max(q.tex.x1, p.u), std::max(q.tex.y1, p.v)};
    }
    return q;
}

// A frame's client border (left, bottom, right, top), or a rectangle's four values in that
// order, for comparing as one value.
inline std::vector<float> Sides(const FrameRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}
inline std::vector<float> ClientBorderOf(FrameId frameId) {
    return Sides(FrameGetClientBorder(frameId));
}

// A frame list's items in their order.
inline std::vector<FrameId> ListItems(FrameId list) {
    std::vector<FrameId> items;
    FrameId item = 0;
    u32 code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        items.push_back(item);
        const u32 at = code;
        item = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
    }
    return items;
}

inline std::vector<HGrModel> LayerModels(FrameId frameId, u32 layer) {
    const HGrModel* models = nullptr;
    u32 n = FrameGetLayerModels(frameId, layer, &models);
    return std::vector<HGrModel>(models, models + n);
}

class DrawFixture : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        device = GrFake::DeviceCreate();
        GrDeviceSetDefault(device);
        FramePassSetDevice(device);
        InputFixture::SetUp();
    }
    void TearDown() override {
        InputFixture::TearDown();
        FrameShutdown();
        FrameFlushArtCache();
        GrFake::DeviceDestroy(device);
    }
    void Pass(float seconds = 0.016f) {
        FrameLayoutPass();
        FrameContentUpdate(seconds);
        FrameCacheDraw(seconds);
    }
    // A click of the left button at (x, y) from the root's bottom left, then a pass.
    void Click(float x, float y) {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, x, y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, x, y, 0);
        Pass();
    }
    HGrDevice device = nullptr;
};

}  // namespace CtlTest
