#include "maker/self_extractor.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "extract/paths.h"
#include "format/sfx_layout.h"

namespace {

size_t FindMarker(const Bytes& stub) {
  size_t found = 0, count = 0;
  for (size_t at = 0; at + sizeof(SfxParametersRecord) <= stub.size(); at++)
    if (std::memcmp(stub.data() + at, ParameterMarker, sizeof ParameterMarker) == 0) {
      found = at;
      count++;
    }
  if (count != 1) throw Refusal(count ? "the stub holds its parameter marker more than once" : "the stub has no parameter block");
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
// The stub writes below the folder what fits 259 bytes; "." and an empty folder are
// known only where the self-extractor runs.
void CheckRoomBelowFolder(const MakerOptions& o, const ZipArchive& archive) {
  if (!o.header || o.folder.empty() || o.folder == "." || FolderIgnored(o)) return;
  bool separator = o.folder.back() != '/' && o.folder.back() != '\\';
  size_t room = LongestPath - std::min<size_t>(LongestPath, o.folder.size() + separator);
  if (room == 0) throw Refusal("the folder leaves no room for a name below it (paths have at most 259 bytes)");
  for (const ZipEntry& e : archive.entries) {
    size_t length = e.name.size() - std::min(e.name.size(), e.name.find_first_not_of("/\\"));
    if (length > room)
      throw Refusal("entry \"" + e.name + "\": its name does not fit below the folder, which leaves room for " +
                    std::to_string(room) + " bytes");
  }
}
}  // namespace

bool FolderIgnored(const MakerOptions& o) { return (o.flags & AutoDefault) && (o.flags & OverwriteDefault); }

Encryption EncryptionOf(const MakerOptions& o) {
  return !o.encrypt ? Encryption::None : o.zipCrypto ? Encryption::ZipCrypto : Encryption::Aes256;
}

SelfExtractor BuildSelfExtractor(const Bytes& stub, const Bytes& zip, const MakerOptions& options, const Password* password) {
  size_t parameters = FindMarker(stub);
  ZipArchive archive = ReadZipArchive(zip);
  CheckRoomBelowFolder(options, archive);
  SfxParametersRecord p{};
  std::memcpy(p.Marker, ParameterMarker, sizeof ParameterMarker);
  p.Flags = options.flags | (options.hasCaption ? CaptionInHeader : 0);
  uint64_t total = 0;
  Encryption encryption = EncryptionOf(options);
  SelfExtractor made{{}, archive.entries.size(), 0, {}, 0, {}};
  for (const ZipEntry& e : archive.entries) {
    total += e.uncompressedSize;
    if (e.isLink && !LinkTargetStaysInside(e.name.c_str(), e.linkTarget.c_str()))
      made.outsideLinks.push_back("\"" + e.name + "\" -> \"" + e.linkTarget + "\"");
    made.encrypted += WillEncrypt(encryption, e);
    // The self-extractor asks for one password for all of them.
    if (encryption != Encryption::None && (e.flags & FlagEncrypted) && !PasswordFits(zip, e, *password))
      made.otherPasswords.push_back(e.name);
  }
  if (total > 0xFFFFFFFFu) throw Refusal("the archive unpacks to more than 4 GiB");
  p.TotalSize = static_cast<uint32_t>(total);

  Bytes header = options.header ? HeaderBlock(options) : Bytes{};
  p.HeaderBlockOffset = options.header ? static_cast<uint32_t>(stub.size()) : 0;
  p.ZipOffset = static_cast<uint32_t>(stub.size() + header.size());
  uint32_t endRecord;
  Bytes rebuilt = WriteForStub(zip, archive, p.ZipOffset, &endRecord, encryption, password);
  if (p.ZipOffset + rebuilt.size() > 0xFFFFFFFFu) throw Refusal("the self-extractor would be larger than 4 GiB");
  for (const ZipEntry& e : archive.entries)
    if (e.flags & FlagEncrypted) p.Flags |= PasswordRequired;
  p.EndRecordOffset = options.endCheck ? p.ZipOffset + endRecord : 0;

  Bytes out = stub;
  out.insert(out.end(), header.begin(), header.end());
  std::memcpy(out.data() + parameters, &p, sizeof p);
  if (options.selfCheck) {
    p.StubCrc = static_cast<uint32_t>(crc32(0, out.data(), p.ZipOffset));
    std::memcpy(out.data() + parameters, &p, sizeof p);
  }
  out.insert(out.end(), rebuilt.begin(), rebuilt.end());
  made.file = std::move(out);
  made.flags = p.Flags;
  return made;
}
