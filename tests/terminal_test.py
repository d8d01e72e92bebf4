"""The program in a real terminal (tmux): the pause waits for one key, and the
menu comes back at the top of a cleared screen."""

import fcntl
import os
import re
import select
import shlex
import shutil
import signal
import termios
import unittest

from transcripcion import (NO_NORMAL, PROGRAMA, Tmux, Transcripcion, escribir_ping,
                           esperando_en, esperar_estado, estado_proc, hijos, leer, matar_si,
                           no_normal, no_se_escribe, responde)

PAUSA = "Presione una tecla para continuar . . ."

MENU_TOP = "Especifica que opcion quieres tomar con un numero :"


@unittest.skipUnless(shutil.which("tmux") and shutil.which("ping"), "necesita tmux y ping")
class Terminal(Transcripcion):
    def setUp(self):
        super().setUp()
        self.terminal = None
        self.estado = os.path.join(self.raiz, "estado")
        # Shell text run before the program, in a shell of the program's own
        # (limits, traps, variables), which ends into it.
        self.antes = ""
        self.preparar()
        # The fakes a test writes into its folder come first on PATH.
        programa = (f"PATH={shlex.quote(self.bin)}:$PATH "
                    f"{shlex.quote(os.path.abspath(PROGRAMA))}")
        if self.antes:
            programa = f"({self.antes} exec env {programa})"
        orden = (f"cd {shlex.quote(self.dir)} && {programa}; "
                 f"echo $? > {shlex.quote(self.estado)}; sleep 60")
        self.terminal = Tmux(self.raiz, orden)

    def tearDown(self):
        # The server is ended, and gone, before its folder is removed.
        if self.terminal is not None:
            self.assertTrue(self.terminal.cerrar(), "el servidor de tmux no ha terminado")
        super().tearDown()

    def preparar(self):
        """What the test sets up before the program starts."""

    def pantalla(self, historia=False, unidas=False):
        return self.terminal.pantalla(historia, unidas)

    def esperar(self, condicion, limite=30):
        """Waits until the screen satisfies condicion, within a generous bound."""
        texto = self.terminal.esperar(condicion, limite)
        if texto is None:
            self.fail("la pantalla no llego al estado esperado:\n" + self.pantalla())
        return texto

    def programa(self):
        """The program's process: the child of the pane's shell."""
        concha = int(self.terminal.valor("#{pane_pid}"))
        suyos = hijos(concha)
        return suyos[0] if suyos else concha

    def senal(self, senal):
        """Sends the signal to the program, through a pidfd taken while it is
        the pane's child, never to a number that another process took."""
        pid = self.programa()
        self.assertTrue(matar_si(pid, lambda p: self.programa() == p, senal))

    def terminado(self):
        """The program's status, once the shell has written it: the shell
        makes the file before it writes the status in it."""
        self.assertTrue(esperar_estado(lambda: (leer(self.estado) or b"").endswith(b"\n")))
        return leer(self.estado)

    def modo(self):
        """Whether the program's terminal reads by lines and echoes what is
        typed, as it stands now."""
        fd = os.open(f"/proc/{self.programa()}/fd/0", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            local = termios.tcgetattr(fd)[3]
        finally:
            os.close(fd)
        return {"ICANON": bool(local & termios.ICANON), "ECHO": bool(local & termios.ECHO)}

    def teclas(self, *teclas):
        self.terminal.teclas(*teclas)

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
        # Still waiting: the program sits waiting on its terminal, and nothing
        # follows the prompt until a key is pressed.
        self.assertTrue(esperar_estado(self.en_la_pausa))
        texto = self.pantalla()
        self.assertEqual(texto.rstrip().splitlines()[-1].rstrip(), PAUSA)
        # The key is taken alone and not echoed: nothing of it is written to
        # the terminal, even for the moment before the screen is cleared.
        self.assertEqual(self.modo(), {"ICANON": False, "ECHO": False})
        self.assertEqual(texto.count(MENU_TOP), 1)
        self.teclas("x")
        texto = self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP])
        self.assertNotIn(PAUSA, texto)
        # The terminal is as it was before the pause: what is typed next
        # shows as it is typed, before Enter.
        self.assertTrue(esperar_estado(lambda: esperando_en(self.programa(), "read")))
        self.assertEqual(self.modo(), {"ICANON": True, "ECHO": True})
        self.teclas("0")
        self.esperar(lambda t: t.rstrip().splitlines()[-1] == "0")
        self.teclas("Enter")
        self.assertEqual(self.terminado(), b"0\n")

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

    def pausar(self):
        """Choice 2 up to its pause, with the program waiting for the key."""
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("2", "Enter")
        self.esperar(lambda t: "Introduce el nombre:" in t)
        self.teclas("lo", "Enter")
        self.esperar(lambda t: PAUSA in t)
        self.assertTrue(esperar_estado(self.en_la_pausa))

    def en_la_pausa(self):
        """Whether the program waits for the pause's key (or for a signal)."""
        return esperando_en(self.programa(), "poll")

    def ajustes(self):
        """The terminal's mode, as the shell of the pane finds it."""
        fd = os.open(self.terminal.valor("#{pane_tty}"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            a = termios.tcgetattr(fd)
        finally:
            os.close(fd)
        # Python gives VMIN and VTIME as numbers out of canonical mode, and
        # as bytes in it.
        cc = [c if isinstance(c, int) else ord(c) for c in a[6]]
        return {"ICANON": bool(a[3] & termios.ICANON), "ECHO": bool(a[3] & termios.ECHO),
                "VMIN": cc[termios.VMIN], "VTIME": cc[termios.VTIME]}

    def test_ctrl_c_at_the_pause_leaves_the_terminal_as_it_was(self):
        # The signal of Ctrl-C comes at the pause (to the program alone: the
        # pane's shell, which Ctrl-C would end too, writes its status): it
        # ends as the signal ends it, the terminal set back to lines and echo
        # first.
        antes = self.ajustes()
        self.pausar()
        self.assertEqual(self.ajustes(), {"ICANON": False, "ECHO": False, "VMIN": 1, "VTIME": 0})
        self.senal(signal.SIGINT)
        self.assertEqual(self.terminado(), b"130\n")
        self.assertEqual(self.ajustes(), antes)
        self.assertTrue(antes["ICANON"] and antes["ECHO"], antes)

    def test_killed_at_the_pause(self):
        # Killed outright at the pause, the program cannot set the terminal
        # back: it stays as the pause set it, one key at a time with no
        # timer, so that a program read next still gets each key at once.
        self.pausar()
        self.senal(signal.SIGKILL)
        self.assertEqual(self.terminado(), b"137\n")
        self.assertEqual(self.ajustes(), {"ICANON": False, "ECHO": False, "VMIN": 1, "VTIME": 0})

    def test_keys_typed_ahead_at_the_pause_reach_the_menu(self):
        # Two keys at once at the pause, as a quick hand or a paste gives
        # them: the pause takes the first alone, and the menu reads the rest.
        self.pausar()
        self.teclas("x0")
        self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP] and PAUSA not in t)
        self.teclas("Enter")
        self.assertEqual(self.terminado(), b"0\n")


