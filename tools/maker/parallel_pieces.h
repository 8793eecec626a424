// Entries compressed by chunks on all cores (deflate, Zstandard, or stored at level 0) and
// written in the order they were added: files are read in chunks into a fixed number of
// buffers, which worker threads compress while the program's thread reads the next ones and
// writes those that are done, so the memory stays the same however large the files are.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "maker/entry_packer.h"
#include "maker/piece_compressor.h"
#include "maker/split_points.h"

class ParallelPieces : public EntryPacker {
 public:
  ParallelPieces(ArchiveWriter& writer, const Compression& compression);
  ~ParallelPieces() override;
  void AddFile(const ZipEntry& e, int fd, uint64_t size) override;
  void AddData(const ZipEntry& e, const Bytes& data) override;
  void Finish() override;

 private:
  enum class SlotState { Free, Queued, Done };
  struct Slot {
    std::unique_ptr<uint8_t[]> input, output;
    size_t inputLength = 0, outputLength = 0;
    uint32_t crc = 0;
    Bytes before;  // what the chunk refers back to, where the compressor does that
    bool last = false;
    SlotState state = SlotState::Free;
  };
  struct Pending {  // an entry on its way to the file
    ZipEntry entry;
    int fd;
    uint64_t claimed;  // the size the file claims
    uint64_t offset = 0;  // how far the file has been read
    uint64_t read = 0, compressed = 0;  // what the written chunks hold and take
    uint32_t crc = 0;
    SplitPoints split = {};
  };
  struct Piece {  // one chunk of an entry, or an entry without data
    Pending* entry;
    int slot;  // -1 for none
    bool first, last;
  };

  int AcquireSlot();
  void ReleaseSlot(int slot);
  size_t ReadChunk(Pending& p, Slot& slot);
  void Submit(int slot, bool last);
  void AddPiece(const Piece& piece);
  bool Ready(const Piece& piece);
  void WriteReadyPieces();
  void WriteFirstPiece();
  void WriteWholeEntry(Pending& p, Slot* slot);
  void WriteChunk(Pending& p, Slot& slot, bool first, bool last);
  void Work(ChunkCompressor* compressor);
  void StopWorkers();

  ArchiveWriter& writer_;
  Compression compression_;
  bool storing_;        // level 0: the chunks are written as they are
  uint16_t zipMethod_;  // of the entries that are compressed
  std::vector<Slot> slots_;
  std::deque<Pending> entries_;
  std::deque<Piece> pieces_;
  std::deque<int> queue_;  // slots waiting for a worker
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<ChunkCompressor>> compressors_;  // one a worker, none for storing
  std::vector<std::thread> workers_;
};
