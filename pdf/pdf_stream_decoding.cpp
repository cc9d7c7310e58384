#include "pdf/pdf_object.h"

namespace kelvorn {

std::string TPDFStream::Decoded() const { return data_; }

}  // namespace kelvorn
