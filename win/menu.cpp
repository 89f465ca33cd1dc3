// The four part-of-speech menus: which searches they offer for the word,
// the searches they start, and the Options commands.
#include "menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "desk.h"
#include "lexora/database.h"
#include "lexora/lxassert.h"
#include "lxwin.h"
#include "misc.h"
#include "similar.h"
#include "text.h"

namespace lxwin {

// Turns the search word into menus and the menus into searches. UpdateLXMenus reads the word
// field, finds which searches the database offers and labels the part-of-speech menus;
// DoLXMenuSearch then packs a chosen item into a SearchJob, start_search runs it on a worker
// thread, and finish_search shows the result when the Done message arrives. The interface thread
// and the worker share only the job's fields while it runs, with lxstate.searching turning other
// requests away. Lookups and finished searches end in note_step, which records the whole visible
// state in the history so that show_step can bring it back. The Options commands and their stored
// settings are handled here too.
MenuState menustate;

// The row number is part of the command id and is also passed to SearchHelp, so rows cannot be
// moved freely. Row 0 is enabled for every word found, and the last two rows before the terminator
// go below the menu's separator. The absolute value of searchtype names the availability bit and
// the result label; the sign is kept for the search itself, so PTR_HYPONYM and -PTR_HYPONYM are
// enabled together but run as different searches.
const Menu nounmenu[15] = {
    {"Synonyms of %s (ordered)", PTR_HYPERNYM},
    {"Synonyms of %s (grouped)", SEARCH_GROUPED},
    {"Antonyms of %s", PTR_ANTONYM},
    {"Coordinate terms of %s", SEARCH_COORDINATES},
    {"%s is a kind of ___", -PTR_HYPERNYM},
    {"___ is a kind of %s (brief)", PTR_HYPONYM},
    {"___ is a kind of %s (full)", -PTR_HYPONYM},
    {"%s is a part of ___", PTR_ALL_HOLONYMS},
    {"%s is a part of ___ (inherited)", -SEARCH_TREE_HOLONYMS},
    {"Parts of %s", PTR_ALL_MERONYMS},
    {"Parts of %s (inherited)", -SEARCH_TREE_MERONYMS},
    {"___ is a value of %s", PTR_ATTRIBUTE},
    {"Familiarity of %s", SEARCH_FAMILIARITY},
    {"Grep for %s", SEARCH_GREP},
    {nullptr, 0},
};

const Menu verbmenu[10] = {
    {"Synonyms of %s", PTR_HYPERNYM},
    {"Antonyms of %s", PTR_ANTONYM},
    {"To %s is one way to ___", -PTR_HYPERNYM},
    {"Particular ways to %s", -PTR_HYPONYM},
    {"What does %s entail doing?", PTR_ENTAILS},
    {"What does %s cause?", PTR_CAUSES},
    {"Sentences frames for verb %s", SEARCH_FRAMES},
    {"Familiarity of %s", SEARCH_FAMILIARITY},
    {"Grep for %s", SEARCH_GREP},
    {nullptr, 0},
};

const Menu adjmenu[6] = {
    {"Synonyms of %s", PTR_SIMILAR},
    {"Antonyms of %s", PTR_ANTONYM},
    {"%s is a value of ___", PTR_ATTRIBUTE},
    {"Familiarity of %s", SEARCH_FAMILIARITY},
    {"Grep for %s", SEARCH_GREP},
    {nullptr, 0},
};

const Menu advmenu[5] = {
    {"Synonyms of %s", SEARCH_SYNONYMS},
    {"Antonyms of %s", PTR_ANTONYM},
    {"Familiarity of %s", SEARCH_FAMILIARITY},
    {"Grep for %s", SEARCH_GREP},
    {nullptr, 0},
};

// Indexed by part of speech, with an empty slot 0; code that takes a part of speech from outside
// must check its range before it reads a row.
const Menu* const pos_menus[5] = {nullptr, nounmenu, verbmenu, adjmenu, advmenu};

const char* const partlabels[6] = {"", "Noun", "Verb", "Adjective", "Adverb", nullptr};

// Indexed by the absolute value of a searchtype, so the order must follow the search constants.
// finish_search builds the status line from these texts.
const char* const searchlabels[29] = {
    "< No search: Enter search word >",
    "Antonyms",
    "Synonyms / Hypernyms (Ordered by Frequency)",
    "Hyponyms",
    "Entailment",
    "Similarity",
    "Member Holonyms",
    "Substance Holonyms",
    "Part Holonyms",
    "Member Meronyms",
    "Substance Meronyms",
    "Part Meronyms",
    "Meronyms",
    "Holonyms",
    "'Cause To'",
    "Pariciple",
    "'See Also'",
    "Pertainyms",
    "Attributes",
    "Synonyms",
    "Familiarity",
    "Frames",
    "Coordinate Terms",
    "Synonyms (Grouped by Similarity of Meaning)",
    "Meronyms Inherited from Hypernyms",
    "Holonyms Inherited from Hypernyms",
    "Sample Sentences",
    "Grep",
    nullptr,
};

// Counts rows up to the null label, which is not included: the noun table of 15 rows gives 14. An
// invalid part of speech gives 0, so callers can use the result as a bound without a check of
// their own.
int menu_entries(int p) {
  if (p < lexora::kNoun || p > lexora::kAdv) return 0;
  int n = 0;
  while (pos_menus[p][n].labels != nullptr) ++n;
  return n;
}

// Built on the first call and kept for the life of the process. File and Edit take positions 0 and
// 1, which puts each part-of-speech menu at its number plus one, the position apply_menus uses; a
// new menu ahead of them would break that.
const MenuSpec& LXMENU() {
  static const MenuSpec resource = [] {
    MenuSpec m;
    m.push_back({"&File", false, {{IDM_ABOUT, "A&bout ..."}, {IDM_QUIT, "&Quit"}}});
    m.push_back({"&Edit",
                 false,
                 {{IDM_COPY, "&Copy"},
                  {IDM_PASTE, "&Paste"},
                  {IDM_CLEAR, "C&lear"},
                  {IDM_FULLTEXT, "Search &Meanings"}}});
    const char* titles[5] = {nullptr, "&Noun", "&Verb", "&Adjective", "Adve&rb"};
    for (int p = lexora::kNoun; p <= lexora::kAdv; ++p) {
      PopupSpec popup{titles[p], true, {}};
      int n = menu_entries(p);
      // The familiarity and grep items sit below a separator.
      for (int j = 0; j < n; ++j) {
        // For nouns n is 14, so the separator goes in before row 12, Familiarity.
        if (j == n - 2) popup.items.push_back({0, nullptr});
        popup.items.push_back({menu_id(p, j), " "});
      }
      // This item has no row in the table: its id uses kSimilarEntry, and menu_entries does not
      // count it.
      if (has_similar(p)) popup.items.push_back({menu_id(p, kSimilarEntry), " "});
      m.push_back(popup);
    }
    m.push_back({"&Options",
                 false,
                 {{IDM_HELP, "Show &Help", false, true},
                  {IDM_GLOSS, "Textual &Gloss", true, true},
                  {IDM_LOG, "Log Ou&tput", false, true},
                  {IDM_LICENSE, "&Display License"}}});
    add_desk_menus(m);
    return m;
  }();
  return resource;
}

// The word is put in by replacement, not by printf formatting, so a percent sign typed by the user
// stays plain text. Only the first %s is replaced, and a label without one comes back unchanged.
std::string format_label(const char* labels, const char* word) {
  std::string s = labels;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, word);
  return s;
}

