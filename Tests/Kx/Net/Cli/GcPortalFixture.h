// The server client logged in the whole way: the portal double (loaded out of the test
// archive) and the sandbox's portal service give the game token, and the sandbox's
// authentication server logs the portal's account in from the account's script.
#pragma once

#include <string>
#include <vector>

#include "Kx/Net/Cli/GcPortal.h"
#include "Kx/Param/Param.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

namespace GcTest {

inline const char* const PORTAL_EMAIL = "rowan@thornvale.example";
inline const char16_t* const PORTAL_EMAIL16 = u"rowan@thornvale.example";
// Distinctive: searched for in every log line, message, wire and file of the run.
inline const char* const PORTAL_PASSWORD = "Qx9~Thornvale-Secret-Pw";
inline const char16_t* const PORTAL_PASSWORD16 = u"Qx9~Thornvale-Secret-Pw";

// Whether the process may install (the portal library's installation asks).
inline bool s_portalAdmin = true;

class PortalFixture : public Fixture {
public:
    TestSupport::TempDir m_program;
    TestSupport::TempDir m_runtime;
    CSbPortal m_portal;
    CSbLogin m_login{&m_sandbox, &m_portal};

    PortalFixture() {
        ParamParseText(u"");
        s_portalAdmin = true;
        GcSetAdministratorProc([] { return s_portalAdmin; });
        EXPECT_TRUE(m_portal.Start(0));
        const std::string server = "127.0.0.1:" + std::to_string(m_portal.Port());
        ParamSetString(PARAM_STRING_PORTAL, std::u16string(server.begin(), server.end()).c_str());
        const std::string program = m_program.Path();
        const std::string runtime = m_runtime.Path();
        GcPortalSetFolders(std::u16string(program.begin(), program.end()).c_str(),
                           std::u16string(runtime.begin(), runtime.end()).c_str());
        std::string image;
        EXPECT_TRUE(CbPortalImage(THV_PORTAL_DOUBLE, &image));
        m_archive.Put(PORTAL_FILE_ID, image);
        m_portal.SetAccount(PORTAL_EMAIL, PORTAL_PASSWORD, SbPortalOutcome());
    }
    ~PortalFixture() override {
        Stop();
        GcSetAdministratorProc(nullptr);
        GcPortalSetFolders(nullptr, nullptr);
        ParamParseText(u"");
        m_portal.Stop();
        // The server's thread answers through the login's handlers: it stops before they go.
        m_sandbox.Stop();
    }

    // Starts (the portal loads from the archive) and logs in; waits for the nth message 14.
    void LogIn(const char16_t* character = nullptr) {
        if (!m_started) {
            StartGreeted();
            ASSERT_TRUE(GcPortalIsLoaded());
        }
        const u32 logins = CountOf(GC_APP_LOGIN);
        GcLoginPortal(PORTAL_EMAIL16, PORTAL_PASSWORD16, character);
        ASSERT_TRUE(WaitMessage(GC_APP_LOGIN, logins + 1));
    }
    std::vector<std::string> PortalAnswers() {
        std::vector<std::string> lines;
        m_portal.Server().ForEach([&](CSbConn* c) {
            std::string out = c->Out();
            for (size_t at = 0; at < out.size();) {
                size_t end = out.find('\n', at);
                if (end == std::string::npos)
                    break;
                lines.push_back(out.substr(at, end - at));
                at = end + 1;
            }
        });
        return lines;
    }
};

}  // namespace GcTest
