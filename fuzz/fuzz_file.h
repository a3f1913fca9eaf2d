#pragma once
// The readers under test take file names, so each fuzz input is written to a scratch file
// first: in /dev/shm when there is one, so that runs stay in memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzfile {

// A broken promise of the code under test ends the run, so that the fuzzer keeps the input.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline std::string ScratchPath(const char* target) {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/rusqor_fuzz_" + target + "_" + std::to_string(getpid());
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

// Removes the scratch file when the fuzzer process ends, and the lock file that a reader which
// writes takes beside it.
struct ScratchFile {
  explicit ScratchFile(const char* target) : path(ScratchPath(target)) {}
  ~ScratchFile() {
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
  }
  std::string path;
};

// A scratch folder for a target that writes files of its own, removed with all it holds when
// the fuzzer process ends.
struct ScratchFolder {
  explicit ScratchFolder(const char* target) : path(ScratchPath(target)) { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

inline std::size_t FilesIn(const std::string& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

inline std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzzfile
