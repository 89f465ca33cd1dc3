// lx's body run in-process, as the fuzz target and other hosts run it: one
// command leaves nothing behind for the next.
#include "lxcommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct InProcess {
  int status;
  std::string out;
};

// The argv entries point into the strings of args, so args must not be changed once they are
// taken. The closing null pointer is not included in the count passed to lx_main.
InProcess run_in_process(std::vector<std::string> args) {
  args.insert(args.begin(), "lx");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int status = lx_main(static_cast<int>(args.size()), argv.data());
  return {status, testing::internal::GetCapturedStdout()};
}

TEST(LxInProcess, DebugFlagOfOneCommandDoesNotReachTheNext) {
  // A value inherited from the caller's environment would make the later getenv check fail.
  unsetenv("LXDEBUG");
  setenv("LXSEARCHDIR", testing_support::sample_dict(), 1);
  // The baseline comes from a separate process, which cannot carry state over from the in-process
  // commands compared with it.
  testing_support::RunResult plain = testing_support::run_program(
      {testing_support::lx_binary(), "dog", "-synsn"},
      {std::string("LXSEARCHDIR=") + testing_support::sample_dict(), "LXDEBUG"});

  InProcess debug = run_in_process({"dog", "-a", "-synsn"});
  EXPECT_NE(debug.out.find("<noun."), std::string::npos) << debug.out;
  EXPECT_EQ(std::getenv("LXDEBUG"), nullptr);

  // Without -a, this run must match the fresh process in both output and status, although the
  // previous command in this process used the flag.
  InProcess next = run_in_process({"dog", "-synsn"});
  EXPECT_EQ(next.out, plain.out);
  EXPECT_EQ(next.status, plain.status);
}

}  // namespace
