// The selector of the select screen: a card per slot on the card chooser, a character's card
// holding a copy of its record, a reference of its model and the picture of the region where the
// character was last, a free slot's card none. While the device can render to textures, every
// visible character card shows a live portrait of its model before that picture, drawn into a
// ring of eight small targets. The chooser's picks come back to the screen with the card's
// character. Under the cards, along the selector's bottom edge, lies a strip of art whose two
// ends keep their size while its middle stretches.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"

namespace {

// The id under which OnCreate makes the chooser. Cards() finds the frame again by it, and OnNotify
// checks the sender of a notice against it.
constexpr u32 CHILD_CARDS = 0;
constexpr UiCardSelectParams CARD_PARAMS = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
constexpr u32 CARD_PICTURE = 164398;
// The size of the target ring. Up to eight cards on show have a target each; a ninth would draw
// over the target of the first.
constexpr u32 PORTRAITS = 8;
constexpr Coord2u PORTRAIT_SIZE = {128, 128};
// The bit of the device's caps metric that OnCreate tests before it makes the portrait targets.
constexpr u32 CAPS_RENDER_TARGETS = 0x80000;
// The portrait's camera: before and above the character's head point, with a narrow lens.
constexpr GrVec3 HEAD_MISSING = {0, 0, -60};
// Offsets from the head point to the eye along y and z. With no head point the head is (0, 0,
// -60), so the eye stands at (0, 77.077, -32.2723).
constexpr float EYE_AHEAD = 77.077f, EYE_ABOVE = 27.7277f;
// The lens's full angle in radians, and the distance at which RenderPortrait sizes its view
// rectangle: 1000 * tan(0.21055 / 2) is about 105.7 units to each side of the centre.
constexpr float LENS = 0.21055f, LENS_DISTANCE = 1000;
// The strip: art 200570 of 1024 x 256 texels, 256 units high, its ends 502 units wide (each half
// the selector when it is narrower than both).
constexpr u32 STRIP_ART = 200570, STRIP_ART_OP = 7;
constexpr Coord2u STRIP_ART_SIZE = {1024, 256};
constexpr float STRIP_HEIGHT = 256, STRIP_END = 502;

// The backdrop of a portrait: the whole target.
struct BackdropVertex {
    // Positions already span -1 to 1, so the quad covers the target only while the world, view and
    // projection transforms are all identity.
    float position[3];
    float uv[2];
};
constexpr u32 BACKDROP_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
// The corners run clockwise from the top left. v grows downward while y grows upward, which keeps
// the picture upright.
constexpr BackdropVertex s_backdrop[4] = {
    {{-1, 1, 0.5f}, {0, 0}}, {{1, 1, 0.5f}, {1, 0}}, {{1, -1, 0.5f}, {1, 1}}, {{-1, -1, 0.5f}, {0, 1}}};
// Two triangles that share the diagonal from corner 0 to corner 2.
constexpr u16 s_backdropIndices[6] = {0, 1, 2, 0, 2, 3};

// Makes a material with a single texture layer. The caller owns the returned handle and goes on
// owning its texture handle.
HGrMaterial TextureMaterial(HGrTexture texture) {
    const u32 op = GR_TEXOP_LOAD;
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
}

HGrMaterial FileMaterial(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    // The local texture handle is closed once the material exists, so the material has to keep its
    // own hold on the texture. The caller closes the material.
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    HGrMaterial material = TextureMaterial(texture);
    HandleCloseSafe(texture);
    return material;
}

// A card owns a counted reference of its model and the handles of its two backdrop objects. The
// struct has no destructor and a copy of it adds no reference, so release goes through Drop.
struct SelectorCard {
    bool character;  // false: a free slot
    GcCharacterEntry record;
    // Null for a free slot, and also for a character whose slot came without a model; OnRenderUi
    // draws no portrait for either.
    UiChModel* model;
    HGrGeoset backdropQuad;
    HGrModel backdrop;
};

// Card i here is card i of the chooser: Add and Clear change both lists together, and Remove
// empties a card in place. Messages carry bare indices, so a change to one list alone would send
// picks and portraits to the wrong character. Names are looked up in the copied records, which is
// why Rename has to update them.
class UiChSelector final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, UiCardSelectProc, (uintptr_t)&CARD_PARAMS, nullptr);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        // The device is asked for its caps only if there is one. Without the targets
        // m_targetsReady stays false, OnRenderUi does nothing, and the cards keep the plain
        // picture they were added with.
        if (GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS))
            CreateTargets();
        m_cardMaterial = FileMaterial(CARD_PICTURE);
    }
    // Releases all that the selector holds: the cards' references, the ring and the plain card
    // material. The chooser is a child frame and is not destroyed here.
    void OnDestroy() override {
        DropCards();
        ReleaseTargets();
        HandleCloseSafe(m_cardMaterial);
    }

    void OnPainted(const FramePaintedMsg& painted) override {
        const FrameRect& r = painted.rect;
        // An empty or inverted rectangle has no strip.
        if (r.x1 <= r.x0 || r.y1 <= r.y0)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(STRIP_ART, path);
        // Only the first and third margins are set, so the art is cut into left end, middle and
        // right end and not across its height.
        const float ends[4] = {STRIP_END, 0, STRIP_END, 0};
        // y grows upward in frame rectangles, so y0 is the bottom edge and the strip reaches 256
        // units up from it.
        FrameAddArtSliced(m_frameId, {r.x0, r.y0, r.x1, r.y0 + STRIP_HEIGHT}, ends, path, STRIP_ART_SIZE, STRIP_ART_OP,
                          0, 0, nullptr);
    }

    // Portraits of the cards the chooser shows, each into the next target of the ring.
    void OnRenderUi(float) override {
        if (!m_targetsReady || !FrameIsVisible(m_frameId))
            return;
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            // Preset to 0, so a chooser that leaves the answer unwritten counts the card as not
            // shown.
            u32 shown = 0;
            FrameSendMessage(Cards(), UI_CARD_MSG_IS_ON_SCREEN, i, (uintptr_t)&shown);
            if (!shown || !m_cards[i].model)
                continue;
            // The ring moves on before each portrait and is not reset between frames. With three
            // cards on show, the first frame draws into targets 1, 2 and 3, the next into 4, 5 and
            // 6, and the one after into 7, 0 and 1.
            m_ring = (m_ring + 1) % PORTRAITS;
            RenderPortrait(m_cards[i], m_targets[m_ring]);
            // A card's target changes from frame to frame, so the chooser is given the material of
            // the newest one after each portrait.
            const UiCardPicture picture{i, m_targetMaterials[m_ring]};
            FrameSendMessage(Cards(), UI_CARD_MSG_SET_PICTURE, (uintptr_t)&picture, 0);
        }
    }

    void OnNotify(const NotifyParams& n) override {
        // Lets through only the chooser's pick notice, and only when it carries data.
        if (n.childId != CHILD_CARDS || n.notifyId != UI_CARD_NOTIFY_PICKED || !n.data)
            return;
        const auto& notice = *reinterpret_cast<const UiCardNotice*>(n.data);
        if (notice.index >= m_cards.Count())
            return;
        const SelectorCard& card = m_cards[notice.index];
        // The name is a local copy and the notice points into it, so the receiver must copy the
        // text if it needs it after the call. A free slot is reported with a null name and its
        // index.
        const UiChName name = UiChNameOf(card.record.name);
        const UiChPicked picked{card.character ? name.text : nullptr, notice.word, notice.index};
        FrameNotifyParent(m_frameId, UI_CH_SELECTOR_NOTIFY_PICKED, (uintptr_t)&picked, 0);
    }

    // Appends a card to m_cards and then one to the chooser, which gives both the same index. A
    // slot without a record leaves the card cleared, as a free slot. The record is copied, so the
    // slot's own need not outlive the call.
    void Add(const UiChSlot& slot) {
        SelectorCard* card = m_cards.New();
        *card = SelectorCard{};
        if (slot.record) {
            card->character = true;
            card->record = *slot.record;
            card->model = slot.model;
            // The card takes its own reference, which Drop gives back; the caller keeps the one it
            // had.
            if (card->model)
                UiChModelAddRef(card->model);
            // The region's material is needed only to build the backdrop model, so its handle is
            // closed right after. The quad's handle stays with the card until Drop.
            HGrMaterial region = FileMaterial(UiChSelectorRegionPicture(card->record));
            card->backdropQuad = GrGeosetCreate(4, BACKDROP_FVF, s_backdrop, 6, s_backdropIndices, 0);
            const void* geometry = card->backdropQuad;
            card->backdrop = GrModelCreate(1, &geometry, &region, nullptr, nullptr);
            HandleCloseSafe(region);
            // The backdrop stands where its vertices say: a model without a world transform of
            // its own is not drawn.
            if (card->backdrop) {
                // The push and pop leave the caller's world transform as it was; the model is
                // given the identity in between.
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(card->backdrop, 0);
                GrTransformPop(GR_TRANSFORM_WORLD);
            }
        }
        // Character cards start with the same plain picture as free slots; the first portrait
        // replaces it.
        const UiCardAdd add{1, m_cardMaterial, {0, 0, 1, 1}};
        FrameSendMessage(Cards(), UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    }

    // Empties the chooser and the card list together, so that indices start again from 0 in both.
    void Clear() {
        FrameSendMessage(Cards(), UI_CARD_MSG_CLEAR, 0, 0);
        DropCards();
    }

    // A null name clears the selection; a name that no card holds leaves the selection as it is.
    void Select(const char16_t* name) {
        if (!name) {
            FrameSendMessage(Cards(), UI_CARD_MSG_SELECT, UI_CARD_NONE, 0);
            return;
        }
        const u32 index = Find(name);
        if (index != UI_CARD_NONE)
            FrameSendMessage(Cards(), UI_CARD_MSG_SELECT, index, 0);
    }

    u32 SelectedCard() const {
        // Preset, so the result is UI_CARD_NONE if the chooser does not write an index.
        u32 card = UI_CARD_NONE;
        FrameSendMessage(Cards(), UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&card);
        return card;
    }

    // The character's card becomes a free slot's.
    void Remove(const char16_t* name) {
        const u32 index = Find(name);
        if (index == UI_CARD_NONE)
            return;
        // The card is cleared but not taken out of the list, so the cards after it keep their
        // indices.
        Drop(&m_cards[index]);
        // The chooser still shows a ring target, which will be drawn over with another character's
        // portrait, so the plain picture has to be put back.
        const UiCardPicture picture{index, m_cardMaterial};
        FrameSendMessage(Cards(), UI_CARD_MSG_SET_PICTURE, (uintptr_t)&picture, 0);
    }

    // Changes the name in the copied record, by which later selects, removals and picks find the
    // character. An old name that no card holds is ignored. The card, its model and its index stay
    // the same.
    void Rename(const UiChRenamed& renamed) {
        const u32 index = Find(UiChNameOf(renamed.oldName).text);
        if (index != UI_CARD_NONE)
            std::memcpy(m_cards[index].record.name, renamed.newName, sizeof(renamed.newName));
    }

private:
    FrameId Cards() const { return FrameGetChild(m_frameId, CHILD_CARDS); }

    // The index of the first character card with the name, or UI_CARD_NONE. Free slots are passed
    // over, since their cleared records hold no character's name.
    u32 Find(const char16_t* name) const {
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i].character && UiChNameIs(name, m_cards[i].record.name))
                return i;
        return UI_CARD_NONE;
    }

    // Gives back what the card owns and clears it. The clearing matters: a removed card stays in
    // the list and comes through here again in DropCards, which must not release the same model
    // twice.
    static void Drop(SelectorCard* card) {
        if (card->model)
            UiChModelRelease(card->model);
        HandleCloseSafe(card->backdrop);
        HandleCloseSafe(card->backdropQuad);
        *card = SelectorCard{};
    }

    void DropCards() {
        for (SelectorCard& card : m_cards)
            Drop(&card);
        m_cards.Clear();
    }

    // Eight targets, each proved by drawing into it once; all or none.
    void CreateTargets() {
        GrDeviceFlush(nullptr);
        bool ok = true;
        // Stops at the first target that fails. The flush after setting the target is the proof:
        // its result tells whether the device accepts the texture as a target.
        for (u32 i = 0; i < PORTRAITS && ok; ++i) {
            m_targets[i] = GrTextureCreateRenderTarget(PORTRAIT_SIZE, 1);
            ok = m_targets[i] != nullptr;
            if (ok) {
                GrDeviceSetRenderTarget(nullptr, m_targets[i], true);
                ok = GrDeviceFlush(nullptr) != 0;
                m_targetMaterials[i] = TextureMaterial(m_targets[i]);
                ok = ok && m_targetMaterials[i];
            }
        }
        // The device goes back to its default target before a failed set is released, so that no
        // target is closed while it is still set.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        if (!ok)
            ReleaseTargets();
        // Set last, because ReleaseTargets clears it; true only when all eight targets and their
        // materials exist.
        m_targetsReady = ok;
    }
    // Also cleans up a half-made set: slots that were not reached are still null. Setting each
    // handle to null makes a second call harmless, as when OnDestroy follows a failed
    // CreateTargets.
    void ReleaseTargets() {
        for (u32 i = 0; i < PORTRAITS; ++i) {
            HandleCloseSafe(m_targetMaterials[i]);
            HandleCloseSafe(m_targets[i]);
            m_targetMaterials[i] = nullptr;
            m_targets[i] = nullptr;
        }
        m_targetsReady = false;
    }

    // The character before its region's picture, seen from before its head.
    static void RenderPortrait(const SelectorCard& card, HGrTexture target) {
        TArray<float> positions, directions;
        UiChModelGetLinkPoints(card.model, UI_CH_MODEL_POINT_HEAD, &positions, &directions);
        // Points come as three floats each; fewer than three means that the model gave no head
        // point, and a fixed one stands in.
        const GrVec3 head = positions.Count() >= 3 ? GrVec3{positions[0], positions[1], positions[2]} : HEAD_MISSING;
        const GrVec3 eye{head.x, head.y + EYE_AHEAD, head.z + EYE_ABOVE};
        TArray<HGrModel> models;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // The backdrop takes its views under identity transforms, since its vertices are already
        // in target space. The camera is loaded only after that and applies to the character's
        // models alone; in the other order the backdrop would be seen through the lens.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        if (card.backdrop) {
            models.Add(card.backdrop);
            GrModelSetViews(1, &card.backdrop);
        }
        const float half = LENS_DISTANCE * std::tan(LENS / 2);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, GrRectF{-half, -half, half, half}, LENS_DISTANCE);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, head, GrVec3{0, 0, -1});
        // The view direction is left unnormalized: it is the plain difference from eye to head.
        const float dir[3] = {head.x - eye.x, head.y - eye.y, head.z - eye.z};
        ModelViewSet(eye.x, eye.y, eye.z, dir[0], dir[1], dir[2]);
        // Marks where the character's models start, so that the camera's views go to them and not
        // to the backdrop already at index 0.
        const u32 first = models.Count();
        UiChModelAppendModels(card.model, &models);
        if (models.Count() > first)
            GrModelSetViews(models.Count() - first, models.Ptr() + first);
        // Flushed before the target is switched and again once it is restored, which keeps the
        // portrait's drawing apart from the frame's own.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target, true);
        // The target still holds an earlier portrait, so colour and depth are cleared even when
        // there is nothing to draw.
        const u32 clear = 0;
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        if (models.Count())
            GrDeviceRenderModels(nullptr, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
    }

    TArray<SelectorCard> m_cards;
    HGrMaterial m_cardMaterial = nullptr;
    // The target drawn last. OnRenderUi steps it before use, so the first portrait goes into
    // target 1.
    u32 m_ring = 0;
    HGrTexture m_targets[PORTRAITS] = {};
    HGrMaterial m_targetMaterials[PORTRAITS] = {};
    bool m_targetsReady = false;
};

