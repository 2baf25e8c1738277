#!/usr/bin/env python3
"""The example order-entry form, oform, built against the installed tree and
used under tmux as a user would: its fields typed and left by their keys, a
clock that goes on while a field waits, an exact total with its thousands
grouped, the help box drawn and taken away cell for cell, an order added to
ORDERS.TXT, a failure to write it caught and shown while the form goes on,
Esc and Ctrl+C."""
import os
import re
import shutil
import tempfile
import time
import unittest

from e2e_support import ScreenChecks, ScreenRun, build_example, program_environment

CLOCK = re.compile(r"^\d\d:\d\d:\d\d$")


class OrderFormTest(ScreenChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="e2e-oform-")
        cls.program = build_example(cls.work, "oform")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="e2e-oform-folder-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self):
        run = ScreenRun(self.program, self.folder, env=program_environment())
        self.addCleanup(run.close)
        run.wait_for_text("A new order.")
        return run

    def clock(self, screen):
        return screen.row_text(1)[71:79]

    def fill_in(self, run, customer, item, quantity, price):
        for text in (customer, item, quantity, price):
            run.send_text(text)
            run.send_keys("Tab")
        return run.wait_for(lambda s: s.row_text(14).strip() != "Total       0.00", what="the total")

    def test_the_clock_goes_on_while_a_field_waits(self):
        run = self.start()
        run.send_text("Ad")
        first = run.wait_for(lambda s: CLOCK.match(self.clock(s)) is not None, what="the clock")
        later = run.wait_for(lambda s: self.clock(s) != self.clock(first), timeout=5, what="the clock to tick")
        self.assertRegex(self.clock(later), CLOCK)
        self.assertTrue(later.row_text(4).startswith(" Customer    Ad"), later.text())
        # The field still takes keys after the clock was drawn.
        run.send_text("a")
        run.wait_for(lambda s: s.row_text(4).startswith(" Customer    Ada "), what="the typed key")
        self.assertEqual(run.capture().cursor[:2], (4, 17), "the cursor at the editing position")

    def test_the_total_is_exact_and_grouped(self):
        run = self.start()
        # (quantity, price, total shown)
        cases = [("3", "1234.5", "3,703.50"), ("7", "0.10", "0.70"), ("1000", "1,999.99", "1,999,990.00")]
        for quantity, price, total in cases:
            with self.subTest(quantity=quantity, price=price):
                # Each field keeps what it was given: Ctrl+U clears it first.
                # The fourth Tab comes round to the customer again.
                self.fill_in(run, "Ada", "engine", "\x15" + quantity, "\x15" + price)
                screen = run.wait_for(lambda s: s.row_text(14).split()[1:] == [total], what=total)
                self.assertEqual(screen.row_text(14).split(), ["Total", total])
                run.wait_for(lambda s: s.cursor[:2] == (4, 14), what="round to the customer")

    def test_the_characters_a_field_takes(self):
        run = self.start()
        run.send_keys("Tab", "Tab")
        run.wait_for(lambda s: s.cursor[:2] == (8, 14), what="the quantity field")
        run.send_text("1x2")
        screen = run.wait_for(lambda s: s.row_text(8).startswith(" Quantity    12 "), what="12")
        self.assertEqual(screen.row_text(8)[13:19], "12    ")

    def test_the_help_box_is_drawn_over_the_form_and_taken_away(self):
        run = self.start()
        self.fill_in(run, "Ada", "engine", "2", "5")
        run.send_keys("Up")
        before = run.wait_for(lambda s: s.cursor[:2] == (10, 14), what="the price field")
        run.send_keys("F1")
        screen = run.wait_for_text("the field before")
        self.assertEqual(screen.cell(5, 14).char, "╔")
        self.assertEqual((screen.cell(6, 16).fg, screen.cell(6, 16).bg), (15, 4))
        run.send_text("x")
        after = run.wait_for(lambda s: s.find("the field before") is None, what="the box taken away")
        self.assert_rows_as_before(before, after, range(2, 24))

    def test_an_order_is_added_and_a_failure_to_write_it_is_caught(self):
        run = self.start()
        self.fill_in(run, "Ada Lovelace", "Analytical engine", "3", "1234.5")
        run.send_keys("F10")
        run.wait_for_text("Saved to ORDERS.TXT.")
        run.send_keys("F10")
        run.wait_for(lambda s: s.row_text(24).strip() == "Saved to ORDERS.TXT.", what="the second save")
        time.sleep(0.2)
        with open(os.path.join(self.folder, "ORDERS.TXT"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(len(lines), 3, lines)
        for line in lines[:2]:
            self.assertRegex(line, rb"^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d;Ada Lovelace;Analytical engine;3;1234.5;3703.50$")
        # ORDERS.TXT taken by a folder: the failure is caught and shown.
        os.rename(os.path.join(self.folder, "ORDERS.TXT"), os.path.join(self.folder, "kept.txt"))
        os.mkdir(os.path.join(self.folder, "ORDERS.TXT"))
        run.send_keys("F10")
        screen = run.wait_for_text("The order could not be saved:")
        self.assertIsNotNone(screen.find("Path/File access error (75)"), screen.text())
        run.send_text("x")
        screen = run.wait_for_text("Not saved.")
        self.assertTrue(screen.row_text(4).startswith(" Customer    Ada Lovelace"), screen.text())
        # The form goes on: a field takes keys, Esc ends it.
        run.send_keys("Escape")
        status, screen = run.wait_exit()
        self.assertEqual(status, 0)
        self.assertIn("oform: goodbye.", screen.text())

    def test_ctrl_c_ends_it_with_break_on_the_key_row(self):
        self.assert_break_on_the_key_row(self.start(), range(2, 25))

    def test_its_own_version_and_usage(self):
        self.assert_answers_version_and_usage(self.program, "oform", "1.0")


if __name__ == "__main__":
    unittest.main()
