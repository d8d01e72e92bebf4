"""The program in a real terminal (tmux): the pause waits for one key, and the
menu comes back at the top of a cleared screen."""

import fcntl
import os
import shlex
import shutil
import signal
import subprocess
import time
import unittest

from transcripcion import (NO_NORMAL, PROGRAMA, Transcripcion, esperando_en, esperar_estado,
                           hijos, leer, vivo)

PAUSA = "Presione una tecla para continuar . . ."

MENU_TOP = "Especifica que opcion quieres tomar con un numero :"


@unittest.skipUnless(shutil.which("tmux") and shutil.which("ping"), "necesita tmux y ping")
class Terminal(Transcripcion):
    def setUp(self):
        super().setUp()
        # A server of this test's own, on a socket in its own folder: no two
        # tests, nor two runs of the suite, ever share one.
        self.sesion = "diagred"
        self.tmux = ["tmux", "-S", os.path.join(self.raiz, "tmux"), "-f", "/dev/null"]
        self.servidor = None
        self.estado = os.path.join(self.raiz, "estado")
        self.preparar()
        # The fakes a test writes into its folder come first on PATH.
        orden = (f"cd {shlex.quote(self.dir)} && PATH={shlex.quote(self.bin)}:$PATH "
                 f"{shlex.quote(os.path.abspath(PROGRAMA))}; "
                 f"echo $? > {shlex.quote(self.estado)}; sleep 60")
        subprocess.run(self.tmux + ["new-session", "-d", "-s", self.sesion, "-x", "100", "-y",
                                    "50", orden], check=True)
        r = subprocess.run(self.tmux + ["display-message", "-p", "#{pid}"], capture_output=True,
                           text=True, check=True)
        self.servidor = int(r.stdout.strip())

    def tearDown(self):
        # The server is ended, and gone, before its folder is removed.
        subprocess.run(self.tmux + ["kill-server"], capture_output=True, check=False)
        if self.servidor is not None:
            self.assertTrue(esperar_estado(lambda: not vivo(self.servidor)),
                            "el servidor de tmux no ha terminado")
        super().tearDown()

    def preparar(self):
        """What the test sets up before the program starts."""

    def pantalla(self, historia=False):
        """The screen as it stands; with `historia`, what scrolled off it too."""
        desde = ["-S", "-"] if historia else []
        r = subprocess.run(self.tmux + ["capture-pane", "-p", "-t", self.sesion] + desde,
                           capture_output=True, text=True, check=True)
        return r.stdout

    def esperar(self, condicion, limite=30):
        """Waits until the screen satisfies condicion, within a generous bound."""
        fin = time.monotonic() + limite
        while time.monotonic() < fin:
            texto = self.pantalla()
            if condicion(texto):
                return texto
            time.sleep(0.1)
        self.fail("la pantalla no llego al estado esperado:\n" + self.pantalla())

    def programa(self):
        """The program's process: the child of the pane's shell."""
        r = subprocess.run(self.tmux + ["display-message", "-p", "-t", self.sesion,
                                        "#{pane_pid}"], capture_output=True, text=True, check=True)
        concha = int(r.stdout.strip())
        suyos = hijos(concha)
        return suyos[0] if suyos else concha

    def teclas(self, *teclas):
        subprocess.run(self.tmux + ["send-keys", "-t", self.sesion, *teclas], check=True)

    def test_pause_waits_for_one_key_and_the_screen_is_cleared(self):
        v6 = leer("/proc/net/if_inet6") or b""
        segundo = "::1" if b"00000000000000000000000000000001" in v6 else "127.0.0.2"
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("3", "Enter")
        self.esperar(lambda t: "Introduzca la direccion del primer DNS" in t)
        self.teclas("127.0.0.1", "Enter")
        self.esperar(lambda t: "Introduzca la direccion del segundo DNS" in t)
        self.teclas(segundo, "Enter")
        texto = self.esperar(lambda t: PAUSA in t)
        self.assertIn("La media de la ip 127.0.0.1 es", texto)
        self.assertIn(f"La media de la ip {segundo} es", texto)
        # Still waiting: the program sits reading its terminal, and nothing
        # follows the prompt until a key is pressed.
        self.assertTrue(esperar_estado(lambda: esperando_en(self.programa(), "read")))
        texto = self.pantalla()
        self.assertEqual(texto.rstrip().splitlines()[-1].rstrip(), PAUSA)
        self.assertEqual(texto.count(MENU_TOP), 1)
        self.teclas("x")
        texto = self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP])
        self.assertNotIn(PAUSA, texto)
        # The terminal is as it was before the pause: what is typed next
        # shows as it is typed, before Enter.
        self.assertTrue(esperar_estado(lambda: esperando_en(self.programa(), "read")))
        self.teclas("0")
        self.esperar(lambda t: t.rstrip().splitlines()[-1] == "0")
        self.teclas("Enter")
        fin = time.monotonic() + 30
        while not os.path.exists(self.estado) and time.monotonic() < fin:
            time.sleep(0.1)
        with open(self.estado) as f:
            self.assertEqual(f.read().strip(), "0")

    def test_screen_is_cleared_after_choices_1_and_2(self):
        self.fichero("lista.txt", "127.0.0.1\n")
        pasos = [("1", "Introduce la ruta", "lista.txt", "El valor de archivo"),
                 ("2", "Introduce el nombre:", "lo", "El adapatador es")]
        for eleccion, pregunta, respuesta, rastro in pasos:
            with self.subTest(eleccion=eleccion):
                self.esperar(lambda t: "(0) Salir del programa" in t)
                self.teclas(eleccion, "Enter")
                self.esperar(lambda t: pregunta in t)
                self.teclas(respuesta, "Enter")
                self.esperar(lambda t: PAUSA in t and rastro in t)
                self.teclas("x")
                # The menu alone, at the top of a cleared screen.
                texto = self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP] and
                                     t.count(MENU_TOP) == 1 and rastro not in t)
                self.assertNotIn(PAUSA, texto)
        self.teclas("0", "Enter")


