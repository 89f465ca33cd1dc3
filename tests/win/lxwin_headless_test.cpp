// The window browser driven through its message queue, as a user would act,
// on the headless platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lexora/fulltext.h"
#include "lexora/lexora.h"
#include "lexora/render.h"
#include "lxwin.h"
#include "menu.h"
#include "misc.h"
#include "pane_support.h"
#include "platform/headless/headless.h"
#include "similar.h"
#include "support/test_support.h"

namespace lxwin {
namespace {

using pane_support::crlf;
using testing_support::TempDir;

// What the pane should show for one search of `word`: the word, then each of
// its base forms, computed straight from the library.
std::string expected_report(const char* word, int pos, int type, int sense) {
  std::string text = findtheinfo(word, pos, type, sense);
  // Each base form is copied into a string and the morphstr iteration is finished before
  // findtheinfo runs again. The first call names the word, and calls with a null pointer ask for
  // the next form until null comes back.
  std::vector<std::string> bases;
  for (char* b = morphstr(word, pos); b != nullptr; b = morphstr(nullptr, pos)) bases.push_back(b);
  for (const std::string& b : bases) text += findtheinfo(b.c_str(), pos, type, sense);
  // The library ends lines with LF alone and the pane holds CR LF, so the conversion comes last,
  // over the whole joined text.
  return crlf(text);
}

// What the pane shows at once for `word`: the document `lexora define` writes.
std::string expected_senses(const std::string& word) {
  return pane_support::senses_pane(pane_support::sample(), word);
}

// Bit n of the result stands for search type n. The bits of the word and of its base forms are
// merged, so "dogs" gets the searches that only "dog" has.
uint32_t expected_mask(const char* word, int pos) {
  uint32_t mask = is_defined(word, pos);
  std::vector<std::string> bases;
  for (char* b = morphstr(word, pos); b != nullptr; b = morphstr(nullptr, pos)) bases.push_back(b);
  for (const std::string& b : bases) mask |= is_defined(b.c_str(), pos);
  return mask;
}

// Fixture for tests that queue input first and then play it all in one run(). A callback given to
// ui.then() takes its place in the same queue, so it sees the window as it stands after the input
// before it. Expectations placed after run() see the final state.
class Browser : public ::testing::Test {
 protected:
  // The browser keeps its state in globals such as menustate, WinData and dflag, so each test
  // starts from a reset. LXLOG is cleared as well, because a value inherited from the environment
  // would redirect the log tests.
  void SetUp() override {
    LXResetState();
    unsetenv("LXLOG");
    // The expected texts come from the classic interface.
    ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  }
  void TearDown() override { unsetenv("LXLOG"); }

  // Runs the program over everything queued, then Quit; returns its exit code.
  int run() {
    // Quit goes in last, behind everything the test has queued, so a test calls run() after its
    // other input. The 0 after the instance number says that no earlier instance is running.
    ui.command(IDM_QUIT);
    return WinMain(ui, 1, 0, "", 1);
  }

  // Types `word` and presses Enter.
  void look_up(const std::string& word) {
    // This only queues the keys. Nothing is looked up until run() plays the queue.
    ui.type(word);
    ui.enter();
  }

