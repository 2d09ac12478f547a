// The generated-music library's double registered in the machine's settings under a temporary
// install prefix, and what the double records of its calls.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/Os/Linux/OsReg.h"
#include "Engine/Sound/Artistry/Artistry.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/GenMusicDouble/GenMusicDoubleWire.h"

namespace TestSupport {

// The adapter as the program wires it into the sound system.
inline const SndGenMusicProcs GENMUSIC_PROCS{GenMusicLoad,      GenMusicStart, GenMusicGetFormat, GenMusicGetData,
                                             GenMusicGetVolume, GenMusicStop,  GenMusicGetState};

inline std::string FolderOf(const char* library) {
    return std::filesystem::path(library).parent_path().string();
}

class ArtistryFixture : public testing::Test {
protected:
    void SetUp() override {
        setenv("THV_INSTALL_PREFIX", m_prefix.Path().c_str(), 1);
        GenMusicRelease();
    }
    void TearDown() override {
        GenMusicRelease();
        for (HOsRegKey root : {OsRegMachineRoot(), OsRegUserRoot()}) {
            OsRegDeleteKey(root, GENMUSIC_KEY);
            OsRegRemoveEmptyStore(root);
        }
        unsetenv("THV_INSTALL_PREFIX");
    }
    static void Register(HOsRegKey root, const std::string& folder) {
        HOsRegKey key = OsRegCreateKey(root, GENMUSIC_KEY, OS_REG_ACCESS_WRITE);
        const std::u16string wide(folder.begin(), folder.end());
        OsRegSetString(key, GENMUSIC_VALUE, wide.c_str());
        OsRegCloseKey(key);
    }
    // The double's record, read through the loaded library.
    static GenMusicDoubleRecord Record(const char* library) {
        GenMusicDoubleRecord r{};
        void* lib = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return r;
        auto log = reinterpret_cast<GenMusicDoubleLogFn>(dlsym(lib, GENMUSIC_DOUBLE_LOG));
        if (log)
            log(&r);
        dlclose(lib);
        return r;
    }

    TempDir m_prefix;
};

}  // namespace TestSupport
