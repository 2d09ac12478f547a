/*
 * Answers HTTP GET requests for stored files by number. Received bytes collect in m_held until a
 * blank line completes a request, so requests may arrive in pieces or several at once. Each is cut
 * off the front and answered in order before the next is looked for.
 */
#include "Tools/Sandbox/SbHttp.h"

#include <string.h>
#include <strings.h>

#include <cstdlib>

namespace {

constexpr size_t MAX_REQUEST_BYTES = 8192;

// A null body still sends a length of 0, so the client knows where the next response starts.
void Reply(CSbConn* conn, const char* status, const std::string* body) {
    std::string head = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/octet-stream\r\n" +
                       "Content-Length: " + std::to_string(body ? body->size() : 0) + "\r\n\r\n";
    conn->Send(head.data(), (u32)head.size());
    if (body && !body->empty())
        conn->Send(body->data(), (u32)body->size());
}

}  // namespace

void CSbHttpConn::OnData(const u8* data, u32 bytes) {
    m_held.append((const char*)data, bytes);
    for (;;) {
        size_t end = m_held.find("\r\n\r\n");
        if (end == std::string::npos) {
            // The limit applies only while no complete header is held.
            if (m_held.size() > MAX_REQUEST_BYTES) {
                Reply(this, "431 Request Header Fields Too Large", nullptr);
                Close();
            }
            return;
        }
        // Keeps the last header's line end, so the search for it below always succeeds.
        std::string request = m_held.substr(0, end + 2);
        m_held.erase(0, end + 4);
        size_t lineEnd = request.find("\r\n");
        std::string line = request.substr(0, lineEnd);
        bool close = false;
        for (size_t at = lineEnd + 2; at < request.size();) {
            size_t next = request.find("\r\n", at);
            std::string header = request.substr(at, next - at);
            at = next + 2;
            if (!strncasecmp(header.c_str(), "connection:", 11) && strcasestr(header.c_str() + 11, "close"))
                close = true;
        }
        const CbServedFile* file = nullptr;
        if (line.compare(0, 5, "GET /") == 0) {
            char* stop = nullptr;
            // Base 0 takes decimal or hex, so "/0x1F" is file 31; other characters after the
            // number give 404.
            unsigned long id = strtoul(line.c_str() + 5, &stop, 0);
            auto it = stop && *stop == ' ' ? m_store->find((u32)id) : m_store->end();
            if (it != m_store->end())
                file = &it->second;
            if (file)
                Reply(this, "200 OK", &file->whole);
            else
                Reply(this, "404 Not Found", nullptr);
        } else {
            Reply(this, "400 Bad Request", nullptr);
            close = true;
        }
        // Pipelined requests still held go unanswered.
        if (close) {
            Close();
            return;
        }
    }
}
