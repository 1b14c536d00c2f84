#!/usr/bin/env python3
"""Turns a folder of built front-end files into a C++ source holding them.

Every file below --dist becomes one entry: its key is the path below the folder with
forward slashes and a leading "/", its data the whole file compressed with Brotli at
quality 11. The entries sit in a minimal perfect hash table, so a lookup is one hash
of the key, one probe and one key comparison. The hash must match find_asset() in
src/embed/asset_table.cpp bit for bit.

With --frontend the front-end is first built into --dist when that folder is missing
or older than the front-end's sources (installing its packages first when they are
missing), under a lock so parallel builds do not rebuild it at the same time.
"""

from __future__ import annotations

import argparse
import base64
import fcntl
import hashlib
import os
import posixpath
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

MASK64 = (1 << 64) - 1
FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
GOLDEN = 0x9E3779B97F4A7C15

# Front-end folders whose contents never reach the built output.
SKIPPED_FRONTEND_DIRS = {"e2e", "node_modules", "dist", "tests"}


class GenerationError(Exception):
    pass


# ---------------------------------------------------------------- hashing


def key_hash(key: bytes, seed: int) -> int:
    h = FNV_OFFSET ^ seed
    for b in key:
        h ^= b
        h = (h * FNV_PRIME) & MASK64
    return h


def slot_hash(h: int, displacement: int) -> int:
    x = h ^ ((displacement * GOLDEN) & MASK64)
    x ^= x >> 30
    x = (x * 0xBF58476D1CE4E5B9) & MASK64
    x ^= x >> 27
    x = (x * 0x94D049BB133111EB) & MASK64
    x ^= x >> 31
    return x


@dataclass
class PerfectHash:
    seed: int
    displacements: list[int]
    order: list[int]  # order[slot] = index of the key stored there


def build_perfect_hash(keys: list[bytes]) -> PerfectHash:
    """Hash and displace: keys fall into buckets by their hash; each bucket, largest
    first, gets the smallest displacement that sends all its keys to free slots."""
    n = len(keys)
    if n == 0:
        return PerfectHash(0, [], [])
    bucket_count = max(1, (n + 1) // 2)
    for seed in range(1000):
        hashes = [key_hash(k, seed) for k in keys]
        if len(set(hashes)) != n:
            continue
        buckets: list[list[int]] = [[] for _ in range(bucket_count)]
        for i, h in enumerate(hashes):
            buckets[h % bucket_count].append(i)
        displacements = [0] * bucket_count
        order = [-1] * n
        placed = True
        for b in sorted(range(bucket_count), key=lambda b: (-len(buckets[b]), b)):
            members = buckets[b]
            if not members:
                continue
            for d in range(1 << 16):
                slots = [slot_hash(hashes[i], d) % n for i in members]
                if len(set(slots)) == len(slots) and all(order[s] < 0 for s in slots):
                    for i, s in zip(members, slots):
                        order[s] = i
                    displacements[b] = d
                    break
            else:
                placed = False
                break
        if placed:
            return PerfectHash(seed, displacements, order)
    raise GenerationError("no perfect hash found for the key set")


# ---------------------------------------------------------------- front-end build


def newest_mtime(paths: list[Path]) -> float:
    return max((p.stat().st_mtime for p in paths), default=0.0)


def frontend_inputs(frontend: Path) -> tuple[list[Path], list[Path]]:
    """Source files and folders of the front-end (folders too, so that an added file
    marks the output out of date)."""
    files: list[Path] = []
    dirs: list[Path] = [frontend]
    for root, dirnames, filenames in os.walk(frontend):
        here = Path(root)
        dirnames[:] = sorted(
            d
            for d in dirnames
            if not d.startswith(".") and not (here == frontend and d in SKIPPED_FRONTEND_DIRS)
        )
        dirs.extend(here / d for d in dirnames)
        files.extend(here / f for f in sorted(filenames) if not f.startswith("."))
    return files, dirs


def dist_files(dist: Path) -> list[Path]:
    if not dist.is_dir():
        return []
    return sorted(p for p in dist.rglob("*") if p.is_file())


def run_npm(npm: str, args: list[str], cwd: Path) -> None:
    proc = subprocess.run(
        [npm, *args],
        cwd=cwd,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        env={**os.environ, "NO_COLOR": "1"},
    )
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout.decode("utf-8", "replace"))
        raise GenerationError(f"npm {' '.join(args)} failed (exit {proc.returncode})")