// Keeps a copy in info_txt, cut to 255 bytes, because the history records the status line from
// there and not from the window. Text that should not be remembered is written to the window
// directly instead.
void set_info(const std::string& text) {
  std::snprintf(WinData.info_txt, sizeof WinData.info_txt, "%s", text.c_str());
  platform().set_text(WinData.infow, WinData.info_txt);
}

void show_pane() { platform().set_text(WinData.ed, menustate.pane); }

// Joins the searches of the word itself with those of its base forms, since dosearch runs over the
// same set; an inflected form with no entry of its own still gets the menus of its base form. An
// empty word or a closed database gives 0, meaning nothing is available.
uint32_t word_mask(const char* word, int p) {
  if (word[0] == '\0' || lxstate.db == nullptr) return 0;
  const lexora::Database& db = *lxstate.db;
  uint32_t mask = db.Available(word, p);
  for (const std::string& base : db.BaseForms(word, p)) mask |= db.Available(base, p);
  return mask;
}

namespace {

// The search word of a field text: blanks as underscores, lower case.
void set_word(const std::string& text) {
  // Cut twice: the typed text to the search limit before it is normalized, and the result to the
  // size of the word buffer.
  std::snprintf(menustate.word, sizeof menustate.word, "%s",
                lexora::QueryLemma(cut_text(text, lexora::kMaxSearchText)).c_str());
}

// Slot 0 is skipped because no part of speech uses it.
bool any_mask(const uint32_t (&masks)[5]) {
  return std::any_of(masks + lexora::kNoun, masks + lexora::kAdv + 1,
                     [](uint32_t m) { return m != 0; });
}

// Writes the four part-of-speech menus for `word` from its masks.
void apply_menus(const char* word, const uint32_t (&masks)[5]) {
  Platform& p = platform();
  for (int pos = lexora::kNoun; pos <= lexora::kAdv; ++pos) {
    uint32_t mask = masks[pos];
    // A menu without searches is disabled as a whole; its items keep their former labels, which
    // cannot be reached until the menu is enabled again.
    if (mask == 0) {
      p.enable_popup(pos + 1, false);
      continue;
    }
    p.enable_popup(pos + 1, true);
    const Menu* table = pos_menus[pos];
    // Each item gets a mnemonic of its own within its menu.
    std::string used;
    // Row 0 needs no bit of its own: a nonzero mask already means that the word exists in this
    // part of speech.
    p.set_item(menu_id(pos, 0), mnemonic_label(table[0].labels, word, used), true);
    for (int j = 1; table[j].labels != nullptr; ++j) {
      int bit = std::abs(table[j].searchtype);
      // One bit per search constant, so rows that differ only in sign are switched on and off
      // together.
      bool on = (mask & (uint32_t{1} << bit)) != 0;
      p.set_item(menu_id(pos, j), mnemonic_label(table[j].labels, word, used), on);
    }
    if (has_similar(pos))
      p.set_item(menu_id(pos, kSimilarEntry), format_label(kSimilarLabel, word), true);
  }
}

// Shows the "Did you mean" line for `words` (none: hidden), moving the pane.
void show_suggestions(const std::vector<std::string>& words) {
  // The words are stored even when there is no links window, so that history steps still carry
  // them.
  menustate.suggestions = words;
  if (lxstate.links == 0) return;
  bool shown = !words.empty();
  platform().show_links(lxstate.links, kDidYouMean, words);
  // The windows are laid out again only when the line appears or disappears; new words in a
  // visible line leave the geometry alone.
  if (shown != lxstate.links_shown) {
    lxstate.links_shown = shown;
    place_controls(WinData.client_w, WinData.client_h);
  }
}

std::vector<std::string> suggestions_for(const char* word) {
  std::vector<std::string> out;
  if (!lxstate.suggest || word[0] == '\0') return out;
  return lxstate.suggest(word, kSuggestions);
}

// Reads both fields from their windows but everything else from program state, so the pane, status
// text, masks and suggestions must be up to date before this is called.
HistoryStep current_step() {
  Platform& p = platform();
  HistoryStep step;
  step.field = p.get_text(WinData.r.searchw.w);
  step.senses = p.get_text(WinData.r.sensew.w);
  step.word = menustate.word;
  std::copy(std::begin(menustate.masks), std::end(menustate.masks), step.masks);
  step.pane = menustate.pane;
  step.info = WinData.info_txt;
  step.suggestions = menustate.suggestions;
  return step;
}

// While a step of an earlier run is looked up again its result overwrites that step; a push would
// add a duplicate and drop the steps ahead of it.
void note_step() {
  if (lxstate.replaying)
    menustate.history.replace(current_step());
  else
    menustate.history.push(current_step());
  set_history_state();
}

}  // namespace

