// The twelve file-server host names as the file client builds them from the deployment
// settings, for lookup test tables.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

std::vector<std::u16string> FileServerNames();

}  // namespace TestSupport
