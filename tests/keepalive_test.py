"""Transcripts of choice 1, the sweep of a host list, against a fake ping whose
answers are set per host, and against the real one on loopback."""

import array
import csv
import ctypes
import errno
import fcntl
import io
import ipaddress
import itertools
import os
import pwd
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import stat
import sys
import termios
import threading
import time
import unittest

import llamadas

from transcripcion import (BANNER1, MENU, NO_ABRE, NO_NORMAL, PAUSA, PROGRAMA, RECUENTO, EspacioRed,
                           Transcripcion, de_uid, descriptores, enlace, es_de_uid, es_root,
                           escribir_ping, espacios_de_red, esperando_en, esperar_estado,
                           estado_proc, fuera, hijos, hilos, leer, limite_de_tamano,
                           matar_de_uid, matar_si, no_normal, salida_silencio,
                           no_responde, no_se_escribe, orden_como, quieto, quitar_cuenta,
                           quitar_cuentas_huerfanas, recuentos, responde, salida_responde,
                           sin_adaptador, sin_lista, vivo)

VIVOS = ("127.0.0.1", "127.0.0.2", "127.0.0.3")


def barrido(ruta, contenido, veredictos):
    """What the sweep prints for a list, from the path's echo to the pause."""
    return [BANNER1, b"El valor de archivo: \n", ruta.encode(), b"\n\n", contenido, b"\n"] + \
        veredictos + [b"\n", PAUSA]


class Barrido(Transcripcion):
    def setUp(self):
        super().setUp()
        self.ping({h: salida_responde(h, 1) for h in VIVOS})

    def barrer(self, contenido, veredictos, entrada="1\nlista.txt\n0\n", eco=None):
        self.fichero("lista.txt", contenido)
        eco = contenido.replace(b"\r\n", b"\n") if eco is None else eco
        self.transcripcion(entrada, [MENU] + barrido("lista.txt", eco, veredictos) + [MENU], 0)

    def test_lists(self):
        a, b, c = VIVOS
        # Each list, its verdicts, and the words that reach the utility.
        casos = [
            ("one a line, trailing line end", b"127.0.0.1\n127.0.0.9\n",
             [responde(a), no_responde("127.0.0.9")], ["127.0.0.1", "127.0.0.9"]),
            ("several a line, no trailing line end", b"127.0.0.1 127.0.0.2\t127.0.0.3",
             [responde(a), responde(b), responde(c)], ["127.0.0.1", "127.0.0.2", "127.0.0.3"]),
            ("CR LF and blank lines", b"\r\n127.0.0.3\r\n\r\n  127.0.0.1\r\n",
             [responde(c), responde(a)], ["127.0.0.3", "127.0.0.1"]),
            ("same host twice", b"127.0.0.2\n127.0.0.2\n", [responde(b), responde(b)],
             ["127.0.0.2", "127.0.0.2"]),
            ("empty file", b"", [], []),
            ("white space only", b" \n\t\n  ", [], []),
            ("host words an option would take", b"-f 127.0.0.1 /t --help\n",
             [no_responde("-f"), responde(a), no_responde("/t"), no_responde("--help")],
             ["127.0.0.1"]),
            ("word too long to probe", b"1" * 87 + b" " + b"2" * 150 + b"\n",
             [no_responde("1" * 87), no_responde("2" * 99)], []),
            # The echo shows a letter cut short at the end as it stands.
            ("letter cut short at the end", b"127.0.0.1 caf\xc3",
             [responde(a), no_responde(b"caf\xc3")], ["127.0.0.1", "caf\xc3"]),
        ]
        for nombre, contenido, veredictos, probados in casos:
            with self.subTest(nombre):
                antes = len(self.corridas())
                self.barrer(contenido, veredictos)
                # Probes start together: the order of their runs is not fixed.
                self.assertEqual(sorted(r.split()[-1] for r in self.corridas()[antes:]),
                                 sorted(probados))

    def test_what_is_no_part_of_the_text(self):
        # The byte order mark that opens a list and the Ctrl-Z that old tools
        # and "copy con" end one with are neither echoed nor probed; anywhere
        # else they are bytes of a word like any other.
        a, b = VIVOS[:2]
        casos = [
            ("byte order mark", b"\xef\xbb\xbf127.0.0.1 \xef\xbb\xbf127.0.0.2\n",
             b"127.0.0.1 \xef\xbb\xbf127.0.0.2\n",
             [responde(a), no_responde("\xef\xbb\xbf127.0.0.2")],
             ["127.0.0.1", "\xef\xbb\xbf127.0.0.2"]),
            ("Ctrl-Z on a line of its own", b"127.0.0.1\r\n\x1a", b"127.0.0.1\n",
             [responde(a)], ["127.0.0.1"]),
            ("Ctrl-Z right after the last host", b"127.0.0.1\r\n127.0.0.2\x1a",
             b"127.0.0.1\n127.0.0.2", [responde(a), responde(b)], ["127.0.0.1", "127.0.0.2"]),
            ("mark and Ctrl-Z", b"\xef\xbb\xbf127.0.0.2\x1a", b"127.0.0.2", [responde(b)],
             ["127.0.0.2"]),
            ("Ctrl-Z before the end", b"127.0.0.1\x1a 127.0.0.2\n", b"127.0.0.1\x1a 127.0.0.2\n",
             [no_responde("127.0.0.1\x1a"), responde(b)], ["127.0.0.1\x1a", "127.0.0.2"]),
        ]
        for nombre, contenido, eco, veredictos, probados in casos:
            with self.subTest(nombre):
                antes = len(self.corridas())
                self.barrer(contenido, veredictos, eco=eco)
                self.assertEqual(sorted(r.split()[-1] for r in self.corridas()[antes:]),
                                 sorted(probados))

    def test_quoted_paths(self):
        # As Explorer's "copy as path" and cmd give a path, in double quotes,
        # and as a Linux file manager drops one into a terminal, in single
        # quotes with a blank after them: the path is what stands between
        # them, and the echo shows it without them.
        self.fichero("mi lista.txt", "127.0.0.1\n")
        largo = "x y" + "z" * 96
        self.fichero(largo, "127.0.0.2\n")
        self.fichero("x y" + "z" * 97, "127.0.0.2\n")
        casos = [
            ('"mi lista.txt"\n0\n', "mi lista.txt", [responde("127.0.0.1")]),
            ("'mi lista.txt' \n0\n", "mi lista.txt", [responde("127.0.0.1")]),
            (f'"{largo}"\n0\n', largo, [responde("127.0.0.2")]),
            ("'lista.txt'0\n", "lista.txt", [responde("127.0.0.3")]),
        ]
        self.fichero("lista.txt", "127.0.0.3\n")
        for entrada, ruta, veredictos in casos:
            with self.subTest(entrada[:20]):
                self.transcripcion("1\n" + entrada, [MENU] + barrido(
                    ruta, open(os.path.join(self.dir, ruta), "rb").read(), veredictos) + [MENU], 0)
        fallidos = [
            ('"mi lista.txt\n0\n',
             sin_lista("mi lista.txt", "la ruta abre comillas y no las cierra")),
            (f'"x y{"z" * 97}"\n0\n',
             sin_lista(largo + "...", "la ruta tiene mas de 99 bytes")),
            ('"no existe.txt"\n0\n', sin_lista("no existe.txt", "no existe")),
        ]
        for entrada, aviso in fallidos:
            with self.subTest(entrada[:20]):
                self.transcripcion("1\n" + entrada, [MENU, BANNER1, NO_ABRE], 1, aviso=aviso)

    def test_list_saved_as_utf16(self):
        # As Windows PowerShell 5.1 writes with ">" and Notepad as "Unicode":
        # read in UTF-8, echoed and swept like any other list.
        texto = "127.0.0.1\r\n127.0.0.2 \u00f1and\u00fa \U0001f600\r\n"
        eco = "127.0.0.1\n127.0.0.2 \u00f1and\u00fa \U0001f600\n".encode()
        veredictos = [responde("127.0.0.1"), responde("127.0.0.2"),
                      no_responde("\u00f1and\u00fa".encode()), no_responde("\U0001f600".encode())]
        for codigo in ("utf-16-le", "utf-16-be"):
            with self.subTest(codigo):
                marca = "\ufeff".encode(codigo)
                self.fichero("lista.txt", marca + texto.encode(codigo))
                self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
                    "lista.txt", eco, veredictos) + [MENU], 0)

    def test_utf16_list_that_cannot_be_converted(self):
        # Its text in UTF-8 goes through a temporary file, which a limit on a
        # file's size cuts short: the list is not read, and that is said.
        texto = "".join(f"127.0.{i // 250}.{i % 250 + 1}\r\n" for i in range(200))
        self.fichero("lista.txt", "\ufeff".encode("utf-16-le") + texto.encode("utf-16-le"))
        self.transcripcion("1\nlista.txt\n0\n", [MENU, BANNER1, NO_ABRE], 1, aviso=sin_lista(
            "lista.txt", "no se puede convertir de UTF-16: el fichero supera el maximo que "
            "permite el sistema"), orden=limite_de_tamano(1024, PROGRAMA))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_list_swapped_for_a_fifo_as_it_is_opened(self):
        # Another program puts a FIFO at the list's name between the
        # program's look at the name and its open: what was opened is looked
        # at again, refused, and nothing waits on the FIFO.
        self.fichero("lista.txt", "127.0.0.1\n")
        ruta = os.path.join(self.dir, "lista.txt")
        cambiado = []

        def decidir(llamada):
            if llamada.texto(1) == "lista.txt" and not cambiado:
                os.remove(ruta)
                os.mkfifo(ruta)
                cambiado.append(ruta)
        retencion = llamadas.Retencion(self, ["openat"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", heredado=retencion.poner,
                                              timeout=60)
        retencion.terminar()
        self.assertEqual((salida, codigo, error, cambiado), (
            MENU + BANNER1 + NO_ABRE, 1, sin_lista("lista.txt", "no es un fichero normal"),
            [ruta]))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_utf16_list_that_fails_to_read_or_whose_copy_fails_to_keep(self):
        # A short list, read whole at once: the read that should find its end
        # fails (a disk that fails, a network folder gone), or the copy in
        # UTF-8 cannot be written when it is flushed (no room in /tmp). The
        # list is not swept in part, and why is said.
        self.fichero("lista.txt", "\ufeff127.0.0.1\r\n127.0.0.2\r\n".encode("utf-16-le"))
        casos = [("read", lambda d: d.endswith("/lista.txt"), 2, errno.EIO, "error 5 del sistema"),
                 ("write", lambda d: d.startswith("/tmp/") and d.endswith(" (deleted)"), 1,
                  errno.ENOSPC, "no queda espacio en el disco")]
        for llamada_, es, desde, numero, razon in casos:
            with self.subTest(llamada_):
                vistas = []

                def decidir(llamada):
                    if es(llamada.destino(0) or ""):
                        vistas.append(llamada.args[2])
                        return numero if len(vistas) >= desde else None
                retencion = llamadas.Retencion(self, [llamada_], decidir)
                resultado = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                          heredado=retencion.poner)
                retencion.terminar()
                self.assertEqual(resultado, (
                    MENU + BANNER1 + NO_ABRE, 1,
                    sin_lista("lista.txt", "no se puede convertir de UTF-16: " + razon)))
                self.assertGreaterEqual(len(vistas), desde)

    def test_no_ping_utility_is_said_once_on_standard_error(self):
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        os.remove(os.path.join(self.bin, "ping"))
        salida, codigo, error = self.ejecutar("1\nlista.txt\n1\nlista.txt\n0\n",
                                              entorno={"PATH": self.bin})
        vuelta = barrido("lista.txt", b"127.0.0.1 127.0.0.2\n",
                         [no_responde("127.0.0.1"), no_responde("127.0.0.2")])
        self.assertEqual(salida, b"".join([MENU] + vuelta + [MENU] + vuelta + [MENU]))
        self.assertEqual(codigo, 0)
        # Once in the program's run, whatever the number of hosts and checks.
        self.assertEqual(error, b"diagred: no se ha podido ejecutar ping; compruebe que esta "
                                b"instalado (iputils-ping).\n")
        # A refusal that no wait mends is not waited for: the sweep does not
        # spend the 3 s of patience it keeps for a system short of room.
        self.assertEqual(len(self.tiempos), 2)
        self.assertTrue(all(t < 3 for t in self.tiempos), self.tiempos)

    def test_ping_that_is_there_but_cannot_be_run(self):
        # Without its execute bit it is as good as missing, and the same
        # advice mends it; a link that leads back to itself is said as what
        # it is, not as a missing utility.
        self.fichero("lista.txt", "127.0.0.1\n")
        ruta = os.path.join(self.bin, "ping")
        casos = [
            ("sin permiso de ejecucion", lambda: os.chmod(ruta, 0o644),
             b"diagred: no se ha podido ejecutar ping; compruebe que esta instalado "
             b"(iputils-ping).\n"),
            ("enlace en bucle", lambda: (os.remove(ruta), os.symlink("ping", ruta)),
             b"diagred: no se ha podido hacer ping a algunos hosts: hay demasiados enlaces "
             b"simbolicos en la ruta.\n"),
        ]
        for nombre, romper, aviso in casos:
            romper()
            # Also started with SIGCHLD ignored, as some launchers leave it:
            # the kernel then reaps the failed child itself, and the wait for
            # it must not go on.
            for heredado in (None, lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)):
                with self.subTest(nombre, sigchld_ignorada=heredado is not None):
                    salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                                          entorno={"PATH": self.bin},
                                                          heredado=heredado)
                    self.assertEqual(salida, b"".join([MENU] + barrido(
                        "lista.txt", b"127.0.0.1\n", [no_responde("127.0.0.1")]) + [MENU]))
                    self.assertEqual((codigo, error), (0, aviso))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_ping_that_the_system_refuses_to_start(self):
        # A security module or a container filter refuses, with EPERM, the
        # execution of ping or the probe's process group of its own: said as
        # that, not as a missing utility, and no ping runs.
        self.fichero("lista.txt", "127.0.0.1\n")

        def ejecucion():
            retencion = llamadas.Retencion(self, ["execve"], lambda llamada: errno.EPERM if (
                llamada.texto(0) or "").endswith("/ping") else None)
            return retencion.poner
        casos = [("execve", ejecucion), ("setpgid", lambda: llamadas.negar(setpgid=errno.EPERM))]
        for nombre, filtro in casos:
            with self.subTest(nombre):
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", heredado=filtro())
                self.assertEqual(salida, b"".join([MENU] + barrido(
                    "lista.txt", b"127.0.0.1\n", [no_responde("127.0.0.1")]) + [MENU]))
                self.assertEqual((codigo, error), (0, b"diagred: no se ha podido hacer ping a "
                                                      b"algunos hosts: permiso denegado.\n"))
                self.assertEqual(self.corridas(), [])

    def test_path_that_cannot_be_opened(self):
        # A path of 99 characters is read whole; one of 100 is refused, though
        # both files are there.
        for ruta in ("x" * 99, "x" * 100):
            self.fichero(ruta, "127.0.0.1\n")
        self.transcripcion(f"1\n{'x' * 99}\n0\n", [MENU] + barrido(
            "x" * 99, b"127.0.0.1\n", [responde("127.0.0.1")]) + [MENU], 0)
        os.mkdir(os.path.join(self.dir, "carpeta"))
        self.fichero("fichero", "127.0.0.1\n")
        # Standard output stays the fixed text; standard error names the path
        # and says why.
        casos = [
            ("no-existe.txt", sin_lista("no-existe.txt", "no existe")),
            ("x" * 100, sin_lista("x" * 99 + "...", "la ruta tiene mas de 99 bytes")),
            ("carpeta", sin_lista("carpeta", "no es un fichero normal")),
            ("fichero/lista.txt",
             sin_lista("fichero/lista.txt", "una parte de la ruta no es una carpeta")),
        ]
        for ruta, aviso in casos:
            with self.subTest(ruta[:20]):
                self.transcripcion(f"1\n{ruta}\n0\n", [MENU, BANNER1, NO_ABRE], 1, aviso=aviso)

    def test_path_that_the_user_may_not_read(self):
        orden = self.como_usuario()
        os.chmod(self.dir, 0o777)
        os.chmod(self.fichero("cerrada.txt", "127.0.0.1\n"), 0o000)
        self.transcripcion("1\ncerrada.txt\n0\n", [MENU, BANNER1, NO_ABRE], 1,
                           aviso=sin_lista("cerrada.txt", "permiso denegado"), orden=orden)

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


def sin_pendientes(pid):
    """Whether no signal waits for the process, nor for any of its threads."""
    campos = estado_proc(pid)
    return campos is None or all(int(campos.get(k, "0"), 16) == 0 for k in ("SigPnd", "ShdPnd"))


def esperar_fin(pids, segundos=30):
    """The processes still alive after giving them up to `segundos` to end: a
    generous bound, which a loaded machine may need for a shell to end."""
    limite = time.monotonic() + segundos
    while any(vivo(p) for p in pids) and time.monotonic() < limite:
        time.sleep(0.01)
    return [p for p in pids if vivo(p)]


def ancho(palabra):
    """What standard error says of a range word too wide to expand."""
    return (b"diagred: el rango " + palabra.encode() + b" tiene mas de 65536 direcciones "
            b"(/16 como mucho); no se sondea.\n")


def mal_rango(palabra):
    """What standard error says of a word written as a range that is none."""
    return b'diagred: "' + palabra.encode() + b'" no es un rango valido; se sondea como un host.\n'