// Each thread has its own pointer. start_search aims the worker's at the stop flag of its job,
// which outlives the thread because the thread is joined before the job is destroyed.
thread_local const std::atomic<bool>* worker_stop = nullptr;

// The flag is up only during set_text, so a change notice that arrives within that call can be
// told from typing. Callers that want the new word looked up must set newword themselves.
void set_word_field(const std::string& text) {
  lxstate.setting_word = true;
  platform().set_text(WinData.r.searchw.w, text);
  lxstate.setting_word = false;
}

// A new step discards the steps ahead of the current one: with A, B, C and the position at A,
// pushing D leaves A, D with D current. Beyond kMaxSteps the oldest step goes.
void History::push(HistoryStep step) {
  if (at_ < steps_.size()) steps_.resize(at_ + 1);
  steps_.push_back(std::move(step));
  if (steps_.size() > kMaxSteps) steps_.erase(steps_.begin());
  at_ = steps_.size() - 1;
}

// Keeps the newest kMaxSteps. The position is set one past the last step, meaning that none is
// current: back() then reaches the newest restored step, and a push keeps them all.
void History::restore(std::vector<HistoryStep> steps) {
  steps_ = std::move(steps);
  if (steps_.size() > kMaxSteps)
    steps_.erase(steps_.begin(), steps_.end() - static_cast<std::ptrdiff_t>(kMaxSteps));
  at_ = steps_.size();
}

