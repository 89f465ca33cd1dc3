// The taxonomy and the similarity measures on a small hand-made lexicon whose
// values are worked out by hand below, and MostSimilar against scoring every
// synset on generated databases.
//
// Nouns (arrows point to hypernyms):
//   thing <- object <- living <- animal <- dog, cat      (a chain)
//            object <- pet <- dog                         (dog: a diamond)
//   idea <- notion                                        (a second root)
//   loop -> loop                                          (a self-loop)
//   swirl -> eddy -> swirl,  ripple -> swirl              (a two-cycle)
// Verbs: stroll -> move, dash -> move. Adjective: crimson.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "lexora/similarity.h"
#include "lexora/types.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using lexora::Measure;
using lexora::Taxonomy;
using testing_support::RunResult;
using testing_support::TempDir;

// The score expected from jcn when its denominator is zero, as for a synset against itself: IC +
// IC - 2 * IC = 0.
constexpr double kInf = std::numeric_limits<double>::infinity();

// An "@" line names a hypernym by its source id. Here loop still points to thing and eddy to idea,
// so the lexicon compiles. Both need that one pointer, because SetUpTestSuite makes the cycles by
// overwriting its target.
const char kNouns[] =
    "thing.n: thing\n    gloss: whatever there is\n"
    "object.n: object\n    gloss: a thing one can touch\n    @ thing.n\n"
    "living.n: living\n    gloss: an object that grows\n    @ object.n\n"
    "animal.n: animal\n    gloss: a living that moves\n    @ living.n\n"
    "pet.n: pet\n    gloss: an object kept for company\n    @ object.n\n"
    "dog.n: dog\n    gloss: an animal that barks\n    @ animal.n\n    @ pet.n\n"
    "cat.n: cat\n    gloss: an animal that purrs\n    @ animal.n\n"
    "idea.n: idea\n    gloss: what is only thought\n"
    "notion.n: notion\n    gloss: a small idea\n    @ idea.n\n"
    "loop.n: loop\n    gloss: stands above itself once patched\n    @ thing.n\n"
    "swirl.n: swirl\n    gloss: one half of a cycle\n    @ eddy.n\n"
    "eddy.n: eddy\n    gloss: the other half of a cycle\n    @ idea.n\n"
    "ripple.n: ripple\n    gloss: below the cycle\n    @ swirl.n\n";
// One root over two leaves: move counts all 3 verbs, so its information content comes to 0, and
// the depth of the whole tree is 2.
const char kVerbs[] =
    "move.v: move\n    gloss: go somewhere\n    frames: 2\n"
    "stroll.v: stroll\n    gloss: move slowly\n    @ move.v\n    frames: 2\n"
    "dash.v: dash\n    gloss: move fast\n    @ move.v\n    frames: 2\n";
const char kAdjs[] = "crimson.a: crimson\n    gloss: deep red\n";

