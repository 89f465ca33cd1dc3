// lxdb decompile: a database back to lexicon source, and that source built
// again. A database lxdb built comes back byte for byte; one laid out by
// other hands comes back answering every search alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/types.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace fmt = lexora::format;
using testing_support::lxdb_binary;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;

namespace {

// Blank lines come back as empty strings, so callers test `empty()` before looking at `l[0]`. The
// strings are copies without their newlines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // lxdb is started on it. Binary mode keeps the bytes as given, which matters because offsets are
  // byte positions.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Decompiles `db` and builds the source again into `out`.
void round_trip(const std::string& db, const TempDir& work, std::string* out) {
  // The source stays in `work` under `src`, where callers read it afterwards. Both paths are fixed
  // names, so a second round trip needs a `TempDir` of its own. The result goes through `out`
  // because the `ASSERT` macros need a function that returns void.
  const std::string src = work.file("src");
  *out = work.file("db2");
  auto d = run_program({lxdb_binary(), "decompile", db, src});
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  auto b = run_program({lxdb_binary(), "build", src, *out});
  ASSERT_EQ(b.status, 0) << b.out << b.err;
}

void expect_same_files(const std::string& a, const std::string& b) {
  // The names come from `a`, which therefore serves as the list of files that have to be in `b`.
  for (const auto& e : fs::directory_iterator(a)) {
    const std::string name = e.path().filename();
    EXPECT_EQ(read_file(e.path()), read_file(b + "/" + name)) << name;
  }
}

// Every search option lx offers, read off its usage text ("-ants{n|v|a|r}").
std::vector<std::string> search_options() {
  std::vector<std::string> out;
  const std::string usage = lexora::Database::LxUsage();
  const std::regex option(R"(-([a-z]+)(\{([a-z|]+)\})?)");
  // The usage text lists the plain flags before this heading; cutting there keeps `-h`, `-g` and
  // the like from being taken for searches. The copy is a named variable because the regex
  // iterators point into it.
  const std::string list = usage.substr(usage.find("searchtype is one of"));
  for (auto it = std::sregex_iterator(list.begin(), list.end(), option);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    // An option without braces is complete as it stands. With braces, group 3 holds the letters:
    // `-hypo{n|v}` gives "n|v", then "nv", and so `-hypon` and `-hypov`.
    if (!m[3].matched) {
      out.push_back("-" + m[1].str());
      continue;
    }
    std::string letters = m[3].str();
    letters.erase(std::remove(letters.begin(), letters.end(), '|'), letters.end());
    for (char c : letters) out.push_back("-" + m[1].str() + c);
  }
  return out;
}

// Every lemma of the four index files of `dir`.
std::vector<std::string> lemmas_of(const std::string& dir) {
  std::vector<std::string> out;
  for (const char* name : {"noun.idx", "verb.idx", "adj.idx", "adv.idx"})
    for (const auto& l : lines_of(read_file(dir + "/" + name)))
      if (!l.empty() && l[0] != ' ') out.push_back(l.substr(0, l.find(' ')));
  // A lemma may stand in several index files, such as a word that is both noun and verb. `unique`
  // drops only neighbours, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Every search of every lemma answers alike on both databases (with glosses
// and lexicographer file names shown, the word alone as well).
void expect_same_answers(const std::string& a, const std::string& b) {
  std::string error;
  auto da = lexora::Database::Open(a, &error);
  ASSERT_NE(da, nullptr) << error;
  auto db = lexora::Database::Open(b, &error);
  ASSERT_NE(db, nullptr) << error;
  const std::vector<std::string> options = search_options();
  // If the usage text changed so that the pattern matched little, the comparison would pass with
  // hardly any searches run; this bound stops that.
  ASSERT_GT(options.size(), 40u);
  long compared = 0;
  for (const std::string& lemma : lemmas_of(a)) {
    // The first run is the word alone, which gives the availability summary. Then comes one run
    // per option, so a mismatch can be traced to a single search.
    std::vector<std::vector<std::string>> runs = {{lemma}};
    for (const std::string& o : options) runs.push_back({lemma, "-g", "-a", o});
    for (const auto& args : runs) {
      lexora::LxOutput x = da->RunLx(args), y = db->RunLx(args);
      // An `ASSERT` ends the comparison at the first difference; one misplaced synset could
      // otherwise fail a great number of searches.
      ASSERT_EQ(x.out, y.out) << lemma << " " << args.back();
      ASSERT_EQ(x.status, y.status) << lemma << " " << args.back();
      ++compared;
    }
  }
  // Guards against an empty lemma list, with which the loop would have compared nothing.
  EXPECT_GT(compared, 100);
}

TEST(LxdbDecompile, DatabasesLxdbBuiltComeBackByteForByte) {
  TempDir work;
  std::string db2;
  round_trip(testing_support::sample_dict(), work, &db2);
  expect_same_files(testing_support::sample_dict(), db2);
  // The source is meant to be read: inverses, ids and ranks the compiler
  // gives are not written out.
  const std::string animal = read_file(work.file("src/noun.animal"));
  // An id of 0 is what the compiler gives by itself, so `#0` in the source would be noise.
  EXPECT_EQ(animal.find("#0"), std::string::npos) << animal;

  TempDir synth;
  // The seed is fixed, so a failure can be repeated on the same made-up database, which is far
  // larger than the sample.
  ASSERT_EQ(
      run_program({lxdb_binary(), "synth", synth.file("db"), "--synsets", "3000", "--seed", "7"})
          .status,
      0);
  std::string db3;
  TempDir work2;
  round_trip(synth.file("db"), work2, &db3);
  expect_same_files(synth.file("db"), db3);
}

// A database laid out otherwise than lxdb lays it out, made from the sample
// by rewriting its lines through the format types: other notices, synsets in
// the reverse order, every pointer list reversed (a satellite's pointer to
// its head last), lexical ids moved two on (modulo 16), the senses of every lemma of
// several in the reverse order, name lines without numbers.
struct ForeignDatabase {
  // Indexed by part of speech. After construction the synsets carry their new offsets, and `at`
  // and `sense_of` rely on that.
  std::array<std::vector<fmt::DataLine>, 5> data;
  // A deque because `push_back` leaves the existing elements where they are. A vector would move
  // its strings as it grows, and lines decoded earlier would point at freed memory.
  std::deque<std::string> text;  // what the lines point into

  // Works in an order the steps depend on: the first pass reads all synsets and fixes their new
  // offsets, the second rewrites the pointers, and only then can the index, sense and cousin files
  // be translated. `moved` carries the offsets from one step to the next.
  explicit ForeignDatabase(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    std::array<std::map<int64_t, int64_t>, 5> moved;  // old offset -> new
    const std::string notice = " A database of made-up words, laid out by hand.\n";
    for (int pos = NOUN; pos <= ADV; ++pos) {
      for (const auto& l : lines_of(read_file(from + "/" + partnames[pos] + ".dat"))) {
        // Offsets have 8 digits, so one below 10000000 starts with `0`; this tells synset lines
        // from the notice and the name lines.
        if (l.empty() || l[0] != '0') continue;
        text.push_back(l);
        fmt::DataLine d;
        EXPECT_TRUE(d.DecodeFrom(text.back()).ok()) << l;
        std::reverse(d.pointers.begin(), d.pointers.end());
        // 14 becomes 0 and 15 becomes 1, so the ids stay in range, and two words that differed in
        // id still do.
        for (auto& w : d.words) w.lexid = (w.lexid + 2) % (fmt::kLexIdMax + 1);  // one to one
        data[static_cast<std::size_t>(pos)].push_back(d);
      }
      auto& v = data[static_cast<std::size_t>(pos)];
      std::reverse(v.begin(), v.end());
      const std::string head = pos == NOUN ? noun_head() : notice;
      // An offset is the byte position of the line in its file, so the first synset's offset
      // equals the length of the header.
      int64_t at = static_cast<int64_t>(head.size());
      for (auto& d : v) {
        std::string line;
        // Encoded only to learn its length. The old offsets are still in the line, but as all
        // offsets take 8 digits the new ones will not change that length.
        d.EncodeTo(&line);
        // `d.offset` must still be the old value here, because it is the key by which pointers,
        // index lines and cousin files find the new one.
        moved[static_cast<std::size_t>(pos)][d.offset] = at;
        at += static_cast<int64_t>(line.size());
      }
    }
    // A second pass is needed because a pointer may lead to a later synset or to another part of
    // speech, whose new offsets were unknown while the first pass ran.
    for (int pos = NOUN; pos <= ADV; ++pos) {
      // The header must be the same as in the first pass, or the offsets would no longer match the
      // byte positions.
      std::string out = pos == NOUN ? noun_head() : notice;
      for (auto& d : data[static_cast<std::size_t>(pos)]) {
        d.offset = moved[static_cast<std::size_t>(pos)].at(d.offset);
        // The pointer's letter says which file its offset belongs to, and so which map to look in.
        // `at` throws if the target was not among the lines read.
        for (auto& p : d.pointers)
          p.offset = moved[static_cast<std::size_t>(fmt::pos_of_letter(p.letter))].at(p.offset);
        d.EncodeTo(&out);
      }
      write_file(to + "/" + partnames[pos] + ".dat", out);
    }
    // Index files: offsets moved, senses of every lemma of several reversed.
    std::vector<fmt::SenseIndexLine> senses;
    for (int pos = NOUN; pos <= ADV; ++pos) {
      std::string out = notice;
      for (const auto& l : lines_of(read_file(from + "/" + partnames[pos] + ".idx"))) {
        if (l.empty() || l[0] == ' ') continue;
        text.push_back(l);
        fmt::IndexLine line;
        EXPECT_TRUE(line.DecodeFrom(text.back()).ok()) << l;
        for (auto& o : line.offsets) o = moved[static_cast<std::size_t>(pos)].at(o);
        // Turning the list round changes the sense numbers: of three senses the last becomes sense
        // 1. The sense lines are made after this, so they agree with the new order.
        std::reverse(line.offsets.begin(), line.offsets.end());
        line.EncodeTo(&out);
        for (std::size_t k = 0; k < line.offsets.size(); ++k)
          senses.push_back(sense_of(pos, line, k));
      }
      write_file(to + "/" + partnames[pos] + ".idx", out);
    }
    // Reversing and moving ids has upset the order, so the sense lines are sorted by key before
    // they are written.
    std::sort(senses.begin(), senses.end(),
              [](const auto& a, const auto& b) { return a.Key() < b.Key(); });
    std::string sense_text = "  the sense index\n";
    for (const auto& s : senses) s.EncodeTo(&sense_text);
    write_file(to + "/sense.idx", sense_text);
    // Cousin pairs moved; exception lists as they were.
    std::string tops;
    for (const auto& l : lines_of(read_file(from + "/cousin.tps"))) {
      text.push_back(l);
      fmt::CousinTopsLine t;
      EXPECT_TRUE(t.DecodeFrom(text.back()).ok());
      // Reversing the noun file turns the order of any two offsets round: with a before b, the new
      // b is smaller than the new a. Swapping the two fields keeps a pair that had its smaller
      // offset first that way.
      fmt::CousinTopsLine{moved[NOUN].at(t.second), moved[NOUN].at(t.first)}.EncodeTo(&tops);
    }
    write_file(to + "/cousin.tps", tops);
    // The key of an exception line must be smaller than its others, which the reversal undoes, so
    // the pairs are grouped again under their smaller offset. If key 100 with 200 and 300 moves to
    // 900 with 800 and 700, the result is 700 with 900 and 800 with 900. The map also gives the
    // keys in ascending order.
    std::map<int64_t, std::vector<int64_t>> groups;
    for (const auto& l : lines_of(read_file(from + "/cousin.exc"))) {
      text.push_back(l);
      fmt::CousinExcLine c;
      EXPECT_TRUE(c.DecodeFrom(text.back()).ok());
      for (int64_t o : c.others) {
        int64_t a = moved[NOUN].at(c.key), b = moved[NOUN].at(o);
        groups[std::min(a, b)].push_back(std::max(a, b));
      }
    }
    std::string cexc;
    for (auto& [key, others] : groups) {
      // The line format refuses others that do not ascend.
      std::sort(others.begin(), others.end());
      fmt::CousinExcLine{key, others}.EncodeTo(&cexc);
    }
    write_file(to + "/cousin.exc", cexc);
    // Exception lists hold words and no offsets, so a plain copy still fits the new layout.
    for (const char* name : {"noun.exc", "verb.exc", "adj.exc", "adv.exc"})
      write_file(to + "/" + name, read_file(from + "/" + name));
  }

  // A notice of 1738 bytes in two lines, then name lines without numbers.
  static std::string noun_head() {
    // The text put in is exactly as long as the 10 blanks it replaces, so the length does not
    // change, and the newline added next makes it `kNoticeBytes`. Both lines of the notice still
    // start with a blank.
    std::string head(fmt::kNoticeBytes - 1, ' ');
    head.replace(1, 10, "A notice.\n");
    head += '\n';
    for (int i = 0; i < 45; ++i) head += std::string(lexfiles[i]) + "\n";
    return head;
  }

  // Looks a synset up by its new offset, so it works only after the second pass. On a miss it
  // records a failure and returns the first synset, because a reference has to refer to something.
  const fmt::DataLine& at(int pos, int64_t offset) const {
    for (const auto& d : data[static_cast<std::size_t>(pos)])
      if (d.offset == offset) return d;
    ADD_FAILURE() << "no synset at " << offset;
    return data[static_cast<std::size_t>(pos)].front();
  }

  // Builds the sense line for the `k`th offset of an index line. The lemma, type and rank come
  // from the index side, the file number and lexical id from the synset.
  fmt::SenseIndexLine sense_of(int pos, const fmt::IndexLine& line, std::size_t k) {
    const fmt::DataLine& d = at(pos, line.offsets[k]);
    fmt::SenseIndexLine s;
    s.lemma = line.lemma;
    // Satellites are listed in the adjective index, so only the letter of the synset tells them
    // from other adjectives.
    s.sstype = d.letter == 's' ? SATELLITE : pos;
    s.lexfile = d.lexfile;
    // The synset keeps the word as spelled, while the index has the lemma, so the text is
    // converted before the two are compared.
    for (const auto& w : d.words)
      if (fmt::LemmaOf(w.text) == line.lemma) s.lexid = w.lexid;
    if (d.letter == 's')
      for (const auto& p : d.pointers)
        if (p.type == PTR_SIMILAR) {
          // A satellite has exactly one similar pointer, and it leads to the head whose first word
          // and id complete the key.
          const fmt::DataLine& h = at(ADJ, p.offset);
          // The head word is written with its marker, as in `swift(a)`. The joined string is
          // stored in `text` because the sense line only points at it.
          text.push_back(std::string(h.words.front().text) + adjclass[h.words.front().marker]);
          s.head_word = text.back();
          s.head_id = h.words.front().lexid;
        }
    s.offset = d.offset;
    // Sense numbers start at 1, while `k` starts at 0.
    s.sense = static_cast<int>(k) + 1;
    return s;
  }
};

TEST(LxdbDecompile, ADatabaseLaidOutByOtherHandsAnswersAlikeWhenRebuilt) {
  TempDir synth;
  ASSERT_EQ(
      run_program({lxdb_binary(), "synth", synth.file("db"), "--synsets", "1500", "--seed", "3"})
          .status,
      0);
  for (const std::string& base : {std::string(testing_support::sample_dict()), synth.file("db")}) {
    SCOPED_TRACE(base);
    TempDir work;
    const std::string foreign = work.file("foreign");
    ForeignDatabase made(base, foreign);
    auto check = run_program({lxdb_binary(), "check", foreign});
    ASSERT_EQ(check.status, 0) << check.out;
    std::string db2;
    round_trip(foreign, work, &db2);
    EXPECT_NE(read_file(foreign + "/noun.dat"), read_file(db2 + "/noun.dat"));  // offsets differ
    expect_same_answers(foreign, db2);
    // Keyed by content: the rebuilt database differs in offsets only.
    auto same = run_program({lxdb_binary(), "diff", foreign, db2});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "");
    // The checks below look for features of the sample's own source files, so they are left out
    // for the made-up database.
    if (base != testing_support::sample_dict()) continue;
    // What the layout forced the source to say.
    const std::string adj = read_file(work.file("src/adj.all"));
    EXPECT_NE(adj.find("    & "), std::string::npos)
        << adj;                                   // a similar pointer out of its usual place
    EXPECT_NE(adj.find("#"), std::string::npos);  // lexical ids the compiler would not give
    // The senses now stand in reverse order, which the source can keep only by writing their
    // ranks.
    EXPECT_NE(read_file(work.file("src/noun.animal")).find("[2]"),
              std::string::npos);  // sense ranks
  }
}

TEST(LxdbDecompile, DamagedDatabaseIsRefusedOrWithForceLeftOutRecordByRecord) {
  TempDir work;
  const std::string db = work.file("db");
  fs::copy(testing_support::sample_dict(), db);
  std::string dat = read_file(db + "/noun.dat");
  const std::size_t at = dat.find(" puppy 0 ");
  ASSERT_NE(at, std::string::npos);
  // Both strings have 9 characters, so the synsets after this one keep their byte positions and
  // only one record is damaged.
  dat.replace(at, 9, " pupp 10 ");  // a lexical id of two digits, the line as long as before
  write_file(db + "/noun.dat", dat);

  auto refused = run_program({lxdb_binary(), "decompile", db, work.file("src")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("bad lexical id '10'"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
  // A refusal must not leave even an empty directory behind.
  EXPECT_FALSE(fs::exists(work.file("src")));

  auto forced = run_program({lxdb_binary(), "decompile", "--force", db, work.file("src")});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("left out: "), std::string::npos) << forced.err;
  EXPECT_EQ(read_file(work.file("src/noun.animal")).find("puppy"), std::string::npos);
  // Leaving a record out must also take care of whatever referred to it, or the source would not
  // build.
  auto built = run_program({lxdb_binary(), "build", work.file("src"), work.file("db2")});
  EXPECT_EQ(built.status, 0) << built.err;
}

TEST(LxdbDecompile, NeverWritesIntoADirectoryThatHoldsSomethingWithoutForce) {
  TempDir work;
  const std::string src = work.file("src");
  fs::create_directories(src);
  write_file(src + "/notes.txt", "mine\n");
  auto r = run_program({lxdb_binary(), "decompile", testing_support::sample_dict(), src});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
  auto f =
      run_program({lxdb_binary(), "decompile", "--force", testing_support::sample_dict(), src});
  // The directory holds a file that is not lexicon source, so `--force` is refused as well and the
  // file stays as it was.
  EXPECT_EQ(f.status, 1);  // --force replaces lexicon source only
  EXPECT_EQ(read_file(src + "/notes.txt"), "mine\n");
  fs::remove(src + "/notes.txt");
  // An empty directory that already exists is accepted. The same command then fails because the
  // directory holds the source just written, and with `--force` that source may be replaced.
  ASSERT_EQ(run_program({lxdb_binary(), "decompile", testing_support::sample_dict(), src}).status,
            0);
  EXPECT_EQ(run_program({lxdb_binary(), "decompile", testing_support::sample_dict(), src}).status,
            1);
  EXPECT_EQ(
      run_program({lxdb_binary(), "decompile", "--force", testing_support::sample_dict(), src})
          .status,
      0);
}

TEST(LxdbDiff, ADatabaseAgainstItselfAndAgainstOneLemmaRenamed) {
  const std::string sample = testing_support::sample_dict();
  auto self = run_program({lxdb_binary(), "diff", sample, sample});
  EXPECT_EQ(self.status, 0);
  EXPECT_EQ(self.out, "");
  auto self_json = run_program({lxdb_binary(), "diff", "--json", sample, sample});
  EXPECT_EQ(self_json.status, 0);
  EXPECT_NE(self_json.out.find("\"equal\":true"), std::string::npos) << self_json.out;

  TempDir work;
  const std::string src = work.file("src");
  fs::copy(std::string(testing_support::source_dir()) + "/data/lexicon", src);
  std::string animal = read_file(src + "/noun.animal");
  const std::size_t at = animal.find(", pooch,");
  ASSERT_NE(at, std::string::npos);
  // The new word is two characters longer, so synsets after it in the file move; the exact report
  // expected below shows that moved offsets do not count as differences.
  animal.replace(at, 8, ", poochie,");
  write_file(src + "/noun.animal", animal);
  ASSERT_EQ(run_program({lxdb_binary(), "build", src, work.file("db")}).status, 0);
  auto renamed = run_program({lxdb_binary(), "diff", sample, work.file("db")});
  EXPECT_EQ(renamed.status, 1);
  // The synset is matched by its key, `dog%1:05:00::`, which the renaming leaves alone. It is
  // therefore reported as one changed synset, while the lemma, known by its name, appears as one
  // removed and one added.
  EXPECT_EQ(renamed.out,
            "~ synset noun {dog, pooch, doggy} dog%1:05:00::\n"
            "  - word: pooch#0\n"
            "  + word: poochie#0\n"
            "- lemma noun pooch\n"
            "+ lemma noun poochie\n");
  auto trouble = run_program({lxdb_binary(), "diff", sample, work.file("none")});
  // The status tells three results apart: 0 for equal, 1 for different and 2 when a database
  // cannot be read.
  EXPECT_EQ(trouble.status, 2);
  EXPECT_NE(trouble.err.find("missing or unreadable"), std::string::npos) << trouble.err;
}

}  // namespace
