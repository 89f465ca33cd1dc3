// lexora shell, and lexora alone on a terminal: words read one a line with
// line editing (libedit), history kept between runs, lemmas completed with
// Tab. A line is a word to define, or a command beginning with ':'.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <editline/readline.h>  // declarations only: the library is loaded when the shell starts

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "command.h"
#include "lexora/fulltext.h"
#include "lexora/match.h"
#include "lexora/render.h"

namespace lexora::cli {
namespace {

constexpr const char* kPrompt = "lexora> ";
// Lines kept in the history file, lemmas offered by one completion, lemmas
// one :match lists.
constexpr int kHistoryLines = 1000;
constexpr std::size_t kCompletions = 200;
constexpr std::size_t kShellMatches = 100;
// Relation :relations follows when none is named.
constexpr const char* kDefaultRelation = "hypernym";

// $XDG_STATE_HOME/lexora/history (~/.local/state when it is not set), its
// directories made when missing; "" when there is no such place.
std::string HistoryPath() {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    base = std::string(home) + "/.local/state";
  }
  std::string dir = base + "/lexora";
  for (std::size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return "";
  }
  return dir + "/history";
}

std::string Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The first blank-separated word of `s` and what follows it.
std::pair<std::string, std::string> Split(std::string_view s) {
  const std::string t = Trimmed(s);
  const std::size_t blank = t.find_first_of(" \t");
  if (blank == std::string::npos) return {t, ""};
  return {t.substr(0, blank), Trimmed(std::string_view(t).substr(blank))};
}

// libedit, loaded when the shell starts, so that the program's other
// commands do not load it (and the terminal library under it) at every start.
struct Editline {
  void* handle = nullptr;
  decltype(&::readline) readline = nullptr;
  decltype(&::add_history) add_history = nullptr;
  decltype(&::using_history) using_history = nullptr;
  decltype(&::stifle_history) stifle_history = nullptr;
  decltype(&::read_history) read_history = nullptr;
  decltype(&::write_history) write_history = nullptr;
  decltype(&::rl_completion_matches) completion_matches = nullptr;
  decltype(&::rl_readline_name) readline_name = nullptr;
  decltype(&::rl_attempted_completion_function) attempted_completion_function = nullptr;
  decltype(&::rl_completer_word_break_characters) completer_word_breaks = nullptr;
  decltype(&::rl_basic_word_break_characters) basic_word_breaks = nullptr;
  decltype(&::rl_completion_append_character) completion_append_character = nullptr;
  decltype(&::rl_attempted_completion_over) attempted_completion_over = nullptr;
  decltype(&::rl_line_buffer) line_buffer = nullptr;

  // The library stays loaded until the process ends: its readline state (the
  // editor, the history) lives in its own globals and is never handed back.
  Editline() = default;
  Editline(const Editline&) = delete;
  Editline& operator=(const Editline&) = delete;

  // Loads the library and finds every name; false (nothing kept) when one is missing.
  bool Load() {
    handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    bool all = true;
    auto find = [&](auto& to, const char* name) {
      to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(::dlsym(handle, name));
      all = all && to != nullptr;
    };
    find(readline, "readline");
    find(add_history, "add_history");
    find(using_history, "using_history");
    find(stifle_history, "stifle_history");
    find(read_history, "read_history");
    find(write_history, "write_history");
    find(completion_matches, "rl_completion_matches");
    find(readline_name, "rl_readline_name");
    find(attempted_completion_function, "rl_attempted_completion_function");
    find(completer_word_breaks, "rl_completer_word_break_characters");
    find(basic_word_breaks, "rl_basic_word_break_characters");
    find(completion_append_character, "rl_completion_append_character");
    find(attempted_completion_over, "rl_attempted_completion_over");
    find(line_buffer, "rl_line_buffer");
    if (!all) {
      ::dlclose(handle);
      handle = nullptr;
    }
    return all;
  }

  static constexpr const char* kLibrary = "libedit.so.2";
};

class Shell;

// One command of the shell: its name after ':', what it takes, what it does.
struct ShellCommand {
  const char* name;
  const char* operands;
  const char* help;
  void (Shell::*run)(const std::string& rest);
};

class Shell {
 public:
  Shell(Context& ctx, const Database& db) : ctx_(ctx), db_(db) {}

  int Run();
  static const std::vector<ShellCommand>& Commands();
  // What Tab offers for the line so far: whole lines, the text typed kept.
  std::vector<std::string> Completions(std::string_view line) const;

 private:
  void Line(const std::string& line);
  void Define(const std::string& word);
  void SearchCommand(const std::string& query);
  void MatchCommand(const std::string& rest);
  void RelationsCommand(const std::string& rest);
  void SuggestCommand(const std::string& word);
  void CompleteCommand(const std::string& prefix);
  void StrategiesCommand(const std::string&);
  void HelpCommand(const std::string&);
  void QuitCommand(const std::string&) { done_ = true; }

