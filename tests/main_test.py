"""Transcripts of the menu: how the choice is read and what each number does."""

import unittest

from transcripcion import (BANNER3, MENU, PRIMER_DNS, Transcripcion)


class Menu(Transcripcion):
    def test_choices_that_end_or_show_the_menu_again(self):
        casos = [
            ("0 at once", "0\n", 1),
            ("unknown numbers", "4\n9\n-1\n0\n", 4),
            ("blank lines and blanks first", "\n\n   \n \t 0\n", 1),
            ("010 is octal 8", "010\n0\n", 2),
            ("08 reads as 0", "08\n", 1),
            ("09 reads as 0", "09\n", 1),
            ("letters are dropped with their line", "abc\n0\n", 2),
            ("letters then the end of input", "abc", 2),
            ("letters after a number stay for the next read", "4abc\n0\n", 3),
            ("CR LF line ends", "4\r\n0\r\n", 2),
            ("end of input", "", 1),
            ("end of input after a number", "4", 2),
            ("a number too large for int", "4294967296\n0\n", 2),
        ]
        for nombre, entrada, menus in casos:
            with self.subTest(nombre):
                self.transcripcion(entrada, MENU * menus, 0)
        self.assertEqual(self.ficheros(), [])

    def test_hex_and_octal_reach_choice_3(self):
        # The input ends at the first address, which ends the process.
        for entrada in ("0x3\n", "03\n", "  +3\n"):
            with self.subTest(entrada):
                self.transcripcion(entrada, [MENU, BANNER3, PRIMER_DNS], 1)


if __name__ == "__main__":
    unittest.main()
