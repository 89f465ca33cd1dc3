// The desktop window on real widgets (offscreen): typing, Enter, menu
// actions, a Stop press during a long search, and what the window shows.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desk.h"
#include "lexora/lexora.h"
#include "lxwin.h"
#include "menu.h"
#include "platform/qt/qt_platform.h"
#include "qt_harness.h"
#include "support/test_support.h"

namespace lxwin {
namespace {

using qt_harness::app;
using qt_harness::quit;
using testing_support::TempDir;

// The program's pane text ends its lines with "\r\n", while the Qt widget reports "\n" alone.
// Taking the '\r' out makes the two comparable: "a\r\nb" becomes "a\nb".
std::string shown(const std::string& pane) {
  std::string s;
  for (char c : pane)
    if (c != '\r') s += c;
  return s;
}

// Runs the browser; `steps` run one after another from the message loop, each
// once the program is idle (no search running). The last step should quit.
class Session {
 public:
  using Step = qt_harness::Step;

  // `during_search` is called repeatedly while a search runs, so callbacks passed here keep their
  // own flags to act once. `interval_ms` paces the calls; tests that must act during a search pass
  // a small value.
  int run(std::vector<Step> steps, const Step& during_search = {}, int interval_ms = 15) {
    // Widgets need an application object, so this comes before the steps are run.
    app();
    // Each run starts as a first run unless a test keeps what the last one stored.
    if (!keep_settings) {
      QSettings settings(QStringLiteral("lexora"), QStringLiteral("lxwin"));
      // The order matters: clearing after the value below was stored would wipe it again. A run
      // with keep_settings skips both, so it also inherits the "0" which an earlier session stored
      // for the senses.
      settings.clear();
      // These sessions look at the classic pane unless a test asks for the senses.
      if (!senses_at_once)
        settings.setValue(QString::fromLatin1(kSensesSetting), QStringLiteral("0"));
    }
    return qt_harness::run_steps(platform, std::move(steps), during_search, interval_ms);
  }

  // Held by the session, so the references the steps receive stay valid for the whole run, and the
  // state can still be looked at after run() has returned.
  QtPlatform platform;
  // Set before run() on a second Session to test what the first one remembered, such as the window
  // size or the zoom.
  bool keep_settings = false;
  // Has an effect only while keep_settings is false, since it is read inside that branch.
  bool senses_at_once = false;
};

// A menu item's text as shown: its mnemonic marker taken out.
std::string item_text(const QAction* a) {
  QString t = a->text();
  QString out;
  for (qsizetype i = 0; i < t.size(); ++i) {
    // Skipping the marker and then copying the next character unseen handles the doubled form as
    // well: "&File" gives "File" and "A&&B" gives "A&B". A '&' at the very end has nothing after
    // it and is kept.
    if (t[i] == QLatin1Char('&') && i + 1 < t.size()) ++i;
    out += t[i];
  }
  return out.toStdString();
}

// Gives nullptr when the window with this id is of another class. The callers mostly use the
// result directly, so the type named there has to match the control that the platform creates for
// the id.
template <typename T>
T* w(QtPlatform& p, int id) {
  return qobject_cast<T*>(p.widget(id));
}

// The keys are added to what the field already holds. A test that looks up a second word this way
// has to clear or select the old text first, or "wet" would arrive as "dogwet". Pass ASCII words,
// since the bytes are read as Latin-1.
void type_word(QtPlatform& p, const char* word) {
  auto* field = w<QLineEdit>(p, ID_SEARCHW);
  QTest::keyClicks(field, QString::fromLatin1(word));
  QTest::keyClick(field, Qt::Key_Return);
}

class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The open database is state of the whole process, so it is chosen anew before each test of
    // this fixture and does not depend on which suite ran before.
    ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
    // A log name inherited from the user's environment would otherwise be picked up by the program
    // under test; the history test sets its own afterwards.
    unsetenv("LXLOG");
  }
};

// The first step checks the window as it opens and then resizes it; the second checks that the
// layout followed. They are separate because the resize has to pass through the event loop.
TEST_F(QtWindow, WindowTitleMenusAndLayoutFromFontMetrics) {
  Session s;
  int code = s.run(
      {[](QtPlatform& p) {
         QMainWindow* mw = p.main_window();
         EXPECT_EQ(mw->windowTitle().toStdString(), "Lexora for Windows v1.5");
         EXPECT_FALSE(mw->windowIcon().isNull());
         // Sharp at twice the usual scale.
         EXPECT_TRUE(mw->windowIcon().availableSizes().contains(QSize(256, 256)));
         QStringList titles;
         for (QAction* a : mw->menuBar()->actions()) titles << a->text();
         // Only the first seven titles are compared, so menus after Options do not matter here.
         // The '&' marks are part of the expected text, which also pins the mnemonic letters.
         EXPECT_EQ(titles.mid(0, 7).join('|').toStdString(),
                   "&File|&Edit|&Noun|&Verb|&Adjective|Adve&rb|&Options");
         // Positions 2 to 5 are the Noun, Verb, Adjective and Adverb menus; with no word looked up
         // yet there is nothing to search in them.
         for (int pos = 2; pos <= 5; ++pos) EXPECT_FALSE(p.popup(pos)->menuAction()->isEnabled());
         EXPECT_TRUE(p.action(IDM_GLOSS)->isChecked());
         EXPECT_EQ(p.action(IDM_ABOUT)->text().toStdString(), "A&bout ...");

         auto* status = w<QLabel>(p, ID_INFOW);
         EXPECT_EQ(status->text().toStdString(), kNoWordText);
         EXPECT_TRUE(status->alignment() & Qt::AlignHCenter);
         auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
         EXPECT_TRUE(pane->isReadOnly());
         // Fixed pitch as the user sees it, whatever the face says of itself.
         QFontMetrics pm(pane->font());
         EXPECT_EQ(pm.horizontalAdvance(QLatin1Char('i')), pm.horizontalAdvance(QLatin1Char('W')))
             << QFontInfo(pane->font()).family().toStdString();
         auto* button = w<QPushButton>(p, ID_BUTTON);
         EXPECT_EQ(button->text().toStdString(), "Find");
         EXPECT_FALSE(button->isEnabled());

         // The rows follow the geometry rules for the real font.
         const Layout& r = WinData.r;
         QFontMetrics fm(mw->centralWidget()->font());
         // A row is two text lines high, and a negative leading, which some fonts report, counts
         // as zero. A font of height 16 with leading -1 gives 2 * (16 + 0) = 32.
         EXPECT_EQ(r.height, 2 * (fm.height() + std::max(0, fm.leading())));
         EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->geometry(),
                   QRect(r.searchw.x, r.y, r.searchw.l, r.buttonh));
         EXPECT_EQ(r.searchw.l, 10 * fm.maxWidth());
         // Multiplied before the integer division, as in the layout itself: a row of 32 puts the
         // pane at 7 * 32 / 4 = 56, while 7 / 4 * 32 would give 32.
         EXPECT_EQ(pane->geometry().top(), (7 * r.height) / 4);
         EXPECT_EQ(pane->geometry().width(), mw->centralWidget()->width());
         // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1
         // to compare it with a height.
         EXPECT_EQ(pane->geometry().bottom() + 1, mw->centralWidget()->height());
         EXPECT_GE(button->geometry().left(), r.sensew.x + r.sensew.l);

         // Grows both ways, so the next step can tell a pane that follows the window from one that
         // kept its first size.
         mw->resize(mw->width() + 120, mw->height() + 60);
       },
       [](QtPlatform& p) {
         // The resize reached the layout.
         QMainWindow* mw = p.main_window();
         auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
         EXPECT_EQ(pane->geometry().width(), mw->centralWidget()->width());
         EXPECT_EQ(pane->geometry().bottom() + 1, mw->centralWidget()->height());
         // The status label spans the full width, which is what keeps its centred text in the
         // middle after a resize.
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->width(), mw->centralWidget()->width());
         quit(p);
       }});
  EXPECT_EQ(code, 0);
}

