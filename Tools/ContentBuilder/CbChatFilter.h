// The game's chat filter list as the authentication server sends it: a profile (section
// "ChatFilter", one key a word, values "Censor" or "Suppress" and optionally "Word"), in
// UTF-16 with its byte-order mark, sent as message-23 chunks of at most 4,096 bytes: the
// decompressed size and CRC, then the compressed bytes, then an empty chunk.
#pragma once

#include <string>
#include <utility>
#include <vector>

// {word, values} pairs, e.g. {"gloom", "Censor"}, {"doom", "Suppress, Word"}.
std::string CbChatFilterProfile(const std::vector<std::pair<std::string, std::string>>& entries);
std::vector<std::string> CbChatFilterChunks(const std::string& data);
