// The database tool: compiling a source directory, reading the result back
// through the library, checking databases and generating synthetic ones.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lexora.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::lxdb_binary;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;

namespace {

// A small lexicon touching every construct of the source format.
const std::map<std::string, std::string> kFixture = {
    {"noun.Tops",
     "being.n.01: being\n"
     "    gloss: anything that lives\n"},
    {"noun.animal",
     "# animals\n"
     "hound.n.01: hound, Houndlet, tracking dog\n"
     "    @ being.n.01\n"
     "    %p tail.n.01\n"
     "    #m pack.n.01\n"
     "    ! cat.n.01:cat from hound\n"
     "    gloss: a four-legged hunter; \"the hound  followed the trail\"\n"
     "\n"
     "cat.n.01: cat\n"
     "    @ being.n.01\n"
     "    gloss: a small hunter\n"
     "tail.n.01: tail\n"
     "    gloss: the hind part\n"},
    {"noun.group",
     "pack.n.01: pack, hound[1]\n"
     "    gloss: hounds that hunt together\n"},
    {"verb.motion",
     "trot.v.01: trot, jog along\n"
     "    frames: 2\n"
     "    frames trot: 22\n"
     "    gloss: run at an easy pace\n"},
    {"adj.all",
     "swift.a.01: swift\n"
     "    ! slow.a.01:slow\n"
     "    gloss: moving fast\n"
     "quick.s.01: quick, fleet(a)\n"
     "    head: swift.a.01\n"
     "    gloss: able to move fast\n"
     "slow.a.01: slow\n"
     "    gloss: not fast\n"},
    {"adv.all",
     "swiftly.r.01: swiftly\n"
     "    \\ swift.a.01:swift\n"
     "    gloss: in a swift manner\n"},
    {"noun.exc", "tailes tail\nhoundlets houndlet\n"},
    {"verb.exc", "trotten trot\n"},
    {"cousin.tps", "being.n.01 pack.n.01\n"},
    {"cousin.exc", "tail.n.01 hound.n.01\n"},
};

// Each map key becomes a file name and its value that file's whole text, so one map describes a
// complete source directory.
void write_source(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) dir.write(name, text);
}

// Splits at newlines and drops them. A final line without a newline is still returned, and text
// ending in a newline gives no extra empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Splits on runs of whitespace. An empty line gives an empty vector, so a caller that takes
// element 0 has to pass a line holding some text, as the lines from entries() do.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

// The non-notice lines of a file.
std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> out;
  // Notice lines start with a space. Blank lines are dropped as well, so testing the first
  // character is valid here and for callers that look at l[0].
  for (const auto& l : lines_of(read_file(path)))
    if (!l.empty() && l[0] != ' ') out.push_back(l);
  return out;
}

// A database built from kFixture in its own directory. The path lies inside `out` and must not
// exist beforehand, so the build creates it itself and nothing else should appear next to it. `db`
// is declared after `out` because its initialiser calls out.file(), and members are initialised in
// declaration order.
struct BuiltFixture {
  TempDir src;
  TempDir out;
  std::string db;
  BuiltFixture() : db(out.file("db")) {
    write_source(src, kFixture);
    auto r = run_program({lxdb_binary(), "build", src.path(), db});
    // A constructor cannot use the ASSERT macros, because they return a value expression. A failed
    // build is therefore recorded here, and the test body still runs on whatever is at `db`.
    EXPECT_EQ(r.status, 0) << r.err;
  }
};

// Objects from read_synset go back through free_synset rather than plain delete. unique_ptr does
// not call the deleter for a null pointer, so a failed lookup needs no special case.
struct SynsetDeleter {
  void operator()(Synset* s) const { free_synset(s); }
};
struct IndexDeleter {
  void operator()(Index* i) const { free_index(i); }
};
using SynsetHolder = std::unique_ptr<Synset, SynsetDeleter>;
using IndexHolder = std::unique_ptr<Index, IndexDeleter>;

// Runs the library's own lookup functions on one compiled copy of kFixture, shared by the whole
// suite. The library works on a currently open database instead of a handle, so the suite switches
// it on entry and has to switch it back on exit.
class LxdbLibrary : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests only read the database, which is why
  // one build can serve them all; a test that edits files needs its own BuiltFixture.
  static void SetUpTestSuite() {
    fixture_ = new BuiltFixture();
    ASSERT_EQ(testing_support::open_database(fixture_->db), 0);
  }
  static void TearDownTestSuite() {
    // The sample database is reopened first, so that the library has moved off the fixture before
    // the fixture's directories are given up. Tests of other suites in the same process then find
    // the sample database open again.
    testing_support::open_database(testing_support::sample_dict());
    delete fixture_;
    fixture_ = nullptr;
  }
  // Static, because the suite set-up and tear-down run without a test object. It is null outside
  // the suite's lifetime.
  static BuiltFixture* fixture_;
};
BuiltFixture* LxdbLibrary::fixture_ = nullptr;

