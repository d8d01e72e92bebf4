"""Shared pieces of the transcript tests: running the built program in a fresh
working folder with scripted input, the program's fixed texts, and a fake
`ping` whose answers are set per host."""

import functools
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The program is started as from a shell, whatever started the tests: a
# runner under nohup, or a script's background job, would hand the signals
# that end the program down to it ignored or blocked.
FINALES = {signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGPIPE}
for _senal in FINALES - {signal.SIGPIPE}:
    if signal.getsignal(_senal) == signal.SIG_IGN:
        signal.signal(_senal, signal.SIG_DFL)
signal.pthread_sigmask(signal.SIG_UNBLOCK, FINALES)
PROGRAMA = os.environ.get("DIAGRED", os.path.join(RAIZ, "build", "native", "diagred"))

MENU = (b"Especifica que opcion quieres tomar con un numero :\n"
        b"(1) Mostrar las maquinas que responden a un ping de una red\n"
        b"(2) Muestra la configuracion de red de la maquina local:\n"
        b"(3) Lanzar pings a dos dns y mostrar cual de los dos responde antes\n"
        b"(0) Salir del programa\n\n")
BANNER1 = (b"Has elegido:\nMostrar las maquinas que responden a un ping de una red.\n\n"
           b"Introduce la ruta donde esta el archivo de las ip's a leer.\n")
BANNER2 = b"Has elegido: \nMuestra la configuracion de red de la maquina local:\n"
BANNER3 = b"Has elegido: \nLanzar pings a dos dns y mostrar cual de los dos responde antes\n"
PRIMER_DNS = b"Introduzca la direccion del primer DNS\n"
SEGUNDO_DNS = b"Introduzca la direccion del segundo DNS\n"
PAUSA = b"Presione una tecla para continuar . . . \n"
NO_ABRE = b"No se ha podido abrir el fichero.\n"
NO_COMPARA = b"No se puede comparar porque  una de las dns no funciona.\n"
# What standard error says when "ips.txt" is no regular file.
NO_NORMAL = b'diagred: "ips.txt" no es un fichero normal; no se escribe en el.\n'


def sin_lista(ruta, porque):
    """What standard error says when the host list cannot be opened."""
    return b'diagred: no se puede abrir la lista "' + b(ruta) + b'": ' + b(porque) + b".\n"


def enlace(nombre):
    """What standard error says when a working file's name is a link."""
    return b'diagred: "' + b(nombre) + b'" es un enlace simbolico; no se escribe a traves de el.\n'


def no_normal(nombre):
    """What standard error says when a working file's name is no regular file."""
    return b'diagred: "' + b(nombre) + b'" no es un fichero normal; no se escribe en el.\n'


def sin_adaptador(nombre):
    """What standard error says of an adapter name that matched nothing."""
    return b'diagred: ningun adaptador se llama "' + b(nombre) + b'".\n'


def no_se_escribe(razon, nombre="ips.txt"):
    """What standard error says when a working file cannot be written, and why."""
    return (b'diagred: no se puede escribir "' + b(nombre) + b'" en la carpeta de trabajo: ' +
            b(razon) + b".\n")


def limite_de_tamano(octetos, programa):
    """The program run under a file size limit, with SIGXFSZ ignored as a
    shell's trap leaves it, so that a write past the limit fails with EFBIG.
    The limit is the soft one: a fake ping raises it again for its log,
    which the real utility does not write."""
    return ["sh", "-c", f'trap "" XFSZ; exec prlimit --fsize={octetos}:unlimited "$0"', programa]


# The count that ends each sweep on standard error (CR LF on Windows); its
# time varies.
RECUENTO = re.compile(
    rb"diagred: responden ([0-9]+) de ([0-9]+) hosts \(([0-9]+),([0-9]) s\)\.\r?\n")


def recuentos(error):
    """The counts of the sweeps, as (answered, verdicts), and standard error
    without them."""
    return ([(int(m.group(1)), int(m.group(2))) for m in RECUENTO.finditer(error)],
            RECUENTO.sub(b"", error))


def b(texto):
    return texto.encode("latin-1") if isinstance(texto, str) else texto


def responde(host):
    return b"\nEl Ping " + b(host) + b" responde correctamente.\n"


