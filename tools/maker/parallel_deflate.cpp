#include "maker/parallel_deflate.h"

#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr unsigned MostThreads = 16;
// Buffers for three chunks a worker, 32 at most: about 32 MiB.
constexpr size_t MostSlots = 32;
constexpr size_t SlotsPerThread = 3;
// Entries without data wait behind a slow chunk in a queue of this many pieces a slot at most.
constexpr size_t PiecesPerSlot = 4;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
}  // namespace

unsigned DeflateThreads() {
  if (const char* set = std::getenv("STOWLY_THREADS")) {
    // Text that is no number, or a value below 1, is ignored; a value above 16 becomes 16.
    long n = std::strtol(set, nullptr, 10);
    if (n >= 1) return static_cast<unsigned>(std::min<long>(n, MostThreads));
  }
  cpu_set_t cpus;
  // The affinity mask counts the processors this process may use, not those installed. The clamp
  // also turns a -1 from sysconf into one thread.
  long n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<unsigned>(std::clamp<long>(n, 1, MostThreads));
}

ParallelDeflate::ParallelDeflate(ArchiveWriter& writer) : writer_(writer) {
  unsigned threads = DeflateThreads();
  // One thread gets 4 slots, four get 13, and sixteen would get 49 but are held to 32. The vector
  // must not change size later, as workers hold references into it.
  slots_.resize(std::min(MostSlots, SlotsPerThread * threads + 1));
  for (Slot& s : slots_) {
    s.input.reset(new uint8_t[ChunkSize]);
    s.output.reset(new uint8_t[DeflatedBound(ChunkSize)]);
  }
  for (unsigned i = 0; i < threads; i++) compressors_.emplace_back(new ChunkCompressor);
  try {
    for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this, i] { Work(*compressors_[i]); });
  } catch (...) {  // no thread to be had: those started stop
    // The destructor does not run after a throwing constructor, and destroying a thread that was
    // not joined would end the program.
    StopWorkers();
    throw;
  }
}

ParallelDeflate::~ParallelDeflate() {
  StopWorkers();
  for (Pending& p : entries_)
    if (p.fd >= 0) close(p.fd);
}

void ParallelDeflate::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that a worker about to sleep cannot miss it. Chunks still queued are
    // given up, as Work looks at this flag first.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void ParallelDeflate::Work(ChunkCompressor& compressor) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Slot& s = slots_[queue_.front()];
    queue_.pop_front();
    // Compressing runs without the lock; having left the queue, the slot is this worker's alone
    // until it is marked done.
    lock.unlock();
    s.crc = Crc32(0, s.input.get(), s.inputLength);
    s.outputLength = DeflateChunk(compressor, s.input.get(), s.inputLength, s.before.data(), s.before.size(), s.last,
                                  s.output.get());
    lock.lock();
    s.state = SlotState::Done;
    done_.notify_all();
  }
}

// Slots change hands under the lock: a worker marks them done while this thread looks for free ones.
int ParallelDeflate::AcquireSlot() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < slots_.size(); i++)
        if (slots_[i].state == SlotState::Free) {
          slots_[i].state = SlotState::Queued;  // taken; no worker sees it before Submit
          slots_[i].before.clear();
          return static_cast<int>(i);
        }
    }
    // No slot is free, so the oldest piece is waited for and written, which gives its slot back.
    // At most one slot is held outside the pieces at this point, and there are at least four, so a
    // piece is there to write.
    WriteFirstPiece();
  }
}

void ParallelDeflate::ReleaseSlot(int slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[slot].state = SlotState::Free;
}