// The database is built once for the suite and shared by the tests through static members. The
// helpers turn words into offsets, so they work only after SetUpTestSuite has filled offsets_.
class SimilarityTest : public ::testing::Test {
 protected:
  // The order matters: compile the sources, read the offsets from a first session, patch noun.dat
  // with them, and only then open the session the tests use. The assertions return from this
  // function at the first failure.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    dir_->write("src/noun.Tops", kNouns);
    dir_->write("src/verb.motion", kVerbs);
    dir_->write("src/adj.all", kAdjs);
    const std::string out = dir_->file("db");
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", dir_->file("src"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    {
      // This session lives only inside the braces, so it is closed before noun.dat is rewritten
      // below.
      std::unique_ptr<Database> plain = Database::Open(out, &error);
      ASSERT_NE(plain, nullptr) << error;
      // Every word stands in a single synset, so its first offset is the only one.
      for (const char* w : {"thing", "object", "living", "animal", "pet", "dog", "cat", "idea",
                            "notion", "loop", "swirl", "eddy", "ripple"})
        (*offsets_)[w] = plain->Lookup(w, NOUN)->offsets.at(0);
      for (const char* w : {"move", "stroll", "dash"})
        (*offsets_)[w] = plain->Lookup(w, VERB)->offsets.at(0);
      (*offsets_)["crimson"] = plain->Lookup("crimson", ADJ)->offsets.at(0);
    }
    // The compiler refuses cycles: make them in the data file. Offsets keep
    // their width, so every offset stays right.
    std::string dat = testing_support::read_file(out + "/noun.dat");
    // Finds the line that begins with the offset of `from` and overwrites the eight digits of its
    // hypernym pointer. Failed assertions here leave the lambda only, not SetUpTestSuite.
    auto retarget = [&](const char* from, const char* old_target, const char* new_target) {
      const std::string line = Off8(At(from)) + " ";
      // The leading newline limits the match to the start of a line; the same digits also appear
      // inside other lines as pointer targets.
      std::size_t at = dat.find("\n" + line);
      ASSERT_NE(at, std::string::npos);
      std::size_t end = dat.find('\n', at + 1);
      std::size_t ptr = dat.find("@ " + Off8(At(old_target)) + " n", at);
      // Guards against patching a later synset: the pointer must lie before this line's end. A
      // failed search gives npos, which is larger than any end and fails here too.
      ASSERT_LT(ptr, end);
      dat.replace(ptr + 2, 8, Off8(At(new_target)));
    };
    // From here on loop is no longer below thing, which is why thing counts 7 synsets in the tests
    // and not 8.
    retarget("loop", "thing", "loop");
    // Closes the cycle swirl -> eddy -> swirl and cuts it off from idea, which keeps only notion
    // below it.
    retarget("eddy", "idea", "swirl");
    dir_->write("db/noun.dat", dat);
    // The suite owns the raw pointer from here; TearDownTestSuite deletes it.
    db_ = Database::Open(out, &error).release();
    ASSERT_NE(db_, nullptr) << error;
  }
  // The session goes before the directory that holds its files. The offsets map is emptied but
  // kept, because SetUpTestSuite fills it without creating it.
  static void TearDownTestSuite() {
    delete db_;
    delete dir_;
    offsets_->clear();
  }
  // Pads with zeros to eight digits, the form offsets have in the data file: 1740 becomes
  // 00001740. The fixed width lets retarget swap one offset for another without moving a byte.
  static std::string Off8(int32_t off) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08d", off);
    return buf;
  }
  // Throws for a word that is not in the map, so a misspelt word fails the test instead of giving
  // offset 0.
  static int32_t At(const std::string& w) { return offsets_->at(w); }
  static const Taxonomy& Nouns() { return *Taxonomy::Of(*db_, NOUN); }
  // Dereferences the optional unchecked, so both words must be nouns of the fixture.
  static double Sim(const char* a, const char* b, Measure m) {
    return *Nouns().Similarity(At(a), At(b), m);
  }
  static double Ic(const char* w) { return *Nouns().InformationContent(At(w)); }

  static TempDir* dir_;
  static Database* db_;
  static std::map<std::string, int32_t>* offsets_;
};

TempDir* SimilarityTest::dir_ = nullptr;
Database* SimilarityTest::db_ = nullptr;
std::map<std::string, int32_t>* SimilarityTest::offsets_ = new std::map<std::string, int32_t>();

// hypo(s) + 1 of every noun, counted by hand: 13 nouns.
double IcOf(int hypo_plus_one) { return 1.0 - std::log(hypo_plus_one) / std::log(13.0); }

// The pairs in the table are {depth, hyponyms + 1}. A synset reached two ways counts once: object
// has living, animal, pet, dog and cat below it, which makes 6 with itself, though dog hangs under
// both animal and pet.
TEST_F(SimilarityTest, DepthsAndInformationContent) {
  const Taxonomy& t = Nouns();
  EXPECT_EQ(t.size(), 13u);
  // The deepest noun is cat: thing, object, living, animal, cat. The root counts as 1, and dog
  // stays at 4 because its shorter way up decides.
  EXPECT_EQ(t.max_depth(), 5);
  // dog is 3 steps from thing by way of pet, 4 by way of animal; the
  // self-loop reaches only itself; the cycle and what lies below it reach no
  // synset without hypernyms, so their depth is 1 + the farthest they reach.
  const std::map<std::string, std::pair<int, int>> want = {
      {"thing", {1, 7}},  {"object", {2, 6}}, {"living", {3, 4}}, {"animal", {4, 3}},
      {"pet", {3, 2}},    {"dog", {4, 1}},    {"cat", {5, 1}},    {"idea", {1, 2}},
      {"notion", {2, 1}}, {"loop", {1, 1}},   {"swirl", {2, 3}},  {"eddy", {2, 3}},
      {"ripple", {3, 1}}};
  for (const auto& [word, v] : want) {
    // Depth gives an optional, and an empty one compares unequal to a number, so a missing synset
    // fails here as well.
    EXPECT_EQ(t.Depth(At(word)), v.first) << word;
    EXPECT_DOUBLE_EQ(Ic(word.c_str()), IcOf(v.second)) << word;
  }
  // An offset at which no noun stands gives an empty result, not a depth of 0.
  EXPECT_FALSE(t.Depth(12345).has_value());
}