// One long session in which each step relies on the state left by the one before: look up, search
// from the menu, copy, paste, look up with the button, then the help texts and the gloss switch.
TEST_F(QtWindow, TypingEnterAndMenuSearchShowReport) {
  Session s;
  // Holds what the copy key produced until the following step has the menu's copy to compare with
  // it.
  std::string want;
  int code = s.run(
      {[](QtPlatform& p) { type_word(p, "dog"); },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog");
         EXPECT_TRUE(p.popup(2)->menuAction()->isEnabled());
         QAction* first = p.action(menu_id(NOUN, 0));
         EXPECT_EQ(item_text(first), "Synonyms of dog (ordered)");
         EXPECT_TRUE(first->isEnabled());
         // The mask has one bit for each kind of search the word supports. The menu entry has to
         // follow the antonym bit in both directions, so the test holds whether or not the sample
         // database has antonyms for the word.
         uint32_t mask = is_defined("dog", NOUN);
         EXPECT_EQ(p.action(menu_id(NOUN, 2))->isEnabled(), (mask & (1u << PTR_ANTONYM)) != 0);
         // The lookup has used up the typed word; the button comes back once the field is edited,
         // as the paste further down shows.
         EXPECT_FALSE(w<QPushButton>(p, ID_BUTTON)->isEnabled());
         first->trigger();
       },
       [&](QtPlatform& p) {
         auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
         // Compares the widget with the program's own copy of the text, so a loss on the way into
         // the widget is seen. The check below rules out that both are merely empty.
         EXPECT_EQ(pane->toPlainText().toStdString(), shown(p.get_text(WinData.ed)));
         EXPECT_FALSE(pane->toPlainText().isEmpty());
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(),
                   "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
         EXPECT_EQ(w<QPushButton>(p, ID_BUTTON)->text().toStdString(), "Find");
         // A null override cursor means that the wait cursor shown during the search was taken off
         // again.
         EXPECT_EQ(QApplication::overrideCursor(), nullptr);
         // Copy a selection: the clipboard gets the desktop's line ends,
         // the same text as the pane's own copy key gives.
         QTextCursor c = pane->textCursor();
         c.setPosition(0);
         // Reaches past the first line end on purpose, to see how it is copied. With the '\n' at
         // index 10 the selection covers 13 characters: ten of the first line, the line end and
         // two of the second.
         c.setPosition(pane->toPlainText().indexOf('\n') + 3, QTextCursor::KeepAnchor);
         pane->setTextCursor(c);
         QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
         want = QGuiApplication::clipboard()->text().toStdString();
         // Emptied so that the comparison in the next step cannot succeed with the text the copy
         // key left behind.
         QGuiApplication::clipboard()->clear();
         p.action(IDM_COPY)->trigger();
       },
       [&](QtPlatform& p) {
         std::string clip = QGuiApplication::clipboard()->text().toStdString();
         EXPECT_EQ(clip, want);
         // The selection began at position 0, so the copied text has to be a prefix of the pane.
         EXPECT_EQ(clip, shown(p.get_text(WinData.ed)).substr(0, clip.size()));
         EXPECT_EQ(clip.find('\r'), std::string::npos);
         EXPECT_NE(clip.find('\n'), std::string::npos);
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(),
                   "Selected text copied to clipboard...");
         // Blanks in front, a Windows line end and a second line: the paste has to reduce all this
         // to "Wet" while the clipboard itself keeps the text as it was set.
         QGuiApplication::clipboard()->setText("  Wet\r\nsecond line");
         p.popup(1)->popup(QPoint(0, 0));  // opening a menu sets Paste's state
       },
       [&](QtPlatform& p) {
         p.popup(1)->hide();
         EXPECT_TRUE(p.action(IDM_PASTE)->isEnabled());
         p.action(IDM_PASTE)->trigger();
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "Wet");
         EXPECT_TRUE(w<QPushButton>(p, ID_BUTTON)->isEnabled());
         // The desktop's clipboard is left as it was.
         EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "  Wet\r\nsecond line");
         // The button runs the menu update.
         QTest::mouseClick(w<QPushButton>(p, ID_BUTTON), Qt::LeftButton);
       },
       [&](QtPlatform& p) {
         // Typed as "Wet" and looked up in lower case; the status line shows the form that was
         // searched.
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: wet");
         EXPECT_TRUE(p.popup(4)->menuAction()->isEnabled());
         p.action(IDM_LICENSE)->trigger();
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QPlainTextEdit>(p, ID_EDIT)->toPlainText().toStdString(),
                   std::string(lxnotice));
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "License Document.");
         p.action(IDM_HELP)->trigger();
       },
       [&](QtPlatform& p) {
         EXPECT_TRUE(p.action(IDM_HELP)->isChecked());
         p.action(IDM_GLOSS)->trigger();
       },
       [&](QtPlatform& p) {
         EXPECT_FALSE(p.action(IDM_GLOSS)->isChecked());
         // The menu action works on a global flag, so the check mark and the flag are compared
         // separately.
         EXPECT_EQ(dflag, 0);
         // Toggles back, because the flag is global to the process and would otherwise stay off
         // for the tests that follow.
         p.action(IDM_GLOSS)->trigger();
         quit(p);
       }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, ScreenshotAfterSearch) {
  Session s;
  int code = s.run({[](QtPlatform& p) {
                      p.main_window()->resize(820, 560);
                      type_word(p, "dog");
                    },
                    [](QtPlatform& p) { p.action(menu_id(NOUN, 0))->trigger(); },
                    [](QtPlatform& p) {
                      QPixmap shot = p.main_window()->grab();
                      ASSERT_FALSE(shot.isNull());
                      // LXWIN_SCREENSHOT names where to keep it.
                      TempDir tmp;
                      // Without the variable the picture goes into a temporary directory. `tmp`
                      // has to live until the file was read back below, so it is declared in the
                      // same step.
                      std::string out = tmp.file("lxwin.png");
                      if (const char* file = std::getenv("LXWIN_SCREENSHOT")) out = file;
                      EXPECT_TRUE(shot.save(QString::fromStdString(out)));
                      // Reading the file back shows that it is a complete picture of the expected
                      // size, which the result of save() alone does not.
                      QImage back(QString::fromStdString(out));
                      EXPECT_EQ(back.size(), shot.size());
                      quit(p);
                    }});
  EXPECT_EQ(code, 0);
}

