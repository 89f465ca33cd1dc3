// The desktop-dictionary features around the classic window: senses at once,
// themes, the pane's wrapping and links, help, the database chooser, the
// history of earlier runs and the command line.
#include "desk.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#include "lexora/database.h"
#include "lexora/render.h"
#include "lxwin.h"
#include "menu.h"
#include "misc.h"
#include "text.h"

namespace lxwin {

// Holds the state and commands that the desktop features add to the window: settings, history, the
// database in use, notes about it, help text and the command line. Settings are read once into the
// shared `desk` state by restore_desk_settings, and desk_command changes them, shows the change
// and stores it again. open_database replaces the session that the searches and the folded lemma
// list depend on, so it first ends whatever still uses the old one. Text for the pane goes through
// menustate.pane and show_pane, while notes about the database go to a line of their own through
// set_db_note.
std::string_view lxwin_manual_roff();  // generated from the manual page

// Shared by the functions below. A shown_pos of 0 means that no search result is on show.
DeskState desk;

namespace {

// Lets note_damaged take back its own note without wiping one that set_db_note wrote for another
// reason.
bool damage_noted = false;  // the second line shows the damage note

MenuItemSpec toggle_item(int id, const char* text, bool on) { return {id, text, on, true}; }

// Does nothing when the popup has no item with this id.
void set_shortcut(PopupSpec& popup, int id, const char* key) {
  for (MenuItemSpec& it : popup.items)
    if (it.id == id) it.shortcut = key;
}

void store_flag(const char* key, bool on) { platform().store_setting(key, on ? "1" : "0"); }

// Anything but "0" or "1" counts as not stored, so the caller keeps its default.
std::optional<bool> stored_flag(const char* key) {
  std::optional<std::string> v = platform().setting(key);
  if (!v || (*v != "0" && *v != "1")) return std::nullopt;
  return *v == "1";
}

// Checks exactly one of the three theme items. It does not store the choice, which lets
// restore_desk_settings use it as well; desk_command does the storing.
void apply_theme(Theme t) {
  Platform& p = platform();
  desk.theme = t;
  p.check_item(IDM_THEME_SYSTEM, t == Theme::System);
  p.check_item(IDM_THEME_LIGHT, t == Theme::Light);
  p.check_item(IDM_THEME_DARK, t == Theme::Dark);
  p.set_theme(t);
}

// These are the strings that restore_desk_settings compares with, so both must change together.
const char* theme_name(Theme t) {
  return t == Theme::Light ? "light" : t == Theme::Dark ? "dark" : "system";
}

}  // namespace

// Expects the menu before any desk popup is added, with at least two popups in it. The check marks
// set here are starting values that restore_desk_settings brings in line with the stored settings.
void add_desk_menus(MenuSpec& m) {
  // File, Edit and Options are the first two popups and the last one.
  PopupSpec& file = m[0];
  file.items.insert(file.items.begin(), {IDM_OPEN_DB, "&Open database...", false, false, "Ctrl+O"});
  set_shortcut(file, IDM_QUIT, "Ctrl+Q");
  set_shortcut(m[1], IDM_COPY, "Ctrl+C");
  set_shortcut(m[1], IDM_PASTE, "Ctrl+V");
  PopupSpec& options = m.back();
  options.items.push_back({0, nullptr});
  options.items.push_back(toggle_item(IDM_SENSES, "&Senses at Once", true));
  options.items.push_back(toggle_item(IDM_WRAP, "&Wrap Lines", true));
  options.items.push_back(toggle_item(IDM_SINGLE_CLICK, "Single-Click Lin&ks", false));
  // Adding a popup can move the others in memory, so `file` and `options` must not be used from
  // here on.
  m.push_back({"&View",
               false,
               {toggle_item(IDM_THEME_SYSTEM, "&System Theme", true),
                toggle_item(IDM_THEME_LIGHT, "&Light Theme", false),
                toggle_item(IDM_THEME_DARK, "&Dark Theme", false)}});
  m.push_back({"&Help", false, {{IDM_MANUAL, "&Contents", false, false, "F1"}}});
}

// Needs the menus in place, because it sets their check marks. A missing or unreadable setting
// leaves the default in `desk`, and an unknown theme name falls back to the system theme.
void restore_desk_settings() {
  Platform& p = platform();
  if (std::optional<bool> v = stored_flag(kSensesSetting)) desk.senses_at_once = *v;
  if (std::optional<bool> v = stored_flag(kWrapSetting)) desk.wrap = *v;
  if (std::optional<bool> v = stored_flag(kSingleClickSetting)) desk.single_click = *v;
  p.check_item(IDM_SENSES, desk.senses_at_once);
  p.check_item(IDM_WRAP, desk.wrap);
  p.check_item(IDM_SINGLE_CLICK, desk.single_click);
  p.set_pane_wrap(desk.wrap);
  p.set_link_click(desk.single_click);
  std::optional<std::string> theme = p.setting(kThemeSetting);
  apply_theme(theme == "light" ? Theme::Light : theme == "dark" ? Theme::Dark : Theme::System);

  // The words of earlier runs: steps that look their word up again when shown.
  desk.saved_words.clear();
  if (std::optional<std::string> words = p.setting(kHistorySetting)) {
    std::istringstream in(*words);
    for (std::string w; std::getline(in, w);)
      if (!w.empty() && w.size() <= lexora::kMaxSearchText) desk.saved_words.push_back(w);
    // The newest words are at the end, so the surplus is cut from the front.
    if (desk.saved_words.size() > kSavedHistory)
      desk.saved_words.erase(desk.saved_words.begin(),
                             desk.saved_words.end() - static_cast<std::ptrdiff_t>(kSavedHistory));
  }
  std::vector<HistoryStep> steps;
  for (const std::string& w : desk.saved_words) {
    HistoryStep s;
    s.field = w;
    s.replay = true;
    steps.push_back(std::move(s));
  }
  menustate.history.restore(std::move(steps));
  set_history_state();
}

// Words are stored one to a line, which is why a field containing a newline is refused. Only an
// immediate repeat is skipped: looking up A, B, A keeps all three. The list grows by one word at a
// time, so dropping the oldest one is enough to hold the limit.
void save_history_word(const std::string& field) {
  if (field.empty() || field.find('\n') != std::string::npos) return;
  if (!desk.saved_words.empty() && desk.saved_words.back() == field) return;
  desk.saved_words.push_back(field);
  if (desk.saved_words.size() > kSavedHistory) desk.saved_words.erase(desk.saved_words.begin());
  std::string joined;
  for (const std::string& w : desk.saved_words) joined += w + "\n";
  platform().store_setting(kHistorySetting, joined);
}

// Call it after each change to the history. The two buttons are skipped while their handles are
// null.
void set_history_state() {
  Platform& p = platform();
  bool back = menustate.history.can_back();
  bool forward = menustate.history.can_forward();
  p.set_history(back, forward);
  if (Handle b = lxstate.back) p.enable(b, back);
  if (Handle f = lxstate.forward) p.enable(f, forward);
}

// Returns true when the id is one of the desk's commands, even if nothing came of it, and false to
// leave the id to the caller.
bool desk_command(int id) {
  Platform& p = platform();
  auto toggle = [&](bool& flag, const char* key) {
    flag = !flag;
    p.check_item(id, flag);
    p.draw_menu_bar();
    store_flag(key, flag);
  };
  switch (id) {
    case ID_BACK:
    case ID_FORWARD: {
      // The menu command is turned into an action message, so it takes the same path through
      // on_action as an action that arrives by itself.
      Message m;
      m.kind = MessageKind::Action;
      m.wparam = static_cast<uint32_t>(id == ID_BACK ? Action::Back : Action::Forward);
      on_action(m);
      p.set_focus(WinData.r.searchw.w);
      return true;
    }
    case IDM_OPEN_DB: {
      // The database cannot be switched in the middle of a search; the command counts as handled
      // and does nothing.
      if (lxstate.searching) return true;
      std::optional<std::string> dir = p.choose_directory("Open database", desk.db_dir);
      if (!dir || dir->empty()) return true;
      // The directory is remembered only after it opened, so a failed choice does not become the
      // database of the next run.
      if (open_database(*dir)) {
        p.store_setting(kDatabaseSetting, *dir);
        // What the field holds is looked up in the new database.
        if (!p.get_text(WinData.r.searchw.w).empty()) {
          lxstate.newword = 1;
          UpdateLXMenus();
        }
      }
      return true;
    }
    case IDM_SENSES:
      toggle(desk.senses_at_once, kSensesSetting);
      return true;
    case IDM_WRAP:
      toggle(desk.wrap, kWrapSetting);
      p.set_pane_wrap(desk.wrap);
      return true;
    case IDM_SINGLE_CLICK:
      toggle(desk.single_click, kSingleClickSetting);
      p.set_link_click(desk.single_click);
      return true;
    case IDM_THEME_SYSTEM:
    case IDM_THEME_LIGHT:
    case IDM_THEME_DARK: {
      Theme t = id == IDM_THEME_LIGHT  ? Theme::Light
                : id == IDM_THEME_DARK ? Theme::Dark
                                       : Theme::System;
      apply_theme(t);
      p.draw_menu_bar();
      p.store_setting(kThemeSetting, theme_name(t));
      return true;
    }
    case IDM_MANUAL:
      show_manual();
      return true;
    default:
      return false;
  }
}

// Forgets the last search even when it returns early. The pane is cleared only once entries are
// found, so a word without any leaves the pane as it was.
void show_senses() {
  desk.shown_pos = 0;
  if (!desk.senses_at_once || lxstate.db == nullptr || menustate.word[0] == '\0') return;
  std::vector<lexora::Entry> entries = lxstate.db->Describe(menustate.word);
  if (entries.empty()) return;
  bool damaged = false;
  for (const lexora::Entry& e : entries)
    for (const lexora::SynsetInfo& s : e.senses)
      if (s.words.empty()) damaged = true;  // a sense the data file could not give
  menustate.pane.clear();
  LXWINstrcat(menustate.pane, lexora::render::DefineText(entries).c_str());
  show_pane();
  note_damaged(damaged);
}

// Records which menu entry the shown result came from, so that show_manual can give help on that
// search. Without a match shown_pos stays 0.
void note_search_shown(int pos, int searchtype) {
  desk.shown_pos = 0;
  for (int j = 0; j < menu_entries(pos); ++j) {
    if (pos_menus[pos][j].searchtype == searchtype) {
      desk.shown_pos = pos;
      desk.shown_entry = j;
    }
  }
}

// Clears damage_noted each time, so note_damaged has to set the flag after calling this. The
// controls are placed anew only when the note appears or disappears, not when its text merely
// changes.
void set_db_note(const std::string& text) {
  damage_noted = false;
  if (lxstate.db_note == 0) return;
  platform().set_text(lxstate.db_note, text);
  bool shown = !text.empty();
  if (shown != lxstate.db_note_shown) {
    lxstate.db_note_shown = shown;
    place_controls(WinData.client_w, WinData.client_h);
  }
}

// An undamaged result clears the damage note but leaves any other note standing.
void note_damaged(bool damaged) {
  if (damaged) {
    set_db_note("Some records of " + desk.db_dir +
                " could not be read and were skipped: run \"lxdb check " + desk.db_dir + "\"");
    damage_noted = true;
  } else if (damage_noted) {
    set_db_note("");
  }
}

// The new database is opened before the old one is let go, so after a failure the previous session
// is still there.
bool open_database(const std::string& dir) {
  Platform& p = platform();
  desk.db_dir = dir;
  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(dir, &error);
  if (db == nullptr) {
    std::fputs(error.c_str(), stderr);
    p.message_box(kNoDatabaseText, kAppTitle, BoxIcon::Stop);
    set_db_note("No Lexora database in \"" + dir +
                "\": choose one with File > Open database..., or set LXSEARCHDIR");
    return false;
  }
  // The order matters: the search and the background task may still be reading the old database,
  // so both must be finished before the assignment to lxstate.db destroys it.
  end_search();
  drop_folded_lemmas();
  lxstate.db = std::move(db);
  // The task gets a plain pointer to the database owned by lxstate.db. It stays valid because
  // drop_folded_lemmas waits for the task before the database is replaced.
  const lexora::Database* session = lxstate.db.get();
  lxstate.folding = std::async(std::launch::async,
                               [session] { return std::make_unique<FoldedLemmas>(*session); });
  set_db_note("");
  return true;
}

// Gives null without a database. Otherwise the first call may block until the background task is
// done; later calls return the stored list at once. The list belongs to lxstate and must not be
// used after drop_folded_lemmas.
const FoldedLemmas* folded_lemmas() {
  if (lxstate.db == nullptr) return nullptr;
  try {
    // get() also rethrows what the task threw, so running out of memory there is caught below. It
    // leaves the future invalid, which makes this a one-time step.
    if (lxstate.folded == nullptr && lxstate.folding.valid())
      lxstate.folded = lxstate.folding.get();
    if (lxstate.folded == nullptr) lxstate.folded = std::make_unique<FoldedLemmas>(*lxstate.db);
  } catch (const std::bad_alloc&) {
    OutofMemory();
  }
  return lxstate.folded.get();
}

void drop_folded_lemmas() {
  // wait() does not rethrow an exception of the task, as get() would; the result is discarded here
  // anyway.
  if (lxstate.folding.valid()) lxstate.folding.wait();
  lxstate.folding = {};
  lxstate.folded.reset();
}

// Shows the help of the search on show when there is one, else the whole manual. Ignored while a
// search is running.
void show_manual() {
  if (lxstate.searching) return;
  menustate.pane.clear();
  if (const char* help = lexora::SearchHelp(desk.shown_pos, desk.shown_entry)) {
    LXWINstrcat(menustate.pane, help);
  } else {
    LXWINstrcat(menustate.pane, manual_text().c_str());
  }
  show_pane();
}

// Handles the few macros named below. Text lines are joined with blanks into one long line until a
// macro ends it; fill_started tells whether the current line already has text and so needs a blank
// before the next piece.
std::string roff_to_text(const std::string& roff) {
  std::istringstream in(roff);
  std::string out;
  bool fill_started = false;
  // Resolves backslash escapes: "\fBlxwin\fR \-h" becomes "lxwin -h". A two-letter special
  // character, written with an opening parenthesis, is dropped, and a backslash at the very end is
  // kept.
  auto text_of = [](std::string s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\' || i + 1 >= s.size()) {
        r += s[i];
        continue;
      }
      char c = s[++i];
      if (c == 'f' && i + 1 < s.size()) {
        ++i;  // a font change shows nothing
      } else if (c == '-' || c == 'e' || c == '\\') {
        r += c == 'e' ? '\\' : c;
      } else if (c == '(' && i + 2 < s.size()) {
        i += 2;
      } else {
        r += c;
      }
    }
    return r;
  };
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '.') {
      out += (fill_started ? " " : "") + text_of(line);
      fill_started = true;
      continue;
    }
    // For ".SH NAME" the blank is at 3, so two characters from position 1 give "SH" and the rest
    // is "NAME".
    std::string macro = line.substr(
        1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
    std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    // The macro's arguments: blank-separated, a quoted one kept whole.
    std::vector<std::string> args;
    for (size_t i = 0; i < rest.size();) {
      if (rest[i] == ' ') {
        ++i;
        continue;
      }
      bool quoted = rest[i] == '"';
      size_t end = quoted ? rest.find('"', i + 1) : rest.find(' ', i);
      // A missing closing quote lets the argument run to the end of the line.
      if (end == std::string::npos) end = rest.size();
      args.push_back(rest.substr(quoted ? i + 1 : i, end - (quoted ? i + 1 : i)));
      i = end + 1;
    }
    // Put together again without the quotes and with single blanks between the arguments.
    rest.clear();
    for (const std::string& a : args) rest += (rest.empty() ? "" : " ") + a;
    if (macro == "SH") {
      out += (out.empty() ? "" : "\n\n") + rest + "\n";
      fill_started = false;
    } else if (macro == "PP") {
      out += "\n\n";
      fill_started = false;
    } else if (macro == "TP") {
      out += "\n";
      fill_started = false;
    } else if (macro == "br") {
      out += "\n";
      fill_started = false;
    } else if (macro == "B" || macro == "I" || macro == "BR" || macro == "IR" || macro == "RB" ||
               macro == "BI" || macro == "IB" || macro == "RI") {
      // BR and IR alternate fonts: their words join without blanks.
      std::string joined;
      // So ".BR lxdb (1)" gives "lxdb(1)", while ".B one two" keeps its blank.
      if (macro.size() == 2) {
        for (const std::string& a : args) joined += a;
      } else {
        joined = rest;
      }
      out += (fill_started ? " " : "") + text_of(joined);
      fill_started = true;
    }
    // TH and the other macros show nothing.
  }
  // Filled lines wrap where the pane wraps; each paragraph starts on its own line.
  std::string wrapped;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && (wrapped.empty() || wrapped.back() == '\n')) continue;
    wrapped += out[i];
  }
  return wrapped + "\n";
}

