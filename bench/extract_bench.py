#!/usr/bin/env python3
"""Extraction side by side: a seeded corpus (bench/make_corpus) zipped with zip -6, plain and
encrypted (zip -e), extracted into a fresh folder by the self-extractor (/AUTO, headless), by
unzip -qq -o, bsdtar and 7-Zip, in alternating runs; prints the median times and their ratio
to unzip's, the self-extractor's peak RSS; then ours against unzip pinned to 4 CPUs and to one
(taskset), both over the tree the last run left (replacing every file), each against its bar,
and the decoder filter against a zlib filter. The plain ZIP made into an AES-256
self-extractor by the maker (--encrypt) is extracted by the self-extractor, bsdtar and 7-Zip
from the same file and the plain ZIP's self-extractor beside them, every tool pinned to the
same 4 CPUs, against the bars: at most 2.0 times the plain run, at most 0.4 times 7-Zip's.

  bench/extract_bench.py [--build DIR] [--scale S] [--runs N] [--keep]
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

PASSWORD = "bench 13"


def run(command, cwd, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
    """Runs a command; returns its wall time in seconds."""
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"extract_bench: {' '.join(command)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed


def peak_rss(command, cwd, env):
    """The peak RSS of a command in KiB, by GNU time (a forked Python would count its own)."""
    report = os.path.join(cwd, "rss")
    run(["/usr/bin/time", "-f", "%M", "-o", report, *command], cwd, env)
    with open(report) as f:
        return int(f.read().split()[-1])


@contextlib.contextmanager
def work_folder(prefix, keep):
    """A scratch folder for the run, removed at its end unless kept (then named)."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        if keep:
            print(f"work folder: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def fresh_folder(work):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    return out


def make_sfx(build, sfx, archive, *options):
    subprocess.run([os.path.join(build, "bin", "stowly-mksfx"), "--stub", os.path.join(build, "bin", "stowly-sfx"),
                    "--auto", "--no-header", *options, "-o", sfx, archive], check=True, stdout=subprocess.DEVNULL)


def tools(work, archive, encrypted, build, sfx=None, cpus=None):
    """The extractors of one archive (made into a self-extractor unless it is one): name,
    command for a destination, environment; each pinned to the CPUs given (taskset -c)."""
    script = os.path.join(work, "script")
    env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_SCRIPT=script, STOWLY_TRANSCRIPT="/dev/null")
    with open(script, "w") as f:
        f.write(f"type 402 {PASSWORD}\nkey Enter\n" if encrypted else "")
    if sfx is None:
        sfx = os.path.join(work, os.path.basename(archive) + ".sfx")
        make_sfx(build, sfx, archive)
    password = ["-P", PASSWORD] if encrypted else []
    pinned = ["taskset", "-c", cpus] if cpus else []
    return [
        ("ours", lambda out: [*pinned, sfx, "/AUTO", out], env),
        ("unzip", lambda out: [*pinned, "unzip", "-qq", "-o", *password, archive, "-d", out], None),
        ("bsdtar", lambda out: [*pinned, "bsdtar", *(["--passphrase", PASSWORD] if encrypted else []), "-xf", archive,
                                "-C", out], None),
        ("7-Zip", lambda out: [*pinned, "7zz", "x", "-y", *(["-p" + PASSWORD] if encrypted else []), "-o" + out,
                               archive], None),
    ]


def bar(ratio, most):
    return f"{ratio:.2f}x, bar {most:.2f}x {'met' if ratio <= most else 'missed'}"


def pinned_lines(work, build, runs, corpus):
    """Ours against unzip with every tool pinned to a few CPUs, against the bars."""
    for label, archive, encrypted, cpus, most in (("plain, 4 CPUs", "plain.zip", False, "0-3", 0.20),
                                                  ("encrypted, 4 CPUs", "encrypted.zip", True, "0-3", 0.25),
                                                  ("plain, 1 CPU", "plain.zip", False, "0", 0.40)):
        extractors = tools(work, os.path.join(work, archive), encrypted, build, cpus=cpus)[:2]
        medians, _ = compare(extractors, work, runs, corpus)
        print(f"{label:18} ours {medians['ours']:.2f} s ({bar(medians['ours'] / medians['unzip'], most)})   "
              f"unzip {medians['unzip']:.2f} s")


def compare(extractors, work, runs, corpus):
    times = {}
    for _ in range(runs):
        for name, command, env in extractors:
            times.setdefault(name, []).append(run(command(fresh_folder(work)), work, env))
    _, ours, env = extractors[0]
    out = fresh_folder(work)
    peak = peak_rss(ours(out), work, env)
    subprocess.run(["diff", "-r", "-q", corpus, out], check=True)
    return {name: statistics.median(t) for name, t in times.items()}, peak


