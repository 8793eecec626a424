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

// `longest` does not count the zero byte that ends the text. An empty text still takes that one
// byte, so the strings behind it keep their places.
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
  // The caption goes last, so leaving it out moves no other string; CaptionInHeader in the flags
  // tells whether it is there.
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
  // With the limit of 259, "C:\Games" takes 8 bytes and a separator, which leaves 250. The minimum
  // keeps a longer folder from wrapping below zero: it gives 0 and is refused.
  size_t room = LongestPath - std::min<size_t>(LongestPath, o.folder.size() + separator);
  if (room == 0) throw Refusal("the folder leaves no room for a name below it (paths have at most 259 bytes)");
  return room;
}

void CheckRoomBelowFolder(const ZipEntry& e, size_t room) {
  // Leading separators do not count: "/a/b.txt" has 8 bytes but needs 7. For a name of separators
  // alone the search finds nothing, and the minimum makes the length 0.
  size_t length = e.name.size() - std::min(e.name.size(), e.name.find_first_not_of("/\\"));
  if (length > room)
    throw Refusal("entry \"" + e.name + "\": its name does not fit below the folder, which leaves room for " +
                  std::to_string(room) + " bytes");
}

// Follows symbolic links, so a link to a folder is packed as a folder. A path that cannot be
// examined gives false and is then opened as an archive.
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

namespace {
// The part in front of the archive: the stub's image with the header block behind it and the
// language chosen in its record, and the parameter block (and its extension, where the stub
// has one) as they will be patched in.
struct StubLayout {
  Bytes prefix;
  size_t parameters, extension;  // where they lie in the prefix; extension NotFound: none
  SfxParametersRecord block;
  std::vector<std::string> languages;  // the stub's
};

StubLayout LayOutStub(const Stub& stub, const MakerOptions& options) {
  StubLayout layout;
  layout.parameters = FindMarker(stub.image, Unmasked(ParameterMarkerMasked), sizeof(SfxParametersRecord), "parameter");
  if (layout.parameters == NotFound) throw Refusal("the stub has no parameter block");
  layout.extension = FindMarker(stub.image, Unmasked(ExtensionMarkerMasked), sizeof(SfxExtensionRecord), "extension");
  size_t languageRecord = FindMarker(stub.image, Unmasked(LanguageMarkerMasked), sizeof(SfxLanguageRecord), "language");
  layout.languages = StubLanguages(stub.image, languageRecord);
  CheckStubSpeaks(stub, options.language, layout.languages);
  Bytes header = options.header ? HeaderBlock(options) : Bytes{};
  layout.prefix = stub.image;
  layout.prefix.insert(layout.prefix.end(), header.begin(), header.end());
  WriteLanguageChoice(layout.prefix, languageRecord, options.language);
  SfxParametersRecord& p = layout.block;
  p = {};
  std::memcpy(p.Marker, Unmasked(ParameterMarkerMasked).bytes, sizeof p.Marker);
  p.Flags = options.flags | (options.hasCaption ? CaptionInHeader : 0);
  p.HeaderBlockOffset = options.header ? static_cast<uint32_t>(stub.image.size()) : 0;
  p.ZipOffset = static_cast<uint32_t>(layout.prefix.size());
  return layout;
}

// The archive behind the prefix, from a folder or a ZIP archive; the end record's offset (0
// where it is not to be checked). What the entries ask of the stub goes into the layout's block.
uint64_t WriteArchive(OutputFile& out, const Stub& stub, StubLayout& layout, const MakerOptions& options,
                      const Password* password, ProgressLine* progress, SelfExtractor& made) {
  size_t room = RoomBelowFolder(options);
  ArchiveWriter w{out, layout.block.ZipOffset,
                  {layout.extension != NotFound, stub.path, EncryptionOf(options), password, progress, [&](const ZipEntry& e) {
                     CheckNameLength(e);
                     CheckRoomBelowFolder(e, room);
                     if (e.flags & FlagEncrypted) layout.block.Flags |= PasswordRequired;
                     if (e.isLink && !LinkTargetStaysInside(e.name.c_str(), e.linkTarget.c_str()))
                       made.outsideLinks.push_back("\"" + e.name + "\" -> \"" + e.linkTarget + "\"");
                   }}};
  Bytes comment;
  if (made.fromFolder) {
    made.leftOut = PackFolder(options.input, options.followLinks, options.compression, OutputIdentities(out), w);
  } else {
    InputFile in(options.input);
    ZipArchive archive = ReadZipArchive(in);
    // The self-extractor asks for one password for all of them.
    for (const ZipEntry& e : archive.entries)
      if (options.encrypt && (e.flags & FlagEncrypted) && !PasswordFits(in, e, *password)) made.otherPasswords.push_back(e.name);
    comment = archive.comment;
    WriteForStub(in, archive, w);
  }
  uint64_t endRecord = w.FinishArchive(comment);
  made.size = w.End();
  made.entries = w.Entries();
  made.encrypted = w.Encrypted();
  made.unpacked = w.TotalSize();
  return options.endCheck ? endRecord : 0;
}

// The parameter block (and the extension where a value needs it) patched into the prefix with
// what the archive came to, the self-check over all of it, and the prefix written.
void FinishStub(OutputFile& out, StubLayout& layout, const MakerOptions& options, uint64_t endRecord, uint64_t totalSize) {
  SfxParametersRecord& p = layout.block;
  p.EndRecordOffset = Field32(endRecord);
  p.TotalSize = Field32(totalSize);
  if (NeedsZip64(endRecord) || NeedsZip64(totalSize)) {
    SfxExtensionRecord x{};
    std::memcpy(x.Marker, Unmasked(ExtensionMarkerMasked).bytes, sizeof x.Marker);
    x.EndRecordOffset = endRecord;
    x.TotalSize = totalSize;
    std::memcpy(layout.prefix.data() + layout.extension, &x, sizeof x);
  }
  std::memcpy(layout.prefix.data() + layout.parameters, &p, sizeof p);
  if (options.selfCheck) {
    p.StubCrc = static_cast<uint32_t>(crc32(0, layout.prefix.data(), p.ZipOffset));
    std::memcpy(layout.prefix.data() + layout.parameters, &p, sizeof p);
  }
  WriteAt(out, layout.prefix.data(), layout.prefix.size(), 0);
}
}  // namespace

SelfExtractor MakeSelfExtractor(const Stub& stub, const MakerOptions& options, const Password* password,
                                ProgressLine* progress) {
  StubLayout layout = LayOutStub(stub, options);
  SelfExtractor made{0, 0, 0, {}, IsDirectory(options.input), 0, {}, {}, 0, layout.languages};
  OutputFile out(options.output);
  uint64_t endRecord = WriteArchive(out, stub, layout, options, password, progress, made);
  FinishStub(out, layout, options, endRecord, made.unpacked);
  CommitOutput(out, made.size);
  made.flags = layout.block.Flags;
  return made;
}