@unittest.skipUnless(shutil.which("tmux"), "necesita tmux")
class AvanceYAvisos(Terminal):
    """Sweeps whose hosts the test holds back, to see the status line and the
    lines said beside it: each stands alone, and the status line comes back
    after."""

    def preparar(self):
        # A host with a file "lento-HOST" answers once "suelta-HOST" stands.
        escribir_ping(self.bin, f"r={shlex.quote(self.raiz)}\n"
                      "if [ -e \"$r/lento-$host\" ]; then i=0; "
                      "while [ ! -e \"$r/suelta-$host\" ] && [ $i -lt 900 ]; do sleep 0.01; "
                      "i=$((i+1)); done; fi\n"
                      "answer\n")
        for host in self.LENTOS:
            with open(os.path.join(self.raiz, "lento-" + host), "w"):
                pass

    LENTOS = ["127.0.0.1"]

    # The tests of the plain terminal are not run again here.
    test_pause_waits_for_one_key_and_the_screen_is_cleared = None
    test_screen_is_cleared_after_choices_1_and_2 = None
    test_keys_typed_ahead_at_the_pause_reach_the_menu = None
    test_ctrl_c_at_the_pause_leaves_the_terminal_as_it_was = None
    test_killed_at_the_pause = None

    def soltar(self, host):
        with open(os.path.join(self.raiz, "suelta-" + host), "w"):
            pass

    def rondas(self, pid, o=lambda: False):
        """Waits for a few of the sweep's rounds (each a wait of the main
        thread, of up to the status line's step), or for o() to hold: the
        status line has had its turn to be drawn again."""
        def esperas():
            return int(estado_proc(pid, pid)["voluntary_ctxt_switches"])
        antes = esperas()
        self.assertTrue(esperar_estado(lambda: esperas() >= antes + 3 or o()))

    def lineas(self):
        return [linea.rstrip() for linea in self.pantalla(historia=True, unidas=True).splitlines()]

    def salir(self):
        """A key ends the pause; the menu comes back alone, and 0 ends the
        program with status 0."""
        self.teclas("x")
        self.esperar(lambda t: t.splitlines()[:1] == [MENU_TOP])
        self.teclas("0", "Enter")
        self.assertEqual(self.terminado(), b"0\n")

    def barrer(self, lista, hasta):
        self.fichero("lista.txt", lista)
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "Introduce la ruta" in t)
        self.teclas("lista.txt", "Enter")
        self.esperar(lambda t: hasta in t)


