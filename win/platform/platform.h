// The window-system services the browser's logic needs, in its own words.
// The logic (lxwin.cpp, menu.cpp, misc.cpp) knows nothing else about the
// desktop: a headless implementation serves the tests, a Qt one the program.
//
// Texts are bytes. A platform shows a valid UTF-8 sequence as its character
// and any other byte as its Latin-1 character (the database holds both), and
// hands back what the user typed or pasted as UTF-8.
#ifndef LEXORA_WIN_PLATFORM_PLATFORM_H_
#define LEXORA_WIN_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lxwin {

// A window: the main window or one of its children. 0 is "no window".
using Handle = int;

enum class WindowKind {
  Main,
  Edit,
  Static,
  Button,
  Links,  // a line of words, each a link (show_links); empty: hidden
};

// Window styles beyond "child and visible".
enum WindowStyle : unsigned {
  kStyleNone = 0,
  kStyleBorder = 1u << 0,
  kStyleVScroll = 1u << 1,
  kStyleHScroll = 1u << 2,
  kStyleMultiline = 1u << 3,
  kStyleAutoVScroll = 1u << 4,
  kStyleAutoHScroll = 1u << 5,
  kStyleCenter = 1u << 6,    // centred static text
  kStyleDisabled = 1u << 7,  // created disabled
  kStyleDefault = 1u << 8,   // default push button
};

struct Point {
  int x = 0;
  int y = 0;
};

// Edges in pixels; right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

struct Size {
  int16_t w = 0;
  int16_t h = 0;
};

// The metrics of the window's default font that the layout is made from.
struct FontMetrics {
  int16_t height = 0;            // character cell height
  int16_t external_leading = 0;  // space the font asks for between lines
  int16_t max_char_width = 0;    // width of the widest character
};

enum class MessageKind {
  Create,
  Destroy,
  Size,  // lparam: client width (low word), client height (high word)
  SetFocus,
  InitMenu,     // wparam: 1 when the menu is the main window's menu bar
  Command,      // wparam: identifier; lparam: notification code in the high word
  Char,         // wparam: character code
  LButtonDown,  // pt: cursor position on the screen
  LButtonUp,
  MouseMove,
  Quit,    // wparam: exit code
  Action,  // wparam: an Action the user asked for; text: its word (LookUp, Completed)
  Done,    // posted by a worker thread: wparam the work's number
};

// What the user asked for through a key, a mouse button or a link; the
// platform maps the desktop's gestures to these, the logic decides what they do.
enum class Action : uint32_t {
  Stop,       // Esc
  Quit,       // Ctrl+Q
  FocusWord,  // Ctrl+L
  ZoomIn,     // Ctrl+= (Ctrl++)
  ZoomOut,    // Ctrl+-
  ZoomReset,  // Ctrl+0
  Back,       // Alt+Left, the mouse's back button, the pane's menu
  Forward,    // Alt+Right, the mouse's forward button, the pane's menu
  LookUp,     // a double-clicked word or selection of the pane, a clicked link
  Paste,      // the desktop's paste key in the search word field
  Completed,  // a completion was taken for the field
  FullText,   // Shift+Enter in the search word field: search the meanings
  Manual,     // F1: the help of what is shown
};
inline constexpr uint32_t kActionCount = static_cast<uint32_t>(Action::Manual) + 1;

// The colours the window is drawn in: the desktop's, or a light or dark set.
enum class Theme { System, Light, Dark };

inline bool is_mouse(MessageKind k) {
  return k == MessageKind::LButtonDown || k == MessageKind::LButtonUp ||
         k == MessageKind::MouseMove;
}

struct Message {
  Handle hwnd = 0;
  MessageKind kind = MessageKind::Create;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
  Point pt;
  std::string text;
};

// Notification code of an edit field whose text changed (high word of lparam).
inline constexpr uint32_t kEditChanged = 0x0300;

// The window procedure of the main window.
using WindowProc = long (*)(Handle hw, MessageKind m, uint32_t wp, uint32_t lp);

enum class BoxIcon { None, Stop, Information };

// One item of a popup; id 0 with no text is a separator. A checkable item
// shows the check mark the program sets (check_item), never one of its own.
struct MenuItemSpec {
  int id = 0;
  const char* text = nullptr;
  bool checked = false;
  bool checkable = false;
  const char* shortcut = nullptr;  // the key shown beside the item ("Ctrl+C", "F1"), if any
};

struct PopupSpec {
  const char* text = nullptr;
  bool grayed = false;
  std::vector<MenuItemSpec> items;
};

// The menu bar resource, popups in bar order.
using MenuSpec = std::vector<PopupSpec>;

// Selection of the output pane in offsets of the text handed to it; end exclusive.
struct Selection {
  size_t start = 0;
  size_t end = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // True when another instance of the program already runs for this user.
  virtual bool other_instance() = 0;