def no_responde(host):
    return b"\nEl Ping " + b(host) + b" NO responde.\n"


def media(host, ms):
    return b"La media de la ip " + b(host) + b" es " + str(ms).encode() + b" ms.\n"


def mas_rapida(host, ms):
    return b"La DNS mas rapida es " + b(host) + b" con una media de " + str(ms).encode() + b" ms.\n"


def sin_respuesta(host):
    return b"No responde " + b(host) + b"\n"


def salida_responde(host, avg, minimo=None, maximo=None):
    """What iputils ping prints for a host that answered, with an average of
    avg milliseconds and some decimals."""
    minimo = avg if minimo is None else minimo
    maximo = avg if maximo is None else maximo
    return (f"PING {host} ({host}) 56(84) bytes of data.\n"
            f"64 bytes from {host}: icmp_seq=1 ttl=64 time={avg}.5 ms\n\n"
            f"--- {host} ping statistics ---\n"
            f"4 packets transmitted, 4 received, 0% packet loss, time 603ms\n"
            f"rtt min/avg/max/mdev = {minimo}.125/{avg}.875/{maximo}.999/0.010 ms\n", 0)


def salida_silencio(host):
    return (f"PING {host} ({host}) 56(84) bytes of data.\n\n"
            f"--- {host} ping statistics ---\n"
            f"4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n\n", 1)


# What every fake ping of the tests begins with, the C++ tests' too: $host is
# its last argument, and `answer` prints the lines of a reply.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cabeza-ping.sh")) as f:
    CABEZA_PING = f.read()


def escribir_ping(carpeta, cuerpo, python=False):
    """Writes the executable `ping` of the tests into carpeta: `cuerpo` after
    CABEZA_PING, or, with `python`, a Python program. Every fake ping is
    made here."""
    ruta = os.path.join(carpeta, "ping")
    with open(ruta, "w") as f:
        f.write(("#!/usr/bin/env python3\n" if python else CABEZA_PING) + cuerpo)
    os.chmod(ruta, 0o755)
    return ruta


def ping_falso(carpeta, respuestas, defecto=None, registro=None):
    """Writes an executable `ping` into carpeta that prints, for its last
    argument, the output given in respuestas (host -> (text, status)), or for
    other hosts defecto (the silent output when None). Each run appends its
    arguments to registro."""
    registro = registro or os.path.join(carpeta, "ping.log")
    lineas = ["ulimit -S -f unlimited 2>/dev/null",
              f"printf '%s\\n' \"$*\" >> '{registro}'", 'case "$host" in']
    for host, (texto, estado) in respuestas.items():
        lineas += [f"'{host}')", "cat <<'FIN'", texto.rstrip("\n"), "FIN", f"exit {estado};;"]
    lineas += ["*)"]
    if defecto is None:
        texto, estado = salida_silencio("$host")
        lineas += ["cat <<FIN", texto.rstrip("\n"), "FIN", f"exit {estado};;"]
    else:
        lineas += [defecto, ";;"]
    lineas += ["esac", ""]
    escribir_ping(carpeta, "\n".join(lineas))
    return registro


def mas_rapida_de(primera, media1, segunda, media2):
    """The verdict line (without its line end) that two averages in ms give."""
    if media1 > media2:
        return f"La DNS mas rapida es {segunda} con una media de {media2} ms.".encode()
    if media1 == media2:
        return b"Ambas DNS son igual de rapidas"
    return f"La DNS mas rapida es {primera} con una media de {media1} ms.".encode()


def leer(ruta):
    """A file's bytes; None when it is missing. A process's file under /proc
    is missing too when the process ends between the open and the read
    (ESRCH)."""
    try:
        with open(ruta, "rb") as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError):
        return None


def estado_proc(pid, tarea=None):
    """The fields of /proc/PID/status, or of one of its tasks, as texts by
    name; None once the process is gone."""
    ruta = f"/proc/{pid}/task/{tarea}/status" if tarea else f"/proc/{pid}/status"
    try:
        texto = leer(ruta)
    except OSError:
        return None
    if texto is None:
        return None
    return {k: v.strip() for k, _, v in (l.partition(":") for l in
                                          texto.decode("latin-1").splitlines())}


