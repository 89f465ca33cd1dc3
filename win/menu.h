// The search menus: their model, the menu update, the searches they start
// and the Options commands.
#ifndef LEXORA_WIN_MENU_H_
#define LEXORA_WIN_MENU_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lexora/database.h"
#include "misc.h"
#include "platform/platform.h"

namespace lxwin {

struct Menu {
  const char* labels;  // item text; its one "%s" becomes the word
  int16_t searchtype;  // negative: the recursive form; abs() names the availability bit
};

extern const Menu nounmenu[15];
extern const Menu verbmenu[10];
extern const Menu adjmenu[6];
extern const Menu advmenu[5];
extern const Menu* const pos_menus[5];
extern const char* const partlabels[6];
extern const char* const searchlabels[29];

// Entries of a part-of-speech table (0 for p outside 1..4).
int menu_entries(int p);
// Command identifier of entry j of part of speech p, and back.
constexpr int menu_id(int p, int j) { return 32 * p + j + 1; }
constexpr int menu_pos(int id) { return id / 32; }
constexpr int menu_entry(int id) { return id % 32 - 1; }

// The menu bar resource.
const MenuSpec& LXMENU();

// What one step of the history shows: restored without searching again.
struct HistoryStep {
  std::string field;       // the search word field
  std::string senses;      // the sense number field
  std::string word;        // the search word of the menus
  uint32_t masks[5] = {};  // availability per part of speech (0 grays the menu)
  TextBlock pane;
  std::string info;  // the status line
  std::vector<std::string> suggestions;
  bool replay = false;  // from an earlier run: shown by looking `field` up again
};

// Word searches and menu searches in the order they were made; `at` is the
// step shown, and a new step drops the ones after it.
class History {
 public:
  static constexpr size_t kMaxSteps = 200;
  void push(HistoryStep step);
  // Steps of an earlier run, the current view after the last of them.
  void restore(std::vector<HistoryStep> steps);
  // Puts `step` in place of the one shown.
  void replace(HistoryStep step);
  const HistoryStep* back();
  const HistoryStep* forward();
  bool can_back() const { return at_ > 0; }
  bool can_forward() const { return at_ + 1 < steps_.size(); }
  const HistoryStep* current() const { return at_ < steps_.size() ? &steps_[at_] : nullptr; }
  size_t size() const { return steps_.size(); }

 private:
  std::vector<HistoryStep> steps_;
  size_t at_ = 0;
};

// Steps of the pane's font size away from its default, and their bounds.
inline constexpr int kZoomMin = -6;
inline constexpr int kZoomMax = 24;
// Keys of the values kept between runs.
inline constexpr const char* kHelpSetting = "options/help";
inline constexpr const char* kGlossSetting = "options/gloss";
inline constexpr const char* kLogSetting = "options/log";
inline constexpr const char* kZoomSetting = "pane/zoom";
// Completions offered under the search word field, from this many characters.
inline constexpr size_t kCompletions = 10;
inline constexpr size_t kCompleteFrom = 2;
inline constexpr size_t kSuggestions = 6;

struct MenuState {
  char word[256] = {};                   // search word of the last menu update
  int16_t hflag = 0;                     // Show Help
  int16_t logflag = 0;                   // Log Output
  int16_t newsearch = 0;                 // 0 until the first stop poll of a search
  TextBlock pane;                        // text of the output pane
  uint32_t masks[5] = {};                // availability per part of speech of `word`
  std::vector<std::string> suggestions;  // the "Did you mean" words shown
  int zoom = 0;                          // pane font steps
  History history;
};

// One menu search, run on a worker thread.
struct SearchJob {
  std::string word;
  int pos = 0;
  int searchtype = 0;
  std::vector<int> senses;        // 0 alone: every sense
  lexora::SearchOptions options;  // taken when the search starts
  TextBlock block;                // help text, then the reports (the worker appends)
  bool out_of_memory = false;
  bool damaged = false;  // a record could not be read and was skipped
  std::atomic<bool> stop{false};
  std::thread thread;
  bool fulltext = false;           // a search of the meanings (fulltext.cpp)
  std::vector<std::string> words;  // its hits' first words, each once
};

extern MenuState menustate;

// A menu item text: `labels` with its "%s" replaced by `word`.
std::string format_label(const char* labels, const char* word);
// Availability of `word` in part of speech p: the word and each base form; 0
// before the database is open.
uint32_t word_mask(const char* word, int p);

void UpdateLXMenus();
void LXOptionsMenu(int menuid);
void DoLXMenuSearch(int menuid);
// Searches the glosses and words for the search word field's text on a
// worker: the hits go to the pane, their first words to the links line.
void DoFullTextSearch();
// The searches of `word` and its base forms on `db`, appended to `h`; the
// search stops when `options.stop` is set.
TextBlock& dosearch(const lexora::Database& db, const std::string& word, TextBlock& h, int pos,
                    int searchtype, int whichsense, const lexora::SearchOptions& options,
                    bool* damaged = nullptr);
// The options the flags give a search now (Textual Gloss, LXDEBUG, ...).
lexora::SearchOptions search_options();
// The stop flag of the search that runs on this thread, if it is a worker.
extern thread_local const std::atomic<bool>* worker_stop;
// Writes the search word field as the program, not the user (no completions).
void set_word_field(const std::string& text);
// Hands `job` to a worker that runs `work` on it, the window showing a
// search meanwhile (wait cursor, the button turned to Stop and holding the
// mouse); the job's flag is the worker's stop, running out of memory empties
// its output and marks it, and its end comes back as a Done message for
// finish_search.
void start_search(std::unique_ptr<SearchJob> job, std::function<void(SearchJob&)> work);
// The search of a menu search ended on its worker: shows and logs it.
void finish_search();
// Stops the running search, if any, and waits for its worker.
void end_search();
// The Action messages: keys, mouse buttons, links, completion.
void on_action(const Message& msg);
// Offers completions for the search word field's text.
void offer_completions();
// Option toggles and zoom of the last run.
void restore_settings();
// Shows a history step as it was.
void show_step(const HistoryStep& step);
int validsenses(const char* str);
int nextsense(char* str);

// Sets info_txt (cut to 255 characters) and shows it in the status line.
void set_info(const std::string& text);
// Hands the pane's text block to the pane.
void show_pane();

}  // namespace lxwin

#endif  // LEXORA_WIN_MENU_H_
