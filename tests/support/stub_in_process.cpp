/*
 * Fills in the stub's globals on the first call and returns at once on later ones; the static
 * arrays keep MessageBuffer and DialogCaption valid until exit.
 */
#include "support/stub_in_process.h"

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/stub_state.h"
#include "extract/streams.h"
#include "startup/unpack_catalogue.h"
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
