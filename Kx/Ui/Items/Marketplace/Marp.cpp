// The marketplace query.
#include "Kx/Ui/Items/Marketplace/Marp.h"

namespace {

// Forwards the listing query to a replaceable procedure; with none set, nothing is listed.
bool (*s_listed)(u32 itemId) = nullptr;

}  // namespace

bool MarpItemIsListed(u32 itemId) {
    return s_listed && s_listed(itemId);
}

void MarpSetListedProc(bool (*proc)(u32 itemId)) {
    s_listed = proc;
}