class Avance(AvanceYAvisos):
    """The sweep's status line on standard error, a terminal: it moves while
    the first host is slow, and is gone from a screen of whole verdicts."""

    HOSTS = [f"127.0.0.{i}" for i in range(1, 16)]

    def preparar(self):
        # The first host answers once the test lets it; every other, at once.
        super().preparar()
        self.suelta = os.path.join(self.raiz, "suelta-127.0.0.1")
        # The list begins with a byte order mark, which counting it must keep
        # out of its first host too.
        self.fichero("lista.txt", "\xef\xbb\xbf127.0.0.1 127.0.0.2-15\n")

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
        self.assertEqual(self.terminado(), b"1\n")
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
        self.senal(signal.SIGINT)
        self.assertEqual(self.terminado(), b"130\n")
        pantalla = self.pantalla(historia=True)
        self.assertNotRegex(pantalla, r"sondeados \d+ de \d+; responden")
        self.assertIn("\ndiagred: interrumpido: responden 0 de 0 hosts sondeados (", pantalla)


class AvisosEnMedio(AvanceYAvisos):
    def preparar(self):
        super().preparar()
        # Room for three probes at once: the list is read on once the first
        # host answers, while the status line shows.
        self.antes = "export DIAGRED_VENTANA=3;"

    def test_lines_said_mid_sweep_stand_alone(self):
        # The results file cannot be made (a folder holds its name), which is
        # said as the sweep starts; a range too wide is read mid-sweep, one
        # host beyond the window, after the second verdict.
        os.mkdir(os.path.join(self.dir, "barrido.csv"))
        self.barrer("127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 127.0.0.0/8 127.0.0.6\n",
                    "sondeados 2 de ")
        self.soltar("127.0.0.1")
        self.esperar(lambda t: PAUSA in t, limite=60)
        lineas = [linea for linea in self.lineas() if linea]
        # Each line stands alone, after the verdict it follows; the status
        # line is gone.
        vivos = [f"El Ping 127.0.0.{i} responde correctamente." for i in range(1, 6)]
        self.assertEqual([linea for linea in lineas if linea.startswith(("El Ping", "diagred"))],
                         [no_normal("barrido.csv").decode().rstrip("\n")] + vivos[:2] +
                         ["diagred: el rango 127.0.0.0/8 tiene mas de 65536 direcciones (/16 "
                          "como mucho); no se sondea."] + vivos[2:] +
                         ["El Ping 127.0.0.0/8 NO responde.",
                          "El Ping 127.0.0.6 responde correctamente."] + lineas[-2:-1])
        self.assertRegex(lineas[-2], r"^diagred: responden 6 de 7 hosts \([0-9]+,[0-9] s\)\.$")
        self.assertFalse([linea for linea in lineas if "sondeados" in linea], lineas)
        self.salir()


