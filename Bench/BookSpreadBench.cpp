// One frame of a turning book spread on 1024 x 768, headless on Mesa, in milliseconds a frame.
// Ours is the book window itself over the content builder's book art: a page-turning book
// opened on page 1 (its picture, a title and a body of text) with the next page held by its
// corner at the book's middle, each frame an update of the book (the sheets placed again, the
// shadow strips repainted) and a pass of the frame system drawn through the Direct3D 9 layer.
// The peer is SDL2's renderer (OpenGL on the same rasteriser) drawing what that frame is made
// of as textured quads with SDL_RenderGeometry, from the same art decoded to ARGB: the flat
// sheet's two halves, the turning sheet's two halves with their pages' pictures, the two
// shadow strips, the three corners, the two buttons, and a glyph quad for every character of
// the page's title, body and number.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Bench/BenchArt.h"
#include "Bench/BenchGl.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/Ui/Social/Book/BkPageTurn.h"
#include "Tools/ContentBuilder/CbBookArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr u32 BOOK = 20, BOOK_ITEM = 10, INVENTORY = 1, BAG = 11;
constexpr float SECONDS = 1.0f / 60;
constexpr FrameVec2 AT{256, 159};
const char16_t* const TITLE = u"The First Lantern";
const char16_t* const BODY =
    u"Before the roads were walled, the lanternwrights of the Vale lit one lamp at every crossing, and a "
    u"traveller who kept to the lamps never lost the way home.";

// ---- Ours -----------------------------------------------------------------------------------

void Updates(FrameId book, u32 count) {
    const float step[2] = {SECONDS, SECONDS};
    for (u32 i = 0; i < count; ++i)
        FrameMsgSend(FrameFromId(book), FRAME_MSG_UPDATE, (uintptr_t)step, 0);
}

void Mouse(FrameId frame, u32 msg, float x, float y) {
    FrameMouseMsg m{};
    m.x = x;
    m.y = y;
    m.buttonState = 1;
    FrameMsgSend(FrameFromId(frame), msg, (uintptr_t)&m, 0);
}

void BookSpreadOurs(benchmark::State& state) {
    BenchGl gl{"bookspreadbench"};
    gl.Put(CbBookArtFiles());
    const HGrDevice device = gl.Start(WIDTH, HEIGHT, BenchGl::PREFS | BenchGl::FRAMES);
    if (!device) {
        state.SkipWithError("no archive, no video or no device");
        return;
    }
    {
        using namespace ItemClient;
        InventoryCreate(INVENTORY, 0);
        BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, 0, BAG, 8, 0);
        CItem* item = Create(BOOK_ITEM);
        item->internalFlags |= ITEM_INTERNAL_DETAIL;
        item->code = {(647u << 20) | BOOK, (648u << 20) | 0x3, ITEM_CODE_TERMINATOR};
        ItemPut(INVENTORY, BOOK_ITEM, BAG, 0);
        Ctx()->bookPages.resize(BOOK + 1);
        Ctx()->bookPages[BOOK].resize(1);
        BookEntry& page = Ctx()->bookPages[BOOK][0];
        page.present = true;
        page.texts[0] = TextEncode(8, TEXT_PARAM_LITERAL1, TITLE, 0u);
        page.texts[2] = TextEncode(8, TEXT_PARAM_LITERAL1, BODY, 0u);
    }
    const FrameId window = FrameCreate(gl.Root(), BK_WINDOW_STYLE, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    FrameSetRect(window, AT, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
    const uintptr_t open[2] = {BOOK_ITEM, 0};
    FrameSendMessage(window, BK_MSG_OPEN, (uintptr_t)open, 2);
    const FrameId book = FrameGetChild(window, BK_CHILD_CONTENT);
    auto pass = [&] { gl.Pass(SECONDS); };
    pass();
    // Page 1, then its next page held at the middle; the art loads on the loader's thread.
    for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1})
        if (const FrameId slot = FrameGetChild(FrameGetChild(book, code), BK_SHEET_TOC_LEFT))
            FrameNotifyParent(FrameGetChild(slot, 0), 7, 1, 0);
    Updates(book, 120);
    Mouse(book, FRAME_MSG_MOUSE_DOWN, 500, 30);
    Mouse(book, FRAME_MSG_MOUSE_MOVE, 256, 30);
    Updates(book, 120);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end)
        pass();
    for (auto _ : state) {
        Updates(book, 1);
        pass();
        glFinish();
    }
    if (GrDeviceGetStatus(device) != DDI_OK)
        state.SkipWithError("the device failed");
    gl.EndFrames();
    ItemCliReset();
    ItemClient::Ctx()->bookPages.clear();
}
BENCHMARK(BookSpreadOurs)->Name("BookSpread/ours")->Unit(benchmark::kMillisecond);

// ---- SDL2's renderer ------------------------------------------------------------------------

// An art file of the content builder decoded to ARGB as an SDL texture (null when refused).
SDL_Texture* Texture(SDL_Renderer* renderer, const std::string& bytes) {
    Coord2u dims{0, 0};
    const std::vector<u32> argb = BenchArtArgb(bytes, &dims);
    if (argb.empty())
        return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       (int)dims.x, (int)dims.y);
    if (t) {
        SDL_UpdateTexture(t, nullptr, argb.data(), (int)(dims.x * 4));
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    return t;
}