// With no current step, as in an empty or just restored history, there is nothing to overwrite and
// the step is added.
void History::replace(HistoryStep step) {
  if (at_ < steps_.size())
    steps_[at_] = std::move(step);
  else
    push(std::move(step));
}

// The pointer refers into the step list, so a later push, replace or restore can invalidate it or
// change what it shows.
const HistoryStep* History::back() {
  if (!can_back()) return nullptr;
  return &steps_[--at_];
}

const HistoryStep* History::forward() {
  if (!can_forward()) return nullptr;
  return &steps_[++at_];
}

// Does nothing unless newword is set. The word is tried as typed, then in its Latin-1 form, then
// against lemmas that match with case and accents set aside; the first form with any search wins.
// A failed attempt puts the earlier word back, so the Not Found text names what was typed.
void UpdateLXMenus() {
  if (lxstate.newword == 0) return;
  Platform& p = platform();

  // The text as the user sees it (UTF-8); when the database holds no entry
  // for it and it has a Latin-1 form, that form is tried too.
  std::string text = p.get_text(WinData.r.searchw.w);
  set_word(text);

  LX_ASSERT(p.has_menu(), "menu");
  p.wait_cursor(true);
  p.capture(WinData.w);

  // One mask for each part of speech, with slot 0 unused; all zero means that the word was not
  // found.
  uint32_t masks[5] = {};
  for (int pos = lexora::kNoun; pos <= lexora::kAdv; ++pos)
    masks[pos] = word_mask(menustate.word, pos);
  if (!any_mask(masks)) {
    if (std::optional<std::string> latin1 = latin1_form(cut_text(text, lexora::kMaxSearchText))) {
      char utf8_word[sizeof menustate.word];
      std::memcpy(utf8_word, menustate.word, sizeof utf8_word);
      // The trial form has to go into menustate.word because the masks are computed from there,
      // hence the copy made just before.
      set_word(*latin1);
      uint32_t other[5] = {};
      for (int pos = lexora::kNoun; pos <= lexora::kAdv; ++pos)
        other[pos] = word_mask(menustate.word, pos);
      if (any_mask(other))
        std::copy(std::begin(other), std::end(other), masks);
      else
        std::memcpy(menustate.word, utf8_word, sizeof utf8_word);
    }
  }
  if (!any_mask(masks) && menustate.word[0] != '\0') {
    // Case and accents set aside: "CAFÉ" and "cafe" reach "café".
    if (const FoldedLemmas* folded = folded_lemmas()) {
      for (const std::string& lemma : folded->same(menustate.word)) {
        char typed[sizeof menustate.word];
        std::memcpy(typed, menustate.word, sizeof typed);
        set_word(lemma);
        for (int pos = lexora::kNoun; pos <= lexora::kAdv; ++pos)
          masks[pos] = word_mask(menustate.word, pos);
        // The first matching lemma with an entry is taken, and it stays in menustate.word as the
        // word that the menus and searches use.
        if (any_mask(masks)) break;
        std::memcpy(menustate.word, typed, sizeof typed);
      }
    }
  }
  // Kept beside the word so that a history step can restore the menus without asking the database.
  std::copy(std::begin(masks), std::end(masks), menustate.masks);
  bool found = any_mask(masks);
  apply_menus(menustate.word, masks);

  p.wait_cursor(false);
  p.release_capture();

  set_info(format_label(found ? "Search word: %s" : "Not Found: %s", menustate.word));

  p.draw_menu_bar();
  menustate.pane.clear();
  show_pane();
  if (found)
    show_senses();
  else
    desk.shown_pos = 0;

  lxstate.newword = 0;
  p.enable(WinData.r.button.w, false);
  p.show_completions(WinData.r.searchw.w, {});
  // Suggestions are looked up only for a word that was not found; a found word passes an empty
  // list, which hides the line.
  show_suggestions(found ? std::vector<std::string>{} : suggestions_for(menustate.word));
  // Saves the text as typed, not the normalized word. A replayed step is not saved again.
  if (!lxstate.replaying) save_history_word(text);
  // Has to come last: the step copies the pane, status text and suggestions set above.
  note_step();
}

