/*
 * Composes the one-line report on a finished self-extractor. It draws on the options for what was
 * asked and on the result for what came out, such as its flags, counts and languages. Optional
 * clauses are appended in a fixed order and left out where they do not apply, while the self-check
 * is mentioned either way.
 */
#include "maker/options.h"

#include "format/sfx_layout.h"
#include "maker/architectures.h"

namespace {
// The receiver's temporary folder as its system writes a variable: %TEMP% on Windows.
std::string TemporaryFolder(const std::string& arch) {
  // Needs the table's own spelling; a name not found there gets the Unix form.
  for (const Architecture& a : Architectures)
    if (arch == a.name && a.format == ProgramFormat::Pe) return "%TEMP%";
  return "$TEMP";
}
}  // namespace

std::string Summary(const MakerOptions& o, const SelfExtractor& made) {
  std::string line = o.output + ": " + std::to_string(made.entries) + (made.entries == 1 ? " entry, " : " entries, ") +
                     std::to_string(made.size) + " bytes, for " + o.arch + "; unpacks ";
  line += made.flags & AutoDefault ? "unattended" : "after a dialog";
  line += " into " + (FolderIgnored(o) || o.folder.empty() ? TemporaryFolder(o.arch) : "\"" + o.folder + "\"");
  line += ", in " + LanguageSpoken(o.language, made.languages);
  if (made.flags & OverwriteDefault) line += ", overwriting without asking";
  if (made.flags & PasswordRequired) line += ", asking for a password";
  if (made.encrypted > 0)
    line += ", " + std::to_string(made.encrypted) + (made.encrypted == 1 ? " entry" : " entries") + " encrypted with " +
            (o.zipCrypto ? "ZipCrypto" : "AES-256");
  if (!o.run.empty()) line += ", offering to run \"" + o.run + "\"";
  if (!o.message.empty()) line += ", with a message first";
  // hasCaption separates an empty caption, shown as "Setup", from none given, which adds no
  // clause.
  if (o.hasCaption) line += ", titled \"" + (o.caption.empty() ? std::string("Setup") : o.caption) + "\"";
  if (made.flags & WarnNoLongNames) line += ", warning without long names";
  if (made.flags & Use3dControls) line += ", 3-D controls";
  line += o.selfCheck ? ", self-check" : ", no self-check";
  if (!o.endCheck) line += ", no end check";
  return line;
}
