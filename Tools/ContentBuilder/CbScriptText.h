// The lines of our text forms (the sandbox's game scripts, the cinematic scripts): words,
// "texts" (UTF-8, with \" and \\), brackets where the form has arrays, and # comments.
#pragma once

#include <string>
#include <vector>

struct CbToken {
    enum Kind { WORD, TEXT, OPEN, CLOSE } kind;
    std::string text;
};

// The line's tokens; false with the fault for an unterminated text. With brackets, [ and ] are
// tokens of their own; without, they belong to words.
bool CbTokenizeLine(const std::string& line, bool brackets, std::vector<CbToken>* out, std::string* fault);
// A file's whole text; false with "cannot read <path>".
bool CbReadTextFile(const char* path, std::string* text, std::string* error);
