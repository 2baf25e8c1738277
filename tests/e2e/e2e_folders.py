"""Folders and archives for the end-to-end tests: scratch and work folders,
files written and read, real archives made by the archivers, the standard
set of archives, uploads after a first run, archives named like their
description, and what a folder lists."""
import contextlib
import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_support import HOST_PATH, program_environment  # e2e_support is imported first: it puts tests/fixtures on the path
from make_lzh import build_lzh


def scratch_folder(test, prefix):
    """A new folder for one test, removed with all it holds when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


@contextlib.contextmanager
def work_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        yield folder
    finally:
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                with contextlib.suppress(OSError):
                    os.chmod(os.path.join(root, name), 0o700)
        shutil.rmtree(folder, ignore_errors=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_archive(path, members):
    """A real archive at path holding members, a list of (name, bytes); the
    kind comes from the extension of path: .ZIP by zip, .ARJ by arj, .LZH by
    the tests' own writer."""
    extension = os.path.splitext(path)[1].upper()
    if extension == ".LZH":
        write(path, build_lzh([{"name": n, "data": d} for n, d in members]))
        return
    staging = tempfile.mkdtemp(prefix="e2e-stage-")
    try:
        for name, data in members:
            write(os.path.join(staging, name), data)
        names = [n for n, _ in members]
        target = os.path.abspath(path)
        if extension == ".ZIP":
            # zip appends .zip to a name without that extension in lower case,
            # so write to a plain name and move the archive into place.
            made = os.path.join(staging, "made.zip")
            subprocess.run(["zip", "-q", "-X", made] + names, cwd=staging, check=True)
            shutil.move(made, target)
        elif extension == ".ARJ":
            made = os.path.join(staging, "made.arj")
            subprocess.run(["arj", "a", "-e", "-y", made] + names, cwd=staging, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.move(made, target)
        else:
            raise ValueError(f"no archive kind for {path}")
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def make_named(folder, raw, members):
    """An archive of a host name (str or bytes, any bytes a host name
    holds) holding members: made under a plain name of its kind and moved
    there."""
    raw = raw.encode() if isinstance(raw, str) else raw
    kind = raw.rsplit(b".", 1)[1].upper().decode()
    made = os.path.join(folder, "MADE." + kind)
    make_archive(made, members)
    os.rename(made, os.path.join(os.fsencode(folder), raw))


def slow_arj_environment(tools, seconds, started=None):
    """A program environment whose PATH finds first, in the folder tools, an
    arj that waits seconds before it runs the real one (noting its process
    in the file started, when given): a run can be watched, or stopped,
    while an archive made on OS/2, which arj alone extracts, is extracted."""
    real = shutil.which("arj", path=HOST_PATH)
    note = f'echo $$ >> "{started}"\n' if started else ""
    write(os.path.join(tools, "arj"), f'#!/bin/sh\n{note}sleep {seconds}\nexec "{real}" "$@"\n'.encode())
    os.chmod(os.path.join(tools, "arj"), 0o755)
    env = program_environment()
    env["PATH"] = tools + ":" + env["PATH"]
    return env


# The description members of the standard set of archives.
ABC_DIZ = b"ABC - both description files\r\nsecond line \xb0\xb1\xb2\r\n"
ABC_SDI = b"ABC - the DESC.SDI beside FILE_ID.DIZ\r\n"
TOOLS_DIZ = b"TOOLS - an ARJ with FILE_ID.DIZ only\r\n"
GAMES_SDI = b"GAMES - an LZH with DESC.SDI only\r\n"
README = b"read me\r\n"


def make_standard_archives(folder):
    """A ZIP with both members, an ARJ with FILE_ID.DIZ only, an LZH with
    DESC.SDI only and a ZIP with neither. Returns the files each archive's
    turn should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, "ABC.ZIP"),
                 [("FILE_ID.DIZ", ABC_DIZ), ("DESC.SDI", ABC_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "TOOLS.ARJ"), [("FILE_ID.DIZ", TOOLS_DIZ), ("README.TXT", README)])
    make_archive(os.path.join(folder, "GAMES.LZH"), [("DESC.SDI", GAMES_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "NOTES.ZIP"), [("README.TXT", README)])
    return {"ABC.DIZ": ABC_DIZ, "TOOLS.DIZ": TOOLS_DIZ, "GAMES.SDI": GAMES_SDI}


UPLOAD_DIZ = b"NEWGAME - uploaded after the first run\r\n"
UPLOAD_SDI = b"NEWTOOL - an ARJ with DESC.SDI only, uploaded later\r\n"
UPLOAD_LZH = b"NEWDOCS - an LZH uploaded later\r\n"


def add_uploads(folder):
    """Archives added to the standard set after a first run. Returns the
    files their turns should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, "NEWGAME.ZIP"), [("FILE_ID.DIZ", UPLOAD_DIZ), ("DESC.SDI", ABC_SDI)])
    make_archive(os.path.join(folder, "NEWTOOL.ARJ"), [("DESC.SDI", UPLOAD_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "NEWDOCS.LZH"), [("FILE_ID.DIZ", UPLOAD_LZH)])
    return {"NEWGAME.DIZ": UPLOAD_DIZ, "NEWTOOL.SDI": UPLOAD_SDI, "NEWDOCS.DIZ": UPLOAD_LZH}


SELF_DIZ = b"The archive named like its description\r\n"
SELF_SDI = b"A DESC.SDI of the archive named like its description\r\n"
# Archives whose description bears the very name the archivers extract to:
# (archive, its members, the name of its description).
SELF_NAMED = [
    ("FILE_ID.ZIP", [("FILE_ID.DIZ", SELF_DIZ)], "FILE_ID.DIZ"),
    ("FILE_ID.ARJ", [("FILE_ID.DIZ", SELF_DIZ), ("DESC.SDI", SELF_SDI)], "FILE_ID.DIZ"),
    ("DESC.ARJ", [("DESC.SDI", SELF_SDI)], "DESC.SDI"),
    ("DESC.LZH", [("DESC.SDI", SELF_SDI), ("README.TXT", README)], "DESC.SDI"),
]
NEIGHBOUR_DIZ = b"AAA - listed before the archive named like its description\r\n"
NEIGHBOUR_OTHER = b"ZZZ - listed after it, with the other kind of description\r\n"


def make_self_named(folder, archive, members, description):
    """The archive named like its description, an archive listed before it
    and one listed after it that holds the other kind of description.
    Returns the files a run should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, archive), members)
    make_archive(os.path.join(folder, "AAA.ZIP"), [("FILE_ID.DIZ", NEIGHBOUR_DIZ), ("DESC.SDI", ABC_SDI)])
    other = "DESC.SDI" if description == "FILE_ID.DIZ" else "FILE_ID.DIZ"
    make_archive(os.path.join(folder, "ZZZ.ARJ"), [(other, NEIGHBOUR_OTHER)])
    return {description: dict(members)[description], "AAA.DIZ": NEIGHBOUR_DIZ,
            "ZZZ" + os.path.splitext(other)[1]: NEIGHBOUR_OTHER}


# What tarven keeps in a folder between runs (the archives that gave no
# description); its own tests look at it, the others leave it out.
JOURNAL = ".tarven-journal"


def listing(folder):
    """The names in folder, but tarven's journal."""
    return sorted(n for n in os.listdir(folder) if n != JOURNAL)
