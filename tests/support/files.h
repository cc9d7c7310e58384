// Files for tests: a scratch folder that goes away with everything in it, and whole files
// written and read as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvorn::testing {

// Writes bytes as the whole file at path, making its missing parent folders. True when every
// byte was written.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A new empty folder under the system's temporary folder, removed with everything in it when
// the object goes, also after a test took away the write permission of a folder inside.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of name (which may hold slashes) inside the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvorn::testing