class Rangos(Transcripcion):
    """Range words of a host list: each address is probed once, in the list's
    order, as if it were written there."""

    def setUp(self):
        super().setUp()
        self.ping({h: salida_responde(h, 1) for h in VIVOS})

    def test_range_words(self):
        def hosts(*ultimos):
            return [f"127.0.0.{u}" for u in ultimos]
        # Each list, the hosts that get a verdict, and what standard error says.
        casos = [
            ("a network without its network and broadcast addresses", "127.0.0.0/30\n",
             hosts(1, 2), b""),
            ("the last number from x to y", "127.0.0.2-4\n", hosts(2, 3, 4), b""),
            ("a /31 gives both, a /32 the one", "127.0.0.6/31 127.0.0.9/32",
             hosts(6, 7, 9), b""),
            ("host bits set", "127.0.0.77/29\n", hosts(73, 74, 75, 76, 77, 78), b""),
            ("among host words", "127.0.0.3 127.0.0.1-2\r\n127.0.0.3\n",
             hosts(3, 1, 2, 3), b""),
            ("too wide", "10.0.0.0/8 127.0.0.1\n", ["10.0.0.0/8", "127.0.0.1"],
             ancho("10.0.0.0/8")),
            # Written as ranges, they are none: each is said, and probed as a word.
            ("malformed ranges are host words",
             "127.0.0.1- 127.0.0.1-300 127.0.0.0/33 127.0.0.20-10\n",
             ["127.0.0.1-", "127.0.0.1-300", "127.0.0.0/33", "127.0.0.20-10"],
             b"".join(map(mal_rango, ["127.0.0.1-", "127.0.0.1-300", "127.0.0.0/33",
                                      "127.0.0.20-10"]))),
            # What only looks like a part of one is a host word, said nowhere.
            ("words near a range", "127.0.0.1 127.0.0.1a-2 a/b 1.2.3\n",
             ["127.0.0.1", "127.0.0.1a-2", "a/b", "1.2.3"], b""),
            ("words that cannot be probed among ranges", "127.0.0.1-3 -t 127.0.0.0/8 " +
             "9" * 90 + "\n", hosts(1, 2, 3) + ["-t", "127.0.0.0/8", "9" * 90],
             ancho("127.0.0.0/8")),
        ]
        for nombre, contenido, dados, aviso in casos:
            with self.subTest(nombre):
                antes = len(self.corridas())
                self.fichero("lista.txt", contenido)
                eco = contenido.replace("\r\n", "\n").encode()
                veredictos = [responde(h) if h in VIVOS else no_responde(h) for h in dados]
                self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
                    "lista.txt", eco, veredictos) + [MENU], 0, aviso=aviso)
                # The count at the end: every verdict, the words not probed too.
                self.assertEqual(self.recuentos, [(sum(h in VIVOS for h in dados), len(dados))])
                # Each address reaches the utility once; a word too wide or
                # that is no host to probe, never.
                probados = [h for h in dados
                            if h not in ("10.0.0.0/8", "127.0.0.0/8", "-t", "9" * 90)]
                self.assertEqual(sorted(r.split()[-1] for r in self.corridas()[antes:]),
                                 sorted(probados))

    def test_order_and_uniqueness_over_a_slash_22(self):
        direcciones = [f"127.0.{4 + i // 256}.{i % 256}" for i in range(1024)][1:-1]
        self.fichero("lista.txt", "127.0.5.9/22\n")
        veredictos = [no_responde(h) for h in direcciones]
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", b"127.0.5.9/22\n", veredictos) + [MENU], 0, timeout=300)
        self.assertEqual(sorted(r.split()[-1] for r in self.corridas()), sorted(direcciones))


class ConFalso(Transcripcion):
    """A test case with a fake ping written per test and the program started
    by hand."""

    def falso(self, cuerpo):
        """A fake ping: the shell fragment runs with $host set and the working
        folder of the program; answer HOST prints a reply."""
        escribir_ping(self.bin, f"pids='{self.raiz}/pids'\n" + cuerpo + "\n")

    def falso_que_cuenta(self):
        """A fake ping that writes to `fds` its host, the descriptors it was
        given (but those of /proc), what its input is, and the signals it
        was started with blocked, if any; hosts ending in 5 do not answer."""
        escribir_ping(self.bin, f"""import os, sys
fds = []
for n in os.listdir("/proc/self/fd"):
    try:
        if not os.readlink("/proc/self/fd/" + n).startswith("/proc/"):
            fds.append(int(n))
    except OSError:
        pass
with open("/proc/self/status") as f:
    bloqueadas = int(dict(l.split(":", 1) for l in f)["SigBlk"], 16)
host = sys.argv[-1]
with open("{self.raiz}/fds", "a") as f:
    f.write(host + " " + " ".join(map(str, sorted(fds))) + " " + os.readlink("/proc/self/fd/0") +
            (f" bloqueadas={{bloqueadas:x}}" if bloqueadas else "") + "\\n")
if host.endswith("5"):
    print("4 packets transmitted, 0 received, 100% packet loss")
    sys.exit(1)
print("4 packets transmitted, 4 received, 0% packet loss")
print("rtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms")
""", python=True)

    def compuerta(self):
        """A FIFO that fakes wait on with the shell's own read (`read _ <
        PATH`, no program to start), and the function that lets n of them
        go: each takes one line. The test holds it open to read and write, so
        that no fake ever waits to open it, and lines written before a fake
        comes are there for it."""
        ruta = os.path.join(self.raiz, "compuerta")
        os.mkfifo(ruta)
        fd = os.open(ruta, os.O_RDWR)
        self.addCleanup(os.close, fd)
        return ruta, lambda n: os.write(fd, b"\n" * n)

    def descriptores_vistos(self):
        return sorted((leer(os.path.join(self.raiz, "fds")) or b"").decode().splitlines())

    def pids(self):
        return [int(x) for x in (leer(os.path.join(self.raiz, "pids")) or b"").split()]

    def sin_pids(self):
        """Starts a test's next case with no recorded fake: those of the case
        before are killed first, so that one that failed leaves none of its
        processes running once it is forgotten."""
        for pid in self.pids():
            self.matar_suyo(pid)
        with open(os.path.join(self.raiz, "pids"), "w"):
            pass

    def fin_seguro(self, p, segundos=600):
        """However the test ends, the program and the fakes that recorded
        their numbers are ended with it, so that no process it made outlives
        it and holds the suite. A program that never ends (a fault of its)
        is killed after the seconds given, so that a read of its output
        ends too and the test fails instead of waiting."""
        vigia = threading.Timer(segundos, lambda: p.poll() is None and p.kill())
        vigia.daemon = True
        vigia.start()

        def cerrar():
            vigia.cancel()
            if p.poll() is None:
                p.kill()
                p.wait()
            for pid in self.pids():
                self.matar_suyo(pid)
        self.addCleanup(cerrar)

    def arrancar(self, salida=subprocess.PIPE, heredado=None, entorno=None, error=None,
                 segundos=600, orden=None):
        """The program (or `orden`, which runs it), started in the test's
        folder with the fake ping first on PATH; `heredado` sets what it
        inherits, `entorno` adds to its environment, `error` is its standard
        error, and it is killed after `segundos` (fin_seguro)."""
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], **self.marcado(),
                   **(entorno or {}))
        p = subprocess.Popen(orden or [PROGRAMA], stdin=subprocess.PIPE, stdout=salida,
                             stderr=error, cwd=self.dir, env=env, preexec_fn=heredado)
        self.fin_seguro(p, segundos)
        return p

    def con_arranques_negados(self, ventana, negados):
        """The program, sweeping lista.txt with a window of `ventana`, each of
        its starts of a probe (a clone whose child signals its end) held and
        those whose order is in `negados` (1, the first), or for which
        `negados(intentos)` holds, refused for want of memory: the program,
        the list of its starts so far (the task that asked and its clone
        flags, which a failure shows) and the hold, which the test ends."""
        intentos = []
        negar = negados if callable(negados) else lambda hechos: len(hechos) in negados

        def decidir(llamada):
            if llamada.args[0] & 0xFF != signal.SIGCHLD or \
                    leer(f"/proc/{llamada.pid}/comm") != b"diagred\n":
                return None
            intentos.append((llamada.pid, hex(llamada.args[0])))
            return errno.ENOMEM if negar(intentos) else None

        retencion = llamadas.Retencion(self, ["clone"], decidir)
        p = self.arrancar(heredado=retencion.poner, entorno={"DIAGRED_VENTANA": str(ventana)},
                          error=subprocess.PIPE, segundos=120)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        return p, intentos, retencion

    def hasta_el_menu(self, p, visto, menus):
        """What the console showed, `visto` and what follows it, up to its
        menus-th menu, once the program sits back at it reading its console."""
        while visto.count(MENU) < menus:
            trozo = p.stdout.read1(65536)
            self.assertTrue(trozo, visto)
            visto += trozo
        self.assertTrue(esperar_estado(lambda: esperando_en(p.pid, "read")))
        return visto

    def hasta_el_fin(self, p, segundos=60):
        """What the program started by hand printed, read until it ends:
        (standard output, status, standard error)."""
        salida = p.stdout.read()
        p.stdout.close()
        codigo = p.wait(timeout=segundos)
        error = p.stderr.read()
        p.stderr.close()
        return salida, codigo, error

    def esperar_pids(self, n):
        """Gives the fakes up to 30 s to record n processes."""
        esperar_estado(lambda: len(self.pids()) >= n)

    def usuario_limitado(self):
        """A user of the test's own and a copy of the program it can run;
        returns (account, program, its live processes)."""
        usuario = f"diagred{os.getpid()}"
        quitar_cuentas_huerfanas()
        # The limit counts every process of the uid in the kernel, whatever
        # file names it: the uid must be one that nothing runs as, here or in
        # a root that shares this machine's processes.
        # Another test may take the same uid first (useradd's status 4), or
        # hold the account files' lock (status 10): the next uid, or again.
        for uid in uids_libres()[:50]:
            r = subprocess.run(["useradd", "--system", "--no-create-home", "--uid", str(uid),
                                "--shell", "/usr/sbin/nologin", usuario], capture_output=True)
            if r.returncode not in (4, 10):
                break
        self.assertEqual(r.returncode, 0, r.stderr)
        cuenta = pwd.getpwnam(usuario)

        def quitar():
            # What is left behind is said.
            quedan, codigo, dicho = quitar_cuenta(usuario, cuenta.pw_uid)
            if quedan or codigo != 0:
                raise AssertionError(f"la cuenta {usuario} no se ha podido quitar entera: "
                                     f"procesos {quedan}, userdel {codigo} {dicho!r}")
        self.addCleanup(quitar)
        for carpeta in (self.raiz, self.bin):
            os.chmod(carpeta, 0o755)
        os.chown(self.dir, cuenta.pw_uid, cuenta.pw_gid)
        # A copy the user can run, wherever the checkout stands (/root is
        # closed to other users).
        programa = os.path.join(self.raiz, "diagred")
        shutil.copy(PROGRAMA, programa)
        os.chmod(programa, 0o755)

        def suyos(zombis=False):
            """Its processes; with zombis, also those not yet reaped, which
            still count against its limit."""
            return de_uid(cuenta.pw_uid, zombis)
        return cuenta, programa, suyos

    def heredables(self, cuantos, fijos):
        """Descriptors for the program to inherit, closed with the test:
        `cuantos` of the null device, and each of `fijos` at that number
        (a copy of the first, where it is free)."""
        heredados = [os.open(os.devnull, os.O_RDONLY) for _ in range(cuantos)]
        self.addCleanup(lambda: [os.close(fd) for fd in heredados])
        for fd in fijos:
            try:
                os.fstat(fd)
            except OSError:
                os.dup2(heredados[0], fd)
                self.addCleanup(os.close, fd)
        return heredados + list(fijos)

    def sin_restos(self, entorno, orden, preexec=None):
        """Runs one sweep of lista.txt and ends at the menu, as ejecutar does,
        checking at the menu after the sweep that the program holds the
        descriptors it held before it and no child it has not reaped."""
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], **entorno)
        p = subprocess.Popen(orden, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env, preexec_fn=preexec)
        self.fin_seguro(p)
        visto = b""
        abiertos = []
        for menus, entrada in ((1, b"1\nlista.txt\n"), (2, b"0\n")):
            visto = self.hasta_el_menu(p, visto, menus)
            abiertos.append(sorted(os.listdir(f"/proc/{p.pid}/fd")))
            zombis = [h for h in hijos(p.pid) if b") Z " in (leer(f"/proc/{h}/stat") or b"")]
            self.assertEqual(zombis, [])
            p.stdin.write(entrada)
            p.stdin.flush()
        p.stdin.close()
        visto += p.stdout.read()
        codigo = p.wait(timeout=60)
        self.assertEqual(abiertos[1], abiertos[0])
        self.recuentos, error = recuentos(p.stderr.read())
        return visto, codigo, error

    def como(self, cuenta, orden):
        return orden_como(cuenta.pw_uid, cuenta.pw_gid, orden)


