// The download procedure that the text module is configured with (TextConfigure), for its
// tests: it records the file numbers asked for, and writes each file into the archive later,
// when the test says so, as a download that completes between frames would.
#pragma once

#include <functional>
#include <vector>

#include "Base/Rtl/Types.h"

namespace TestSupport {

class FakeDownload {
public:
    using Writer = std::function<void(u32 fileId)>;

    // Installs this one as the target of Proc; the writer makes a file's content.
    explicit FakeDownload(Writer writer);
    ~FakeDownload();
    FakeDownload(const FakeDownload&) = delete;
    FakeDownload& operator=(const FakeDownload&) = delete;

    // The download function handed to the code under test.
    static void Proc(u32 fileId);

    // Every file number asked for, in order.
    const std::vector<u32>& Requests() const { return m_requests; }
    // Writes the files asked for and not yet written; gives how many.
    u32 Complete();

private:
    Writer m_writer;
    std::vector<u32> m_requests;
    size_t m_written = 0;
};

}  // namespace TestSupport
