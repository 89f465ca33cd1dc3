// The window browser under hostile input, posted to the headless message
// queue as a user (or a careless program) would: overlong and odd words,
// malformed sense lists, patterns for the grep items, unusable log files,
// degenerate window sizes and strange clipboard contents.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desk.h"
#include "lexora/lexora.h"
#include "lxwin.h"
#include "menu.h"
#include "misc.h"
#include "pane_support.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace lxwin {
namespace {

using pane_support::crlf;
using testing_support::TempDir;

const std::string kOrdered = "Synonyms / Hypernyms (Ordered by Frequency)";

// The status line holds at most 255 characters.
std::string status(const std::string& s) { return s.substr(0, 255); }

// `n` characters of `unit` repeated.
std::string repeat(const std::string& unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

// `text` `n` times.
std::string times(const std::string& text, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += text;
  return s;
}

// Equality of long texts, reported by their first difference.
::testing::AssertionResult same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure()
         << "texts of " << got.size() << " and " << want.size() << " bytes differ at " << at
         << ": \"" << got.substr(at, 40) << "\" against \"" << want.substr(at, 40) << "\"";
}

// The word the menu update makes of a field text: 255 characters at most,
// blanks as underscores, ASCII capitals lowered, cut at an adjective marker.
std::string as_word(std::string field) {
  if (field.size() > 255) field.resize(255);
  for (char& c : field) {
    if (c == ' ') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return field.substr(0, field.find('('));
}

// What the pane shows for one search of `word` and its base forms.
std::string report(const std::string& word, int pos, int type, int sense) {
  std::string text = findtheinfo(word.c_str(), pos, type, sense);
  std::vector<std::string> bases;
  for (char* b = morphstr(word.c_str(), pos); b != nullptr; b = morphstr(nullptr, pos))
    bases.push_back(b);
  for (const std::string& b : bases) text += findtheinfo(b.c_str(), pos, type, sense);
  return crlf(text);
}

// Runs a fresh browser over the input that `queue` posts, then Quit.
struct Session {
  HeadlessPlatform ui;
  int code = -1;

  explicit Session(const std::function<void(HeadlessPlatform&)>& queue) {
    LXResetState();
    queue(ui);
    ui.command(IDM_QUIT);
    code = WinMain(ui, 1, 0, "", 1);
  }
};

class Hostile : public ::testing::Test {
 protected:
  // Expected reports are read before the first browser opens the database.
  static void SetUpTestSuite() { ASSERT_EQ(lxinit(), 0); }
  void SetUp() override { unsetenv("LXLOG"); }
  void TearDown() override {
    unsetenv("LXLOG");
    abortsearch = 0;
  }
};

// --- search words -------------------------------------------------------------

TEST_F(Hostile, OverlongOddAndControlWordsAreCutAndShown) {
  struct Case {
    const char* name;
    std::string text;
    bool paste;         // through the clipboard, else typed
    std::string field;  // what the search field then holds
  } cases[] = {
      {"typed 256", repeat("Big Apple ", 256), false, repeat("Big Apple ", 256)},
      {"typed 4096", repeat("Big Apple ", 4096), false, repeat("Big Apple ", 4096)},
      {"typed 100000", repeat("DOG", 100000), false, repeat("DOG", 100000)},
      {"pasted 256", repeat("Big Apple ", 256), true, repeat("Big Apple ", 255)},
      {"pasted 4096", repeat("x", 4096), true, repeat("x", 255)},
      {"pasted 100000", repeat("Dog", 100000), true, repeat("Dog", 255)},
      {"typed high bytes", "Caf\xC9 \x80\xFF", false, "Caf\xC9 \x80\xFF"},
      {"pasted high bytes", "\xE9t\xE9\r\nx", true, "\xE9t\xE9"},
      // The field takes no control characters from the keyboard.
      {"typed tab and line feed", "d\to\ng", false, "dog"},
      {"typed CR inside", "do\rg", false, "dog"},  // Enter after "do", then "g"
      {"pasted tab inside", "dog\tcat", true, "dog\tcat"},
      {"pasted leading blanks and lines", "\t\r\n  dog\r\ncat", true, "dog"},
      {"pasted bell and escape", "do\x07g\x1b", true, "do\x07g\x1b"},
      {"format directives", "%s%n%x%%", false, "%s%n%x%%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s([&](HeadlessPlatform& ui) {
      if (c.paste) {
        ui.then([&ui, &c] { ui.clipboard = c.text; });
        ui.command(IDM_PASTE);
      } else {
        ui.type(c.text);
      }
      ui.enter();
      ui.command(menu_id(NOUN, 0));
      ui.command(menu_id(VERB, 8));
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_FALSE(s.ui.ran_dry());
    EXPECT_EQ(s.ui.text(ID_SEARCHW), c.field);
    std::string word = as_word(c.field);
    EXPECT_EQ(menustate.word, word);
    bool found = false;
    for (int p = NOUN; p <= ADV; ++p) found = found || s.ui.popup_enabled(p + 1);
    // The status texts kept, without the "Searching..." shown while a search runs.
    std::vector<std::string> shown = s.ui.text_history(ID_INFOW);
    std::erase(shown, std::string(kSearchingText));
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 3], status((found ? "Search word: " : "Not Found: ") + word));
    EXPECT_EQ(shown[shown.size() - 2], status(kOrdered + " of Noun " + word));
    EXPECT_EQ(shown.back(), status("Grep of Verb " + word));
    EXPECT_TRUE(same(s.ui.text(ID_EDIT), report(word, VERB, SEARCH_GREP, 0)));
    EXPECT_FALSE(s.ui.waiting());
    EXPECT_EQ(s.ui.captured(), 0);
  }
}

// A word found in the database still behaves after a long tail of blanks.
TEST_F(Hostile, WordWithOverlongTailOfBlanks) {
  Session s([](HeadlessPlatform& ui) {
    ui.type("dog" + std::string(5000, ' '));
    ui.enter();
  });
  ASSERT_EQ(s.code, 0);
  std::string word = "dog" + std::string(252, '_');
  EXPECT_EQ(menustate.word, word);
  EXPECT_EQ(s.ui.text(ID_INFOW), status("Search word: " + word));
}

// --- sense lists ------------------------------------------------------------------

TEST_F(Hostile, MalformedSenseListsRunAllSensesOrNone) {
  std::string all = report("dog", NOUN, PTR_HYPERNYM, 0);
  std::string first = report("dog", NOUN, PTR_HYPERNYM, 1);
  std::string second = report("dog", NOUN, PTR_HYPERNYM, 2);
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  std::string many = repeat("1,", 20000);  // 10,000 entries; the field is read up to 255
  struct Case {
    std::string field;
    std::string pane;
  } cases[] = {
      {"99999999999999999999", ""},  // a sense no word has
      {"65537", ""},                 // not taken modulo 16 bits
      {"4294967297", ""},
      {"2147483648,1", first},
      {"12345678,2", second},   // cut to its first 7 digits, then the next item
      {"00000000002", second},  // leading zeros are no digits of the number
      {"0000000,1", ""},        // zero ends the list however it is written
      {"-1", all},
      {"1,-2", all},
      {"+1", all},
      {",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", ""},
      {"1" + repeat(",", 300), first},
      {many, times(first, 128)},
      {"one", all},
      {"1a", all},
      {"1 ", all},
      {"\xB9", all},
      {"2,1", second + first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sense field \"" + c.field.substr(0, 40) + "\"");
    Session s([&](HeadlessPlatform& ui) {
      ui.type("dog");
      ui.enter();
      ui.type(c.field, ID_SENSEW);
      ui.command(menu_id(NOUN, 0));
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_TRUE(same(s.ui.text(ID_EDIT), c.pane));
    EXPECT_EQ(s.ui.text(ID_INFOW), kOrdered + " of Noun dog");
    EXPECT_EQ(s.ui.text(ID_BUTTON), "Find");
    EXPECT_FALSE(s.ui.enabled(ID_BUTTON));
  }
}

// --- patterns for the grep items ------------------------------------------------------

TEST_F(Hostile, PatternCharactersInGrepItems) {
  struct Case {
    const char* word;  // as typed
    bool empty;        // the pattern cannot compile: nothing is listed
  } cases[] = {
      {"[", true},         {"[a-", true},
      {"a]", false},       {"a)", true},
      {"(a+)+", false},  // cut at the marker: every lemma
      {"a**", true},       {"*a", true},
      {"+", true},         {"?x", true},
      {"\\", true},        {"a|", false},
      {"|", false},        {"^", false},
      {"$", false},        {".", false},
      {"[^a]", false},     {"[]", true},
      {"x{2}", false},     {"a+a+a+a+a+a+a+a+a+a+a+a+a+a+b", false},
      {"\xE9[\xFF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Session s([&](HeadlessPlatform& ui) {
      ui.type(c.word);
      ui.enter();
      // The grep items are picked even though the menus are grayed.
      for (int p = NOUN; p <= ADV; ++p) {
        int grep = menu_id(p, menu_entries(p) - 1);
        ui.command(grep);
        ui.then([&ui, &c, p] {
          std::string word = as_word(c.word);
          EXPECT_EQ(ui.text(ID_INFOW),
                    status(std::string("Grep of ") + partlabels[p] + " " + word));
          std::string want = report(word, p, SEARCH_GREP, 0);
          EXPECT_TRUE(same(ui.text(ID_EDIT), want));
          if (c.empty) {
            EXPECT_EQ(want, "") << "part " << p;
          }
        });
      }
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_FALSE(s.ui.ran_dry());
  }
  // The cut pattern is empty and lists every noun lemma.
  Session s([](HeadlessPlatform& ui) {
    ui.type("(a+)+");
    ui.enter();
    ui.command(menu_id(NOUN, 13));
  });
  EXPECT_EQ(s.ui.text(ID_INFOW), "Grep of Noun ");
  EXPECT_NE(s.ui.text(ID_EDIT).find("\tdog\r\n"), std::string::npos);
}

// --- log files that cannot be used --------------------------------------------------------

TEST_F(Hostile, UnusableLogFilesAreReportedAndSearchesGoOn) {
  TempDir dir;
  std::string long_missing = dir.file("missing/" + std::string(400, 'l'));
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string deep = dir.path();
  while (deep.size() < 5000) deep += "/" + std::string(200, 'd');
  struct Case {
    const char* name;
    std::string lxlog;
    std::string message;
  } cases[] = {
      // A name longer than a log name may be is refused as it is, never cut.
      {"overlong path", long_missing, "Cannot open logfile \"" + long_missing + "\"!"},
      {"path beyond any limit", deep, "Cannot open logfile \"" + deep + "\"!"},
      {"a directory", dir.path(), "Cannot open logfile \"" + dir.path() + "\"!"},
      {"empty name", "", "Cannot open logfile \"\"!"},
      {"a pipe nobody reads", fifo, "Cannot open logfile \"" + fifo + "\"!"},
      {"below a plain file", "/dev/null/x.log", "Cannot open logfile \"/dev/null/x.log\"!"},
      {"full device", "/dev/full", "Error writing to logfile \"/dev/full\"!"},
  };
  std::string want = report("dog", NOUN, PTR_HYPERNYM, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LXLOG", c.lxlog.c_str(), 1);
    Session s([&](HeadlessPlatform& ui) {
      ui.type("dog");
      ui.enter();
      ui.command(IDM_LOG);
      ui.command(menu_id(NOUN, 0));
      ui.then([&ui, &c, &want] {
        EXPECT_EQ(ui.text(ID_INFOW), c.message);
        EXPECT_TRUE(same(ui.text(ID_EDIT), want));
      });
      ui.command(menu_id(NOUN, 0));  // and again after every search
      ui.then([&ui, &c] { EXPECT_EQ(ui.text(ID_INFOW), c.message); });
      ui.resize(500, 300);
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(s.ui.text(ID_INFOW), kOrdered + " of Noun dog");
    EXPECT_TRUE(s.ui.boxes().empty());
  }
}

// A pipe with a reader is a log like any other.
TEST_F(Hostile, LogIntoPipeWithReader) {
  TempDir dir;
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  setenv("LXLOG", fifo.c_str(), 1);
  Session s([](HeadlessPlatform& ui) {
    ui.type("dog");
    ui.enter();
    ui.command(IDM_LOG);
    ui.command(menu_id(NOUN, 2));
  });
  ASSERT_EQ(s.code, 0);
  std::string got(4096, '\0');
  ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, "Antonyms of Noun dog\r\n" + s.ui.text(ID_EDIT) + "\r\n ####\r\n");
  EXPECT_EQ(s.ui.text(ID_INFOW), "Antonyms of Noun dog");
}

// --- window sizes ----------------------------------------------------------------------------

TEST_F(Hostile, DegenerateAndHugeSizes) {
  struct Case {
    uint32_t w, h;  // the words of the size message
    int16_t pane_w, pane_h;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 1, 1, 0},
      {56, 56, 56, 0},  // exactly the top rows
      {57, 57, 57, 1},
      {32767, 32767, 32767, 32767 - 56},
      {40000, 50000, 32767, 32767 - 56},  // beyond 16 signed bits: as large as can be
      {65535, 65535, 32767, 32767 - 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Session s([&](HeadlessPlatform& ui) {
      ui.resize(640, 400);
      ui.post_main(MessageKind::Size, 0, (c.w & 0xFFFF) | (c.h << 16));
      ui.type("dog");
      ui.enter();
      ui.command(menu_id(NOUN, 0));
    });
    ASSERT_EQ(s.code, 0);
    Rect pane = s.ui.rect(ID_EDIT);
    EXPECT_EQ(pane.top, 56);
    EXPECT_EQ(pane.right - pane.left, c.pane_w);
    EXPECT_EQ(pane.bottom - pane.top, c.pane_h);
    for (int id : {ID_RW1, ID_INFOW, ID_BUTTON}) {
      Rect r = s.ui.rect(id);
      EXPECT_GE(r.right, r.left) << id;
      EXPECT_GE(r.bottom, r.top) << id;
    }
    EXPECT_EQ(s.ui.rect(ID_INFOW).right, c.pane_w);
    // The button never moves over the sense field.
    EXPECT_GE(s.ui.rect(ID_BUTTON).left, s.ui.rect(ID_SENSEW).right);
    EXPECT_EQ(s.ui.text(ID_INFOW), kOrdered + " of Noun dog");
    EXPECT_TRUE(same(s.ui.text(ID_EDIT), report("dog", NOUN, PTR_HYPERNYM, 0)));
  }
}

TEST_F(Hostile, StartsInClientAreaSmallerThanTheTopRows) {
  for (int16_t side : {0, 1, 55}) {
    SCOPED_TRACE(side);
    Session s([side](HeadlessPlatform& ui) { ui.client = {side, side}; });
    ASSERT_EQ(s.code, 0);
    Rect pane = s.ui.rect(ID_EDIT);
    EXPECT_EQ(pane.right - pane.left, side);
    EXPECT_EQ(pane.bottom - pane.top, 0);
    EXPECT_GE(s.ui.rect(ID_BUTTON).left, s.ui.rect(ID_SENSEW).right);
  }
}

// --- clipboard ---------------------------------------------------------------------------------

TEST_F(Hostile, ClipboardContentsOfEveryShape) {
  std::string mb(1 << 20, 'w');
  struct Case {
    const char* name;
    std::string clip;
    std::string field;
    bool found = false;
  } cases[] = {
      {"empty", "", ""},
      {"single CR", "\r", ""},
      {"single LF", "\n", ""},
      {"line ends only", "\r\n\r\n\r\n", ""},
      {"blanks only", std::string(1 << 20, ' '), ""},
      {"1 MB without line end", mb, std::string(255, 'w')},
      {"1 MB, line end last", mb + "\r\n", std::string(255, 'w')},
      {"short, no line end", "no line end", "no line end"},
      {"CR alone ends the line", "dog\rcat", "dog", true},
      {"embedded zero", std::string("dog\0cat", 7), "dog", true},
      {"255 then more", std::string(255, 'a') + "b", std::string(255, 'a')},
      {"no half character at the cut", std::string(254, 'a') + "\xc3\xa9", std::string(254, 'a')},
      {"characters beyond Latin-1 kept", "\xe6\x97\xa5\xe6\x9c\xac\n", "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s([&](HeadlessPlatform& ui) {
      ui.type("old");
      ui.then([&ui, &c] { ui.clipboard = c.clip; });
      ui.open_menu_bar();
      ui.then([&ui] { EXPECT_TRUE(ui.item(IDM_PASTE)->enabled); });
      ui.command(IDM_PASTE);
      ui.enter();
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(s.ui.text(ID_SEARCHW), c.field);
    EXPECT_EQ(s.ui.clipboard, c.clip) << "the desktop's clipboard is left as it was";
    EXPECT_EQ(s.ui.text(ID_INFOW),
              status((c.found ? "Search word: " : "Not Found: ") + as_word(c.field)));
  }
}

TEST_F(Hostile, CopyWithSelectionsOutsideThePane) {
  struct Case {
    size_t start, end;
    bool copies;
  } cases[] = {
      {0, 0, false},           {7, 3, false}, {0, SIZE_MAX, true}, {SIZE_MAX - 1, SIZE_MAX, false},
      {100000, 100001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    Session s([&](HeadlessPlatform& ui) {
      ui.command(IDM_LICENSE);
      ui.then([&ui, &c] { ui.select(c.start, c.end); });
      ui.command(IDM_COPY);
    });
    ASSERT_EQ(s.code, 0);
    if (c.copies) {
      EXPECT_EQ(s.ui.text(ID_INFOW), "Selected text copied to clipboard...");
      EXPECT_EQ(s.ui.clipboard, crlf(lxnotice));
    } else {
      EXPECT_EQ(s.ui.text(ID_INFOW), "Please first select text to be copied!");
      EXPECT_FALSE(s.ui.clipboard.has_value());
    }
  }
}

// --- stray messages ------------------------------------------------------------------------------

TEST_F(Hostile, StrayMessagesChangeNothing) {
  Session s([](HeadlessPlatform& ui) {
    // The classic pane: a taken completion then only fills the field.
    ui.settings[kSensesSetting] = "0";
    ui.type("dog");
    ui.enter();
    for (uint32_t id : {0u, 1u, 20u, 25u, 30u, 32u, 47u, 48u, 64u, 74u, 96u, 102u, 128u, 133u, 150u,
                        0xFFFFu, 0xFFFFFFFFu})
      ui.post_main(MessageKind::Command, id, 0);
    ui.key('\0');
    ui.post(Message{0, MessageKind::Char, 0xFFFFFFFFu, 0, {}, {}});
    // Actions the platform never sends, and a worker's end without a search.
    ui.post_main(MessageKind::Action, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ui.action(Action::Paste, {}, 0xFFFFFFFFu);
    ui.action(Action::Completed, std::string(1000, 'x') + "\n");
    ui.post_main(MessageKind::Done, 7, 0);
    ui.release({0, 0});
    ui.press({-100000, 100000});
    ui.release({0, 0});
  });
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(s.ui.text(ID_INFOW), "Search word: dog");
  EXPECT_EQ(s.ui.text(ID_EDIT), "");
  EXPECT_EQ(s.ui.text(ID_SEARCHW), std::string(255, 'x'));
  EXPECT_TRUE(s.ui.boxes().empty());
}

}  // namespace
}  // namespace lxwin
