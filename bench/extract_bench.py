#!/usr/bin/env python3
"""Extraction side by side: a seeded corpus (bench/make_corpus) zipped with zip -6, plain and
encrypted (zip -e), extracted into a fresh folder by the self-extractor (/AUTO, headless), by
unzip -qq -o, bsdtar and 7-Zip, in alternating runs; prints the median times and their ratio
to unzip's, the self-extractor's peak RSS; then ours against unzip pinned to the CPUs of --cpus
(4 by default) and to one (taskset), both over the tree the last run left (replacing every
file), each against its bar, and the decoder filter against a zlib filter. The plain ZIP made
into an AES-256 self-extractor by the maker (--encrypt) is extracted by the self-extractor,
bsdtar and 7-Zip from the same file and the plain ZIP's self-extractor beside them, every tool
pinned to the same CPUs, against the bars: at most 2.0 times the plain run, at most 0.4 times
7-Zip's. Then, each against its bar and with every tool pinned alike: overwrite questions that
take their default against --overwrite; 50,000 tiny files against unzip on one CPU and on the
CPUs; 1,000 tiny files on the CPUs against one; one entry of 2 GiB of mixed data, made by the
maker, against cat writing the same bytes, and as AES against its authentication code's own
time (an HMAC-SHA1 over its encrypted data, by Python); and on two of the CPUs the default
number of threads against the best STOWLY_THREADS for the plain, AES and tiny-file archives.
Every figure is the median of alternating runs.

  bench/extract_bench.py [--build DIR] [--scale S] [--runs N] [--cpus LIST] [--tiny N]
                         [--large-mib M] [--keep]
"""
import argparse
import contextlib
import hashlib
import hmac
import mmap
import os
import shutil
import statistics
import struct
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


def cpu_list(cpus):
    """The CPUs of a taskset list such as 0-3 or 0,2,4."""
    chosen = []
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        chosen.extend(range(int(first), int(last or first) + 1))
    return chosen


def label_of(what, cpus):
    count = len(cpu_list(cpus))
    return f"{what}, {count} CPU{'s' if count > 1 else ''}"


def pinned_lines(work, build, runs, corpus, cpus):
    """Ours against unzip with every tool pinned to a few CPUs, against the bars."""
    one = str(cpu_list(cpus)[0])
    for label, archive, encrypted, pinned, most in ((label_of("plain", cpus), "plain.zip", False, cpus, 0.12),
                                                    (label_of("encrypted", cpus), "encrypted.zip", True, cpus, 0.25),
                                                    (label_of("plain", one), "plain.zip", False, one, 0.40)):
        extractors = tools(work, os.path.join(work, archive), encrypted, build, cpus=pinned)[:2]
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


def aes_lines(work, build, runs, corpus, cpus):
    """The plain ZIP as the maker's AES-256 self-extractor, which bsdtar and 7-Zip read too,
    and as a plain one, every tool pinned to the same CPUs."""
    sfx = os.path.join(work, "aes.sfx")
    plain_zip = os.path.join(work, "plain.zip")
    make_sfx(build, sfx, plain_zip, "--encrypt", "--password-file", password_file(work))
    extractors = [t for t in tools(work, sfx, True, build, sfx, cpus) if t[0] != "unzip"]  # unzip reads no AES
    plain_sfx = os.path.join(work, "plain.sfx")
    make_sfx(build, plain_sfx, plain_zip)
    plain_script = os.path.join(work, "plain-script")
    open(plain_script, "w").close()
    plain_env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_SCRIPT=plain_script, STOWLY_TRANSCRIPT="/dev/null")
    extractors.append(("plain run", lambda out: ["taskset", "-c", cpus, plain_sfx, "/AUTO", out], plain_env))
    medians, peak = compare(extractors, work, runs, corpus)
    ours, plain, seven = medians["ours"], medians["plain run"], medians["7-Zip"]
    label = label_of("aes-256", cpus)
    return [f"{label:18} ours {ours:.2f} s (to the plain run: {bar(ours / plain, 2.0)})   plain run {plain:.2f} s   "
            f"ours peak RSS {peak / 1024:.1f} MiB",
            f"{label:18} ours {ours:.2f} s (to 7-Zip: {bar(ours / seven, 0.4)})   7-Zip {seven:.2f} s   "
            f"bsdtar {medians['bsdtar']:.2f} s"]


