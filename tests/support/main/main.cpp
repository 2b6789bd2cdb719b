// The tests' main: GoogleTest's own, except that a run whose every test
// skipped ends with FERIAN_TEST_SKIP_CODE, so that CTest, which runs a suite
// per process, shows that suite as skipped instead of passed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count()) {
    return FERIAN_TEST_SKIP_CODE;
  }
  return result;
}
