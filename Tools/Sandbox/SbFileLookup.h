// The twelve file-server host names as the file client builds them from the deployment
// settings, and a lookup test table that sends some of them to 127/8 hosts: how a client run in
// a test or a benchmark finds the sandbox's file servers.
#pragma once

#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Types.h"

class CSbFileLookup {
public:
    // Name n (1..12) resolves to 127.0.0.n when n is among hosts, else to nothing.
    explicit CSbFileLookup(const std::vector<u32>& hosts);
    // Installs the table (ExeAddrSetTestTable); the destructor removes it.
    void Install();
    ~CSbFileLookup();
    CSbFileLookup(const CSbFileLookup&) = delete;
    CSbFileLookup& operator=(const CSbFileLookup&) = delete;

private:
    std::vector<std::u16string> m_names;
    std::vector<ExeAddrTestEntry> m_table;  // points into m_names
    bool m_installed = false;
};
