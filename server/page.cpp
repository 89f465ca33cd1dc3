// The web page rendered on the server: the page file is the template, and
// the entry, the sense or the "Did you mean" box is written into it.
#include "page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "lexora/entry.h"

namespace lexora::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
// Nothing loads unless a later directive allows it: inline script and style, requests to the
// page's own origin, and data: images. Forms may be sent only to that origin.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'self'";
// The marks have to match the template byte for byte. Fill leaves the page unchanged when it does
// not find one.
constexpr std::string_view kTitleMark = "<!--lx:title-->";
constexpr std::string_view kQueryMark = "<!--lx:query-->";
constexpr std::string_view kDbMark = "<!--lx:db-->";
constexpr std::string_view kResultsMark = "<!--lx:results-->";
constexpr std::size_t kSuggestions = 8;

// Pairs a relation's name in the database with the words shown to readers. A row's position is
// also its rank in a sense's list, so moving a row reorders the page. The last, empty row is a
// filler that PlainRelationName skips.
struct RelationWords {
  const char* relation;
  const char* plain;
};
// In the order a reader looks for them.
constexpr std::array<RelationWords, 17> kRelationWords = {{
    {"hypernym", "kind of"},
    {"hyponym", "kinds"},
    {"similar", "similar to"},
    {"antonym", "opposite"},
    {"part_holonym", "part of"},
    {"member_holonym", "member of"},
    {"substance_holonym", "substance of"},
    {"part_meronym", "has parts"},
    {"member_meronym", "has members"},
    {"substance_meronym", "made of"},
    {"entailment", "involves"},
    {"cause", "causes"},
    {"attribute", "quality"},
    {"pertainym", "relates to"},
    {"participle", "participle of"},
    {"see_also", "see also"},
    {"", ""},
}};

// A number outside 1 to 4 gives an empty title, so the table is never read out of range.
const char* PosTitle(int pos) {
  static constexpr std::array<const char*, 5> kTitles = {"", "Noun", "Verb", "Adjective", "Adverb"};
  return pos >= 1 && pos <= 4 ? kTitles[static_cast<std::size_t>(pos)] : "";
}

// The rank is the row number: "hypernym" is 0 and "antonym" 3. An unknown relation gets 17, behind
// every known one.
int RelationRank(std::string_view relation) {
  for (std::size_t i = 0; i < kRelationWords.size(); ++i)
    if (relation == kRelationWords[i].relation) return static_cast<int>(i);
  return static_cast<int>(kRelationWords.size());
}

// A query value, percent-encoded as encodeURIComponent does.
std::string UrlEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // A plain char may be negative, and its shift would then index before kHex. As unsigned, byte
    // 0xC3 splits into 12 and 3 and is written "%C3".
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
                 c == '\'' || c == '(' || c == ')';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Links keep the database the page was asked for.
class Links {
 public:
  // The suffix is encoded once and starts with '&', so it can only follow a first parameter.
  // Without a database it is empty and the links name none.
  explicit Links(const std::string* db) : db_(db != nullptr ? "&db=" + UrlEncode(*db) : "") {}
  std::string Word(std::string_view word) const { return "/?q=" + UrlEncode(word) + db_; }
  std::string Sense(int pos, int32_t offset, int word) const {
    std::string url = "/?pos=" + std::string(PosName(pos)) + "&offset=" + std::to_string(offset);
    // Word 0 means no particular word and is left out; word 2 adds "&w=2".
    if (word > 0) url += "&w=" + std::to_string(word);
    return url + db_;
  }

 private:
  std::string db_;
};

// `href` and `text` are escaped here, but `cls` and `extra` are written as they come, so a caller
// must escape any data it puts in `extra`.
void Anchor(const std::string& href, const char* cls, std::string_view text, std::string* out,
            const std::string& extra = {}) {
  *out += "<a class=\"";
  *out += cls;
  *out += "\" href=\"" + HtmlEscape(href) + "\"" + extra + ">" + HtmlEscape(text) + "</a>";
}

// The words of a sense, each a link to its own entry; word `mark` (1-based) marked.
void WordsLine(const SynsetInfo& s, int mark, const Links& links, std::string* out) {
  *out += "<div class=\"words\">";
  for (std::size_t i = 0; i < s.words.size(); ++i) {
    if (i > 0) *out += "<span class=\"sep\">, </span>";
    // `mark` counts from 1, so 0 marks no word.
    bool marked = static_cast<int>(i) + 1 == mark;
    if (marked) *out += "<mark>";
    Anchor(links.Word(s.words[i].word), "word", s.words[i].word, out);
    if (marked) *out += "</mark>";
  }
  *out += "</div>";
}

