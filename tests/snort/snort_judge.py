#!/usr/bin/env python3
"""Snort as the judge of a plain open and save.

Every public policy in the shared test data is assembled into a flat policy folder, saved by
brackwell-cli into a second folder, and both folders are run through `snort -T` of the policy's
era. The original and the saved policy must get the same verdict, the same rule counts from
Snort's own summary, and the same detection options for every active rule, gid:sid by gid:sid
(read here, independently of Brackwell, from the files the active include lines name).

    snort_judge.py --cli build/src/brackwell-cli [--testdata DIR] [--keep] [POLICY...]

The Snort wrappers (snort-2.9, snort-2.3) are looked for in $BRACKWELL_SNORT_BIN, else in the
folder ../shared/snort/build-snort.sh installs them into. Without them the run is skipped
(exit status 77).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path

SKIP = 77

# Where each policy comes from: the distribution folders flattened into one (first file of a
# name wins), the Snort that judges it, and the rules files a package is meant to be added with.
@dataclass
class PolicySource:
    name: str
    era: str  # "2.3" or "2.9"
    dists: list
    extra_includes: list = field(default_factory=list)
    enabled_includes: list = field(default_factory=list)  # commented includes made active


POLICIES = [
    PolicySource("snort-2.3.3", "2.3", ["snort-2.3.3"]),
    PolicySource("snort-2.3.0", "2.3", ["snort-2.3.0"]),
    PolicySource("honeywall-snort-2.3.3-conf", "2.3", ["honeywall-snort-2.3.3-conf", "snort-2.3.3"]),
    PolicySource("snort-2.9.6-kravietz-et-2017", "2.9", ["snort-2.9.6-kravietz-et-2017"]),
    PolicySource("snort-2.9.7.0-dist", "2.9", ["snort-2.9.7.0-dist"]),
    # The same with its header-less decoder and preprocessor rules switched on.
    PolicySource("snort-2.9.7.0-dist+preproc_rules", "2.9", ["snort-2.9.7.0-dist"],
                 enabled_includes=["preprocessor.rules", "decoder.rules", "sensitive-data.rules"]),
    # The package's snort.conf names the subscriber category files only; its own rules file is
    # added the way its users add it.
    PolicySource("community-rules-2022-03-02", "2.9", ["community-rules-2022-03-02/community-rules"],
                 extra_includes=["community.rules"]),
    PolicySource("windows-snort-2.9.20-conf", "2.9", ["windows-snort-2.9.20-conf"]),
    PolicySource("windows-local-rules-crlf", "2.9", ["windows-local-rules-crlf", "windows-snort-2.9.20-conf"]),
    # The program's own example policy is read by both.
    PolicySource("official-2.3", "2.3", [str(Path(__file__).resolve().parents[2] / "data" / "Official")]),
    PolicySource("official-2.9", "2.9", [str(Path(__file__).resolve().parents[2] / "data" / "Official")]),
]

# Files a distribution conf names but does not ship are taken, by bare name, from these sets of
# the same era, in this order (the stock 2.9 side files before a deployment's own).
ERA_POOL = {
    "2.3": ["snort-2.3.3"],
    "2.9": ["snort-2.9.7.0-dist", "snort-2.9.6-kravietz-et-2017", "community-rules-2022-03-02/community-rules"],
}

# Options that name or describe a rule rather than say what it detects.
NON_DETECTION = {"msg", "reference", "classtype", "priority", "sid", "rev", "metadata"}
RULE_ACTIONS = {"alert", "log", "pass", "activate", "dynamic", "drop", "sdrop", "reject"}
EXAMPLES = 8

# Pool files Snort refuses wherever they are included: kravietz's shellcode.rules holds tcp and
# udp rules under one sid (its own conf leaves it out).
POOL_REFUSED = {("snort-2.9.6-kravietz-et-2017", "shellcode.rules")}


def flat_files(dist_dir):
    """The files of a distribution folder as a flat policy folder holds them: etc/, rules/,
    preproc_rules/ and the folder itself, first of a name wins."""
    found = {}
    for sub in ("etc", "rules", "preproc_rules", ""):
        d = dist_dir / sub
        if not d.is_dir():
            continue
        for p in sorted(d.iterdir()):
            if p.is_file() and p.name not in found:
                found[p.name] = p
    return found


# ---------------------------------------------------------------- reading a policy as Snort does


def physical_lines(path):
    data = path.read_bytes().decode("latin-1")
    return data.split("\n")


def logical_lines(lines):
    """(first line number, last line number, text) of every line Snort acts on: leading blanks
    skipped, lines starting with '#' or ';' skipped (even inside a continued line), a trailing
    '\\' (blanks after it allowed) joining the next line."""
    saved = None
    start = 0
    for number, raw in enumerate(lines, 1):
        text = raw.lstrip(" \t\r\v\f")
        if not text.strip() or text[0] in "#;":
            continue
        if saved is not None:
            text = saved + text
        else:
            start = number
        stripped = text.rstrip()
        if stripped.endswith("\\"):
            saved = stripped[:-1]
            continue
        saved = None
        yield start, number, stripped


VAR_REF = re.compile(r"\$(?:\(([A-Za-z_][A-Za-z0-9_]*)\)|\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*))")


def expand(text, variables):
    return VAR_REF.sub(lambda m: variables.get(m.group(1) or m.group(2) or m.group(3), m.group(0)), text)


def split_options(body):
    """Snort's split of a rule's option text: at every ';' not escaped by a backslash."""
    parts, cur, i = [], [], 0
    while i < len(body):
        ch = body[i]
        if ch == "\\" and i + 1 < len(body):
            cur.append(body[i : i + 2])
            i += 2
            continue
        if ch == ";":
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
        i += 1
    parts.append("".join(cur))
    return [p.strip() for p in parts if p.strip()]


@dataclass
class Rule:
    file: str
    line: int
    header: tuple
    options: tuple  # (keyword, value) in order, descriptive options left out

    def text(self):
        opts = "; ".join(k if v is None else f"{k}:{v}" for k, v in self.options)
        return " ".join(self.header) + " (" + opts + ")"


def parse_rule(text):
    """Header words, detection options and gid:sid of one active rule line."""
    open_at = text.find("(")
    if open_at < 0:
        return tuple(text.split()), (), "1:-"
    close_at = text.rfind(")")
    body = text[open_at + 1 : close_at if close_at > open_at else len(text)]
    gid, sid, options = "1", "-", []
    for opt in split_options(body):
        name, sep, value = opt.partition(":")
        name = name.strip().lower()
        value = value.strip() if sep else None
        if name == "sid" and value:
            sid = value
        elif name == "gid" and value:
            gid = value
        if name not in NON_DETECTION:
            options.append((name, value))
    return tuple(text[:open_at].split()), tuple(options), f"{gid}:{sid}"


@dataclass
class PolicyRead:
    rules: dict = field(default_factory=dict)  # gid:sid -> Counter of (header, options)
    examples: dict = field(default_factory=dict)  # (gid:sid, header, options) -> Rule
    count: int = 0
    missing: list = field(default_factory=list)  # include targets that are not there
    files: list = field(default_factory=list)  # every file read, in order


def read_policy(folder, conf="snort.conf"):
    """The active rules a Snort started in folder with -c conf loads, by gid:sid."""
    out = PolicyRead()
    variables = {}
    ruletypes = set()

    def read_file(path, depth):
        out.files.append(path.name if path.parent == folder else str(path))
        for number, _, text in logical_lines(physical_lines(path)):
            words = text.split(None, 2)
            keyword = words[0].lower()
            if keyword in ("var", "ipvar", "portvar") and len(words) >= 3:
                variables[words[1]] = expand(words[2].strip(), variables)
            elif keyword == "ruletype" and len(words) >= 2:
                ruletypes.add(words[1].split("{")[0].lower())
            elif keyword == "include" and len(words) >= 2:
                target = expand(text.split(None, 1)[1].strip(), variables)
                p = Path(target)
                if not p.is_absolute():
                    p = folder / p
                if p.is_file() and depth < 10:
                    read_file(p, depth + 1)
                else:
                    out.missing.append(target)
            elif keyword in RULE_ACTIONS or keyword in ruletypes:
                header, options, key = parse_rule(text)
                out.count += 1
                out.rules.setdefault(key, Counter())[(header, options)] += 1
                out.examples.setdefault((key, header, options), Rule(path.name, number, header, options))

    read_file(folder / conf, 0)
    return out


# ---------------------------------------------------------------- setting up the original copy


class SetUp:
    """The test's copy of an original policy: flattened, completed and pointed at this machine.
    Every change is noted, so that a report shows what Brackwell was given."""

    def __init__(self, source, testdata, folder, machine):
        self.source, self.testdata, self.folder, self.machine = source, testdata, folder, machine
        self.notes = []

    def note(self, text):
        self.notes.append(text)

    def build(self):
        self.folder.mkdir(parents=True)
        for dist in self.source.dists:
            for name, path in flat_files(self.testdata / dist).items():
                if not (self.folder / name).exists():
                    shutil.copyfile(path, self.folder / name)
        conf = self.folder / "snort.conf"
        raw = conf.read_bytes().decode("latin-1")
        newline = "\r\n" if "\r\n" in raw else "\n"
        lines = raw.split(newline)
        lines = self.point_at_machine(lines)
        lines = self.add_includes(lines)
        lines = self.complete(lines)
        conf.write_bytes(newline.join(lines).encode("latin-1"))

    def pool(self):
        found = {}
        for dist in ERA_POOL[self.source.era]:
            for name, path in flat_files(self.testdata / dist).items():
                if (dist, name) not in POOL_REFUSED:
                    found.setdefault(name, path)
        return found

    def point_at_machine(self, lines):
        """Sensor paths this machine lacks: path variables name the flat folder, dynamic module
        folders name this Snort's, log folders a writable one, absolute includes the bare name."""
        dyn = self.machine.get("dyn")
        out = []
        for line in lines:
            body = line.rstrip("\r")
            m = re.match(r"^(\s*(?:var|ipvar|portvar)\s+)([A-Za-z0-9_]*_PATH)(\s+)(\S+)(.*)$", body)
            if m and m.group(4) != ".":
                out.append(f"{m.group(1)}{m.group(2)}{m.group(3)}.{m.group(5)}")
                self.note(f"{m.group(2)} {m.group(4)} -> .")
                continue
            # Snort 2.9.19 refuses a variable line with a trailing comment ("Missing argument").
            m = re.match(r"^(\s*(?:var|ipvar|portvar)\s+\S+\s+\S+)\s+#.*$", body)
            if m:
                out.append(m.group(1))
                self.note(f"comment dropped from: {body.strip()}")
                continue
            m = re.match(r"^(\s*)(dynamicpreprocessor\s+directory|dynamicengine|dynamicdetection\s+directory)\s+(\S.*)$", body)
            if m and dyn:
                kind = m.group(2).split()[0]
                new = dyn[kind]
                if m.group(3).strip() != new:
                    out.append(f"{m.group(1)}{m.group(2)} {new}")
                    self.note(f"{kind} {m.group(3).strip()} -> this Snort's")
                    continue
            m = re.match(r"^(\s*config\s+logdir\s*:\s*)(\S.*)$", body)
            if m:
                out.append(f"{m.group(1)}{self.machine['logdir']}")
                self.note(f"config logdir {m.group(2).strip()} -> a writable folder")
                continue
            m = re.match(r"^(\s*include\s+)(/\S+|[A-Za-z]:\\\S+)(\s*)$", body)
            if m:
                bare = re.split(r"[\\/]", m.group(2))[-1]
                out.append(f"{m.group(1)}{bare}{m.group(3)}")
                self.note(f"include {m.group(2)} -> {bare}")
                continue
            if body.lstrip() and body.lstrip()[0] not in "#;":
                # A module option naming a side file by its place on the sensor.
                def bare(m):
                    name = m.group(2).split("/")[-1]
                    if not (self.folder / name).is_file():
                        return m.group(0)
                    self.note(f"{m.group(2)} -> {name}")
                    return m.group(1) + name
                line = re.sub(r"(\s)(/etc/snort/[^\s,]+)", bare, line)
            out.append(line)
        return out

    def add_includes(self, lines):
        for name in self.source.enabled_includes:
            pattern = re.compile(r"^\s*#+\s*(include\s+\S*/" + re.escape(name) + r")\s*$")
            for i, l in enumerate(lines):
                m = pattern.match(l.rstrip("\r"))
                if m:
                    lines[i] = m.group(1)
                    self.note(f"{m.group(1)} made active")
        for name in self.source.extra_includes:
            pattern = re.compile(r"^\s*include\s+\$RULE_PATH/local\.rules\s*$")
            at = next((i for i, l in enumerate(lines) if pattern.match(l.rstrip("\r"))), len(lines) - 1)
            lines = lines[: at + 1] + [f"include $RULE_PATH/{name}"] + lines[at + 1 :]
            self.note(f"include $RULE_PATH/{name} added")
        return lines

    def complete(self, lines):
        """Every file the active lines name is there: taken from the era's sets by bare name, or
        else not named (an include commented out, a list option left off)."""
        pool = self.pool()
        variables = {}
        taken, dropped = [], []
        logical = {start: (end, text) for start, end, text in logical_lines(lines)}
        out = []
        number = 1
        while number <= len(lines):
            if number not in logical:
                out.append(lines[number - 1])
                number += 1
                continue
            end, text = logical[number]
            span = lines[number - 1 : end]
            number = end + 1
            words = text.split(None, 2)
            keyword = words[0].lower()
            if keyword in ("var", "ipvar", "portvar") and len(words) >= 3:
                variables[words[1]] = expand(words[2].strip(), variables)
            named = []  # (as written, as Snort reads it)
            if keyword == "include":
                raw = text.split(None, 1)[1].strip()
                named = [(raw, expand(raw, variables))]
            elif keyword == "preprocessor":
                named = [(m, expand(m, variables)) for m in
                         re.findall(r"(?:iis_unicode_map|whitelist|blacklist)\s+([^\s,]+)", text)]
            missing = []
            for raw, path in named:
                name = re.split(r"[\\/]", path)[-1]
                if (self.folder / path).is_file() or (self.folder / name).is_file():
                    continue
                if name in pool:
                    shutil.copyfile(pool[name], self.folder / name)
                    taken.append(f"{name} ({pool[name].relative_to(self.testdata).parts[0]})")
                else:
                    missing.append((raw, name))
            if not missing:
                out.extend(span)
            elif keyword == "include":
                out.extend("# " + l for l in span)
                dropped.extend(name for _, name in missing)
            else:
                # Only the reputation lists name files among the options: leave those off.
                joined = re.sub(r"\s+", " ", text)
                for raw, name in missing:
                    joined = re.sub(r",?\s*(?:whitelist|blacklist)\s+" + re.escape(raw), "", joined)
                    self.note(f"{words[0]} {words[1]} without its missing {name}")
                out.append(joined)
        if taken:
            self.note(f"{len(taken)} named files completed from the era's sets: " + listing(taken))
        if dropped:
            self.note(f"{len(dropped)} includes of files no set has commented out: " + listing(dropped))
        return out


