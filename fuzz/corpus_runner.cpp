// Runs a fuzz target once over every file of its seed corpus (files or folders given on the
// command line), so that each parser meets its corpus in every ordinary test run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
        if (e.is_regular_file()) count += RunFile(e.path());
    } else if (std::filesystem::is_regular_file(arg)) {
      count += RunFile(arg);
    } else {
      std::fprintf(stderr, "no corpus at %s\n", argv[i]);
      return 1;
    }
  }
  // Also the empty input and a few short ones, which every parser must survive.
  const uint8_t small[4] = {0xFF, 0xD8, 0xFF, 0xFE};
  for (size_t n = 0; n <= sizeof small; ++n) LLVMFuzzerTestOneInput(small, n);
  std::printf("ran %d corpus files\n", count);
  return count > 0 ? 0 : 1;
}
