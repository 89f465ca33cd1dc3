// Database sessions: opening, the lx command in-process against the program,
// several databases side by side, and the classic interface beside them.
#include "lexora/database.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxhelp.h"
#include "session/access.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;

// A synthetic database, made once for the whole program.
const std::string& synth_dict() {
  // Declared before the path so that it outlives the path and lasts until the program ends. The
  // lambda runs on the first call only, and later calls return the same directory.
  static TempDir dir;
  static std::string path = [] {
    std::string out = dir.file("db");
    RunResult r = run_program({testing_support::lxdb_binary(), "synth", out, "--synsets", "2000"});
    // A non-fatal check, because the fatal ones need a function that returns void. A failed build
    // therefore shows up here and again in the tests that try to open the path.
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }();
  return path;
}

// The first noun lemma of a database's index.
std::string first_noun(const Database& db) {
  // Reads the raw index through the internal access class, because the test needs a word that is
  // certain to be in a generated database. Lines of the notice start with a space and are skipped;
  // the lemma ends at the first space of the line after them.
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(db, NOUN);
  size_t at = 0;
  while (at < bytes.size() && bytes[at] == ' ') at = bytes.find('\n', at) + 1;
  return std::string(bytes.substr(at, bytes.find(' ', at) - at));
}

std::unique_ptr<Database> open_or_fail(const std::string& dir) {
  std::string error;
  std::unique_ptr<Database> db = Database::Open(dir, &error);
  // Non-fatal for the same reason as in synth_dict, so a null pointer can come back. Callers must
  // assert on the result before they use it.
  EXPECT_NE(db, nullptr) << error;
  return db;
}

