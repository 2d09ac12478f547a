// Client map files around a path fixture, for tests that load the map: the fixture's path
// element beside a header and parameters from the content builder (whose library the test
// program links).
#pragma once

#include <string>

#include "Tests/Support/PathFixture.h"

namespace TestSupport {

// A client map file at the Bloated stage: a header, parameters over the fixture's rect and its
// path element, and the navigation kit's mesh when one is given.
std::string PathFixtureMapFile(const PathFixture& fixture, const std::string& navKit = "");

}  // namespace TestSupport