def estado(pid, campos):
    """The given fields (KiB) of /proc/PID/status."""
    return {k: int(v.split()[0]) for k, v in estado_proc(pid).items() if k in campos}


def matar_si(pid, es_el, senal=signal.SIGKILL):
    """Sends `senal` to process `pid` only while it is the one meant: a pidfd
    taken first holds the number to that process (pidfd_open(2)), so that
    es_el(pid), asked after it, speaks of the process the signal reaches.
    False when it is gone, or is another."""
    try:
        fd = os.pidfd_open(pid)
    except OSError:
        return False
    try:
        if not es_el(pid):
            return False
        signal.pidfd_send_signal(fd, senal)
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


def orden_como(uid, gid, orden):
    """A command run as another user, without the groups of this one."""
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"] + orden


# The numbers of the system calls that a program waits in, on the machines
# the tests run on, as /proc/PID/syscall gives them.
LLAMADAS = {
    "x86_64": {"read": {0}, "write": {1}, "poll": {7, 271, 232, 281, 441}, "futex": {202},
               "clone": {56}},
    "aarch64": {"read": {63}, "write": {64}, "poll": {73, 22, 441}, "futex": {98},
                "clone": {220}},
}


def esperando_en(pid, llamada, hilo=None):
    """Whether the process (its first thread, or the thread given) sits in
    the system call named: "read", "write", "poll" (poll and epoll's waits
    alike), "futex" or "clone"."""
    texto = leer(f"/proc/{pid}/task/{hilo or pid}/syscall")
    if not texto or texto.split()[0] in (b"running", b"-1"):
        return False
    return int(texto.split()[0]) in LLAMADAS.get(os.uname().machine, {}).get(llamada, set())


def descriptores(pid):
    """What the process's descriptors stand for: paths, or "pipe:[...]" and
    the like."""
    carpeta = f"/proc/{pid}/fd"
    vistos = set()
    try:
        for fd in os.listdir(carpeta):
            try:
                vistos.add(os.readlink(os.path.join(carpeta, fd)))
            except OSError:
                pass
    except OSError:
        pass
    return vistos


def vivo(pid):
    """Whether a process exists and is not a zombie."""
    estado = leer(f"/proc/{pid}/stat")
    return estado is not None and b") Z " not in estado


def es_de_uid(pid, uid, zombis=False, nombre=None):
    """Whether the process's real user is uid, as the kernel counts it against
    that user's limit; a zombie only with zombis; with nombre, of that
    command name only. False for one that is gone."""
    campos = estado_proc(pid) or {}
    return (campos.get("Uid", "").split()[:1] == [str(uid)] and
            (zombis or not campos.get("State", "").startswith("Z")) and
            (nombre is None or campos.get("Name") == nombre))


def de_uid(uid, zombis=False, nombre=None):
    """The processes of the real user uid (see es_de_uid)."""
    return [pid for pid in filter(str.isdigit, os.listdir("/proc"))
            if es_de_uid(pid, uid, zombis, nombre)]


def matar_de_uid(uid, nombre=None):
    """Kills the processes of the real user uid (of that command name), each
    through a pidfd once it is known to be still that user's."""
    for pid in de_uid(uid, nombre=nombre):
        matar_si(int(pid), lambda p: es_de_uid(p, uid, nombre=nombre))


def quitar_cuenta(usuario, uid):
    """Ends every process of the user and waits for them, zombies too (they
    count against its limit), before the account goes, as userdel asks:
    what is left, as (processes, userdel's status, its words)."""
    for _ in range(30):
        matar_de_uid(uid)
        if esperar_estado(lambda: not de_uid(uid, zombis=True), 1):
            break
    r = subprocess.run(["userdel", usuario], capture_output=True, check=False)
    return de_uid(uid, zombis=True), r.returncode, r.stderr


def quitar_cuentas_huerfanas():
    """Removes the accounts that tests killed before their clean-up left
    (scripts/mutantes ends a change's tests at its first failure): a test
    names its account after its own process, diagredPID, so one whose
    process is gone is nobody's, and so are its user's processes."""
    import pwd
    for cuenta in pwd.getpwall():
        m = re.fullmatch(r"diagred(\d+)", cuenta.pw_name)
        if m and not os.path.exists(f"/proc/{m.group(1)}"):
            quitar_cuenta(cuenta.pw_name, cuenta.pw_uid)


