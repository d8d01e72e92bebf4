"""Transcripts of choice 3, the comparison of two servers, against a fake ping
whose answers are set per host, and against the real one on loopback."""

import os
import re
import shutil
import unittest

from transcripcion import (BANNER3, MENU, NO_COMPARA, PAUSA, PRIMER_DNS, SEGUNDO_DNS,
                           EspacioRed, PROGRAMA, Transcripcion, espacios_de_red, leer, mas_rapida,
                           mas_rapida_de, media, no_responde, responde, salida_responde,
                           sin_respuesta)

A, B = "127.0.0.1", "127.0.0.2"
INICIO = [MENU, BANNER3, PRIMER_DNS, SEGUNDO_DNS]


class Comparacion(Transcripcion):
    def comparar(self, medias, veredicto, entrada=f"3\n{A}\n{B}\n0\n"):
        self.ping({h: salida_responde(h, ms) for h, ms in medias.items()})
        esperado = INICIO + [responde(A), media(A, medias[A]), responde(B), media(B, medias[B]),
                             veredicto, PAUSA, MENU]
        self.transcripcion(entrada, esperado, 0)

    def test_both_answer(self):
        casos = [
            ("first faster", {A: 12, B: 30}, mas_rapida(A, 12)),
            ("second faster", {A: 30, B: 12}, mas_rapida(B, 12)),
            ("same average", {A: 7, B: 7}, b"Ambas DNS son igual de rapidas\n"),
            ("100 ms or more", {A: 250, B: 1000}, mas_rapida(A, 250)),
            ("more than 100 compared whole", {A: 1000, B: 999}, mas_rapida(B, 999)),
            # An answer in under a millisecond is an answer.
            ("0 ms", {A: 0, B: 3}, mas_rapida(A, 0)),
            ("both at 0 ms", {A: 0, B: 0}, b"Ambas DNS son igual de rapidas\n"),
        ]
        for nombre, medias, veredicto in casos:
            with self.subTest(nombre):
                self.comparar(medias, veredicto)
        self.assertEqual(self.corridas()[-2:],
                         [f"-n -c 4 -i 0.2 -W 1 -- {A}", f"-n -c 4 -i 0.2 -W 1 -- {B}"])

    def test_words_on_one_line_and_on_the_menu_line(self):
        for entrada in (f"3\n{A} {B}\n0\n", f"3 {A}\n{B}\n0\n", f"3 {A} {B} 0\n"):
            with self.subTest(entrada):
                self.comparar({A: 5, B: 9}, mas_rapida(A, 5), entrada)

    def test_same_address_twice_is_probed_twice(self):
        self.ping({A: salida_responde(A, 4)})
        esperado = INICIO + [responde(A), media(A, 4), responde(A), media(A, 4),
                             b"Ambas DNS son igual de rapidas\n", PAUSA, MENU]
        self.transcripcion(f"3\n{A}\n{A}\n0\n", esperado, 0)
        self.assertEqual(len(self.corridas()), 2)

    def test_a_silent_server_ends_the_process(self):
        casos = [
            ("first silent", {B: salida_responde(B, 8)},
             [no_responde(A), sin_respuesta(A), responde(B), media(B, 8)]),
            ("second silent", {A: salida_responde(A, 8)},
             [responde(A), media(A, 8), no_responde(B), sin_respuesta(B)]),
            ("both silent", {}, [no_responde(A), sin_respuesta(A), no_responde(B),
                                 sin_respuesta(B)]),
        ]
        for nombre, respuestas, lineas in casos:
            with self.subTest(nombre):
                self.ping(respuestas)
                self.transcripcion(f"3\n{A}\n{B}\n0\n", INICIO + lineas + [NO_COMPARA, PAUSA], 1)

    def test_refused_addresses_run_nothing(self):
        # Refused as the first address or as the second: an option's word, or
        # one longer than the 39 bytes kept of each.
        self.ping({A: salida_responde(A, 2)})
        largo = "1" * 40
        for palabra, mostrado in (("-t", "-t"), ("/t", "/t"), (largo, largo[:39])):
            rechazada = [no_responde(mostrado), sin_respuesta(mostrado)]
            buena = [responde(A), media(A, 2)]
            for entrada, lineas in ((f"3\n{palabra}\n{A}\n", rechazada + buena),
                                    (f"3\n{A}\n{palabra}\n", buena + rechazada)):
                with self.subTest(entrada):
                    self.transcripcion(entrada, INICIO + lineas + [NO_COMPARA, PAUSA], 1)
        self.assertEqual(self.corridas(), [f"-n -c 4 -i 0.2 -W 1 -- {A}"] * 6)

    def test_end_of_input_before_an_address(self):
        self.transcripcion("3\n", INICIO[:3], 1)
        self.transcripcion(f"3\n{A}\n", INICIO, 1)


@unittest.skipUnless(shutil.which("ping"), "ping no esta instalado")
class PingReal(Transcripcion):
    def test_loopback_v4_against_v6(self):
        salida, estado, _ = self.ejecutar("3\n127.0.0.1\n::1\n0\n", timeout=60)
        inicio = b"".join(INICIO)
        self.assertEqual(estado, 0)
        self.assertTrue(salida.startswith(inicio))
        resto = salida[len(inicio):]
        patron = (rb"\nEl Ping 127\.0\.0\.1 responde correctamente\.\n"
                  rb"La media de la ip 127\.0\.0\.1 es (\d+) ms\.\n"
                  rb"\nEl Ping ::1 responde correctamente\.\n"
                  rb"La media de la ip ::1 es (\d+) ms\.\n"
                  rb"([^\n]*)\n"
                  rb"Presione una tecla para continuar \. \. \. \n" + re.escape(MENU))
        hallado = re.fullmatch(patron, resto)
        self.assertIsNotNone(hallado, resto)
        # The verdict follows from the averages printed.
        self.assertEqual(hallado.group(3), mas_rapida_de("127.0.0.1", int(hallado.group(1)),
                                                         "::1", int(hallado.group(2))))

    @unittest.skipUnless(espacios_de_red() and shutil.which("nft"),
                         "necesita root, ip, nft y poder crear espacios de nombres de red")
    def test_silent_server_in_a_namespace_that_drops_its_echoes(self):
        with EspacioRed("diagred-mudo") as red:
            red.descartar_eco(B)
            salida, estado, _ = self.ejecutar(f"3\n{A}\n{B}\n", timeout=60,
                                              orden=red.orden(PROGRAMA))
        inicio = b"".join(INICIO) + responde(A)
        self.assertEqual(estado, 1)
        self.assertTrue(salida.startswith(inicio), salida)
        fin = (no_responde(B) + sin_respuesta(B) + NO_COMPARA + PAUSA).decode()
        self.assertRegex(salida[len(inicio):].decode(),
                         r"^La media de la ip 127\.0\.0\.1 es \d+ ms\.\n" + re.escape(fin) + "$")
        self.assertTrue(leer(os.path.join(self.dir, "ips.txt")).endswith(
            b"    Paquetes: enviados = 4, recibidos = 0, perdidos = 4\r\n"
            b"    (100% perdidos).\r\n"))


if __name__ == "__main__":
    unittest.main()
