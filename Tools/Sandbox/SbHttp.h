// A small HTTP/1.1 server over the file servers' store, for comparing the file protocol with
// HTTP on the same bytes: "GET /<fileId>" answers the file's whole compressed stream as it
// goes out in file records; connections stay open for further requests (also pipelined)
// unless the request says "Connection: close".
#pragma once

#include <string>

#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbServer.h"

class CSbHttpConn final : public CSbConn {
public:
    explicit CSbHttpConn(const CbFileStore* store) : m_store(store) {}
    void OnData(const u8* data, u32 bytes) override;

private:
    const CbFileStore* m_store;
    std::string m_held;
};
