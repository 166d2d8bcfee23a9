// libFuzzer target for the converter (built and run by fuzz.sh, not by the test run).
// Besides crashes and sanitizer reports it stops on two broken promises: a refusal without a
// reason, and an output that does not convert to itself again.
#include <cstdint>
#include <string>

#include "plutil/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlistLimits limits;
  limits.max_output = 1 << 20;  // small, so exponential inputs cost milliseconds
  std::string xml, error;
  if (!ConvertPlistToXmlString(data, size, xml, error, limits)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::string again;
  if (!ConvertPlistToXmlString(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), again,
                               error, limits) ||
      again != xml) {
    __builtin_trap();
  }
  return 0;
}
