// One layout pass of a 5,000-frame interface after the window changed between 1280 x 720 and
// 1920 x 1080: 50 windows of 100 controls each, placed by anchors, forms, anchor layouts and
// layout nodes. The peer gets the same tree as CEGUI windows with unified-dimension areas and
// layout containers, resizes its display and reads every rectangle back, as ours does. Both on
// one thread. The rectangles are not compared: the two systems place by their own rules
// (anchors and forms against unified dimensions, layout nodes against layout containers), so
// the pair measures the same tree, the same resizes and the same read-back.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/Null/Renderer.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Controls/UiLayout.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// With 100 controls to each of 50 windows the tree has 50 x 101 = 5,050 nodes below the root. Both
// builders and both bytes_per_node divisors take their counts from these two constants.
constexpr u32 WINDOWS = 50;
constexpr u32 CONTROLS = 100;

// Only the difference of two readings is used. Blocks that malloc maps straight from the system
// are counted in another field of mallinfo2 and do not show here.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// ---- Ours ------------------------------------------------------------------------------------

std::vector<std::unique_ptr<Ui::CLayout>> s_layouts;

// The window kinds that pass no size for their controls (2 and 3) depend on this 80 x 20 answer.
// It matches the area the peer gives its controls inside layout containers, so change both
// together.
i32 ControlProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = 80;
        m->answer[1] = 20;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A window whose children are arranged by layout nodes on FRAME_MSG_LAYOUT.