// The window with what lies over it (the completion list is a window of its own).
QPixmap window_shot(QtPlatform& p) {
  QMainWindow* mw = p.main_window();
  // grab() paints this window and its children only, so the open completion list has to be drawn
  // on top separately.
  QPixmap shot = mw->grab();
  if (p.completer() != nullptr && p.completer()->popup()->isVisible()) {
    QWidget* popup = p.completer()->popup();
    // Lives in the inner block so that painting has ended before the pixmap is returned. The
    // offset turns screen positions into window positions: a list at (130, 220) over a window at
    // (100, 100) is drawn at (30, 120).
    QPainter painter(&shot);
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - mw->mapToGlobal(QPoint(0, 0)),
                       popup->grab());
  }
  return shot;
}

// Pictures for the documentation: LXWIN_SHOTS names a directory to keep them in.
void keep_shot(QtPlatform& p, const std::string& name) {
  QPixmap shot = window_shot(p);
  TempDir tmp;
  std::string out = tmp.file(name);
  // The name is kept under the given directory, so several pictures of one run do not overwrite
  // each other, unlike LXWIN_SCREENSHOT, which names a single file.
  if (const char* dir = std::getenv("LXWIN_SHOTS")) out = std::string(dir) + "/" + name;
  EXPECT_TRUE(shot.save(QString::fromStdString(out)));
  EXPECT_EQ(QImage(QString::fromStdString(out)).size(), shot.size());
}

TEST_F(QtWindow, ScreenshotsOfCompletionAndSuggestions) {
  Session s;
  int code = s.run({[](QtPlatform& p) {
                      p.main_window()->resize(820, 560);
                      type_word(p, "dgo");
                    },
                    [](QtPlatform& p) { keep_shot(p, "lxwin-suggest.png"); },
                    [](QtPlatform& p) {
                      // Emitting the signal stands in for a click on the link. The argument is the
                      // link's index in the offer counted from 0, so "1" is the second word.
                      emit w<QLabel>(p, ID_LINKS)->linkActivated(QStringLiteral("1"));  // "dog"
                    },
                    [](QtPlatform& p) { p.action(menu_id(NOUN, 0))->trigger(); },
                    [](QtPlatform& p) {
                      auto* field = w<QLineEdit>(p, ID_SEARCHW);
                      field->setFocus();
                      // The field still holds "dog"; with that text selected, the typed letters
                      // replace it instead of being added to it.
                      field->selectAll();
                      QTest::keyClicks(field, "ca");
                    },
                    [](QtPlatform& p) {
                      ASSERT_TRUE(p.completer()->popup()->isVisible());
                      // Highlights an entry so that the picture shows a chosen word; the list
                      // stays open because no Enter follows.
                      QTest::keyClick(p.completer()->popup(), Qt::Key_Down);
                      keep_shot(p, "lxwin.png");
                      quit(p);
                    }});
  EXPECT_EQ(code, 0);
}

// The first word of a synset of the top lexicographer file: a root of the
// noun hierarchy.
std::string root_noun(const std::string& dict) {
  // A file that cannot be opened ends the loop at once, and the empty result is caught by the
  // assertion in the fixture's SetUp.
  std::ifstream in(dict + "/noun.dat");
  std::string line;
  while (std::getline(in, line)) {
    // Lines that begin with a blank are the header text of the data file, not synsets.
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream f(line);
    std::string off, fnum, type, count, word;
    // The columns are separated by blanks, and the fifth is the first word. A line such as
    // "00000042 03 n 01 thing" returns "thing"; one with another number in the second column is
    // passed over, as is one with too few columns.
    if (f >> off >> fnum >> type >> count >> word && fnum == "03") return word;
  }
  return {};
}

