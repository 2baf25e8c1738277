#!/usr/bin/env python3
"""The link-rule checker over small archives of its own: a layer per
archive, compiled here, each calling what its layer may call, passes; each
planted call of a layer above or beside fails, naming the layer, the object
and the symbol. Usage: test_layer_links.py CXX AR NM (the build's tools)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import layer_links  # noqa: E402

TOOLS = {"cxx": "c++", "ar": "ar", "nm": "nm"}

# layer: {object: source}. Each layer defines a function of its own name;
# the sources call only what their layer may use. Every layer has an inline
# function of one name, whose weak copies belong to no layer.
SHARED_INLINE = "inline int shared_inline(int x) { return x + 1; }\n"
TREE = {
    "system": {
        "cp437": "int system_glyph() { return 1; }\n",
        "dos_text": "int system_name_rule() { return 2; }\n",
        "spawn": "int system_spawn() { return 3; }\n",
    },
    "terminal": {"renderer": "int system_glyph();\nint terminal_draw() { return system_glyph(); }\n"},
    "dosnames": {"dos_names": "int system_name_rule();\nint dosnames_find() { return system_name_rule(); }\n"},
    "units": {
        "failures": "namespace textrt::detail { [[noreturn]] void fail(int code) { throw code; } }\n",
        "screen": "int terminal_draw(); int dosnames_find();\n"
                  "int units_screen() { return terminal_draw() + dosnames_find(); }\n",
    },
    "probe": {"screen_probe": "int units_screen();\nint probe_reset() { return units_screen(); }\n"},
    "dos/formats": {"zip_directory": "int system_name_rule();\nint formats_read() { return system_name_rule(); }\n"},
    "dos/running": {"process": "int system_spawn(); int dosnames_find(); int formats_read();\n"
                               "int running_start() { return system_spawn() + dosnames_find() + formats_read(); }\n"},
    "dos/adapters": {"adapter_flow": "int running_start();\nint adapters_run() { return running_start(); }\n"},
    "dos/command": {"interpreter": "int adapters_run();\n"
                                   "int command_line() { return adapters_run(); }\n"},
}

# (layer, object, call planted in it, words of the rule it breaks)
PLANTED = [
    ("terminal", "renderer", "namespace textrt::detail { [[noreturn]] void fail(int code); }\n"
                             "void planted() { textrt::detail::fail(5); }\n", "terminal uses only system"),
    ("terminal", "renderer", "int dosnames_find();\nint planted() { return dosnames_find(); }\n",
     "terminal uses only system"),
    ("dosnames", "dos_names", "int terminal_draw();\nint planted() { return terminal_draw(); }\n",
     "dosnames uses only system"),
    ("system", "cp437", "int units_screen();\nint planted() { return units_screen(); }\n",
     "system uses nothing of the tree"),
    ("units", "screen", "int probe_reset();\nint planted() { return probe_reset(); }\n", "units uses only"),
    ("units", "screen", "int command_line();\nint planted() { return command_line(); }\n", "units uses only"),
    ("dos/formats", "zip_directory", "int system_spawn();\nint planted() { return system_spawn(); }\n",
     "dos/formats uses only system (dos_text, utf8, crc)"),
    ("dos/formats", "zip_directory", "int running_start();\nint planted() { return running_start(); }\n",
     "dos/formats uses only"),
    ("dos/running", "process", "int adapters_run();\nint planted() { return adapters_run(); }\n",
     "dos/running uses only"),
    ("dos/adapters", "adapter_flow", "int terminal_draw();\nint planted() { return terminal_draw(); }\n",
     "dos/adapters uses only"),
    ("dos/command", "interpreter", "int units_screen();\nint planted() { return units_screen(); }\n",
     "dos/command uses only"),
]


COMPILED = {}
CACHE = tempfile.TemporaryDirectory()


def compiled(text, name):
    """The object of a source, compiled once a run."""
    if text not in COMPILED:
        folder = os.path.join(CACHE.name, str(len(COMPILED)))
        os.makedirs(folder)
        cpp = os.path.join(folder, f"{name}.cpp")
        with open(cpp, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([TOOLS["cxx"], "-std=c++20", "-O0", "-c", cpp, "-o", cpp + ".o"], check=True)
        COMPILED[text] = cpp + ".o"
    return COMPILED[text]


def build(folder, tree, planted=None):
    """The archives of a tree, one a layer, with a planted call added to one
    object; layer -> archive path."""
    archives = {}
    for layer, objects in tree.items():
        safe = layer.replace("/", "_")
        objects_folder = os.path.join(folder, safe)
        os.makedirs(objects_folder, exist_ok=True)
        members = []
        for name, source in objects.items():
            text = SHARED_INLINE + source + f"int use_shared_{safe}_{name}(int x) {{ return shared_inline(x); }}\n"
            if planted and planted[0] == layer and planted[1] == name:
                text += planted[2]
            obj = os.path.join(objects_folder, f"{name}.cpp.o")
            shutil.copyfile(compiled(text, name), obj)
            members.append(obj)
        archive = os.path.join(folder, f"lib{safe}.a")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run([TOOLS["ar"], "qc", archive, *members], check=True)
        archives[layer] = archive
    return archives


class LayerLinks(unittest.TestCase):
    def test_the_tree_as_laid_out_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(layer_links.check(build(folder, TREE), TOOLS["nm"]), [])

    def test_each_planted_call_fails_naming_layer_object_and_symbol(self):
        for layer, name, call, words in PLANTED:
            with self.subTest(layer=layer, call=call.splitlines()[-1]):
                with tempfile.TemporaryDirectory() as folder:
                    broken = layer_links.check(build(folder, TREE, (layer, name, call)), TOOLS["nm"])
                    self.assertEqual(len(broken), 1, broken)
                    found_layer, member, symbol, owner, _, why = broken[0]
                    self.assertEqual(found_layer, layer)
                    self.assertIn(name, member)
                    self.assertIn(words, why)
                    self.assertNotEqual(owner, layer)
                    self.assertTrue(symbol)

    def test_a_call_outside_the_tree_is_no_break(self):
        # A symbol no layer defines (the C library's, here puts) is outside.
        call = "extern \"C\" int puts(const char*);\nint planted() { return puts(\"x\"); }\n"
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(layer_links.check(build(folder, TREE, ("system", "cp437", call)), TOOLS["nm"]), [])

    def test_a_layer_without_a_rule_is_refused(self):
        tree = dict(TREE)
        tree["dos/newfolder"] = {"thing": "int thing() { return 0; }\n"}
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaises(ValueError):
                layer_links.check(build(folder, tree), TOOLS["nm"])

    def test_the_command_line_reports_and_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            archives = build(folder, TREE, PLANTED[0][:3])
            listing = os.path.join(folder, "layers.txt")
            with open(listing, "w", encoding="utf-8") as f:
                for layer, path in archives.items():
                    f.write(f"{layer} {path}\n")
            out = subprocess.run([sys.executable, os.path.join(HERE, "layer_links.py"), "--nm", TOOLS["nm"], listing],
                                 capture_output=True, text=True)
            self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
            self.assertIn("terminal (", out.stdout)
            self.assertIn("textrt::detail::fail(int)", out.stdout)
            self.assertIn("of units (", out.stdout)


if __name__ == "__main__":
    if len(sys.argv) >= 4:
        TOOLS["cxx"], TOOLS["ar"], TOOLS["nm"] = sys.argv[1:4]
        del sys.argv[1:4]
    unittest.main()
