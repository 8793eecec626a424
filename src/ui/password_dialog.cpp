#include "ui/password_dialog.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/resources.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/streams.h"
#include "extract/survey.h"
#include "platform/language.h"
#include "ui/main_dialog.h"

char* Password;

namespace {
enum : int { PasswordEdit = 402 };
constexpr unsigned UnpackedTemplateSize = 600;
bool passwordGiven;

// Frees the old block first, so text must not point into it, and a pointer obtained from
// RunPassword is stale afterwards. When memory runs out Password stays null, which both callers
// test.
void ReplacePassword(const char* text) {
  if (Password) GlobalFree(GlobalHandle(Password));
  Password = nullptr;
  size_t length = std::strlen(text);
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<DWORD>(length + 1));
  if (!block) return;
  Password = static_cast<char*>(GlobalLock(block));
  std::memcpy(Password, text, length + 1);
}

// The dialog's result for an unpacked template: 0 when the global block cannot be had.
int RunPasswordDialog(const uint8_t* unpacked, HWND owner) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, UnpackedTemplateSize);
  void* locked = block ? GlobalLock(block) : nullptr;
  if (!locked) {
    if (block) GlobalFree(block);
    return 0;
  }
  std::memcpy(locked, unpacked, UnpackedTemplateSize);
  int result = DialogBoxIndirect(Instance, block, owner, PasswordDialogProc);
  GlobalUnlock(block);
  GlobalFree(block);
  return result;
}
}  // namespace

const char* RunPassword() { return Password; }

bool GivePassword(const char* ansi) {
  ReplacePassword(ansi);
  passwordGiven = Password != nullptr;
  return passwordGiven;
}

BOOL AskPassword(HWND owner) {
  if (!CurrentEntry.encrypted || passwordGiven) return TRUE;
  // Nobody is left to answer the dialog of an unattended run: an archive that needs the
  // password ends as the missing password would end it, before anything is written; one whose
  // entries need none (marked as encrypted all the same) is unpacked without it.
  if (AutoMode && !UserCanAnswer()) {
    if (SurveyArchive().encrypted) ReportFatal(CatalogueText(TextId::NoPassword));
    return TRUE;
  }
  uint8_t* unpacked = static_cast<uint8_t*>(LocalAlloc(LPTR, UnpackedTemplateSize));
  if (!unpacked) ReportFatal(InterfaceTextOf(InterfaceText::NoResourceMemory));
  const CatalogueResource& resources = LanguageResources();
  uint8_t* compressed = static_cast<uint8_t*>(LocalAlloc(LPTR, resources.passwordTemplateBlobSize));
  if (!compressed) ReportHeaderInvalid();
  std::memcpy(compressed, resources.passwordTemplateBlob, resources.passwordTemplateBlobSize);
  RecordMemoryModeBlocks(compressed, unpacked);
  InflateMemory(compressed, resources.passwordTemplateBlobSize, unpacked, UnpackedTemplateSize);
  ClearMemoryModeBlocks();
  LocalFree(compressed);
  int result = RunPasswordDialog(unpacked, owner);
  LocalFree(unpacked);
  return (result & 0xFF) != 0;
}

BOOL PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CentreDialog(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) {
    char text[PasswordMaximum + 1];
    GetDlgItemText(dialog, PasswordEdit, text, sizeof text);
    // An empty entry keeps the dialog open, as does a failed allocation below. Longer input is cut
    // to 254 characters.
    if (!text[0]) return FALSE;
    ReplacePassword(text);
    if (Password) EndDialog(dialog, 1);
  } else if (wParam == IDCANCEL) {
    EndDialog(dialog, 0);
  }
  return FALSE;
}
