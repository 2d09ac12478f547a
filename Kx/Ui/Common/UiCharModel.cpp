// The interface's character light rig, standing animations and preview dressing.
#include "Kx/Ui/Common/UiCharModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/Item/ItemCli.h"

namespace {

// ---- The rig ----
struct CharRigLight {
    u8 color[3];  // memory order: blue, green, red
    float intensity;
    u8 second[3];
    GrVec3 direction;
};
constexpr CharRigLight CHAR_RIG[2] = {
    {{209, 164, 134}, 0.347f, {98, 98, 112}, {0.219465f, -0.845841f, 0.484308f}},
    {{125, 205, 255}, 0.323232f, {0, 0, 0}, {0, -1, 0}},
};
// Under the second texture set the rig's intensities and second colours are halved.
constexpr float TEXTURE_SET_SCALE = 0.5f;

// While the count is above zero, s_zone and s_lights hold the one rig that all users share.
u32 s_charLightRefCount = 0;
HGrLightZone s_zone = nullptr;
HGrLight s_lights[2] = {};

// ---- Stances ----
struct CharStanceRow {
    // Unused places are zero: {5} is stored as 5, 0, 0, 0. A type must fit in a byte and appear in
    // one row only, as the first row that matches wins.
    u8 types[4];  // 0 ends the list
    // Letters in order of preference. UiCharModelStanceIds reads a letter for every try but the
    // last without checking the length, so a new row needs as many letters as the others, seven.
    const char* letters;
};
constexpr CharStanceRow STANCES[] = {
    {{1, 2, 12, 27}, "wstuhcr"}, {{5}, "bswuhcr"},  {{6}, "phbuscr"},  {{15}, "hbwsucr"},
    {{22}, "rswcubh"},           {{24}, "stuhbcr"}, {{26}, "crswuhb"}, {{28}, "tsrcubh"},
    {{32}, "dswtuhc"},           {{35}, "yhcwsur"}, {{36}, "atrswch"},
};
constexpr const char* STANCE_DEFAULT = "usthbcr";
constexpr u32 SEQ_DEFAULT = 0x33E46F23;
constexpr u32 STANCE_PLAY = 16, STANCE_PLAY_FLAGGED = 18;

// The animation of a stance letter; 0 for a letter without one.
u32 LetterSequence(char letter) {
    // The ids do not follow the alphabet throughout: 'h' is 7 above 'a', but 'p' is 14 above it
    // and not 15. A new letter needs its own id and cannot be computed.
    switch (letter) {
        case 'a': return 0x8985FC25;
        case 'b': return 0x8985FC26;
        case 'c': return 0x8985FC27;
        case 'd': return 0x8985FC28;
        case 'h': return 0x8985FC2C;
        case 'p': return 0x8985FC33;
        case 'r': return 0x8985FC35;
        case 's': return 0x8985FC36;
        case 't': return 0x8985FC37;
        case 'u': return 0x8985FC38;
        case 'w': return 0x8985FC39;
        case 'y': return 0x8985FC3B;
        default: return 0;
    }
}

const char* StanceLetters(u32 type) {
    for (const CharStanceRow& row : STANCES)
        for (u8 t : row.types)
            if (t && t == type)
                return row.letters;
    return STANCE_DEFAULT;
}

u32 DressableItem(u32 item) {
    // An item that does not validate becomes 0, which the dressing code treats as an empty slot.
    return item && ItemCliValidate(item) ? item : 0;
}

}  // namespace

void UiCharLightsAcquire() {
    if (!s_charLightRefCount++) {
        // The scale is read only when the rig is built. A change of texture set reaches the lights
        // once every user has released them and one acquires again. With the second set, the first
        // light's intensity is 0.347 * 0.5 = 0.1735.
        const float scale = ModelGetTextureSet() ? TEXTURE_SET_SCALE : 1.0f;
        s_zone = GrLightZoneCreate(0);
        for (u32 i = 0; i < 2; ++i) {
            s_lights[i] = GrLightCreate(s_zone, GR_LIGHT_DIRECTIONAL, CHAR_RIG[i].color, CHAR_RIG[i].intensity * scale);
            GrLightSetSecondColor(s_lights[i], CHAR_RIG[i].second, scale);
            GrLightSetDirection(s_lights[i], CHAR_RIG[i].direction, false);
        }
    }
}

