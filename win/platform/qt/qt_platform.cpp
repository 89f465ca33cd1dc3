/*
 * Runs the program's window logic on Qt widgets: widgets and menus are built here, and what the
 * user does with them becomes Messages in queue_. The program takes these with get_message and
 * hands them to dispatch, which calls the window procedure stored by register_class; a few
 * notices, such as InitMenu, go to it directly through send. register_class must come before
 * create_main, and create_main before create_child. eventFilter is the gate for input: during a
 * search it holds most keys back in deferred_ until release_capture replays them. Worker threads
 * fill a separate locked list.
 */
#include "platform/qt/qt_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text.h"

// The icon lives in the resources of this library.
static void init_resources() { Q_INIT_RESOURCE(lxwin); }

namespace lxwin {

namespace {

// What the bytes show as: UTF-8 where valid, Latin-1 elsewhere.
QString shown(const std::string& s) {
  std::u32string codes;
  for (const ShownChar& c : shown_chars(s)) codes += c.code;
  return QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size()));
}

std::string bytes(const QString& s) {
  // The UTF-8 array is a local, so its bytes are copied into the returned string; the length is
  // passed along so that a zero byte inside does not cut the text short.
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Text in the desktop's form: bare line feeds, as the pane shows it.
QString desktop_text(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  // Drops the carriage returns and keeps the rest: "a\r\nb" becomes "a\nb".
  for (char c : s)
    if (c != '\r') t += c;
  return shown(t);
}

// Box texts carry CR LF line ends; the desktop wants bare line feeds.
QString box_text(const std::string& s) {
  QString q = shown(s);
  q.remove(QLatin1Char('\r'));
  // Tabs become four spaces, and the trim below takes off blank lines at both ends of the text.
  q.replace(QLatin1Char('\t'), QLatin1String("    "));
  return q.trimmed();
}

bool is_input(QEvent::Type t) {
  // Mouse events are missing here on purpose: eventFilter handles them through is_mouse_event
  // before it asks this. What this list names is kept for later during a search; event types in
  // neither list, such as paint and timer events, pass through untouched.
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The Paste item of a field's standard menu: its text ends in the paste key.
bool is_paste_item(const QAction* a) {
  // Qt writes the key after a tab in the item's text, so "&Paste\tCtrl+V" gives "Ctrl+V" to
  // compare with the desktop's paste key. Going by the key works in whatever language the menu is
  // shown. Without a paste key nothing matches, and the field's own item stays as it is.
  QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  return !key.isEmpty() && a->text().section(QLatin1Char('\t'), 1) == key;
}

namespace {

bool is_mouse_event(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
}

// The main window: a close request is reported to the program, which then
// destroys the window itself.
class MainWindow : public QMainWindow {
 public:
  std::function<void()> on_close;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Ignoring the event keeps Qt from closing the window itself; what happens next is up to the
    // program, which hears of it through on_close.
    e->ignore();
    if (on_close) on_close();
  }
};

}  // namespace

QtPlatform::QtPlatform() = default;

QtPlatform::~QtPlatform() {
  // Deleting the main window also deletes client_ and the fields in it, as Qt parents own their
  // children. The server has no parent, so it is deleted by hand. Closing the descriptor gives up
  // the lock, and from then on another start can take it.
  if (main_ != 0) delete get(main_);
  delete raise_server_;
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void QtPlatform::post_action(Action a, const std::string& text) {
  Message m{main_, MessageKind::Action, static_cast<uint32_t>(a), 0, {}, text};
  post(m);
}

QWidget* QtPlatform::get(Handle w) const {
  // A handle is the position in windows_ plus one: handle 1 is windows_[0], and 0 means no window.
  // A handle out of range gives null, so callers test the result before they use it.
  if (w <= 0 || static_cast<size_t>(w) > windows_.size()) return nullptr;
  return windows_[static_cast<size_t>(w - 1)].data();
}

Handle QtPlatform::handle_of(const QObject* o) const {
  // The reverse of get, by a linear search. An object that is not one of the program's windows,
  // such as the pane's viewport, gives 0.
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i].data() == o) return static_cast<Handle>(i + 1);
  return 0;
}

QMainWindow* QtPlatform::main_window() const { return static_cast<QMainWindow*>(get(main_)); }

QWidget* QtPlatform::widget(int id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second.data();
}

QAction* QtPlatform::action(int id) const {
  // Looked up with find and not with [], which would add an empty entry for an unknown identifier.
  // Separators were never stored, so they have no action here.
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* QtPlatform::popup(int position) const {
  return position >= 0 && static_cast<size_t>(position) < popups_.size()
             ? popups_[static_cast<size_t>(position)]
             : nullptr;
}

long QtPlatform::send(MessageKind m, uint32_t wp, uint32_t lp) {
  // Calls the window procedure at once, before the caller goes on, while post leaves a message for
  // the loop. Before register_class there is no procedure and the answer is 0.
  return proc_ != nullptr ? proc_(main_, m, wp, lp) : 0;
}

// --- one program per session -----------------------------------------------------

std::string QtPlatform::lock_path(const std::string& dir) {
  // The lock file's path: in `dir` when one is given, else in XDG_RUNTIME_DIR, else in a directory
  // under /tmp named by the user's number. An empty variable counts as unset. With /run/user/1000
  // the lock is /run/user/1000/lxwin.lock, and raise_path adds ".sock" to that for the socket.
  std::string d = dir;
  if (d.empty()) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && *xdg != '\0') {
      d = xdg;
    } else {
      d = "/tmp/lexora-" + std::to_string(getuid());
      ::mkdir(d.c_str(), 0700);
    }
  }
  return d + "/lxwin.lock";
}

std::string QtPlatform::raise_path(const std::string& dir) { return lock_path(dir) + ".sock"; }

bool QtPlatform::other_instance() {
  // A second call must not try for the lock again: flock on a fresh descriptor would clash with
  // the one this process already holds, and the program would take itself for another instance.
  if (lock_fd_ >= 0) return false;
  std::string path = lock_path();
  // Close-on-exec keeps a program started from here from inheriting the descriptor, which would
  // hold the lock after this one has ended.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;  // no lock to be had: run anyway
  // Does not wait for the lock. The kernel drops it when its holder ends, even by a crash, so a
  // lock file left on disk does not block the next start; what counts is the lock and not the
  // file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // Ask the running program to bring its window forward; it may be busy
    // starting, so give it a moment.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(raise_path()));
    if (socket.waitForConnected(1000)) {
      // One request per line. The line feed matters, because the listener reads nothing until
      // canReadLine finds a whole line.
      std::string request = hand_over_.empty() ? "raise\n" : "look " + hand_over_ + "\n";
      socket.write(request.data(), static_cast<qint64>(request.size()));
      socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
    }
    // The answer is the same whether or not the running program could be reached: the lock is
    // held, so this start must not go on.
    return true;
  }
  // The descriptor stays open for as long as the program runs, since closing it would release the
  // lock.
  lock_fd_ = fd;
  listen_for_raise();
  return false;
}