// Runs the same arguments twice, once as a separate lx process on the session's own directory and
// once in this process, and compares output, error text and status exactly.
void expect_same_as_program(const Database& db, const std::vector<std::string>& args) {
  std::vector<std::string> argv{testing_support::lx_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult p = run_program(argv, {"LXSEARCHDIR=" + db.directory(), "LXDEBUG"});
  lexora::LxOutput r = db.RunLx(args);
  // A short label for failures, made of at most the first two arguments: {"dog", "-synsn", "-g"}
  // gives "dog -synsn".
  std::string what = args.empty() ? "(none)" : args[0] + (args.size() > 1 ? " " + args[1] : "");
  EXPECT_EQ(r.out, p.out) << what;
  EXPECT_EQ(r.err, p.err) << what;
  EXPECT_EQ(r.status, p.status) << what;
}

TEST(DatabaseOpen, MissingFilesGiveTheStartupLinesAndNoSession) {
  TempDir empty;
  // Starts with a text of its own so that the comparison below proves Open really wrote the
  // message.
  std::string error = "unchanged";
  EXPECT_EQ(Database::Open(empty.path(), &error), nullptr);
  RunResult p =
      run_program({testing_support::lx_binary(), "dog", "-synsn"}, {"LXSEARCHDIR=" + empty.path()});
  EXPECT_EQ(error, p.err);
  // rfind with position 0 can only match at the very start, so this is a prefix test: the noun
  // data file must be the first one reported.
  EXPECT_EQ(error.rfind("Error: can't open datafile(" + empty.path() + "/noun.dat)\n", 0), 0u);

  TempDir partial;
  testing_support::write_minimal_database(partial.path());
  // With a single file gone, the message has to consist of that one complaint and nothing more.
  std::remove(partial.file("adv.exc").c_str());
  EXPECT_EQ(Database::Open(partial.path(), &error), nullptr);
  EXPECT_EQ(error, "Error in opening exception file(" + partial.file("adv.exc") + ")\n\n");
}

// Descriptors this process holds.
size_t open_descriptors() {
  size_t n = 0;
  // fcntl with F_GETFD gives -1 for a number that is not open, so each comparison adds 0 or 1.
  // Descriptors from 1024 upwards are not counted.
  for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
  return n;
}

// Mapping every file at Open or each on its first read gives the same
// answers, file names and cousin groups included; a session that maps at
// Open holds no descriptor but its directory's, as a long-lived one must.
TEST(DatabaseOpen, MappingAtOpenOrOnFirstReadAnswersAlike) {
  const std::string& dir = synth_dict();
  // Taken after synth_dict() has returned, so that building the database cannot change the count,
  // and before any session opens. The lazy session is opened only after the check for the same
  // reason.
  size_t before = open_descriptors();
  auto eager = open_or_fail(dir);
  ASSERT_NE(eager, nullptr);
  // The one extra descriptor is the directory's; one more per file would mean that files stay open
  // after mapping.
  EXPECT_EQ(open_descriptors(), before + 1);
  std::string error;
  auto lazy = Database::Open(dir, &error, Database::Mapping::kOnFirstRead);
  ASSERT_NE(lazy, nullptr) << error;
  std::string word = first_noun(*eager);
  const std::vector<std::vector<std::string>> cases = {
      {word},
      {word, "-synsn", "-g", "-a"},
      {word, "-grepn", "-grepv"},
      {word, "-simsn", "-coorn", "-hypen"},
  };
  for (const auto& args : cases) {
    lexora::LxOutput a = eager->RunLx(args), b = lazy->RunLx(args);
    // The label index is 1 % size, which is 0 for a command with a single argument and 1 for
    // longer ones, so it never runs past the end.
    EXPECT_EQ(a.out, b.out) << args[1 % args.size()];
    EXPECT_EQ(a.status, b.status) << args[1 % args.size()];
  }
  // Completion is compared on the first two letters of a known word, so there is at least one
  // lemma that begins with them.
  EXPECT_EQ(eager->Complete(word.substr(0, 2)), lazy->Complete(word.substr(0, 2)));
}

TEST(DatabaseRunLx, SameOutputAndStatusAsTheProgram) {
  auto db = open_or_fail(testing_support::sample_dict());
  ASSERT_NE(db, nullptr);
  // The cases include no arguments at all, plural and inflected words, unknown options between
  // valid ones, and a word that is not in the database, since status and error text matter as much
  // as the results.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-l"},
      {"dog"},
      {"dogs"},
      {"dog", "-synsn", "-g"},
      {"dog", "-hypen", "-treen", "-coorn", "-simsn"},
      {"dog", "-a", "-synsn", "-n2"},
      {"dog", "-h", "-meron", "-hmern", "-famln"},
      {"dog", "-grepn", "-grepv", "-grepa", "-grepr"},
      {"dogs", "-synsn", "-bogus", "-x"},
      {"running", "-synsv", "-framv", "-g"},
      {"good", "-antsa", "-synsa", "-perta"},
      {"no such word", "-synsn"},
  };
  for (const auto& args : cases) expect_same_as_program(*db, args);
}

TEST(DatabaseRunLx, TwoCommandsInARowKeepNoFlagOfTheFirst) {
  auto db = open_or_fail(testing_support::sample_dict());
  ASSERT_NE(db, nullptr);
  lexora::LxOutput plain = db->RunLx({"dog", "-synsn"});
  lexora::LxOutput debug = db->RunLx({"dog", "-a", "-g", "-synsn"});
  // Makes sure the extra flags had an effect. If both outputs were equal, the last check could not
  // tell whether a flag had leaked into the third command.
  EXPECT_NE(debug.out, plain.out);
  EXPECT_NE(debug.out.find("<noun."), std::string::npos);
  EXPECT_EQ(db->RunLx({"dog", "-synsn"}).out, plain.out);
}

TEST(DatabaseRunLx, ManyInvalidOptionsNeverExitWithSuccess) {
  auto db = open_or_fail(testing_support::sample_dict());
  ASSERT_NE(db, nullptr);
  // An exit status keeps only the low eight bits, so a plain count of 256 or 512 errors would come
  // out as 0, which means success, and 300 as 44. The values lie on both sides of those points,
  // and the status has to stay within 1 to 255.
  for (int n : {1, 255, 256, 300, 511, 512}) {
    std::vector<std::string> args{"dog"};
    args.insert(args.end(), static_cast<size_t>(n), "-bogus");
    int status = db->RunLx(args).status;
    EXPECT_GE(status, 1) << n;
    EXPECT_LE(status, 255) << n;
  }
}