// Long searches: the full hyponym tree of a root of a synthetic hierarchy,
// held at its start until the test has acted (or the search is stopped), so
// that the window is seen during the search however fast the machine is.
class QtStop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once for the suite and shared by its tests, which only read it. The fixed seed gives
    // the same hierarchy on each run, and its size makes the full tree a long report.
    dict_ = new TempDir;
    auto made = testing_support::run_program({testing_support::lxdb_binary(), "synth",
                                              dict_->path(), "--seed", "7", "--synsets", "5000"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    // Deleted here by hand because the pointer is static and no fixture object owns it.
    delete dict_;
    dict_ = nullptr;
  }
  void SetUp() override {
    // Opened before each test, since TearDown switches the process back to the sample database.
    ASSERT_EQ(testing_support::open_database(dict_->path()), 0);
    root = root_noun(dict_->path());
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    // Tests outside this suite expect the sample dictionary, and the synthetic one is removed at
    // the end of the suite, so it must not stay open.
    ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  }
  // Holds every search until `go` or its stop; bounded so a fault cannot hang.
  void hold_searches() {
    // The hook sleeps while the window goes on handling events, so the flags it shares with the
    // test are atomic. The loop ends on the stop flag or after 10000 waits of at least 1 ms, thus
    // about ten seconds, and then the search simply proceeds.
    lxstate.before_search = [this] {
      held = true;
      for (int i = 0; i < 10000 && !go && !worker_stop->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }

  // The steps of a long search, held at its start: the root typed and its
  // full hyponym tree asked for; then `last`.
  std::vector<Session::Step> held_search_then(Session::Step last) {
    // The hook is installed before the word is typed, so it is in place when the menu starts the
    // search. `last` runs once the program is idle again, which here means after the search was
    // stopped or had finished.
    return {[this](QtPlatform& p) {
              hold_searches();
              type_word(p, root.c_str());
            },
            [](QtPlatform& p) { p.action(menu_id(NOUN, 6))->trigger(); }, std::move(last)};
  }
  // What the window shows once the held search was stopped.
  void expect_aborted(QtPlatform& p) const {
    std::string pane = p.get_text(WinData.ed);
    // rfind with position 0 can match only at the start, so this tests a prefix and does not scan
    // the long report.
    EXPECT_EQ(pane.rfind("Search Aborted...", 0), 0u) << pane.substr(0, 200);
    // The status line still names the search that was asked for, and the button is back from
    // "Stop" to "Find"; only the pane tells of the abort.
    EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Hyponyms of Noun " + root);
    EXPECT_EQ(w<QPushButton>(p, ID_BUTTON)->text().toStdString(), "Find");
  }

  // A raw pointer, so that the directory is made and removed at the suite's start and end and not
  // with the program's static objects.
  static TempDir* dict_;
  std::string root;
  // Becomes true once a search has reached the hook. The callbacks return early until then,
  // because the window may not show the running search yet.
  std::atomic<bool> held{false};
  std::atomic<bool> go{false};
};

TempDir* QtStop::dict_ = nullptr;

// The callback works as a small state machine: the first call after the hold resizes, the next one
// checks the new width and presses Esc. Splitting it gives the loop a turn to deliver the resize.
TEST_F(QtStop, WindowResizesAndEscStopsDuringLongSearch) {
  Session s;
  bool resized = false;
  bool escaped = false;
  int pane_width = 0;
  int code = s.run(
      held_search_then([&](QtPlatform& p) {
        // If the hold had run out by itself, this step would come without Esc having been pressed,
        // and the test would fail here instead of passing by accident.
        EXPECT_TRUE(escaped);
        expect_aborted(p);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        quit(p);
      }),
      [&](QtPlatform& p) {
        // The callback may come before the search has reached the hook; acting then would test an
        // idle window.
        if (!held) return;
        QMainWindow* mw = p.main_window();
        auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
        if (!resized) {
          resized = true;
          EXPECT_EQ(w<QPushButton>(p, ID_BUTTON)->text().toStdString(), "Stop");
          // Remembered before the resize, as the next call expects the pane to be exactly 150
          // wider.
          pane_width = pane->width();
          mw->resize(mw->width() + 150, mw->height() + 40);
        } else if (!escaped) {
          // The window followed the resize while the search ran.
          EXPECT_EQ(pane->width(), pane_width + 150);
          EXPECT_EQ(pane->width(), mw->centralWidget()->width());
          // Set before the events below are sent, so a further call of the callback does not press
          // Esc a second time.
          escaped = true;
          // A second search asked for meanwhile is ignored, as the button is.
          p.action(menu_id(NOUN, 0))->trigger();
          QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Escape);
        }
      },
      5);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(resized);
}

// There is no closing step with quit(): the run has to end through the window's close alone, which
// must stop the search first.
TEST_F(QtStop, ClosingDuringSearchStopsItAndEnds) {
  Session s;
  bool closed = false;
  std::chrono::steady_clock::time_point at;
  int code = s.run(
      {[&](QtPlatform& p) {
         // Held until stopped: only the close can end it.
         lxstate.before_search = [this] {
           held = true;
           // Unlike the shared hook this one ignores `go`, so apart from the time limit nothing
           // but the stop flag lets the search continue.
           for (int i = 0; i < 10000 && !worker_stop->load(); ++i)
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
         };
         type_word(p, root.c_str());
       },
       [&](QtPlatform& p) { p.action(menu_id(NOUN, 6))->trigger(); }},
      [&](QtPlatform& p) {
        // Closing does not end the callbacks at once, so the flag keeps a later call from closing
        // again and from resetting the start time.
        if (!held || closed) return;
        closed = true;
        at = std::chrono::steady_clock::now();
        p.main_window()->close();
      },
      5);
  auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(closed);
  // A job left here would be a search still running on data that the end of the session is about
  // to release.
  EXPECT_EQ(lxstate.job, nullptr) << "the search was waited for";
  // The time is printed and not checked, since it depends on how busy the machine is.
  std::printf("closed during a search: ended after %lld ms\n",
              static_cast<long long>(took.count()));
}

// Runs in three phases, one event loop turn or more apart: the key and the press are posted, the
// button is seen to be down, then the release is posted. The last step looks at the result after
// the stop.
TEST_F(QtStop, StopPressDuringLongSearchAbortsIt) {
  Session s;
  bool pressed = false;
  bool released = false;
  bool typed_during = false;
  int code = s.run(
      held_search_then([&](QtPlatform& p) {
        EXPECT_TRUE(pressed);
        expect_aborted(p);
        // The key typed during the search reached the field at once; the
        // button is disabled after a search even when the word was edited.
        EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), root + "q");
        EXPECT_FALSE(w<QPushButton>(p, ID_BUTTON)->isEnabled());
        quit(p);
      }),
      [&](QtPlatform& p) {
        // Before the hold the button still says "Find", and a press would start something else
        // than a stop.
        if (!held) return;
        auto* b = w<QPushButton>(p, ID_BUTTON);
        // Mouse events carry a local and a global position; both are derived from the button's
        // centre so that they agree.
        QPoint inside = b->mapToGlobal(b->rect().center());
        // One event at a time: a mouse event's points are shared with the next
        // one made for the same device.
        if (!pressed) {
          // Posted events are delivered later from the loop, in the order they were posted, and
          // the queue deletes them; hence `new` without a matching delete. The key goes first, so
          // it is in the field by the time the button is down.
          pressed = true;
          EXPECT_EQ(b->text().toStdString(), "Stop");
          EXPECT_TRUE(b->isEnabled());
          EXPECT_NE(QApplication::overrideCursor(), nullptr);
          // A key press meanwhile goes to the field as typed.
          QCoreApplication::postEvent(
              w<QLineEdit>(p, ID_SEARCHW),
              new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q"));
          typed_during = true;
          QCoreApplication::postEvent(
              b, new QMouseEvent(QEvent::MouseButtonPress, QPointF(b->rect().center()),
                                 QPointF(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        } else if (!released && b->isDown()) {
          // Reached only when isDown() shows that the posted press has arrived. From then on the
          // release can be posted as a separate event.
          released = true;
          EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), root + "q");
          // Released well below the button: still a stop.
          QPoint outside = inside + QPoint(0, 300);
          // The last two button arguments differ from the press: the left button caused the event,
          // and none is held afterwards.
          QCoreApplication::postEvent(
              b, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(b->mapFromGlobal(outside)),
                                 QPointF(outside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
      },
      0);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(typed_during);
  EXPECT_TRUE(released);
}

// --- the desktop's own ways ------------------------------------------------------------

QString q(const std::string& utf8) {
  // The length is passed along, so the conversion does not depend on a terminating zero. Test
  // words given as UTF-8 must go through this and not through fromLatin1(), which would turn one
  // accented letter into two characters.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

TEST_F(QtWindow, PasteKeyTakesFirstLineAndLeavesClipboard) {
  Session s;
  int code = s.run({[](QtPlatform& p) {
                      // The trailing line end is what a copied line often brings along; it must
                      // not reach the field, nor start a search.
                      QGuiApplication::clipboard()->setText("dog\n");
                      auto* field = w<QLineEdit>(p, ID_SEARCHW);
                      field->setFocus();
                      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                    },
                    [](QtPlatform& p) {
                      EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "dog");
                      EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "dog\n");
                      // Sent separately, because the paste only fills the field and the lookup
                      // needs its own Enter.
                      QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Return);
                    },
                    [](QtPlatform& p) {
                      EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog");
                      EXPECT_TRUE(p.popup(2)->menuAction()->isEnabled());
                      // The status line keeps its place.
                      EXPECT_EQ(w<QLabel>(p, ID_INFOW)->geometry().top(), WinData.r.height);
                      quit(p);
                    }});
  EXPECT_EQ(code, 0);
}

// Words beyond ASCII: one in UTF-8, one in Latin-1, one beyond Latin-1.
class QtText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TempDir;
    // The file mixes encodings on purpose: a lone \xe9 is Latin-1 and not valid UTF-8, the other
    // two words are UTF-8. When editing, mind that a \x escape swallows all hex digits that follow
    // it; "\xafve" works because 'v' is not one.
    db_->write("src/noun.artifact",
               "cafe.n.01: caf\xe9\n    gloss: a place that serves coffee\n"
               "nihon.n.01: \xe6\x97\xa5\xe6\x9c\xac\n    gloss: islands of the east\n"
               "naive.n.01: na\xc3\xafve\n    gloss: kept in UTF-8\n");
    // The database is built by the real tool from the source above, so the words reach it with
    // their bytes as written.
    auto r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", db_->file("src"), db_->file("db")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(testing_support::open_database(db_->file("db")), 0); }
  void TearDown() override {
    // Restores the dictionary that the other suites use, before this suite's directory is removed.
    ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  }
  static TempDir* db_;
};

TempDir* QtText::db_ = nullptr;

TEST_F(QtText, WordsAreSearchedAsTheDatabaseHoldsThem) {
  struct Case {
    // The bytes sent to the field, which are UTF-8 for all cases, whatever form the database
    // stores.
    std::string typed;   // UTF-8
    std::string status;  // as the status line shows it
    bool paste = false;  // through the clipboard and the paste key, else typed
  } cases[] = {
      {"caf\xc3\xa9", "Search word: caf\xc3\xa9"},  // found in its Latin-1 form
      {"\xe6\x97\xa5\xe6\x9c\xac", "Search word: \xe6\x97\xa5\xe6\x9c\xac"},  // found as UTF-8
      {"na\xc3\xafve", "Search word: na\xc3\xafve"},
      {"\xe6\x97\xa5", "Not Found: \xe6\x97\xa5"},  // never "?"
      {"caf\xc3\xa9", "Search word: caf\xc3\xa9", true},
      {"\xe6\x97\xa5\xe6\x9c\xac", "Search word: \xe6\x97\xa5\xe6\x9c\xac", true},
  };
  for (const Case& c : cases) {
    // Adds the word to the failure messages, as the same steps run for each case with a new
    // session and window.
    SCOPED_TRACE(c.typed);
    Session s;
    int code =
        s.run({[&](QtPlatform& p) {
                 auto* field = w<QLineEdit>(p, ID_SEARCHW);
                 if (c.paste) {
                   // The second line has to be dropped by the paste; the next step expects the
                   // field to hold the word alone.
                   QGuiApplication::clipboard()->setText(q(c.typed) + QStringLiteral("\nmore"));
                   QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                 } else {
                   // Typed as the desktop delivers composed characters.
                   QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, q(c.typed));
                   // sendEvent() delivers before it returns, so the event may live on the stack.
                   // One key event carries the whole word as its text, with no usable key code.
                   QApplication::sendEvent(field, &key);
                 }
               },
               [&](QtPlatform& p) {
                 EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), c.typed);
                 QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Return);
               },
               [&](QtPlatform& p) {
                 EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), c.status);
                 // A word that was not found has no noun menu to search from, so the case with
                 // "Not Found" goes through this step and the next without a report.
                 if (c.status.rfind("Search word", 0) == 0) p.action(menu_id(NOUN, 0))->trigger();
               },
               [&](QtPlatform& p) {
                 if (c.status.rfind("Search word", 0) == 0) {
                   // The report names the word as the user wrote it.
                   std::string pane = w<QPlainTextEdit>(p, ID_EDIT)->toPlainText().toStdString();
                   // For the first word the database holds \xe9, yet the report has to show the
                   // two UTF-8 bytes that were typed.
                   EXPECT_NE(pane.find("1 sense of " + c.typed), std::string::npos) << pane;
                 }
                 quit(p);
               }});
    EXPECT_EQ(code, 0);
  }
}

