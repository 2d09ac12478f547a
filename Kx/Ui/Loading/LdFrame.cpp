/*
 * Shows the load screen: a picture of the map or its region, a progress bar, status texts and the
 * server's address. LdFrameProc turns frame messages into calls to the functions below, which
 * share the single s_load record, so only one screen may exist at a time. Creation sets the
 * load-time frame rate limit, starts the load tracking and builds the children; destruction sets
 * the saved limit and ends the tracking. In between, each update polls the tracker and changes the
 * bar and texts when its signature differs from the last one shown. A fade message stops these
 * updates and fades the frame out.
 */
#include "Kx/Ui/Loading/LdFrame.h"

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Download/DnTrack.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// OnCreate assigns FLAG_BUILT outright instead of adding it, which also clears a FLAG_FADING left
// from the previous screen.
enum : u32 {
    FLAG_BUILT = 0x1,
    FLAG_FADING = 0x2,
};

constexpr u32 STYLE_TOP = 256, STYLE_SERVER = 0, STYLE_BAR = 0x2100, STYLE_MISSION = 0x24000;
constexpr u32 STYLE_STATE = 0x80100, STYLE_QUEUE = 0x8100, STYLE_PICTURE = 0x2080, STYLE_BANNER = 128;
constexpr u32 SERVER_COLOR = 0xFF7F7F7F, MISSION_COLOR = 0xFFFFFFFF;
constexpr u32 STATE_TEXT_FLAGS = 8;
constexpr u32 TEXT_CHECKING = 680, TEXT_KB = 681, TEXT_MB = 682, TEXT_WRITING = 683, TEXT_DONE = 684,
              TEXT_NO_SERVER = 685, TEXT_QUEUE = 686, TEXT_EMPTY = 1;
constexpr u32 ADDRESS_CHARS = 32;
constexpr u32 SNAPSHOT_CAP = 1024;
constexpr u32 CAPS_RENDER_TARGETS = 0x80000;
constexpr float TOP_IMAGE_SHARE = 0.13020833f, BAR_SHARE = 0.8f, TEXT_GAP = 4;
constexpr float BAR_HEIGHT = 16, TEXT_HEIGHT = 20;
constexpr u32 ART_OP = 7;
constexpr u32 MAP_WORD_ART_KIND = 2;  // the map record's loading-art kind

constexpr char16_t ART_TOP[] = {0x268C, 0x0103, 0};
// The region arts are 512 by 256 texels.
constexpr FrameVec2 REGION_ART_DIMS = {512, 256};

// A run of art kinds that share the second character of their path. The first character is c0[kind
// - firstKind], and seven places are enough for the longest run, 1 to 7.
struct RegionArt {
    u32 firstKind, lastKind;
    char16_t c1;
    u16 c0[7];  // by kind from firstKind
};
// The runs cover kinds 1 to 26 without gaps. Kind 0 and kinds above 26 match none and get the
// default art. LdRegionArt has buffers for kinds up to 26, so a higher kind here needs more of
// them.
constexpr RegionArt REGION_ARTS[] = {
    {1, 7, 0x0102, {0x116E, 0x1172, 0x1174, 0x1170, 0x116A, 0x1176, 0x116C}},
    {8, 11, 0x0102, {0x85A9, 0x85A3, 0x85A7, 0x85A5}},
    {12, 16, 0x0103, {0x26B8, 0x26B6, 0x26B2, 0x26B4, 0x26BA}},
    {17, 20, 0x0104, {0x5A40, 0x5A46, 0x5A42, 0x5A44}},
    {21, 21, 0x0104, {0x8128}},
    {22, 25, 0x0105, {0x2BD2, 0x2BCC, 0x2BD0, 0x2BCE}},
    {26, 26, 0x0105, {0xA8C7}},
};
constexpr char16_t REGION_ART_DEFAULT[] = {0x1168, 0x0102, 0};