i32 NodeWindowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_LAYOUT) {
        auto* msg = reinterpret_cast<FrameMsgLayout*>(wparam);
        // The user data is an index into s_layouts, set by BuildOurs right after the window is
        // created. The entry must therefore outlive the window.
        s_layouts[FrameGetUserData(hdr.frameId)]->Arrange({0, 0, msg->clientWidth, msg->clientHeight});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Serves the root and the windows of kinds 0 to 2, which need nothing beyond the default handling.
i32 RootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<FrameId> s_frames;  // every window and control, read back after each pass

FrameId BuildOurs() {
    // The starting size is the small one, so the first timed pass, which goes to 1920 x 1080, is
    // already a real change.
    FrameSetUiSize(1280, 720);
    FrameId root = FrameCreate(0, 0, 0, RootProc, 0, nullptr);
    std::vector<FrameFormControl> rows(CONTROLS);
    for (u32 w = 0; w < WINDOWS; ++w) {
        // The kind picks how a window places its children: 0 anchors, 1 a form, 2 an anchor
        // layout, 3 layout nodes. Of 50 windows, kinds 0 and 1 get 13 each, kinds 2 and 3 get 12.
        u32 kind = w % 4;
        FrameId win = FrameCreate(root, 0, w + 1, kind == 3 ? NodeWindowProc : RootProc, 0, nullptr);
        s_frames.push_back(win);
        // Windows stand in rows of ten, about 20 units apart across and 30 down: w 13 is column 3,
        // row 1, so about {60, 30}.
        FrameSetRectAnchored(win, {(float)(w % 10) * 0.05f * 400, (float)(w / 10) * 30}, {400, 500},
                             w % 2 ? ANCHOR_LEFT | ANCHOR_BOTTOM : ANCHOR_RIGHT | ANCHOR_TOP);
        Ui::CLayout* layout = nullptr;
        if (kind == 3) {
            // The size is read before the push, so it is the index of the layout added next:
            // window 3 gets 0, window 7 gets 1.
            FrameSetUserData(win, s_layouts.size());
            s_layouts.push_back(std::make_unique<Ui::CLayout>());
            layout = s_layouts.back().get();
            layout->SetFrame(win);
            // This column stays open while the loop adds its rows; the second End after the loop
            // closes it.
            layout->BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
        }
        for (u32 c = 0; c < CONTROLS; ++c) {
            u32 id = c + 1;
            FrameId ctl = FrameCreate(win, 0, id, ControlProc, 0, nullptr);
            s_frames.push_back(ctl);
            switch (kind) {
            case 0: {
                static const u32 anchors[] = {ANCHOR_LEFT | ANCHOR_BOTTOM, ANCHOR_RIGHT | ANCHOR_TOP,
                                              ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM, 0};
                // Five columns 70 apart and rows 22 apart: c 7 is column 2, row 1, so {140, 22}.
                // The last control ends at 340 x 438, inside the 400 x 500 window.
                FrameSetRectAnchored(ctl, {(float)(c % 5) * 70, (float)(c / 5) * 22}, {60, 20}, anchors[c % 4]);
                break;
            }
            case 1: {
                static const u32 letters[] = {FrameFormAnchor::L | FrameFormAnchor::T,
                                              FrameFormAnchor::R | FrameFormAnchor::B,
                                              FrameFormAnchor::L | FrameFormAnchor::R | FrameFormAnchor::T, 0};
                // The array is shared by all form windows. Each one overwrites all 100 entries
                // before handing them over, so nothing of the previous window is left in it.
                rows[c] = FrameFormControl{id, (i32)(c % 5) * 70, (i32)(c / 5) * 22, 60, 20, letters[c % 4], 0, 0};
                break;
            }
            case 2:
                // Rows of ten: a control goes right of the previous one, and the first of a later
                // row goes below the first of the row above. Ids are c + 1, so c - 9 is the id of
                // control c - 10: c 20 goes below id 11.
                FrameAddLayoutItem(win, id, c == 0 ? FrameLayoutFlag::LEFT | FrameLayoutFlag::TOP
                                                   : (c % 10 ? FrameLayoutFlag::RIGHT_OF : FrameLayoutFlag::BELOW),
                                   c % 10 ? FRAME_LAYOUT_PREVIOUS : c - 9);
                break;
            default:
                if (c % 10 == 0) {
                    // Each new row first closes the one before it. At c 0 there is none, and an
                    // End there would close the column instead.
                    if (c)
                        layout->End();
                    layout->BeginRow(Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
                }
                layout->AddFrame(id, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true)->SetMargins(2, 1, 2, 1);
                break;
            }
        }
        // The form takes all its rows at once, so it is set after the loop. The letter gives each
        // window its own form name: window 1 has FormB, window 5 FormF.
        if (kind == 1)
            FrameSetFormWithControls(win, (u"Form" + std::u16string(1, (char16_t)(u'A' + w))).c_str(), {400, 500},
                                     CONTROLS, rows.data());
        // The first End closes the tenth row, the second the column.
        if (kind == 3) {
            layout->End();
            layout->End();
        }
    }
    // Placing everything once here puts the memory a first pass takes into the byte count and
    // keeps that pass out of the timing.
    FrameLayoutPass();
    return root;
}

void LayoutOurs(benchmark::State& state) {
    size_t before = HeapInUse();
    FrameId root = BuildOurs();
    size_t bytes = HeapInUse() - before;
    bool large = false;
    float sum = 0;
    for (auto _ : state) {
        // The size alternates so that every pass has a change to work through.
        large = !large;
        FrameSetUiSize(large ? 1920 : 1280, large ? 1080 : 720);
        FrameResetRects();
        FrameLayoutPass();
        for (FrameId frame : s_frames)
            sum += FrameGetRect(frame).x1;
    }
    benchmark::DoNotOptimize(sum);
    // Rate and invert together give seconds per pass: 2,000 passes in one second make 0.0005,
    // printed as 500u.
    state.counters["us"] = benchmark::Counter((double)state.iterations(),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                              benchmark::Counter::kIs1000);
    state.counters["bytes_per_node"] = (double)bytes / (WINDOWS * (CONTROLS + 1));
    // Frames go before s_layouts is cleared, because NodeWindowProc indexes that vector for any
    // layout message it gets.
    FrameDestroy(root);
    FrameResetGlobals();
    // The library calls this function again while it settles the iteration count. Entries left
    // over would be ids of destroyed frames, read back in the next run.
    s_layouts.clear();
    s_frames.clear();
}

// ---- CEGUI -----------------------------------------------------------------------------------

class QuietLogger : public CEGUI::Logger {
public:
    void logEvent(const CEGUI::String&, CEGUI::LoggingLevel) override {}
    void setLogFilename(const CEGUI::String&, bool) override {}
};

void LayoutCegui(benchmark::State& state) {
    // CEGUI makes its own default logger if none exists when the system starts, so this one must
    // come first. Being static, it is built once however often the function runs.
    static QuietLogger logger;
    size_t before = HeapInUse();
    CEGUI::NullRenderer& renderer = CEGUI::NullRenderer::bootstrapSystem();
    renderer.setDisplaySize(CEGUI::Sizef(1280, 720));
    CEGUI::System::getSingleton().notifyDisplaySizeChanged(CEGUI::Sizef(1280, 720));
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* root = wm.createWindow("DefaultWindow", "root");
    CEGUI::System::getSingleton().getDefaultGUIContext().setRootWindow(root);
    std::vector<CEGUI::Window*> all;
    std::vector<CEGUI::LayoutContainer*> containers;
    using CEGUI::UDim;
    using CEGUI::UVector2;
    for (u32 w = 0; w < WINDOWS; ++w) {
        u32 kind = w % 4;
        CEGUI::Window* win = wm.createWindow("DefaultWindow");
        win->setArea(UDim(0, (float)(w % 10) * 20), UDim(0, (float)(w / 10) * 30), UDim(0, 400), UDim(0, 500));
        root->addChild(win);
        all.push_back(win);
        CEGUI::Window* parent = win;
        // Kinds 2 and 3 get the same peer: a vertical container holding ten horizontal ones of ten
        // controls.
        if (kind >= 2) {
            auto* outer = static_cast<CEGUI::LayoutContainer*>(wm.createWindow("VerticalLayoutContainer"));
            win->addChild(outer);
            containers.push_back(outer);
            parent = outer;
        }
        CEGUI::LayoutContainer* row = nullptr;
        for (u32 c = 0; c < CONTROLS; ++c) {
            CEGUI::Window* ctl = wm.createWindow("DefaultWindow");
            all.push_back(ctl);
            float x = (float)(c % 5) * 70, y = (float)(c / 5) * 22;
            if (kind < 2) {
                switch (c % 4) {
                // A UDim is a share of the parent plus an offset. In a window 500 high, c 8 has y
                // 22 and its top at 500 - 22 - 20 = 458, so it keeps its distance from the bottom
                // edge.
                case 0: ctl->setArea(UDim(0, x), UDim(1, -y - 20), UDim(0, 60), UDim(0, 20)); break;
                case 1: ctl->setArea(UDim(1, -x), UDim(0, y), UDim(0, 60), UDim(0, 20)); break;
                // The width follows the parent: c 2 has x 140 and is 400 - 140 - 60 = 200 wide,
                // its right edge staying 60 inside the parent's.
                case 2: ctl->setArea(UDim(0, x), UDim(1, -y - 20), UDim(1, -x - 60), UDim(0, 20)); break;
                default: ctl->setArea(UDim(0.5f, -x), UDim(0.5f, -y), UDim(0, 60), UDim(0, 20)); break;
                }
                parent->addChild(ctl);
            } else {
                if (c % 10 == 0) {
                    row = static_cast<CEGUI::LayoutContainer*>(wm.createWindow("HorizontalLayoutContainer"));
                    parent->addChild(row);
                    containers.push_back(row);
                }
                ctl->setArea(UDim(0, 2), UDim(0, 1), UDim(0, 80), UDim(0, 20));
                row->addChild(ctl);
            }
        }
    }
    // Containers only note that they need layout, and no update is driven here to act on it, so
    // they are laid out by hand, now and after each resize.
    for (CEGUI::LayoutContainer* lc : containers)
        lc->layoutIfNecessary();
    size_t bytes = HeapInUse() - before;
    bool large = false;
    float sum = 0;
    for (auto _ : state) {
        large = !large;
        CEGUI::Sizef size(large ? 1920.0f : 1280.0f, large ? 1080.0f : 720.0f);
        renderer.setDisplaySize(size);
        CEGUI::System::getSingleton().notifyDisplaySizeChanged(size);
        for (CEGUI::LayoutContainer* lc : containers)
            lc->layoutIfNecessary();
        // CEGUI computes this rectangle lazily, on the first read after it became invalid, so the
        // read is part of the work being timed. The containers are not in the list, which leaves
        // the same 5,050 nodes as ours.
        for (CEGUI::Window* w : all)
            sum += w->getUnclippedOuterRect().get().d_max.d_x;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["us"] = benchmark::Counter((double)state.iterations(),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                              benchmark::Counter::kIs1000);
    // The bytes also cover the CEGUI system itself and the 264 layout containers, while the
    // divisor counts windows and controls alone.
    state.counters["bytes_per_node"] = (double)bytes / (WINDOWS * (CONTROLS + 1));
    // Destroyed windows wait in a dead pool until it is cleaned, which needs the window manager.
    // The system goes last, and has to go, since the next run bootstraps it anew.
    wm.destroyAllWindows();
    wm.cleanDeadPool();
    CEGUI::NullRenderer::destroySystem();
}

}  // namespace

// The unit applies to the printed time columns; the counters are scaled on their own.
BENCHMARK(LayoutOurs)->Name("Layout/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutCegui)->Name("Layout/cegui")->Unit(benchmark::kMicrosecond);
