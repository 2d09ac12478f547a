#include "Kx/AgentView/AvSound.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Services/Random.h"
#include "Kx/AgentView/AvModules.h"

namespace {

constexpr u32 MODEL_EVENT_KEYS[AV_SOUND_MODEL_EVENTS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                         0x4FA575C2, 0x7F99CF5D, 0x3282286F};

TArray<const char16_t*> s_files;

}  // namespace

const char16_t* AvSoundModelPick(HModel model, u32 key) {
    ASSERTMSG(!s_files.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, key, &s_files);
    const char16_t* name = nullptr;
    if (s_files.Count() == 1)
        name = s_files[0];
    else if (s_files.Count() > 1)
        name = s_files[RandomU32() % s_files.Count()];
    s_files.Clear();
    return name;
}

void AvSoundPlayModelEvent(HModel model, u32 event, const f32 position[3], bool important) {
    if (!model || event >= AV_SOUND_MODEL_EVENTS)
        return;
    if (const char16_t* name = AvSoundModelPick(model, MODEL_EVENT_KEYS[event]))
        AvProcs().soundPlayAt(name, position, important);
}