// Walks the index files as text to learn the lemmas, then asks the library for each one and
// follows every offset into the data file. A wrong offset shows up as a failed read, a different
// `hereiam` or a synset without the lemma.
TEST_F(LxdbLibrary, EveryIndexOffsetReadsBackAsASynsetHoldingTheLemma) {
  int checked = 0;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    for (const auto& line : entries(fixture_->db + "/" + partnames[pos] + ".idx")) {
      auto f = fields(line);
      // The shortest index line has six fields: lemma, part of speech, sense count, symbol count
      // 0, offset count and one offset. Each pointer symbol or further offset adds a field.
      ASSERT_GE(f.size(), 6u) << line;
      IndexHolder idx(index_lookup(f[0].c_str(), pos));
      ASSERT_NE(idx, nullptr) << f[0];
      // Equality holds for what lxdb writes. The format itself lets the sense count differ from
      // the number of offsets, as the check tests show with a count of 4 over one offset.
      EXPECT_EQ(idx->sense_cnt, idx->off_cnt);
      for (int i = 0; i < idx->off_cnt; ++i) {
        SynsetHolder s(read_synset(pos, idx->offset[i], f[0].c_str()));
        ASSERT_NE(s, nullptr) << f[0] << " sense " << i + 1;
        EXPECT_EQ(s->hereiam, idx->offset[i]);
        // Passing the lemma to read_synset makes it fill in `whichword`, which counts from 1, so 0
        // means that no word of the synset matched.
        EXPECT_GT(s->whichword, 0) << f[0] << " not found in its synset";
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 15);  // 8 noun, 2 verb, 4 adjective and 1 adverb senses
}

// Checks which parts of the source spelling survive. Capitals and the adjective marker stay in the
// data file, spaces in a collocation become underscores, and the index is still searched with the
// lowered, unmarked lemma.
TEST_F(LxdbLibrary, WordsKeepCaseMarkersAndUnderscores) {
  IndexHolder idx(index_lookup("houndlet", NOUN));
  ASSERT_NE(idx, nullptr);
  SynsetHolder s(read_synset(NOUN, idx->offset[0], "houndlet"));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->wcount, 3);
  EXPECT_STREQ(s->words[0], "hound");
  EXPECT_STREQ(s->words[1], "Houndlet");
  EXPECT_STREQ(s->words[2], "tracking_dog");
  // "houndlet" matches "Houndlet" despite the capital. That word is words[1], and counting from 1
  // gives 2.
  EXPECT_EQ(s->whichword, 2);
  ASSERT_NE(s->defn, nullptr);
  // The source has two spaces between "hound" and "followed"; the build folds them into one and
  // the gloss comes back in parentheses.
  EXPECT_STREQ(s->defn, "(a four-legged hunter; \"the hound followed the trail\")");

  IndexHolder fleet(index_lookup("fleet", ADJ));
  ASSERT_NE(fleet, nullptr);
  SynsetHolder sat(read_synset(ADJ, fleet->offset[0], "fleet"));
  ASSERT_NE(sat, nullptr);
  EXPECT_STREQ(sat->words[1], "fleet(a)");
  // The satellite keeps its own letter "s" and type, although it is indexed and read under ADJ.
  EXPECT_STREQ(sat->pos, "s");
  EXPECT_EQ(sat->sstype, ADJ_CLASS_SATELLITE);
}

TEST_F(LxdbLibrary, RankMovesASenseFirstAndOthersFollowFileOrder) {
  // "hound" appears in noun.animal (file 5) and, ranked [1], in noun.group (14).
  IndexHolder idx(index_lookup("hound", NOUN));
  ASSERT_NE(idx, nullptr);
  ASSERT_EQ(idx->off_cnt, 2);
  SynsetHolder first(read_synset(NOUN, idx->offset[0], "hound"));
  SynsetHolder second(read_synset(NOUN, idx->offset[1], "hound"));
  // words[0] tells the two synsets apart, not the lemma looked up: pack.n.01 lists "pack" before
  // "hound". Without the rank, file 5 would come before file 14 and the order would be reversed.
  EXPECT_STREQ(first->words[0], "pack");
  EXPECT_STREQ(second->words[0], "hound");
}

// Finds the pointer of `type` from `s` and returns its target synset.
SynsetHolder follow(const Synset& s, int type, int pos) {
  // Takes the first pointer of that type and ignores later ones. The result is null both when
  // there is none and when the target cannot be read. `pos` must name the target's part of speech,
  // since the pointer's own `ppos` is not consulted.
  for (int i = 0; i < s.ptrcount; ++i)
    if (s.ptrtyp[i] == type) return SynsetHolder(read_synset(pos, s.ptroff[i], ""));
  return nullptr;
}

// The fixture writes each relation on one side only. These checks start from the other side, so
// they can pass only if the build added the return pointer.
TEST_F(LxdbLibrary, InversePointersAreAdded) {
  IndexHolder being(index_lookup("being", NOUN));
  ASSERT_NE(being, nullptr);
  SynsetHolder top(read_synset(NOUN, being->offset[0], ""));
  int hyponyms = 0;
  // hound.n.01 and cat.n.01 each carry '@ being.n.01', so being.n.01 must have gained two hyponym
  // pointers. Each comparison adds 0 or 1 to the sum.
  for (int i = 0; i < top->ptrcount; ++i) hyponyms += top->ptrtyp[i] == PTR_HYPONYM;
  EXPECT_EQ(hyponyms, 2);

  IndexHolder tail(index_lookup("tail", NOUN));
  SynsetHolder part(read_synset(NOUN, tail->offset[0], ""));
  // tail.n.01 has no pointer line in the source. The one followed here comes from '%p tail.n.01'
  // in the hound record.
  SynsetHolder whole = follow(*part, PTR_PART_OF, NOUN);
  ASSERT_NE(whole, nullptr);
  EXPECT_STREQ(whole->words[0], "hound");

  IndexHolder cat(index_lookup("cat", NOUN));
  SynsetHolder c(read_synset(NOUN, cat->offset[0], ""));
  // The source line is '! cat.n.01:cat from hound'. Both words stand first in their synsets, and
  // word numbers count from 1, so the added pointer must carry 1 on both sides.
  bool lexical_back = false;
  for (int i = 0; i < c->ptrcount; ++i)
    if (c->ptrtyp[i] == PTR_ANTONYM) lexical_back = c->pfrm[i] == 1 && c->pto[i] == 1;
  EXPECT_TRUE(lexical_back) << "the inverse antonym swaps source and target words";

  // The satellite points at its head and the head back at it.
  IndexHolder quick(index_lookup("quick", ADJ));
  SynsetHolder sat(read_synset(ADJ, quick->offset[0], ""));
  SynsetHolder head = follow(*sat, PTR_SIMILAR, ADJ);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->words[0], "swift");
  SynsetHolder back = follow(*head, PTR_SIMILAR, ADJ);
  ASSERT_NE(back, nullptr);
  // swift.a.01 is the head of one satellite only, so its first similar pointer has to lead back to
  // the synset the walk began with.
  EXPECT_EQ(back->hereiam, sat->hereiam);
}