  HeadlessPlatform ui;
};

// --- geometry ------------------------------------------------------------------

TEST(Geometry, TopRowFromFontMetricsAndTextWidths) {
  // A text line here takes 16 + 2 = 18. The row is two lines high, 36, and a control one and a
  // half, 27, which leaves (36 - 27) / 2 = 4 above it.
  FontMetrics tm{16, 2, 12};
  TextWidths tw{112, 119, 28};
  Geometry g = layout_geometry(tm, tw, 640, 400);
  EXPECT_EQ(g.r.height, 36);
  EXPECT_EQ(g.r.buttonh, 27);
  EXPECT_EQ(g.r.y, 4);
  EXPECT_EQ(g.r.searchw_lab.x, 2);
  EXPECT_EQ(g.r.searchw_lab.l, 112);
  // Each part starts where the one before it ends: 2 + 112 = 114, 114 + 120 = 234, 234 + 119 =
  // 353. The search field is ten widest characters wide, 10 * 12 = 120, the sense field four, 48,
  // and the button twice its text, 2 * 28 = 56.
  EXPECT_EQ(g.r.searchw.x, 114);
  EXPECT_EQ(g.r.searchw.l, 120);
  EXPECT_EQ(g.r.sensew_lab.x, 234);
  EXPECT_EQ(g.r.sensew_lab.l, 119);
  EXPECT_EQ(g.r.sensew.x, 353);
  EXPECT_EQ(g.r.sensew.l, 48);
  EXPECT_EQ(g.r.button.l, 56);
  // Centred between the sense field's end (401) and the right edge.
  EXPECT_EQ(g.r.button.x, (640 + 401 - 4) / 2 - 28);
  // The status line lies directly under the 36 high row and takes one control height, so the pane
  // starts at 36 + 27 = 63 and gets whatever height remains.
  EXPECT_EQ(g.pane.y, 63);
  EXPECT_EQ(g.pane.h, 400 - 63);
  EXPECT_EQ(g.pane.w, 640);
  EXPECT_EQ(g.status.y, 36);
  EXPECT_EQ(g.status.h, 27);
  EXPECT_EQ(g.frame.h, 36);
}

// The centred position is (cw + 401 - 4) / 2 - 28, raised to 401 when it falls below. For 300 it
// would be 348 - 28 = 320, and for 640 it is 518 - 28 = 490.
TEST(Geometry, ButtonNeverOverlapsSenseField) {
  FontMetrics tm{16, 0, 12};
  TextWidths tw{112, 119, 28};
  struct Case {
    int16_t cw;
    int16_t button_x;
  } cases[] = {
      {640, 490},  // centred
      {300, 401},  // clamped to the sense field's end
      {0, 401},
      {459, 401},  // (459 + 397) / 2 - 28 = 400 < 401: clamped
  };
  for (const Case& c : cases) {
    Geometry g = layout_geometry(tm, tw, c.cw, 300);
    EXPECT_EQ(g.r.button.x, c.button_x) << "client width " << c.cw;
  }
}

// Resizing centres the button with a slightly different rounding from creation: (w + 401 - 2) / 2
// - 28 gives 491 at width 640, where creation gives 490. The result must lie strictly beyond 401.
// Width 461 gives 402 and is accepted, while 459 gives exactly 401 and yields -1, meaning the
// button has no place on this line.
TEST(Geometry, ResizeMovesButtonOnlyRightOfSenseField) {
  FontMetrics tm{16, 0, 12};
  Geometry g = layout_geometry(tm, TextWidths{112, 119, 28}, 640, 400);
  ASSERT_EQ(sense_field_end(g.r), 401);
  struct Case {
    int16_t w;
    int16_t x;
  } cases[] = {{640, 491}, {800, 571}, {461, 402}, {459, -1}, {400, -1}, {10, -1}};
  for (const Case& c : cases) EXPECT_EQ(resize_button_x(g.r, c.w), c.x) << "width " << c.w;
}

// --- text plumbing --------------------------------------------------------------

TEST(PaneText, LineFeedsBecomeCrLf) {
  struct Case {
    const char* in;
    const char* out;
    int lines;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n", 2}, {"", "", 0}, {"no line end", "no line end", 0},
      {"\r\n", "\r\r\n", 1},  // unconditional: a CR already there gets a second
      {"\n\n", "\r\n\r\n", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(c.in), c.lines) << c.in;
    // The buffer needs one extra byte for each LF, for its added CR, and one for the terminator.
    // Filling it with 'q' keeps a terminator that was never written from passing unnoticed.
    std::vector<char> out(std::strlen(c.in) + static_cast<size_t>(lines(c.in)) + 1, 'q');
    insertCRs(c.in, out.data());
    EXPECT_STREQ(out.data(), c.out);
    // LXWINstrcat makes the same conversion but appends, so the "x" already in the block must
    // survive in front.
    TextBlock block = "x";
    LXWINstrcat(block, c.in);
    EXPECT_EQ(block, std::string("x") + c.out);
  }
}

// Each chunk is 30000 letters and an LF, which becomes 30002 characters with the CR. Four of them
// make 120008, well past 65535. The check at 30000 looks at the first seam, where the CR LF is
// followed by the next chunk's first letter.
TEST(PaneText, HoldsTextBeyondSixteenBitLimit) {
  TextBlock block;
  std::string chunk(30000, 'a');
  chunk += '\n';
  for (int i = 0; i < 4; ++i) LXWINstrcat(block, chunk.c_str());
  EXPECT_EQ(block.size(), 4u * 30002u);
  EXPECT_EQ(block.substr(30000, 3), "\r\na");
}

// A record is the title, CR LF, the text, CR LF and the " ####" line. Text that already ends in CR
// LF therefore leaves a blank line before the marker, and empty parts still give a full record.
TEST(LogRecord, ExactBytes) {
  EXPECT_EQ(log_record("Antonyms of Verb go", "x\r\n"),
            "Antonyms of Verb go\r\nx\r\n\r\n ####\r\n");
  EXPECT_EQ(log_record("", ""), "\r\n\r\n ####\r\n");
}

// --- sense lists ------------------------------------------------------------------

TEST(SenseList, ValidCharacters) {
  // Only digits and commas are accepted, and their order is not checked. An empty list and a lone
  // comma pass, while a blank, a sign or a letter anywhere makes the whole list invalid.
  struct Case {
    const char* s;
    int ok;
  } cases[] = {{"1,2", 1}, {"", 1}, {",", 1}, {"1 2", 0}, {"-1", 0}, {"x", 0}, {"2a", 0}};
  for (const Case& c : cases) EXPECT_EQ(validsenses(c.s), c.ok) << c.s;
}

TEST(SenseList, NumbersInOrderUntilEmptyItemOrZero) {
  struct Case {
    const char* s;
    std::vector<int> senses;
  } cases[] = {
      {"3", {3}},  {"1,4,2", {1, 4, 2}}, {"2,1", {2, 1}},          {"1,", {1}}, {",2", {}},
      {"0,2", {}}, {"1,,3", {1}},        {"123456789", {1234567}},  // cut to the collection buffer
  };
  // Repeated calls with the same buffer give one number after another, so nextsense gets a
  // writable copy with two NULs at its end instead of the literal.
  for (const Case& c : cases) {
    std::vector<char> buf(c.s, c.s + std::strlen(c.s));
    buf.push_back('\0');
    buf.push_back('\0');
    std::vector<int> got;
    // A result of 0 means the list is over, which is why "0,2" yields nothing and "1,,3" stops
    // after 1. The limit of 20 ends the loop should the scan never reach its end.
    for (int n = nextsense(buf.data()); n != 0 && got.size() < 20; n = nextsense(buf.data()))
      got.push_back(n);
    EXPECT_EQ(got, c.senses) << c.s;
  }
}

// --- the menu resource ------------------------------------------------------------

TEST(MenuResource, EveryPartOfSpeechItemDecodesToItsEntry) {
  const MenuSpec& menubar = LXMENU();
  // The resource's seven popups first, in their places; View and Help after them.
  ASSERT_EQ(menubar.size(), 9u);
  const char* titles[] = {"&File",   "&Edit",    "&Noun", "&Verb", "&Adjective",
                          "Adve&rb", "&Options", "&View", "&Help"};
  for (size_t i = 0; i < menubar.size(); ++i) EXPECT_STREQ(menubar[i].text, titles[i]);
  for (int p = NOUN; p <= ADV; ++p) {
    // File and Edit come before the parts of speech, so the popup of part p is at index p + 1:
    // Noun, which is 1, is at 2.
    const PopupSpec& popup = menubar[static_cast<size_t>(p + 1)];
    EXPECT_TRUE(popup.grayed);
    // j counts table entries only. Separators and the similar-senses item skip the increment, so j
    // stays the index that menu_id and menu_entry must agree on, and at the end it must equal the
    // size of the table.
    int j = 0;
    size_t separators = 0, similar = 0;
    for (const MenuItemSpec& item : popup.items) {
      if (item.id == menu_id(p, kSimilarEntry)) {  // last, past the searches of the table
        EXPECT_EQ(&item, &popup.items.back());
        ++similar;
        continue;
      }
      if (item.id == 0) {
        ++separators;
        // The separator precedes the last two table entries: with the 14 noun entries it comes
        // when j is 12.
        EXPECT_EQ(j, menu_entries(p) - 2) << "separator before familiarity";
        continue;
      }
      EXPECT_EQ(item.id, menu_id(p, j));
      EXPECT_EQ(menu_pos(item.id), p);
      EXPECT_EQ(menu_entry(item.id), j);
      ++j;
    }
    EXPECT_EQ(separators, 1u);
    EXPECT_EQ(similar, p == NOUN || p == VERB ? 1u : 0u);
    EXPECT_EQ(j, menu_entries(p));
  }
  EXPECT_EQ(menu_entries(NOUN), 14);
  EXPECT_EQ(menu_entries(VERB), 9);
  EXPECT_EQ(menu_entries(ADJ), 5);
  EXPECT_EQ(menu_entries(ADV), 4);
}

// --- start-up and the window ---------------------------------------------------------

TEST_F(Browser, StartsWithWindowLaidOutAndQuitsWithZero) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.title(), "Lexora for Windows v1.5");
  EXPECT_FALSE(ui.ran_dry());
  EXPECT_EQ(ui.text(ID_INFOW), "<No Search Word: Enter search word.>");
  // At 7 for each character the labels measure 16 * 7 = 112 and 17 * 7 = 119, and "Find" measures
  // 28. These are the widths used in the geometry tests, so the same positions come out here.
  EXPECT_EQ(ui.text(ID_SEARCHW_LAB), "   Search word: ");
  EXPECT_EQ(ui.text(ID_SENSEW_LAB), "   Sense Number: ");
  EXPECT_EQ(ui.text(ID_BUTTON), "Find");
  EXPECT_FALSE(ui.enabled(ID_BUTTON));
  EXPECT_TRUE(ui.window(ID_EDIT).readonly);
  // The headless font: 16 high, widest character 12, every character 7 wide.
  Rect b = ui.rect(ID_BUTTON);
  EXPECT_EQ(b.left, 490);
  EXPECT_EQ(b.right - b.left, 56);
  EXPECT_EQ(ui.rect(ID_EDIT).top, 56);
  EXPECT_EQ(ui.rect(ID_EDIT).bottom, 400);
  // With no word looked up yet, the four part-of-speech popups start grayed. Glosses are on by
  // default and help texts are off.
  for (int p = 2; p <= 5; ++p) EXPECT_FALSE(ui.popup_enabled(p));
  EXPECT_TRUE(ui.item(IDM_GLOSS)->checked);
  EXPECT_FALSE(ui.item(IDM_HELP)->checked);
}

