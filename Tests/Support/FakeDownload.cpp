/*
 * Routes the static Proc to the instance constructed last, which queues file numbers until
 * Complete writes them.
 */
#include "Tests/Support/FakeDownload.h"

namespace TestSupport {

namespace {
FakeDownload* s_current = nullptr;
}

FakeDownload::FakeDownload(Writer writer) : m_writer(std::move(writer)) {
    s_current = this;
}

FakeDownload::~FakeDownload() {
    if (s_current == this)
        s_current = nullptr;
}

void FakeDownload::Proc(u32 fileId) {
    if (s_current)
        s_current->m_requests.push_back(fileId);
}

u32 FakeDownload::Complete() {
    u32 n = 0;
    // m_written persists between calls: with five requests and three written, this writes two.
    for (; m_written < m_requests.size(); ++m_written, ++n)
        m_writer(m_requests[m_written]);
    return n;
}

}  // namespace TestSupport
