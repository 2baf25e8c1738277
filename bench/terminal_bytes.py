"""Terminal output: the bytes sent to the terminal for tarven's introduction
screen and for a whole quendar run, against the bytes of the visible text they
draw (each printed text once, as the UTF-8 of its glyphs)."""
import os
import tempfile

from benchlib import BIN, print_table
from ptyrun import PtyProgram

BOX = {201: "╔", 205: "═", 187: "╗", 186: "║", 200: "╚", 188: "╝"}

INTRO_TEXTS = [
    "    This program will extract all FILE_ID.DIZ files from ",
    "ZIP, ARJ & LZH",
    "    archives in the current directory,  then rename them using the same",
    "    name as the archive except with a .DIZ extension.  If no DIZ can be",
    "    found and there is a DESC.SDI, it will be used and have an .SDI ext.",
    "    Please note that the archivers needed for the files found must be",
    "    in your path for this program to function properly.",
    "    Continue (Y/N)",
]


def quendar_texts(name):
    frame_top = BOX[201] + BOX[205] * 30 + BOX[187]
    frame_bottom = BOX[200] + BOX[205] * 30 + BOX[188]
    banner = ["  QUENDAR.EXE by Morvendayle  ", "  Upper & Lower Case to CAPS  ", "  Text Converter.   11/06/95  "]
    texts = [frame_top, frame_bottom]
    for line in banner:
        texts += [BOX[186], line, BOX[186]]
    texts += ["Input Filename To QUENDAR: ", name, "<<<            >>>", "Processing", "<<<            >>>",
              "   DONE   ", "QUENDAR Output File is: ", "QUENDAR.TXT", "Hasta La Vista!"]
    return texts


def visible_bytes(texts):
    return sum(len(t.encode()) for t in texts)


def terminal_bytes(program, until, extra_seconds=0.2):
    program.wait_for(until)
    program.read_for(extra_seconds)
    return len(program.received)


def main():
    rows = []
    with tempfile.TemporaryDirectory(prefix="terminal-bytes-") as work:
        tarven = PtyProgram([os.path.join(BIN, "tarven")], cwd=work)
        sent = terminal_bytes(tarven, b"Continue (Y/N)")
        tarven.send(b"n")
        tarven.finish()
        shown = visible_bytes(INTRO_TEXTS)
        rows.append(["tarven introduction", sent, shown, f"{sent / shown:.2f}x"])

        with open(os.path.join(work, "IN.TXT"), "wb") as f:
            f.write(b"hello, world\r\n" * 100)
        env = dict(os.environ, TEXTRT_SOUND="off")
        quendar = PtyProgram([os.path.join(BIN, "quendar")], cwd=work, env=env)
        quendar.wait_for(b"QUENDAR: ")
        for key in b"in.txt\r":
            quendar.send(bytes([key]))
        quendar.finish(timeout=15)
        sent = len(quendar.received)
        shown = visible_bytes(quendar_texts("in.txt"))
        rows.append(["quendar whole run", sent, shown, f"{sent / shown:.2f}x"])
    print_table("Bytes sent to the terminal against visible text bytes (goal at most 1.5x)",
                ["screen", "sent", "visible text", "ratio"], rows)


if __name__ == "__main__":
    main()
