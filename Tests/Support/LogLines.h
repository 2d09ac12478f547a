// The log lines written while one of these lives, for tests that look for a message. One at a
// time; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> Lines() const;  // as UTF-8
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
};

}  // namespace TestSupport
