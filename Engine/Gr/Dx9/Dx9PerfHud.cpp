// The performance display: the graphics core's performance graphs drawn one at a time over the
// frame, with a legend of their series and a panel of toggles. Tab and Shift+Tab flip through
// the graphs; Alt with a digit or letter flips a toggle of the shown graph and hands the
// graph's toggles to its owner. Texts are rendered with the window layer's fonts into small
// textures whose alpha is the text's coverage.
#include "Engine/Gr/Dx9/Dx9PerfHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrPerf.h"

namespace {

// The CB_ values pick entries of the callback table from Dx9Callbacks(). Each is fetched through
// the Proc type declared below for it, so index and signature have to change together.
enum : u32 {
    CB_MARK_OBJECT = 18,
    CB_GRAPH_DESCRIBE = 21,
    CB_GRAPH_SET_TOGGLES = 22,
    OBJECT_PERF_GRAPH = 6,
};
using MarkProc = void (*)(u32 deviceId, u32 kind, u32 id);
using DescribeProc = void (*)(u32 graphId, GrPerfGraphInfo* info);
using SetTogglesProc = void (*)(u32 graphId, u32 bits);

constexpr u32 WHITE = 0xFFFFFFFF;
constexpr u32 GREY = 0xFF7F7F7F;
constexpr u32 LIGHT_GREY = 0xFFC0C0C0;
constexpr u32 TEXT_WIDTH = 128;
constexpr u32 ROW = 16;
constexpr u32 FVF_LINES = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr u32 FVF_TEXT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The points Dx9PerfGraphLayout puts into lines ahead of the panels: four frame edges and nine
// grid lines at two points each, 26 in all. Dx9PerfHudDraw cuts lines back to this count, so it
// must follow any change to the frame or grid.
constexpr size_t FRAME_AND_GRID_POINTS = 8 + 9 * 2;

// A null text becomes an empty string, which still takes up its row, so row numbers keep matching
// series and toggle numbers.
std::string Narrow(const char16_t* text) {
    if (!text)
        return {};
    char buffer[256];
    StrToUtf8(buffer, text, sizeof buffer);
    return buffer;
}

// Appends one separate segment for a line list. The points are already in screen pixels (z 0, rhw
// 1), so no transform applies to them.
void Line(std::vector<Dx9PerfPoint>* out, float x0, float y0, float x1, float y1, u32 color) {
    out->push_back({x0, y0, 0, 1, color});
    out->push_back({x1, y1, 0, 1, color});
}
void Box(std::vector<Dx9PerfPoint>* out, float x0, float y0, float x1, float y1, u32 color) {
    Line(out, x0, y0, x1, y0, color);
    Line(out, x1, y0, x1, y1, color);
    Line(out, x1, y1, x0, y1, color);
    Line(out, x0, y1, x0, y0, color);
}

// Row `row` of a text texture as a 128 x 16 quad at (x, y).
void AddTextQuad(Dx9PerfText* text, u32 row, float x, float y, u32 color) {
    // The height is 0 until MakeTextTexture has run for this text, so the textures must be made
    // before any layout. The check also keeps the divisions below from dividing by zero.
    if (!text->height)
        return;
    // Rows are found as fractions of the texture height. In a three-row text the height is 64, so
    // row 2 spans v 0.5 to 0.75.
    const float v0 = (float)(row * ROW) / (float)text->height, v1 = (float)((row + 1) * ROW) / (float)text->height;
    const float x1 = x + TEXT_WIDTH, y1 = y + ROW;
    const Dx9PerfTextPoint a{x, y, 0, 1, color, 0, v0}, b{x1, y, 0, 1, color, 1, v0}, c{x1, y1, 0, 1, color, 1, v1},
        d{x, y1, 0, 1, color, 0, v1};
    text->quads.insert(text->quads.end(), {a, b, c, a, c, d});
}

// Smallest power of two that holds the rows: 3 rows need 48 pixels and get 64, 10 rows need 160
// and get 256.
u32 TextHeight(u32 rows) {
    u32 h = 1;
    while (h < rows * ROW)
        h <<= 1;
    return h;
}

// The texture of a text's rows: white, its alpha the coverage of 16-pixel text drawn white on
// black. No texture (and so no text) when it cannot be made.
void MakeTextTexture(IDirect3DDevice9* device, Dx9PerfText* text) {
    // A finished texture is kept, so calling this every frame costs nothing after the first
    // success. After a failed creation the pointer is still null and the next draw tries again.
    if (text->texture || text->rows.empty())
        return;
    text->height = TextHeight((u32)text->rows.size());
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(TEXT_WIDTH, text->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                     nullptr)) ||
        !texture) {
        LogMsg(2, "The performance display has no texture for its text.\n");
        return;
    }
    // Coverage in a 24-bit bitmap, blue first.
    std::vector<u8> bits((size_t)TEXT_WIDTH * text->height * 3, 0);
    // The window layer may offer no fonts. The bitmap then stays zero, and the texture comes out
    // fully transparent instead of failing.
    const OsWinBackend* backend = OsWinGetBackend();
    void* font = backend && backend->fontOpen && backend->drawText ? backend->fontOpen(ROW, false, false, false)
                                                                   : nullptr;
    if (font) {
        for (u32 row = 0; row < text->rows.size(); ++row) {
            const std::string& s = text->rows[row];
            backend->drawText(font, bits.data(), TEXT_WIDTH, text->height, 0, 0, TEXT_WIDTH, (i32)text->height, 0,
                              (i32)(row * ROW), 0xFFFFFF, s.data(), (u32)s.size());
        }
        if (backend->fontClose)
            backend->fontClose(font);
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)) && locked.pBits) {
        for (u32 y = 0; y < text->height; ++y) {
            // Rows of a locked texture lie Pitch bytes apart, which can be more than the width
            // times four.
            u32* out = reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + (size_t)y * locked.Pitch);
            // The text is grey on black, so one channel is enough as coverage: 0x80 becomes
            // 0x80FFFFFF. White texels let the vertex colour tint the text when the two are
            // multiplied.
            for (u32 x = 0; x < TEXT_WIDTH; ++x)
                out[x] = (u32)bits[((size_t)y * TEXT_WIDTH + x) * 3] << 24 | 0xFFFFFF;
        }
        texture->UnlockRect(0);
    }
    text->texture = texture;
}

