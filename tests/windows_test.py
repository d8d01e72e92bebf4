"""Transcripts of the Windows program under wine, in a throw-away prefix inside
the build folder, with the layer's own command interpreter and ping.exe."""

import ctypes
import errno
import os
import pty
import re
import select
import shutil
import shlex
import signal
import subprocess
import sys
import time
import tty
import unittest
import uuid

import llamadas

from transcripcion import (BANNER1, BANNER2, BANNER3, MENU, NO_ABRE, NO_COMPARA, PRIMER_DNS,
                           SEGUNDO_DNS, Tmux, Transcripcion, es_root, espacios_de_red,
                           esperar_estado, fuera, leer, mas_rapida_de, matar_si, no_normal,
                           no_responde, orden_como, pareja, recuentos, responde, sin_adaptador,
                           sin_lista, sin_respuesta)

EXE = os.environ.get("DIAGRED_EXE", "")
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
# The layer's interpreter prints its own prompt and no line end after the key.
PAUSA_WINE = b"Press any key to continue... "
PAUSA_WINE_ES = b"Pulse cualquier tecla para continuar... "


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


def del_prefijo(pid, prefijo):
    """Whether the process is a program of that wine prefix."""
    try:
        entorno = (leer(f"/proc/{pid}/environ") or b"").split(b"\0")
    except OSError:
        # One the test may not read (a container's first process): no
        # program of a prefix.
        return False
    return f"WINEPREFIX={prefijo}".encode() in entorno


def procesos(texto, prefijo=None):
    """The processes whose command line holds the text; with a prefix, only
    those of that wine prefix, as another test's may hold the same text."""
    hallados = []
    for pid in os.listdir("/proc"):
        if pid.isdigit() and pid != str(os.getpid()):
            linea = leer(f"/proc/{pid}/cmdline") or b""
            if texto.encode() not in linea.replace(b"\0", b" "):
                continue
            if prefijo is not None and not del_prefijo(pid, prefijo):
                continue
            hallados.append(int(pid))
    return hallados


def sin_procesos(texto, prefijo=None, segundos=30):
    """Whether no process holds the text, giving them some seconds to go."""
    limite = time.monotonic() + segundos
    while procesos(texto, prefijo) and time.monotonic() < limite:
        time.sleep(0.05)
    return not procesos(texto, prefijo)