TEST_F(SimilarityTest, MeasuresOfHandMadePairs) {
  struct Case {
    const char *a, *b;
    // Steps along the shortest way through a common hypernym, or through R, which lies one step
    // above the roots. For dog and notion that is 3 up to thing, 1 to R and 2 down to notion, so
    // 6.
    int distance;
    // Empty when the two synsets have nothing but R in common.
    std::vector<const char*> lcs;
    // With distance d, path is 1 / (d + 1) and lch is -ln((d + 1) / two_d1). From the lowest
    // common hypernym, res takes the information content, lin sets twice that against the sum of
    // the pair's own, and jcn inverts the difference of the two.
    double path, lch, wup, res, lin, jcn;
  };
  // Twice the greatest depth plus one: 5 from the nouns, and 1 more for R above the roots, which
  // gives 12.
  const double two_d1 = 2.0 * (5 + 1);
  // wup is 2 * depth / (steps from a + steps from b + 2 * depth), with the depth of the common
  // hypernym. For dog and cat, animal has depth 4 and lies one step from both: 8 / (1 + 1 + 8) =
  // 0.8. The depth of dog itself, 4 by way of pet, plays no part. For swirl and eddy jcn is
  // infinite though they differ, because both and their common hypernyms have the same information
  // content.
  const Case cases[] = {
      // Diamond and chain: animal is the only lowest common hypernym.
      {"dog",
       "cat",
       2,
       {"animal"},
       1.0 / 3,
       -std::log(3 / two_d1),
       8.0 / 10,
       IcOf(3),
       2 * IcOf(3) / (IcOf(1) + IcOf(1)),
       1 / (IcOf(1) + IcOf(1) - 2 * IcOf(3))},
      // The nearer way round the diamond counts: dog-pet is one step.
      {"dog",
       "pet",
       1,
       {"pet"},
       1.0 / 2,
       -std::log(2 / two_d1),
       6.0 / 7,
       IcOf(2),
       2 * IcOf(2) / (IcOf(1) + IcOf(2)),
       1 / (IcOf(1) + IcOf(2) - 2 * IcOf(2))},
      // Two roots: only R is common.
      {"dog", "notion", 6, {}, 1.0 / 7, -std::log(7 / two_d1), 0, 0, 0, 1 / (IcOf(1) + IcOf(1))},
      {"loop", "thing", 2, {}, 1.0 / 3, -std::log(3 / two_d1), 0, 0, 0, 1 / (IcOf(1) + IcOf(7))},
      // The same synset, also on a self-loop.
      {"loop", "loop", 0, {"loop"}, 1, -std::log(1 / two_d1), 1, IcOf(1), 1, kInf},
      {"cat", "cat", 0, {"cat"}, 1, -std::log(1 / two_d1), 1, IcOf(1), 1, kInf},
      // The two-cycle: both of its synsets are lowest common hypernyms.
      {"ripple",
       "swirl",
       1,
       {"swirl", "eddy"},
       1.0 / 2,
       -std::log(2 / two_d1),
       4.0 / 5,
       IcOf(3),
       2 * IcOf(3) / (IcOf(1) + IcOf(3)),
       1 / (IcOf(1) + IcOf(3) - 2 * IcOf(3))},
      {"swirl",
       "eddy",
       1,
       {"swirl", "eddy"},
       1.0 / 2,
       -std::log(2 / two_d1),
       4.0 / 5,
       IcOf(3),
       1,
       kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
    const Taxonomy& t = Nouns();
    EXPECT_EQ(t.Distance(At(c.a), At(c.b)), c.distance);
    std::vector<int32_t> lcs;
    for (const char* w : c.lcs) lcs.push_back(At(w));
    // The result is compared as a whole vector in ascending order of offsets, while the table
    // names the words in any order.
    std::sort(lcs.begin(), lcs.end());
    EXPECT_EQ(t.LowestCommonHypernyms(At(c.a), At(c.b)), lcs);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kPath), c.path);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kLch), c.lch);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kWup), c.wup);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kRes), c.res);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kLin), c.lin);
    EXPECT_DOUBLE_EQ(Sim(c.a, c.b, Measure::kJcn), c.jcn);
  }
}

// Runs over all ordered pairs, a synset with itself included, so infinite jcn scores are compared
// too; two equal infinities pass.
TEST_F(SimilarityTest, EveryMeasureIsSymmetric) {
  const Taxonomy& t = Nouns();
  for (int32_t a : t.offsets())
    for (int32_t b : t.offsets())
      for (Measure m : lexora::kAllMeasures) {
        const double ab = *t.Similarity(a, b, m), ba = *t.Similarity(b, a, m);
        // Exact equality, not nearness: swapping the arguments may not change even the last bit of
        // a score.
        EXPECT_EQ(ab, ba) << a << " " << b << " " << lexora::MeasureName(m);
        EXPECT_FALSE(std::isnan(ab));
      }
}