class Resultados(ConFalso):
    """The sweep's results kept in barrido.csv: one row for each verdict, in
    their order, as a Spanish spreadsheet reads them; and the count at the
    end on standard error."""

    def setUp(self):
        super().setUp()
        self.ping({"127.0.0.1": salida_responde("127.0.0.1", 12),
                   "127.0.0.3": salida_responde("127.0.0.3", 250)})

    def csv(self):
        return leer(os.path.join(self.dir, "barrido.csv"))

    def test_rows_against_the_verdicts(self):
        palabras = ["127.0.0.1", "127.0.0.2-4", "a;b", '"q"', "=1+1", "-t", "127.0.0.0/8"]
        self.fichero("lista.txt", " ".join(palabras) + "\n")
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n")
        self.assertEqual((codigo, error), (0, ancho("127.0.0.0/8")))
        self.assertEqual(self.recuentos, [(2, 9)])
        # The file, byte for byte: the host as the list gives it, quoted where
        # it holds ";" or a quote, and kept as text where a spreadsheet would
        # take it for a formula.
        self.assertEqual(self.csv(), b"host;responde;ms\r\n"
                                     b"127.0.0.1;si;12\r\n127.0.0.2;no;\r\n127.0.0.3;si;250\r\n"
                                     b'127.0.0.4;no;\r\n"a;b";no;\r\n"""q""";no;\r\n'
                                     b'"\'=1+1";no;\r\n"\'-t";no;\r\n127.0.0.0/8;no;\r\n')
        # Row by row against the verdicts on the console, as a spreadsheet
        # reads the file back.
        veredictos = [(linea[len(b"El Ping "):].rsplit(b" ", 2)[0].decode(),
                       "si" if linea.endswith(b"correctamente.") else "no")
                      for linea in salida.split(b"\n") if linea.startswith(b"El Ping ")]
        filas = list(csv.reader(io.StringIO(self.csv().decode(), newline=""), delimiter=";"))
        self.assertEqual(filas[0], ["host", "responde", "ms"])
        self.assertEqual([(h.lstrip("'"), r) for h, r, _ in filas[1:]], veredictos)
        self.assertEqual([ms for _, r, ms in filas[1:] if r == "si"], ["12", "250"])

    def test_standard_output_and_error_on_one_file(self):
        # As `diagred > registro.txt 2>&1` keeps them: each line of standard
        # error stands after what the dialogue printed before it.
        self.fichero("lista.txt", "127.0.0.0/8 127.0.0.20-10 127.0.0.1\n")
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        r = subprocess.run([PROGRAMA], input=b"1\nlista.txt\n2\nnadie\n1\nno-existe.txt\n",
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.dir,
                           env=env, timeout=120)
        self.assertEqual(r.returncode, 1)
        cuentas, todo = recuentos(r.stdout)
        self.assertEqual(cuentas, [(1, 3)])
        self.assertTrue(todo.startswith(
            MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" +
            b"127.0.0.0/8 127.0.0.20-10 127.0.0.1\n\n" + ancho("127.0.0.0/8") +
            mal_rango("127.0.0.20-10") + no_responde("127.0.0.0/8") +
            no_responde("127.0.0.20-10") + responde("127.0.0.1") + b"\n" + PAUSA + MENU), todo)
        self.assertIn(b"\nEl adapatador es: nadie\n\n\n" + sin_adaptador("nadie") + PAUSA, todo)
        self.assertTrue(todo.endswith(MENU + BANNER1 + NO_ABRE + sin_lista(
            "no-existe.txt", "no existe")), todo)

    def test_each_sweep_replaces_the_last(self):
        self.fichero("barrido.csv", "x" * 1000)
        self.fichero("lista.txt", "127.0.0.1\n")
        self.fichero("vacia.txt", "")
        self.ejecutar("1\nlista.txt\n0\n")
        self.assertEqual(self.csv(), b"host;responde;ms\r\n127.0.0.1;si;12\r\n")
        # A list without hosts leaves the header alone.
        self.ejecutar("1\nvacia.txt\n0\n")
        self.assertEqual(self.csv(), b"host;responde;ms\r\n")
        self.assertEqual(self.recuentos, [(0, 0)])

    def test_planted_link_and_folder_refused(self):
        # A link planted under the name is not written through, nor is a
        # folder written in; it is said, and the sweep goes on as before.
        fuera = self.fichero("fuera.txt", "de otro\n")
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        veredictos = [responde("127.0.0.1"), no_responde("127.0.0.2")]
        esperado = [MENU] + barrido("lista.txt", b"127.0.0.1 127.0.0.2\n", veredictos) + [MENU]
        os.symlink(fuera, os.path.join(self.dir, "barrido.csv"))
        self.transcripcion("1\nlista.txt\n0\n", esperado, 0, aviso=enlace("barrido.csv"))
        self.assertEqual(leer(fuera), b"de otro\n")
        self.assertEqual(self.recuentos, [(1, 2)])
        os.remove(os.path.join(self.dir, "barrido.csv"))
        os.mkdir(os.path.join(self.dir, "barrido.csv"))
        self.transcripcion("1\nlista.txt\n0\n", esperado, 0, aviso=no_normal("barrido.csv"))
        self.assertEqual(os.listdir(os.path.join(self.dir, "barrido.csv")), [])

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_rows_that_the_system_refuses_are_said_with_its_reason(self):
        # From the second row on, each write to barrido.csv fails as the
        # system says: the sweep ends as ever, the reason said is that one,
        # and the file keeps the header and the first row.
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        veredictos = [responde("127.0.0.1"), no_responde("127.0.0.2"), responde("127.0.0.3")]
        # A disk that fails one write and then takes the next ones again (a
        # quota freed meanwhile): no later row is written after the one lost,
        # which would leave a row missing in the midst of the file.
        casos = [(errno.EPERM, "permiso denegado", False),
                 (errno.ENOSPC, "no queda espacio en el disco", False),
                 (errno.EIO, "error 5 del sistema", False),
                 (errno.ENOSPC, "no queda espacio en el disco", True)]
        for numero, razon, una in casos:
            with self.subTest(errno.errorcode[numero], una=una):
                escritas = []

                def decidir(llamada):
                    if (llamada.destino(0) or "").endswith("/barrido.csv"):
                        escritas.append(llamada.args[2])
                        return numero if len(escritas) == 3 or (
                            len(escritas) > 2 and not una) else None
                retencion = llamadas.Retencion(self, ["write"], decidir)
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                                      heredado=retencion.poner)
                retencion.terminar()
                self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                                   veredictos) + [MENU]))
                self.assertEqual((codigo, error, self.recuentos),
                                 (0, no_se_escribe(razon, "barrido.csv"), [(2, 3)]))
                self.assertEqual(self.csv(), b"host;responde;ms\r\n127.0.0.1;si;12\r\n")

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_sweep_killed_as_it_writes_its_first_row(self):
        # The program is killed outright in the instant it writes the header
        # of barrido.csv: the results of the sweep before are gone whole, and
        # no byte of them is left to be read as this sweep's.
        self.fichero("lista.txt", lista(["127.0.0.1"]))
        self.fichero("barrido.csv", "x" * 1000)
        muertos = []

        def decidir(llamada):
            if (llamada.destino(0) or "").endswith("/barrido.csv") and not muertos:
                os.kill(llamada.pid, signal.SIGKILL)
                muertos.append(llamada.pid)
        retencion = llamadas.Retencion(self, ["write"], decidir)
        _, codigo, _ = self.ejecutar("1\nlista.txt\n0\n", timeout=60, heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual((codigo, len(muertos)), (-signal.SIGKILL, 1))
        self.assertEqual(self.csv(), b"")

    def test_rows_that_the_disk_cannot_take_are_said(self):
        # A file size limit that a report of ips.txt fits, and 100 rows do
        # not: the sweep ends as ever, the reason is said once, and the file
        # keeps the rows that fitted whole.
        hosts = [f"127.0.0.{i}" for i in range(1, 101)]
        self.fichero("lista.txt", lista(hosts))
        salida, codigo, error = self.ejecutar(
            "1\nlista.txt\n0\n", orden=limite_de_tamano(1024, PROGRAMA))
        veredictos = [responde(h) if h in ("127.0.0.1", "127.0.0.3") else no_responde(h)
                      for h in hosts]
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), veredictos) +
                                          [MENU]))
        self.assertEqual((codigo, error), (0, no_se_escribe(
            "el fichero supera el maximo que permite el sistema", "barrido.csv")))
        self.assertEqual(self.recuentos, [(2, 100)])
        filas = b"".join([b"host;responde;ms\r\n"] + [
            b"%s;%s\r\n" % (h.encode(), b"si;12" if h == "127.0.0.1" else
                             b"si;250" if h == "127.0.0.3" else b"no;") for h in hosts])
        guardadas = self.csv()
        self.assertTrue(filas.startswith(guardadas), guardadas[-40:])
        self.assertTrue(guardadas.endswith(b"\r\n"), guardadas[-40:])
        self.assertGreater(len(guardadas), 1024 - 24)

    def test_interrupted_sweep_keeps_the_rows_given(self):
        # Three hosts answer and the fourth never ends: Ctrl-C once their
        # verdicts are given leaves their rows in barrido.csv, and the count
        # of the verdicts given.
        self.falso('[ "$host" = 127.0.0.4 ] && echo $$ >> "$pids" && exec sleep 987654\nanswer')
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5\n")
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        ruta = os.path.join(self.dir, "barrido.csv")
        filas = b"host;responde;ms\r\n" + b"".join(
            b"127.0.0.%d;si;2\r\n" % i for i in (1, 2, 3))
        self.assertTrue(esperar_estado(lambda: leer(ruta) == filas), leer(ruta))
        p.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(timeout=10), -signal.SIGINT)
        p.stdin.close()
        error = p.stderr.read()
        self.assertEqual(leer(ruta), filas)
        self.assertRegex(error, rb"\Adiagred: interrumpido: responden 3 de 3 hosts sondeados "
                                rb"\(\d+,\d s\)\.\n\Z")
        self.assertEqual(esperar_fin(self.pids()), [])

    def test_early_interrupt_leaves_no_row_of_the_last_sweep(self):
        # The last sweep's file holds its rows; the new sweep's first host
        # never ends. Ctrl-C before its first verdict leaves the file empty
        # (its header comes with the first row), and a count of nothing.
        self.falso('[ "$host" = 127.0.0.1 ] && echo $$ >> "$pids" && exec sleep 987654\nanswer')
        ruta = os.path.join(self.dir, "barrido.csv")
        with open(ruta, "wb") as f:
            f.write(b"host;responde;ms\r\n" + b"".join(b"127.0.9.%d;si;2\r\n" % i
                                                        for i in range(1, 200)))
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        p = self.arrancar(subprocess.DEVNULL, error=subprocess.PIPE)
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        self.esperar_pids(1)
        self.assertTrue(esperar_estado(lambda: leer(ruta) == b""), leer(ruta))
        p.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(timeout=10), -signal.SIGINT)
        p.stdin.close()
        self.assertRegex(p.stderr.read(), rb"\Adiagred: interrumpido: responden 0 de 0 hosts "
                                          rb"sondeados \(\d+,\d s\)\.\n\Z")
        self.assertEqual(leer(ruta), b"")
        self.assertEqual(esperar_fin(self.pids()), [])

    def test_results_file_of_a_sweep_in_flight_is_not_emptied_by_another(self):
        # One program's sweep has given its first verdict, and waits for its
        # second host; another program sweeps in the same folder meanwhile.
        # The second is refused the results file, and says so; the first
        # keeps it, whole, every row its own.
        compuerta, soltar = self.compuerta()
        self.falso(f'[ "$host" = 127.0.1.2 ] && read _ < \'{compuerta}\'\nanswer')
        primera = [f"127.0.1.{i}" for i in range(1, 5)]
        segunda = [f"127.0.2.{i}" for i in range(1, 30)]
        self.fichero("a.txt", lista(primera))
        self.fichero("b.txt", lista(segunda))
        p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir,
                             env=dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"]))
        self.fin_seguro(p)
        csv = os.path.join(self.dir, "barrido.csv")
        try:
            p.stdin.write(b"1\na.txt\n0\n")
            p.stdin.close()
            self.assertTrue(esperar_estado(lambda: leer(csv) == b"host;responde;ms\r\n"
                                                              b"127.0.1.1;si;2\r\n"))
            salida, codigo, error = self.ejecutar("1\nb.txt\n0\n")
        finally:
            soltar(1)
        self.assertEqual((salida, codigo), (b"".join(
            [MENU] + barrido("b.txt", lista(segunda), [responde(h) for h in segunda]) + [MENU]),
            0))
        self.assertEqual(error, no_se_escribe(b"otro programa lo tiene abierto", "barrido.csv"))
        self.assertEqual(self.recuentos, [(29, 29)])
        salida, codigo, error = self.hasta_el_fin(p)
        self.assertEqual((codigo, recuentos(error)[0]), (0, [(4, 4)]))
        self.assertEqual(leer(csv), b"host;responde;ms\r\n" +
                         b"".join(f"{h};si;2\r\n".encode() for h in primera))


