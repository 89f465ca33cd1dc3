// Pointer-chain searches on a small compiled lexicon: prefixes, lexical
// targets, trees and the depth limit, coordinates, inherited parts, antonym
// clusters, frames, see-also lines, and pointers that lead nowhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../lib/search/search_state.h"
#include "support/test_support.h"

namespace {

using testing_support::run_program;
using testing_support::TempDir;

// The header of a search over all senses is filled with spaces to 73 columns, then ends its line.
// "1 sense of solar" has 16 characters, so 57 spaces follow. The header must not be longer than 73
// characters, because the subtraction is unsigned.
std::string pad73(const std::string& header) {
  return header + std::string(73 - header.size(), ' ') + "\n";
}

// Each key is a source file name and each value its text. A relation is written here in one
// direction while the tests expect the converse too, so the build has to add it: sailor.n.01 names
// no crew, yet its search must show MEMBER OF: crew. The two rings end at idea.n.01; their cycle
// is patched into a built copy later.
const std::map<std::string, std::string> kLexicon = {
    {"noun.Tops", "thing.n.01: thing\n    gloss: anything at all\n"},
    {"noun.artifact",
     "tool.n.01: tool\n"
     "    @ thing.n.01\n"
     "    gloss: a made thing that helps with work\n"
     "hammer.n.01: hammer\n"
     "    @ tool.n.01\n"
     "    %p grip.n.01 striker.n.01\n"
     "    gloss: a tool for driving nails\n"
     "mallet.n.01: mallet\n"
     "    @ hammer.n.01\n"
     "    %p bumper.n.01\n"
     "saw.n.01: saw\n"
     "    @ tool.n.01\n"
     "grip.n.01: grip\n"
     "striker.n.01: striker\n"
     "    %s steel.n.01\n"
     "bumper.n.01: bumper\n"},
    {"noun.substance", "steel.n.01: steel\n"},
    {"noun.group", "crew.n.01: crew\n    %m sailor.n.01\n"},
    {"noun.person", "sailor.n.01: sailor\n"},
    {"noun.cognition",
     "ring1.n.01: ring one\n"
     "    @ ring2.n.01\n"
     "ring2.n.01: ring two\n"
     "    @ idea.n.01\n"
     "idea.n.01: idea\n"},
    {"noun.object", "sun.n.01: sun\n    gloss: the star we circle\n"},
    {"noun.phenomenon", "sun.n.02: sun\n    gloss: the light and warmth of that star\n"},
    {"verb.contact",
     "strike.v.01: strike, hit\n"
     "    @ touch.v.01\n"
     "    frames: 8\n"
     "    frames hit: 9\n"
     "touch.v.01: touch\n"},
    {"adj.all",
     "bright.a.01: bright, shiny\n"
     "    ! dim.a.01:dim from bright\n"
     "    ^ vivid.a.01\n"
     "    ^ clear.a.01:plain from bright\n"
     "glowing.s.01: glowing\n"
     "    head: bright.a.01\n"
     "dim.a.01: dim\n"
     "murky.s.01: murky\n"
     "    head: dim.a.01\n"
     "vivid.a.01: vivid\n"
     "clear.a.01: clear, plain\n"},
    {"adj.pert", "solar.a.01: solar\n    \\ sun.n.02:sun\n"},
    {"adj.ppl", "struck.a.01: struck\n    < strike.v.01:strike\n"},
    {"adv.all", "brightly.r.01: brightly\n    \\ bright.a.01:bright\n"},
};

// Asks whichever database is open at the time, and gives -1 for a word that has no noun entry. The
// offset is copied out before the entry is freed.
int32_t first_offset(const char* word) {
  IndexPtr idx = index_lookup(word, NOUN);
  if (idx == nullptr) return -1;
  int32_t off = idx->offset[0];
  free_index(idx);
  return off;
}

// Copies the database in `from` to `to`, replacing in the noun data line of
// `owner` the first pointer to `old_target` by one to `new_target` (offsets
// have the same width, so no other offset moves).
void patch_pointer(const std::string& from, const TempDir& to, const char* owner,
                   const char* old_target, int32_t new_target) {
  // Both offsets are printed as eight digits with leading zeros, the form they have in the data
  // file. first_offset reads the open database, so the one in `from` must be open when this runs.
  char old_off[16], new_off[16];
  std::snprintf(old_off, sizeof old_off, "%08d", first_offset(old_target));
  std::snprintf(new_off, sizeof new_off, "%08d", new_target);
  size_t at = static_cast<size_t>(first_offset(owner));
  for (const auto& entry : std::filesystem::directory_iterator(from))
    std::filesystem::copy(entry.path(), to.file(entry.path().filename().string()));
  std::string data = testing_support::read_file(to.file("noun.dat"));
  // The owner's offset is the byte where its line starts, so the search begins there and the match
  // must come before that line's newline. ASSERT_LT also catches a missing match, since npos is
  // the largest size_t. p + 1 steps over the space in front of the digits.
  size_t end = data.find('\n', at);
  size_t p = data.find(std::string(" ") + old_off, at);
  ASSERT_LT(p, end) << owner;
  data.replace(p + 1, 8, new_off);
  to.write("noun.dat", data);
}

// The database is built once and stays open for the whole suite. Which database is open is state
// shared by the tests, so one that opens a patched copy has to open the database in dir_ again
// before it ends, or later tests would search the copy.
class Traces : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    for (const auto& [name, text] : kLexicon) dir_->write("src/" + name, text);
    auto r =
        run_program({testing_support::lxdb_binary(), "build", dir_->file("src"), dir_->file("db")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    // The flags are globals, so a value set in one test would last into the next. With dflag at 0
    // the glosses stay out of the expected text, saflag at 1 lets the Also See line appear, and
    // frflag at 0 keeps verb frames out of the synonym search.
    dflag = 0;
    saflag = 1;
    frflag = 0;
    fnflag = 0;
  }
  // Sense 0 searches all senses and puts the padded count line on top. A sense number limits the
  // result to that sense and drops the count line, so those expectations start with "\nSense 1". A
  // negated type follows the pointers through the whole tree instead of one level.
  static std::string search(const char* word, int pos, int type, int sense = 0) {
    return findtheinfo(word, pos, type, sense);
  }
  static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> Traces::dir_;

// The source of solar points at sun.n.02, not at the first sense of sun, so a wrong or missing
// sense number would show in the text.
TEST_F(Traces, LexicalTargetsShowTheirSenseNumber) {
  EXPECT_EQ(
      search("solar", ADJ, PTR_PERTAINS),
      pad73("1 sense of solar") + "\nSense 1\nsolar\n       Pertains to noun -> sun (Sense 2)\n\n");
  EXPECT_EQ(search("brightly", ADV, PTR_PERTAINS),
            pad73("1 sense of brightly") +
                "\nSense 1\nbrightly\n       Derived from adj -> bright (Sense 1)\n\n");
  // the participle's verb synset follows, then the verb's hypernyms
  dflag = 1;
  // Neither struck, strike nor touch has a gloss in the lexicon, so turning dflag on adds no gloss
  // text to these lines.
  EXPECT_EQ(search("struck", ADJ, PTR_PARTICIPLE),
            pad73("1 sense of struck") +
                "\nSense 1\nstruck\n"
                "       Participle of verb -> strike (Sense 1)\n"
                "      =>strike, hit\n"
                "       => touch\n\n");
}

TEST_F(Traces, SingleLevelPrefixes) {
  EXPECT_EQ(search("hammer", NOUN, PTR_ALL_MERONYMS, 1),
            "\nSense 1\nhammer\n          HAS PART: grip\n          HAS PART: striker\n");
  EXPECT_EQ(search("crew", NOUN, PTR_HAS_MEMBER, 1),
            "\nSense 1\ncrew\n          HAS MEMBER: sailor\n");
  EXPECT_EQ(search("sailor", NOUN, PTR_ALL_HOLONYMS, 1),
            "\nSense 1\nsailor\n          MEMBER OF: crew\n");
  EXPECT_EQ(search("steel", NOUN, PTR_SUBSTANCE_OF, 1),
            "\nSense 1\nsteel\n          SUBSTANCE OF: striker\n");
  // hammer and saw are reached through their own @ lines to tool. mallet is not listed, because it
  // hangs below hammer and a positive type goes down a single level.
  EXPECT_EQ(search("tool", NOUN, PTR_HYPONYM, 1),
            "\nSense 1\ntool\n       => hammer\n       => saw\n");
}

// A line at a given level is indented by 4 * level + 3 spaces: 7, 11, 15. The downward tree goes
// depth first, so mallet, which is below hammer, comes before hammer's sibling saw.
TEST_F(Traces, HypernymTreeIndentsEachLevel) {
  EXPECT_EQ(search("mallet", NOUN, -PTR_HYPERNYM, 1),
            "\nSense 1\nmallet\n       => hammer\n           => tool\n               => thing\n");
  EXPECT_EQ(search("thing", NOUN, -PTR_HYPONYM, 1),
            "\nSense 1\nthing\n       => tool\n           => hammer\n               => mallet\n"
            "           => saw\n");
}

TEST_F(Traces, CycleStopsAtTheDepthLimit) {
  std::string expected = "\nSense 1\nring one\n";
  // Odd levels reach ring two and even levels ring one. Level 1 is indented by 7 spaces and level
  // 20, the depth limit, by 83.
  for (int level = 1; level <= 20; ++level)
    expected += std::string(4 * level + 3, ' ') + (level % 2 ? "=> ring two\n" : "=> ring one\n");
  expected += "       => ring two\n";  // one more level, written at depth 0
  TempDir cyclic;                      // ring two's hypernym turned back to ring one
  // Lookups use the underscore form of a word, while the output shows a space. The offsets are
  // read from the original database, so the copy may be opened only after the patch.
  patch_pointer(dir_->file("db"), cyclic, "ring_two", "idea", first_offset("ring_one"));
  ASSERT_EQ(testing_support::open_database(cyclic.path()), 0);
  testing::internal::CaptureStderr();
  std::string got = search("ring_one", NOUN, -PTR_HYPERNYM, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error Cycle detected\n   ring_one\n");
  EXPECT_EQ(got, expected);
  ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);
}

// The search climbs from saw to its hypernym tool and then lists tool's hyponyms, so saw itself is
// among its coordinate terms.
TEST_F(Traces, CoordinateTerms) {
  EXPECT_EQ(
      search("saw", NOUN, SEARCH_COORDINATES),
      pad73("1 sense of saw") + "\nSense 1\nsaw\n    -> tool\n       => hammer\n       => saw\n\n");
}

TEST_F(Traces, MeronymTreeWithInheritedParts) {
  // The word's own parts come first, then each hypernym with the parts it has. tool and thing have
  // none but are still named, as the chain is written up to its top. steel, which belongs to
  // striker, does not appear.
  EXPECT_EQ(search("mallet", NOUN, -SEARCH_TREE_MERONYMS, 1),
            "\nSense 1\nmallet\n"
            "          HAS PART: bumper\n"
            "    => hammer\n"
            "          HAS PART: grip\n"
            "          HAS PART: striker\n"
            "        => tool\n"
            "            => thing\n");
  // nothing of its own: no inherited parts either
  EXPECT_EQ(search("saw", NOUN, -SEARCH_TREE_MERONYMS), pad73("0 of 1 senses of saw") + "\n");
  EXPECT_EQ(search("grip", NOUN, -SEARCH_TREE_HOLONYMS, 1),
            "\nSense 1\ngrip\n          PART OF: hammer\n");
}

TEST_F(Traces, AntonymClusters) {
  // direct: the antonym and the satellites of its cluster
  EXPECT_EQ(search("bright", ADJ, PTR_ANTONYM, 1),
            "\nSense 1\nbright (vs. dim), shiny\n\ndim (vs. bright)\n        => murky\n");
  // the searched word has no antonym of its own
  EXPECT_EQ(search("shiny", ADJ, PTR_ANTONYM, 1), "\nSense 1\nbright (vs. dim), shiny\n\n");
  // a satellite reaches the antonyms of its head
  EXPECT_EQ(search("glowing", ADJ, PTR_ANTONYM, 1),
            "\nSense 1\nglowing\n\nINDIRECT (VIA bright) -> dim\n");
  // a pertainym adjective writes nothing
  EXPECT_EQ(search("solar", ADJ, PTR_ANTONYM), pad73("0 of 1 senses of solar") + "\n");
}

TEST_F(Traces, SatelliteWithoutSimilarPointerHasNoIndirectAntonyms) {
  char word[] = "lonely";
  char* words[] = {word};
  int16_t ids[] = {0};
  char pos[] = "s";
  // Value initialisation zeroes the pointer count, so the satellite has no way to a head. Its
  // arrays live on the stack, so it must not be passed to free_synset. The sense in the search
  // state counts from 0 and is printed as "Sense 1".
  Synset syn{};
  syn.pos = pos;
  syn.sstype = ADJ_CLASS_SATELLITE;
  syn.wcount = 1;
  syn.words = words;
  syn.lxsense = ids;
  auto& st = lexora::search_state();
  st.report.clear();
  st.sense = 0;
  traceadjant(&syn);
  EXPECT_EQ(st.report, "\nSense 1\nlonely\n\n");
}

TEST_F(Traces, FramesOfTheSearchedWord) {
  // Frame 8 belongs to the whole synset and is marked "*>". Frame 9 is given for hit alone and is
  // marked "=>", so the search for strike leaves it out.
  EXPECT_EQ(search("hit", VERB, SEARCH_FRAMES, 1),
            "\nSense 1\nstrike, hit\n          *> Somebody ----s something\n"
            "          => Somebody ----s somebody\n");
  EXPECT_EQ(search("strike", VERB, SEARCH_FRAMES, 1),
            "\nSense 1\nstrike, hit\n          *> Somebody ----s something\n");
  // frames below the synonym search
  frflag = 1;
  EXPECT_EQ(search("strike", VERB, PTR_HYPERNYM, 1),
            "\nSense 1\nstrike, hit\n       => touch\n          *> Somebody ----s something\n");
}

TEST_F(Traces, FramesWithoutSearchedWordAndOutOfTable) {
  auto& st = lexora::search_state();
  IndexPtr idx = index_lookup("strike", VERB);
  ASSERT_NE(idx, nullptr);
  SynsetPtr syn = read_synset(VERB, idx->offset[0], "");
  free_index(idx);
  ASSERT_NE(syn, nullptr);
  st.report.clear();
  printframe(syn, 0);  // general frames are the searched word's when none matched
  EXPECT_EQ(st.report, "          => Somebody ----s something\n");

  // Four ids give just two lines: two of them write nothing, one writes a line with empty text,
  // and id 2 writes "Somebody ----s".
  int16_t ids[] = {99, -3, 36, 2};
  int16_t to[] = {0, 0, 0, 0};
  // The synset's own arrays are kept aside and put back before free_synset, which would otherwise
  // be given the arrays on the stack.
  int16_t* saved_id = syn->frmid;
  int16_t* saved_to = syn->frmto;
  int16_t saved_count = syn->fcount;
  syn->frmid = ids;
  syn->frmto = to;
  syn->fcount = 4;
  st.report.clear();
  printframe(syn, 0);
  EXPECT_EQ(st.report, "          => \n          => Somebody ----s\n");
  syn->frmid = saved_id;
  syn->frmto = saved_to;
  syn->fcount = saved_count;
  free_synset(syn);
}

TEST_F(Traces, SeeAlsoLine) {
  // The pointer to vivid is for the whole synset, so both words show it. The one to clear.a.01
  // runs from bright to the word plain: it appears for bright only, and as "plain", not as
  // "clear".
  EXPECT_EQ(
      search("bright", ADJ, PTR_SIMILAR, 1),
      "\nSense 1\nbright (vs. dim), shiny\n       => glowing\n          Also See-> vivid, plain\n");
  EXPECT_EQ(search("shiny", ADJ, PTR_SEE_ALSO, 1),
            "\nSense 1\nbright (vs. dim), shiny\n          Also See-> vivid\n");
  saflag = 0;
  EXPECT_EQ(search("bright", ADJ, PTR_SIMILAR, 1),
            "\nSense 1\nbright (vs. dim), shiny\n       => glowing\n");
  // a satellite in the synonym search shows no antonyms
  EXPECT_EQ(search("murky", ADJ, PTR_SIMILAR, 1), "\nSense 1\nmurky\n       => dim (vs. bright)\n");
}

TEST_F(Traces, HasPtrAndHasHoloMero) {
  // Each row holds the expected answers for one word. striker has both kinds, since it contains
  // steel and is a part of hammer. saw has neither, although its hypernym tool is also that of
  // hammer.
  struct Case {
    const char* word;
    int meronyms, holonyms, hypernym;
  } cases[] = {{"hammer", 1, 0, 1},
               {"striker", 1, 1, 0},
               {"grip", 0, 1, 0},
               {"saw", 0, 0, 1},
               {"crew", 1, 0, 0}};
  for (const Case& c : cases) {
    IndexPtr idx = index_lookup(c.word, NOUN);
    ASSERT_NE(idx, nullptr) << c.word;
    EXPECT_EQ(HasHoloMero(idx, SEARCH_TREE_MERONYMS), c.meronyms) << c.word;
    EXPECT_EQ(HasHoloMero(idx, SEARCH_TREE_HOLONYMS), c.holonyms) << c.word;
    SynsetPtr syn = read_synset(NOUN, idx->offset[0], "");
    EXPECT_EQ(HasPtr(syn, PTR_HYPERNYM), c.hypernym) << c.word;
    free_synset(syn);
    free_index(idx);
  }
}

// A copy of the database whose hammer line points at a synset past the end
// of the data file.
TEST_F(Traces, UnreadableTargetIsSkipped) {
  TempDir broken;
  // 99999999 still has eight digits, so the line keeps its length and the other offsets stay
  // valid.
  patch_pointer(dir_->file("db"), broken, "hammer", "tool", 99999999);
  ASSERT_EQ(testing_support::open_database(broken.path()), 0);

  // The sense is still counted and shown when its hypernym cannot be read, but no line follows it.
  // The coordinate search needs that hypernym to go on, so there the sense drops out of the count.
  EXPECT_EQ(search("hammer", NOUN, -PTR_HYPERNYM),
            pad73("1 sense of hammer") + "\nSense 1\nhammer\n\n");
  EXPECT_EQ(search("hammer", NOUN, SEARCH_COORDINATES), pad73("0 of 1 senses of hammer") + "\n");
  // mallet's own pointer to hammer is intact, so the chain is written as far as hammer and ends
  // where the damaged pointer starts.
  EXPECT_EQ(search("mallet", NOUN, -PTR_HYPERNYM, 1), "\nSense 1\nmallet\n       => hammer\n");
  EXPECT_EQ(search("mallet", NOUN, -SEARCH_TREE_MERONYMS, 1),
            "\nSense 1\nmallet\n          HAS PART: bumper\n    => hammer\n"
            "          HAS PART: grip\n          HAS PART: striker\n");
  ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);
}

}  // namespace
