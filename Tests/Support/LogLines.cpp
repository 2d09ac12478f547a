// A log sink that keeps the lines for the test that asked.
#include "Tests/Support/LogLines.h"

#include <mutex>

#include "Base/Rtl/Log.h"

namespace TestSupport {

namespace {

// Guards g_lines, which Keep fills from whichever thread is logging.
std::mutex g_lock;
std::vector<std::string> g_lines;

void Keep(u32, const char16_t* text) {
    std::string line;
    for (const char16_t* c = text; *c; ++c) {
        char32_t u = *c;
        // One to three bytes by value: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
        if (u < 0x80) {
            line += (char)u;
        } else if (u < 0x800) {
            line += (char)(0xC0 | (u >> 6));
            line += (char)(0x80 | (u & 0x3F));
        } else {
            line += (char)(0xE0 | (u >> 12));
            line += (char)(0x80 | ((u >> 6) & 0x3F));
            line += (char)(0x80 | (u & 0x3F));
        }
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(line);
}

}  // namespace

// Clears before adding the sink, so that no new line is lost. The lock is released first, since
// Keep takes the same non-recursive mutex.
LogLines::LogLines() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_lines.clear();
    }
    LogSinkAdd(Keep);
}

LogLines::~LogLines() {
    LogSinkRemove(Keep);
}

std::vector<std::string> LogLines::Lines() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lines;
}

// Count takes the lock, so it must not be held here.
bool LogLines::Contains(const std::string& text) const {
    return Count(text) > 0;
}

// Counts lines, not occurrences: a line with the text twice adds one.
size_t LogLines::Count(const std::string& text) const {
    std::lock_guard<std::mutex> guard(g_lock);
    size_t n = 0;
    for (const std::string& l : g_lines)
        n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace TestSupport
