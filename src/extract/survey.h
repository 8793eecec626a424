// The archive's local entries read as a run reads them, without a run: for --info, and for an
// unattended run that nobody can give a password.
#pragma once
#include <cstdint>

struct ArchiveSurveyRecord {
  uint64_t entries;
  uint64_t unpackedSize;
  bool encrypted;  // an entry's data are encrypted
};

// The entries up to the first record that is no local entry (or one the walk would find damaged).
ArchiveSurveyRecord SurveyArchive();
