// The vendor window's forms in the interface's form file: where the game view places the window
// (small and big), and the layouts of the goods pages, their item rows and detail panes, the
// quantity box and the player-inventory pane.
#pragma once

#include <string>

// The forms' rows, as they stand in the form file (UTF-16, lines ending "\r\n").
std::u16string CbVendorForms();
