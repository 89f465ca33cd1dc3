// What makes the browser a desktop dictionary, around the classic window:
// the senses of a word shown at once, themes, pane wrapping and word links,
// the help menu, the database chooser, history kept between runs and the
// command line. The classic texts, menus and reports stay as they are.
#ifndef LEXORA_WIN_DESK_H_
#define LEXORA_WIN_DESK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "folded.h"
#include "platform/platform.h"

namespace lxwin {

// Menu commands and windows of these features (outside the classic ranges).
enum : int {
  ID_BACK = 151,     // "<" beside the search field
  ID_FORWARD = 152,  // ">"
  ID_DBINFO = 153,   // the second status line: database problems
  IDM_OPEN_DB = 160,
  IDM_SENSES = 161,        // Options: senses at once (off: the classic pane)
  IDM_WRAP = 162,          // Options: wrap the pane (off: the classic unwrapped view)
  IDM_SINGLE_CLICK = 163,  // Options: a single click on a word looks it up
  IDM_THEME_SYSTEM = 164,
  IDM_THEME_LIGHT = 165,
  IDM_THEME_DARK = 166,
  IDM_MANUAL = 167,  // Help: the manual, or the help of the search shown
};

inline constexpr const char* kSensesSetting = "options/senses";
inline constexpr const char* kWrapSetting = "options/wrap";
inline constexpr const char* kSingleClickSetting = "options/singleclick";
inline constexpr const char* kThemeSetting = "view/theme";
inline constexpr const char* kDatabaseSetting = "database/dir";
inline constexpr const char* kHistorySetting = "history/words";
// Words of the history kept between runs.
inline constexpr std::size_t kSavedHistory = 100;
inline constexpr const char* kSearchingText = "Searching\xE2\x80\xA6";

struct DeskState {
  bool senses_at_once = true;
  bool wrap = true;
  bool single_click = false;
  Theme theme = Theme::System;
  std::string db_dir;  // the directory the session was opened on (or tried)
  int shown_pos = 0;   // the menu search the pane shows (0: none), for F1
  int shown_entry = -1;
  std::vector<std::string> saved_words;  // the history of earlier runs, oldest first
};

extern DeskState desk;

// The popups and items these features add to the menu bar resource.
void add_desk_menus(MenuSpec& menu);
// Carries out one of the commands above; false when `id` is none of them.
bool desk_command(int id);
// Options, theme and saved history of the last run.
void restore_desk_settings();
// Shows the senses of the menus' word in the pane (senses at once).
void show_senses();
// The second status line: `text` empty hides it.
void set_db_note(const std::string& text);
// The note for searches that skipped records the database could not give.
void note_damaged(bool damaged);
// Opens the session on `dir`; on failure the classic box and the note naming
// the directory. True when open.
bool open_database(const std::string& dir);
// The folded lemmas of the open database; null without one. They are made on
// a thread of their own from the opening on; the first use waits for them.
const FoldedLemmas* folded_lemmas();
// Waits for the making of the folded lemmas and drops them (before the
// session they are made from goes).
void drop_folded_lemmas();
// F1: the help of the search shown, else the manual.
void show_manual();
// The words of the history remembered for the next run.
void save_history_word(const std::string& field);
// Whether Back and Forward can be chosen, on the pane's menu and the buttons.
void set_history_state();
// The pane shows the report of search `searchtype` of part of speech `pos`.
void note_search_shown(int pos, int searchtype);

// The manual page as plain text.
std::string manual_text();
// roff of a manual page (the few macros it uses) as plain text.
std::string roff_to_text(const std::string& roff);

// `label` with a mnemonic marker before its first letter not in `used` (which
// gains it), every "&" of `word` doubled so it shows as itself.
std::string mnemonic_label(const char* labels, const std::string& word, std::string& used);

// The program's command line.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::string db;     // --db DIR
  std::string word;   // the word to look up at once
  std::string error;  // a usage error, one line
};
CommandLine parse_command_line(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();

}  // namespace lxwin

#endif  // LEXORA_WIN_DESK_H_