// The lock is ours: a later start connects here and the window comes forward.
void QtPlatform::listen_for_raise() {
  // Called from other_instance and again from create_main; the second call finds the server in
  // place and returns. Without the lock nothing is set up, since removeServer below would take the
  // socket away from the program that does hold it.
  if (lock_fd_ < 0 || raise_server_ != nullptr) return;
  QString name = QString::fromStdString(raise_path());
  QLocalServer::removeServer(name);  // left by a program that ended without cleaning up
  raise_server_ = new QLocalServer;
  raise_server_->setSocketOptions(QLocalServer::UserAccessOption);
  // When listening fails the program runs on as usual, but later starts cannot bring its window
  // forward.
  if (!raise_server_->listen(name)) return;
  QObject::connect(raise_server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = raise_server_->nextPendingConnection()) {
      // The socket deletes itself once the other side hangs up.
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      // "raise" brings the window forward; "look WORD" also looks WORD up.
      QObject::connect(s, &QLocalSocket::readyRead, this, [this, s] {
        // A single readyRead may bring several lines or only part of one. Whole lines are taken
        // here, and a partial one stays in the socket until the rest arrives.
        while (s->canReadLine()) {
          QByteArray line = s->readLine(kMaxHandOverLine + 2).trimmed();
          if (line.startsWith("look ") && line.size() - 5 <= kMaxHandOverLine)
            post_action(Action::LookUp,
                        std::string(line.constData() + 5, static_cast<size_t>(line.size() - 5)));
        }
        if (s->bytesAvailable() > kMaxHandOverLine + 8) s->abort();  // no line end: not ours
      });
      // The connection alone raises the window, before a line has been read. That is why the
      // reader above has no case for "raise".
      raise_window();
    }
  });
}

// --- windows ---------------------------------------------------------------------

bool QtPlatform::register_class(const char*, WindowProc proc, const char* icon,
                                const MenuSpec& menu) {
  // Nothing is built yet: the procedure, menu and icon name are kept until create_main uses them.
  proc_ = proc;
  menu_spec_ = menu;
  icon_ = icon;
  return proc != nullptr;
}