struct Quad {
    SDL_Texture* texture;
    float x, y, w, h;      // screen, y down
    float u0, v0, u1, v1;  // texture
};

void AddQuad(std::vector<SDL_Vertex>* v, std::vector<int>* idx, const Quad& q) {
    const int base = (int)v->size();
    const SDL_Color white{255, 255, 255, 255};
    v->push_back({{q.x, q.y}, white, {q.u0, q.v0}});
    v->push_back({{q.x + q.w, q.y}, white, {q.u1, q.v0}});
    v->push_back({{q.x, q.y + q.h}, white, {q.u0, q.v1}});
    v->push_back({{q.x + q.w, q.y + q.h}, white, {q.u1, q.v1}});
    for (int i : {0, 1, 2, 1, 3, 2})
        idx->push_back(base + i);
}

void BookSpreadSdl(benchmark::State& state) {
    BenchGlHeadless();
    const BenchKeepFreedMemory keep;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    std::map<u32, SDL_Texture*> tex;
    if (renderer) {
        const std::map<u32, std::string> art = CbBookArtFiles();
        for (u32 id :
             {329742u, 329746u, 332766u, 332768u, 332770u, 329767u, 332772u, 329741u, 332913u, 332911u})
            if (art.count(id))
                tex[id] = Texture(renderer, art.at(id));
    }
    bool ok = renderer != nullptr;
    for (const auto& [id, t] : tex)
        ok = ok && t;
    if (!ok) {
        state.SkipWithError("no renderer or no texture");
    } else {
        // The frame's quads in the order ours draws them: the flat sheet, then the turning one
        // (its halves 128 wide from the middle, the right half's page shown from its outer part),
        // the strips at the fold, the corners, the buttons and the text.
        const float x0 = AT.x, y0 = (float)HEIGHT - AT.y - BK_BOOK_HEIGHT;
        const float pv = 450.0f / 512;
        std::vector<Quad> quads = {
            {tex[329742], x0, y0, 256, 450, 0, 0, 1, pv},
            {tex[329746], x0 + 256, y0, 256, 450, 0, 0, 1, pv},
            {tex[332911], x0 + 16, y0 + 60, 224, 320, 0, 0, 0.9375f, 0.6445f},
            {tex[329742], x0 + 256, y0, 128, 450, 0, 0, 0.5f, pv},
            {tex[332913], x0 + 272, y0 + 60, 112, 320, 0, 0, 0.47f, 0.6445f},
            {tex[329746], x0 + 384, y0, 128, 450, 0.5f, 0, 1, pv},
            {tex[332766], x0 + 256.5f, y0, 128, 450, 0, 0, 1, 1},
            {tex[332768], x0 + 383.5f, y0, 128, 450, 0, 0, 1, 1},
            {tex[332770], x0 - 4, y0 + 384, 64, 64, 1, 0, 0, 1},
            {tex[332770], x0 + 192, y0 + 384, 64, 64, 0, 0, 1, 1},
            {tex[332770], x0 + 448, y0 + 384, 64, 64, 0, 0, 1, 1},
            {tex[329767], x0 + 506, y0 + 34, 64, 36, 0, 0, 1, 36.0f / 128},
            {tex[332772], x0 - 58, y0 + 34, 64, 36, 0, 0, 1, 36.0f / 128},
        };
        const u32 glyphs =
            (u32)(std::char_traits<char16_t>::length(TITLE) + std::char_traits<char16_t>::length(BODY) + 1);
        for (u32 i = 0; i < glyphs; ++i) {
            const float gx = x0 + 264 + (float)(i % 32) * 7, gy = y0 + 30 + (float)(i / 32) * 16;
            const float u = (float)(i % 8) / 8, v = (float)((i / 8) % 2) / 2;
            quads.push_back({tex[329741], gx, gy, 7, 12, u, v, u + 1.0f / 8, v + 0.5f});
        }
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        auto frame = [&] {
            SDL_SetRenderDrawColor(renderer, 40, 48, 60, 255);
            SDL_RenderClear(renderer);
            // One draw a texture run, as a renderer batches them.
            for (size_t i = 0; i < quads.size();) {
                vertices.clear();
                indices.clear();
                size_t j = i;
                for (; j < quads.size() && quads[j].texture == quads[i].texture; ++j)
                    AddQuad(&vertices, &indices, quads[j]);
                SDL_RenderGeometry(renderer, quads[i].texture, vertices.data(), (int)vertices.size(),
                                   indices.data(), (int)indices.size());
                i = j;
            }
            SDL_RenderPresent(renderer);
            glFinish();
        };
        frame();
        for (auto _ : state)
            frame();
        state.counters["quads"] = (double)quads.size();
    }
    for (const auto& [id, t] : tex)
        if (t)
            SDL_DestroyTexture(t);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BookSpreadSdl)->Name("BookSpread/sdl")->Unit(benchmark::kMillisecond);

}  // namespace
