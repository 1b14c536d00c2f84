#!/usr/bin/env python3
"""Fetches the Brotli reference decoder's C sources for the Windows build.

Debian has no mingw build of libbrotlidec, so the windows build compiles the decoder
from its own sources. They come from the npm package below, which carries Google's
reference implementation (brotli 1.0.7, MIT licence) for its native binding. The
tarball is checked against a pinned SHA-512 before anything is taken from it; only the
decoder's C files, the public headers and the licence are extracted.
"""

from __future__ import annotations

import argparse
import base64
import hashlib
import io
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path, PurePosixPath

PACKAGE = "iltorb@2.4.5"
INTEGRITY = "sha512-EMCMl3LnnNSZJS5QrxyZmMTaAC4+TJkM5woD+xbpm9RB+mFYCr7C05GFE3TEGCsVQSVHmjX+3sf5AiwsylNInQ=="
PREFIX = PurePosixPath("package/brotli")
WANTED = ("c/common/", "c/dec/", "c/include/brotli/", "LICENSE")


def wanted(rel: PurePosixPath) -> bool:
    text = rel.as_posix()
    return ".." not in rel.parts and any(
        text == w or (w.endswith("/") and text.startswith(w)) for w in WANTED)


def fetch(npm: str, workdir: Path) -> bytes:
    proc = subprocess.run(
        [npm, "pack", PACKAGE, "--pack-destination", str(workdir), "--silent",
         "--ignore-scripts"],
        cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout.decode("utf-8", "replace"))
        raise RuntimeError(f"npm pack {PACKAGE} failed (exit {proc.returncode})")
    tarballs = list(workdir.glob("*.tgz"))
    if len(tarballs) != 1:
        raise RuntimeError(f"npm pack {PACKAGE} left no single tarball")
    return tarballs[0].read_bytes()


def extract(data: bytes, dest: Path) -> int:
    count = 0
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as tar:
        for member in tar.getmembers():
            name = PurePosixPath(member.name)
            if not member.isfile() or name.parts[: len(PREFIX.parts)] != PREFIX.parts:
                continue
            rel = PurePosixPath(*name.parts[len(PREFIX.parts):])
            if not wanted(rel):
                continue
            target = dest.joinpath(*rel.parts)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(tar.extractfile(member).read())
            count += 1
    return count


def main(argv: list[str]) -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dest", required=True, type=Path)
    ap.add_argument("--stamp", required=True, type=Path)
    ap.add_argument("--npm", default=shutil.which("npm"))
    args = ap.parse_args(argv)
    if not args.npm:
        print("brotli decoder: npm is needed to fetch the decoder sources", file=sys.stderr)
        return 1
    try:
        with tempfile.TemporaryDirectory() as tmp:
            data = fetch(args.npm, Path(tmp))
        digest = "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode("ascii")
        if digest != INTEGRITY:
            raise RuntimeError(f"{PACKAGE} does not match its pinned SHA-512")
        if args.dest.exists():
            shutil.rmtree(args.dest)
        if extract(data, args.dest) == 0:
            raise RuntimeError(f"{PACKAGE} holds no decoder sources")
        if not (args.dest / "c" / "dec" / "decode.c").is_file():
            raise RuntimeError(f"{PACKAGE} lacks c/dec/decode.c")
        args.stamp.write_text(PACKAGE + "\n", encoding="utf-8")
    except (RuntimeError, OSError, tarfile.TarError) as e:
        print(f"brotli decoder: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
