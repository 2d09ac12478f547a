/*
 * Drives a portal service in process through real loopback TCP connections, one text line per
 * request and one per answer. A login takes two exchanges on one connection: the answer to LOGIN
 * supplies the salt and nonce, from which the client computes the PROOF it sends back. The tests
 * then compare the answer's words with what the portal object itself reports, such as its token
 * check and its counters.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/Portal/Portal.h"
#include "Tools/PortalDouble/PortalWire.h"
#include "Tools/Sandbox/SbPortal.h"

namespace SbPortalTests {

namespace {

// A blocking line client of the portal service on loopback.
class Client {
public:
    explicit Client(u16 port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // Bounds each recv to 3 seconds, so a service that never answers fails an expectation
        // instead of hanging the run.
        timeval tv{3, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(m_fd, (const sockaddr*)&addr, sizeof(addr)), 0);
    }
    ~Client() { close(m_fd); }
    // Sends a line and gives the answer's words (none when the service closed).
    std::vector<std::string> Ask(const std::string& line) {
        std::string out = line + "\n";
        // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE
        // could end the whole test process.
        EXPECT_EQ(send(m_fd, out.data(), out.size(), MSG_NOSIGNAL), (ssize_t)out.size());
        std::string in;
        char c;
        // Reads one byte at a time so that nothing past the newline is consumed; a close or a
        // timeout also ends the loop.
        while (recv(m_fd, &c, 1, 0) == 1 && c != '\n')
            in += c;
        std::istringstream split(in);
        std::vector<std::string> words;
        for (std::string w; split >> w;)
            words.push_back(w);
        return words;
    }
    // Runs the challenge with the password; gives the login answer.
    std::vector<std::string> Login(const std::string& account, const std::string& password) {
        std::vector<std::string> challenge = Ask("LOGIN " + PortalWire::Hex(account));
        std::string salt, nonce;
        // The size is tested first, as words 1 and 2 are indexed only when all three exist.
        if (challenge.size() != 3 || !PortalWire::Unhex(challenge[1], &salt) || !PortalWire::Unhex(challenge[2], &nonce))
            return {};
        u8 digest[32], proof[32];
        // The password enters only this local digest; the line sent carries just the proof made
        // from the digest and the nonce.
        PortalWire::Digest((const u8*)salt.data(), account, password, digest);
        PortalWire::Proof((const u8*)nonce.data(), digest, proof);
        return Ask("PROOF " + PortalWire::Hex(proof, 32));
    }

private:
    int m_fd = -1;
};

}  // namespace

// Only the right password's proof logs in; the account's game accounts and a token follow, and
// the token checks for that user only.
TEST(SbPortal, ChallengeResponseThenAccountsAndAToken) {
    CSbPortal portal;
    SbPortalOutcome outcome;
    outcome.gameAccounts = {"Main", "Alt"};
    portal.SetAccount("Kim@Example.test", "right", outcome);
    ASSERT_TRUE(portal.Start(0));
    {
        Client client(portal.Port());
        EXPECT_EQ(client.Login("kim@example.test", "wrong"), (std::vector<std::string>{"N", "0", "3", "0", "0"}));
        EXPECT_EQ(client.Ask("TOKEN 6b7831")[1], "3");  // not logged in
        // The same connection logs in after its failed proof, and with another letter case than
        // the account was set with.
        EXPECT_EQ(client.Login("KIM@example.test", "right"), (std::vector<std::string>{"N", "0", "0", "0", "0"}));
        std::vector<std::string> accounts = client.Ask("ACCOUNTS 6b7831");
        ASSERT_EQ(accounts.size(), 8u);
        EXPECT_EQ(accounts[2], "2");
        EXPECT_EQ(accounts[6], PortalWire::Hex(std::string("Main")));
        std::vector<std::string> token = client.Ask("TOKEN 6b7831");
        ASSERT_EQ(token.size(), 4u);
        std::string userId, bytes;
        ASSERT_TRUE(PortalWire::Unhex(token[2], &userId));
        ASSERT_TRUE(PortalWire::Unhex(token[3], &bytes));
        ASSERT_EQ(userId.size(), 16u);
        ASSERT_EQ(bytes.size(), 16u);
        EXPECT_TRUE(portal.CheckToken((const u8*)userId.data(), (const u8*)bytes.data()));
        // One flipped bit in the user id, with the token bytes unchanged, shows that the token is
        // tied to its user.
        userId[0] ^= 1;
        EXPECT_FALSE(portal.CheckToken((const u8*)userId.data(), (const u8*)bytes.data()));
        EXPECT_EQ(portal.TokenAccount((const u8*)bytes.data()), "kim@example.test");
    }
    {
        // An unknown account is challenged like a known one and refused.
        Client client(portal.Port());
        EXPECT_EQ(client.Login("nobody@example.test", "right")[2], "3");
    }
    // The wrong password and the unknown account make two; the TOKEN request refused before login
    // adds to neither counter.
    EXPECT_EQ(portal.BadProofs(), 2u);
    EXPECT_EQ(portal.TokensIssued(), 1u);
    bool passwordSeen = false;
    portal.Server().ForEach([&](CSbConn* c) { passwordSeen |= c->In().find("right") != std::string::npos; });
    EXPECT_FALSE(passwordSeen);
}

// Malformed requests close the connection.
TEST(SbPortal, MalformedLinesCloseTheConnection) {
    CSbPortal portal;
    ASSERT_TRUE(portal.Start(0));
    for (const char* line : {"LOGIN zz", "PROOF 00", "HELLO", "LOGIN"}) {
        // Each line needs a fresh connection, since the one before it is expected to be closed.
        Client client(portal.Port());
        EXPECT_TRUE(client.Ask(line).empty()) << line;
    }
}

}  // namespace SbPortalTests
