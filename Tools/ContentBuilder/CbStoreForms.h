// The store window's forms in the interface's form file: "Store-Base", where every page of the
// store stands on the full screen, and the forms the account and payment states lay over it.
#pragma once

#include <string>

// The forms' rows, as they stand in the form file (UTF-16, lines ending "\r\n").
std::u16string CbStoreForms();
