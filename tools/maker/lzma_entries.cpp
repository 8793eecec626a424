#include "maker/lzma_entries.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "maker/piece_compressor.h"

namespace {
constexpr size_t BlockSize = 1 << 20;  // of the compressed output, and of what is read at a time
// A worker holds this many blocks of an entry that waits to be written, then waits.
constexpr uint64_t HeldWhileWaiting = 8 * BlockSize;
constexpr size_t JobsPerThread = 4;
constexpr uint32_t XzDefaultPreset = 6;
constexpr uint32_t SmallestDictionary = 4096;  // the library's least
constexpr uint16_t PropertiesSize = 5;

// A worker that is told to stop while it compresses.
struct Stopped {};

// -9 is the library's best; no dictionary is larger than the entry.
lzma_options_lzma OptionsFor(int level, uint64_t size) {
  lzma_options_lzma options;
  uint32_t preset = level == NoLevel ? XzDefaultPreset : static_cast<uint32_t>(level);
  if (level == BestLevel) preset |= LZMA_PRESET_EXTREME;
  lzma_lzma_preset(&options, preset);
  options.dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(size, SmallestDictionary, options.dict_size));
  return options;
}

// The stream's header as ZIP has it: the library's version, the size of the properties, the properties.
Bytes StreamHeader(const lzma_filter& filter) {
  Bytes header{LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR, PropertiesSize & 0xFF, PropertiesSize >> 8};
  header.resize(header.size() + PropertiesSize);
  if (lzma_properties_encode(&filter, header.data() + 4) != LZMA_OK) throw std::bad_alloc();
  return header;
}

// A file of nearly 4 GiB that LZMA cannot shrink grows a little: its header takes ZIP64 sizes
// in time.
uint64_t ProvisionalCompressedSize(uint64_t claimed) { return claimed + claimed / 64 + 4096; }

// An entry written whole takes one block as large as it may become.
size_t BlockFor(bool whole, uint64_t claimed) {
  return whole ? static_cast<size_t>(ProvisionalCompressedSize(claimed)) : BlockSize;
}

// Physical memory, a quarter of it for the encoders side by side.
uint64_t EncoderMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  uint64_t total = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : uint64_t{4} << 30;
  return total / 4;
}
}  // namespace

LzmaEntries::LzmaEntries(ArchiveWriter& writer, int level) : writer_(writer), level_(level), memoryTotal_(EncoderMemory()) {
  unsigned threads = PackingThreads();
  try {
    for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this] { Work(); });
  } catch (...) {  // no thread to be had: those started stop
    StopWorkers();
    throw;
  }
}

LzmaEntries::~LzmaEntries() {
  StopWorkers();
  for (const std::unique_ptr<Job>& job : jobs_)
    if (job->fd >= 0) close(job->fd);
}

void LzmaEntries::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void LzmaEntries::AddFile(const ZipEntry& e, int fd, uint64_t size) { Add(NewJob(e, fd, size, {})); }

void LzmaEntries::AddData(const ZipEntry& e, const Bytes& data) {
  std::unique_ptr<Job> job = NewJob(e, -1, data.size(), data);
  job->done = job->taken = data.empty();  // a folder: nothing to compress
  Add(std::move(job));
}

std::unique_ptr<LzmaEntries::Job> LzmaEntries::NewJob(const ZipEntry& e, int fd, uint64_t claimed, const Bytes& data) {
  std::unique_ptr<Job> job(new Job);
  job->entry = e;
  job->fd = fd;
  job->claimed = claimed;
  job->whole = claimed <= ChunkSize;
  job->data = data;
  return job;
}

void LzmaEntries::Finish() {
  while (!jobs_.empty()) WriteFirstJob();
}

void LzmaEntries::Add(std::unique_ptr<Job> job) {
  while (jobs_.size() >= JobsPerThread * workers_.size()) WriteFirstJob();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

// The first entry not taken, once its encoder's memory fits beside the others'.
void LzmaEntries::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    changed_.wait(lock, [&] {
      for (const std::unique_ptr<Job>& j : jobs_)
        if (!j->taken) {
          job = j.get();
          break;
        }
      return stopping_ || job;
    });
    if (stopping_) return;
    job->taken = true;
    lzma_options_lzma options = OptionsFor(level_, job->claimed);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint64_t memory = lzma_raw_encoder_memusage(filters);
    changed_.wait(lock, [&] {
      return stopping_ || memoryHeld_ == 0 || memory <= memoryTotal_ - std::min(memoryTotal_, memoryHeld_) ||
             job == jobs_.front().get();
    });
    if (stopping_) return;
    memoryHeld_ += memory;
    lock.unlock();
    try {
      Compress(*job, filters);
    } catch (const Stopped&) {
      lock.lock();
      return;
    } catch (const Refusal& refusal) {
      job->failure = refusal.what();
    } catch (const std::bad_alloc&) {
      job->failure = "\"" + job->entry.name + "\": not enough memory for the LZMA encoder";
    } catch (const std::exception& failure) {
      job->failure = "\"" + job->entry.name + "\": " + failure.what();
    }
    lock.lock();
    memoryHeld_ -= memory;
    job->done = true;
    changed_.notify_all();
  }
}

