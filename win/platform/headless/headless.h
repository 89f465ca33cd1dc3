// A window system without a screen: it keeps what each window would show,
// the menu bar, the clipboard and the message boxes, and lets a caller post
// the input a user would give (typing, Enter, menu commands, mouse presses,
// resizes) to the message queue.
#ifndef LEXORA_WIN_PLATFORM_HEADLESS_HEADLESS_H_
#define LEXORA_WIN_PLATFORM_HEADLESS_HEADLESS_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lxwin {

class HeadlessPlatform : public Platform {
 public:
  struct Window {
    WindowKind kind = WindowKind::Main;
    int id = 0;
    unsigned style = 0;
    std::string text;
    Rect rect;  // in the main window's client coordinates
    bool enabled = true;
    bool readonly = false;
    bool alive = true;
    bool visible = false;
    bool pressed = false;  // a button held down
  };

  struct Item {
    int id = 0;
    std::string text;      // as shown: the mnemonic marker taken out
    char mnemonic = 0;     // the letter after the marker, 0 for none
    std::string shortcut;  // the key shown beside it
    bool enabled = true;
    bool checked = false;
  };

  struct Popup {
    std::string text;
    bool enabled = true;
    std::vector<Item> items;
  };

  struct Box {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
  };

  // --- settings ------------------------------------------------------------
  FontMetrics metrics{16, 0, 12};
  int16_t char_width = 7;       // every character is this wide
  Size client{640, 400};        // client size of a new main window
  Point client_origin{10, 40};  // where the client area sits on the screen
  bool previous_instance = false;
  bool clipboard_busy = false;
  bool fail_child_id_enabled = false;
  int fail_child_id = 0;  // creation of this child fails when enabled
  std::optional<std::string> clipboard;
  // Called whenever the program looks for input while a search runs (at each
  // stop poll and each turn of the message loop), before the queue is looked at.
  std::function<void()> on_poll;
  // Values kept between runs, and the user's data directory.
  std::map<std::string, std::string> settings;
  std::string data_dir;
  // What the directory chooser answers (nothing: cancelled).
  std::optional<std::string> chosen_directory;

  // --- input ---------------------------------------------------------------
  // Characters to the child with identifier `id`, or (0) to the window that
  // has the focus when they are taken, as keys go on a desktop.
  void type(const std::string& text, int id = 0);
  void key(char c, int id = 0);
  void enter(int id = 0) { key('\r', id); }
  void command(int id);
  void press(Point screen);
  void release(Point screen);
  void click(Point screen) {
    press(screen);
    release(screen);
  }
  void resize(int16_t w, int16_t h);
  void open_menu_bar();
  void select(size_t start, size_t end) { sel_ = {start, end}; }
  void post(const Message& m) { queue_.push_back({m, nullptr}); }
  // A message of any content for the main window, as another program could send.
  void post_main(MessageKind kind, uint32_t wparam, uint32_t lparam);
  // Runs `fn` when the message loop reaches this point of the queue. While a
  // search runs, only the mouse, sizes, a close and the actions that stop or
  // quit are taken; everything else waits for its end, as typed keys do.
  void then(std::function<void()> fn) { queue_.push_back({Message{}, std::move(fn)}); }
  // A key the desktop maps to an action, or a double click / link with a word.
  void action(Action a, const std::string& text = {}, uint32_t lparam = 0);
  // The desktop's paste key in field `id`.
  void paste_key(int id = 0);
  // The user closes the main window.
  void close();
  // Puts the cursor of edit field `id` at byte `at` (fields start with it at the end).
  void set_cursor(int id, size_t at);

