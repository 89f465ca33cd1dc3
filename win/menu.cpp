// The four part-of-speech menus: which searches they offer for the word,
// the searches they start, and the Options commands.
#include "menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lexora/lexora.h"
#include "lxwin.h"
#include "misc.h"

namespace lxwin {

MenuState menustate;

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

const Menu* const pos_menus[5] = {nullptr, nounmenu, verbmenu, adjmenu, advmenu};

const char* const partlabels[6] = {"", "Noun", "Verb", "Adjective", "Adverb", nullptr};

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

int menu_entries(int p) {
  if (p < NOUN || p > ADV) return 0;
  int n = 0;
  while (pos_menus[p][n].labels != nullptr) ++n;
  return n;
}

const MenuSpec& LXMENU() {
  static const MenuSpec resource = [] {
    MenuSpec m;
    m.push_back({"&File", false, {{IDM_ABOUT, "A&bout ..."}, {IDM_QUIT, "&Quit"}}});
    m.push_back({"&Edit", false, {{IDM_COPY, "&Copy"}, {IDM_PASTE, "&Paste"}, {IDM_CLEAR, "C&lear"}}});
    const char* titles[5] = {nullptr, "&Noun", "&Verb", "&Adjective", "Adve&rb"};
    for (int p = NOUN; p <= ADV; ++p) {
      PopupSpec popup{titles[p], true, {}};
      int n = menu_entries(p);
      // The familiarity and grep items sit below a separator.
      for (int j = 0; j < n; ++j) {
        if (j == n - 2) popup.items.push_back({0, nullptr});
        popup.items.push_back({menu_id(p, j), " "});
      }
      m.push_back(popup);
    }
    m.push_back({"&Options",
                 false,
                 {{IDM_HELP, "Show &Help"},
                  {IDM_GLOSS, "Textual &Gloss", true},
                  {IDM_LOG, "Log Ou&tput"},
                  {IDM_LICENSE, "&Display License"}}});
    return m;
  }();
  return resource;
}

std::string format_label(const char* labels, const char* word) {
  std::string s = labels;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, word);
  return s;
}

void set_info(const std::string& text) {
  std::snprintf(WinData.info_txt, sizeof WinData.info_txt, "%s", text.c_str());
  platform().set_text(WinData.infow, WinData.info_txt);
}

void show_pane() { platform().set_text(WinData.ed, menustate.pane); }

uint32_t word_mask(const char* word, int p) {
  if (word[0] == '\0') return 0;
  uint32_t mask = is_defined(word, p);
  // morphstr's text lives until its next call; is_defined does not call it.
  for (char* b = morphstr(word, p); b != nullptr; b = morphstr(nullptr, p)) {
    std::string base = b;
    mask |= is_defined(base.c_str(), p);
  }
  return mask;
}

void UpdateLXMenus() {
  if (lxstate.newword == 0) return;
  Platform& p = platform();

  std::string text = p.get_text(WinData.r.searchw.w);
  if (text.size() > LX_MAXSTR) text.resize(LX_MAXSTR);
  std::snprintf(menustate.word, sizeof menustate.word, "%s", text.c_str());
  strsubst(menustate.word, ' ', '_');
  strtolower(menustate.word);

  LX_ASSERT(p.has_menu(), "menu");
  p.wait_cursor(true);
  p.capture(WinData.w);

  bool found = false;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    uint32_t mask = word_mask(menustate.word, pos);
    if (mask == 0) {
      p.enable_popup(pos + 1, false);
      continue;
    }
    found = true;
    p.enable_popup(pos + 1, true);
    const Menu* table = pos_menus[pos];
    p.set_item(menu_id(pos, 0), format_label(table[0].labels, menustate.word), true);
    for (int j = 1; table[j].labels != nullptr; ++j) {
      int bit = std::abs(table[j].searchtype);
      bool on = (mask & (uint32_t{1} << bit)) != 0;
      p.set_item(menu_id(pos, j), format_label(table[j].labels, menustate.word), on);
    }
  }

  p.wait_cursor(false);
  p.release_capture();

  set_info(format_label(found ? "Search word: %s" : "Not Found: %s", menustate.word));

  p.draw_menu_bar();
  menustate.pane.clear();
  show_pane();

  lxstate.newword = 0;
  p.enable(WinData.r.button.w, false);
}

void LXOptionsMenu(int menuid) {
  Platform& p = platform();
  LX_ASSERT(p.has_menu(), "menu");
  auto toggle = [&](int16_t& flag) {
    flag = flag ? 0 : 1;
    p.check_item(menuid, flag != 0);
    p.draw_menu_bar();
  };
  switch (menuid) {
    case IDM_HELP:
      toggle(menustate.hflag);
      break;
    case IDM_GLOSS:
      toggle(dflag);
      break;
    case IDM_LOG:
      toggle(menustate.logflag);
      break;
    case IDM_LICENSE:
      menustate.pane.clear();
      LXWINstrcat(menustate.pane, lxnotice);
      show_pane();
      set_info("License Document.");
      break;
    default:
      break;
  }
}

TextBlock& dosearch(TextBlock& h, int pos, int searchtype, int whichsense) {
  LXWINstrcat(h, findtheinfo(menustate.word, pos, searchtype, whichsense));
  for (char* b = morphstr(menustate.word, pos); b != nullptr; b = morphstr(nullptr, pos)) {
    // findtheinfo may run the morphology itself; keep the base form.
    std::string base = b;
    LXWINstrcat(h, findtheinfo(base.c_str(), pos, searchtype, whichsense));
  }
  return h;
}

int validsenses(const char* str) {
  for (const char* s = str; *s != '\0'; ++s)
    if (!((*s >= '0' && *s <= '9') || *s == ',')) return 0;
  return 1;
}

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
    if (n < 7) num[n++] = *s;
  }
}

void DoLXMenuSearch(int menuid) {
  Platform& p = platform();
  int pos = menu_pos(menuid);
  int j = menu_entry(menuid);
  if (pos < NOUN || pos > ADV || j < 0 || j >= menu_entries(pos)) return;
  int searchtype = pos_menus[pos][j].searchtype;

  std::string senses = p.get_text(WinData.r.sensew.w);
  if (senses.size() > LX_MAXSTR) senses.resize(LX_MAXSTR);

  TextBlock& block = menustate.pane;
  block.clear();

  Handle button = WinData.r.button.w;
  p.wait_cursor(true);
  p.set_text(button, kStopText);
  p.enable(button, true);
  p.capture(button);
  menustate.newsearch = 0;
  lxstate.searching = true;

  if (menustate.hflag == 1) {
    const char* help = j < lxhelp_counts[pos] ? helptext[pos][j] : "";
    LXWINstrcat(block, help != nullptr ? help : "");
    LXWINstrcat(block, "\r\n\r\n");
  }

  if (!senses.empty() && validsenses(senses.c_str())) {
    // nextsense overwrites the terminator with its end mark; keep one beyond it.
    std::vector<char> list(senses.begin(), senses.end());
    list.push_back('\0');
    list.push_back('\0');
    for (int n = nextsense(list.data()); n != 0; n = nextsense(list.data()))
      dosearch(block, pos, searchtype, n);
  } else {
    dosearch(block, pos, searchtype, 0);
  }

  lxstate.searching = false;
  p.release_capture();
  p.set_text(button, kFindText);
  p.enable(button, false);
  p.wait_cursor(false);

  set_info(std::string(searchlabels[std::abs(searchtype)]) + " of " + partlabels[pos] + " " +
           menustate.word);

  if (menustate.logflag == 1) logoutput(block);
  show_pane();
}

}  // namespace lxwin
