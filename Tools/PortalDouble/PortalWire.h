// The line protocol between the portal double and the sandbox's portal service. One request
// line, one answer line; binary values and texts travel as lower-case hex. The password never
// travels: the service keeps a salted digest and checks a proof over a fresh challenge.
//
//   client                                   service
//   LOGIN <account>                      ->  CHALLENGE <salt 16> <nonce 16>
//   PROOF <SHA-256(nonce | digest)>      ->  N <code> <error> <value> <delay ms>
//   SECOND <value> <code>                ->  N <code> <error> <value> <delay ms>
//   ACCOUNTS <product>                   ->  A <error> <count> <info0> <info1> <delay ms> <name>...
//   TOKEN <product>                      ->  T <error> <user id 16> <token 16>
//
// digest = SHA-256("thv-portal" | salt | lower-case account | 0 | password), texts in UTF-8. The
// second step's code is the text the player typed ("-" when the call gave none).
// Header-only: the double is a shared library of its own and links nothing of the program.
#pragma once

#include <openssl/sha.h>
#include <string.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace PortalWire {

constexpr size_t SALT_BYTES = 16;
constexpr size_t NONCE_BYTES = 16;
constexpr size_t DIGEST_BYTES = 32;

inline std::string Hex(const void* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string Hex(const std::string& text) {
    return text.empty() ? std::string("-") : Hex(text.data(), text.size());
}

// False when the text is not even-length hex ("-" is the empty text).
inline bool Unhex(const std::string& hex, std::string* out) {
    out->clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = hex[i + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        *out += (char)v;
    }
    return true;
}

inline std::string Lower(std::string text) {
    for (char& c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

// Wipes a string's characters in place (the caller then drops it).
inline void Wipe(std::string* text) {
    if (!text->empty())
        explicit_bzero(&(*text)[0], text->size());
    text->clear();
}

inline void Digest(const uint8_t salt[SALT_BYTES], const std::string& account, const std::string& password,
                   uint8_t out[DIGEST_BYTES]) {
    std::string message = "thv-portal";
    message.append((const char*)salt, SALT_BYTES);
    message += Lower(account);
    message += '\0';
    message += password;
    SHA256((const unsigned char*)message.data(), message.size(), out);
    Wipe(&message);
}

inline void Proof(const uint8_t nonce[NONCE_BYTES], const uint8_t digest[DIGEST_BYTES], uint8_t out[DIGEST_BYTES]) {
    uint8_t message[NONCE_BYTES + DIGEST_BYTES];
    memcpy(message, nonce, NONCE_BYTES);
    memcpy(message + NONCE_BYTES, digest, DIGEST_BYTES);
    SHA256(message, sizeof(message), out);
    explicit_bzero(message, sizeof(message));
}

}  // namespace PortalWire
