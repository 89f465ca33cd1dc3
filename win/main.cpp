// lxwin: the window browser on the desktop.
#include <QApplication>

#include "lxwin.h"
#include "platform/qt/qt_platform.h"

// Starts Qt and hands the first argument, or an empty string, to WinMain; closing the last window
// does not end the program.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("lxwin"));
  QApplication::setQuitOnLastWindowClosed(false);
  lxwin::QtPlatform platform;
  int previous = platform.other_instance() ? 1 : 0;
  return lxwin::WinMain(platform, 1, previous, argc > 1 ? argv[1] : "", 1);
}