  // Registers the main window's class: its procedure, icon and menu bar.
  virtual bool register_class(const char* name, WindowProc proc, const char* icon,
                              const MenuSpec& menu) = 0;
  // The main window (default position and size) with the class's menu bar.
  virtual Handle create_main(const char* class_name, const char* title) = 0;
  // A child of `parent` at (x, y), w by h in the parent's client coordinates.
  // A button reports its click as a Command with its `id`.
  virtual Handle create_child(Handle parent, WindowKind kind, int id, unsigned style,
                              const char* text, int x, int y, int w, int h) = 0;
  virtual void destroy(Handle w) = 0;
  virtual void show(Handle w, int how) = 0;
  virtual void update(Handle w) = 0;

  virtual Size client_size(Handle w) = 0;
  virtual FontMetrics font_metrics(Handle w) = 0;
  // Pixel width of `text` in the window's default font.
  virtual int16_t text_width(Handle w, const char* text) = 0;

  virtual void move(Handle w, int x, int y, int width, int height) = 0;
  // The main window's client area is never made smaller than width by height.
  virtual void set_min_client_size(int width, int height) = 0;
  // Sets the text; an edit field then reports kEditChanged to its parent.
  virtual void set_text(Handle w, const std::string& text) = 0;
  virtual std::string get_text(Handle w) = 0;
  virtual void enable(Handle w, bool on) = 0;
  virtual void set_focus(Handle w) = 0;
  virtual void set_readonly(Handle w) = 0;
  virtual Selection selection(Handle pane) = 0;
  // Rectangle of `w` on the screen.
  virtual Rect screen_rect(Handle w) = 0;

  // The main window's menu bar.
  virtual bool has_menu() = 0;
  virtual void enable_popup(int position, bool on) = 0;
  virtual void set_item(int id, const std::string& text, bool enabled) = 0;
  virtual void enable_item(int id, bool on) = 0;
  virtual void check_item(int id, bool on) = 0;
  virtual void draw_menu_bar() = 0;

  virtual void wait_cursor(bool on) = 0;
  // All mouse input goes to `w` until released.
  virtual void capture(Handle w) = 0;
  virtual void release_capture() = 0;

  // Modal box owned by the main window.
  virtual void message_box(const std::string& text, const std::string& caption, BoxIcon icon) = 0;

  // The clipboard, held by the main window between open and close. Text is
  // handed over with CR LF line ends; the desktop gets its own form.
  virtual bool open_clipboard() = 0;
  virtual void close_clipboard() = 0;
  virtual void empty_clipboard() = 0;
  virtual void set_clipboard_text(const std::string& text) = 0;
  virtual bool clipboard_has_text() = 0;
  virtual std::optional<std::string> clipboard_text() = 0;

  // The message queue. get_message waits for the next message; false once the
  // quit message arrives (its exit code in msg.wparam).
  virtual bool get_message(Message& msg) = 0;
  virtual void dispatch(const Message& msg) = 0;
  virtual void post_quit(int code) = 0;
  // Takes, without waiting, the next pending mouse message addressed to `w`.
  virtual bool peek_mouse(Handle w, Message& msg) = 0;

  // Thread-safe: queues `msg` for the main window from any thread and wakes
  // get_message.
  virtual void post_from_worker(const Message& msg) = 0;

  // A list under the edit field `field` offering `words` to complete it (empty:
  // hidden). Taking one posts Action::Completed with the word.
  virtual void show_completions(Handle field, const std::vector<std::string>& words) = 0;
  // Fills a Links window: `lead` as plain text, then each word as a link whose
  // click posts Action::LookUp with the word. No words: the line is hidden.
  virtual void show_links(Handle links, const std::string& lead,
                          const std::vector<std::string>& words) = 0;
  // Whether the pane's Back and Forward commands can be chosen.
  virtual void set_history(bool back, bool forward) = 0;
  // The pane's font `steps` sizes above (below, when negative) its default.
  virtual void zoom(Handle pane, int steps) = 0;

  // Values kept for the user between runs; nothing when never stored.
  virtual std::optional<std::string> setting(const std::string& key) = 0;
  virtual void store_setting(const std::string& key, const std::string& value) = 0;
  // The directory for the user's files of this program, created when missing;
  // empty when there is none.
  virtual std::string data_directory() = 0;

  // Ends the program at once.
  [[noreturn]] virtual void end_program(int code) = 0;

  // --- desktop-dictionary services; the defaults do nothing ----------------

  // Draws every window in `theme`'s palette (System: the desktop's own).
  virtual void set_theme(Theme /*theme*/) {}
  // Whether the pane wraps its lines to its width (else each line is one row).
  virtual void set_pane_wrap(bool /*wrap*/) {}
  // Whether a single click on a word of the pane looks it up (else Ctrl+click).
  virtual void set_link_click(bool /*single*/) {}
  // Inserts `text` at the cursor of edit field `field`, replacing its selection.
  virtual void insert_text(Handle field, const std::string& text) {
    set_text(field, get_text(field) + text);
  }
  // A directory the user chooses, starting at `start`; nothing when cancelled.
  virtual std::optional<std::string> choose_directory(const std::string& /*title*/,
                                                      const std::string& /*start*/) {
    return std::nullopt;
  }
  // Brings the main window to the front.
  virtual void raise_window() {}
};

}  // namespace lxwin

#endif  // LEXORA_WIN_PLATFORM_PLATFORM_H_
