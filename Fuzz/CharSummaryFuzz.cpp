// Character summary blobs as the authentication server stores them (0 to 64 bytes, any
// version) through the summary decoder, the readers the screens index the tables with, the
// select screen's info panel lines, the region picture of a selector card and the pregame
// scene's dressing: a slot's model made over the content builder's composite content in the
// summary's look, wearing its items or waiting for their files in starter equipment.
// Every accepted blob re-encodes to its version-6 form: decoding that form gives the same
// record, and a version-6 blob comes back byte for byte but for its reserved bits and bytes.
//
// Input: the blob, cut to 64 bytes, copied into a buffer of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCompositeScratch.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

namespace {

constexpr size_t BLOB_MAX = 64;

// The scene's slot of the record: its model takes the summary's look (appearance 0 when the
// summary cannot be read or names no race), its items or, while their files are missing,
// starter equipment; then the retry, and everything let go.
void Dress(const GcCharacterEntry& record) {
    static FuzzCompositeScratch s_scratch("/tmp/thv-charsummaryfuzz-XXXXXX");
    if (!s_scratch.archive)
        return;
    const float spot[3] = {0, 0, 0}, facing[3] = {0, 1, 0};
    UiChModel* model = UiChModelCreate();
    {
        UiPregameSlots slots;
        slots.Add(UiChSlot{&record, model}, spot, facing);
        if (slots.Count() != 1 || slots[0].model != model)
            abort();
        slots.RetryDeferred();
        CompositeRefreshPending();
    }
    UiChModelRelease(model);
    CompositeReset();
}

bool SameRecord(const UiChSummary& a, const UiChSummary& b) {
    if (a.appearance != b.appearance || a.chapter != b.chapter || memcmp(a.guildId, b.guildId, sizeof(a.guildId)) ||
        a.itemCount != b.itemCount || a.level != b.level || a.mapId != b.mapId || a.mapValue != b.mapValue ||
        a.isPvp != b.isPvp || a.profSecondary != b.profSecondary || a.visFlag != b.visFlag)
        return false;
    for (u32 i = 0; i < a.itemCount; ++i) {
        if (a.items[i].compositeId != b.items[i].compositeId || a.items[i].color != b.items[i].color ||
            a.items[i].tint != b.items[i].tint)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t bytes = size < BLOB_MAX ? size : BLOB_MAX;
    std::vector<u8> blob(data, data + bytes);
    UiChSummary s;
    UiChSummaryInit(&s);
    bool upgraded = false;
    const bool read = UiChSummaryDecode(&s, (u32)bytes, bytes ? blob.data() : nullptr, &upgraded);

    // The readers give what the tables take.
    if (UiChSummaryGetProfession(s) >= UI_CH_SUMMARY_PROFESSIONS || UiChSummaryGetChapter(s) > UI_CH_SUMMARY_CHAPTERS)
        abort();
    if (UiChSummaryHasMap(s))
        (void)ConstMissionGet(s.mapId);
    u32 id, color, tint;
    for (u32 i = 0; i <= UI_CH_SUMMARY_ITEMS; ++i)
        UiChSummaryGetItem(s, i, &id, &color, &tint);
    if (s.itemCount > UI_CH_SUMMARY_ITEMS || (upgraded && !read))
        abort();

    // The info panel's lines of a character with this summary: never past a table.
    GcCharacterEntry record{};
    memcpy(record.name, u"Fuzz", 8);
    record.summaryBytes = (u32)bytes;
    if (bytes)
        memcpy(record.summary, blob.data(), bytes);
    UiChInfoLines lines;
    UiChInfoDescribe(u"Fuzz", record, &lines);
    if (lines.shown[UI_CH_INFO_CHILD_UNREADABLE] == (read && !upgraded))
        abort();
    TextBufferRecycle();
    // The card's picture is one of the region pictures, region 7's for an unreadable summary.
    const u32 picture = UiChSelectorRegionPicture(record);
    if ((picture < 164400 || picture > 293931) || (!read && picture != 164404))
        abort();
    Dress(record);

    if (!read || bytes == 1 || bytes == 8)
        return 0;
    TArray<u8> out;
    UiChSummaryEncode(s, &out);
    if (out.Count() != 37 + 5 * s.itemCount || out[0] != UI_CH_SUMMARY_VERSION || out[1] != 0)
        abort();
    UiChSummary again;
    UiChSummaryInit(&again);
    if (!UiChSummaryDecode(&again, out.Count(), out.Ptr(), nullptr) || !SameRecord(s, again))
        abort();
    if (blob[0] == UI_CH_SUMMARY_VERSION && blob[1] == 0) {
        std::vector<u8> form(blob.begin(), blob.begin() + out.Count());
        form[29] &= 0x7F;  // bits 15-31 of the bit field
        form[30] = form[31] = 0;
        memset(form.data() + 33, 0, 4);
        if (memcmp(form.data(), out.Ptr(), out.Count()))
            abort();
    }
    return 0;
}
