#include "maker/self_extractor.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "extract/paths.h"
#include "format/sfx_layout.h"
#include "maker/folder_archive.h"
#include "maker/zip_archive.h"
#include "platform/text.h"

namespace {
constexpr size_t NotFound = SIZE_MAX;

// Where the stub holds `marker`, which may occur once; NotFound where it does not occur.
size_t FindMarker(const Bytes& stub, const MarkerBytes& marker, size_t recordSize, const char* what) {
  size_t found = NotFound, count = 0;
  for (size_t at = 0; at + recordSize <= stub.size(); at++)
    if (std::memcmp(stub.data() + at, marker.bytes, sizeof marker.bytes) == 0) {
      found = at;
      count++;
    }
  if (count > 1) throw Refusal(std::string("the stub holds its ") + what + " marker more than once");
  return found;
}

void AppendString(Bytes& block, const std::string& text, size_t longest, const char* what) {
  if (text.size() > longest) throw Refusal(std::string(what) + " is longer than " + std::to_string(longest) + " bytes");
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
}

// The strings are stored as given: the stub leaves UTF-8 as it is wherever it converts.
Bytes HeaderBlock(const MakerOptions& o) {
  Bytes strings;
  AppendString(strings, o.folder, LongestFolder, "the folder");
  AppendString(strings, o.run, LongestRunCommand, "the command to run");
  AppendString(strings, "", 0, "");
  AppendString(strings, o.message, LongestStartupMessage, "the message");
  if (o.hasCaption) AppendString(strings, o.caption, LongestCaption, "the caption");
  Bytes out = Deflated(strings);
  if (out.size() > HeaderBlockLimit) throw Refusal("the header block comes to more than " + std::to_string(HeaderBlockLimit) + " bytes");
  return out;
}

// The stub writes below the folder what fits 259 bytes; "." and an empty folder are known only
// where the self-extractor runs (no limit here).
size_t RoomBelowFolder(const MakerOptions& o) {
  if (!o.header || o.folder.empty() || o.folder == "." || FolderIgnored(o)) return LongestPath;
  bool separator = o.folder.back() != '/' && o.folder.back() != '\\';
  size_t room = LongestPath - std::min<size_t>(LongestPath, o.folder.size() + separator);
  if (room == 0) throw Refusal("the folder leaves no room for a name below it (paths have at most 259 bytes)");
  return room;
}

void CheckRoomBelowFolder(const ZipEntry& e, size_t room) {
  size_t length = e.name.size() - std::min(e.name.size(), e.name.find_first_not_of("/\\"));
  if (length > room)
    throw Refusal("entry \"" + e.name + "\": its name does not fit below the folder, which leaves room for " +
                  std::to_string(room) + " bytes");
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The output and its temporary file, which a folder that holds them leaves out.
std::vector<std::pair<uint64_t, uint64_t>> OutputIdentities(const OutputFile& out) {
  std::vector<std::pair<uint64_t, uint64_t>> identities{FileIdentity(out.fd)};
  struct stat info;
  if (stat(out.destination.c_str(), &info) == 0) identities.emplace_back(info.st_dev, info.st_ino);
  return identities;
}

uint32_t Field32(uint64_t value) { return NeedsZip64(value) ? ExtendedValue : static_cast<uint32_t>(value); }

// The codes its language record lists; a stub without the record speaks German alone.
std::vector<std::string> StubLanguages(const Bytes& stub, size_t record) {
  if (record == NotFound) return {DefaultLanguage};
  SfxLanguageRecord r;
  std::memcpy(&r, stub.data() + record, sizeof r);
  return Words(std::string(r.Available, strnlen(r.Available, sizeof r.Available)));
}

std::string Listed(const std::vector<std::string>& codes) {
  std::string list;
  for (const std::string& code : codes) list += (list.empty() ? "" : ", ") + code;
  return list;
}

// "auto" falls back on English for every locale that is not one of the stub's.
void CheckStubSpeaks(const Stub& stub, const std::string& choice, const std::vector<std::string>& languages) {
  std::string needed = choice == AutomaticLanguage ? "en" : choice;
  if (std::find(languages.begin(), languages.end(), needed) != languages.end()) return;
  throw Refusal("the stub " + stub.path + " has no " + LanguageName(needed) + " texts (it speaks " + Listed(languages) +
                "), which --language " + choice + " needs");
}

void WriteLanguageChoice(Bytes& prefix, size_t record, const std::string& choice) {
  if (record == NotFound) return;
  SfxLanguageRecord r;
  std::memcpy(&r, prefix.data() + record, sizeof r);
  std::memset(r.Chosen, 0, sizeof r.Chosen);
  std::memcpy(r.Chosen, choice.data(), std::min(choice.size(), sizeof r.Chosen - 1));
  std::memcpy(prefix.data() + record, &r, sizeof r);
}
}  // namespace

bool FolderIgnored(const MakerOptions& o) { return (o.flags & AutoDefault) && (o.flags & OverwriteDefault); }

Encryption EncryptionOf(const MakerOptions& o) {
  return !o.encrypt ? Encryption::None : o.zipCrypto ? Encryption::ZipCrypto : Encryption::Aes256;
}

SelfExtractor MakeSelfExtractor(const Stub& stub, const MakerOptions& options, const Password* password,
                                ProgressLine* progress) {
  size_t parameters = FindMarker(stub.image, Unmasked(ParameterMarkerMasked), sizeof(SfxParametersRecord), "parameter");
  if (parameters == NotFound) throw Refusal("the stub has no parameter block");
  size_t extension = FindMarker(stub.image, Unmasked(ExtensionMarkerMasked), sizeof(SfxExtensionRecord), "extension");
  size_t languageRecord = FindMarker(stub.image, Unmasked(LanguageMarkerMasked), sizeof(SfxLanguageRecord), "language");
  std::vector<std::string> languages = StubLanguages(stub.image, languageRecord);
  CheckStubSpeaks(stub, options.language, languages);
  size_t room = RoomBelowFolder(options);
  Bytes header = options.header ? HeaderBlock(options) : Bytes{}, prefix = stub.image;
  prefix.insert(prefix.end(), header.begin(), header.end());
  WriteLanguageChoice(prefix, languageRecord, options.language);
  SfxParametersRecord p{};
  std::memcpy(p.Marker, Unmasked(ParameterMarkerMasked).bytes, sizeof p.Marker);
  p.Flags = options.flags | (options.hasCaption ? CaptionInHeader : 0);
  p.HeaderBlockOffset = options.header ? static_cast<uint32_t>(stub.image.size()) : 0;
  p.ZipOffset = static_cast<uint32_t>(prefix.size());

  SelfExtractor made{0, 0, 0, {}, 0, {}, {}, languages};
  OutputFile out(options.output);
  ArchiveWriter w{out, p.ZipOffset, extension != NotFound, stub.path, [&](const ZipEntry& e) {
                    CheckNameLength(e);
                    CheckRoomBelowFolder(e, room);
                    if (e.flags & FlagEncrypted) p.Flags |= PasswordRequired;
                    if (e.isLink && !LinkTargetStaysInside(e.name.c_str(), e.linkTarget.c_str()))
                      made.outsideLinks.push_back("\"" + e.name + "\" -> \"" + e.linkTarget + "\"");
                  }};
  w.encryption = EncryptionOf(options);
  w.password = password;
  w.progress = progress;
  Bytes comment;
  if (IsDirectory(options.input)) {
    made.leftOut = PackFolder(options.input, options.followLinks, OutputIdentities(out), w);
  } else {
    InputFile in(options.input);
    ZipArchive archive = ReadZipArchive(in);
    // The self-extractor asks for one password for all of them.
    for (const ZipEntry& e : archive.entries)
      if (w.encryption != Encryption::None && (e.flags & FlagEncrypted) && !PasswordFits(in, e, *password))
        made.otherPasswords.push_back(e.name);
    comment = archive.comment;
    WriteForStub(in, archive, w);
  }
  uint64_t endRecord = FinishArchive(w, comment);
  if (!options.endCheck) endRecord = 0;

  p.EndRecordOffset = Field32(endRecord);
  p.TotalSize = Field32(w.totalSize);
  if (NeedsZip64(endRecord) || NeedsZip64(w.totalSize)) {
    SfxExtensionRecord x{};
    std::memcpy(x.Marker, Unmasked(ExtensionMarkerMasked).bytes, sizeof x.Marker);
    x.EndRecordOffset = endRecord;
    x.TotalSize = w.totalSize;
    std::memcpy(prefix.data() + extension, &x, sizeof x);
  }
  std::memcpy(prefix.data() + parameters, &p, sizeof p);
  if (options.selfCheck) {
    p.StubCrc = static_cast<uint32_t>(crc32(0, prefix.data(), p.ZipOffset));
    std::memcpy(prefix.data() + parameters, &p, sizeof p);
  }
  WriteAt(out, prefix.data(), prefix.size(), 0);
  CommitOutput(out, w.position);
  made.size = w.position;
  made.entries = w.entries;
  made.flags = p.Flags;
  made.encrypted = w.encrypted;
  return made;
}
