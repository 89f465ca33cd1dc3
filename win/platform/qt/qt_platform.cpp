#include "platform/qt/qt_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The icon lives in the resources of this library.
static void init_resources() { Q_INIT_RESOURCE(lxwin); }

namespace lxwin {

namespace {

QString latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string bytes(const QString& s) {
  QByteArray b = s.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Box texts carry CR LF line ends; the desktop wants bare line feeds.
QString box_text(const std::string& s) {
  QString q = latin1(s);
  q.remove(QLatin1Char('\r'));
  q.replace(QLatin1Char('\t'), QLatin1String("    "));
  return q.trimmed();
}

bool is_input(QEvent::Type t) {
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
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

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
    e->ignore();
    if (on_close) on_close();
  }
};

}  // namespace

QtPlatform::QtPlatform() = default;

QtPlatform::~QtPlatform() {
  if (main_ != 0) delete get(main_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

QWidget* QtPlatform::get(Handle w) const {
  if (w <= 0 || static_cast<size_t>(w) > windows_.size()) return nullptr;
  return windows_[static_cast<size_t>(w - 1)].data();
}

Handle QtPlatform::handle_of(const QObject* o) const {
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
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* QtPlatform::popup(int position) const {
  return position >= 0 && static_cast<size_t>(position) < popups_.size()
             ? popups_[static_cast<size_t>(position)]
             : nullptr;
}

long QtPlatform::send(MessageKind m, uint32_t wp, uint32_t lp) {
  return proc_ != nullptr ? proc_(main_, m, wp, lp) : 0;
}

// --- one program per session -----------------------------------------------------

std::string QtPlatform::lock_path(const std::string& dir) {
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

bool QtPlatform::other_instance() {
  if (lock_fd_ >= 0) return false;
  std::string path = lock_path();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;  // no lock to be had: run anyway
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return true;
  }
  lock_fd_ = fd;
  return false;
}

// --- windows ---------------------------------------------------------------------

bool QtPlatform::register_class(const char*, WindowProc proc, const char* icon,
                                const MenuSpec& menu) {
  proc_ = proc;
  menu_spec_ = menu;
  icon_ = icon;
  return proc != nullptr;
}

Handle QtPlatform::create_main(const char*, const char* title) {
  init_resources();
  auto* w = new MainWindow;
  w->setWindowTitle(QString::fromLatin1(title));
  if (icon_ == "LXICON") w->setWindowIcon(QIcon(QStringLiteral(":/lxwin/lxicon.png")));
  windows_.emplace_back(w);
  main_ = static_cast<Handle>(windows_.size());
  w->on_close = [this] { post({main_, MessageKind::Destroy, 0, 0, {}}); };

  QMenuBar* bar = w->menuBar();
  for (const PopupSpec& ps : menu_spec_) {
    QMenu* m = bar->addMenu(QString::fromLatin1(ps.text));
    m->menuAction()->setEnabled(!ps.grayed);
    for (const MenuItemSpec& is : ps.items) {
      if (is.id == 0) {
        m->addSeparator();
        continue;
      }
      QAction* a = m->addAction(QString::fromLatin1(is.text));
      int id = is.id;
      if (id >= 21 && id <= 23) {
        a->setCheckable(true);
        a->setChecked(is.checked);
        // The program sets the mark itself.
        QObject::connect(a, &QAction::triggered, a, [a](bool on) { a->setChecked(!on); });
      }
      QObject::connect(a, &QAction::triggered, this, [this, id] {
        post({main_, MessageKind::Command, static_cast<uint32_t>(id), 0, {}});
      });
      actions_[id] = a;
    }
    // The menu bar is being opened.
    QObject::connect(m, &QMenu::aboutToShow, this, [this] { send(MessageKind::InitMenu, 1, 0); });
    popups_.push_back(m);
  }

  client_ = new QWidget(w);
  client_->setAutoFillBackground(true);
  QPalette pal = client_->palette();
  pal.setColor(QPalette::Window, Qt::white);
  client_->setPalette(pal);
  client_->installEventFilter(this);
  w->setCentralWidget(client_);
  w->resize(760, 520);
  if (w->layout() != nullptr) w->layout()->activate();

  qApp->installEventFilter(this);
  send(MessageKind::Create, 0, 0);
  return main_;
}

Handle QtPlatform::create_child(Handle, WindowKind kind, int id, unsigned style, const char* text,
                                int x, int y, int w, int h) {
  QWidget* c = nullptr;
  QString t = QString::fromLatin1(text ? text : "");
  switch (kind) {
    case WindowKind::Edit:
      if (style & kStyleMultiline) {
        auto* e = new QPlainTextEdit(client_);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setFrameShape((style & kStyleBorder) ? QFrame::Box : QFrame::NoFrame);
        c = e;
      } else {
        auto* e = new QLineEdit(client_);
        e->setMaxLength(255);
        // A field that does not scroll holds only what fits its width.
        if ((style & kStyleAutoHScroll) == 0) {
          int avg = QFontMetrics(e->font()).averageCharWidth();
          e->setMaxLength(std::max(1, (w - 8) / std::max(1, avg)));
        }
        e->installEventFilter(this);
        QObject::connect(e, &QLineEdit::textEdited, this, [this, id] {
          post({main_, MessageKind::Command, static_cast<uint32_t>(id), kEditChanged << 16, {}});
        });
        c = e;
      }
      break;
    case WindowKind::Static: {
      auto* l = new QLabel(t, client_);
      l->setTextFormat(Qt::PlainText);
      l->setAlignment((style & kStyleCenter) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
      if (style & kStyleBorder) l->setFrameShape(QFrame::Box);
      c = l;
      break;
    }
    case WindowKind::Button: {
      auto* b = new QPushButton(t, client_);
      b->setDefault((style & kStyleDefault) != 0);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, this, [this, id] {
        post({main_, MessageKind::Command, static_cast<uint32_t>(id), 0, {}});
      });
      c = b;
      break;
    }
    case WindowKind::Main:
      return 0;
  }
  c->setObjectName(QStringLiteral("lxwin-%1").arg(id));
  c->setGeometry(x, y, w, h);
  c->setEnabled((style & kStyleDisabled) == 0);
  c->show();
  windows_.emplace_back(c);
  Handle handle = static_cast<Handle>(windows_.size());
  by_id_[id] = c;
  ids_[handle] = id;
  if (kind == WindowKind::Button) button_ = handle;
  return handle;
}

void QtPlatform::destroy(Handle w) {
  QWidget* x = get(w);
  if (x == nullptr) return;
  if (w == main_) {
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
  QWidget* x = w == main_ ? client_ : get(w);
  if (x == nullptr) return {};
  return {static_cast<int16_t>(x->width()), static_cast<int16_t>(x->height())};
}

FontMetrics QtPlatform::font_metrics(Handle w) {
  QWidget* x = w == main_ ? client_ : get(w);
  QFontMetrics fm(x != nullptr ? x->font() : QApplication::font());
  int16_t leading = static_cast<int16_t>(fm.leading() > 0 ? fm.leading() : 0);
  return {static_cast<int16_t>(fm.height()), leading, static_cast<int16_t>(fm.maxWidth())};
}

int16_t QtPlatform::text_width(Handle w, const char* text) {
  QWidget* x = w == main_ ? client_ : get(w);
  QFontMetrics fm(x != nullptr ? x->font() : QApplication::font());
  return static_cast<int16_t>(fm.horizontalAdvance(QString::fromLatin1(text)));
}

void QtPlatform::move(Handle w, int x, int y, int width, int height) {
  if (QWidget* c = get(w)) c->setGeometry(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void QtPlatform::set_text(Handle w, const std::string& text) {
  QWidget* x = get(w);
  if (x == nullptr) return;
  if (auto* pane = qobject_cast<QPlainTextEdit*>(x)) {
    // Shown with bare line feeds; the offsets map back to the CR LF text.
    pane_text_ = text;
    pane_offsets_.clear();
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') continue;
      shown.append(QChar::fromLatin1(text[i]));
      pane_offsets_.push_back(i);
    }
    pane_offsets_.push_back(text.size());
    pane->setPlainText(shown);
  } else if (auto* edit = qobject_cast<QLineEdit*>(x)) {
    edit->setText(latin1(text));
    // A field reports every change of its text, also one made by the program.
    send(MessageKind::Command, static_cast<uint32_t>(ids_[w]), kEditChanged << 16);
  } else if (auto* label = qobject_cast<QLabel*>(x)) {
    label->setText(latin1(text));
  } else if (auto* button = qobject_cast<QPushButton*>(x)) {
    button->setText(latin1(text));
  }
}

std::string QtPlatform::get_text(Handle w) {
  QWidget* x = get(w);
  if (auto* edit = qobject_cast<QLineEdit*>(x)) return bytes(edit->text());
  if (qobject_cast<QPlainTextEdit*>(x)) return pane_text_;
  if (auto* label = qobject_cast<QLabel*>(x)) return bytes(label->text());
  if (auto* button = qobject_cast<QPushButton*>(x)) return bytes(button->text());
  return {};
}

void QtPlatform::enable(Handle w, bool on) {
  if (QWidget* x = get(w)) x->setEnabled(on);
}

void QtPlatform::set_focus(Handle w) {
  if (QWidget* x = get(w)) x->setFocus();
}

void QtPlatform::set_readonly(Handle w) {
  if (auto* pane = qobject_cast<QPlainTextEdit*>(get(w))) pane->setReadOnly(true);
}

Selection QtPlatform::selection(Handle w) {
  auto* pane = qobject_cast<QPlainTextEdit*>(get(w));
  if (pane == nullptr || pane_offsets_.empty()) return {};
  QTextCursor c = pane->textCursor();
  auto at = [&](int pos) {
    size_t p = pos < 0 ? 0 : static_cast<size_t>(pos);
    return p < pane_offsets_.size() ? pane_offsets_[p] : pane_text_.size();
  };
  return {at(c.selectionStart()), at(c.selectionEnd())};
}

Rect QtPlatform::screen_rect(Handle w) {
  QWidget* x = get(w);
  if (x == nullptr) return {};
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
    a->setText(latin1(text));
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
  if (on == waiting_) return;
  waiting_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtPlatform::capture(Handle w) { capture_ = w; }

void QtPlatform::release_capture() {
  bool was_polling = polling();
  capture_ = 0;
  mouse_.clear();
  if (was_polling) {
    if (QWidget* b = get(button_)) static_cast<QPushButton*>(b)->setDown(false);
    replay_deferred();
  }
}

// Input that arrived while a search ran is delivered now, in its order.
void QtPlatform::replay_deferred() {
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
  QMessageBox box(i, latin1(caption), box_text(text), QMessageBox::Ok, main_window());
  box.setWindowModality(Qt::WindowModal);
  // A box shown while a search runs (a failed assertion) must get its input.
  Handle held = capture_;
  capture_ = 0;
  box.exec();
  capture_ = held;
}

bool QtPlatform::open_clipboard() { return QGuiApplication::clipboard() != nullptr; }
void QtPlatform::close_clipboard() {}
void QtPlatform::empty_clipboard() { QGuiApplication::clipboard()->clear(); }
void QtPlatform::set_clipboard_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(latin1(text));
}
bool QtPlatform::clipboard_has_text() {
  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  return d != nullptr && d->hasText() && !d->text().isEmpty();
}
std::optional<std::string> QtPlatform::clipboard_text() {
  if (!clipboard_has_text()) return std::nullopt;
  return bytes(QGuiApplication::clipboard()->text());
}

// --- messages ------------------------------------------------------------------------------------

bool QtPlatform::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type t = event->type();

  if (polling()) {
    // While a search runs only the mouse reaches the program (it is captured by
    // the Stop button); every other input waits until the search returns.
    if (is_mouse_event(t)) {
      // Real input reaches the window first; events posted by a program go
      // straight to a widget.
      if ((watched->isWindowType() || !event->spontaneous()) && t != QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          Message m;
          m.hwnd = button_;
          m.kind = t == QEvent::MouseButtonRelease ? MessageKind::LButtonUp : MessageKind::LButtonDown;
          m.pt = {me->globalPosition().toPoint().x(), me->globalPosition().toPoint().y()};
          mouse_.push_back(m);
        }
      }
      return true;
    }
    if (is_input(t)) {
      if (watched->isWindowType() || !event->spontaneous())
        deferred_.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    return false;
  }

  if (watched == client_ && t == QEvent::Resize) {
    uint32_t w = static_cast<uint16_t>(client_->width());
    uint32_t h = static_cast<uint16_t>(client_->height());
    post({main_, MessageKind::Size, 0, w | (h << 16), {}});
    return false;
  }
  if (t == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
      post({handle_of(watched), MessageKind::Char, 13, 0, {}});
      return true;
    }
  }
  if (t == QEvent::WindowActivate && watched == main_window()) post({main_, MessageKind::SetFocus, 0, 0, {}});
  return false;
}

bool QtPlatform::get_message(Message& msg) {
  while (queue_.empty()) {
    if (quit_) {
      msg = Message{};
      msg.kind = MessageKind::Quit;
      msg.wparam = static_cast<uint32_t>(quit_code_);
      return false;
    }
    QCoreApplication::sendPostedEvents();
    if (!queue_.empty() || quit_) continue;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  msg = queue_.front();
  queue_.pop_front();
  return true;
}

void QtPlatform::dispatch(const Message& msg) {
  if (msg.hwnd == main_) {
    send(msg.kind, msg.wparam, msg.lparam);
    return;
  }
  if (msg.hwnd == button_ && is_mouse(msg.kind)) {
    auto* b = static_cast<QPushButton*>(get(button_));
    if (b == nullptr) return;
    Rect r = screen_rect(button_);
    if (msg.kind == MessageKind::LButtonDown && r.contains(msg.pt)) {
      b->setDown(true);
      b->repaint();
    } else if (msg.kind == MessageKind::LButtonUp && b->isDown()) {
      b->setDown(false);
      b->repaint();
      if (r.contains(msg.pt)) send(MessageKind::Command, 148, 0);
    }
  }
}

void QtPlatform::post_quit(int code) {
  quit_ = true;
  quit_code_ = code;
}

bool QtPlatform::peek_mouse(Handle w, Message& msg) {
  if (w != button_ || !polling()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (mouse_.empty()) return false;
  msg = mouse_.front();
  mouse_.pop_front();
  return true;
}

void QtPlatform::end_program(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace lxwin
