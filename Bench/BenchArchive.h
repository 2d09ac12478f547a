// A scratch archive for a benchmark's content: a fresh folder under /tmp holding one archive,
// the default archive while it lives. Closed, cleared as the default and removed with its folder
// when it goes, so that no benchmark leaves a file or an archive behind for the next.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/File.h"

class BenchArchive {
public:
    // tag names the folder (/tmp/thv-<tag>-XXXXXX); Get() is null when it could not be made.
    explicit BenchArchive(const char* tag);
    ~BenchArchive();
    BenchArchive(const BenchArchive&) = delete;
    BenchArchive& operator=(const BenchArchive&) = delete;

    HArchive Get() const { return m_archive; }
    // Writes the files (by id) into the archive and waits until it has taken them all; nothing
    // when there is no archive.
    void Put(const std::map<u32, std::string>& files) const;

private:
    std::string m_dir;
    HArchive m_archive = nullptr;
};