def ensure_frontend_built(frontend: Path, dist: Path, npm: str | None) -> None:
    sources, _ = frontend_inputs(frontend)
    built = dist_files(dist)
    if built and newest_mtime(sources) <= min(p.stat().st_mtime for p in built):
        return
    if not npm:
        raise GenerationError(
            f"npm is needed: {dist} is missing or older than the front-end sources")
    stamp = frontend / "node_modules" / ".package-lock.json"
    lock = frontend / "package-lock.json"
    if not stamp.is_file() or (lock.is_file() and lock.stat().st_mtime > stamp.stat().st_mtime):
        print("embed: installing the front-end packages (npm ci)", flush=True)
        run_npm(npm, ["ci", "--no-audit", "--no-fund", "--loglevel=error"], frontend)
    print("embed: building the front-end (npm run build)", flush=True)
    run_npm(npm, ["run", "build", "--silent"], frontend)


class FolderLock:
    """An advisory lock on an existing file of the front-end, held while it is built
    and read, so two build trees never rebuild or read a half-written output."""

    def __init__(self, path: Path):
        self._file = open(path, "rb")

    def __enter__(self):
        fcntl.flock(self._file.fileno(), fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self._file.fileno(), fcntl.LOCK_UN)
        self._file.close()


# ---------------------------------------------------------------- reading the set


@dataclass
class Asset:
    key: bytes
    raw: bytes
    compressed: bytes


def compress(brotli: str, data: bytes, name: str) -> bytes:
    proc = subprocess.run([brotli, "-q", "11", "-c"], input=data, stdout=subprocess.PIPE)
    if proc.returncode != 0:
        raise GenerationError(f"brotli failed on {name} (exit {proc.returncode})")
    return proc.stdout


def read_assets(dist: Path, brotli: str) -> list[Asset]:
    assets = []
    for path in dist_files(dist):
        key = ("/" + path.relative_to(dist).as_posix()).encode("utf-8")
        raw = path.read_bytes()
        assets.append(Asset(key, raw, compress(brotli, raw, str(path))))
    return assets


SCRIPT_TAG = re.compile(r"<script\b[^>]*>", re.IGNORECASE)
ATTRIBUTE = re.compile(r"""([a-zA-Z-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))""")


def script_hash(assets: list[Asset]) -> str:
    """The hash source of the page's module script bundle, from the file itself."""
    by_key = {a.key: a for a in assets}
    page = by_key.get(b"/index.html")
    if page is None:
        return ""
    for tag in SCRIPT_TAG.findall(page.raw.decode("utf-8", "replace")):
        attrs = {m[0].lower(): m[1] or m[2] or m[3] for m in ATTRIBUTE.findall(tag)}
        if attrs.get("type") != "module" or "src" not in attrs:
            continue
        src = attrs["src"].split("?")[0].split("#")[0]
        key = posixpath.normpath("/" + src.lstrip("/")).encode("utf-8")
        bundle = by_key.get(key)
        if bundle is None:
            raise GenerationError(f"index.html loads {src}, which is not in the set")
        digest = base64.b64encode(hashlib.sha256(bundle.raw).digest()).decode("ascii")
        return f"'sha256-{digest}'"
    return ""


# ---------------------------------------------------------------- writing C++

PLAIN = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+'=,;:!@()[]{} ")


def cxx_literal(data: bytes, width: int = 40) -> str:
    """Octal escapes (at most three digits) never run into the next character."""
    if not data:
        return '""'
    lines = []
    for i in range(0, len(data), width):
        chunk = data[i : i + width]
        lines.append('"' + "".join(f"\\{b:03o}" for b in chunk) + '"')
    return "\n    ".join(lines)