class Concurrencia(ConFalso):
    """The sweep runs its probes at once and still prints as a one-at-a-time
    sweep would."""

    def test_later_hosts_finish_first_verdicts_in_list_order(self):
        # The first host answers only once the last one has started: a sweep
        # that waited for each probe in turn would see it killed at its bound.
        hosts = [f"127.0.0.{i}" for i in range(1, 21)]
        self.falso(f"""n=${{host##*.}}
if [ "$n" = 1 ]; then
  i=0; while [ ! -e '{self.raiz}/ultimo' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done
fi
[ "$n" = 20 ] && touch '{self.raiz}/ultimo'
case "$n" in *3) echo '4 packets transmitted, 0 received, 100% packet loss'; exit 1;; esac
answer""")
        self.fichero("lista.txt", " ".join(hosts) + "\n")
        veredictos = [no_responde(h) if h.endswith("3") else responde(h) for h in hosts]
        contenido = (" ".join(hosts) + "\n").encode()
        self.transcripcion("1\nlista.txt\n0\n",
                           [MENU] + barrido("lista.txt", contenido, veredictos) + [MENU], 0)
        self.assertIn(b"Haciendo ping a 127.0.0.20:",
                      leer(os.path.join(self.dir, "ips.txt")))

    def test_probe_that_closes_its_output_and_runs_on(self):
        # The probe closes its output once it has answered, and runs on for
        # 3 s: the end of its output is taken once, and the program sleeps
        # until the probe ends, rather than looking at a closed pipe again and
        # again (which took a core for those seconds), or at the signals that
        # end it, which a descriptor tells.
        self.falso("answer\nexec >&- 2>&-\nsleep 3")
        self.fichero("lista.txt", lista(["127.0.0.1"]))
        antes = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", lista(["127.0.0.1"]), [responde("127.0.0.1")]) + [MENU], 0)
        despues = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (despues.ru_utime + despues.ru_stime) - (antes.ru_utime + antes.ru_stime)
        self.assertLess(cpu, 0.5)
        # Nor does it wake up every few milliseconds to look: it sleeps until
        # a descriptor says that something came.
        # (Some 15 waits in all here, 40 under the sanitizers; a look every 10 ms
        # would take 300.)
        self.assertLess(despues.ru_nvcsw - antes.ru_nvcsw, 100)

    def test_probe_whose_last_line_has_no_end(self):
        # The statistics come last without a line end (a wrapper's printf):
        # the last line is still read, and the host answers.
        self.falso("printf '4 packets transmitted, 4 received, 0%% packet loss\\n"
                   "rtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms'")
        self.fichero("lista.txt", lista(["127.0.0.1"]))
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", lista(["127.0.0.1"]), [responde("127.0.0.1")]) + [MENU], 0)

    def test_probe_that_prints_more_than_a_pipe_holds(self):
        # Its output is read as it comes: a probe whose output outgrew the
        # pipe would wait for a reader until its bound, and be given up.
        self.falso("answer\ni=0\nwhile [ $i -lt 4000 ]; do\n"
                   "  echo 'Respuesta desde 127.0.0.1: bytes=32 tiempo<1m TTL=64 (relleno)'\n"
                   "  i=$((i+1))\ndone")
        hosts = ["127.0.0.1", "127.0.0.2"]
        self.fichero("lista.txt", lista(hosts))
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU], 0)
        self.assertLess(max(self.tiempos), 10)

    def test_window_lowered_to_the_descriptor_limit(self):
        # A hard limit of few descriptors leaves room for few probes, one at
        # the least, and says so once; the sweep is the same.
        self.falso('case "$host" in *[05]) exit 1;; esac\nanswer')
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        self.fichero("lista.txt", "\n".join(hosts) + "\n")
        veredictos = [no_responde(h) if h[-1] in "05" else responde(h) for h in hosts]
        esperado = b"".join([MENU] + barrido("lista.txt", ("\n".join(hosts) + "\n").encode(),
                                             veredictos) + [MENU])
        # The window takes what the limit leaves: two descriptors for each
        # probe, beside the program's own, its starters' and a few spare.
        # Two limits side by side: a count of the descriptors open that is one
        # off either way gives another window at one of them.
        for limite, ventana in ((12, 1), (24, 4), (25, 4)):
            with self.subTest(limite=limite):
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[
                    "sh", "-c", f'ulimit -n {limite} && exec "$0"', PROGRAMA])
                self.assertEqual((salida, codigo), (esperado, 0))
                self.assertEqual(self.recuentos, [(32, 40)])
                caben = ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n", limite)
                self.assertEqual(caben, ventana, error)
                # A list that the window holds whole says nothing of it; one
                # host more, and it is said.
                for cuantos, dicho in ((caben, False), (caben + 1, True)):
                    self.fichero("lista.txt", lista(hosts[:cuantos]))
                    _, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[
                        "sh", "-c", f'ulimit -n {limite} && exec "$0"', PROGRAMA])
                    self.assertEqual((codigo, b"solo cab" in error), (0, dicho), error)
                # Said before the first verdict: with both outputs on one
                # pipe, the line comes before the first one.
                junto = subprocess.run(
                    ["sh", "-c", f'ulimit -n {limite} && exec "$0"', PROGRAMA],
                    input=b"1\nlista.txt\n0\n", stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                    cwd=self.dir, timeout=120,
                    env=dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])).stdout
                self.assertLess(junto.find(b"diagred: solo cab"), junto.find(b"\nEl Ping "), junto)
                self.assertGreaterEqual(junto.find(b"diagred: solo cab"), 0)
                self.fichero("lista.txt", "\n".join(hosts) + "\n")
        # Two descriptors for each probe, and few for the rest: under a limit
        # of 200 the window takes all but a handful.
        self.fichero("lista.txt", lista([f"127.0.{i // 250}.{i % 250 + 1}" for i in range(300)]))
        _, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[
            "sh", "-c", 'ulimit -n 200 && exec "$0"', PROGRAMA])
        caben = ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n", 200)
        self.assertEqual(codigo, 0)
        self.assertTrue((200 - 24) // 2 <= caben <= (200 - 3) // 2, error)

    def test_window_sized_from_the_hard_descriptor_limit(self):
        # A soft limit of 24 would leave room for a few probes; the program
        # raises it to the hard limit, and all 40 run at once. Each probe
        # still gets the 24 the program was given, in the next sweep too.
        self.falso(f"""echo "$(ulimit -Sn)" >> "$pids"
i=0; while [ "$(wc -l < "$pids")" -lt 40 ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done
answer""")
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        self.fichero("lista.txt", lista(hosts))
        uno = barrido("lista.txt", lista(hosts), [responde(h) for h in hosts])
        self.transcripcion("1\nlista.txt\n1\nlista.txt\n0\n", [MENU] + uno + [MENU] + uno + [MENU],
                           0, orden=["sh", "-c", 'ulimit -Sn 24 && ulimit -Hn 4096 && exec "$0"',
                                     PROGRAMA])
        self.assertEqual(self.recuentos, [(40, 40)] * 2)
        self.assertEqual(leer(os.path.join(self.raiz, "pids")), b"24\n" * 80)

    def test_a_probe_that_hangs_is_stopped_at_its_bound(self):
        self.falso('[ "$host" = 127.0.0.2 ] && echo $$ >> "$pids" && exec sleep 987654\nanswer')
        hosts = ["127.0.0.1", "127.0.0.3", "127.0.0.2"]
        self.fichero("lista.txt", "\n".join(hosts) + "\n")
        veredictos = [responde(hosts[0]), responde(hosts[1]), no_responde(hosts[2])]
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", ("\n".join(hosts) + "\n").encode(), veredictos) + [MENU], 0)
        self.assertEqual(len(self.pids()), 1)
        self.assertEqual(esperar_fin(self.pids()), [])
        # The bound, 10 s, as the last report names it and as the sweep took.
        self.assertEqual(leer(os.path.join(self.dir, "ips.txt")),
                         b"\r\nHaciendo ping a 127.0.0.2:\r\n\r\n"
                         b"Ping no ha terminado en 10 segundos y se ha detenido.\r\n")
        self.assertGreaterEqual(self.tiempos[0], 10.0)

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_probes_judged_by_their_end_whoever_reaps_them(self):
        # On a kernel without pidfd_open each round asks the system which
        # probes have ended, and a parent that ignores SIGCHLD (a service
        # manager, a script's trap) has the kernel reap them unasked: either
        # way an ended probe is judged on what it printed, and a hung one is
        # stopped at its bound. A probe's group is killed only while its
        # leader's number is still the probe's (ended, not yet reaped).
        self.falso('[ "$host" = 127.0.0.2 ] && echo $$ >> "$pids" && exec sleep 987654\nanswer')
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        esperado = [MENU] + barrido("lista.txt", lista(hosts), [
            responde(hosts[0]), no_responde(hosts[1]), responde(hosts[2])]) + [MENU]
        ajenos = []

        def decidir(llamada):
            grupo = -ctypes.c_int(llamada.args[0]).value
            if grupo > 0 and llamada.args[1] == signal.SIGKILL and \
                    not os.path.exists(f"/proc/{grupo}"):
                ajenos.append(grupo)

        for antiguo, ignorado in ((True, False), (True, True), (False, True)):
            with self.subTest(antes_de_5_3=antiguo, sigchld_ignorada=ignorado):
                self.sin_pids()
                retencion = llamadas.Retencion(self, ["kill"], decidir)

                def heredado():
                    if antiguo:
                        llamadas.negar(pidfd_open=errno.ENOSYS, close_range=errno.ENOSYS)()
                    if ignorado:
                        signal.signal(signal.SIGCHLD, signal.SIG_IGN)
                    else:
                        retencion.poner()

                self.transcripcion("1\nlista.txt\n0\n", esperado, 0, heredado=heredado)
                retencion.terminar()
                self.assertEqual(ajenos, [])
                self.assertEqual(len(self.pids()), 1)
                self.assertEqual(esperar_fin(self.pids()), [])

    def test_report_unwritable_mid_sweep_ends_the_program_and_its_probes(self):
        # Host 2 turns ips.txt into a folder once host 1's report is in it,
        # holding the lock as the program does; host 3 would run for long.
        self.falso("""echo $$ >> "$pids"
case "$host" in
127.0.0.2)
  i=0; until grep -q 127.0.0.1 ips.txt 2>/dev/null || [ $i -ge 1000 ]; do sleep 0.01; i=$((i+1)); done
  flock ips.txt sh -c 'rm ips.txt; mkdir ips.txt';;
127.0.0.3) sleep 987654 & echo $! >> "$pids"; wait;;
esac
answer""")
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3\n")
        eco = b"127.0.0.1 127.0.0.2 127.0.0.3\n"
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n")
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", eco, [
            responde("127.0.0.1")])[:-2]))
        self.assertEqual(codigo, 1)
        self.assertEqual(error, NO_NORMAL)
        # Host 3's probe left a process of its own behind it: the program
        # killed it with the probe's group before it ended.
        self.assertEqual(len(self.pids()), 4)
        self.assertEqual(esperar_fin(self.pids()), [])

    def test_a_signal_that_ends_the_program_kills_every_probe_first(self):
        # Each probe leaves a process of its own in its group, which only the
        # program's kill of that group can end: the parent-death signal ends
        # the probe alone.
        self.falso('sleep 987654 & echo $! >> "$pids"\nwait')
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4\n")
        # Ctrl-C, kill, a terminal that closes, Ctrl-\; and each again under a
        # container filter that refuses signalfd, where the program looks for
        # them in each round.
        kernels = [("signalfd", None)]
        if llamadas.posible():
            kernels.append(("sin signalfd", llamadas.negar(signalfd=errno.ENOSYS,
                                                           signalfd4=errno.ENOSYS)))
        for (kernel, filtro), senal in itertools.product(
                kernels, (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)):
            with self.subTest(kernel, senal=senal.name):
                self.sin_pids()
                p = self.arrancar(subprocess.DEVNULL, heredado=filtro)
                p.stdin.write(b"1\nlista.txt\n")
                p.stdin.flush()
                self.esperar_pids(4)
                self.assertEqual(len(self.pids()), 4)
                p.send_signal(senal)
                self.assertEqual(p.wait(timeout=10), -senal)
                p.stdin.close()
                self.assertEqual(esperar_fin(self.pids()), [])

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_sweep_where_epoll_is_refused(self):
        # A container's filter that refuses epoll, or a user with no epoll
        # watch left (fs.epoll.max_user_watches: every watch refused): the
        # loop looks at each probe, the console and the signals in every
        # round instead. Every verdict comes, right and in order; then, with
        # a host that never ends, Ctrl-C still ends the sweep, its probes
        # and the program, after its count.
        self.falso('echo $$ >> "$pids"\n[ "$host" = 127.0.0.9 ] && exec sleep 987654\n'
                   'case "$host" in *[05]) exit 1;; esac\nanswer')
        hosts = [f"127.0.0.{i}" for i in range(1, 9)] + [f"127.0.1.{i}" for i in range(1, 33)]
        veredictos = [no_responde(h) if h[-1] in "05" else responde(h) for h in hosts]
        filtros = [("sin epoll", llamadas.negar(epoll_create1=errno.ENOSYS)),
                   ("sin vigilancias", llamadas.negar(epoll_ctl=errno.ENOSPC))]
        for nombre, filtro in filtros:
            with self.subTest(nombre):
                self.sin_pids()
                self.fichero("lista.txt", lista(hosts))
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", heredado=filtro)
                self.assertEqual((salida, codigo, error), (b"".join(
                    [MENU] + barrido("lista.txt", lista(hosts), veredictos) + [MENU]), 0, b""))
                self.assertEqual(self.recuentos, [(33, 40)])
                # Looked at, not waited for: no verdict waited for a probe's
                # bound of 10 s (a probe found ended there is judged on what
                # it printed, and the verdicts alone would not show it).
                self.assertLess(self.tiempos[0], 9)
                self.sin_pids()
                self.fichero("lista.txt", lista(hosts[:8] + ["127.0.0.9"]))
                p = self.arrancar(subprocess.DEVNULL, heredado=filtro, error=subprocess.PIPE)
                p.stdin.write(b"1\nlista.txt\n")
                p.stdin.flush()
                self.esperar_pids(9)
                p.send_signal(signal.SIGINT)
                self.assertEqual(p.wait(timeout=30), -signal.SIGINT)
                p.stdin.close()
                self.assertRegex(p.stderr.read(), rb"\Adiagred: interrumpido: responden \d de \d "
                                                  rb"hosts sondeados \(\d+,\d s\)\.\n\Z")
                self.assertEqual(esperar_fin(self.pids()), [])

    def test_end_signals_inherited_as_ignored_or_blocked(self):
        # Started by nohup, or as a script's background job, the program keeps
        # the signals it was given as ignored: they end nothing, and the sweep
        # goes on to its end. One that it was given as blocked still ends it,
        # and as that signal, not as an exit.
        self.falso('echo $$ >> "$pids"\nwhile [ ! -e "$pids.fin" ]; do sleep 0.01; done\nanswer')
        hosts = ["127.0.0.1", "127.0.0.2"]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        fin = os.path.join(self.raiz, "pids.fin")

        def ignoradas():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)

        def bloqueada():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})

        casos = [("ignored", ignoradas, (signal.SIGHUP, signal.SIGINT), 0),
                 ("blocked", bloqueada, (signal.SIGTERM,), -signal.SIGTERM)]
        for nombre, heredado, senales, estado in casos:
            with self.subTest(nombre):
                self.sin_pids()
                if os.path.exists(fin):
                    os.remove(fin)
                p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     cwd=self.dir, env=env, preexec_fn=heredado)
                self.fin_seguro(p)
                p.stdin.write(b"1\nlista.txt\n0\n")
                p.stdin.close()
                self.esperar_pids(2)
                for senal in senales:
                    p.send_signal(senal)
                if estado == 0:
                    # The fakes answer only once the program has had the
                    # signals: none is pending and it waits in poll again,
                    # or it has gone.
                    self.assertTrue(esperar_estado(lambda: not vivo(p.pid) or (
                        sin_pendientes(p.pid) and esperando_en(p.pid, "poll"))))
                with open(fin, "w"):
                    pass
                salida = p.stdout.read()
                self.assertEqual(p.wait(timeout=60), estado)
                if estado == 0:
                    self.assertEqual(salida, b"".join([MENU] + barrido(
                        "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU]))
                self.assertEqual(esperar_fin(self.pids()), [])

    @fuera
    def test_probes_end_with_a_program_killed_outright(self):
        # SIGKILL gives the program no chance: its probes end by the
        # parent-death signal they were started with.
        self.falso('echo $$ >> "$pids"\nexec sleep 987654')
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4\n")
        p = self.arrancar(subprocess.DEVNULL)
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        self.esperar_pids(4)
        p.kill()
        self.assertEqual(p.wait(timeout=10), -signal.SIGKILL)
        p.stdin.close()
        self.assertEqual(esperar_fin(self.pids()), [])

    def test_report_is_held_while_another_program_holds_it(self):
        # While another program holds ips.txt, no verdict is given; once it
        # lets go, the sweep goes on.
        self.falso('echo $$ >> "$pids"\nanswer')
        self.fichero("lista.txt", "127.0.0.1\n")
        ips = open(self.fichero("ips.txt", ""), "rb")
        self.addCleanup(ips.close)
        fcntl.flock(ips, fcntl.LOCK_EX)
        p = self.arrancar()
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        self.esperar_pids(1)
        self.assertEqual(esperar_fin(self.pids()), [])
        # Its probe has ended, it has ips.txt open and it waits in its loop:
        # the moment a program that did not wait would have printed.
        informe = os.path.realpath(os.path.join(self.dir, "ips.txt"))
        self.assertTrue(esperar_estado(lambda: p.poll() is not None or (
            informe in descriptores(p.pid) and esperando_en(p.pid, "poll"))))
        os.set_blocking(p.stdout.fileno(), False)
        antes = p.stdout.read() or b""
        self.assertNotIn(b"El Ping", antes)
        self.assertEqual(leer(os.path.join(self.dir, "ips.txt")), b"")
        fcntl.flock(ips, fcntl.LOCK_UN)
        os.set_blocking(p.stdout.fileno(), True)
        resto = p.stdout.read()
        p.stdout.close()
        self.assertEqual(p.wait(timeout=10), 0)
        self.assertIn(responde("127.0.0.1"), antes + resto)

    def test_a_shorter_report_after_a_longer_one_keeps_nothing_of_it(self):
        # The report is written over the last one: a shorter one is cut to
        # its own length, so that no tail of the longer is read as its own.
        self.falso('[ "$host" = 127.0.0.100 ] && echo "$host$host$host"\nanswer')
        hosts = ["127.0.0.100", "127.0.0.2"]
        self.fichero("lista.txt", lista(hosts))
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU], 0)
        informe = leer(os.path.join(self.dir, "ips.txt"))
        self.assertTrue(informe.startswith(b"\r\nHaciendo ping a 127.0.0.2:"), informe)
        self.assertNotIn(b"127.0.0.100", informe)

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_replaced_by_another_program_once_it_is_held(self):
        # In the instant after the program took its lock on ips.txt, another
        # program renames a new file into its place: the report goes where
        # the name leads, to the new file, opened anew and held; from then on
        # that file is kept open from turn to turn, not opened again.
        self.falso("answer")
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        ruta = os.path.join(self.dir, "ips.txt")
        cambiado, abiertos = [], []

        def decidir(llamada):
            if llamada.texto(1) != "ips.txt":
                return None
            if llamada.nombre == "openat":
                abiertos.append(llamada.args[2])
            elif not cambiado:
                nuevo = os.path.join(self.dir, "nuevo")
                with open(nuevo, "wb") as f:
                    f.write(b"de otro programa\n")
                os.rename(nuevo, ruta)
                cambiado.append(abiertos[:])
            return None
        retencion = llamadas.Retencion(self, ["openat", "newfstatat"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual((salida, codigo, error), (b"".join(
            [MENU] + barrido("lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU]),
            0, b""))
        # Renamed once the first open had been made; one open more after it.
        self.assertEqual((len(cambiado[0]), len(abiertos)), (1, 2))
        self.assertIn(b"Haciendo ping a 127.0.0.3:", leer(ruta))

    def test_two_programs_in_one_folder(self):
        # Hosts ending in 1-4 answer, the others do not; each program sweeps
        # its own list, and each verdict must come from its own report.
        self.falso('sleep 0.0$(( ${host##*.} % 7 ))\ncase "$host" in *[1-4]) answer; exit 0;; esac\n'
                   "echo '4 packets transmitted, 0 received, 100% packet loss'")
        listas = {"a.txt": [f"127.0.1.{i}" for i in range(1, 41)],
                  "b.txt": [f"127.0.2.{i}" for i in range(40, 0, -1)]}
        corriendo = {}
        for nombre, hosts in listas.items():
            self.fichero(nombre, "\n".join(hosts) + "\n")
            corriendo[nombre] = self.arrancar()
        for nombre, hosts in listas.items():
            salida, _ = corriendo[nombre].communicate(f"1\n{nombre}\n0\n".encode(), timeout=120)
            veredictos = [responde(h) if h[-1] in "1234" else no_responde(h) for h in hosts]
            contenido = ("\n".join(hosts) + "\n").encode()
            self.assertEqual(salida, b"".join([MENU] + barrido(nombre, contenido, veredictos) +
                                              [MENU]))
            self.assertEqual(corriendo[nombre].returncode, 0)

    def test_window_as_wide_as_the_list_and_no_wider_than_held(self):
        # Every probe waits until the test lets it go: once the program sits
        # idle, its window is full, and its children are the probes running.
        # 300 hosts run at once; held to 256, 256 do.
        compuerta, soltar = self.compuerta()
        self.falso(f'echo $$ >> "$pids"\nread _ < \'{compuerta}\'\nanswer')
        hosts = [f"127.0.{i // 250}.{i % 250 + 1}" for i in range(300)]
        self.fichero("lista.txt", "\n".join(hosts) + "\n")
        for ventana, a_la_vez in ((None, 300), ("256", 256)):
            with self.subTest(ventana=ventana):
                self.sin_pids()
                p = self.arrancar(entorno={"DIAGRED_VENTANA": ventana} if ventana else None)
                try:
                    p.stdin.write(b"1\nlista.txt\n0\n")
                    p.stdin.close()

                    self.assertTrue(esperar_estado(
                        lambda: len(self.pids()) >= a_la_vez and quieto(p.pid)))
                    self.assertEqual(len(hijos(p.pid)), a_la_vez)
                finally:
                    soltar(len(hosts))
                salida = p.stdout.read()
                p.stdout.close()
                self.assertEqual(p.wait(timeout=60), 0)
                self.assertEqual(salida.count(b"responde correctamente."), 300)
                self.assertEqual(len(self.pids()), 300)

    @unittest.skipUnless(espacios_de_red(), "necesita root e iproute2 para un espacio de red")
    def test_on_link_probes_held_to_half_the_neighbour_table(self):
        # In a namespace of the test's own, 600 on-link hosts (a veth's /22 on
        # 198.18.0.0/15, both ends in the namespace; the fake pings nothing).
        # A namespace other than the first has no neigh/default of its own, so
        # the neighbour table's bound is Linux's default, 1,024: 512 on-link
        # probes run at once, the next host waiting for one to end, and every
        # host is still judged. Before them in the list, 300 hosts behind a
        # gateway, 90 on routes that send nothing (blackhole, unreachable and
        # prohibit) and an address of the namespace's own take no neighbour
        # entry: they are not held.
        with EspacioRed("diagred-vecinos") as red:
            red.ip("link", "add", "v0", "type", "veth", "peer", "name", "v1")
            red.ip("addr", "add", "198.18.0.1/22", "dev", "v0")
            red.ip("addr", "add", "198.19.16.1/32", "dev", "v1")
            red.ip("link", "set", "v0", "up")
            red.ip("link", "set", "v1", "up")
            red.ip("route", "add", "198.19.0.0/22", "via", "198.18.0.2", "dev", "v0")
            red.ip("route", "add", "blackhole", "198.19.8.0/24")
            red.ip("route", "add", "unreachable", "198.19.9.0/24")
            red.ip("route", "add", "prohibit", "198.19.10.0/24")
            compuerta, soltar = self.compuerta()
            self.falso(f'echo $$ >> "$pids"\nread _ < \'{compuerta}\'\nanswer')
            lejos = ([f"198.19.{i // 256}.{i % 256}" for i in range(2, 302)] +
                     [f"198.19.{8 + i % 3}.{i}" for i in range(1, 91)] + ["198.19.16.1"])
            hosts = lejos + [f"198.18.{i // 256}.{i % 256}" for i in range(2, 602)]
            self.fichero("lista.txt", lista(hosts))
            env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
            p = subprocess.Popen(red.orden(PROGRAMA), stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                                 env=env)
            self.fin_seguro(p)
            try:
                visto = self.hasta_el_menu(p, b"", 1)
                antes = sorted(os.listdir(f"/proc/{p.pid}/fd"))
                p.stdin.write(b"1\nlista.txt\n")
                p.stdin.flush()
                self.assertTrue(esperar_estado(lambda: len(self.pids()) >= 512 and quieto(p.pid)))
                a_la_vez = len(hijos(p.pid))
            finally:
                soltar(len(hosts))
            # Back at the menu, nothing of the sweep is left open: the route
            # table's netlink socket neither.
            visto = self.hasta_el_menu(p, visto, 2)
            self.assertEqual(sorted(os.listdir(f"/proc/{p.pid}/fd")), antes)
            p.stdin.write(b"0\n")
            p.stdin.close()
            salida, codigo, crudo = self.hasta_el_fin(p)
            self.assertEqual(codigo, 0)
            cuentas, error = recuentos(crudo)
        self.assertEqual(a_la_vez, len(lejos) + 512)
        self.assertEqual(visto + salida, b"".join([MENU] + barrido(
            "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((cuentas, error), ([(len(hosts), len(hosts))], b""))

    def test_a_rival_rewriting_the_report_under_its_lock(self):
        # Odd hosts answer, even ones do not; the rival's reports say the
        # opposite, and none of them may reach a verdict.
        self.falso('case "$host" in *[13579]) answer; exit 0;; esac\n'
                   "echo '4 packets transmitted, 0 received, 100% packet loss'")
        hosts = [f"127.0.{i // 250}.{i % 250 + 1}" for i in range(1000)]
        self.fichero("lista.txt", "\n".join(hosts) + "\n")
        veredictos = [responde(h) if h[-1] in "13579" else no_responde(h) for h in hosts]
        contenido = ("\n".join(hosts) + "\n").encode()
        # Three of them, so that one is always about to write.
        rivales = [subprocess.Popen([sys.executable, "-c", RIVAL, self.dir, str(i)])
                   for i in range(3)]
        try:
            self.assertTrue(esperar_estado(lambda: all(
                os.path.exists(os.path.join(self.dir, f"listo{i}")) for i in range(3))))
            self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido("lista.txt", contenido,
                                                                      veredictos) + [MENU], 0)
            self.assertEqual([r.poll() for r in rivales], [None] * 3)
        finally:
            open(os.path.join(self.dir, "fin"), "w").close()
            for r in rivales:
                r.wait(timeout=30)


class Techo(ConFalso):
    """A window wider than 4,096 probes. It runs alone (see
    tests/CMakeLists.txt): 4,604 probes must all start within one probe's
    bound. Four suites side by side hold some 20,000 processes with it,
    within the kernel's default of 32,768 (pid_max)."""

    # What scripts/mutantes runs in one copy at a time.
    pesada = True

    def todos_a_la_vez(self, n):
        """The program, with room for n probes at once: under the machine's
        hard descriptor limit when it holds them, or else raised to 16,384
        where the test may raise it (root with CAP_SYS_RESOURCE)."""
        if resource.getrlimit(resource.RLIMIT_NOFILE)[1] >= 2 * n + 100:
            return [PROGRAMA]
        subir = ["prlimit", "--nofile=16384:16384"]
        if shutil.which("prlimit") and subprocess.run(subir + ["true"]).returncode == 0:
            return subir + [PROGRAMA]
        self.skipTest(f"necesita {2 * n + 100} descriptores, o poder subir el limite")

    def test_more_than_4096_probes_at_once_each_verdict_in_order(self):
        # Each probe waits at a FIFO until the test lets it go; a host whose
        # last number is even answers, the others are silent. Once the
        # program sits idle, the window is full: all 4,604 probes at once,
        # given room for them (todos_a_la_vez). Let go, every verdict comes,
        # right and in the list's order. The first probe is killed at its
        # bound unless the window fills within it, so the fake starts no
        # program while it waits.
        n = 4604
        orden = self.todos_a_la_vez(n)
        pids = os.path.join(self.raiz, "pids")
        compuerta, soltar = self.compuerta()
        silencio, estado = salida_silencio("$host")
        self.falso(f'echo $$ >> "$pids"\nread _ < \'{compuerta}\'\n'
                   f'case "$host" in *[02468]) answer;; *) cat <<FIN\n{silencio}FIN\n'
                   f'exit {estado};; esac')
        # Two range words: the list's echo stays shorter than a pipe holds.
        palabras = ["127.0.0.0/20", "127.0.16.0/23"]
        hosts = [str(ipaddress.ip_address(int(ipaddress.ip_address(red.split("/")[0])) + i))
                 for red in palabras for i in range(1, 2 ** (32 - int(red.split("/")[1])) - 1)]
        self.assertEqual(len(hosts), n)
        self.fichero("lista.txt", lista(palabras))
        p = self.arrancar(error=subprocess.PIPE, orden=orden)
        try:
            p.stdin.write(b"1\nlista.txt\n0\n")
            p.stdin.close()

            esperar_estado(lambda: (leer(pids) or b"").count(b"\n") >= n and quieto(p.pid), 120)
            a_la_vez = len(hijos(p.pid))
            arrancados = len(self.pids())
        finally:
            soltar(n)
        salida, codigo, crudo = self.hasta_el_fin(p, 120)
        # Until the FIFO is opened only a bound ends a probe: one more start
        # than probes running means a probe was killed before the window was
        # full, and this machine started fewer than 600 probes a second.
        self.assertEqual(arrancados, a_la_vez, "la ventana no se ha llenado en el plazo de un sondeo")
        self.assertEqual(a_la_vez, n)
        veredictos = [responde(h) if int(h.rsplit(".", 1)[1]) % 2 == 0 else no_responde(h)
                      for h in hosts]
        self.assertEqual((codigo, salida), (0, b"".join(
            [MENU] + barrido("lista.txt", lista(palabras), veredictos) + [MENU])))
        self.assertEqual(recuentos(crudo), ([(n // 2, n)], b""))


    def test_a_probe_past_its_bound_among_thousands_that_end(self):
        # The first host's probe hangs; 2,046 more start after it and are
        # held at a FIFO, then let go at once, and end. The hung one is
        # killed at its bound of 10 s from its start, not sooner and not
        # much later, with thousands of others behind it in the loop's
        # order of bounds; every verdict follows in the list's order.
        compuerta, soltar = self.compuerta()
        self.falso(f'echo $$ >> "$pids"\n'
                   f'[ "$host" = 127.0.0.1 ] && {{ echo $$ > "$pids.colgado"; exec sleep 600; }}\n'
                   f"read _ < '{compuerta}'\nanswer")
        palabras = ["127.0.0.1", "127.0.8.0/21"]
        hosts = ["127.0.0.1"] + [f"127.0.{8 + i // 256}.{i % 256}" for i in range(1, 2047)]
        self.fichero("lista.txt", lista(palabras))
        p = self.arrancar(error=subprocess.PIPE, orden=self.todos_a_la_vez(len(hosts)))
        try:
            p.stdin.write(b"1\nlista.txt\n0\n")
            p.stdin.close()
            self.assertTrue(esperar_estado(lambda: len(self.pids()) == len(hosts) and
                                           quieto(p.pid), 120), len(self.pids()))
            colgado = int(leer(os.path.join(self.raiz, "pids.colgado")))
            campos = leer(f"/proc/{colgado}/stat").rsplit(b")", 1)[1].split()
            nacido = int(campos[19]) / os.sysconf("SC_CLK_TCK")
        finally:
            soltar(len(hosts))
        self.assertTrue(esperar_estado(lambda: not vivo(colgado), 60))
        with open("/proc/uptime") as f:
            vivido = float(f.read().split()[0]) - nacido
        salida, codigo, error = self.hasta_el_fin(p, 120)
        self.assertGreaterEqual(vivido, 9.9)
        self.assertLess(vivido, 12)
        self.assertEqual((codigo, salida), (0, b"".join(
            [MENU] + barrido("lista.txt", lista(palabras),
                             [no_responde(hosts[0])] + [responde(h) for h in hosts[1:]]) +
            [MENU])))
        self.assertEqual(recuentos(error), ([(len(hosts) - 1, len(hosts))], b""))


# Another program that rewrites ips.txt under the same lock, as fast as it
# can, with a report that says the opposite of the truth of every host: the
# first argument is the folder, and it stops when a file "fin" appears there.
RIVAL = r"""
import fcntl, os, sys
carpeta = sys.argv[1]
informes = [b"\r\nHaciendo ping a 127.0.0.1:\r\n\r\n    Minimo = 7ms, Maximo = 7ms, Media = 7ms\r\n",
            b"\r\nHaciendo ping a 127.0.0.1:\r\n\r\n    (100% perdidos).\r\n"]
fd = os.open(os.path.join(carpeta, "ips.txt"), os.O_RDWR | os.O_CREAT)
open(os.path.join(carpeta, "listo" + sys.argv[2]), "w").close()
i = 0
while i % 64 or not os.path.exists(os.path.join(carpeta, "fin")):
    fcntl.flock(fd, fcntl.LOCK_EX)
    os.pwrite(fd, informes[i % 2], 0)
    os.ftruncate(fd, len(informes[i % 2]))
    fcntl.flock(fd, fcntl.LOCK_UN)
    i += 1
"""


def uids_libres():
    """The uids that no account names and no process of this machine runs as,
    from one that depends on this process, so that two tests that run at once
    seldom try the same one first."""
    with open("/etc/passwd") as f:
        usados = {int(linea.split(":")[2]) for linea in f if linea.count(":") >= 2}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        usados.update(int(x) for x in (estado_proc(pid) or {}).get("Uid", "").split())
    inicio = 61000 + os.getpid() % 4000
    return [u for u in list(range(inicio, 65000)) + list(range(61000, inicio)) if u not in usados]


def leer_hasta_el_fin(fd, segundos):
    """All a descriptor gives until its end, within a generous bound."""
    limite = time.monotonic() + segundos
    trozos = []
    while True:
        resta = limite - time.monotonic()
        listos, _, _ = select.select([fd], [], [], max(resta, 0))
        if not listos:
            raise AssertionError("la consola no ha llegado a su fin a tiempo")
        trozo = os.read(fd, 65536)
        if not trozo:
            return b"".join(trozos)
        trozos.append(trozo)


def lista(hosts):
    return ("\n".join(hosts) + "\n").encode()


def proceso_de(tarea):
    """The process a task (a thread) belongs to."""
    grupo = (estado_proc(tarea) or {}).get("Tgid")
    return int(grupo) if grupo else tarea


def dormido_en_futex(pid, veces=50):
    """Whether the process's first thread sleeps in futex, seen there so many
    times in a row: a loop that spins passes through it only now and then."""
    seguidas = [0]

    def mira():
        seguidas[0] = seguidas[0] + 1 if esperando_en(pid, "futex") else 0
        return seguidas[0] >= veces
    return esperar_estado(mira, 60)


def ventana_corta(error, limite, valor):
    """How many probes the one line of a window cut short by a limit says
    fit at once, once it is checked to name that limit and its value."""
    hallado = re.fullmatch(rb"diagred: solo caben? (\d+) sondeos? a la vez por el limite de " +
                           re.escape(f"{limite}: {valor}); ".encode()) +
                           rb"subirlo acortaria el barrido\.\n", error)
    if hallado is None:
        raise AssertionError(f"no se dice el limite de la ventana: {error!r}")
    caben = int(hallado.group(1))
    if (caben == 1) != error.startswith(b"diagred: solo cabe 1 sondeo "):
        raise AssertionError(f"numero y texto no concuerdan: {error!r}")
    return caben


PIDS_V1 = "/sys/fs/cgroup/pids"
PIDS_V2 = "/sys/fs/cgroup"


def grupo_de_tareas_posible():
    """Whether a pids cgroup of the test's own can be made: as root, with the
    controller mounted on its own (cgroup v1) or enabled for the root's
    children (cgroup v2)."""
    if not es_root():
        return False
    if os.path.isdir(PIDS_V1):
        return os.access(PIDS_V1, os.W_OK)
    return b"pids" in (leer(os.path.join(PIDS_V2, "cgroup.subtree_control")) or b"").split()


def grupo_de_tareas(prueba, maximo):
    """A pids cgroup of the test's own that holds at most `maximo` tasks; at
    the end its tasks are killed and it is removed."""
    base = PIDS_V1 if os.path.isdir(PIDS_V1) else PIDS_V2
    ruta = os.path.join(base, f"diagred-prueba-{os.getpid()}")
    os.mkdir(ruta)

    def quitar():
        for _ in range(600):
            tareas = (leer(os.path.join(ruta, "cgroup.procs")) or b"").split()
            if not tareas:
                break
            for t in tareas:
                matar_si(int(t), lambda p: ruta[len(base):].encode() + b"\n" in (
                    leer(f"/proc/{p}/cgroup") or b""))
            time.sleep(0.05)
        os.rmdir(ruta)
    prueba.addCleanup(quitar)
    with open(os.path.join(ruta, "pids.max"), "w") as f:
        f.write(str(maximo))
    return ruta


def kernel_antiguo():
    """Makes pidfd_open and close_range fail with ENOSYS in this process and
    what it starts, as on kernels before 5.3 and under container filters that
    predate them: a seccomp filter that passes every other system call. For a
    preexec_fn."""
    # The same numbers on x86-64, i386 and the generic table.
    pidfd_open, close_range = 434, 436
    filtro = [(0x20, 0, 0, 0),  # load the call's number
              (0x15, 1, 0, pidfd_open),  # to the failure if equal
              (0x15, 0, 1, close_range),  # to the failure if equal, else past it
              (0x06, 0, 0, 0x00050000 | errno.ENOSYS),  # fail with an errno
              (0x06, 0, 0, 0x7FFF0000)]  # let it through
    codigo = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *i) for i in filtro))

    class Programa(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]
    programa = Programa(len(filtro), ctypes.addressof(codigo))
    libc = ctypes.CDLL(None, use_errno=True)
    # PR_SET_NO_NEW_PRIVS, then PR_SET_SECCOMP with SECCOMP_MODE_FILTER.
    if (libc.prctl(38, 1, 0, 0, 0) != 0 or
            libc.prctl(22, 2, ctypes.byref(programa), 0, 0) != 0):
        raise OSError(ctypes.get_errno(), "no se ha podido poner el filtro seccomp")


class Limites(ConFalso):
    """The window of probes at once, bounded by what the machine holds: the
    user's processes, the descriptors, the neighbour table; each bound that
    a limit sets is said, and every verdict is still the probe's own."""

    def test_a_descriptor_inherited_above_the_limit_takes_no_room(self):
        # A descriptor that whoever started the program left open above its
        # limit takes none of the room below it: the window is the one it
        # would be without it, whether /proc is there to list it or not (a
        # chroot or a container without it, where each number is looked
        # at instead).
        self.falso("answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        # /proc hidden under an empty folder in a mount namespace of the
        # test's own.
        sinproc = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs vacio /proc && exec "$0"', PROGRAMA]

        # The sanitizers' runtime reads its options and the program's threads
        # through /proc: a sanitized program cannot run without it.
        with open(PROGRAMA, "rb") as f:
            sanitizado = b"__asan_init" in f.read()

        def ventana(heredados, orden, limite):
            r = subprocess.run(orden, input=b"1\nlista.txt\n0\n", capture_output=True,
                               cwd=self.dir, env=env, pass_fds=heredados, timeout=120,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                                     (limite, limite)))
            cuentas, error = recuentos(r.stderr)
            self.assertEqual((r.returncode, cuentas), (0, [(40, 40)]), error)
            return ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n", limite)
        # Above the limit, and one at it exactly (the first number it keeps
        # out), for each of the two limits.
        fijos = self.heredables(1, (26, 27, 30))[-3:]
        # Two limits side by side: a count one off either way gives another
        # window at one of them.
        for limite in (26, 27):
            sola = ventana((), [PROGRAMA], limite)
            arriba = [fd for fd in fijos if fd >= limite]
            self.assertEqual(ventana(arriba, [PROGRAMA], limite), sola)
            if es_root() and shutil.which("unshare") and not sanitizado:
                with self.subTest("sin /proc", limite=limite):
                    self.assertEqual(ventana((), sinproc, limite), sola)
                    self.assertEqual(ventana(arriba, sinproc, limite), sola)

    @unittest.skipUnless(es_root() and shutil.which("prlimit"), "necesita root y prlimit")
    def test_superuser_is_not_held_to_the_process_limit(self):
        # The kernel does not hold root to RLIMIT_NPROC (fork(2)), however
        # many processes root runs: a low soft limit narrows nothing, and
        # nothing is said of it.
        self.falso('case "$host" in *5) exit 1;; esac\nanswer')
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        self.fichero("lista.txt", lista(hosts))
        veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido("lista.txt", lista(hosts),
                                                                 veredictos) + [MENU], 0,
                           orden=["prlimit", "--nproc=50:", PROGRAMA])
        self.assertEqual(self.recuentos, [(36, 40)])

    @unittest.skipUnless(es_root() and shutil.which("useradd") and shutil.which("setpriv")
                         and shutil.which("prlimit") and llamadas.posible(),
                         "necesita root, useradd, setpriv, prlimit y x86-64")
    def test_window_of_the_tasks_the_user_already_runs(self):
        # The user runs 40 processes, one of which ends while the program
        # reads its entry in /proc (its read fails, as for a process gone);
        # it may run 60, and raise that to 100. The kernel counts the tasks
        # of the real user: a process of 10 threads counts 10, one whose real
        # user it is and whose effective user is root counts, and two the
        # other way round do not. The window is the room left, 60 less the
        # 39, those 11 and the program itself, and that is said.
        cuenta, programa, suyos = self.usuario_limitado()
        self.falso("answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 31)]
        self.fichero("lista.txt", lista(hosts))
        hilos10 = ("import threading, time\n"
                   "for _ in range(9):\n"
                   "    threading.Thread(target=time.sleep, args=(1000,), daemon=True).start()\n"
                   "time.sleep(1000)\n")
        u = cuenta.pw_uid
        otros = [orden_como(u, cuenta.pw_gid, ["/usr/bin/python3", "-c", hilos10]),
                 ["setpriv", f"--ruid={u}", "--euid=0", "/bin/sleep", "1000"],
                 ["setpriv", "--ruid=0", f"--euid={u}", "/bin/sleep", "1000"],
                 ["setpriv", "--ruid=0", f"--euid={u}", "/bin/sleep", "1000"]]
        aparte = []
        for orden in otros:
            q = subprocess.Popen(orden, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.addCleanup(q.wait)
            self.addCleanup(q.kill)
            aparte.append(str(q.pid))
        self.assertTrue(esperar_estado(lambda: [
            (estado_proc(pid) or {}).get("Threads") for pid in aparte] == ["10", "1", "1", "1"]
            and all((estado_proc(pid) or {}).get("Name") == n
                    for pid, n in zip(aparte, ["python3", "sleep", "sleep", "sleep"]))))
        previo, acabado = [], []

        def decidir(llamada):
            ruta = llamada.texto(1) or ""
            if not re.fullmatch(r"/proc/\d+/status", ruta):
                return None
            pid = ruta.split("/")[2]
            if pid in aparte:
                return None
            suyo = es_de_uid(pid, cuenta.pw_uid, zombis=True)
            # One whose entry follows another of the user's: a read that
            # took what the last entry left would count it.
            if suyo and previo[-1:] == [True] and not acabado:
                acabado.append(ruta)
                return errno.ENOENT
            previo.append(suyo)
            return None
        retencion = llamadas.Retencion(self, ["openat"], decidir)
        guion = ('i=0; while [ $i -lt 40 ]; do sleep 1000 </dev/null >/dev/null 2>&1 & '
                 'i=$((i+1)); done; exec prlimit --nproc=60:100 "$1"')
        salida, codigo, error = self.ejecutar(
            "1\nlista.txt\n0\n", orden=self.como(cuenta, ["sh", "-c", guion, "sh", programa]),
            heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual(len(acabado), 1)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           [responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, self.recuentos), (0, [(30, 30)]))
        self.assertEqual(ventana_corta(error, "procesos del usuario (RLIMIT_NPROC, ulimit -u", 60), 9)

    @unittest.skipUnless(es_root() and shutil.which("useradd") and shutil.which("setpriv")
                         and shutil.which("prlimit"),
                         "necesita root, useradd, setpriv y prlimit")
    def test_process_limit_of_the_user(self):
        # The user already runs 40 processes and may run `tope` in all: the
        # sweep starts what it can and waits for its own probes to end, its
        # start threads giving way to the probes; with no room at all it
        # spends a few seconds of patience once, gives every host up and
        # says why, once.
        cuenta, programa, suyos = self.usuario_limitado()
        # A probe asked for again when the threads give way keeps its host.
        self.falso('case "$host" in *5) echo "4 packets transmitted, 0 received"; exit 1;;\n'
                   '127.0.0.*) ;; *) exit 2;; esac\nanswer\nexec sleep 0.3')
        guion = ('i=0; while [ $i -lt 40 ]; do sleep 1000 </dev/null >/dev/null 2>&1 & '
                 'i=$((i+1)); done; exec prlimit --nproc="$1" "$2"')
        # LeakSanitizer needs a thread of its own at the end, which a full
        # limit refuses.
        entorno = {"ASAN_OPTIONS": "detect_leaks=0"}
        aviso = (b"diagred: no se ha podido hacer ping a algunos hosts: el sistema no admite mas "
                 b"procesos de este usuario.\n")
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        # Room for the program and: four tasks, three (as many as the start
        # threads), none.
        casos = [(45, hosts[:20], True), (44, hosts[:12], True), (41, hosts, False)]
        for tope, estos, caben in casos:
            with self.subTest(tope=tope):
                self.fichero("lista.txt", lista(estos))
                inicio = time.monotonic()
                antes = resource.getrusage(resource.RUSAGE_CHILDREN)
                salida, codigo, error = self.sin_restos(entorno, self.como(cuenta, [
                    "sh", "-c", guion, "sh", str(tope), programa]))
                tardado = time.monotonic() - inicio
                despues = resource.getrusage(resource.RUSAGE_CHILDREN)
                cpu = (despues.ru_utime + despues.ru_stime) - (antes.ru_utime + antes.ru_stime)
                veredictos = [no_responde(h) if h.endswith("5") or not caben else responde(h)
                              for h in estos]
                self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(estos),
                                                                   veredictos) + [MENU]))
                self.assertEqual((codigo, error), (0, b"" if caben else aviso))
                respondidos = sum(v.endswith(b"correctamente.\n") for v in veredictos)
                self.assertEqual(self.recuentos, [(respondidos, len(estos))])
                if not caben:
                    # Patience once per sweep, not once per host (3 s each).
                    self.assertLess(tardado, 20)
                # Waiting for room, the program sleeps: it does not spin on
                # refused starts (it takes some 0.1 s of processor in all).
                self.assertLess(cpu, 0.75)
                # Only the 40 processes of the user's own are left: every
                # probe was reaped.
                self.assertTrue(esperar_estado(lambda: len(suyos()) == 40), suyos())
                matar_de_uid(cuenta.pw_uid)
                self.assertTrue(esperar_estado(lambda: not suyos(zombis=True)), suyos(True))

    @unittest.skipUnless(es_root() and shutil.which("useradd") and shutil.which("setpriv")
                         and shutil.which("prlimit") and shutil.which("unshare"),
                         "necesita root, useradd, setpriv, prlimit y unshare")
    def test_process_limit_where_proc_shows_no_task(self):
        # /proc is an empty folder (a container that hides it): it shows none
        # of the user's tasks, not even the program's own, so it does not
        # tell how many the user runs. The soft process limit of 30 narrows
        # nothing and is not said as the window's bound; the starts that the
        # kernel refuses wait for the program's own probes to end, and every
        # host of 40 is judged.
        cuenta, programa, suyos = self.usuario_limitado()
        with open(PROGRAMA, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("los sanitizers necesitan /proc")
        self.falso("answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 41)]
        self.fichero("lista.txt", lista(hosts))
        orden = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                 'mount -t tmpfs vacio /proc && exec "$@"', "sh",
                 *self.como(cuenta, ["prlimit", "--nproc=30:100", programa])]
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU], 0, orden=orden)
        self.assertEqual(self.recuentos, [(40, 40)])

    @unittest.skipUnless(shutil.which("prlimit"), "necesita prlimit")
    def test_descriptor_limit_lowered_mid_sweep(self):
        # The limit of the running program is lowered below what it holds
        # (prlimit --pid, as an administrator may): its next starts find no
        # descriptor, and wait for its own probes to end to take theirs,
        # giving no host up; its wait for them takes no more descriptors than
        # the limit.
        # The first host answers at once, so that the results file is open
        # before the limit falls: a file opened after it would find no
        # descriptor, and say so.
        self.falso(f"""echo $$ >> "$pids"
[ "$host" = 127.0.0.1 ] || while [ ! -e '{self.raiz}/sigue' ]; do sleep 0.01; done
answer""")
        hosts = [f"127.0.0.{i}" for i in range(1, 61)]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   DIAGRED_VENTANA="30")
        p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        self.esperar_pids(31)
        filas = os.path.join(self.dir, "barrido.csv")
        self.assertTrue(esperar_estado(lambda: (leer(filas) or b"").count(b"\n") == 2 and
                                       esperando_en(p.pid, "poll")))
        self.assertGreater(len(os.listdir(f"/proc/{p.pid}/fd")), 40)
        subprocess.run(["prlimit", "--pid", str(p.pid), "--nofile=24:24"], check=True)
        open(os.path.join(self.raiz, "sigue"), "w").close()
        salida, codigo, crudo = self.hasta_el_fin(p, 120)
        self.assertEqual(codigo, 0)
        cuentas, error = recuentos(crudo)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           [responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((cuentas, error), ([(60, 60)], b""))
        self.assertEqual(len(self.pids()), 60)
        # Each end was seen as it came, though the set holds more descriptors
        # than poll(2) then takes: none waited for its bound of 10 s.
        tiempo = RECUENTO.search(crudo)
        self.assertLess(int(tiempo.group(3)), 10, crudo)

    @unittest.skipUnless(es_root() and shutil.which("unshare"), "necesita root y unshare")
    def test_no_memory_available_one_probe_at_a_time(self):
        # A machine that says no memory is available (/proc/meminfo bound
        # over in a mount namespace of the test's): one probe at a time, and
        # every verdict all the same. Each fake notes how many others run.
        vivos = os.path.join(self.raiz, "vivos")
        os.mkdir(vivos)
        self.falso(f"""ls '{vivos}' | wc -l >> '{self.raiz}/a-la-vez'
touch '{vivos}/'$host; sleep 0.02; rm '{vivos}/'$host
answer""")
        hosts = [f"127.0.0.{i}" for i in range(1, 21)]
        self.fichero("lista.txt", lista(hosts))
        memoria = os.path.join(self.raiz, "meminfo")
        with open("/proc/meminfo") as f, open(memoria, "w") as g:
            g.write(re.sub(r"(?m)^MemAvailable:.*$", "MemAvailable:         0 kB", f.read()))
        orden = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                 'mount --bind "$0" /proc/meminfo && exec "$1"', memoria, PROGRAMA]
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU], 0, orden=orden)
        self.assertEqual(set(leer(os.path.join(self.raiz, "a-la-vez")).split()), {b"0"})

    @unittest.skipUnless(es_root() and shutil.which("unshare"), "necesita root y unshare")
    def test_window_of_the_memory_available(self):
        # 2,400 KiB available, at some 240 KiB a probe: ten at once, the
        # eleventh waiting for one of them to end, and nothing said, as the
        # memory is no limit the user can raise.
        compuerta, soltar = self.compuerta()
        self.falso(f"echo $$ >> \"$pids\"\nread _ < '{compuerta}'\nanswer")
        hosts = [f"127.0.0.{i}" for i in range(1, 21)]
        self.fichero("lista.txt", lista(hosts))
        memoria = os.path.join(self.raiz, "meminfo")
        with open("/proc/meminfo") as f, open(memoria, "w") as g:
            g.write(re.sub(r"(?m)^MemAvailable:.*$", "MemAvailable:      2400 kB", f.read()))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], **self.marcado())
        p = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c",
                              'mount --bind "$0" /proc/meminfo && exec "$1"', memoria, PROGRAMA],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        try:
            self.assertTrue(esperar_estado(lambda: len(self.pids()) >= 10 and quieto(p.pid)))
            a_la_vez = len(hijos(p.pid))
        finally:
            soltar(len(hosts))
        salida, codigo, error = self.hasta_el_fin(p)
        self.assertEqual(a_la_vez, 10)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, recuentos(error)), (0, ([(20, 20)], b"")))

    @unittest.skipUnless(es_root() and shutil.which("unshare"), "necesita root y unshare")
    def test_sweep_wider_than_the_neighbour_table_leaves_nothing(self):
        # A neighbour table of 1,024 entries, the kernel's default (bound over
        # the machine's own value in a mount namespace of the test's): a
        # window of 530 probes is wider than half of it, so the sweep reads
        # the routes to know which hosts are on the link. Their socket goes
        # with the sweep.
        self.falso("answer")
        self.fichero("lista.txt", "127.0.1.1-255 127.0.2.1-255 127.0.3.1-20\n")
        umbral = os.path.join(self.raiz, "gc_thresh3")
        with open(umbral, "w") as f:
            f.write("1024\n")
        orden = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                 'mount --bind "$0" /proc/sys/net/ipv4/neigh/default/gc_thresh3 && exec "$1"',
                 umbral, PROGRAMA]
        salida, codigo, error = self.sin_restos({}, orden)
        self.assertEqual((codigo, error, self.recuentos), (0, b"", [(530, 530)]))
        self.assertTrue(salida.endswith(responde("127.0.3.20") + b"\n" + PAUSA + MENU),
                        salida[-200:])

    @unittest.skipUnless(es_root() and shutil.which("unshare") and llamadas.posible(),
                         "necesita root, unshare y los filtros de llamadas de x86-64")
    def test_routes_that_cannot_be_read_whole(self):
        # The same sweep, wider than the neighbour table, whose reading of the
        # routes fails after its first part (the kernel's reply overran the
        # socket, ENOBUFS): what was read is not taken for the whole, so
        # every host may be on the link, and no more than half the table's
        # entries are probed at once.
        compuerta, soltar = self.compuerta()
        marcas = os.path.join(self.raiz, "marcas")
        os.mkdir(marcas)
        self.falso(f"""marcas='{marcas}'; : > "$marcas/$host"
read _ < '{compuerta}'
answer""")
        self.fichero("lista.txt", "127.0.1.1-255 127.0.2.1-255 127.0.3.1-20\n")
        umbral = os.path.join(self.raiz, "gc_thresh3")
        with open(umbral, "w") as f:
            f.write("1024\n")
        leidas = []

        def decidir(llamada):
            if leer(f"/proc/{llamada.pid}/comm") == b"diagred\n":
                leidas.append(llamada.pid)
                if len(leidas) == 2:
                    return errno.ENOBUFS
            return None

        retencion = llamadas.Retencion(self, ["recvmsg"], decidir)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        p = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" /proc/sys/net/ipv4/neigh/default/gc_thresh3 && exec "$1"',
             umbral, PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=self.dir, env=env, preexec_fn=retencion.poner)
        self.fin_seguro(p)
        try:
            p.stdin.write(b"1\nlista.txt\n0\n")
            p.stdin.close()
            self.assertTrue(esperar_estado(lambda: len(os.listdir(marcas)) >= 512 and
                                           quieto(p.pid), 120), len(os.listdir(marcas)))
            a_la_vez = len(os.listdir(marcas))
        finally:
            soltar(530)
        salida, codigo, error = self.hasta_el_fin(p, 120)
        retencion.terminar()
        self.assertEqual(a_la_vez, 512)
        self.assertGreaterEqual(len(leidas), 2)
        self.assertEqual((codigo, recuentos(error)), (0, ([(530, 530)], b"")))
        self.assertTrue(salida.endswith(responde("127.0.3.20") + b"\n" + PAUSA + MENU),
                        salida[-200:])