Handle QtPlatform::create_main(const char*, const char* title) {
  init_resources();
  auto* w = new MainWindow;
  w->setWindowTitle(shown(title));
  if (icon_ == "LXICON") {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
      icon.addFile(QStringLiteral(":/lxwin/lxicon-%1.png").arg(size), QSize(size, size));
    w->setWindowIcon(icon);
  }
  windows_.emplace_back(w);
  // The handle is the size after the append, which matches the position-plus-one rule of get.
  main_ = static_cast<Handle>(windows_.size());
  // The window's place is saved while it still exists. Destroy is posted and not sent, so the
  // program meets it in its message loop and not in the middle of closeEvent.
  w->on_close = [this] {
    save_geometry();
    post({main_, MessageKind::Destroy, 0, 0, {}, {}});
  };

  QMenuBar* bar = w->menuBar();
  for (const PopupSpec& ps : menu_spec_) {
    QMenu* m = bar->addMenu(shown(ps.text));
    m->menuAction()->setEnabled(!ps.grayed);
    for (const MenuItemSpec& is : ps.items) {
      // Identifier 0 marks a separator, whatever its text. It gets no action and no entry in
      // actions_.
      if (is.id == 0) {
        m->addSeparator();
        continue;
      }
      QAction* a = m->addAction(shown(is.text));
      if (is.shortcut != nullptr) {
        // The fields and the pane keep their own copy and paste keys: those
        // are only shown beside the item; the others are bound to it.
        QKeySequence key(QString::fromLatin1(is.shortcut));
        // Copy and Paste get their key as text after a tab, not as a bound shortcut. A bound one
        // would make the menu item compete with the field or pane that has the focus.
        bool editing =
            key == QKeySequence(QKeySequence::Copy) || key == QKeySequence(QKeySequence::Paste);
        if (editing)
          a->setText(a->text() + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
        else
          a->setShortcut(key);
      }
      // Copied out because the lambda below runs long after the loop variable `is` has gone.
      int id = is.id;
      if (is.checkable) {
        // Qt flips a checkable item before it emits triggered, so the handler flips it back: a
        // click on an unchecked item arrives with `on` true and sets it to false again. The mark
        // then changes only through check_item. setChecked does not emit triggered, so this does
        // not call itself.
        a->setCheckable(true);
        a->setChecked(is.checked);
        // The program sets the mark itself.
        QObject::connect(a, &QAction::triggered, a, [a](bool on) { a->setChecked(!on); });
      }
      QObject::connect(a, &QAction::triggered, this, [this, id] {
        post({main_, MessageKind::Command, static_cast<uint32_t>(id), 0, {}, {}});
      });
      actions_[id] = a;
    }
    // The menu bar is being opened.
    QObject::connect(m, &QMenu::aboutToShow, this, [this] { send(MessageKind::InitMenu, 1, 0); });
    // Appended in bar order, so that position 0 of enable_popup is the leftmost popup.
    popups_.push_back(m);
  }

  // The client area is drawn in the palette's own window colour, so that
  // every label stays readable in light and dark themes alike.
  client_ = new QWidget(w);
  client_->setAutoFillBackground(true);
  client_->setBackgroundRole(QPalette::Window);
  // client_ has this filter of its own besides the application-wide one installed at the end of
  // this method; eventFilter turns its Resize events into Size messages.
  client_->installEventFilter(this);
  w->setCentralWidget(client_);

  // The first size, or the one of the last run, never larger than the screen
  // can show (at a large scale factor 760 by 520 may not fit).
  QSize size(760, 520);
  // A saved geometry replaces the 760 by 520 default. Both then go through the screen check below,
  // since the screen may have changed since the last run.
  QByteArray saved = settings()->value(QStringLiteral("window/geometry")).toByteArray();
  if (!saved.isEmpty())
    w->restoreGeometry(saved);
  else
    w->resize(size);
  if (QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
    QRect avail = screen->availableGeometry();
    // Room for the frame the window manager adds.
    QSize room(std::max(200, avail.width() - 16), std::max(150, avail.height() - 48));
    // On a screen with 640 by 480 free, the room is 624 by 432, so the default window shrinks to
    // that; on one with 1920 by 1040 free it stays 760 by 520. The lower limits of 200 and 150
    // keep the room usable when the screen reports very little space.
    QSize now = w->size().boundedTo(room);
    if (now != w->size()) w->resize(now);
    // A window that sticks out on one side moves to the top left corner of the free area.
    if (!avail.contains(w->frameGeometry())) w->move(avail.topLeft());
  }
  // Lays the window out now, so that client_ has its real size when the Create handler asks for
  // client_size.
  if (w->layout() != nullptr) w->layout()->activate();

  // Back and forward through what was shown, also offered by the pane's menu.
  back_ = new QAction(QStringLiteral("Back"), w);
  forward_ = new QAction(QStringLiteral("Forward"), w);
  // Both start disabled, and set_history turns them on once there is somewhere to go.
  back_->setEnabled(false);
  forward_->setEnabled(false);
  QObject::connect(back_, &QAction::triggered, this, [this] { post_action(Action::Back); });
  QObject::connect(forward_, &QAction::triggered, this, [this] { post_action(Action::Forward); });

  listen_for_raise();

  qApp->installEventFilter(this);
  // Sent directly and last: main_, client_, back_ and forward_ are set by now, so the procedure
  // can create its children and ask for sizes while it handles Create. The application-wide filter
  // is in place before it, so input to those children is seen as well.
  send(MessageKind::Create, 0, 0);
  return main_;
}

Handle QtPlatform::create_child(Handle, WindowKind kind, int id, unsigned style, const char* text,
                                int x, int y, int w, int h) {
  QWidget* c = nullptr;
  // A null text counts as empty. Static windows and buttons show it; an edit field is filled by
  // set_text and a Links window by show_links.
  QString t = shown(text ? text : "");
  bool is_pane = false;
  switch (kind) {
    case WindowKind::Edit:
      // The multiline edit is the output pane. There is one set of pane fields (pane_, pane_text_,
      // pane_offsets_), so a second one would overwrite the state of the first.
      if (style & kStyleMultiline) {
        auto* e = new QPlainTextEdit(client_);
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The desktop's fixed-pitch font. Some set-ups resolve it to a face
        // that does not call itself fixed pitch; the hints keep the choice
        // among faces whose characters are all one width.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
        e->setFont(font);
        // zoom counts its steps from this size. It must be read before the first zoom changes the
        // font.
        base_point_size_ = font.pointSizeF();
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(e, &QWidget::customContextMenuRequested, this,
                         [this, e](const QPoint& at) {
                           // Built anew for each request, with the shared back_ and forward_
                           // added, so these show their current state. popup() returns at once,
                           // hence the delete-on-close attribute and not a delete here.
                           QMenu* menu = e->createStandardContextMenu();
                           menu->addSeparator();
                           menu->addAction(back_);
                           menu->addAction(forward_);
                           menu->setAttribute(Qt::WA_DeleteOnClose);
                           menu->popup(e->viewport()->mapToGlobal(at));
                         });
        e->viewport()->installEventFilter(this);
        is_pane = true;
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        e->setFrameShape((style & kStyleBorder) ? QFrame::Box : QFrame::NoFrame);
        c = e;
      } else {
        auto* e = new QLineEdit(client_);
        e->setMaxLength(255);
        // A field that does not scroll holds only what fits its width.
        if ((style & kStyleAutoHScroll) == 0) {
          int avg = QFontMetrics(e->font()).averageCharWidth();
          // A field 208 pixels wide with an average character of 8 holds (208 - 8) / 8 = 25
          // characters. The inner max guards the division, the outer one keeps at least one
          // character in a very narrow field.
          e->setMaxLength(std::max(1, (w - 8) / std::max(1, avg)));
        }
        e->installEventFilter(this);
        // textEdited reports what the user changes and stays silent on setText, so set_text sends
        // its own notice. The code goes into the high word: kEditChanged 0x0300 shifted by 16 is
        // 0x03000000.
        QObject::connect(e, &QLineEdit::textEdited, this, [this, id] {
          post(
              {main_, MessageKind::Command, static_cast<uint32_t>(id), kEditChanged << 16, {}, {}});
        });
        // Enter reaches the program through the event filter; only a key the
        // completion list hands on to the field arrives here. Taking a word
        // from the list is not an Enter of the field.
        QObject::connect(e, &QLineEdit::returnPressed, this, [this, e] {
          if (completer_ != nullptr && completer_->popup()->isVisible() &&
              completer_->popup()->currentIndex().isValid())
            return;
          // Addressed to the field and not to the main window, so the program can tell in which
          // field Enter was pressed; 13 is the carriage return.
          post({handle_of(e), MessageKind::Char, 13, 0, {}, {}});
        });
        c = e;
      }
      break;
    case WindowKind::Links: {
      auto* l = new QLabel(client_);
      l->setTextFormat(Qt::RichText);
      l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
      l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      l->setIndent(8);
      QObject::connect(l, &QLabel::linkActivated, this, [this, l](const QString& link) {
        // The link names its word by position in the list handed over.
        bool ok = false;
        // toInt reports through `ok` whether the link is a number, and the range check covers a
        // list that has become shorter. The word is taken from links_, so it comes back byte for
        // byte as it was handed over.
        int n = link.toInt(&ok);
        auto it = links_.find(handle_of(l));
        if (ok && it != links_.end() && n >= 0 && static_cast<size_t>(n) < it->second.size())
          post_action(Action::LookUp, it->second[static_cast<size_t>(n)]);
      });
      l->hide();
      c = l;
      break;
    }
    case WindowKind::Static: {
      auto* l = new QLabel(t, client_);
      // Plain text keeps Qt from reading a "<" in the label as markup.
      l->setTextFormat(Qt::PlainText);
      l->setAlignment((style & kStyleCenter) ? Qt::AlignCenter
                                             : (Qt::AlignLeft | Qt::AlignVCenter));
      if (style & kStyleBorder) l->setFrameShape(QFrame::Box);
      c = l;
      break;
    }
    case WindowKind::Button: {
      auto* b = new QPushButton(t, client_);
      b->setDefault((style & kStyleDefault) != 0);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, this, [this, id] {
        post({main_, MessageKind::Command, static_cast<uint32_t>(id), 0, {}, {}});
      });
      c = b;
      break;
    }
    // The main window comes from create_main. Leaving here keeps the null `c` from being used
    // below.
    case WindowKind::Main:
      return 0;
  }
  c->setObjectName(QStringLiteral("lxwin-%1").arg(id));
  c->setGeometry(x, y, w, h);
  c->setEnabled((style & kStyleDisabled) == 0);
  // A Links window stays hidden until show_links gives it words.
  if (kind != WindowKind::Links) c->show();
  windows_.emplace_back(c);
  Handle handle = static_cast<Handle>(windows_.size());
  // Three ways to find a child: by handle in windows_, by identifier here, and from handle to
  // identifier in ids_, which the change notices and the button's Command need. A second child
  // with the same identifier takes over the entry in by_id_.
  by_id_[id] = c;
  ids_[handle] = id;
  // The first button is the Find/Stop button; Back and Forward come later.
  if (kind == WindowKind::Button && button_ == 0) button_ = handle;
  if (is_pane) pane_ = handle;
  return handle;
}

