/*
 * Builds the corruption hook from the environment. When the hook matches a task, it overwrites the
 * back half of that task's written output with 'X' bytes.
 */
#include "cli/test_corruption.h"

#include <cstdlib>
#include <fstream>

#include "base/text_encoding.h"
#include "engine/protect_job.h"

namespace kelvorn {

void CorruptFileForTest(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // A file that is empty or could not be opened (tellg then gives -1) is left alone.
  if (size <= 0) {
    return;
  }
  file.seekp(size / 2);
  // For a 7-byte file, writing starts at offset 3 and covers 4 bytes, so an odd size loses its
  // middle byte too.
  file << std::string(static_cast<std::size_t>(size - size / 2), 'X');
}

std::function<void(const TFileTask& task, const std::string& path)>
CorruptionHookFromEnvironment() {
  const char* value = std::getenv(kCorruptOutputVariable);
  if (value == nullptr || *value == '\0') {
    return {};
  }
  const std::string wanted = value;
  return [wanted](const TFileTask& task, const std::string& path) {
    // Only the input's file name is compared, so inputs with that name in different folders are
    // all damaged.
    if (wanted == "*" || EncodeUtf8(FileNameOf(DecodeUtf8OrUtf16(task.input))) == wanted) {
      CorruptFileForTest(path);
    }
  };
}

}  // namespace kelvorn
