// The browser as a desktop dictionary, on the headless platform: senses at
// once, the options that bring the classic pane back, the paste key at the
// cursor, history across runs, the database chooser and its messages, help,
// themes and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desk.h"
#include "folded.h"
#include "lexora/lexora.h"
#include "lexora/render.h"
#include "lxwin.h"
#include "menu.h"
#include "misc.h"
#include "pane_support.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace lxwin {
namespace {

using pane_support::crlf;
using pane_support::sample;
using testing_support::TempDir;

// The pane's text for `word` with senses at once: the define document.
std::string senses(const std::string& word) { return pane_support::senses_pane(sample(), word); }

// A test first queues keys, commands and checks on a HeadlessPlatform, and nothing of this happens
// before run() enters WinMain. Checks on a state in between therefore belong in then(), while
// those after run() see the final state.
class Desk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The browser keeps its state in globals, so they are reset before each test. LXLOG is removed
    // as well, so that a log is written only where a test names one.
    LXResetState();
    unsetenv("LXLOG");
    setenv("LXSEARCHDIR", testing_support::sample_dict(), 1);
  }
  void TearDown() override {
    unsetenv("LXLOG");
    setenv("LXSEARCHDIR", testing_support::sample_dict(), 1);
    dflag = 1;
  }
  // Runs everything queued on `p`, then Quit; the exit code.
  static int run(HeadlessPlatform& p, const char* word = "") {
    p.command(IDM_QUIT);
    return WinMain(p, 1, 0, word, 1);
  }
  // A second run that keeps what the first stored.
  static int run_again(HeadlessPlatform& first, HeadlessPlatform& again,
                       const std::function<void(HeadlessPlatform&)>& queue) {
    // Resetting the state and copying the settings imitates a restart: the second run knows
    // nothing of the first except what was stored. The queue is filled before run() adds Quit
    // behind it.
    LXResetState();
    again.settings = first.settings;
    queue(again);
    return run(again);
  }
  static void look_up(HeadlessPlatform& p, const std::string& word) {
    p.type(word);
    p.enter();
  }
};

TEST_F(Desk, EnterShowsTheSensesAtOnceAndTheClassicPaneIsOneOptionAway) {
  TempDir dir;
  // Logging is switched on and given a path, so the missing file at the end shows that looking up
  // a word writes no record.
  setenv("LXLOG", dir.file("l.log").c_str(), 1);
  HeadlessPlatform ui;
  ui.command(IDM_LOG);
  look_up(ui, "dogs");  // a base form reaches the entry too
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_EDIT), senses("dogs"));
    EXPECT_NE(ui.text(ID_EDIT).find("dog noun\r\n  1. dog"), std::string::npos);
    EXPECT_EQ(ui.text(ID_INFOW), "Search word: dogs");
    EXPECT_TRUE(ui.popup_enabled(2)) << "the menus fill as before";
    EXPECT_TRUE(ui.item(IDM_SENSES)->checked);
  });
  // A taken completion and the Find button look the word up as Enter does.
  ui.action(Action::Completed, "wet");
  ui.then([&] { EXPECT_EQ(ui.text(ID_EDIT), senses("wet")); });
  // The command toggles the option, here from on to off. The clear after it empties the pane, so
  // an empty text later means that the lookup wrote nothing.
  ui.command(IDM_SENSES);
  ui.command(IDM_CLEAR);
  look_up(ui, "cat");
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_EDIT), "") << "classic: the pane waits for a menu search";
    EXPECT_EQ(ui.text(ID_INFOW), "Search word: cat");
  });
  EXPECT_EQ(run(ui), 0);
  EXPECT_EQ(ui.settings[kSensesSetting], "0");
  // Only menu searches are logged, as before.
  EXPECT_FALSE(std::filesystem::exists(dir.file("l.log")));

  HeadlessPlatform again;
  EXPECT_EQ(run_again(ui, again, [](HeadlessPlatform& p) { look_up(p, "dog"); }), 0);
  EXPECT_FALSE(again.item(IDM_SENSES)->checked);
  EXPECT_EQ(again.text(ID_EDIT), "");
}