TEST_F(SimilarityTest, VerbsAndPartsOfSpeechWithoutMeasures) {
  const Taxonomy* verbs = Taxonomy::Of(*db_, VERB);
  ASSERT_NE(verbs, nullptr);
  // The depth of 2 enters lch below: stroll and dash are 2 steps apart, so -ln(3 / (2 * 3)) = ln
  // 2.
  EXPECT_EQ(verbs->max_depth(), 2);
  const double ic_move = 1 - std::log(3.0) / std::log(3.0);  // 0: everything is below it
  EXPECT_DOUBLE_EQ(*verbs->InformationContent(At("move")), ic_move);
  // stroll and dash meet at move, which has depth 1 and information content 0, while both leaves
  // have 1. Hence wup = 2 / (1 + 1 + 2) = 0.5, res and lin are 0, and jcn = 1 / (1 + 1 - 0) = 0.5.
  const struct {
    Measure m;
    double want;
  } verb_cases[] = {{Measure::kPath, 1.0 / 3}, {Measure::kLch, std::log(2.0)},
                    {Measure::kWup, 0.5},      {Measure::kRes, 0},
                    {Measure::kLin, 0},        {Measure::kJcn, 0.5}};
  for (const auto& c : verb_cases)
    EXPECT_DOUBLE_EQ(*lexora::Similarity(*db_, VERB, At("stroll"), VERB, At("dash"), c.m), c.want)
        << lexora::MeasureName(c.m);
  EXPECT_EQ(Taxonomy::Of(*db_, ADJ), nullptr);
  EXPECT_EQ(Taxonomy::Of(*db_, ADV), nullptr);
  // Without a taxonomy there is no score even for a synset against itself.
  EXPECT_FALSE(lexora::Similarity(*db_, ADJ, At("crimson"), ADJ, At("crimson"), Measure::kPath));
  // Two parts of speech share no taxonomy, so the result is empty; it is not the 0 that two nouns
  // under different roots get from wup.
  EXPECT_FALSE(lexora::Similarity(*db_, NOUN, At("dog"), VERB, At("dash"), Measure::kWup));
  // An offset that is a verb's, asked of the nouns, is no noun.
  EXPECT_FALSE(lexora::Similarity(*db_, NOUN, At("dog"), NOUN, At("dog") + 1, Measure::kWup));
}

TEST_F(SimilarityTest, HypernymPathsRootFirst) {
  const Taxonomy& t = Nouns();
  using Paths = std::vector<std::vector<int32_t>>;
  // The order of the paths is checked too: the way through animal comes before the way through
  // pet.
  EXPECT_EQ(t.HypernymPaths(At("dog")),
            (Paths{{At("thing"), At("object"), At("living"), At("animal"), At("dog")},
                   {At("thing"), At("object"), At("pet"), At("dog")}}));
  // The second argument caps the number of paths; dog has two.
  EXPECT_EQ(t.HypernymPaths(At("dog"), 1).size(), 1u);
  // In a cycle a path ends before it would repeat a synset: above eddy comes swirl again, so eddy
  // stands first.
  EXPECT_EQ(t.HypernymPaths(At("ripple")), (Paths{{At("eddy"), At("swirl"), At("ripple")}}));
  EXPECT_EQ(t.HypernymPaths(At("loop")), (Paths{{At("loop")}}));
}

TEST_F(SimilarityTest, MostSimilarOnTheFixture) {
  const Taxonomy& t = Nouns();
  // By wup, animal scores 8/9, pet 6/7 and cat 8/10. The next one, living, is two steps up at
  // depth 3 and gets 6/8, so it just misses the limit of 3.
  std::vector<lexora::ScoredSynset> got = t.MostSimilar(At("dog"), Measure::kWup, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].offset, At("animal"));
  EXPECT_DOUBLE_EQ(got[0].score, 8.0 / 9);
  EXPECT_EQ(got[1].offset, At("pet"));
  EXPECT_EQ(got[2].offset, At("cat"));
  // Past the synsets that share an ancestor come those that share only R.
  EXPECT_EQ(t.MostSimilar(At("dog"), Measure::kWup, 100).size(), 12u);
  // A limit of 0 is a valid request here and gives an empty list; the command line refuses it, as
  // the Commands test shows.
  EXPECT_TRUE(t.MostSimilar(At("dog"), Measure::kWup, 0).empty());
}