void ReleaseText(Dx9PerfText* text) {
    if (text->texture) {
        text->texture->Release();
        text->texture = nullptr;
    }
}

// Frees the graph but not its slot: a caller that keeps the table must null the entry itself, as
// Dx9PerfGraphDestroy does.
void DestroyGraph(Dx9PerfGraph* graph) {
    ReleaseText(&graph->titles);
    ReleaseText(&graph->labels);
    ReleaseText(&graph->series);
    ReleaseText(&graph->toggleNames);
    delete graph;
}

Dx9PerfHud* Hud(const Dx9Context* context) {
    return context ? context->perfHud : nullptr;
}

// Id 0 stands for "no graph", and the table can have null slots between ids. The hud itself must
// not be null.
bool Exists(const Dx9PerfHud* hud, u32 id) {
    return id && id < hud->graphs.size() && hud->graphs[id];
}

// Walks the table from the shown graph, wrapping at the ends and passing over empty slots. With
// graphs 1 and 4 in a table of five, forward from 4 tries 0 and stops at 1.
void Cycle(Dx9PerfHud* hud, bool backwards) {
    const u32 n = (u32)hud->graphs.size();
    const u32 start = hud->shown < n ? hud->shown : 0;
    u32 at = start;
    for (u32 step = 0; step < n; ++step) {
        // Adding n before taking one away keeps the unsigned index from wrapping below zero: from
        // 0 with n = 5 it gives 4.
        at = backwards ? (at + n - 1) % n : (at + 1) % n;
        if (Exists(hud, at)) {
            hud->shown = at;
            return;
        }
    }
    // The last of the n steps lands on the start again, so a lone graph finds itself above.
    // Getting here means the table is empty of graphs, and shown becomes 0.
    hud->shown = Exists(hud, start) ? start : 0;
}

