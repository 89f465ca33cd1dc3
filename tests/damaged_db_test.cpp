// Databases built by lxdb and then damaged on purpose, run through every search
// option of lx: no crash, no hang, no sanitizer report; a clear message where
// the library gives one, otherwise "not found" behaviour.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;

// The list has 41 entries in the same order as kSearches below, so "-treen" here and {NOUN,
// -PTR_HYPONYM} there sit at the same place. Nothing in the code ties the two together: an option
// added to one needs its partner added to the other, or the program and the library are tested on
// different searches.
const char* const kOptions[] = {
    "-synsa", "-antsa", "-perta", "-famla", "-attra", "-grepa", "-antsn", "-hypen", "-hypon",
    "-meron", "-holon", "-treen", "-famln", "-synsn", "-simsn", "-subsn", "-partn", "-membn",
    "-sprtn", "-smemn", "-ssubn", "-hmern", "-hholn", "-coorn", "-attrn", "-grepn", "-antsv",
    "-synsv", "-famlv", "-hypev", "-treev", "-hypov", "-entav", "-framv", "-causv", "-grepv",
    "-synsr", "-antsr", "-pertr", "-famlr", "-grepr",
};

// The searches of those options as (part of speech, search type), for running
// them through the library directly.
struct SearchKind {
  int pos;
  // Signed on purpose: a negative value asks for the recursive trace of a pointer, a positive one
  // for the single level. "-hypen" is -PTR_HYPERNYM while "-synsn" is plain PTR_HYPERNYM.
  int type;
};
// Kept in step with kOptions by hand, grouped as adjective, noun, verb, adverb.
const SearchKind kSearches[] = {
    {ADJ, PTR_SIMILAR},
    {ADJ, PTR_ANTONYM},
    {ADJ, PTR_PERTAINS},
    {ADJ, SEARCH_FAMILIARITY},
    {ADJ, PTR_ATTRIBUTE},
    {ADJ, SEARCH_GREP},
    {NOUN, PTR_ANTONYM},
    {NOUN, -PTR_HYPERNYM},
    {NOUN, PTR_HYPONYM},
    {NOUN, PTR_ALL_MERONYMS},
    {NOUN, PTR_ALL_HOLONYMS},
    {NOUN, -PTR_HYPONYM},
    {NOUN, SEARCH_FAMILIARITY},
    {NOUN, PTR_HYPERNYM},
    {NOUN, SEARCH_GROUPED},
    {NOUN, PTR_HAS_SUBSTANCE},
    {NOUN, PTR_HAS_PART},
    {NOUN, PTR_HAS_MEMBER},
    {NOUN, PTR_PART_OF},
    {NOUN, PTR_MEMBER_OF},
    {NOUN, PTR_SUBSTANCE_OF},
    {NOUN, -SEARCH_TREE_MERONYMS},
    {NOUN, -SEARCH_TREE_HOLONYMS},
    {NOUN, SEARCH_COORDINATES},
    {NOUN, PTR_ATTRIBUTE},
    {NOUN, SEARCH_GREP},
    {VERB, PTR_ANTONYM},
    {VERB, PTR_HYPERNYM},
    {VERB, SEARCH_FAMILIARITY},
    {VERB, -PTR_HYPERNYM},
    {VERB, -PTR_HYPONYM},
    {VERB, PTR_HYPONYM},
    {VERB, PTR_ENTAILS},
    {VERB, SEARCH_FRAMES},
    {VERB, PTR_CAUSES},
    {VERB, SEARCH_GREP},
    {ADV, SEARCH_SYNONYMS},
    {ADV, PTR_ANTONYM},
    {ADV, PTR_PERTAINS},
    {ADV, SEARCH_FAMILIARITY},
    {ADV, SEARCH_GREP},
};