class Negativas(ConFalso):
    """Starts that the system refuses, for want of processes, memory or a
    stack: each is asked again as room comes back, the patience is spent
    once, and each reason is said once."""

    def test_each_reason_that_keeps_ping_from_starting_is_said_once(self):
        # In one run, a ping that cannot be run and then a ping that leads back
        # to itself: two reasons, each said once, the second not hidden by the
        # first.
        self.fichero("lista.txt", lista(["127.0.0.1", "127.0.0.2"]))
        ruta = os.path.join(self.bin, "ping")
        self.falso("answer")
        os.chmod(ruta, 0o644)
        p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir,
                             env=dict(os.environ, PATH=self.bin))
        self.fin_seguro(p)
        visto = self.hasta_el_menu(p, b"", 1)
        for menus in (2, 3, 4):
            if menus == 3:
                os.remove(ruta)
                os.symlink("ping", ruta)
            p.stdin.write(b"1\nlista.txt\n")
            p.stdin.flush()
            visto = self.hasta_el_menu(p, visto, menus)
        p.stdin.write(b"0\n")
        p.stdin.close()
        _, codigo, error = self.hasta_el_fin(p)
        cuentas, error = recuentos(error)
        self.assertEqual((codigo, cuentas), (0, [(0, 2)] * 3))
        self.assertEqual(error, b"diagred: no se ha podido ejecutar ping; compruebe que esta "
                                b"instalado (iputils-ping).\n"
                                b"diagred: no se ha podido hacer ping a algunos hosts: hay "
                                b"demasiados enlaces simbolicos en la ruta.\n")

    @unittest.skipUnless(es_root() and shutil.which("useradd") and shutil.which("setpriv")
                         and shutil.which("prlimit"),
                         "necesita root, useradd, setpriv y prlimit")
    def test_room_that_comes_back_mid_sweep(self):
        # No room at all until the patience is spent and said; then the 40
        # processes that held the room end, and every later host starts.
        cuenta, programa, suyos = self.usuario_limitado()
        self.falso("answer")
        # The 40 are children of a shell that reaps them, so that their room
        # comes back the moment they are killed.
        dueno = subprocess.Popen(self.como(cuenta, [
            "sh", "-c", "i=0; while [ $i -lt 40 ]; do sleep 1000 & i=$((i+1)); done; wait"]),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # However the test ends, the 40 go first, and then their owner.
        self.addCleanup(dueno.wait, timeout=60)
        self.addCleanup(matar_de_uid, cuenta.pw_uid)
        self.assertTrue(esperar_estado(lambda: len(suyos()) == 41), suyos())
        # More verdicts than the console and the program's held output can
        # take while the test does not read them: the sweep cannot end first.
        hosts = [f"127.0.{i // 250}.{i % 250 + 1}" for i in range(5000)]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   ASAN_OPTIONS="detect_leaks=0")
        p = subprocess.Popen(self.como(cuenta, ["prlimit", "--nproc=42", programa]),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        listo, _, _ = select.select([p.stderr], [], [], 60)
        self.assertTrue(listo, "no se dijo que no se podia hacer ping")
        self.assertIn(b"no admite mas procesos", p.stderr.readline())
        matar_de_uid(cuenta.pw_uid, "sleep")
        salida = p.stdout.read()
        codigo = p.wait(timeout=60)
        cuentas, error = recuentos(p.stderr.read())
        self.assertEqual((codigo, error), (0, b""))
        dados = [linea for linea in salida.split(b"\n") if linea.startswith(b"El Ping ")]
        self.assertEqual(len(dados), len(hosts))
        respuestas = [linea.endswith(b"responde correctamente.") for linea in dados]
        primera = respuestas.index(True)
        # Given up until the room came back, started from then on.
        self.assertGreater(primera, 0)
        self.assertEqual(respuestas, [False] * primera + [True] * (len(hosts) - primera))
        self.assertEqual(dados, [(no_responde(h) if i < primera else responde(h)).strip(b"\n")
                                 for i, h in enumerate(hosts)])
        self.assertEqual(cuentas, [(len(hosts) - primera, len(hosts))])

    @unittest.skipUnless(grupo_de_tareas_posible(), "necesita root y el controlador pids")
    def test_no_room_for_one_more_task(self):
        # A bound on tasks that no limit of the process shows (a cgroup's
        # pids.max, as systemd's TasksMax= sets it): the program runs, but no
        # start thread and no probe can be made. The sweep spends its
        # patience once, gives every host up and says why, once.
        grupo = grupo_de_tareas(self, 1)
        self.falso("answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 21)]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   ASAN_OPTIONS="detect_leaks=0")

        def entrar():
            with open(os.path.join(grupo, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))
        p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env, preexec_fn=entrar)
        self.fin_seguro(p)
        salida, crudo = p.communicate(b"1\nlista.txt\n0\n", timeout=60)
        cuentas, error = recuentos(crudo)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           [no_responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((p.returncode, error, cuentas), (0, (
            b"diagred: no se ha podido hacer ping a algunos hosts: el sistema no admite mas "
            b"procesos de este usuario.\n"), [(0, 20)]))
        self.assertLess(int(RECUENTO.search(crudo).group(3)), 20, crudo)

    @unittest.skipUnless(es_root() and shutil.which("useradd") and shutil.which("setpriv")
                         and shutil.which("prlimit"),
                         "necesita root, useradd, setpriv y prlimit")
    def test_process_room_taken_mid_sweep(self):
        # The window was sized with room to spare; mid-sweep the user's room
        # shrinks to what the program already holds, its start threads
        # included (its limit lowered, as an administrator may with prlimit
        # --pid). Once its first probes end, the threads give their room to
        # the probes, and every host is still probed, a few at a time.
        cuenta, programa, suyos = self.usuario_limitado()
        compuerta, soltar = self.compuerta()
        # The fake starts no program while it waits, so that it takes no room
        # of the user's but its own.
        self.falso(f"read _ < '{compuerta}'\nanswer")
        hosts = [f"127.0.0.{i}" for i in range(1, 31)]
        self.fichero("lista.txt", lista(hosts))
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   DIAGRED_VENTANA="10", ASAN_OPTIONS="detect_leaks=0")
        p = subprocess.Popen(self.como(cuenta, ["prlimit", "--nproc=200", programa]),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.fin_seguro(p)
        try:
            p.stdin.write(b"1\nlista.txt\n0\n")
            p.stdin.close()

            self.assertTrue(esperar_estado(lambda: len(suyos()) == 11 and quieto(p.pid)), suyos())
            tareas = len(hilos(p.pid))
            self.assertGreater(tareas, 1)
            # As the user, whose own process it is: root may lack
            # CAP_SYS_RESOURCE here (prlimit(2)).
            r = subprocess.run(self.como(cuenta, ["prlimit", "--pid", str(p.pid),
                                                  f"--nproc={tareas}:{tareas}"]),
                               capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr)
        finally:
            # A line for each host, and one more for each probe that the
            # threads stop as they go, which is asked for again.
            soltar(2 * len(hosts))
        salida, codigo, crudo = self.hasta_el_fin(p)
        cuentas, error = recuentos(crudo)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           [responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, error, cuentas), (0, b"", [(30, 30)]))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_sweep_where_no_stack_can_be_mapped(self):
        # No stack can be mapped (a limit on the address space, or on the
        # count of mappings, reached): no start thread runs and each probe is
        # started by vfork on the loop. The verdicts are the same; a ping that
        # cannot be run is said once, as anywhere.
        self.falso('case "$host" in *5) echo "4 packets transmitted, 0 received"; exit 1;; esac\n'
                   "answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 7)]
        self.fichero("lista.txt", lista(hosts))
        veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
        casos = [("ping", None, veredictos, [(5, 6)], b""),
                 ("sin ping", {"PATH": os.path.join(self.raiz, "nada")},
                  [no_responde(h) for h in hosts], [(0, 6)],
                  b"diagred: no se ha podido ejecutar ping; compruebe que esta instalado "
                  b"(iputils-ping).\n")]
        for nombre, entorno, esperados, cuentas, aviso in casos:
            with self.subTest(nombre):
                negados = []

                def decidir(llamada):
                    # mmap(addr, length, prot, flags, ...): MAP_STACK is 0x20000.
                    if llamada.args[3] & 0x20000:
                        negados.append(llamada.args[1])
                        return errno.ENOMEM
                    return None
                retencion = llamadas.Retencion(self, ["mmap"], decidir)
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                                      entorno=entorno, heredado=retencion.poner)
                retencion.terminar()
                self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                                   esperados) + [MENU]))
                self.assertEqual((codigo, self.recuentos, error), (0, cuentas, aviso))
                self.assertTrue(negados)

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_each_start_waits_until_its_child_runs_ping(self):
        # A child of a start runs on its starter's memory and descriptor
        # table until it runs ping: its starter waits in clone meanwhile, and
        # so never writes over what the child is still reading (the host it
        # is to ping). A window of one probe is started by the loop itself; a
        # wider one by a start thread, while the loop sleeps until a start
        # ends. Each start and each child held as it begins.
        self.falso("answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 5)]
        self.fichero("lista.txt", lista(hosts))
        for limite, ventana, de_hilo in ((12, 1, False), (20, 2, True)):
            with self.subTest(ventana=ventana):
                arrancadores, banderas, esperando, dormido = [], [], [], []

                def decidir(llamada):
                    if llamada.nombre == "clone":
                        # A probe's child signals its end (CSIGNAL, the low
                        # byte); the sanitizers' own threads do not.
                        if llamada.args[0] & 0xFF != signal.SIGCHLD:
                            return None
                        programa = proceso_de(llamada.pid)
                        arrancadores.append((llamada.pid, programa))
                        banderas.append(llamada.args[0])
                        if programa != llamada.pid and not dormido:
                            dormido.append(dormido_en_futex(programa))
                    elif arrancadores and llamada.pid not in hilos(arrancadores[0][1]):
                        tarea = arrancadores[-1][0]
                        esperar_estado(lambda: esperando_en(tarea, "clone") or
                                       esperando_en(tarea, "poll") or
                                       esperando_en(tarea, "futex"), 60)
                        esperando.append(esperando_en(tarea, "clone"))
                    return None

                retencion = llamadas.Retencion(self, ["clone", "execve"], decidir)

                def heredado():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limite, limite))
                    retencion.poner()

                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", heredado=heredado)
                retencion.terminar()
                self.assertEqual(salida, b"".join([MENU] + barrido(
                    "lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU]))
                self.assertEqual((codigo, self.recuentos), (0, [(4, 4)]))
                self.assertEqual(ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n",
                                               limite), ventana)
                # clone(2): the children share memory, the table and the wait.
                compartido = 0x100 | 0x400 | 0x4000  # CLONE_VM | CLONE_FILES | CLONE_VFORK
                self.assertEqual([b & compartido for b in banderas], [compartido] * len(hosts))
                self.assertEqual(esperando, [True] * len(hosts))
                self.assertEqual({t != programa for t, programa in arrancadores}, {de_hilo})
                self.assertEqual(dormido, [True] if de_hilo else [])

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_refusal_that_outlasts_the_probe_it_waited_for(self):
        # The system has no memory for the second host's start (ENOMEM)
        # while the first host's probe runs, and still none once it has
        # ended: the start waits for that probe, then spends its patience,
        # and starts the host once there is room, giving nothing up.
        compuerta, soltar = self.compuerta()
        self.falso(f"""[ "$host" = 127.0.0.1 ] && read _ < '{compuerta}'
answer""")
        hosts = ["127.0.0.1", "127.0.0.2"]
        self.fichero("lista.txt", lista(hosts))
        p, intentos, retencion = self.con_arranques_negados(2, (2, 3))
        try:
            self.assertTrue(esperar_estado(lambda: len(intentos) == 2 and quieto(p.pid)),
                            intentos)
        finally:
            soltar(1)
        salida, codigo, error = self.hasta_el_fin(p)
        retencion.terminar()
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, recuentos(error)), (0, ([(2, 2)], b"")))
        self.assertEqual(len(intentos), 4, (p.pid, intentos))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_refusal_asked_again_as_soon_as_one_probe_ends(self):
        # A start refused for want of memory while two probes run is asked
        # again the moment one of them ends, not once both have.
        compuerta, soltar = self.compuerta()
        self.falso(f"""echo $$ >> "$pids"
[ "$host" = 127.0.0.3 ] || read _ < '{compuerta}'
answer""")
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        p, intentos, retencion = self.con_arranques_negados(3, (3,))
        try:
            self.assertTrue(esperar_estado(lambda: len(intentos) == 3 and quieto(p.pid)),
                            intentos)
            soltar(1)
            self.assertTrue(esperar_estado(lambda: len(intentos) == 4), intentos)
        finally:
            soltar(2)
        salida, codigo, error = self.hasta_el_fin(p)
        retencion.terminar()
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, recuentos(error)), (0, ([(3, 3)], b"")))
        # One ping for each host: the start asked again is the only one more.
        # (The kernel itself may run that clone twice, as the end of the
        # probe that made room signals the program just then: a clone that
        # finds a signal pending is started again from the top, and the
        # filter sees it again.)
        self.assertEqual(len(self.pids()), 3, (p.pid, intentos))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_refusal_held_while_the_only_probe_runs(self):
        # The system has no memory for the second host's start for as long
        # as the first host's probe, the only one running, lives, and once
        # more after it has ended; that probe never ends, and is stopped at
        # its bound of ten seconds, past the three seconds of patience. The
        # start waits for it all the while, and only then begins to spend its
        # patience, so that the host is swept, not given up.
        self.falso('[ "$host" = 127.0.0.1 ] && echo $$ >> "$pids" && exec sleep 987654\nanswer')
        hosts = ["127.0.0.1", "127.0.0.2"]
        self.fichero("lista.txt", lista(hosts))
        sin_hijos = []

        def negar(hechos):
            # The first start passes; each later one is refused while the
            # program has a child (its first probe, until it is reaped), and
            # the first one after that.
            if len(hechos) == 1:
                return False
            if hijos(proceso_de(hechos[-1][0])):
                return True
            sin_hijos.append(hechos[-1])
            return len(sin_hijos) == 1

        p, intentos, retencion = self.con_arranques_negados(2, negar)
        salida, codigo, error = self.hasta_el_fin(p)
        retencion.terminar()
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            no_responde(hosts[0]), responde(hosts[1])]) + [MENU]))
        self.assertEqual((codigo, recuentos(error)), (0, ([(1, 2)], b"")))
        self.assertEqual((len(intentos), len(sin_hijos)), (4, 2), (p.pid, intentos))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_start_threads_give_way_while_another_start_is_under_way(self):
        # A start thread is refused a process (EAGAIN: the user's limit, met
        # as another program's processes come and go) while another thread's
        # start is under way: the threads give way once that start has
        # ended, it is judged, and the loop starts every later host at once,
        # giving none up. Each fake answers only once all eight have run.
        hosts = [f"127.0.0.{i}" for i in range(1, 9)]
        marcas = os.path.join(self.raiz, "marcas")
        os.mkdir(marcas)
        self.falso(f"""marcas='{marcas}'; : > "$marcas/$host"
i=0; while set -- "$marcas"/*; [ $# -lt {len(hosts)} ] && [ $i -lt 3000 ]; do
  sleep 0.01; i=$((i+1)); done
answer""")
        self.fichero("lista.txt", lista(hosts))
        visto = {}

        def decidir(llamada):
            programa = proceso_de(llamada.pid)
            if programa == llamada.pid:
                return None  # the loop's own starts, and the fakes'
            if "negado" not in visto:
                visto["negado"] = llamada.pid
                return errno.EAGAIN
            if "esperado" not in visto:
                # Held until the loop waits for it, giving way.
                visto["esperado"] = esperar_estado(lambda: esperando_en(programa, "futex"), 60)
            return None

        retencion = llamadas.Retencion(self, ["clone"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                              heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, self.recuentos, error), (0, [(8, 8)], b""))
        self.assertEqual(sorted(visto), ["esperado", "negado"])
        self.assertTrue(visto["esperado"])

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_start_threads_give_way_after_a_probe_they_started_has_ended(self):
        # A start thread is refused a process (EAGAIN) once the probes that
        # threads started before it have ended and been judged, but the
        # first host's, which still runs: the threads give way, and each host
        # judged keeps its verdict; none is swept again.
        compuerta, soltar = self.compuerta()
        corridas = os.path.join(self.raiz, "corridas")
        self.falso(f"""echo "$host $$" >> '{corridas}'
[ "$host" = 127.0.0.1 ] && read _ < '{compuerta}'
answer""")
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        visto = {"hilo": 0}

        def hechas():
            return [l.split() for l in (leer(corridas) or b"").decode().splitlines()]

        def juzgadas():
            # The two starts let through have run their fakes, and each but
            # the first host's has been reaped.
            return len(hechas()) == 2 and all(
                leer(f"/proc/{pid}/stat") is None for host, pid in hechas() if host != hosts[0])

        def decidir(llamada):
            if proceso_de(llamada.pid) == llamada.pid:
                return None  # the loop's own starts, and the fakes'
            visto["hilo"] += 1
            if visto["hilo"] != 3:
                return None
            # The last host's start, whichever thread asks first.
            visto["juzgadas"] = esperar_estado(juzgadas, 60)
            visto["antes"] = [host for host, _ in hechas() if host != hosts[0]]
            soltar(2)
            return errno.EAGAIN

        retencion = llamadas.Retencion(self, ["clone"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", timeout=60,
                                              entorno={"DIAGRED_VENTANA": "3"},
                                              heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((codigo, self.recuentos, error), (0, [(3, 3)], b""))
        self.assertTrue(visto["juzgadas"])
        self.assertTrue(visto["antes"])
        veces = [host for host, _ in hechas()]
        self.assertEqual([veces.count(h) for h in visto["antes"]], [1] * len(visto["antes"]))


class Senales(ConFalso):
    """Signals around a sweep: a stop, the end signals held while probes
    run and turned into killing them first, and a child that a probe
    leaves behind."""

    def test_probes_that_ended_while_the_program_was_stopped(self):
        # Ctrl-Z stops the program; its probes, in process groups of their
        # own, go on and end. After `fg` past their bound each is judged on
        # what it printed.
        hosts = [f"127.0.0.{i}" for i in range(1, 9)]
        self.falso(f"""echo $$ >> "$pids"
while [ ! -e '{self.raiz}/sigue' ]; do sleep 0.01; done
case "$host" in *5) exit 1;; esac
answer""")
        self.fichero("lista.txt", lista(hosts))
        # A job of its own, as a shell starts it. In the test's own process
        # group, its fate would hang on the runner's layout: a group that an
        # exit leaves orphaned while a member is stopped is sent SIGHUP (_exit(2)).
        p = self.arrancar(heredado=lambda: os.setpgid(0, 0))
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        self.esperar_pids(len(hosts))
        plazo = time.monotonic() + 10.5
        os.kill(p.pid, signal.SIGSTOP)
        open(os.path.join(self.raiz, "sigue"), "w").close()
        self.assertEqual(esperar_fin(self.pids()), [])
        self.assertTrue(esperar_estado(lambda: time.monotonic() > plazo, 30))
        os.kill(p.pid, signal.SIGCONT)
        salida = p.stdout.read()
        self.assertEqual(p.wait(timeout=30), 0)
        veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           veredictos) + [MENU]))

    def test_only_the_end_signals_are_held_during_a_sweep(self):
        # While probes run, the program holds back only the signals that end
        # it, to kill its probes first: Ctrl-Z (SIGTSTP) and the rest still
        # reach it as they would any other program. Back at the menu it holds
        # none.
        self.falso(f"""echo $$ >> "$pids"
while [ ! -e '{self.raiz}/sigue' ]; do sleep 0.01; done
answer""")
        hosts = [f"127.0.0.{i}" for i in range(1, 5)]
        self.fichero("lista.txt", lista(hosts))
        p = self.arrancar()
        self.fin_seguro(p)

        def bloqueadas():
            return int(estado_proc(p.pid, p.pid)["SigBlk"], 16)
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        self.esperar_pids(len(hosts))
        finales = {signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGTERM}
        self.assertEqual(bloqueadas(), sum(1 << (s - 1) for s in finales))
        open(os.path.join(self.raiz, "sigue"), "w").close()
        self.hasta_el_menu(p, b"", 2)
        self.assertEqual(bloqueadas(), 0)
        p.stdin.write(b"0\n")
        p.stdin.close()
        p.stdout.read()
        self.assertEqual(p.wait(timeout=30), 0)

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_sweep_where_signalfd_is_refused(self):
        # Under a container filter that refuses signalfd the program looks
        # for the end signals in each round: a sweep whose probes print more
        # than a pipe holds still sees each one to its end, well within its
        # bound, and its verdicts are those of a kernel that has it.
        self.falso("head -c 200000 /dev/zero | tr '\\0' x; echo\n"
                   'case "$host" in *5) echo "4 packets transmitted, 0 received"; exit 1;; esac\n'
                   "answer")
        hosts = [f"127.0.0.{i}" for i in range(1, 7)]
        self.fichero("lista.txt", lista(hosts))
        salida, codigo, error = self.ejecutar(
            "1\nlista.txt\n0\n", timeout=60,
            heredado=llamadas.negar(signalfd=errno.ENOSYS, signalfd4=errno.ENOSYS))
        veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           veredictos) + [MENU]))
        self.assertEqual((codigo, error, self.recuentos), (0, b"", [(5, 6)]))
        self.assertLess(max(self.tiempos), 10)

    def test_interrupt_while_another_program_holds_the_report(self):
        self.falso('echo $$ >> "$pids"\n[ "$host" = 127.0.0.1 ] && answer && exit 0\n'
                   "exec sleep 987654")
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3\n")
        ips = open(self.fichero("ips.txt", ""), "rb")
        self.addCleanup(ips.close)
        fcntl.flock(ips, fcntl.LOCK_EX)
        p = self.arrancar(subprocess.DEVNULL)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        self.esperar_pids(3)
        # The first probe has been reaped: its turn at the report has come.
        primero = self.pids()[0] if self.pids() else 0
        self.assertTrue(esperar_estado(lambda: leer(f"/proc/{primero}/stat") is None))
        p.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(timeout=10), -signal.SIGINT)
        self.assertEqual(esperar_fin(self.pids()), [])

    def test_a_child_left_behind_by_the_probe(self):
        # The probe ends but a process it started still holds its output.
        self.falso('answer\nsleep 987654 &\necho $! >> "$pids"')
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        self.transcripcion("1\nlista.txt\n0\n", [MENU] + barrido(
            "lista.txt", b"127.0.0.1 127.0.0.2\n", [responde("127.0.0.1"),
                                                     responde("127.0.0.2")]) + [MENU], 0)
        self.assertEqual(len(self.pids()), 2)
        self.assertEqual(esperar_fin(self.pids()), [])