TEST_F(Desk, AboutNamesTheOpenDatabase) {
  HeadlessPlatform ui;
  ui.command(IDM_ABOUT);
  EXPECT_EQ(run(ui), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(ui.boxes()[0].text.rfind(kAboutText, 0), 0u) << "the classic text first";
  EXPECT_NE(ui.boxes()[0].text.find(std::string("Database: ") + testing_support::sample_dict()),
            std::string::npos)
      << ui.boxes()[0].text;
}

TEST_F(Desk, WordOfTheCommandLineIsLookedUpAtOnce) {
  HeadlessPlatform ui;
  EXPECT_EQ(run(ui, "Hot Dog"), 0);
  // The field keeps the word as it was given, while the lookup uses the folded form with an
  // underscore.
  EXPECT_EQ(ui.text(ID_SEARCHW), "Hot Dog");
  EXPECT_EQ(ui.text(ID_EDIT), senses("hot_dog"));
}

TEST_F(Desk, PasteKeyInsertsTheFirstLineAtTheCursor) {
  HeadlessPlatform ui;
  ui.type("dog");
  ui.then([&] {
    // With the cursor in front of "dog", the pasted line must go before it. The leading spaces are
    // dropped and one space remains between the words, giving "hot dog".
    ui.set_cursor(ID_SEARCHW, 0);
    ui.clipboard = "  hot \r\nsecond line";
  });
  ui.paste_key();
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SEARCHW), "hot dog");
    EXPECT_EQ(ui.clipboard, "  hot \r\nsecond line") << "the clipboard keeps its text";
    EXPECT_TRUE(ui.enabled(ID_BUTTON)) << "reported as an edit";
    // The field already holds the 7 characters of "hot dog", so at most 248 of these 300 fit below
    // the limit of 255.
    ui.clipboard = std::string(300, 'w');
  });
  // The field never holds more than a search word.
  ui.paste_key();
  ui.then([&] { EXPECT_EQ(ui.text(ID_SEARCHW).size(), 255u); });
  EXPECT_EQ(run(ui), 0);
}

