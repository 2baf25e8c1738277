"""What the tests of the installed tree and the Debian package share: the
build tree, a fresh install into a temporary prefix, commands that must
succeed, and the flags a sanitized build's objects need at link time."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TEXTRT_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
BUILD = os.environ.get("TEXTRT_BUILD_DIR", os.path.join(SOURCE, "build"))
VERSION = os.environ["TEXTRT_VERSION"]
BUILD_TYPE = os.environ.get("TEXTRT_BUILD_TYPE", "RelWithDebInfo")
# A sanitized build's library needs the sanitizers' run-time in every
# program linked against it.
SANITIZE_FLAGS = ["-fsanitize=address,undefined"] if os.environ.get("TEXTRT_SANITIZE") == "ON" else []

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

# The compilers a program may be built with: Debian 12's gcc 12 and default
# clang 14 (both on libstdc++ 12), and clang 16.
COMPILERS = ["g++", "clang++-14", "clang++-16"]

# The public headers: every header of include/textrt (the library's own
# folders hold the internals), and the version header the build makes.
PUBLIC_HEADERS = sorted([name for name in os.listdir(os.path.join(SOURCE, "include", "textrt"))
                         if name.endswith(".h")] + ["version.h"])


def run(argv, **kwargs):
    """Runs argv, which must succeed; returns its completed process with
    standard output and error as text."""
    proc = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if proc.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} ended with {proc.returncode}:\n{proc.stdout}\n{proc.stderr}")
    return proc


def scratch(test, prefix):
    """A new folder for one test, removed when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def install_into(prefix):
    """A fresh install of the build tree under prefix."""
    run(["cmake", "--install", BUILD, "--prefix", prefix])


def tree(root):
    """Every file and link under root, as paths relative to it, sorted."""
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def installed_tree(man_suffix=""):
    """The files the installed tree holds, relative to its prefix; the Debian
    package names its manual pages with man_suffix (".gz")."""
    files = ["bin/quendar", "bin/tarven"]
    files += [f"libexec/textrt/{p}" for p in ("arj", "command", "lha", "pkunzip")]
    files += [f"include/textrt/{h}" for h in PUBLIC_HEADERS]
    files += ["lib/libtextrt.a", "lib/pkgconfig/textrt.pc"]
    files += [f"lib/cmake/textrt/{f}" for f in
              ("textrtConfig.cmake", "textrtConfigVersion.cmake", "textrtTargets.cmake",
               f"textrtTargets-{BUILD_TYPE.lower()}.cmake")]
    files += ["share/doc/textrt/CHANGELOG.md", "share/doc/textrt/README.md",
              "share/doc/textrt/examples/CMakeLists.txt", "share/doc/textrt/examples/file_browser.cpp",
              "share/doc/textrt/examples/first_program.cpp", "share/doc/textrt/examples/order_form.cpp"]
    files += [f"share/man/man1/quendar.1{man_suffix}", f"share/man/man1/tarven.1{man_suffix}",
              f"share/man/man3/textrt.3{man_suffix}"]
    return sorted(files)
