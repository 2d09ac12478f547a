// The store window's animated backdrop: a clear colour and five models, one at a time faded in,
// under a translucent band. Each store state has its colour and model, and so has each product
// campaign; colour and weights glide to their targets on critically damped springs.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"

constexpr u32 STORE_BACKDROP_MODELS = 5;
constexpr u32 STORE_BACKDROP_NO_PRODUCT = 100;
// The music value the store leaves behind when it closes.
constexpr u32 STORE_BACKDROP_MUSIC_DEFAULT = 0xF1145736u;
constexpr i32 STORE_BACKDROP_MUSIC_KEY = 4;

struct StoreBackdropChoice {
    u32 model;
    u8 colour[3];  // R, G, B
    bool hasMusic;
    u32 music;
};

// What the backdrop shows in a state with a product selected (STORE_BACKDROP_NO_PRODUCT: none):
// the product's campaign outside the start page, else the state's own row.
StoreBackdropChoice StoreBackdropChoose(u32 state, u32 product);

// The share of the window's height the band covers in a state (0: no band).
float StoreBackdropBandFraction(u32 state, float height);

class CStoreBackdrop {
public:
    CStoreBackdrop();
    CStoreBackdrop(const CStoreBackdrop&) = delete;
    CStoreBackdrop& operator=(const CStoreBackdrop&) = delete;
    ~CStoreBackdrop() { Destroy(); }

    // The five models, once per store visit.
    void Create();
    // Closes the models and the band, and gives the music its default back.
    void Destroy();

    // New targets for the state and the selected product; a campaign sets its music.
    void ApplyBackdrop(u32 state, u32 product);
    // One step of the springs over the update's smoothed seconds.
    void Step(float seconds);
    // The band rebuilt over a window of the size given (closed in the states without one).
    void RebuildBand(u32 state, float width, float height);
    // The clear colour, the models and the band into the frame's viewport.
    void RenderBackdrop(FrameId frameId, float seconds);

    const MathSmoothDamp3State& Colour() const { return m_colour; }
    const MathSmoothDamp1State& Weight(u32 model) const { return m_weights[model]; }
    bool HasBand() const { return m_band != nullptr; }
    float BandFraction() const { return m_bandFraction; }

private:
    void CloseBand();

    HModel m_models[STORE_BACKDROP_MODELS] = {};
    MathSmoothDamp3State m_colour{};
    MathSmoothDamp1State m_weights[STORE_BACKDROP_MODELS] = {};
    HGrModel m_band = nullptr;
    HGrGeoset m_bandQuad = nullptr;
    float m_bandFraction = 0;
    bool m_created = false;
};