class TerminalParada(AvanceYAvisos):
    LENTOS = ["127.0.0.1", "127.0.0.2"]

    def test_terminal_stopped_while_the_status_line_shows(self):
        # Ctrl-S stops the terminal while the status line shows. The sweep
        # goes on: a probe that ends meanwhile is taken, the status line
        # waits, and the first verdict is given (ips.txt written); the verdict
        # and the line that says the results file cannot be made wait for the
        # terminal. Ctrl-Q lets them out, each line whole and alone, the
        # status line gone.
        os.mkdir(os.path.join(self.dir, "barrido.csv"))
        self.barrer("127.0.0.1 127.0.0.2 127.0.0.3\n", "sondeados 1 de 3; responden 1")
        pid = self.programa()
        consola = os.open(f"/proc/{pid}/fd/2", os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        self.addCleanup(os.close, consola)
        self.teclas("C-s")
        self.assertTrue(esperar_estado(lambda: not select.select([], [consola], [], 0)[1]))

        def sondeando(host):
            return any(host.encode() in (leer(f"/proc/{h}/cmdline") or b"").split(b"\0")
                       for h in hijos(pid))
        self.assertTrue(sondeando("127.0.0.2"))
        self.soltar("127.0.0.2")
        self.assertTrue(esperar_estado(lambda: not sondeando("127.0.0.2")))

        # The status line's turn comes: it must wait, not the sweep.
        self.rondas(pid, lambda: esperando_en(pid, "write"))
        self.soltar("127.0.0.1")
        ips = os.path.join(self.dir, "ips.txt")
        self.assertTrue(esperar_estado(lambda: b"127.0.0.1" in (leer(ips) or b"") and
                                       esperando_en(pid, "write")))
        self.teclas("C-q")
        self.esperar(lambda t: PAUSA in t, limite=60)
        lineas = self.lineas()
        self.assertEqual([linea for linea in lineas if linea.startswith("El Ping")],
                         [f"El Ping 127.0.0.{i} responde correctamente." for i in (1, 2, 3)])
        self.assertIn(no_normal("barrido.csv").decode().rstrip("\n"), lineas)
        self.assertNotIn("sondeados", self.pantalla(historia=True))
        self.salir()


class SalidaLlena(AvanceYAvisos):
    """Standard output is a pipe that the test fills and empties as it
    chooses; standard error, the terminal, shows the status line."""

    def preparar(self):
        super().preparar()
        fifo = os.path.join(self.raiz, "salida")
        os.mkfifo(fifo)
        self.tubo = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, self.tubo)
        self.lleno = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, self.lleno)
        fcntl.fcntl(self.tubo, fcntl.F_SETPIPE_SZ, 4096)
        self.leido = b""
        self.antes = f"exec >{shlex.quote(fifo)};"

    def vaciar(self):
        while True:
            try:
                trozo = os.read(self.tubo, 65536)
            except BlockingIOError:
                return
            self.leido += trozo.replace(b"#", b"")

    def leer_hasta(self, texto):
        self.assertTrue(esperar_estado(lambda: self.vaciar() or texto in self.leido),
                        self.leido)

    def test_last_verdicts_wait_for_standard_output(self):
        # Standard output is full when the last verdicts are given; once it
        # takes them, the status line, drawn again meanwhile, is gone before
        # the count is said.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        self.leer_hasta(b"(0) Salir del programa")
        self.teclas("1", "Enter")
        self.leer_hasta(b"Introduce la ruta")
        self.teclas("lista.txt", "Enter")
        self.esperar(lambda t: "sondeados 1 de 2; responden 1" in t)
        self.vaciar()
        try:
            while True:
                os.write(self.lleno, b"#" * 4096)
        except BlockingIOError:
            pass
        self.soltar("127.0.0.1")
        # Both verdicts given (their rows written) while they wait for
        # standard output.
        barrido = os.path.join(self.dir, "barrido.csv")
        self.assertTrue(esperar_estado(lambda: (leer(barrido) or b"").count(b"\n") == 3))
        self.esperar(lambda t: "sondeados" not in t)
        self.leer_hasta(b"Presione una tecla")
        self.assertIn(responde("127.0.0.1") + responde("127.0.0.2") + b"\n" + PAUSA.encode(),
                      self.leido)
        texto = self.esperar(lambda t: "diagred: responden" in t)
        self.assertNotIn("sondeados", self.pantalla(historia=True))
        lineas = [linea.rstrip() for linea in texto.splitlines() if linea.strip()]
        self.assertRegex(lineas[-1], r"^diagred: responden 2 de 2 hosts \([0-9]+,[0-9] s\)\.$")
        self.teclas("x")
        self.leer_hasta(b"Especifica que opcion")
        self.teclas("0", "Enter")
        self.assertEqual(self.terminado(), b"0\n")


