#include "extract/survey.h"

#include "core/parameters.h"
#include "extract/archive_reader.h"

// Bounded as the walk bounds its records: by the end record where it is checked, else by the
// end of the file; the file's position is where it was. The reader's buffer, as the others',
// is kept for the program's life.
ArchiveSurveyRecord SurveyArchive() {
  static RecordReaderRecord reader;
  ArchiveSurveyRecord survey{};
  if (!PrepareRecordReader(reader)) return survey;
  uint64_t endRecord = EndRecordOffsetOfFile(), position = FileSeekLarge(ArchiveFile, 0, 1);
  RecordBoundRecord bound{endRecord ? endRecord : FileSeekLarge(ArchiveFile, 0, 2), endRecord != 0};
  FileSeekLarge(ArchiveFile, position, 0);
  EntryPlan plan;
  for (uint64_t at = SfxParameters.ZipOffset; PeekEntryPlan(reader, at, bound, &plan); at = plan.nextRecord) {
    survey.entries++;
    survey.unpackedSize += plan.uncompressedSize;
    survey.encrypted = survey.encrypted || plan.encrypted;
  }
  return survey;
}
