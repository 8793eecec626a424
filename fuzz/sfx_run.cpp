#include "sfx_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/resources.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/program_streams.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "format/zip_format.h"
#include "output_tree.h"
#include "platform/dos/placed_files.h"
#include "platform/kernel.h"
#include "recording_display.h"
#include "startup/archive.h"
#include "startup/unpack_catalogue.h"
#include "ui/password_dialog.h"

// The harness links with --wrap for the run's entry point and the walk's step for each entry: it
// counts the runs that reach them.
extern "C" int __real__Z13RunExtractionv();
extern "C" void __real__Z12ExtractEntryv();
// And for the forgetting of the files mapped into the process, which every run does at its start:
// here they are the same for every run, and reading them again took a tenth of a run's time.
// They are forgotten once, after the harness's file is no longer mapped (ModuleOf).
extern "C" void __real__Z17ForgetMappedFilesv();
extern "C" void __wrap__Z17ForgetMappedFilesv() {}

namespace {
struct Figures {
  unsigned long long inputs, inputsReachingWalk, inputsReachingEntry, walks, entries;
  bool printed;
  ~Figures() { PrintFigures(); }
} figures;

struct Scratch {
  std::string folder, file, destination, home;
  int fd = -1, folderFd = -1;
  ino_t destinationInode = 0;
  HINSTANCE module = nullptr;
  RecordingDisplay* display = nullptr;
};

std::string ScratchRoot() {
  const char* given = std::getenv("TMPDIR");
  if (given && *given) return given;
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

// The self-extractor's file is mapped while the program looks it up, so that the program takes
// it for a module of its own: GetModuleFileName then names it, and StubMain opens it as its file.
HINSTANCE ModuleOf(const Scratch& s) {
  if (ftruncate(s.fd, 4096) != 0) return nullptr;
  void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, s.fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  HINSTANCE module = GetModuleHandle(s.file.c_str());
  munmap(mapped, 4096);
  __real__Z17ForgetMappedFilesv();
  return module;
}

Scratch& Prepared() {
  static Scratch s;
  if (s.module) return s;
  std::string pattern = ScratchRoot() + "/stowly-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  s.folder = pattern;
  s.file = s.folder + "/setup.exe";
  s.destination = s.folder + "/out";
  char* home = get_current_dir_name();
  s.home = home ? home : "/";
  std::free(home);
  struct stat made;
  if (mkdir(s.destination.c_str(), 0700) != 0 || stat(s.destination.c_str(), &made) != 0) std::abort();
  s.destinationInode = made.st_ino;
  s.folderFd = open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  s.fd = open(s.file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  s.display = &InstallRecordingDisplay();
  if (s.fd >= 0) s.module = ModuleOf(s);
  if (!s.module) {
    std::fprintf(stderr, "the harness cannot make its self-extractor in %s\n", s.folder.c_str());
    std::abort();
  }
  static char password[] = "fuzz";
  GivePassword(password);
  std::atexit([] {
    EmptyFolder(Prepared().folder);
    rmdir(Prepared().folder.c_str());
  });
  return s;
}

// A run may write below its destination alone: anything else in the scratch folder (a name that
// climbed out by one step), or another folder at the destination's name, ends the harness.
// Writes further out fail for the unprivileged user, but in a folder anyone may write.
void RefuseWritesBeside(const Scratch& s) {
  alignas(8) char buffer[4096];
  std::string others;
  if (lseek(s.folderFd, 0, SEEK_SET) != 0) std::abort();
  for (long got; (got = syscall(SYS_getdents64, s.folderFd, buffer, sizeof buffer)) > 0;)
    for (long at = 0; at < got;) {
      const char* name = buffer + at + 19;  // after the inode, offset, length and type
      at += *reinterpret_cast<const unsigned short*>(buffer + at + 16);
      if (std::strcmp(name, ".") && std::strcmp(name, "..") && std::strcmp(name, "out") && std::strcmp(name, "setup.exe"))
        others += std::string(" ") + name;
    }
  struct stat destination;
  bool same = fstatat(s.folderFd, "out", &destination, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(destination.st_mode) &&
              destination.st_ino == s.destinationInode;
  if (others.empty() && same) return;
  std::fprintf(stderr, "==== the run wrote beside its destination in %s:%s%s\n", s.folder.c_str(), others.c_str(),
               same ? "" : " (the destination is another)");
  PrintFigures();
  std::abort();
}

// Written over the last input and cut to size: the file's pages stay.
void WriteArchive(const Scratch& s, const uint8_t* data, size_t size) {
  if ((size && pwrite(s.fd, data, size, 0) != static_cast<ssize_t>(size)) || ftruncate(s.fd, static_cast<off_t>(size)) != 0)
    std::abort();
}

// The last end record, as the maker finds it; 0 where there is none.
uint32_t EndRecordOf(const uint8_t* data, size_t size) {
  for (size_t at = size >= EndRecordSize ? size - EndRecordSize + 1 : 0; at-- > 0;)
    if (SignatureAt(data + at) == EndRecordSignature) return static_cast<uint32_t>(at);
  return 0;
}

void SetParameters(const uint8_t* data, size_t size) {
  SfxParameters.StubCrc = 0;  // no self-check
  SfxParameters.ZipOffset = 0;
  SfxParameters.HeaderBlockOffset = 0;
  SfxParameters.EndRecordOffset = size % 4 >= 2 ? EndRecordOf(data, size) : 0;
  SfxParameters.TotalSize = static_cast<uint32_t>(size);
  SfxParameters.Flags = AutoDefault | (size % 2 ? 0 : OverwriteDefault);
}

void SetSwitches(const Scratch& s) {
  ShellSwitches = {};
  ShellSwitches.targetGiven = true;
  std::snprintf(ShellSwitches.target, sizeof ShellSwitches.target, "%s", s.destination.c_str());
  std::strcpy(RunCommand, "setup");
  TargetFolder[0] = 0;
  ExitStatus = {};
}

void SetThreads(int threads) {
  if (threads > 0) setenv("STOWLY_THREADS", std::to_string(threads).c_str(), 1);
}

// What a run keeps for the program's life, or leaves open when it ended early, goes with it, as
// with the process of a real run.
void EndRun(const Scratch& s) {
  if (ArchiveFile != HFILE_ERROR) CloseArchive();
  const char* catalogue = CatalogueText(TextId::NoPassword) - LanguageResources().offsets[0];
  LocalFree(reinterpret_cast<HLOCAL>(const_cast<char*>(catalogue)));
  for (char** block : {&MessageBuffer, &DialogCaption})
    if (*block) {
      HGLOBAL handle = GlobalHandle(*block);
      GlobalUnlock(handle);
      GlobalFree(handle);
      *block = nullptr;
    }
  ForgetPlacedFiles();
  if (chdir(s.home.c_str()) != 0) std::abort();
}
}  // namespace

extern "C" int __wrap__Z13RunExtractionv() {
  figures.walks++;
  return __real__Z13RunExtractionv();
}

extern "C" void __wrap__Z12ExtractEntryv() {
  figures.entries++;
  __real__Z12ExtractEntryv();
}

void CountInput(const RunOutcome& first) {
  figures.inputs++;
  figures.inputsReachingWalk += first.reachedWalk;
  figures.inputsReachingEntry += first.reachedEntry;
}

void PrintFigures() {
  if (std::exchange(figures.printed, true)) return;
  std::fprintf(stderr, "stat::harness_inputs: %llu\nstat::harness_inputs_reaching_walk: %llu\nstat::harness_inputs_reaching_entry: %llu\n",
               figures.inputs, figures.inputsReachingWalk, figures.inputsReachingEntry);
}

RunOutcome RunSelfExtractor(const uint8_t* data, size_t size, int threads) {
  Scratch& s = Prepared();
  unsigned long long walks = figures.walks, entries = figures.entries;
  WriteArchive(s, data, size);
  SetParameters(data, size);
  SetSwitches(s);
  SetThreads(threads);
  RunOutcome outcome{};
  outcome.exitCode = StubMain(s.module, "");
  EndRun(s);
  outcome.reachedWalk = figures.walks != walks;
  outcome.reachedEntry = figures.entries != entries;
  outcome.lines = s.display->TakeLines(&outcome.meterShown);
  outcome.tree = ListTree(s.destination);
  RefuseWritesBeside(s);
  EmptyFolder(s.destination);
  return outcome;
}

RunOutcome RunExtractionAlone(const uint8_t* data, size_t size) {
  Scratch& s = Prepared();
  static HFILE archive = [&] {
    BuildCrcTable();
    AllocateStreamBuffers();
    static char message[MessageBufferSize];
    MessageBuffer = message;
    UnpackCatalogue();
    return FileOpen(s.file.c_str(), OpenRaw, 0);
  }();
  unsigned long long walks = figures.walks, entries = figures.entries;
  WriteArchive(s, data, size);
  SetParameters(data, size);
  SetSwitches(s);
  OverwriteWithoutPrompt = FlagSet(OverwriteDefault);
  std::snprintf(TargetFolder, sizeof TargetFolder, "%s", s.destination.c_str());
  ArchiveFile = archive;
  RunProgress = {};
  RunOutcome outcome{};
  outcome.exitCode = RunExtraction();
  ForgetPlacedFiles();
  outcome.reachedWalk = figures.walks != walks;
  outcome.reachedEntry = figures.entries != entries;
  outcome.lines = s.display->TakeLines(&outcome.meterShown);
  RefuseWritesBeside(s);
  EmptyFolder(s.destination);
  return outcome;
}
