// Feeds the landmark readers arbitrary bytes. The first byte chooses the
// reader: even, the text reader on the rest; odd, the picked-points reader
// on the rest split at its first NUL byte into the files of A and B (all
// of it for both when there is none). A reader must return a finding, and
// a pair list only with a good file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/landmark_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<LandmarkPair> pairs;
  std::string error;
  bool good = false;
  if (data[0] % 2 == 0) {
    good = parseLandmarkText("fuzz.txt", rest, pairs, error);
  } else {
    const std::size_t split = rest.find('\0');
    const std::string a = split == std::string::npos ? rest : rest.substr(0, split);
    const std::string b = split == std::string::npos ? rest : rest.substr(split + 1);
    good = parsePickedPoints("a.pp", a, "b.pp", b, pairs, error);
  }
  if (good == pairs.empty() || good != error.empty()) std::abort();
  if (!good && error.find('\n') != std::string::npos) std::abort();
  return 0;
}
