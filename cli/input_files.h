// The files a run works on, from the paths on the command line: a file is taken as it is
// named; a folder gives its files whose names end in ".pdf" in any letter case, in name
// order (byte order, the same on every machine), and with recursive the same from each
// sub-folder, depth first, at the place of the sub-folder's name.
//
// Symbolic links to folders are not followed, so a link cycle cannot make the walk endless,
// and the walk goes at most kMaxFolderDepth folders deep.
#pragma once

#include <string>
#include <vector>

namespace kelvorn {

inline constexpr int kMaxFolderDepth = 64;

struct TInputList {
  std::vector<std::string> files;
  std::vector<std::string> problems;  // folders that could not be read
};

TInputList CollectInputFiles(const std::vector<std::string>& paths, bool recursive);

// Whether name ends in ".pdf", in any letter case.
bool HasPdfExtension(std::string_view name);

}  // namespace kelvorn
