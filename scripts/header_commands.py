#!/usr/bin/env python3
"""Writes a compile database in which every header has a command of its own.

CMake's database names source files only; clang-tidy then guesses a header's
flags from the source file nearest to it on disk, which may belong to another
target and lack its include folders. Here a header takes the command of a
file that includes it (a source file, or a header that has a command itself),
so it is checked with the include folders and definitions it is really
compiled with. A header nothing includes keeps clang-tidy's guess. Every
command loses the build's precompiled header (see without_pch).

usage: header_commands.py BUILD/compile_commands.json OUT/compile_commands.json FILE...

With the files to check, it also writes OUT/tidy.files and OUT/syntax.files
(NUL-separated). clang-tidy reports what it finds in a header while checking
a source file that includes it (HeaderFilterRegex of .clang-tidy), so a
header that one of the files to check reaches needs no clang-tidy run of its
own: it goes to syntax.files, whose headers are only compiled alone, which
still shows a header that does not compile by itself; a header that one of
those source files includes before anything else is compiled alone there
already, and is left out. Every other file goes to tidy.files.

usage: header_commands.py --syntax-check OUT/compile_commands.json HEADER
runs clang over HEADER alone with its command (syntax only).
"""
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def include_dirs(args, directory):
    dirs = []
    i = 0
    while i < len(args):
        a = args[i]
        for flag in ("-I", "-isystem", "-iquote"):
            if a == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
                i += 1
                break
            if a.startswith(flag) and len(a) > len(flag):
                dirs.append(a[len(flag):])
                break
        i += 1
    return [os.path.normpath(os.path.join(directory, d)) for d in dirs]


def included_headers(path, dirs, as_found=False):
    """The headers `path` includes, by their real paths; with `as_found`,
    (real path, path through the include folder) pairs."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    found = []
    for name in INCLUDE.findall(text):
        for d in [os.path.dirname(path)] + dirs:
            seen_as = os.path.normpath(os.path.join(d, name))
            candidate = os.path.realpath(seen_as)
            if os.path.isfile(candidate):
                found.append((candidate, seen_as) if as_found else candidate)
                break
    return found


def header_filter(root):
    """clang-tidy's HeaderFilterRegex from root/.clang-tidy."""
    with open(os.path.join(root, ".clang-tidy"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^HeaderFilterRegex:\s*'(.*)'\s*$", line)
            if m:
                return re.compile(m.group(1))
    return None


def without_pch(args):
    """The command without the build's precompiled header: clang cannot read
    GCC's, and the check is of the files as they stand, so a file that leans
    on the precompiled header for an include it lacks fails here."""
    out = []
    i = 0
    while i < len(args):
        if args[i] == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        if args[i] != "-Winvalid-pch":
            out.append(args[i])
        i += 1
    return out


def reported_headers(entries, sources):
    """The real paths of the headers whose findings clang-tidy reports while
    checking one of `sources`."""
    shown = header_filter(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    if shown is None:
        return set()
    reported = set()
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path not in sources:
            continue
        dirs = include_dirs(args, e["directory"])
        stack, seen = [path], {path}
        while stack:
            for header, seen_as in included_headers(stack.pop(), dirs, as_found=True):
                if header in seen:
                    continue
                seen.add(header)
                stack.append(header)
                if shown.search(seen_as):
                    reported.add(header)
    return reported


FIRST_DIRECTIVE = re.compile(r'^\s*#\s*(\w+)\s*(?:"([^"]+)")?', re.M)


def first_included(entries, sources):
    """The real paths of the headers that one of `sources` includes before
    anything else: checking that source compiles the header by itself."""
    found = set()
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path not in sources:
            continue
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        m = FIRST_DIRECTIVE.search(text)
        if not m or m.group(1) != "include" or not m.group(2):
            continue
        for d in [os.path.dirname(path)] + include_dirs(e["arguments"], e["directory"]):
            candidate = os.path.realpath(os.path.join(d, m.group(2)))
            if os.path.isfile(candidate):
                found.add(candidate)
                break
    return found


def write_plan(out_dir, entries, files):
    files = [os.path.realpath(f) for f in files]
    sources = {f for f in files if not f.endswith(".h")}
    reported = reported_headers(entries, sources)
    tidy = [f for f in files if f not in reported]
    # A header a checked source file includes first needs no compile alone.
    proven = first_included(entries, sources)
    syntax = [f for f in files if f in reported and f not in proven]
    for name, listed in (("tidy.files", tidy), ("syntax.files", syntax)):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
            f.write("".join(p + "\0" for p in listed))


def syntax_check(db, header):
    with open(db, encoding="utf-8") as f:
        entries = json.load(f)
    for e in entries:
        if e["file"] == header:
            args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            # clang, the compiler clang-tidy parses with.
            return subprocess.run(["clang++"] + args[1:], cwd=e["directory"], check=False).returncode
    print(f"header_commands.py: no command for {header}", file=sys.stderr)
    return 1


def main():
    if sys.argv[1] == "--syntax-check":
        sys.exit(syntax_check(sys.argv[2], os.path.realpath(sys.argv[3])))
    source_db, out_db = sys.argv[1], sys.argv[2]
    with open(source_db, encoding="utf-8") as f:
        entries = [{"directory": e["directory"], "file": e["file"],
                    "arguments": without_pch(e["arguments"] if "arguments" in e else shlex.split(e["command"]))}
                   for e in json.load(f)]

    # (file, args, directory) of every file with a command, breadth first
    # from the sources, so a header gets the command nearest a source.
    queue = []
    known = set()
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        queue.append((path, args, e["directory"]))
        known.add(path)

    headers = []
    i = 0
    while i < len(queue):
        path, args, directory = queue[i]
        i += 1
        for header in included_headers(path, include_dirs(args, directory)):
            if header in known:
                continue
            known.add(header)
            # The includer's command with the header in its place, read as
            # a C++ header, with no object file.
            new_args = []
            skip = False
            for a in args:
                if skip:
                    skip = False
                    continue
                if a == "-o":
                    skip = True
                    continue
                if a == "-c" or os.path.normpath(os.path.join(directory, a)) == path:
                    continue
                new_args.append(a)
            new_args += ["-x", "c++-header", "-fsyntax-only", header]
            queue.append((header, new_args, directory))
            headers.append({"directory": directory, "file": header, "arguments": new_args})

    os.makedirs(os.path.dirname(out_db) or ".", exist_ok=True)
    with open(out_db, "w", encoding="utf-8") as f:
        json.dump(entries + headers, f)
    if len(sys.argv) > 3:
        write_plan(os.path.dirname(out_db) or ".", entries, sys.argv[3:])


if __name__ == "__main__":
    main()
