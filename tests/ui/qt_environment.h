// One Qt application for a whole window-test program, made before the first
// test and gone before the program ends (a static one would outlive the
// toolkit's own objects that a modal window creates). Every test file of the
// program registers one; the first makes the application, the others use it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace ferian::testing {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace ferian::testing