def password_file(work):
    path = os.path.join(work, "password")
    with open(path, "w") as f:
        f.write(PASSWORD + "\n")
    return path


def headless(work, name, script):
    """The environment of a headless run by the script's lines."""
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(script)
    env = dict(os.environ, STOWLY_DISPLAY="headless", STOWLY_SCRIPT=path, STOWLY_TRANSCRIPT="/dev/null")
    env.pop("STOWLY_THREADS", None)
    return env


def alternate(work, runs, commands):
    """Medians of alternating runs of named commands (argv lists for an output folder, and
    their environment), each into a fresh folder."""
    times = {}
    for _ in range(runs):
        for name, command, env in commands:
            times.setdefault(name, []).append(run(command(fresh_folder(work)), work, env))
    return {name: statistics.median(t) for name, t in times.items()}


def question_lines(work, archive, build, runs, corpus, cpus):
    """Over the tree a run left: overwrite questions that nobody answers, which take their
    default, against a self-extractor made with --overwrite."""
    out = fresh_folder(work)
    run(["unzip", "-qq", "-o", archive, "-d", out], work)
    env = headless(work, "enter-script", "key Enter\n")
    pinned = ["taskset", "-c", cpus]
    times = {"asked": [], "--overwrite": []}
    sfxs = {}
    for name, options in (("asked", []), ("--overwrite", ["--overwrite"])):
        sfxs[name] = os.path.join(work, name.strip("-") + ".sfx")
        subprocess.run([os.path.join(build, "bin", "stowly-mksfx"), "--stub", os.path.join(build, "bin", "stowly-sfx"),
                        *options, "--folder", out, "-o", sfxs[name], archive], check=True, stdout=subprocess.DEVNULL)
    for _ in range(runs):
        for name in times:
            times[name].append(run([*pinned, sfxs[name]], work, env))
    subprocess.run(["diff", "-r", "-q", corpus, out], check=True)
    asked, overwrite = (statistics.median(times[n]) for n in ("asked", "--overwrite"))
    return [f"{label_of('questions', cpus):18} ours {asked:.2f} s (to --overwrite: {bar(asked / overwrite, 1.30)})   "
            f"--overwrite {overwrite:.2f} s"]


def tiny_lines(work, build, runs, cpus, count):
    """`count` tiny files (0 to 200 bytes, 1,000 a folder), ours against unzip on one CPU and on
    the CPUs; and 1,000 of them on the CPUs against one."""
    one = str(cpu_list(cpus)[0])
    lines = []
    for files in (count, 1000):
        tree = os.path.join(work, f"tiny-{files}")
        archive = tree + ".zip"
        subprocess.run([os.path.join(build, "bin", "make_corpus"), "--tiny", tree, str(files)], check=True)
        subprocess.run(["zip", "-q", "-r", "-6", archive, "."], cwd=tree, check=True)
        sfx = archive + ".sfx"
        make_sfx(build, sfx, archive)
        env = headless(work, "empty-script", "")
        ours = lambda pinned: (lambda out: ["taskset", "-c", pinned, sfx, "/AUTO", out])
        unzip = lambda pinned: (lambda out: ["taskset", "-c", pinned, "unzip", "-qq", "-o", archive, "-d", out])
        if files == count:
            m = alternate(work, runs, [("one", ours(one), env), ("unzip one", unzip(one), None), ("all", ours(cpus), env),
                                       ("unzip all", unzip(cpus), None)])
            lines.append(f"{label_of(f'tiny {files}', one):18} ours {m['one']:.2f} s (to unzip: {bar(m['one'] / m['unzip one'], 1.0)})"
                         f"   unzip {m['unzip one']:.2f} s")
            lines.append(f"{label_of(f'tiny {files}', cpus):18} ours {m['all']:.2f} s (to unzip: "
                         f"{bar(m['all'] / m['unzip all'], 0.4)})   unzip {m['unzip all']:.2f} s")
        else:
            m = alternate(work, runs, [("all", ours(cpus), env), ("one", ours(one), env)])
            lines.append(f"{label_of(f'tiny {files}', cpus):18} ours {m['all']:.3f} s (to ours on 1 CPU: "
                         f"{bar(m['all'] / m['one'], 1.0)})   1 CPU {m['one']:.3f} s")
        out = fresh_folder(work)
        run([sfx, "/AUTO", out], work, env)
        subprocess.run(["diff", "-r", "-q", tree, out], check=True)
    return lines