class Consola(ConFalso):
    """A console that takes its output slowly, fills, drains or goes:
    the probes are tended meanwhile, and none outlives the program."""

    def test_terminal_of_standard_error_that_hangs_up(self):
        # Standard error is a terminal that hangs up while the status line
        # stands on it (a closed terminal window, an ssh link that drops):
        # each write to it fails from then on, and the sweep ends as it
        # would, without spinning on the writes that fail.
        compuerta, soltar = self.compuerta()
        self.falso(f'[ "$host" = 127.0.0.2 ] && read _ < {compuerta}\nanswer')
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        maestro, esclavo = os.openpty()
        try:
            p = self.arrancar(error=esclavo, segundos=120)
        finally:
            os.close(esclavo)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        visto = b""
        limite = time.monotonic() + 30
        while b"sondeados" not in visto and time.monotonic() < limite:
            if select.select([maestro], [], [], 1)[0]:
                visto += os.read(maestro, 4096)
        self.assertIn(b"sondeados", visto)
        os.close(maestro)
        soltar(1)
        salida = p.stdout.read()
        self.assertEqual(p.wait(timeout=30), 0)
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), [
            responde(h) for h in hosts]) + [MENU]))

    def test_standard_output_on_a_full_device(self):
        # Standard output that takes nothing (a full disk, /dev/full): what
        # the dialogue prints is lost, the sweep ends as it would, and the
        # count on standard error says it; no signal ends the program.
        self.falso('case "$host" in *5) exit 1;; esac\nanswer')
        hosts = [f"127.0.0.{i}" for i in range(1, 21)]
        self.fichero("lista.txt", lista(hosts))
        with open("/dev/full", "wb") as lleno:
            p = self.arrancar(salida=lleno, error=subprocess.PIPE, segundos=120)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        error = p.stderr.read()
        p.stderr.close()
        self.assertEqual(p.wait(timeout=60), 0, error)
        self.assertEqual(recuentos(error), ([(18, 20)], b""))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_console_that_takes_all_but_the_last_byte_of_the_sweep(self):
        # A slow console (a terminal over a slow link, a pipe to a busy
        # reader) takes the last verdict's text but for its last byte, and is
        # then not ready: that byte is shown before the pause, in its place.
        self.falso("answer")
        hosts = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
        self.fichero("lista.txt", lista(hosts))
        leida, escrita = os.pipe()
        self.addCleanup(os.close, leida)
        hecho = []

        def decidir(llamada):
            if llamada.nombre == "write" and llamada.args[0] == 1 and not hecho:
                datos = llamada.memoria(1, llamada.args[2])
                if responde("127.0.0.3") in datos and datos.endswith(b"\n"):
                    os.write(escrita, datos[:-1])
                    hecho.append("write")
                    return llamadas.Valor(len(datos) - 1)
            elif llamada.nombre in ("poll", "ppoll") and hecho == ["write"] and \
                    llamada.args[1] == 1 and llamada.memoria(0, 6) == struct.pack("<ih", 1, 4):
                hecho.append("poll")  # stdout, POLLOUT: not ready
                return llamadas.Valor(0)
            return None
        retencion = llamadas.Retencion(self, ["write", "poll", "ppoll"], decidir)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        try:
            p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=escrita,
                                 stderr=subprocess.PIPE, cwd=self.dir, env=env,
                                 preexec_fn=retencion.poner)
            self.fin_seguro(p)
            _, error = p.communicate(b"1\nlista.txt\n0\n", timeout=60)
        finally:
            os.close(escrita)
        retencion.terminar()
        with os.fdopen(os.dup(leida), "rb") as f:
            salida = f.read()
        self.assertEqual(hecho, ["write", "poll"])
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                           [responde(h) for h in hosts]) + [MENU]))
        self.assertEqual((p.returncode, recuentos(error)), (0, ([(3, 3)], b"")))

    def test_console_that_fills_and_then_drains(self):
        # The console holds one page and its reader pauses until the program
        # sits holding verdicts, waiting for room, with no probe running:
        # after every host of a /23, or, for a /19, once its held output
        # reaches its cap of 64 KiB, before the last host (with a window of
        # 4,096: a wider one probes all of the /19 ahead of its verdicts). Once the reader
        # reads on, every verdict arrives, in order, and the program ends.
        self.falso('echo $$ >> "$pids"\nanswer')
        for palabra, todos in (("127.0.0.0/23", True), ("127.0.0.0/19", False)):
            with self.subTest(palabra):
                self.sin_pids()
                ultimo = 2 ** (32 - int(palabra.split("/")[1])) - 1
                hosts = [f"127.0.{i // 256}.{i % 256}" for i in range(1, ultimo)]
                self.fichero("lista.txt", palabra + "\n")
                lectura, escritura = os.pipe()
                fcntl.fcntl(escritura, fcntl.F_SETPIPE_SZ, 4096)
                p = self.arrancar(escritura, entorno={"DIAGRED_VENTANA": "4096"})
                os.close(escritura)
                self.fin_seguro(p)
                with os.fdopen(lectura, "rb") as consola:
                    p.stdin.write(b"1\nlista.txt\n0\n")
                    p.stdin.close()

                    def lleno():
                        cuenta = array.array("i", [0])
                        fcntl.ioctl(consola.fileno(), termios.FIONREAD, cuenta)
                        # A pipe of one page is not writable for poll once that
                        # page is in use, whatever it holds: any byte read
                        # shows the wait.
                        sondeados = len(self.pids())
                        return (cuenta[0] > 0 and (sondeados == len(hosts)) == todos and
                                sondeados > 0 and not hijos(p.pid) and
                                esperando_en(p.pid, "poll"))
                    self.assertTrue(esperar_estado(lleno, 60), len(self.pids()))
                    salida = leer_hasta_el_fin(consola.fileno(), 60)
                self.assertEqual(p.wait(timeout=60), 0)
                self.assertEqual(salida, b"".join([MENU] + barrido(
                    "lista.txt", (palabra + "\n").encode(), [responde(h) for h in hosts]) +
                    [MENU]))

    def test_interrupt_while_the_console_is_full(self):
        # Nobody reads the console, which holds one page: the sweep goes on,
        # and Ctrl-C still ends it.
        self.falso('echo $$ >> "$pids"\nanswer')
        hosts = [f"127.0.{i // 200}.{i % 200 + 1}" for i in range(300)]
        self.fichero("lista.txt", lista(hosts))
        lectura, escritura = os.pipe()
        self.addCleanup(os.close, lectura)
        fcntl.fcntl(escritura, fcntl.F_SETPIPE_SZ, 4096)
        p = self.arrancar(escritura)
        os.close(escritura)
        self.fin_seguro(p)
        p.stdin.write(b"1\nlista.txt\n0\n")
        p.stdin.close()
        self.assertTrue(esperar_estado(lambda: len(self.pids()) == len(hosts), 30),
                        len(self.pids()))
        p.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(timeout=10), -signal.SIGINT)

    def test_console_gone_kills_every_probe_first(self):
        # The reader of the console goes away after the first verdict. The
        # probes still running have dropped their parent-death signal, as
        # Debian's ping with file capabilities does for a user.
        self.falso(f"""case "$host" in
127.0.0.1) answer;;
127.0.0.2) i=0; while [ ! -e '{self.raiz}/sigue' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done
  answer;;
*) exec python3 -c 'import ctypes, os, time
ctypes.CDLL(None).prctl(1, 0, 0, 0, 0)
open("{self.raiz}/pids", "a").write(str(os.getpid()) + "\\n")
time.sleep(987654)';;
esac""")
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5\n")
        # With SIGPIPE ignored, as some launchers leave it, the write's own
        # error says that the console has gone.
        for nombre, heredado in (("SIGPIPE", None),
                                 ("SIGPIPE ignored",
                                  lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))):
            with self.subTest(nombre):
                self.sin_pids()
                if os.path.exists(os.path.join(self.raiz, "sigue")):
                    os.remove(os.path.join(self.raiz, "sigue"))
                p = self.arrancar(heredado=heredado)
                self.fin_seguro(p)
                p.stdin.write(b"1\nlista.txt\n0\n")
                p.stdin.flush()
                visto = b""
                while responde("127.0.0.1") not in visto:
                    trozo = p.stdout.read1(65536)
                    self.assertTrue(trozo, visto)
                    visto += trozo
                self.esperar_pids(3)
                p.stdout.close()
                open(os.path.join(self.raiz, "sigue"), "w").close()
                self.assertEqual(p.wait(timeout=20), -signal.SIGPIPE)
                p.stdin.close()
                self.assertEqual(esperar_fin(self.pids()), [])


