"""Transcripts of choice 2, the adapter report, in a network namespace made by
the test: a veth pair with documentation addresses, a default route and the
namespace's own resolv.conf."""

import os
import unittest

from transcripcion import (BANNER2, MENU, NO_ABRE, PAUSA, EspacioRed, Transcripcion, es_root,
                           espacios_de_red, leer)

PREGUNTA = b"Introduce el nombre del adaptador de red del que quieres conocer la configuracion.\n"
NOMBRE = b"Introduce el nombre:"
SERVIDORES = ["203.0.113.53", "203.0.113.54", "203.0.113.55"]


def eco(nombre):
    return b"\nEl adapatador es: " + nombre + b"\n\n"


def lista(adaptadores):
    """The adapter list as the program shows it."""
    filas = [b"\nEstado de admin.  Estado          Tipo             Nombre de interfaz\n",
             b"-" * 73 + b"\n"]
    for _, nombre, flags, estado in adaptadores:
        arriba = flags & 1
        filas.append(b"%-18s%-16s%-17s%s\n" % (
            b"Habilitado" if arriba else b"Deshabilitado",
            b"Conectado" if arriba and estado in ("up", "unknown") else b"Desconectado",
            b"Bucle invertido" if flags & 8 else b"Dedicado", nombre.encode()))
    return b"".join(filas) + b"\n"


@unittest.skipUnless(espacios_de_red(),
                     "necesita root, iproute2 y poder crear espacios de nombres de red")
class Adaptador(Transcripcion):
    def setUp(self):
        super().setUp()
        self.red = EspacioRed("diagred-if")
        self.red.__enter__()
        self.addCleanup(self.red.__exit__, None, None, None)
        self.red.ip("link", "add", "eth0", "type", "veth", "peer", "name", "eth1")
        self.red.ip("addr", "add", "198.51.100.2/24", "dev", "eth0")
        self.red.ip("addr", "add", "203.0.113.9/25", "dev", "eth1")
        self.red.ip("link", "set", "eth0", "up")
        self.red.ip("link", "set", "eth1", "up")
        self.red.ip("route", "add", "default", "via", "198.51.100.1", "dev", "eth0")

    def informe(self, entrada, estado=0):
        salida, codigo, error = self.ejecutar(entrada, orden=self.red.orden(
            os.path.abspath(os.environ.get("DIAGRED", "../build/native/diagred"))))
        self.assertEqual(error, b"")
        self.assertEqual(codigo, estado)
        return salida

    def inicio(self):
        return [MENU, BANNER2, PREGUNTA, lista(self.red.adaptadores()), NOMBRE]

    def test_report_columns(self):
        self.red.resolv(SERVIDORES[:2])
        self.informe("2\nnadie\n0\n")
        lineas = leer(os.path.join(self.dir, "configred.txt")).split(b"\r\n")
        i = lineas.index(b"Adaptador de Ethernet eth0:")
        seccion = lineas[i + 2:lineas.index(b"", i + 2)]
        valores = {}
        for linea in seccion:
            if linea.startswith(b" " * 39):
                self.assertEqual(linea[39:], b"203.0.113.54")
            else:
                self.assertEqual(linea[45:47], b": ", linea)
                valores[linea[3:45].rstrip(b" .")] = linea[47:]
        self.assertEqual(valores, {b"Direccion IPv4": b"198.51.100.2",
                                   b"Mascara de subred": b"255.255.255.0",
                                   b"Puerta de enlace predeterminada": b"198.51.100.1",
                                   b"Servidores DNS": b"203.0.113.53",
                                   b"NetBIOS sobre TCP/IP": b"Deshabilitado"})
        self.assertIn(b"   Puerta de enlace predeterminada . . . . . : \r\n",
                      leer(os.path.join(self.dir, "configred.txt")))

    def test_one_two_and_three_servers(self):
        comunes = [b"La IP es : 198.51.100.2\n\n", b"La mascara subred es : 255.255.255.0\n\n",
                   b"La puerta de enlace es : 198.51.100.1\n\n",
                   b"El primer DNS es : 203.0.113.53\n\n"]
        casos = [(1, []), (2, [b"El segundo dns es : 203.0.113.54\n\n"]),
                 (3, [b"El segundo dns es : 203.0.113.54\n\n",
                      b"El tercer dns es: 203.0.113.55\n\n"])]
        for n, mas in casos:
            with self.subTest(servidores=n):
                self.red.resolv(SERVIDORES[:n])
                esperado = self.inicio() + [eco(b"eth0\n")] + comunes + mas + [PAUSA, MENU]
                self.assertEqual(self.informe("2\neth0\n0\n"), b"".join(esperado))
                os.remove(os.path.join(self.dir, "interfacesdns.txt"))
                os.remove(os.path.join(self.dir, "interfacesconf.txt"))

    def test_logs_grow_across_runs(self):
        self.red.resolv(SERVIDORES[:2])
        self.informe("2\neth0\n2\neth1\n0\n")
        self.informe("2 lo que sobra\neth0\n0\n")
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")),
                         b"eth0\neth1\neth0\n")
        self.assertEqual(leer(os.path.join(self.dir, "interfacesdns.txt")),
                         b"203.0.113.53\n203.0.113.54\n" * 3)
        self.assertEqual(self.ficheros(), ["configred.txt", "interfaces.txt",
                                           "interfacesconf.txt", "interfacesdns.txt"])

    def test_loopback_no_match_and_lone_line_feed(self):
        self.red.resolv(SERVIDORES[:1])
        casos = [
            (b"lo\n", [b"La IP es : 127.0.0.1\n\n", b"La mascara subred es : 255.0.0.0\n\n",
                       b"La puerta de enlace es : \n\n"]),
            (b"nadie\n", []),
            (b"ETH0\n", []),
        ]
        for nombre, lineas in casos:
            with self.subTest(nombre):
                esperado = self.inicio() + [eco(nombre)] + lineas + [PAUSA, MENU]
                self.assertEqual(self.informe(b"2\n" + nombre + b"0\n"), b"".join(esperado))
        # A lone line feed is held by every line: the scan runs to the report's end.
        salida = self.informe(b"2\n\n0\n")
        self.assertTrue(salida.endswith(PAUSA + MENU))
        self.assertIn(b"La IP es : 198.51.100.2\n\n", salida)

    def test_end_of_input_before_the_name(self):
        self.red.resolv(SERVIDORES[:1])
        self.assertEqual(self.informe("2\n", 1), b"".join(self.inicio()))
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")), b"")


class SinRoot(Transcripcion):
    def test_end_of_input_before_the_name(self):
        salida, codigo, _ = self.ejecutar("2")
        self.assertEqual(codigo, 1)
        self.assertTrue(salida.startswith(MENU + BANNER2 + PREGUNTA))
        self.assertTrue(salida.endswith(NOMBRE))

    def test_unwritable_folder(self):
        if es_root():
            self.skipTest("root escribe en cualquier carpeta")
        os.chmod(self.dir, 0o555)
        self.transcripcion("2\neth0\n", [MENU, BANNER2, NO_ABRE], 1)


if __name__ == "__main__":
    unittest.main()