// A small lexicon with a noun hierarchy, parts and members, a verb with frames,
// an adjective cluster and an adverb: every kind of line the searches read.
void write_source(const TempDir& src) {
  // The keys such as thing.n.01 are how later source files point at these synsets. HypernymCycle
  // also depends on thing having exactly one child, animal, because its pattern expects a pointer
  // count of 001 on that line.
  src.write("noun.Tops",
            "thing.n.01: thing\n    gloss: anything at all\n"
            "animal.n.01: animal, beast\n    @ thing.n.01\n    gloss: a living thing that moves\n");
  // dog has two noun senses here, which is where the status 2 and the text "2 senses of dog" in
  // the tests come from. The pair "dog, cad" is also matched literally by
  // UnknownSynsetTypeLetterLeavesThatSenseOut, so changing these words means changing that
  // pattern.
  src.write("noun.animal",
            "dog.n.01: dog, hound, pooch\n    @ animal.n.01\n    %p paw.n.01 tail.n.01\n"
            "    #m pack.n.01\n    gloss: a kept animal that barks\n"
            "dog.n.02: dog, cad\n    @ animal.n.01\n    gloss: a mean fellow\n"
            "puppy.n.01: puppy\n    @ dog.n.01\n    gloss: a young dog\n");
  src.write("noun.body",
            "paw.n.01: paw\n    %s keratin.n.01\n    gloss: a foot with claws\n"
            "tail.n.01: tail\n    gloss: the back end of an animal\n");
  src.write("noun.group", "pack.n.01: pack\n    gloss: dogs that hunt together\n");
  src.write("noun.substance", "keratin.n.01: keratin\n    gloss: the stuff of claws and hair\n");
  src.write("noun.attribute",
            "wetness.n.01: wetness\n    = wet.a.01 dry.a.01\n    gloss: how wet a thing is\n");
  // dog is a verb as well, so one query word reaches two parts of speech. Its three pointers to
  // run feed the hypernym, entailment and cause searches, and "frames run: 8" gives a frame that
  // belongs to one word and not to the whole synset.
  src.write(
      "verb.motion",
      "run.v.01: run, dash\n    frames: 2 22\n    frames run: 8\n    gloss: move fast on foot\n"
      "dog.v.01: dog, tail\n    @ run.v.01\n    * run.v.01\n    > run.v.01\n"
      "    frames: 9\n    gloss: follow closely\n");
  // damp hangs on the head wet, which has the direct antonym dry, so antonym searches can go from
  // a satellite through its head.
  src.write("adj.all",
            "wet.a.01: wet\n    ! dry.a.01:dry\n    gloss: covered with water\n"
            "damp.s.01: damp, moist(a)\n    head: wet.a.01\n    gloss: a little wet\n"
            "dry.a.01: dry\n    gloss: free of water\n");
  src.write("adj.pert", "canine.a.01: canine\n    \\ dog.n.01:dog\n    gloss: of dogs\n");
  src.write("adv.all", "wetly.r.01: wetly\n    \\ wet.a.01:wet\n    gloss: in a wet way\n");
  src.write("noun.exc", "dogses dog\n");
  src.write("verb.exc", "ran run\n");
  // The tops pair makes noun senses below animal and thing candidates for grouping, and the
  // exception file names the two dog senses. Both files therefore have content for the damage
  // tests to spoil.
  src.write("cousin.tps", "animal.n.01 thing.n.01\n");
  src.write("cousin.exc", "dog.n.01 dog.n.02\n");
}