// Word numbers count from 1 and 0 stands for the whole synset. 'frames: 2' therefore gives target
// 0, while 'frames trot: 22' gives 1, because "trot" is the first word of the record.
TEST_F(LxdbLibrary, VerbFramesAndLexicalPointersCarryWordNumbers) {
  IndexHolder trot(index_lookup("trot", VERB));
  ASSERT_NE(trot, nullptr);
  SynsetHolder v(read_synset(VERB, trot->offset[0], "trot"));
  ASSERT_EQ(v->fcount, 2);
  EXPECT_EQ(v->frmid[0], 2);
  EXPECT_EQ(v->frmto[0], 0);
  EXPECT_EQ(v->frmid[1], 22);
  EXPECT_EQ(v->frmto[1], 1);

  IndexHolder adv(index_lookup("swiftly", ADV));
  SynsetHolder r(read_synset(ADV, adv->offset[0], ""));
  ASSERT_EQ(r->ptrcount, 1);
  EXPECT_EQ(r->ptrtyp[0], PTR_PERTAINS);
  EXPECT_EQ(r->ppos[0], ADJ);
  // The source line has no 'from' part. "swiftly" is the only word of its synset, so the build can
  // fill in source word 1; with several words it refuses the line instead.
  EXPECT_EQ(r->pfrm[0], 1);
  EXPECT_EQ(r->pto[0], 1);
}

// The notice fills exactly the first 1738 bytes, so byte 1737, counted from 0, is its last
// newline. Every notice line starts with a space, which is how it is told apart from data.
TEST_F(LxdbLibrary, HeadOfTheNounDataFileGivesTheLexicographerFileNames) {
  std::string dat = read_file(fixture_->db + "/noun.dat");
  ASSERT_GT(dat.size(), 1738u);
  EXPECT_EQ(dat[1737], '\n');
  for (const auto& l : lines_of(dat.substr(0, 1738))) EXPECT_EQ(l.substr(0, 1), " ") << l;
  // The names are numbered 0 to 44. These are the same numbers that appear in sense keys:
  // noun.animal is 5 here and 05 in "hound%1:05:00::".
  ASSERT_EQ(lx_filename_count, 45);
  EXPECT_STREQ(lx_filename(0), "adj.all");
  EXPECT_STREQ(lx_filename(5), "noun.animal");
  EXPECT_STREQ(lx_filename(44), "adj.ppl");
}

// An index line carries the union of the symbols over all senses of its word. A pointer between
// synsets counts for every word of the synset, a lexical one only for its source word.
TEST(LxdbBuild, IndexLinesListTheSymbolsOfTheWordsSenses) {
  BuiltFixture b;
  std::map<std::string, std::string> noun, adj;
  for (const auto& l : entries(b.db + "/noun.idx")) noun[fields(l)[0]] = l;
  for (const auto& l : entries(b.db + "/adj.idx")) adj[fields(l)[0]] = l;
  // Field 3 holds the number of symbols and the symbols follow from field 4. For "fox n 1 0 1
  // OFFSET" the count is 0 and the result is empty.
  auto syms = [](const std::string& line) {
    auto f = fields(line);
    int n = std::stoi(f[3]);
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + f[4 + static_cast<std::size_t>(i)];
    return s;
  };
  // The lexical antonym leaves from "hound" only: its synonyms do not list it.
  EXPECT_EQ(syms(noun.at("hound")), "! @ #m %m %p");
  // "houndlet" shares hound.n.01 but not pack.n.01, so it also lacks '%m', which "hound" gets from
  // the inverse of '#m pack.n.01'.
  EXPECT_EQ(syms(noun.at("houndlet")), "@ #m %p");
  EXPECT_EQ(syms(noun.at("being")), "~");
  // '!' comes from the antonym line of swift.a.01 and '&' from its satellite. The adverb's pointer
  // to "swift" adds nothing, so that relation gets no inverse.
  EXPECT_EQ(syms(adj.at("swift")), "! &");
  // The first verb entry is "jog_along", which sorts before "trot". Its synset has frames but no
  // pointers, so the '+' stands for the frames.
  EXPECT_EQ(syms(entries(b.db + "/verb.idx").at(0)), "+");
  // Sorted in byte order, capitalised words lowered.
  std::vector<std::string> keys;
  for (const auto& [k, l] : noun) keys.push_back(k);
  // Seven lemmas for eight noun senses: "hound" has two senses but one index line.
  EXPECT_EQ(keys, (std::vector<std::string>{"being", "cat", "hound", "houndlet", "pack", "tail",
                                            "tracking_dog"}));
}

// Sense keys are made of lemma, synset type, file number and lexical id, followed for satellites
// by the head word and its id. The exception and cousin files are compared whole, since they are
// small and carry no notice here.
TEST(LxdbBuild, SenseIndexExceptionsAndCousinFiles) {
  BuiltFixture b;
  auto sense = entries(b.db + "/sense.idx");
  // Returns the first line with this prefix, or an empty string. The callers end the prefix with a
  // space, so that it covers the complete key and not the start of a longer one.
  auto key_of = [&](const std::string& prefix) -> std::string {
    for (const auto& l : sense)
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  };
  // "fleet" belongs to a satellite of "swift", so the type is 5 and the last two fields name the
  // head; adj.all is file 0. The noun keys below leave those fields empty.
  EXPECT_NE(key_of("fleet%5:00:00:swift:00 "), "");
  EXPECT_NE(key_of("hound%1:05:00:: "), "");
  EXPECT_NE(key_of("hound%1:14:00:: "), "");
  // Field 2 is the sense number, which must follow the order of the offsets in the index: the
  // ranked sense from file 14 comes first and the one from file 5 second.
  EXPECT_EQ(fields(key_of("hound%1:14:00:: ")).at(2), "1");
  EXPECT_EQ(fields(key_of("hound%1:05:00:: ")).at(2), "2");
  EXPECT_TRUE(std::is_sorted(sense.begin(), sense.end()));

  // The source lists "tailes" first, so this also shows that the build sorts exception lists.
  EXPECT_EQ(read_file(b.db + "/noun.exc"), "houndlets houndlet\ntailes tail\n");
  EXPECT_EQ(read_file(b.db + "/verb.exc"), "trotten trot\n");
  EXPECT_EQ(read_file(b.db + "/adj.exc"), "");

  std::map<std::string, std::string> off;  // first word -> offset
  // A data line begins with offset, file number, synset type and word count, so the first word is
  // field 4. The leading '0' picks out lines that start with a zero-padded offset.
  for (const auto& l : entries(b.db + "/noun.dat"))
    if (l[0] == '0') off[fields(l)[4]] = fields(l)[0];
  // The synset ids of the source are replaced by data file offsets. The pair keeps the order in
  // which the source gives it.
  EXPECT_EQ(read_file(b.db + "/cousin.tps"), off.at("being") + " " + off.at("pack") + "\n");
  std::string a = off.at("hound"), c = off.at("tail");
  // Here the smaller offset goes first, although the source names tail before hound. Comparing
  // strings gives the numeric order because offsets are padded to the same width.
  EXPECT_EQ(read_file(b.db + "/cousin.exc"), std::min(a, c) + " " + std::max(a, c) + "\n");
}

