"""What the tests of the manual's examples share: the installed pages read
as their source and as man renders them, their example blocks, the
programs' usage, the environment and shell the examples run in, and an
area of archives for the log excerpt."""
import os
import re
import shlex
import signal
import subprocess
import unittest

from e2e_support import (BIN, PREFIX, QUENDAR, SUMMARY, TARVEN, ScreenRun, alias_of, make_named, make_standard_archives,
                         program_environment, read, run_piped, run_piped_with_errors, scratch_folder, summary_of, write)
from tarven_areas import run_held, steps_of_a_run

MAN = os.path.join(PREFIX, "share", "man")


PAGES = {"tarven.1": "man1/tarven.1", "quendar.1": "man1/quendar.1", "textrt.3": "man3/textrt.3"}


# roff's escapes in the pages' examples, as a reader sees them.
ESCAPES = [("\\-", "-"), ("\\(aq", "'"), ("\\['E]", "É"), ("\\['e]", "é"), ("\\[:i]", "ï"), ("\\(:u", "ü"),
           ("\\fB", ""), ("\\fR", ""), ("\\fI", ""), ("\\e", "\\")]


def unescaped(text):
    for escape, character in ESCAPES:
        text = text.replace(escape, character)
    return text


def page_source(page):
    with open(os.path.join(MAN, PAGES[page]), encoding="utf-8") as f:
        return f.read()


def example_blocks(page):
    """The text of each .EX ... .EE block of a page, as a reader sees it."""
    return [unescaped(block).strip("\n") for block in re.findall(r"^\.EX\n(.*?)^\.EE$", page_source(page), re.M | re.S)]


def rendered(page):
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    text = subprocess.run(["man", "-l", os.path.join(MAN, PAGES[page])], capture_output=True, text=True, env=env,
                          check=True).stdout
    return " ".join(text.split())


def usage_of(program):
    return subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout


def environment():
    """A run's environment with the installed programs on PATH, as a user's
    shell has them."""
    env = program_environment()
    env["PATH"] = BIN + ":" + env["PATH"]
    return env


def shell(line, cwd, env=None, timeout=180):
    """Runs an example line as a user's shell does."""
    return subprocess.run(["sh", "-c", line], cwd=cwd, env=env or environment(), capture_output=True, timeout=timeout)


def diz(name):
    return b"the description of " + name + b"\r\n"


def compile_flags():
    """What a program linked with a library built with the sanitizers needs."""
    return ["-fsanitize=address,undefined"] if os.environ.get("TEXTRT_SANITIZE") == "ON" else []


# tarven(1)'s log excerpt, made real: an upload seen under an alias, and
# GAME.ZIP described before.
def make_excerpt_area(folder):
    make_named(folder, "Café Racer 177.ZIP".encode(), [("FILE_ID.DIZ", b"cafe racer\r\n")])
    make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
    write(os.path.join(folder, "GAME.DIZ"), b"game\r\n")
    later = os.stat(os.path.join(folder, "GAME.ZIP")).st_mtime_ns + 1_000_000_000
    os.utime(os.path.join(folder, "GAME.DIZ"), ns=(later, later))


HELLO_OUTPUT = b"Hello from textrt!"