def entry_code_time(sfx, name, runs):
    """The time an HMAC-SHA1 over the AES entry's encrypted data takes, as the file holds them:
    what its authentication code costs on its own, on one thread."""
    import zipfile
    info = zipfile.ZipFile(sfx).getinfo(name)
    with open(sfx, "rb") as f:
        f.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        data = info.header_offset + 30 + name_length + extra_length + 16 + 2  # AES-256: salt and verifier
        length = info.compress_size - 16 - 2 - 10
        view = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            code = hmac.new(b"k" * 32, digestmod=hashlib.sha1)
            for at in range(data, data + length, 1 << 20):
                code.update(view[at:min(at + (1 << 20), data + length)])
            times.append(time.perf_counter() - start)
        view.close()
    return statistics.median(times)


def large_entry_lines(work, build, runs, cpus, mib):
    """One entry of `mib` MiB of mixed data, made by the maker (whose split index lets every
    worker decode it), against cat writing the same bytes; as AES, against what its
    authentication code takes on its own."""
    folder = os.path.join(work, "large")
    os.mkdir(folder)
    entry = os.path.join(folder, "mixed.bin")
    subprocess.run([os.path.join(build, "bin", "make_corpus"), "--entry", entry, str(mib)], check=True)
    plain, aes = os.path.join(work, "large.sfx"), os.path.join(work, "large-aes.sfx")
    make_sfx(build, plain, folder)
    make_sfx(build, aes, folder, "--encrypt", "--password-file", password_file(work))
    pinned = ["taskset", "-c", cpus]
    m = alternate(work, runs, [
        ("ours", lambda out: [*pinned, plain, "/AUTO", out], headless(work, "empty-script", "")),
        ("cat", lambda out: [*pinned, "sh", "-c", f"exec cat '{entry}' > '{out}/mixed.bin'"], None),
        ("aes", lambda out: [*pinned, aes, "/AUTO", out], headless(work, "aes-script", f"type 402 {PASSWORD}\nkey Enter\n"))])
    out = fresh_folder(work)
    run([*pinned, plain, "/AUTO", out], work, headless(work, "empty-script", ""))
    subprocess.run(["cmp", entry, os.path.join(out, "mixed.bin")], check=True)
    code = entry_code_time(aes, "mixed.bin", runs)
    size = f"{mib / 1024:g} GiB" if mib >= 1024 else f"{mib} MiB"
    shutil.rmtree(folder)
    return [f"{label_of(size + ' entry', cpus):18} ours {m['ours']:.2f} s (to cat: {bar(m['ours'] / m['cat'], 2.0)})   "
            f"cat {m['cat']:.2f} s",
            f"{label_of(size + ' AES', cpus):18} ours {m['aes']:.2f} s (to its code alone: {bar(m['aes'] / code, 1.1)})   "
            f"HMAC-SHA1 alone {code:.2f} s"]


