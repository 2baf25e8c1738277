#!/usr/bin/env python3
"""quendar's closing tones as installed, captured through an ALSA file PCM
under a temporary HOME and measured: seven tones back to back at 100, 200,
300, 400, 500, 600 and 800 Hz, the first six of 198 timer periods each, the
last cut off by the end of the run."""
import os
import tempfile
import unittest
import wave

from e2e_support import QUENDAR, read, run_piped, program_environment, work_folder, write

TIMER_PERIOD = 2048 / 1193180
TONE_PERIODS = 198  # sound(f, 6): 6 x 22 = 132 units, 132 x 3 / 2 periods
FREQUENCIES = [100, 200, 300, 400, 500, 600, 800]
SAMPLE_TOLERANCE = 4


def pitch(frequency):
    """The square wave's frequency: the timer's divisor is rounded down."""
    return 1193180 / (1193180 // frequency)


def read_wav(path):
    """(rate, samples) of a mono 16-bit WAV file. The file PCM may leave the
    sizes in the header unwritten when it is cut off, so the data chunk is
    taken as the rest of the file."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
    data = read(path)
    at = data.index(b"data") + 8
    assert (channels, width) == (1, 2), (channels, width)
    body = data[at:]
    samples = [int.from_bytes(body[i:i + 2], "little", signed=True) for i in range(0, len(body) - 1, 2)]
    return rate, samples


def sign_runs(samples):
    """Stretches of samples of one sign: [sign, start, length], sign 1, -1 or 0."""
    runs = []
    for i, s in enumerate(samples):
        sign = (s > 0) - (s < 0)
        if runs and runs[-1][0] == sign:
            runs[-1][2] += 1
        else:
            runs.append([sign, i, 1])
    return runs


def tone_starts(samples, rate, frequencies):
    """The first sample of each tone, found from its half waves. A tone starts
    high: where the tone before ended high, its first half wave runs together
    with that one, and its start lies one half wave before its first clean low
    half wave. Tones not found (the cut-off last one) are left out."""
    runs = sign_runs(samples)
    first = next(i for i, r in enumerate(runs) if r[0] != 0)
    starts = [runs[first][1]]
    i = first
    for frequency in frequencies[1:]:
        half = rate / pitch(frequency) / 2

        def clean(j):
            return j < len(runs) and runs[j][0] != 0 and abs(runs[j][2] - half) <= 1.5

        while i < len(runs) and not (clean(i) and clean(i + 1)):
            i += 1
        if i >= len(runs):
            break
        sign, start, _ = runs[i]
        starts.append(start if sign > 0 else round(start - half))
    return starts


def crossing_hertz(samples, start, end, rate):
    """Frequency by the sign changes between start and end: half waves between
    the first and the last change."""
    changes = [i for i in range(start + 1, end) if (samples[i] > 0) != (samples[i - 1] > 0)]
    if len(changes) < 3:
        return None
    return (len(changes) - 1) / 2 / ((changes[-1] - changes[0]) / rate)


class QuendarTonesTest(unittest.TestCase):
    def test_seven_rising_tones(self):
        with work_folder("quendar-tones-") as folder, tempfile.TemporaryDirectory(prefix="home-", dir=folder) as home:
            capture = os.path.join(home, "out.wav")
            write(os.path.join(home, ".asoundrc"),
                  ('pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' % capture).encode())
            work = os.path.join(folder, "work")
            os.mkdir(work)
            write(os.path.join(work, "in.txt"), b"tones\r\n")
            status, _ = run_piped(QUENDAR, work, b"in.txt\r", env=program_environment(home=home, sound_off=False))
            self.assertEqual(status, 0)
            self.assertEqual(read(os.path.join(work, "QUENDAR.TXT")), b"TONES\r\n")
            self.assertTrue(os.path.exists(capture), "nothing was played")
            rate, samples = read_wav(capture)
            self.assertGreater(rate, 0)

            tone_samples = TONE_PERIODS * TIMER_PERIOD * rate
            starts = tone_starts(samples, rate, FREQUENCIES)
            self.assertGreaterEqual(len(starts), 6, f"tones found at {starts}")
            first = starts[0]
            self.assertEqual(first, 0, "the first sample played is the first tone's")
            ends = starts[1:6] + [starts[6] if len(starts) > 6 else len(samples)]
            for k in range(6):
                with self.subTest(tone=FREQUENCIES[k]):
                    length = ends[k] - starts[k]
                    self.assertAlmostEqual(length, tone_samples, delta=SAMPLE_TOLERANCE)
                    hertz = crossing_hertz(samples, starts[k], ends[k], rate)
                    self.assertIsNotNone(hertz)
                    self.assertAlmostEqual(hertz, pitch(FREQUENCIES[k]), delta=pitch(FREQUENCIES[k]) / 100)
            self.assertNotIn(0, samples[first:ends[5]], "no silence between the tones")

            # The 800 Hz tone is cut off by the end of the run: an instant at most.
            rest = len(samples) - ends[5]
            self.assertGreaterEqual(rest, 0)
            self.assertLess(rest, tone_samples / 4)
            if len(starts) > 6:
                hertz = crossing_hertz(samples, ends[5], len(samples), rate)
                if hertz is not None:
                    self.assertAlmostEqual(hertz, pitch(800), delta=pitch(800) / 50)


if __name__ == "__main__":
    unittest.main()
