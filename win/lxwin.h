// The window browser: entry, main window, its geometry and message routing.
#ifndef LEXORA_WIN_LXWIN_H_
#define LEXORA_WIN_LXWIN_H_

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "folded.h"
#include "lexora/database.h"
#include "platform/platform.h"

namespace lxwin {

// Identifiers of the child windows (they arrive with Command messages).
enum : int {
  ID_INFOW = 142,   // status line
  ID_RW1 = 143,     // frame behind the top row
  ID_SENSEW = 144,  // sense number field
  ID_SENSEW_LAB = 145,
  ID_SEARCHW = 146,  // search word field
  ID_SEARCHW_LAB = 147,
  ID_BUTTON = 148,  // Find / Stop
  ID_EDIT = 149,    // output pane
  ID_LINKS = 150,   // "Did you mean" line under the status line
};

// Menu commands outside the part-of-speech menus.
enum : int {
  IDM_HELP = 21,
  IDM_GLOSS = 22,
  IDM_LOG = 23,
  IDM_LICENSE = 24,
  IDM_CLEAR = 26,
  IDM_PASTE = 27,
  IDM_COPY = 28,
  IDM_QUIT = 29,
  IDM_ABOUT = 31,
  IDM_FULLTEXT = 19,  // Search Meanings (Shift+Enter)
};

inline constexpr const char* kAppTitle = "Lexora for Windows v1.5";
inline constexpr const char* kClassName = "LXWINClass";
inline constexpr const char* kSearchLabel = "   Search word: ";
inline constexpr const char* kSenseLabel = "   Sense Number: ";
inline constexpr const char* kFindText = "Find";
inline constexpr const char* kStopText = "Stop";
inline constexpr const char* kNoWordText = "<No Search Word: Enter search word.>";
inline constexpr const char* kDidYouMean = "Did you mean:";
inline constexpr const char* kLogName = "lxoutput.log";
// Longest log file name; a longer LXLOG is refused, never cut.
inline constexpr size_t kMaxLogName = 255;
inline constexpr const char* kNoDatabaseText =
    "\tUnable to open Database!\r\nCheck Lexora Documentation on how to setup `Lexora for "
    "Windows'.";

struct Control {
  Handle w = 0;
  const char* txt = nullptr;  // initial text; null for the two fields
  int16_t l = 0;              // width in pixels (in characters for the fields before layout)
  int16_t x = 0;              // left edge
};

struct Layout {
  int16_t height = 0;   // height of the top row
  int16_t y = 0;        // top of the controls inside the row
  int16_t buttonh = 0;  // height of each top-row control and of the status line
  Control searchw_lab{0, kSearchLabel, 0, 0};
  Control searchw{0, nullptr, 10, 0};
  Control sensew_lab{0, kSenseLabel, 0, 0};
  Control sensew{0, nullptr, 4, 0};
  Control button{0, kFindText, 0, 0};
  Handle rw1 = 0;
};

struct AppData {
  Handle w = 0;   // main window
  Handle ed = 0;  // output pane
  const char* class_ = kClassName;
  Layout r;
  Handle infow = 0;  // status line
  char info_txt[256] = "<No Search Word: Enter search word.>";
  int hinst = 0;
  int16_t client_w = 0;  // client area of the last resize
  int16_t client_h = 0;
  bool wrapped = false;  // the top row is on two lines
};

extern AppData WinData;

// Pixel widths of the three texts the layout measures.
struct TextWidths {
  int16_t search_label = 0;  // "   Search word: "
  int16_t sense_label = 0;   // "   Sense Number: "
  int16_t find = 0;          // "Find"
};

struct Box {
  int16_t x = 0, y = 0, w = 0, h = 0;
};

// Where the windows go for a client area of cw by ch.
struct Geometry {
  Layout r;  // height, y, buttonh and every control's x and l
  Box pane;
  Box frame;
  Box status;
};

Geometry layout_geometry(const FontMetrics& tm, const TextWidths& widths, int16_t cw, int16_t ch);

// The top row in a window of width w: on one line when the button fits right
// of the sense field, else the sense label, its field and the button move to a
// second line so that every control stays reachable.
struct RowPlacement {
  bool wrapped = false;
  int16_t second_y = 0;  // top of the second line's controls
  int16_t frame_h = 0;   // height of the frame behind the rows
  int16_t status_y = 0;  // top of the status line
  int16_t links_y = 0;   // top of the "Did you mean" line
  int16_t pane_y = 0;    // top of the pane without the links line
};
RowPlacement row_placement(const Layout& r, int16_t w);
// Width the one-line row needs.
int16_t one_line_width(const Layout& r);
// Right end of the sense number field.
int16_t sense_field_end(const Layout& r);
// The button's new left edge after a resize to width w, or -1 when it stays.
int16_t resize_button_x(const Layout& r, int16_t w);

struct SearchJob;

// Program state outside WinData.
struct WinState {
  Platform* platform = nullptr;
  int16_t newword = 0;        // the search word changed since the last menu update
  std::string logfile;        // log file name
  bool log_refused = false;   // LXLOG named a file longer than kMaxLogName
  bool searching = false;     // a menu search is running
  bool setting_word = false;  // the program itself is writing the search word field
  bool links_shown = false;   // the "Did you mean" line is showing
  Handle links = 0;           // the "Did you mean" line
  Handle db_note = 0;         // the second status line
  bool db_note_shown = false;
  Handle back = 0;  // the Back and Forward buttons
  Handle forward = 0;
  bool replaying = false;     // a step of an earlier run is being looked up again
  std::thread::id ui_thread;  // the thread of the message loop
  std::unique_ptr<lexora::Database> db;
  std::unique_ptr<FoldedLemmas> folded;  // of db, made beside the window once it opens
  std::future<std::unique_ptr<FoldedLemmas>> folding;  // the making, until first needed
  std::unique_ptr<SearchJob> job;                      // the running menu search
  // Run on the worker before a search begins (tests hold a search with it).
  std::function<void()> before_search;
  // Lemmas that complete a prefix, and lemmas near a word that has no entry.
  using WordSource = std::function<std::vector<std::string>(std::string_view, size_t)>;
  WordSource complete;
  WordSource suggest;
};

extern WinState lxstate;
Platform& platform();

// Entry: hc the instance, hp non-zero when another instance runs. Exit code.
int WinMain(Platform& p, int hc, int hp, const char* cmd, int hshow);
int LXInitApp(int i, int sh);
int LXInitWindows();
long MainWProc(Handle hw, MessageKind m, uint32_t wp, uint32_t lp);
// Puts every window where a client area of w by hc wants it.
void place_controls(int16_t w, int16_t hc);
// Puts Back and Forward right of the button (at button_x, on the second line when wrapped).
void place_history_buttons(int16_t w, bool wrapped, int16_t button_x);

// Puts the program back in its start-up state (for programs that run the
// browser more than once in one process, such as tests).
void LXResetState();

}  // namespace lxwin

#endif  // LEXORA_WIN_LXWIN_H_