# ---------------------------------------------------------------- running Snort


@dataclass
class SnortRun:
    status: int
    counts: dict
    errors: list
    output: str
    seconds: float


COUNT_LINES = [
    ("rules read", re.compile(r"^(\d+) Snort rules read")),
    ("detection rules", re.compile(r"^\s+(\d+) detection rules")),
    ("decoder rules", re.compile(r"^\s+(\d+) decoder rules")),
    ("preprocessor rules", re.compile(r"^\s+(\d+) preprocessor rules")),
    ("option chains", re.compile(r"^(\d+) Option Chains linked")),
    ("chain headers", re.compile(r"Option Chains linked into (\d+) Chain Headers")),
]


def run_snort(wrapper, folder, env):
    start = time.monotonic()
    p = subprocess.run([str(wrapper), "-T", "-c", "snort.conf"], cwd=folder, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=600)
    text = p.stdout.decode("latin-1")
    counts = {}
    for line in text.splitlines():
        for name, rx in COUNT_LINES:
            m = rx.search(line)
            if m and name not in counts:
                counts[name] = int(m.group(1))
    errors = [l.strip() for l in text.splitlines() if re.search(r"ERROR|Fatal", l)]
    if p.returncode < 0:
        last = [l.strip() for l in text.splitlines() if l.strip()][-1:]
        errors.append(f"killed by signal {-p.returncode} after: {' '.join(last)}")
    return SnortRun(p.returncode, counts, errors, text, time.monotonic() - start)