def over_existing_tree(work, archive, build, runs, corpus, cpus):
    """Ours (replacing without asking) and unzip -o, each over a tree that the last run left."""
    out = fresh_folder(work)
    sfx = os.path.join(work, "over.sfx")
    script = os.path.join(work, "over-script")
    with open(script, "w") as f:
        f.write("key Enter\n")
    subprocess.run([os.path.join(build, "bin", "stowly-mksfx"), "--stub", os.path.join(build, "bin", "stowly-sfx"),
                    "--overwrite", "--folder", out, "-o", sfx, archive], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_SCRIPT=script, STOWLY_TRANSCRIPT="/dev/null")
    pinned = ["taskset", "-c", cpus]
    run(["unzip", "-qq", "-o", archive, "-d", out], work)
    times = {"ours": [], "unzip": []}
    for _ in range(runs):
        times["ours"].append(run([*pinned, sfx], work, env))
        times["unzip"].append(run([*pinned, "unzip", "-qq", "-o", archive, "-d", out], work))
    subprocess.run(["diff", "-r", "-q", corpus, out], check=True)
    return {name: statistics.median(t) for name, t in times.items()}


def aes_lines(work, build, runs, corpus):
    """The plain ZIP as the maker's AES-256 self-extractor, which bsdtar and 7-Zip read too,
    and as a plain one, every tool pinned to the same 4 CPUs."""
    cpus = "0-3"
    sfx = os.path.join(work, "aes.sfx")
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as f:
        f.write(PASSWORD + "\n")
    plain_zip = os.path.join(work, "plain.zip")
    make_sfx(build, sfx, plain_zip, "--encrypt", "--password-file", password_file)
    extractors = [t for t in tools(work, sfx, True, build, sfx, cpus) if t[0] != "unzip"]  # unzip reads no AES
    plain_sfx = os.path.join(work, "plain.sfx")
    make_sfx(build, plain_sfx, plain_zip)
    plain_script = os.path.join(work, "plain-script")
    open(plain_script, "w").close()
    plain_env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_SCRIPT=plain_script, STOWLY_TRANSCRIPT="/dev/null")
    extractors.append(("plain run", lambda out: ["taskset", "-c", cpus, plain_sfx, "/AUTO", out], plain_env))
    medians, peak = compare(extractors, work, runs, corpus)
    ours, plain, seven = medians["ours"], medians["plain run"], medians["7-Zip"]
    label = "aes-256, 4 CPUs"
    return [f"{label:18} ours {ours:.2f} s (to the plain run: {bar(ours / plain, 2.0)})   plain run {plain:.2f} s   "
            f"ours peak RSS {peak / 1024:.1f} MiB",
            f"{label:18} ours {ours:.2f} s (to 7-Zip: {bar(ours / seven, 0.4)})   7-Zip {seven:.2f} s   "
            f"bsdtar {medians['bsdtar']:.2f} s"]


def filters(work, build, runs, corpus):
    """stowly-inflate against the zlib filter on the raw stream of the large file."""
    raw = os.path.join(work, "large.raw")
    with open(os.path.join(corpus, "large.bin"), "rb") as f, open(raw, "wb") as out:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        out.write(c.compress(f.read()) + c.flush())
    times = {"stowly-inflate": [], "zlib filter": []}
    for _ in range(runs):
        for name, program in (("stowly-inflate", "stowly-inflate"), ("zlib filter", "zlib_filter")):
            with open(raw, "rb") as source, open(os.devnull, "wb") as sink:
                times[name].append(run([os.path.join(build, "bin", program)], work, stdin=source, stdout=sink))
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--scale", default="1", help="corpus size, 1 = about 200 MiB")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with work_folder("stowly-bench-", args.keep) as work:
        corpus = os.path.join(work, "corpus")
        subprocess.run([os.path.join(build, "bin", "make_corpus"), corpus, args.scale], check=True)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpus) for f in fs)
        print(f"corpus: {size / 2**20:.0f} MiB in {sum(len(fs) for _, _, fs in os.walk(corpus))} files, "
              f"median of {args.runs} alternating runs")
        for label, zip_options, encrypted in (("plain", [], False), ("encrypted", ["-e", "-P", PASSWORD], True)):
            archive = os.path.join(work, label + ".zip")
            subprocess.run(["zip", "-q", "-r", "-6", *zip_options, archive, "."], cwd=corpus, check=True)
            medians, peak = compare(tools(work, archive, encrypted, build), work, args.runs, corpus)
            line = "   ".join(f"{name} {t:.2f} s ({t / medians['unzip']:.2f}x)" for name, t in medians.items())
            print(f"{label:10} {line}   ours peak RSS {peak / 1024:.1f} MiB")
        for line in aes_lines(work, build, args.runs, corpus):
            print(line)
        pinned_lines(work, build, args.runs, corpus)
        medians = over_existing_tree(work, os.path.join(work, "plain.zip"), build, args.runs, corpus, "0-3")
        print(f"{'over tree, 4 CPUs':18} ours {medians['ours']:.2f} s ({bar(medians['ours'] / medians['unzip'], 0.50)})   "
              f"unzip -o {medians['unzip']:.2f} s")
        medians = filters(work, build, args.runs, corpus)
        ratio = medians["stowly-inflate"] / medians["zlib filter"]
        print(f"{'filter':10} stowly-inflate {medians['stowly-inflate']:.2f} s   zlib filter "
              f"{medians['zlib filter']:.2f} s   ratio {ratio:.2f}x")


if __name__ == "__main__":
    main()
