// lx on the sample database: output order, base forms, the availability
// summary and the exit statuses that carry counts.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::run_program;
using testing_support::RunResult;

RunResult lx(std::vector<std::string> args, std::vector<std::string> env = {}) {
  args.insert(args.begin(), testing_support::lx_binary());
  env.push_back(std::string("LXSEARCHDIR=") + testing_support::sample_dict());
  env.push_back("LXDEBUG");
  return run_program(args, env);
}

// The count of the first count header: "N senses of", "1 sense of", "K of N senses of".
int header_count(const std::string& out) {
  std::smatch m;
  if (std::regex_search(out, m, std::regex("\n([0-9]+)( of [0-9]+)? senses? of ")))
    return std::stoi(m[1]);
  return -1;
}

TEST(LxSample, ExitStatusIsTheSenseCountOfTheWordAsTyped) {
  RunResult dog = lx({"dog", "-synsn"});
  ASSERT_GT(header_count(dog.out), 1) << dog.out;
  EXPECT_EQ(dog.status, header_count(dog.out));
  EXPECT_EQ(dog.out.rfind("Synonyms/Hypernyms (Ordered by Frequency) of noun dog\n", 0), 0u);

  // The base form's report follows the empty one of the word as typed, and
  // only the word as typed counts.
  RunResult dogs = lx({"dogs", "-synsn"});
  EXPECT_EQ(dogs.status, 0);
  EXPECT_EQ(dogs.out, "Synonyms/Hypernyms (Ordered by Frequency) of noun dogs\n" +
                          dog.out.substr(dog.out.find('\n') + 1));
}

TEST(LxSample, LastSearchOptionGivesTheStatus) {
  RunResult r = lx({"dog", "-synsn", "-famln"});
  EXPECT_EQ(r.status, 0);  // the familiarity search writes no sense headers
  RunResult s = lx({"dog", "-famln", "-synsn"});
  EXPECT_EQ(s.status, header_count(s.out));
}

TEST(LxSample, OneSenseNumberLimitsEverySearch) {
  RunResult r = lx({"dog", "-n2", "-synsn", "-hypon"});
  EXPECT_NE(r.out.find("\nSense 2\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nSense 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(header_count(r.out), -1) << "no count header for a single sense";
  for (const char* all : {"-n", "-nx", "-n0"}) {
    RunResult a = lx({"dog", all, "-synsn"});
    EXPECT_EQ(a.out, lx({"dog", "-synsn"}).out) << all;
  }
}

TEST(LxSample, GlossesHelpAndLexicographerFiles) {
  RunResult plain = lx({"dog", "-synsn"});
  RunResult glossed = lx({"dog", "-g", "-synsn"});
  EXPECT_EQ(plain.out.find(" -- ("), std::string::npos);
  EXPECT_NE(glossed.out.find(" -- ("), std::string::npos);

  RunResult help = lx({"dog", "-h", "-g", "-synsn"});
  std::string title = "Synonyms/Hypernyms (Ordered by Frequency) of noun dog\n";
  size_t at = help.out.find(title);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(help.out.substr(0, at), std::string(helptext[NOUN][0]) + "\n");
  EXPECT_EQ(help.out.substr(at), glossed.out);

  RunResult files = lx({"dog", "-a", "-synsn"});
  EXPECT_NE(files.out.find("<noun."), std::string::npos) << files.out;
}

TEST(LxSample, AvailabilitySummary) {
  RunResult dog = lx({"dog"});
  EXPECT_EQ(dog.status, 1);
  for (const char* line :
       {"\nInformation available for noun dog\n", "\t-synsn\t\tSynonyms (ordered by frequency)\n",
        "\t-famln\t\tFamiliarity & Polysemy Count\n", "\t-grepn\t\tList of Compound Words\n",
        "\t-hypon, -treen\tHyponyms & Hyponym Tree\n", "\nInformation available for verb dog\n",
        "\nNo information available for adv dog\n"})
    EXPECT_NE(dog.out.find(line), std::string::npos) << line;

  // Base forms are listed after the word as typed.
  RunResult dogs = lx({"dogs"});
  EXPECT_EQ(dogs.status, 1);
  size_t none = dogs.out.find("\nNo information available for noun dogs\n");
  size_t base = dogs.out.find("\nInformation available for noun dog\n");
  ASSERT_NE(none, std::string::npos);
  ASSERT_NE(base, std::string::npos);
  EXPECT_LT(none, base);
}

TEST(LxSample, CollocationTypedWithBlanks) {
  RunResult r = lx({"Hot Dog", "-synsn"});
  EXPECT_EQ(r.out.rfind("Synonyms/Hypernyms (Ordered by Frequency) of noun hot_dog\n", 0), 0u);
  EXPECT_NE(r.out.find("of hot dog"), std::string::npos) << r.out;  // the report shows blanks
  EXPECT_GT(r.status, 0);
}

}  // namespace