// An ordinary step is restored from its own copies, with no database lookup and no new history
// entry. A step marked replay holds a word to look up, and goes through UpdateLXMenus instead.
void show_step(const HistoryStep& step) {
  Platform& p = platform();
  if (step.replay) {
    // A word of an earlier run: looked up again, in the step's place.
    std::string field = step.field;
    // The lookup ends by overwriting the very step that the parameter refers to, so it works from
    // a copy of the field text.
    set_word_field(field);
    lxstate.newword = 1;
    // Makes note_step replace the current step and keeps the word from being saved a second time.
    lxstate.replaying = true;
    UpdateLXMenus();
    lxstate.replaying = false;
    return;
  }
  set_word_field(step.field);
  p.set_text(WinData.r.sensew.w, step.senses);
  std::snprintf(menustate.word, sizeof menustate.word, "%s", step.word.c_str());
  std::copy(std::begin(step.masks), std::end(step.masks), menustate.masks);
  apply_menus(menustate.word, step.masks);
  p.draw_menu_bar();
  menustate.pane = step.pane;
  show_pane();
  set_info(step.info);
  show_suggestions(step.suggestions);
  // The word shown is the word of the menus: nothing to update.
  lxstate.newword = 0;
  p.enable(WinData.r.button.w, false);
  p.show_completions(WinData.r.searchw.w, {});
  set_history_state();
}

// The completion source works on normalized lemmas, so the typed text is normalized on the way in
// and underscores become blanks on the way out. The list is sent even when empty, which clears
// completions left from an earlier text.
void offer_completions() {
  Platform& p = platform();
  std::string text = p.get_text(WinData.r.searchw.w);
  std::vector<std::string> words;
  // No lemma is longer than a search word: a longer text completes to nothing
  // (and costs nothing however long it grows).
  bool fits = text.size() <= lexora::kMaxSearchText;
  size_t chars = fits ? shown_chars(text).size() : 0;
  // Nothing is offered while a search runs.
  if (fits && chars >= kCompleteFrom && lxstate.complete && !lxstate.searching) {
    char prefix[sizeof menustate.word];
    std::snprintf(prefix, sizeof prefix, "%s",
                  lexora::QueryLemma(cut_text(text, lexora::kMaxSearchText)).c_str());
    for (std::string w : lxstate.complete(prefix, kCompletions)) {
      std::replace(w.begin(), w.end(), '_', ' ');
      words.push_back(std::move(w));
    }
    // Nothing to offer when the only completion is what is typed.
    if (words.size() == 1 && words[0] == text) words.clear();
  }
  p.show_completions(WinData.r.searchw.w, words);
}

void LXOptionsMenu(int menuid) {
  Platform& p = platform();
  LX_ASSERT(p.has_menu(), "menu");
  // Flips the flag, its check mark and the stored setting together, so that restore_settings finds
  // the same state at the next start.
  auto toggle = [&](int16_t& flag, const char* key) {
    flag = flag ? 0 : 1;
    p.check_item(menuid, flag != 0);
    p.draw_menu_bar();
    p.store_setting(key, flag ? "1" : "0");
  };
  // The gloss setting is the classic interface's flag, reached as options.
  auto toggle_glosses = [&] {
    lexora::SearchOptions o = lexora::ClassicSearchOptions();
    // The shared toggle works on an int16_t, so the option passes through a local copy and is
    // written back afterwards.
    int16_t flag = static_cast<int16_t>(o.glosses);
    toggle(flag, kGlossSetting);
    o.glosses = flag;
    lexora::SetClassicSearchOptions(o);
  };
  switch (menuid) {
    case IDM_HELP:
      toggle(menustate.hflag, kHelpSetting);
      break;
    case IDM_GLOSS:
      toggle_glosses();
      break;
    case IDM_LOG:
      toggle(menustate.logflag, kLogSetting);
      break;
    case IDM_LICENSE:
      menustate.pane.clear();
      LXWINstrcat(menustate.pane, lexora::Notice());
      show_pane();
      set_info("License Document.");
      break;
    default:
      break;
  }
}