// A nonzero third argument reports an earlier instance. WinMain then returns 0 before it makes a
// menu or shows a box.
TEST_F(Browser, SecondInstanceEndsAtOnce) {
  EXPECT_EQ(WinMain(ui, 1, 1, "", 1), 0);
  EXPECT_TRUE(ui.popups().empty());
  EXPECT_TRUE(ui.boxes().empty());
}

// When one child window cannot be made, start-up gives up: the main window is gone, no message box
// appears and the exit code is still 0.
TEST_F(Browser, FailedChildCreationEndsQuietly) {
  ui.fail_child_id_enabled = true;
  ui.fail_child_id = ID_SENSEW;
  EXPECT_EQ(WinMain(ui, 1, 0, "", 1), 0);
  EXPECT_FALSE(ui.main_alive());
  EXPECT_TRUE(ui.boxes().empty());
}

// This is a plain TEST because the fixture would open the sample database first. The statement
// runs in a child process, so its environment change does not reach the other tests. The boxes are
// printed to stderr because that is the text EXPECT_EXIT matches.
TEST(BrowserDeath, DatabaseFailureShowsBoxAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir empty;
  EXPECT_EXIT(
      {
        setenv("LXSEARCHDIR", empty.path().c_str(), 1);
        HeadlessPlatform ui;
        int code = WinMain(ui, 1, 0, "", 1);
        for (const auto& b : ui.boxes())
          std::fprintf(stderr, "[%s|%s|%d]", b.caption.c_str(), b.text.c_str(),
                       b.icon == BoxIcon::Stop);
        std::fflush(stderr);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(1),
      "\\[Lexora for Windows v1\\.5\\|\tUnable to open Database!\r\nCheck Lexora Documentation on "
      "how to setup `Lexora for Windows'\\.\\|1\\]");
}

// A failed LX_ASSERT shows the box and ends the process itself with 0. The _Exit(3) after WinMain
// is reached only if the program carried on, and its different code then fails the test.
TEST(BrowserDeath, FailedAssertionShowsOutOfMemoryBoxAndExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LXResetState();
        HeadlessPlatform ui;
        ui.then([] { LX_ASSERT(false, "search"); });
        WinMain(ui, 1, 0, "", 1);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0),
      "box \\[Lexora for Windows\\] \tOut of memory!\r\nQuit one or more applications and try "
      "again\\.");
}

TEST_F(Browser, NarrowWindowWrapsTheRowSoEveryControlStaysReachable) {
  // Headless metrics: rows of 32, controls of 24; the one-line row needs 461.
  auto inside = [&](int id, int w) {
    Rect r = ui.rect(id);
    EXPECT_GE(r.left, 0) << id;
    EXPECT_LE(r.right, w) << id;
  };
  ui.resize(800, 300);
  ui.then([&] {
    // (800 + 399) / 2 - 28 = 571, the same position that resize_button_x gives.
    EXPECT_EQ(ui.rect(ID_BUTTON).left, 571);
    EXPECT_EQ(ui.rect(ID_EDIT).top, 56);
    EXPECT_EQ(ui.rect(ID_EDIT).bottom, 300);
    EXPECT_EQ(ui.rect(ID_INFOW).right, 800);
  });
  ui.resize(300, 200);
  ui.then([&] {
    for (int id : {ID_SEARCHW_LAB, ID_SEARCHW, ID_SENSEW_LAB, ID_SENSEW, ID_BUTTON})
      inside(id, 300);
    // The sense label, its field and the button form a second line.
    EXPECT_EQ(ui.rect(ID_SEARCHW).top, 4);
    // The second line lies one row of 32 further down, so its controls are at 4 + 32 = 36. Two
    // rows end at 64, where the status line begins, and the pane follows at 64 + 24 = 88.
    EXPECT_EQ(ui.rect(ID_SENSEW).top, 36);
    EXPECT_EQ(ui.rect(ID_BUTTON).top, 36);
    EXPECT_GE(ui.rect(ID_BUTTON).left, ui.rect(ID_SENSEW).right);
    EXPECT_EQ(ui.rect(ID_RW1).bottom, 64);
    EXPECT_EQ(ui.rect(ID_INFOW).top, 64);
    EXPECT_EQ(ui.rect(ID_EDIT).top, 88);
    EXPECT_EQ(ui.rect(ID_EDIT).bottom, 200);
  });
  ui.resize(700, 300);
  ui.then([&] {
    // One line again, the fields where they were made.
    EXPECT_EQ(ui.rect(ID_SENSEW).left, 353);
    EXPECT_EQ(ui.rect(ID_SENSEW).top, 4);
    EXPECT_EQ(ui.rect(ID_BUTTON).top, 4);
    EXPECT_GT(ui.rect(ID_BUTTON).left, 401);
    EXPECT_EQ(ui.rect(ID_EDIT).top, 56);
  });
  EXPECT_EQ(run(), 0);
  // The window is never made narrower than the first line.
  EXPECT_EQ(ui.min_client().w, 238);
}

