// Entries compressed with LZMA on all cores, one stream an entry (method 14, its end marker
// written): the workers take the entries in the order they were added, each reading its file
// and compressing it into blocks, and the program's thread writes the entries in that order.
// An entry of one chunk at most is written whole once it is done, stored where LZMA saves
// nothing; a larger one is written as its blocks come (its header brought up to date behind
// them), and while another is written first its worker holds a few blocks and then waits.
// The encoders' memory is bounded: a worker starts an entry once its encoder fits, or when the
// entry is the first still to be written.
#pragma once
#include <lzma.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "maker/entry_packer.h"

class LzmaEntries : public EntryPacker {
 public:
  LzmaEntries(ArchiveWriter& writer, int level);
  ~LzmaEntries() override;
  void AddFile(const ZipEntry& e, int fd, uint64_t size) override;
  void AddData(const ZipEntry& e, const Bytes& data) override;
  void Finish() override;

 private:
  struct Job {
    ZipEntry entry;
    int fd;            // -1 for data of its own
    uint64_t claimed;  // the size the file claims, or of the data
    bool whole;        // written once done; its data kept to be stored
    Bytes data;
    std::deque<Bytes> blocks;  // compressed, not written yet
    uint64_t held = 0;         // bytes in `blocks`
    uint64_t read = 0, compressed = 0;
    uint32_t crc = 0;
    bool taken = false, done = false, writing = false;
    std::string failure;  // why it could not be compressed
  };

  static std::unique_ptr<Job> NewJob(const ZipEntry& e, int fd, uint64_t claimed, const Bytes& data);
  void Add(std::unique_ptr<Job> job);
  void Work();
  void Compress(Job& job, const lzma_filter* filters);
  void Encode(Job& job, lzma_stream& stream, const uint8_t* input, size_t length, bool last, Bytes& block, size_t& filled);
  void PassOn(Job& job, Bytes& block, size_t& filled, bool last);
  void WriteFirstJob();
  void WriteWhole(Job& job);
  void WriteAsItComes(Job& job);
  void StopWorkers();

  ArchiveWriter& writer_;
  int level_;
  uint64_t memoryTotal_, memoryHeld_ = 0;
  std::deque<std::unique_ptr<Job>> jobs_;  // in order, until written
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