  // --- what the window shows ----------------------------------------------
  Handle handle_of(int id) const;
  const Window& window(int id) const;
  const std::string& text(int id) const { return window(id).text; }
  bool enabled(int id) const { return window(id).enabled; }
  Rect rect(int id) const { return window(id).rect; }
  Point screen_center(int id) const;
  const Item* item(int id) const;
  bool popup_enabled(int position) const { return popups_.at(position).enabled; }
  const std::vector<Popup>& popups() const { return popups_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  const std::string& title() const { return title_; }
  bool waiting() const { return wait_; }
  Handle captured() const { return capture_; }
  bool main_alive() const { return main_ != 0 && windows_.at(main_ - 1).alive; }
  int menu_redraws() const { return redraws_; }
  // Every text a static window (a label, the status line) showed, in order.
  const std::vector<std::string>& text_history(int id) const;
  // Every state of the button: its text and "+" (enabled) or "-" (disabled).
  const std::vector<std::string>& button_history() const { return button_; }
  size_t pending() const { return queue_.size(); }
  bool ran_dry() const { return ran_dry_; }
  // The completion list under the search field, as last shown (empty: hidden).
  const std::vector<std::string>& completions() const { return completions_; }
  // The words of a Links window and its lead text.
  const std::vector<std::string>& links(int id) const;
  const std::string& links_lead(int id) const { return window(id).text; }
  bool history_back() const { return history_.first; }
  bool history_forward() const { return history_.second; }
  int zoom_steps() const { return zoom_; }
  Size min_client() const { return min_client_; }
  Handle focus() const { return focus_; }
  Theme theme() const { return theme_; }
  bool pane_wraps() const { return wrap_; }
  bool single_click_links() const { return single_click_; }
  int raised() const { return raised_; }

  // --- Platform ------------------------------------------------------------
  bool other_instance() override { return previous_instance; }
  bool register_class(const char* name, WindowProc proc, const char* icon,
                      const MenuSpec& menu) override;
  Handle create_main(const char* class_name, const char* title) override;
  Handle create_child(Handle parent, WindowKind kind, int id, unsigned style, const char* text,
                      int x, int y, int w, int h) override;
  void destroy(Handle w) override;
  // Showing the main window gives it the focus, as a desktop does.
  void show(Handle w, int how) override;
  void update(Handle) override {}
  Size client_size(Handle w) override;
  FontMetrics font_metrics(Handle) override { return metrics; }
  int16_t text_width(Handle, const char* text) override;
  void move(Handle w, int x, int y, int width, int height) override;
  void set_text(Handle w, const std::string& text) override;
  std::string get_text(Handle w) override;
  void enable(Handle w, bool on) override;
  void set_focus(Handle w) override { focus_ = w; }
  void set_readonly(Handle w) override;
  Selection selection(Handle) override { return sel_; }
  Rect screen_rect(Handle w) override;
  bool has_menu() override { return !popups_.empty(); }
  void enable_popup(int position, bool on) override;
  void set_item(int id, const std::string& text, bool enabled) override;
  void enable_item(int id, bool on) override;
  void check_item(int id, bool on) override;
  void draw_menu_bar() override { ++redraws_; }
  void wait_cursor(bool on) override { wait_ = on; }
  void capture(Handle w) override { capture_ = w; }
  void release_capture() override { capture_ = 0; }
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override;
  bool open_clipboard() override;
  void close_clipboard() override { clip_open_ = false; }
  void empty_clipboard() override;
  void set_clipboard_text(const std::string& text) override;
  bool clipboard_has_text() override { return clipboard.has_value(); }
  std::optional<std::string> clipboard_text() override { return clipboard; }
  bool get_message(Message& msg) override;
  void dispatch(const Message& msg) override;
  void post_quit(int code) override;
  bool peek_mouse(Handle w, Message& msg) override;
  void post_from_worker(const Message& msg) override;
  void show_completions(Handle, const std::vector<std::string>& words) override {
    completions_ = words;
  }
  void show_links(Handle links, const std::string& lead,
                  const std::vector<std::string>& words) override;
  void set_history(bool back, bool forward) override { history_ = {back, forward}; }
  void zoom(Handle, int steps) override { zoom_ = steps; }
  void set_min_client_size(int w, int h) override {
    min_client_ = {static_cast<int16_t>(w), static_cast<int16_t>(h)};
  }
  std::optional<std::string> setting(const std::string& key) override;
  void store_setting(const std::string& key, const std::string& value) override {
    settings[key] = value;
  }
  std::string data_directory() override { return data_dir; }
  void set_theme(Theme t) override { theme_ = t; }
  void set_pane_wrap(bool on) override { wrap_ = on; }
  void set_link_click(bool single) override { single_click_ = single; }
  void insert_text(Handle field, const std::string& text) override;
  std::optional<std::string> choose_directory(const std::string&, const std::string&) override {
    return chosen_directory;
  }
  void raise_window() override { ++raised_; }
  [[noreturn]] void end_program(int code) override;

 private:
  Window& win(Handle w);
  Item* find_item(int id);
  Handle hit(Point screen) const;
  Handle target_of(const Message& m) const;
  bool searching() const;
  WindowKind win_kind(Handle w) const;
  bool passes_during_search(const Message& m) const;
  void note_button(Handle w);
  long send(MessageKind m, uint32_t wp, uint32_t lp);

  std::vector<Window> windows_;
  std::vector<Popup> popups_;
  std::vector<Box> boxes_;
  struct Entry {
    Message m;
    std::function<void()> fn;
    int lparam_id = 0;  // lparam becomes this child's handle when taken (-1: the focus)
  };
  std::deque<Entry> queue_;
  std::map<int, std::vector<std::string>> texts_;  // by child identifier
  std::vector<std::string> button_;
  WindowProc proc_ = nullptr;
  MenuSpec menu_;
  std::string title_;
  Handle main_ = 0;
  Handle focus_ = 0;
  Handle capture_ = 0;
  Selection sel_;
  bool wait_ = false;
  bool clip_open_ = false;
  bool quit_ = false;
  int quit_code_ = 0;
  bool ran_dry_ = false;
  int redraws_ = 0;
  std::vector<std::string> completions_;
  std::map<Handle, size_t> cursors_;  // edit fields whose cursor is not at the end
  Handle first_button_ = 0;           // the button whose states are recorded
  Theme theme_ = Theme::System;
  bool wrap_ = false;
  bool single_click_ = false;
  int raised_ = 0;
  std::map<Handle, std::vector<std::string>> links_;
  std::pair<bool, bool> history_{false, false};
  int zoom_ = 0;
  Size min_client_;
  std::mutex worker_mutex_;
  std::condition_variable worker_ready_;
  std::deque<Message> from_workers_;
};

}  // namespace lxwin

#endif  // LEXORA_WIN_PLATFORM_HEADLESS_HEADLESS_H_