void UiCharLightsApply(u32 count, const HGrModel* models) {
    // The zone exists only between an acquire and its release, so a caller must hold a reference
    // while it lights models.
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    ASSERTMSG(count && models, "count && models");
    GrModelSetLightZone(count, models, s_zone);
}

void UiCharLightsRelease() {
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    if (--s_charLightRefCount)
        return;
    // The lights were created in the zone and are closed before it.
    for (HGrLight& light : s_lights)
        HandleCloseSafe(light);
    HandleCloseSafe(s_zone);
}

u32 UiCharLightsRefs() {
    return s_charLightRefCount;
}

void UiCharModelStanceIds(u32 itemType, u32 ids[UI_CHAR_STANCE_TRIES]) {
    const char* letters = StanceLetters(itemType);
    // Type 5 with "bswuhcr" asks for the animations of b, s, w and so on; the last place is kept
    // for the default animation, tried when none of the letters' animations is there.
    for (u32 i = 0; i + 1 < UI_CHAR_STANCE_TRIES; ++i)
        ids[i] = LetterSequence(letters[i]);
    ids[UI_CHAR_STANCE_TRIES - 1] = SEQ_DEFAULT;
}

void UiCharModelPlayStance(HModel model, u32 heldItemId, bool flag) {
    if (!model)
        return;
    const ItemData* data = heldItemId ? ItemCliGetData(heldItemId) : nullptr;
    u32 ids[UI_CHAR_STANCE_TRIES];
    UiCharModelStanceIds(data ? data->type : 0, ids);
    // Index 0 is played when the model has none of the animations tried.
    u32 index = 0;
    for (u32 id : ids) {
        u32 count = 0, first = 0;
        ModelSeqGetRange(model, id, &count, &first);
        // An empty range means that the model lacks this animation, so the next preference is
        // tried.
        if (count) {
            index = first;
            break;
        }
    }
    ModelSeqPlayIndex(model, index, flag ? STANCE_PLAY_FLAGGED : STANCE_PLAY);
}

void UiCharModelDress(HCompositePlayer composite, HModel model, const u32* items, const u32* dyes, u32 slot,
                      u32 flags) {
    ASSERTMSG(items && slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    if (!composite)
        return;
    auto dye = [&](u32 s) { return dyes ? dyes[s] : 0u; };
    // A hidden slot is emptied in the composite, but the items array keeps its item, so dressing
    // the slot again without the flag brings it back.
    if ((slot == 4 && (flags & UI_CHAR_DRESS_HIDE_HEAD)) || (slot == 7 && (flags & UI_CHAR_DRESS_HIDE_SLOT7)) ||
        (slot == 8 && (flags & UI_CHAR_DRESS_HIDE_SLOT8))) {
        CompositeSetItem(composite, slot, 0, 0);
        return;
    }
    if (slot != 0 && slot != 1) {
        CompositeSetItem(composite, slot, DressableItem(items[slot]), dye(slot));
        return;
    }
    // Slots 0 and 1 are set together whichever of them changed, because a two-handed item in slot
    // 0 decides whether slot 1 may show anything.
    const u32 main = DressableItem(items[0]), off = DressableItem(items[1]);
    const ItemData* mainData = main ? ItemCliGetData(main) : nullptr;
    if (mainData && (mainData->flags & UI_CHAR_ITEM_TWO_HANDED)) {
        // The item in slot 1 is only left out of the composite. Once slot 0 holds no two-handed
        // item, the next call for either slot shows it again.
        CompositeSetItem(composite, 1, 0, 0);
        CompositeSetItem(composite, 0, main, dye(0));
    } else {
        CompositeSetItem(composite, 1, off, dye(1));
        CompositeSetItem(composite, 0, main, dye(0));
    }
    // A change in slot 1 leaves the stance to the item in slot 0 when there is one; the item in
    // slot 1 decides it only when slot 0 is empty.
    const u32 held = slot == 1 && main ? main : (slot == 0 ? main : off);
    UiCharModelPlayStance(model, held, flags & UI_CHAR_DRESS_STANCE_FLAG);
}