// The relations of a sense: plain names, each target word a link to its sense.
void RelationList(const Database& db, const SynsetInfo& s, const Links& links, std::string* out) {
  // Inside this function the name hides the request Target of query.h. The fields are what
  // Links::Sense needs to build the address.
  struct Target {
    std::string word;
    int pos;
    int32_t offset;
    int number;  // 1-based word number in the target synset
  };
  // A vector of pairs keeps the relations in the order they were first met, which the stable sort
  // below relies on.
  std::vector<std::pair<std::string, std::vector<Target>>> groups;
  for (const PointerInfo& p : s.pointers) {
    std::optional<SynsetInfo> target = db.SynsetAt(p.pos, p.offset);
    // Unreadable targets are skipped before a group is made for them, so no relation gets a
    // heading with nothing under it.
    if (!target || target->words.empty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == p.relation; });
    if (group == groups.end()) {
      groups.emplace_back(p.relation, std::vector<Target>{});
      // emplace_back may move the whole vector, which makes the old iterator invalid; it has to be
      // taken anew.
      group = groups.end() - 1;
    }
    // A pointer aims at one word or at the whole synset. Target 2 of three words gives the range 1
    // to 2, just the second word; 0 or a number past the end keeps all three.
    std::size_t first = 0, last = target->words.size();
    if (p.target > 0 && static_cast<std::size_t>(p.target) <= target->words.size()) {
      first = static_cast<std::size_t>(p.target) - 1;
      last = first + 1;
    }
    for (std::size_t k = first; k < last; ++k) {
      const std::string& w = target->words[k].word;
      // A word is listed once under a relation, even when two target synsets hold it; the link
      // goes to the first one met.
      bool seen = std::any_of(group->second.begin(), group->second.end(),
                              [&](const Target& t) { return t.word == w; });
      if (!seen) group->second.push_back({w, p.pos, p.offset, static_cast<int>(k) + 1});
    }
  }
  if (groups.empty()) return;
  // Stable, because relations outside the table share one rank and should keep the order in which
  // the pointers named them.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return RelationRank(a.first) < RelationRank(b.first);
  });
  *out += "<dl class=\"rel\">";
  for (const auto& [relation, targets] : groups) {
    *out += "<dt data-relation=\"" + HtmlEscape(relation) + "\"><span class=\"relname\" title=\"" +
            HtmlEscape(TechnicalRelationName(relation)) + "\">" +
            HtmlEscape(PlainRelationName(relation)) + "</span></dt><dd>";
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (i > 0) *out += "<span class=\"sep\">, </span>";
      const Target& t = targets[i];
      Anchor(links.Sense(t.pos, t.offset, t.number), "target", t.word, out,
             " data-word=\"" + HtmlEscape(t.word) + "\"");
    }
    *out += "</dd>";
  }
  *out += "</dl>";
}

// Writes one list item. `sense` is the number within the entry, or 0 on a single sense's page,
// where the data-lemma and data-sense attributes are left out.
void SenseItem(const Database& db, const SynsetInfo& s, const std::string& lemma, int sense,
               int mark, const Links& links, std::string* out) {
  std::string pos = PosName(s.pos);
  *out += "<li class=\"sense\" id=\"" + pos + "-" + std::to_string(s.offset) + "\" data-pos=\"" +
          pos + "\" data-offset=\"" + std::to_string(s.offset) + "\"";
  if (sense > 0)
    *out +=
        " data-lemma=\"" + HtmlEscape(lemma) + "\" data-sense=\"" + std::to_string(sense) + "\"";
  *out += ">";
  // A sense without words still becomes a closed list item, so the senses after it keep their
  // numbers.
  if (s.words.empty()) {
    *out += "<p class=\"gloss damaged\">This sense could not be read from the database.</p></li>";
    return;
  }
  WordsLine(s, mark, links, out);
  if (s.gloss) *out += "<p class=\"gloss\">" + HtmlEscape(*s.gloss) + "</p>";
  RelationList(db, s, links, out);
  *out += "</li>";
}

