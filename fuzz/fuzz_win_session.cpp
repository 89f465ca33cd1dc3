// The window browser end to end on the headless platform: the input is read
// as a sequence of user actions (typing into either field, Enter, menu
// commands, pastes, copies, resizes, presses on the button, stray commands)
// run over the sample database, and the desktop's gestures (keys, history,
// zoom, double clicks, links).
//
// The grep items are left out: their pattern goes to the regular expression
// engine unescaped, which has a target of its own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lexora/entry.h"
#include "lexora/globals.h"  // abortsearch, reset between runs
#include "lxwin.h"
#include "menu.h"
#include "misc.h"
#include "platform/headless/headless.h"

namespace {

using lxwin::HeadlessPlatform;

bool is_grep(int id) {
  int p = lxwin::menu_pos(id);
  return p >= lexora::kNoun && p <= lexora::kAdv &&
         lxwin::menu_entry(id) == lxwin::menu_entries(p) - 1;
}

const std::vector<int>& commands() {
  static const std::vector<int> ids = [] {
    std::vector<int> v = {lxwin::IDM_HELP,    lxwin::IDM_GLOSS, lxwin::IDM_LOG,
                          lxwin::IDM_LICENSE, lxwin::IDM_CLEAR, lxwin::IDM_PASTE,
                          lxwin::IDM_COPY,    lxwin::IDM_ABOUT, lxwin::ID_BUTTON};
    for (int p = lexora::kNoun; p <= lexora::kAdv; ++p)
      for (int j = 0; j < lxwin::menu_entries(p); ++j)
        if (!is_grep(lxwin::menu_id(p, j))) v.push_back(lxwin::menu_id(p, j));
    return v;
  }();
  return ids;
}

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool more() const { return p < end; }
  uint8_t byte() { return p < end ? *p++ : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() << 8 | byte()); }
  std::string text(size_t n) {
    std::string s;
    while (n-- > 0 && p < end) s += static_cast<char>(*p++);
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    setenv("LXSEARCHDIR", LEXORA_SAMPLE_DICT, 1);
    setenv("LXLOG", "/dev/null", 1);
    return true;
  }();
  (void)ready;

  lxwin::LXResetState();
  HeadlessPlatform ui;
  Reader in{data, data + size};
  int searches = 0;  // each costs a report; a few per input keep the runs short
  while (in.more()) {
    uint8_t op = in.byte();
    switch (op % 13) {
      case 0:
        ui.key(static_cast<char>(in.byte()));
        break;
      case 1:
        ui.enter();
        break;
      case 2: {
        int id = commands()[in.byte() % commands().size()];
        if (lxwin::menu_pos(id) >= lexora::kNoun && ++searches > 6) break;
        ui.command(id);
        break;
      }
      case 3:
        ui.key(static_cast<char>(in.byte()), lxwin::ID_SENSEW);
        break;
      case 4: {
        std::string clip = in.text(in.byte());
        ui.then([&ui, clip] { ui.clipboard = clip; });
        ui.command(lxwin::IDM_PASTE);
        break;
      }
      case 5: {
        uint32_t w = in.word();
        uint32_t h = in.word();
        ui.post_main(lxwin::MessageKind::Size, 0, w | h << 16);
        break;
      }
      case 6: {
        size_t s = in.word();
        size_t e = in.word();
        ui.then([&ui, s, e] { ui.select(s, e); });
        ui.command(lxwin::IDM_COPY);
        break;
      }
      case 7: {
        uint8_t b = in.byte();
        ui.then([&ui, b] {
          lxwin::Point at = ui.screen_center(lxwin::ID_BUTTON);
          if (b & 1) at.y += 300;
          if (b & 2)
            ui.release(at);
          else
            ui.press(at);
        });
        break;
      }
      case 8:
        ui.open_menu_bar();
        break;
      case 9:
        ui.type(in.text(in.byte() % 32));
        break;
      case 10: {
        uint32_t wp = static_cast<uint32_t>(in.word()) << 16 | in.word();
        int id = static_cast<int>(wp & 0xFFFF);
        if (is_grep(id) || (lxwin::menu_pos(id) >= lexora::kNoun && ++searches > 6)) break;
        ui.post_main(lxwin::MessageKind::Command, wp, static_cast<uint32_t>(in.word()) << 16);
        break;
      }
      case 11:
        ui.then([&ui] { ui.clipboard_busy = !ui.clipboard_busy; });
        break;
      case 12: {
        // The desktop's gestures: keys, history, zoom, double clicks, links.
        auto a = static_cast<lxwin::Action>(in.byte() % lxwin::kActionCount);
        std::string text = in.text(in.byte() % 64);
        if (a == lxwin::Action::Quit) break;  // the run ends by itself
        ui.action(a, text);
        break;
      }
    }
  }
  ui.command(lxwin::IDM_QUIT);
  if (lxwin::WinMain(ui, 1, 0, "", 1) != 0) std::abort();
  // The window is left as the program promises: no search running.
  if (ui.waiting() || ui.captured() != 0 || lxwin::lxstate.searching) std::abort();
  if (ui.text(lxwin::ID_BUTTON) != "Find") std::abort();
  abortsearch = 0;
  return 0;
}