// A build either replaces the whole database or leaves the earlier one as it was. Both outcomes
// are tried on the same output directory, the failing one first.
TEST(LxdbBuild, RebuildReplacesTheDatabaseAndKeepsItOnError) {
  BuiltFixture b;
  std::string before = read_file(b.db + "/noun.idx");
  // The appended record points at an id that no file defines, so the build fails after a good
  // database already exists at the target.
  b.src.write("noun.animal",
              read_file(b.src.file("noun.animal")) + "bad.n.01: bad\n    @ nowhere.n.01\n");
  auto r = run_program({lxdb_binary(), "build", b.src.path(), b.db});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(b.db + "/noun.idx"), before);
  for (const auto& e : fs::directory_iterator(b.out.path()))
    EXPECT_EQ(e.path().filename(), "db") << "left behind: " << e.path();

  b.src.write("noun.animal", "fox.n.01: fox\n    gloss: a red hunter\n");
  b.src.write("cousin.tps", "");
  // cousin.exc named tail.n.01 and hound.n.01, which the new noun.animal no longer defines.
  // noun.exc still has base forms that are gone, but unknown bases bring only warnings.
  b.src.write("cousin.exc", "");
  r = run_program({lxdb_binary(), "build", b.src.path(), b.db});
  ASSERT_EQ(r.status, 0) << r.err;
  // The leading newline ties the match to the start of a line. The fields read: one sense, no
  // pointer symbols, one offset.
  EXPECT_NE(read_file(b.db + "/noun.idx").find("\nfox n 1 0 1 "), std::string::npos);
  // Words of the old source must be gone, which shows that the files are replaced and not merged.
  EXPECT_EQ(read_file(b.db + "/noun.idx").find("\ntracking_dog "), std::string::npos);
}

// Since a build replaces its target directory, a mistyped path could cost the user unrelated
// files. A directory holding something other than a database must be refused and its contents left
// alone.
TEST(LxdbBuild, RefusesToReplaceADirectoryThatIsNoDatabase) {
  TempDir src, out;
  src.write("noun.Tops", "a.n.01: thing\n");
  out.write("precious.txt", "keep me");
  auto r = run_program({lxdb_binary(), "build", src.path(), out.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("does not look like a database directory"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(out.file("precious.txt")), "keep me");
}

// One faulty source file and the complaint it must cause. `file` may be new or a name the build
// does not know. `error` is matched as a complete line of stderr, so wording and line number are
// both fixed.
struct BadSource {
  const char* name;
  std::string file;
  std::string text;
  std::string error;  // expected line, after "<src>/"
};

// A string literal with every byte, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N includes the literal's closing NUL, hence N - 1. Building the string from the pointer alone
  // would stop at the first embedded NUL and lose the very byte the case is about.
  return std::string(text, N - 1);
}

TEST(LxdbBuild, BadSourcesAreReportedWithFileAndLine) {
  // One character more than the 255 allowed; the same goes for the gloss.
  std::string long_word(256, 'w');
  std::string long_gloss(256, 'g');
  std::string many_senses;
  for (int i = 0; i < 17; ++i) {
    many_senses += 's';
    many_senses += std::to_string(i);
    many_senses += ".n.01: same\n";
  }
  const std::vector<BadSource> cases = {
      {"unknown reference", "noun.animal", "a.n.01: ant\n    @ b.n.01\n",
       "noun.animal:2: unknown reference 'b.n.01'"},
      {"pointer not for the part of speech", "noun.animal", "a.n.01: ant\n    * a.n.01\n",
       "noun.animal:2: pointer '*' not allowed in a noun synset"},
      {"pointer to the wrong part of speech", "noun.animal", "a.n.01: ant\n    @ y.v.01\n",
       "noun.animal:2: pointer '@' from a noun synset to the verb synset 'y.v.01' not allowed"},
      {"duplicate synset id", "noun.animal", "a.n.01: ant\n\na.n.01: bee\n",
       "noun.animal:3: duplicate synset id 'a.n.01' (first defined at @SRC@/noun.animal:1)"},
      {"word twice in one synset", "noun.animal", "a.n.01: ant, Ant\n",
       "noun.animal:1: word 'ant' twice in synset 'a.n.01'"},
      {"word too long", "noun.animal", "a.n.01: " + long_word + "\n",
       "noun.animal:1: word longer than 255 characters"},
      {"gloss too long", "noun.animal", "a.n.01: ant\n    gloss: " + long_gloss + "\n",
       "noun.animal:2: gloss longer than 255 characters"},
      {"unknown lexical target word", "noun.animal", "a.n.01: ant\n    ! b.n.01:cow\nb.n.01: bee\n",
       "noun.animal:2: 'cow' is not a word of 'b.n.01'"},
      {"lexical pointer needs a source", "noun.animal",
       "a.n.01: ant, emmet\n    ! b.n.01:bee\nb.n.01: bee\n",
       "noun.animal:2: lexical pointer from a synset of several words needs 'from WORD'"},
      {"similar written by hand", "adj.all", "a.a.01: red\n    & a.a.01\n",
       "adj.all:2: similar pointers are not written by hand: use 'head: ID' in the satellite"},
      {"satellite of a satellite", "adj.all",
       "h.a.01: red\ns.s.01: ruddy\n    head: h.a.01\nt.s.01: rosy\n    head: s.s.01\n",
       "adj.all:5: head 's.s.01' is itself a satellite"},
      {"marker outside adjectives", "noun.animal", "a.n.01: ant(p)\n",
       "noun.animal:1: adjective marker on 'ant(p)' outside an adjective file"},
      {"frames outside verbs", "noun.animal", "a.n.01: ant\n    frames: 2\n",
       "noun.animal:2: verb frames outside a verb file"},
      {"bad frame number", "verb.motion", "a.v.01: go\n    frames: 36\n",
       "verb.motion:2: bad frame number '36' (1..35)"},
      {"indented line first", "noun.animal", "   @ a.n.01\n",
       "noun.animal:1: indented line outside a record"},
      // The body of a refused first record has no record to go to.
      {"bad id of the first record", "adj.all",
       "na\xc3\xafve.a.01: wet\n    gloss: not dry\n    ! x.a.01\n",
       "adj.all:1: bad synset id 'na\xc3\xafve.a.01' (letters, digits, '.', '_', '-')"},
      {"unknown line", "noun.animal", "a.n.01: ant\n    colour: red\n",
       "noun.animal:2: unknown line 'colour:' (expected gloss:, head:, frames or a pointer "
       "symbol)"},
      {"hypernym cycle", "noun.animal", "a.n.01: ant\n    @ b.n.01\nb.n.01: bee\n    @ a.n.01\n",
       "noun.animal:3: hypernym cycle through 'a.n.01'"},
      {"hyponym cycle", "noun.animal", "a.n.01: ant\n    ~ b.n.01\nb.n.01: bee\n    ~ a.n.01\n",
       "noun.animal:3: hypernym cycle through 'a.n.01'"},
      {"hyponym closing a hypernym chain", "noun.animal",
       "a.n.01: ant\n    @ b.n.01\n    ~ c.n.01\nb.n.01: bee\n    @ c.n.01\nc.n.01: cow\n",
       "noun.animal:6: hypernym cycle through 'a.n.01'"},
      {"NUL in a gloss", "noun.animal", bytes("a.n.01: ant\n    gloss: a small\0 insect\n"),
       "noun.animal:2: control character 0x00 in the line"},
      {"NUL in a word", "noun.animal", bytes("a.n.01: a\0nt\n"),
       "noun.animal:1: control character 0x00 in the line"},
      {"escape in a gloss", "noun.animal", "a.n.01: ant\n    gloss: red \x1b[31m insect\n",
       "noun.animal:2: control character 0x1b in the line"},
      {"DEL in a word", "noun.animal", "a.n.01: an\x7ft\n",
       "noun.animal:1: control character 0x7f in the line"},
      {"percent sign in a lemma", "noun.animal", "a.n.01: ant%1\n",
       "noun.animal:1: word 'ant%1' holds one of , ( ) [ ] : %"},
      {"exception without base", "noun.exc", "geese\n",
       "noun.exc:1: exception line needs an inflected form and at least one base form"},
      {"exception twice", "noun.exc", "geese goose\ngeese gander\n",
       "noun.exc:2: inflected form 'geese' already listed at line 1"},
      {"cousin pair with a verb", "cousin.tps", "x.n.01 y.v.01\n",
       "cousin.tps:1: 'y.v.01' is not a noun synset"},
      {"unknown source file", "nouns.animal", "a.n.01: ant\n",
       "nouns.animal: unknown source file name"},
      {"too many senses in one file", "noun.animal", many_senses,
       "noun.animal:17: more than 16 senses of 'same' in one lexicographer file"},
  };
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir src, out;
    // These two records give the cases a noun and a verb synset to refer to. They sit in files
    // that no case overwrites, so x.n.01 and y.v.01 exist in each run.
    src.write("noun.Tops", "x.n.01: entity\n");
    src.write("verb.body", "y.v.01: breathe\n");
    src.write(c.file, c.text);
    std::string expected = src.path() + "/" + c.error;
    // Only a message that quotes a second path holds this mark. The directory is not known when
    // the table is built, so its path, in place of the mark's 5 characters, is put in here.
    std::size_t at = expected.find("@SRC@");
    if (at != std::string::npos) expected.replace(at, 5, src.path());
    std::string db = out.file("db");
    auto r = run_program({lxdb_binary(), "build", src.path(), db});
    EXPECT_EQ(r.status, 1);
    auto err = lines_of(r.err);
    // The line may stand anywhere in stderr, so further messages caused by the same fault do not
    // matter.
    EXPECT_NE(std::find(err.begin(), err.end(), expected), err.end())
        << "expected: " << expected << "\ngot:\n"
        << r.err;
    // Nothing may remain in the output directory, neither the database nor a directory the build
    // was working in.
    EXPECT_FALSE(fs::exists(db));
    EXPECT_TRUE(fs::is_empty(out.path())) << "a half-written directory was left";
  }
}

