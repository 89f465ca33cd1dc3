// A program on the session API: the senses of a word, every failure a value.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <lexora/database.h>

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "dog";
  std::string error;
  std::unique_ptr<lexora::Database> db =
      lexora::Database::Open(lexora::Database::DefaultDirectory(), &error);
  if (db == nullptr) {
    std::fputs(error.c_str(), stderr);  // one line per file that could not be opened
    return 1;
  }
  const std::vector<lexora::Entry> entries = db->Describe(word);
  if (entries.empty()) {
    std::printf("no entry for %s\n", word.c_str());
    return 1;
  }
  for (const lexora::Entry& e : entries) {
    std::printf("%s (%s)\n", e.lemma.c_str(), lexora::PosName(e.pos));
    int sense = 0;
    for (const lexora::SynsetInfo& s : e.senses) {
      std::printf("  %d.", ++sense);
      for (const lexora::WordForm& w : s.words) std::printf(" %s", w.word.c_str());
      if (s.gloss) std::printf(" -- %s", s.gloss->c_str());
      std::printf("\n");
    }
  }
  return 0;
}