// The database is built once for the suite, and a test damages only its own copy, so the tests can
// run in any order.
class DamagedDatabase : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new TempDir;
    built_ = new TempDir;
    write_source(*source_);
    std::string out = built_->file("db");
    RunResult r = run_program({testing_support::lxdb_binary(), "build", source_->path(), out});
    // A fatal assertion is possible here because the function returns void. Without a built
    // database none of the tests below would mean anything, so the builder's output goes into the
    // message.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete source_;
    delete built_;
  }

  // A fresh copy of the built database to damage.
  std::string copy() {
    // The copy has the same name each time within a test. fs::copy without an overwrite option
    // throws when a target file exists, so a test that calls this in a loop must remove the old
    // directory first.
    std::string dir = work_.file("db");
    fs::copy(built_->file("db"), dir, fs::copy_options::recursive);
    return dir;
  }

  static std::string slurp(const std::string& dir, const std::string& name) {
    return read_file(dir + "/" + name);
  }
  static void put(const std::string& dir, const std::string& name, const std::string& content) {
    // Opening truncates the old content, and binary mode keeps each byte as given. The temporary
    // stream is closed at the end of the statement, so a program started next sees the whole file.
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }

  // Runs lx with every search option for each word; fails on a crash, a
  // sanitizer report or a hang. A status of 255 must come with a message.
  void expect_survives(const std::string& dir,
                       std::vector<std::string> words = {"dog", "wet", "run", "wetly"}) {
    for (const std::string& word : words) {
      // All options go into one command line, so a search that leaves bad state behind can also
      // upset the ones after it in the same process.
      std::vector<std::string> args{testing_support::lx_binary(), word, "-g"};
      args.insert(args.end(), std::begin(kOptions), std::end(kOptions));
      RunResult r = run_program(args, {"LXSEARCHDIR=" + dir}, 60);
      EXPECT_LT(r.status, 128) << word << ": ended by signal " << r.status - 128 << "\n" << r.err;
      // The undefined behaviour sanitizer prints "runtime error" and by default lets the program
      // go on, so the exit status alone would not show it. Both texts can appear only in a build
      // with sanitizers.
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
      if (r.status == 255) {
        EXPECT_NE(r.err.find("Error"), std::string::npos) << word << r.out;
      }
      // A bare word with no option takes a different path through lx than the searches do, so it
      // is run separately.
      RunResult summary =
          run_program({testing_support::lx_binary(), word}, {"LXSEARCHDIR=" + dir}, 60);
      EXPECT_LT(summary.status, 128) << word << summary.err;
    }
    // The same words now go through the library inside this process, where a crash would end the
    // whole test program. That is why the separate processes run first.
    expect_readers_agree(dir, words);
  }

  // The two readers of the library, the classic interface's streams and a
  // session's mappings, give the same report and count for every search.
  static void expect_readers_agree(const std::string& dir, const std::vector<std::string>& words) {
    std::string error;
    std::unique_ptr<lexora::Database> db = lexora::Database::Open(dir, &error);
    int16_t classic = testing_support::open_database(dir);
    // Either both readers accept the directory or both refuse it; one opening alone is a failure.
    // When both refuse, there is nothing left to compare and the function returns.
    ASSERT_EQ(db != nullptr, classic == 0) << error;
    if (db == nullptr) return;
    // The classic interface takes its settings from globals, while the session search below uses
    // its default options. The gloss switch is set so that both print glosses, and it stays set
    // after this function.
    dflag = 1;
    // Damaged data can print many messages, which are caught and dropped here. Only non-fatal
    // checks may stand between this line and the matching Get call: an early return would leave
    // the capture open, and the next one would abort.
    testing::internal::CaptureStderr();
    for (const std::string& word : words)
      for (const SearchKind& k : kSearches) {
        // Text and count are taken before the session search runs, so a session that wrongly
        // touched OutSenseCount could not alter the expected values.
        std::string expected = findtheinfo(word.c_str(), k.pos, k.type, 0);
        int count = OutSenseCount;
        lexora::SearchResult r = db->Search(word, k.pos, k.type);
        EXPECT_EQ(r.text, expected) << word << " " << k.pos << " " << k.type;
        EXPECT_EQ(r.senses_written, count) << word << " " << k.pos << " " << k.type;
      }
    testing::internal::GetCapturedStderr();
  }

  static TempDir* source_;
  static TempDir* built_;
  // A member and not a static, so each test gets a new directory, because googletest creates a new
  // fixture object per test.
  TempDir work_;

 public:
  // Opens the protected check to DamagedTree, which is a plain TEST and does not derive from the
  // fixture.
  static void check_readers(const std::string& dir, const std::vector<std::string>& words) {
    expect_readers_agree(dir, words);
  }
};

TempDir* DamagedDatabase::source_ = nullptr;
TempDir* DamagedDatabase::built_ = nullptr;

// Replaces every match of `re` in a file by `with`.
void edit(const std::string& dir, const std::string& name, const std::string& re,
          const std::string& with) {
  std::string path = dir + "/" + name;
  std::string text = read_file(path);
  std::string damaged = std::regex_replace(text, std::regex(re), with);
  // Guards against a pattern that no longer fits the file format. Without it such a case would run
  // on an intact database and pass while testing nothing.
  EXPECT_TRUE(damaged != text) << name << ": the damage " << re << " found nothing to change";
  std::ofstream(path, std::ios::binary) << damaged;
}

