// The desktop window (offscreen) as a desktop dictionary: readable labels and
// status line in a dark palette and in the themes of the View menu, the pane
// wrapping, a word handed from a second start to the running window, and
// screenshots of the light and dark themes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desk.h"
#include "lexora/lexora.h"
#include "lexora/render.h"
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

// Runs the browser with `steps` one after another from its message loop.
int run(QtPlatform& p, std::vector<qt_harness::Step> steps) {
  app();
  // Clearing has to come before the loop starts: the theme, the wrapping and the single click mode
  // are switched by tests here, and a value left in the store could otherwise decide how the next
  // window begins.
  QSettings(QStringLiteral("lexora"), QStringLiteral("lxwin")).clear();
  return qt_harness::run_steps(p, std::move(steps), {}, 20);
}

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& c) {
  // Undoes the sRGB gamma for one channel in 0..1; the straight piece near black joins the power
  // curve at 0.03928. For v = 1 the power branch gives (1.055 / 1.055)^2.4 = 1.
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  // The three weights add up to 1, so white gives 1 and black gives 0, which is the range the 0.2
  // and 0.5 limits in the tests below refer to.
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Sorting by luminance makes the order of the arguments irrelevant and the result at least 1.
// White against black gives (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text colour of `id` against what is drawn behind it, read off the window.
struct Seen {
  QColor text;
  QColor behind;
};
// The text colour comes from the palette role, since antialiased glyph pixels hold mixed colours;
// the background comes from a real pixel, so a wrongly painted one is noticed. Pass ids of labels
// that are direct children of the central widget: the cast is dereferenced, and the geometry is
// used as a position in the grabbed image, which also assumes one image pixel per logical pixel.
Seen seen(QtPlatform& p, int id) {
  QWidget* w = p.widget(id);
  QImage shot = p.main_window()->centralWidget()->grab().toImage();
  QPoint corner = w->geometry().topLeft() + QPoint(1, 1);  // clear of the text
  // With a frame, one pixel inside the corner would still hit the border line, so the sample moves
  // on to three pixels inside. A label of 4 pixels or less keeps the first point, as the longer
  // step could leave it.
  if (w->geometry().height() > 4 && qobject_cast<QLabel*>(w)->frameShape() != QFrame::NoFrame)
    corner += QPoint(2, 2);
  return {w->palette().color(w->foregroundRole()), shot.pixelColor(corner)};
}

// The limit of 4.5 is the WCAG AA ratio for text of normal size. `how` names the theme in the
// failure message, because several tests and steps share this check.
void expect_readable(QtPlatform& p, const char* how) {
  for (int id : {ID_SEARCHW_LAB, ID_SENSEW_LAB, ID_INFOW}) {
    Seen s = seen(p, id);
    EXPECT_GE(contrast(s.text, s.behind), 4.5)
        << how << ": window " << id << " text " << s.text.name().toStdString() << " on "
        << s.behind.name().toStdString();
  }
}

// The palette belongs to the application, which outlives a single test, so the fixture saves it
// before the test body and puts it back afterwards, even when an assertion ended the body early.
class QtDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    light_ = QApplication::palette();
  }
  void TearDown() override {
    QApplication::setPalette(light_);
    // Harmless for the tests that did not set it; without it a later test would look for a running
    // instance in a directory that is gone.
    unsetenv("XDG_RUNTIME_DIR");
  }
  QPalette light_;
};

