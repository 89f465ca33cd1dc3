// Appending report text to the output pane, the log file, Copy and Paste,
// the Stop polling and the About and out-of-memory boxes.
#include "misc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "desk.h"
#include "lexora/database.h"
#include "lexora/lxassert.h"
#include "lxwin.h"
#include "menu.h"
#include "text.h"

namespace lxwin {

StopPoll stoppoll;

const char* const kAboutText =
    "Lexora for Windows v1.5\r\n"
    "A browser for the Lexora lexical database of English.\r\n"
    "\r\n"
    "Type a word, press Enter and pick a search from the Noun, Verb,\r\n"
    "Adjective and Adverb menus.\r\n"
    "\r\n"
    "Copyright 2026 by the Lexora developers.";

int lines(const char* s) {
  int n = 0;
  for (; *s != '\0'; ++s)
    if (*s == '\n') ++n;
  return n;
}

void insertCRs(const char* in, char* out) {
  LX_ASSERT(in != nullptr && out != nullptr, "misc");
  for (; *in != '\0'; ++in) {
    if (*in == '\n') *out++ = '\r';
    *out++ = *in;
  }
  *out = '\0';
}

TextBlock& LXWINstrcat(TextBlock& h, const char* str) {
  if (str == nullptr) str = "";
  size_t l1 = h.size();
  size_t l2 = std::strlen(str);
  size_t n = static_cast<size_t>(lines(str));
  // The block holds the whole report; only a failed allocation ends the program.
  try {
    h.resize(l1 + l2 + n);
  } catch (const std::bad_alloc&) {
    lx_assert_failed("pane block", "misc", __LINE__);
  }
  insertCRs(str, h.data() + l1);
  return h;
}

std::string log_record(const char* info, const TextBlock& h) {
  std::string rec = info;
  rec += "\r\n";
  rec += h;
  rec += "\r\n ####\r\n";
  return rec;
}

namespace {

// Opens the log for appending, creating it if need be. A pipe without a
// reader would block the open for good: such a log counts as unopenable.
std::FILE* open_log(const char* name) {
  int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* fp = ::fdopen(fd, "ab");
  if (fp == nullptr) ::close(fd);
  return fp;
}

}  // namespace

void logoutput(const TextBlock& h) {
  Platform& p = platform();
  std::FILE* fp = lxstate.log_refused ? nullptr : open_log(lxstate.logfile.c_str());
  if (fp == nullptr) {
    p.set_text(WinData.infow, std::string("Cannot open logfile \"") + lxstate.logfile + "\"!");
    return;
  }
  std::string rec = log_record(WinData.info_txt, h);
  bool ok = std::fwrite(rec.data(), 1, rec.size(), fp) == rec.size();
  ok = std::fflush(fp) == 0 && ok;
  ok = std::ferror(fp) == 0 && ok;
  ok = std::fclose(fp) == 0 && ok;
  if (!ok)
    p.set_text(WinData.infow, std::string("Error writing to logfile \"") + lxstate.logfile + "\"!");
}

void LXCopy() {
  Platform& p = platform();
  Selection sel = p.selection(WinData.ed);
  const TextBlock& text = menustate.pane;
  size_t e = sel.end < text.size() ? sel.end : text.size();
  if (e <= sel.start) {
    p.set_text(WinData.infow, "Please first select text to be copied!");
    return;
  }
  std::string part;
  try {
    part.assign(text, sel.start, e - sel.start);
  } catch (const std::bad_alloc&) {
    OutofMemory();
  }
  if (p.open_clipboard()) {
    p.empty_clipboard();
    p.set_clipboard_text(part);
    p.close_clipboard();
    p.set_text(WinData.infow, "Selected text copied to clipboard...");
  } else {
    p.set_text(WinData.infow, "Copy failed! Another application is using the clipboard.");
  }
}

void LXPaste() {
  Platform& p = platform();
  if (!p.open_clipboard()) return;
  std::optional<std::string> data = p.clipboard_text();
  if (!data) {
    p.close_clipboard();
    return;
  }
  std::string first = paste_line(*data);
  // The desktop's clipboard is shared: it keeps what another program put there.
  p.close_clipboard();
  set_word_field(first);
}

std::string paste_line(const std::string& clip) {
  const char* s = clip.c_str();
  while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
  std::string first;
  for (; *s != '\0' && *s != '\r' && *s != '\n'; ++s) first += *s;
  // At most 255 bytes, never half a character.
  return cut_text(first, lexora::kMaxSearchText);
}

long LXPasteEnable() {
  Platform& p = platform();
  if (!p.open_clipboard()) return 0;
  p.enable_item(IDM_PASTE, p.clipboard_has_text());
  p.close_clipboard();
  return 1;
}

void LXDoAbout() {
  // The box also says which database is open.
  std::string text = kAboutText;
  text += "\r\n\r\nDatabase: ";
  text +=
      lxstate.db != nullptr ? desk.db_dir + " (release " + lexora::Release() + ")" : "none open";
  platform().message_box(text, kAboutCaption, BoxIcon::Information);
}

void OutofMemory() {
  // A box belongs to the window's thread; a search worker that runs out ends
  // the program as the box would, without one.
  bool worker =
      lxstate.ui_thread != std::thread::id{} && std::this_thread::get_id() != lxstate.ui_thread;
  if (lxstate.platform == nullptr || worker) {
    std::fputs("Out of memory!\n", stderr);
    std::_Exit(0);
  }
  lxstate.platform->message_box(kMemoryText, kMemoryCaption, BoxIcon::Stop);
  lxstate.platform->end_program(0);
  std::_Exit(0);
}

void _assert(const char* /*exp*/, const char* /*file*/, int /*line*/) { OutofMemory(); }

}  // namespace lxwin

namespace lxwin {

bool stop_rule(const Message& msg) {
  Platform& p = platform();
  Handle button = WinData.r.button.w;
  if (menustate.newsearch == 0) {
    stoppoll.r = p.screen_rect(button);
    menustate.newsearch = 1;
    stoppoll.fl = 0;
  }
  if (msg.kind == MessageKind::LButtonDown && stoppoll.r.contains(msg.pt)) {
    p.dispatch(msg);
    stoppoll.fl = 1;
  } else if (msg.kind == MessageKind::LButtonUp && stoppoll.fl == 1) {
    p.dispatch(msg);
    if (lxstate.job != nullptr) lxstate.job->stop = true;
    return true;
  }
  return false;
}

}  // namespace lxwin

int16_t stopsearch() {
  using namespace lxwin;
  if (lxstate.platform == nullptr || std::this_thread::get_id() != lxstate.ui_thread) return 0;
  Platform& p = *lxstate.platform;
  Handle button = WinData.r.button.w;
  Message msg;
  if (!p.peek_mouse(button, msg)) return 0;
  if (stop_rule(msg)) return static_cast<int16_t>(lexora::RaiseClassicStop());
  return static_cast<int16_t>(lexora::ClassicStop());
}
