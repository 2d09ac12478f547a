// Message boxes shown while a test runs are kept here instead (answered OK).
#pragma once

#include <string>
#include <vector>

#include "Base/Os/Linux/OsMessageBox.h"

// Hooks message boxes for the object's lifetime and records each text and caption in order. The
// hook keeps the object's address, so copying is deleted; the destructor clears the hook without
// putting back an earlier one.
class CMessageBoxCapture {
public:
    struct Box {
        std::string text, caption;
    };
    CMessageBoxCapture() { OsMessageBoxSetHook(Hook, this); }
    ~CMessageBoxCapture() { OsMessageBoxSetHook(nullptr, nullptr); }
    CMessageBoxCapture(const CMessageBoxCapture&) = delete;
    CMessageBoxCapture& operator=(const CMessageBoxCapture&) = delete;
    std::vector<Box> boxes;

private:
    static int Hook(void* param, const char* text, const char* caption, u32) {
        ((CMessageBoxCapture*)param)->boxes.push_back({text, caption});
        return OS_MB_ANSWER_OK;
    }
};