void QtPlatform::destroy(Handle w) {
  QWidget* x = get(w);
  if (x == nullptr) return;
  if (w == main_) {
    // The filter goes first, so that events from hiding the window no longer turn into messages.
    // deleteLater frees the widget only when Qt gets back to its event loop, so the procedure can
    // still reach it while it handles the Destroy sent here.
    qApp->removeEventFilter(this);
    x->hide();
    x->deleteLater();
    send(MessageKind::Destroy, 0, 0);
  } else {
    x->deleteLater();
  }
}

void QtPlatform::show(Handle w, int) {
  if (QWidget* x = get(w)) x->show();
}

void QtPlatform::update(Handle w) {
  if (QWidget* x = get(w)) x->update();
}

Size QtPlatform::client_size(Handle w) {
  // For the main window this is the central area, without the menu bar, as the program lays out
  // its children in that area.
  QWidget* x = w == main_ ? client_ : get(w);
  if (x == nullptr) return {};
  return {static_cast<int16_t>(x->width()), static_cast<int16_t>(x->height())};
}

FontMetrics QtPlatform::font_metrics(Handle w) {
  QWidget* x = w == main_ ? client_ : get(w);
  QFontMetrics fm(x != nullptr ? x->font() : QApplication::font());
  // Some fonts report a negative leading; it counts as 0, so that lines are not laid out on top of
  // each other.
  int16_t leading = static_cast<int16_t>(fm.leading() > 0 ? fm.leading() : 0);
  return {static_cast<int16_t>(fm.height()), leading, static_cast<int16_t>(fm.maxWidth())};
}

int16_t QtPlatform::text_width(Handle w, const char* text) {
  QWidget* x = w == main_ ? client_ : get(w);
  QFontMetrics fm(x != nullptr ? x->font() : QApplication::font());
  return static_cast<int16_t>(fm.horizontalAdvance(shown(text)));
}

void QtPlatform::move(Handle w, int x, int y, int width, int height) {
  // A layout worked out for a small window can give negative sizes; they become 0.
  if (QWidget* c = get(w)) c->setGeometry(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void QtPlatform::set_min_client_size(int width, int height) {
  // The minimum sits on the central area, and the main window's own layout adds the menu bar to
  // it.
  if (client_ != nullptr) client_->setMinimumSize(std::max(0, width), std::max(0, height));
}

void QtPlatform::set_text(Handle w, const std::string& text) {
  QWidget* x = get(w);
  if (x == nullptr) return;
  if (auto* pane = qobject_cast<QPlainTextEdit*>(x)) {
    // Shown with bare line feeds; the offsets map back to the CR LF text.
    pane_text_ = text;
    // pane_offsets_ has one entry for each UTF-16 unit the pane shows, holding the byte offset in
    // `text`, plus one for the end. "a\r\nb" shows as "a\nb" and gives 0, 2, 3, 4. A character
    // above 0xFFFF takes two units and so two equal entries; without the second, everything after
    // it would map one place off.
    pane_offsets_.clear();
    std::u32string codes;
    codes.reserve(text.size());
    for (const ShownChar& ch : shown_chars(text)) {
      if (ch.code == U'\r') continue;
      codes += ch.code;
      pane_offsets_.push_back(ch.offset);
      if (ch.code > 0xFFFF) pane_offsets_.push_back(ch.offset);  // two UTF-16 units
    }
    pane_offsets_.push_back(text.size());
    pane->setPlainText(QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size())));
  } else if (auto* edit = qobject_cast<QLineEdit*>(x)) {
    // The notice below is sent and not posted, so the window procedure runs before set_text
    // returns. A handler that sets the same field again would re-enter this method.
    edit->setText(shown(text));
    // A field reports every change of its text, also one made by the program.
    send(MessageKind::Command, static_cast<uint32_t>(ids_[w]), kEditChanged << 16);
  } else if (auto* label = qobject_cast<QLabel*>(x)) {
    label->setText(shown(text));
  } else if (auto* button = qobject_cast<QPushButton*>(x)) {
    button->setText(shown(text));
  }
}

std::string QtPlatform::get_text(Handle w) {
  QWidget* x = get(w);
  if (auto* edit = qobject_cast<QLineEdit*>(x)) return bytes(edit->text());
  // The pane answers with the text as it was handed over, carriage returns included. It is the
  // same string the offsets of selection count in, so the two can be used together.
  if (qobject_cast<QPlainTextEdit*>(x)) return pane_text_;
  if (auto* label = qobject_cast<QLabel*>(x)) return bytes(label->text());
  if (auto* button = qobject_cast<QPushButton*>(x)) return bytes(button->text());
  return {};
}

void QtPlatform::enable(Handle w, bool on) {
  if (QWidget* x = get(w)) x->setEnabled(on);
}

void QtPlatform::set_focus(Handle w) {
  QWidget* x = get(w);
  // The widget is also the timer's context object: if it is deleted before the timer fires, the
  // second setFocus does not run.
  if (x == nullptr) return;
  x->setFocus();
  // Again once the events of the gesture that asked for it are through (a
  // click in the pane gives the pane the focus as it ends).
  QTimer::singleShot(0, x, [x] { x->setFocus(); });
}

