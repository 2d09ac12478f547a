// Cloth records of the geometry chunk.
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlDecompInt.h"

bool MdlExpandCloth(CMdlReader& in, u32 clothCount, TArray<u8>* out) {
    // Cloth expansion (constraints and the second level) is not built yet: a geometry that
    // carries cloth fails its chunk rather than handing the loader unexpanded records.
    (void)out;
    LogMsg(2, "MdlBloat: %u cloth records not expanded", clothCount);
    in.Fail();
    return false;
}
