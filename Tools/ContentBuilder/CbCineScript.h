// Cinematic scripts from a text form of ours, for fixtures, the sandbox's game scripts and the
// fuzzers' seeds. The layouts are written here apart from the client's parser. One line a
// statement:
//   # a comment (also after a statement)
//   groups                               before the first statement: statements carry a group
//   <kind> <track> <ms> <argument> ...   a statement of group 0
//   <kind> g<group> <track> <ms> ...     a statement of a group (with "groups")
//   raw <byte> ...                       bytes as they stand (cut statements, unknown kinds)
// Arguments follow the kind's layout: numbers (decimal or 0x hex; a negative one stands for its
// two's complement in the field's width) and "texts" (UTF-8, with \" and \\).
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// False with "line N: <fault>" in *error.
bool CbCineScriptCompile(const std::string& text, std::vector<u8>* out, std::string* error);
bool CbCineScriptLoad(const char* path, std::vector<u8>* out, std::string* error);
