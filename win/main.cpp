// lxwin: the window browser on the desktop.
#include <QApplication>

#include <cstdio>

#include "desk.h"
#include "lxwin.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
  // The command line is read before the desktop is reached: --help and
  // --version work without a display.
  lxwin::CommandLine cl = lxwin::parse_command_line(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "lxwin: %s\n%s", cl.error.c_str(), lxwin::usage_text().c_str());
    return 2;
  }
  if (cl.help || cl.version) {
    std::fputs(cl.help ? lxwin::usage_text().c_str() : lxwin::version_text().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lxwin"));
  QApplication::setQuitOnLastWindowClosed(false);
  lxwin::QtPlatform platform;
  // A running program takes the word and comes forward; this one then ends.
  platform.set_hand_over(cl.word);
  int previous = platform.other_instance() ? 1 : 0;
  lxwin::desk.db_dir = cl.db;
  return lxwin::WinMain(platform, 1, previous, cl.word.c_str(), 1);
}