TEST_F(Desk, HistoryIsKeptAcrossARestartAndBounded) {
  HeadlessPlatform ui;
  look_up(ui, "dog");
  ui.command(IDM_CLEAR);
  look_up(ui, "wet");
  EXPECT_EQ(run(ui), 0);
  // The stored history has one word per line, oldest first.
  EXPECT_EQ(ui.settings[kHistorySetting], "dog\nwet\n");

  HeadlessPlatform again;
  ASSERT_EQ(run_again(ui, again,
                      [](HeadlessPlatform& p) {
                        // After a restart the position is behind the newest word, so there is a
                        // way back but none forward. The first step back gives wet and the second
                        // dog. The button and the keyboard action are mixed on purpose, as both
                        // must move the same position.
                        p.then([&p] {
                          EXPECT_TRUE(p.history_back());
                          EXPECT_TRUE(p.enabled(ID_BACK)) << "the button beside the field";
                          EXPECT_FALSE(p.enabled(ID_FORWARD));
                        });
                        p.command(ID_BACK);
                        p.then([&p] {
                          EXPECT_EQ(p.text(ID_SEARCHW), "wet");
                          EXPECT_EQ(p.text(ID_EDIT), senses("wet"));
                          EXPECT_EQ(p.focus(), p.handle_of(ID_SEARCHW));
                        });
                        p.action(Action::Back);
                        p.then([&p] {
                          EXPECT_EQ(p.text(ID_SEARCHW), "dog");
                          EXPECT_EQ(p.text(ID_INFOW), "Search word: dog");
                          EXPECT_TRUE(p.history_forward());
                        });
                        p.command(ID_FORWARD);
                        p.then([&p] { EXPECT_EQ(p.text(ID_SEARCHW), "wet"); });
                      }),
            0);
  // Steps shown again are not remembered twice.
  EXPECT_EQ(again.settings[kHistorySetting], "dog\nwet\n");

  HeadlessPlatform many;
  LXResetState();
  for (int i = 0; i < 150; ++i) {
    // Typing adds to what the field holds, so it is cleared before each word.
    many.command(IDM_CLEAR);
    look_up(many, "w" + std::to_string(i));
  }
  EXPECT_EQ(run(many), 0);
  const std::string& kept = many.settings[kHistorySetting];
  // Of w0 to w149 the newest kSavedHistory words remain. The first one left is w50, so 100 are
  // kept and the oldest are dropped. "w149\n" has 5 characters, hence its place at size() - 5.
  EXPECT_EQ(static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n')), kSavedHistory);
  EXPECT_EQ(kept.rfind("w149\n"), kept.size() - 5);
  EXPECT_EQ(kept.find("w50\n"), 0u);
}

TEST_F(Desk, MenusShowMnemonicsKeysAndCopyOnlyWithASelection) {
  HeadlessPlatform ui;
  look_up(ui, "dog");
  // Opening the menu bar brings the items up to date, so it is done again after the selection
  // changes.
  ui.open_menu_bar();
  ui.then([&] {
    EXPECT_FALSE(ui.item(IDM_COPY)->enabled) << "no selection in the pane";
    EXPECT_EQ(ui.item(IDM_COPY)->shortcut, "Ctrl+C");
    EXPECT_EQ(ui.item(IDM_MANUAL)->shortcut, "F1");
    // Every noun item has a mnemonic of its own; the text stays the classic one.
    std::string seen;
    // The letters used so far are collected in lower case, since two items that differ only in
    // case would answer to the same key. The visible text is compared as well, to show that the
    // mnemonic is kept apart from it.
    for (int j = 0; j < menu_entries(NOUN); ++j) {
      const auto* item = ui.item(menu_id(NOUN, j));
      EXPECT_EQ(item->text, format_label(nounmenu[j].labels, "dog"));
      ASSERT_NE(item->mnemonic, 0) << item->text;
      char m = static_cast<char>(std::tolower(static_cast<unsigned char>(item->mnemonic)));
      EXPECT_EQ(seen.find(m), std::string::npos) << item->text;
      seen += m;
    }
    ui.select(0, 5);
  });
  ui.open_menu_bar();
  ui.then([&] { EXPECT_TRUE(ui.item(IDM_COPY)->enabled); });
  EXPECT_EQ(run(ui), 0);
  std::string used;
  // The & of the searched word is doubled so that it is drawn as a character. The mnemonic goes to
  // the i of "is", part of the label's fixed text, and not to a letter of the word.
  EXPECT_EQ(mnemonic_label("%s is a kind of ___", "R&D", used), "R&&D &is a kind of ___");
}

TEST_F(Desk, SearchingIsShownWhileASearchRunsAndTheLogKeepsItsRecord) {
  TempDir dir;
  setenv("LXLOG", dir.file("l.log").c_str(), 1);
  HeadlessPlatform ui;
  bool seen = false;
  // The searching text is gone again once the result is there, so it can be seen only from the
  // poll that runs in between. The flag stays set once it was seen.
  ui.on_poll = [&] { seen = seen || ui.text(ID_INFOW) == kSearchingText; };
  look_up(ui, "dog");
  ui.command(IDM_LOG);
  ui.command(menu_id(NOUN, 2));
  EXPECT_EQ(run(ui), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(ui.text(ID_INFOW), "Antonyms of Noun dog");
  // A record is the title, the pane's text and a line with the end mark, each ended by CR LF.
  EXPECT_EQ(testing_support::read_file(dir.file("l.log")),
            "Antonyms of Noun dog\r\n" + ui.text(ID_EDIT) + "\r\n ####\r\n");
}

TEST_F(Desk, KeysTypedDuringASearchReachTheFieldAtOnceAndEnterWaits) {
  HeadlessPlatform ui;
  // Atomic because the search that waits on it and the poll that sets it run at the same time.
  std::atomic<bool> typed{false};
  // The search holds until the field shows the key typed meanwhile.
  lxstate.before_search = [&] {
    // The wait ends after 5000 rounds of at least a millisecond. If the key never arrives, the
    // test then fails on its expectation instead of hanging.
    for (int i = 0; i < 5000 && !typed.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ui.on_poll = [&] {
    if (ui.text(ID_SEARCHW) == "dogq") typed = true;
  };
  look_up(ui, "dog");
  ui.command(menu_id(NOUN, 2));
  // The key is queued behind the search command. It must reach the field while the search is held,
  // turning "dog" into "dogq", which lets the search go on. Enter has to wait, because a lookup
  // cannot start until the search is over.
  ui.type("q", ID_SEARCHW);
  ui.enter(ID_SEARCHW);
  EXPECT_EQ(run(ui), 0);
  EXPECT_TRUE(typed.load()) << "the key reached the field while the search ran";
  // Enter waited for the end of the search, then looked the edited word up.
  EXPECT_EQ(ui.text(ID_INFOW), "Not Found: dogq");
}

TEST_F(Desk, F1ShowsTheHelpOfTheSearchShownElseTheManual) {
  HeadlessPlatform ui;
  ui.action(Action::Manual);
  ui.then([&] {
    const std::string& pane = ui.text(ID_EDIT);
    // Position 0 means that the pane starts with the manual. The searches for ".TP" and "\\f"
    // below make sure that its markup was turned into plain text.
    EXPECT_EQ(pane.find("NAME\r\nlxwin - window browser"), 0u) << pane.substr(0, 80);
    EXPECT_NE(pane.find("LXSEARCHDIR"), std::string::npos);
    EXPECT_EQ(pane.find(".TP"), std::string::npos) << "no roff left";
    EXPECT_EQ(pane.find("\\f"), std::string::npos);
  });
  look_up(ui, "dog");
  ui.command(menu_id(NOUN, 2));
  ui.command(IDM_MANUAL);
  EXPECT_EQ(run(ui), 0);
  // The help is found by the part of speech and the menu position of the search on display, here
  // noun and 2, the same numbers that chose the menu item. crlf() gives it the line ends used in
  // the pane.
  EXPECT_EQ(ui.text(ID_EDIT), crlf(helptext[NOUN][2]));
}

TEST_F(Desk, AFailedDatabaseSaysWhereItLookedAndAnotherCanBeOpened) {
  TempDir empty;
  setenv("LXSEARCHDIR", empty.path().c_str(), 1);
  HeadlessPlatform ui;
  ui.then([&] {
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, kNoDatabaseText);
    const std::string& note = ui.text(ID_DBINFO);
    EXPECT_NE(note.find(empty.path()), std::string::npos) << note;
    EXPECT_NE(note.find("LXSEARCHDIR"), std::string::npos) << note;
    EXPECT_GT(ui.rect(ID_DBINFO).bottom, ui.rect(ID_DBINFO).top) << "the line is shown";
    // The message line takes its height from the pane. Once a database is open the line shrinks to
    // no height, as checked after the next lookup.
    EXPECT_EQ(ui.rect(ID_EDIT).top, ui.rect(ID_DBINFO).bottom) << "the pane moves under it";
    // This is the directory the chooser will return, so it has to be set before the command below
    // runs.
    ui.chosen_directory = testing_support::sample_dict();
  });
  ui.command(IDM_OPEN_DB);
  look_up(ui, "dog");
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_DBINFO), "");
    EXPECT_EQ(ui.rect(ID_DBINFO).bottom, ui.rect(ID_DBINFO).top);
    EXPECT_EQ(ui.text(ID_EDIT), senses("dog"));
  });
  EXPECT_EQ(run(ui), 0);
  EXPECT_EQ(ui.settings[kDatabaseSetting], testing_support::sample_dict());

  // Remembered for the next run; a chooser that is cancelled changes nothing.
  HeadlessPlatform again;
  // LXSEARCHDIR still names the empty directory, so a start without a message box shows that the
  // stored directory is used before the variable. No directory is chosen in this run, which makes
  // the chooser count as cancelled.
  EXPECT_EQ(run_again(ui, again, [](HeadlessPlatform& p) { p.command(IDM_OPEN_DB); }), 0);
  EXPECT_TRUE(again.boxes().empty());

  // A run that never had a database ends as a failed start did.
  LXResetState();
  HeadlessPlatform never;
  // A new platform has no stored directory, so this start falls back on the empty directory in
  // LXSEARCHDIR and WinMain returns 1.
  EXPECT_EQ(run(never), 1);
}

