// The browser on real widgets for the tests: the one QApplication of a test
// program, and a run of the browser driven by steps from its message loop.
#ifndef LEXORA_TESTS_WIN_QT_HARNESS_H_
#define LEXORA_TESTS_WIN_QT_HARNESS_H_

#include <QApplication>

#include <functional>
#include <vector>

#include "platform/qt/qt_platform.h"

namespace lxwin::qt_harness {

// What a test does to the running browser.
using Step = std::function<void(QtPlatform&)>;

// The program's application, made on first use: offscreen unless
// QT_QPA_PLATFORM names a platform, its settings and data in a temporary home
// of its own (never the user's), kept open when the last window closes.
QApplication& app();

// Runs the browser on `p` from a fresh program state; `steps` run one after
// another from its message loop, each once the main window is up and no
// search runs, and `during_search` on each tick while one does. Ticks come
// every `interval_ms`. Expects every step to have run (the last should quit)
// and returns the browser's exit code. The settings are the caller's to set.
int run_steps(QtPlatform& p, std::vector<Step> steps, const Step& during_search = {},
              int interval_ms = 15);

// Chooses File > Quit.
void quit(QtPlatform& p);

}  // namespace lxwin::qt_harness

#endif  // LEXORA_TESTS_WIN_QT_HARNESS_H_
