// The inventory's forms in the interface's form file: the bag bar, the equipment panel, the
// stack split window, the gold entry and the gold amount window, and the dye window.
#pragma once

#include <string>

// The forms' rows, as they stand in the form file (UTF-16, lines ending "\r\n").
std::u16string CbInventoryForms();