TEST_F(Desk, SearchesThatSkipDamagedRecordsSaySoAndPointToTheChecker) {
  // The sample database with the data line of dog's first sense overwritten.
  TempDir copy;
  for (const auto& f : std::filesystem::directory_iterator(testing_support::sample_dict()))
    std::filesystem::copy_file(f.path(), copy.file(f.path().filename().string()));
  std::optional<lexora::IndexEntry> dog = sample().Lookup("dog", NOUN);
  ASSERT_TRUE(dog.has_value());
  {
    // Opening for both reading and writing keeps the file's contents; writing alone would cut it
    // to nothing. The 11 bytes replace the start of the line in place, so the records behind it
    // keep their offsets.
    std::fstream data(copy.file("noun.dat"), std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(dog->offsets[0]);
    data << "99999999 zz";
  }
  setenv("LXSEARCHDIR", copy.path().c_str(), 1);
  HeadlessPlatform ui;
  look_up(ui, "dog");
  ui.then([&] {
    const std::string& note = ui.text(ID_DBINFO);
    // The note gives the full command with the directory of the damaged copy, so it can be run as
    // it stands.
    EXPECT_NE(note.find("lxdb check " + copy.path()), std::string::npos) << note;
    EXPECT_EQ(ui.text(ID_INFOW), "Search word: dog") << "the status text stays the classic one";
  });
  ui.command(IDM_CLEAR);
  look_up(ui, "wet");
  ui.then([&] { EXPECT_EQ(ui.text(ID_DBINFO), "") << "a sound entry clears the note"; });
  EXPECT_EQ(run(ui), 0);
}

TEST_F(Desk, ThemeWrappingAndClicksAreChosenAndRemembered) {
  HeadlessPlatform ui;
  ui.then([&] {
    EXPECT_EQ(ui.theme(), Theme::System);
    EXPECT_TRUE(ui.pane_wraps());
    EXPECT_FALSE(ui.single_click_links());
  });
  ui.command(IDM_THEME_DARK);
  ui.command(IDM_WRAP);
  ui.command(IDM_SINGLE_CLICK);
  ui.then([&] {
    EXPECT_EQ(ui.theme(), Theme::Dark);
    // The theme items exclude one another: checking Dark has to uncheck System.
    EXPECT_TRUE(ui.item(IDM_THEME_DARK)->checked);
    EXPECT_FALSE(ui.item(IDM_THEME_SYSTEM)->checked);
    EXPECT_FALSE(ui.pane_wraps());
    EXPECT_TRUE(ui.single_click_links());
  });
  EXPECT_EQ(run(ui), 0);
  HeadlessPlatform again;
  // Nothing is queued for the second run, so what it shows comes from the settings read at its
  // start.
  EXPECT_EQ(run_again(ui, again, [](HeadlessPlatform&) {}), 0);
  EXPECT_EQ(again.theme(), Theme::Dark);
  EXPECT_TRUE(again.item(IDM_THEME_DARK)->checked);
  EXPECT_FALSE(again.pane_wraps());
  EXPECT_FALSE(again.item(IDM_WRAP)->checked);
  EXPECT_TRUE(again.single_click_links());
}

// A database whose lemmas carry accents beyond ASCII.
class Accents : public Desk {
 protected:
  static void SetUpTestSuite() {
    source_ = new TempDir;
    built_ = new TempDir;
    // The last letter of the third lemma is written as \x65, because a plain e is a hex digit and
    // would be taken into the escape before it. The adjacent \xAF needs no such care, as v is not
    // a hex digit.
    source_->write("noun.Tops",
                   "thing.n.01: thing\n    gloss: anything at all\n"
                   "cafe.n.01: caf\xC3\xA9, coffee shop\n    @ thing.n.01\n    gloss: a small "
                   "place that serves coffee\n"
                   "brulee.n.01: cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\n    @ thing.n.01\n"
                   "    gloss: a baked cream under burnt sugar\n");
    source_->write("adj.all",
                   "wet.a.01: wet\n    gloss: covered with water\n"
                   "naive.a.01: na\xC3\xAFve\n    gloss: showing little experience\n");
    source_->write("verb.motion", "run.v.01: run\n    gloss: move fast on foot\n");
    source_->write("adv.all", "fast.r.01: fast\n    gloss: quickly\n");
    testing_support::RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", source_->path(), built_->file("db")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete source_;
    delete built_;
  }
  void SetUp() override {
    // The base class points LXSEARCHDIR at the sample database, so it has to run before the
    // variable is set to the accented one.
    Desk::SetUp();
    setenv("LXSEARCHDIR", built_->file("db").c_str(), 1);
  }
  // Opens a session of its own for the expected text, so the comparison does not depend on the
  // browser's open database.
  static std::string senses_here(const std::string& word) {
    auto db = testing_support::open_session(built_->file("db"));
    return pane_support::senses_pane(*db, word);
  }
  static TempDir* source_;
  static TempDir* built_;
};
TempDir* Accents::source_ = nullptr;
TempDir* Accents::built_ = nullptr;

TEST_F(Accents, LookupsFoldCaseAndAccentsBeyondAscii) {
  struct Case {
    const char* typed;
    const char* word;  // the search word found
  } cases[] = {
      {"CAF\xC3\x89", "caf\xC3\xA9"}, {"Caf\xC3\xA9", "caf\xC3\xA9"},
      {"cafe", "caf\xC3\xA9"},        {"NA\xC3\x8FVE", "na\xC3\xAFve"},
      {"naive", "na\xC3\xAFve"},      {"Creme Brulee", "cr\xC3\xA8me_br\xC3\xBBl\xC3\xA9\x65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The found word is kept in the global menustate, so each case starts from a fresh state.
    LXResetState();
    HeadlessPlatform ui;
    look_up(ui, c.typed);
    ASSERT_EQ(run(ui), 0);
    EXPECT_STREQ(menustate.word, c.word);
    EXPECT_EQ(ui.text(ID_INFOW), std::string("Search word: ") + c.word);
    EXPECT_EQ(ui.text(ID_EDIT), senses_here(c.word));
  }
}

TEST_F(Accents, CompletionAndDidYouMeanFoldAndCountCharacters) {
  HeadlessPlatform ui;
  ui.type("CRE");
  ui.then([&] {
    ASSERT_FALSE(ui.completions().empty());
    EXPECT_EQ(ui.completions()[0], "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65");
  });
  ui.command(IDM_CLEAR);
  // One character from "cafe", two bytes from "café": offered all the same.
  look_up(ui, "cafx");
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Not Found: cafx");
    const std::vector<std::string>& offered = ui.links(ID_LINKS);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "caf\xC3\xA9"), offered.end());
  });
  EXPECT_EQ(run(ui), 0);

  // Two neighbouring characters that change places count as one step, so "ab" and "ba" are 1
  // apart. Bytes that are not UTF-8 count as one character each, so FF FE against FE FF is also 1.
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"caf\xC3\xA9", "cafe", 1}, {"na\xC3\xAFve", "naive", 1}, {"", "ab", 2}, {"ab", "ba", 1},
      {"abc", "abc", 0},          {"\xFF\xFE", "\xFE\xFF", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(char_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
  // The bounded form agrees with the whole table wherever the bound allows.
  std::u32string alphabet = U"ab\u00E9";
  // The fixed seed gives the same strings on each run, so a failure can be repeated from the n in
  // its message.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int n = 0; n < 2000; ++n) {
    std::u32string a, b;
    // Up to six characters from an alphabet of three make close pairs common, which is where a
    // bounded search could go wrong.
    for (size_t k = next() % 7; k > 0; --k) a += alphabet[next() % 3];
    for (size_t k = next() % 7; k > 0; --k) b += alphabet[next() % 3];
    // A bound of 100 is never reached, as strings of at most six characters are at most 6 apart.
    // With a smaller bound the answer stops at bound + 1, meaning "more than that": a distance of
    // 3 under bound 1 gives 2.
    size_t whole = char_distance(a, b, 100);
    for (size_t most : {0u, 1u, 2u, 3u})
      ASSERT_EQ(char_distance(a, b, most), std::min(whole, most + 1)) << n << " bound " << most;
  }
}