TEST_F(SimilarityTest, AStoppedMostSimilarFindsNothingAndSaysSo) {
  // The flag is already set before the call, so the outcome does not depend on timing.
  const std::atomic<bool> stop{true}, go{false};
  bool stopped = false;
  EXPECT_TRUE(Nouns().MostSimilar(At("dog"), Measure::kWup, 3, &stop, &stopped).empty());
  EXPECT_TRUE(stopped);
  // `stopped` is still true from the call above, so this also checks that a finished search sets
  // it back to false.
  EXPECT_EQ(Nouns().MostSimilar(At("dog"), Measure::kWup, 3, &go, &stopped).size(), 3u);
  EXPECT_FALSE(stopped);

  std::optional<lexora::SimilarSenses> near =
      lexora::FindSimilar(*db_, "dog", 0, 1, Measure::kWup, 3, &stop);
  ASSERT_TRUE(near.has_value());  // the sense is there; the search of its neighbours was stopped
  EXPECT_TRUE(near->stopped);
  EXPECT_TRUE(near->similar.empty());
  near = lexora::FindSimilar(*db_, "dog", 0, 1, Measure::kWup, 3, &go);
  ASSERT_TRUE(near.has_value());
  EXPECT_FALSE(near->stopped);
  EXPECT_EQ(near->similar.size(), 3u);
}

TEST_F(SimilarityTest, WordsAndSenses) {
  bool found_a = false, found_b = false;
  lexora::WordSimilarity w =
      lexora::CompareWords(*db_, "dog", "cat", 0, Measure::kWup, &found_a, &found_b);
  // The two flags tell a word that was not found from a pair without a measure; both cases leave
  // the score empty.
  EXPECT_TRUE(found_a && found_b);
  ASSERT_TRUE(w.score.has_value());
  EXPECT_DOUBLE_EQ(*w.score, 0.8);
  EXPECT_EQ(w.pos, NOUN);
  EXPECT_EQ(w.first.word, "dog");
  EXPECT_EQ(w.second.offset, At("cat"));
  ASSERT_EQ(w.lcs.size(), 1u);
  EXPECT_EQ(w.lcs[0].offset, At("animal"));
  // A noun and a verb, and an adjective: no measure, though both are found.
  w = lexora::CompareWords(*db_, "dog", "dash", 0, Measure::kPath, &found_a, &found_b);
  EXPECT_TRUE(found_a && found_b);
  EXPECT_FALSE(w.score.has_value());
  w = lexora::CompareWords(*db_, "crimson", "crimson", 0, Measure::kPath, &found_a, &found_b);
  EXPECT_FALSE(w.score.has_value());
  // The lexicon holds only "dog", so "dogs" is found through its base form. found_b is still true
  // from the last call and must be cleared by this one.
  w = lexora::CompareWords(*db_, "dogs", "nosuchword", 0, Measure::kPath, &found_a, &found_b);
  EXPECT_TRUE(found_a);
  EXPECT_FALSE(found_b);

  std::optional<lexora::SimilarSenses> near =
      lexora::FindSimilar(*db_, "stroll", 0, 1, Measure::kPath, 5);
  ASSERT_TRUE(near.has_value());
  // The call passed 0 for the part of speech, and the result tells which one was used.
  EXPECT_EQ(near->pos, VERB);
  // There are only two other verbs, so a limit of 5 is not filled.
  ASSERT_EQ(near->similar.size(), 2u);
  // move is one step away and scores 1/2; dash is two steps away and scores 1/3.
  EXPECT_EQ(near->similar[0].synset.offset, At("move"));
  // stroll has a single sense, so asking for the second gives nothing.
  EXPECT_FALSE(lexora::FindSimilar(*db_, "stroll", 0, 2, Measure::kPath, 5).has_value());
  EXPECT_FALSE(lexora::FindSimilar(*db_, "crimson", 0, 1, Measure::kPath, 5).has_value());
}

