// The compass face: a square of three texture layers over the compass rectangle, the middle
// one turning with the compass direction.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"

constexpr u32 COMPASS_FACE_FILES[3] = {143016, 143015, 143017};  // layers 0, 1 (turning), 2

class CompassModel {
public:
    explicit CompassModel(const CompassRect& rect);
    ~CompassModel();
    CompassModel(const CompassModel&) = delete;
    CompassModel& operator=(const CompassModel&) = delete;

    void Resize(const CompassRect& rect);
    void Update(const float dir[2]);
    void Paint(FrameId frame);
    HGrModel Model() const { return m_model; }

private:
    void Place();

    HGrModel m_model = nullptr;
    CompassRect m_rect;
};
