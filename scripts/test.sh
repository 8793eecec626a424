#!/usr/bin/env bash
# Builds and runs every test twice: as released, and under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run; the runs that decrypt, with their
# second thread, the AES codec's entries side by side on threads, the decoders' shared memory
# and the maker's threads, under ThreadSanitizer; then each fuzzing harness for a short fixed
# time over its saved corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)
# Light debug information and packed relocations (CMakeLists.txt) keep the sanitized stub small
# enough for every ZIP reader to look past it (7-Zip gives up on prefixes of 8 MiB and more),
# with file and line in the reports.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DSTOWLY_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/leaks.supp:print_suppressions=0
(cd build-sanitize && ctest -j "$jobs" --output-on-failure)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DSTOWLY_THREAD_SANITIZE=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target codecs_tests stream_decoder_tests stub_tests e2e_tests stowly-sfx stowly-mksfx
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --output-on-failure -R 'Walker|Encrypted|HostileArchives|HostileRuns|ZipAes|OneThreadAndMany|SideBySide|^Extraction[.]|MemoryBudget|MethodsExtraction.(Encrypted|Hostile|LargeWindows)')
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSTOWLY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target inflate_fuzz template_fuzz archive_fuzz sha1_fuzz stream_fuzz differential_fuzz zip_records_test
(cd build-fuzz && ctest -L fuzz -j 3 --output-on-failure)
