// Requests of the game's clients (characters, items, guilds, parties, trade) on the game
// connection.
#pragma once

#include <cstdint>
#include <initializer_list>

// Sends a request's fields (the message id first) on the game connection. Without a connection
// the request is logged as "<who> request <id>: no game connection" and dropped; the answer says
// whether it went.
bool GcSendRequest(const char* who, std::initializer_list<uintptr_t> slots);
