// Fuzzes the raw u-law source as the file coder drives it: the first bytes of the input choose
// the frame size, the overlap and whether the file is stretched past the source's 64 KB window;
// the rest is the file. Each delivered sample must be the expansion of the byte at its place,
// every byte must be walked over, and the walk must end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "sound/files/sample_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzfile::ScratchFile scratch("ulaw_source");
  if (size < 4) return 0;
  const std::int32_t frame = 1 + ((data[0] | data[1] << 8) % 4096);
  const std::int32_t overlap = data[2] % frame;
  const bool stretch = data[3] & 1;
  std::vector<std::uint8_t> file(data + 4, data + size);
  if (stretch && !file.empty()) {
    const std::size_t wanted = 65536 + static_cast<std::size_t>(data[3]) * 517;
    while (file.size() < wanted) file.insert(file.end(), data + 4, data + size);
  }
  fuzzfile::WriteFile(scratch.path, file.data(), file.size());

  TULawFileSource source;
  source.Open(scratch.path);
  fuzzfile::Check(source.TotalLength() == static_cast<std::int64_t>(file.size()));
  std::int64_t start = 0;
  std::int32_t advance = 0;
  std::int64_t passes = 0;
  const std::int16_t* p = nullptr;
  while (!source.Eof()) {
    // Each pass that delivers moves on by at least one byte; more passes than bytes is a hang.
    fuzzfile::Check(++passes <= static_cast<std::int64_t>(file.size()) + 3);
    const std::int32_t n = source.Read(0, p, advance, frame);
    if (n <= 0) continue;
    fuzzfile::Check(n <= frame);
    start += advance;
    fuzzfile::Check(start + n <= static_cast<std::int64_t>(file.size()));
    for (std::int32_t i = 0; i < n; ++i)
      fuzzfile::Check(p[i] == ULawToLinear(file[static_cast<std::size_t>(start + i)]));
    // Only the last frame may be short.
    fuzzfile::Check(n == frame || start + n == static_cast<std::int64_t>(file.size()));
    advance = n == frame ? frame - overlap : n;
  }
  fuzzfile::Check(start + advance == static_cast<std::int64_t>(file.size()) || file.empty());
  return 0;
}