// Only the first change after an update enables Find and empties the sense field, because old
// sense numbers belong to the old word. Numbers typed after that change must survive further
// typing.
TEST_F(Browser, EditingEnablesFindAndEmptiesSenseField) {
  ui.type("2", ID_SENSEW);
  ui.enter(ID_SENSEW);  // Enter outside the search field starts nothing
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SENSEW), "2");
    EXPECT_FALSE(ui.enabled(ID_BUTTON));
    EXPECT_EQ(ui.text(ID_INFOW), kNoWordText);
  });
  ui.type("d");
  ui.then([&] {
    EXPECT_TRUE(ui.enabled(ID_BUTTON));
    EXPECT_EQ(ui.text(ID_SENSEW), "");
  });
  ui.type("2", ID_SENSEW);
  ui.type("og");  // further changes leave the sense field alone
  ui.then([&] { EXPECT_EQ(ui.text(ID_SENSEW), "2"); });
  ui.command(IDM_CLEAR);
  ui.then([&] { EXPECT_EQ(ui.text(ID_SEARCHW), ""); });
  EXPECT_EQ(run(), 0);
}

// --- menu update -----------------------------------------------------------------------

TEST_F(Browser, EnterEnablesExactlyTheAvailableSearches) {
  for (const char* typed : {"dog", "Wet", "dry", "go", "dogs"}) {
    // The fixture reset the globals only once, so each word needs its own reset as well as its own
    // platform and queue.
    LXResetState();
    HeadlessPlatform fresh;
    std::string word = typed;
    // The browser lower-cases what is typed, so the expected masks and labels are built from the
    // lower-case word. The cast to unsigned char is needed because tolower is undefined for
    // negative values.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fresh.type(typed);
    fresh.enter();
    fresh.command(IDM_QUIT);
    ASSERT_EQ(WinMain(fresh, 1, 0, "", 1), 0);
    bool any = false;
    for (int p = NOUN; p <= ADV; ++p) {
      uint32_t mask = expected_mask(word.c_str(), p);
      SCOPED_TRACE(std::string(typed) + " part " + std::to_string(p));
      EXPECT_EQ(fresh.popup_enabled(p + 1), mask != 0);
      // A part of speech without the word has its popup grayed and its first label blanked. The
      // other items cannot be reached then, so they are not checked.
      if (mask == 0) {
        EXPECT_EQ(fresh.item(menu_id(p, 0))->text, " ");
        continue;
      }
      any = true;
      for (int j = 0; j < menu_entries(p); ++j) {
        const Menu& m = pos_menus[p][j];
        const auto* item = fresh.item(menu_id(p, j));
        EXPECT_EQ(item->text, format_label(m.labels, word.c_str()));
        // A negative search type, such as -PTR_HYPONYM, shares the bit of its positive form, and
        // shifting by a negative count would be undefined.
        bool bit = (mask >> std::abs(m.searchtype)) & 1u;
        // The first entry is enabled whenever its popup is, even when its own bit is clear.
        EXPECT_EQ(item->enabled, j == 0 || bit) << m.labels;
      }
    }
    // Without this check, a word missing from the database would pass with every mask at 0.
    EXPECT_TRUE(any) << typed << " is in the sample database";
    EXPECT_EQ(fresh.text(ID_INFOW), "Search word: " + word);
    EXPECT_FALSE(fresh.enabled(ID_BUTTON));
    // Once the update is over, the wait cursor must be gone and the mouse capture given back.
    EXPECT_FALSE(fresh.waiting());
    EXPECT_EQ(fresh.captured(), 0);
  }
  EXPECT_TRUE(expected_mask("dog", NOUN) & (1u << PTR_HYPERNYM));
}

TEST_F(Browser, UnknownAndEmptyWordsGrayEveryPartOfSpeech) {
  look_up("qqzzxv");
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Not Found: qqzzxv");
    for (int p = 2; p <= 5; ++p) EXPECT_FALSE(ui.popup_enabled(p));
  });
  // Clearing the field counts as a change, so Enter does start an update, with an empty word in
  // its message.
  ui.command(IDM_CLEAR);
  ui.enter();
  ui.then([&] { EXPECT_EQ(ui.text(ID_INFOW), "Not Found: "); });
  EXPECT_EQ(run(), 0);
}

TEST_F(Browser, CollocationBecomesUnderscoredLowerCaseWord) {
  // The word is lower-cased and its blank becomes an underscore, the form in which it is searched.
  // The status line and the menu labels show that form, while the field keeps what was typed.
  look_up("Big Apple");
  EXPECT_EQ(run(), 0);
  EXPECT_STREQ(menustate.word, "big_apple");
  EXPECT_EQ(ui.text(ID_INFOW), "Search word: big_apple");
  EXPECT_EQ(ui.item(menu_id(NOUN, 0))->text, "Synonyms of big_apple (ordered)");
}

TEST_F(Browser, EnterWithoutChangeDoesNothingButFindButtonUpdates) {
  look_up("dog");
  ui.command(IDM_LICENSE);
  ui.enter();  // the word has not changed: the pane keeps the licence
  ui.then([&] { EXPECT_EQ(ui.text(ID_INFOW), "License Document."); });
  ui.type("x");
  ui.then([&] {
    EXPECT_TRUE(ui.enabled(ID_BUTTON));
    // The click is queued from inside the callback because the button has a place on the screen
    // only while the program runs. The test relies on such input being handled before the Quit
    // that run() has already queued.
    ui.click(ui.screen_center(ID_BUTTON));
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_INFOW), "Not Found: dogx");
  EXPECT_FALSE(ui.enabled(ID_BUTTON));
  // A word that is not found also empties the pane, so the licence does not stay under the new
  // message.
  EXPECT_EQ(ui.text(ID_EDIT), "");
}

// --- searches ------------------------------------------------------------------------------

