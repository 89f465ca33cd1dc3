// The desktop platform: the main window, its controls, menus, boxes and the
// clipboard on Qt 6 Widgets.
#ifndef LEXORA_WIN_PLATFORM_QT_QT_PLATFORM_H_
#define LEXORA_WIN_PLATFORM_QT_QT_PLATFORM_H_

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

class QAction;
class QCompleter;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QLocalServer;
class QMainWindow;
class QMenu;
class QSettings;
class QStringListModel;

namespace lxwin {

// The Paste item of a field's standard context menu.
bool is_paste_item(const QAction* a);

class QtPlatform : public QObject, public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  // The window and its parts, for programs that look at what it shows.
  QMainWindow* main_window() const;
  QWidget* widget(int id) const;
  QAction* action(int id) const;
  QMenu* popup(int position) const;
  // Text of the last message box shown.
  const std::string& last_box() const { return last_box_; }
  // Whether a search holds the button's capture.
  bool polling() const { return capture_ != 0 && capture_ == button_; }
  // The completion list of the search word field.
  QCompleter* completer() const { return completer_; }
  // The pane's Back and Forward commands (its context menu offers them).
  QAction* back_action() const { return back_; }
  QAction* forward_action() const { return forward_; }
  // The pane's font size at zoom step 0.
  qreal base_point_size() const { return base_point_size_; }

  // The lock that keeps to one running program per user session; `dir` empty:
  // $XDG_RUNTIME_DIR, else /tmp/lexora-UID. The running program listens
  // beside it (raise_path) for a later start that asks it to come forward.
  static std::string lock_path(const std::string& dir = {});
  static std::string raise_path(const std::string& dir = {});

  // The word a later start hands to the running program (other_instance).
  void set_hand_over(const std::string& word) { hand_over_ = word; }
  static constexpr qsizetype kMaxHandOverLine = 1024;
  bool single_click_links() const { return single_click_; }
  // The palette of the dark theme.
  static QPalette dark_palette();

  bool other_instance() override;
  bool register_class(const char* name, WindowProc proc, const char* icon,
                      const MenuSpec& menu) override;
  Handle create_main(const char* class_name, const char* title) override;
  Handle create_child(Handle parent, WindowKind kind, int id, unsigned style, const char* text,
                      int x, int y, int w, int h) override;
  void destroy(Handle w) override;
  void show(Handle w, int how) override;
  void update(Handle w) override;
  Size client_size(Handle w) override;
  FontMetrics font_metrics(Handle w) override;
  int16_t text_width(Handle w, const char* text) override;
  void move(Handle w, int x, int y, int width, int height) override;
  void set_min_client_size(int width, int height) override;
  void set_text(Handle w, const std::string& text) override;
  std::string get_text(Handle w) override;
  void enable(Handle w, bool on) override;
  void set_focus(Handle w) override;
  void set_readonly(Handle w) override;
  Selection selection(Handle pane) override;
  Rect screen_rect(Handle w) override;
  bool has_menu() override;
  void enable_popup(int position, bool on) override;
  void set_item(int id, const std::string& text, bool enabled) override;
  void enable_item(int id, bool on) override;
  void check_item(int id, bool on) override;
  void draw_menu_bar() override;
  void wait_cursor(bool on) override;
  void capture(Handle w) override;
  void release_capture() override;
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override;
  bool open_clipboard() override;
  void close_clipboard() override;
  void empty_clipboard() override;
  void set_clipboard_text(const std::string& text) override;
  bool clipboard_has_text() override;
  std::optional<std::string> clipboard_text() override;
  bool get_message(Message& msg) override;
  void dispatch(const Message& msg) override;
  void post_quit(int code) override;
  bool peek_mouse(Handle w, Message& msg) override;
  void post_from_worker(const Message& msg) override;
  void show_completions(Handle field, const std::vector<std::string>& words) override;
  void show_links(Handle links, const std::string& lead,
                  const std::vector<std::string>& words) override;
  void set_history(bool back, bool forward) override;
  void zoom(Handle pane, int steps) override;
  std::optional<std::string> setting(const std::string& key) override;
  void store_setting(const std::string& key, const std::string& value) override;
  std::string data_directory() override;
  [[noreturn]] void end_program(int code) override;
  void set_theme(Theme theme) override;
  void set_pane_wrap(bool wrap) override;
  void set_link_click(bool single) override;
  void insert_text(Handle field, const std::string& text) override;
  std::optional<std::string> choose_directory(const std::string& title,
                                              const std::string& start) override;
  void raise_window() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Deferred {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };

  QWidget* get(Handle w) const;
  Handle handle_of(const QObject* o) const;
  void post(const Message& m) { queue_.push_back(m); }
  void post_action(Action a, const std::string& text = {});
  long send(MessageKind m, uint32_t wp, uint32_t lp);
  void replay_deferred();
  void take_worker_messages();
  bool key_action(QObject* watched, QKeyEvent* ke);
  bool typed_into_field(QObject* watched, QEvent* event) const;
  void pane_link(QEvent::Type t, QMouseEvent* me);
  void pane_double_click(QMouseEvent* me);
  void listen_for_raise();
  void save_geometry();
  QSettings* settings();

  WindowProc proc_ = nullptr;
  MenuSpec menu_spec_;
  std::string icon_;
  std::vector<QPointer<QWidget>> windows_;  // handle - 1
  std::map<int, QPointer<QWidget>> by_id_;
  std::map<Handle, int> ids_;
  std::map<int, QAction*> actions_;
  std::vector<QMenu*> popups_;
  QWidget* client_ = nullptr;
  Handle main_ = 0;
  Handle button_ = 0;
  Handle capture_ = 0;
  // The pane's text as handed over (CR LF) and, per shown character, its offset there.
  std::string pane_text_;
  std::vector<size_t> pane_offsets_;
  std::deque<Message> queue_;
  std::vector<Deferred> deferred_;
  std::mutex worker_mutex_;
  std::deque<Message> from_workers_;
  Handle searchw_ = 0;
  Handle pane_ = 0;
  QCompleter* completer_ = nullptr;
  QStringListModel* completions_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  qreal base_point_size_ = 0;
  std::unique_ptr<QSettings> settings_;
  QLocalServer* raise_server_ = nullptr;
  std::map<Handle, std::vector<std::string>> links_;
  bool quit_ = false;
  int quit_code_ = 0;
  bool waiting_ = false;
  int lock_fd_ = -1;
  std::string last_box_;
  std::string hand_over_;
  bool single_click_ = false;
  QPoint link_press_;
  QString default_style_;
  QPalette default_palette_;
};

}  // namespace lxwin

#endif  // LEXORA_WIN_PLATFORM_QT_QT_PLATFORM_H_