class AvanceDeNuevo(AvanceYAvisos):
    LENTOS = ["127.0.0.1", "127.0.0.2"]

    def test_status_line_drawn_again_after_a_verdict(self):
        # The first verdict clears the status line from the screen; while the
        # second host is slow, the line comes back as it stood, unchanged.
        # Another program holds ips.txt, so that the first verdict waits
        # while the status line counts its probe.
        ips = open(self.fichero("ips.txt", ""), "rb")
        self.addCleanup(ips.close)
        fcntl.flock(ips, fcntl.LOCK_EX)
        self.barrer("127.0.0.1 127.0.0.2 127.0.0.3\n", "sondeados 1 de 3; responden 1")
        self.soltar("127.0.0.1")
        self.esperar(lambda t: "sondeados 2 de 3; responden 2" in t)
        fcntl.flock(ips, fcntl.LOCK_UN)
        texto = self.esperar(lambda t: "El Ping 127.0.0.1 responde" in t and
                             "sondeados 2 de 3; responden 2" in t)
        finales = [linea.rstrip() for linea in texto.splitlines() if linea.strip()]
        self.assertEqual(finales[-2:], ["El Ping 127.0.0.1 responde correctamente.",
                                        "sondeados 2 de 3; responden 2"])
        self.soltar("127.0.0.2")
        self.esperar(lambda t: PAUSA in t, limite=60)
        self.assertNotIn("sondeados", self.pantalla(historia=True))
        self.salir()


class AvancePlazo(AvanceYAvisos):
    def preparar(self):
        # 127.0.0.9 never ends; the first host answers once the test lets it,
        # with no bound of its own meanwhile.
        escribir_ping(self.bin, f"r={shlex.quote(self.raiz)}\n"
                      "if [ \"$host\" = 127.0.0.9 ]; then exec sleep 987654; fi\n"
                      "while [ ! -e \"$r/suelta-$host\" ]; do sleep 0.01; done\n"
                      "answer\n")
        # One probe at a time: the next host starts once the first is stopped.
        self.antes = "export DIAGRED_VENTANA=1;"

    def test_status_line_counts_a_probe_stopped_at_its_bound(self):
        # The first host is stopped at its bound of 10 s: while the next one
        # is held, the status line counts it as probed, and not answered.
        self.barrer("127.0.0.9 127.0.0.1\n", "sondeados 0 de 2; responden 0")
        self.esperar(lambda t: "El Ping 127.0.0.9 NO responde." in t and
                     "sondeados 1 de 2; responden 0" in t, limite=60)
        self.soltar("127.0.0.1")
        self.esperar(lambda t: PAUSA in t, limite=60)
        self.assertEqual([linea for linea in self.lineas() if linea.startswith("El Ping")],
                         ["El Ping 127.0.0.9 NO responde.",
                          "El Ping 127.0.0.1 responde correctamente."])
        self.salir()


class InformeGrande(AvanceYAvisos):
    def preparar(self):
        super().preparar()
        # No room in any file (a size limit of 0, SIGXFSZ ignored as a shell's
        # trap leaves it): the first host's report cannot be written.
        self.antes = "trap '' XFSZ; ulimit -f 0;"

    def test_report_that_cannot_be_written_while_the_status_line_shows(self):
        self.barrer("127.0.0.1 127.0.0.2 127.0.0.3\n", "sondeados 2 de 3; responden 2")
        self.soltar("127.0.0.1")
        self.assertEqual(self.terminado(), b"1\n")
        lineas = self.lineas()
        self.assertIn(no_se_escribe(b"el fichero supera el maximo que permite el sistema")
                      .decode().rstrip("\n"), lineas)
        self.assertFalse([linea for linea in lineas if "sondeados" in linea], lineas)


if __name__ == "__main__":
    unittest.main()