def abierto_de_nuevo(ruta, segundos):
    """Whether some process opens the file within the seconds given, as the
    kernel tells it (inotify)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    try:
        if libc.inotify_add_watch(fd, os.fsencode(ruta), 0x20) < 0:  # IN_OPEN
            raise OSError(ctypes.get_errno(), ruta)
        listos, _, _ = select.select([fd], [], [], segundos)
        return bool(listos)
    finally:
        os.close(fd)


class Consola:
    """A program under wine with a terminal of the test's own for its standard
    input and output, on which wine makes it a console of its own, as Explorer
    makes one for a program opened with a double click."""

    def __init__(self, orden, cwd, env, error=False, salida=None):
        self.maestro, esclavo = pty.openpty()
        # Raw from the start, as wine sets it: a key typed before wine has
        # set the terminal reaches it unchanged (no CR made into LF). With
        # `error`, standard error is that console too; `salida`, a file,
        # takes standard output instead.
        tty.setraw(esclavo)
        self.proceso = subprocess.Popen(orden, stdin=esclavo, stdout=salida or esclavo,
                                        stderr=esclavo if error else subprocess.DEVNULL, cwd=cwd,
                                        env=env, start_new_session=True)
        os.close(esclavo)
        self.visto = b""

    def visible(self):
        """What the terminal shows, without the console's control sequences
        and blanks, which it draws as cursor moves."""
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", self.visto).replace(b" ", b"")

    def esperar(self, texto, segundos=60):
        """Whether the text (blanks aside) shows on the terminal within the
        seconds given; what is read until then is kept."""
        texto = texto.replace(b" ", b"")
        limite = time.monotonic() + segundos
        while texto not in self.visible() and time.monotonic() < limite:
            listos, _, _ = select.select([self.maestro], [], [], 0.1)
            if listos:
                try:
                    self.visto += os.read(self.maestro, 4096)
                except OSError:  # the terminal's other end closed
                    break
        return texto in self.visible()

    def teclear(self, texto):
        os.write(self.maestro, texto)

    def cerrar(self):
        if self.proceso.poll() is None:
            os.killpg(self.proceso.pid, signal.SIGKILL)
        self.proceso.wait(timeout=30)
        os.close(self.maestro)


def entorno():
    return {"WINEPREFIX": os.path.join(os.path.dirname(EXE), "wine-prefix"), "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=", "DISPLAY": ""}


# What a wine program says when it starts just as its prefix's server ends:
# wine starts the server with no wait (-p0), so it ends the moment its last
# program does, and a program that connects then never runs.
SIN_SERVIDOR = b"wine client error:0: recvmsg: Connection reset by peer"


def nunca_corrio(codigo, error):
    """Whether a wine program that printed nothing never ran: its server was
    ending as it started, or wine gave up before the program's first
    instruction, with status 1 and not a word (seen about once in 500 starts
    beside a busy loop per core). The program itself always shows its menu
    first, or says why it cannot."""
    return SIN_SERVIDOR in error or (codigo == 1 and not sin_wine(error).strip())


def servidor_que_espera(prueba, env, heredado=None):
    """Keeps the prefix's server up for the whole class, however its programs
    are started, by hand or not: the one that wine started (or one that a
    killed run left) is ended, and one that stays 300 s after its last
    program takes its place; it is ended with the class (or ends by itself,
    should the class be killed). `heredado` sets what the new one inherits."""
    subprocess.run([WINESERVER, "-k"], env=env, capture_output=True, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=60)
    # Programs of the prefix that outlived a server killed outright (one that
    # only sleeps never asks it for anything) are left from a killed run, and
    # no server ends them now: the tests would take them for their own.
    for pid in procesos("", env["WINEPREFIX"]):
        matar_si(pid, lambda p: del_prefijo(p, env["WINEPREFIX"]))
    if not sin_procesos("", env["WINEPREFIX"]):
        raise RuntimeError(f"quedan procesos de wine en {env['WINEPREFIX']}")
    # In the background as soon as it is up: nothing of it for run to wait for.
    subprocess.run([WINESERVER, "-p300"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, preexec_fn=heredado, timeout=60)
    # Its services (services.exe and the programs it starts) live as long,
    # and keep the streams of the program that started them: started now,
    # on none, so that no program's output stays open after it ends.
    subprocess.run([WINE, "wineboot"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    prueba.addClassCleanup(subprocess.run, [WINESERVER, "-k"], env=env, capture_output=True,
                           timeout=60)


# What wine itself says when a thread of a program that is ending meets its
# server's socket already closed ("wine client error:108: sendmsg: Bad file
# descriptor", ntdll's server_protocol_perror): wine's line on the stream it
# shares with the program, never the program's, and only under load. It is
# written in two pieces, so a program ended between them leaves the first
# alone at the stream's end.
DE_WINE = re.compile(rb"wine client error:[0-9a-f]+: (?:[a-z]+: [^\n]*\n|[^\n]*\Z)")


def sin_wine(texto):
    """A stream of a wine program without the lines that wine itself adds."""
    return DE_WINE.sub(b"", texto)


class ConWine(Transcripcion):
    def ejecutar(self, entrada, timeout=120, orden=None, entorno=None, heredado=None):
        """As Transcripcion runs it; a wine program that never ran, because
        its server was ending as it started, is started again."""
        for _ in range(3):
            salida, codigo, error = super().ejecutar(entrada, timeout, orden, entorno, heredado)
            if salida or not nunca_corrio(codigo, error):
                break
        return salida, codigo, sin_wine(error)


@unittest.skipUnless(EXE and os.path.exists(EXE) and os.path.exists(WINE),
                     "falta diagred.exe o wine")
class Windows(ConWine):
    @classmethod
    def setUpClass(cls):
        # The first start makes the prefix.
        env = dict(os.environ, **entorno())
        subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
        servidor_que_espera(cls, env)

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
                  rb"([^\r\n]*)\r\n" + re.escape(PAUSA_WINE + crlf(MENU)))
        hallado = re.fullmatch(patron, salida[len(inicio):])
        self.assertIsNotNone(hallado, salida)
        # The verdict follows from the averages printed.
        self.assertEqual(hallado.group(3), mas_rapida_de("127.0.0.1", int(hallado.group(1)),
                                                         "127.0.0.2", int(hallado.group(2))))
        self.assertRegex(leer(os.path.join(self.dir, "ips.txt")), rb"ms\r\n$")

    def test_option_like_hosts_run_nothing(self):
        self.fichero("ips.txt", "anterior: Average = 12ms\r\n")
        esperado = crlf(MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS + no_responde("-t") +
                        sin_respuesta("-t") + no_responde("/t") + sin_respuesta("/t") +
                        NO_COMPARA) + PAUSA_WINE
        self.assertEqual(self.windows("3\n-t\n/t\n"), (esperado, 1))
        self.assertEqual(leer(os.path.join(self.dir, "ips.txt")), b"")

    def test_loopback_adapter_from_the_own_report(self):
        # Wine's utilities are not in Spanish: the report is diagred's own.
        salida, codigo = self.windows("2\nlo\n0\n")
        lista = leer(os.path.join(self.dir, "interfaces.txt"))
        self.assertIn(b"Bucle invertido  lo\r\n", lista)
        self.assertEqual((salida, codigo), (crlf(
            MENU + BANNER2 + b"Introduce el nombre del adaptador de red del que quieres conocer "
            b"la configuracion.\n") + lista + crlf(
                b"Introduce el nombre:\nEl adapatador es: lo\n\n\n"
                b"La IP es : 127.0.0.1\n\nLa mascara subred es : 255.0.0.0\n\n"
                b"La puerta de enlace es : \n\n") + PAUSA_WINE + crlf(MENU), 0))
        self.assertTrue(leer(os.path.join(self.dir, "configred.txt")).startswith(
            b"\r\nConfiguracion IP de Windows\r\n\r\nAdaptador de bucle invertido lo:\r\n"))

    def test_adapter_report_runs_to_its_end(self):
        # The adapter with DNS servers that comes last in wine's report, as
        # this machine's network gives it: each run reads its section to the
        # end and appends its servers to the log.
        self.windows("2\nlo\n0\n")
        secciones = re.findall(rb"\r\nAdaptador de [^\r\n]* ([^ \r\n]+):\r\n\r\n((?:   [^\r\n]*\r\n|"
                               rb" {39}[^\r\n]*\r\n)*)",
                               leer(os.path.join(self.dir, "configred.txt")))
        con_dns = [(nombre, cuerpo) for nombre, cuerpo in secciones if b"Servidores DNS" in cuerpo]
        if not con_dns:
            self.skipTest("wine no da aqui ningun adaptador con servidores DNS")
        nombre, cuerpo = con_dns[-1]
        lineas = cuerpo.split(b"\r\n")
        i = next(k for k, linea in enumerate(lineas) if b"Servidores DNS" in linea)
        servidores = [lineas[i][47:]] + [linea[39:] for linea in lineas[i + 1:]
                                         if linea.startswith(b" " * 39)]
        for f in ("interfacesconf.txt", "interfacesdns.txt"):
            os.remove(os.path.join(self.dir, f))
        for _ in range(2):
            salida, codigo = self.windows(f"2\n{nombre.decode()}\n0\n")
            self.assertEqual(codigo, 0)
            self.assertIn(crlf(b"Introduce el nombre:\nEl adapatador es: " + nombre + b"\n\n"),
                          salida)
            self.assertIn(crlf(b"El primer DNS es : " + servidores[0] + b"\n\n"), salida)
            self.assertTrue(salida.endswith(PAUSA_WINE + crlf(MENU)), salida)
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")),
                         (nombre + b"\r\n") * 2)
        self.assertEqual(leer(os.path.join(self.dir, "interfacesdns.txt")),
                         b"".join(x + b"\r\n" for x in servidores[:3]) * 2)


@unittest.skipUnless(EXE and os.path.exists(EXE) and os.path.exists(WINE) and espacios_de_red(),
                     "falta diagred.exe o wine, o no se pueden crear espacios de nombres de red")
class AdaptadorEnEspacio(ConWine):
    """The adapters as the Windows program reads them through the IP helper
    API, in a network namespace of the test's own: wine's server and its
    services, which answer that API, start inside it."""

    @classmethod
    def setUpClass(cls):
        cls.prefijo = os.path.join(os.path.dirname(EXE), "wine-prefix-espacio")
        cls.env = dict(entorno(), WINEPREFIX=cls.prefijo)
        env = dict(os.environ, **cls.env)
        subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
        subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=300)

    def setUp(self):
        super().setUp()
        self.red = pareja(self, "diagred-wa")
        # What runs in the namespace ends before it is removed.
        self.addCleanup(subprocess.run, [WINESERVER, "-k"], env=dict(os.environ, **self.env),
                        capture_output=True, timeout=60)
        self.red.ip("route", "add", "default", "via", "198.51.100.1", "dev", "eth0")
        # A third adapter, down, with an address of its own.
        self.red.ip("link", "add", "eth2", "type", "veth", "peer", "name", "eth3")
        self.red.ip("addr", "add", "198.51.100.77/26", "dev", "eth2")

    def test_adapter_address_mask_gateway_and_servers(self):
        # Four servers in resolv.conf, one of them IPv6: the system's resolver
        # keeps three, and so does the report. eth1 has no gateway; eth2 and
        # its peer are down, and wine gives them no address: only the servers
        # are said.
        self.red.resolv(["203.0.113.53", "2001:db8::35", "198.51.100.53", "203.0.113.54"])
        servidores = (b"   Servidores DNS. . . . . . . . . . . . . . : 203.0.113.53\n" +
                      b" " * 39 + b"2001:db8::35\n" + b" " * 39 + b"198.51.100.53\n"
                      b"   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\n")

        def seccion(nombre, ip=b"", mascara=b"", pasarela=b""):
            if not ip:
                cuerpo = b"   Estado de los medios. . . . . . . . . . . : medios desconectados\n"
            else:
                cuerpo = (b"   Direccion IPv4. . . . . . . . . . . . . . : " + ip + b"\n"
                          b"   Mascara de subred . . . . . . . . . . . . : " + mascara + b"\n"
                          b"   Puerta de enlace predeterminada . . . . . : " + pasarela + b"\n")
            return b"Adaptador de Ethernet " + nombre + b":\n\n" + cuerpo + servidores + b"\n"
        configuracion = crlf(
            b"\nConfiguracion IP de Windows\n\nAdaptador de bucle invertido lo:\n\n"
            b"   Direccion IPv4. . . . . . . . . . . . . . : 127.0.0.1\n"
            b"   Mascara de subred . . . . . . . . . . . . : 255.0.0.0\n"
            b"   Puerta de enlace predeterminada . . . . . : \n"
            b"   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\n\n" +
            seccion(b"eth1", b"203.0.113.9", b"255.255.255.128") +
            seccion(b"eth0", b"198.51.100.2", b"255.255.255.0", b"198.51.100.1") +
            seccion(b"eth3") + seccion(b"eth2"))
        lista = crlf(
            b"\nEstado de admin.  Estado          Tipo             Nombre de interfaz\n" +
            b"-" * 73 + b"\n"
            b"Habilitado        Conectado       Bucle invertido  lo\n"
            b"Habilitado        Conectado       Dedicado         eth1\n"
            b"Habilitado        Conectado       Dedicado         eth0\n"
            b"Habilitado        Desconectado    Dedicado         eth3\n"
            b"Habilitado        Desconectado    Dedicado         eth2\n\n")
        dns = (b"El primer DNS es : 203.0.113.53\n\nEl segundo dns es : 2001:db8::35\n\n"
               b"El tercer dns es: 198.51.100.53\n\n")
        casos = [("eth0", b"198.51.100.2", b"255.255.255.0", b"198.51.100.1"),
                 ("eth1", b"203.0.113.9", b"255.255.255.128", b""), ("eth2", b"", b"", b"")]
        for nombre, ip, mascara, pasarela in casos:
            with self.subTest(nombre):
                salida, codigo, error = self.ejecutar(
                    f"2\n{nombre}\n0\n", orden=self.red.orden(WINE, EXE), entorno=self.env,
                    timeout=120)
                self.assertEqual((error, codigo), (b"", 0))
                self.assertEqual(leer(os.path.join(self.dir, "configred.txt")), configuracion)
                self.assertEqual(leer(os.path.join(self.dir, "interfaces.txt")), lista)
                self.assertEqual(salida, crlf(
                    MENU + BANNER2 + b"Introduce el nombre del adaptador de red del que quieres "
                    b"conocer la configuracion.\n") + lista + crlf(
                        b"Introduce el nombre:\nEl adapatador es: " + nombre.encode() +
                        b"\n\n\n" + (b"La IP es : " + ip + b"\n\nLa mascara subred es : " +
                                     mascara + b"\n\nLa puerta de enlace es : " + pasarela +
                                     b"\n\n" if ip else b"") + dns) +
                    PAUSA_WINE + crlf(MENU))


@unittest.skipUnless(EXE and os.path.exists(EXE), "falta diagred.exe")
class Manifiesto(unittest.TestCase):
    def test_the_exe_states_the_windows_it_runs_on(self):
        # Windows 10 and 11 share one identifier; the program runs as its user.
        with open(EXE, "rb") as f:
            datos = f.read()
        self.assertIn(b'<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', datos)
        self.assertIn(b'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>', datos)


SUSTITUTO = os.path.join(os.path.dirname(EXE), "sustituto.exe")
RETENER = os.path.join(os.path.dirname(EXE), "retener.exe")
RIVAL = os.path.join(os.path.dirname(EXE), "rival.exe")
ABRIR = os.path.join(os.path.dirname(EXE), "abrir.exe")
# Where wine keeps a file's hidden and system attributes.
ATRIBUTOS_DOS = "user.DOSATTRIB"
PAGINAS = os.path.join(os.path.dirname(EXE), "paginas.exe")
UTILIDADES = ("ping.exe", "ipconfig.exe", "netsh.exe")
# What the stand-in for ping.exe prints, whatever the host.
INFORME_SUSTITUTO = (b"\r\nPinging 127.0.0.1 with 32 bytes of data:\r\n"
                     b"Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n\r\n"
                     b"Ping statistics for 127.0.0.1:\r\n"
                     b"    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
                     b"Approximate round trip times in milli-seconds:\r\n"
                     b"    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n")


# Each working file, a run that reaches it with "lista.txt" holding 127.0.0.1,
# and what the run prints when the file cannot be written.
DE_TRABAJO = [
    ("ips.txt", "1\nlista.txt\n0\n",
     crlf(MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n127.0.0.1\n\n")),
] + [(nombre, "2\nlo\n0\n", crlf(MENU + BANNER2 + NO_ABRE))
     for nombre in ("configred.txt", "interfaces.txt", "interfacesdns.txt", "interfacesconf.txt")]


def no_se_escribe_windows(nombre, codigo):
    """What standard error says when a working file cannot be written, with
    the system's code."""
    return (b'diagred: no se puede escribir "' + nombre.encode() +
            b'" en la carpeta de trabajo (error %d del sistema).\r\n' % codigo)


def atributos_dos(ruta):
    """The hidden, system and read-only bits wine keeps for a name; 0 when it
    keeps none."""
    try:
        return int(os.getxattr(ruta, ATRIBUTOS_DOS), 16) & 0x7
    except OSError:
        return 0


def primera_diferencia(esperado, dado):
    """The bytes around where the given output first leaves the expected
    text, from where the latter's first 64 bytes are found."""
    inicio = max(dado.find(esperado[:64]), 0)
    i = next((k for k, (a, b) in enumerate(zip(esperado, dado[inicio:])) if a != b),
             len(esperado))
    desde = max(i - 20, 0)
    return f"esperado {esperado[desde:i + 20]!r}, dado {dado[inicio + desde:inicio + i + 20]!r}"


def ruta_windows(ruta):
    return "Z:" + ruta.replace("/", "\\")


def temporales_de(prefijo):
    """Files of the program's own left in a wine prefix's temporary folders
    (scripts/mutantes empties them after each change too)."""
    usuarios = os.path.join(prefijo, "drive_c", "users")
    return [os.path.join(d, f) for d, _, fs in os.walk(usuarios) for f in fs
            if f.startswith(("diagred-", "drp"))]


def con_temporal(carpeta):
    """How to start the program from cmd with TMP and TEMP set to the
    Windows path `carpeta`."""
    return [WINE, "cmd", "/d", "/c", f"set TMP={carpeta}&& set TEMP={carpeta}&& "
            f"{ruta_windows(EXE)}"]