void QtPlatform::set_readonly(Handle w) {
  if (auto* pane = qobject_cast<QPlainTextEdit*>(get(w))) {
    pane->setReadOnly(true);
    // Read-only, yet its text can be selected from the keyboard too.
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
}

Selection QtPlatform::selection(Handle w) {
  auto* pane = qobject_cast<QPlainTextEdit*>(get(w));
  // Before the first set_text there are no offsets, and the selection is empty.
  if (pane == nullptr || pane_offsets_.empty()) return {};
  QTextCursor c = pane->textCursor();
  // Turns a cursor position into a byte offset. For the text "a\r\nb", selecting the "b" gives
  // positions 2 to 3 and so offsets 3 to 4. A position past the table counts as the end of the
  // text.
  auto at = [&](int pos) {
    size_t p = pos < 0 ? 0 : static_cast<size_t>(pos);
    return p < pane_offsets_.size() ? pane_offsets_[p] : pane_text_.size();
  };
  return {at(c.selectionStart()), at(c.selectionEnd())};
}

Rect QtPlatform::screen_rect(Handle w) {
  QWidget* x = get(w);
  if (x == nullptr) return {};
  // Right and bottom are the origin plus the size, so they lie just outside the widget, as
  // Rect::contains expects.
  QPoint p = x->mapToGlobal(QPoint(0, 0));
  return {p.x(), p.y(), p.x() + x->width(), p.y() + x->height()};
}

// --- menus -----------------------------------------------------------------------------

bool QtPlatform::has_menu() { return !popups_.empty(); }

void QtPlatform::enable_popup(int position, bool on) {
  if (QMenu* m = popup(position)) m->menuAction()->setEnabled(on);
}

void QtPlatform::set_item(int id, const std::string& text, bool enabled) {
  if (QAction* a = action(id)) {
    a->setText(shown(text));
    a->setEnabled(enabled);
  }
}

void QtPlatform::enable_item(int id, bool on) {
  if (QAction* a = action(id)) a->setEnabled(on);
}

void QtPlatform::check_item(int id, bool on) {
  if (QAction* a = action(id)) a->setChecked(on);
}

void QtPlatform::draw_menu_bar() {
  if (QMainWindow* w = main_window()) w->menuBar()->update();
}

void QtPlatform::wait_cursor(bool on) {
  // Qt keeps override cursors on a stack. Without this test, two calls with `true` would need two
  // restores, and the wait cursor would stay on after one.
  if (on == waiting_) return;
  waiting_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtPlatform::capture(Handle w) { capture_ = w; }

void QtPlatform::release_capture() {
  // Asked before capture_ is cleared, because the capture is part of what makes a search count as
  // running. After the next line the answer would be no, and the held input would never be
  // replayed.
  bool was_polling = polling();
  capture_ = 0;
  if (was_polling) {
    // Mouse input of the search that nobody took is dropped.
    std::erase_if(queue_, [&](const Message& m) { return m.hwnd == button_ && is_mouse(m.kind); });
    if (QWidget* b = get(button_)) static_cast<QPushButton*>(b)->setDown(false);
    replay_deferred();
  }
}

// Input that arrived while a search ran is delivered now, in its order.
void QtPlatform::replay_deferred() {
  // The list is moved out first, so deferred_ is empty before anything is posted again. postEvent
  // takes ownership of the event, hence the release; when the receiver has gone, the event is
  // freed with its entry. The events arrive once Qt's loop runs again, with capture_ already 0, so
  // they are not held back a second time.
  std::vector<Deferred> events = std::move(deferred_);
  deferred_.clear();
  for (Deferred& d : events)
    if (d.receiver) QCoreApplication::postEvent(d.receiver.data(), d.event.release());
}

// --- boxes and clipboard ----------------------------------------------------------------------

void QtPlatform::message_box(const std::string& text, const std::string& caption, BoxIcon icon) {
  last_box_ = text;
  QMessageBox::Icon i = icon == BoxIcon::Stop          ? QMessageBox::Critical
                        : icon == BoxIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon;
  QMessageBox box(i, shown(caption), box_text(text), QMessageBox::Ok, main_window());
  box.setWindowModality(Qt::WindowModal);
  // A box shown while a search runs (a failed assertion) must get its input.
  Handle held = capture_;
  capture_ = 0;
  // exec runs an event loop of its own until the box is closed. With the capture lifted,
  // eventFilter lets input through to the box; afterwards the old capture is put back and the
  // search goes on as before.
  box.exec();
  capture_ = held;
}

bool QtPlatform::open_clipboard() { return QGuiApplication::clipboard() != nullptr; }
void QtPlatform::close_clipboard() {}
void QtPlatform::empty_clipboard() { QGuiApplication::clipboard()->clear(); }
void QtPlatform::set_clipboard_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(desktop_text(text));
}
bool QtPlatform::clipboard_has_text() {
  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  // Empty text counts as no text, so clipboard_text gives nothing for it.
  return d != nullptr && d->hasText() && !d->text().isEmpty();
}
std::optional<std::string> QtPlatform::clipboard_text() {
  if (!clipboard_has_text()) return std::nullopt;
  return bytes(QGuiApplication::clipboard()->text());
}

// --- messages ------------------------------------------------------------------------------------

bool QtPlatform::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type t = event->type();

  // The window's size reaches the program also while a search runs.
  if (watched == client_ && t == QEvent::Resize) {
    // Width goes into the low word, height into the high word: 760 by 520 gives 0x020802F8. The
    // casts to 16 bits keep one from spilling into the other.
    uint32_t w = static_cast<uint16_t>(client_->width());
    uint32_t h = static_cast<uint16_t>(client_->height());
    post({main_, MessageKind::Size, 0, w | (h << 16), {}, {}});
    return false;
  }

  // Returning false lets the key go on to the field, so the user can type the next word while a
  // search runs.
  if (polling() && typed_into_field(watched, event)) return false;
  if (polling()) {
    // While a search runs only the mouse reaches the program (it is captured by
    // the Stop button), and Esc, which stops it; every other input waits until
    // the search returns. Closing the window is not input: it stops the search.
    if (is_mouse_event(t)) {
      // Real input reaches the window first; events posted by a program go
      // straight to a widget.
      if ((watched->isWindowType() || !event->spontaneous()) && t != QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          // A press, a double click and a release of the left button become messages for the Stop
          // button; a double click counts as another press. The point is in screen coordinates,
          // because dispatch compares it with screen_rect. peek_mouse or dispatch takes the
          // message from there.
          Message m;
          m.hwnd = button_;
          m.kind =
              t == QEvent::MouseButtonRelease ? MessageKind::LButtonUp : MessageKind::LButtonDown;
          m.pt = {me->globalPosition().toPoint().x(), me->globalPosition().toPoint().y()};
          post(m);
        }
      }
      // The widgets get no mouse event during a search, moves and other buttons included; the
      // button's look is drawn by dispatch.
      return true;
    }
    if (t == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Escape && ke->modifiers() == Qt::NoModifier) {
        // Seen by the window and again by the widget: stopping twice is stopping.
        post_action(Action::Stop);
        return true;
      }
    }
    if (is_input(t)) {
      // The event belongs to Qt and is gone after this call, so a clone is kept. Real input comes
      // to the window first and would come again to the widget; keeping just the first, or one a
      // program posted, avoids replaying a key twice.
      if (watched->isWindowType() || !event->spontaneous())
        deferred_.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    return false;
  }

  if (t == QEvent::KeyPress || t == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(event);
    QWidget* target = qobject_cast<QWidget*>(watched);
    // Keys of the window's own widgets; a box or a menu keeps its keys.
    if (target != nullptr && target->window() == main_window() &&
        (watched->isWidgetType() && !watched->isWindowType())) {
      if (t == QEvent::ShortcutOverride) {
        // Claim the keys that the widgets would take as their own shortcuts.
        if (ke->matches(QKeySequence::Paste) && qobject_cast<QLineEdit*>(watched) != nullptr) {
          // An accepted ShortcutOverride tells Qt to deliver the key as an ordinary KeyPress and
          // not as a shortcut. That KeyPress then reaches key_action, which posts Action::Paste.
          event->accept();
          return true;
        }
        return false;
      }
      if (key_action(watched, ke)) return true;
    }
  }
  if (t == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
      // Shift+Enter and Enter part here. Both are swallowed, so the line edit does not emit
      // returnPressed for them and Enter is not posted twice.
      if (ke->modifiers() & Qt::ShiftModifier)
        post_action(Action::FullText);
      else
        post({handle_of(watched), MessageKind::Char, 13, 0, {}, {}});
      return true;
    }
  }
  if (t == QEvent::ContextMenu) {
    // A field's own menu pastes as the paste key does: one line, through the program.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != nullptr && edit->window() == main_window()) {
      auto* ce = static_cast<QContextMenuEvent*>(event);
      QMenu* menu = edit->createStandardContextMenu();
      for (QAction* a : menu->actions()) {
        if (!is_paste_item(a)) continue;
        // The item's link to the field is cut, so a click no longer pastes by itself. It posts
        // Action::Paste with the field's handle in lparam, the same message key_action makes for
        // the paste key.
        QObject::disconnect(a, &QAction::triggered, edit, nullptr);
        Handle field = handle_of(edit);
        QObject::connect(a, &QAction::triggered, this, [this, field] {
          post({main_,
                MessageKind::Action,
                static_cast<uint32_t>(Action::Paste),
                static_cast<uint32_t>(field),
                {},
                {}});
        });
      }
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(ce->globalPos());
      // The event is used up here; otherwise the field would open its own menu as well.
      return true;
    }
  }
  if (t == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* me = static_cast<QMouseEvent*>(event);
    auto* target = static_cast<QWidget*>(watched);
    // Limited to the main window, so the side buttons of the mouse do nothing over a message box
    // or another window.
    if (target->window() == main_window()) {
      if (me->button() == Qt::BackButton) {
        post_action(Action::Back);
        return true;
      }
      if (me->button() == Qt::ForwardButton) {
        post_action(Action::Forward);
        return true;
      }
    }
  }
  if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
       t == QEvent::MouseMove) &&
      pane_ != 0) {
    auto* pane = qobject_cast<QPlainTextEdit*>(get(pane_));
    // The viewport is the widget inside the pane that gets its mouse events, so the test is
    // against it and not the pane. The event is not swallowed: the pane still needs it to select
    // text.
    if (pane != nullptr && watched == pane->viewport())
      pane_link(t, static_cast<QMouseEvent*>(event));
  }
  if (t == QEvent::MouseButtonDblClick && pane_ != 0) {
    auto* pane = qobject_cast<QPlainTextEdit*>(get(pane_));
    if (pane != nullptr && watched == pane->viewport()) {
      pane_double_click(static_cast<QMouseEvent*>(event));
      // Swallowed, because pane_double_click has already selected the word.
      return true;
    }
  }
  if (t == QEvent::WindowActivate && watched == main_window())
    post({main_, MessageKind::SetFocus, 0, 0, {}, {}});
  return false;
}