// The commands on the same lexicon: documents, statuses, no measure.
TEST_F(SimilarityTest, Commands) {
  // Puts the program and its --db option in front of the arguments. The child process opens the
  // same directory, and so sees the patched cycles.
  auto lexora_cmd = [](std::vector<std::string> args) {
    args.insert(args.begin(), {LEXORA_BINARY, "--db", dir_->file("db")});
    return testing_support::run_program(args);
  };
  RunResult r = lexora_cmd({"similarity", "dog", "cat", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["measure"], "wup");
  EXPECT_EQ(doc["score"], 0.8);
  EXPECT_EQ(doc["pos"], "noun");
  EXPECT_EQ(doc["first"], (nlohmann::json{{"word", "dog"}, {"sense", 1}, {"offset", At("dog")}}));
  ASSERT_EQ(doc["lcs"].size(), 1u);
  EXPECT_EQ(doc["lcs"][0]["offset"], At("animal"));
  EXPECT_EQ(doc["lcs"][0]["words"][0]["word"], "animal");

  r = lexora_cmd({"similarity", "loop", "loop", "--measure", "all", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  // "all" prints an array with one document for each measure, and jcn comes last.
  ASSERT_EQ(doc.size(), 6u);
  EXPECT_EQ(doc[5]["measure"], "jcn");
  // JSON has no number for infinity, so the score is written as a string.
  EXPECT_EQ(doc[5]["score"], "Infinity");

  r = lexora_cmd({"similarity", "dog", "notion", "--measure", "path"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The distance is 6, so the score is 1/7 = 0.142857..., printed with four decimals.
  EXPECT_EQ(r.out, "path 0.1429  dog 1 ~ notion 1 noun\n");

  r = lexora_cmd({"similarity", "dog", "crimson", "--json"});
  // Status 1 means there was no answer, yet the document is still printed, with a null score, and
  // the reason goes to stderr.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(nlohmann::json::parse(r.out)["score"].is_null());
  EXPECT_NE(r.err.find("no measure"), std::string::npos);
  EXPECT_EQ(lexora_cmd({"similarity", "dog", "nosuchword"}).status, 1);
  // Status 2 marks an argument that is not accepted, as opposed to status 1 for a question without
  // an answer.
  EXPECT_EQ(lexora_cmd({"similarity", "dog", "cat", "--measure", "cosine"}).status, 2);

  r = lexora_cmd({"similar", "dog", "--limit", "3", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["results"].size(), 3u);
  EXPECT_EQ(doc["results"][0]["synset"]["offset"], At("animal"));
  // Compared exactly, so the command has to print enough digits for the same double to be read
  // back.
  EXPECT_EQ(doc["results"][0]["score"], 8.0 / 9);
  EXPECT_EQ(doc["results"][1]["synset"]["offset"], At("pet"));
  EXPECT_EQ(doc["results"][2]["synset"]["offset"], At("cat"));
  EXPECT_EQ(lexora_cmd({"similar", "crimson"}).status, 1);
  EXPECT_EQ(lexora_cmd({"similar", "dog", "--sense", "2"}).status, 1);
  EXPECT_EQ(lexora_cmd({"similar", "dog", "--limit", "0"}).status, 2);
}

// Lines a sound database never holds: the tables keep every sound synset and
// what can be read of the rest, and nothing reads past a line.
TEST_F(SimilarityTest, DamagedLinesAreReadAsFarAsTheyGo) {
  TempDir copy;
  std::string dat = testing_support::read_file(dir_->file("db/noun.dat"));
  const std::string dog = Off8(At("dog"));
  // Starts the line with the offset at which it will stand, which is the size of the data so far.
  // Whatever was added before must therefore end in a newline.
  auto line_at = [&](const std::string& rest) {
    std::string line = Off8(static_cast<int32_t>(dat.size())) + rest + "\n";
    dat += line;
  };
  // Two pointers are announced and present, but no synset stands at 99999999; only dog may remain
  // as hypernym.
  line_at(" 03 n 01 stray 0 002 @ " + dog + " n 0000 @ 99999999 n 0000 | a dangling hypernym");
  // Announces 5 pointers, but holds one whole pointer and the first sign of a second.
  line_at(" 03 n 01 cut 0 005 @ " + dog + " n 0000 @");  // pointers cut short
  // The word count is hexadecimal, so ff announces 255 words where there is one.
  line_at(" 03 n ff word");                              // words cut short
  line_at(" 03 x 01 odd 0 000 | not a noun");
  dat += "00000007 03 n 01 misplaced 0 000 | its offset is not where it stands\n";
  dat += std::string(20000, 'x') + "\n";  // longer than any line
  dat += std::string("\x01\xff 12 @@ \n", 10);
  line_at(" 03 n 01 last 0 001 @ " + dog + " n 0000 | the last line, without a newline");
  // Drops the last newline, so the final line ends with the file.
  dat.pop_back();
  // The other files are copied as they are, and only noun.dat is damaged.
  for (const char* f :
       {"noun.idx", "verb.idx", "adj.idx", "adv.idx", "verb.dat", "adj.dat", "adv.dat", "sense.idx",
        "noun.exc", "verb.exc", "adj.exc", "adv.exc", "cousin.tps", "cousin.exc"})
    copy.write(f, testing_support::read_file(dir_->file(std::string("db/") + f)));
  copy.write("noun.dat", dat);
  std::string error;
  std::unique_ptr<Database> db = Database::Open(copy.path(), &error);
  ASSERT_NE(db, nullptr) << error;
  const Taxonomy* t = Taxonomy::Of(*db, NOUN);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size(), 13u + 3u);  // stray, cut and last join; the rest are no synsets
  // The offsets are in ascending order and the damaged lines were added at the end, so they follow
  // the 13 sound nouns in the order they were written.
  const int32_t stray = t->offsets()[13], cut = t->offsets()[14], last = t->offsets()[15];
  EXPECT_EQ(t->Hypernyms(stray), std::vector<int32_t>{At("dog")});
  EXPECT_EQ(t->Hypernyms(cut), std::vector<int32_t>{At("dog")});
  // One below dog, whose depth is 4.
  EXPECT_EQ(t->Depth(last), 5);
  // stray to dog, dog to animal, animal to cat.
  EXPECT_EQ(t->Distance(stray, At("cat")), 3);
  for (int32_t a : t->offsets())
    for (Measure m : lexora::kAllMeasures) EXPECT_FALSE(std::isnan(*t->Similarity(a, last, m)));
}

// A chain thousands of synsets deep: depth, paths and the nearest synsets
// without a walk that grows with more than the chain.
TEST(DeepChainTest, DepthPathsAndNearest) {
  // Deep enough that work which grows faster than the chain, or one nested call per level, would
  // show.
  constexpr int kLength = 2500;
  TempDir dir;
  std::string src = "link0.n: link0\n    gloss: the top of a long chain\n";
  for (int i = 1; i < kLength; ++i)
    src += "link" + std::to_string(i) + ".n: link" + std::to_string(i) +
           "\n    gloss: one more link\n    @ link" + std::to_string(i - 1) + ".n\n";
  dir.write("src/noun.Tops", src);
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  std::unique_ptr<Database> db = Database::Open(dir.file("db"), &error);
  ASSERT_NE(db, nullptr) << error;
  const Taxonomy* t = Taxonomy::Of(*db, NOUN);
  ASSERT_NE(t, nullptr);
  const int32_t bottom = db->Lookup("link" + std::to_string(kLength - 1), NOUN)->offsets.at(0);
  const int32_t top = db->Lookup("link0", NOUN)->offsets.at(0);
  EXPECT_EQ(t->max_depth(), kLength);
  EXPECT_EQ(t->Depth(bottom), kLength);
  auto paths = t->HypernymPaths(bottom);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].size(), static_cast<std::size_t>(kLength));
  EXPECT_EQ(paths[0].front(), top);
  // 2500 links have 2499 steps between them.
  EXPECT_EQ(t->Distance(bottom, top), kLength - 1);
  auto near = t->MostSimilar(bottom, Measure::kPath, 2);
  ASSERT_EQ(near.size(), 2u);
  // The only neighbour of the bottom link is one step away: 1 / (1 + 1).
  EXPECT_DOUBLE_EQ(near[0].score, 0.5);
}

// MostSimilar against scoring every synset and sorting, on generated
// databases: every measure, several limits, synsets high and low.
TEST(MostSimilarTest, SameAsScoringEverySynset) {
  TempDir dir;
  for (const char* seed : {"3", "11"}) {
    const std::string out = dir.file(std::string("synth") + seed);
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "synth", out, "--seed", seed, "--synsets", "4000"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    std::unique_ptr<Database> db = Database::Open(out, &error);
    ASSERT_NE(db, nullptr) << error;
    for (int pos : {NOUN, VERB}) {
      const Taxonomy* t = Taxonomy::Of(*db, pos);
      ASSERT_NE(t, nullptr);
      const auto offsets = t->offsets();
      // The step is more than a 23rd of the list, so at most 23 synsets are tried, spread from one
      // end to the other. Adding 1 keeps the step above zero for short lists.
      for (std::size_t i = 0; i < offsets.size(); i += offsets.size() / 23 + 1) {
        const int32_t s = offsets[i];
        for (Measure m : lexora::kAllMeasures) {
          std::vector<lexora::ScoredSynset> all;
          for (int32_t o : offsets)
            if (o != s) all.push_back({o, *t->Similarity(s, o, m)});
          // Many synsets share a score, so the order among equals has to be fixed: the lower
          // offset comes first, and MostSimilar must follow the same rule to agree at each rank.
          std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return a.score > b.score || (a.score == b.score && a.offset < b.offset);
          });
          for (std::size_t limit : {std::size_t{1}, std::size_t{10}, std::size_t{200}}) {
            std::vector<lexora::ScoredSynset> got = t->MostSimilar(s, m, limit);
            // The list may be shorter than the limit only when there are not that many other
            // synsets.
            ASSERT_EQ(got.size(), std::min(limit, all.size()));
            for (std::size_t k = 0; k < got.size(); ++k) {
              ASSERT_EQ(got[k].offset, all[k].offset)
                  << "seed " << seed << " pos " << pos << " synset " << s << " "
                  << lexora::MeasureName(m) << " limit " << limit << " rank " << k;
              // Bit for bit the same score, so a search that skips synsets may not compute it
              // another way.
              ASSERT_EQ(got[k].score, all[k].score);
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A generated database of 3,000 synsets, made once for the tests of threads;
// each test has a session of its own on it and the nouns' taxonomy of that.
class TaxonomyThreadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "synth", Path(), "--seed", "5", "--synsets", "3000"});
    // The failure is kept and not asserted here, so that SetUp can report it in each test.
    if (r.status != 0) synth_error_ = new std::string("lxdb synth: " + r.err);
  }
  // The pointers go back to null, so that a repeated run of the suite does not meet an old error.
  static void TearDownTestSuite() {
    delete synth_error_;
    synth_error_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path() { return dir_->file("synth"); }

  void SetUp() override {
    // The message is evaluated only when the assertion fails, and then the pointer is not null.
    ASSERT_EQ(synth_error_, nullptr) << *synth_error_;
    std::string error;
    db_ = Database::Open(Path(), &error);
    ASSERT_NE(db_, nullptr) << error;
    // The nouns' taxonomy of db_ is therefore in use before a test body starts; a test of first
    // use needs another session.
    nouns_ = Taxonomy::Of(*db_, NOUN);
    ASSERT_NE(nouns_, nullptr);
  }

  std::unique_ptr<Database> db_;
  const Taxonomy* nouns_ = nullptr;

 private:
  static TempDir* dir_;
  static std::string* synth_error_;
};

TempDir* TaxonomyThreadsTest::dir_ = nullptr;
std::string* TaxonomyThreadsTest::synth_error_ = nullptr;

// MostSimilar while another thread sets the flag: each answer is the one of
// an unstopped call, or nothing and stopped, never a part of it.
TEST_F(TaxonomyThreadsTest, AStopFromAnotherThreadGivesTheWholeAnswerOrNone) {
  const Taxonomy* t = nouns_;
  const int32_t s = t->offsets()[t->offsets().size() / 2];
  for (Measure m : {Measure::kWup, Measure::kRes}) {  // bounds by distance; by the ancestor alone
    // Taken without a flag and before the other thread starts, as the answer to compare with.
    const std::vector<lexora::ScoredSynset> want = t->MostSimilar(s, m, 20);
    ASSERT_EQ(want.size(), 20u);
    std::atomic<bool> stop{false};
    // Relaxed order is enough, because the flag publishes no other data.
    std::thread setter([&stop] { stop.store(true, std::memory_order_relaxed); });
    bool stopped = false;
    // The bound keeps the test from running forever if the flag is not noticed; the check after
    // the join then fails.
    for (int i = 0; i < 1000000 && !stopped; ++i) {
      std::vector<lexora::ScoredSynset> got = t->MostSimilar(s, m, 20, &stop, &stopped);
      if (stopped) {
        EXPECT_TRUE(got.empty());
        // `stopped` is true now, so the loop condition ends the loop.
        continue;
      }
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].offset, want[k].offset);
    }
    setter.join();
    EXPECT_TRUE(stopped);
  }
}

// Threads that meet a session's taxonomy first all at once build it once and
// all get the same answers as one thread alone.
TEST_F(TaxonomyThreadsTest, FirstUseAndQueriesFromManyThreads) {
  const Taxonomy* reference = nouns_;
  const auto offsets = reference->offsets();
  std::string error;
  // A second session on the same files, whose taxonomy nobody has asked for yet; the threads below
  // are its first users.
  std::unique_ptr<Database> shared = Database::Open(Path(), &error);
  ASSERT_NE(shared, nullptr) << error;
  constexpr int kThreads = 8;
  // One counter for each thread, so they need no lock; they are read only after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    // k is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, k] {
      // Even threads ask for the nouns first and odd ones for the verbs, so both taxonomies can be
      // built at the same time. All then go on with the nouns.
      const Taxonomy* t = Taxonomy::Of(*shared, k % 2 == 0 ? NOUN : VERB);
      t = Taxonomy::Of(*shared, NOUN);
      // Threads start at different places: thread 0 takes 0, 97, 194 and thread 1 takes 1, 98,
      // 195.
      for (std::size_t i = static_cast<std::size_t>(k); i < offsets.size(); i += 97) {
        // Multiplying by 31 and wrapping round pairs a synset with one usually far from it in the
        // list.
        const int32_t a = offsets[i], b = offsets[(i * 31) % offsets.size()];
        for (Measure m : lexora::kAllMeasures)
          if (t->Similarity(a, b, m) != reference->Similarity(a, b, m))
            ++mismatches[static_cast<std::size_t>(k)];
        if (i % 5 == 0) {
          auto got = t->MostSimilar(a, Measure::kWup, 5);
          auto want = reference->MostSimilar(a, Measure::kWup, 5);
          for (std::size_t j = 0; j < got.size() && j < want.size(); ++j)
            if (got[j].offset != want[j].offset) ++mismatches[static_cast<std::size_t>(k)];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int k = 0; k < kThreads; ++k)
    EXPECT_EQ(mismatches[static_cast<std::size_t>(k)], 0) << "thread " << k;
}

}  // namespace
