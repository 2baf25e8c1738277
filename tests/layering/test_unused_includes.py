#!/usr/bin/env python3
"""The unused-include check over a small tree of its own: includes that are
used, and the exceptions, pass; each planted include that nothing uses is
reported by file and line. Usage: test_unused_includes.py CLEANER."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CLEANER = "clang-include-cleaner"

FILES = {
    "textrt/shape.h": "#pragma once\nint shape_area(int side);\n",
    "textrt/colour.h": "#pragma once\nint colour_count();\n",
    "include/textrt/textrt.h": "#pragma once\nint public_call();\n",
    # its own header, a used one, the exceptions, and two nothing uses
    "textrt/shape.cpp": ('#include "textrt/shape.h"\n'
                         '\n'
                         '#include <cerrno>\n'
                         '#include <vector>\n'
                         '#include <string>\n'
                         '\n'
                         '#include "textrt/colour.h"\n'
                         '\n'
                         'int shape_area(int side) { std::string s; errno = 0; return side * side + int(s.size()); }\n'),
    "tarven/main.cpp": '#include "textrt/textrt.h"\n\nint main() { return 0; }\n',
}
EXPECTED = [
    "textrt/shape.cpp:4: #include <vector>: nothing of it is used",
    'textrt/shape.cpp:7: #include "textrt/colour.h": nothing of it is used',
]


class UnusedIncludes(unittest.TestCase):
    def test_each_include_nothing_uses_is_reported_and_the_exceptions_are_not(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            build = os.path.join(root, "build")
            os.makedirs(build)
            entries = [{"directory": build, "file": os.path.join(root, path),
                        "command": f"c++ -std=c++20 -I{root} -I{root}/include -fvect-cost-model=dynamic "
                                   f"-c {os.path.join(root, path)} -o x.o"}
                       for path in ("textrt/shape.cpp", "tarven/main.cpp")]
            with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                json.dump(entries, f)
            out = subprocess.run([sys.executable, os.path.join(HERE, "unused_includes.py"), CLEANER, build, root],
                                 capture_output=True, text=True)
            self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
            reported = [line for line in out.stdout.splitlines() if ": #include " in line]
            self.assertEqual(reported, EXPECTED, out.stdout)


if __name__ == "__main__":
    if len(sys.argv) >= 2:
        CLEANER = sys.argv.pop(1)
    unittest.main()