// The desktop's keys for the window's actions.
bool QtPlatform::key_action(QObject* watched, QKeyEvent* ke) {
  // The keypad flag is masked out, so that plus and minus on the keypad zoom like those on the
  // main keys.
  Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
  int key = ke->key();
  if (ke->matches(QKeySequence::Paste) && qobject_cast<QLineEdit*>(watched) != nullptr) {
    // The field's handle travels in lparam, which post_action leaves at 0; that is why the message
    // is built by hand.
    Message m{main_,
              MessageKind::Action,
              static_cast<uint32_t>(Action::Paste),
              static_cast<uint32_t>(handle_of(watched)),
              {},
              {}};
    post(m);
    return true;
  }
  if (mods == Qt::NoModifier && key == Qt::Key_Escape) {
    post_action(Action::Stop);
    return true;
  }
  if (mods == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    post_action(key == Qt::Key_Left ? Action::Back : Action::Forward);
    return true;
  }
  // Shift is let through because "+" needs it on many keyboards. It holds for the other keys below
  // too, so Ctrl+Shift+L also moves to the word.
  bool ctrl = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
  if (!ctrl) return false;
  switch (key) {
    case Qt::Key_Q:
      post_action(Action::Quit);
      return true;
    case Qt::Key_L:
      post_action(Action::FocusWord);
      return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      post_action(Action::ZoomIn);
      return true;
    case Qt::Key_Minus:
      post_action(Action::ZoomOut);
      return true;
    case Qt::Key_0:
      post_action(Action::ZoomReset);
      return true;
    default:
      return false;
  }
}

// A double click looks up the word under it, or the selection it falls in.
void QtPlatform::pane_double_click(QMouseEvent* me) {
  auto* pane = qobject_cast<QPlainTextEdit*>(get(pane_));
  QTextCursor sel = pane->textCursor();
  int at = pane->cursorForPosition(me->position().toPoint()).position();
  QString text;
  // A double click inside or at the edge of a selection takes the selected text as a whole, which
  // allows looking up several words. Anywhere else the word under the mouse is selected and taken.
  if (sel.hasSelection() && at >= sel.selectionStart() && at <= sel.selectionEnd()) {
    text = sel.selectedText();
  } else {
    QTextCursor word = pane->cursorForPosition(me->position().toPoint());
    word.select(QTextCursor::WordUnderCursor);
    pane->setTextCursor(word);
    text = word.selectedText();
  }
  // A selection across lines holds paragraph separators; a word ends at them.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // Only the first line counts: a selection of "ice cream" and a second line looks up "ice cream".
  // Nothing is posted when that line is blank.
  text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (!text.isEmpty()) post_action(Action::LookUp, bytes(text));
}

