// The search menus: their model, the menu update, the searches they start
// and the Options commands.
#ifndef LEXORA_WIN_MENU_H_
#define LEXORA_WIN_MENU_H_

#include <cstdint>
#include <string>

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

struct MenuState {
  char word[256] = {};   // search word of the last menu update
  int16_t hflag = 0;     // Show Help
  int16_t logflag = 0;   // Log Output
  int16_t newsearch = 0; // 0 until the first stop poll of a search
  TextBlock pane;        // text of the output pane
};

extern MenuState menustate;

// A menu item text: `labels` with its "%s" replaced by `word`.
std::string format_label(const char* labels, const char* word);
// Availability of `word` in part of speech p: the word and each base form.
uint32_t word_mask(const char* word, int p);

void UpdateLXMenus();
void LXOptionsMenu(int menuid);
void DoLXMenuSearch(int menuid);
TextBlock& dosearch(TextBlock& h, int pos, int searchtype, int whichsense);
int validsenses(const char* str);
int nextsense(char* str);

// Sets info_txt (cut to 255 characters) and shows it in the status line.
void set_info(const std::string& text);
// Hands the pane's text block to the pane.
void show_pane();

}  // namespace lxwin

#endif  // LEXORA_WIN_MENU_H_