def hilos(pid):
    """The threads of a process."""
    try:
        return [int(t) for t in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def quieto(pid):
    """Whether the program sits waiting: its first thread in poll, and each
    start thread for a request (futex)."""
    return esperando_en(pid, "poll") and all(
        esperando_en(pid, "futex", t) for t in hilos(pid) if t != pid)


def hijos(pid):
    """The children of a process, whichever of its threads started them."""
    vistos = []
    for t in hilos(pid):
        vistos += [int(h) for h in (leer(f"/proc/{pid}/task/{t}/children") or b"").split()]
    return vistos


def esperar_estado(condicion, segundos=30):
    """Waits for a state of the program, within a generous bound; whether it
    came. Never a fixed time: a slow machine only waits longer."""
    limite = time.monotonic() + segundos
    while not condicion():
        if time.monotonic() >= limite:
            return False
        time.sleep(0.005)
    return True


def memoria(entrada, cwd, env):
    """Runs the program on `entrada` until it shows the menu again after a
    check's pause, then sends 0. Returns its exit status, its peak resident
    memory (VmHWM) and the largest anonymous memory (heap and stacks, RssAnon)
    seen while sampling it every millisecond, in KiB. Shared library pages make
    VmHWM wander by some hundred KiB from run to run; RssAnon is what grows when
    the program keeps what it reads."""
    p = subprocess.Popen([PROGRAMA], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd,
                         env=env)
    anonima = [0]
    listo = threading.Event()

    def muestrear():
        while not listo.wait(0.001):
            try:
                anonima[0] = max(anonima[0], estado(p.pid, {"RssAnon"})["RssAnon"])
            except (OSError, KeyError):
                return

    hilo = threading.Thread(target=muestrear)
    hilo.start()
    try:
        p.stdin.write(entrada)
        p.stdin.flush()
        fin = b""
        while not fin.endswith(PAUSA + MENU):
            trozo = p.stdout.read1(65536)
            if not trozo:
                raise AssertionError("el programa termino antes de volver al menu")
            fin = (fin + trozo)[-len(PAUSA + MENU):]
        final = estado(p.pid, {"VmHWM", "RssAnon"})
        p.stdin.write(b"0\n")
        p.stdin.close()
        p.stdout.read()
    finally:
        listo.set()
        hilo.join()
        if not p.stdin.closed:
            p.kill()
            p.stdin.close()
        p.stdout.close()
        salida = p.wait(timeout=60)
    return salida, final["VmHWM"], max(anonima[0], final["RssAnon"])


def fuera(prueba):
    """Marks a test that ends the program from outside (a kill, or its
    console closed under it): the program then writes none of the coverage
    counts that scripts/mutantes reads, so that the lines the test reaches
    are not known (correr.py --con fuera lists them)."""
    prueba.fuera = True
    return prueba


class Transcripcion(unittest.TestCase):
    """A test case with a fresh working folder and a folder for fakes, placed
    first on PATH when a fake has been written into it."""

    maxDiff = None

    def setUp(self):
        self.raiz = tempfile.mkdtemp(prefix="diagred-")
        # Removed after every other clean-up of the test, which may still
        # read what its fakes recorded there (the processes to end).
        self.addCleanup(shutil.rmtree, self.raiz, ignore_errors=True)
        self.dir = os.path.join(self.raiz, "trabajo")
        self.bin = os.path.join(self.raiz, "bin")
        os.mkdir(self.dir)
        os.mkdir(self.bin)

    def fichero(self, nombre, contenido):
        ruta = os.path.join(self.dir, nombre)
        with open(ruta, "wb") as f:
            f.write(b(contenido))
        return ruta

    def ping(self, respuestas, defecto=None):
        """Installs a fake ping answering per host; returns its log of runs."""
        self.registro = ping_falso(self.bin, respuestas, defecto,
                                   os.path.join(self.raiz, "ping.log"))
        return self.registro

    def corridas(self):
        return (leer(os.path.join(self.raiz, "ping.log")) or b"").decode("latin-1").splitlines()

    def marcado(self):
        """What the program of this test, and every process it starts, has in
        its environment, by which the test tells its own processes."""
        return {"DIAGRED_PRUEBA": self.raiz}

    def suyo(self, pid):
        """Whether a process is one of this test's (see marcado)."""
        marca = b"DIAGRED_PRUEBA=" + self.raiz.encode() + b"\0"
        try:
            return marca in (leer(f"/proc/{pid}/environ") or b"")
        except OSError:
            return False

    def matar_suyo(self, pid):
        """Kills a process of this test's, never one that took its number."""
        return matar_si(pid, self.suyo)

    def ejecutar(self, entrada, timeout=120, orden=None, entorno=None, heredado=None):
        """Runs the program to its end; `heredado` is a preexec_fn, to set
        what it inherits."""
        env = dict(os.environ, **self.marcado())
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env.update(entorno or {})
        r = subprocess.run(orden or [PROGRAMA], input=b(entrada), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, cwd=self.dir, env=env, timeout=timeout,
                           preexec_fn=heredado)
        self.recuentos, error = recuentos(r.stderr)
        # The seconds each count says its sweep took.
        self.tiempos = [int(m.group(3)) + int(m.group(4)) / 10 for m in RECUENTO.finditer(r.stderr)]
        return r.stdout, r.returncode, error

    def transcripcion(self, entrada, esperado, estado, aviso=b"", **kw):
        """Runs the program and compares everything it printed, on standard
        output and on standard error, and its status."""
        salida, codigo, error = self.ejecutar(entrada, **kw)
        self.assertEqual(salida, b"".join(esperado) if isinstance(esperado, list) else esperado)
        self.assertEqual(codigo, estado)
        self.assertEqual(error, aviso)
        return salida

    def ficheros(self):
        return sorted(os.listdir(self.dir))

    def como_usuario(self):
        """How to run the program as an ordinary user (None: as this one).
        Root reads and writes any file and folder, so as root it runs as
        nobody, from a copy that user can run wherever the checkout stands."""
        if not es_root():
            return None
        if not shutil.which("setpriv"):
            self.skipTest("como root hace falta setpriv para correr como otro usuario")
        programa = os.path.join(self.raiz, "diagred")
        shutil.copy(PROGRAMA, programa)
        os.chmod(self.raiz, 0o755)
        return orden_como(65534, 65534, [programa])


def es_root():
    return os.geteuid() == 0


@functools.cache
def espacios_de_red():
    """Whether this machine lets the tests make a network namespace: root,
    iproute2, and a kernel or container that allows what the tests do."""
    if not es_root() or not shutil.which("ip"):
        return False
    try:
        with EspacioRed("diagred-sonda"):
            return True
    except (subprocess.CalledProcessError, OSError):
        return False


class Tmux:
    """A tmux server of a test's own, on a socket in the test's folder (no
    two tests, nor two runs of the suite, ever share one), drawing `orden` in
    a terminal of 100 columns by 50 lines: what the screen shows, and keys
    typed on it. `env` is the environment the server, and so `orden`, gets."""

    def __init__(self, carpeta, orden, env=None):
        self.tmux = ["tmux", "-S", os.path.join(carpeta, "tmux"), "-f", "/dev/null"]
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "t", "-x", "100", "-y", "50",
                                    orden], check=True, env=env)
        try:
            self.servidor = int(self.valor("#{pid}"))
        except BaseException:
            subprocess.run(self.tmux + ["kill-server"], capture_output=True, check=False)
            raise

    def valor(self, formato):
        """A value of the session, as tmux's format gives it (#{pane_pid}...)."""
        r = subprocess.run(self.tmux + ["display-message", "-p", "-t", "t", formato],
                           capture_output=True, text=True, check=True)
        return r.stdout.strip()

    def pantalla(self, historia=False, unidas=False):
        """The screen as it stands; with `historia`, what scrolled off it too;
        with `unidas`, lines that the terminal wrapped joined again."""
        desde = (["-S", "-"] if historia else []) + (["-J"] if unidas else [])
        r = subprocess.run(self.tmux + ["capture-pane", "-p", "-t", "t"] + desde,
                           capture_output=True, text=True, check=True)
        return r.stdout

    def esperar(self, condicion, limite):
        """The screen once it satisfies condicion, within a generous bound;
        None when it never did."""
        fin = time.monotonic() + limite
        while time.monotonic() < fin:
            texto = self.pantalla()
            if condicion(texto):
                return texto
            time.sleep(0.1)
        return None

    def teclas(self, *teclas):
        subprocess.run(self.tmux + ["send-keys", "-t", "t", *teclas], check=True)

    def cerrar(self):
        """Ends the server; whether it is gone."""
        subprocess.run(self.tmux + ["kill-server"], capture_output=True, check=False)
        return esperar_estado(lambda: not vivo(self.servidor))


