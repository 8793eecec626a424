#include "extract/survey.h"

#include "core/parameters.h"
#include "extract/walker.h"

ArchiveSurveyRecord SurveyArchive() {
  ArchiveSurveyRecord survey{};
  CurrentEntryRecord entry;
  for (uint64_t at = SfxParameters.ZipOffset; PeekLocalEntry(at, &entry) && entry.nextRecord > at; at = entry.nextRecord) {
    survey.entries++;
    survey.unpackedSize += entry.uncompressedSize;
    survey.encrypted = survey.encrypted || entry.encrypted;
  }
  return survey;
}