TEST_F(Browser, MenuSearchShowsReportWithCrLfAndNamesIt) {
  look_up("dog");
  ui.command(menu_id(NOUN, 0));
  EXPECT_EQ(run(), 0);
  std::string want = expected_report("dog", NOUN, PTR_HYPERNYM, 0);
  // This makes sure the expected text has line ends at all, since two empty texts would also
  // compare equal.
  EXPECT_NE(want.find("\r\n"), std::string::npos);
  EXPECT_EQ(ui.text(ID_EDIT), want);
  EXPECT_EQ(ui.text(ID_INFOW), "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
  // The first LF must be the second half of the first CR LF, so no bare LF comes before it.
  EXPECT_EQ(ui.text(ID_EDIT).find('\n'), ui.text(ID_EDIT).find("\r\n") + 1);
}

TEST_F(Browser, SimilarSensesListsTheNearestSensesOfNounsAndVerbs) {
  look_up("dogs");
  ui.then([&] {
    EXPECT_EQ(ui.item(menu_id(NOUN, kSimilarEntry))->text, "Similar senses of dogs");
    EXPECT_TRUE(ui.item(menu_id(NOUN, kSimilarEntry))->enabled);
    // Adjectives have no such entry, so the lookup by identifier finds nothing.
    EXPECT_EQ(ui.item(menu_id(ADJ, kSimilarEntry)), nullptr);
  });
  ui.command(menu_id(NOUN, kSimilarEntry));
  EXPECT_EQ(run(), 0);
  const std::string pane = ui.text(ID_EDIT);
  // The status line and the menu label name the word as typed, while the report is about its base
  // form "dog".
  EXPECT_EQ(ui.text(ID_INFOW), "Similar Senses of Noun dogs");
  EXPECT_EQ(pane.find("\r\nSimilar senses of noun dog\r\n\r\nSense 1\r\n"), 0u) << pane;
  // dog's first sense is nearest its hyponyms; every sense gets its list.
  EXPECT_NE(pane.find("0.9412  puppy"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Sense 2\r\n"), std::string::npos);
  EXPECT_EQ(pane.find('\n'), pane.find("\r\n") + 1);
}

// The report is the classic interface's, whatever the flags that shape it.
TEST(BrowserReport, GlossesAndLexicalIdsAsTheClassicInterfaceGivesThem) {
  ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  struct Case {
    bool lxdebug;
    bool glosses;
    int pos, type;
    const char* word;
  } cases[] = {
      {false, false, NOUN, PTR_HYPERNYM, "dog"},
      {true, true, NOUN, PTR_HYPERNYM, "dog"},
      {true, false, VERB, -PTR_HYPONYM, "go"},
      {true, true, ADJ, PTR_SIMILAR, "wet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.lxdebug ? " LXDEBUG" : "") +
                 (c.glosses ? " glosses" : ""));
    // The variable is set before both the reset and the run, so the program and the classic
    // interface work under the same setting.
    if (c.lxdebug) {
      setenv("LXDEBUG", "1", 1);
    } else {
      unsetenv("LXDEBUG");
    }
    LXResetState();
    HeadlessPlatform ui;
    // Glosses start switched on, so a single command turns them off.
    if (!c.glosses) ui.command(IDM_GLOSS);
    ui.type(c.word);
    ui.enter();
    // The menu entry is found through its search type. Each case must name a type that is in the
    // table of its part of speech, as nothing else ends the loop.
    int j = 0;
    while (pos_menus[c.pos][j].searchtype != c.type) ++j;
    ui.command(menu_id(c.pos, j));
    ui.then([&] {
      // The expected report is computed while the program is still running, so dflag has the value
      // that the search used.
      EXPECT_EQ(ui.text(ID_EDIT), expected_report(c.word, c.pos, c.type, 0));
      if (c.lxdebug) {
        EXPECT_NE(ui.text(ID_EDIT).find('<'), std::string::npos) << "file names shown";
      }
    });
    ui.command(IDM_QUIT);
    EXPECT_EQ(WinMain(ui, 1, 0, "", 1), 0);
  }
  // The last case leaves the variable set, and dflag is a global shared with the library, so both
  // return to their defaults for the tests that follow.
  unsetenv("LXDEBUG");
  dflag = 1;
}

TEST_F(Browser, SearchRunsForBaseFormsToo) {
  look_up("dogs");
  ui.command(menu_id(NOUN, 0));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_EDIT), expected_report("dogs", NOUN, PTR_HYPERNYM, 0));
  EXPECT_NE(ui.text(ID_EDIT).find("dog"), std::string::npos);
}

TEST_F(Browser, SenseListsChooseTheSenses) {
  // A valid list gives one report for each number in the order typed, so "2,1" puts sense 2 first.
  // An invalid or empty field means all senses. A valid list whose first item is empty or 0
  // chooses none, and the pane is then empty although the status line still names the search.
  struct Case {
    const char* field;
    std::vector<int> senses;  // {0}: all senses
  } cases[] = {
      {"2,1", {2, 1}}, {"1,", {1}}, {",2", {}}, {"0,2", {}}, {"x", {0}}, {"1 2", {0}}, {"", {0}},
  };
  for (const Case& c : cases) {
    LXResetState();
    HeadlessPlatform fresh;
    fresh.type("dog");
    fresh.enter();
    // The senses are typed after the word, because the first change of the word would empty this
    // field.
    fresh.type(c.field, ID_SENSEW);
    fresh.command(menu_id(NOUN, 0));
    fresh.command(IDM_QUIT);
    ASSERT_EQ(WinMain(fresh, 1, 0, "", 1), 0);
    std::string want;
    for (int n : c.senses) want += expected_report("dog", NOUN, PTR_HYPERNYM, n);
    EXPECT_EQ(fresh.text(ID_EDIT), want) << "sense field \"" << c.field << "\"";
    EXPECT_EQ(fresh.text(ID_INFOW), "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
  }
}

TEST_F(Browser, ButtonReadsStopWhileSearching) {
  look_up("dog");
  int polls = 0;
  // This runs each time the search looks for a stop request. The button must then read Stop, be
  // enabled and hold the mouse capture, so that mouse input reaches the polling wherever it
  // happens.
  ui.on_poll = [&] {
    ++polls;
    EXPECT_EQ(ui.text(ID_BUTTON), "Stop");
    EXPECT_TRUE(ui.enabled(ID_BUTTON));
    EXPECT_EQ(ui.captured(), ui.handle_of(ID_BUTTON));
  };
  ui.command(menu_id(NOUN, 6));
  EXPECT_EQ(run(), 0);
  // Created disabled; enabled by typing; disabled by the update; Stop during the search.
  std::vector<std::string> want = {"Find-", "Find+", "Find-", "Stop-", "Stop+", "Find+", "Find-"};
  // Each entry is the button text with + for enabled and - for disabled. The label changes only
  // while the button is disabled on the way in, and on the way out Find is enabled briefly before
  // it is disabled again.
  EXPECT_EQ(ui.button_history(), want);
  // The expectations inside on_poll prove something only if it was called.
  EXPECT_GT(polls, 0);
  EXPECT_FALSE(ui.waiting());
  EXPECT_EQ(ui.captured(), 0);
}

TEST_F(Browser, ShowHelpPutsHelpTextFirst) {
  look_up("dog");
  ui.command(IDM_HELP);
  ui.command(menu_id(NOUN, 2));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(ui.item(IDM_HELP)->checked);
  // A part of speech may have fewer help texts than menu entries, so the count is checked before
  // indexing. Entry 2 needs a count of at least 3.
  std::string help = lxhelp_counts[NOUN] > 2 ? helptext[NOUN][2] : "";
  // The separator is already CR LF twice when it passes through the CR insertion, so each LF ends
  // up with two CRs before it. The double CR is expected.
  std::string want = crlf(help) + "\r\r\n\r\r\n" + expected_report("dog", NOUN, PTR_ANTONYM, 0);
  EXPECT_EQ(ui.text(ID_EDIT), want);
  EXPECT_EQ(ui.text(ID_INFOW), "Antonyms of Noun dog");
}

TEST_F(Browser, OptionsToggleFlagsAndCheckMarks) {
  ui.command(IDM_GLOSS);
  ui.then([&] {
    EXPECT_EQ(dflag, 0);
    EXPECT_FALSE(ui.item(IDM_GLOSS)->checked);
  });
  // Glosses and help are each toggled twice in all and return to their defaults, while the log is
  // toggled once and stays on.
  ui.command(IDM_GLOSS);
  ui.command(IDM_LOG);
  ui.command(IDM_HELP);
  ui.command(IDM_HELP);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dflag, 1);
  EXPECT_TRUE(ui.item(IDM_GLOSS)->checked);
  EXPECT_TRUE(ui.item(IDM_LOG)->checked);
  EXPECT_EQ(menustate.logflag, 1);
  EXPECT_FALSE(ui.item(IDM_HELP)->checked);
  EXPECT_EQ(menustate.hflag, 0);
  // Each of the five toggles must redraw the menu bar, or the check marks on screen would be
  // stale.
  EXPECT_GE(ui.menu_redraws(), 5);
}

TEST_F(Browser, DisplayLicenseShowsNotice) {
  ui.command(IDM_LICENSE);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_EDIT), crlf(lxnotice));
  EXPECT_EQ(ui.text(ID_INFOW), "License Document.");
  // The licence item is a command and not an option, so it never gets a check mark.
  EXPECT_FALSE(ui.item(IDM_LICENSE)->checked);
}