void restore_settings() {
  Platform& p = platform();
  // A missing setting, or one that is neither "0" nor "1", leaves the flag and its check mark at
  // their start-up values.
  auto restore = [&](int16_t& flag, const char* key, int id) {
    std::optional<std::string> v = p.setting(key);
    if (!v || (*v != "0" && *v != "1")) return;
    flag = *v == "1" ? 1 : 0;
    p.check_item(id, flag != 0);
  };
  restore(menustate.hflag, kHelpSetting, IDM_HELP);
  lexora::SearchOptions o = lexora::ClassicSearchOptions();
  int16_t glosses = static_cast<int16_t>(o.glosses);
  restore(glosses, kGlossSetting, IDM_GLOSS);
  o.glosses = glosses;
  lexora::SetClassicSearchOptions(o);
  restore(menustate.logflag, kLogSetting, IDM_LOG);
  if (std::optional<std::string> z = p.setting(kZoomSetting)) {
    int steps = std::atoi(z->c_str());
    // Text that is not a number reads as 0, the normal size, and a stored value out of range is
    // brought to the nearest limit.
    menustate.zoom = std::clamp(steps, kZoomMin, kZoomMax);
    if (menustate.zoom != 0) p.zoom(WinData.ed, menustate.zoom);
  }
  restore_desk_settings();
}

lexora::SearchOptions search_options() { return lexora::ClassicSearchOptions(); }

// Appends to h the results for the word, then those for each base form. It runs on the worker
// thread and works on its arguments alone, without touching windows or menustate. damaged may be
// null and is only ever set to true, so one flag can collect the outcome of several calls.
TextBlock& dosearch(const lexora::Database& db, const std::string& word, TextBlock& h, int pos,
                    int searchtype, int whichsense, const lexora::SearchOptions& options,
                    bool* damaged) {
  if (searchtype == kSimilarSearch) return similar_senses(db, word, h, pos, whichsense);
  lexora::SearchOptions o = options;
  o.sense = whichsense;
  auto append = [&](const lexora::SearchResult& r) {
    LXWINstrcat(h, r.text.c_str());
    // A record the search had to skip is reported on its error stream.
    if (damaged != nullptr && !r.err.empty()) *damaged = true;
  };
  append(db.Search(word, pos, searchtype, o));
  for (const std::string& base : db.BaseForms(word, pos))
    append(db.Search(base, pos, searchtype, o));
  return h;
}

// Accepts digits and commas only: "1,3" passes, while "1 3" and "2-4" do not, and the caller then
// searches once with sense 0. An empty string passes, so the caller tests for that separately.
int validsenses(const char* str) {
  for (const char* s = str; *s != '\0'; ++s)
    if (!((*s >= '0' && *s <= '9') || *s == ',')) return 0;
  return 1;
}

// Takes the next number from a comma list and marks its place in the list itself: X for a comma
// already used, Z for the end. With "1,12" the first call returns 1 and leaves "1X12", the second
// skips to the X, returns 12 and writes Z over the terminator, and the third meets Z and returns
// 0. An empty item or a zero also returns 0, which ends the caller's loop.
int nextsense(char* str) {
  char num[8];
  int n = 0;
  for (char* s = str;; ++s) {
    if (*s == 'Z') return 0;
    if (*s == 'X') {
      n = 0;
      continue;
    }
    if (*s == ',' || *s == '\0') {
      num[n] = '\0';
      *s = (*s == ',') ? 'X' : 'Z';
      return std::atoi(num);
    }
    // A number of more than 7 digits is cut to its first 7; leading zeros,
    // which do not change its value, are not counted.
    if (n == 0 && *s == '0') continue;
    // At most 7 digits are stored, which leaves the eighth place for the terminator and keeps the
    // value well within an int.
    if (n < 7) num[n++] = *s;
  }
}

