// Where the tests find the source tree, their data and the build folder.
// The folders are compiled into one file of the support library only
// (test_paths.cpp, made by CMake), so that every other test file compiles to
// the same object in any clone of the tree and a compiler cache filled by one
// clone serves another.
#pragma once

namespace ferian::testing {

const char* SourceDir();    // the source tree's root, without a trailing '/'
const char* TestDataDir();  // tests/data of the source tree
const char* BinaryDir();    // the build folder's root
const char* CMakeCommand(); // the cmake that made the build

}  // namespace ferian::testing

#define FERIAN_SOURCE_DIR (::ferian::testing::SourceDir())
#define FERIAN_TEST_DATA (::ferian::testing::TestDataDir())
#define FERIAN_BINARY_DIR (::ferian::testing::BinaryDir())
#define FERIAN_CMAKE_COMMAND (::ferian::testing::CMakeCommand())
