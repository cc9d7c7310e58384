/*
 * Damages written outputs for tests: the environment variable gives a file name or "*", and the
 * hook overwrites the second half of a matching input's output in place.
 */
#include "engine/test_corruption.h"

#include <cstdlib>
#include <fstream>

#include "engine/output_naming.h"

namespace kelvorn {

void CorruptFileForTest(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // An empty file, or one whose size cannot be read, is left untouched.
  if (size <= 0) {
    return;
  }
  // A 10-byte file gets 5 "X" bytes from offset 5; a 1-byte file gets one from offset 0.
  file.seekp(size / 2);
  file << std::string(static_cast<std::size_t>(size - size / 2), 'X');
}

TOutputHook CorruptionHook(const std::string& file_name) {
  return [file_name](const TFileTask& task, const std::string& path) {
    if (file_name == "*" || FileNameOf(std::string_view(task.input)) == file_name) {
      CorruptFileForTest(path);
    }
  };
}

TOutputHook CorruptionHookFromEnvironment() {
  const char* value = std::getenv(kCorruptOutputVariable);
  if (value == nullptr || *value == '\0') {
    return {};
  }
  return CorruptionHook(value);
}

}  // namespace kelvorn
