#include "engine/document_info.h"

#include <exception>
#include <utility>

#include "base/tarvel_wide_file_stream.h"
#include "engine/protect_job.h"
#include "engine/tarvel.h"

namespace kelvorn {
namespace {

// The facade's information indexes, in the order they are shown.
constexpr int kShownIndexes[] = {2, 1, 3, 4, 5, 6, 7, 8};

// Information values are shown up to this many bytes, then marked as cut: a title may be a
// stream of a gigabyte, and the engine decodes no more than a part of it.
constexpr std::size_t kShownInformation = 4096;

// The value cut to kShownInformation bytes at a UTF-8 character boundary, marked "[cut]".
std::string Shown(std::string value) {
  if (value.size() <= kShownInformation) {
    return value;
  }
  std::size_t end = kShownInformation;
  // Back over continuation bytes (10xxxxxx) to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
    --end;
  }
  value.resize(end);
  return value + " [cut]";
}

}  // namespace

TDocumentInfo ReadDocumentInfo(const std::string& path) {
  TDocumentInfo info;
  info.path = path;
  try {
    // The path is file-system bytes, as the run takes it: a name that is not UTF-8 is read
    // as it is, never converted on the way.
    std::string bytes;
    const TFileRead read = ReadRegularFile(path, bytes);
    if (!read.ok()) {
      info.reason = ReadRefusal(read).text;
      return info;
    }
    TTarvel facade;
    const int loaded = facade.LoadFromBytes(std::move(bytes), path);
    if (loaded != 1) {
      info.reason = LoadedBytesRefusal(loaded, false, facade.LastLoadLimit()).text;
      return info;
    }
    info.read = true;
    info.version = facade.GetInformation(0);
    info.pages = facade.PageCount();
    info.protection = facade.DescribeProtection();
    if (info.protection.readable) {
      for (const int index : kShownIndexes) {
        std::string value = facade.GetInformation(index);
        if (!value.empty()) {
          info.information.emplace_back(TTarvel::kInformationKeys[index], Shown(std::move(value)));
        }
      }
    }
  } catch (const std::exception& error) {
    info.read = false;
    info.reason = error.what();
  }
  return info;
}

}  // namespace kelvorn
