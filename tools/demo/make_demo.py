#!/usr/bin/env python3
"""Makes the demo's two game folders, the same bytes on every run:

  DEST/server/  what the test service serves: Binaries/ZOLM.exe (the stand-in
                client), a few hundred small data files and three large movies
  DEST/player/  the player's side before the first run: empty, as a new
                player's, so the first run fetches every file, the client too

usage: make_demo.py DEST STAND_IN_CLIENT
Prints the paths of the large files (one a line) for the caller's throttle.
"""
import os
import random
import shutil
import sys

LARGE = [("Movies/intro_01.bik", 24 << 20), ("Movies/intro_02.bik", 16 << 20), ("Data/World/terrain.pak", 20 << 20)]
SMALL_FOLDERS = ["Data/Maps", "Data/Textures", "Data/Sounds", "Data/Scripts", "Localization"]
SMALL_COUNT = 300


def content(name, size):
    # Seeded by the name alone: the same file holds the same bytes on every run.
    return random.Random("velmor-demo:" + name).randbytes(size)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def place_client(client, folder):
    target = os.path.join(folder, "Binaries", "ZOLM.exe")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(client, target)
    os.chmod(target, 0o755)


def main():
    dest, client = sys.argv[1], sys.argv[2]
    server, player = os.path.join(dest, "server"), os.path.join(dest, "player")
    for folder in (server, player):
        shutil.rmtree(folder, ignore_errors=True)
    sizes = random.Random("velmor-demo:sizes")
    for i in range(SMALL_COUNT):
        rel = "%s/part%03d.dat" % (SMALL_FOLDERS[i % len(SMALL_FOLDERS)], i)
        write(os.path.join(server, rel), content(rel, sizes.randint(512, 96 << 10)))
    for rel, size in LARGE:
        write(os.path.join(server, rel), content(rel, size))
    place_client(client, server)
    os.makedirs(player)
    for rel, _ in LARGE:
        print(rel)


if __name__ == "__main__":
    main()
