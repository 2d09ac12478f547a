/*
 * Holds a reference-counted character for the pregame screens: a composite player, the model it
 * yields, and the animation, fade, items and linked file that go with them. A new character has no
 * composite until UiChModelSetAppearance makes one; playing a sequence, dressing and linking
 * assert that this has happened. UiChModelUpdate then runs once a frame, moves the fade and the
 * animation on and refills the list of drawable models, which UiChModelAppendModels and
 * UiChModelGetHeights read. s_current remembers whose composite is the current one, so that it can
 * be renewed or cleared when that composite is replaced or destroyed.
 */
#include "Kx/Ui/Pregame/UiChModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Common/UiCharModel.h"

namespace {

constexpr u32 APPEAR_PROFESSION = 3, APPEAR_HEIGHT = 5;
constexpr i32 HEIGHT_SHORTEST = -8, HEIGHT_TALLEST = 7;
constexpr u32 PROFESSIONS = 11, CHAPTERS = 5, STARTER_TYPES_WORN = 4;
// The composite of a pregame character: the alternate skeleton, created with flags 272.
constexpr u32 CREATE_FLAGS = COMPOSITE_CREATE_ALT_SKELETON | COMPOSITE_CREATE_SKELETON_272;
constexpr u32 HIGHLIGHT_EFFECT = 4;
constexpr float FADE_PER_SECOND = 4.0f;
constexpr u32 s_starterColors[] = {9, 2, 3, 4, 5, 6, 7, 8};
constexpr u32 PLAY_CUT = MODEL_SEQ_CUT;

}  // namespace

struct UiChModel {
    u32 refCount = 1;
    u32 appearance = 0;
    HCompositePlayer composite = nullptr;
    // Asks the next visible update to jump to a random point of the animation.
    bool refresh = false;
    float direction[3] = {0, 1, 0};
    // Duplicated handles from the last update, owned here and closed by ReleaseModels.
    TArray<HGrModel> models;
    bool highlight = false;  // effect 4; no screen sets it yet
    HModel linked = nullptr;
    HModel model = nullptr;
    float targetOpacity = 1, opacity = 1;
    float position[3] = {0, 0, 0};
    TArray<u32> sequences[UI_CH_MODEL_SEQUENCES];
    float animTime = 0, animLength = 0;
    u32 animIndex = 0;
    // Kept so that a replacement composite can be dressed again. Items given through
    // UiChModelSetItem or UiChModelDressStarter are not recorded here.
    u32 equip[ITEM_EQUIP_SLOTS] = {};  // the items set by slot (UiChModelSetEquip)
};

namespace {

// Holds no reference; Destroy clears it so that it cannot outlive its character.
UiChModel* s_current = nullptr;

void ReleaseModels(UiChModel* m) {
    for (HGrModel g : m->models)
        HandleClose(g);
    m->models.Clear();
}

// The current composite is unset before its handle is closed, and the linked model is detached
// while both models still exist.
void Destroy(UiChModel* m) {
    if (s_current == m) {
        CompositeSetCurrent(nullptr);
        s_current = nullptr;
    }
    ReleaseModels(m);
    if (m->linked) {
        ModelUnlink(m->model, ModelGetLinkPoint(m->linked), m->linked);
        HandleClose(m->linked);
    }
    if (m->composite)
        HandleClose(m->composite);
    if (m->model)
        HandleClose(m->model);
    delete m;
}

u32 ProfessionOf(u32 appearance) {
    const u32 profession = CharDataAppearanceUnpack(APPEAR_PROFESSION, appearance);
    // The unpacked value indexes profession data, so one outside the table falls back to 0.
    return profession < PROFESSIONS ? profession : 0;
}

}  // namespace

// The caller gets the first reference and gives it back with UiChModelRelease.
UiChModel* UiChModelCreate() {
    auto* m = new UiChModel;
    // Lists 0 and 2 start empty.
    static constexpr u32 s_defaults[UI_CH_MODEL_SEQUENCES] = {0, UI_CH_MODEL_IDLE_ANIMATION, 0, 0x7F6FAA22, 0xC2420D5A,
                                                              0xD0EB63A4, 0x372E7A83};
    for (u32 list = 0; list < UI_CH_MODEL_SEQUENCES; ++list)
        if (s_defaults[list])
            m->sequences[list].Add(s_defaults[list]);
    return m;
}

