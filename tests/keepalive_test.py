"""Transcripts of choice 1, the sweep of a host list, against a fake ping whose
answers are set per host, and against the real one on loopback."""

import shutil
import unittest

from transcripcion import (BANNER1, MENU, NO_ABRE, PAUSA, Transcripcion, no_responde,
                           responde, salida_responde)

VIVOS = ("127.0.0.1", "127.0.0.2", "127.0.0.3")


def barrido(ruta, contenido, veredictos):
    """What the sweep prints for a list, from the path's echo to the pause."""
    return [BANNER1, b"El valor de archivo: \n", ruta.encode(), b"\n\n", contenido, b"\n"] + \
        veredictos + [b"\n", PAUSA]


class Barrido(Transcripcion):
    def setUp(self):
        super().setUp()
        self.ping({h: salida_responde(h, 1) for h in VIVOS})

    def barrer(self, contenido, veredictos, entrada="1\nlista.txt\n0\n"):
        self.fichero("lista.txt", contenido)
        eco = contenido.replace(b"\r\n", b"\n")
        self.transcripcion(entrada, [MENU] + barrido("lista.txt", eco, veredictos) + [MENU], 0)

    def test_lists(self):
        a, b, c = VIVOS
        casos = [
            ("one a line, trailing line end", b"127.0.0.1\n127.0.0.9\n",
             [responde(a), no_responde("127.0.0.9")]),
            ("several a line, no trailing line end", b"127.0.0.1 127.0.0.2\t127.0.0.3",
             [responde(a), responde(b), responde(c)]),
            ("CR LF and blank lines", b"\r\n127.0.0.3\r\n\r\n  127.0.0.1\r\n",
             [responde(c), responde(a)]),
            ("same host twice", b"127.0.0.2\n127.0.0.2\n", [responde(b), responde(b)]),
            ("empty file", b"", []),
            ("white space only", b" \n\t\n  ", []),
            ("host words an option would take", b"-f 127.0.0.1 /t --help\n",
             [no_responde("-f"), responde(a), no_responde("/t"), no_responde("--help")]),
            ("word too long to probe", b"1" * 87 + b" " + b"2" * 150 + b"\n",
             [no_responde("1" * 87), no_responde("2" * 99)]),
        ]
        for nombre, contenido, veredictos in casos:
            with self.subTest(nombre):
                antes = len(self.corridas())
                self.barrer(contenido, veredictos)
                probados = [w.decode() for w in contenido.split()
                            if not w.startswith((b"-", b"/")) and len(w) <= 86]
                self.assertEqual([r.split()[-1] for r in self.corridas()[antes:]], probados)

    def test_path_that_cannot_be_opened(self):
        for ruta in ("no-existe.txt", "x" * 100):
            with self.subTest(ruta[:20]):
                self.transcripcion(f"1\n{ruta}\n0\n", [MENU, BANNER1, NO_ABRE], 1)

    def test_path_with_a_blank_leaves_the_rest_for_the_menu(self):
        self.fichero("mi", "127.0.0.1\n")
        esperado = [MENU] + barrido("mi", b"127.0.0.1\n", [responde("127.0.0.1")]) + [MENU, MENU]
        self.transcripcion("1\nmi lista.txt\n0\n", esperado, 0)

    def test_path_on_the_menu_line(self):
        self.fichero("lista.txt", "127.0.0.1\n")
        esperado = [MENU] + barrido("lista.txt", b"127.0.0.1\n", [responde("127.0.0.1")]) + [MENU]
        self.transcripcion("1 lista.txt\n0\n", esperado, 0)

    def test_end_of_input_before_the_path(self):
        self.transcripcion("1\n", [MENU, BANNER1], 1)


@unittest.skipUnless(shutil.which("ping"), "ping no esta instalado")
class PingReal(Transcripcion):
    def test_three_loopback_addresses(self):
        self.fichero("lista.txt", "127.0.0.1\n127.0.0.2 ::1\n")
        esperado = [MENU] + barrido("lista.txt", b"127.0.0.1\n127.0.0.2 ::1\n",
                                    [responde("127.0.0.1"), responde("127.0.0.2"),
                                     responde("::1")]) + [MENU]
        self.transcripcion("1\nlista.txt\n0\n", esperado, 0, timeout=60)


if __name__ == "__main__":
    unittest.main()
