// The window browser's entry, its main window and children, the geometry of
// the top row and the routing of messages to the menus and the pane.
#include "lxwin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "desk.h"
#include "lexora/database.h"
#include "lexora/lxassert.h"
#include "menu.h"
#include "misc.h"
#include "similar.h"
#include "text.h"

namespace lxwin {

AppData WinData;
WinState lxstate;

Platform& platform() {
  LX_ASSERT(lxstate.platform, "lxwin");
  return *lxstate.platform;
}

void LXResetState() {
  Platform* p = lxstate.platform;
  end_search();
  drop_folded_lemmas();
  WinData = AppData{};
  lxstate = WinState{};
  lxstate.platform = p;
  menustate = MenuState{};
  stoppoll = StopPoll{};
  desk = DeskState{};
  lexora::SearchOptions glosses = lexora::ClassicSearchOptions();
  glosses.glosses = 1;
  lexora::SetClassicSearchOptions(glosses);
}

namespace {

int16_t i16(int v) { return static_cast<int16_t>(v); }

// The pane's text block starts at this size.
constexpr size_t kPaneBlock = 8192;

}  // namespace

Geometry layout_geometry(const FontMetrics& tm, const TextWidths& widths, int16_t cw, int16_t ch) {
  Geometry g;
  Layout& r = g.r;
  r.height = i16(2 * (tm.height + tm.external_leading));
  r.buttonh = i16((3 * r.height) / 4);
  r.y = i16((r.height - r.buttonh) / 2);

  r.searchw_lab.x = 2;
  r.searchw_lab.l = widths.search_label;
  r.searchw.x = i16(r.searchw_lab.x + r.searchw_lab.l);
  r.searchw.l = i16(10 * tm.max_char_width);
  r.sensew_lab.x = i16(r.searchw.x + r.searchw.l);
  r.sensew_lab.l = widths.sense_label;
  r.sensew.x = i16(r.sensew_lab.x + r.sensew_lab.l);
  r.sensew.l = i16(4 * tm.max_char_width);

  r.button.l = i16(2 * widths.find);
  int16_t e = sense_field_end(r);
  int16_t half = i16(r.button.l / 2);
  int16_t mid = i16((cw + e - 4) / 2);
  if (mid - half < e) mid = i16(e + half);
  r.button.x = i16(mid - half);

  int16_t top = i16((7 * r.height) / 4);
  g.pane = {0, top, cw, i16(std::max(0, ch - top))};
  g.frame = {0, 0, cw, r.height};
  g.status = {0, r.height, cw, r.buttonh};
  return g;
}

int16_t sense_field_end(const Layout& r) { return i16(r.sensew.x + r.sensew.l); }

int16_t one_line_width(const Layout& r) { return i16(sense_field_end(r) + r.button.l + 4); }

RowPlacement row_placement(const Layout& r, int16_t w) {
  RowPlacement p;
  // Wrapping helps only while the first line itself fits.
  int16_t first_line = i16(r.searchw.x + r.searchw.l + 4);
  p.wrapped = w < one_line_width(r) && w >= first_line;
  int16_t rows = p.wrapped ? 2 : 1;
  p.second_y = i16(r.height + r.y);
  p.frame_h = i16(rows * r.height);
  p.status_y = p.frame_h;
  p.links_y = i16(p.status_y + r.buttonh);
  p.pane_y = p.wrapped ? i16(r.height + (7 * r.height) / 4) : i16((7 * r.height) / 4);
  return p;
}

int16_t resize_button_x(const Layout& r, int16_t w) {
  int16_t e = sense_field_end(r);
  int16_t bx = i16((w - 2 + e) / 2 - r.button.l / 2);
  return bx > e ? bx : int16_t{-1};
}

int LXInitWindows() {
  Platform& p = platform();
  WinData.w = p.create_main(WinData.class_, kAppTitle);
  if (WinData.w == 0) return 0;

  Size client = p.client_size(WinData.w);
  WinData.client_w = client.w;
  WinData.client_h = client.h;
  FontMetrics tm = p.font_metrics(WinData.w);
  TextWidths widths{p.text_width(WinData.w, kSearchLabel), p.text_width(WinData.w, kSenseLabel),
                    p.text_width(WinData.w, kFindText)};
  Geometry g = layout_geometry(tm, widths, client.w, client.h);
  Layout& r = WinData.r;
  r.height = g.r.height;
  r.y = g.r.y;
  r.buttonh = g.r.buttonh;
  for (auto [dst, src] : {std::pair{&r.searchw_lab, &g.r.searchw_lab},
                          {&r.searchw, &g.r.searchw},
                          {&r.sensew_lab, &g.r.sensew_lab},
                          {&r.sensew, &g.r.sensew},
                          {&r.button, &g.r.button}}) {
    dst->x = src->x;
    dst->l = src->l;
  }

  auto fail = [&] {
    p.destroy(WinData.w);
    WinData.w = 0;
    return 0;
  };

  // Every control of the first line stays reachable; the rest wraps.
  p.set_min_client_size(r.searchw.x + r.searchw.l + 4, (7 * r.height) / 4 + r.height);

  WinData.ed = p.create_child(WinData.w, WindowKind::Edit, ID_EDIT,
                              kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleMultiline |
                                  kStyleAutoVScroll | kStyleAutoHScroll,
                              nullptr, g.pane.x, g.pane.y, g.pane.w, g.pane.h);
  if (WinData.ed == 0) return fail();

  // The pane's text block; a failed allocation ends the program.
  try {
    menustate.pane.clear();
    menustate.pane.reserve(kPaneBlock);
  } catch (const std::bad_alloc&) {
    lx_assert_failed("pane block", "lxwin", __LINE__);
  }
  p.set_readonly(WinData.ed);

  r.rw1 = p.create_child(WinData.w, WindowKind::Static, ID_RW1, kStyleBorder, nullptr, g.frame.x,
                         g.frame.y, g.frame.w, g.frame.h);
  WinData.infow =
      p.create_child(WinData.w, WindowKind::Static, ID_INFOW, kStyleBorder | kStyleCenter,
                     WinData.info_txt, g.status.x, g.status.y, g.status.w, g.status.h);
  if (r.rw1 == 0 || WinData.infow == 0) return fail();

  struct Child {
    Control* c;
    WindowKind kind;
    int id;
    unsigned style;
  };
  const Child children[] = {
      {&r.searchw_lab, WindowKind::Static, ID_SEARCHW_LAB, kStyleNone},
      {&r.searchw, WindowKind::Edit, ID_SEARCHW, kStyleBorder | kStyleAutoHScroll},
      {&r.sensew_lab, WindowKind::Static, ID_SENSEW_LAB, kStyleNone},
      {&r.sensew, WindowKind::Edit, ID_SENSEW, kStyleBorder},
      {&r.button, WindowKind::Button, ID_BUTTON, kStyleDisabled | kStyleDefault},
  };
  for (const Child& ch : children) {
    ch.c->w = p.create_child(WinData.w, ch.kind, ch.id, ch.style, ch.c->txt, ch.c->x, r.y, ch.c->l,
                             r.buttonh);
    if (ch.c->w == 0) return fail();
  }
  // The "Did you mean" line, shown only when there is something to offer.
  lxstate.links = p.create_child(WinData.w, WindowKind::Links, ID_LINKS, kStyleNone, "", 0,
                                 g.pane.y, g.pane.w, r.buttonh);
  if (lxstate.links == 0) return fail();
  // The second status line (database problems), of no height until needed,
  // and Back and Forward beside the search row.
  lxstate.db_note = p.create_child(WinData.w, WindowKind::Static, ID_DBINFO, kStyleCenter, "", 0,
                                   g.pane.y, g.pane.w, 0);
  lxstate.back = p.create_child(WinData.w, WindowKind::Button, ID_BACK, kStyleDisabled, "<", 0, r.y,
                                r.buttonh, r.buttonh);
  lxstate.forward = p.create_child(WinData.w, WindowKind::Button, ID_FORWARD, kStyleDisabled, ">",
                                   0, r.y, r.buttonh, r.buttonh);
  if (lxstate.db_note == 0 || lxstate.back == 0 || lxstate.forward == 0) return fail();
  if (client.w < one_line_width(r))
    place_controls(client.w, client.h);
  else
    place_history_buttons(client.w, false, r.button.x);
  return 1;
}

int LXInitApp(int i, int sh) {
  Platform& p = platform();
  WinData.hinst = i;
  if (!p.register_class(WinData.class_, MainWProc, "LXICON", LXMENU())) return 0;
  if (LXInitWindows() == 0) return 0;

  // Log file name: LXLOG when set (a name too long for the log is refused,
  // never cut to another file's name), else in the user's data directory.
  const char* env = std::getenv("LXLOG");
  if (env != nullptr) {
    lxstate.logfile = env;
    lxstate.log_refused = lxstate.logfile.size() > kMaxLogName;
  } else {
    std::string dir = p.data_directory();
    lxstate.logfile = dir.empty() ? kLogName : dir + "/" + kLogName;
    lxstate.log_refused = lxstate.logfile.size() > kMaxLogName;
  }
  restore_settings();

  p.show(WinData.w, sh);
  p.update(WinData.w);
  return 1;
}

int WinMain(Platform& plat, int hc, int hp, const char* cmd, int hshow) {
  if (hp != 0) return 0;  // only one instance runs
  lxstate.platform = &plat;
  lxstate.ui_thread = std::this_thread::get_id();
  lx_set_assert_handler(_assert);

  if (LXInitApp(hc, hshow) == 0) return 0;

  // The directory: --db, else the one opened last, else LXSEARCHDIR or the default.
  std::string dir = desk.db_dir;
  if (dir.empty()) dir = plat.setting(kDatabaseSetting).value_or("");
  if (dir.empty()) dir = lexora::Database::DefaultDirectory();
  // A failure shows the box and says in the status bar where the program
  // looked; File > Open database... can still open one.
  open_database(dir);

  // Completions and "Did you mean" words come from the open database unless
  // a caller brought its own.
  if (!lxstate.complete) {
    lxstate.complete = [](std::string_view prefix, size_t n) {
      std::vector<std::string> words;
      if (lxstate.db == nullptr) return words;
      words = lxstate.db->Complete(prefix, n);
      // Then the lemmas that begin so once case and accents are set aside.
      if (words.size() < n) {
        for (std::string& w : folded_lemmas()->beginning(prefix, n)) {
          if (words.size() == n) break;
          if (std::find(words.begin(), words.end(), w) == words.end())
            words.push_back(std::move(w));
        }
      }
      return words;
    };
  }
  if (!lxstate.suggest) {
    lxstate.suggest = [](std::string_view word, size_t n) {
      std::vector<std::string> words;
      if (lxstate.db == nullptr) return words;
      // Nearest in characters of the folded forms, then the session's own.
      words = folded_lemmas()->near(word, n);
      for (const lexora::Suggestion& s : lxstate.db->Suggest(word, n)) {
        if (words.size() == n) break;
        if (std::find(words.begin(), words.end(), s.lemma) == words.end()) words.push_back(s.lemma);
      }
      return words;
    };
  }
  // A word of the command line is looked up at once.
  if (cmd != nullptr && *cmd != '\0' && lxstate.db != nullptr) {
    Message look;
    look.hwnd = WinData.w;
    look.kind = MessageKind::Action;
    look.wparam = static_cast<uint32_t>(Action::LookUp);
    look.text = cmd;
    on_action(look);
  }

  Message msg;
  while (plat.get_message(msg)) {
    // Enter in the search word field updates the menus.
    if (msg.kind == MessageKind::Char && msg.wparam == 13 && msg.hwnd == WinData.r.searchw.w &&
        msg.hwnd != 0) {
      if (!lxstate.searching) UpdateLXMenus();
      continue;
    }
    // The Stop rule looks at the button's mouse messages while a search runs.
    if (lxstate.searching && is_mouse(msg.kind) && msg.hwnd == WinData.r.button.w) {
      stop_rule(msg);
      continue;
    }
    if (msg.kind == MessageKind::Action) {
      on_action(msg);
      continue;
    }
    if (msg.kind == MessageKind::Done) {
      finish_search();
      continue;
    }
    plat.dispatch(msg);
  }
  // Closing the window or quitting during a search stops it.
  end_search();
  // A run that never had a database ends as a failed start does.
  bool had_db = lxstate.db != nullptr;
  drop_folded_lemmas();
  lxstate.db.reset();
  return had_db ? static_cast<int>(msg.wparam) : 1;
}

void place_controls(int16_t w, int16_t hc) {
  Platform& p = platform();
  Layout& r = WinData.r;
  RowPlacement rp = row_placement(r, w);
  int16_t links_h = lxstate.links_shown ? r.buttonh : int16_t{0};
  int16_t note_h = lxstate.db_note_shown ? r.buttonh : int16_t{0};
  int16_t top = i16(rp.pane_y + note_h + links_h);
  p.move(WinData.ed, 0, top, w, std::max(0, hc - top));
  p.move(r.rw1, 0, 0, w, rp.frame_h);
  int16_t button_x = -1;  // the button's left edge on the second line
  if (rp.wrapped) {
    // Second line: the sense label and field from the left, the button
    // centred in what is left.
    int16_t sx = r.searchw_lab.x;
    p.move(r.sensew_lab.w, sx, rp.second_y, r.sensew_lab.l, r.buttonh);
    p.move(r.sensew.w, sx + r.sensew_lab.l, rp.second_y, r.sensew.l, r.buttonh);
    int16_t e = i16(sx + r.sensew_lab.l + r.sensew.l);
    int16_t bx = i16(std::max<int>(e + 2, (w + e) / 2 - r.button.l / 2));
    p.move(r.button.w, bx, rp.second_y, r.button.l, r.buttonh);
    button_x = bx;
    WinData.wrapped = true;
  } else {
    if (WinData.wrapped) {
      p.move(r.sensew_lab.w, r.sensew_lab.x, r.y, r.sensew_lab.l, r.buttonh);
      p.move(r.sensew.w, r.sensew.x, r.y, r.sensew.l, r.buttonh);
      p.move(r.button.w, r.button.x, r.y, r.button.l, r.buttonh);
      WinData.wrapped = false;
    }
    int16_t bx = resize_button_x(r, w);
    if (bx >= 0) {
      r.button.x = bx;
      p.move(r.button.w, bx, r.y, r.button.l, r.buttonh);
    }
  }
  p.move(WinData.infow, 0, rp.status_y, w, r.buttonh);
  if (lxstate.db_note != 0) p.move(lxstate.db_note, 0, rp.pane_y, w, note_h);
  if (lxstate.links != 0) p.move(lxstate.links, 0, rp.pane_y + note_h, w, r.buttonh);
  place_history_buttons(w, rp.wrapped, rp.wrapped ? button_x : r.button.x);
}

void place_history_buttons(int16_t w, bool wrapped, int16_t button_x) {
  // Back and Forward at the right end of the button's line, never over it.
  if (lxstate.back == 0 || lxstate.forward == 0) return;
  const Layout& r = WinData.r;
  int16_t side = r.buttonh;
  int16_t y = wrapped ? row_placement(r, w).second_y : r.y;
  int16_t x = i16(std::max<int>(button_x + r.button.l + 4, w - 2 * side - 4));
  platform().move(lxstate.back, x, y, side, side);
  platform().move(lxstate.forward, x + side + 2, y, side, side);
}

namespace {

void on_size(uint32_t lp) {
  // The two words are unsigned; a size past the signed 16-bit range counts
  // as the largest the layout can hold, and a pane never gets a negative height.
  auto extent = [](uint32_t word) { return i16(std::min<uint32_t>(word & 0xFFFF, INT16_MAX)); };
  int16_t w = extent(lp);
  int16_t hc = extent(lp >> 16);
  WinData.client_w = w;
  WinData.client_h = hc;
  place_controls(w, hc);
  platform().set_text(WinData.infow, WinData.info_txt);
}

void on_command(uint32_t wp, uint32_t lp) {
  Platform& p = platform();
  int id = static_cast<int>(wp & 0xFFFF);
  switch (id) {
    case IDM_HELP:
    case IDM_GLOSS:
    case IDM_LOG:
    case IDM_LICENSE:
      LXOptionsMenu(id);
      return;
    case IDM_CLEAR:
      p.set_text(WinData.r.searchw.w, "");
      return;
    case IDM_PASTE:
      LXPaste();
      return;
    case IDM_COPY:
      LXCopy();
      return;
    case IDM_QUIT:
      p.post_quit(0);
      return;
    case IDM_ABOUT:
      LXDoAbout();
      return;
    case IDM_FULLTEXT:
      if (!lxstate.searching) DoFullTextSearch();
      return;
    case ID_SEARCHW:
      if (((lp >> 16) & 0xFFFF) != kEditChanged) return;
      if (lxstate.newword == 0) {
        lxstate.newword = 1;
        p.enable(WinData.r.button.w, true);
        p.set_text(WinData.r.sensew.w, "");
      }
      if (!lxstate.setting_word) offer_completions();
      return;
    case ID_BUTTON:
      // The Stop click of a running search arrives here too; the search must
      // not be interrupted by a menu update.
      if (!lxstate.searching) UpdateLXMenus();
      return;
    default:
      if (desk_command(id)) return;
      break;
  }
  int pos = menu_pos(id);
  int j = menu_entry(id);
  if (pos >= lexora::kNoun && pos <= lexora::kAdv && j >= 0 &&
      (j < menu_entries(pos) || j == kSimilarEntry)) {
    DoLXMenuSearch(id);
  }
}

}  // namespace

long MainWProc(Handle /*hw*/, MessageKind m, uint32_t wp, uint32_t lp) {
  switch (m) {
    case MessageKind::Create:
      return 0;
    case MessageKind::Destroy:
      platform().post_quit(0);
      return 0;
    case MessageKind::Size:
      on_size(lp);
      return 0;
    case MessageKind::SetFocus:
      platform().set_focus(WinData.r.searchw.w);
      return 0;
    case MessageKind::InitMenu: {
      if (wp == 0) return 0;
      // Copy can be chosen only when the pane has a selection.
      Selection sel = platform().selection(WinData.ed);
      platform().enable_item(IDM_COPY, sel.end > sel.start);
      return LXPasteEnable();
    }
    case MessageKind::Command:
      on_command(wp, lp);
      return 0;
    default:
      return 0;
  }
}

}  // namespace lxwin