@unittest.skipUnless(EXE and os.path.exists(EXE) and os.path.exists(WINE) and
                     os.path.exists(SUSTITUTO), "falta diagred.exe, sustituto.exe o wine")
class Sustitutos(ConWine):
    """The Windows program with stand-ins of the test's own in place of the
    system's ping.exe, ipconfig.exe and netsh.exe, in a prefix of their own:
    each run of one leaves a line in a log. The classes below it hold the
    tests, by concern."""

    sustitutos = True

    @classmethod
    def setUpClass(cls):
        # Each class takes a prefix of its own, so that ctest runs them side
        # by side; runs given one prefix (DIAGRED_PREFIJO_SUSTITUTOS) run
        # their classes one after another in it.
        cls.prefijo = (os.environ.get("DIAGRED_PREFIJO_SUSTITUTOS") or
                       os.path.join(os.path.dirname(EXE),
                                    "wine-prefix-sustitutos-" + cls.__name__.lower()))
        env = dict(os.environ, **dict(entorno(), WINEPREFIX=cls.prefijo))
        subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
        servidor_que_espera(cls, env)
        # A run that was killed may have left the program's files behind, which
        # the checks of the temporary folder would take for this run's.
        for viejo in cls.temporales():
            os.remove(viejo)
        sistema = os.path.join(cls.prefijo, "drive_c", "windows", "system32")
        # Put in place whole, by rename: another run of the class in the same
        # prefix may be running the stand-in that is replaced.
        for nombre in UTILIDADES:
            nuevo = os.path.join(sistema, f".{nombre}.{os.getpid()}")
            shutil.copyfile(SUSTITUTO, nuevo)
            os.replace(nuevo, os.path.join(sistema, nombre))

    def setUp(self):
        super().setUp()
        self.addCleanup(self.mostrar_registro)

    def mostrar_registro(self):
        """When the test has failed, prints what the stand-ins logged: which
        of them wine ran, and which wrote their whole output."""
        resultado = self._outcome.result
        # A failure of a subtest is recorded under the subtest, which names
        # its test.
        if not any(getattr(prueba, "test_case", prueba) is self
                   for prueba, _ in resultado.failures + resultado.errors):
            return
        for nombre in ("registro.txt", "hechos.txt"):
            texto = (leer(os.path.join(self.raiz, nombre)) or b"").decode("utf-8", "replace")
            print(f"{nombre}:\n{texto}", file=sys.stderr)

    def correr(self, entrada, espanol=False, colgar="", marca="", timeout=150):
        """Runs the program with the stand-ins. A run in which wine never ran
        the stand-in of a host shown as silent (see `nunca_corrio`: no line
        of it in the log), or ended it before it had written its answer (no
        line of it among those done; unless stand-ins hang by design), while
        the program, which saw it end, said nothing, is run again."""
        registro = os.path.join(self.raiz, "registro.txt")
        hechos = os.path.join(self.raiz, "hechos.txt")
        for _ in range(3):
            antes, antes_hechos = len(leer(registro) or b""), len(leer(hechos) or b"")
            salida, codigo, error = self.ejecutar(entrada, orden=[WINE, EXE], timeout=timeout,
                                                  entorno=self.entorno(espanol, colgar, marca))
            nuevas = (leer(registro) or b"")[antes:].decode("utf-8", "replace")
            acabadas = (leer(hechos) or b"")[antes_hechos:].decode("utf-8", "replace")
            mudos = [f"ping.exe {h.decode('latin-1')}"
                     for h in re.findall(rb"El Ping (\S+) NO responde", salida)]
            if error or all(m in nuevas and (colgar or f"{m}|" in acabadas) for m in mudos):
                break
        return salida, codigo

    def entorno(self, espanol=False, colgar="", marca=""):
        env = dict(entorno(), WINEPREFIX=self.prefijo,
                   WINEDLLOVERRIDES="mscoree,mshtml=;" + ",".join(UTILIDADES) + "=n",
                   DIAGRED_REGISTRO=ruta_windows(os.path.join(self.raiz, "registro.txt")),
                   DIAGRED_HECHOS=ruta_windows(os.path.join(self.raiz, "hechos.txt")),
                   DIAGRED_COLGAR=colgar, DIAGRED_MARCA=marca)
        if espanol:
            env.update(LANG="es_ES.UTF-8", LC_ALL="es_ES.UTF-8")
        return env

    def con_servidor_retenido(self, nombres, decidir):
        """Replaces the class's server, for the rest of the test, by one whose
        calls named are held and decided (a Retencion): wine's server makes,
        empties and removes the programs' files itself. The class's comes back
        when the test ends, before the hold does."""
        env = dict(os.environ, **self.entorno())
        retencion = llamadas.Retencion(self, nombres, decidir)
        self.addCleanup(servidor_que_espera, self, env)
        servidor_que_espera(self, env, retencion.poner)
        return retencion

    def registro(self):
        """(program path, command line, standard handles, other files) per run."""
        texto = (leer(os.path.join(self.raiz, "registro.txt")) or b"").decode("utf-8")
        return [tuple(linea.split("|")) for linea in texto.splitlines()]

    @classmethod
    def temporales(cls):
        """Files of the program's own left in the prefix's temporary folders."""
        return temporales_de(cls.prefijo)

    def poner_atributos_dos(self, ruta, valor):
        """Gives a name wine's hidden and system bits, as attrib does."""
        try:
            os.setxattr(ruta, ATRIBUTOS_DOS, valor)
        except OSError as e:
            self.skipTest(f"el sistema de ficheros no guarda atributos extendidos: {e}")

    def retener(self, nombre):
        """Holds a working file without sharing, from another program, until
        the returned function lets it go."""
        marca = os.path.join(self.raiz, "retenido")
        for _ in range(3):
            p = subprocess.Popen([WINE, RETENER, ruta_windows(os.path.join(self.dir, nombre)),
                                  ruta_windows(marca)], env=dict(os.environ, **self.entorno()),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
            limite = time.monotonic() + 60
            while not os.path.exists(marca) and p.poll() is None and time.monotonic() < limite:
                time.sleep(0.01)
            # A holder that never ran, its server ending as it started, is
            # started again.
            if os.path.exists(marca) or p.poll() is None or SIN_SERVIDOR not in p.stderr.read():
                break
            p.stderr.close()

        def soltar():
            if os.path.exists(marca):
                os.remove(marca)
            p.wait(timeout=60)
            p.stderr.close()
        self.addCleanup(soltar)
        self.assertTrue(os.path.exists(marca))
        return soltar

    def nombre_tomado(self, nombre, entrada, esperado):
        """One working file name taken by a folder (and, for ips.txt, then by
        a pipe), as test_working_file_names_taken_by_folders checks it."""
        carpeta = os.path.join(self.dir, nombre)
        self.poner_atributos_dos(carpeta, b"0x16")
        salida, codigo, error = self.ejecutar(entrada, orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual((salida, codigo), (esperado, 1))
        aviso = (b'diagred: "' + nombre.encode() +
                 b'" no es un fichero normal; no se escribe en el.\r\n')
        self.assertEqual(error, aviso)
        self.assertEqual(os.listdir(carpeta), ["dentro"])
        self.assertEqual(atributos_dos(carpeta), 0x6)
        # Both streams on one pipe, as `2>&1` gives them: the line that says
        # why stands where it was said, after what the check had printed (the
        # C library buffers a standard error that is no character device).
        r = subprocess.run([WINE, EXE], input=entrada.encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, cwd=self.dir,
                           env=dict(os.environ, **self.entorno()), timeout=150)
        final = crlf(NO_ABRE) if esperado.endswith(crlf(NO_ABRE)) else b""
        self.assertEqual((sin_wine(r.stdout), r.returncode),
                         (esperado[:len(esperado) - len(final)] + aviso + final, 1))
        shutil.rmtree(carpeta)
        # A pipe (a Linux FIFO, which wine shows as one) is no file either,
        # where the file is opened rather than replaced.
        if nombre == "ips.txt":
            os.mkfifo(carpeta)
            salida, codigo, error = self.ejecutar(entrada, orden=[WINE, EXE],
                                                  entorno=self.entorno(), timeout=150)
            os.remove(carpeta)
            self.assertEqual((salida, codigo, error), (esperado, 1, aviso))

    def como_usuario(self):
        """The command and environment that run the program under wine as an
        ordinary user, with the stand-ins, in a prefix of that user's own (wine
        takes no prefix of another user's). Root writes any file, as a Windows
        administrator does not: as root, the run is as nobody, with the working
        folder and the program's copy given to that user."""
        if not es_root():
            return [WINE, EXE], self.entorno()
        if not shutil.which("setpriv"):
            self.skipTest("como root hace falta setpriv para correr como otro usuario")
        exe = os.path.join(self.raiz, "diagred.exe")
        shutil.copy(EXE, exe)
        prefijo = os.path.join(self.raiz, "prefijo")
        os.mkdir(prefijo)
        for d, carpetas, ficheros in os.walk(self.raiz):
            for nombre in [d] + [os.path.join(d, f) for f in carpetas + ficheros]:
                os.chown(nombre, 65534, 65534)
        env = dict(self.entorno(), WINEPREFIX=prefijo, HOME=self.raiz)
        r = subprocess.run(orden_como(65534, 65534, [WINE, "wineboot", "-i"]),
                           env=dict(os.environ, **env),
                           capture_output=True, timeout=300)
        sistema = os.path.join(prefijo, "drive_c", "windows", "system32")
        if r.returncode != 0 or not os.path.isdir(sistema):
            self.fail(f"wineboot como nobody: {r.returncode} {r.stderr[-500:]}")
        for nombre in UTILIDADES:
            shutil.copyfile(SUSTITUTO, os.path.join(sistema, nombre))
            os.chown(os.path.join(sistema, nombre), 65534, 65534)
        return orden_como(65534, 65534, [WINE, exe]), env

    def disco_lleno(self, ruta, libres, vacios=()):
        """A small file system of its own mounted at the folder `ruta` (made
        if need be), with the empty files `vacios`, filled but for `libres`
        pages of 4 KiB; unmounted in the test's clean-up."""
        os.makedirs(ruta, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "diagred", ruta], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", ruta], capture_output=True, check=False)
        for nombre in vacios:
            open(os.path.join(ruta, nombre), "wb").close()
        relleno = os.path.join(ruta, "relleno")
        with open(relleno, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
        os.truncate(relleno, os.path.getsize(relleno) - 4096 * libres)


class Utilidades(Sustitutos):
    """The system utilities, by full path, each in its job and bounded:
    what they are given, what their reports say, and what is left of them."""

    def test_system_utilities_by_full_path_with_their_report_and_nul_only(self):
        self.fichero("lista.txt", "127.0.0.1\r\n")
        for planta in ("netsh.bat", "ipconfig.bat", "ping.bat", "cmd.bat"):
            self.fichero(planta, "@echo plantado> plantado.txt\r\n")
        shutil.copyfile(SUSTITUTO, os.path.join(self.dir, "ping.exe"))
        salida, codigo = self.correr("1\nlista.txt\n2\nlo\n0\n", espanol=True)
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(responde("127.0.0.1")), salida)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "plantado.txt")))
        self.assertEqual(self.registro(), [
            ("C:\\windows\\system32\\ping.exe", "ping.exe 127.0.0.1", "caracter disco", ""),
            ("C:\\windows\\system32\\ipconfig.exe", "ipconfig.exe /all", "caracter disco", ""),
            ("C:\\windows\\system32\\netsh.exe", "netsh.exe interface show interface",
             "caracter disco", "")])

    def test_hanging_utility_and_its_child_end_at_the_bound(self):
        marca = "diagred-" + uuid.uuid4().hex
        salida, codigo = self.correr("2\nlo\n0\n", espanol=True, colgar="netsh.exe",
                                     marca=marca, timeout=300)
        self.assertEqual(codigo, 0)
        # The layer's interpreter pauses in Spanish here.
        self.assertTrue(salida.endswith(b"continuar... " + crlf(MENU)), salida)
        self.assertTrue(any(marca in linea for _, linea, _, _ in self.registro()))
        self.assertTrue(sin_procesos(marca))
        self.assertTrue(sin_procesos("netsh.exe interface show interface", self.prefijo))

    def test_hanging_probe_ends_at_its_bound(self):
        # A ping.exe that never ends is stopped, with its child, once its 60 s
        # have passed, and not before.
        marca = "diagred-" + uuid.uuid4().hex
        self.fichero("lista.txt", "127.0.0.1\r\n")
        inicio = time.monotonic()
        salida, codigo = self.correr("1\nlista.txt\n0\n", colgar="ping.exe", marca=marca,
                                     timeout=200)
        self.assertGreaterEqual(time.monotonic() - inicio, 60)
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(no_responde("127.0.0.1")), salida)
        self.assertTrue(any(marca in linea for _, linea, _, _ in self.registro()))
        self.assertTrue(sin_procesos(marca))
        self.assertTrue(sin_procesos("ping.exe 127.0.0.1", self.prefijo))

    @fuera
    def test_killed_mid_probe_leaves_no_child(self):
        marca = "diagred-" + uuid.uuid4().hex
        self.fichero("lista.txt", "127.0.0.77\r\n")
        env = dict(os.environ, **self.entorno(colgar="ping.exe", marca=marca))
        p = subprocess.Popen([WINE, EXE], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             cwd=self.dir, env=env)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        limite = time.monotonic() + 60
        while not any(marca in r[1] for r in self.registro()) and time.monotonic() < limite:
            time.sleep(0.05)
        self.assertTrue(procesos(marca))
        p.kill()
        p.wait(timeout=30)
        p.stdin.close()
        self.assertTrue(sin_procesos(marca))
        self.assertTrue(sin_procesos("ping.exe 127.0.0.77", self.prefijo))
        # The probe's report went with it: wine's server closes a killed
        # program's handles once it sees it gone, not by the time it is reaped.
        self.assertTrue(esperar_estado(lambda: self.temporales() == []), self.temporales())

    def test_utility_that_cannot_start_is_said_once(self):
        # ping.exe is missing from the system folder: each host reads "NO
        # responde" and standard error says why, once, with the system's code.
        ping = os.path.join(self.prefijo, "drive_c", "windows", "system32", "ping.exe")
        os.rename(ping, ping + ".aparte")
        self.addCleanup(os.rename, ping + ".aparte", ping)
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\r\n")
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual((codigo, error), (0, b"diagred: no se ha podido ejecutar ping.exe "
                                              b"(error 2 del sistema).\r\n"))
        self.assertIn(crlf(no_responde("127.0.0.1") + no_responde("127.0.0.2")), salida)
        self.assertEqual(self.registro(), [])

    def test_report_utility_that_cannot_start_is_said(self):
        # ipconfig.exe or netsh.exe missing from the system folder of a
        # Spanish Windows: standard error says why, with the system's code,
        # and the check goes on with the program's own report.
        sistema = os.path.join(self.prefijo, "drive_c", "windows", "system32")
        for utilidad in ("ipconfig.exe", "netsh.exe"):
            with self.subTest(utilidad):
                ruta = os.path.join(sistema, utilidad)
                os.rename(ruta, ruta + ".aparte")
                try:
                    salida, codigo, error = self.ejecutar(
                        "2\nlo\n0\n", orden=[WINE, EXE], timeout=150,
                        entorno=self.entorno(espanol=True))
                finally:
                    os.rename(ruta + ".aparte", ruta)
                self.assertEqual((codigo, error), (0, b"diagred: no se ha podido ejecutar " +
                                                   utilidad.encode() +
                                                   b" (error 2 del sistema).\r\n"))
                self.assertIn(crlf(b"La IP es : 127.0.0.1\n"), salida)

    def test_spanish_report_of_ipconfig_is_read(self):
        # A Spanish Windows: ipconfig's report, in its layout and its OEM
        # code page, is kept in configred.txt as it wrote it, and read.
        informe = crlf(
            b"\nConfiguraci\xa2n IP de Windows\n\n"
            b"Adaptador de Ethernet Ethernet 2:\n\n"
            b"   Direcci\xa2n IPv4. . . . . . . . . . . . . . : 198.51.100.7\n"
            b"   M\xa0scara de subred . . . . . . . . . . . . : 255.255.255.0\n"
            b"   Puerta de enlace predeterminada . . . . . : 198.51.100.1\n"
            b"   Servidores DNS. . . . . . . . . . . . . . : 203.0.113.53\n" + b" " * 39 +
            b"203.0.113.54\n\n")
        ruta = os.path.join(self.raiz, "ipconfig.txt")
        with open(ruta, "wb") as f:
            f.write(informe)
        salida, codigo, error = self.ejecutar(
            "2\nEthernet 2\n0\n", orden=[WINE, EXE], timeout=150,
            entorno=dict(self.entorno(espanol=True), DIAGRED_INFORME=ruta_windows(ruta)))
        self.assertEqual((codigo, error), (0, b""))
        self.assertIn(crlf(b"La IP es : 198.51.100.7\n\nLa mascara subred es : 255.255.255.0\n"),
                      salida)
        self.assertEqual(leer(os.path.join(self.dir, "configred.txt")), informe)

    def test_report_of_another_language_is_replaced(self):
        # A Spanish UI whose ipconfig does not write the Spanish layout, as a
        # partial language pack gives: the program's own report is read. The
        # check runs again in the same program: nothing of the first run
        # still holds the report.
        salida, codigo, error = self.ejecutar("2\nlo\n2\nlo\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(espanol=True), timeout=150)
        self.assertEqual((codigo, error), (0, b""))
        self.assertEqual(salida.count(
            crlf(b"La IP es : 127.0.0.1\n\nLa mascara subred es : 255.0.0.0\n")), 2)
        self.assertTrue(leer(os.path.join(self.dir, "configred.txt")).startswith(
            b"\r\nConfiguracion IP de Windows\r\n"))
        self.assertIn("ipconfig.exe /all", [r[1] for r in self.registro()])

    def test_reports_of_probes_gone_once_the_sweep_ends(self):
        # Each probe's report is a temporary file that goes with its handle:
        # once the sweep has ended, while the program waits at the pause,
        # none is left in the temporary folder.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3\r\n")
        p = subprocess.Popen([WINE, EXE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=self.dir,
                             env=dict(os.environ, **self.entorno()))
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        leido = b""
        limite = time.monotonic() + 60
        while PAUSA_WINE not in leido and time.monotonic() < limite:
            if select.select([p.stdout], [], [], 1)[0]:
                trozo = os.read(p.stdout.fileno(), 4096)
                if not trozo:
                    break
                leido += trozo
        self.assertIn(PAUSA_WINE, leido)
        self.assertIn(crlf(responde("127.0.0.3")), leido)
        self.assertEqual(self.temporales(), [])
        p.stdin.write(b"0\n")
        p.stdin.close()
        p.stdout.read()
        p.stdout.close()
        self.assertEqual(p.wait(timeout=60), 0)

    def test_sixteen_hosts_at_once(self):
        hosts = [f"127.0.0.{i}" for i in range(1, 17)]
        self.fichero("lista.txt", "\r\n".join(hosts) + "\r\n")
        # A longer report of an earlier run: each turn leaves its own alone.
        self.fichero("ips.txt", b"x" * 5000 + b"\r\n")
        salida, codigo = self.correr("1\nlista.txt\n0\n")
        self.assertEqual(codigo, 0)
        esperado = crlf(MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" +
                        "\n".join(hosts).encode() + b"\n\n" +
                        b"".join(responde(h) for h in hosts) + b"\n") + PAUSA_WINE + crlf(MENU)
        self.assertEqual(salida, esperado)
        self.assertEqual(sorted(r[1] for r in self.registro()),
                         sorted(f"ping.exe {h}" for h in hosts))
        # No probe holds another's report, nor the host list.
        self.assertEqual({(r[2], r[3]) for r in self.registro()}, {("caracter disco", "")})
        self.assertEqual(leer(os.path.join(self.dir, "ips.txt")), INFORME_SUSTITUTO)
        self.assertEqual(self.temporales(), [])


class Textos(Sustitutos):
    """Host lists and paths as Windows tools write them: code pages, UTF-16
    and UTF-8 with their marks, quotes, and lists that cannot be read."""

    def test_code_page_word_and_byte_order_mark(self):
        # 0xA4 is "ñ" in the console's OEM code page (437 or 850).
        self.fichero("lista.txt", b"\xef\xbb\xbf127.0.0.1 \xa4\r\n")
        salida, codigo = self.correr("1\nlista.txt\n0\n")
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(responde("127.0.0.1") + responde("\xa4")), salida)
        self.assertEqual(sorted(r[1] for r in self.registro()),
                         ["ping.exe 127.0.0.1", "ping.exe \u00f1"])

    def test_list_saved_as_utf16(self):
        # As Windows PowerShell 5.1 writes `1..2 | % { ... } > lista.txt`: read in
        # the console's code page (0xA4 is "ñ" in 437 and 850) and swept.
        self.fichero("lista.txt", "\ufeff127.0.0.1\r\n127.0.0.2 \u00f1\r\n".encode("utf-16-le"))
        salida, codigo = self.correr("1\nlista.txt\n0\n")
        self.assertEqual(codigo, 0)
        self.assertEqual(salida, crlf(
            MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n127.0.0.1\n127.0.0.2 \xa4\n\n" +
            responde("127.0.0.1") + responde("127.0.0.2") + responde("\xa4") + b"\n") +
            PAUSA_WINE + crlf(MENU))
        self.assertEqual(sorted(r[1] for r in self.registro()),
                         ["ping.exe 127.0.0.1", "ping.exe 127.0.0.2", "ping.exe \u00f1"])
        self.assertEqual(self.temporales(), [])

    def test_list_texts_as_windows_tools_save_them(self):
        # A Spanish console (code page 850). Each list, what its echo shows,
        # and the words that reach ping.exe, which it gets whole, whatever the
        # console can show.
        nandu = "servidor-\u00f1and\u00fa"
        nandu850 = b"servidor-\xa4and\xa3"
        casos = [
            ("Notepad's UTF-8", f"127.0.0.1\r\n{nandu}\r\n".encode(),
             b"127.0.0.1\n" + nandu850 + b"\n", ["127.0.0.1", nandu]),
            ("UTF-8 with its mark", f"\ufeff{nandu} 127.0.0.2".encode(),
             nandu850 + b" 127.0.0.2", [nandu, "127.0.0.2"]),
            ("code page 850", nandu850 + b"\r\n", nandu850 + b"\n", [nandu]),
            ("UTF-16 beyond the code page", "\ufeffservidor-\u20acuro\r\n".encode("utf-16-le"),
             b"servidor-?uro\n", ["servidor-\u20acuro"]),
            # Letters that the code page lacks but that a best fit would show
            # as others (r, a): the console shows that they are not those.
            ("letters with look-alikes", "servidor-\u0155\u0101\r\n".encode(), b"servidor-??\n",
             ["servidor-\u0155\u0101"]),
            ("Ctrl-Z on a line of its own", b"127.0.0.1\r\n\x1a", b"127.0.0.1\n", ["127.0.0.1"]),
            ("Ctrl-Z after the last host", b"127.0.0.1 127.0.0.2\x1a", b"127.0.0.1 127.0.0.2",
             ["127.0.0.1", "127.0.0.2"]),
            # A quote reaches ping.exe as one, the backslashes before it
            # doubled, as the runtime's parser reads them back; a backslash
            # before no quote stays single.
            ("quotes and backslashes", b'a"b c\\"d e\\ f\\\\" "g\r\n', b'a"b c\\"d e\\ f\\\\" "g\n',
             ['a\\"b', 'c\\\\\\"d', 'e\\', 'f\\\\\\\\\\"', '\\"g']),
        ]
        for nombre, contenido, eco, palabras in casos:
            with self.subTest(nombre):
                registro = os.path.join(self.raiz, "registro.txt")
                if os.path.exists(registro):
                    os.remove(registro)
                self.fichero("lista.txt", contenido)
                salida, codigo = self.correr("1\nlista.txt\n0\n", espanol=True)
                mostradas = eco.split()
                self.assertEqual(salida, crlf(
                    MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" + eco + b"\n" +
                    b"".join(responde(m) for m in mostradas) + b"\n") + PAUSA_WINE_ES +
                    crlf(MENU))
                self.assertEqual(codigo, 0)
                self.assertEqual(sorted(r[1] for r in self.registro()),
                                 sorted("ping.exe " + p for p in palabras))
                self.assertEqual(self.temporales(), [])

    def test_console_text_in_code_pages_the_layer_cannot_give_a_console(self):
        # Without a console of its own the layer gives no console code page
        # but the locale's, and its UTF-8 takes the flag that Windows refuses:
        # the conversion is checked page by page, UTF-7 refusing that flag
        # here as UTF-8 does on Windows (WideCharToMultiByte), each with the
        # error that such a refusal leaves already set.
        r = subprocess.run([WINE, PAGINAS], env=dict(os.environ, **self.entorno()),
                           capture_output=True, timeout=120)
        self.assertEqual((r.returncode, r.stdout), (0, b""))

    def test_list_in_a_double_byte_code_page_read_in_pieces(self):
        # A list in the console's code page (932 under a Japanese locale) is
        # converted in pieces of 4,096 bytes. A piece ends after the last
        # blank in it; where there is none, before a letter of two bytes,
        # never inside it. Each letter is shown whole: one that straddles the
        # end of the first piece, one right after its last blank, letters of
        # two bytes from the list's first byte on, and a lone blank first.
        # (A list of ASCII alone is read as UTF-8, unconverted.)
        nihon = "\u65e5\u672c".encode("cp932")
        # Every byte of the last: a walk that starts one byte late never
        # falls back into step.
        hi = "\u65e5".encode("cp932")
        casos = [b"x" * 4095 + nihon, b"x" * 4000 + b" " + nihon * 60, hi * 2200,
                 b" " + b"x" * 5000 + nihon]
        for n, largo in enumerate(casos):
            with self.subTest(largo[:8] + b"..." + largo[-8:]):
                self.fichero("lista.txt", largo + b" 127.0.0.1\r\n")
                salida, codigo, _ = self.ejecutar(
                    "1\nlista.txt\n0\n", orden=[WINE, EXE], timeout=150,
                    entorno=dict(self.entorno(), LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8"))
                self.assertEqual(codigo, 0)
                eco = crlf(b"El valor de archivo: \nlista.txt\n\n" + largo + b" 127.0.0.1\n\n")
                # Only the part around the first difference is shown.
                self.assertTrue(eco in salida, primera_diferencia(eco, salida))
                self.assertIn(crlf(responde("127.0.0.1")), salida)
                # The long word is no host: only the address is probed.
                self.assertEqual([r[1] for r in self.registro()], ["ping.exe 127.0.0.1"] * (n + 1))

    def test_accented_path_typed_at_the_console(self):
        # "Jos\x82" is "José" in the console's code page (437 here, 850 on a
        # Spanish Windows); the ANSI page (1252) would read another letter.
        carpeta = os.path.join(self.dir, "Jos\u00e9")
        os.mkdir(carpeta)
        with open(os.path.join(carpeta, "lista.txt"), "wb") as f:
            f.write(b"127.0.0.1\r\n")
        salida, codigo = self.correr(b"1\nJos\x82\\lista.txt\n0\n")
        self.assertEqual(codigo, 0, salida)
        self.assertIn(crlf(b"El valor de archivo: \nJos\x82\\lista.txt\n\n127.0.0.1\n\n" +
                           responde("127.0.0.1")), salida)
        self.assertEqual([r[1] for r in self.registro()], ["ping.exe 127.0.0.1"])

    def test_quoted_paths(self):
        # As Explorer's "Copiar como ruta de acceso" and a file dragged onto
        # cmd give a path: in double quotes, blanks and all.
        carpeta = os.path.join(self.dir, "mis listas")
        os.mkdir(carpeta)
        with open(os.path.join(carpeta, "lista 1.txt"), "wb") as f:
            f.write(b"127.0.0.1\r\n")
        absoluta = ruta_windows(os.path.join(carpeta, "lista 1.txt"))
        for ruta in (absoluta, "mis listas\\lista 1.txt"):
            with self.subTest(ruta):
                salida, codigo = self.correr(f'1\n"{ruta}"\n0\n')
                self.assertEqual(salida, crlf(
                    MENU + BANNER1 + b"El valor de archivo: \n" + ruta.encode() +
                    b"\n\n127.0.0.1\n\n" + responde("127.0.0.1") + b"\n") + PAUSA_WINE +
                    crlf(MENU))
                self.assertEqual(codigo, 0)

    def test_host_list_that_cannot_be_read(self):
        # A name that is missing, a device, a folder, and a list another
        # program holds unshared: each is said as what it is.
        os.mkdir(os.path.join(self.dir, "carpeta"))
        self.fichero("lista.txt", "127.0.0.1\r\n")
        soltar = self.retener("lista.txt")
        casos = [("falta.txt", b"no existe"), ("NUL", b"no es un fichero normal"),
                 ("carpeta", b"no es un fichero normal"), ("lista.txt", b"permiso denegado")]
        for ruta, porque in casos:
            with self.subTest(ruta):
                salida, codigo, error = self.ejecutar(f"1\n{ruta}\n0\n", orden=[WINE, EXE],
                                                      entorno=self.entorno(), timeout=150)
                self.assertEqual((salida, codigo, error), (
                    crlf(MENU + BANNER1 + b"No se ha podido abrir el fichero.\n"), 1,
                    b'diagred: no se puede abrir la lista "' + ruta.encode() + b'": ' + porque +
                    b".\r\n"))
        soltar()

    def test_host_list_that_cannot_be_opened(self):
        # Standard output stays the fixed text; standard error names the path
        # and says why.
        os.mkdir(os.path.join(self.dir, "carpeta"))
        casos = [("no-existe.txt", "no-existe.txt", "no existe"),
                 ("carpeta", "carpeta", "no es un fichero normal"),
                 ("x" * 100, "x" * 99 + "...", "la ruta tiene mas de 99 bytes")]
        for ruta, dicha, porque in casos:
            with self.subTest(ruta[:20]):
                salida, codigo, error = self.ejecutar(f"1\n{ruta}\n0\n", orden=[WINE, EXE],
                                                      entorno=self.entorno(), timeout=150)
                self.assertEqual((salida, codigo), (crlf(MENU + BANNER1 + NO_ABRE), 1))
                self.assertEqual(error, crlf(sin_lista(dicha, porque)))

    def test_host_list_of_lines_with_one_or_two_hosts(self):
        self.fichero("lista.txt", "127.0.0.1\r\n127.0.0.2 127.0.0.3\r\n")
        esperado = crlf(MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" +
                        b"127.0.0.1\n127.0.0.2 127.0.0.3\n\n" + responde("127.0.0.1") +
                        responde("127.0.0.2") + responde("127.0.0.3") + b"\n") + \
            PAUSA_WINE + crlf(MENU)
        self.assertEqual(self.correr("1\nlista.txt\n0\n"), (esperado, 0),
                         leer(os.path.join(self.dir, "ips.txt")))

    def test_range_words(self):
        # As on Linux: each address once, in the list's order; a range too
        # wide is said and not probed.
        self.fichero("lista.txt", "127.0.0.1-2\r\n10.0.0.0/8 127.0.0.6/31\r\n")
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(responde("127.0.0.1") + responde("127.0.0.2") +
                           no_responde("10.0.0.0/8") + responde("127.0.0.6") +
                           responde("127.0.0.7") + b"\n"), salida)
        self.assertEqual(error, crlf(b"diagred: el rango 10.0.0.0/8 tiene mas de 65536 "
                                     b"direcciones (/16 como mucho); no se sondea.\n"))
        self.assertEqual(sorted(r[1] for r in self.registro()),
                         ["ping.exe 127.0.0." + u for u in "1267"])
        self.assertEqual(self.recuentos, [(4, 5)])


class Trabajo(Sustitutos):
    """The working files and the temporary folder: held, replaced, taken by
    other names, read-only or full, each failure said."""

    @unittest.skipUnless(os.path.exists(RETENER), "falta retener.exe")
    def test_report_held_by_another_program_is_waited_for(self):
        # Held for a moment, as antivirus does: the check waits and goes on,
        # whether the file is to be written or removed.
        self.fichero("lista.txt", "127.0.0.1\r\n")
        self.fichero("configred.txt", "anterior\r\n")
        env = dict(os.environ, **self.entorno())
        for nombre, entrada, _ in DE_TRABAJO[:3]:
            with self.subTest(nombre):
                soltar = self.retener(nombre)
                p = subprocess.Popen([WINE, EXE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.dir, env=env)
                self.addCleanup(lambda p=p: p.poll() is None and (p.kill(), p.wait()))
                p.stdin.write(entrada.encode())
                p.stdin.close()
                # The program tries the file while it is held: wine opens it
                # underneath to learn that it is shared with nobody.
                self.assertTrue(abierto_de_nuevo(os.path.join(self.dir, nombre), 60))
                soltar()
                salida, error = p.stdout.read(), sin_wine(p.stderr.read())
                p.stdout.close()
                p.stderr.close()
                if nombre == "ips.txt":
                    self.assertEqual((p.wait(timeout=60), recuentos(error)), (0, ([(1, 1)], b"")))
                    self.assertIn(crlf(responde("127.0.0.1")), salida)
                else:
                    self.assertEqual((p.wait(timeout=60), error), (0, b""))
                    self.assertIn(crlf(b"La IP es : 127.0.0.1\n"), salida)
                    self.assertTrue(leer(os.path.join(self.dir, "configred.txt")).startswith(
                        b"\r\nConfiguracion IP de Windows\r\n"))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_name_made_again_between_its_removal_and_creation(self):
        # Another program (a sync client restoring the file, an antivirus
        # giving it back) makes configred.txt again in the instant between
        # the removal of the old one and the creation of this run's: it is
        # removed and made once more, and the adapter is shown as with
        # nothing in between.
        informe = os.path.join(self.dir, "configred.txt")
        antes, codigo = self.correr("2\nlo\n0\n", espanol=True)
        self.assertEqual(codigo, 0)
        plantados = []

        def decidir(llamada):
            # openat(dirfd, path, flags, mode): O_CREAT | O_EXCL (0o300).
            if llamada.args[2] & 0o300 == 0o300 and (llamada.texto(1) or "").endswith(
                    "/configred.txt") and not plantados:
                with open(informe, "wb") as f:
                    f.write(b"otro\r\n")
                plantados.append(llamada.texto(1))
            return None

        self.con_servidor_retenido(["openat"], decidir)
        salida, codigo, error = self.ejecutar("2\nlo\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(espanol=True), timeout=150)
        self.assertEqual(len(plantados), 1)
        self.assertEqual((salida, codigo, error), (antes, 0, b""))
        self.assertTrue(leer(informe).startswith(b"\r\nConfiguracion IP de Windows\r\n"))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_that_cannot_be_emptied(self):
        # The file system refuses to empty ips.txt (EPERM, as for a file
        # made append-only under a share) before the second host's report:
        # said, with the system's reason, and that host is never judged by
        # the first one's report.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\r\n")
        negados = []

        def decidir(llamada):
            # ftruncate(fd, length), to empty the report once it holds one.
            destino = llamada.destino(0) or ""
            if destino.endswith("/ips.txt") and llamada.args[1] == 0 and \
                    os.path.getsize(destino) > 0:
                negados.append(destino)
                return errno.EPERM
            return None

        self.con_servidor_retenido(["ftruncate"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(espanol=True), timeout=150)
        self.assertTrue(negados)
        self.assertEqual((salida, codigo, error), (crlf(
            MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n127.0.0.1 127.0.0.2\n\n" +
            responde("127.0.0.1")), 1, no_se_escribe_windows("ips.txt", 5)))

    @unittest.skipUnless(os.path.exists(RETENER), "falta retener.exe")
    def test_working_file_held_for_good_ends_the_check(self):
        # Held for longer than the wait: a word on standard error and status 1,
        # and never an earlier report shown as this run's.
        self.fichero("lista.txt", "127.0.0.1\r\n")
        self.fichero("configred.txt", "Adaptador de Ethernet lo:\r\n")
        for nombre, entrada, esperado in DE_TRABAJO:
            with self.subTest(nombre):
                soltar = self.retener(nombre)
                salida, codigo, error = self.ejecutar(entrada, orden=[WINE, EXE],
                                                      entorno=self.entorno(espanol=True),
                                                      timeout=150)
                soltar()
                self.assertEqual((salida, codigo), (esperado, 1))
                self.assertEqual(error, no_se_escribe_windows(nombre, 32))

    def test_working_file_names_taken_by_folders(self):
        # A folder is never written in nor removed, nor its attributes
        # changed: standard error says which name is no regular file, and the
        # check ends there. A pipe under a name that is opened is refused alike.
        self.fichero("lista.txt", "127.0.0.1\r\n")
        for nombre, entrada, esperado in DE_TRABAJO:
            with self.subTest(nombre):
                carpeta = os.path.join(self.dir, nombre)
                os.makedirs(os.path.join(carpeta, "dentro"))
                try:
                    self.nombre_tomado(nombre, entrada, esperado)
                finally:
                    # Gone whatever the subtest met, so that the next one
                    # meets its own name alone.
                    if os.path.isdir(carpeta):
                        shutil.rmtree(carpeta, True)
                    elif os.path.lexists(carpeta):
                        os.remove(carpeta)

    def test_read_only_working_files_are_written(self):
        # Windows refuses to open a read-only file for writing, and wine run by
        # an ordinary user refuses it too: the program makes such a working
        # file normal first, hidden and system too, and writes it. Wine keeps
        # those two in an extended attribute, as Samba does. ips.txt is only
        # read-only; barrido.csv, also written in place, is all three.
        self.fichero("lista.txt", "127.0.0.1\r\n")
        estorbos = {"ips.txt": None, "barrido.csv": b"0x6", "configred.txt": b"0x6"}
        for nombre in estorbos:
            self.fichero(nombre, "anterior\r\n")
        orden, env = self.como_usuario()
        for nombre, dos in estorbos.items():
            os.chmod(os.path.join(self.dir, nombre), 0o444)
            if dos:
                self.poner_atributos_dos(os.path.join(self.dir, nombre), dos)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n2\nlo\n0\n", orden=orden,
                                              entorno=env, timeout=150)
        self.assertEqual(error, b"")
        self.assertEqual(codigo, 0, salida)
        self.assertIn(crlf(responde("127.0.0.1")), salida)
        self.assertIn(crlf(b"La IP es : 127.0.0.1\n"), salida)
        self.assertTrue(leer(os.path.join(self.dir, "ips.txt")).endswith(b"Average = 0ms\r\n"))
        self.assertTrue(leer(os.path.join(self.dir, "configred.txt")).startswith(
            b"\r\nConfiguracion IP de Windows\r\n"))
        self.assertEqual(leer(os.path.join(self.dir, "barrido.csv")),
                         b"host;responde;ms\r\n127.0.0.1;si;0\r\n")
        for nombre in estorbos:
            with self.subTest(nombre=nombre):
                self.assertEqual(atributos_dos(os.path.join(self.dir, nombre)), 0)

    def test_working_files_that_stay_read_only(self):
        # Read-only files of another owner, whose attribute this user cannot
        # change, as an administrator's or a synced folder's: each is said as
        # refused, not as something else, once the wait is spent.
        if not es_root():
            self.skipTest("hace falta root para dar los ficheros a otro usuario")
        self.fichero("lista.txt", "127.0.0.1\r\n")
        orden, env = self.como_usuario()
        for nombre, entrada, esperado in DE_TRABAJO[:2]:
            with self.subTest(nombre):
                ruta = os.path.join(self.dir, nombre)
                self.fichero(nombre, "anterior\r\n")
                os.chown(ruta, 0, 0)
                os.chmod(ruta, 0o444)
                salida, codigo, error = self.ejecutar(entrada, orden=orden, entorno=env,
                                                      timeout=150)
                self.assertEqual((salida, codigo), (esperado, 1))
                self.assertEqual(error, no_se_escribe_windows(nombre, 5))
                self.assertEqual(leer(ruta), b"anterior\r\n")
                os.remove(ruta)
        # A folder this user may not write in: a new file is refused as well.
        os.chown(self.dir, 0, 0)
        for nombre, entrada, esperado in DE_TRABAJO[:2]:
            with self.subTest(nombre, carpeta="de otro"):
                salida, codigo, error = self.ejecutar(entrada, orden=orden, entorno=env,
                                                      timeout=150)
                self.assertEqual((salida, codigo), (esperado, 1))
                self.assertEqual(error, no_se_escribe_windows(nombre, 5))

    @unittest.skipUnless(os.path.exists(RIVAL), "falta rival.exe")
    def test_a_rival_rewriting_the_report_under_its_lock(self):
        # Every host answers; two rivals write, under the program's own lock,
        # reports of a host that did not: none of them may reach a verdict.
        hosts = [f"127.0.0.{i}" for i in range(1, 49)]
        self.fichero("lista.txt", "\r\n".join(hosts) + "\r\n")
        marcas = [os.path.join(self.raiz, f"rival{i}") for i in range(2)]
        env = dict(os.environ, **self.entorno())
        rivales = [subprocess.Popen([WINE, RIVAL, ruta_windows(os.path.join(self.dir, "ips.txt")),
                                     ruta_windows(m)], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL) for m in marcas]
        try:
            limite = time.monotonic() + 60
            while not all(map(os.path.exists, marcas)) and time.monotonic() < limite:
                time.sleep(0.01)
            self.assertTrue(all(map(os.path.exists, marcas)))
            salida, codigo = self.correr("1\nlista.txt\n0\n")
        finally:
            for m in marcas:
                if os.path.exists(m):
                    os.remove(m)
            for r in rivales:
                r.wait(timeout=60)
        self.assertEqual(codigo, 0)
        self.assertEqual(salida, crlf(MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n" +
                                      "\n".join(hosts).encode() + b"\n\n" +
                                      b"".join(responde(h) for h in hosts) + b"\n") +
                         PAUSA_WINE + crlf(MENU))
        self.assertEqual(rivales[0].returncode, 0)

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_that_others_may_open_while_it_is_held(self):
        # While a turn holds ips.txt (its report held as it is written),
        # another program may read it, write it or rename it, as an editor,
        # a copy or a second sweep would: only the lock keeps them out.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\r\n")
        env = dict(os.environ, **self.entorno())
        ips = ruta_windows(os.path.join(self.dir, "ips.txt"))
        abiertos = []

        def decidir(llamada):
            if not abiertos and (llamada.destino(0) or "").endswith(os.sep + "ips.txt"):
                abiertos.extend(subprocess.run([WINE, ABRIR, ips, modo], env=env,
                                               capture_output=True, timeout=60).returncode
                                for modo in "rwd")
            return None

        retencion = llamadas.Retencion(self, ["write", "pwrite64"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual(abiertos, [0, 0, 0])
        self.assertEqual((codigo, error), (0, b""))
        self.assertIn(crlf(responde("127.0.0.1") + responde("127.0.0.2")), salida)

    def test_temporary_folder_path_too_long(self):
        # TMP names a folder past MAX_PATH: no probe's report can be made, and
        # standard error says so once, with the system's reason (wine's
        # GetTempPathW gives 0 and error 206; Windows gives the length it
        # would need, which the program says as error 111).
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\r\n")
        orden = con_temporal("C:\\" + "\\".join(["a" * 50] * 6))
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=orden,
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual((codigo, error), (0, b"diagred: no se ha podido ejecutar ping.exe "
                                              b"(error 206 del sistema).\r\n"), salida[-300:])
        self.assertIn(crlf(no_responde("127.0.0.1") + no_responde("127.0.0.2")), salida)
        self.assertEqual(self.registro(), [])

    @unittest.skipUnless(es_root(), "montar un disco lleno necesita root")
    def test_full_temporary_folder_under_a_list_to_convert(self):
        # No room left where TMP leads: a UTF-16 list, short enough to be
        # copied at one write or long enough for several, cannot be copied
        # for reading; that is said, and no host of it is swept.
        temporal = os.path.join(self.raiz, "temporal")
        self.disco_lleno(temporal, 0)
        orden = con_temporal(ruta_windows(temporal))
        for hosts in (2, 600):
            with self.subTest(hosts=hosts):
                texto = "".join(f"127.0.{i // 250}.{i % 250 + 1}\r\n" for i in range(hosts))
                self.fichero("lista.txt", "\ufeff".encode("utf-16-le") + texto.encode("utf-16-le"))
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=orden,
                                                      entorno=self.entorno(), timeout=150)
                self.assertEqual((salida, codigo, error), (crlf(MENU + BANNER1 + NO_ABRE), 1, crlf(
                    sin_lista("lista.txt", "no se puede convertir de UTF-16"))))
                self.assertEqual(self.registro(), [])
                self.assertEqual(os.listdir(temporal), ["relleno"])

    def test_temporary_names_taken_by_other_files(self):
        # The first name of a list's copy, for any number the program may
        # run under, is already another's file where TMP leads: the copy
        # takes the next name, and the other files stay as they were.
        temporal = os.path.join(self.raiz, "temporal")
        os.mkdir(temporal)
        ajenos = {f"diagred-{pid}-lista-0.tmp" for pid in range(0, 65536, 4)}
        for nombre in ajenos:
            with open(os.path.join(temporal, nombre), "wb") as f:
                f.write(b"ajeno")
        orden = con_temporal(ruta_windows(temporal))
        self.fichero("lista.txt", "\ufeff127.0.0.1 127.0.0.2\r\n".encode("utf-16-le"))
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=orden,
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual((codigo, error), (0, b""))
        self.assertIn(crlf(responde("127.0.0.1") + responde("127.0.0.2")), salida)
        self.assertEqual(set(os.listdir(temporal)), ajenos)
        self.assertEqual({leer(os.path.join(temporal, n)) for n in ajenos}, {b"ajeno"})

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_list_copy_that_loses_one_write(self):
        # One write of a UTF-16 list's copy fails for want of room, and the
        # later ones find room again (another program freed it): the copy
        # is not whole, which is said, and no host of it is swept.
        temporal = os.path.join(self.raiz, "temporal")
        os.mkdir(temporal)
        orden = con_temporal(ruta_windows(temporal))
        texto = "".join(f"127.0.{i // 250}.{i % 250 + 1}\r\n" for i in range(600))
        self.fichero("lista.txt", "\ufeff".encode("utf-16-le") + texto.encode("utf-16-le"))
        fallidas = []

        def decidir(llamada):
            if not fallidas and (llamada.destino(0) or "").startswith(temporal + os.sep):
                fallidas.append(llamada.destino(0))
                return errno.ENOSPC
            return None

        retencion = llamadas.Retencion(self, ["write", "pwrite64"], decidir)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=orden,
                                              entorno=self.entorno(), timeout=150,
                                              heredado=retencion.poner)
        retencion.terminar()
        self.assertEqual(len(fallidas), 1)
        self.assertEqual((salida, codigo, error), (crlf(MENU + BANNER1 + NO_ABRE), 1, crlf(
            sin_lista("lista.txt", "no se puede convertir de UTF-16"))))
        self.assertEqual(self.registro(), [])
        self.assertEqual(os.listdir(temporal), [])


class Resultados(Sustitutos):
    """The count at the end and "barrido.csv": its rows, a name planted in
    its place, a sweep cut short, and a folder that cannot hold it."""

    def test_count_results_and_words_that_say_nothing(self):
        # The stand-in answers every word it is given: the count at the end,
        # a row for each verdict in barrido.csv, a quoted field and one kept
        # from a spreadsheet's formulas, a word written as a range that is
        # none, and an adapter name that matches nothing.
        self.fichero("lista.txt", "127.0.0.1-2 a;b =1 127.0.0.20-10 127.0.0.0/8\r\n")
        self.fichero("barrido.csv", "x" * 500)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n2\nnadie\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(responde("127.0.0.1") + responde("127.0.0.2") + responde("a;b") +
                           responde("=1") + responde("127.0.0.20-10") +
                           no_responde("127.0.0.0/8") + b"\n"), salida)
        self.assertEqual(self.recuentos, [(5, 6)])
        self.assertEqual(error, crlf(
            b'diagred: "127.0.0.20-10" no es un rango valido; se sondea como un host.\n'
            b"diagred: el rango 127.0.0.0/8 tiene mas de 65536 direcciones (/16 como mucho); "
            b"no se sondea.\n" + sin_adaptador("nadie")))
        self.assertEqual(leer(os.path.join(self.dir, "barrido.csv")),
                         b"host;responde;ms\r\n127.0.0.1;si;0\r\n127.0.0.2;si;0\r\n"
                         b'"a;b";si;0\r\n"\'=1";si;0\r\n127.0.0.20-10;si;0\r\n'
                         b"127.0.0.0/8;no;\r\n")

    @fuera
    def test_results_file_planted_or_cut_short(self):
        # A folder under the name is refused and said, and the sweep goes on;
        # a sweep in flight keeps the file from another program's sweep in
        # the same folder, which says so; killed midway, it leaves the rows
        # it had given. (Wine shows a link of the folder as the file it leads
        # to, never as a reparse point: links are tried on Linux.)
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5\r\n")
        ruta = os.path.join(self.dir, "barrido.csv")
        os.makedirs(os.path.join(ruta, "dentro"))
        veredictos = crlf(b"".join(responde(f"127.0.0.{i}") for i in range(1, 6)) + b"\n")
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual(codigo, 0)
        self.assertIn(veredictos, salida)
        self.assertEqual(error, crlf(no_normal("barrido.csv")))
        self.assertEqual(os.listdir(ruta), ["dentro"])
        shutil.rmtree(ruta)
        env = dict(os.environ, **self.entorno(), DIAGRED_COLGAR_HOST="127.0.0.4")
        p = subprocess.Popen([WINE, EXE], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=self.dir, env=env)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        p.stdin.write(b"1\nlista.txt\n")
        p.stdin.flush()
        filas = b"host;responde;ms\r\n" + b"".join(
            b"127.0.0.%d;si;0\r\n" % i for i in (1, 2, 3))
        self.assertTrue(esperar_estado(lambda: leer(ruta) == filas, 60), leer(ruta))
        self.fichero("otra.txt", "127.0.0.7 127.0.0.8\r\n")
        salida, codigo, error = self.ejecutar("1\notra.txt\n0\n", orden=[WINE, EXE],
                                              entorno=self.entorno(), timeout=150)
        self.assertEqual(codigo, 0)
        self.assertIn(crlf(responde("127.0.0.7") + responde("127.0.0.8") + b"\n"), salida)
        self.assertEqual((error, self.recuentos), (
            b'diagred: no se puede escribir "barrido.csv" en la carpeta de trabajo (error 32 del '
            b"sistema).\r\n", [(2, 2)]))
        self.assertEqual(leer(ruta), filas)
        p.kill()
        p.wait(timeout=30)
        p.stdin.close()
        self.assertEqual(leer(ruta), filas)
        self.assertTrue(sin_procesos("ping.exe 127.0.0.4", self.prefijo))

    @unittest.skipUnless(es_root(), "montar un disco lleno necesita root")
    def test_full_working_folder_under_the_results(self):
        # Room in the working folder for the list and the probes' report and
        # none for the results, or a page of 4 KiB of rows: the results that
        # do not fit are said once, with the system's reason (a disk full,
        # also when the disk took part of a row), the rows that fitted whole
        # are kept, and the sweep ends as ever.
        largos = " ".join(f"h{i:02d}-" + "x" * 60 for i in range(64))
        casos = [("sin sitio", 2, "127.0.0.1 127.0.0.2 127.0.0.3"), ("una pagina", 4, largos)]
        for nombre, libres, texto in casos:
            with self.subTest(nombre):
                self.disco_lleno(self.dir, libres)
                self.fichero("lista.txt", texto + "\r\n")
                salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=[WINE, EXE],
                                                      entorno=self.entorno(), timeout=150)
                hosts = texto.split()
                self.assertEqual(codigo, 0)
                self.assertIn(crlf(b"".join(responde(h) for h in hosts) + b"\n"), salida)
                self.assertEqual(self.recuentos, [(len(hosts), len(hosts))])
                self.assertEqual(error, b'diagred: no se puede escribir "barrido.csv" en la '
                                        b"carpeta de trabajo (error 112 del sistema).\r\n")
                filas = b"host;responde;ms\r\n" + b"".join(b"%s;si;0\r\n" % h.encode()
                                                          for h in hosts)
                guardadas = leer(os.path.join(self.dir, "barrido.csv")) or b""
                self.assertTrue(filas.startswith(guardadas), guardadas[-80:])
                if libres == 2:
                    self.assertEqual(guardadas, b"")
                else:
                    self.assertTrue(guardadas.endswith(b"\r\n"), guardadas[-80:])
                    self.assertGreater(len(guardadas), 4096 - 80)
                subprocess.run(["umount", "-l", self.dir], check=True)


class Ventana(Sustitutos):
    """The console window: kept open to be read when the program is its
    only one, and the status line while the first host hangs."""

    @fuera
    def test_window_that_stays_to_be_read(self):
        # Alone on its console, as when opened from Explorer, the program waits
        # for a key before it ends with status 1, once, even where it has just
        # paused; started from the command interpreter it ends at once, with
        # the interpreter alone beside it (cmd.exe by its path) or with the
        # launcher that wine adds too (`wine cmd`).
        env = dict(os.environ, **self.entorno())
        solo = [WINE, EXE]
        desde_cmd = [WINE, "cmd", "/d", "/c", ruta_windows(EXE)]
        solo_cmd = [WINE, "C:\\windows\\system32\\cmd.exe", "/d", "/c", ruta_windows(EXE)]
        menu = b"(0) Salir del programa"
        lista = [(menu, b"1\r"), (b"a leer.", b"no-existe.txt\r")]
        casos = [
            ("list that does not exist", solo, lista, b"No se ha podido abrir el fichero.", True),
            ("DNS that cannot compare", solo,
             [(menu, b"3\r"), (b"primer DNS", b"127.0.0.1\r"), (b"segundo DNS", b"-x\r")],
             b"no funciona.", True),
            ("started from cmd", desde_cmd, lista, b"No se ha podido abrir el fichero.", False),
            ("started from cmd.exe alone", solo_cmd, lista, b"No se ha podido abrir el fichero.",
             False),
        ]
        for nombre, orden, pasos, final, espera in casos:
            with self.subTest(nombre):
                consola = Consola(orden, self.dir, env)
                try:
                    for texto, tecla in pasos:
                        self.assertTrue(consola.esperar(texto), consola.visible()[-300:])
                        consola.teclear(tecla)
                    self.assertTrue(consola.esperar(final), consola.visible()[-300:])
                    if espera:
                        self.assertTrue(consola.esperar(b"Press any key"),
                                        consola.visible()[-300:])
                        self.assertIsNone(consola.proceso.poll())
                        consola.teclear(b"x")
                    self.assertEqual(consola.proceso.wait(timeout=60), 1)
                    consola.esperar(b"\0", segundos=1)  # what it printed last
                    self.assertEqual(consola.visible().count(b"Pressanykey"), 1 if espera else 0)
                finally:
                    consola.cerrar()

    @fuera
    def test_status_line_while_the_first_host_hangs(self):
        # Standard error is the console: while the first host hangs, the
        # status line counts the others as they end, through the console;
        # also when standard output goes to a file.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2-3\r\n")
        env = dict(os.environ, **self.entorno(), DIAGRED_COLGAR_HOST="127.0.0.1")
        for a_fichero in (False, True):
            with self.subTest(a_fichero=a_fichero):
                ruta = os.path.join(self.dir, "salida.txt")
                with open(ruta, "wb") as salida:
                    consola = Consola([WINE, EXE], self.dir, env, error=True,
                                      salida=salida if a_fichero else None)

                def esperar(texto):
                    if a_fichero:
                        return esperar_estado(lambda: texto in (leer(ruta) or b""), 60)
                    return consola.esperar(texto)
                try:
                    self.assertTrue(esperar(b"(0) Salir del programa"), consola.visible()[-300:])
                    consola.teclear(b"1\r")
                    self.assertTrue(esperar(b"a leer."), consola.visible()[-300:])
                    consola.teclear(b"lista.txt\r")
                    self.assertTrue(consola.esperar(b"sondeados 2 de 3; responden 2"),
                                    consola.visible()[-300:])
                    self.assertNotIn(b"ElPing", consola.visible())
                finally:
                    consola.cerrar()
                self.assertTrue(esperar_estado(
                    lambda: sin_procesos("ping.exe 127.0.0.1", self.prefijo), 60))



@unittest.skipUnless(shutil.which("tmux"), "necesita tmux")
class Pantalla(Sustitutos):
    """The status line on the console as a terminal shows it (tmux draws
    what wine writes): it comes back after a verdict, and a line of standard
    error mid-sweep stands alone."""

    def setUp(self):
        super().setUp()
        self.retenidos = os.path.join(self.raiz, "retenidos")
        os.mkdir(self.retenidos)
        self.estado = os.path.join(self.raiz, "estado")
        self.terminal = None

    def detener(self, *hosts):
        """The stand-in of each host's ping waits until soltar lets it go."""
        for host in hosts:
            with open(os.path.join(self.retenidos, host + ".espera"), "w"):
                pass

    def soltar(self, host):
        with open(os.path.join(self.retenidos, host + ".suelta"), "w"):
            pass

    def abrir(self):
        """The program in a terminal of 100 columns."""
        env = dict(os.environ, **self.entorno(),
                   DIAGRED_RETENIDOS=ruta_windows(self.retenidos))
        orden = (f"cd {shlex.quote(self.dir)} && {shlex.quote(WINE)} {shlex.quote(EXE)} "
                 f"; echo $? > {shlex.quote(self.estado)}; sleep 300")
        self.terminal = Tmux(self.raiz, orden, env)
        self.addCleanup(lambda: self.assertTrue(self.terminal.cerrar(),
                                                "el servidor de tmux no ha terminado"))

    def pantalla(self):
        return self.terminal.pantalla()

    def esperar(self, condicion, limite=60):
        texto = self.terminal.esperar(condicion, limite)
        if texto is None:
            self.fail("la pantalla no llego al estado esperado:\n" + self.pantalla())
        return texto

    def teclas(self, *teclas):
        self.terminal.teclas(*teclas)

    def lineas(self, texto):
        return [linea.rstrip() for linea in texto.splitlines() if linea.strip()]

    @unittest.skipUnless(os.path.exists(RETENER), "falta retener.exe")
    def test_status_line_back_after_a_verdict_and_a_line_said_beside_it(self):
        # The first two hosts are held: the status line counts the third.
        # Once it has stood a round, the first is let go: the status line
        # counts it before its verdict clears it, and comes back after the
        # verdict, unchanged. Then another program holds ips.txt for good
        # and the second is let go: the line that says ips.txt cannot be
        # written stands alone, and the status line is gone.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2 127.0.0.3\r\n")
        self.detener("127.0.0.1", "127.0.0.2")
        self.abrir()
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "a leer." in t)
        self.teclas("lista.txt", "Enter")
        visto = self.esperar(lambda t: "sondeados 1 de 3; responden 1" in t)
        # Drawn two of its steps ago at least, so that the next drawing is
        # due as soon as the first host ends (this only makes sure that a
        # status line not drawn again after the verdict would show).
        time.sleep(0.2)
        self.assertEqual(self.pantalla(), visto)
        self.soltar("127.0.0.1")
        texto = self.esperar(lambda t: self.lineas(t)[-2:] == [
            "El Ping 127.0.0.1 responde correctamente.", "sondeados 2 de 3; responden 2"])
        soltar = self.retener("ips.txt")
        self.soltar("127.0.0.2")
        texto = self.esperar(lambda t: "Press any key" in t or "Presione" in t)
        soltar()
        lineas = self.lineas(texto)
        self.assertIn('diagred: no se puede escribir "ips.txt" en la carpeta de trabajo (error 32 '
                      'del sistema).', lineas)
        self.assertFalse([linea for linea in lineas if "sondeados" in linea], lineas)
        self.teclas("x")
        self.assertTrue(esperar_estado(lambda: leer(self.estado) == b"1\n", 60))


    @unittest.skipUnless(os.path.exists(RETENER), "falta retener.exe")
    def test_ctrl_c_mid_sweep_says_what_it_probed(self):
        # The second host is held. Once the first's verdict is on the screen,
        # Ctrl-C ends the program as the console ends it, with the count of
        # the verdicts given, on a line of its own, and the held probe ended.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\r\n")
        self.detener("127.0.0.2")
        self.abrir()
        self.esperar(lambda t: "(0) Salir del programa" in t)
        self.teclas("1", "Enter")
        self.esperar(lambda t: "a leer." in t)
        self.teclas("lista.txt", "Enter")
        self.esperar(lambda t: "El Ping 127.0.0.1 responde correctamente." in t)
        self.teclas("C-c")
        self.assertTrue(esperar_estado(lambda: leer(self.estado) is not None, 60),
                        self.pantalla())
        lineas = self.lineas(self.pantalla())
        self.assertRegex(lineas[-1], r"^diagred: interrumpido: responden 1 de 1 hosts sondeados "
                                     r"\(\d+,\d s\)\.$")
        self.assertEqual(leer(self.estado), b"%d\n" % (0xC000013A & 0xFF))
        self.assertEqual(leer(os.path.join(self.dir, "barrido.csv")),
                         b"host;responde;ms\r\n127.0.0.1;si;0\r\n")

if __name__ == "__main__":
    unittest.main()