TEST_F(Browser, AboutBoxNamesTheProgram) {
  ui.command(IDM_ABOUT);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_NE(ui.boxes()[0].text.find("Lexora for Windows v1.5"), std::string::npos);
}

// --- log file ----------------------------------------------------------------------------

TEST_F(Browser, LogOutputAppendsOneRecordPerSearch) {
  TempDir dir;
  std::string log = dir.file("searches.log");
  setenv("LXLOG", log.c_str(), 1);
  look_up("go");
  ui.command(IDM_LOG);
  // The entries are chosen in the reverse of their menu order, so the file shows that records
  // follow the order of the searches and that the second does not overwrite the first.
  ui.command(menu_id(VERB, 1));
  ui.command(menu_id(VERB, 0));
  EXPECT_EQ(run(), 0);
  std::string first = expected_report("go", VERB, PTR_ANTONYM, 0);
  std::string second = expected_report("go", VERB, PTR_HYPERNYM, 0);
  EXPECT_EQ(testing_support::read_file(log),
            "Antonyms of Verb go\r\n" + first + "\r\n ####\r\n" +
                "Synonyms / Hypernyms (Ordered by Frequency) of Verb go\r\n" + second +
                "\r\n ####\r\n");
}

TEST_F(Browser, LogWithHelpTextHoldsSameText) {
  TempDir dir;
  setenv("LXLOG", dir.file("l.log").c_str(), 1);
  look_up("wet");
  ui.command(IDM_LOG);
  ui.command(IDM_HELP);
  ui.command(menu_id(ADJ, 0));
  EXPECT_EQ(run(), 0);
  // The record holds what the pane shows, help text and doubled CRs included, and not just the
  // report.
  EXPECT_EQ(testing_support::read_file(dir.file("l.log")),
            "Similarity of Adjective wet\r\n" + ui.text(ID_EDIT) + "\r\n ####\r\n");
  EXPECT_NE(ui.text(ID_EDIT).find("\r\r\n\r\r\n"), std::string::npos);
}

TEST_F(Browser, UnopenableLogShowsMessageUntilResize) {
  TempDir dir;
  // The directory does not exist, so opening the file fails. The search must still deliver its
  // report.
  std::string log = dir.file("missing/dir/x.log");
  setenv("LXLOG", log.c_str(), 1);
  look_up("dog");
  ui.command(IDM_LOG);
  ui.command(menu_id(NOUN, 0));
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Cannot open logfile \"" + log + "\"!");
    EXPECT_EQ(ui.text(ID_EDIT), expected_report("dog", NOUN, PTR_HYPERNYM, 0));
  });
  // The failure message is put only on the status line. A resize writes the stored title back from
  // WinData.info_txt.
  ui.resize(700, 400);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_INFOW), "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
}

TEST_F(Browser, FailedLogWriteShowsMessage) {
  // On Linux this device can be opened, but writing to it fails for lack of space. That reaches
  // the write error and not the open error.
  setenv("LXLOG", "/dev/full", 1);
  look_up("dog");
  ui.command(IDM_LOG);
  ui.command(menu_id(NOUN, 0));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_INFOW), "Error writing to logfile \"/dev/full\"!");
  EXPECT_EQ(std::string(WinData.info_txt),
            "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
  EXPECT_FALSE(ui.text(ID_EDIT).empty());
}

TEST_F(Browser, LongLogNameIsRefusedNeverCut) {
  // Cut to 255 characters, the name would be that of an unrelated file.
  TempDir dir;
  std::string other = dir.path() + "/";
  // The padding makes this path exactly 255 characters long. The log name adds the 6 characters of
  // "/x.log" and is 261 long, so cutting it at 255 would give precisely this existing file.
  other += std::string(255 - other.size(), 'l');
  { std::ofstream(other) << "keep"; }
  std::string name = other + "/x.log";
  setenv("LXLOG", name.c_str(), 1);
  look_up("dog");
  ui.command(IDM_LOG);
  ui.command(menu_id(NOUN, 0));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_INFOW), "Cannot open logfile \"" + name + "\"!");
  // An unchanged content shows that no record was appended to the file with the shorter name.
  EXPECT_EQ(testing_support::read_file(other), "keep");
  EXPECT_EQ(ui.text(ID_EDIT), expected_report("dog", NOUN, PTR_HYPERNYM, 0));
}

TEST_F(Browser, LogGoesToTheDataDirectoryUnlessLxlogNamesOne) {
  TempDir dir;
  // The fixture has cleared LXLOG, so the log takes its default name, lxoutput.log, in the
  // platform's data directory.
  ui.data_dir = dir.path();
  look_up("dog");
  ui.command(IDM_LOG);
  ui.command(menu_id(NOUN, 2));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(testing_support::read_file(dir.file("lxoutput.log")),
            log_record(WinData.info_txt, ui.text(ID_EDIT)));
}