// A chunk that lies in a hole of the file, within the size it claims, is not read: it is zeros.
size_t ParallelDeflate::ReadChunk(Pending& p, Slot& slot) {
  size_t done = 0;
  uint64_t end = p.offset + ChunkSize;
  // Without the test against the claimed size, the end of the file would pass for a hole, as
  // HoleEnd answers `end` there too, and zeros would be read without end.
  if (end <= p.claimed && HoleEnd(p.fd, p.offset, end) == end) {
    std::memset(slot.input.get(), 0, ChunkSize);
    done = ChunkSize;
  }
  while (done < ChunkSize) {
    ssize_t n = pread(p.fd, slot.input.get() + done, ChunkSize - done, static_cast<off_t>(p.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refusal(Quoted(p.entry.name) + ": " + std::strerror(errno));
    if (n == 0) break;
    done += n;
  }
  p.offset += done;
  slot.inputLength = done;
  return done;
}

void ParallelDeflate::Submit(int slot, bool last) {
  // Set before the slot enters the queue, as a worker may take it at once.
  slots_[slot].last = last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(slot);
  }
  wake_.notify_one();
}

// Reads one chunk ahead, because a chunk can be submitted only when it is known whether it is the
// last. A file of exactly ChunkSize bytes reads 0 for the next one, gives that slot back and ends
// as a single piece; an empty file becomes a piece without a slot.
void ParallelDeflate::AddFile(const ZipEntry& e, int fd, uint64_t size) {
  entries_.push_back({e, fd, size});
  Pending& p = entries_.back();
  int slot = AcquireSlot();
  size_t length = ReadChunk(p, slots_[slot]);
  for (bool first = true;; first = false) {
    int next = length == ChunkSize ? AcquireSlot() : -1;
    size_t more = next >= 0 ? ReadChunk(p, slots_[next]) : 0;
    if (next >= 0 && more == 0) {
      ReleaseSlot(next);
      next = -1;
    }
    if (length == 0) {
      ReleaseSlot(slot);
      slot = -1;
    } else {
      if (next >= 0 && ChunksReferBack()) {
        const uint8_t* end = slots_[slot].input.get() + length;
        // Copied, not pointed to, as the current slot may be written and filled anew before the
        // next chunk is compressed.
        slots_[next].before.assign(end - ChunkWindow, end);
      }
      Submit(slot, next < 0);
    }
    // A file of one chunk can be stored from its slot and is not read again. Closing comes before
    // AddPiece, which may write the last piece and remove the entry that `p` refers to.
    if (next < 0 && first) {
      close(p.fd);
      p.fd = -1;
    }
    AddPiece({&p, slot, first, next < 0});
    if (next < 0) return;
    slot = next;
    length = more;
  }
}

// The data must fit into one chunk, as they are copied into a single slot.
void ParallelDeflate::AddData(const ZipEntry& e, const Bytes& data) {
  entries_.push_back({e, -1, data.size()});
  int slot = -1;
  if (!data.empty()) {
    slot = AcquireSlot();
    std::copy(data.begin(), data.end(), slots_[slot].input.get());
    slots_[slot].inputLength = data.size();
    Submit(slot, true);
  }
  AddPiece({&entries_.back(), slot, true, true});
}

void ParallelDeflate::Finish() {
  while (!pieces_.empty()) WriteFirstPiece();
}

void ParallelDeflate::AddPiece(const Piece& piece) {
  while (pieces_.size() >= PiecesPerSlot * slots_.size()) WriteFirstPiece();
  pieces_.push_back(piece);
  WriteReadyPieces();
}

bool ParallelDeflate::Ready(const Piece& piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  return piece.slot < 0 || slots_[piece.slot].state == SlotState::Done;
}

void ParallelDeflate::WriteReadyPieces() {
  while (!pieces_.empty() && Ready(pieces_.front())) WriteFirstPiece();
}

// Waits for the front piece if needed and writes it. The slot is released only after its bytes are
// written, and the entry removed only with its last piece, since the piece points to it.
void ParallelDeflate::WriteFirstPiece() {
  Piece piece = pieces_.front();
  Slot* slot = piece.slot >= 0 ? &slots_[piece.slot] : nullptr;
  if (slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [slot] { return slot->state == SlotState::Done; });
  }
  if (slot && slot->outputLength == 0) throw Refusal(Quoted(piece.entry->entry.name) + ": the compressor failed");
  if (piece.first && piece.last) WriteWholeEntry(*piece.entry, slot);
  else WriteChunk(*piece.entry, *slot, piece.first, piece.last);
  pieces_.pop_front();
  if (slot) ReleaseSlot(piece.slot);
  if (piece.last) entries_.pop_front();
}