// The history grows to three entries: the lookup of dog, the search from its menu, the lookup of
// wet. The steps walk back over them and forward again, and the log shows afterwards whether
// anything was searched anew.
TEST_F(QtWindow, HistoryGoesBackAndForwardWithoutSearching) {
  TempDir dir;
  std::string log = dir.file("h.log");
  // Set before the run, so that the program finds the name when the first step switches logging
  // on.
  setenv("LXLOG", log.c_str(), 1);
  Session s;
  std::string report;
  auto status = [](QtPlatform& p) { return w<QLabel>(p, ID_INFOW)->text().toStdString(); };
  auto pane = [](QtPlatform& p) {
    return w<QPlainTextEdit>(p, ID_EDIT)->toPlainText().toStdString();
  };
  int code =
      s.run({[](QtPlatform& p) {
               p.action(IDM_LOG)->trigger();
               type_word(p, "dog");
             },
             [](QtPlatform& p) {
               // A sense number is part of what a history entry has to restore, so one is entered
               // before the search.
               w<QLineEdit>(p, ID_SENSEW)->setText("1");
               p.action(menu_id(NOUN, 0))->trigger();
             },
             [&](QtPlatform& p) {
               // Kept to compare with the pane each time the history returns to this entry.
               report = pane(p);
               EXPECT_FALSE(report.empty());
               EXPECT_TRUE(p.back_action()->isEnabled());
               EXPECT_FALSE(p.forward_action()->isEnabled());
               // Typing adds to the field, so the old word is removed first.
               w<QLineEdit>(p, ID_SEARCHW)->clear();
               type_word(p, "wet");
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(status(p), "Search word: wet");
               QTest::keyClick(w<QPlainTextEdit>(p, ID_EDIT), Qt::Key_Left, Qt::AltModifier);
             },
             [&](QtPlatform& p) {
               // The menu search, as it was shown.
               EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "dog");
               EXPECT_EQ(w<QLineEdit>(p, ID_SENSEW)->text().toStdString(), "1");
               EXPECT_EQ(pane(p), report);
               EXPECT_EQ(status(p), "Synonyms / Hypernyms (Ordered by Frequency) of Noun dog");
               EXPECT_EQ(item_text(p.action(menu_id(NOUN, 0))), "Synonyms of dog (ordered)");
               EXPECT_FALSE(p.popup(4)->menuAction()->isEnabled())
                   << "wet's adjective menu is gone";
               EXPECT_FALSE(w<QPushButton>(p, ID_BUTTON)->isEnabled());
               EXPECT_TRUE(p.forward_action()->isEnabled());
               // The mouse's back button does the same.
               QTest::mouseClick(w<QPlainTextEdit>(p, ID_EDIT)->viewport(), Qt::BackButton);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(status(p), "Search word: dog");
               // The oldest entry is the plain lookup of dog, which had no report; the pane must
               // be emptied again and not keep the text of the entry just left.
               EXPECT_EQ(pane(p), "");
               EXPECT_FALSE(p.back_action()->isEnabled());
               p.forward_action()->trigger();  // as from the pane's menu
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(pane(p), report);
               // Here the key goes to the search field, whereas Alt+Left went to the pane: the
               // shortcut has to work from both.
               QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Right, Qt::AltModifier);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(status(p), "Search word: wet");
               EXPECT_TRUE(p.popup(4)->menuAction()->isEnabled());
               quit(p);
             }});
  EXPECT_EQ(code, 0);
  // Done after the run, so that later tests do not write to a log in a directory that is gone.
  unsetenv("LXLOG");
  // One search, one record: going back and forth searched nothing.
  std::string logged = testing_support::read_file(log);
  size_t records = 0;
  // Counts the mark that closes the head of a log record by searching again from one past the last
  // hit. One menu search was made, so a second record would mean that going back or forward had
  // searched.
  for (size_t at = logged.find(" ####\r\n"); at != std::string::npos;
       at = logged.find(" ####\r\n", at + 1))
    ++records;
  EXPECT_EQ(records, 1u);
}