def two_cpu_lines(work, runs, cpus, tiny):
    """On two of the CPUs, the default number of threads against the best STOWLY_THREADS (1 to
    4) for the plain, AES and tiny-file archives (those the lines before made)."""
    two = ",".join(str(c) for c in cpu_list(cpus)[:2])
    archives = (("plain", os.path.join(work, "plain.zip.sfx"), ""),
                ("aes-256", os.path.join(work, "aes.sfx"), f"type 402 {PASSWORD}\nkey Enter\n"),
                (f"tiny {tiny}", os.path.join(work, f"tiny-{tiny}.zip.sfx"), ""))
    lines = []
    for label, sfx, script in archives:
        env = headless(work, "two-cpus-script", script)
        commands = [("default", lambda out, sfx=sfx: ["taskset", "-c", two, sfx, "/AUTO", out], env)]
        for threads in range(1, 5):
            commands.append((f"STOWLY_THREADS={threads}",
                             lambda out, sfx=sfx: ["taskset", "-c", two, sfx, "/AUTO", out], dict(env, STOWLY_THREADS=str(threads))))
        m = alternate(work, runs, commands)
        best = min((name for name in m if name != "default"), key=m.get)
        lines.append(f"{label + ', 2 CPUs':18} default {m['default']:.2f} s (to {best}: {bar(m['default'] / m[best], 1.1)})   "
                     + "   ".join(f"{name.split('=')[1]}: {m[name]:.2f} s" for name in m if name != "default"))
    return lines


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
    parser.add_argument("--cpus", default="0-3", help="the CPUs every tool is pinned to (taskset -c), 0-3 by default")
    parser.add_argument("--tiny", type=int, default=50000, help="the tiny files of the tiny-file lines")
    parser.add_argument("--large-mib", type=int, default=2048, help="the size of the large entry, in MiB")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with work_folder("stowly-bench-", args.keep) as work:
        corpus = os.path.join(work, "corpus")
        subprocess.run([os.path.join(build, "bin", "make_corpus"), corpus, args.scale], check=True)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpus) for f in fs)
        print(f"corpus: {size / 2**20:.0f} MiB in {sum(len(fs) for _, _, fs in os.walk(corpus))} files, "
              f"median of {args.runs} alternating runs; pinned lines on CPUs {args.cpus}. CPUs chosen by pinning on a "
              f"large machine are not a small machine: caches, memory and the disk stay shared with the rest of it")
        for label, zip_options, encrypted in (("plain", [], False), ("encrypted", ["-e", "-P", PASSWORD], True)):
            archive = os.path.join(work, label + ".zip")
            subprocess.run(["zip", "-q", "-r", "-6", *zip_options, archive, "."], cwd=corpus, check=True)
            medians, peak = compare(tools(work, archive, encrypted, build), work, args.runs, corpus)
            line = "   ".join(f"{name} {t:.2f} s ({t / medians['unzip']:.2f}x)" for name, t in medians.items())
            print(f"{label:10} {line}   ours peak RSS {peak / 1024:.1f} MiB")
        for line in aes_lines(work, build, args.runs, corpus, args.cpus):
            print(line)
        pinned_lines(work, build, args.runs, corpus, args.cpus)
        plain_zip = os.path.join(work, "plain.zip")
        medians = over_existing_tree(work, plain_zip, build, args.runs, corpus, args.cpus)
        print(f"{label_of('over tree', args.cpus):18} ours {medians['ours']:.2f} s "
              f"({bar(medians['ours'] / medians['unzip'], 0.50)})   unzip -o {medians['unzip']:.2f} s")
        lines = question_lines(work, plain_zip, build, args.runs, corpus, args.cpus)
        lines += tiny_lines(work, build, args.runs, args.cpus, args.tiny)
        lines += large_entry_lines(work, build, args.runs, args.cpus, args.large_mib)
        lines += two_cpu_lines(work, args.runs, args.cpus, args.tiny)
        for line in lines:
            print(line)
        medians = filters(work, build, args.runs, corpus)
        ratio = medians["stowly-inflate"] / medians["zlib filter"]
        print(f"{'filter':10} stowly-inflate {medians['stowly-inflate']:.2f} s   zlib filter "
              f"{medians['zlib filter']:.2f} s   ratio {ratio:.2f}x")


if __name__ == "__main__":
    main()
