// A recording double of the server client's account upload and of the character client's
// preference store: every record handed on is kept with the clock reading of its arrival; the
// upload can be told to refuse (as the server client does while one is pending), and the store
// too (as the character client does with no character current).
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Time.h"
#include "Kx/Pref/Pref.h"

namespace TestSupport {

struct PrefSent {
    u32 ms;
    std::string bytes;
};

class PrefHooksRecorder {
public:
    PrefHooksRecorder() {
        Self() = this;
        PrefSetAccountUploadProc(Upload);
        PrefSetCharStoreProc(Store);
    }
    ~PrefHooksRecorder() {
        PrefSetAccountUploadProc(nullptr);
        PrefSetCharStoreProc(nullptr);
        Self() = nullptr;
    }
    PrefHooksRecorder(const PrefHooksRecorder&) = delete;
    PrefHooksRecorder& operator=(const PrefHooksRecorder&) = delete;

    std::vector<PrefSent> uploads;  // accepted uploads
    std::vector<PrefSent> refused;  // uploads answered false
    std::vector<PrefSent> charStores;  // accepted stores
    std::vector<PrefSent> refusedStores;
    bool refuseUploads = false;
    bool refuseStores = false;

private:
    static PrefHooksRecorder*& Self() {
        static PrefHooksRecorder* self = nullptr;
        return self;
    }
    static bool Upload(u32 bytes, const void* data) {
        PrefHooksRecorder* self = Self();
        PrefSent sent = {TimeGetMs(), std::string(static_cast<const char*>(data), bytes)};
        if (self->refuseUploads) {
            self->refused.push_back(sent);
            return false;
        }
        self->uploads.push_back(sent);
        return true;
    }
    static bool Store(u32 bytes, const void* data) {
        PrefHooksRecorder* self = Self();
        PrefSent sent = {TimeGetMs(), std::string(static_cast<const char*>(data), bytes)};
        (self->refuseStores ? self->refusedStores : self->charStores).push_back(sent);
        return !self->refuseStores;
    }
};

}  // namespace TestSupport
