"""Filters of the program's system calls, for the moments and kernels that a
machine gives only by chance: a call that fails as on an older kernel or a
failing disk, or a call held while the test changes what the program meets
(seccomp(2); a listener, seccomp_unotify(2), decides each held call). They
are set in the started process (a preexec_fn) and pass to all it starts.
The numbers are x86-64's."""

import ctypes
import errno
import fcntl
import os
import platform
import select
import socket
import struct
import threading

NUMEROS = {"read": 0, "write": 1, "poll": 7, "mmap": 9, "pwrite64": 18, "recvmsg": 47,
           "clone": 56, "execve": 59, "kill": 62, "ftruncate": 77, "setpgid": 109,
           "openat": 257, "newfstatat": 262, "ppoll": 271, "signalfd": 282, "signalfd4": 289,
           "exit_group": 231, "epoll_ctl": 233, "epoll_create1": 291, "prlimit64": 302, "pidfd_open": 434, "close_range": 436}

_ARCO = 0xC000003E  # AUDIT_ARCH_X86_64
_PERMITIR = 0x7FFF0000
_AVISAR = 0x7FC00000  # SECCOMP_RET_USER_NOTIF
_ERRNO = 0x00050000


def posible():
    return platform.machine() == "x86_64"


def _programa(cuerpo):
    """A filter that lets through the calls of another architecture, loads
    the call's number and runs `cuerpo`."""
    return [(0x20, 0, 0, 4),  # the architecture
            (0x15, 1, 0, _ARCO),
            (0x06, 0, 0, _PERMITIR),
            (0x20, 0, 0, 0)] + cuerpo  # the call's number


def _poner(filtro, oyente):
    """Sets the filter; with `oyente`, returns its listener. A held call then
    waits for its answer through any signal but a fatal one
    (SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV, Linux 5.19), so that it is not
    restarted and held again; without it, the listener answers a restarted
    call as it answered it the first time."""
    codigo = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *i) for i in filtro))

    class Programa(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]
    programa = Programa(len(filtro), ctypes.addressof(codigo))
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    # PR_SET_NO_NEW_PRIVS; seccomp(SECCOMP_SET_MODE_FILTER, NEW_LISTENER or 0).
    if libc.prctl(38, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "no se ha podido poner no_new_privs")
    # SECCOMP_FILTER_FLAG_NEW_LISTENER, and WAIT_KILLABLE_RECV where the
    # kernel has it.
    for banderas in ((8 | 32, 8) if oyente else (0,)):
        fd = libc.syscall(317, 1, banderas, ctypes.byref(programa))
        if fd >= 0 or ctypes.get_errno() != errno.EINVAL:
            break
    if fd < 0:
        raise OSError(ctypes.get_errno(), "no se ha podido poner el filtro seccomp")
    return fd


def negar(**llamadas):
    """A preexec_fn that makes each named call fail with its errno, as
    negar(signalfd4=errno.ENOSYS); every other call passes."""
    numeros = [(NUMEROS[n], e) for n, e in llamadas.items()]
    cuerpo = []
    for numero, error in numeros:
        cuerpo += [(0x15, 0, 1, numero), (0x06, 0, 0, _ERRNO | error)]
    cuerpo.append((0x06, 0, 0, _PERMITIR))

    def poner():
        _poner(_programa(cuerpo), False)
    return poner


class Valor:
    """What `decidir` gives for a call answered without running it: the
    value it returns, as a short write or a poll that found nothing ready."""

    def __init__(self, valor):
        self.valor = valor


class Llamada:
    """A held call: its number's name, its process and arguments, and what
    they point at."""

    def __init__(self, nombre, pid, argumentos):
        self.nombre, self.pid, self.args = nombre, pid, argumentos

    def memoria(self, i, largo):
        """The bytes at argument i, read from the caller's memory."""
        try:
            with open(f"/proc/{self.pid}/mem", "rb", buffering=0) as m:
                m.seek(self.args[i])
                return m.read(largo)
        except (OSError, ValueError, OverflowError):
            return None

    def texto(self, i, limite=4096):
        """The NUL-ended text at argument i."""
        crudo = self.memoria(i, limite)
        if crudo is None:
            return None
        return crudo.split(b"\0", 1)[0].decode("utf-8", "surrogateescape")

    def destino(self, i):
        """What the descriptor at argument i stands for in the caller."""
        try:
            return os.readlink(f"/proc/{self.pid}/fd/{ctypes.c_int(self.args[i]).value}")
        except OSError:
            return None


