// One Qt application for a whole window-test program, made before the first
// test and gone before the program ends (a static one would outlive the
// toolkit's own objects that a modal window creates). Every test file of the
// program registers one; the first makes the application, the others use it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace ferian::testing {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    // Qt's runtime folder is the program's own, removed with the
    // application: without one Qt leaves runtime-<user> in the temporary folder.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ferian-qt-XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        runtimeDir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
      }
    }
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    if (runtimeDir_.empty()) return;
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(runtimeDir_, ec);
  }

 private:
  std::unique_ptr<QApplication> app_;
  std::string runtimeDir_;
};

}  // namespace ferian::testing
