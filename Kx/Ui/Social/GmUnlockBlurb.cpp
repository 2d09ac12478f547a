// The unlock blurb in its queue: filled by the unlock's type, it learns its reading time from the
// decoded description (six seconds at the least, six at once without one) and shows
// when both that time is known and the queue has made it the active item.
#include "Kx/Ui/Social/GmUnlockBlurb.h"

#include <algorithm>
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Common/UiMapImage.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 TITLE_STYLE = 0x80300, NAME_STYLE = 0x80300, DESCRIPTION_STYLE = 0x300, PICTURE_STYLE = 0x2000;
constexpr u32 TITLE_TEXT_STYLE = 9, NAME_TEXT_STYLE = 8, DESCRIPTION_TEXT_STYLE = 0, NAME_COLOR = 0xFFFFEAB8;
constexpr u32 MOUSE_FLAGS_ALL = 0x3F;
constexpr u32 TIMER_END = 0, CHAT_CHANNEL = 10;
constexpr float MIN_SECONDS = 6, FADE_SECONDS = 1, GAP = 8, NAME_GAP = 2, MIN_DESCRIPTION_WIDTH = 200;
constexpr float PICTURE_SIZE = 64, ITEM_PICTURE_WIDTH = 52;
constexpr u32 ITEM_OP = 7, ITEM_LAYER_FLAGS = 402, ITEM_MATERIAL_FLAGS = 0x3E0;
constexpr u32 PLACE_PICTURE = 0x94, PLACE_BELOW = 0x130, PLACE_FILL = 0x60, EDGE_LEFT = 0x04, EDGE_TOP = 0x10;
constexpr u32 MISSION_WORD_NAME = 29, MISSION_WORD_DESCRIPTION = 30;
// The hero's doll: a creature of the unlock's composite words (model file, geometry file) on a
// white ground, in the portrait camera and its standing pose, as opaque as the blurb.
constexpr u32 DOLL_STYLE = 0xD000, HERO_WORD_MODEL = 2, HERO_WORD_GEOMETRY = 3, HERO_WORDS = 4;
constexpr u32 DOLL_MSG_COMPOSITE = 74, DOLL_MSG_OPACITY = 78, DOLL_MSG_BACKGROUND = 72, DOLL_MSG_PRESET = 77,
              DOLL_MSG_POSE = 82;
constexpr u32 DOLL_BACKGROUND[2] = {0xFFFFFFFF, 1}, DOLL_PRESET[3] = {0, 0, 14}, DOLL_POSE[2] = {3, 1};

struct Kind {
    u32 title, chat;
};
// The unlock type is the index, so the rows must keep the order of the GM_UNLOCK_* values. The
// first number is the text id of the heading, the second that of the line Show posts. Should
// GM_UNLOCK_TYPES grow without a new row, that row would be zero-filled and ask for text 0.
constexpr Kind KINDS[GM_UNLOCK_TYPES] = {{55785, 55786}, {1154, 1157}, {1155, 1158}, {1156, 1159}};