// One load screen at a time.
struct LoadScreen {
    u32 count = 0;
    // Zero when there is no screen, which makes Child return 0 as well.
    FrameId frame = 0;
    u32 mapId = UI_MAP_NONE;
    u32 flags = 0;
    u32 savedFrameRate = 0;
    // The tracker signature last shown, which is compared for equality only.
    u32 lastCount = 0;
    u32 lastRefreshMs = 0;
    // Tells whether lastRefreshMs holds a real time yet; until then the refresh interval is not
    // applied.
    bool refreshed = false;
};
LoadScreen s_load;

struct CreateParams {
    u32 mapId, snapshot, track;
};

bool DeviceUp() {
    return GrDeviceExists();
}

// The map's constant record, or null for an id past the tables (a server's word: no map).
const u32* MapRecord(u32 mapId) {
    if (mapId < MISSION_MAPS)
        return ConstMissionGet(mapId);
    if (mapId != UI_MAP_NONE)
        LogMsg(2, "Load screen: map %u is past the map tables; shown as no map", mapId);
    return nullptr;
}

FrameId Child(u32 child) {
    return s_load.frame ? FrameGetChild(s_load.frame, child) : 0;
}

// Rounds up to a power of two but stops at SNAPSHOT_CAP: 800 gives 1024, 512 stays 512, and 1920
// gives 1024, less than was asked. Zero gives 1.
u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v && p < SNAPSHOT_CAP)
        p <<= 1;
    return p;
}

// The picture of the map (child 6): a snapshot of the map when one can be taken, else the art
// of its region.
void SetBackground(FrameId frame, bool snapshot) {
    // An existing picture is removed first, so the child id never stands for two frames.
    if (const FrameId old = FrameGetChild(frame, LD_CHILD_PICTURE))
        FrameDestroy(old);
    const FrameId picture = FrameCreate(frame, STYLE_PICTURE, LD_CHILD_PICTURE, CtlImgProc, 0, nullptr);
    FrameSetZOrder(picture, -1);
    FrameSetHideable(picture, false);

    const u32* record = MapRecord(s_load.mapId);
    FrameImageRecord image{};
    // A snapshot needs a known map, a caller who asked for one, and a device. Below, the map must
    // also be built and the device must support render targets and report a nonzero size. If any
    // of these fails, the material stays empty and the region art is used.
    if (record && snapshot && s_load.mapId != LD_MAP_REGION_ART_ONLY && DeviceUp()) {
        const u32 w = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), h = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
        if (!MapIsCreated()) {
            LogMsg(2, "Load screen: a picture of map %u was asked for before the map was built", s_load.mapId);
        } else if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS) && w && h) {
            u32 tw = 0, th = 0;
            LdSnapshotTextureSize(w, h, &tw, &th);
            image.material = LdSnapshot(w, h, tw, th);
            image.texPos = {0, 0};
            image.texSize = {1, 1};
            // The image keeps the screen's size even when the texture is smaller. A 1920 by 1080
            // screen is held in a 1024 by 1024 texture, and the full texture range is stretched
            // back over the screen's proportions.
            image.imageSize = {(float)w, (float)h};
        }
    }
    // Also catches a snapshot that was attempted but gave no material.
    if (!image.material) {
        const char16_t* art = LdRegionArt(record ? record[MAP_WORD_ART_KIND] : 0);
        image.material = FrameArtGetMaterial(art, ART_OP, 0);
        // Insets the art by half a texel on each side. Across, sampling runs from 0.5/512 over a
        // width of 511/512 to 511.5/512, so filtering does not reach past the outer texels'
        // centres.
        image.texPos = {0.5f / REGION_ART_DIMS.x, 0.5f / REGION_ART_DIMS.y};
        image.texSize = {1 - 1 / REGION_ART_DIMS.x, 1 - 1 / REGION_ART_DIMS.y};
        image.imageSize = REGION_ART_DIMS;
    }
    if (image.material) {
        FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&image, 0);
        // This function's own handle is closed only after the picture has been sent the image.
        HandleClose(image.material);
    }
}

FrameId CreateText(FrameId frame, u32 child, u32 style, i32 z, const char16_t* name) {
    const FrameId id = FrameCreate(frame, style, child, CtlTextProc, 0, name);
    FrameSetZOrder(id, z);
    return id;
}