TEST(DatabaseSessions, TwoDirectoriesSideBySideGiveTheirOwnResults) {
  auto sample = open_or_fail(testing_support::sample_dict());
  auto synth = open_or_fail(synth_dict());
  ASSERT_TRUE(sample && synth);
  std::string word = first_noun(*synth);
  // Interleaved calls, each compared with the program on its own directory.
  for (int round = 0; round < 2; ++round) {
    // The two sessions take turns, so state left behind by one would show up in the next result of
    // the other. The second round repeats the commands after both sessions have been used.
    expect_same_as_program(*sample, {"dog", "-synsn"});
    expect_same_as_program(*synth, {word, "-synsn", "-hypen"});
    expect_same_as_program(*sample, {"dog", "-simsn"});
    expect_same_as_program(*synth, {word, "-simsn"});
  }
  EXPECT_TRUE(sample->Lookup("dog", NOUN).has_value());
  // dog is missing from the generated words, so finding it here would mean that the session had
  // read the other directory.
  EXPECT_FALSE(synth->Lookup("dog", NOUN).has_value());
  EXPECT_TRUE(synth->Lookup(word, NOUN).has_value());
}

TEST(DatabaseSessions, ClassicInterfaceKeepsItsOwnDirectory) {
  auto synth = open_or_fail(synth_dict());
  ASSERT_NE(synth, nullptr);
  // The classic interface is opened on the sample while the session stays on the generated
  // database, so the two disagree about which words exist.
  ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  std::string classic = findtheinfo("dog", NOUN, PTR_HYPERNYM, 0);
  EXPECT_EQ(OutSenseCount, 7);
  // The result is ignored. The call is there to disturb the classic state if the two share any,
  // and the next two lines check that neither the text nor OutSenseCount moved.
  synth->Search(first_noun(*synth), NOUN, PTR_HYPERNYM);
  EXPECT_EQ(findtheinfo("dog", NOUN, PTR_HYPERNYM, 0), classic);
  EXPECT_EQ(OutSenseCount, 7);

  // re_lxinit onto the synthetic directory through the classic interface.
  ASSERT_EQ(testing_support::open_database(synth_dict()), 0);
  // After the switch both interfaces read the same directory, so their texts must be equal, and
  // dog, found a moment ago, now gives an empty result.
  std::string word = first_noun(*synth);
  EXPECT_EQ(findtheinfo(word.c_str(), NOUN, PTR_HYPERNYM, 0),
            synth->Search(word, NOUN, PTR_HYPERNYM).text);
  EXPECT_STREQ(findtheinfo("dog", NOUN, PTR_HYPERNYM, 0), "");
}

TEST(DatabaseReaders, TypedRecordsCarryTheFields) {
  auto db = open_or_fail(testing_support::sample_dict());
  ASSERT_NE(db, nullptr);
  std::optional<lexora::IndexEntry> dog = db->Lookup("dog", NOUN);
  ASSERT_TRUE(dog.has_value());
  EXPECT_EQ(dog->lemma, "dog");
  EXPECT_EQ(dog->pos_letter, "n");
  // Agrees with the seven senses that OutSenseCount reports for the same word in
  // ClassicInterfaceKeepsItsOwnDirectory, so a change of the sample database touches both places.
  EXPECT_EQ(dog->offsets.size(), 7u);
  // A part of speech of 0 and an empty word give no entry; neither is treated as an error.
  EXPECT_FALSE(db->Lookup("dog", 0).has_value());
  EXPECT_FALSE(db->Lookup("", NOUN).has_value());

  // Each offset of an index entry is the position of a synset line in the data file of the same
  // part of speech, so the record read there must report that same offset.
  std::optional<lexora::SynsetRecord> s = db->ReadSynset(NOUN, dog->offsets[0]);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->offset, dog->offsets[0]);
  EXPECT_EQ(s->type, "n");
  ASSERT_FALSE(s->words.empty());
  EXPECT_EQ(s->words[0].word, "dog");
  EXPECT_TRUE(s->gloss.has_value());
  // Position 1 lies inside the file but is not the start of a synset line, and -5 lies before the
  // file; both must give no record.
  EXPECT_FALSE(db->ReadSynset(NOUN, 1).has_value());
  EXPECT_FALSE(db->ReadSynset(NOUN, -5).has_value());

  std::vector<std::string> forms = db->BaseForms("dogs", NOUN);
  ASSERT_EQ(forms, std::vector<std::string>{"dog"});
  // Zero means that no search has anything to show for the word.
  EXPECT_NE(db->Available("dog", NOUN), 0u);
  EXPECT_EQ(db->Available("no such word", NOUN), 0u);
}

}  // namespace

