// A self-extractor: the stub with its parameter block patched, the header block, the archive,
// written to the output as the archive is made.
#pragma once
#include <string>
#include <vector>

#include "maker/compression.h"
#include "maker/entry_encryption.h"
#include "maker/languages.h"
#include "maker/progress.h"
#include "maker/stub.h"

struct MakerOptions {
  std::string stub, arch, output, input;
  std::string folder, run, message, caption;
  bool hasCaption = false;
  uint16_t flags = 0;
  bool selfCheck = true, endCheck = true, header = true, followLinks = false;
  bool encrypt = false, zipCrypto = false, hasPasswordFile = false;
  std::string passwordFile;  // a path; the password itself is never among the options
  std::string method, level;  // as given: the method's name, the level's digit
  Compression compression;    // of a folder's files, from them
  std::string language = DefaultLanguage;  // a code of the stub's languages, or "auto"
};
Encryption EncryptionOf(const MakerOptions& options);

struct SelfExtractor {
  uint64_t size;
  size_t entries;
  uint16_t flags;  // as the stub will apply them
  // Links that the stub will refuse, since they lead outside the destination: NAME -> TARGET.
  std::vector<std::string> outsideLinks;
  bool fromFolder;   // else from a ZIP archive, whose entries were taken as they are
  size_t encrypted;  // entries the maker encrypted
  // Entries that were encrypted already, with another password than the one given.
  std::vector<std::string> otherPasswords;
  // What a folder holds that is neither file, folder nor link (a FIFO, a socket, a device),
  // left out: "NAME" is a KIND.
  std::vector<std::string> leftOut;
  uint64_t unpacked = 0;  // the entries' size unpacked
  std::vector<std::string> languages;  // the stub's, by code, the default first
};

// From options.input, a ZIP archive or a folder, into options.output; `password` is needed where
// the options ask for encryption. `progress`, where given, is told how far the writing is.
SelfExtractor MakeSelfExtractor(const Stub& stub, const MakerOptions& options, const Password* password,
                                ProgressLine* progress = nullptr);
// A folder that the stub replaces by the one from TEMP: both --auto and --overwrite empty it.
bool FolderIgnored(const MakerOptions& options);