TEST_F(DamagedDatabase, IntactDatabaseIsTheBaseline) {
  std::string dir = copy();
  RunResult r =
      run_program({testing_support::lx_binary(), "dog", "-synsn"}, {"LXSEARCHDIR=" + dir});
  // lx returns the number of senses it printed, here the two noun senses from write_source. If
  // this test fails, failures in the damage tests say nothing about the damage.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("2 senses of dog"), std::string::npos) << r.out;
  expect_survives(dir);
}

// Each damage on a fresh copy of the database; lx and both readers survive
// every one.
TEST_F(DamagedDatabase, EveryDamageIsSurvived) {
  struct Damage {
    const char* name;
    // The lambdas capture nothing and get only the directory. They can call slurp and put without
    // a fixture object because those are static.
    std::function<void(const std::string& dir)> apply;
  };
  const Damage damages[] = {
      {"truncated files",
       [](const std::string& dir) {
         for (const char* name : {"noun.dat", "verb.dat", "adj.dat", "noun.idx", "adj.idx"}) {
           // A file of 1000 bytes keeps 666, so the cut normally falls inside a line and leaves no
           // closing newline.
           std::string text = slurp(dir, name);
           put(dir, name, text.substr(0, text.size() * 2 / 3));
         }
       }},
      // Every synset line loses its second half; index lines lose their tails.
      {"lines cut in the middle",
       [](const std::string& dir) {
         // Keeps 21 characters of a line. A line starting "00001738 03 n 01 loop 0 003" would end
         // after "loop", so the fields a parser expects next, the pointer count among them, are
         // gone.
         edit(dir, "noun.dat", "(\n0[^\n]{20})[^\n]*", "$1");
         edit(dir, "adj.dat", "(\n0[^\n]{30})[^\n]*", "$1");
         edit(dir, "noun.idx", "(\n[a-z][^\n]{12})[^\n]*", "$1");
       }},
      {"offsets into the middle of a line and past the end",
       [](const std::string& dir) {
         edit(dir, "noun.idx", " 0000([0-9])([0-9]{3})", " 0000$1${2}7");
         // The number is well formed but lies far beyond the end of a file built from so small a
         // lexicon, so the fault shows only when the reader seeks to it.
         edit(dir, "verb.idx", " [0-9]{8}", " 99999999");
         edit(dir, "noun.dat", "([@~#%][mps]? )[0-9]{8}", "$1 00000003");
         edit(dir, "adj.dat", "([!&=] )[0-9]{8}", "$1 77777777");
       }},
      {"non-numeric and oversized counts",
       [](const std::string& dir) {
         edit(dir, "noun.idx", "\n(dog n) [0-9]+ [0-9]+", "\n$1 x 9999");
         // The word count is hexadecimal, so ff claims 255 words on lines that hold three at most.
         edit(dir, "noun.dat", "(\n[0-9]{8} [0-9]{2} n) [0-9a-f]{2}", "$1 ff");
         // The lazy match stops at the first field of three digits, which is the pointer count,
         // and [^|] keeps the match from running into the gloss. The line then claims 999
         // pointers.
         edit(dir, "verb.dat", "(\n[0-9]{8} [0-9]{2} v [0-9a-f]{2} [^|]*?) ([0-9]{3}) ", "$1 999 ");
         edit(dir, "adj.idx", "\n(wet a [0-9]+) [0-9]+", "\n$1 -5");
       }},
      {"pointers to missing synsets and unknown symbols",
       [](const std::string& dir) {
         // Same length as before, so the other offsets in the file stay right and only the target
         // of the pointer is wrong.
         edit(dir, "noun.dat", "@ [0-9]{8} n", "@ 00001739 n");
         edit(dir, "noun.dat", "%p ", "%q ");
         edit(dir, "noun.idx", " @ ", " ?? ");
       }},
      {"index out of order",
       [](const std::string& dir) {
         // Lookup bisects the index, which works only on sorted lines. Reversing them makes
         // comparisons lead the wrong way and moves the notice from the top to the end.
         std::string text = slurp(dir, "noun.idx");
         std::vector<std::string> lines;
         for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
              start = nl + 1)
           lines.push_back(text.substr(start, nl - start + 1));
         std::reverse(lines.begin(), lines.end());
         std::string reversed;
         for (const std::string& l : lines) reversed += l;
         put(dir, "noun.idx", reversed);
       }},
      {"empty files",
       [](const std::string& dir) {
         // The files still exist, so opening finds each name but no content. Writing to existing
         // names adds no entry to the directory being walked.
         for (const auto& entry : fs::directory_iterator(dir))
           put(dir, entry.path().filename().string(), "");
       }},
      {"noun data shorter than its notice",
       [](const std::string& dir) {
         // The cut falls within the notice, so no noun synset is left while the noun index still
         // points at them.
         put(dir, "noun.dat", slurp(dir, "noun.dat").substr(0, 1000));
       }},
      {"binary garbage",
       [](const std::string& dir) {
         // The fixed seed makes the garbage the same on each run, so a failure can be repeated.
         // Changing the order of the files below changes which bytes each of them gets.
         std::mt19937 rng(1234);
         for (const char* name : {"noun.idx", "noun.dat", "adj.dat", "verb.idx", "noun.exc",
                                  "cousin.tps", "cousin.exc", "sense.idx"}) {
           std::string text = slurp(dir, name);
           // Steps of 1 to 7 bytes overwrite about one byte in four and leave the size alone. The
           // new values may be zero bytes or newlines, so lines can be split or cut short as well.
           for (size_t i = 0; i < text.size(); i += 1 + rng() % 7)
             text[i] = static_cast<char>(rng());
           put(dir, name, text);
         }
       }},
  };
  for (const Damage& d : damages) {
    // Adds the name of the damage to each failure inside the loop.
    SCOPED_TRACE(d.name);
    const std::string dir = copy();
    d.apply(dir);
    expect_survives(dir);
    // Frees the name for the next copy().
    fs::remove_all(dir);
  }
}

