#!/usr/bin/env python3
"""The Debian package as cpack -G DEB makes it from the build tree: its name,
its control fields, its file list, manual pages compressed as Debian does,
the tree unpacked into a temporary root and tarven run from there on real
archives, and what lintian says of it where lintian is installed."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from package_support import BUILD, SANITIZE_FLAGS, VERSION, installed_tree, run, scratch
from e2e_support import listing, make_standard_archives, read, run_piped

# lintian's findings that the build cannot settle: the maintainer's address
# and the copyright and licence of the work are the project owner's to give
# (-DTEXTRT_PACKAGE_MAINTAINER=...), and the installed tree keeps lib/ as it
# is for every prefix rather than Debian's multiarch folder.
LINTIAN_ALLOWED = {
    "bogus-mail-host",
    "bogus-mail-host-in-debian-changelog",
    "no-copyright-file",
    "pkg-config-unavailable-for-cross-compilation",
}
# The files only the package holds, beside the installed tree.
PACKAGE_ONLY = ["share/doc/textrt/changelog.gz", "share/lintian/overrides/textrt"]
EXECUTABLE = re.compile(r"^(bin|libexec/textrt)/")


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="debian-package-")
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work])
        cls.architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.packages = sorted(name for name in os.listdir(cls.work) if name.endswith(".deb"))
        cls.deb = os.path.join(cls.work, f"textrt_{VERSION}_{cls.architecture}.deb")
        cls.root = os.path.join(cls.work, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.rstrip("\n")

    def test_the_package_is_named_by_version_and_architecture(self):
        self.assertEqual(self.packages, [f"textrt_{VERSION}_{self.architecture}.deb"])

    def test_control_fields(self):
        # field: its value, or None where only its presence is fixed
        fields = [("Package", "textrt"), ("Version", VERSION), ("Architecture", self.architecture),
                  ("Section", "utils"), ("Priority", "optional"), ("Maintainer", None)]
        for name, value in fields:
            with self.subTest(field=name):
                got = self.field(name)
                self.assertTrue(got)
                if value is not None:
                    self.assertEqual(got, value)

    def test_it_depends_on_the_archivers_and_alsa(self):
        depends = {re.split(r"[ (]", d.strip())[0] for d in self.field("Depends").split(",")}
        for package in ("unzip", "lhasa", "arj", "libasound2"):
            with self.subTest(package=package):
                self.assertIn(package, depends)

    def test_it_has_a_short_and_a_long_description(self):
        summary, *long = self.field("Description").split("\n")
        self.assertTrue(0 < len(summary) < 80, summary)
        self.assertGreater(len(long), 3)
        for line in long:
            self.assertTrue(line.startswith(" ") and len(line) <= 80, repr(line))

    def test_its_files_are_the_installed_tree_under_usr(self):
        listed = run(["dpkg-deb", "-c", self.deb]).stdout.splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in listed if not line.startswith("d"))
        self.assertEqual(files, sorted(installed_tree(".gz") + PACKAGE_ONLY))
        for line in listed:
            with self.subTest(entry=line.split()[-1]):
                mode, owner = line.split()[:2]
                self.assertEqual(owner, "root/root")
                path = line.split()[-1][len("./usr/"):]
                if mode.startswith("d") or EXECUTABLE.match(path):
                    self.assertEqual(mode[1:], "rwxr-xr-x")
                else:
                    self.assertEqual(mode[1:], "rw-r--r--")

    def test_manual_pages_are_compressed_with_gzip_9n(self):
        # gzip's header: no file name (flag 8), no time stamp, the best
        # compression (extra flags 2).
        for page in ("man1/tarven.1", "man1/quendar.1", "man3/textrt.3"):
            with self.subTest(page=page):
                packed = read(os.path.join(self.root, "usr", "share", "man", page + ".gz"))
                self.assertEqual(packed[:3], b"\x1f\x8b\x08")
                self.assertEqual(packed[3] & 0x08, 0)
                self.assertEqual(packed[4:8], b"\0\0\0\0")
                self.assertEqual(packed[8], 2)
                self.assertEqual(gzip.decompress(packed), read(os.path.join(BUILD, "share", "man", page)))

    def test_pkg_config_names_the_package_prefix(self):
        env = dict(os.environ, PKG_CONFIG_SYSROOT_DIR="", PKG_CONFIG_PATH=os.path.join(self.root, "usr/lib/pkgconfig"))
        self.assertEqual(run(["pkg-config", "--variable=prefix", "textrt"], env=env).stdout, "/usr\n")

    def test_tarven_runs_from_the_unpacked_tree(self):
        tarven = os.path.join(self.root, "usr", "bin", "tarven")
        self.assertEqual(run([tarven, "--version"]).stdout, f"tarven {VERSION}\n")
        folder = scratch(self, "package-tarven-")
        expected = make_standard_archives(folder)
        before = set(listing(folder))
        status, output = run_piped(tarven, folder, b"y")
        self.assertEqual(status, 0, output)
        self.assertEqual(set(listing(folder)) - before, set(expected))
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)

    @unittest.skipIf(shutil.which("lintian") is None, "lintian is not installed")
    @unittest.skipIf(SANITIZE_FLAGS, "a sanitized build's package is not one to ship")
    def test_lintian_finds_nothing_but_what_the_owner_settles(self):
        proc = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        print(f"lintian {self.deb}:\n{proc.stdout}", end="")
        tags = set(re.findall(r"^[EWX]: textrt: ([a-z0-9+.-]+)", proc.stdout, re.M))
        self.assertEqual(tags - LINTIAN_ALLOWED, set(), proc.stdout)


if __name__ == "__main__":
    unittest.main()
