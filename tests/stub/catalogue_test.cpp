// The catalogue and the two templates as the build made them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "core/resources.h"
#include "extract/run_reports.h"
#include "extract/streams.h"
#include "platform/user.h"
#include "platform/user/dialog_template.h"
#include "startup/on_the_shell.h"
#include "support/stub_in_process.h"
#include "ui/main_dialog.h"

namespace {
size_t TextTotal(const DialogTemplate& t) {
  size_t total = 0;
  for (const DialogItem& item : t.items) total += item.text.size();
  return total;
}

TEST(Catalogue, TheTemplatesComeTo356And237Bytes) {
  PrepareStubInProcess();
  EXPECT_EQ(CatalogueMainTemplateSize(), 356u);
  DialogTemplate main;
  ASSERT_TRUE(ParseDialogTemplate(reinterpret_cast<const BYTE*>(CatalogueText(TextId::MainDialogTemplate)), 356, main));
  EXPECT_EQ(main.items.size(), 13u);
  EXPECT_EQ(TextTotal(main), 98u);
  EXPECT_EQ(main.items[3].text, "Dateien ohne Nachfrage &\xDC" "berschreiben");  // ANSI, untouched
  EXPECT_EQ(main.items[12].className, "meter");

  std::vector<uint8_t> password(600);
  EXPECT_EQ(InflateMemory(PasswordTemplateBlob, PasswordTemplateBlobSize, password.data(), 600), 0);
  EXPECT_EQ(PasswordTemplateSize, 237u);
  DialogTemplate p;
  ASSERT_TRUE(ParseDialogTemplate(password.data(), 237, p));
  EXPECT_EQ(p.caption, "Stowly Self-Extractor - Kennwort");
  EXPECT_EQ(p.items.size(), 4u);
  EXPECT_EQ(TextTotal(p), 105u);
  EXPECT_EQ(p.items[1].style, 0x508100A0u);
}

TEST(Catalogue, TextsAreAnsiWithTheirBlanks) {
  PrepareStubInProcess();
  EXPECT_STREQ(CatalogueText(TextId::AbortQuestion), "Unzip-Vorgang abbrechen ?");
  EXPECT_STREQ(CatalogueText(TextId::InUse), "Datei %s wird vom System verwendet. Datei wird \xFC" "bersprungen ...");
  EXPECT_STREQ(CatalogueText(TextId::Overwrite), "Datei %s ist bereits vorhanden. \xDC" "berschreiben ?");
  EXPECT_STREQ(CatalogueText(TextId::RunAfter), "Nach dem Unzip-Vorgang &ausf\xFChren: ");
  EXPECT_STREQ(CatalogueText(TextId::NoAutoWord), "NOAUTO");
  EXPECT_STREQ(CatalogueText(TextId::AutoWord), "AUTO");
  EXPECT_EQ(std::string(CatalogueText(TextId::NotFound)).rfind("Stowly nicht auf Ihrem System gefunden.\n\n", 0), 0u);
  EXPECT_STREQ(CatalogueText(TextId::ArchiveChanged), "ZIP ist besch\xE4" "digt oder wurde seit Erstellung der EXE Datei ver\xE4ndert");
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