TEST_F(DamagedDatabase, HypernymCycle) {
  std::string dir = copy();
  // Point the hypernym of every noun synset at the first synset line, and that
  // line's one pointer at itself: the recursive traces meet the depth limit.
  std::string noun = slurp(dir, "noun.dat");
  // Notice lines do not start with 0, so the first newline followed by 0 is where the first synset
  // line begins; adding 1 steps over the newline. The next eight characters are that line's own
  // offset.
  size_t first = noun.find("\n0") + 1;
  std::string first_offset = noun.substr(first, 8);
  edit(dir, "noun.dat", "@ [0-9]{8} n", "@ " + first_offset + " n");
  // Turns the pointer of thing from its child into a hypernym pointer to itself. A trace from dog
  // then goes to thing, and from there to thing again without end.
  edit(dir, "noun.dat", "\n(" + first_offset + " [0-9]{2} n 01 thing 0 001) ~ [0-9]{8}",
       "\n$1 @ " + first_offset);  // same length: no offset moves
  expect_survives(dir);
  RunResult r =
      run_program({testing_support::lx_binary(), "dog", "-hypen"}, {"LXSEARCHDIR=" + dir}, 60);
  // The cycle cuts the trace short but does not drop a sense, so both are still counted.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("Error Cycle detected\n   thing\n"), std::string::npos) << r.err;
}