// The picture of each region (a map's word 2), by region.
constexpr u32 s_regionPictures[] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
                                    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
                                    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};
// The entry used for a summary that cannot be read, a map outside the mission table or a region
// past the end of the pictures. The table has 27 entries, so region 27 and above get picture
// 164404, the one at index 7.
constexpr u32 REGION_UNKNOWN = 7;

}  // namespace

u32 UiChSelectorRegionPicture(const GcCharacterEntry& record) {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    // A byte count larger than the record's buffer is taken as 0, so the decoder is not sent past
    // the end of the record.
    const u32 bytes = record.summaryBytes <= GC_SUMMARY_BYTES ? record.summaryBytes : 0;
    u32 region = REGION_UNKNOWN;
    // A summary that holds only an appearance decodes with map 0, which is in range, so it gets
    // the picture of mission 0's region.
    if (UiChSummaryDecode(&summary, bytes, record.summary, nullptr) && summary.mapId < MISSION_MAPS)
        region = ConstMissionGet(summary.mapId)[2];
    return s_regionPictures[region < std::size(s_regionPictures) ? region : REGION_UNKNOWN];
}

// Each of the selector's own messages goes to a method of the frame's instance and answers 1; the
// rest go to the shared control procedure. SELECT takes a null name, while ADD and RENAME need
// their struct in wparam and GET_CARD needs a u32 to write to in lparam.
i32 UiChSelectorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_CH_SELECTOR_MSG_ADD:
            ASSERTMSG(wparam, "slot");
            UiCtlInstanceGet<UiChSelector>(hdr)->Add(*reinterpret_cast<const UiChSlot*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_CLEAR: UiCtlInstanceGet<UiChSelector>(hdr)->Clear(); return 1;
        case UI_CH_SELECTOR_MSG_SELECT:
            UiCtlInstanceGet<UiChSelector>(hdr)->Select(reinterpret_cast<const char16_t*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_GET_CARD:
            ASSERTMSG(lparam, "index");
            *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<UiChSelector>(hdr)->SelectedCard();
            return 1;
        case UI_CH_SELECTOR_MSG_REMOVE:
            UiCtlInstanceGet<UiChSelector>(hdr)->Remove(reinterpret_cast<const char16_t*>(wparam));
            return 1;
        case UI_CH_SELECTOR_MSG_RENAME:
            ASSERTMSG(wparam, "names");
            UiCtlInstanceGet<UiChSelector>(hdr)->Rename(*reinterpret_cast<const UiChRenamed*>(wparam));
            return 1;
        default: return UiCtlInstanceProc<UiChSelector>(hdr, wparam, lparam);
    }
}