void UiChModelAddRef(UiChModel* model) {
    ASSERTMSG(model, "model");
    ++model->refCount;
}

void UiChModelRelease(UiChModel* model) {
    ASSERTMSG(model && model->refCount, "m_refCount");
    if (!--model->refCount)
        Destroy(model);
}

void UiChModelSetAppearance(UiChModel* m, u32 appearance) {
    m->appearance = appearance;
    // When the composite accepts the new appearance, the model, its animation and its items stay;
    // only a refusal leads to the rebuild below.
    if (m->composite && CompositeSetAppearance(m->composite, appearance, nullptr))
        return;
    if (m->composite)
        HandleClose(m->composite);
    HModel model = nullptr;
    m->composite = CompositeCreatePlayer(CREATE_FLAGS, 0, appearance, m->position, &model, nullptr);
    ASSERTMSG(m->composite, "m_composite");
    ASSERTMSG(model, "model");
    // The current composite was the old handle, so the new one has to be announced.
    if (s_current == m)
        CompositeSetCurrent(m->composite);
    const bool replacing = m->model != nullptr;
    if (replacing)
        HandleClose(m->model);
    m->model = model;
    if (replacing) {
        // UiChModelPlaySequence sets the time back to 0, so it is saved, put back and fed to the
        // new model; otherwise the idle animation would restart at every rebuild.
        const float time = m->animTime;
        UiChModelPlaySequence(m, UI_CH_MODEL_SEQUENCE_IDLE, PLAY_CUT);
        m->animTime = time;
        ModelUpdate(m->model, time, nullptr, 0);
    } else {
        UiChModelPlaySequence(m, UI_CH_MODEL_SEQUENCE_IDLE, 0);
    }
    ModelSetPositionDir(m->model, m->position, m->direction);
    // The queued handles came from the old model and must not be drawn for the new one.
    ReleaseModels(m);
    // A new composite wears what the old one was given.
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        if (m->equip[slot] && (slot != 1 || !m->equip[0]))
            UiCharModelDress(m->composite, m->model, m->equip, nullptr, slot, 0);
}

u32 UiChModelGetAppearance(const UiChModel* model) {
    return model->appearance;
}

// May come before the composite exists: s_current is set all the same, and UiChModelSetAppearance
// announces the composite once it is made.
void UiChModelMakeCurrent(UiChModel* m) {
    CompositeSetCurrent(m->composite);
    s_current = m;
}

bool UiChModelIsCurrent(const UiChModel* model) {
    return s_current == model;
}

// The place is kept even without a model; UiChModelSetAppearance applies it when one is made.
void UiChModelPlace(UiChModel* m, const float position[3], const float direction[3]) {
    for (u32 k = 0; k < 3; ++k) {
        m->position[k] = position[k];
        m->direction[k] = direction[k];
    }
    if (m->model)
        ModelSetPositionDir(m->model, m->position, m->direction);
}

// Only the list changes; what is playing goes on until the next UiChModelPlaySequence.
void UiChModelSetSequence(UiChModel* m, u32 list, u32 count, const u32* ids) {
    ASSERTMSG(list < UI_CH_MODEL_SEQUENCES, "sequence < arrsize(m_sequence)");
    m->sequences[list].Clear();
    for (u32 i = 0; i < count; ++i)
        m->sequences[list].Add(ids[i]);
}