def find_snort():
    candidates = []
    if os.environ.get("BRACKWELL_SNORT_BIN"):
        candidates.append(Path(os.environ["BRACKWELL_SNORT_BIN"]))
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache")
    candidates.append(cache / "brackwell-snort" / "bin")
    for d in candidates:
        if (d / "snort-2.9").is_file() and (d / "snort-2.3").is_file():
            return d
    return None


def machine_paths(snort_bin, logdir):
    """Where this machine's Snort 2.9 keeps its dynamic modules, read from its wrapper."""
    text = (snort_bin / "snort-2.9").read_text()
    m = re.search(r'exec "([^"]+)/bin/snort"', text)
    dyn = None
    if m:
        lib = Path(m.group(1)) / "lib"
        dyn = {
            "dynamicpreprocessor": f"{lib}/snort_dynamicpreprocessor/",
            "dynamicengine": f"{lib}/snort_dynamicengine/libsf_engine.so",
            "dynamicdetection": f"{lib}/snort_dynamicrules",
        }
    return {"dyn": dyn, "logdir": str(logdir)}


# ---------------------------------------------------------------- comparing


def fold_paths(text, folders):
    for f, name in folders:
        text = text.replace(str(f), name)
    return text


def compare_rules(a, b):
    """Lines describing how b's rule set differs from a's (empty when the same)."""
    lines = []
    missing = sorted(set(a.rules) - set(b.rules), key=sid_order)
    added = sorted(set(b.rules) - set(a.rules), key=sid_order)
    common = set(a.rules) & set(b.rules)
    changed = sorted((k for k in common if set(a.rules[k]) != set(b.rules[k])), key=sid_order)
    copies = sorted((k for k in common if set(a.rules[k]) == set(b.rules[k]) and a.rules[k] != b.rules[k]),
                    key=sid_order)
    if missing:
        lines.append(f"{len(missing)} rules active in the original are not active in the saved policy, e.g.")
        for k in missing[:EXAMPLES]:
            r = first_example(a, k)
            lines.append(f"    {k}  {r.file}:{r.line}  {clip(r.text())}")
    if added:
        lines.append(f"{len(added)} rules active in the saved policy are not active in the original, e.g.")
        for k in added[:EXAMPLES]:
            r = first_example(b, k)
            lines.append(f"    {k}  {r.file}:{r.line}  {clip(r.text())}")
    if changed:
        lines.append(f"{len(changed)} rules have another header or other detection options, e.g.")
        for k in changed[:EXAMPLES]:
            for label, read, other in (("original", a, b), ("saved   ", b, a)):
                for h, o in sorted(set(read.rules[k]) - set(other.rules[k])):
                    r = read.examples[(k, h, o)]
                    lines.append(f"    {k}  {label} {r.file}:{r.line}")
                    lines.append(f"        {clip(r.text())}")
    if copies:
        lines.append(f"{len(copies)} rules are read another number of times, e.g.")
        for k in copies[:EXAMPLES]:
            r = first_example(a, k)
            lines.append(f"    {k}  {sum(a.rules[k].values())} times in the original, {sum(b.rules[k].values())} "
                         f"in the saved policy  ({r.file}:{r.line})")
    return lines