void Build(FrameId frame) {
    const u32* record = MapRecord(s_load.mapId);
    const FrameId mission = CreateText(frame, LD_CHILD_MISSION, STYLE_MISSION, 1, u"Mission");
    if (record)
        CtlTextSetText(mission, TextEncodeId(record[MISSION_WORD_TEXT_A]));
    CtlTextSetColor(mission, MISSION_COLOR);

    // The game's action bar in its first textured skin (a new bar shows the plain fill).
    const FrameId bar = FrameCreate(frame, STYLE_BAR, LD_CHILD_BAR, UiCtlProgressActionProc, 0, nullptr);
    FrameSetZOrder(bar, 1);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0, 0);
    // With the maximum set to the tracker's complete value, OnUpdate can pass the tracked value to
    // the bar without scaling it.
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, DN_TRACK_COMPLETE, 0);

    // Both texts start with the checking message and keep it until the first refresh in OnUpdate
    // replaces it.
    for (u32 child : {LD_CHILD_STATE, LD_CHILD_QUEUE}) {
        const FrameId text = CreateText(frame, child, child == LD_CHILD_STATE ? STYLE_STATE : STYLE_QUEUE, 1, nullptr);
        FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, STATE_TEXT_FLAGS, 0);
        CtlTextSetText(text, TextEncodeId(TEXT_CHECKING));
    }

    FrameCreate(frame, STYLE_BANNER, LD_CHILD_BANNER, LdFrameBannerProc, 0, nullptr);

    HGrMaterial top = FrameArtGetMaterial(ART_TOP, ART_OP, 0);
    const FrameImageRecord image{top, {0, 0}, {1, 1}, {1024, 128}};
    FrameCreate(frame, STYLE_TOP, LD_CHILD_TOP, CtlImgProc, (uintptr_t)&image, nullptr);
    HandleClose(top);
    FrameSetForm(frame, u"Loading");
}

void OnCreate(FrameId frame, const CreateParams& params) {
    ASSERTMSG(!s_load.count++, "!count++");
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    if (DeviceUp()) {
        s_load.savedFrameRate = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT);
        for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            GrDeviceSetMetric(nullptr, mode, GR_METRIC_FRAME_RATE_LIMIT, LD_FRAME_RATE);
    }
    const FrameId server = CreateText(frame, LD_CHILD_SERVER, STYLE_SERVER, 2, u"ServerIp");
    CtlTextSetColor(server, SERVER_COLOR);
    // Hidden until an address is known; ShowServerAddress takes the hidden state as the sign that
    // it still has work to do.
    FrameShow(server, false);
    s_load.frame = frame;
    s_load.flags = FLAG_BUILT;
    // Must be set before SetBackground and Build, which both read the map from s_load and not from
    // the parameters.
    s_load.mapId = params.mapId;
    SetBackground(frame, params.snapshot != 0);

    FrameRegisterBroadcast(frame, FRAME_MSG_UPDATE);
    UiModules().loadRequestStartFiles();
    // Forgets the previous screen's progress, so the first status with a nonzero signature is
    // shown without waiting for the interval.
    s_load.lastCount = 0;
    s_load.refreshed = false;
    UiModules().loadTrackBegin(params.track != 0);
    Build(frame);
    LogMsg(2, "Load screen created");
}

// Undoes what OnCreate set up. Clearing the frame at the end keeps Child from looking for children
// in a destroyed screen.
void OnDestroy(FrameId frame) {
    ASSERTMSG(s_load.count, "count");
    --s_load.count;
    if (DeviceUp())
        for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            GrDeviceSetMetric(nullptr, mode, GR_METRIC_FRAME_RATE_LIMIT, s_load.savedFrameRate);
    UiModules().loadTrackEnd();
    FrameUnregisterBroadcast(frame, FRAME_MSG_UPDATE);
    s_load.frame = 0;
    LogMsg(2, "Load screen destroyed");
}