// Plain keys for the focused field while a search runs reach it at once;
// Enter, Esc and the keys with Ctrl or Alt wait for the search to end.
bool QtPlatform::typed_into_field(QObject* watched, QEvent* event) const {
  QEvent::Type t = event->type();
  if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride &&
      t != QEvent::InputMethod)
    return false;
  // Keys reach the window first, then the field with the focus.
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field == nullptr && watched->isWindowType())
    field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (field == nullptr || field->window() != main_window()) return false;
  // Text composed by an input method has no modifiers to check and goes straight through. It must
  // be tested before the cast below, as it is not a key event.
  if (t == QEvent::InputMethod) return true;
  auto* ke = static_cast<QKeyEvent*>(event);
  if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  int key = ke->key();
  // Tab and Backtab wait as well, so the focus stays in the field during the search.
  return key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape &&
         key != Qt::Key_Tab && key != Qt::Key_Backtab;
}

// Every word of the pane is a link: Ctrl+click (or a single click, when so
// chosen) looks it up, unless the press began a selection.
void QtPlatform::pane_link(QEvent::Type t, QMouseEvent* me) {
  auto* pane = qobject_cast<QPlainTextEdit*>(get(pane_));
  // Moves, presses and releases all come here. A move shows the hand when a click would look up a
  // word, and the text cursor otherwise.
  bool armed = single_click_ || (me->modifiers() & Qt::ControlModifier);
  if (t == QEvent::MouseMove) {
    pane->viewport()->setCursor(armed ? Qt::PointingHandCursor : Qt::IBeamCursor);
    return;
  }
  if (me->button() != Qt::LeftButton) return;
  QPoint at = me->position().toPoint();
  if (t == QEvent::MouseButtonPress) {
    link_press_ = at;
    return;
  }
  // Press and release must lie close together. With a drag distance of 10, a press at (100, 50)
  // and a release at (104, 53) are 4 + 3 = 7 apart and count as a click; further apart it was a
  // selection.
  if (!armed || (at - link_press_).manhattanLength() > QApplication::startDragDistance()) return;
  QTextCursor word = pane->cursorForPosition(at);
  word.select(QTextCursor::WordUnderCursor);
  QString text = word.selectedText().trimmed();
  // A click on punctuation or white space gives no word that starts with a letter or digit, so
  // nothing is looked up.
  if (!text.isEmpty() && text.at(0).isLetterOrNumber()) post_action(Action::LookUp, bytes(text));
}

void QtPlatform::take_worker_messages() {
  // Moves the workers' messages into queue_ in the order they were posted. Workers touch just
  // from_workers_ under the lock; queue_ has no lock and must stay with the thread that runs the
  // message loop.
  std::lock_guard<std::mutex> lock(worker_mutex_);
  while (!from_workers_.empty()) {
    queue_.push_back(std::move(from_workers_.front()));
    from_workers_.pop_front();
  }
}

bool QtPlatform::get_message(Message& msg) {
  take_worker_messages();
  while (queue_.empty()) {
    // The quit flag is looked at only when the queue is empty, so messages posted before the quit
    // are still handed out.
    if (quit_) {
      msg = Message{};
      msg.kind = MessageKind::Quit;
      msg.wparam = static_cast<uint32_t>(quit_code_);
      return false;
    }
    // Events already posted inside Qt are delivered before the wait. One of them may fill the
    // queue or lead to a quit, and the test below then goes back to the top of the loop instead of
    // sleeping.
    QCoreApplication::sendPostedEvents();
    take_worker_messages();
    if (!queue_.empty() || quit_) continue;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    take_worker_messages();
  }
  msg = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void QtPlatform::post_from_worker(const Message& msg) {
  {
    std::lock_guard<std::mutex> lock(worker_mutex_);
    // The message is stored before the wake-up, and the lock is released in between. When
    // get_message wakes, it therefore finds the message and does not have to wait for the lock.
    from_workers_.push_back(msg);
  }
  // Wakes the event loop that get_message waits in.
  QMetaObject::invokeMethod(
      this, [] {}, Qt::QueuedConnection);
}

void QtPlatform::dispatch(const Message& msg) {
  if (msg.hwnd == main_) {
    // The window procedure gets the kind and the two numbers, but not msg.text or msg.pt. The word
    // of a LookUp or Completed has to be read from the message itself, outside the procedure.
    send(msg.kind, msg.wparam, msg.lparam);
    return;
  }
  if (msg.hwnd == button_ && is_mouse(msg.kind)) {
    auto* b = static_cast<QPushButton*>(get(button_));
    if (b == nullptr) return;
    // Imitates a push button for the mouse input taken during a search. A press inside draws it
    // down; a release draws it up and sends the button's Command if the mouse is still over it.
    // Pressing, sliding off and letting go does nothing. repaint draws at once, where update would
    // wait for the event loop.
    Rect r = screen_rect(button_);
    if (msg.kind == MessageKind::LButtonDown && r.contains(msg.pt)) {
      b->setDown(true);
      b->repaint();
    } else if (msg.kind == MessageKind::LButtonUp && b->isDown()) {
      b->setDown(false);
      b->repaint();
      if (r.contains(msg.pt)) send(MessageKind::Command, static_cast<uint32_t>(ids_[button_]), 0);
    }
  }
}

void QtPlatform::post_quit(int code) {
  // Saved on the first call only. get_message reports the quit later, and a second call can still
  // change the exit code.
  if (!quit_) save_geometry();
  quit_ = true;
  quit_code_ = code;
}

bool QtPlatform::peek_mouse(Handle w, Message& msg) {
  if (w != button_ || !polling()) return false;
  // Runs pending Qt events without waiting. This also keeps the window drawn during a search, and
  // eventFilter puts any clicks into the queue that is searched next.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  auto it = std::find_if(queue_.begin(), queue_.end(),
                         [&](const Message& m) { return m.hwnd == w && is_mouse(m.kind); });
  if (it == queue_.end()) return false;
  msg = *it;
  // Takes just the first mouse message for the button. Others, such as a Size, keep their place in
  // the queue for get_message.
  queue_.erase(it);
  return true;
}

// --- completion, links, history, zoom -------------------------------------------------

