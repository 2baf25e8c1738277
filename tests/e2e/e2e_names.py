"""Host names as the programs show them (what acts rather than shows
escaped), and the DOS names and aliases the programs give host names."""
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


# Characters that act rather than show: C0 and C1 controls, DEL, the marks
# that turn the direction of text, the line and paragraph separators.
_ACTING = (set(range(0x20)) | set(range(0x7F, 0xA0)) | {0x61C, 0x200E, 0x200F, 0x2028, 0x2029} |
           set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A)))


def shown_name(raw):
    """A host name (bytes or str) as the screen, a log and standard error
    show it, as bytes of UTF-8: each character that acts in text and each
    byte that is no part of valid UTF-8 as '?'."""
    raw = raw.encode() if isinstance(raw, str) else raw
    text = raw.decode("utf-8", "surrogateescape")
    return "".join("?" if 0xDC80 <= ord(c) <= 0xDCFF or ord(c) in _ACTING else c for c in text).encode()


def screen_name(raw):
    """A host name as the screen draws it: shown_name, then each character
    code page 437 lacks as '?' (a str of the glyphs)."""
    return "".join(c if c.isascii() or c in _CP437_BYTE else "?" for c in shown_name(raw).decode())


# The characters of code page 437 from 128 to 255, in order.
CP437_HIGH = ("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
              "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0")
_CP437_BYTE = {c: 128 + i for i, c in enumerate(CP437_HIGH)}
_CAPITAL_437 = {0x87: 0x80, 0x81: 0x9A, 0x82: 0x90, 0x84: 0x8E, 0x86: 0x8F, 0x91: 0x92, 0x94: 0x99, 0xA4: 0xA5}
_TAG_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def _capital(b):
    return b - 32 if 97 <= b <= 122 else _CAPITAL_437.get(b, b)


def _name_character(b):
    return b >= 128 or chr(b).isascii() and chr(b).isalnum() or chr(b) in "!#$%&'()-@^_`{}~"


def _code_page_bytes(host_bytes):
    """The code page 437 bytes of the characters that have one."""
    out = []
    for ch in host_bytes.decode("utf-8", "surrogateescape"):
        if ord(ch) < 128:
            out.append(ord(ch))
        elif ch in _CP437_BYTE:
            out.append(_CP437_BYTE[ch])
    return out


def alias_of(host_name, attempt=0):
    """The DOS alias of a host name (str or bytes) as the rule gives it: the
    stem's first 5 DOS name characters in capitals (or "_"; a first "-" is
    "_"), "~", two
    characters of FNV-1a over the name's bytes (then one byte more, the
    attempt), and the extension's first 3. Returns the DOS name as bytes."""
    raw = host_name.encode() if isinstance(host_name, str) else host_name
    visible = raw[1:] if raw.startswith(b".") else raw
    dot = visible.rfind(b".")
    stem, extension = (visible, b"") if dot < 0 else (visible[:dot], visible[dot + 1:])

    def part(text, length):
        return bytes([_capital(b) for b in _code_page_bytes(text) if _name_character(b)][:length])

    h = 2166136261
    for b in raw + (bytes([attempt]) if attempt else b""):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    prefix = part(stem, 5) or b"_"
    if prefix.startswith(b"-"):  # never a name a shell takes for an option
        prefix = b"_" + prefix[1:]
    alias = prefix + b"~" + _TAG_DIGITS[h % 36].encode() + _TAG_DIGITS[(h // 36) % 36].encode()
    return alias + b"." + part(extension, 3) if part(extension, 3) else alias


def dos_text(dos_bytes):
    """The characters of DOS name bytes, for a screen and for host names."""
    return "".join(chr(b) if b < 128 else CP437_HIGH[b - 128] for b in dos_bytes)
