// The one way an entry's data are decoded, on any thread, for extraction and for the test: the
// encryption header checked against the password, the data copied or inflated into the
// streams' output, the checks behind them. The thread's streams say what becomes of the output
// and of a failure.
#pragma once
#include "extract/entry_plan.h"
#include "extract/streams.h"

// Whether the entry's encryption header (traditional: 12 bytes; AES: salt and verifier) matches
// `password`; the streams' keys then stand behind it, ready for its data.
bool CheckEncryptionHeader(StreamsRecord& s, const EntryPlan& plan, const char* password);
// The entry's data (its streams started, its method one the decoders have) into the output:
// stored data copied, deflated data inflated. A deflate stream that is damaged shows in the
// checksum; what the decoder leaves unread of an AES entry is read through, as its
// authentication code covers every byte.
void DecodeData(StreamsRecord& s, const EntryPlan& plan);
// Behind the data: the last, partial buffer passed on and, for an AES entry, its stored
// authentication code compared with the one its data give (its keys then wiped). False where
// the code does not match.
bool FinishEntryData(StreamsRecord& s, const EntryPlan& plan);
// The entry is as it was packed: its authentication code (AES) and, where it keeps one, the
// CRC-32 of its plain data, against `crc`, the checksum of what was passed on.
bool EntryIntact(const EntryPlan& plan, uint32_t crc, bool codeMatches);
