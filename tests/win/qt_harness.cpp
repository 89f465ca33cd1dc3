/*
 * Runs the browser inside a test by letting a timer act as its user. The application is built once
 * per process over a temporary home, and each run resets the program state, starts the timer and
 * enters WinMain, whose message loop delivers the ticks that call the steps.
 */
#include "qt_harness.h"

#include <QAction>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "lxwin.h"
#include "menu.h"
#include "support/test_support.h"

// The font configuration library keeps some allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace lxwin::qt_harness {

QApplication& app() {
  // The widgets need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings and data of this program's own, never the user's.
  static testing_support::TempDir home;
  // Runs once, before the QApplication below is built, so that nothing it starts sees the user's
  // directories.
  static bool homed = [] {
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    return true;
  }();
  (void)homed;
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  static QApplication* a = [] {
    auto* x = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return x;
  }();
  return *a;
}

int run_steps(QtPlatform& p, std::vector<Step> steps, const Step& during_search, int interval_ms) {
  app();
  LXResetState();
  size_t next = 0;
  QTimer timer;
  timer.setInterval(interval_ms);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // A tick during a search never advances the steps.
    if (p.polling()) {
      if (during_search) during_search(p);
      return;
    }
    if (p.main_window() == nullptr || next >= steps.size()) return;
    steps[next++](p);
  });
  timer.start();
  int code = WinMain(p, 1, 0, "", 1);
  timer.stop();
  // With three steps, a browser that exits after the second leaves `next` at 2 and fails here.
  EXPECT_EQ(next, steps.size()) << "every step ran";
  return code;
}

void quit(QtPlatform& p) { p.action(IDM_QUIT)->trigger(); }

}  // namespace lxwin::qt_harness