@unittest.skipUnless(shutil.which("tmux"), "necesita tmux")
class Avance(Terminal):
    """The sweep's status line on standard error, a terminal: it moves while
    the first host is slow, and is gone from a screen of whole verdicts."""

    HOSTS = [f"127.0.0.{i}" for i in range(1, 16)]

    def preparar(self):
        # The first host answers once the test lets it; every other, at once.
        self.suelta = os.path.join(self.raiz, "suelta")
        ruta = os.path.join(self.bin, "ping")
        with open(ruta, "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do host=$a; done\n"
                    f"if [ \"$host\" = 127.0.0.1 ]; then i=0; while [ ! -e '{self.suelta}' ] && "
                    "[ $i -lt 900 ]; do sleep 0.01; i=$((i+1)); done; fi\n"
                    "echo '4 packets transmitted, 4 received'\n"
                    "echo 'rtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms'\n")
        os.chmod(ruta, 0o755)
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2-15\n")

    def test_status_line_while_the_first_host_is_slow(self):
        # Another program holds ips.txt until the test lets it go.
        ips = open(self.fichero("ips.txt", ""), "rb")
        self.addCleanup(ips.close)
        fcntl.flock(ips, fcntl.LOCK_EX)
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "Introduce la ruta" in t)
        self.teclas("lista.txt", "Enter")
        # No verdict yet, as the first host has not answered; the status line
        # counts the others, and their answers, as they end.
        texto = self.esperar(lambda t: "sondeados 14 de 15; responden 14" in t)
        self.assertNotIn("El Ping", texto)
        # A line of its own, and nothing after it (the erase is no text).
        self.assertIn("sondeados 14 de 15; responden 14",
                      [linea.rstrip() for linea in texto.splitlines()])
        with open(self.suelta, "w"):
            pass
        # Every probe has ended; the first verdict waits for ips.txt, and the
        # status line is drawn again meanwhile.
        texto = self.esperar(lambda t: "sondeados 15 de 15; responden 15" in t)
        self.assertNotIn("El Ping", texto)
        fcntl.flock(ips, fcntl.LOCK_UN)
        texto = self.esperar(lambda t: PAUSA in t, limite=60)
        todo = self.pantalla(historia=True)
        # The verdicts, whole and in order, then the count; the status line
        # is gone.
        dados = [linea for linea in todo.splitlines() if linea.startswith("El Ping")]
        self.assertEqual(dados, [f"El Ping {h} responde correctamente." for h in self.HOSTS])
        self.assertNotIn("sondeados", todo)
        final = [linea for linea in texto.splitlines() if linea.strip()]
        self.assertEqual(final[-3], "El Ping 127.0.0.15 responde correctamente.")
        self.assertRegex(final[-2], r"^diagred: responden 15 de 15 hosts \([0-9]+,[0-9] s\)\.$")
        self.assertEqual(final[-1].rstrip(), PAUSA)
        self.teclas("x")
        self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP])
        self.teclas("0", "Enter")

    def test_report_refused_while_the_status_line_shows(self):
        # Another program holds ips.txt, and puts a folder in its place before
        # it lets go: the line that says so, which ends the check, stands on
        # a line of its own, the status line gone from it.
        ips = open(self.fichero("ips.txt", ""), "rb")
        self.addCleanup(ips.close)
        fcntl.flock(ips, fcntl.LOCK_EX)
        with open(self.suelta, "w"):
            pass
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "Introduce la ruta" in t)
        self.teclas("lista.txt", "Enter")
        self.esperar(lambda t: "sondeados 15 de 15; responden 15" in t)
        os.rename(os.path.join(self.dir, "ips.txt"), os.path.join(self.dir, "antes.txt"))
        os.mkdir(os.path.join(self.dir, "ips.txt"))
        fcntl.flock(ips, fcntl.LOCK_UN)
        self.assertTrue(esperar_estado(lambda: (leer(self.estado) or b"").endswith(b"\n")))
        self.assertEqual(leer(self.estado), b"1\n")
        lineas = [linea.rstrip() for linea in self.pantalla(historia=True).splitlines()]
        self.assertIn(NO_NORMAL.decode().rstrip("\n"), lineas)
        self.assertFalse([linea for linea in lineas if "sondeados" in linea], lineas)

    def test_interrupt_leaves_no_status_line(self):
        # Ctrl-C while the status line shows: the program ends as SIGINT ends
        # it (the shell reads 130), and the line it drew is gone first.
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "Introduce la ruta" in t)
        self.teclas("lista.txt", "Enter")
        self.esperar(lambda t: "sondeados 14 de 15; responden 14" in t)
        os.kill(self.programa(), signal.SIGINT)
        self.assertTrue(esperar_estado(lambda: (leer(self.estado) or b"").endswith(b"\n")))
        self.assertEqual(leer(self.estado), b"130\n")
        self.assertNotIn("sondeados", self.pantalla(historia=True))

    # The tests of the plain terminal are not run again here.
    test_pause_waits_for_one_key_and_the_screen_is_cleared = None
    test_screen_is_cleared_after_choices_1_and_2 = None


if __name__ == "__main__":
    unittest.main()
