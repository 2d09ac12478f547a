// The program folder made read-only to the portal loader: as an ordinary user its mode says
// so; as root the loading thread takes another user's file-system identity for the while (the
// runtime folder is given to that user).
#pragma once

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace GcTest {

class ReadOnlyProgramFolder {
public:
    ReadOnlyProgramFolder(const std::string& program, const std::string& runtime) : m_program(program) {
        chmod(program.c_str(), 0555);
        if (geteuid() == 0) {
            EXPECT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
            setfsuid(65534);
            m_switched = true;
        }
    }
    ~ReadOnlyProgramFolder() {
        if (m_switched)
            setfsuid(0);
        chmod(m_program.c_str(), 0755);
    }
    ReadOnlyProgramFolder(const ReadOnlyProgramFolder&) = delete;
    ReadOnlyProgramFolder& operator=(const ReadOnlyProgramFolder&) = delete;

private:
    std::string m_program;
    bool m_switched = false;
};

}  // namespace GcTest