// The legend's and toggle panel's geometry and the check marks (they follow the toggles).
void LayoutPanels(Dx9PerfGraph* g) {
    // The panels are 120 wide and end 4 pixels from the right edge. At width 1024 they start at
    // 900 while the plot ends at 836, which leaves the space between for the value labels.
    const float x = (float)g->width - 124;
    const float top = (float)g->top;
    const u32 seriesCount = (u32)g->colors.size();
    // Boxes are appended to lines, so the caller must have reduced it to the frame and grid first,
    // or old panels and check marks would stay. The quad lists are cleared here.
    Box(&g->lines, x, top, x + 120, top + 16.0f * (float)seriesCount, WHITE);
    g->series.quads.clear();
    for (u32 s = 0; s < seriesCount; ++s)
        AddTextQuad(&g->series, s, x + 2, top + 16.0f * (float)s, g->colors[s]);
    g->toggleNames.quads.clear();
    const u32 toggleCount = (u32)g->toggleNames.rows.size();
    g->titles.quads.clear();
    // Title rows are fixed by Dx9PerfGraphCommand: 0 is the graph's title, 1 "Legend", 2
    // "Toggles".
    AddTextQuad(&g->titles, 0, (float)g->left + 1, top - 16, WHITE);
    AddTextQuad(&g->titles, 1, x, top - 16, WHITE);
    if (!toggleCount)
        return;
    // The 20 pixel gap below the legend has room for the 16 pixel heading. With top 216 and three
    // series the panel starts at 284 and its heading at 268.
    const float panel = top + 16.0f * (float)seriesCount + 20;
    Box(&g->lines, x, panel, x + 120, panel + 20.0f * (float)toggleCount, WHITE);
    AddTextQuad(&g->titles, 2, x, panel - 16, WHITE);
    for (u32 n = 0; n < toggleCount; ++n) {
        const float rowTop = panel + 2 + 20.0f * (float)n;
        Box(&g->lines, x + 2, rowTop, x + 18, rowTop + 16, WHITE);
        const bool on = (g->toggles >> n) & 1;
        if (on) {
            Line(&g->lines, x + 5, rowTop + 8, x + 9, rowTop + 13, WHITE);
            Line(&g->lines, x + 9, rowTop + 13, x + 15, rowTop + 3, WHITE);
        }
        AddTextQuad(&g->toggleNames, n, x + 20, rowTop, on ? WHITE : LIGHT_GREY);
    }
}

// Expects FVF_TEXT to be set and a scene to be open. Quads can exist without a texture when its
// creation failed, and they are then skipped.
void DrawText(IDirect3DDevice9* device, const Dx9PerfText& text) {
    if (!text.texture || text.quads.empty())
        return;
    device->SetTexture(0, text.texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)text.quads.size() / 3, text.quads.data(),
                            sizeof(Dx9PerfTextPoint));
}

}  // namespace

// ---- Graph geometry --------------------------------------------------------------------------

std::vector<std::string> Dx9PerfGraphLabels(float minimum, float maximum) {
    // Labels run from one tenth of the range up to the maximum; the minimum gets none. A range
    // that is a multiple of ten prints whole numbers: 0 to 100 gives "10" to "100", while 0 to 1
    // gives "0.10" to "1.00".
    const float range = maximum - minimum;
    const bool whole = std::fmod(range, 10.0f) < 0.01f;
    std::vector<std::string> out;
    for (u32 k = 1; k <= 10; ++k) {
        char text[64];
        std::snprintf(text, sizeof text, whole ? "%0.0f" : "%0.2f", (double)(minimum + range * (float)k / 10.0f));
        out.push_back(text);
    }
    return out;
}

// Fits the graph to a back buffer size and starts its curves afresh: each strip returns to the
// bottom line and earlier samples are lost. A toggle change therefore goes through LayoutPanels
// alone.
void Dx9PerfGraphLayout(Dx9PerfGraph* g, u32 width, u32 height) {
    g->width = width;
    g->height = height;
    const i32 h = (i32)(height * 60 / 100);
    g->left = 4;
    g->right = (i32)width - 188;
    g->top = ((i32)height - h) / 2;
    g->bottom = g->top + h;
    // One point for every second pixel between the margins (4 left, 188 right). Width 1920 gives
    // 864 points, the last at x = 1730; at 192 or less there are none and samples are ignored.
    const u32 points = width > 192 ? (width - 192) / 2 : 0;
    for (size_t s = 0; s < g->strips.size(); ++s) {
        std::vector<Dx9PerfPoint>& strip = g->strips[s];
        strip.resize(points);
        for (u32 i = 0; i < points; ++i)
            strip[i] = {(float)(g->left + 2 * (i32)i), (float)g->bottom, 0, 1, g->colors[s]};
    }
    g->writeColumn = 0;
    g->lines.clear();
    // The frame and grid must come first in lines, since a later panel update keeps only the first
    // FRAME_AND_GRID_POINTS.
    Box(&g->lines, (float)g->left, (float)g->top, (float)g->right, (float)g->bottom, WHITE);
    for (i32 k = 1; k <= 9; ++k) {
        const float y = (float)(g->top + (g->bottom - g->top) * k / 10);
        Line(&g->lines, 5, y, (float)g->right, y, GREY);
    }
    g->labels.quads.clear();
    // Label rows run upwards in value but are placed from the top down, so row 9, the maximum,
    // lands on the top edge. The 8 pixels centre a 16 pixel row on its line.
    for (i32 i = 0; i < 10; ++i)
        AddTextQuad(&g->labels, 9 - (u32)i, (float)(g->right + 1), (float)(g->top + (g->bottom - g->top) * i / 10 - 8),
                    WHITE);
    LayoutPanels(g);
    g->dirty = false;
}