namespace {

struct Job {
  // Not owned. The sessions are held by the test and must outlive the threads that run the jobs.
  const Database* db;
  std::string word;
  int pos;
  int type;
  // When this is set, type is not used, which is why those jobs carry 0 there.
  bool base_forms;  // BaseForms instead of a search
};

// Flattens a result into one string, so that a single comparison covers the text, the count of
// senses and the error output.
std::string run_job(const Job& j) {
  if (j.base_forms) {
    std::string all;
    for (const std::string& f : j.db->BaseForms(j.word, j.pos)) all += f + "\n";
    return all;
  }
  // The options are local to the call, so threads share nothing through them.
  lexora::SearchOptions options;
  lexora::SearchResult r = j.db->Search(j.word, j.pos, j.type, options);
  return r.text + "|" + std::to_string(r.senses_written) + "|" + r.err;
}

TEST(DatabaseThreads, MixedSearchesOnOneAndTwoDatabasesMatchTheSameSearchAlone) {
  auto sample = open_or_fail(testing_support::sample_dict());
  auto synth = open_or_fail(synth_dict());
  ASSERT_TRUE(sample && synth);
  // Looked up before the jobs are made, because the generated words are not known in advance; its
  // first three letters also serve as a substring search.
  std::string w = first_noun(*synth);
  std::vector<Job> jobs = {
      {sample.get(), "dog", NOUN, PTR_HYPERNYM, false},
      {sample.get(), "dog", NOUN, -PTR_HYPONYM, false},
      {sample.get(), "dog", NOUN, SEARCH_GROUPED, false},
      {sample.get(), "dog", NOUN, SEARCH_GREP, false},
      {sample.get(), "dogs", NOUN, 0, true},
      {sample.get(), "running", VERB, 0, true},
      {sample.get(), "good", ADJ, PTR_ANTONYM, false},
      {sample.get(), "dog", NOUN, -SEARCH_TREE_MERONYMS, false},
      {synth.get(), w, NOUN, PTR_HYPERNYM, false},
      {synth.get(), w, NOUN, -PTR_HYPERNYM, false},
      {synth.get(), w, NOUN, SEARCH_GROUPED, false},
      {synth.get(), w.substr(0, 3), NOUN, SEARCH_GREP, false},
  };
  // The expected results come from a run of each job in this thread, before any other thread
  // exists.
  std::vector<std::string> alone;
  for (const Job& j : jobs) alone.push_back(run_job(j));

  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  // One list per thread, all created before the threads start, so the outer vector never moves and
  // no lock is needed.
  std::vector<std::vector<int>> wrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop variable changes while the threads run; the
    // rest is shared by reference and stays alive until the join.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < jobs.size(); ++k) {
          // Shifts the starting job per thread and round. With twelve jobs and a step of 5, the
          // eight threads begin at 0, 5, 10, 3, 8, 1, 6 and 11, so at the start they all work on
          // different jobs.
          size_t i = (k + static_cast<size_t>(t) * 5 + static_cast<size_t>(round)) % jobs.size();
          if (run_job(jobs[i]) != alone[i]) wrong[t].push_back(static_cast<int>(i));
        }
    });
  }
  for (std::thread& th : threads) th.join();
  // Checked only after the join, when no thread writes any more. The message reads wrong[t][0],
  // which is evaluated only if the check fails, and then the list has an entry.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(wrong[t].empty()) << "thread " << t << " job " << wrong[t][0];
}

