"""How the documents name failure codes: by their Code:: name with the number
after it, "raises Code::bad_file_name (64)", never by a bare number ("raises
64", "fails with code 5", "(53)", "76 when it is missing"). The codes and
their numbers are read from codes.h."""
import os
import re

from package_support import SOURCE

_ENTRY = re.compile(r"^\s*(\w+)\s*=\s*(\d+),", re.M)


def codes():
    """{name: number} of every failure code but none."""
    with open(os.path.join(SOURCE, "include", "textrt", "codes.h")) as f:
        found = {name: int(number) for name, number in _ENTRY.findall(f.read())}
    found.pop("none", None)
    return found


# A bare number a failure verb or "code" leads to; a number in parentheses
# (not a call's argument, char_from_code(9)); a number at the start of a
# clause that says when it is raised.
_AFTER_VERB = re.compile(r"\b(?:[Rr]aises?|[Rr]aised|[Ff]ails?|[Ff]ailing|[Ff]ailed|[Cc]odes?)"
                         r"(?:\s+(?:with|code|by|is))*\s+(\d+)\b(?!\s+to\b)")
_IN_PARENTHESES = re.compile(r"(?<![\w)])\((\d+)\)")
_CLAUSE = re.compile(r"(?:^|[;(,:]|\band\b|\bor\b)\s*(\d+)\s+(?:for|when|on)\b")
_NAMED = re.compile(r"Code::(\w+)(?:\s+\((\d+)\))?")


def misnamed(text):
    """The places in text (a header's comments, a page) that name a failure
    code by a bare number, or by a Code:: name that is no code or comes with
    another code's number: a list of (what, the text around it)."""
    table = codes()
    numbers = set(table.values())
    flat = " ".join(text.split())
    found = []

    def around(match):
        return flat[max(0, match.start() - 40):match.end() + 20]

    for pattern in (_AFTER_VERB, _CLAUSE):
        for m in pattern.finditer(flat):
            if int(m.group(1)) in numbers:
                found.append(("a bare number", around(m)))
    for m in _IN_PARENTHESES.finditer(flat):
        if int(m.group(1)) in numbers and not re.search(r"Code::\w+\s*$", flat[:m.start()]):
            found.append(("a bare number in parentheses", around(m)))
    for m in _NAMED.finditer(flat):
        name, number = m.group(1), m.group(2)
        if name not in table:
            found.append((f"Code::{name} is no code", around(m)))
        elif number is not None and int(number) != table[name]:
            found.append((f"Code::{name} is {table[name]}, not {number}", around(m)))
    return found


def comments_of(header_text):
    """The comment text of a C++ header: its // comments, one after another."""
    return "\n".join(m.group(1) for m in re.finditer(r"//(.*)$", header_text, re.M))