TEST_F(QtDesk, LabelsAndStatusLineAreReadableInADarkDesktopPalette) {
  // Set before the platform and its window exist, so that the dark colours play the part of the
  // desktop's own palette and not of a theme chosen in the menu.
  QApplication::setPalette(QtPlatform::dark_palette());
  QtPlatform p;
  int code = run(p, {[](QtPlatform& p) {
                       QTest::keyClicks(qobject_cast<QLineEdit*>(p.widget(ID_SEARCHW)), "dog");
                       QTest::keyClick(p.widget(ID_SEARCHW), Qt::Key_Return);
                     },
                     [](QtPlatform& p) {
                       expect_readable(p, "dark desktop");
                       // The window's background is the dark palette's, not white.
                       EXPECT_LT(luminance(seen(p, ID_SEARCHW_LAB).behind), 0.2);
                       quit(p);
                     }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtDesk, ViewMenuThemesStayReadableAndTheSystemThemeComesBack) {
  QtPlatform p;
  // Taken before the first step changes the theme, as the last step compares against it. The
  // lambda there holds a reference, which stays valid because run() returns before this variable
  // goes out of scope.
  QColor system_window = QApplication::palette().color(QPalette::Window);
  int code = run(p, {[](QtPlatform& p) { p.action(IDM_THEME_DARK)->trigger(); },
                     [](QtPlatform& p) {
                       // Triggering in one step and checking in the next lets the loop deliver the
                       // palette change and repaint the labels in between; a check in the same
                       // step could still read old colours.
                       EXPECT_TRUE(p.action(IDM_THEME_DARK)->isChecked());
                       EXPECT_LT(luminance(QApplication::palette().color(QPalette::Window)), 0.2);
                       expect_readable(p, "dark theme");
                       p.action(IDM_THEME_LIGHT)->trigger();
                     },
                     [](QtPlatform& p) {
                       EXPECT_GT(luminance(QApplication::palette().color(QPalette::Window)), 0.5);
                       expect_readable(p, "light theme");
                       p.action(IDM_THEME_SYSTEM)->trigger();
                     },
                     [&](QtPlatform& p) {
                       EXPECT_EQ(QApplication::palette().color(QPalette::Window), system_window);
                       quit(p);
                     }});
  EXPECT_EQ(code, 0);
}

TEST_F(QtDesk, PaneWrapsWithScrollbarsOnlyWhenNeeded) {
  QtPlatform p;
  int code = run(p, {[](QtPlatform& p) {
                       auto* pane = qobject_cast<QPlainTextEdit*>(p.widget(ID_EDIT));
                       // The settings were cleared by run(), so this is the default state; the
                       // menu action then toggles it, and the next step sees the other mode.
                       EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
                       EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
                       // A read-only pane does not have this flag by default; it gives the pane a
                       // caret that the arrow keys can move and select with.
                       EXPECT_TRUE(pane->textInteractionFlags() & Qt::TextSelectableByKeyboard);
                       p.action(IDM_WRAP)->trigger();
                     },
                     [](QtPlatform& p) {
                       auto* pane = qobject_cast<QPlainTextEdit*>(p.widget(ID_EDIT));
                       EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
                       quit(p);
                     }});
  EXPECT_EQ(code, 0);
}

// Every word of the pane is a link: Ctrl+click, or a click once chosen; the
// keys then go on to the search field.
TEST_F(QtDesk, CtrlClickOnAWordOfThePaneLooksItUp) {
  QtPlatform p;
  // Finds the first place where the letters of `word` occur, inside a longer word too, and clicks
  // there. The click goes to the viewport because cursorRect() gives viewport coordinates. A
  // failed ASSERT leaves this lambda only, not the test.
  auto click_word = [](QtPlatform& p, const char* word, Qt::KeyboardModifiers mods) {
    auto* pane = qobject_cast<QPlainTextEdit*>(p.widget(ID_EDIT));
    int at = pane->toPlainText().indexOf(QString::fromLatin1(word));
    ASSERT_GE(at, 0) << word;
    QTextCursor c(pane->document());
    // One past the start lies between the first and second letter, so the click falls inside the
    // word and not on the blank before it.
    c.setPosition(at + 1);
    QPoint pt = pane->cursorRect(c).center();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, mods, pt);
  };
  auto field = [](QtPlatform& p) { return qobject_cast<QLineEdit*>(p.widget(ID_SEARCHW)); };
  int code = run(
      p, {[](QtPlatform& p) {
            QTest::keyClicks(qobject_cast<QLineEdit*>(p.widget(ID_SEARCHW)), "dog");
            QTest::keyClick(p.widget(ID_SEARCHW), Qt::Key_Return);
          },
          // Another word than the next click's: two clicks at one place make a double click.
          [&](QtPlatform& p) { click_word(p, "doggy", Qt::NoModifier); },
          [&](QtPlatform& p) {
            EXPECT_EQ(field(p)->text().toStdString(), "dog")
                << "a plain click only moves the caret";
            click_word(p, "pooch", Qt::ControlModifier);
          },
          [&](QtPlatform& p) {
            EXPECT_EQ(field(p)->text().toStdString(), "pooch");
            // The focus is handed back once the click's own events are through.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return QApplication::focusWidget() == field(p); }, 10000))
                << "the keys go on to the field; focus: "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "none")
                << " popup: "
                << (QApplication::activePopupWidget()
                        ? QApplication::activePopupWidget()->metaObject()->className()
                        : "none")
                << " modal: "
                << (QApplication::activeModalWidget()
                        ? QApplication::activeModalWidget()->metaObject()->className()
                        : "none")
                << " active window: "
                << (QApplication::activeWindow()
                        ? QApplication::activeWindow()->metaObject()->className()
                        : "none");
            // Turns the single click mode on for the next step, where the same unmodified click
            // that did nothing for "doggy" has to look up "barks".
            p.action(IDM_SINGLE_CLICK)->trigger();
          },
          [&](QtPlatform& p) { click_word(p, "barks", Qt::NoModifier); },
          [&](QtPlatform& p) {
            EXPECT_EQ(field(p)->text().toStdString(), "barks") << "a word of a gloss is a link too";
            p.action(IDM_SINGLE_CLICK)->trigger();
            quit(p);
          }});
  EXPECT_EQ(code, 0);
}