TEST(DatabaseThreads, StopFlagAbandonsASearch) {
  auto db = open_or_fail(testing_support::sample_dict());
  ASSERT_NE(db, nullptr);
  // Set before the search begins, so the outcome does not depend on timing.
  std::atomic<bool> stop{true};
  lexora::SearchOptions options;
  options.stop = &stop;
  lexora::SearchResult r = db->Search("dog", NOUN, -PTR_HYPONYM, options);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.text, "Search Aborted...");
  // The options hold a pointer to the flag, so clearing it is enough for the same options to run a
  // full search.
  stop = false;
  EXPECT_FALSE(db->Search("dog", NOUN, -PTR_HYPONYM, options).aborted);
}

// Two databases that differ only in their cousin tops file group the senses of
// a noun differently, in sessions side by side and through the classic
// interface after re_lxinit.
TEST(DatabaseSessions, CousinPairsBelongToTheirDatabase) {
  // Both databases are built from the same source, where the two senses of bat sit under different
  // tops, alpha and beta. Only the cousin pair of those tops can bring the senses together.
  TempDir src, a, b;
  src.write("noun.Tops",
            "top1.n.01: alpha\n    gloss: one top\n"
            "top2.n.01: beta\n    gloss: another top\n");
  src.write("noun.animal",
            "bat.n.01: bat\n    @ top1.n.01\n    gloss: a flying animal\n"
            "bat.n.02: bat, club\n    @ top2.n.01\n    gloss: a stick for hitting\n");
  src.write("cousin.tps", "top1.n.01 top2.n.01\n");
  src.write("cousin.exc", "");
  RunResult r = run_program({testing_support::lxdb_binary(), "build", src.path(), a.file("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_program({testing_support::lxdb_binary(), "build", src.path(), b.file("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Empties the file but keeps it, because a session needs the file to be there; no content means
  // no pairs.
  std::ofstream(b.file("db/cousin.tps"), std::ios::trunc).flush();  // no pairs

  auto with = open_or_fail(a.file("db"));
  auto without = open_or_fail(b.file("db"));
  ASSERT_TRUE(with && without);
  std::string grouped = with->Search("bat", NOUN, SEARCH_GROUPED).text;
  std::string apart = without->Search("bat", NOUN, SEARCH_GROUPED).text;
  // Joined: one separator after both senses; apart: one after each.
  auto separators = [](const std::string& s) {
    // Moves on by one character after each match, so a run of dashes one longer than the pattern
    // would count twice. The counts below hold only if the separator is exactly that long.
    size_t n = 0;
    for (size_t at = 0; (at = s.find("--------------", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(separators(grouped), 1u) << grouped;
  EXPECT_EQ(separators(apart), 2u) << apart;

  // The classic interface is switched from one directory to the other in the same process. Pairs
  // left over from the first would make the second result come out grouped.
  ASSERT_EQ(testing_support::open_database(a.file("db")), 0);
  EXPECT_EQ(findtheinfo("bat", NOUN, SEARCH_GROUPED, 0), grouped);
  ASSERT_EQ(testing_support::open_database(b.file("db")), 0);
  EXPECT_EQ(findtheinfo("bat", NOUN, SEARCH_GROUPED, 0), apart);
}

}  // namespace

namespace {

// A directory rebuilt under an open session: the session keeps reading the
// files it opened, whether it read them before the rebuild or not; a session
// opened afterwards reads the new ones.
TEST(DatabaseSessions, RebuiltDirectoryIsSeenAtTheNextOpenOnly) {
  TempDir src1, src2, out;
  src1.write("noun.Tops", "thing.n.01: thing\n    gloss: the first version\n");
  src2.write("noun.Tops",
             "thing.n.01: thing, object\n    gloss: the second version\n"
             "other.n.01: other\n    gloss: only in the second\n");
  for (const TempDir* s : {&src1, &src2}) {
    s->write("cousin.tps", "");
    s->write("cousin.exc", "");
  }
  std::string dir = out.file("db");
  RunResult r = run_program({testing_support::lxdb_binary(), "build", src1.path(), dir});
  ASSERT_EQ(r.status, 0) << r.err;
  auto before = open_or_fail(dir);
  // Opened before the rebuild but not searched until after it, which shows that the session is
  // bound to its files at opening and not at the first read.
  auto unread = open_or_fail(dir);  // reads nothing until the rebuild is done
  ASSERT_TRUE(before && unread);
  std::string old_text = before->Search("thing", NOUN, PTR_HYPERNYM, {}).text;
  ASSERT_NE(old_text.find("the first version"), std::string::npos) << old_text;
  lexora::SearchOptions named;
  named.file_names = true;
  // Asking for file names brings in data that a plain search may not need, so that part is checked
  // against the rebuild as well.
  std::string old_named = before->Search("thing", NOUN, PTR_HYPERNYM, named).text;
  ASSERT_NE(old_named.find("noun.Tops"), std::string::npos) << old_named;

  r = run_program({testing_support::lxdb_binary(), "build", src2.path(), dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(before->Search("thing", NOUN, PTR_HYPERNYM, {}).text, old_text);
  EXPECT_FALSE(before->Lookup("other", NOUN).has_value());
  // The first search of this session, made after the rebuild, still has to give the old answer,
  // file names included.
  EXPECT_EQ(unread->Search("thing", NOUN, PTR_HYPERNYM, named).text, old_named);
  EXPECT_EQ(unread->Search("thing", NOUN, PTR_HYPERNYM, {}).text, old_text);
  EXPECT_FALSE(unread->Lookup("other", NOUN).has_value());

  // Only a new session sees the second version, which proves that the rebuild did take place and
  // the old answers above were not just unchanged files.
  auto after = open_or_fail(dir);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after->Search("thing", NOUN, PTR_HYPERNYM, {}).text.find("the second version"),
            std::string::npos);
  EXPECT_TRUE(after->Lookup("other", NOUN).has_value());
}

}  // namespace

namespace {

// Every lemma of an index is found, before and after the session keeps the
// first levels of its bisection, and words between them are not.
TEST(DatabaseReaders, EveryLemmaIsFoundAndNoOtherWord) {
  auto db = open_or_fail(synth_dict());
  ASSERT_NE(db, nullptr);
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*db, NOUN);
  std::vector<std::string> lemmas;
  // A last line without a newline is handled by taking the end of the data as its end. The
  // position always moves past the line, so the loop ends.
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) nl = bytes.size();
    std::string_view line = bytes.substr(at, nl - at);
    if (!line.empty() && line[0] != ' ') lemmas.emplace_back(line.substr(0, line.find(' ')));
    at = nl + 1;
  }
  // Without this, a parser that found no lemmas would leave the loops below empty and the test
  // would pass.
  ASSERT_GT(lemmas.size(), 1000u);
  // The first pass can fill what the session keeps of its bisection, and the second pass then
  // searches with it in place.
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& lemma : lemmas) {
      std::optional<lexora::IndexEntry> e = db->Lookup(lemma, NOUN);
      ASSERT_TRUE(e.has_value()) << lemma;
      EXPECT_EQ(e->lemma, lemma);
      // The tilde is the last printable ASCII character, so the made-up word sorts right behind
      // the lemma and its longer relatives. The bisection must end there without taking a
      // neighbour for a match.
      EXPECT_FALSE(db->Lookup(lemma + "~", NOUN).has_value()) << lemma;
    }
}

}  // namespace

namespace {

// Open reports what the classic start-up reports, line for line, whatever is
// wrong with the directory.
TEST(DatabaseOpen, MessagesAreTheClassicStartupsForEveryKindOfFault) {
  struct Case {
    const char* name;
    // Gets a complete small database and spoils one thing in it. Each case has its own directory,
    // so the faults do not add up.
    std::function<void(const TempDir&)> damage;
  } cases[] = {
      {"empty directory",
       [](const TempDir& t) {
         // Removes the directory with all its files and makes an empty one at the same path, so
         // that the path in the messages stays the same.
         std::filesystem::remove_all(t.path());
         std::filesystem::create_directory(t.path());
       }},
      {"no cousin exceptions", [](const TempDir& t) { std::remove(t.file("cousin.exc").c_str()); }},
      {"no verb exceptions", [](const TempDir& t) { std::remove(t.file("verb.exc").c_str()); }},
      {"directory as an index",
       [](const TempDir& t) {
         // The file has to go first, since a directory cannot be created over it.
         std::remove(t.file("noun.idx").c_str());
         std::filesystem::create_directory(t.file("noun.idx"));
       }},
      {"fifo as the sense index",
       [](const TempDir& t) {
         std::remove(t.file("sense.idx").c_str());
         ASSERT_EQ(mkfifo(t.file("sense.idx").c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir t;
    testing_support::write_minimal_database(t.path());
    c.damage(t);
    std::string error;
    std::unique_ptr<Database> db = Database::Open(t.path(), &error);
    // The classic start-up has no directory argument and finds the database through the
    // environment, so the variable is set before re_lxinit is called.
    setenv("LXSEARCHDIR", t.path().c_str(), 1);
    testing::internal::CaptureStderr();
    int16_t classic = re_lxinit();
    std::string expected = testing::internal::GetCapturedStderr();
    // Closes the classic interface's files before the next case replaces the directory.
    closefps();
    EXPECT_EQ(db == nullptr, classic != 0) << c.name;
    // Compared whether or not the session opened, so a complaint about a file that is not
    // essential must also be the same on both sides.
    EXPECT_EQ(error, expected) << c.name;
    if (db == nullptr) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

// The classic interface's pieces a session-only front end reaches by call.
TEST(ClassicBySession, SearchHelpIsTheTableEntryOrNullOutsideIt) {
  struct Case {
    int pos, entry;
    const char* want;
  };
  // The entries try the first and the last valid position, then the ones just outside: the count
  // itself, -1, and the parts of speech 0 and 5 on either side of the valid range.
  const Case cases[] = {
      {NOUN, 0, helptext[NOUN][0]},
      {ADV, lxhelp_counts[ADV] - 1, helptext[ADV][lxhelp_counts[ADV] - 1]},
      {VERB, lxhelp_counts[VERB], nullptr},
      {ADJ, -1, nullptr},
      {0, 0, nullptr},
      {5, 0, nullptr},
  };
  // Both sides are C string pointers, so this compares addresses: the function has to return the
  // table entry itself and not a copy of its text.
  for (const Case& c : cases)
    EXPECT_EQ(lexora::SearchHelp(c.pos, c.entry), c.want) << c.pos << " " << c.entry;
}

TEST(ClassicBySession, OptionsWrittenAreTheFlagsReadBack) {
  // The flags are globals shared by the whole test program, so the old values are saved here and
  // written back at the end. The checks in between do not stop the test, so the restoring call is
  // reached even after a failure.
  const lexora::SearchOptions before = lexora::ClassicSearchOptions();
  lexora::SearchOptions o;
  o.glosses = 0;
  o.file_names = true;
  o.also_see = false;
  o.frames = true;
  lexora::SetClassicSearchOptions(o);
  // Read straight from the globals first, so that a write and a read that were wrong in the same
  // way could not cancel out.
  EXPECT_EQ(dflag, 0);
  EXPECT_EQ(fnflag, 1);
  EXPECT_EQ(saflag, 0);
  EXPECT_EQ(frflag, 1);
  const lexora::SearchOptions back = lexora::ClassicSearchOptions();
  EXPECT_EQ(back.glosses, 0);
  EXPECT_TRUE(back.file_names);
  EXPECT_FALSE(back.also_see);
  EXPECT_TRUE(back.frames);
  lexora::SetClassicSearchOptions(before);
  EXPECT_EQ(dflag, before.glosses);
  EXPECT_EQ(fnflag != 0, before.file_names);
}

TEST(ClassicBySession, TheStopFlagRaisedIsTheClassicOne) {
  // Set to a known value, because an earlier test may have left the global in any state.
  abortsearch = 0;
  EXPECT_EQ(lexora::ClassicStop(), 0);
  EXPECT_EQ(lexora::RaiseClassicStop(), 1);
  EXPECT_EQ(abortsearch, 1);
  EXPECT_EQ(lexora::ClassicStop(), 1);
  // Must be cleared again, or a later classic search in this program would find the flag raised.
  abortsearch = 0;
}

}  // namespace
