// Preference records through the record reader, for both locations and every version: the
// first byte picks the location (bit 0) and, with bit 1, replaces the record's version by
// (byte >> 2) % 9. What was read is built again and read back; a record built from what a
// record left behind reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"

namespace {

void Build(u32 location, TArray<u8>* out) {
    PrefDataBuild(location, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool loaded = [] {
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        return true;
    }();
    (void)loaded;
    if (size < 1 || size > 1 << 16)
        return 0;
    const u32 location = (data[0] & 1) ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    TArray<u8> record;
    record.Add(data + 1, (u32)size - 1);
    if ((data[0] & 2) && record.Count() >= 2) {
        record[0] = (u8)((data[0] >> 2) % 9);
        record[1] = 0;
    }
    PrefResetServerPrefs();
    PrefDataApply(location, record.Count(), record.Ptr());

    TArray<u8> first, second;
    Build(location, &first);
    PrefDataApply(location, first.Count(), first.Ptr());
    Build(location, &first);
    PrefDataApply(location, first.Count(), first.Ptr());
    Build(location, &second);
    if (first.Count() != second.Count() || memcmp(first.Ptr(), second.Ptr(), first.Count())) {
        fprintf(stderr, "record of location %u does not read back to itself\n", location);
        abort();
    }
    return 0;
}