// The point of the pane where `text` first begins.
QPoint point_of(QPlainTextEdit* pane, const QString& text) {
  // With the text absent this reports a failure and goes on with position 0. EXPECT is used
  // because ASSERT returns without a value and so cannot stand in a function that returns one.
  int at = pane->toPlainText().indexOf(text);
  EXPECT_GE(at, 0) << text.toStdString();
  QTextCursor c(pane->document());
  // Between the first and second letter, so that the point belongs to the word itself.
  c.setPosition(at + 1);
  return pane->cursorRect(c).center();
}

TEST_F(QtWindow, DoubleClickLooksUpWordOrSelection) {
  Session s;
  int code =
      s.run({[](QtPlatform& p) { type_word(p, "dog"); },
             [](QtPlatform& p) { p.action(menu_id(NOUN, 0))->trigger(); },
             [](QtPlatform& p) {
               auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
               QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, point_of(pane, "canine"));
             },
             [](QtPlatform& p) {
               // The double click fills the field and looks the word up without an Enter; the noun
               // menu being enabled shows that the lookup really took place.
               EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "canine");
               EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: canine");
               EXPECT_TRUE(p.popup(2)->menuAction()->isEnabled());
               // Back to the report of dog.
               QTest::keyClick(w<QPlainTextEdit>(p, ID_EDIT), Qt::Key_Left, Qt::AltModifier);
             },
             [](QtPlatform& p) {
               // A selected multiword is looked up whole.
               auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
               QString all = pane->toPlainText();
               int at = all.indexOf(QStringLiteral("hot dog"));
               // Checked before the index is used, since the next lines build a selection from it.
               ASSERT_GE(at, 0) << all.toStdString();
               QTextCursor c(pane->document());
               c.setPosition(at);
               // "hot dog" has 7 characters, so the selection covers exactly the two words. The
               // double click that follows lands inside it; taking only the word under the mouse
               // would look up "hot".
               c.setPosition(at + 7, QTextCursor::KeepAnchor);
               pane->setTextCursor(c);
               QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, point_of(pane, "hot dog"));
             },
             [](QtPlatform& p) {
               // The blank of a multiword is turned into an underscore for the search, and the
               // status line shows that form.
               EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: hot_dog");
               quit(p);
             }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, CompletionFromTheSecondCharacterAndEnterTakesOne) {
  Session s;
  auto list = [](QtPlatform& p) {
    // Reads the words from the model and not from the popup's drawing, so the order and number are
    // those offered to the user.
    QStringList words;
    QAbstractItemModel* m = p.completer()->model();
    for (int i = 0; i < m->rowCount(); ++i) words << m->index(i, 0).data().toString();
    return words;
  };
  int code =
      s.run({[](QtPlatform& p) { QTest::keyClicks(w<QLineEdit>(p, ID_SEARCHW), "d"); },
             [&](QtPlatform& p) {
               // One character offers nothing yet.
               EXPECT_TRUE(p.completer() == nullptr || !p.completer()->popup()->isVisible());
               // The second letter is typed in a step of its own, after the state with one letter
               // was checked.
               QTest::keyClicks(w<QLineEdit>(p, ID_SEARCHW), "o");
             },
             [&](QtPlatform& p) {
               ASSERT_NE(p.completer(), nullptr);
               EXPECT_TRUE(p.completer()->popup()->isVisible());
               QStringList words = list(p);
               EXPECT_EQ(words.size(), 10);
               for (const QString& word : words)
                 EXPECT_TRUE(word.startsWith(QLatin1String("do"))) << word.toStdString();
               // value() returns an empty string for an index that is out of range, so a list that
               // came out too short fails here and does not crash.
               EXPECT_EQ(words.value(1).toStdString(), "dog days");
               // Down twice, Enter: the second word is taken into the field.
               QWidget* popup = p.completer()->popup();
               // The keys go to the list because an open popup takes the keyboard. Nothing is
               // highlighted at first: one Down chooses index 0, the second index 1, which is "dog
               // days".
               QTest::keyClick(popup, Qt::Key_Down);
               QTest::keyClick(popup, Qt::Key_Down);
               QTest::keyClick(popup, Qt::Key_Return);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "dog days");
               EXPECT_FALSE(p.completer()->popup()->isVisible());
               // Taking a word is not a search.
               EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), kNoWordText);
               EXPECT_TRUE(w<QPushButton>(p, ID_BUTTON)->isEnabled());
               // Only this second Enter, sent to the field after the list has closed, starts the
               // lookup.
               QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Return);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog_days");
               w<QLineEdit>(p, ID_SEARCHW)->clear();
               // Brings the list up again, this time to press Enter with nothing highlighted.
               QTest::keyClicks(w<QLineEdit>(p, ID_SEARCHW), "dog");
             },
             [&](QtPlatform& p) {
               // Enter while the list shows, nothing chosen in it: the word as typed.
               ASSERT_TRUE(p.completer()->popup()->isVisible());
               QTest::keyClick(p.completer()->popup(), Qt::Key_Return);
             },
             [&](QtPlatform& p) {
               // The word is the typed "dog", so the list did not replace it with one of its
               // entries, and one Enter was enough for the lookup.
               EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog");
               EXPECT_FALSE(p.completer()->popup()->isVisible());
               quit(p);
             }});
  EXPECT_EQ(code, 0);
}

