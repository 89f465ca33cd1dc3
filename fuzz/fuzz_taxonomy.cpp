// A data file of any content read into taxonomy tables, then queried: every
// measure of some pairs, the hypernym paths, and the nearest synsets, which
// must be what scoring every synset gives.
#include <cstdlib>
#include <cstring>
#include <string>

#include "taxonomy/tables.h"

namespace {

// Serves the table builder from memory. It keeps a reference, so the string must outlive the
// reader, and `copy` expects `at + n` to stay within size().
class BytesReader : public lexora::FileReader {
 public:
  explicit BytesReader(const std::string& bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_.size(); }
  bool copy(std::size_t at, std::size_t n, char* dst) const override {
    std::memcpy(dst, bytes_.data() + at, n);
    return true;
  }

 private:
  const std::string& bytes_;
};

}  // namespace

// This target does not include fuzz_support.h, whose source has its own definition; linking both
// would clash.
int16_t stopsearch() { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int pos = 1 + data[0] % 2;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  BytesReader reader(text);
  std::unique_ptr<const lexora::Taxonomy::Tables> tables = lexora::BuildTables(pos, reader);
  if (!tables) return 0;
  lexora::Taxonomy t(std::move(tables));
  const auto offsets = t.offsets();
  for (std::size_t i = 0; i < offsets.size() && i < 16; ++i) {
    // Spreads the partners over the table: of 10 offsets, 0 meets 3, 1 meets 0 and 2 meets 7. A
    // lone offset is paired with itself.
    const int32_t a = offsets[i], b = offsets[(i * 7 + 3) % offsets.size()];
    for (lexora::Measure m : lexora::kAllMeasures) {
      const double ab = *t.Similarity(a, b, m), ba = *t.Similarity(b, a, m);
      // Scores must be symmetric, and `ab != ab` holds only for a NaN.
      if (ab != ba || ab != ab) std::abort();
      // Equal sizes are checked first so that one index can walk both lists below, where order and
      // exact scores must agree, ties included.
      if (t.MostSimilar(a, m, 3).size() != t.MostSimilarByScan(a, m, 3).size()) std::abort();
      auto got = t.MostSimilar(a, m, 3);
      auto want = t.MostSimilarByScan(a, m, 3);
      for (std::size_t k = 0; k < got.size(); ++k)
        if (got[k].offset != want[k].offset || got[k].score != want[k].score) std::abort();
    }
    (void)t.HypernymPaths(a, 50);
    (void)t.LowestCommonHypernyms(a, b);
  }
  return 0;
}
