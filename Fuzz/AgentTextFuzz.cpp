// The texts over agents and the cinematic frame under what the servers and the agent views can
// send: name, bubble, party label and floater records of any agent id (past the agents' range
// too), numbers at their limits and any kind or icon mode; decoded texts of any units for the
// bubble's cleaning and the name's lines; agents moved anywhere, at depths near the camera's
// plane and behind it; avoidance passes and rendered frames; and the cinematic client's messages
// in any order with short payloads. Nothing may assert; the bubble's cleaning never lengthens a
// text.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrTrans.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Feeds the agent text frames and the cinematic frame with records, decoded texts and messages
// built from the input bytes. A stand-alone FuzzWorld answers the questions about agents, and its
// map changes between operations, so texts can outlive the agents they name. Each run creates a
// root, a view and a cinematic frame, performs up to 300 operations, then takes the frames down
// before the modules they use. The one explicit check is on the length of a cleaned bubble text;
// other failures show as asserts or crashes in the code under test.
constexpr u32 MAX_OPS = 300;
constexpr u32 CINEMATIC_MSGS[] = {UI_MSG_CINEMATIC_SKIP_COUNT, UI_MSG_LOAD_SCREEN_FADE,  UI_MSG_CINEMATIC_SUBTITLE,
                                  UI_MSG_CINEMATIC_CAPTION,    UI_MSG_CINEMATIC_BARS,    UI_MSG_CINEMATIC_END,
                                  UI_MSG_CINEMATIC_NO_SKIP,    UI_MSG_CINEMATIC_FADE_IN, UI_MSG_CINEMATIC_FADE_OUT,
                                  UI_MSG_PLAYER_FLAGS};

// Agents live in a map that the operations edit directly. Frames reach it through GmSetWorld, so
// it must stay installed until they are gone.
class FuzzWorld final : public GmWorld {
public:
    struct Agent {
        f32 p[3];
        f32 radius;
        u32 category;
    };
    std::map<u32, Agent> agents;
    bool flag2 = false;

    bool AgentValid(u32 a) override { return agents.count(a) != 0; }
    // The at lookup throws for a missing id, here and in AgentRadius, so callers have to ask
    // AgentValid first. AgentCategory answers 7 for a missing agent instead.
    void AgentPosition(u32 a, f32 out[3]) override { memcpy(out, agents.at(a).p, sizeof(f32) * 3); }
    f32 AgentRadius(u32 a) override { return agents.at(a).radius; }
    u32 AgentCategory(u32 a) override { return agents.count(a) ? agents.at(a).category : 7; }
    // Folds players onto the eight ids the operations use, whether or not such an agent exists at
    // the moment.
    u32 PlayerAgent(u32 player) override { return player % 8; }
    bool PlayerFlag2() override { return flag2; }
};

// An agent id: mostly a few live ones, sometimes any word.
u32 AgentId(FuzzReader& r) {
    const u8 b = r.Get<u8>();
    return b < 0xF0 ? b % 8 : r.Get<u32>();
}

// A text of the input's units (at most 80), kept for the run.
const char16_t* Units(FuzzReader& r, std::vector<std::u16string>* keep) {
    const u32 n = r.Get<u8>() % 81;
    std::u16string s;
    for (u32 i = 0; i < n; ++i) {
        const u8 b = r.Get<u8>();
        // Mostly the markup's own characters and letters.
        static const char16_t PICK[] = u"[];<p>ab ";
        // The remainder 9 covers the nine characters and leaves out the literal's closing zero.
        // The or with 1 keeps arbitrary units nonzero, so the text cannot end early.
        s += b < 0xC0 ? PICK[b % 9] : (char16_t)(r.Get<u16>() | 1);
    }
    // The vector owns the text, but its growth can move short strings, so the returned pointer
    // should be used before the next call.
    keep->push_back(s);
    return keep->back().c_str();
}

