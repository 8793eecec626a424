#include "extract/encryption_header.h"

#include "codecs/zipcrypt.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "extract/decrypt_ahead.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"

bool CheckEncryptionHeader() {
  if (!RunPassword()) return false;
  constexpr uint16_t HeaderSize = EncryptionHeaderSize;
  uint8_t header[HeaderSize];
  // Data shorter than its own header is damage, not a failing disk.
  if (CurrentEntry.header.compressedSize < HeaderSize) ReportFatal(CatalogueText(TextId::ArchiveChanged));
  if (FileRead(ArchiveFile, header, HeaderSize) != HeaderSize) ReportReadError();
  CurrentEntry.header.compressedSize -= HeaderSize;
  FinishDecrypting();  // the keys of the entry before may still be in use
  InitKeys(RunPassword());
  DecryptBytes(header, HeaderSize);
  uint8_t check = CurrentEntry.hasDescriptor ? CurrentEntry.header.modTime >> 8 : CurrentEntry.header.crc >> 24;
  return header[HeaderSize - 1] == check;
}