void UiChModelPlaySequence(UiChModel* m, u32 list, u32 playFlags) {
    ASSERTMSG(m->model, "m_model");
    ASSERTMSG(list < UI_CH_MODEL_SEQUENCES, "sequence < arrsize(m_sequence)");
    const TArray<u32>& ids = m->sequences[list];
    const TArray<u32>& idle = m->sequences[UI_CH_MODEL_SEQUENCE_IDLE];
    ASSERTMSG(ids.Count() || idle.Count(), "m_sequence[1].Count()");
    // A random entry of the list is taken; an empty list falls back to the first idle entry, which
    // is why the assertion wants one of the two filled.
    const u32 id = ids.Count() ? ids[RandomU32() % ids.Count()] : idle[0];
    u32 count = 0, first = 0;
    ModelSeqGetRange(m->model, id, &count, &first);
    // One id can cover several sequences: with first 12 and count 3 the index is 12, 13 or 14. An
    // id the model doesn't have gives index 0.
    const u32 index = count ? first + RandomU32() % count : 0;
    ModelSeqInfo info{};
    ModelSeqGetInfo(m->model, index, &info);
    m->animIndex = index;
    m->animLength = info.seconds;
    m->animTime = 0;
    ModelSeqPlayIndex(m->model, index, playFlags);
}

void UiChModelSetEquip(UiChModel* m, u32 value, u32 index) {
    ASSERTMSG(m->composite, "m_composite");
    ASSERTMSG(m->model, "m_model");
    ASSERTMSG(index < ITEM_EQUIP_SLOTS, "index < ITEM_EQUIP_SLOTS");
    // Stored before dressing, because UiCharModelDress is handed the whole array and not the
    // single value.
    m->equip[index] = value;
    UiCharModelDress(m->composite, m->model, m->equip, nullptr, index, 0);
}

u32 UiChModelGetEquip(const UiChModel* m, u32 index) {
    return index < ITEM_EQUIP_SLOTS ? m->equip[index] : 0;
}

bool UiChModelHasComposite(const UiChModel* m) {
    return m->composite && m->model;
}

void UiChModelMarkRefresh(UiChModel* m) {
    m->refresh = true;
}

void UiChModelUpdate(UiChModel* m, float seconds, TArray<HGrModel>* drawList) {
    ReleaseModels(m);
    if (!m->model)
        return;
    // A full fade takes a quarter of a second: a frame of 0.05 s moves the opacity by 0.2. The
    // clamps below keep it from passing the target.
    const float step = FADE_PER_SECOND * seconds;
    if (m->opacity < m->targetOpacity)
        m->opacity = std::fmin(m->opacity + step, m->targetOpacity);
    else if (m->opacity > m->targetOpacity)
        m->opacity = std::fmax(m->opacity - step, m->targetOpacity);
    ModelSetOpacity(m->model, (u32)std::lround(m->opacity * 255.0f));
    m->animTime += seconds;
    // The exact comparison works because the clamp lands on the target itself. An invisible
    // character queues nothing, but its time has still been counted.
    if (m->opacity == 0)
        return;
    float advance = seconds;
    if (m->refresh) {
        m->refresh = false;
        // Picks a point from 0 to 49 hundredths of the length: a draw of 25 in a 4 s animation
        // gives 1 s, and the model is advanced by that instead of the frame's time.
        m->animTime = (float)(RandomU32() % 50) * 0.01f * m->animLength;
        advance = m->animTime;
    }
    TArray<HGrModel> queued;
    ModelUpdate(m->model, advance, &queued, 0);
    for (HGrModel g : queued) {
        // The character keeps its own duplicate, while the draw list gets the queued handle
        // itself.
        m->models.Add(reinterpret_cast<HGrModel>(HandleDuplicate(g)));
        if (drawList)
            drawList->Add(g);
    }
}

// The handles are lent, not duplicated: the next update closes them.
void UiChModelAppendModels(const UiChModel* m, TArray<HGrModel>* list) {
    ASSERTMSG(list, "models");
    for (HGrModel g : m->models)
        list->Add(g);
}

float UiChModelGetOpacity(const UiChModel* model) {
    return model->opacity;
}

void UiChModelSetTargetOpacity(UiChModel* model, float opacity) {
    model->targetOpacity = opacity;
}

void UiChModelSetItem(UiChModel* m, u32 compositeId, u32 color, u32 tint) {
    ASSERTMSG(m->composite, "m_composite");
    CompositeSetItemModel(m->composite, compositeId, color, tint);
}

void UiChModelClearItems(UiChModel* m) {
    ASSERTMSG(m->composite, "m_composite");
    CompositeClearItems(m->composite);
}