class EspacioRed:
    """A network namespace made by the test and removed afterwards, even when
    its set-up fails. Its own resolv.conf stands in /etc/netns/NAME, which
    `ip netns exec` puts in place."""

    def __init__(self, nombre):
        self.nombre = f"{nombre}-{os.getpid()}"
        self.etc = f"/etc/netns/{self.nombre}"

    def ip(self, *args):
        subprocess.run(["ip", "-n", self.nombre, *args], check=True, capture_output=True)

    def __enter__(self):
        try:
            subprocess.run(["ip", "netns", "add", self.nombre], check=True, capture_output=True)
            self.ip("link", "set", "lo", "up")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        subprocess.run(["ip", "netns", "del", self.nombre], capture_output=True, check=False)
        shutil.rmtree(self.etc, ignore_errors=True)

    def resolv(self, servidores, texto=None):
        os.makedirs(self.etc, exist_ok=True)
        with open(os.path.join(self.etc, "resolv.conf"), "w") as f:
            f.write("# resolv.conf de prueba\nsearch ejemplo.test\n")
            f.writelines(f"nameserver {s}\n" for s in servidores)
            f.write(texto or "")

    def orden(self, *orden):
        return ["ip", "netns", "exec", self.nombre, *orden]

    def adaptadores(self):
        """(index, name, flags, operstate) of each adapter, in index order."""
        guion = ('for d in /sys/class/net/*; do '
                 'echo "$(cat $d/ifindex) ${d##*/} $(cat $d/flags) $(cat $d/operstate)"; done')
        r = subprocess.run(self.orden("sh", "-c", guion), check=True, capture_output=True,
                           text=True)
        filas = [linea.split() for linea in r.stdout.splitlines()]
        return sorted((int(i), nombre, int(f, 16), estado) for i, nombre, f, estado in filas)

    def descartar_eco(self, direccion):
        """Drops echo requests to one address inside the namespace."""
        # Dropped as they arrive, so that the request is sent and no answer
        # comes, as from a silent host.
        reglas = ("table inet diagred {\n  chain entrada {\n"
                  "    type filter hook input priority 0;\n"
                  f"    ip daddr {direccion} icmp type echo-request drop\n  }}\n}}\n")
        subprocess.run(self.orden("nft", "-f", "-"), input=reglas, text=True, check=True)


def pareja(prueba, nombre):
    """A namespace of the test's own, removed when it ends, with two linked
    Ethernet adapters up, eth0 and eth1, each with one documentation address."""
    red = EspacioRed(nombre)
    red.__enter__()
    prueba.addCleanup(red.__exit__, None, None, None)
    red.ip("link", "add", "eth0", "type", "veth", "peer", "name", "eth1")
    red.ip("addr", "add", "198.51.100.2/24", "dev", "eth0")
    red.ip("addr", "add", "203.0.113.9/25", "dev", "eth1")
    red.ip("link", "set", "eth0", "up")
    red.ip("link", "set", "eth1", "up")
    # The kernel sets an adapter's carrier at once, but its operational state
    # (and IFF_RUNNING) a moment later, from a work queue that runs at most
    # once a second (linkwatch), later still on a busy machine. The program
    # reads the carrier, the expected list the state: both must see the
    # link up.
    prueba.assertTrue(esperar_estado(lambda: sorted(
        (nombre, estado) for _, nombre, _, estado in red.adaptadores()
        if nombre in ("eth0", "eth1")) == [("eth0", "up"), ("eth1", "up")]))
    return red