TEST(LxdbBuild, DataLineOverTheLimitIsRefused) {
  // 1000 part pointers of 17 bytes each make one data line of about 17,000
  // bytes from a source line of a third of that.
  TempDir src, out;
  // One pointer line may hold many targets: it becomes '#p t0 t1' and so on up to t999. The ids
  // are kept short so that the source line stays small while the data line grows.
  std::string text = "big.n.01: big\n    #p";
  std::string parts;
  for (int i = 0; i < 1000; ++i) {
    text += " t" + std::to_string(i);
    parts += "t" + std::to_string(i) + ": part" + std::to_string(i) + "\n";
  }
  src.write("noun.Tops", text + "\n" + parts);
  auto r = run_program({lxdb_binary(), "build", src.path(), out.file("db")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(src.path() + "/noun.Tops:1: data line of 'big.n.01' is "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("longer than 15359"), std::string::npos);
}

// "goose" is a word of the lexicon and "mouse" is not. The second line still leaves the exit
// status at 0, but the message has to point at it.
TEST(LxdbBuild, UnknownExceptionBaseIsOnlyAWarning) {
  TempDir src, out;
  src.write("noun.Tops", "x.n.01: goose\n");
  src.write("noun.exc", "geese goose\nmice mouse\n");
  auto r = run_program({lxdb_binary(), "build", src.path(), out.file("db")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("noun.exc:2: warning: base form 'mouse' is not a noun of the lexicon"),
            std::string::npos)
      << r.err;
}

// --- check -------------------------------------------------------------------

TEST(LxdbCheck, SampleDatabaseIsClean) {
  auto r = run_program({lxdb_binary(), "check", testing_support::sample_dict()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" is clean ("), std::string::npos) << r.out;
}

// Replaces the first match only. A missing `from` is recorded as a failure and the text returned
// unchanged, since a function with a return value cannot use the ASSERT macros.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `edit` receives the whole text of `file` and returns the text to store in its place. Tests of
// accepted variations use the same type and leave `expected` empty.
struct Damage {
  const char* name;
  std::string file;
  std::function<std::string(const std::string&)> edit;
  std::string expected;  // a substring of one problem line
};

TEST(LxdbCheck, FindsPlantedDamage) {
  BuiltFixture b;
  // The untouched database has to pass first; otherwise a status of 1 further down could not be
  // put down to the planted damage.
  auto clean = run_program({lxdb_binary(), "check", b.db});
  ASSERT_EQ(clean.status, 0) << clean.out;

  // Searching for a newline before `start` finds it only at the beginning of a line, so it cannot
  // match the very first line. The result includes its closing newline, which the edits below
  // count on.
  auto line_with = [](const std::string& text, const std::string& start) {
    std::size_t at = text.find("\n" + start);
    return text.substr(at + 1, text.find('\n', at + 1) - at);
  };
  const std::vector<Damage> damages = {
      {"index offset off by one", "noun.idx",
       [&](const std::string& t) {
         std::string l = line_with(t, "cat ");
         std::string off = fields(l).back();
         std::string bumped = off;
         // Changes the last digit but keeps it a digit: 9 becomes 8 and any other goes up by one.
         // The width of the field, and with it the line length, stays the same.
         bumped.back() = static_cast<char>(bumped.back() == '9' ? '8' : bumped.back() + 1);
         // The offset is changed inside a copy of the line and the line is then put back, so the
         // same digits elsewhere in the file are not touched.
         return replace_once(t, l, replace_once(l, off, bumped));
       },
       "of 'cat' is not the start of a synset line in noun.dat"},
      {"index out of order", "noun.idx",
       [&](const std::string& t) {
         std::string a = line_with(t, "cat "), c = line_with(t, "hound ");
         // Swaps two lines by way of a placeholder. Writing the second over the first directly
         // would leave two equal lines, and the next replacement would hit the wrong one.
         return replace_once(replace_once(replace_once(t, a, "@@\n"), c, a), "@@\n", c);
       },
       "'cat' out of order (not after 'hound')"},
      {"sense number wrong", "sense.idx",
       [&](const std::string& t) {
         std::string l = line_with(t, "hound%1:14:00:: ");
         std::string wrong = l;
         // The line ends in the sense number and a newline, so the second character from the end
         // is the digit to change, here from 1 to 2.
         wrong[wrong.size() - 2] = '2';
         return replace_once(t, l, wrong);
       },
       "sense number 2 but the index lists it as sense 1"},
      {"short notice", "noun.dat", [&](const std::string& t) { return t.substr(1); },
       "the notice does not end at byte 1738"},
      {"unsorted exceptions", "noun.exc",
       [&](const std::string&) { return std::string("tailes tail\nhoundlets houndlet\n"); },
       "noun.exc:2: 'houndlets' out of order (not after 'tailes')"},
      // One hexadecimal digit holds a lexical id; "10" (16) is more than the
      // sense key's two decimal digits were ever given by the writer.
      {"lexical id of two hexadecimal digits", "noun.dat",
       [&](const std::string& t) { return replace_once(t, " cat 0 ", " cat 10 "); },
       "bad lexical id '10'"},
      {"cousin top not a synset", "cousin.tps",
       [&](const std::string&) { return std::string("00000001 00000002\n"); },
       "cousin.tps:1: offset 00000001 is not a noun synset"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Every damage gets a fresh copy, so that faults do not add up and each message belongs to the
    // edit just made.
    TempDir copy;
    for (const auto& e : fs::directory_iterator(b.db))
      fs::copy_file(e.path(), copy.file(e.path().filename()));
    std::string path = copy.file(d.file);
    std::string damaged = d.edit(read_file(path));
    // Catches an edit that changed nothing, which would otherwise look like a fault of the
    // checker.
    ASSERT_NE(damaged, read_file(path));
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // tool starts. Binary mode matters because offsets are byte positions.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    auto r = run_program({lxdb_binary(), "check", copy.path()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(d.expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" problem"), std::string::npos);
  }
}

TEST(LxdbCheck, FindsAMissingInversePointer) {
  // Swap the hypernym symbol of "cat" for an entailment-free symbol of the same
  // length: the line keeps its length, but "being" now lists a hyponym that
  // nothing points back to.
  BuiltFixture b;
  std::string dat = read_file(b.db + "/noun.dat");
  // A word is followed by its lexical id on a data line, so this finds the record of cat.n.01; the
  // next '@' after it is the pointer to being.n.01.
  std::size_t at = dat.find(" cat 0 ");
  ASSERT_NE(at, std::string::npos);
  std::size_t sym = dat.find(" @ ", at);
  dat[sym + 1] = '!';
  std::ofstream(b.db + "/noun.dat", std::ios::binary | std::ios::trunc) << dat;
  auto r = run_program({lxdb_binary(), "check", b.db});
  EXPECT_EQ(r.status, 1);
  // One changed byte gives two complaints: being.n.01 has no '!' back to cat.n.01, and cat.n.01 no
  // longer has the '@' that matches the '~' in being.n.01.
  EXPECT_NE(r.out.find("the inverse pointer '!' is missing there"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the inverse pointer '@' is missing there"), std::string::npos) << r.out;
}

// A copy of a built database with `edit` applied to one of its files.
struct EditedCopy {
  TempDir dir;
  EditedCopy(const std::string& db, const std::string& file,
             const std::function<std::string(std::string)>& edit) {
    for (const auto& e : fs::directory_iterator(db))
      fs::copy_file(e.path(), dir.file(e.path().filename()));
    // The file is read completely and edited before it is opened again with trunc, which empties
    // it.
    std::string path = dir.file(file);
    std::string text = edit(read_file(path));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
};

TEST(LxdbCheck, AcceptsWhatTheFormatsAllowThoughLxdbWritesItOtherwise) {
  BuiltFixture b;
  // Each edit gives a file that lxdb would not write itself but must still accept, so an error
  // here means that the checker is stricter than the format.
  const std::vector<Damage> valid = {
      {"sense count is a polysemy count, not the number of offsets", "noun.idx",
       [](const std::string& t) { return replace_once(t, "\ncat n 1 ", "\ncat n 4 "); }, ""},
      {"notice lines at the head of the sense index", "sense.idx",
       [](const std::string& t) { return "  a notice of the sense index\n  in two lines\n" + t; },
       ""},
      {"notice lines at the head of an exception list", "noun.exc",
       [](const std::string& t) { return "  irregular nouns\n" + t; }, ""},
  };
  for (const Damage& d : valid) {
    SCOPED_TRACE(d.name);
    EditedCopy copy(b.db, d.file, d.edit);
    auto r = run_program({lxdb_binary(), "check", copy.dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

TEST(LxdbCheck, APointerSymbolIsCreditedToEveryWordThatLowersToTheLemma) {
  // "kairnmefu" and "Kairnmeft" in one synset; the data line is then edited
  // to hold "kairnmeft" and "Kairnmeft" (same length, offsets stay), the
  // antonym leaving from the first. The index line of the lemma lists '!'.
  TempDir src, out;
  // The source cannot simply list the word twice, because the build refuses words that differ only
  // in case. The two spellings differ in the last letter until the data file is edited.
  src.write("noun.Tops",
            "k.n.01: kairnmefu, Kairnmeft\n    ! o.n.01:other from kairnmefu\no.n.01: other\n");
  std::string db = out.file("db");
  ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), db}).status, 0);
  // Removes every line that begins with `start`. It is used to take "kairnmefu" out of both
  // indexes, since no data line holds that word after the edit.
  auto drop_lines = [](const std::string& t, const std::string& start) {
    std::string kept;
    for (const auto& l : lines_of(t))
      if (l.rfind(start, 0) != 0) kept += l + "\n";
    return kept;
  };
  std::string dat = replace_once(read_file(db + "/noun.dat"), " kairnmefu 0 ", " kairnmeft 0 ");
  std::string idx = drop_lines(read_file(db + "/noun.idx"), "kairnmefu ");
  std::string line = lines_of(idx).back();  // "other" sorts after "kairnmeft"
  for (const auto& l : lines_of(idx))
    if (l.rfind("kairnmeft ", 0) == 0) line = l;
  auto f = fields(line);
  // As built, the antonym leaves from "kairnmefu", so the line of "kairnmeft" lists no symbols.
  // This confirms the starting point before the line is rewritten.
  ASSERT_EQ(f[3], "0") << line;
  // The new line has one sense, one symbol '!' and one offset. The offset is carried over, as the
  // replaced word has the same length.
  idx = replace_once(idx, line, "kairnmeft n 1 1 ! 1 " + f.back());
  std::ofstream(db + "/noun.dat", std::ios::binary | std::ios::trunc) << dat;
  std::ofstream(db + "/noun.idx", std::ios::binary | std::ios::trunc) << idx;
  // The '%' ends the lemma in a sense key, so the prefix matches this lemma alone.
  std::string sense = drop_lines(read_file(db + "/sense.idx"), "kairnmefu%");
  std::ofstream(db + "/sense.idx", std::ios::binary | std::ios::trunc) << sense;
  auto r = run_program({lxdb_binary(), "check", db});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(LxdbCheck, ACycleOfHyponymPointersIsFound) {
  // "cat" points up to "being" with '@'; as '~' both point down at each
  // other, a cycle of the hypernym graph.
  BuiltFixture b;
  EditedCopy copy(b.db, "noun.dat", [](std::string dat) {
    std::size_t at = dat.find(" cat 0 ");
    std::size_t sym = dat.find(" @ ", at);
    // Overwrites a single byte, so all offsets in the file stay valid and the cycle itself is what
    // the checker meets.
    dat[sym + 1] = '~';
    return dat;
  });
  auto r = run_program({lxdb_binary(), "check", copy.dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(copy.dir.path() + "/noun.dat:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": hypernym cycle through the synset at "), std::string::npos) << r.out;
}

TEST(LxdbCheck, MessagesNameFilesByThePathGivenAndAMissingDirectoryIsOneLine) {
  BuiltFixture b;
  EditedCopy copy(b.db, "noun.exc", [](const std::string&) {
    return std::string("tailes tail\nhoundlets houndlet\n");
  });
  auto r = run_program({lxdb_binary(), "check", copy.dir.path()});
  EXPECT_NE(r.out.find(copy.dir.path() + "/noun.exc:2: 'houndlets' out of order"),
            std::string::npos)
      << r.out;

  auto missing = run_program({lxdb_binary(), "check", "/nonexistent/db"});
  EXPECT_EQ(missing.status, 1);
  // The whole output is compared: an unreadable directory gives this one line and not a further
  // complaint for each file expected in it.
  EXPECT_EQ(missing.out, "/nonexistent/db: cannot read: No such file or directory\n");
}

TEST(LxdbCheck, MissingFilesAndGarbageDoNotCrash) {
  TempDir d;
  // Longer than the 1738 bytes of a notice but without a single newline, so the reader gets past
  // the notice length without finding a line.
  d.write("noun.dat", std::string(5000, 'x'));
  d.write("noun.idx", "\n\n\x01\xff zz 99999999999 -3\n" + std::string(20000, 'q'));
  d.write("sense.idx", "%%%%\n a%1:1:1:: 1 1\n");
  auto r = run_program({lxdb_binary(), "check", d.path()});
  EXPECT_EQ(r.status, 1);
  // Missing files are reported by name and do not end the run, so the faults in the files that do
  // exist are listed too.
  EXPECT_NE(r.out.find("verb.dat: missing or unreadable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cousin.exc: missing or unreadable"), std::string::npos);
  EXPECT_NE(r.out.find("noun.idx:4: index line of 20000 bytes, longer than 8191"),
            std::string::npos)
      << r.out;
}

TEST(LxdbCheck, SpecialFilesAreReportedWithoutBlockingOrReadingForever) {
  BuiltFixture b;
  struct Special {
    const char* file;
    std::function<void(const std::string& path)> make;
    std::string reason;
  };
  // Opening a pipe with no writer blocks a plain reader, and /dev/zero has no end. The checker
  // therefore has to look at the kind of file before it reads.
  const std::vector<Special> cases = {
      {"sense.idx", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
      {"noun.exc", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"noun.idx", [](const std::string& p) { fs::create_directory(p); }, "is a directory"},
  };
  for (const Special& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir copy;
    for (const auto& e : fs::directory_iterator(b.db))
      if (e.path().filename() != c.file) fs::copy_file(e.path(), copy.file(e.path().filename()));
    // The copy above left this name out, because mkfifo and create_symlink fail when the path
    // already exists.
    c.make(copy.file(c.file));
    auto r = run_program({lxdb_binary(), "check", copy.path()}, {}, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(copy.file(c.file) + ": missing or unreadable: " + c.reason + "\n"),
              std::string::npos)
        << r.out;
  }
}

// --- synth ---------------------------------------------------------------------

TEST(LxdbSynth, SmallDatabaseIsDeterministicAndPassesCheck) {
  TempDir out;
  std::string a = out.file("a"), b = out.file("b"), c = out.file("c");
  ASSERT_EQ(run_program({lxdb_binary(), "synth", a, "--seed", "5", "--synsets", "3000"}).status, 0);
  // The same seed and size as the first run with the options the other way round, so their order
  // must not affect the result.
  ASSERT_EQ(run_program({lxdb_binary(), "synth", b, "--synsets", "3000", "--seed", "5"}).status, 0);
  ASSERT_EQ(run_program({lxdb_binary(), "synth", c, "--seed", "6", "--synsets", "3000"}).status, 0);
  for (const char* f : {"noun.dat", "noun.idx", "sense.idx", "adj.dat", "verb.exc", "cousin.exc"})
    EXPECT_EQ(read_file(a + "/" + f), read_file(b + "/" + f)) << f;
  // A different seed has to change the words, which rules out a generator that ignores its seed.
  EXPECT_NE(read_file(a + "/noun.idx"), read_file(c + "/noun.idx"));

  auto r = run_program({lxdb_binary(), "check", a});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);

  // Realistic shape: satellites, frames, collocations, polysemy, exceptions.
  std::string adj = read_file(a + "/adj.dat"), verb = read_file(a + "/verb.dat");
  // On a data line the type letter is followed by a two-digit word count, so this finds a
  // satellite with a small count. In verb data, '+' introduces each frame.
  EXPECT_NE(adj.find(" s 0"), std::string::npos);
  EXPECT_NE(verb.find(" + "), std::string::npos);
  int collocations = 0, polysemous = 0, total = 0;
  for (const auto& l : entries(a + "/noun.idx")) {
    auto f = fields(l);
    ++total;
    collocations += f[0].find_first_of("_-") != std::string::npos;
    polysemous += std::stoi(f[2]) > 1;
  }
  // The bounds are fractions of the index lines: over a twentieth are collocations, and between a
  // twentieth and a half have more than one sense.
  EXPECT_GT(collocations, total / 20);
  EXPECT_GT(polysemous, total / 20);
  EXPECT_LT(polysemous, total / 2);
  EXPECT_FALSE(read_file(a + "/noun.exc").empty());
  EXPECT_FALSE(read_file(a + "/cousin.tps").empty());
}

TEST(LxdbSynth, NounHierarchyIsDeepUnderAFewRoots) {
  TempDir out;
  std::string db = out.file("db");
  ASSERT_EQ(run_program({lxdb_binary(), "synth", db, "--seed", "2", "--synsets", "20000"}).status,
            0);
  // This switches the library to the generated database for the rest of the process, so the sample
  // database is opened again once the walks are done.
  ASSERT_EQ(testing_support::open_database(db), 0);
  // Walk up from every noun synset along first hypernyms.
  std::vector<long> offsets;
  for (const auto& l : entries(db + "/noun.dat"))
    if (l[0] == '0') offsets.push_back(std::stol(fields(l)[0]));
  int deepest = 0, roots = 0;
  for (long off : offsets) {
    int depth = 0;
    SynsetHolder s(read_synset(NOUN, off, ""));
    // The limit of 40 ends the walk if the pointers form a cycle, and still lets it fail the upper
    // bound of 18 below.
    while (s && depth < 40) {
      SynsetHolder up = follow(*s, PTR_HYPERNYM, NOUN);
      if (!up) break;
      // `up` was read from the old synset before this, so the old one can now be released; the
      // assignment does that.
      s = std::move(up);
      ++depth;
    }
    deepest = std::max(deepest, depth);
    roots += depth == 0;
  }
  // The longest chain over every hypernym (a synset may have two) stays within
  // the documented levels too: trees from a root are that deep at most.
  std::map<long, int> levels;  // offset -> levels from it up to a root
  // Gives the number of synsets on the longest way up, counting the start, so a root gives 1.
  // Results are kept in `levels`, so that shared ancestors are computed once. It is a
  // std::function because the lambda has to call itself by name.
  std::function<int(long)> up = [&](long off) {
    auto it = levels.find(off);
    if (it != levels.end()) return it->second;
    levels[off] = 1000;  // on the path: a cycle shows as a huge depth
    SynsetHolder s(read_synset(NOUN, off, ""));
    int most = 1;
    for (int i = 0; s && i < s->ptrcount; ++i)
      if (s->ptrtyp[i] == PTR_HYPERNYM) most = std::max(most, 1 + up(s->ptroff[i]));
    // Replaces the mark with the real result. It must come after the loop, as the mark is what
    // stops the recursion when a synset leads back to itself.
    return levels[off] = most;
  };
  int longest = 0;
  for (long off : offsets) longest = std::max(longest, up(off));
  testing_support::open_database(testing_support::sample_dict());
  EXPECT_GE(deepest, 10);
  EXPECT_LE(deepest, 18);
  // `longest` counts synsets while `deepest` counts steps, so a chain of 18 synsets passes here
  // and has 17 steps.
  EXPECT_LE(longest, 18);
  EXPECT_LE(roots, 10);
}

// --- command line ------------------------------------------------------------------

TEST(LxdbCommandLine, WrongArgumentsGiveUsageAndStatus2) {
  // Covers a missing command, an unknown one, too few and too many arguments, an option without
  // its value, a value that is no number or is zero, and an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"build", "only-one"},
      {"check"},
      {"check", "a", "b"},
      {"synth"},
      {"synth", "out", "--seed"},
      {"synth", "out", "--synsets", "many"},
      {"synth", "out", "--synsets", "0"},
      {"synth", "out", "--colour", "3"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> argv{lxdb_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_program(argv);
    // Status 2 is kept for wrong usage; a command that is well formed but fails gives 1, as the
    // missing source directory below shows.
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: lxdb build SOURCE_DIR OUT_DIR"), std::string::npos);
  }
  auto unknown = run_program({lxdb_binary(), "frobnicate"});
  // rfind with position 0 tests for a prefix: the reason has to come first and the usage text
  // right after it.
  EXPECT_EQ(unknown.err.rfind("lxdb: unknown command 'frobnicate'\nusage: lxdb build", 0), 0u)
      << unknown.err;
  auto missing =
      run_program({lxdb_binary(), "build", "/nonexistent/lexicon", "/tmp/never-written"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/lexicon: cannot read: No such file or directory"),
            std::string::npos)
      << missing.err;
  // The source directory is found unreadable without the output directory being created.
  EXPECT_FALSE(fs::exists("/tmp/never-written"));
}

}  // namespace