class Heredados(ConFalso):
    """What a probe's child inherits: no descriptor of the program, its
    input on the null device, no signal blocked or ignored, and nothing
    left behind from one check to the next."""

    def test_check_after_check_leaves_no_descriptor_behind(self):
        # Each check's descriptors are closed with it: a sweep's (its
        # signals, its start threads' wake-up, the report, the null device,
        # the list and the UTF-8 copy of a UTF-16 one, a results file that
        # was refused or that another program holds), the adapter report's
        # (the report, the adapter list and the two logs) and the DNS
        # comparison's. A program left open all day checks as often as it is
        # asked.
        self.falso("answer")
        self.fichero("lista.txt", lista(["127.0.0.1", "127.0.0.2"]))
        self.fichero("lista16.txt", "\ufeff127.0.0.1\r\n127.0.0.2\r\n".encode("utf-16-le"))
        p = self.arrancar()
        self.fin_seguro(p)
        visto = b""
        menus = 1

        def abiertos(entrada):
            nonlocal visto, menus
            p.stdin.write(entrada)
            p.stdin.flush()
            menus += 1
            visto = self.hasta_el_menu(p, visto, menus)
            return sorted(os.listdir(f"/proc/{p.pid}/fd"))

        def pilas():
            # The stacks that the sweep maps for its starts, which go with it
            # too: 256 KiB that can be written right above a guard page.
            with open(f"/proc/{p.pid}/maps") as f:
                tramos = [(*(int(x, 16) for x in linea.split()[0].split("-")), linea.split()[1])
                          for linea in f]
            return sum(a[1] - a[0] == 4096 and a[2] == "---p" and b[0] == a[1] and
                       b[1] - b[0] == 256 * 1024 and b[2] == "rw-p"
                       for a, b in zip(tramos, tramos[1:]))
        antes = abiertos(b"1\nlista.txt\n")
        self.assertEqual(pilas(), 0)
        casos = [("lista.txt", b"1\nlista.txt\n"), ("lista16.txt", b"1\nlista16.txt\n"),
                 ("adaptador", b"2\nlo\n"), ("dns", b"3\n127.0.0.1\n127.0.0.2\n"),
                 ("barrido.csv en uso", b"1\nlista.txt\n")]
        if es_root():
            # A device where the results file goes, which only root can
            # plant: opened, found no regular file, refused.
            casos.append(("barrido.csv", b"1\nlista.txt\n"))
        for nombre, entrada in casos:
            with self.subTest(nombre):
                if nombre == "barrido.csv":
                    os.remove(os.path.join(self.dir, nombre))
                    os.mknod(os.path.join(self.dir, nombre), 0o666 | stat.S_IFCHR,
                             os.makedev(1, 3))
                retenido = None
                if nombre == "barrido.csv en uso":
                    retenido = open(os.path.join(self.dir, "barrido.csv"), "rb")
                    fcntl.flock(retenido, fcntl.LOCK_EX)
                try:
                    for _ in range(2):
                        self.assertEqual(abiertos(entrada), antes)
                        self.assertEqual(pilas(), 0)
                finally:
                    if retenido is not None:
                        retenido.close()
        p.stdin.close()
        p.stdout.read()
        self.assertEqual(p.wait(timeout=30), 0)

    def test_nothing_left_after_a_sweep_on_a_kernel_before_5_3(self):
        # There the first child of a start finds that it cannot part the
        # shared descriptor table and leaves: it is reaped, and every later
        # start copies the table, whose descriptors, the start threads' own
        # among them, none reaches ping.
        self.falso_que_cuenta()
        hosts = [f"127.0.0.{i}" for i in range(1, 13)]
        self.fichero("lista.txt", lista(hosts))
        salida, codigo, error = self.sin_restos({}, [PROGRAMA], preexec=kernel_antiguo)
        veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
        self.assertEqual(salida, b"".join([MENU] + barrido("lista.txt", lista(hosts), veredictos) +
                                          [MENU]))
        self.assertEqual((codigo, error, self.recuentos), (0, b"", [(11, 12)]))
        self.assertEqual(self.descriptores_vistos(), sorted(f"{h} 0 1 2 /dev/null" for h in hosts))

    def test_probes_start_with_no_signal_blocked_or_ignored(self):
        # Started as nohup or a script's background job starts it, with
        # signals ignored and blocked: ping starts as from a fresh shell, with
        # none blocked (the sweep's own signals included) and none ignored.
        self.falso("m=$(while read -r k v; do case \"$k\" in SigBlk:|SigIgn:) "
                   "printf '%s ' \"$v\";; esac; done < /proc/$$/status)\n"
                   "case \"$m\" in '0000000000000000 0000000000000000 ') answer;; "
                   "*) echo \"$m\" >> \"$pids\"; exit 1;; esac")
        hosts = [f"127.0.0.{i}" for i in range(1, 8)]
        self.fichero("lista.txt", lista(hosts))

        def heredado():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1, signal.SIGALRM})
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            signal.signal(signal.SIGUSR2, signal.SIG_IGN)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        r = subprocess.run([PROGRAMA], input=b"1\nlista.txt\n0\n", capture_output=True,
                           cwd=self.dir, env=env, preexec_fn=heredado, timeout=120)
        self.assertEqual(leer(os.path.join(self.raiz, "pids")), None)
        self.assertEqual((r.stdout, r.returncode, recuentos(r.stderr)), (b"".join(
            [MENU] + barrido("lista.txt", lista(hosts), [responde(h) for h in hosts]) + [MENU]),
            0, ([(len(hosts), len(hosts))], b"")))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_inherited_descriptors_where_they_cannot_be_marked(self):
        # Neither close_range nor /proc/self/fd serves the program (a kernel
        # before 5.9 with /proc hidden from it, as some sandboxes mount it):
        # each child closes what it inherited up to the limit itself, and
        # still no descriptor but the three standard ones reaches ping, nor
        # does a signal blocked; also where the child cannot read the limit,
        # and so closes up to its own bound.
        self.falso_que_cuenta()
        hosts = [f"127.0.0.{i}" for i in range(1, 13)]
        self.fichero("lista.txt", lista(hosts))
        # Among them the first above the standard ones and the last below
        # the limit; and, where the limit may be raised (a soft limit of 24
        # under a hard one of 64), one above the soft limit, which the child
        # closes only if its loop runs before it gives the limit back.
        heredados = self.heredables(4, (3, 23, 40))
        for sin_limite, limite in ((False, (24, 24)), (True, (24, 24)), (False, (24, 64))):
            with self.subTest(sin_limite=sin_limite, limite=limite):
                with open(os.path.join(self.raiz, "fds"), "w"):
                    pass
                negados = []

                def decidir(llamada):
                    if llamada.nombre == "close_range":
                        return errno.ENOSYS
                    if llamada.nombre == "prlimit64":
                        # prlimit64(pid, resource, new, old): a read, by a
                        # child of the program that has not yet run ping.
                        estado = (leer(f"/proc/{llamada.pid}/stat") or b") x 0").rsplit(b")", 1)
                        padre = int(estado[1].split()[1])
                        if llamada.args[2] != 0 or leer(f"/proc/{padre}/comm") != b"diagred\n" \
                                or leer(f"/proc/{llamada.pid}/comm") != b"diagred\n":
                            return None
                        negados.append(llamada.pid)
                        return errno.EPERM
                    if llamada.texto(1) == "/proc/self/fd" and leer(
                            f"/proc/{llamada.pid}/comm") == b"diagred\n":
                        return errno.EACCES
                    return None
                llamadas_retenidas = ["openat", "close_range"] + (["prlimit64"] if sin_limite
                                                                  else [])
                retencion = llamadas.Retencion(self, llamadas_retenidas, decidir)

                def limitar():
                    resource.setrlimit(resource.RLIMIT_NOFILE, limite)
                    # No signal inherited ignored (nohup's SIGHUP, say): the
                    # child has no disposition to reset, and the mask that
                    # ping gets is only the one the child sets.
                    for senal in signal.valid_signals():
                        if signal.getsignal(senal) == signal.SIG_IGN:
                            signal.signal(senal, signal.SIG_DFL)
                    retencion.poner()
                env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
                r = subprocess.run([PROGRAMA], input=b"1\nlista.txt\n0\n", capture_output=True,
                                   cwd=self.dir, env=env,
                                   pass_fds=[fd for fd in heredados if fd < limite[1]],
                                   preexec_fn=limitar, timeout=120)
                retencion.terminar()
                veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
                self.assertEqual(r.stdout, b"".join([MENU] + barrido(
                    "lista.txt", lista(hosts), veredictos) + [MENU]))
                # What the descriptors already open take cannot be counted
                # either: the window is the narrowest, and that is said. The
                # raised limit leaves room for all twelve.
                cuentas, error = recuentos(r.stderr)
                self.assertEqual((r.returncode, cuentas), (0, [(11, 12)]))
                if limite[1] == 24:
                    self.assertEqual(
                        ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n", 24), 1)
                else:
                    self.assertEqual(error, b"")
                self.assertEqual(self.descriptores_vistos(),
                                 sorted(f"{h} 0 1 2 /dev/null" for h in hosts))
                self.assertEqual(len(negados), len(hosts) if sin_limite else 0)

    def test_inherited_descriptors_and_a_low_descriptor_limit(self):
        # Descriptors inherited from whoever started the program and a
        # limit of 24: the window fits what is free, and no descriptor but
        # the three standard ones reaches ping, the first of them the null
        # device, also on a kernel without pidfd_open and close_range.
        self.falso_que_cuenta()
        hosts = [f"127.0.0.{i}" for i in range(1, 65)]
        self.fichero("lista.txt", lista(hosts))
        # Among them the first above the standard ones, and one above the
        # limit, which a loop up to the limit would miss.
        heredados = self.heredables(10, (3, 40))

        for kernel, filtro in (("today's", None), ("before 5.3", kernel_antiguo)):
            with self.subTest(kernel):
                def limitar():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (24, 24))
                    if filtro:
                        filtro()

                if os.path.exists(os.path.join(self.raiz, "fds")):
                    os.remove(os.path.join(self.raiz, "fds"))
                env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
                r = subprocess.run([PROGRAMA], input=b"1\nlista.txt\n0\n", capture_output=True,
                                   cwd=self.dir, env=env, pass_fds=heredados,
                                   preexec_fn=limitar,
                                   timeout=120)
                veredictos = [no_responde(h) if h.endswith("5") else responde(h) for h in hosts]
                self.assertEqual(r.stdout, b"".join([MENU] + barrido("lista.txt", lista(hosts),
                                                                     veredictos) + [MENU]))
                cuentas, error = recuentos(r.stderr)
                self.assertEqual((r.returncode, cuentas), (0, [(58, 64)]))
                self.assertEqual(ventana_corta(error, "descriptores abiertos (RLIMIT_NOFILE, ulimit -n", 24),
                                 1)
                self.assertEqual(self.descriptores_vistos(),
                                 sorted(f"{h} 0 1 2 /dev/null" for h in hosts))


