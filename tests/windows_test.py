"""Transcripts of the Windows program under wine, in a throw-away prefix inside
the build folder, with the layer's own command interpreter and ping.exe."""

import os
import re
import subprocess
import unittest

from transcripcion import (BANNER1, BANNER2, BANNER3, MENU, NO_COMPARA, PRIMER_DNS, SEGUNDO_DNS,
                           Transcripcion, leer, no_responde, responde, sin_respuesta)

EXE = os.environ.get("DIAGRED_EXE", "")
WINE = "/usr/lib/wine/wine64"
# The layer's interpreter prints its own prompt and no line end after the key.
PAUSA_WINE = b"Press any key to continue... "


def crlf(texto):
    return texto.replace(b"\n", b"\r\n")


def eco_permitido():
    """Whether wine's ping.exe can send echo requests: it needs root or an
    unprivileged ICMP socket, which net.ipv4.ping_group_range must allow for
    one of this user's groups."""
    if os.geteuid() == 0:
        return True
    try:
        with open("/proc/sys/net/ipv4/ping_group_range") as f:
            menor, mayor = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        return False
    return any(menor <= g <= mayor for g in {os.getgid(), *os.getgroups()})


SIN_ECO = "ping.exe de wine no puede enviar ecos: ni root ni net.ipv4.ping_group_range"


def entorno():
    return {"WINEPREFIX": os.path.join(os.path.dirname(EXE), "wine-prefix"), "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=", "DISPLAY": ""}


@unittest.skipUnless(EXE and os.path.exists(EXE) and os.path.exists(WINE),
                     "falta diagred.exe o wine")
class Windows(Transcripcion):
    @classmethod
    def setUpClass(cls):
        # The first start makes the prefix.
        env = dict(os.environ, **entorno())
        subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=300)

    def windows(self, entrada, timeout=120):
        salida, codigo, _ = self.ejecutar(entrada, orden=[WINE, EXE], entorno=entorno(),
                                          timeout=timeout)
        return salida, codigo

    def test_menu(self):
        casos = [("0\n", 1), ("4\n9\n-1\n0\n", 4), ("abc\n0\n", 2), ("", 1), ("08\n", 1)]
        for entrada, menus in casos:
            with self.subTest(entrada):
                self.assertEqual(self.windows(entrada), (crlf(MENU) * menus, 0))

    @unittest.skipUnless(eco_permitido(), SIN_ECO)
    def test_dns_comparison_on_loopback(self):
        salida, codigo = self.windows("3\n127.0.0.1\n127.0.0.2\n0\n")
        self.assertEqual(codigo, 0)
        inicio = crlf(MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS)
        self.assertTrue(salida.startswith(inicio), salida)
        patron = (rb"\r\nEl Ping 127\.0\.0\.1 responde correctamente\.\r\n"
                  rb"La media de la ip 127\.0\.0\.1 es (\d+) ms\.\r\n"
                  rb"\r\nEl Ping 127\.0\.0\.2 responde correctamente\.\r\n"
                  rb"La media de la ip 127\.0\.0\.2 es (\d+) ms\.\r\n"
                  rb"(La DNS mas rapida es 127\.0\.0\.[12] con una media de \d+ ms\.|"
                  rb"Ambas DNS son igual de rapidas)\r\n" + re.escape(PAUSA_WINE + crlf(MENU)))
        self.assertRegex(salida[len(inicio):], b"^" + patron + b"$")
        self.assertRegex(leer(os.path.join(self.dir, "ips.txt")), rb"ms\r\n$")

    @unittest.skipUnless(eco_permitido(), SIN_ECO)
    def test_host_list_on_loopback(self):
        self.fichero("lista.txt", "127.0.0.1\r\n127.0.0.2 127.0.0.3\r\n")
        esperado = crlf(MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" +
                        b"127.0.0.1\n127.0.0.2 127.0.0.3\n\n" + responde("127.0.0.1") +
                        responde("127.0.0.2") + responde("127.0.0.3") + b"\n") + \
            PAUSA_WINE + crlf(MENU)
        self.assertEqual(self.windows("1\nlista.txt\n0\n"), (esperado, 0),
                         leer(os.path.join(self.dir, "ips.txt")))

    def test_option_like_hosts_run_nothing(self):
        self.fichero("ips.txt", "anterior: Average = 12ms\r\n")
        esperado = crlf(MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS + no_responde("-t") +
                        sin_respuesta("-t") + no_responde("/t") + sin_respuesta("/t") +
                        NO_COMPARA) + PAUSA_WINE
        self.assertEqual(self.windows("3\n-t\n/t\n"), (esperado, 1))
        self.assertEqual(leer(os.path.join(self.dir, "ips.txt")), b"")

    def test_adapter_report_runs_to_its_end(self):
        for _ in range(2):
            salida, codigo = self.windows("2\nEthernet\n0\n")
            self.assertEqual(codigo, 0)
            self.assertTrue(salida.startswith(crlf(
                MENU + BANNER2 +
                b"Introduce el nombre del adaptador de red del que quieres conocer la "
                b"configuracion.\n")), salida)
            self.assertIn(crlf(b"Introduce el nombre:\nEl adapatador es: Ethernet\n\n\n"), salida)
            self.assertTrue(salida.endswith(PAUSA_WINE + crlf(MENU)), salida)
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")),
                         b"Ethernet\r\nEthernet\r\n")
        self.assertIsNotNone(leer(os.path.join(self.dir, "interfacesdns.txt")))


if __name__ == "__main__":
    unittest.main()
