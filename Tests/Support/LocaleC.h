// The "C" locale for the life of a test: LC_ALL, LC_MESSAGES and LANG set to "C" and restored
// (or unset again) afterwards. The locale's territory decides the login screen's rating notice,
// so the screenshot tests take none, whatever the machine's locale.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace TestSupport {

class LocaleC {
public:
    LocaleC() {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(name);
            m_saved.push_back({name, v ? v : "", v != nullptr});
            setenv(name, "C", 1);
        }
    }
    ~LocaleC() {
        for (const Saved& s : m_saved)
            s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

}  // namespace TestSupport
