// The whole path of one file: load arbitrary bytes, protect them at a strength chosen by the
// first byte, save to memory, and open the output again with each password. Whatever the
// input, a protected output that was written must open with both passwords and carry the
// input's page count; nothing may crash, hang or exhaust memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/output_check.h"
#include "engine/protect_job.h"
#include "engine/tarvel.h"
#include "security/tarvel_random_source.h"

namespace {

constexpr std::size_t kMaxInput = std::size_t{256} * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) {
    return 0;
  }
  const int strength = data[0] % 3;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  // Pinned random bytes keep every run of an input the same.
  kelvorn::TTarvelFixedRandomSource random(std::string(32, '\x5A'));
  kelvorn::TTarvel facade;
  facade.SetRandomSource(&random);
  if (facade.LoadFromBytes(input) != 1 || facade.EncryptionStatus() != 0) {
    return 0;
  }
  const int pages = facade.PageCount();
  facade.SetInformation(5, kelvorn::kCreatorText);
  if (facade.Encrypt("owner", "user", strength,
                     kelvorn::TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0)) != 1) {
    return 0;
  }
  const std::string output = facade.SaveToBytes();
  if (output.empty()) {
    return 0;
  }
  for (const char* password : {"user", "owner"}) {
    if (!kelvorn::VerifyProtectedBytes(output, password, pages).empty()) {
      std::abort();
    }
  }
  return 0;
}
