// --info's report of what a PDF file is (the engine's TDocumentInfo): PDF version, page
// count, whether and how it is protected (filter, V, R, key length, method), the
// permissions it grants by name, and its document information entries.
#pragma once

#include <string>

#include "engine/document_info.h"

namespace kelvorn {

// A block of indented lines headed by the path.
std::string InfoText(const TDocumentInfo& info);
// One JSON object.
std::string InfoJson(const TDocumentInfo& info);

}  // namespace kelvorn