TEST_F(Browser, OptionsAndZoomAreRememberedBetweenRuns) {
  ui.command(IDM_HELP);
  ui.command(IDM_GLOSS);
  for (int i = 0; i < 40; ++i) ui.action(Action::ZoomIn);  // bounded
  EXPECT_EQ(run(), 0);
  // Options are stored as "1" or "0" and the zoom as a decimal number that stops at kZoomMax.
  EXPECT_EQ(ui.settings["options/help"], "1");
  EXPECT_EQ(ui.settings["options/gloss"], "0");
  EXPECT_EQ(ui.settings["pane/zoom"], std::to_string(kZoomMax));

  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    int16_t hflag, dflag;
    int zoom;
  } cases[] = {
      {"what the last run stored", ui.settings, 1, 0, kZoomMax},
      {"nothing stored", {}, 0, 1, 0},
      {"values of another kind",
       {{"options/help", "yes"}, {"options/gloss", "2"}, {"pane/zoom", "-999"}},
       0,
       1,
       kZoomMin},
  };
  // Every case is a new start with a given store. An option value other than "0" or "1" falls back
  // to the default, which is off for help and on for glosses, while a zoom that is out of range is
  // pulled to the nearest limit: -999 becomes kZoomMin.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LXResetState();
    HeadlessPlatform again;
    again.settings = c.settings;
    again.command(IDM_QUIT);
    EXPECT_EQ(WinMain(again, 1, 0, "", 1), 0);
    EXPECT_EQ(menustate.hflag, c.hflag);
    EXPECT_EQ(dflag, c.dflag);
    EXPECT_EQ(again.item(IDM_HELP)->checked, c.hflag == 1);
    EXPECT_EQ(again.item(IDM_GLOSS)->checked, c.dflag == 1);
    EXPECT_EQ(again.zoom_steps(), c.zoom);
  }
  dflag = 1;
}

TEST_F(Browser, LookUpSearchesTheWordAsIfTypedAndEntered) {
  look_up("dog");
  ui.command(menu_id(NOUN, 0));
  // Only the first line counts and the blanks before it are dropped, so the field gets "Hot Dog"
  // and the search uses "hot_dog".
  ui.action(Action::LookUp, "  Hot Dog\nand more");
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SEARCHW), "Hot Dog");
    EXPECT_EQ(ui.text(ID_INFOW), "Search word: hot_dog");
    EXPECT_EQ(ui.text(ID_EDIT), expected_senses("hot_dog"));
    EXPECT_EQ(ui.focus(), ui.handle_of(ID_SEARCHW)) << "the keys go on to the field";
    EXPECT_TRUE(ui.completions().empty()) << "a looked-up word offers no completions";
    EXPECT_TRUE(ui.history_back());
  });
  ui.action(Action::Back);
  // Going back restores the search report as well as the word in the field, not just the default
  // document of that word.
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_EDIT), expected_report("dog", NOUN, PTR_HYPERNYM, 0));
    EXPECT_EQ(ui.text(ID_SEARCHW), "dog");
  });
  // A word that no part of speech has: suggestions, and the pane moves down
  // for their line while they show.
  ui.type("x");
  ui.enter();
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Not Found: dogx");
    EXPECT_FALSE(ui.links(ID_LINKS).empty());
    EXPECT_EQ(ui.links_lead(ID_LINKS), "Did you mean:");
    // The links line is one control high, so the pane starts 24 lower while it shows and returns
    // to 56 once it is empty.
    EXPECT_EQ(ui.rect(ID_EDIT).top, 56 + 24);
  });
  ui.action(Action::LookUp, "dog");
  ui.then([&] {
    EXPECT_TRUE(ui.links(ID_LINKS).empty());
    EXPECT_EQ(ui.rect(ID_EDIT).top, 56);
  });
  EXPECT_EQ(run(), 0);
}

// Shift+Enter (or the Edit menu's Search Meanings) searches the glosses and
// words: the hits in the pane, their first words on the links line, and
// choosing one looks it up.
TEST_F(Browser, SearchMeaningsShowsTheHitsAndLooksUpTheWordChosen) {
  std::string error;
  // A second handle on the same database gives the expected hits straight from the library,
  // independently of the browser.
  auto db = lexora::Database::Open(testing_support::sample_dict(), &error);
  ASSERT_NE(db, nullptr) << error;
  const std::vector<lexora::SearchHit> hits = lexora::FullTextSearch(*db, "animal that barks");
  // The first hit is indexed further down, so the test must stop here if there is none.
  ASSERT_FALSE(hits.empty());
  const std::string report = crlf(lexora::render::SearchText(hits));
  ui.type("animal that barks");
  ui.action(Action::FullText);
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_EDIT), report);
    EXPECT_NE(report.find("  1. noun ("), std::string::npos) << report;
    EXPECT_EQ(ui.text(ID_INFOW), "Meanings: animal that barks");
    EXPECT_EQ(ui.links_lead(ID_LINKS), "Did you mean:");
    // A fatal failure here leaves only this callback, which is enough to skip the indexing that
    // follows.
    ASSERT_FALSE(ui.links(ID_LINKS).empty());
    EXPECT_EQ(ui.links(ID_LINKS)[0], hits[0].synset.words[0].word);
    EXPECT_EQ(ui.text(ID_BUTTON), "Find");
    EXPECT_FALSE(ui.waiting());
  });
  ui.action(Action::LookUp, "dog");  // its link chosen
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Search word: dog");
    EXPECT_TRUE(ui.links(ID_LINKS).empty());
  });
  ui.action(Action::Back);
  // The history keeps the links along with the report, so both come back together.
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_EDIT), report);
    EXPECT_FALSE(ui.links(ID_LINKS).empty());
  });
  ui.command(IDM_CLEAR);
  ui.type("qqqqq");
  ui.command(IDM_FULLTEXT);
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "No Meaning Found: qqqqq");
    EXPECT_EQ(ui.text(ID_EDIT), "");
    EXPECT_TRUE(ui.links(ID_LINKS).empty());
  });
  EXPECT_EQ(run(), 0);
}

// --- clipboard ----------------------------------------------------------------------------

