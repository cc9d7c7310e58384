/*
 * Builds output paths by slicing at the last '/': the output is the folder, a slash and either the
 * input's file name or its stem with the trimmed suffix and ".pdf".
 */
#include "engine/output_naming.h"

#include "base/byte_string.h"

namespace kelvorn {

std::u16string FileNameOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string OutputPathFor(std::string_view output_folder, std::string_view input_path,
                          TOutputNaming naming, std::string_view suffix) {
  const std::string_view name = FileNameOf(input_path);
  std::string out(output_folder);
  out += '/';
  if (naming == TOutputNaming::kKeepOriginal) {
    return out.append(name);
  }
  // Only the last dot counts: "a.b.pdf" with suffix "_x" gives "a.b_x.pdf"; a name without a dot
  // is kept whole, so "notes" gives "notes_x.pdf".
  const std::size_t dot = name.rfind('.');
  out.append(dot == std::string_view::npos ? name : name.substr(0, dot));
  out.append(TrimBytes(suffix));
  out += ".pdf";
  return out;
}

std::string OutputFolderText(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

}  // namespace kelvorn