TEST(CommandLine, WordsOptionsAndErrors) {
  struct Case {
    std::vector<const char*> args;
    bool help, version;
    const char* db;
    const char* word;
    bool error;
  } cases[] = {
      {{}, false, false, "", "", false},
      {{"--help"}, true, false, "", "", false},
      {{"-h"}, true, false, "", "", false},
      {{"--version"}, false, true, "", "", false},
      {{"--db", "/srv/dict", "dog"}, false, false, "/srv/dict", "dog", false},
      {{"hot dog"}, false, false, "", "hot dog", false},
      {{"dog", "cat"}, false, false, "", "", true},
      {{"--bogus"}, false, false, "", "", true},
      {{"--db"}, false, false, "", "", true},
  };
  // The options are placed behind a program name, which the parser skips. A word with a space must
  // come as one argument, since two separate words are an error. The database and word are
  // compared only for command lines that parse.
  for (const Case& c : cases) {
    std::vector<const char*> argv{"lxwin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data());
    std::string name = argv.size() > 1 ? argv[1] : "(none)";
    EXPECT_EQ(cl.help, c.help) << name;
    EXPECT_EQ(cl.version, c.version) << name;
    EXPECT_EQ(!cl.error.empty(), c.error) << name << ": " << cl.error;
    if (!c.error) {
      EXPECT_EQ(cl.db, c.db) << name;
      EXPECT_EQ(cl.word, c.word) << name;
    }
  }
  // 300 characters are more than the search field can hold, so the word is refused with an error
  // rather than cut.
  std::string long_word(300, 'a');
  const char* argv[] = {"lxwin", long_word.c_str()};
  EXPECT_FALSE(parse_command_line(2, argv).error.empty());
}

}  // namespace
}  // namespace lxwin
