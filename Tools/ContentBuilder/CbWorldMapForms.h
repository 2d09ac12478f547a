// The full-screen world map's travel panel forms in the interface's form file: the panel of a
// map reached on foot, of a guild hall (no district pick) and of a map reached through a port
// (the port text under the title).
#pragma once

#include <string>

// The forms' rows, as they stand in the form file (UTF-16, lines ending "\r\n").
std::u16string CbWorldMapForms();