void DoLXMenuSearch(int menuid) {
  Platform& p = platform();
  int pos = menu_pos(menuid);
  int j = menu_entry(menuid);
  const bool similar = j == kSimilarEntry && has_similar(pos);
  // Checked before the tables are read, since the id may belong to no search. The similar entry
  // has no table row and is let through by its own test.
  if (pos < lexora::kNoun || pos > lexora::kAdv || j < 0 || (j >= menu_entries(pos) && !similar))
    return;
  // A search request while one runs is ignored, as the button is.
  if (lxstate.searching || lxstate.db == nullptr) return;
  int searchtype = similar ? kSimilarSearch : pos_menus[pos][j].searchtype;

  std::string senses = p.get_text(WinData.r.sensew.w);
  if (senses.size() > lexora::kMaxSearchText) senses.resize(lexora::kMaxSearchText);

  // The job takes its own copy of the word, options and sense list, so the worker does not read
  // the fields or menustate while the window stays in use.
  auto job = std::make_unique<SearchJob>();
  job->word = menustate.word;
  job->pos = pos;
  job->searchtype = searchtype;
  job->options = search_options();
  // Points into the job, which stays at the same heap address when its unique_ptr is moved into
  // lxstate.
  job->options.stop = &job->stop;
  // The pane is emptied now and shown again when the search has ended.
  menustate.pane.clear();

  // The help text goes into the job's block ahead of the results, because finish_search replaces
  // the pane with that block.
  if (menustate.hflag == 1) {
    const char* help = lexora::SearchHelp(pos, j);
    LXWINstrcat(job->block, help != nullptr ? help : "");
    LXWINstrcat(job->block, "\r\n\r\n");
  }

  if (!senses.empty() && validsenses(senses.c_str())) {
    // nextsense overwrites the terminator with its end mark; keep one beyond it.
    std::vector<char> list(senses.begin(), senses.end());
    list.push_back('\0');
    list.push_back('\0');
    for (int n = nextsense(list.data()); n != 0; n = nextsense(list.data()))
      job->senses.push_back(n);
  } else {
    job->senses.push_back(0);
  }

  // The worker holds a plain pointer to the database, so a search must be ended before lxstate.db
  // is replaced or released. With several senses the results follow one another in the same block.
  start_search(std::move(job), [db = lxstate.db.get()](SearchJob& run) {
    for (int n : run.senses)
      dosearch(*db, run.word, run.block, run.pos, run.searchtype, n, run.options, &run.damaged);
  });
  // Shown, not kept: the status text of the search replaces it at its end.
  p.set_text(WinData.infow, kSearchingText);
}

// Called on the interface thread with no other search running. The button turns into Stop and the
// state is set before the thread starts; the work itself may touch only its job, as finish_search
// does all the showing.
void start_search(std::unique_ptr<SearchJob> job, std::function<void(SearchJob&)> work) {
  Platform& p = platform();
  Handle button = WinData.r.button.w;
  p.wait_cursor(true);
  p.set_text(button, kStopText);
  p.enable(button, true);
  p.capture(button);
  menustate.newsearch = 0;
  stoppoll = StopPoll{};
  lxstate.searching = true;

  // The search runs beside the message loop, which keeps the window alive
  // and takes Stop; the worker reports its end through the queue.
  SearchJob* run = job.get();
  Handle main = WinData.w;
  job->thread = std::thread([run, &p, main, work = std::move(work)] {
    worker_stop = &run->stop;
    if (lxstate.before_search) lxstate.before_search();
    try {
      work(*run);
    } catch (const std::bad_alloc&) {
      // The partial result is dropped to free memory, and the message is left to finish_search,
      // which runs on the interface thread.
      run->block.clear();
      run->words.clear();
      run->out_of_memory = true;
    }
    Message done;
    done.hwnd = main;
    done.kind = MessageKind::Done;
    // Posted last, when the job's results are complete, so the join in finish_search has almost
    // nothing to wait for.
    p.post_from_worker(done);
  });
  // The Done message is handled by the message loop, which cannot run before this function
  // returns, so finish_search finds the job in place.
  lxstate.job = std::move(job);
}

// Abandons a search without showing it: the thread is told to stop and joined before its job is
// destroyed. The button, cursor and capture are left as they are.
void end_search() {
  if (lxstate.job == nullptr) return;
  lxstate.job->stop = true;
  if (lxstate.job->thread.joinable()) lxstate.job->thread.join();
  lxstate.job.reset();
  lxstate.searching = false;
}

