// The catalogue and the two templates as the build made them from resources/ and po/, in every
// language of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/resources.h"
#include "core/stub_state.h"
#include "extract/run_reports.h"
#include "extract/streams.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user.h"
#include "platform/user/dialog_template.h"
#include "startup/on_the_shell.h"
#include "support/stub_in_process.h"
#include "ui/main_dialog.h"

namespace {
Bytes Unpacked(const uint8_t* blob, uint16_t blobSize, uint16_t size) {
  PrepareStubInProcess();  // the decoder's window
  Bytes unpacked(size + 1);
  EXPECT_EQ(InflateMemory(blob, blobSize, unpacked.data(), size), 0);
  unpacked.resize(size);
  return unpacked;
}

Bytes FileBytes(const std::string& name) {
  std::ifstream in(std::string(STOWLY_TEST_SOURCE) + "/stub/german_resources/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the items' own texts are added up; the caption and the class names are left out, so the
// totals below depend on nothing but the item texts.
size_t TextTotal(const DialogTemplate& t) {
  size_t total = 0;
  for (const DialogItem& item : t.items) total += item.text.size();
  return total;
}

DialogTemplate MainTemplate(const CatalogueResource& r) {
  Bytes catalogue = Unpacked(r.blob, r.blobSize, r.size);
  unsigned at = r.offsets[static_cast<int>(TextId::MainDialogTemplate)];
  DialogTemplate parsed;
  EXPECT_TRUE(ParseDialogTemplate(catalogue.data() + at, r.size - at, parsed));
  return parsed;
}

DialogTemplate PasswordTemplate(const CatalogueResource& r) {
  Bytes unpacked = Unpacked(r.passwordTemplateBlob, r.passwordTemplateBlobSize, r.passwordTemplateSize);
  DialogTemplate parsed;
  EXPECT_TRUE(ParseDialogTemplate(unpacked.data(), unpacked.size(), parsed));
  return parsed;
}

// The German catalogue and templates come out of po/de.po byte for byte as they were made when
// resources/ held the texts themselves (german_resources/: the catalogue unpacked, still in
// code page 850, and the password template).
TEST(Catalogue, GermanIsByteForByteTheLanguageAsDesigned) {
  ASSERT_STREQ(InterfaceLanguageCodes[0], "de");
  const CatalogueResource& german = CatalogueResources[0];
  EXPECT_EQ(Unpacked(german.blob, german.blobSize, german.size), FileBytes("catalogue.bin"));
  EXPECT_EQ(Unpacked(german.passwordTemplateBlob, german.passwordTemplateBlobSize, german.passwordTemplateSize),
            FileBytes("password_dialog.bin"));
  EXPECT_EQ(german.size - german.offsets[static_cast<int>(TextId::MainDialogTemplate)], 356);
  DialogTemplate main = MainTemplate(german);
  EXPECT_EQ(main.items.size(), 13u);
  EXPECT_EQ(TextTotal(main), 98u);
  EXPECT_EQ(main.items[3].text, "Dateien ohne Nachfrage &\xDC" "berschreiben");  // ANSI, untouched
  EXPECT_EQ(main.items[12].className, "meter");
  DialogTemplate password = PasswordTemplate(german);
  EXPECT_EQ(german.passwordTemplateSize, 237u);
  EXPECT_EQ(password.caption, "Stowly Self-Extractor - Kennwort");
  EXPECT_EQ(password.items.size(), 4u);
  EXPECT_EQ(TextTotal(password), 105u);
  EXPECT_EQ(password.items[1].style, 0x508100A0u);
}

struct CatalogueCase {
  TextId id;
  const char* language;
  const char* text;  // ANSI, as CatalogueText gives it
};

// Texts as the program shows them, with their blanks; the ones it works with (the switch words,
// the folder's suffix and variable, the archiver's name and section) alike in every language.
TEST(Catalogue, EachTextInEachLanguage) {
  const CatalogueCase cases[] = {
      {TextId::AbortQuestion, "de", "Unzip-Vorgang abbrechen ?"},
      {TextId::AbortQuestion, "en", "Cancel unzipping?"},
      {TextId::InUse, "de", "Datei %s wird vom System verwendet. Datei wird \xFC" "bersprungen ..."},
      {TextId::InUse, "en", "The file %s is in use by the system and is skipped ..."},
      {TextId::Overwrite, "de", "Datei %s ist bereits vorhanden. \xDC" "berschreiben ?"},
      {TextId::Overwrite, "en", "The file %s already exists. Overwrite?"},
      {TextId::RunAfter, "de", "Nach dem Unzip-Vorgang &ausf\xFChren: "},
      {TextId::RunAfter, "en", "&Run after unzipping: "},
      {TextId::Success, "de", "%lu Dateien erfolgreich mit Unzip entpackt"},
      {TextId::Success, "en", "%lu file(s) unzipped successfully"},
      {TextId::TestPassed, "de", "%lu Eintr\xE4ge gepr\xFC" "ft: alle unversehrt"},
      {TextId::TestPassed, "en", "Entries tested: %lu, all intact"},
      {TextId::BadCrc, "en", "ZIP damaged: file %s: bad checksum %08lx (should be %08lx). Possible cause: file transfer error."},
      {TextId::ArchiveChanged, "de", "ZIP ist besch\xE4" "digt oder wurde seit Erstellung der EXE Datei ver\xE4ndert"},
      {TextId::ArchiveChanged, "en", "ZIP damaged or changed since the EXE file was made"},
      {TextId::LongNamesWarning, "en",
       "This file should be used only under Windows 95 or a system with compatible support for long file names (LFN).\n"
       "Under the version of Windows that is running, long file names will probably be cut short. This could cause "
       "problems later.\n\nContinue anyway?"},
      {TextId::Setup, "en", "Setup"},
      {TextId::NoAutoWord, "de", "NOAUTO"},
      {TextId::NoAutoWord, "en", "NOAUTO"},
      {TextId::AutoWord, "de", "AUTO"},
      {TextId::AutoWord, "en", "AUTO"},
      {TextId::TempSuffix, "en", "\\TEMP"},
      {TextId::TempVariable, "en", "TEMP="},
      {TextId::ProductName, "en", "Stowly"},
      {TextId::Extensions, "en", "Extensions"},
  };
  for (const CatalogueCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(static_cast<int>(c.id)));
    size_t language = LanguageOfCode(c.language);
    ASSERT_LT(language, InterfaceLanguageCount);
    UseLanguageInProcess(language);
    EXPECT_STREQ(CatalogueText(c.id), c.text);
  }
  UseLanguageInProcess(0);
}

// What the program works with rather than shows is the German text in every language.
TEST(Catalogue, WorkingTextsAreTheSameInEveryLanguage) {
  const TextId working[] = {TextId::NoAutoWord, TextId::AutoWord,    TextId::TempSuffix,
                            TextId::TempVariable, TextId::ProductName, TextId::Extensions};
  UseLanguageInProcess(0);
  std::vector<std::string> german;
  for (TextId id : working) german.push_back(CatalogueText(id));
  for (size_t language = 1; language < InterfaceLanguageCount; language++) {
    UseLanguageInProcess(language);
    for (size_t i = 0; i < std::size(working); i++) EXPECT_EQ(CatalogueText(working[i]), german[i]) << InterfaceLanguageCodes[language];
  }
  UseLanguageInProcess(0);
}

// The printf conversions of a text, in order: what its arguments must match.
std::vector<std::string> Conversions(const std::string& text) {
  static const std::regex conversion("%[-0-9.]*l?[sdux]");
  std::vector<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), conversion), end; i != end; ++i) found.push_back(i->str());
  return found;
}