// Deflated where that saves room, else stored, as the whole entry is at hand.
void ParallelDeflate::WriteWholeEntry(Pending& p, Slot* slot) {
  ZipEntry& e = p.entry;
  // An equal size counts as no saving: 100 bytes deflated to 100 are stored.
  bool deflate = slot && slot->outputLength < slot->inputLength;
  e.crc = slot ? slot->crc : 0;
  e.uncompressedSize = slot ? slot->inputLength : 0;
  e.method = deflate ? MethodDeflated : MethodStored;
  size_t length = deflate ? slot->outputLength : e.uncompressedSize;
  e.compressedSize = length;
  BeginEntry(writer_, e);
  if (slot) WriteEntryBytes(writer_, deflate ? slot->output.get() : slot->input.get(), length);
  FinishEntry(writer_, e);
}

// The header first takes the size that the file claims, which decides on ZIP64; it is brought
// up to date behind the last chunk.
void ParallelDeflate::WriteChunk(Pending& p, Slot& slot, bool first, bool last) {
  ZipEntry& e = p.entry;
  if (first) {
    e.method = MethodDeflated;
    e.uncompressedSize = e.compressedSize = p.claimed;
    // Chunks that refer back do not decode on their own; the traditional encryption's keys
    // follow every byte before.
    if (!ChunksReferBack() && !(WillEncrypt(writer_.encryption, e) && writer_.encryption == Encryption::ZipCrypto))
      ReserveSplitIndex(p.split, e, p.claimed, ChunkSize, !WillEncrypt(writer_.encryption, e));
    BeginEntry(writer_, e, true);
  }
  AddSplitPiece(p.split, slot.outputLength, slot.inputLength, slot.crc);
  WriteEntryBytes(writer_, slot.output.get(), slot.outputLength);
  p.crc = first ? slot.crc : static_cast<uint32_t>(crc32_combine(p.crc, slot.crc, static_cast<z_off_t>(slot.inputLength)));
  p.read += slot.inputLength;
  p.deflated += slot.outputLength;
  if (!last) return;
  e.crc = p.crc;
  e.uncompressedSize = p.read;
  bool stored = p.deflated >= p.read && !(e.flags & FlagEncrypted);
  if (stored) StoreInstead(p);
  FillSplitIndex(p.split, e, !stored);
  FinishEntry(writer_, e);
  close(p.fd);
  p.fd = -1;
}

// Deflate saved nothing: the file is read again and stored, if it is still what was deflated.
// (Not an encrypted one, whose stream was encrypted as it was written.)
void ParallelDeflate::StoreInstead(Pending& p) {
  ZipEntry& e = p.entry;
  // Drops the deflated data written so far. The second reading covers the same number of bytes and
  // is compared with the CRC-32 of the first, which WriteChunk has to set before this call; a file
  // that became shorter ends the loop early and fails that comparison.
  RestartEntryData(writer_);
  Bytes buffer(ChunkSize);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < p.read;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(ChunkSize, p.read - at));
    ssize_t n = pread(p.fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refusal(Quoted(e.name) + ": " + std::strerror(errno));
    if (n == 0) break;
    crc = Crc32(crc, buffer.data(), n);
    WriteEntryBytes(writer_, buffer.data(), n);
    at += n;
  }
  if (crc != e.crc) throw Refusal(Quoted(e.name) + ": the file changed while it was packed");
  e.method = MethodStored;
}
