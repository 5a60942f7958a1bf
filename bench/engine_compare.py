#!/usr/bin/env python3
"""yarrow against bogofilter as whole processes, on the public SpamAssassin corpus.

Trains spam-1, easy-ham-1 and the first half of hard-ham-1 (3,125 messages: one process per class),
then classifies spam-2, easy-ham-2 and the second half of hard-ham-1 (2,921 messages: one process).
Each program runs RUNS times, the two alternating, so that the load of a shared machine falls on both
alike. Times are the processes' CPU time (user + system, from wait4), which the other jobs of a shared
machine disturb far less than the wall clock; the median is quoted, with the wall-clock median beside
it. Peak resident size is the classifying process's. Without bogofilter only yarrow's figures print.

Usage: engine_compare.py BUILD_DIR [RUNS]
With YARROW_BEFORE=/path/to/an/older/yarrow, that binary runs alongside as "before" (for a change's
before/after figures in the same run).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def corpus_folder(source_dir):
    return subprocess.run([os.path.join(source_dir, "scripts", "fetch-corpus")], check=True,
                          capture_output=True, text=True).stdout.strip()


def group(folder, name):
    path = os.path.join(folder, name)
    return sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(".txt"))


# The peak resident size of a child as wait4 reports it includes this Python process's: a forked child
# is a copy of it until it runs the program, and the kernel keeps that copy's high-water mark. GNU time
# starts the program from its own small process and reports the program's peak alone.
GNU_TIME = "/usr/bin/time"


def run(argv):
    """CPU seconds, wall seconds and peak resident kB of one process; its output is dropped."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.monotonic()
        process = subprocess.Popen([GNU_TIME, "-q", "-f", "%M", "-o", peak.name, *argv],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        error = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        lines = peak.read().split()
    code = os.waitstatus_to_exitcode(status)
    # bogofilter's exit status tells the last message's verdict (0 spam, 1 good); 3 is its failure.
    if code not in (0, 1) or "yarrow:" in error or not lines:
        raise RuntimeError(f"{argv[0]} failed ({code}): {error[:500]}")
    return usage.ru_utime + usage.ru_stime, wall, int(lines[-1])


class Program:
    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.train_cpu, self.train_wall = [], []
        self.classify_cpu, self.classify_wall, self.rss = [], [], []

    def measure(self, spam, good, tests):
        self.reset()
        cpu = wall = 0.0
        for argv in (self.train_argv("spam", spam), self.train_argv("good", good)):
            c, w, _ = run(argv)
            cpu, wall = cpu + c, wall + w
        self.train_cpu.append(cpu)
        self.train_wall.append(wall)
        c, w, rss = run(self.classify_argv(tests))
        self.classify_cpu.append(c)
        self.classify_wall.append(w)
        self.rss.append(rss)


class Yarrow(Program):
    def __init__(self, binary, folder, name="yarrow"):
        super().__init__(name, folder)
        self.binary = binary
        self.training = os.path.join(folder, name + "-training.dat")

    def reset(self):
        if os.path.exists(self.training):
            os.remove(self.training)

    def train_argv(self, label, messages):
        return [self.binary, "train", "--" + label, "--training", self.training, *messages]

    def classify_argv(self, messages):
        return [self.binary, "classify", "--training", self.training, "--cutoff", "4", *messages]

    def data_size(self):
        return os.path.getsize(self.training)


class Bogofilter(Program):
    def __init__(self, binary, folder):
        super().__init__("bogofilter", folder)
        self.binary = binary
        self.database = os.path.join(folder, "bogofilter")

    def reset(self):
        shutil.rmtree(self.database, ignore_errors=True)
        os.makedirs(self.database)

    def train_argv(self, label, messages):
        return [self.binary, "-d", self.database, "-s" if label == "spam" else "-n", "-B", *messages]

    def classify_argv(self, messages):
        return [self.binary, "-d", self.database, "-T", "-B", *messages]

    def data_size(self):
        return sum(os.path.getsize(os.path.join(self.database, f)) for f in os.listdir(self.database))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"{GNU_TIME} (GNU time) is needed for the peak memory: scripts/install-deps bench installs it")
    folder = corpus_folder(source_dir)
    hard = group(folder, "hard-ham-1")
    spam, good = group(folder, "spam-1"), group(folder, "easy-ham-1") + hard[: len(hard) // 2]
    tests = group(folder, "spam-2") + group(folder, "easy-ham-2") + hard[len(hard) // 2:]

    work = tempfile.mkdtemp(prefix="yarrow-engine-bench.")
    try:
        programs = [Yarrow(os.path.join(build, "bin", "yarrow"), work)]
        bogofilter = shutil.which("bogofilter")
        if bogofilter:
            programs.append(Bogofilter(bogofilter, work))
        if os.environ.get("YARROW_BEFORE"):
            programs.append(Yarrow(os.environ["YARROW_BEFORE"], work, "before"))
        for _ in range(runs):
            for program in programs:
                program.measure(spam, good, tests)

        trained, classified = len(spam) + len(good), len(tests)
        print(f"load average {' '.join(open('/proc/loadavg').read().split()[:3])} (other work on the machine)")
        print(f"Trained {trained} messages, classified {classified}; median of {runs} alternating runs, "
              f"CPU seconds (wall-clock seconds in brackets).")
        print(f"{'':12}{'train':>18}{'classify':>18}{'msgs/s classify':>17}{'peak RSS':>11}{'data':>10}")
        for p in programs:
            train, classify = statistics.median(p.train_cpu), statistics.median(p.classify_cpu)
            print(f"{p.name:12}{train:8.3f} s ({statistics.median(p.train_wall):5.2f})"
                  f"{classify:8.3f} s ({statistics.median(p.classify_wall):5.2f})"
                  f"{classified / classify:17,.0f}{max(p.rss) / 1024:8.1f} MB{p.data_size() / 1e6:7.2f} MB")
        yarrow = programs[0]
        budget = 1.5 * yarrow.data_size() / 2**20 + 10
        peak = max(yarrow.rss) / 1024
        print(f"yarrow classify peak RSS {peak:.1f} MB (MiB); goal at most 1.5 x training data + 10 MB = "
              f"{budget:.1f} MB: {'met' if peak <= budget else 'NOT met'}")
        if bogofilter:
            bogo = programs[1]
            print(f"ratio (bogofilter / yarrow CPU time): classify "
                  f"{statistics.median(bogo.classify_cpu) / statistics.median(yarrow.classify_cpu):.2f}x "
                  f"(goal 4x), train "
                  f"{statistics.median(bogo.train_cpu) / statistics.median(yarrow.train_cpu):.2f}x (goal 2x)")
        else:
            print("bogofilter is not installed: no comparison (scripts/install-deps bench installs it).")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