// Two events have to meet before the blurb shows: the reading time becoming known and the queue
// activating the item. They come in either order, so OnNotify and Activate each test the other's
// condition and the later one calls Show. If the text decodes first, OnNotify stores m_seconds,
// finds the item inactive and stops; Activate then sees a positive time and shows it.
class CBlurb final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The tip box's look behind the blurb.
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        // The blurb exists while it still waits in the queue, so it stays invisible until Show
        // fades it in from 0 to 1.
        FrameSetOpacity(m_frameId, 0);
        const auto& unlock = *reinterpret_cast<const UnlockBlurbMsg*>(createParam);
        // An out-of-range type is handled as a skill, which keeps KINDS[m_type] within its array
        // here and in Show; w[0] is then read as a skill id.
        m_type = unlock.type < GM_UNLOCK_TYPES ? unlock.type : GM_UNLOCK_SKILL;
        const uintptr_t* w = unlock.data;
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        // These strings own the coded texts until OnCreate ends. The name and description pointers
        // are taken only after the switch, because a later assignment could move the buffer they
        // point into.
        std::u16string nameText, descriptionText;
        switch (m_type) {
            case GM_UNLOCK_HERO: {
                const ConstHero* hero = ConstHeroGet((u32)w[0]);
                nameText = TextEncodeId(hero->texts[0]);
                descriptionText = TextEncodeId(hero->texts[2]);
                // HeroDoll needs words 2 and 3, so at least four must have come. With three, the
                // name and description still show and only the doll is left out.
                if (unlock.words >= HERO_WORDS)
                    HeroDoll((u32)w[HERO_WORD_MODEL], (u32)w[HERO_WORD_GEOMETRY]);
                else
                    LogMsg(2, "Hero unlock: %u words, no composite; the blurb goes without a doll", unlock.words);
                break;
            }
            case GM_UNLOCK_ITEM:
                // A name that does not validate as coded text is replaced by text 1, which also
                // stands in below for a missing description.
                nameText = TextValidateCoded((const char16_t*)w[1]) ? (const char16_t*)w[1] : TextEncodeId(1);
                // The message may be shorter than the full four words, so each optional word is
                // read only when the count covers it: three words give a description but no
                // picture.
                if (unlock.words > 2 && TextValidateCoded((const char16_t*)w[2]))
                    descriptionText = (const char16_t*)w[2];
                if (unlock.words > 3)
                    ItemPicture((u32)w[3]);
                break;
            case GM_UNLOCK_MAP: {
                const u32 map = (u32)w[0];
                nameText = TextEncodeId(ConstMissionGet(map)[MISSION_WORD_NAME]);
                descriptionText = TextEncodeId(ConstMissionGet(map)[MISSION_WORD_DESCRIPTION]);
                // The address of a local is the create parameter, so the map image has to read it
                // while it is being created; the pointer is dead once this case ends.
                const FrameId picture = FrameCreate(m_frameId, PICTURE_STYLE, GM_UNLOCK_CHILD_MAP, UiMapImageProc, (uintptr_t)&map, nullptr);
                FrameSetMouseFlags(picture, 0, MOUSE_FLAGS_ALL);
                break;
            }
            case GM_UNLOCK_SKILL: {
                const u32 skill = (u32)w[0];
                nameText = TextEncodeId(ConstSkillGet(skill)->name);
                // A null description leaves descriptionText empty, and the skill is then treated
                // like any unlock without one.
                if (const char16_t* d = GmProcs().skGetDescription(skill))
                    descriptionText = d;
                const FrameId picture = FrameCreate(m_frameId, 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
                FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
                FrameSetMouseFlags(picture, 0, MOUSE_FLAGS_ALL);
                break;
            }
            default: break;
        }
        name = nameText.c_str();
        // An empty text becomes null here, and null decides two things below: the description
        // frame gets text 1, and the reading time is set without waiting for a decode.
        description = descriptionText.empty() ? nullptr : descriptionText.c_str();
        // Show runs long after the local strings are gone and needs the name for the chat line, so
        // the blurb keeps its own copy.
        m_name = nameText;
        Text(GM_UNLOCK_CHILD_TITLE, TITLE_STYLE, TITLE_TEXT_STYLE, TextEncodeId(KINDS[m_type].title));
        const FrameId nameFrame = Text(GM_UNLOCK_CHILD_NAME, NAME_STYLE, NAME_TEXT_STYLE, name);
        FrameSendMessage(nameFrame, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&NAME_COLOR, 0);
        FrameSetUserData(nameFrame, m_type);
        Text(GM_UNLOCK_CHILD_DESCRIPTION, DESCRIPTION_STYLE, DESCRIPTION_TEXT_STYLE, description ? description : TextEncodeId(1));
        // An unlock without a description (an item's may be empty) takes the shortest time at once.
        if (!description)
            m_seconds = MIN_SECONDS;
    }

    // The description decoded: its reading time, six seconds at the least.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GM_UNLOCK_CHILD_DESCRIPTION || n.notifyId != CTLTEXTML_NOTIFY_DECODED || m_seconds > 0)
            return;
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(n.childFrameId, &decoded);
        // The text's empty state before its description arrives tells nothing.
        if (decoded.Count() < 2)
            return;
        // A computed reading time of 4 seconds becomes 6, while one of 9 stays 9.
        m_seconds = std::max(MIN_SECONDS, GmTextGetShowSeconds(decoded.Ptr()));
        // The queue answers through the pointer. If active stays 0, nothing more happens here and
        // Activate shows the blurb when its turn comes.
        u32 active = 0;
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, (uintptr_t)&active, 0);
        if (active)
            Show();
    }
    // With the time still unknown this does nothing; OnNotify asks the queue later and shows the
    // blurb itself.
    void Activate() {
        if (m_seconds > 0)
            Show();
    }
    // The u32 pointer comes from the queue's removing message and goes on to the shared helper
    // untouched, along with TIMER_END, the same timer Show sets.
    void EndNow(u32* hide) { UiQueueItemMakeRoom(m_frameId, TIMER_END, FADE_SECONDS, hide); }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != TIMER_END)
            return;
        UiQueueItemFadeAway(m_frameId, TIMER_END, FADE_SECONDS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    }
    // A double press takes the blurb away.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        // The press must be of button 0, over the blurb, with the low bit of doubleClick set. The
        // frame is destroyed at once, without the fade that OnTimer starts.
        if (mouse.button == 0 && mouse.over && (mouse.doubleClick & 1))
            FrameDestroy(m_frameId);
    }

    void OnMeasure(FrameMsgMeasure& m) override {
        const FrameVec2 picture = PictureSize();
        const FrameVec2 title = FrameMeasure(Child(GM_UNLOCK_CHILD_TITLE), {0, 0});
        const FrameVec2 name = FrameMeasure(Child(GM_UNLOCK_CHILD_NAME), {0, 0});
        // The description is measured last because its height depends on the width it may use.
        // With a title of 120 and a name of 150, textW is 200, the minimum.
        const float textW = std::max({title.x, name.x, MIN_DESCRIPTION_WIDTH});
        const FrameVec2 description = FrameMeasure(Child(GM_UNLOCK_CHILD_DESCRIPTION), {textW, 0});
        // The gap is counted even without a picture, because OnLayout takes it off the left edge
        // in any case. An item with a picture and a 200 wide text measures 200 + 52 + 8 = 260.
        m.answer[0] = std::max(textW, description.x) + picture.x + GAP;
        m.answer[1] = std::max(picture.y, title.y + 2 * NAME_GAP + name.y + FrameGetFontHeight(m_frameId) + description.y);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        // This working copy is passed by address from one placement to the next, so the order of
        // the calls decides the layout: the picture first, the description last.
        FrameRect margins = layout.frame;
        const FrameVec2 picture = PictureSize();
        if (const FrameId p = Picture()) {
            // The exact flags force the size that OnMeasure counted, so the measured and the
            // placed picture agree.
            FrameMarginsParams sized{FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, picture.x, picture.y, 0, 0, 0, 0};
            FramePlaceInMargins(p, PLACE_PICTURE, &margins, &sized);
        }
        FrameMarginsShrink(GAP, EDGE_LEFT, &margins);
        FrameMarginsParams none{};
        FramePlaceInMargins(Child(GM_UNLOCK_CHILD_TITLE), PLACE_BELOW, &margins, &none);
        FrameMarginsShrink(NAME_GAP, EDGE_TOP, &margins);
        FramePlaceInMargins(Child(GM_UNLOCK_CHILD_NAME), PLACE_BELOW, &margins, &none);
        FrameMarginsShrink(FrameGetFontHeight(m_frameId), EDGE_TOP, &margins);
        FramePlaceInMargins(Child(GM_UNLOCK_CHILD_DESCRIPTION), PLACE_FILL, &margins, &none);
    }

    // The doll keeps the blurb's opacity as it fades.
    void OnUpdate(const float[2]) override {
        // Only HeroDoll registers for the update broadcast, and it does so after creating the
        // doll. The fade changes the blurb's own opacity, so the value is read and passed on at
        // every update.
        if (const FrameId doll = Child(GM_UNLOCK_CHILD_DOLL)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMessage(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, 0);
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The hero's doll: the doll takes its own hold of the composite.
    void HeroDoll(u32 modelFile, u32 geometryFile) {
        const GmUiProcs& p = GmProcs();
        // This is tested before the composite is made, so there is nothing to close on the way
        // out.
        if (!p.charDollProc)
            return;
        const float position[3] = {0, 0, 0};
        HModel model = nullptr;
        float scale = 1;
        const HComposite composite = p.compositeCreateMonster(modelFile, geometryFile, position, &model, &scale);
        // The model handle and the scale are by-products that the doll does not use. The handle is
        // closed before the composite is tested, so both paths release it.
        if (model)
            HandleClose(model);
        if (!composite) {
            LogMsg(2, "Hero unlock: no creature of model file %u; the blurb goes without a doll", modelFile);
            return;
        }
        const FrameId doll = FrameCreate(m_frameId, DOLL_STYLE, GM_UNLOCK_CHILD_DOLL, p.charDollProc, 0, nullptr);
        FrameAddClass(doll, UiCtlPanelProc, 0);
        FrameSetMouseFlags(doll, 0, MOUSE_FLAGS_ALL);
        FrameSendMessage(doll, DOLL_MSG_COMPOSITE, (uintptr_t)composite, 0);
        // This hold may be closed only after the message above has handed the composite over.
        HandleClose(composite);
        // OnCreate has already set the opacity to 0, so the doll starts as hidden as the blurb
        // instead of waiting for the first update.
        const float opacity = FrameGetOpacity(m_frameId);
        FrameSendMessage(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, 0);
        FrameSendMessage(doll, DOLL_MSG_BACKGROUND, (uintptr_t)DOLL_BACKGROUND, 0);
        FrameSendMessage(doll, DOLL_MSG_PRESET, (uintptr_t)DOLL_PRESET, 0);
        FrameSendMessage(doll, DOLL_MSG_POSE, (uintptr_t)DOLL_POSE, 0);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    // The item's picture: the interface icon of its model file, in one layer.
    void ItemPicture(u32 file) {
        HGrTexture texture = GmProcs().cpsLoadUiTexture(file);
        if (!texture) {
            LogMsg(2, "Item unlock: no picture of model file %u; the blurb goes without", file);
            return;
        }
        HGrMaterial material = GrMaterialCreate(1, &texture, &ITEM_OP, &ITEM_LAYER_FLAGS, nullptr, nullptr, ITEM_MATERIAL_FLAGS, 0);
        // The texture is closed before the material is tested, so a failed material does not leak
        // it.
        HandleClose(texture);
        if (!material)
            return;
        const FrameId image = FrameCreate(m_frameId, PICTURE_STYLE, GM_UNLOCK_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        // The 52 by 64 given here must match what PictureSize returns for items, or the image
        // would not fit the place reserved for it.
        CtlImgSetImage(image, material, {0, 0}, {1, 1}, {ITEM_PICTURE_WIDTH, PICTURE_SIZE});
        HandleClose(material);
    }
    // Each unlock type creates at most one of these four children, so the search order does not
    // matter. The result is 0 when the picture could not be made.
    FrameId Picture() const {
        for (u32 id : {GM_UNLOCK_CHILD_IMAGE, GM_UNLOCK_CHILD_DOLL, GM_UNLOCK_CHILD_SKILL, GM_UNLOCK_CHILD_MAP})
            if (const FrameId p = Child(id))
                return p;
        return 0;
    }
    // Without a picture the size is zero in both directions, so the text alone sets the blurb's
    // height. Items are 52 by 64, the others 64 by 64.
    FrameVec2 PictureSize() const {
        if (!Picture())
            return {0, 0};
        return {m_type == GM_UNLOCK_ITEM ? ITEM_PICTURE_WIDTH : PICTURE_SIZE, PICTURE_SIZE};
    }
    FrameId Text(u32 child, u32 style, u32 textStyle, const char16_t* coded) {
        const FrameId text = FrameCreate(m_frameId, style, child, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(text, textStyle);
        FrameSetMouseFlags(text, 0, MOUSE_FLAGS_ALL);
        CtlTextMlSetText(text, coded);
        return text;
    }
    // Fades in for its time and a second more, with its line in the chat log.
    void Show() {
        // An end timer still running is dropped, so the time counts from this call.
        FrameKillTimer(m_frameId, TIMER_END);
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
        // For a reading time of 6 the timer fires after 7 seconds: one of fading in and six at
        // full opacity. OnTimer then adds a second of fading out.
        FrameSetTimer(m_frameId, TIMER_END, m_seconds + FADE_SECONDS);
        GmProcs().commPostText(CHAT_CHANNEL, TextEncode(KINDS[m_type].chat, TEXT_PARAM_SEGMENT1, m_name.c_str(), 0u));
        FrameActivate(m_frameId);
    }

    u32 m_type = 0;
    // Zero means the reading time is not known yet; once positive it does not change again.
    float m_seconds = 0;
    std::u16string m_name;
};

}  // namespace

// The two queue messages go straight to the instance and count on it existing, so they may come
// only after creation. Everything else takes the common route through UiCtlInstanceProc.
i32 GmUnlockBlurbProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_ACTIVATE: UiCtlInstanceGet<CBlurb>(hdr)->Activate(); return 1;
        case UI_QUEUE_ITEM_REMOVING: UiCtlInstanceGet<CBlurb>(hdr)->EndNow(reinterpret_cast<u32*>(wparam)); return 1;
        default: return UiCtlInstanceProc<CBlurb>(hdr, wparam, lparam);
    }
}
