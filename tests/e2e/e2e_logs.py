"""What tarven's runs write for a log to read: the summary line on standard
error, the lines besides it, names quoted as ls quotes them, the
archivers' lines and the archives opened."""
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


# The line a run past its question ends standard error with.
SUMMARY = re.compile(rb"tarven: summary date=(?P<date>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"
                     rb" archives=(?P<archives>\d+) described=(?P<described>\d+) kept=(?P<kept>\d+)"
                     rb" backed_up=(?P<backed_up>\d+) without_description=(?P<without_description>\d+)"
                     rb" failed=(?P<failed>\d+) passed_over=(?P<passed_over>\d+) status=(?P<status>\d+)"
                     rb" folder=(?P<folder>.+)")


def summary_of(errors):
    """The summary that ends standard error, as {field: value} (the counts
    as numbers, the folder as the shell takes it back); AssertionError when
    its last line is no summary."""
    lines = errors.splitlines()
    match = SUMMARY.fullmatch(lines[-1]) if lines else None
    if match is None:
        raise AssertionError(f"standard error ends in no summary line: {errors[-600:]!r}")
    fields = {k: (v if k in ("date", "folder") else int(v)) for k, v in match.groupdict().items()}
    words = shlex.split(lines[-1].decode("utf-8", "surrogateescape"))
    fields["folder"] = words[-1].removeprefix("folder=").encode("utf-8", "surrogateescape")
    return fields


def besides_summary(errors):
    """Standard error without the summary line that ends it (which must be
    there)."""
    summary_of(errors)
    return errors[:errors.rstrip(b"\n").rfind(b"\n") + 1]


def quoted_as_ls(folder, name):
    """A name of folder as ls --quoting-style=shell shows it, for a name
    that holds no control character (ls, in a UTF-8 locale, is the judge)."""
    raw = name.encode() if isinstance(name, str) else name
    proc = subprocess.run(["ls", "-d", "--quoting-style=shell", "--", raw], cwd=folder, capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), check=True)
    return proc.stdout.rstrip(b"\n")


def archiver_lines(output):
    """The lines the archivers wrote of members after tarven's question (two
    spaces first: "  Extracting: FILE_ID.DIZ"): none when no archive was
    opened."""
    after = output.split(b"Continue (Y/N)", 1)[-1]
    return [line for line in after.split(b"\r\n") if line.startswith(b"  ")]


def opened_archives(output):
    """The Archive: lines of the archives an archiver opened: those an
    archiver's line of a member follows (tarven's own Archive: line of an
    archive it kept is followed by its Kept: line)."""
    lines = output.split(b"Continue (Y/N)", 1)[-1].split(b"\r\n")
    return [line for line, after in zip(lines, lines[1:]) if line.startswith(b"Archive:  ") and after.startswith(b"  ")]
