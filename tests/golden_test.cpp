// Reports of lx on the sample database compared with checked files.
//
// Each file in tests/golden/ holds one command line and the exact standard
// output it must produce:
//
//   $ lx WORD OPTION...
//   <output, to the end of the file>
//
// The command's word and options are separated by single blanks (write a
// collocation with underscores).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string golden_dir() { return std::string(testing_support::source_dir()) + "/tests/golden"; }

std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(golden_dir(), ec))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, ReportMatches) {
  std::string text = testing_support::read_file(golden_dir() + "/" + GetParam() + ".txt");
  size_t eol = text.find('\n');
  ASSERT_NE(eol, std::string::npos);
  std::string command = text.substr(0, eol);
  std::string expected = text.substr(eol + 1);
  ASSERT_EQ(command.rfind("$ lx ", 0), 0u) << "first line must be the command";

  std::vector<std::string> argv{testing_support::lx_binary()};
  std::istringstream words(command.substr(5));
  for (std::string w; words >> w;) argv.push_back(w);

  auto r = testing_support::run_program(
      argv, {std::string("LXSEARCHDIR=") + testing_support::sample_dict(), "LXDEBUG"});
  EXPECT_EQ(r.out, expected) << command;
}

INSTANTIATE_TEST_SUITE_P(Reports, Golden, testing::ValuesIn(golden_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(GoldenFiles, ArePresent) { EXPECT_FALSE(golden_names().empty()) << golden_dir(); }

}  // namespace