def cxx_text(data: bytes) -> str:
    return '"' + "".join(chr(b) if b in PLAIN else f"\\{b:03o}" for b in data) + '"'


def render(assets: list[Asset], ph: PerfectHash, namespace: str, function: str,
           includes: list[str], script: str, source_name: str) -> str:
    out = [
        f"// Generated from {source_name} by tools/embed/embed_assets.py; do not edit.",
        "#include <cstdint>",
        "#include <string_view>",
        "",
    ]
    out += [f'#include "{h}"' for h in includes]
    out += ["", f"namespace {namespace} {{", "namespace {", ""]
    for i, a in enumerate(assets):
        out.append(f"// {a.key.decode('utf-8', 'replace')}: {len(a.raw)} bytes, "
                   f"{len(a.compressed)} stored")
        out.append(f"constexpr char kData{i}[] =\n    {cxx_literal(a.compressed)};")
    out.append("")
    out.append("constexpr AssetEntry kSlots[] = {")
    for i in ph.order:
        a = assets[i]
        out.append(f"    {{std::string_view({cxx_text(a.key)}, {len(a.key)}), "
                   f"std::string_view(kData{i}, sizeof(kData{i}) - 1)}},")
    out.append("};")
    out.append("constexpr std::uint32_t kDisplacements[] = {"
               + ", ".join(str(d) for d in ph.displacements) + "};")
    out.append(f"constexpr AssetTable kTable{{kSlots, kDisplacements, {ph.seed}u, "
               f"{cxx_text(script.encode('ascii'))}}};")
    out += [
        "",
        "}  // namespace",
        "",
        f"const AssetTable& {function}() {{ return kTable; }}",
        "",
        f"}}  // namespace {namespace}",
        "",
    ]
    return "\n".join(out)


def write_if_changed(path: Path, text: str) -> None:
    if path.is_file() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(text, encoding="utf-8")
    os.replace(tmp, path)


def depfile_path(p: Path) -> str:
    return str(p).replace("\\", "/").replace("$", "$$").replace("#", "\\#").replace(" ", "\\ ")


def write_depfile(path: Path, output: Path, deps: list[Path]) -> None:
    lines = [depfile_path(output) + ":"] + [" " + depfile_path(d) for d in deps]
    path.write_text(" \\\n".join(lines) + "\n", encoding="utf-8")


# ---------------------------------------------------------------- main


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dist", required=True, type=Path, help="folder of files to embed")
    ap.add_argument("--output", required=True, type=Path, help="C++ source to write")
    ap.add_argument("--namespace", required=True)
    ap.add_argument("--function", required=True, help="name of the accessor to define")
    ap.add_argument("--include", action="append", default=[], help="header to include")
    ap.add_argument("--brotli", default=shutil.which("brotli"))
    ap.add_argument("--frontend", type=Path, help="build this front-end into --dist first")
    ap.add_argument("--npm", default=shutil.which("npm"))
    ap.add_argument("--depfile", type=Path)
    args = ap.parse_args(argv)

    try:
        if not args.brotli:
            raise GenerationError("the brotli command-line tool is missing")
        dist = args.dist.resolve()
        if args.frontend:
            frontend = args.frontend.resolve()
            with FolderLock(frontend / "package.json"):
                ensure_frontend_built(frontend, dist, args.npm)
                assets = read_assets(dist, args.brotli)
        else:
            assets = read_assets(dist, args.brotli)
        if not assets:
            raise GenerationError(f"{dist} holds no files")
        ph = build_perfect_hash([a.key for a in assets])
        text = render(assets, ph, args.namespace, args.function, args.include,
                      script_hash(assets), dist.name)
        write_if_changed(args.output, text)
        if args.depfile:
            deps = list(dist_files(dist))
            deps += [dist] + sorted(p for p in dist.rglob("*") if p.is_dir())
            if args.frontend:
                files, dirs = frontend_inputs(args.frontend.resolve())
                deps += files + dirs
            write_depfile(args.depfile, args.output, deps)
    except (GenerationError, OSError) as e:
        print(f"embed: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
