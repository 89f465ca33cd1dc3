/*
 * Answers a DICT session line by line: Handle splits a line with DictTokens, dispatches on the
 * upper-cased first word and returns the whole reply as one string. Define, Match and Show have
 * Named turn a database argument into version references, which keep those versions alive until
 * the reply is built even if the catalog swaps them meanwhile. Text frames the bodies that follow
 * a status line. Between commands only the MIME switch and the command counter change, without a
 * lock, so the commands of one connection have to be handled one at a time.
 */
#include "dict.h"

#include <algorithm>

#include "lexora/match.h"
#include "lexora/render.h"

namespace lexora::server {

namespace {

constexpr const char* kDescription = "Lexora lexical database of English, release 1.5";
constexpr const char* kOk = "250 ok\r\n";

// ASCII only. It makes commands and their keywords case-insensitive; strategy names are not passed
// through it and have to match as typed.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

constexpr const char* kInvalidDatabase =
    "550 Invalid database, use \"SHOW DB\" for list of databases\r\n";

// The description SHOW DB gives a database: the one of the sample for the
// database named lexora, the same with the name for the others.
std::string Description(const std::string& name) {
  if (name == kDictDatabase) return kDescription;
  return std::string(kDescription) + " (" + name + ")";
}

// A word quoted for a status line or a match list.
std::string Quoted(std::string_view word) {
  // Escapes just the two characters that DictTokens would otherwise read as syntax inside "…", so
  // a client splitting by the same rules gets the word back: a"b is sent as "a\"b".
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Help lines end in a bare \n because DotStuffed turns each end into CRLF; the status-line
// constants bypass it and carry their own.
constexpr const char* kHelp =
    "DEFINE database word         -- look up word in database\n"
    "MATCH database strategy word -- match word in database using strategy\n"
    "SHOW DB                      -- list all accessible databases\n"
    "SHOW DATABASES               -- list all accessible databases\n"
    "SHOW STRAT                   -- list available matching strategies\n"
    "SHOW STRATEGIES              -- list available matching strategies\n"
    "SHOW INFO database           -- provide information about the database\n"
    "SHOW SERVER                  -- provide site-specific information\n"
    "OPTION MIME                  -- use MIME headers\n"
    "CLIENT info                  -- identify client to server\n"
    "STATUS                       -- display timing information\n"
    "HELP                         -- display this help information\n"
    "QUIT                         -- terminate connection\n"
    "\n";
constexpr const char* kHelpOneDatabase =
    "The database is \"lexora\"; \"*\" and \"!\" name it too.\n";
constexpr const char* kHelpDatabases =
    "SHOW DB lists the databases; \"*\" names all of them, \"!\" the first that has an answer.\n";

}  // namespace

// A blank line is true with no words. On false, words may already hold those before the
// unterminated string.
bool DictTokens(std::string_view line, std::vector<std::string>* words) {
  words->clear();
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return true;
    std::string word;
    // Quotes of either kind open a string and only the same kind closes it. A string may be empty,
    // and "" still counts as a word, so the callers' word counts see it.
    if (line[i] == '"' || line[i] == '\'') {
      const char quote = line[i++];
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // The escaped character is taken as it is, even a quote. A backslash that ends the line
        // has nothing to escape: it is kept as a character and the string then fails as
        // unterminated.
        if (c == '\\' && i < line.size()) {
          word.push_back(line[i++]);
        } else if (c == quote) {
          closed = true;
          break;
        } else {
          word.push_back(c);
        }
      }
      if (!closed) return false;
    } else {
      // A quote ends an atom without a space between, so abc"d e" gives the two words abc and d e.
      // Backslashes are ordinary characters here.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' &&
             line[i] != '\'') {
        word.push_back(line[i++]);
      }
    }
    words->push_back(std::move(word));
  }
}

std::string DotStuffed(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 8);
  std::size_t at = 0;
  // A final newline adds no empty line, so "a\nb" and "a\nb\n" give the same output; empty text
  // gives the closing dot alone.
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line =
        text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line starting with a dot could be taken for the end of the text, so ".x" goes out as
    // "..x".
    if (!line.empty() && line.front() == '.') out.push_back('.');
    out.append(line);
    out.append("\r\n");
  }
  out.append(".\r\n");
  return out;
}

DictProtocol::DictProtocol(const Catalog& catalog, std::string host, std::string msg_id,
                           std::size_t max_matches)
    : catalog_(catalog),
      host_(std::move(host)),
      msg_id_(std::move(msg_id)),
      max_matches_(max_matches) {}