// Something other than a database file in a database file's place: lx never
// blocks on it, reads it or grows memory; it names the file and the reason
// and fails, except for the optional sense index, without which it searches.
TEST_F(DamagedDatabase, SpecialFilesInPlaceOfDatabaseFiles) {
  enum Stand { kFifo, kZero, kUrandom, kDirectory, kSparse };
  struct Case {
    const char* file;
    Stand stand;
    const char* reason;
  };
  const char* const kSpecial = "not a regular file";
  std::vector<Case> cases;
  // Opening a fifo for reading normally blocks until a writer appears. Each file is tried in turn,
  // since one plain open among them would hang lx.
  for (const char* f :
       {"noun.dat", "noun.idx", "verb.dat", "verb.idx", "adj.dat", "adj.idx", "adv.dat", "adv.idx",
        "sense.idx", "cousin.tps", "cousin.exc", "noun.exc", "verb.exc", "adj.exc", "adv.exc"})
    cases.push_back({f, kFifo, kSpecial});
  // The two devices never reach an end, so a reader that loads until end of file would grow
  // without limit. One index, one exception list, one data file and one cousin file stand for the
  // different loaders.
  for (const char* f : {"noun.idx", "noun.exc", "noun.dat", "cousin.tps"}) {
    cases.push_back({f, kZero, kSpecial});
    cases.push_back({f, kUrandom, kSpecial});
  }
  cases.push_back({"noun.idx", kDirectory, "is a directory"});
  cases.push_back({"noun.idx", kSparse, "file too large"});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " stand " + std::to_string(c.stand));
    std::string dir = copy();
    std::string path = dir + "/" + c.file;
    // mkfifo and the symlink calls fail on a name that exists, so the real file has to go first.
    fs::remove(path);
    switch (c.stand) {
      case kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case kZero:
        fs::create_symlink("/dev/zero", path);
        break;
      case kUrandom:
        fs::create_symlink("/dev/urandom", path);
        break;
      case kDirectory:
        fs::create_directory(path);
        break;
      case kSparse: {
        std::ofstream(path, std::ios::binary).put('\n');
        // 3 << 30 is 3221225472 bytes, more than a signed 32-bit offset can hold (2147483647). The
        // wide type keeps the shift itself from overflowing, and the hole takes up almost no disk
        // space.
        fs::resize_file(path, std::uintmax_t{3} << 30);
        break;
      }
    }
    // The shorter limit turns a blocked open into a failed test soon, where the damage tests allow
    // 60.
    RunResult r =
        run_program({testing_support::lx_binary(), "dog", "-synsn"}, {"LXSEARCHDIR=" + dir}, 10);
    // Here the reason stored in the case is not checked; the search must simply give its normal
    // result.
    if (std::string(c.file) == "sense.idx") {
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.out.find("2 senses of dog"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.err.find("(" + path + "): " + c.reason), std::string::npos) << r.err;
      EXPECT_EQ(r.status, 255) << r.out << r.err;
      EXPECT_NE(r.out.find("cannot open"), std::string::npos) << r.out;
    }
    fs::remove_all(dir);
  }
}

TEST_F(DamagedDatabase, UnknownSynsetTypeLetterLeavesThatSenseOut) {
  std::string dir = copy();
  // Matches only the synset that starts "dog, cad" and swaps its type letter n for x. The length
  // stays the same, so the index still points at the right place.
  edit(dir, "noun.dat", "( [0-9]{2}) n (0[0-9] dog [0-9] cad)", "$1 x $2");
  RunResult r =
      run_program({testing_support::lx_binary(), "dog", "-synsn"}, {"LXSEARCHDIR=" + dir});
  // The status counts the senses printed, not those in the index, while the heading names both
  // numbers.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("1 of 2 senses of dog"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Error: unknown synset type x"), std::string::npos) << r.err;
  expect_survives(dir);
}

// A noun data file of one synset whose hyponym pointers all lead back to it:
// the tree trace must end promptly (the report overflows long before the walk
// would) and say what the bounded walk says.
TEST(DamagedTree, SelfLoopWithFanOutThreeEndsPromptly) {
  TempDir t;
  testing_support::write_minimal_database(t.path(), {});
  // This must equal the number of bytes in front of the synset line, because the index and the
  // three pointers all refer to it by position.
  std::string off = "00001738";
  // Each visit to the synset leads to three more, so the work triples per level: 3, 9, 27, and
  // about 3.5 billion at level 20. A depth limit alone would not end that promptly.
  std::string line = off + " 03 n 01 loop 0 003 ~ " + off + " n 0000 ~ " + off + " n 0000 ~ " +
                     off + " n 0000 | a loop\n";
  t.write("noun.dat", testing_support::notice_1738() + line);
  t.write("noun.idx", "loop n 1 1 ~ 1 " + off + "\n");
  RunResult r = run_program({testing_support::lx_binary(), "loop", "-treen"},
                            {"LXSEARCHDIR=" + t.path()}, 10);
  // Only the first 500 characters of the error output are shown, since a repeated message could
  // fill the log.
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 500);
  // The match is exact: the tree built so far must be replaced by the message, not followed by it.
  EXPECT_EQ(r.out, "Hyponyms of noun loop\nSearch too large.  Narrow search and try again\n");
  DamagedDatabase::check_readers(t.path(), {"loop"});
}

}  // namespace
