// The performance display's records: one line graph per graph id of the graphics core, drawn
// over the frame before present with pre-transformed points, its texts in small textures.
// Render thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct Dx9Context;
class IDirect3DDevice9;
class IDirect3DTexture9;

struct Dx9PerfPoint {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    u32 color;
};
struct Dx9PerfTextPoint {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    u32 color;
    float u, v;
};

// Rows of text 16 pixels high in a 128-texel-wide texture, and the quads that show them.
struct Dx9PerfText {
    IDirect3DTexture9* texture = nullptr;
    u32 height = 0;  // texels
    std::vector<std::string> rows;
    std::vector<Dx9PerfTextPoint> quads;
};

struct Dx9PerfGraph {
    u32 graphId = 0;
    u32 writeColumn = 0;
    // Layout, made again when the back buffer's size changes.
    u32 width = 0, height = 0;
    i32 left = 0, bottom = 0, right = 0, top = 0;
    float minimum = 0, maximum = 0;
    std::vector<u32> colors;  // per series
    u32 toggles = 0;          // bit n: toggle n on
    Dx9PerfText titles;       // the title, "Legend", "Toggles"
    Dx9PerfText labels;       // ten values, the maximum first
    Dx9PerfText series;
    Dx9PerfText toggleNames;
    std::vector<Dx9PerfPoint> lines;  // frame, grid, legend and toggle boxes, check marks
    std::vector<std::vector<Dx9PerfPoint>> strips;
    bool dirty = true;  // the toggle panel changed
};

struct Dx9PerfHud {
    u32 shown = 0;  // graph id; 0 none
    std::vector<Dx9PerfGraph*> graphs{nullptr};  // by id; slot 0 stays empty
    u32 visible = 1;
};

// Tests and diagnostics: the graph of an id, or null.
const Dx9PerfGraph* Dx9PerfHudGetGraph(const Dx9Context* context, u32 graphId);
u32 Dx9PerfHudShownGraph(const Dx9Context* context);
// The layout of a back buffer (points and lines; text quads too when the textures exist).
void Dx9PerfGraphLayout(Dx9PerfGraph* graph, u32 width, u32 height);
// The ten value labels of a range, the maximum last.
std::vector<std::string> Dx9PerfGraphLabels(float minimum, float maximum);
void Dx9PerfGraphAddSample(Dx9PerfGraph* graph, const float* values);