std::string manual_text() { return roff_to_text(std::string(lxwin_manual_roff())); }

// Fills the word into a menu text and marks a letter for the keyboard. `used` carries the letters
// already taken, in lower case, from one item to the next: with "s" in it, "Synonyms of %s" and
// the word "R&D" give "S&ynonyms of R&&D", and "y" is added. When every letter is taken the item
// gets no marker.
std::string mnemonic_label(const char* labels, const std::string& word, std::string& used) {
  std::string escaped;
  for (char c : word) {
    escaped += c;
    // Doubled so that the menu shows the sign instead of taking it as a marker.
    if (c == '&') escaped += '&';
  }
  std::string text = labels;
  size_t at = text.find("%s");
  // The marker goes before a letter of the item's own words, never the word's.
  size_t mark = std::string::npos;
  for (size_t i = 0; i < text.size() && mark == std::string::npos; ++i) {
    if (at != std::string::npos && (i == at || i == at + 1)) continue;
    auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalpha(c)) continue;
    char lower = static_cast<char>(std::tolower(c));
    if (used.find(lower) != std::string::npos) continue;
    used += lower;
    mark = i;
  }
  if (mark != std::string::npos) {
    text.insert(mark, "&");
    // The inserted marker pushes the placeholder one place to the right.
    if (at != std::string::npos && mark < at) ++at;
  }
  if (at != std::string::npos) text.replace(at, 2, escaped);
  return text;
}

