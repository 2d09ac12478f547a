// The pregame scene's slots: each listed character's model at the spot, in the look and the items
// of its summary, or in its chapter's starter equipment until the files of its items are in the
// archive.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 ITEM_FILES_DOWNLOAD_FLAGS = 16;
constexpr u32 STARTER_DYE_COLOR = 14;
// Item composites of these types are left out unless the summary's visibility flag is set.
constexpr u32 TYPE_HIDDEN_A = 17, TYPE_HIDDEN_B = 19;
constexpr u32 TYPE_LINKED = TYPE_HIDDEN_A;

// Whether every file the summary's item composites need is in the archive; with ask, the
// missing ones are asked for.
bool ItemFilesPresent(const UiChSummary& summary, bool ask) {
    TArray<u32> ids;
    for (u32 i = 0; i < summary.itemCount && i < UI_CH_SUMMARY_ITEMS; ++i)
        if (CompositeIsItem(summary.items[i].compositeId))
            ids.Add(summary.items[i].compositeId);
    TArray<u32> files, missing;
    CompositeGetManifestFiles(ids.Count(), ids.Ptr(), &files);
    std::sort(files.begin(), files.end());
    const u32* end = std::unique(files.begin(), files.end());
    for (const u32* file = files.begin(); file != end; ++file)
        if (!FileExistsInArchive(nullptr, *file, 0))
            missing.Add(*file);
    if (ask && missing.Count())
        UiModules().downloadRequestFiles(missing.Count(), missing.Ptr(), ITEM_FILES_DOWNLOAD_FLAGS);
    return !missing.Count();
}

// The summary's items on the model: the item composites it shows (those of the hidden types only
// with the visibility flag), and a model file of the linked type for its profession. The waiting
// model is dressed by the same rule once its files come, so that an item the player hides never
// shows.
void DressFromSummary(UiChModel* model, const UiChSummary& summary) {
    const u32 profession = UiChSummaryGetProfession(summary);
    for (u32 i = 0; i < summary.itemCount && i < UI_CH_SUMMARY_ITEMS; ++i) {
        const UiChSummaryItem& item = summary.items[i];
        const u32 type = CompositeGetType(item.compositeId);
        if (!summary.visFlag && (type == TYPE_HIDDEN_A || type == TYPE_HIDDEN_B))
            continue;
        if (CompositeIsItem(item.compositeId))
            UiChModelSetItem(model, item.compositeId, item.color, item.tint);
        else if (item.compositeId && CompositeMatches(item.compositeId, profession, TYPE_LINKED) &&
                 !UiChModelHasLinkedFile(model))
            UiChModelLinkFile(model, item.compositeId);
    }
}

// The chapter a model's starter equipment comes from: the summary's, else its profession's, else 1.
u32 StarterChapter(const UiChSummary& summary) {
    if (const u32 chapter = UiChSummaryGetChapter(summary))
        return chapter;
    const u32 profession = UiChSummaryGetProfession(summary);
    if (const u32 chapter = profession ? ConstCharGetProfessionChapter(profession) : 0)
        return chapter;
    return 1;
}

}  // namespace

namespace {

// A model taken into a slot: a reference, at the spot, idle, at a random point of its animation.
void Stand(UiChModel* model, const float spotPos[3], const float spotDir[3]) {
    UiChModelAddRef(model);
    UiChModelPlace(model, spotPos, spotDir);
    const u32 idle = UI_CH_MODEL_IDLE_ANIMATION;
    UiChModelSetSequence(model, UI_CH_MODEL_SEQUENCE_IDLE, 1, &idle);
    UiChModelMarkRefresh(model);
}

}  // namespace

bool UiPregameSlots::Add(const UiChSlot& slot, const float spotPos[3], const float spotDir[3]) {
    UiPregameSlot* added = m_slots.New();
    *added = UiPregameSlot{};
    if (!slot.record)
        return false;
    added->name = UiChNameOf(slot.record->name);
    if (!slot.model)
        return false;
    UiChModel* model = added->model = slot.model;
    Stand(model, spotPos, spotDir);
    UiChSummary summary;
    UiChSummaryInit(&summary);
    const u32 bytes = slot.record->summaryBytes <= GC_SUMMARY_BYTES ? slot.record->summaryBytes : 0;
    if (!UiChSummaryDecode(&summary, bytes, slot.record->summary, nullptr)) {
        char name[4 * GC_NAME_UNITS + 1];
        StrToUtf8(name, added->name.text, sizeof(name));
        LogMsg(2, "Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
               name);
        UiChSummaryInit(&summary);
    }
    UiChModelSetAppearance(model, UiChSummaryGetModelAppearance(summary));
    if (ItemFilesPresent(summary, true)) {
        DressFromSummary(model, summary);
        return false;
    }
    const bool first = !m_deferred.Count();
    *m_deferred.New() = Deferred{m_slots.Count() - 1, summary};
    UiChModelDressStarter(model, StarterChapter(summary), STARTER_DYE_COLOR);
    return first;
}

u32 UiPregameSlots::PlaceCreation(u32 slot, UiChModel* model, const float spotPos[3], const float spotDir[3]) {
    ASSERTMSG(slot < m_slots.Count(), "m_createSlot < m_charSlots.Count()");
    u32 index = slot;
    for (u32 i = 0; m_slots[index].model && i < m_slots.Count(); ++i)
        index = i;
    ASSERTMSG(!m_slots[index].model, "free slot");
    m_slots[index] = UiPregameSlot{model, {}};
    Stand(model, spotPos, spotDir);
    return index;
}

void UiPregameSlots::Empty(u32 slot) {
    ASSERTMSG(slot < m_slots.Count(), "slot < m_charSlots.Count()");
    DropDeferred(slot);
    if (m_slots[slot].model)
        UiChModelRelease(m_slots[slot].model);
    m_slots[slot] = UiPregameSlot{};
}

u32 UiPregameSlots::Find(const char16_t* name) const {
    for (u32 i = 0; i < m_slots.Count(); ++i)
        if (name && m_slots[i].name.text[0] && !StrCmp(m_slots[i].name.text, name, GC_NAME_UNITS + 1))
            return i;
    return ~0u;
}

u32 UiPregameSlots::Remove(const char16_t* name) {
    const u32 index = Find(name);
    if (index != ~0u)
        Empty(index);
    return index;
}

void UiPregameSlots::Rename(const char16_t oldName[GC_NAME_UNITS], const char16_t newName[GC_NAME_UNITS]) {
    const u32 index = Find(UiChNameOf(oldName).text);
    if (index != ~0u)
        m_slots[index].name = UiChNameOf(newName);
}

void UiPregameSlots::Clear() {
    m_deferred.Clear();
    for (UiPregameSlot& slot : m_slots)
        if (slot.model)
            UiChModelRelease(slot.model);
    m_slots.Clear();
}

bool UiPregameSlots::RetryDeferred() {
    for (u32 i = m_deferred.Count(); i-- > 0;) {
        const Deferred& entry = m_deferred[i];
        if (!ItemFilesPresent(entry.summary, false))
            continue;
        UiChModel* model = m_slots[entry.slot].model;
        UiChModelClearItems(model);
        DressFromSummary(model, entry.summary);
        m_deferred.Remove(i);
    }
    return m_deferred.Count() != 0;
}

void UiPregameSlots::DropDeferred(u32 slot) {
    for (u32 i = m_deferred.Count(); i-- > 0;)
        if (m_deferred[i].slot == slot)
            m_deferred.Remove(i);
}