// Builds the result of a word query. An unknown word is still status 200, since the page with its
// suggestions is the answer; /v1/define answers 404 for the same word.
std::string EntryHtml(const Database& db, const std::string& query, const Links& links,
                      int* status) {
  std::vector<Entry> entries = db.Describe(query);
  std::string out;
  if (entries.empty()) {
    *status = 200;
    out += "<div class=\"notfound\"><p>No entry for \xE2\x80\x9C" + HtmlEscape(query) +
           "\xE2\x80\x9D.</p>";
    std::vector<Suggestion> suggestions = db.Suggest(query, kSuggestions);
    if (!suggestions.empty()) {
      out += "<p class=\"didyoumean\">Did you mean: ";
      for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) out += "<span class=\"sep\">, </span>";
        Anchor(links.Word(suggestions[i].lemma), "suggestion", suggestions[i].lemma, &out);
      }
      out += "?</p>";
    }
    out += "</div>";
    return out;
  }
  // The set drops repeats and sorts by number, so the sections come as noun, verb, adjective,
  // adverb whatever the order of the entries.
  std::set<int> parts;
  int senses = 0;
  for (const Entry& e : entries) {
    parts.insert(e.pos);
    senses += static_cast<int>(e.senses.size());
  }
  // Four noun and two verb senses reach the limit of 6 and get the bar; seven noun senses alone do
  // not. Its links aim at the section ids written below.
  if (parts.size() >= 2 && senses >= kPosBarSenses) {
    out += "<nav class=\"posbar\" aria-label=\"Parts of speech\">";
    for (int pos : parts)
      out += "<a href=\"#pos-" + std::string(PosName(pos)) + "\">" + PosTitle(pos) + "</a>";
    out += "</nav>";
  }
  for (int pos : parts) {
    out += "<section class=\"pos\" id=\"pos-" + std::string(PosName(pos)) + "\" data-pos=\"" +
           PosName(pos) + "\"><h2>" + PosTitle(pos) + "</h2>";
    // Several entries can share a part of speech under different lemmas, so each section goes
    // through the whole list and picks its own.
    for (const Entry& e : entries) {
      if (e.pos != pos) continue;
      out += "<h3 class=\"lemma\">" + HtmlEscape(e.lemma) + "</h3><ol class=\"senses\">";
      for (std::size_t k = 0; k < e.senses.size(); ++k) {
        const SynsetInfo& s = e.senses[k];
        // The entry's own word is marked among the synonyms.
        int mark = 0;
        // Stops at the first equal word. The comparison is exact, so a lemma spelled differently
        // in the synset leaves `mark` at 0.
        for (std::size_t i = 0; i < s.words.size() && mark == 0; ++i)
          if (s.words[i].word == e.lemma) mark = static_cast<int>(i) + 1;
        SenseItem(db, s, e.lemma, static_cast<int>(k) + 1, mark, links, &out);
      }
      out += "</ol>";
    }
    out += "</section>";
  }
  *status = 200;
  return out;
}

// Builds the page of one sense. `shown_word` is set only on success; PageReply takes an empty one
// as a sign to keep the plain title.
std::string SynsetHtml(const Database& db, int pos, int32_t offset, int word, const Links& links,
                       std::string* shown_word, int* status) {
  std::optional<SynsetInfo> s = db.SynsetAt(pos, offset);
  if (!s || s->words.empty()) {
    *status = 404;
    return "<div class=\"notfound\"><p>No sense at " + std::string(PosName(pos)) + " offset " +
           std::to_string(offset) + ".</p></div>";
  }
  // A missing or out-of-range word number shows the first word instead of failing. The check above
  // makes sure there is one.
  if (word < 1 || static_cast<std::size_t>(word) > s->words.size()) word = 1;
  *shown_word = s->words[static_cast<std::size_t>(word) - 1].word;
  std::string out = "<section class=\"pos synset\" data-pos=\"" + std::string(PosName(pos)) +
                    "\"><h2>" + PosTitle(pos) + "</h2><h3 class=\"lemma\">" +
                    HtmlEscape(*shown_word) + "</h3><ol class=\"senses single\">";
  SenseItem(db, *s, *shown_word, 0, word, links, &out);
  out += "</ol><p class=\"allsenses\">";
  Anchor(links.Word(*shown_word), "word", "Every sense of " + *shown_word, &out);
  out += "</p></section>";
  *status = 200;
  return out;
}

// Replaces the first occurrence only and inserts `text` unescaped, so callers hand over finished
// HTML.
void Fill(std::string* page, std::string_view mark, const std::string& text) {
  std::size_t at = page->find(mark);
  if (at != std::string::npos) page->replace(at, mark.size(), text);
}

}  // namespace

