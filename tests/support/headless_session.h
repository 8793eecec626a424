// A headless display for one test: the user's acts as a script, the transcript as lines.
#pragma once
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "support/tools.h"

class HeadlessSession {
 public:
  explicit HeadlessSession(const std::string& script = "");
  ~HeadlessSession();
  std::vector<std::string> Transcript() const;
  // The transcript lines that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const;

 private:
  ScratchFolder folder_;
};

// A dialog template in the Win16 in-memory format.
class TemplateBuilder {
 public:
  TemplateBuilder(DWORD style, int x, int y, int cx, int cy, const std::string& caption, int points = 8,
                  const std::string& face = "MS Sans Serif");
  TemplateBuilder& Item(int x, int y, int cx, int cy, WORD id, DWORD style, BYTE classCode, const std::string& text);
  TemplateBuilder& Item(int x, int y, int cx, int cy, WORD id, DWORD style, const std::string& className,
                        const std::string& text);
  std::vector<BYTE> Bytes() const;
  HGLOBAL Global() const;  // a global block holding the template, for DialogBoxIndirect

 private:
  void ItemHeader(int x, int y, int cx, int cy, WORD id, DWORD style);
  void Word(WORD w);
  void Dword(DWORD d);
  void String(const std::string& s);
  std::vector<BYTE> header_, items_;
  int count_ = 0;
};