// Writes one value per strip at the shared write column, so values must hold as many floats as
// there are strips. Until the first layout the strips have no points and samples are dropped.
void Dx9PerfGraphAddSample(Dx9PerfGraph* g, const float* values) {
    if (g->strips.empty() || g->strips[0].empty() || g->writeColumn >= g->strips[0].size())
        return;
    const float range = g->maximum - g->minimum;
    for (size_t s = 0; s < g->strips.size(); ++s) {
        // A flat range (or a value that is no number) lies on the bottom line.
        float t = range > 0 ? (values[s] - g->minimum) / range : 0.0f;
        // The NaN test has to come first, because clamp would pass a NaN through into the vertex.
        t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
        // Screen y grows downwards, so t is turned over. For a range of 0 to 100 between top 216
        // and bottom 864, the value 25 lies at 216 + 0.75 * 648 = 702.
        g->strips[s][g->writeColumn].y = (float)g->top + (1 - t) * (float)(g->bottom - g->top);
    }
    // At the right edge writing starts over at the left, so the points ahead of the write column
    // still show the previous pass.
    if (++g->writeColumn >= g->strips[0].size())
        g->writeColumn = 0;
}

// ---- Commands --------------------------------------------------------------------------------

u32 Dx9DevicePerfHud(Dx9Context* context, const CGrCommand* cmd) {
    ASSERTMSG(context && context->device, "context->device");
    if (context->devLost)
        return DDI_DEVICE_LOST;
    const bool on = Dx9Word(cmd, 8) != 0;
    // Only switching on creates the display. Switching off just hides it: the graphs stay, and
    // samples go on being recorded.
    if (on && !context->perfHud)
        context->perfHud = new Dx9PerfHud;
    if (context->perfHud)
        context->perfHud->visible = on ? 1 : 0;
    return DDI_OK;
}

// Takes a graph id and an optional pointer to one sample per series. The graph is created on the
// first command that names it; without a display the command is accepted and ignored.
u32 Dx9PerfGraphCommand(Dx9Context* context, const CGrCommand* cmd) {
    Dx9PerfHud* hud = Hud(context);
    if (!hud)
        return DDI_OK;
    const u32 id = Dx9Word(cmd, 8);
    const float* values = Dx9Ptr<const float>(cmd, 12);
    if (!id)
        return DDI_OK;
    // The table is indexed by id, so it grows to id + 1 with null slots for ids not seen.
    if (id >= hud->graphs.size())
        hud->graphs.resize(id + 1, nullptr);
    Dx9PerfGraph* g = hud->graphs[id];
    if (!g) {
        GrPerfGraphInfo info{};
        GrDdiCallbackAs<DescribeProc>(Dx9Callbacks(), CB_GRAPH_DESCRIBE)(id, &info);
        // The info starts zeroed, so a graph the callback does not fill in shows no series.
        // Nothing is stored, and the next command for that id asks again.
        if (!info.seriesCount)
            return DDI_OK;
        g = new Dx9PerfGraph;
        g->graphId = id;
        g->minimum = info.range[0];
        g->maximum = info.range[1];
        g->toggles = info.toggles;
        g->titles.rows = {Narrow(info.title), "Legend", "Toggles"};
        g->labels.rows = Dx9PerfGraphLabels(g->minimum, g->maximum);
        // Names, colours and strips must end up with the same count, because layout and sampling
        // index them by the same series number.
        for (u32 s = 0; s < info.seriesCount; ++s) {
            g->series.rows.push_back(Narrow(info.seriesNames ? info.seriesNames[s] : nullptr));
            g->colors.push_back(info.seriesColors ? info.seriesColors[s] : WHITE);
        }
        const u32 toggleCount = std::min(info.toggleCount, GR_PERF_GRAPH_MAX_TOGGLES);
        for (u32 n = 0; n < toggleCount; ++n)
            g->toggleNames.rows.push_back(Narrow(info.toggleNames ? info.toggleNames[n] : nullptr));
        g->strips.resize(info.seriesCount);
        hud->graphs[id] = g;
        GrDdiCallbackAs<MarkProc>(Dx9Callbacks(), CB_MARK_OBJECT)(context->grDevice, OBJECT_PERF_GRAPH, id);
    }
    if (values)
        Dx9PerfGraphAddSample(g, values);
    return DDI_OK;
}

