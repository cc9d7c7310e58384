// The naming rule of outputs, the same for the window and the command-line tool: an output
// goes into the output folder under the input's file name, with its last extension replaced
// by the suffix and ".pdf", or unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn {

enum class TOutputNaming { kAddSuffix, kKeepOriginal };

// The file name part of a path (after the last "/").
std::u16string FileNameOf(std::u16string_view path);
std::string_view FileNameOf(std::string_view path);

// The output path for input_path: folder + "/" + name, where name is, with a suffix, the
// file name without its last extension + the trimmed suffix + ".pdf", else the file name
// unchanged. The folder text is used as given (a trailing "/" doubles the separator). Paths
// are file-system bytes: names that are not UTF-8 keep their bytes, the suffix and ".pdf"
// are appended to the same bytes.
std::string OutputPathFor(std::string_view output_folder, std::string_view input_path,
                          TOutputNaming naming, std::string_view suffix);

// The output folder text without trailing slashes ("/" stays "/").
std::string OutputFolderText(std::string_view folder);

}  // namespace kelvorn
