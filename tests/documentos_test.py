"""The user's documents: the manual page renders with its accents and without
words broken by English hyphenation, and LEEME.txt opens as UTF-8 in any
Notepad."""

import os
import re
import shutil
import subprocess
import unittest

from transcripcion import RAIZ

PAGINA = os.path.join(RAIZ, "packaging", "diagred.1")
LEEME = os.path.join(RAIZ, "packaging", "LEEME.txt")


@unittest.skipUnless(shutil.which("groff"), "groff no esta instalado")
class Manual(unittest.TestCase):
    def render(self, ancho):
        r = subprocess.run(["groff", "-k", "-man", "-Tutf8", f"-rLL={ancho}n", "-P-cbou",
                            PAGINA], capture_output=True, check=True)
        self.assertEqual(r.stderr, b"")
        return r.stdout.decode("utf-8")

    def test_accented_headings_and_no_word_broken_at_a_line_end(self):
        for ancho in (60, 70, 78):
            with self.subTest(ancho=ancho):
                texto = self.render(ancho)
                for titulo in ("Órdenes de usuario", "DESCRIPCIÓN", "VÉASE TAMBIÉN",
                               "diagnóstico", "ESTADO DE SALIDA", "LA LISTA DE HOSTS"):
                    self.assertIn(titulo, texto)
                cortadas = [linea for linea in texto.splitlines()
                            if re.search(r"\w[-\u2010]$", linea)]
                self.assertEqual(cortadas, [])


class Leeme(unittest.TestCase):
    def test_utf8_with_a_byte_order_mark(self):
        with open(LEEME, "rb") as f:
            datos = f.read()
        self.assertTrue(datos.startswith(b"\xef\xbb\xbf"))
        texto = datos[3:].decode("utf-8")
        for palabra in ("menú", "dirección", "La lista de hosts", "for /l", "Set-Content"):
            self.assertIn(palabra, texto)


if __name__ == "__main__":
    unittest.main()