// Runs when Done arrives. With no job it returns at once, as for a message still queued after
// end_search.
void finish_search() {
  if (lxstate.job == nullptr) return;
  Platform& p = platform();
  SearchJob& job = *lxstate.job;
  if (job.thread.joinable()) job.thread.join();
  if (job.out_of_memory) OutofMemory();
  // Everything needed later is moved or copied out first, because the reference to the job is dead
  // after the reset below.
  menustate.pane = std::move(job.block);
  const bool fulltext = job.fulltext;
  const std::string query = job.word;
  std::vector<std::string> words = std::move(job.words);
  int pos = job.pos;
  int searchtype = job.searchtype;
  bool damaged = job.damaged;
  lxstate.job.reset();

  Handle button = WinData.r.button.w;
  lxstate.searching = false;
  p.release_capture();
  p.set_text(button, kFindText);
  p.enable(button, false);
  p.wait_cursor(false);

  // A full-text search puts the words it found on the links line; a menu search leaves that line
  // alone.
  if (fulltext) {
    set_info((words.empty() ? "No Meaning Found: " : "Meanings: ") + query);
    show_suggestions(words);
  } else {
    // Reads, for example, "Antonyms of Adjective hot". The similar search has a title of its own
    // because its searchtype is not an index into searchlabels.
    set_info(std::string(searchtype == kSimilarSearch ? kSimilarTitle
                                                      : searchlabels[std::abs(searchtype)]) +
             " of " + partlabels[pos] + " " + menustate.word);
  }

  if (menustate.logflag == 1) logoutput(menustate.pane);
  show_pane();
  note_search_shown(pos, searchtype);
  note_damaged(damaged);
  // The step keeps the status text of the search, not a log message.
  note_step();
}

void on_action(const Message& msg) {
  Platform& p = platform();
  auto action = static_cast<Action>(msg.wparam);
  // Stop only raises the flag; the job stays until its Done message comes, and finish_search then
  // shows what had been gathered. Other actions are dropped because they could change the word and
  // pane that finish_search relies on.
  if (lxstate.searching) {
    // While a search runs only stopping and quitting are taken.
    if (action == Action::Stop && lxstate.job != nullptr) lxstate.job->stop = true;
    if (action == Action::Quit) p.post_quit(0);
    return;
  }
  switch (action) {
    case Action::Stop:
      return;
    case Action::Quit:
      p.post_quit(0);
      return;
    case Action::FocusWord:
      p.set_focus(WinData.r.searchw.w);
      return;
    case Action::ZoomIn:
    case Action::ZoomOut:
    case Action::ZoomReset: {
      int z =
          action == Action::ZoomReset ? 0 : menustate.zoom + (action == Action::ZoomIn ? 1 : -1);
      z = std::clamp(z, kZoomMin, kZoomMax);
      // At a limit, zooming further gives the same value after the clamp and nothing is applied or
      // stored. A reset is carried out even when the zoom is already 0.
      if (z == menustate.zoom && action != Action::ZoomReset) return;
      menustate.zoom = z;
      p.zoom(WinData.ed, z);
      p.store_setting(kZoomSetting, std::to_string(z));
      return;
    }
    case Action::Back:
    case Action::Forward: {
      const HistoryStep* step =
          action == Action::Back ? menustate.history.back() : menustate.history.forward();
      if (step != nullptr) show_step(*step);
      return;
    }
    case Action::LookUp: {
      std::string word = paste_line(msg.text);
      if (word.empty()) return;
      // As if typed and entered; the keys go on to the field.
      set_word_field(word);
      // UpdateLXMenus does nothing without this, since the field was written by the program and
      // not typed.
      lxstate.newword = 1;
      UpdateLXMenus();
      p.set_focus(WinData.r.searchw.w);
      return;
    }
    case Action::Paste: {
      // The paste key inserts the clipboard's first line at the cursor, as
      // the desktop's middle button does (Edit > Paste replaces the field).
      auto field = static_cast<Handle>(msg.lparam);
      // Only the two entry fields take a paste; the clipboard is closed again before the text is
      // inserted.
      if ((field == WinData.r.searchw.w || field == WinData.r.sensew.w) && p.open_clipboard()) {
        std::optional<std::string> clip = p.clipboard_text();
        p.close_clipboard();
        if (clip) p.insert_text(field, paste_line(*clip));
      }
      return;
    }
    case Action::FullText:
      DoFullTextSearch();
      return;
    case Action::Completed:
      // The text comes with the message, so it is cut to the same limit as a typed word.
      set_word_field(cut_text(msg.text, lexora::kMaxSearchText));
      p.show_completions(WinData.r.searchw.w, {});
      p.set_focus(WinData.r.searchw.w);
      // Taking a completion looks its word up, as Enter would.
      if (desk.senses_at_once) {
        lxstate.newword = 1;
        UpdateLXMenus();
      }
      return;
    case Action::Manual:
      show_manual();
      return;
  }
}

}  // namespace lxwin
