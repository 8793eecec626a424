// libFuzzer harness: any input is a dialog template; parsing never reads past its end.
#include <cstdint>

#include "platform/user/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DialogTemplate parsed;
  ParseDialogTemplate(data, size, parsed);
  return 0;
}