// Shift+Enter in the search field searches the meanings; the first link is
// the best hit's first word, and choosing it looks that word up.
TEST_F(QtWindow, ShiftEnterSearchesTheMeaningsAndALinkLooksUpItsWord) {
  Session s;
  int code = s.run(
      {[&](QtPlatform& p) {
         auto* field = w<QLineEdit>(p, ID_SEARCHW);
         QTest::keyClicks(field, "animal that barks");
         // The modifier alone separates this from a word lookup; a plain Enter would look for the
         // whole phrase as one word.
         QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Meanings: animal that barks");
         // The comparison with 0 requires the report to begin with the first numbered hit, and
         // that hit to be a noun.
         EXPECT_EQ(
             w<QPlainTextEdit>(p, ID_EDIT)->toPlainText().toStdString().rfind("  1. noun (", 0),
             0u);
         auto* links = w<QLabel>(p, ID_LINKS);
         ASSERT_NE(links, nullptr);
         EXPECT_TRUE(links->isVisible());
         emit links->linkActivated(QStringLiteral("0"));
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "dog");
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog");
         // The menu command takes its query from the field, which the chosen link has just filled
         // with "dog".
         p.action(IDM_FULLTEXT)->trigger();  // Edit > Search Meanings
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Meanings: dog");
         quit(p);
       }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, DidYouMeanOffersWordsWhenNoPartOfSpeechHasTheWord) {
  Session s;
  int pane_top = 0;
  int code = s.run(
      {[&](QtPlatform& p) {
         // Measured while no offer is shown, so that the last step can see the pane return to the
         // same place.
         pane_top = w<QPlainTextEdit>(p, ID_EDIT)->geometry().top();
         type_word(p, "dgo");
       },
       [&](QtPlatform& p) {
         // The status line keeps its text; the offer is a line of its own.
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Not Found: dgo");
         auto* links = w<QLabel>(p, ID_LINKS);
         ASSERT_NE(links, nullptr);
         EXPECT_TRUE(links->isVisible());
         EXPECT_TRUE(links->text().startsWith(QLatin1String("Did you mean:")))
             << links->text().toStdString();
         EXPECT_TRUE(links->text().contains(QLatin1String(">dog</a>")));
         // Below the search row and the status line, above the pane.
         EXPECT_GE(links->geometry().top(), w<QLabel>(p, ID_INFOW)->geometry().bottom());
         // The line with the offer takes its room from the pane, which moves down instead of being
         // covered.
         EXPECT_GE(w<QPlainTextEdit>(p, ID_EDIT)->geometry().top(), links->geometry().bottom());
         // The link of "dog", as a click on it reports it.
         int n = links->text()
                     .left(links->text().indexOf(QLatin1String(">dog</a>")))
                     .count(QLatin1String("<a "));
         // The count includes the opening tag of "dog" itself, hence the - 1 for an index that
         // starts at 0. If "dog" is the second link, n is 2 and the link is "1".
         emit links->linkActivated(QString::number(n - 1));
       },
       [&](QtPlatform& p) {
         EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "dog");
         EXPECT_EQ(w<QLabel>(p, ID_INFOW)->text().toStdString(), "Search word: dog");
         // A word that was found needs no offer: the line disappears, and the pane gets its room
         // back.
         EXPECT_FALSE(w<QLabel>(p, ID_LINKS)->isVisible());
         EXPECT_EQ(w<QPlainTextEdit>(p, ID_EDIT)->geometry().top(), pane_top);
         quit(p);
       }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, WindowSizeIsRememberedAndPasteFromTheFieldsMenu) {
  Session s;
  // The size is changed in the loop and not before it, so the session stores it at its end as it
  // would a size set by the user.
  int code = s.run({[](QtPlatform& p) { p.main_window()->resize(700, 450); },
                    [](QtPlatform& p) {
                      QGuiApplication::clipboard()->setText("  cat\nmore");
                      auto* field = w<QLineEdit>(p, ID_SEARCHW);
                      QContextMenuEvent ce(QContextMenuEvent::Mouse, QPoint(5, 5),
                                           field->mapToGlobal(QPoint(5, 5)));
                      // The event is built by hand, with a local position and the matching screen
                      // position, and opens the field's menu as a right click would.
                      QApplication::sendEvent(field, &ce);
                    },
                    [](QtPlatform&) {
                      // The menu is a popup of its own, so it is looked up through the application
                      // and not through the platform.
                      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                      ASSERT_NE(menu, nullptr);
                      bool found = false;
                      for (QAction* a : menu->actions()) {
                        // The field's menu has other entries too; the paste entry is recognised by
                        // the program's own test for it, and `found` makes the step fail if there
                        // is none.
                        if (!is_paste_item(a)) continue;
                        found = true;
                        EXPECT_TRUE(a->isEnabled());
                        a->trigger();
                      }
                      EXPECT_TRUE(found);
                      menu->close();
                    },
                    [](QtPlatform& p) {
                      EXPECT_EQ(w<QLineEdit>(p, ID_SEARCHW)->text().toStdString(), "cat");
                      quit(p);
                    }});
  EXPECT_EQ(code, 0);
  Session again;
  // Without this, run() would clear the store and the second window would open with its default
  // size.
  again.keep_settings = true;
  code = again.run({[](QtPlatform& p) {
    EXPECT_EQ(p.main_window()->size(), QSize(700, 450));
    quit(p);
  }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtWindow, KeysZoomQuitAndFocus) {
  Session s;
  qreal base = 0;
  int code =
      s.run({[&](QtPlatform& p) {
               auto* pane = w<QPlainTextEdit>(p, ID_EDIT);
               // The font size depends on the machine, so the test measures it and checks
               // differences only.
               base = pane->font().pointSizeF();
               QTest::keyClick(pane, Qt::Key_Equal, Qt::ControlModifier);
               QTest::keyClick(pane, Qt::Key_Equal, Qt::ControlModifier);
               // Two steps up and one down leave a net gain of one point, which shows both
               // directions in a single comparison.
               QTest::keyClick(pane, Qt::Key_Minus, Qt::ControlModifier);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(w<QPlainTextEdit>(p, ID_EDIT)->font().pointSizeF(), base + 1);
               // Puts the focus somewhere else first; otherwise the check after Ctrl+L could pass
               // without the key doing anything.
               w<QPlainTextEdit>(p, ID_EDIT)->setFocus();
               QTest::keyClick(w<QPlainTextEdit>(p, ID_EDIT), Qt::Key_L, Qt::ControlModifier);
             },
             [&](QtPlatform& p) {
               EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>(p, ID_SEARCHW));
               // Ends the run by itself, so there is no quit() in this session; the exit code
               // shows that the key worked.
               QTest::keyClick(w<QLineEdit>(p, ID_SEARCHW), Qt::Key_Q, Qt::ControlModifier);
             }});
  EXPECT_EQ(code, 0);
  // The zoom is remembered for the next run.
  Session again;
  again.keep_settings = true;
  code =
      again.run({[&](QtPlatform& p) {
                   EXPECT_EQ(w<QPlainTextEdit>(p, ID_EDIT)->font().pointSizeF(), base + 1);
                   // Ctrl+0 goes back to the default size and not to the size this run started
                   // with, which was one point larger.
                   QTest::keyClick(w<QPlainTextEdit>(p, ID_EDIT), Qt::Key_0, Qt::ControlModifier);
                 },
                 [&](QtPlatform& p) {
                   EXPECT_EQ(w<QPlainTextEdit>(p, ID_EDIT)->font().pointSizeF(), base);
                   quit(p);
                 }});
  EXPECT_EQ(code, 0);
}

TEST(QtScale, FirstSizeFitsTheScreenAndNarrowWindowKeepsControlsReachable) {
  // In this style the child runs the test binary anew and has no application object from earlier
  // tests. The scale factor is read when the application is created, so it would have no effect in
  // a process that already has one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its error stream: the last line it prints has to match the pattern,
  // since the values of `fits` and `reachable` stay in the child.
  EXPECT_EXIT(
      {
        // At twice the scale the usual first size is larger than the screen.
        setenv("QT_SCALE_FACTOR", "2", 1);
        app();
        Session s;
        bool fits = false;
        bool reachable = false;
        s.run({[&](QtPlatform& p) {
                 QMainWindow* mw = p.main_window();
                 QRect avail = mw->screen()->availableGeometry();
                 // Either the whole frame lies on the screen, or the window is at least no larger
                 // than it; the second half allows for a window that was merely placed partly
                 // outside.
                 fits = avail.contains(mw->frameGeometry()) ||
                        (mw->width() <= avail.width() && mw->height() <= avail.height());
                 std::fprintf(stderr, "window %dx%d on %dx%d\n", mw->width(), mw->height(),
                              avail.width(), avail.height());
                 // Goes down to the narrowest width the window asks for, which is where controls
                 // at the right edge would be cut off first.
                 mw->resize(mw->minimumSizeHint().width(), mw->height());
               },
               [&](QtPlatform& p) {
                 QWidget* client = p.main_window()->centralWidget();
                 reachable = true;
                 // Combines the three checks, so a single control that sticks out of the client
                 // area makes the result false.
                 for (int id : {ID_SEARCHW, ID_SENSEW, ID_BUTTON})
                   reachable = reachable && client->rect().contains(w<QWidget>(p, id)->geometry());
                 quit(p);
               }});
        std::fprintf(stderr, "fits %d reachable %d\n", fits ? 1 : 0, reachable ? 1 : 0);
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "fits 1 reachable 1");
}

TEST(QtInstance, SecondStartRaisesTheRunningWindow) {
  TempDir dir;
  // Has to come before the first question for another instance, as the lock file lies in this
  // directory.
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  Session s;
  bool second_ran = false;
  int code = s.run({[&](QtPlatform& p) {
                      ASSERT_FALSE(p.other_instance());  // the first takes the lock
                      // Minimized so that the message from the second start has a visible effect
                      // to check.
                      p.main_window()->showMinimized();
                    },
                    [&](QtPlatform& p) {
                      EXPECT_TRUE(p.main_window()->isMinimized());
                      // A second platform in the same process plays the second program. It exists
                      // during this step only, while the first keeps the lock.
                      QtPlatform second;
                      second_ran = second.other_instance();
                      // The third argument tells WinMain that a window is already running. It then
                      // has to return 0 at once; a second message loop started here would block
                      // this step.
                      EXPECT_EQ(WinMain(second, 1, second_ran ? 1 : 0, "", 1), 0);
                    },
                    [&](QtPlatform&) {
                      // The message was taken by the first program's event loop.
                      QTest::qWait(50);
                    },
                    [&](QtPlatform& p) {
                      EXPECT_FALSE(p.main_window()->isMinimized());
                      EXPECT_TRUE(p.main_window()->isVisible());
                      quit(p);
                    }});
  EXPECT_EQ(code, 0);
  // Without this check the test could pass with a second platform that had not noticed the first.
  EXPECT_TRUE(second_ran);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(QtInstance, SecondStartReturnsAtOnce) {
  TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  app();
  // Has to stay alive until the end of the test, because the lock belongs to it and `second` is
  // meant to find it taken.
  QtPlatform first;
  EXPECT_FALSE(first.other_instance());
  QtPlatform second;
  EXPECT_TRUE(second.other_instance());
  // The question is asked a second time on the same platform and has to give the same answer.
  EXPECT_EQ(WinMain(second, 1, second.other_instance() ? 1 : 0, "", 1), 0);
  // Returning 0 is not enough: no window may have been made on the way, not even for a moment's
  // flash.
  EXPECT_EQ(second.main_window(), nullptr);
  EXPECT_EQ(QtPlatform::lock_path(), dir.path() + "/lxwin.lock");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(QtProgram, SecondProgramEndsAtOnceWhileFirstRuns) {
  TempDir run;
  std::string lock = run.path() + "/lxwin.lock";
  // A real process this time, since the first program has to run its own loop while this one
  // starts another.
  pid_t first = fork();
  if (first == 0) {
    // These calls come after the fork and so change the child's environment only. The config and
    // data directories are private too, which keeps the user's settings out of both programs.
    setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (run.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (run.path() + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(LXWIN_BINARY, LXWIN_BINARY, static_cast<char*>(nullptr));
    // Reached only if execl() failed. _exit() leaves at once, so the child does not go on to run
    // the rest of the tests as a copy of this process.
    _exit(127);
  }
  ASSERT_GT(first, 0);
  // Wait until the first program holds the lock.
  bool held = false;
  // Tries up to 500 times with 10 ms between, about five seconds, as the time the program needs to
  // start is not known.
  for (int i = 0; i < 500 && !held; ++i) {
    // Opened without O_CREAT: as long as the first program has not made the file, this fails and
    // counts as not held.
    int fd = ::open(lock.c_str(), O_RDWR);
    if (fd >= 0) {
      // A lock that cannot be had without waiting is held by the other program. If this probe does
      // get it, closing the descriptor releases it again before the next try.
      held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
    }
    if (!held) usleep(10000);
  }
  EXPECT_TRUE(held);
  auto second = testing_support::run_program(
      {LXWIN_BINARY}, {"XDG_RUNTIME_DIR=" + run.path(), "XDG_CONFIG_HOME=" + run.path() + "/config",
                       "XDG_DATA_HOME=" + run.path() + "/data", "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(second.status, 0) << second.err;
  // The second program must have ended on its own by now; the first is ended by a signal, and
  // waitpid() then collects it so that no zombie remains.
  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
  // Death by signal proves that the first program was alive until then. Had it ended earlier by
  // itself, the status would show a normal exit.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the first program was still running";
}

TEST(QtProgram, DatabaseFailureBoxThenExitCodeOne) {
  // The child needs a fresh process with its own application object, as forking one that already
  // runs Qt would carry over a half-usable state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A directory without database files, which makes opening fail. It is handed to the program
  // through the environment inside the child.
  TempDir empty;
  EXPECT_EXIT(
      {
        setenv("LXSEARCHDIR", empty.path().c_str(), 1);
        app();
        QtPlatform p;
        bool boxed = false;
        // Answers the modal box as a user would.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
          // WinMain does not return while the box is open, but timers still fire in the box's own
          // loop, so this is the place from which it can be answered.
          if (QWidget* box = QApplication::activeModalWidget()) {
            // Recorded before the box is closed. Both the title and the parent have to fit, so
            // some other modal window would not count.
            boxed = box->windowTitle() == QLatin1String("Lexora for Windows v1.5") &&
                    box->parent() == p.main_window();
            box->close();
            // The window stays, saying where it looked; the user then quits.
            QTimer::singleShot(50, [&p] { p.post_quit(0); });
          }
        });
        closer.start();
        int code = WinMain(p, 1, 0, "", 1);
        std::fprintf(stderr, "box %d: %s", boxed ? 1 : 0, p.last_box().c_str());
        std::fflush(stderr);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(1), "box 1: \tUnable to open Database!");
}

}  // namespace
}  // namespace lxwin
