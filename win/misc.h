// Text plumbing of the output pane, the log file, the clipboard commands, the
// Stop polling and the message boxes.
#ifndef LEXORA_WIN_MISC_H_
#define LEXORA_WIN_MISC_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace lxwin {

// The pane's text block: CR LF line ends, as the pane shows it.
using TextBlock = std::string;

inline constexpr const char* kMemoryCaption = "Lexora for Windows";
inline constexpr const char* kMemoryText =
    "\tOut of memory!\r\nQuit one or more applications and try again.";
inline constexpr const char* kAboutCaption = "About Lexora for Windows";
extern const char* const kAboutText;

// Appends `str` to `h`, a carriage return before every line feed.
TextBlock& LXWINstrcat(TextBlock& h, const char* str);
// Number of line feeds in `s`.
int lines(const char* s);
// Copies `in` to `out` with a carriage return before every line feed; `out`
// must hold strlen(in) + lines(in) + 1 bytes.
void insertCRs(const char* in, char* out);
// The log record of one search: status text, pane text and the end mark.
std::string log_record(const char* info, const TextBlock& h);
// Appends the log record of `h` to the log file.
void logoutput(const TextBlock& h);

void LXCopy();
void LXPaste();
// What Paste puts into the search field: the first line of the clipboard
// text after its leading white space, at most 255 characters.
std::string paste_line(const std::string& clip);
// Enables Paste when the clipboard holds text; 1 when the clipboard could be opened.
long LXPasteEnable();

void LXDoAbout();
[[noreturn]] void OutofMemory();
[[noreturn]] void _assert(const char* exp, const char* file, int line);

// Stop polling state of the running search.
struct StopPoll {
  Rect r;          // the button on the screen, taken at the first poll
  int16_t fl = 0;  // a press began inside the button
};

extern StopPoll stoppoll;

// The Stop rule for one mouse message of the button during a search: a press
// inside it, then a release anywhere. True when it stops the search.
bool stop_rule(const Message& msg);

}  // namespace lxwin

// The library's callback: polls the Stop button.
int16_t stopsearch();

#endif  // LEXORA_WIN_MISC_H_
