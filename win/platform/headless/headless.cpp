/*
 * Plays the part of a window system in memory: windows, menus, clipboard and message boxes are
 * plain records, and input comes from a queue the program's driver fills. The posting methods
 * append to queue_; get_message takes an entry, settles which window it is for, and dispatch then
 * changes an edit field or button or calls the window procedure through send. Changes to fields
 * and clicks on buttons call that procedure at once, without the queue. Search workers post to a
 * separate queue under a mutex. register_class has to come before create_main, which builds the
 * menus from its MenuSpec and sends Create.
 */
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lxwin {

namespace {
// Input posted before the main window exists is addressed to it on arrival.
constexpr Handle kToMain = -1000000;
// Keys without a window go to the one with the focus when they are taken.
constexpr Handle kToFocus = -1000001;
}  // namespace

// --- input -------------------------------------------------------------------

void HeadlessPlatform::type(const std::string& text, int id) {
  for (char c : text) key(c, id);
}

void HeadlessPlatform::key(char c, int id) {
  Message m;
  // A window id travels as its negative, so it can't be mistaken for a handle, which is positive;
  // target_of turns it back.
  m.hwnd = id != 0 ? -id : kToFocus;  // settled when the message is taken
  m.kind = MessageKind::Char;
  // The cast through unsigned char keeps bytes above 127 from being sign-extended into huge
  // values.
  m.wparam = static_cast<unsigned char>(c);
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::command(int id) {
  Message m;
  m.hwnd = kToMain;
  m.kind = MessageKind::Command;
  m.wparam = static_cast<uint32_t>(id);
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::press(Point screen) {
  // hwnd is left alone here: target_of picks the window from the capture or the point when the
  // message is taken.
  Message m;
  m.kind = MessageKind::LButtonDown;
  m.pt = screen;
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::release(Point screen) {
  Message m;
  m.kind = MessageKind::LButtonUp;
  m.pt = screen;
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::resize(int16_t w, int16_t h) {
  Message m;
  m.hwnd = kToMain;
  m.kind = MessageKind::Size;
  // Width goes in the low 16 bits and height in the high ones: 640 by 480 gives 480 * 65536 + 640
  // = 31457920. The uint16_t casts stop a negative width from spilling into the height.
  m.lparam = static_cast<uint16_t>(w) | (static_cast<uint32_t>(static_cast<uint16_t>(h)) << 16);
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::post_main(MessageKind kind, uint32_t wparam, uint32_t lparam) {
  Message m;
  m.hwnd = kToMain;
  m.kind = kind;
  m.wparam = wparam;
  m.lparam = lparam;
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::action(Action a, const std::string& text, uint32_t lparam) {
  Message m;
  m.hwnd = kToMain;
  m.kind = MessageKind::Action;
  m.wparam = static_cast<uint32_t>(a);
  m.lparam = lparam;
  m.text = text;
  queue_.push_back({m, nullptr});
}

void HeadlessPlatform::paste_key(int id) {
  Message m;
  m.hwnd = kToMain;
  m.kind = MessageKind::Action;
  m.wparam = static_cast<uint32_t>(Action::Paste);
  // The third member asks get_message to put a window handle into lparam: that of the given id, or
  // for -1 the window that has the focus when the message is taken.
  queue_.push_back({m, nullptr, id != 0 ? id : -1});
}

void HeadlessPlatform::close() { post_main(MessageKind::Destroy, 0, 0); }

const std::vector<std::string>& HeadlessPlatform::links(int id) const {
  // The result is a reference, so an id without links needs an empty list that outlives the call.
  static const std::vector<std::string> none;
  auto it = links_.find(handle_of(id));
  return it == links_.end() ? none : it->second;
}

void HeadlessPlatform::show_links(Handle links, const std::string& lead,
                                  const std::vector<std::string>& words) {
  // An empty word list clears the lead text and hides the line, so no lead is left standing
  // without links.
  Window& w = win(links);
  w.text = words.empty() ? std::string() : lead;
  w.visible = !words.empty();
  links_[links] = words;
}

std::optional<std::string> HeadlessPlatform::setting(const std::string& key) {
  auto it = settings.find(key);
  if (it == settings.end()) return std::nullopt;
  return it->second;
}

void HeadlessPlatform::open_menu_bar() {
  Message m;
  m.hwnd = kToMain;
  m.kind = MessageKind::InitMenu;
  m.wparam = 1;
  queue_.push_back({m, nullptr});
}

// --- what the window shows -----------------------------------------------------

WindowKind HeadlessPlatform::win_kind(Handle w) const {
  // Handles are positions in windows_ plus one, so 0 is never a window. Out-of-range handles count
  // as Main here instead of throwing as win does.
  if (w <= 0 || static_cast<size_t>(w) > windows_.size()) return WindowKind::Main;
  return windows_[w - 1].kind;
}

Handle HeadlessPlatform::handle_of(int id) const {
  // Destroyed windows keep their slot but are passed over, so an id finds the first live child
  // that bears it, or 0 if there is none.
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i].id == id && windows_[i].kind != WindowKind::Main && windows_[i].alive)
      return static_cast<Handle>(i + 1);
  return 0;
}

const HeadlessPlatform::Window& HeadlessPlatform::window(int id) const {
  Handle h = handle_of(id);
  if (h == 0) throw std::out_of_range("no window with id " + std::to_string(id));
  return windows_[h - 1];
}

Point HeadlessPlatform::screen_center(int id) const {
  Rect r = rect(id);
  return {client_origin.x + (r.left + r.right) / 2, client_origin.y + (r.top + r.bottom) / 2};
}

const HeadlessPlatform::Item* HeadlessPlatform::item(int id) const {
  for (const Popup& p : popups_)
    for (const Item& i : p.items)
      if (i.id == id) return &i;
  return nullptr;
}

HeadlessPlatform::Item* HeadlessPlatform::find_item(int id) {
  // Shares the const lookup; the cast is sound because this object is not const here. Null for an
  // unknown id, as with item.
  return const_cast<Item*>(static_cast<const HeadlessPlatform*>(this)->item(id));
}

// --- windows -----------------------------------------------------------------

HeadlessPlatform::Window& HeadlessPlatform::win(Handle w) {
  // A destroyed window still passes this check, since its slot stays; callers that care look at
  // alive themselves.
  if (w <= 0 || static_cast<size_t>(w) > windows_.size())
    throw std::out_of_range("bad window handle " + std::to_string(w));
  return windows_[w - 1];
}

bool HeadlessPlatform::register_class(const char*, WindowProc proc, const char*,
                                      const MenuSpec& menu) {
  proc_ = proc;
  menu_ = menu;
  return proc != nullptr;
}

Handle HeadlessPlatform::create_main(const char*, const char* title) {
  Window w;
  w.kind = WindowKind::Main;
  w.rect = {0, 0, client.w, client.h};
  windows_.push_back(w);
  main_ = static_cast<Handle>(windows_.size());
  title_ = title;
  // The menus are rebuilt before Create is sent, so the window procedure can already change items
  // while it handles that message. main_ is set earlier for the same reason: send passes it along.
  popups_.clear();
  for (const PopupSpec& ps : menu_) {
    Popup p{ps.text, !ps.grayed, {}};
    for (const MenuItemSpec& is : ps.items)
      if (is.id != 0) {
        // Entries with id 0 are not kept, so item and set_item can't find them.
        Item item{is.id, is.text, 0, is.shortcut != nullptr ? is.shortcut : "", true, is.checked};
        p.items.push_back(item);
      }
    popups_.push_back(p);
  }
  send(MessageKind::Create, 0, 0);
  return main_;
}

Handle HeadlessPlatform::create_child(Handle, WindowKind kind, int id, unsigned style,
                                      const char* text, int x, int y, int w, int h) {
  // Lets a run act out a failed creation: the caller gets 0 and no window is added.
  if (fail_child_id_enabled && id == fail_child_id) return 0;
  Window c;
  c.kind = kind;
  c.id = id;
  c.style = style;
  c.text = text ? text : "";
  c.rect = {x, y, x + w, y + h};
  c.enabled = (style & kStyleDisabled) == 0;
  c.visible = true;
  windows_.push_back(c);
  Handle handle = static_cast<Handle>(windows_.size());
  // The first button created is the one whose states are recorded; it must be known before
  // note_button runs, or its initial state would be lost.
  if (kind == WindowKind::Button && first_button_ == 0) first_button_ = handle;
  if (kind == WindowKind::Button) note_button(handle);
  return handle;
}

void HeadlessPlatform::destroy(Handle w) {
  Window& x = win(w);
  // A second destroy does nothing, so the Destroy message for the main window is sent once even if
  // its handler calls destroy again.
  if (!x.alive) return;
  x.alive = false;
  if (w == main_) {
    // The children go with the main window, and are already dead when the procedure sees Destroy.
    for (Window& c : windows_) c.alive = false;
    send(MessageKind::Destroy, 0, 0);
  }
}

void HeadlessPlatform::show(Handle w, int) {
  win(w).visible = true;
  if (w == main_) send(MessageKind::SetFocus, 0, 0);
}

const std::vector<std::string>& HeadlessPlatform::text_history(int id) const {
  // Histories are keyed by window id, not by handle as links_ and cursors_ are, and hold the texts
  // that set_text gave to Static windows.
  static const std::vector<std::string> none;
  auto it = texts_.find(id);
  return it == texts_.end() ? none : it->second;
}

Size HeadlessPlatform::client_size(Handle w) {
  const Rect& r = win(w).rect;
  return {static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
}

int16_t HeadlessPlatform::text_width(Handle, const char* text) {
  // Each byte counts as char_width wide, so a layout does not depend on fonts.
  return static_cast<int16_t>(std::string(text).size() * static_cast<size_t>(char_width));
}

void HeadlessPlatform::move(Handle w, int x, int y, int width, int height) {
  win(w).rect = {x, y, x + width, y + height};
}

// The position is not checked here; insert_text limits it to the length of the text, and the next
// set_text forgets it.
void HeadlessPlatform::set_cursor(int id, size_t at) { cursors_[handle_of(id)] = at; }

void HeadlessPlatform::insert_text(Handle field, const std::string& text) {
  Window& x = win(field);
  auto it = cursors_.find(field);
  // Without a recorded cursor the text goes at the end. With "abef" and the cursor at 2, inserting
  // "cd" gives "abcdef" and leaves the cursor at 4.
  size_t at = it == cursors_.end() ? x.text.size() : std::min(it->second, x.text.size());
  std::string t = x.text;
  t.insert(at, text);
  if (t.size() > 255) t.resize(255);  // what the field holds
  set_text(field, t);
  // This has to follow set_text, which erases the cursor.
  cursors_[field] = std::min(at + text.size(), t.size());
}

void HeadlessPlatform::set_text(Handle w, const std::string& text) {
  Window& x = win(w);
  // The new text is stored before the change is reported, so a handler that reads the field gets
  // the new content.
  x.text = text;
  cursors_.erase(w);
  if (x.kind == WindowKind::Static) texts_[x.id].push_back(text);
  if (x.kind == WindowKind::Button) note_button(w);
  // An edit field reports every change of its text to the main window.
  if (x.kind == WindowKind::Edit && (x.style & kStyleMultiline) == 0)
    send(MessageKind::Command, static_cast<uint32_t>(x.id), kEditChanged << 16);
}

std::string HeadlessPlatform::get_text(Handle w) { return win(w).text; }

void HeadlessPlatform::enable(Handle w, bool on) {
  win(w).enabled = on;
  if (win(w).kind == WindowKind::Button) note_button(w);
}

void HeadlessPlatform::set_readonly(Handle w) { win(w).readonly = true; }

Rect HeadlessPlatform::screen_rect(Handle w) {
  Rect r = win(w).rect;
  return {r.left + client_origin.x, r.top + client_origin.y, r.right + client_origin.x,
          r.bottom + client_origin.y};
}

void HeadlessPlatform::note_button(Handle w) {
  if (w != first_button_) return;
  const Window& b = win(w);
  std::string state = b.text + (b.enabled ? "+" : "-");
  // The state is the label plus "+" when enabled or "-" when disabled, for example "Stop+".
  // Repeats are dropped, so button_ holds the changes in order.
  if (button_.empty() || button_.back() != state) button_.push_back(state);
}

// --- menus, boxes, clipboard -------------------------------------------------------

void HeadlessPlatform::enable_popup(int position, bool on) { popups_.at(position).enabled = on; }

void HeadlessPlatform::set_item(int id, const std::string& text, bool enabled) {
  Item* i = find_item(id);
  if (i == nullptr) throw std::out_of_range("no menu item " + std::to_string(id));
  // "&x" marks the mnemonic x; "&&" shows one "&".
  i->text.clear();
  i->mnemonic = 0;
  // "&Noun" becomes "Noun" with mnemonic N, and "A&&B" becomes "A&B" with none. The first mnemonic
  // wins, and a lone "&" at the very end is kept as text.
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '&' && k + 1 < text.size()) {
      ++k;
      if (text[k] != '&' && i->mnemonic == 0) i->mnemonic = text[k];
    }
    i->text += text[k];
  }
  i->enabled = enabled;
}

void HeadlessPlatform::enable_item(int id, bool on) {
  Item* i = find_item(id);
  if (i == nullptr) throw std::out_of_range("no menu item " + std::to_string(id));
  i->enabled = on;
}

void HeadlessPlatform::check_item(int id, bool on) {
  Item* i = find_item(id);
  if (i == nullptr) throw std::out_of_range("no menu item " + std::to_string(id));
  i->checked = on;
}

void HeadlessPlatform::message_box(const std::string& text, const std::string& caption,
                                   BoxIcon icon) {
  // The box is recorded and the call returns at once, without waiting for an answer; end_program
  // prints what was collected.
  boxes_.push_back({text, caption, icon});
}

bool HeadlessPlatform::open_clipboard() {
  // Fails when another program is acted out as holding the clipboard, and also when it is already
  // open here. Emptying and setting do nothing unless an open succeeded.
  if (clipboard_busy || clip_open_) return false;
  clip_open_ = true;
  return true;
}

void HeadlessPlatform::empty_clipboard() {
  if (clip_open_) clipboard.reset();
}

void HeadlessPlatform::set_clipboard_text(const std::string& text) {
  if (clip_open_) clipboard = text;
}

// --- messages ----------------------------------------------------------------------

long HeadlessPlatform::send(MessageKind m, uint32_t wp, uint32_t lp) {
  return proc_ != nullptr ? proc_(main_, m, wp, lp) : 0;
}

Handle HeadlessPlatform::hit(Point screen) const {
  Point p{screen.x - client_origin.x, screen.y - client_origin.y};
  // Children lie over the main window; later ones over earlier ones.
  for (size_t i = windows_.size(); i-- > 0;) {
    const Window& w = windows_[i];
    if (w.alive && w.kind != WindowKind::Main && w.rect.contains(p))
      return static_cast<Handle>(i + 1);
  }
  return main_;
}

// Mouse input goes to the window that holds the capture, else to the one under
// the cursor; the target is settled when the message is taken from the queue.
Handle HeadlessPlatform::target_of(const Message& m) const {
  // The two markers are negative as well, so they must be tested before the line that reads a
  // negative value as an id. An id without a live window gives 0, which dispatch drops.
  if (m.hwnd == kToMain) return main_;
  if (m.hwnd == kToFocus) return focus_;
  if (m.hwnd < 0) return handle_of(-m.hwnd);
  if (!is_mouse(m.kind)) return m.hwnd;
  return capture_ != 0 ? capture_ : hit(m.pt);
}

// A search holds the button's capture while it runs.
bool HeadlessPlatform::searching() const {
  return capture_ != 0 && capture_ != main_ && win_kind(capture_) == WindowKind::Button;
}

bool HeadlessPlatform::passes_during_search(const Message& m) const {
  // Decides which input get_message may hand out while a search runs; the rest, such as menu
  // commands, stays queued until it ends.
  if (is_mouse(m.kind) || m.kind == MessageKind::Size || m.kind == MessageKind::Destroy)
    return true;
  // Keys for an edit field go to it as typed; Enter waits.
  if (m.kind == MessageKind::Char && m.wparam != 13) {
    Handle to = target_of(m);
    if (to > 0 && static_cast<size_t>(to) <= windows_.size()) {
      const Window& w = windows_[to - 1];
      return w.kind == WindowKind::Edit && (w.style & kStyleMultiline) == 0;
    }
  }
  if (m.kind != MessageKind::Action) return false;
  auto a = static_cast<Action>(m.wparam);
  return a == Action::Stop || a == Action::Quit;
}

void HeadlessPlatform::post_from_worker(const Message& msg) {
  // Workers touch only from_workers_, which this lock guards; queue_ has no lock and belongs to
  // the thread that calls get_message.
  std::lock_guard<std::mutex> lock(worker_mutex_);
  from_workers_.push_back(msg);
  worker_ready_.notify_all();
}

bool HeadlessPlatform::get_message(Message& msg) {
  auto quit = [&] {
    // ran_dry_ tells an input queue that simply ended from a program that asked to quit.
    if (!quit_) ran_dry_ = true;
    msg = Message{};
    msg.kind = MessageKind::Quit;
    msg.wparam = static_cast<uint32_t>(quit_code_);
    return false;
  };
  auto take = [&] {
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    msg = std::move(e.m);
    // Targets are settled now, not at posting, because focus, capture and windows may have changed
    // in between.
    msg.hwnd = target_of(msg);
    if (e.lparam_id != 0)
      msg.lparam = static_cast<uint32_t>(e.lparam_id > 0 ? handle_of(e.lparam_id) : focus_);
    return true;
  };
  auto from_worker = [&] {
    std::lock_guard<std::mutex> lock(worker_mutex_);
    if (from_workers_.empty()) return false;
    msg = from_workers_.front();
    from_workers_.pop_front();
    return true;
  };
  for (;;) {
    if (searching()) {
      if (on_poll) on_poll();
      // Worker messages come before queued input, so a search's end is seen even when the front
      // entry must wait for it.
      if (from_worker()) return true;
      // What is queued before the first entry that must wait goes on, in order.
      if (!queue_.empty() && !queue_.front().fn && passes_during_search(queue_.front().m))
        return take();
      if (queue_.empty() && quit_) return quit();
      std::unique_lock<std::mutex> lock(worker_mutex_);
      // Blocks until a worker posts, since nothing else can move the search on. The condition is
      // checked under the lock, so a message that arrived just before the wait is not missed.
      worker_ready_.wait(lock, [&] { return !from_workers_.empty(); });
      continue;
    }
    if (from_worker()) return true;
    if (!queue_.empty() && queue_.front().fn) {
      // The function is moved out and its entry removed before the call, because it may post input
      // itself. The loop then starts over, as it may also have begun a search.
      std::function<void()> fn = std::move(queue_.front().fn);
      queue_.pop_front();
      fn();
      continue;
    }
    // A requested quit takes effect only here, once the queued input is used up; an empty queue
    // ends the loop even without a request.
    if (queue_.empty()) return quit();
    return take();
  }
}

void HeadlessPlatform::dispatch(const Message& msg) {
  if (msg.hwnd == 0) return;
  if (msg.hwnd == main_) {
    send(msg.kind, msg.wparam, msg.lparam);
    return;
  }
  Window& w = win(msg.hwnd);
  if (!w.alive || !w.enabled) return;
  switch (w.kind) {
    case WindowKind::Edit:
      if (msg.kind != MessageKind::Char || w.readonly) return;
      // Backspace removes the last byte, and other codes from 32 up are appended at the end; the
      // remaining control codes are ignored.
      if (msg.wparam == 8) {
        if (!w.text.empty()) {
          std::string t = w.text;
          t.pop_back();
          set_text(msg.hwnd, t);
        }
      } else if (msg.wparam >= 32) {
        set_text(msg.hwnd, w.text + static_cast<char>(msg.wparam));
      }
      return;
    case WindowKind::Button: {
      Rect r = screen_rect(msg.hwnd);
      if (msg.kind == MessageKind::LButtonDown && r.contains(msg.pt)) {
        w.pressed = true;
      } else if (msg.kind == MessageKind::LButtonUp && w.pressed) {
        // A release anywhere ends the press, but only one inside the button sends its Command. The
        // flag is cleared first, so the handler finds the button already released.
        w.pressed = false;
        if (r.contains(msg.pt)) send(MessageKind::Command, static_cast<uint32_t>(w.id), 0);
      }
      return;
    }
    default:
      return;
  }
}

void HeadlessPlatform::post_quit(int code) {
  // Only records the request; get_message reports it later.
  quit_ = true;
  quit_code_ = code;
}

bool HeadlessPlatform::peek_mouse(Handle w, Message& msg) {
  // The hook may post input, so it runs before the loop takes its iterators.
  if (on_poll) on_poll();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->fn || !is_mouse(it->m.kind)) continue;
    Handle target = target_of(it->m);
    if (target != w) continue;
    // The first mouse message for this window is taken out from wherever it stands, and other
    // entries keep their order. stopsearch can thus see a click on the button that is queued
    // behind waiting input.
    msg = it->m;
    msg.hwnd = target;
    queue_.erase(it);
    return true;
  }
  return false;
}

void HeadlessPlatform::end_program(int code) {
  // Prints the recorded boxes, so the out-of-memory text that OutofMemory shows just before this
  // call reaches stderr.
  for (const Box& b : boxes_)
    std::fprintf(stderr, "box [%s] %s\n", b.caption.c_str(), b.text.c_str());
  std::fflush(stderr);
  // Ends the process without running destructors, so a worker still running is not waited for.
  std::_Exit(code);
}

}  // namespace lxwin