class Retencion:
    """Holds every call named in `llamadas` made by the process that a
    preexec_fn (`poner`) starts, and by what it starts, and asks
    `decidir(Llamada)` about each: None lets it run, an errno number makes it
    fail with it, a Valor returns that value without running it. The test
    may change the world in `decidir`, while the call waits. Started before
    the process and ended in the test's clean-up."""

    _RECIBIR = 0xC0502100  # SECCOMP_IOCTL_NOTIF_RECV
    _RESPONDER = 0xC0182101  # SECCOMP_IOCTL_NOTIF_SEND

    def __init__(self, prueba, llamadas, decidir):
        self.nombres = {NUMEROS[n]: n for n in llamadas}
        self.decidir = decidir
        self.error = None
        self._fin = threading.Event()
        self._recibe, self._envia = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self._hilo = threading.Thread(target=self._servir, daemon=True)
        self._hilo.start()
        prueba.addCleanup(self.terminar)

    def poner(self):
        """For a preexec_fn: sets the filter and hands its listener over."""
        cuerpo = []
        for numero in self.nombres:
            cuerpo += [(0x15, 0, 1, numero), (0x06, 0, 0, _AVISAR)]
        cuerpo.append((0x06, 0, 0, _PERMITIR))
        fd = _poner(_programa(cuerpo), True)
        socket.send_fds(self._envia, [b"o"], [fd])
        os.close(fd)

    def terminar(self):
        """Ends the listener; a fault of `decidir` is raised here, once."""
        self._fin.set()
        self._hilo.join(30)
        self._recibe.close()
        self._envia.close()
        error, self.error = self.error, None
        if error is not None:
            raise error

    def _servir(self):
        try:
            # The listener comes once the process has set its filter; it
            # may not come at all if the test ends first.
            while not self._fin.is_set():
                if select.select([self._recibe], [], [], 0.05)[0]:
                    break
            else:
                return
            _, fds, _, _ = socket.recv_fds(self._recibe, 16, 1)
            oyente = fds[0]
        except OSError as e:
            self.error = e
            return
        # A call that a signal took back while it waited comes again, as it
        # was: it gets the same answer, and `decidir` sees it once.
        retirada = None
        try:
            sondeo = select.poll()
            sondeo.register(oyente, select.POLLIN)
            while not self._fin.is_set():
                listos = sondeo.poll(50)
                if not listos:
                    continue
                if listos[0][1] & (select.POLLHUP | select.POLLERR) and \
                        not listos[0][1] & select.POLLIN:
                    return  # every process of the filter has ended
                aviso = bytearray(80)
                try:
                    fcntl.ioctl(oyente, self._RECIBIR, aviso)
                except OSError:
                    continue  # the caller ended while it waited
                ident, pid, _, numero = struct.unpack_from("<QIIi", aviso)
                argumentos = struct.unpack_from("<6Q", aviso, 32)
                if retirada is not None and retirada[0] == (pid, numero, argumentos):
                    error = retirada[1]
                else:
                    try:
                        error = self.decidir(Llamada(self.nombres.get(numero), pid, argumentos))
                    except Exception as e:  # the test's own fault: said at its end
                        self.error = self.error or e
                        error = None
                retirada = None
                # SECCOMP_USER_NOTIF_FLAG_CONTINUE, a value, or the errno negated.
                if error is None:
                    respuesta = struct.pack("<QqiI", ident, 0, 0, 1)
                elif isinstance(error, Valor):
                    respuesta = struct.pack("<QqiI", ident, error.valor, 0, 0)
                else:
                    respuesta = struct.pack("<QqiI", ident, 0, -error, 0)
                try:
                    fcntl.ioctl(oyente, self._RESPONDER, respuesta)
                except OSError:
                    # The caller ended, or a signal took the call back.
                    retirada = ((pid, numero, argumentos), error)
        finally:
            os.close(oyente)
