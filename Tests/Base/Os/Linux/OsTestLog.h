// Captures what the platform layer logs while a test runs.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Log.h"

// Keeps log lines from construction to destruction. The sink is a static function, so the lines
// live in static storage that all captures share: use one at a time, as a new one clears the list.
class CLogCapture {
public:
    CLogCapture() {
        Lines().clear();
        LogSinkAdd(Sink);
    }
    ~CLogCapture() { LogSinkRemove(Sink); }
    // Hands over the lines so far and leaves the list empty, so a later Count sees newer lines
    // alone.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(Lock());
        std::vector<std::string> lines;
        lines.swap(Lines());
        return lines;
    }
    // Counts lines that contain the text, not its occurrences.
    size_t Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(Lock());
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

private:
    static std::mutex& Lock() {
        static std::mutex s_lock;
        return s_lock;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    static void Sink(u32, const char16_t* text) {
        char narrow[4096];
        OsStrToNarrow(narrow, text, sizeof(narrow));
        std::lock_guard<std::mutex> lock(Lock());
        Lines().push_back(narrow);
    }
};

