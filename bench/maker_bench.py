#!/usr/bin/env python3
"""The maker side by side with zip -r -9: the seeded corpus (bench/make_corpus) packed from its
folder by stowly-mksfx and by zip, each pinned to the same CPUs (taskset), in alternating runs;
prints the median times and their ratio, the sizes (the self-extractor's archive without the stub
against zip's file) and the peak RSS of both. The self-extractor is checked against the corpus.

  bench/maker_bench.py [--build DIR] [--scale S] [--runs N] [--cpus LIST] [--keep]
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extract_bench import peak_rss, run, work_folder  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--scale", default="1", help="corpus size, 1 = about 200 MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", default="0-3", help="the CPUs every tool is pinned to (taskset -c)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "bin")
    with work_folder("stowly-maker-bench-", args.keep) as work:
        corpus = os.path.join(work, "corpus")
        subprocess.run([os.path.join(bin_dir, "make_corpus"), corpus, args.scale], check=True)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpus) for f in fs)
        print(f"corpus: {size / 2**20:.0f} MiB in {sum(len(fs) for _, _, fs in os.walk(corpus))} files, "
              f"median of {args.runs} alternating runs on CPUs {args.cpus}")
        sfx, zipped = os.path.join(work, "corpus.sfx"), os.path.join(work, "corpus.zip")
        pinned = ["taskset", "-c", args.cpus]
        makers = {
            "ours": (pinned + [os.path.join(bin_dir, "stowly-mksfx"), "--stub", os.path.join(bin_dir, "stowly-sfx"),
                               "--auto", "--no-header", "-o", sfx, corpus], work, sfx),
            "zip -9": (["sh", "-c", f"cd '{corpus}' && exec {' '.join(pinned)} zip -q -r -9 '{zipped}' ."], work, zipped),
        }
        times = {name: [] for name in makers}
        for _ in range(args.runs):
            for name, (command, cwd, output) in makers.items():
                if os.path.exists(output):
                    os.remove(output)
                times[name].append(run(command, cwd))
        medians = {name: statistics.median(t) for name, t in times.items()}
        peaks = {}
        for name, (command, cwd, output) in makers.items():
            os.remove(output)
            peaks[name] = peak_rss(command, cwd, None)
        stub = os.path.getsize(os.path.join(bin_dir, "stowly-sfx"))
        archive = os.path.getsize(sfx) - stub
        for name in makers:
            print(f"{name:8} {medians[name]:6.2f} s ({medians[name] / medians['zip -9']:.2f}x)   "
                  f"peak RSS {peaks[name] / 1024:5.1f} MiB")
        print(f"sizes    ours {os.path.getsize(sfx)} bytes, of which the archive {archive} "
              f"({archive / os.path.getsize(zipped):.4f}x); zip -9 {os.path.getsize(zipped)} bytes")
        out = os.path.join(work, "out")
        os.mkdir(out)
        env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_TRANSCRIPT="/dev/null")
        run([sfx, "/AUTO", out], work, env)
        subprocess.run(["diff", "-r", "-q", corpus, out], check=True)


if __name__ == "__main__":
    main()
