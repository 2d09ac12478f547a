/*
 * Loads script text and splits single lines into tokens. The tokenizer appends to the caller's
 * list and does not clear it, so after a fault the tokens read before it are still there.
 */
#include "Tools/ContentBuilder/CbScriptText.h"

#include <cstring>
#include <fstream>
#include <sstream>

bool CbTokenizeLine(const std::string& line, bool brackets, std::vector<CbToken>* out, std::string* fault) {
    const char* ends = brackets ? " \t\r#[]\"" : " \t\r#\"";
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // A # also ends a word it touches, but inside quotes it is ordinary text.
            break;
        } else if (brackets && (c == '[' || c == ']')) {
            out->push_back({c == '[' ? CbToken::OPEN : CbToken::CLOSE, {}});
            ++i;
        } else if (c == '"') {
            std::string text;
            for (++i;; ++i) {
                if (i >= line.size())
                    return *fault = "unterminated text", false;
                if (line[i] == '"')
                    break;
                // A backslash makes the next character literal, so \" does not close the text and
                // \n gives a plain n.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                text += line[i];
            }
            ++i;
            out->push_back({CbToken::TEXT, text});
        } else {
            size_t end = i;
            while (end < line.size() && !strchr(ends, line[end]))
                ++end;
            out->push_back({CbToken::WORD, line.substr(i, end - i)});
            i = end;
        }
    }
    return true;
}

bool CbReadTextFile(const char* path, std::string* text, std::string* error) {
    // Binary mode keeps the bytes as stored; the tokenizer skips the \r of CRLF lines.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    *text = all.str();
    return true;
}