void QtPlatform::show_completions(Handle field, const std::vector<std::string>& words) {
  auto* edit = qobject_cast<QLineEdit*>(get(field));
  if (edit == nullptr) return;
  if (completer_ == nullptr) {
    completions_ = new QStringListModel(this);
    completer_ = new QCompleter(completions_, this);
    // The list is shown as the caller chose it; Qt does not filter it against what is typed.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(10);
    QObject::connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
                     [this](const QString& word) { post_action(Action::Completed, bytes(word)); });
  }
  // Ties the list to the field without making it the field's own completer, so taking a word does
  // not change the field. The program does that when Action::Completed arrives.
  completer_->setWidget(edit);
  QStringList list;
  for (const std::string& w : words) list << shown(w);
  completions_->setStringList(list);
  if (list.isEmpty()) {
    completer_->popup()->hide();
    return;
  }
  completer_->setCompletionPrefix(QString());
  completer_->complete();
  // Nothing is taken until the user moves into the list.
  completer_->popup()->setCurrentIndex(QModelIndex());
}

void QtPlatform::show_links(Handle links, const std::string& lead,
                            const std::vector<std::string>& words) {
  auto* label = qobject_cast<QLabel*>(get(links));
  if (label == nullptr) return;
  // Stored before the test for no words, so that the old list is gone when the line is hidden.
  links_[links] = words;
  if (words.empty()) {
    label->clear();
    label->hide();
    return;
  }
  QString html = shown(lead).toHtmlEscaped();
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) html += QStringLiteral(", ");
    // The link holds the position and not the word, so quotes or other signs in a word cannot
    // break it: "cat" and "dog" become links 0 and 1. The number is filled in first and the word
    // last, so a word that contains "%2" is not taken for a place to fill.
    html += QStringLiteral(" <a href=\"%1\">%2</a>").arg(i).arg(shown(words[i]).toHtmlEscaped());
  }
  label->setText(html);
  label->show();
  label->raise();
}

void QtPlatform::set_history(bool back, bool forward) {
  // The actions do not exist before create_main, hence the null tests.
  if (back_ != nullptr) back_->setEnabled(back);
  if (forward_ != nullptr) forward_->setEnabled(forward);
}

void QtPlatform::zoom(Handle pane, int steps) {
  auto* e = qobject_cast<QPlainTextEdit*>(get(pane));
  // A font set in pixels has no point size and reports a negative one; zooming then does nothing.
  if (e == nullptr || base_point_size_ <= 0) return;
  QFont f = e->font();
  // Counted from the base size and not from the current one, so a repeated call with the same
  // steps changes nothing. A base of 10 gives 12 for 2 steps, and 4 for -8, as the size does not
  // go below 4.
  f.setPointSizeF(std::max<qreal>(4, base_point_size_ + steps));
  e->setFont(f);
}

// --- settings -----------------------------------------------------------------------

QSettings* QtPlatform::settings() {
  // Opened on first use and kept from then on.
  if (!settings_)
    settings_ = std::make_unique<QSettings>(QStringLiteral("lexora"), QStringLiteral("lxwin"));
  return settings_.get();
}

std::optional<std::string> QtPlatform::setting(const std::string& key) {
  QVariant v = settings()->value(QString::fromStdString(key));
  // A key that was never stored gives an invalid value, which differs from a stored empty text.
  if (!v.isValid()) return std::nullopt;
  return bytes(v.toString());
}

void QtPlatform::store_setting(const std::string& key, const std::string& value) {
  settings()->setValue(QString::fromStdString(key), QString::fromStdString(value));
  // Written to disk at once. end_program leaves without running destructors, so a value still
  // waiting in memory would be lost.
  settings()->sync();
}

void QtPlatform::save_geometry() {
  if (QMainWindow* w = main_window()) {
    settings()->setValue(QStringLiteral("window/geometry"), w->saveGeometry());
    settings()->sync();
  }
}

std::string QtPlatform::data_directory() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // mkpath makes missing parent directories too, and also succeeds when the directory already
  // exists.
  if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
  return bytes(dir);
}

void QtPlatform::set_theme(Theme theme) {
  // The first call notes the style and palette before anything is changed. Without that, a return
  // to Theme::System would have nothing to go back to.
  if (default_style_.isEmpty()) {
    default_style_ = QApplication::style()->name();
    default_palette_ = QApplication::palette();
  }
  if (theme == Theme::System) {
    // The desktop's own style and palette, as the program started with them.
    if (QApplication::style()->name() != default_style_) QApplication::setStyle(default_style_);
    QApplication::setPalette(default_palette_);
    return;
  }
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The palette must come after the style: changing the style resets the palette, and
  // standardPalette has to be asked of the new style.
  QApplication::setPalette(theme == Theme::Dark ? dark_palette()
                                                : QApplication::style()->standardPalette());
}

QPalette QtPlatform::dark_palette() {
  QPalette p;
  const QColor window(45, 47, 51), base(30, 31, 34), text(232, 233, 236), muted(150, 154, 160);
  const QColor accent(88, 150, 236);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, accent.lighter(120));
  p.setColor(QPalette::LinkVisited, accent.lighter(140));
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(125));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, window.darker(150));
  p.setColor(QPalette::Shadow, Qt::black);
  // Must follow the lines above: setColor without a group writes the disabled colours too and
  // would undo the muted text.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

void QtPlatform::set_pane_wrap(bool wrap) {
  if (auto* e = qobject_cast<QPlainTextEdit*>(get(pane_)))
    e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void QtPlatform::set_link_click(bool single) { single_click_ = single; }

void QtPlatform::insert_text(Handle field, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(get(field));
  if (edit == nullptr) return;
  edit->insert(shown(text));
  send(MessageKind::Command, static_cast<uint32_t>(ids_[field]), kEditChanged << 16);
}

std::optional<std::string> QtPlatform::choose_directory(const std::string& title,
                                                        const std::string& start) {
  Handle held = capture_;
  // Lifts the capture while the chooser is open, as message_box does, since eventFilter would
  // otherwise keep input from it during a search.
  capture_ = 0;
  QString dir = QFileDialog::getExistingDirectory(main_window(), shown(title), shown(start));
  capture_ = held;
  if (dir.isEmpty()) return std::nullopt;
  return bytes(dir);
}

void QtPlatform::raise_window() {
  if (QMainWindow* w = main_window()) {
    // show and raise do not bring a minimized window back, so it is restored first.
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    if (QWidget* field = get(searchw_)) field->setFocus();
  }
}

void QtPlatform::end_program(int code) {
  // _Exit skips destructors and exit handlers and does not write out buffered output, so the
  // streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace lxwin