// Neither prints nor exits: errors come back in cl.error, and help and version as flags, for the
// caller to act on.
CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  CLI::App app{"lxwin: the window browser of the Lexora lexical database", "lxwin"};
  // Removes the library's own help flag, which would end parsing with an exception; --help is then
  // an ordinary flag.
  app.set_help_flag();
  app.add_flag("-h,--help", cl.help, "Show this help and exit");
  app.add_flag("--version", cl.version, "Show the release and exit");
  app.add_option("--db", cl.db, "Database directory (else the last one opened, else $LXSEARCHDIR)")
      ->type_name("DIR");
  app.add_option("word", cl.word, "A word to look up (in the running window when there is one)");
  app.allow_extras(false);
  try {
    std::vector<std::string> args;
    // CLI11 takes a vector of arguments in reverse order, so they are added from the last to the
    // first, without the program name.
    for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    cl.error = e.what();
  }
  if (cl.word.size() > lexora::kMaxSearchText) cl.error = "the word is longer than 255 bytes";
  return cl;
}

// Written by hand, not generated from the options in parse_command_line, so a new option has to be
// added in both places.
std::string usage_text() {
  return "Usage: lxwin [--db DIR] [WORD]\n"
         "The window browser of the Lexora lexical database.\n"
         "\n"
         "  WORD        look WORD up: in the running window when there is one, else in a new one\n"
         "  --db DIR    open the database in DIR (else the one opened last, else $LXSEARCHDIR,\n"
         "              else the installed one)\n"
         "  --help      show this help and exit\n"
         "  --version   show the release and exit\n";
}

std::string version_text() { return std::string("lxwin (Lexora) ") + lexora::Release() + "\n"; }

}  // namespace lxwin