DictProtocol::DictProtocol(const Database& db, const LemmaIndex& lemmas, std::string host,
                           std::string msg_id, std::size_t max_matches)
    : owned_(Catalog::Borrow(db, false, kDictDatabase, &lemmas)),
      catalog_(*owned_),
      host_(std::move(host)),
      msg_id_(std::move(msg_id)),
      max_matches_(max_matches) {}

std::vector<VersionRef> DictProtocol::Named(const std::string& name) const {
  std::vector<VersionRef> out;
  if (name == "*" || name == "!") {
    for (std::size_t i = 0; i < catalog_.size(); ++i) out.push_back(catalog_.At(i));
  } else if (!name.empty()) {
    // Get reads "" as the first database, so an empty argument is stopped above and ends as an
    // unknown database instead.
    if (VersionRef v = catalog_.Get(name)) out.push_back(std::move(v));
  }
  return out;
}

std::string DictProtocol::Banner() const {
  // msg_id_ goes in as it was given, so any angle brackets it needs have to come from the caller.
  return "220 " + host_ + " lexora 1.5 <mime> " + msg_id_ + "\r\n";
}

std::string DictProtocol::Text(std::string_view text) const {
  std::string out;
  // The header carries its own CRLFs and blank line and stays outside the dot-stuffing. Once
  // OPTION MIME was given, every text block gets it, including each definition of a DEFINE.
  if (mime_)
    out = "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n";
  out += DotStuffed(text);
  return out;
}

std::string DictProtocol::Handle(std::string_view line, bool* quit, const std::atomic<bool>* stop) {
  *quit = false;
  // Counted before parsing, so malformed lines count and STATUS includes itself: sent first, it
  // reports 1.
  ++commands_;
  std::vector<std::string> words;
  if (!DictTokens(line, &words)) return "501 Syntax error, illegal parameters\r\n";
  if (words.empty()) return "500 Syntax error, command not recognized\r\n";
  const std::string command = Upper(words[0]);
  if (command == "DEFINE") return Define(words);
  if (command == "MATCH") return Match(words, stop);
  if (command == "SHOW") return Show(words);
  if (command == "CLIENT") {
    return words.size() >= 2 ? kOk : "501 Syntax error, illegal parameters\r\n";
  }
  if (command == "STATUS") {
    return "210 status: " + std::to_string(commands_) + " commands on this connection\r\n";
  }
  if (command == "HELP") {
    bool one = catalog_.size() == 1 && catalog_.NameAt(0) == kDictDatabase;
    return "113 help text follows\r\n" +
           Text(std::string(kHelp) + (one ? kHelpOneDatabase : kHelpDatabases)) + kOk;
  }
  if (command == "OPTION") {
    if (words.size() == 2 && Upper(words[1]) == "MIME") {
      // Nothing turns this off again; it holds for the rest of the connection.
      mime_ = true;
      return "250 ok - using MIME headers\r\n";
    }
    return "501 Syntax error, illegal parameters\r\n";
  }
  if (command == "QUIT") {
    *quit = true;
    return "221 bye\r\n";
  }
  if (command == "AUTH" || command == "SASLAUTH" || command == "SASLRESP") {
    return "502 Command not implemented\r\n";
  }
  return "500 Syntax error, command not recognized\r\n";
}

std::string DictProtocol::Define(const std::vector<std::string>& words) {
  if (words.size() != 3) return "501 Syntax error, illegal parameters\r\n";
  std::vector<VersionRef> versions = Named(words[1]);
  if (versions.empty()) return kInvalidDatabase;
  const std::string& word = words[2];
  // The database is checked first, so an unknown one gives 550 whatever the word. An empty or
  // overlong word is no match here, whereas MATCH rejects the overlong one as a syntax error and
  // hands the empty one to the strategy.
  if (word.empty() || word.size() > 255) return "552 no match\r\n";
  // The 150 line has to come first but carries the count, so the definitions are gathered before
  // it is written. The count is of databases that answered, not of entries: a word in two of three
  // databases under "*" gives 150 with 2 and two 151 blocks.
  std::string texts;
  std::size_t found = 0;
  for (const VersionRef& v : versions) {
    std::vector<Entry> entries = v->db->Describe(word);
    if (entries.empty()) continue;
    ++found;
    texts += "151 " + Quoted(word) + " " + v->name + " " + Quoted(Description(v->name)) + "\r\n";
    texts += Text(render::DefineText(entries, false));
    if (words[1] == "!") break;
  }
  if (found == 0) return "552 no match\r\n";
  return "150 " + std::to_string(found) + " definitions retrieved\r\n" + texts + kOk;
}