def first_example(read, key):
    for (k, h, o), r in read.examples.items():
        if k == key:
            return r
    raise KeyError(key)


def sid_order(key):
    gid, _, sid = key.partition(":")
    return (int(gid) if gid.isdigit() else 0, int(sid) if sid.isdigit() else -1, key)


def listing(items, shown=12):
    more = f" and {len(items) - shown} more" if len(items) > shown else ""
    return ", ".join(items[:shown]) + more


def clip(text, width=220):
    return text if len(text) <= width else text[: width - 3] + "..."


def judge(source, args, snort_bin, work):
    """Sets up, saves and judges one policy; returns (ok, report lines)."""
    report = []
    orig = work / source.name / "original"
    saved = work / source.name / "saved"
    logdir = work / "log"
    logdir.mkdir(exist_ok=True)
    machine = machine_paths(snort_bin, logdir)
    setup = SetUp(source, args.testdata, orig, machine)
    setup.build()
    for n in setup.notes:
        report.append(f"  set-up: {n}")

    start = time.monotonic()
    p = subprocess.run([args.cli, "save", str(orig / "snort.conf"), "--to", str(saved)], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=900, env=args.cli_env)
    said = [l for l in p.stdout.decode("utf-8", "replace").splitlines() if l.strip()]
    report.append(f"  brackwell-cli save: exit {p.returncode} in {time.monotonic() - start:.1f}s")
    for l in said[:EXAMPLES]:
        report.append(f"    | {clip(l)}")
    if len(said) > EXAMPLES:
        report.append(f"    | ... {len(said) - EXAMPLES} more lines")
    if p.returncode != 0 or not (saved / "snort.conf").is_file():
        report.append("  DIFFERS: the save failed")
        return False, report

    problems = []
    a = read_policy(orig)
    b = read_policy(saved)
    if a.missing:
        problems.append("set-up: the original names files that are not there: " + ", ".join(a.missing))
    if b.missing:
        problems.append("the saved snort.conf includes files the save did not write: " + ", ".join(b.missing[:20]))

    # Files of the sensor that Brackwell does not keep (unicode.map, gen-msg.map ...) are what a
    # save in place leaves beside the policy; the saved folder gets them too.
    carried = []
    for f in sorted(orig.iterdir()):
        if f.is_file() and not (saved / f.name).exists() and f.name not in a.files:
            shutil.copyfile(f, saved / f.name)
            carried.append(f.name)
    if carried:
        report.append(f"  carried over (not written by the save, not included): {listing(carried)}")

    wrapper = snort_bin / f"snort-{source.era}"
    env = dict(os.environ)
    env.pop("SNORT_DYN", None)
    ra = run_snort(wrapper, orig, env)
    rb = run_snort(wrapper, saved, env)
    report.append(f"  snort-{source.era} -T: original exit {ra.status} ({ra.seconds:.1f}s), "
                  f"saved exit {rb.status} ({rb.seconds:.1f}s)")
    if ra.status != 0:
        problems.append("set-up: Snort rejects the test's copy of the original: " + "; ".join(ra.errors[:3]))
    if ra.status != rb.status:
        problems.append(f"verdict: original exit {ra.status}, saved exit {rb.status}: " + "; ".join(rb.errors[:3]))
    names = [n for n, _ in COUNT_LINES if n in ra.counts or n in rb.counts]
    report.append("  counts (original/saved): " +
                  ", ".join(f"{n} {ra.counts.get(n, '-')}/{rb.counts.get(n, '-')}" for n in names))
    for n in names:
        if ra.counts.get(n) != rb.counts.get(n):
            problems.append(f"Snort's {n}: original {ra.counts.get(n, 'none')}, saved {rb.counts.get(n, 'none')}")

    report.append(f"  active rules read here (original/saved): {a.count}/{b.count} lines, "
                  f"{len(a.rules)}/{len(b.rules)} gid:sid")
    diff = compare_rules(a, b)
    if diff:
        problems.append("rules by gid:sid differ:")
        problems.extend("  " + l for l in diff)

    # Snort's own account of the configuration (preprocessor settings, outputs, warnings), as a
    # set of lines: the writer keeps modules in its own order, which is not a change of meaning.
    # Folder names, line numbers and memory figures are left out.
    def account(run, folder):
        keep = Counter()
        for l in fold_paths(run.output, [(folder, "<policy>")]).splitlines():
            if not l.strip() or re.search(r"MaxRss|[Mm]emory|Mbytes|Kbytes|Overhead|Instances|Patterns|"
                                          r"Pattern Chars|States|Transitions|Match Lists|PID", l):
                continue
            keep[re.sub(r"\((\d+)\)", "(N)", l.rstrip())] += 1
        return keep

    if ra.status == 0 and rb.status == 0:
        da, db = account(ra, orig), account(rb, saved)
        gone, new = sorted((da - db).elements()), sorted((db - da).elements())
        if gone or new:
            problems.append(f"Snort's account of the configuration differs: {len(gone)} lines only for the "
                            f"original, {len(new)} only for the saved policy:")
            problems.extend("    - " + clip(l) for l in gone[:20])
            if len(gone) > 20:
                problems.append(f"    - ... {len(gone) - 20} more")
            problems.extend("    + " + clip(l) for l in new[:20])
            if len(new) > 20:
                problems.append(f"    + ... {len(new) - 20} more")

    # Headlines, each followed by its indented detail lines.
    for pr in problems:
        report.append("  " + pr if pr.startswith(" ") else "  DIFFERS: " + pr)
    if not problems:
        report.append("  same verdict, counts and rules")
    return not problems, report