void LzmaEntries::Compress(Job& job, const lzma_filter* filters) {
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret started = lzma_raw_encoder(&stream, filters);
  if (started == LZMA_MEM_ERROR) throw std::bad_alloc();
  if (started != LZMA_OK) throw Refusal("\"" + job.entry.name + "\": the LZMA encoder refused its options");
  struct End {
    lzma_stream& stream;
    ~End() { lzma_end(&stream); }
  } end{stream};
  Bytes block = StreamHeader(filters[0]);
  size_t filled = block.size();
  block.resize(BlockFor(job.whole, job.claimed));
  Bytes piece;
  for (bool last = false; !last;) {
    const uint8_t* input;
    size_t length;
    if (job.fd < 0) {  // data of its own, at once
      input = job.data.data();
      length = job.data.size();
      last = true;
    } else {
      piece.resize(BlockSize);
      length = ReadEntryFile(job.entry, job.fd, job.read, piece.data(), BlockSize);
      if (job.whole) job.data.insert(job.data.end(), piece.begin(), piece.begin() + length);
      input = piece.data();
      last = length == 0;
    }
    job.crc = Crc32(job.crc, input, length);
    job.read += length;
    Encode(job, stream, input, length, last, block, filled);
  }
  PassOn(job, block, filled, true);
}

// Takes `length` bytes into the stream (with `last` also its end), passing full blocks on.
void LzmaEntries::Encode(Job& job, lzma_stream& stream, const uint8_t* input, size_t length, bool last, Bytes& block,
                         size_t& filled) {
  stream.next_in = input;
  stream.avail_in = length;
  for (;;) {
    stream.next_out = block.data() + filled;
    stream.avail_out = block.size() - filled;
    lzma_ret result = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
    filled = block.size() - stream.avail_out;
    if (result == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (result != LZMA_OK && result != LZMA_STREAM_END)
      throw Refusal("\"" + job.entry.name + "\": the LZMA encoder failed");
    if (filled == block.size()) {
      PassOn(job, block, filled, false);
      continue;
    }
    if (last ? result == LZMA_STREAM_END : stream.avail_in == 0) return;
  }
}

// A block of the stream on to the program's thread; a worker whose entry waits to be written
// holds no more than a few.
void LzmaEntries::PassOn(Job& job, Bytes& block, size_t& filled, bool last) {
  std::unique_lock<std::mutex> lock(mutex_);
  block.resize(filled);
  job.compressed += filled;
  job.held += filled;
  job.blocks.push_back(std::move(block));
  changed_.notify_all();
  if (!last && !job.whole)
    changed_.wait(lock, [&] { return stopping_ || job.writing || job.held < HeldWhileWaiting; });
  if (stopping_) throw Stopped();
  if (!last) block.resize(BlockFor(job.whole, job.claimed));
  filled = 0;
}

void LzmaEntries::WriteFirstJob() {
  Job& job = *jobs_.front();
  if (job.whole) WriteWhole(job);
  else WriteAsItComes(job);
  if (job.fd >= 0) close(job.fd);
  job.fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.pop_front();
  }
  changed_.notify_all();
}

// All of it at hand: LZMA where that saves room, else stored.
void LzmaEntries::WriteWhole(Job& job) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return job.done; });
  }
  if (!job.failure.empty()) throw Refusal(job.failure);
  ZipEntry& e = job.entry;
  bool compress = job.compressed < job.read;
  e.crc = job.crc;
  e.uncompressedSize = job.read;
  e.compressedSize = compress ? job.compressed : job.read;
  e.method = compress ? MethodLzma : MethodStored;
  if (compress) e.flags |= FlagLzmaEndMarker;
  writer_.BeginEntry(e);
  if (compress)
    for (const Bytes& b : job.blocks) writer_.WriteEntryBytes(b.data(), b.size());
  else writer_.WriteEntryBytes(job.data.data(), job.data.size());
  writer_.FinishEntry(e);
}

// The header first takes the size that the file claims, which decides on ZIP64; it is brought
// up to date behind the last block.
void LzmaEntries::WriteAsItComes(Job& job) {
  ZipEntry& e = job.entry;
  e.method = MethodLzma;
  e.flags |= FlagLzmaEndMarker;
  e.uncompressedSize = job.claimed;
  e.compressedSize = ProvisionalCompressedSize(job.claimed);
  writer_.BeginEntry(e, true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.writing = true;
  }
  changed_.notify_all();
  for (bool done = false; !done;) {
    std::deque<Bytes> blocks;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return job.done || !job.blocks.empty(); });
      blocks.swap(job.blocks);
      job.held = 0;
      done = job.done;
    }
    if (!job.failure.empty()) throw Refusal(job.failure);
    for (const Bytes& b : blocks) writer_.WriteEntryBytes(b.data(), b.size());
  }
  e.crc = job.crc;
  e.uncompressedSize = job.read;
  if (job.compressed >= job.read && !(e.flags & FlagEncrypted)) StoreFileInstead(writer_, e, job.fd, job.read);
  writer_.FinishEntry(e);
}
