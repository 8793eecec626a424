// stowly-mksfx: builds a self-extractor from the stub and an existing ZIP archive.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "maker/self_extractor.h"
#include "startup/parameters.h"

namespace {
const char Usage[] =
    "usage: stowly-mksfx [--stub FILE] [--folder DIR] [--run COMMAND] [--message TEXT] [--caption TEXT]\n"
    "                    [--auto] [--overwrite] [--3d] [--warn-no-long-names] [--password-required]\n"
    "                    [--no-self-check] [--no-end-check] [--no-header] -o OUTPUT ARCHIVE.zip\n";

Bytes ReadAll(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal(std::string("cannot read the ") + what + " " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string StubBesideMaker() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, n) : "";
  return path.substr(0, path.find_last_of('/') + 1) + "stowly-sfx";
}

bool Parse(int argc, char** argv, MakerOptions& o) {
  o.stub = StubBesideMaker();
  struct Flag {
    const char* name;
    uint16_t bit;
  } flags[] = {{"--auto", AutoDefault}, {"--overwrite", OverwriteDefault}, {"--3d", Use3dControls},
               {"--warn-no-long-names", WarnNoLongNames}, {"--password-required", PasswordRequired}};
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool known = false;
    for (const Flag& f : flags)
      if (a == f.name) {
        o.flags |= f.bit;
        known = true;
      }
    if (known) continue;
    if (a == "--stub" || a == "--folder" || a == "--run" || a == "--message" || a == "--caption" || a == "-o") {
      std::string& into = a == "--stub" ? o.stub : a == "--folder" ? o.folder : a == "--run" ? o.run
                          : a == "--message" ? o.message : a == "--caption" ? o.caption : o.output;
      if (!value(into)) return false;
      if (a == "--caption") o.hasCaption = true;
    } else if (a == "--no-self-check") {
      o.selfCheck = false;
    } else if (a == "--no-end-check") {
      o.endCheck = false;
    } else if (a == "--no-header") {
      o.header = false;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o.archive.empty()) {
      o.archive = a;
    } else {
      return false;
    }
  }
  return !o.output.empty() && !o.archive.empty();
}
}  // namespace

int main(int argc, char** argv) {
  MakerOptions options;
  if (!Parse(argc, argv, options)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  try {
    Bytes result = BuildSelfExtractor(ReadAll(options.stub, "stub"), ReadAll(options.archive, "archive"), options);
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
    out.close();
    if (!out) throw Refusal("cannot write " + options.output);
    chmod(options.output.c_str(), 0755);
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "stowly-mksfx: %s\n", refusal.what());
    return 1;
  }
  return 0;
}
