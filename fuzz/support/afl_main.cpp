// Runs a libFuzzer-style entry point on the file AFL++ names (`@@`), once
// per process, for builds made with the AFL++ compilers.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/mutation_driver.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  (void)fuzz_tokens();
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}