@unittest.skipUnless(shutil.which("ping"), "ping no esta instalado")
class PingReal(Transcripcion):
    def test_three_loopback_addresses(self):
        self.fichero("lista.txt", "127.0.0.1\n127.0.0.2 ::1\n")
        esperado = [MENU] + barrido("lista.txt", b"127.0.0.1\n127.0.0.2 ::1\n",
                                    [responde("127.0.0.1"), responde("127.0.0.2"),
                                     responde("::1")]) + [MENU]
        self.transcripcion("1\nlista.txt\n0\n", esperado, 0, timeout=60)

    @unittest.skipUnless(espacios_de_red(), "necesita root, ip y espacios de nombres de red")
    def test_hosts_on_link_across_a_veth(self):
        # Two namespaces of the test's own, joined by a veth, on 198.18.0.0/16
        # (kept for network benchmarks): the far side answers for a whole
        # /22 through a local route. Every host of it is on-link from the
        # near side, each with a neighbour entry of its own, and every one is
        # found live.
        with EspacioRed("diagred-cerca") as cerca, EspacioRed("diagred-lejos") as lejos:
            cerca.ip("link", "add", "vc", "type", "veth", "peer", "name", "vl", "netns",
                     lejos.nombre)
            cerca.ip("addr", "add", "198.18.0.1/16", "dev", "vc")
            lejos.ip("addr", "add", "198.18.0.2/16", "dev", "vl")
            cerca.ip("link", "set", "vc", "up")
            lejos.ip("link", "set", "vl", "up")
            lejos.ip("route", "add", "local", "198.18.4.0/22", "dev", "lo")
            # Until the kernel's link work has run (at most once a second, later
            # on a busy machine), a link just set up drops what it is given.
            for lado, nombre in ((cerca, "vc"), (lejos, "vl")):
                self.assertTrue(esperar_estado(lambda: (nombre, "up") in [
                    (n, estado) for _, n, _, estado in lado.adaptadores()]))
            rutas = subprocess.run(cerca.orden("ip", "route", "get", "198.18.5.9"),
                                   capture_output=True, check=True).stdout
            self.assertNotIn(b" via ", rutas)
            hosts = [f"198.18.{4 + i // 256}.{i % 256}" for i in range(1, 1023)]
            self.fichero("lista.txt", "198.18.4.0/22\n")
            esperado = [MENU] + barrido("lista.txt", b"198.18.4.0/22\n",
                                        [responde(h) for h in hosts]) + [MENU]
            self.transcripcion("1\nlista.txt\n0\n", esperado, 0, timeout=120,
                               orden=cerca.orden(PROGRAMA))
            self.assertEqual(self.recuentos, [(1022, 1022)])


if __name__ == "__main__":
    unittest.main()