 public:
  const Editline& editline() const { return editline_; }

 private:
  // The next line, with editing when libedit is there; false at the end.
  bool ReadLine(std::string* line);

  Editline editline_;
  Context& ctx_;
  const Database& db_;
  bool done_ = false;
};

const std::vector<ShellCommand>& Shell::Commands() {
  // A command added here is listed by :help and completed after ':'.
  static const std::vector<ShellCommand> kCommands = {
      {"define", "WORD", "the senses of a word (a line without ':' does the same)", &Shell::Define},
      {"search", "WORDS", "synsets by meaning: their words and glosses searched, best first",
       &Shell::SearchCommand},
      {"match", "[STRATEGY] QUERY",
       "lemmas by their written form (prefix unless a strategy is named)", &Shell::MatchCommand},
      {"relations", "[RELATION] WORD",
       "a relation followed from each sense (hypernym unless named)", &Shell::RelationsCommand},
      {"suggest", "WORD", "lemmas near a misspelt word", &Shell::SuggestCommand},
      {"complete", "PREFIX", "lemmas that begin with a prefix", &Shell::CompleteCommand},
      {"strategies", "", "the match strategies", &Shell::StrategiesCommand},
      {"help", "", "this list", &Shell::HelpCommand},
      {"quit", "", "end (as Ctrl+D does)", &Shell::QuitCommand},
  };
  return kCommands;
}

void Shell::Define(const std::string& word) {
  if (word.empty()) return;
  std::vector<Entry> entries = db_.Describe(word);
  if (entries.empty()) {
    ReportNoEntry(db_, word);
    return;
  }
  WriteOut(render::DefineText(entries, ctx_.UseColor()));
}

void Shell::SearchCommand(const std::string& query) {
  if (query.empty()) return;
  std::vector<SearchHit> hits = FullTextSearch(db_, query);
  WriteOut(hits.empty() ? "nothing found for '" + query + "'\n"
                        : render::SearchText(hits, ctx_.UseColor()));
}

void Shell::MatchCommand(const std::string& rest) {
  auto [first, query] = Split(rest);
  std::string strategy = "prefix";
  if (!query.empty() && IsMatchStrategy(first)) {
    strategy = first;
  } else {
    query = Trimmed(rest);
  }
  MatchResult r = db_.Match(strategy, query, kShellMatches);
  if (r.status != MatchResult::Status::kOk) {
    std::fprintf(stderr, "lexora: %s\n", r.error.c_str());
    return;
  }
  std::string text;
  for (const std::string& lemma : r.matches) text += lemma + "\n";
  if (r.total > r.matches.size())
    text += "(" + std::to_string(r.total - r.matches.size()) + " more)\n";
  if (r.matches.empty()) text = "no " + strategy + " match for '" + query + "'\n";
  WriteOut(text);
}

void Shell::RelationsCommand(const std::string& rest) {
  auto [first, word] = Split(rest);
  std::string relation = kDefaultRelation;
  if (!word.empty() && RelationType(first) != 0) {
    relation = first;
  } else {
    word = Trimmed(rest);
  }
  if (word.empty()) return;
  const int type = RelationType(relation);
  std::vector<RelationEntry> entries;
  for (int pos = 1; pos <= 4; ++pos) {
    std::vector<RelationEntry> found = db_.Relations(word, pos, type, 1);
    entries.insert(entries.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
  }
  if (entries.empty()) {
    ReportNoEntry(db_, word);
    return;
  }
  WriteOut(render::RelationsText(type, entries, ctx_.UseColor()));
}

void Shell::SuggestCommand(const std::string& word) {
  std::string text;
  for (const Suggestion& s : db_.Suggest(word, 10)) text += s.lemma + "\n";
  WriteOut(text.empty() ? "no suggestion for '" + word + "'\n" : text);
}

void Shell::CompleteCommand(const std::string& prefix) {
  std::string text;
  for (const std::string& lemma : db_.Complete(prefix, 10)) text += lemma + "\n";
  WriteOut(text.empty() ? "no lemma begins with '" + prefix + "'\n" : text);
}

void Shell::StrategiesCommand(const std::string&) {
  std::string text;
  for (const MatchStrategyInfo& s : MatchStrategies())
    text += std::string(s.name) + std::string(11 - std::min<std::size_t>(10, s.name.size()), ' ') +
            std::string(s.description) + "\n";
  WriteOut(text);
}

void Shell::HelpCommand(const std::string&) {
  std::string text = "A line is a word to define, or one of these commands:\n";
  for (const ShellCommand& c : Commands()) {
    std::string head = std::string(":") + c.name + (c.operands[0] ? " " : "") + c.operands;
    text +=
        "  " + head + std::string(28 - std::min<std::size_t>(27, head.size()), ' ') + c.help + "\n";
  }
  text += "Tab completes lemmas; Ctrl+D ends.\n";
  WriteOut(text);
}

void Shell::Line(const std::string& raw) {
  const std::string line = Trimmed(raw);
  if (line.empty()) return;
  if (line[0] != ':') {
    Define(line);
    return;
  }
  auto [name, rest] = Split(std::string_view(line).substr(1));
  for (const ShellCommand& c : Commands()) {
    if (name == c.name) {
      (this->*c.run)(rest);
      return;
    }
  }
  std::fprintf(stderr, "lexora: no command ':%s' (:help lists them)\n", name.c_str());
}

std::vector<std::string> Shell::Completions(std::string_view line) const {
  std::vector<std::string> out;
  std::string head;  // what precedes the lemma being completed
  std::string_view operand = line;
  if (!line.empty() && line[0] == ':') {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {  // a command's name
      for (const ShellCommand& c : Commands())
        if (std::string_view(c.name).starts_with(line.substr(1)))
          out.push_back(std::string(":") + c.name + " ");
      return out;
    }
    head = std::string(line.substr(0, blank + 1));
    operand = line.substr(blank + 1);
    // A strategy or relation named first is kept as it is.
    const std::string_view name = line.substr(1, blank - 1);
    const std::size_t next = operand.find(' ');
    if (next != std::string_view::npos) {
      const std::string first(operand.substr(0, next));
      if ((name == "match" && IsMatchStrategy(first)) ||
          (name == "relations" && RelationType(first) != 0)) {
        head += first + " ";
        operand = operand.substr(next + 1);
      }
    }
  }
  for (const std::string& lemma : db_.Complete(operand, kCompletions)) out.push_back(head + lemma);
  return out;
}

// The shell the completion callbacks of libedit answer for: its interface
// hands them no pointer of ours, so the one running shell is kept here.
Shell* g_running_shell = nullptr;

char* NextCompletion(const char*, int state) {
  static std::vector<std::string> found;
  static std::size_t next = 0;
  if (state == 0) {
    found.clear();
    next = 0;
    if (g_running_shell != nullptr)
      found = g_running_shell->Completions(*g_running_shell->editline().line_buffer);
  }
  if (next >= found.size()) return nullptr;
  return ::strdup(found[next++].c_str());
}

char** CompleteLine(const char* text, int, int) {
  if (g_running_shell == nullptr) return nullptr;
  const Editline& e = g_running_shell->editline();
  *e.attempted_completion_over = 1;  // lemmas only, never file names
  return e.completion_matches(text, NextCompletion);
}

// What libedit splits words at: nothing that lemmas hold, so a collocation
// is completed whole.
char kWordBreaks[] = "\n";

bool Shell::ReadLine(std::string* line) {
  if (editline_.handle == nullptr) {  // no libedit: lines as they come
    std::fputs(kPrompt, stdout);
    std::fflush(stdout);
    return static_cast<bool>(std::getline(std::cin, *line));
  }
  std::unique_ptr<char, decltype(&std::free)> read(editline_.readline(kPrompt), &std::free);
  if (!read) return false;
  *line = read.get();
  return true;
}

int Shell::Run() {
  const std::string history = HistoryPath();
  if (editline_.Load()) {
    *editline_.readline_name = "lexora";
    *editline_.attempted_completion_function = CompleteLine;
    *editline_.completer_word_breaks = kWordBreaks;
    *editline_.basic_word_breaks = kWordBreaks;
    *editline_.completion_append_character = '\0';
    editline_.using_history();
    editline_.stifle_history(kHistoryLines);
    if (!history.empty()) editline_.read_history(history.c_str());
  } else {
    std::fprintf(stderr, "lexora: no line editing (%s cannot be loaded)\n", Editline::kLibrary);
  }
  g_running_shell = this;
  std::string line;
  while (!done_) {
    if (!ReadLine(&line)) {  // Ctrl+D, or the end of the input
      std::fputs("\n", stdout);
      break;
    }
    if (Trimmed(line).empty()) continue;
    if (editline_.handle != nullptr) {
      editline_.add_history(line.c_str());
      if (!history.empty()) editline_.write_history(history.c_str());
    }
    Line(line);
    std::fflush(stdout);
  }
  g_running_shell = nullptr;
  return kExitOk;
}

}  // namespace

int RunShell(Context& ctx) {
  const Database* db = ctx.OpenDatabase();
  if (db == nullptr) return kExitFailure;
  Shell shell(ctx, *db);
  return shell.Run();
}

void AddShellCommand(CLI::App& app, Context& ctx) {
  CLI::App* sub = app.add_subcommand(
      "shell", "Read words and commands one a line, with line editing and history");
  InheritProgramOptions(sub);
  sub->callback([&ctx] { ctx.action = [&ctx] { return RunShell(ctx); }; });
}

}  // namespace lexora::cli