void OnLayout(FrameId frame, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    // Frames are placed from the bottom-left corner, y up.
    const float barWidth = BAR_SHARE * w, barX = (w - barWidth) / 2;
    // In a client area of 1000 by 960 the bar is 800 wide at x 100, and its lower edge is at 960 -
    // 20 - 16 = 924. The texts sit under it at 924 - 4 - 20 = 900, and the top image is 125 high,
    // from 835 up.
    const float barY = h - h / 48 - BAR_HEIGHT;
    if (const FrameId bar = FrameGetChild(frame, LD_CHILD_BAR))
        FrameSetRect(bar, {barX, barY}, {barWidth, BAR_HEIGHT});
    const float textY = barY - TEXT_GAP - TEXT_HEIGHT;
    const FrameId state = FrameGetChild(frame, LD_CHILD_STATE);
    const FrameId queue = FrameGetChild(frame, LD_CHILD_QUEUE);
    // Without a state text the queue text has the whole width of the bar to itself.
    float stateEnd = barX;
    if (state) {
        const FrameVec2 size = FrameMeasure(state, {barWidth, TEXT_HEIGHT});
        FrameSetRect(state, {barX, textY}, {size.x, TEXT_HEIGHT});
        stateEnd = barX + size.x;
    }
    if (queue) {
        const FrameVec2 size = FrameMeasure(queue, {barWidth, TEXT_HEIGHT});
        const float x = barX + barWidth - size.x;
        FrameSetRect(queue, {x, textY}, {size.x, TEXT_HEIGHT});
        // The queue text is aligned to the bar's right end and hidden if it would run into the
        // state text. With the bar from 100 to 900 and a state text 500 wide, a queue text of 300
        // starts at 600 and just fits, while one of 350 starts at 550 and is hidden.
        FrameShow(queue, x >= stateEnd);
    }
    const float topHeight = TOP_IMAGE_SHARE * h;
    if (const FrameId top = FrameGetChild(frame, LD_CHILD_TOP))
        FrameSetRect(top, {0, h - topHeight}, {w, topHeight});
}

// Called on each update until it succeeds. While there is no address, or its family is 0, the text
// stays hidden and the next update tries again; once shown, it is not written again.
void ShowServerAddress() {
    const FrameId server = Child(LD_CHILD_SERVER);
    if (!server || FrameIsShown(server))
        return;
    NetAddress address{};
    if (!UiModules().missionGetJoinAddress(&address) || !address.family)
        return;
    char16_t text[ADDRESS_CHARS + 1];
    ExeAddrToString(&address, text, ADDRESS_CHARS + 1, 0);
    CtlTextSetLiteral(server, text);
    FrameShow(server, true);
}

void OnUpdate() {
    // A screen that is fading out keeps its last texts and bar position.
    if (s_load.flags & FLAG_FADING)
        return;
    ShowServerAddress();
    DnTrackStatus status{};
    UiModules().loadTrackStatus(&status);
    const u32 now = TimeGetMs();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5
    // is 10. A change that arrives too early is not lost, since lastCount is left as it was and a
    // later update still sees the difference.
    if ((s_load.refreshed && now - s_load.lastRefreshMs < LD_REFRESH_MS) || status.signature == s_load.lastCount)
        return;
    s_load.refreshed = true;
    s_load.lastRefreshMs = now;
    s_load.lastCount = status.signature;
    if (const FrameId bar = Child(LD_CHILD_BAR))
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, status.value, 0);
    // A phase without a text of its own gives null, and the previous text stays.
    if (const FrameId state = Child(LD_CHILD_STATE))
        if (const char16_t* text = LdStateText(status.phase, status.bytes, status.rate))
            CtlTextSetText(state, text);
    if (const FrameId queue = Child(LD_CHILD_QUEUE)) {
        // A count of -1 means there is no number to show, so the text is set to TEXT_EMPTY, while
        // 0 is still shown as a count.
        if (status.filesLeft == -1)
            CtlTextSetText(queue, TextEncodeId(TEXT_EMPTY));
        else
            CtlTextSetText(queue, TextEncode(TEXT_QUEUE, TEXT_PARAM_NUM1, (u32)status.filesLeft, 0u));
    }
}

