"""What the tests of the archiver adapters share: the members' usual bytes,
archives of each kind made for real (ZIP with zip, or byte by byte where
zip would refuse the name; ARJ with arj; LZH with the tests' own writer),
and a test case with a folder of its own that runs an adapter as
installed."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from e2e_support import HOST_PATH, LIBEXEC, read
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from make_lzh import build_lzh
from make_zip_shrink import build_shrink_zip

ID = b"Description of the archive\r\nSecond line\r\n"
SDI = b"Short description\r\n"


def needs_raw_zip(name):
    """Names that zip would change or read as options and patterns."""
    return (name.startswith("/") or name.startswith("../") or "/../" in name or name.startswith("-")
            or any(c in name for c in "[]*?"))


def stage(folder, members):
    """Writes members as host files under folder: data, or a symbolic link."""
    for member in members:
        path = os.path.join(folder, member["name"])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if "link" in member:
            os.symlink(member["link"], path)
        else:
            with open(path, "wb") as f:
                f.write(member["data"])


def make_zip(path, members, scratch):
    if any(needs_raw_zip(m["name"]) for m in members):
        # zip takes "../" and "/" off stored names: write these ones directly.
        with zipfile.ZipFile(path, "w") as archive:
            for member in members:
                archive.writestr(member["name"], member["data"])
        return
    folder = tempfile.mkdtemp(dir=scratch)
    stage(folder, members)
    subprocess.run(["zip", "-q", "-X", "--symlinks", path] + [m["name"] for m in members], cwd=folder, check=True)


def make_arj(path, members, scratch):
    """Relative names are taken from a folder two levels down, so that
    "../NAME" stays inside scratch; absolute names are used as they are."""
    top = tempfile.mkdtemp(dir=scratch)
    work = os.path.join(top, "a", "b")
    os.makedirs(work)
    for member in members:
        target = member["name"] if os.path.isabs(member["name"]) else os.path.join(work, member["name"])
        stage("/", [dict(member, name=os.path.abspath(target).lstrip("/"))])
    names = [m["name"] for m in members]
    result = subprocess.run(["arj", "a", "-y", "-jf", "-a1", "-2s", path] + names, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert result.returncode == 0, result
    for member in members:
        if os.path.isabs(member["name"]):
            os.remove(member["name"])
            os.removedirs(os.path.dirname(member["name"]))


def make_lzh(path, members, scratch):
    with open(path, "wb") as f:
        f.write(build_lzh(members))


KINDS = {
    # kind: (adapter, command word before the archive, extension, writer)
    "zip": ("pkunzip", [], "ZIP", make_zip),
    "arj": ("arj", ["e"], "ARJ", make_arj),
    "lzh": ("lha", ["e"], "LZH", make_lzh),
}


def files(folder):
    return sorted(os.listdir(folder))


def write_raw(path, data):
    with open(path, "wb") as f:
        f.write(data)


def process_gone(pid, wait=5.0):
    """Whether the process ends (or is left a zombie) within wait seconds."""
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


class AdapterCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="adapters-")
        self.scratch = os.path.join(self.root, "scratch")
        os.mkdir(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def new_work(self):
        """An empty folder to extract in, the current directory C: of a run,
        two levels down so that escapes upward can be seen."""
        work = tempfile.mkdtemp(dir=self.root, prefix="up-")
        work = os.path.join(work, "work")
        os.mkdir(work)
        return work

    def archive(self, kind, work, members, host_name=None):
        _, _, extension, writer = KINDS[kind]
        path = os.path.join(work, host_name or "FOO." + extension)
        writer(path, [dict(m) for m in members], self.scratch)
        return path

    def archive_for_the_archiver(self, kind, work, members):
        """An archive whose members only the real archiver extracts: ZIP
        members shrunk, an LZH header that only lhasa reads (an extended
        header of a kind the adapter does not know), ARJ members made on
        OS/2, whose headers only arj reads."""
        if kind == "zip":
            path = os.path.join(work, "FOO.ZIP")
            write_raw(path, build_shrink_zip([(m["name"], m["data"]) for m in members]))
            return path
        if kind == "lzh":
            members = [dict(m, extensions=[(0x3F, b"a comment")]) for m in members]
        path = self.archive(kind, work, members)
        if kind == "arj":
            write_raw(path, from_host(read(path), OS_2))
        return path

    def run_adapter(self, kind, work, archive="FOO", requests=("file_id.diz", "desc.sdi"), env=None, path=None):
        adapter, words, _, _ = KINDS[kind]
        environment = dict(os.environ)
        environment["PATH"] = path if path is not None else LIBEXEC + ":" + HOST_PATH  # our own folder first
        environment.pop("TEXTRT_MEMBER_CAP", None)
        environment.update(env or {})
        return subprocess.run([os.path.join(LIBEXEC, adapter)] + words + [archive] + list(requests), cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, env=environment, timeout=120)

    def assert_no_leftovers(self, work):
        self.assertEqual([n for n in os.listdir(work) if n.startswith(".textrt")], [])
