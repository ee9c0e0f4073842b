#!/usr/bin/env python3
"""Writes a compile database in which every header has a command of its own.

usage: header_commands.py BUILD/compile_commands.json OUT/compile_commands.json

CMake's database names source files only; clang-tidy then guesses a header's
flags from the source file nearest to it on disk, which may belong to another
target and lack its include folders. Here a header takes the command of a
file that includes it (a source file, or a header that has a command itself),
so it is checked with the include folders and definitions it is really
compiled with. A header nothing includes keeps clang-tidy's guess.
"""
import json
import os
import re
import shlex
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


def included_headers(path, dirs):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    found = []
    for name in INCLUDE.findall(text):
        for d in [os.path.dirname(path)] + dirs:
            candidate = os.path.realpath(os.path.join(d, name))
            if os.path.isfile(candidate):
                found.append(candidate)
                break
    return found


def main():
    source_db, out_db = sys.argv[1], sys.argv[2]
    with open(source_db, encoding="utf-8") as f:
        entries = json.load(f)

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


if __name__ == "__main__":
    main()