// The flag is raised first so that no update changes the screen during the fade. The fade is asked
// to destroy the frame at its end, and OnDestroy does the cleaning up then.
void OnFade(FrameId frame) {
    s_load.flags |= FLAG_FADING;
    if (s_load.flags & FLAG_BUILT)
        FrameFadeOpacity(frame, 1, 0, LD_FADE_SECONDS, FRAME_FADE_DESTROY);
}

}  // namespace

void LdSnapshotTextureSize(u32 width, u32 height, u32* texWidth, u32* texHeight) {
    *texWidth = NextPowerOfTwo(width);
    *texHeight = NextPowerOfTwo(height);
}

const char16_t* LdRegionArt(u32 artKind) {
    // Each kind has its own static buffer, so a returned path stays valid after the call and is
    // not overwritten when another kind is asked for.
    static char16_t paths[27][3];
    for (const RegionArt& r : REGION_ARTS) {
        if (artKind < r.firstKind || artKind > r.lastKind)
            continue;
        char16_t* p = paths[artKind];
        // Kind 14 falls in the run 12 to 16 at index 2, which gives the characters 0x26B2 and
        // 0x0103.
        p[0] = r.c0[artKind - r.firstKind];
        p[1] = r.c1;
        p[2] = 0;
        return p;
    }
    return REGION_ART_DEFAULT;
}

// Returns null for a phase it does not know, which OnUpdate takes as leaving the text alone.
const char16_t* LdStateText(u32 state, u32 firstBytes, u32 secondBytes) {
    switch (state) {
        case DN_PHASE_IDLE:
        case 1: return TextEncodeId(TEXT_CHECKING);
        case DN_PHASE_DOWNLOADING: {
            const u32 f = firstBytes / 1024;
            // The second figure is rounded to the nearest KB, so 700 bytes give 1, whereas the
            // first is cut down. The sum is made in 64 bits because adding 512 to a value near the
            // top of 32 bits would wrap.
            const u32 s = (u32)(((u64)secondBytes + 512) / 1024);
            if (f < 1000)
                return TextEncode(TEXT_KB, TEXT_PARAM_NUM1, f, TEXT_PARAM_NUM1 + 1, s, 0u);
            // The MB figure is passed as a whole part and one decimal digit, counting 1000 KB to
            // the MB: 1536000 bytes are 1500 KB, which gives 1 and 5.
            return TextEncode(TEXT_MB, TEXT_PARAM_NUM1, f / 1000, TEXT_PARAM_NUM1 + 1, (f / 100) % 10,
                              TEXT_PARAM_NUM1 + 2, s, 0u);
        }
        case DN_PHASE_WRITING: return TextEncodeId(TEXT_WRITING);
        case DN_PHASE_COMPLETE: return TextEncodeId(TEXT_DONE);
        case DN_PHASE_NO_SERVER: return TextEncodeId(TEXT_NO_SERVER);
        default: return nullptr;
    }
}

i32 LdFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The message holds a pointer to the creation parameter, which is itself a pointer,
            // hence the double step. A null parameter gives a screen with no map, no snapshot and
            // a track value of 0.
            const auto* params = *reinterpret_cast<const CreateParams* const*>(wparam);
            OnCreate(hdr.frameId, params ? *params : CreateParams{UI_MAP_NONE, 0, 0});
            break;
        }
        case FRAME_MSG_DESTROY: OnDestroy(hdr.frameId); break;
        case FRAME_MSG_LAYOUT: OnLayout(hdr.frameId, *reinterpret_cast<const FrameMsgLayout*>(wparam)); break;
        case FRAME_MSG_UPDATE: OnUpdate(); break;
        // The fade message is answered here with 1; the other messages go on to the default
        // procedure after their handler.
        case LD_MSG_FADE: OnFade(hdr.frameId); return 1;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 LdFrameBannerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu); break;
        case FRAME_MSG_PAINTED: {
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            // The banner is added only when bit 0 of the layer mask is set, so painting other
            // layers alone does not add it again.
            if (p->layerMask & 1)
                UiArtAddBanner(hdr.frameId, {p->width, p->height}, 0);
            break;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
