#!/usr/bin/env python3
"""Writes the C++ case tables behind src/core/unicode_case.h from the Unicode
character database that Debian's unicode-data package installs.

Reads UnicodeData.txt (simple upper/lower mappings), SpecialCasing.txt (the
unconditional full mappings; language and context rules are skipped, the final
sigma rule is coded by hand) and DerivedCoreProperties.txt (Cased and
Case_Ignorable, which that rule needs).

usage: gen_case_tables.py DATA_DIR OUT_CPP
"""

import os
import sys


def code_points(field):
    return [int(part, 16) for part in field.split()]


def read_simple(path):
    upper, lower = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            if fields[12]:
                upper[cp] = int(fields[12], 16)
            if fields[13]:
                lower[cp] = int(fields[13], 16)
    return upper, lower


def read_special(path):
    """Unconditional full mappings: {cp: [cps]} for upper and lower."""
    upper, lower = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [x.strip() for x in data.split(";")]
            # code; lower; title; upper; [conditions;] -> a trailing empty field
            # after the last ";" when there is no condition.
            if len(fields) > 5 or (len(fields) == 5 and fields[4]):
                continue
            cp = int(fields[0], 16)
            lower[cp] = code_points(fields[1])
            upper[cp] = code_points(fields[3])
    return upper, lower


def read_property(path, name):
    points = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            span, prop = [x.strip() for x in data.split(";")[:2]]
            if prop != name:
                continue
            if ".." in span:
                first, last = (int(x, 16) for x in span.split(".."))
            else:
                first = last = int(span, 16)
            points.update(range(first, last + 1))
    if not points:
        sys.exit(f"gen_case_tables: no {name} code points in {path}")
    return points


def ranges_of(points):
    out = []
    for cp in sorted(points):
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def runs_of(mapping):
    """(first, last, stride, delta) runs covering `mapping`, sorted and disjoint.

    A stride-2 run only skips code points that have no mapping, so a lookup can
    find the one run whose first is the greatest not above the code point.
    """
    runs = []
    cps = sorted(mapping)
    covered = set()
    for cp in cps:
        if cp in covered:
            continue
        delta = mapping[cp] - cp
        same = lambda c: c in mapping and c not in covered and mapping[c] - c == delta
        stride = 1
        if not same(cp + 1) and cp + 1 not in mapping and same(cp + 2):
            stride = 2
        last = cp
        while same(last + stride) and (stride == 1 or last + 1 not in mapping):
            last += stride
        covered.update(range(cp, last + 1, stride))
        runs.append((cp, last, stride, delta))
    return runs


def check_runs(runs, mapping):
    seen = {}
    for first, last, stride, delta in runs:
        for cp in range(first, last + 1, stride):
            seen[cp] = cp + delta
    if seen != mapping:
        sys.exit("gen_case_tables: runs do not reproduce the mapping")
    for a, b in zip(runs, runs[1:]):
        if a[1] >= b[0]:
            sys.exit("gen_case_tables: overlapping runs")


def expansions_of(full, simple):
    """Full mappings that a simple one does not already give."""
    out = []
    for cp in sorted(full):
        target = full[cp]
        if target == [simple.get(cp, cp)]:
            continue
        if not 1 <= len(target) <= 3:
            sys.exit(f"gen_case_tables: U+{cp:04X} maps to {len(target)} code points")
        out.append((cp, target))
    return out


def hex_cp(cp):
    return f"0x{cp:04X}"


def emit_runs(name, runs):
    rows = [f"    {{{hex_cp(a)}, {hex_cp(b)}, {d}, {s}}}," for a, b, s, d in runs]
    return f"constexpr CaseRun {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def emit_expansions(name, items):
    rows = []
    for cp, target in items:
        padded = target + [0] * (3 - len(target))
        chars = ", ".join(hex_cp(c) for c in padded)
        rows.append(f"    {{{hex_cp(cp)}, {len(target)}, {{{chars}}}}},")
    return f"constexpr CaseExpansion {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def emit_ranges(name, ranges):
    rows = [f"    {{{hex_cp(a)}, {hex_cp(b)}}}," for a, b in ranges]
    return f"constexpr CodeRange {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def read_version(props_path):
    # The first line names the file with its version: "# DerivedCoreProperties-15.0.0.txt".
    with open(props_path, encoding="utf-8") as f:
        first = f.readline().strip()
    if first.startswith("# DerivedCoreProperties-") and first.endswith(".txt"):
        return first[len("# DerivedCoreProperties-") : -len(".txt")]
    return "of unknown version"


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    data_dir, out_path = argv[1], argv[2]
    simple_upper, simple_lower = read_simple(os.path.join(data_dir, "UnicodeData.txt"))
    full_upper, full_lower = read_special(os.path.join(data_dir, "SpecialCasing.txt"))
    props = os.path.join(data_dir, "DerivedCoreProperties.txt")
    cased = read_property(props, "Cased")
    ignorable = read_property(props, "Case_Ignorable")

    upper_runs = runs_of(simple_upper)
    lower_runs = runs_of(simple_lower)
    check_runs(upper_runs, simple_upper)
    check_runs(lower_runs, simple_lower)

    text = (
        "// Generated by tools/unicode/gen_case_tables.py from the Unicode character\n"
        f"// database {read_version(props)}. Do not edit.\n"
        '#include "core/unicode_case.h"\n\n'
        "namespace corvantix::unicode_case_tables {\n\n"
        "namespace {\n\n"
        + emit_runs("kUpperRuns", upper_runs)
        + "\n"
        + emit_runs("kLowerRuns", lower_runs)
        + "\n"
        + emit_expansions("kUpperExpansions", expansions_of(full_upper, simple_upper))
        + "\n"
        + emit_expansions("kLowerExpansions", expansions_of(full_lower, simple_lower))
        + "\n"
        + emit_ranges("kCased", ranges_of(cased))
        + "\n"
        + emit_ranges("kCaseIgnorable", ranges_of(ignorable))
        + "\n}  // namespace\n\n"
        "std::span<const CaseRun> upper_runs() { return kUpperRuns; }\n"
        "std::span<const CaseRun> lower_runs() { return kLowerRuns; }\n"
        "std::span<const CaseExpansion> upper_expansions() { return kUpperExpansions; }\n"
        "std::span<const CaseExpansion> lower_expansions() { return kLowerExpansions; }\n"
        "std::span<const CodeRange> cased() { return kCased; }\n"
        "std::span<const CodeRange> case_ignorable() { return kCaseIgnorable; }\n\n"
        "}  // namespace corvantix::unicode_case_tables\n"
    )
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
