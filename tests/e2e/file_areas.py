"""What the tests of tarven in a sysop's file area share: tarven's farewell,
the description files of an upload that lie loose, the report of a
failure, an area made of archives of every kind, and what a folder holds."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from e2e_support import (TARVEN, ScreenRun, archiver_lines, besides_summary, listing, make_archive, opened_archives,
                         program_environment, read, run_piped_with_errors, scratch_folder, slow_arj_environment,
                         summary_of, write)
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support

FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"


LOOSE_DIZ = b"A FILE_ID.DIZ uploaded alone\r\n"


LOOSE_SDI = b"A DESC.SDI uploaded alone\r\n"


REPORT = rb"in line No line number in module TARVEN   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$"


def snapshot(folder):
    """{name: (kind, bytes or link target)} of every entry of folder."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        info = os.lstat(path)
        if stat.S_ISLNK(info.st_mode):
            found[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            found[name] = ("folder", None)
        else:
            found[name] = ("file", read(path), info.st_nlink, stat.S_IMODE(info.st_mode))
    return found


def visible(folder):
    """The names the DOS side sees: no hidden ones."""
    return sorted(n for n in os.listdir(folder) if not n.startswith("."))


def description_of(name):
    return f"{name} - its own description\r\n".encode()


def make_area(folder):
    """Archives of each kind, one named like its description, beside a loose
    FILE_ID.DIZ and DESC.SDI. Returns {host name: bytes} of what a run must
    leave besides the archives."""
    make_archive(os.path.join(folder, "AAA.ZIP"), [("FILE_ID.DIZ", description_of("AAA"))])
    make_archive(os.path.join(folder, "BBB.ARJ"), [("DESC.SDI", description_of("BBB"))])
    make_archive(os.path.join(folder, "CCC.LZH"), [("FILE_ID.DIZ", description_of("CCC")), ("DESC.SDI", b"no\r\n")])
    make_archive(os.path.join(folder, "DDD.ZIP"), [("DESC.SDI", description_of("DDD"))])
    write(os.path.join(folder, "FILE_ID.DIZ"), LOOSE_DIZ)
    write(os.path.join(folder, "DESC.SDI"), LOOSE_SDI)
    return {"AAA.DIZ": description_of("AAA"), "BBB.SDI": description_of("BBB"), "CCC.DIZ": description_of("CCC"),
            "DDD.SDI": description_of("DDD"), "FILE_ID.DIZ": LOOSE_DIZ, "DESC.SDI": LOOSE_SDI}


def archives_in(folder):
    return [n for n in os.listdir(folder) if n.upper().endswith((".ZIP", ".ARJ", ".LZH"))]


def mtime_ns(path):
    return os.stat(path).st_mtime_ns
