// The chat modules' shared state and the steps their files share.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Chat/Chat.h"

struct EvtHeader;

namespace Chat {

constexpr u32 NAME_UNITS = 20;
constexpr u32 WHISPER_TEXT_UNITS = 256;

struct LogLine {
    u32 channel;
    u64 time;  // file time of arrival
    std::u16string text;
};

struct HeldWhisper {
    u32 value;
    std::u16string name;
    std::u16string text;
};

struct Whisperer {
    std::u16string name;
    u32 timeMs;  // of the sender's last whisper
};

struct ChatLog {
    u32 head = 0;      // the slot written next; the oldest line is there
    u32 delivery = 0;  // received whispers: 0 held, 1 shown at once
    std::unique_ptr<LogLine> ring[CHAT_LOG_LINES];
    std::list<Whisperer> whisperers;  // oldest whisper first
    std::unordered_map<std::u16string, std::list<Whisperer>::iterator> whispererByName;
};

// Null outside ChatStart .. ChatStop.
extern std::unique_ptr<ChatLog> s_log;
extern std::vector<HeldWhisper> s_held;

// Application messages 45 to 50 (registered while the log exists).
void OnAppMessage(const EvtHeader* header, const void* payload);
// Shows (or, with the known-senders preference, drops) one received whisper.
void DeliverWhisper(const HeldWhisper& whisper);

}  // namespace Chat

// The dump's steps: the coded text of the shown lines (empty when there is none), the next
// free dump path (0 made, 1 no folder, 2 no free number: the path holds the folder) and the
// write of the decoded text.
void ChatDumpBuildCoded(TextBuffer* buffer);
u32 ChatDumpMakePath(u32 chars, char16_t* path);
void ChatDumpWrite(void* param, const char16_t* text);

// Tests: the whisperers remembered and the whispers held.
u32 ChatLogWhispererCount();
u32 ChatLogHeldCount();