u32 Dx9PerfGraphDestroy(Dx9Context* context, u32 graphId) {
    Dx9PerfHud* hud = Hud(context);
    if (!hud || !Exists(hud, graphId))
        return DDI_OK;
    DestroyGraph(hud->graphs[graphId]);
    // The slot is emptied before Cycle runs, or Cycle could choose the graph just deleted.
    hud->graphs[graphId] = nullptr;
    if (hud->shown == graphId)
        Cycle(hud, false);
    return DDI_OK;
}

bool Dx9PerfHudExists(const Dx9Context* context) {
    return Hud(context) != nullptr;
}

void Dx9PerfHudCycle(Dx9Context* context, bool backwards) {
    if (Dx9PerfHud* hud = Hud(context))
        Cycle(hud, backwards);
}

void Dx9PerfHudKey(Dx9Context* context, u32 character) {
    Dx9PerfHud* hud = Hud(context);
    if (!hud || !Exists(hud, hud->shown))
        return;
    u32 toggle;
    if (character >= '0' && character <= '9')
        toggle = character - '0';
    else if (character >= 'a' && character <= 'z')
        toggle = (character + 9) % 32;
    else
        return;
    Dx9PerfGraph* g = hud->graphs[hud->shown];
    g->toggles ^= 1u << toggle;
    g->dirty = true;
    // The owner receives the whole set of bits, not just the one that changed.
    GrDdiCallbackAs<SetTogglesProc>(Dx9Callbacks(), CB_GRAPH_SET_TOGGLES)(g->graphId, g->toggles);
}

void Dx9PerfHudDraw(Dx9Context* context) {
    Dx9PerfHud* hud = Hud(context);
    if (!hud || !hud->visible || !context->device)
        return;
    // Nothing is shown at first, so the first draw picks the lowest id that has a graph.
    if (!Exists(hud, hud->shown))
        Cycle(hud, false);
    if (!Exists(hud, hud->shown))
        return;
    Dx9PerfGraph* g = hud->graphs[hud->shown];
    IDirect3DDevice9* device = context->device;
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
        back->GetDesc(&desc);
        // GetBackBuffer adds a reference, and a device cannot be reset while one is held on its
        // back buffer.
        back->Release();
    }
    // This must precede the layout, which needs the texture heights for its quads.
    MakeTextTexture(device, &g->titles);
    MakeTextTexture(device, &g->labels);
    MakeTextTexture(device, &g->series);
    MakeTextTexture(device, &g->toggleNames);
    if (desc.Width != g->width || desc.Height != g->height) {
        Dx9PerfGraphLayout(g, desc.Width, desc.Height);
    } else if (g->dirty) {
        // The frame and the grid stay; the panels follow the toggles.
        g->lines.resize(FRAME_AND_GRID_POINTS);
        LayoutPanels(g);
        g->dirty = false;
    }
    // Opens a scene of its own, so it must be called outside another BeginScene and EndScene pair.
    // Only the vertex format and texture 0 are set here; other render states are used as they
    // stand.
    if (FAILED(device->BeginScene()))
        return;
    device->SetFVF(FVF_LINES);
    if (!g->lines.empty())
        device->DrawPrimitiveUP(D3DPT_LINELIST, (UINT)g->lines.size() / 2, g->lines.data(), sizeof(Dx9PerfPoint));
    // A strip of n points draws n - 1 segments, so it takes at least two.
    for (const std::vector<Dx9PerfPoint>& strip : g->strips)
        if (strip.size() > 1)
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, (UINT)strip.size() - 1, strip.data(), sizeof(Dx9PerfPoint));
    device->SetFVF(FVF_TEXT);
    DrawText(device, g->labels);
    DrawText(device, g->titles);
    DrawText(device, g->series);
    DrawText(device, g->toggleNames);
    // The device holds a reference to a bound texture, so the last text texture is unbound before
    // leaving.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

void Dx9PerfHudDestroy(Dx9Context* context) {
    Dx9PerfHud* hud = Hud(context);
    if (!hud)
        return;
    for (Dx9PerfGraph* g : hud->graphs)
        if (g)
            DestroyGraph(g);
    delete hud;
    // Clearing the pointer makes later calls take the no-display path, and a second destroy does
    // nothing.
    context->perfHud = nullptr;
}

// The graph still belongs to the display; the pointer is good only until that graph or the display
// is destroyed.
const Dx9PerfGraph* Dx9PerfHudGetGraph(const Dx9Context* context, u32 graphId) {
    const Dx9PerfHud* hud = Hud(context);
    return hud && Exists(hud, graphId) ? hud->graphs[graphId] : nullptr;
}

u32 Dx9PerfHudShownGraph(const Dx9Context* context) {
    const Dx9PerfHud* hud = Hud(context);
    return hud ? hud->shown : 0;
}