std::string DictProtocol::Match(const std::vector<std::string>& words,
                                const std::atomic<bool>* stop) {
  if (words.size() != 4) return "501 Syntax error, illegal parameters\r\n";
  std::vector<VersionRef> versions = Named(words[1]);
  if (versions.empty()) return kInvalidDatabase;
  // Points into a static list that lives as long as the process, so it stays valid through the
  // loop.
  const StrategyInfo* strategy = StrategyByName(words[2]);
  if (strategy == nullptr)
    return "551 Invalid strategy, use \"SHOW STRAT\" for a list of strategies\r\n";
  const std::string& word = words[3];
  if (word.size() > 255)
    return "501 Syntax error, illegal parameters (the word is longer than 255 bytes)\r\n";
  std::string list;
  std::size_t listed = 0, total = 0;  // across the databases named; the cap holds for the reply
  for (const VersionRef& v : versions) {
    // Each database gets what is left of the cap. With a cap of 100, a first database listing 80
    // leaves 20 for a second that has 50: 100 are listed and the total is 130. The unsigned
    // subtraction relies on a strategy never returning more than its limit. Once the cap is used
    // up, later databases are still asked, with limit 0, for their totals.
    MatchResult found = strategy->match(*v->db, word, max_matches_ - listed, stop);
    // One failing database drops the whole reply, including matches already gathered from others.
    if (found.status != MatchResult::Status::kOk)
      return "501 Syntax error, illegal parameters (" + found.error + ")\r\n";
    for (const std::string& lemma : found.matches) list += v->name + " " + Quoted(lemma) + "\n";
    listed += found.matches.size();
    total += found.total;
    if (words[1] == "!" && found.total > 0) break;
  }
  // Tests the total, not what was listed, so matches cut away by the cap still count as found.
  if (total == 0) return "552 no match\r\n";
  std::string status = "152 " + std::to_string(listed) + " matches found";
  if (total > listed)
    status += " (the first " + std::to_string(listed) + " of " + std::to_string(total) +
              "; this server lists at most " + std::to_string(max_matches_) + ")";
  return status + "\r\n" + Text(list) + kOk;
}

std::string DictProtocol::Show(const std::vector<std::string>& words) {
  if (words.size() < 2) return "501 Syntax error, illegal parameters\r\n";
  const std::string what = Upper(words[1]);
  // The word count is part of each condition, so a known keyword with missing or extra words falls
  // through to the 501 at the end.
  if ((what == "DB" || what == "DATABASES") && words.size() == 2) {
    std::string list;
    for (std::size_t i = 0; i < catalog_.size(); ++i) {
      list += catalog_.NameAt(i) + " " + Quoted(Description(catalog_.NameAt(i))) + "\n";
    }
    return "110 " + std::to_string(catalog_.size()) + " databases present\r\n" + Text(list) + kOk;
  }
  if ((what == "STRAT" || what == "STRATEGIES") && words.size() == 2) {
    std::string list;
    for (const StrategyInfo& s : Strategies()) list += s.name + " " + Quoted(s.description) + "\n";
    return "111 " + std::to_string(Strategies().size()) + " strategies present\r\n" + Text(list) +
           kOk;
  }
  if (what == "INFO" && words.size() == 3) {
    // "*" and "!" are no database of their own: the first one answers for them.
    std::vector<VersionRef> versions = Named(words[2]);
    if (versions.empty()) return kInvalidDatabase;
    const DatabaseVersion& v = *versions.front();
    // Without a lemma index the headwords are counted by a prefix match on "", which every
    // headword satisfies; limit 0 asks for the total without a list.
    std::string info =
        Description(v.name) + "\n\n" +
        "Nouns, verbs, adjectives and adverbs grouped into synonym sets, each with a gloss,\n"
        "linked by typed relations (hypernym, antonym, part of, ...).\n" +
        std::to_string(v.lemmas != nullptr ? v.lemmas->headwords()
                                           : v.db->Match("prefix", "", 0).total) +
        " headwords.\n";
    return "112 database information follows\r\n" + Text(info) + kOk;
  }
  if (what == "SERVER" && words.size() == 2) {
    std::string names;
    for (std::size_t i = 0; i < catalog_.size(); ++i)
      names += (i == 0 ? "" : ", ") + catalog_.NameAt(i);
    std::string info = "lexora 1.5 on " + host_ + "\nDatabase" + (catalog_.size() == 1 ? "" : "s") +
                       ": " + names + "\n";
    return "114 server information follows\r\n" + Text(info) + kOk;
  }
  return "501 Syntax error, illegal parameters\r\n";
}

}  // namespace lexora::server
