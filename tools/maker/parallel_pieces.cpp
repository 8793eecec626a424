#include "maker/parallel_pieces.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// Buffers for three chunks a worker, 32 at most: about 32 MiB.
constexpr size_t MostSlots = 32;
constexpr size_t SlotsPerThread = 3;
// Entries without data wait behind a slow chunk in a queue of this many pieces a slot at most.
constexpr size_t PiecesPerSlot = 4;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
}  // namespace

ParallelPieces::ParallelPieces(ArchiveWriter& writer, const Compression& compression)
    : writer_(writer), compression_(compression), storing_(Stores(compression)), zipMethod_(ZipMethodOf(compression.method)) {
  unsigned threads = PackingThreads();
  slots_.resize(std::min(MostSlots, SlotsPerThread * threads + 1));
  for (Slot& s : slots_) {
    s.input.reset(new uint8_t[ChunkSize]);
    if (!storing_) s.output.reset(new uint8_t[CompressedBound(ChunkSize)]);
  }
  for (unsigned i = 0; i < threads && !storing_; i++) compressors_.emplace_back(new ChunkCompressor(compression));
  try {
    for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this, i] { Work(storing_ ? nullptr : compressors_[i].get()); });
  } catch (...) {  // no thread to be had: those started stop
    StopWorkers();
    throw;
  }
}

ParallelPieces::~ParallelPieces() {
  StopWorkers();
  for (Pending& p : entries_)
    if (p.fd >= 0) close(p.fd);
}

void ParallelPieces::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void ParallelPieces::Work(ChunkCompressor* compressor) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Slot& s = slots_[queue_.front()];
    queue_.pop_front();
    lock.unlock();
    s.crc = Crc32(0, s.input.get(), s.inputLength);
    if (compressor)
      s.outputLength = CompressChunk(*compressor, s.input.get(), s.inputLength, s.before.data(), s.before.size(), s.last,
                                     s.output.get());
    lock.lock();
    s.state = SlotState::Done;
    done_.notify_all();
  }
}

// Slots change hands under the lock: a worker marks them done while this thread looks for free ones.
int ParallelPieces::AcquireSlot() {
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
    WriteFirstPiece();
  }
}

void ParallelPieces::ReleaseSlot(int slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[slot].state = SlotState::Free;
}

// A chunk that lies in a hole of the file, within the size it claims, is not read: it is zeros.
size_t ParallelPieces::ReadChunk(Pending& p, Slot& slot) {
  uint64_t end = p.offset + ChunkSize;
  size_t done;
  if (end <= p.claimed && HoleEnd(p.fd, p.offset, end) == end) {
    std::memset(slot.input.get(), 0, ChunkSize);
    done = ChunkSize;
  } else {
    done = ReadEntryFile(p.entry, p.fd, p.offset, slot.input.get(), ChunkSize);
  }
  p.offset += done;
  slot.inputLength = done;
  return done;
}

void ParallelPieces::Submit(int slot, bool last) {
  slots_[slot].last = last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(slot);
  }
  wake_.notify_one();
}

void ParallelPieces::AddFile(const ZipEntry& e, int fd, uint64_t size) {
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
      if (next >= 0 && ChunksReferBack(compression_)) {
        const uint8_t* end = slots_[slot].input.get() + length;
        slots_[next].before.assign(end - ChunkWindow, end);
      }
      Submit(slot, next < 0);
    }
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

void ParallelPieces::AddData(const ZipEntry& e, const Bytes& data) {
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

void ParallelPieces::Finish() {
  while (!pieces_.empty()) WriteFirstPiece();
}

void ParallelPieces::AddPiece(const Piece& piece) {
  while (pieces_.size() >= PiecesPerSlot * slots_.size()) WriteFirstPiece();
  pieces_.push_back(piece);
  WriteReadyPieces();
}

bool ParallelPieces::Ready(const Piece& piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  return piece.slot < 0 || slots_[piece.slot].state == SlotState::Done;
}

void ParallelPieces::WriteReadyPieces() {
  while (!pieces_.empty() && Ready(pieces_.front())) WriteFirstPiece();
}

void ParallelPieces::WriteFirstPiece() {
  Piece piece = pieces_.front();
  Slot* slot = piece.slot >= 0 ? &slots_[piece.slot] : nullptr;
  if (slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [slot] { return slot->state == SlotState::Done; });
  }
  if (slot && !storing_ && slot->outputLength == 0) throw Refusal(Quoted(piece.entry->entry.name) + ": the compressor failed");
  if (piece.first && piece.last) WriteWholeEntry(*piece.entry, slot);
  else WriteChunk(*piece.entry, *slot, piece.first, piece.last);
  pieces_.pop_front();
  if (slot) ReleaseSlot(piece.slot);
  if (piece.last) entries_.pop_front();
}

// Compressed where that saves room, else stored, as the whole entry is at hand.
void ParallelPieces::WriteWholeEntry(Pending& p, Slot* slot) {
  ZipEntry& e = p.entry;
  bool compress = slot && !storing_ && slot->outputLength < slot->inputLength;
  e.crc = slot ? slot->crc : 0;
  e.uncompressedSize = slot ? slot->inputLength : 0;
  e.method = compress ? zipMethod_ : uint16_t{MethodStored};
  size_t length = compress ? slot->outputLength : e.uncompressedSize;
  e.compressedSize = length;
  writer_.BeginEntry(e);
  if (slot) writer_.WriteEntryBytes(compress ? slot->output.get() : slot->input.get(), length);
  writer_.FinishEntry(e);
}

// The header first takes the size that the file claims, which decides on ZIP64; it is brought
// up to date behind the last chunk.
void ParallelPieces::WriteChunk(Pending& p, Slot& slot, bool first, bool last) {
  ZipEntry& e = p.entry;
  if (first) {
    e.method = storing_ ? uint16_t{MethodStored} : zipMethod_;
    e.uncompressedSize = e.compressedSize = p.claimed;
    // Deflate's chunks decode on their own where they do not refer back (Zstandard's frames
    // would too, the index's record serves them); the traditional encryption's keys follow every
    // byte before.
    bool encrypted = WillEncrypt(writer_.EncryptionAsked(), e);
    if (zipMethod_ == MethodDeflated && !storing_ && !ChunksReferBack(compression_) &&
        !(encrypted && writer_.EncryptionAsked() == Encryption::ZipCrypto))
      ReserveSplitIndex(p.split, e, p.claimed, ChunkSize, !encrypted);
    writer_.BeginEntry(e, true);
  }
  AddSplitPiece(p.split, slot.outputLength, slot.inputLength, slot.crc);
  if (storing_) writer_.WriteEntryBytes(slot.input.get(), slot.inputLength);
  else writer_.WriteEntryBytes(slot.output.get(), slot.outputLength);
  p.crc = first ? slot.crc : static_cast<uint32_t>(crc32_combine(p.crc, slot.crc, static_cast<z_off_t>(slot.inputLength)));
  p.read += slot.inputLength;
  p.compressed += storing_ ? slot.inputLength : slot.outputLength;
  if (!last) return;
  e.crc = p.crc;
  e.uncompressedSize = p.read;
  bool stored = !storing_ && p.compressed >= p.read && !(e.flags & FlagEncrypted);
  if (stored) StoreFileInstead(writer_, e, p.fd, p.read);
  FillSplitIndex(p.split, e, !stored);
  writer_.FinishEntry(e);
  close(p.fd);
  p.fd = -1;
}