def main():
    here = Path(__file__).resolve().parent
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", required=True, help="the brackwell-cli program")
    ap.add_argument("--testdata", type=Path,
                    default=Path(os.environ.get("BRACKWELL_TESTDATA") or here.parents[2] / "shared" / "testdata"))
    ap.add_argument("--keep", action="store_true", help="keep the work folder and print its name")
    ap.add_argument("policies", nargs="*", help="policy names (all when none)")
    args = ap.parse_args()

    snort_bin = find_snort()
    if snort_bin is None:
        print("SKIPPED: no Snort wrappers (snort-2.9, snort-2.3) in $BRACKWELL_SNORT_BIN or "
              "~/.cache/brackwell-snort/bin; build them with ../shared/snort/build-snort.sh "
              "(scripts/test.sh does)")
        return SKIP
    if not args.testdata.is_dir():
        print(f"no test data at {args.testdata}")
        return 1
    chosen = [p for p in POLICIES if not args.policies or p.name in args.policies]
    unknown = set(args.policies) - {p.name for p in POLICIES}
    if unknown:
        print("unknown policies: " + ", ".join(sorted(unknown)))
        return 2

    work = Path(tempfile.mkdtemp(prefix="bw-snort-judge-"))
    # The save must not touch the user's settings or policy list.
    home = work / "home"
    args.cli_env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"))
    failed = []
    try:
        for source in chosen:
            print(f"== {source.name} (Snort {source.era})", flush=True)
            try:
                ok, report = judge(source, args, snort_bin, work)
            except Exception as e:  # a broken set-up is reported like any other difference
                ok, report = False, [f"  DIFFERS: the judge failed: {type(e).__name__}: {e}"]
            print("\n".join(report), flush=True)
            if not ok:
                failed.append(source.name)
    finally:
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print()
    if failed:
        print(f"{len(failed)} of {len(chosen)} policies differ after a save: " + ", ".join(failed))
        return 1
    print(f"all {len(chosen)} policies: Snort sees the saved policy as the original")
    return 0


if __name__ == "__main__":
    sys.exit(main())
