#!/usr/bin/env python3
"""The maker's methods side by side: the seeded corpus (bench/make_corpus) packed from its folder
by stowly-mksfx with deflate as always, and with LZMA and Zstandard at their usual and best
levels, and by 7-Zip into a ZIP of LZMA entries (-mm=LZMA -mx=9), each pinned to the same CPUs
(taskset); prints each maker's median time and each payload (the self-extractor less the stub)
against our deflate payload, with the bars of --method lzma -9 (at most 0.78 of it) and
--method zstd -9 (at most 0.85). 7-Zip tests every self-extractor. Then the extraction, in
alternating runs on the same CPUs: the zstd -9 self-extractor against the deflate one (bar: no
slower) and the lzma -9 one against 7-Zip extracting the same file (bar: at most 0.5 of its
time). --folder packs a folder of one's own instead of the corpus.

  bench/methods_bench.py [--build DIR] [--scale S | --folder DIR] [--runs N] [--cpus LIST] [--keep]
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extract_bench import run, work_folder  # noqa: E402

# (name, the maker's options, the bar against our deflate payload or None)
OURS = [
    ("deflate", [], None),
    ("deflate -9", ["-9"], None),
    ("lzma", ["--method", "lzma"], None),
    ("lzma -9", ["--method", "lzma", "-9"], 0.78),
    ("zstd", ["--method", "zstd"], None),
    ("zstd -9", ["--method", "zstd", "-9"], 0.85),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--scale", default="1", help="corpus size, 1 = about 200 MiB")
    parser.add_argument("--folder", help="a folder to pack instead of the corpus")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--cpus", default="0-3", help="the CPUs every tool is pinned to (taskset -c)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    stub = os.path.join(bin_dir, "stowly-sfx")
    with work_folder("stowly-methods-bench-", args.keep) as work:
        corpus = os.path.abspath(args.folder) if args.folder else os.path.join(work, "corpus")
        if not args.folder:
            subprocess.run([os.path.join(bin_dir, "make_corpus"), corpus, args.scale], check=True)
        size = sum(os.lstat(os.path.join(d, f)).st_size for d, _, fs in os.walk(corpus) for f in fs)
        print(f"{'folder' if args.folder else 'corpus'}: {size / 2**20:.0f} MiB in {sum(len(fs) for _, _, fs in os.walk(corpus))} files, "
              f"median of {args.runs} runs on CPUs {args.cpus}")
        pinned = ["taskset", "-c", args.cpus]
        makers = []
        for name, options, bar in OURS:
            sfx = os.path.join(work, name.replace(" ", "") + ".sfx")
            command = pinned + [os.path.join(bin_dir, "stowly-mksfx"), "--stub", stub, "--auto", "--no-header", *options,
                                "-o", sfx, corpus]
            makers.append((name, command, sfx, os.path.getsize(stub), bar))
        zipped = os.path.join(work, "7z-lzma.zip")
        makers.append(("7-Zip LZMA -mx=9", ["sh", "-c", f"cd '{corpus}' && exec {' '.join(pinned)} 7zz a -tzip -mm=LZMA "
                                                        f"-mx=9 '{zipped}' . > /dev/null"], zipped, 0, None))
        times = {name: [] for name, *_ in makers}
        for _ in range(args.runs):
            for name, command, output, _, _ in makers:
                if os.path.exists(output):
                    os.remove(output)
                times[name].append(run(command, work))
        deflate = os.path.getsize(makers[0][2]) - makers[0][3]
        print(f"{'':18} {'time':>9} {'payload':>12} {'of deflate':>10}")
        for name, command, output, prefix, bar in makers:
            payload = os.path.getsize(output) - prefix
            ratio = payload / deflate
            verdict = "" if bar is None else f"  bar {bar:.2f}: {'met' if ratio <= bar else 'MISSED'}"
            print(f"{name:18} {statistics.median(times[name]):7.1f} s {payload:12} {ratio:9.3f}x{verdict}")
            subprocess.run(["7zz", "t", output], check=True, stdout=subprocess.DEVNULL)
        Extractions(work, pinned, {name: output for name, _, output, *_ in makers}, max(args.runs, 5))


def Extractions(work, pinned, made, runs):
    """Medians of alternating extractions into a fresh folder, each against its bar."""
    env = dict(os.environ, STOWLY_DISPLAY="headless")
    out = os.path.join(work, "out")
    extractors = {
        "ours, deflate": pinned + [made["deflate"], "--quiet", "--target", out],
        "ours, zstd -9": pinned + [made["zstd -9"], "--quiet", "--target", out],
        "ours, lzma -9": pinned + [made["lzma -9"], "--quiet", "--target", out],
        "7-Zip, lzma -9": pinned + ["7zz", "x", "-y", "-o" + out, made["lzma -9"]],
    }
    times = {name: [] for name in extractors}
    for _ in range(runs):
        for name, command in extractors.items():
            subprocess.run(["rm", "-rf", out], check=True)
            times[name].append(run(command, work, env))
    median = {name: statistics.median(t) for name, t in times.items()}
    for name in extractors:
        print(f"extract {name:16} {median[name]:7.3f} s")
    for what, ours, other, bar in (("zstd -9 against deflate", "ours, zstd -9", "ours, deflate", 1.0),
                                   ("lzma -9 against 7-Zip", "ours, lzma -9", "7-Zip, lzma -9", 0.5)):
        ratio = median[ours] / median[other]
        print(f"extract {what:24} {ratio:6.2f}x  bar {bar:.2f}: {'met' if ratio <= bar else 'MISSED'}")


if __name__ == "__main__":
    main()
