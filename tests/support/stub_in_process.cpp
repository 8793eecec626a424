#include "support/stub_in_process.h"

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "extract/streams.h"
#include "platform/kernel.h"
#include "startup/catalogue.h"
#include "startup/stub_state.h"
#include "ui/meter.h"

void PrepareStubInProcess() {
  static bool prepared;
  if (prepared) return;
  prepared = true;
  BuildCrcTable();
  InflateWindow = static_cast<uint8_t*>(LocalAlloc(LPTR, InflateWindowAllocation));
  InputBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StreamBufferAllocation));
  OutputBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StreamBufferAllocation));
  static char message[MessageBufferSize], caption[DialogCaptionSize];
  MessageBuffer = message;
  DialogCaption = caption;
  UnpackCatalogue();
  RegisterMeterClass(nullptr);
}
