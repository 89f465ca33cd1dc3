// Base-form reduction on a small database compiled by lxdb: exception lists,
// ending rules, verb phrases, collocations, start-up of the exception lists
// and the limits of the working buffers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lexora/lexora.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

const std::string kLongLemma = std::string(251, 'z') + "dog";  // 254 characters

// A tiny lexicon: just the base forms the reduction cases need, plus a few
// forms (glas, putt, a) that a faulty rule would reach.
void write_lexicon(const TempDir& src) {
  src.write("noun.animal",
            "dog.n.01: dog\n"
            "    gloss: a tame animal kept as a pet or to guard a house\n"
            "goose.n.01: goose\n"
            "    gloss: a large water bird with a long neck that honks\n"
            "long.n.01: " +
                kLongLemma +
                "\n"
                "    gloss: a made-up creature with a very long name\n");
  src.write("noun.artifact",
            "box.n.01: box\n"
            "    gloss: a container with flat sides and a lid\n"
            "axe.n.01: axe\n"
            "    gloss: a tool with a heavy blade on a handle, for chopping wood\n"
            "glas.n.01: glas\n"
            "    gloss: an invented word that no ending rule should ever reach\n"
            "spoon.n.01: spoon\n"
            "    gloss: a small tool with a shallow bowl on a handle, used for eating\n");
  src.write("noun.quantity",
            "spoonful.n.01: spoonful\n"
            "    gloss: as much as a spoon holds\n");
  src.write("noun.shape",
            "axis.n.01: axis\n"
            "    gloss: a straight line about which a body turns\n");
  src.write("noun.communication",
            "a.n.01: a\n"
            "    gloss: the first letter of the alphabet\n");
  src.write("noun.person",
            "mother.n.01: mother\n"
            "    gloss: a woman who has a child\n"
            "mother-in-law.n.01: mother-in-law\n"
            "    gloss: the mother of the person one is married to\n"
            "attorney.n.01: attorney\n"
            "    gloss: a person who acts for another in matters of law\n"
            "attorney_general.n.01: attorney general\n"
            "    gloss: the highest law officer of a state or nation\n");
  src.write("noun.cognition",
            "clue.n.01: clue\n"
            "    gloss: a fact or object that helps to solve a puzzle\n");
  src.write("verb.motion",
            "go.v.01: go\n"
            "    gloss: move from one place to another\n"
            "go_up.v.01: go up\n"
            "    gloss: move to a higher place\n");
  src.write("verb.perception",
            "look.v.01: look\n"
            "    gloss: turn the eyes toward something\n"
            "look_up.v.01: look up\n"
            "    gloss: find a fact in a book or list\n"
            "hunt_for_clue.v.01: hunt for clue\n"
            "    gloss: search carefully for a hint\n");
  src.write("verb.contact",
            "put.v.01: put\n"
            "    gloss: set something down in a place\n"
            "putt.v.01: putt\n"
            "    gloss: tap a golf ball gently toward the hole\n");
  src.write("adj.all",
            "green.a.01: green\n"
            "    gloss: having the colour of fresh grass\n"
            "late.a.01: late\n"
            "    gloss: coming after the expected time\n"
            "nice.a.01: nice\n"
            "    gloss: pleasant to be with\n"
            "bad.a.01: bad\n"
            "    gloss: of poor quality\n");
  src.write("adv.all",
            "fast.r.01: fast\n"
            "    gloss: at a high speed\n"
            "well.r.01: well\n"
            "    gloss: in a good or proper way\n");
  src.write("noun.exc", "axes axe axis\ngeese goose\n");
  src.write("verb.exc", "putting put\nwent go\n");
  src.write("adj.exc", "worse bad\n");
  src.write("adv.exc", "best well\n");
}

// Every base form of `word`, in order, as a front end walks them; stops at a
// limit so that an iteration that never ends shows as a failure.
std::vector<std::string> forms(const std::string& word, int pos) {
  std::vector<std::string> out;
  for (char* f = morphstr(word.c_str(), pos); f != nullptr && out.size() < 100;
       f = morphstr(nullptr, pos))
    out.emplace_back(f);
  return out;
}

class MorphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    src_ = std::make_unique<TempDir>();
    out_ = std::make_unique<TempDir>();
    write_lexicon(*src_);
    db_ = out_->file("db");
    auto r =
        testing_support::run_program({testing_support::lxdb_binary(), "build", src_->path(), db_});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    src_.reset();
    out_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(fs::exists(db_ + "/noun.idx"));
    ASSERT_EQ(testing_support::open_database(db_), 0);
  }

  // A copy of the fixture database to be altered by one test.
  static std::string copy_db(const TempDir& into) {
    std::string dir = into.file("db");
    fs::copy(db_, dir, fs::copy_options::recursive);
    return dir;
  }

  static std::unique_ptr<TempDir> src_, out_;
  static std::string db_;
};

std::unique_ptr<TempDir> MorphTest::src_, MorphTest::out_;
std::string MorphTest::db_;

TEST_F(MorphTest, FirstCallAndContinuations) {
  const struct {
    const char* word;
    int pos;
    std::vector<std::string> want;
  } cases[] = {
      // exception lists: every base form of the line, in order
      {"axes", NOUN, {"axe", "axis"}},
      {"geese", NOUN, {"goose"}},
      {"putting", VERB, {"put"}},  // the rules (which reach putt) are not tried
      {"worse", ADJ, {"bad"}},
      {"worse", SATELLITE, {"bad"}},
      {"best", ADV, {"well"}},
      // ending rules: one form, accepted only when the index has it
      {"dogs", NOUN, {"dog"}},
      {"boxes", NOUN, {"box"}},
      {"goes", VERB, {"go"}},
      {"greener", ADJ, {"green"}},
      {"greener", SATELLITE, {"green"}},
      {"later", ADJ, {"late"}},
      {"nicest", ADJ, {"nice"}},
      {"spoonsful", NOUN, {"spoonful"}},
      {"faster", ADV, {}},  // adverbs have no ending rules
      {"glass", NOUN, {}},  // "ss" is never detached
      {"as", NOUN, {}},     // nor is anything from a two-letter noun
      {"cats", NOUN, {}},   // cat is not in the index
      {"dog", NOUN, {}},    // already a base form
      // verb phrases with a preposition
      {"looked_up", VERB, {"look_up"}},
      {"went_up", VERB, {"go_up"}},
      {"hunting_for_clues", VERB, {"hunt_for_clue"}},
      {"looking_for_clues", VERB, {"looking_for_clue"}},  // the untested last resort
      {"look's_up", VERB, {}},
      // collocations, word by word
      {"attorneys_general", NOUN, {"attorney_general"}},
      {"Attorneys General", NOUN, {"attorney_general"}},
      {"mothers-in-law", NOUN, {"mother-in-law"}},
      {"dog_house", NOUN, {}},
      {"Dogs(n)", NOUN, {"dog"}},
      // nothing to look in
      {"", NOUN, {}},
      {"dogs", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(forms(c.word, c.pos), c.want) << c.word << " / " << c.pos;
}

TEST_F(MorphTest, NewFirstCallAbandonsTheIteration) {
  ASSERT_STREQ(morphstr("axes", NOUN), "axe");
  EXPECT_STREQ(morphstr("dogs", NOUN), "dog");
  EXPECT_EQ(morphstr(nullptr, NOUN), nullptr);
  // A verb phrase yields one form, even when an exception line was open.
  ASSERT_STREQ(morphstr("axes", NOUN), "axe");
  EXPECT_STREQ(morphstr("looked_up", VERB), "look_up");
  EXPECT_EQ(morphstr(nullptr, VERB), nullptr);
  EXPECT_EQ(morphstr(nullptr, VERB), nullptr);
}

TEST_F(MorphTest, SearchesBetweenCallsDoNotDisturbTheIteration) {
  ASSERT_STREQ(morphstr("axes", NOUN), "axe");
  findtheinfo("axe", NOUN, PTR_HYPERNYM, 0);
  is_defined("goose", NOUN);
  EXPECT_STREQ(morphstr(nullptr, NOUN), "axis");
  EXPECT_EQ(morphstr(nullptr, NOUN), nullptr);
}

TEST_F(MorphTest, MorphwordReducesOneWord) {
  EXPECT_STREQ(morphword("geese", NOUN), "goose");
  EXPECT_STREQ(morphword("boxes", NOUN), "box");
  EXPECT_STREQ(morphword("greener", SATELLITE), "green");
  EXPECT_EQ(morphword("glass", NOUN), nullptr);
  EXPECT_EQ(morphword(nullptr, NOUN), nullptr);
  EXPECT_EQ(morphword("dogs", ADV), nullptr);
}

TEST_F(MorphTest, OverlongInputIsCutTo255) {
  // Cut to 255 characters the string ends in "dogs"; what lies beyond is
  // ignored, and the continuation works on the same cut string.
  const std::string input = std::string(251, 'z') + "dogs" + std::string(60, 'q');
  EXPECT_EQ(forms(input, NOUN), std::vector<std::string>{kLongLemma});

  // Many reducible words: the word-by-word result is bounded, nothing found.
  std::string phrase;
  for (int i = 0; i < 120; ++i) phrase += "dogs_";
  phrase += "geese";
  EXPECT_EQ(forms(phrase, NOUN), std::vector<std::string>{});
  EXPECT_EQ(forms(phrase, VERB), std::vector<std::string>{});
  EXPECT_EQ(morphword(input.c_str(), NOUN), kLongLemma);

  // A verb phrase whose reduced forms would pass the limit.
  std::string verb = "looked_up_" + std::string(300, 'x') + "s";
  EXPECT_LE(forms(verb, VERB).size(), 1u);
  for (const std::string& f : forms(verb, VERB)) EXPECT_LE(f.size(), 255u);
}

TEST_F(MorphTest, ExceptionLinesAreReadSafely) {
  TempDir tmp;
  const std::string dir = copy_db(tmp);
  // Over 255 characters: only the base forms that fit whole are given.
  std::string many = "manyforms";
  std::vector<std::string> all;
  for (int i = 1; i <= 60; ++i) {
    all.push_back("form" + std::to_string(i));
    many += " " + all.back();
  }
  ASSERT_GT(many.size(), 300u);
  tmp.write("db/noun.exc",
            "axes axe axis\n"
            "bare\n"
            "geese goose\n" +
                many + "\n" +
                "spaced   one    two  \n"
                "zebras zebra");  // the last line has no newline
  ASSERT_EQ(testing_support::open_database(dir), 0);

  std::vector<std::string> got = forms("manyforms", NOUN);
  ASSERT_FALSE(got.empty());
  size_t used = std::string("manyforms").size();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], all[i]);
    used += 1 + got[i].size();
  }
  EXPECT_LE(used, 255u);
  ASSERT_LT(got.size(), all.size());
  EXPECT_GT(used + 1 + all[got.size()].size(), 255u) << "a form that fits was dropped";

  EXPECT_EQ(forms("spaced", NOUN), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(forms("zebras", NOUN), std::vector<std::string>{"zebra"});
  EXPECT_EQ(forms("bare", NOUN), std::vector<std::string>{});
  EXPECT_EQ(forms("axes", NOUN), (std::vector<std::string>{"axe", "axis"}));
}

TEST_F(MorphTest, MissingExceptionFile) {
  TempDir tmp;
  const std::string dir = copy_db(tmp);
  fs::remove(dir + "/verb.exc");

  testing::internal::CaptureStderr();
  int16_t rc = testing_support::open_database(dir);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "Error in opening exception file(" + dir + "/verb.exc)\n\n");

  EXPECT_EQ(forms("went", VERB), std::vector<std::string>{});          // no verb list
  EXPECT_EQ(forms("goes", VERB), std::vector<std::string>{"go"});      // rules still work
  EXPECT_EQ(forms("geese", NOUN), std::vector<std::string>{"goose"});  // other lists used
  EXPECT_EQ(forms("best", ADV), std::vector<std::string>{"well"});

  // Reopening a complete database brings the verb list back.
  ASSERT_EQ(testing_support::open_database(db_), 0);
  EXPECT_EQ(forms("went", VERB), std::vector<std::string>{"go"});
}

}  // namespace
