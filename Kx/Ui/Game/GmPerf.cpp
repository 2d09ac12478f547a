// The performance line. Each frame keeps the line it was given and the text decoded from it;
// the module keeps the live frames, the graph and the refresh timer.
#include "Kx/Ui/Game/GmPerf.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgConn.h"

namespace {

constexpr float REFRESH_SECONDS = 1.0f;
constexpr u32 COUNTER_FRAMES = 12, PERIOD_FRAMES = 2, COUNTER_DRAWS = 4, PERIOD_DRAWS = 3;
constexpr u32 MSG_COUNTER_A = 0, MSG_COUNTER_B = 1;
constexpr u32 TEXT_ALIGN = 16;
// Turns bytes into units of 1,048,576, so 52,428,800 becomes 50 and fits the graph's range of 0 to
// 100.
constexpr float BYTES_TO_MIB = 1.0f / (1024.0f * 1024.0f);
// Must stay the index of "Memory" in SERIES_NAMES, as Sample scales that one value by it.
constexpr u32 MEMORY_STAT = 3;

// The position in this table is also the number passed to SndGetStat and the index of the colour,
// so a change of order has to be made in all three.
const char16_t* const SERIES_NAMES[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory", u"Cache Misses"};
const u32 SERIES_COLORS[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
const float SERIES_RANGE[2] = {0, 100};

class GmPerf;
// The live frames, not owned: each one enters itself in OnCreate and leaves in OnDestroy, so the
// refresh never meets a destroyed one.
std::vector<GmPerf*> s_frames;
// Exists just as long as s_frames has an entry.
HGrPerfGraph s_graph = nullptr;

class GmPerf final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        s_frames.push_back(this);
        // The first frame sets up the shared graph and timer; later ones only join the list. A new
        // frame has no text until the next refresh, up to a second later.
        if (s_frames.size() == 1) {
            s_graph = GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, SERIES_NAMES, SERIES_COLORS, SERIES_RANGE, 0, nullptr);
            EvtSetTimer(REFRESH_SECONDS, GmPerfRefresh, 0);
        }
    }
    void OnDestroy() {
        // The frame must leave the list before the check, which then tells whether it was the last
        // one and the timer and graph can go.
        s_frames.erase(std::remove(s_frames.begin(), s_frames.end(), this), s_frames.end());
        if (!s_frames.empty())
            return;
        EvtKillTimer(GmPerfRefresh, 0);
        HandleCloseSafe(s_graph);
        s_graph = nullptr;
    }

    // Keeps the coded form so that it can be decoded again after a change of language. The decoded
    // text arrives by FRAME_MSG_TEXT_DECODED, and until then the previous one is painted.
    void SetLine(const char16_t* coded) {
        m_coded = coded;
        FrameDecodeText(m_frameId, m_coded.c_str(), 0);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_TEXT_DECODED: {
                const auto& decoded = *reinterpret_cast<const FrameTextDecoded*>(wparam);
                m_decoded = decoded.text ? decoded.text : u"";
                // A new text needs both a repaint and a new size, since its length may differ.
                FrameInvalidateLayers(m_frameId, 1u << FRAME_LAYER_TEXT);
                FrameInvalidateSize(m_frameId);
                return 0;
            }
            case FRAME_MSG_LANGUAGE_CHANGED:
                // Before the first refresh there is nothing to decode again.
                if (!m_coded.empty())
                    FrameDecodeText(m_frameId, m_coded.c_str(), 0);
                return CTL_PASS;
            case FRAME_MSG_TEXT_STYLE:
                FrameInvalidateSize(m_frameId);
                FrameInvalidateContent(m_frameId);
                return CTL_PASS;
            case FRAME_MSG_PAINTED: {
                const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
                if (painted.layerMask & (1u << FRAME_LAYER_TEXT))
                    FrameAddText(m_frameId, m_decoded.c_str(), (u32)m_decoded.size(), painted.rect, TEXT_ALIGN,
                                 FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr, FRAME_LAYER_TEXT);
                return CTL_PASS;
            }
            case FRAME_MSG_RENDER_SCENE: Sample(); return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    const std::u16string& Decoded() const { return m_decoded; }

private:
    // Static because the graph belongs to the module and not to one frame. It runs on the scene
    // broadcast, independently of the one-second refresh of the text.
    static void Sample() {
        if (!s_graph)
            return;
        float values[GM_PERF_SERIES];
        for (u32 i = 0; i < GM_PERF_SERIES; ++i)
            values[i] = (float)SndGetStat(i);
        values[MEMORY_STAT] *= BYTES_TO_MIB;
        GrPerfGraphSetValues(s_graph, values);
    }

    std::u16string m_coded, m_decoded;
};

}  // namespace

i32 GmPerfProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<GmPerf>(hdr, wparam, lparam);
}

void GmPerfRefresh(const EvtHeader*, const void*) {
    // The line has room for one traffic figure, so the higher of the two rates is shown.
    const u32 traffic = std::max(MsgPerfGetRate(MSG_COUNTER_B), MsgPerfGetRate(MSG_COUNTER_A));
    const char16_t* line =
        TextEncode(GM_PERF_TEXT, TEXT_PARAM_NUM1, GrPerfGetCounter(COUNTER_FRAMES, PERIOD_FRAMES), TEXT_PARAM_NUM1 + 1,
                   GrPerfGetCounter(COUNTER_DRAWS, PERIOD_DRAWS), TEXT_PARAM_NUM1 + 2, traffic, 0u);
    // Copied before the loop, so the frames don't depend on how long the encoder's text stays
    // valid while they decode it.
    const std::u16string copy = line;
    for (GmPerf* frame : s_frames)
        frame->SetLine(copy.c_str());
    // Each refresh arms the next. Without frames the chain ends, and the next first frame starts
    // it again in OnCreate.
    if (!s_frames.empty())
        EvtSetTimer(REFRESH_SECONDS, GmPerfRefresh, 0);
}

// Hands out the module's own handle without a further reference: null while no frame lives, and no
// longer valid once the last one is destroyed.
HGrPerfGraph GmPerfGetGraph() {
    return s_graph;
}