TEST_F(Browser, CopyNeedsASelection) {
  ui.command(IDM_LICENSE);
  ui.command(IDM_COPY);
  ui.then([&] { EXPECT_EQ(ui.text(ID_INFOW), "Please first select text to be copied!"); });
  ui.then([&] {
    // The whole pane up to its last character, CR LF kept.
    ui.select(0, ui.text(ID_EDIT).size());
  });
  ui.command(IDM_COPY);
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_INFOW), "Selected text copied to clipboard...");
    EXPECT_EQ(ui.clipboard, crlf(lxnotice));
    // The end of the selection is exclusive: 5 to 9 takes the four characters at 5 to 8.
    ui.select(5, 9);
  });
  ui.command(IDM_COPY);
  ui.then([&] {
    EXPECT_EQ(ui.clipboard, crlf(lxnotice).substr(5, 4));
    ui.clipboard_busy = true;
  });
  ui.command(IDM_COPY);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_INFOW), "Copy failed! Another application is using the clipboard.");
}

TEST_F(Browser, PasteTakesFirstLineAndLeavesClipboard) {
  // The leading blank and tab characters are skipped, the text ends at the first line end, and the
  // 300 letters are cut to the 255 that the field takes. The clipboard itself must keep all of its
  // text.
  ui.then([&] { ui.clipboard = "  \t" + std::string(300, 'w') + "\r\nsecond"; });
  ui.command(IDM_PASTE);
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SEARCHW), std::string(255, 'w'));
    EXPECT_EQ(ui.clipboard, "  \t" + std::string(300, 'w') + "\r\nsecond");
    EXPECT_TRUE(ui.enabled(ID_BUTTON));  // the change is reported as for typing
    ui.clipboard = "dog\ncat\nbird";
  });
  // The desktop's paste key in the field takes the same line (inserted at the
  // cursor; the field is emptied first).
  ui.command(IDM_CLEAR);
  ui.paste_key();
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SEARCHW), "dog");
    EXPECT_EQ(ui.clipboard, "dog\ncat\nbird");
    ui.clipboard.reset();
  });
  ui.command(IDM_PASTE);  // empty clipboard: nothing happens
  ui.then([&] {
    EXPECT_EQ(ui.text(ID_SEARCHW), "dog");
    ui.clipboard = "cat";
    ui.clipboard_busy = true;
  });
  ui.command(IDM_PASTE);  // busy: nothing happens
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ui.text(ID_SEARCHW), "dog");
  EXPECT_EQ(ui.clipboard, "cat");
}

TEST_F(Browser, PasteItemFollowsClipboard) {
  ui.open_menu_bar();
  ui.then([&] {
    EXPECT_FALSE(ui.item(IDM_PASTE)->enabled);
    ui.clipboard = "text";
  });
  ui.open_menu_bar();
  ui.then([&] {
    EXPECT_TRUE(ui.item(IDM_PASTE)->enabled);
    ui.clipboard.reset();
    // The clipboard is now both empty and busy. Since a busy clipboard cannot be asked, the item
    // keeps its last state, enabled, and is not grayed.
    ui.clipboard_busy = true;
  });
  ui.open_menu_bar();  // clipboard busy: the item stays as it is
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(ui.item(IDM_PASTE)->enabled);
}

// --- stop polling -------------------------------------------------------------------------

class StopPolling : public Browser {
 protected:
  void SetUp() override {
    Browser::SetUp();
    // One complete run creates the windows, so that the button has a handle and a rectangle. The
    // lines after it set up the state of a search in progress, with no stop asked for and the
    // mouse captured by the button, and the tests then call stopsearch directly.
    ASSERT_EQ(run(), 0);
    menustate.newsearch = 0;
    abortsearch = 0;
    ui.capture(ui.handle_of(ID_BUTTON));
  }
  void TearDown() override {
    abortsearch = 0;
    Browser::TearDown();
  }
  Point inside() const { return ui.screen_center(ID_BUTTON); }
  // The point is 200 below the button's centre, far outside a control that is 24 high.
  Point outside() const { return {inside().x, inside().y + 200}; }
};

TEST_F(StopPolling, PressInsideReleasedOutsideStops) {
  EXPECT_EQ(stopsearch(), 0);  // nothing pending
  ui.press(inside());
  ui.release(outside());
  // Each call takes one mouse message. The press only notes where it happened, and the release
  // completes the stop. The place of the press decides, so releasing outside still counts.
  EXPECT_EQ(stopsearch(), 0);
  EXPECT_EQ(stopsearch(), 1);
  EXPECT_EQ(abortsearch, 1);
  EXPECT_EQ(stopsearch(), 0);  // no message: 0 whatever abortsearch holds
}

TEST_F(StopPolling, PressOutsideReleasedInsideDoesNotStop) {
  ui.press(outside());
  ui.release(inside());
  ui.press(outside());
  // Three messages are queued and four calls made, so the last call finds nothing. A release over
  // the button does not stop the search when its press was elsewhere.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stopsearch(), 0);
  EXPECT_EQ(abortsearch, 0);
  EXPECT_EQ(ui.pending(), 0u);  // every mouse message was taken
}

TEST_F(StopPolling, KeyboardInputWaits) {
  ui.type("abc");
  ui.press(inside());
  ui.release(inside());
  // The characters were queued first, yet this call already takes the press: polling picks out
  // mouse messages and leaves the keys in the queue.
  EXPECT_EQ(stopsearch(), 0);
  EXPECT_EQ(stopsearch(), 1);
  EXPECT_EQ(ui.pending(), 3u);  // the three characters wait
}

TEST_F(Browser, StopDuringLongSearchAbortsIt) {
  bool checked = false;
  // The callback queued below refers to this variable, which gets its body only later. That works
  // because nothing in the queue runs before run().
  std::function<void()> check;
  // The search begins only once the stop is asked for, however fast it is.
  lxstate.before_search = [] {
    // The wait ends as soon as the stop flag is set, and after about 5 seconds at the latest (5000
    // times 1 ms), so a lost click fails the test without hanging it.
    for (int i = 0; i < 5000 && !worker_stop->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  look_up("entity");
  ui.type("x");  // edited before the search: the Stop click must not update the menus
  ui.then([&] {
    ui.command(menu_id(NOUN, 6));
    // Pressed and released on the button: a click, which also reaches the window.
    ui.click(ui.screen_center(ID_BUTTON));
    ui.then([&] {
      checked = true;
      check();
    });
  });
  check = [&] {
    // Searching backwards from position 0 tests for a prefix. The notice must come first, and
    // whatever text follows it is left open.
    EXPECT_EQ(ui.text(ID_EDIT).rfind("Search Aborted...", 0), 0u);
    EXPECT_EQ(ui.text(ID_INFOW), "Hyponyms of Noun entity");
    EXPECT_FALSE(ui.enabled(ID_BUTTON));
  };
  EXPECT_EQ(run(), 0);
  // The nested callback must really have run, or its expectations would have been skipped
  // unnoticed.
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace lxwin