// Converts to UTF-8 first, so odd bytes from the database or the query cannot break the page's
// charset. Going byte by byte is then correct: in UTF-8 the bytes of a multi-byte character are
// all 0x80 or above and never equal one of these five.
std::string HtmlEscape(std::string_view text) {
  std::string utf8 = AsUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Falls back to the technical name for a relation not in the table, so "verb_group" shows as "verb
// group".
std::string PlainRelationName(std::string_view relation) {
  for (const RelationWords& r : kRelationWords)
    if (*r.relation != '\0' && relation == r.relation) return r.plain;
  return TechnicalRelationName(relation);
}

std::string TechnicalRelationName(std::string_view relation) {
  std::string out(relation);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

Reply PageReply(const Database& db, const Target& t) {
  const std::string* db_name = t.Get("db");
  // An empty or overlong name is dropped here, so that neither the links nor the hidden form field
  // repeat it.
  if (db_name != nullptr && (db_name->empty() || db_name->size() > kMaxWordBytes))
    db_name = nullptr;
  Links links(db_name);
  std::string results;
  std::string title = "Lexora";
  std::string query;
  int status = 200;

  const std::string* q = t.Get("q");
  const std::string* pos_name = t.Get("pos");
  const std::string* offset_text = t.Get("offset");
  // A sense address wins over `q` when both are given, and either half of it is enough to come
  // here; a missing half then fails the check below.
  if (pos_name != nullptr || offset_text != nullptr) {
    // A sense: ?pos=noun&offset=N[&w=K].
    int pos = pos_name != nullptr ? PosNumber(*pos_name) : 0;
    int32_t offset = -1;
    if (offset_text != nullptr) {
      const char* b = offset_text->data();
      const char* e = b + offset_text->size();
      auto [end, ec] = std::from_chars(b, e, offset);
      // The whole text has to be a number that fits: "12x" stops early and too many digits
      // overflow, and both become -1. "-5" parses but is refused below as negative.
      if (ec != std::errc() || end != e || b == e) offset = -1;
    }
    int word = 0;
    if (const std::string* w = t.Get("w")) {
      auto [end, ec] = std::from_chars(w->data(), w->data() + w->size(), word);
      // Parsing "3x" leaves 3 in `word`, so it has to be reset. A bad word number is no error;
      // SynsetHtml then picks the first word.
      if (ec != std::errc() || end != w->data() + w->size()) word = 0;
    }
    if (pos == 0 || offset < 0) {
      status = 400;
      results =
          "<div class=\"notfound\"><p>A sense is named by pos (noun, verb, adj or adv) and "
          "offset.</p></div>";
    } else {
      // `query` receives the word shown, so the query mark and the title get it just as after a
      // word search.
      results = SynsetHtml(db, pos, offset, word, links, &query, &status);
      if (!query.empty()) title = query + " \xE2\x80\x94 Lexora";
    }
  } else if (q != nullptr && !q->empty() && q->size() <= kMaxWordBytes) {
    query = *q;
    title = query + " \xE2\x80\x94 Lexora";
    results = EntryHtml(db, query, links, &status);
  } else if (q != nullptr && q->size() > kMaxWordBytes) {
    // `query` stays empty here, so the overlong text is not written back into the page.
    status = 400;
    results = "<div class=\"notfound\"><p>A word is at most 255 bytes long.</p></div>";
  } else {
    results = "<p class=\"hint\">Type a word: its senses, synonyms and relations appear here.</p>";
  }

  Reply r;
  r.status = status;
  r.content_type = kHtml;
  r.body = std::string(PageHtml());
  // Each value is escaped before it goes in. An escaped text has no '<', so a query that spells
  // out a mark is not taken for one by a later Fill. The results hold real tags and go in last.
  Fill(&r.body, kTitleMark, HtmlEscape(title));
  Fill(&r.body, kQueryMark, HtmlEscape(query));
  Fill(&r.body, kDbMark,
       db_name != nullptr
           ? "<input type=\"hidden\" name=\"db\" value=\"" + HtmlEscape(*db_name) + "\">"
           : "");
  Fill(&r.body, kResultsMark, results);
  r.headers.emplace_back("Content-Security-Policy", kPolicy);
  r.endpoint = Endpoint::kPage;
  return r;
}

}  // namespace lexora::server