// `lxwin WORD` started while a window runs: the word is looked up there.
TEST_F(QtDesk, SecondStartWithAWordLooksItUpInTheRunningWindow) {
  TempDir run_dir;
  // The lock and the message between the two programs depend on this directory, so it is set
  // before the first platform asks for another instance; a private one keeps a real running window
  // out of the test.
  setenv("XDG_RUNTIME_DIR", run_dir.path().c_str(), 1);
  QtPlatform p;
  // Filled in the second step and read in the last one, therefore declared outside the steps.
  testing_support::RunResult second;
  int code =
      run(p, {[](QtPlatform& p) { ASSERT_FALSE(p.other_instance()); },
              [&](QtPlatform&) {
                // This call blocks the window's own loop until the second program has ended, so
                // that program must finish without an answer from here. Its word is handled
                // afterwards, while the next step waits. XDG_CONFIG_HOME has to be set in this
                // process, as its value is appended to a string.
                second = testing_support::run_program(
                    {LXWIN_BINARY, "hot dog"},
                    {"XDG_RUNTIME_DIR=" + run_dir.path(), "QT_QPA_PLATFORM=offscreen",
                     std::string("XDG_CONFIG_HOME=") + getenv("XDG_CONFIG_HOME")});
              },
              [](QtPlatform&) { QTest::qWait(100); },
              [&](QtPlatform& p) {
                EXPECT_EQ(second.status, 0) << second.err;
                EXPECT_EQ(qobject_cast<QLineEdit*>(p.widget(ID_SEARCHW))->text().toStdString(),
                          "hot dog");
                EXPECT_NE(p.get_text(WinData.ed).find("hot dog noun"), std::string::npos)
                    << p.get_text(WinData.ed).substr(0, 80);
                quit(p);
              }});
  EXPECT_EQ(code, 0);
}

TEST(QtProgram, HelpAndVersionPrintWithoutADisplay) {
  for (const char* flag : {"--help", "--version"}) {
    testing_support::RunResult r = testing_support::run_program(
        {LXWIN_BINARY, flag}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
    // The flag is turned into a std::string because == on two char pointers would compare
    // addresses and not letters.
    EXPECT_NE(r.out.find(std::string(flag) == "--help" ? "Usage: lxwin" : "lxwin (Lexora) 1.5"),
              std::string::npos)
        << r.out;
  }
  testing_support::RunResult bad =
      testing_support::run_program({LXWIN_BINARY, "--bogus"}, {"DISPLAY"});
  // An unknown option differs from --help in both ways: the status is 2, and the usage text goes
  // to the error stream.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("Usage: lxwin"), std::string::npos);
}

// Screenshots of the window for the documentation: LXWIN_SCREENSHOTS=DIR.
TEST_F(QtDesk, ScreenshotsOfTheLightAndDarkThemes) {
  const char* dir = std::getenv("LXWIN_SCREENSHOTS");
  // GTEST_SKIP returns from the test body, so an ordinary run opens no window here and writes no
  // files.
  if (dir == nullptr) GTEST_SKIP() << "LXWIN_SCREENSHOTS names no directory";
  QtPlatform p;
  auto shoot = [dir](QtPlatform& p, const char* name) {
    QMainWindow* w = p.main_window();
    QImage img = w->grab().toImage();
    EXPECT_TRUE(img.save(QString::fromLatin1(dir) + "/" + name));
  };
  int code = run(p, {[](QtPlatform& p) {
                       // A fixed size, so that the two pictures match each other whatever size the
                       // window would have started with.
                       p.main_window()->resize(760, 520);
                       QTest::keyClicks(qobject_cast<QLineEdit*>(p.widget(ID_SEARCHW)), "dog");
                       QTest::keyClick(p.widget(ID_SEARCHW), Qt::Key_Return);
                       p.action(IDM_THEME_LIGHT)->trigger();
                     },
                     [&](QtPlatform& p) {
                       // The light theme was triggered one step earlier, and the picture is taken
                       // only after the loop has run again; the dark one follows the same pattern.
                       shoot(p, "lxwin-light.png");
                       p.action(IDM_THEME_DARK)->trigger();
                     },
                     [&](QtPlatform& p) {
                       shoot(p, "lxwin-dark.png");
                       p.action(IDM_THEME_SYSTEM)->trigger();
                       quit(p);
                     }});
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace lxwin