TEST(Catalogue, EveryLanguageTakesTheGermanArguments) {
  for (size_t language = 1; language < InterfaceLanguageCount; language++) {
    SCOPED_TRACE(InterfaceLanguageCodes[language]);
    for (int id = 0; id < static_cast<int>(TextId::MainDialogTemplate); id++) {
      UseLanguageInProcess(0);
      std::vector<std::string> german = Conversions(CatalogueText(static_cast<TextId>(id)));
      UseLanguageInProcess(language);
      EXPECT_EQ(Conversions(CatalogueText(static_cast<TextId>(id))), german) << "catalogue text " << id;
    }
    for (size_t id = 0; id < InterfaceTextCount; id++)
      EXPECT_EQ(Conversions(InterfaceTexts[language][id]), Conversions(InterfaceTexts[0][id])) << "interface text " << id;
  }
  UseLanguageInProcess(0);
}

// The letter after "&", in capitals; 0 for a text without one.
char Mnemonic(const std::string& ansi) {
  for (size_t i = 0; i + 1 < ansi.size(); i++) {
    if (ansi[i] != '&') continue;
    if (ansi[i + 1] != '&') return AnsiUpper(ansi[i + 1]);
    i++;
  }
  return 0;
}

void ExpectUnique(const std::vector<std::string>& texts, const std::string& dialog) {
  std::set<char> letters;
  for (const std::string& text : texts) {
    char letter = Mnemonic(text);
    EXPECT_TRUE(!letter || letters.insert(letter).second) << dialog << ": " << text;
  }
}

// Alt and a letter reach one control: the main dialog's buttons and labels with the run-after
// check box's, the password dialog's, a message box's buttons.
TEST(Catalogue, EveryDialogsLettersAreUniqueInEveryLanguage) {
  for (size_t language = 0; language < InterfaceLanguageCount; language++) {
    SCOPED_TRACE(InterfaceLanguageCodes[language]);
    UseLanguageInProcess(language);
    std::vector<std::string> main{CatalogueText(TextId::RunAfter)}, password, box;
    for (const DialogItem& item : MainTemplate(CatalogueResources[language]).items) main.push_back(item.text);
    for (const DialogItem& item : PasswordTemplate(CatalogueResources[language]).items) password.push_back(item.text);
    for (InterfaceText button : {InterfaceText::ButtonOk, InterfaceText::ButtonCancel, InterfaceText::ButtonYes, InterfaceText::ButtonNo})
      box.push_back(InterfaceTextOf(button));
    ExpectUnique(main, "main dialog");
    ExpectUnique(password, "password dialog");
    ExpectUnique(box, "message box");
    EXPECT_EQ(std::count_if(main.begin(), main.end(), [](const std::string& t) { return Mnemonic(t) != 0; }), 8);
  }
  UseLanguageInProcess(0);
}

// The file count of the success text is not cut to 16 bits (it was "-2 Dateien" for 65,534),
// neither in the dialog (its status line and box) nor in the line that stays on the shell.
TEST(Catalogue, TheSuccessTextCountsAnyNumberOfEntries) {
  PrepareStubInProcess();
  ExitStatusRecord before = ExitStatus;
  NoteRunCompleted();
  std::strcpy(TargetFolder, "/ziel");
  for (unsigned long count : {65534ul, 65535ul, 65536ul, 3000000ul}) {
    RunProgress.filesDone = static_cast<uint32_t>(count);
    char text[100];
    FormatSuccess(text, sizeof text);
    const std::string success = std::to_string(count) + " Dateien erfolgreich mit Unzip entpackt";
    EXPECT_EQ(std::string(text), success);
    EXPECT_EQ(RunSummaryLine(), success + ": /ziel");
  }
  ExitStatus = before;
}
}  // namespace