void UiChModelDressStarter(UiChModel* m, u32 chapter, u32 dyeColor) {
    UiChModelClearItems(m);
    const u32* const colorsEnd = std::end(s_starterColors);
    u32 color = dyeColor;
    // A colour in the table is kept, such as 6; any other, such as 0 or 1, is replaced by a random
    // entry, and all the pieces share it.
    if (std::find(std::begin(s_starterColors), colorsEnd, dyeColor) == colorsEnd)
        color = s_starterColors[RandomU32() % std::size(s_starterColors)];
    const u32 profession = ProfessionOf(m->appearance);
    // A chapter outside 1 to 5 gets the equipment of chapter 1.
    const u32 ch = chapter >= 1 && chapter <= CHAPTERS ? chapter : 1;
    for (u32 type = 0; type < STARTER_TYPES_WORN; ++type) {
        u32 tint = 0;
        if (const u32 item = ConstItemGetStarter(ch, type, profession, &tint))
            CompositeSetItemModel(m->composite, item, color, tint);
    }
}

void UiChModelLinkFile(UiChModel* m, u32 fileId) {
    ASSERTMSG(!m->linked, "!m_linked");
    ASSERTMSG(m->model, "m_model");
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HModel linked = ModelCreate(path, m->position, 0);
    // A file that didn't load leaves linked null, so UiChModelHasLinkedFile stays false and the
    // call may be repeated later.
    if (!ModelIsLoaded(linked)) {
        HandleClose(linked);
        return;
    }
    m->linked = linked;
    ModelLink(m->model, ModelGetLinkPoint(linked), linked, 0);
}

bool UiChModelHasLinkedFile(const UiChModel* model) {
    return model->linked != nullptr;
}

void UiChModelGetLinkPoints(const UiChModel* m, u32 key, TArray<float>* positions, TArray<float>* directions) {
    // Without a loaded model the caller's lists are left as they were.
    if (m->model && ModelIsLoaded(m->model))
        ModelGetLinkPoints(m->model, key, positions, directions);
}

float UiChModelGetScale(const UiChModel* m) {
    return m->model ? ModelGetScale(m->model) : 1.0f;
}

void UiChModelGetHeights(UiChModel* m, float pair[2], float* height) {
    pair[0] = pair[1] = 0;
    *height = 0;
    // The bounds come from the models of the last update, so a character not yet updated, or fully
    // faded out, answers zeros.
    if (!m->composite || !m->model || !ModelIsLoaded(m->model) || !m->models.Count())
        return;
    float radius = 0, range[2] = {0, 0};
    GrModelsBounds(1, &m->models[0], 0, 0, &radius, range);
    const float h = range[1] > range[0] ? range[1] - range[0] : 0;
    *height = h;
    const float scale = ModelGetScale(m->model);
    const u32 heightMask = CharDataAppearancePack(APPEAR_HEIGHT, ~0u);
    auto scaleAt = [&](i32 v) {
        // Reads the scale by really setting the height on the composite, with the rest of the
        // appearance unchanged, so the true appearance must be put back afterwards.
        float s = scale;
        CompositeSetAppearance(m->composite, (m->appearance & ~heightMask) | CharDataAppearancePack(APPEAR_HEIGHT, (u32)v),
                               &s);
        return s;
    };
    const float shortest = scaleAt(HEIGHT_SHORTEST), tallest = scaleAt(HEIGHT_TALLEST);
    // Without this the character would stay at the tallest height.
    CompositeSetAppearance(m->composite, m->appearance, nullptr);
    if (scale > 0) {
        // The measured height is scaled in proportion: 70 at scale 1.0, with extremes of 0.9 and
        // 1.1, gives 63 and 77.
        pair[0] = h * shortest / scale;
        pair[1] = h * tallest / scale;
    }
}

void UiChModelUpdateHighlight(UiChModel* m) {
    if (!m->model)
        return;
    if (m->highlight)
        ModelAddEffect(m->model, HIGHLIGHT_EFFECT);
    else
        ModelRemoveEffect(m->model, HIGHLIGHT_EFFECT);
}

// A snapshot with lent handles; the character goes on owning the model and the composite.
UiChModelPlayState UiChModelGetPlayState(const UiChModel* m) {
    return {m->model, m->composite, m->animIndex, m->animTime, m->animLength};
}
