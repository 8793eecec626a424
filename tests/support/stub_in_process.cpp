#include "support/stub_in_process.h"

#include "codecs/crc32.h"
#include "extract/streams.h"
#include "startup/catalogue.h"
#include "startup/stub_state.h"
#include "ui/meter.h"

void PrepareStubInProcess() {
  static bool prepared;
  if (prepared) return;
  prepared = true;
  BuildCrcTable();
  AllocateStreamBuffers();
  static char message[MessageBufferSize], caption[DialogCaptionSize];
  MessageBuffer = message;
  DialogCaption = caption;
  UnpackCatalogue();
  RegisterMeterClass(nullptr);
}