void Decode(FrameId control, const char16_t* text) {
    // A frame may lack the child asked for, in which case there is nothing to deliver to.
    if (!control)
        return;
    // Stands in for the text decoder's answer. The record is a local, so it is valid for the
    // duration of the send alone.
    FrameTextDecoded record{0, text};
    FrameMsgSend(FrameFromId(control), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared first and therefore destroyed last, after the world and the kept texts.
    FuzzGameUiScope scope;
    FuzzReader r{data, size};
    FuzzWorld world;
    GmSetWorld(&world);
    std::vector<std::u16string> keep;
    // A copy of the encoded id, so that records can point at it for the whole run.
    const std::u16string coded = TextEncodeId(3001);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameSetUiSize(800, 600);
    const FrameId view = FrameCreate(root, FRAME_STYLE_FILL_PARENT, 6, FrameDefProc, 0, nullptr);
    FrameLayoutPass();
    // With identity transforms, the coordinates of agents reach the projection unchanged, and the
    // small depths made below fall around the camera's plane.
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    // As the game view does when it starts.
    UiIconInit();
    AtInitialize();
    const FrameId cinematic = FrameCreate(view, FRAME_STYLE_FILL_PARENT | (r.Get<u8>() & 1 ? GM_CINEMATIC_STYLE_BLACK : 0),
                                          1, GmCinematicProc, 0, nullptr);
    (void)cinematic;

    for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
        switch (r.Get<u8>() % 11) {
            case 0: {
                // An agent anywhere, at depths near 0 and behind the camera too.
                const u32 a = r.Get<u8>() % 8;
                // One form is scaled down and shifted by -2 to crowd depths near the plane, the
                // other spreads them widely.
                const f32 z = (r.Get<u8>() & 1) ? r.Float() / 1000 - 2 : r.Float() * 10;
                world.agents[a] = {{r.Float() * 10, r.Float() * 10, z}, r.Float(), r.Get<u8>() % 8u};
                break;
            }
            // Texts made for the agent are left standing, so they have to cope with an id that is
            // no longer valid.
            case 1: world.agents.erase(r.Get<u8>() % 8); break;
            case 2: {
                const u32 agent = AgentId(r);
                // The fifth word is a signed byte widened with its sign: 0xFF becomes -1, not 255.
                const uintptr_t w[AT_NAME_WORDS] = {agent, r.Get<u8>() & 1u, r.Get<u8>() & 1u,
                                                    (r.Get<u8>() & 3) ? (uintptr_t)coded.c_str() : 0,
                                                    (uintptr_t)(i32)(i8)r.Get<u8>(), r.Get<u32>(), r.Get<u8>() % 12u, r.Get<u32>(),
                                                    (r.Get<u8>() & 1) ? (uintptr_t)coded.c_str() : 0, r.Get<u32>(), r.Get<u8>() % 12u};
                // The child id uses the remainder so that it stays inside the name range, while
                // the record keeps the full agent id.
                const FrameId name = FrameCreate(view, 0x100, AT_RANGE_NAME + (agent % AT_AGENT_RANGE), AtNameProc, (uintptr_t)w, nullptr);
                // Children 0 and 1 receive decoded texts directly, without waiting for a decoder.
                Decode(FrameGetChild(name, 0), Units(r, &keep));
                Decode(FrameGetChild(name, 1), Units(r, &keep));
                // The word count runs from 0 to AT_NAME_WORDS, so updates may carry just the front
                // part of the record.
                if (r.Get<u8>() & 1)
                    FrameSendMessage(name, AT_NAME_MSG_UPDATE, (uintptr_t)w, r.Get<u8>() % (AT_NAME_WORDS + 1));
                break;
            }
            case 3: {
                const u32 agent = AgentId(r);
                // One byte value in eight leaves the bubble without a coded text.
                const uintptr_t w[AT_MONOLOG_WORDS] = {agent, (r.Get<u8>() & 7) ? (uintptr_t)coded.c_str() : 0,
                                                       (r.Get<u8>() & 1) ? r.Get<u16>() : 0u, r.Get<u8>() & 1u};
                const FrameId bubble = FrameCreate(view, 0, AT_RANGE_MONOLOG + (agent % AT_AGENT_RANGE), AtMonologProc, (uintptr_t)w, nullptr);
                Decode(FrameGetChild(bubble, 3), Units(r, &keep));
                if (r.Get<u8>() & 1)
                    FrameBroadcast(UI_MSG_CHAT_FILTER_CHANGED, r.Get<u8>() % 5, 0);
                break;
            }
            case 4: {
                const u32 agent = AgentId(r);
                const u8 pick = r.Get<u8>();
                // A quarter of the byte values give the lowest number, a quarter the highest, and
                // half read a full word.
                const i32 number = pick < 0x40 ? INT32_MIN : pick < 0x80 ? INT32_MAX : (i32)r.Get<u32>();
                // The number goes through u32, so INT32_MIN arrives as 0x80000000 without sign
                // bits above it in a 64-bit word.
                const uintptr_t w[AT_FLOAT_WORDS] = {agent, r.Get<u8>() % 4u, (r.Get<u8>() & 1) ? (uintptr_t)coded.c_str() : 0,
                                                     r.Get<u32>(), r.Get<u8>() % 12u, r.Get<u8>() & 1u, r.Get<u8>() % 3u,
                                                     r.Get<u8>() % 4u, AgentId(r), (uintptr_t)(u32)number};
                const FrameProc procs[3] = {AtModelNumberProc, AtFloatProc, AtModelTextProc};
                // The three procedures get the same record layout, so one record serves whichever
                // is picked.
                const FrameId f = FrameCreate(view, 0, AT_RANGE_FLOAT + (agent % AT_AGENT_RANGE), procs[r.Get<u8>() % 3],
                                              (uintptr_t)w, nullptr);
                if (r.Get<u8>() & 1)
                    Decode(f, (r.Get<u8>() & 3) ? Units(r, &keep) : nullptr);
                break;
            }
            case 5: {
                // The record is a local passed by address, and ends with this case.
                const AtPartyCreate c{r.Get<u8>(), r.Get<u8>() % 5u,
                                      (r.Get<u8>() & 1) ? AT_PARTY_COLOR_ONE : AT_PARTY_COLOR_MANY};
                FrameCreate(view, 0x100, AT_RANGE_PARTY + c.playerId % 8, AtPartyProc, (uintptr_t)&c, nullptr);
                break;
            }
            case 6: {
                std::u16string before(Units(r, &keep));
                TArray<char16_t> text;
                // One element more than the text, for the closing zero set below.
                text.SetCount((u32)before.size() + 1);
                std::copy(before.begin(), before.end(), text.Ptr());
                text[(u32)before.size()] = 0;
                AtMonologCleanText(&text, r.Get<u8>() % 5, r.Get<u8>() & 1);
                // Both lengths are counted up to a zero, and Units puts no zero inside its texts,
                // so the comparison covers the full input.
                if (std::u16string(text.Ptr()).size() > before.size())
                    __builtin_trap();
                break;
            }
            case 7: AtAvoidUpdate(0.016f); break;
            case 8: {
                struct {
                    f32 smoothed, raw;
                    void* end;
                } msg{r.Float(), 0, nullptr};
                // The negated range test also catches NaN, which would fail both comparisons; such
                // a step becomes 0.05.
                if (!(msg.smoothed >= 0 && msg.smoothed < 10))
                    msg.smoothed = 0.05f;
                FrameMsgBroadcast(FRAME_MSG_RENDER, (uintptr_t)&msg, 0);
                // Timers advance by the same step the render message carried, followed by a layout
                // pass.
                FrameTimersAdvance(msg.smoothed);
                FrameLayoutPass();
                break;
            }
            case 9: {
                const u32 msg = CINEMATIC_MSGS[r.Get<u8>() % (sizeof(CINEMATIC_MSGS) / sizeof(CINEMATIC_MSGS[0]))];
                // Texts are the client's (a coded text or none); the other words any value.
                const bool text = msg == UI_MSG_CINEMATIC_SUBTITLE || msg == UI_MSG_CINEMATIC_CAPTION;
                // Words that the receiver reads as text must be null or point at a real string, so
                // arbitrary values go to the other words alone.
                const auto word = [&](bool isText) -> uintptr_t {
                    if (isText)
                        return (r.Get<u8>() & 1) ? (uintptr_t)coded.c_str() : 0;
                    return r.Get<u32>();
                };
                // A caption has texts in its first two words, a subtitle in its first.
                const uintptr_t w0 = word(text), w1 = word(msg == UI_MSG_CINEMATIC_CAPTION);
                const uintptr_t w[3] = {w0, w1, r.Get<u16>()};
                // The count of 0 to 3 may fall short of what the message uses; with 0 the pointer
                // is null as well.
                const u8 words = r.Get<u8>() % 4;
                world.flag2 = r.Get<u8>() & 1;
                // These two carry their value in the parameter itself, not behind a pointer to
                // words.
                if (msg == UI_MSG_LOAD_SCREEN_FADE || msg == UI_MSG_CINEMATIC_BARS)
                    FrameBroadcast(msg, r.Get<u8>(), 0);
                else
                    FrameBroadcast(msg, words ? (uintptr_t)w : 0, words);
                FrameLayoutPass();
                break;
            }
            case 10: {
                // A text of one agent goes, as the view removes them.
                const u32 range = (1 + r.Get<u8>() % 4) * AT_RANGE_FLOAT;
                // Draws a new child id on each turn and stops at the first one that has no frame.
                while (const FrameId child = FrameGetChild(view, range + r.Get<u8>() % 8))
                    FrameDestroy(child);
                break;
            }
        }
    }
    // Frames go first, while the modules and the world they call are still there.
    FrameDestroy(root);
    AtShutdown();
    UiIconShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    // The world is a local of this function, so the global pointer is cleared before it goes out
    // of scope.
    GmSetWorld(nullptr);
    return 0;
}
