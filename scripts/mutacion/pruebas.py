"""Which tests there are and what each judges, as the tests themselves say:
the classes of the stand-ins, the tests that end the program from outside,
the ceiling's; the tests that cover each source file."""

import functools
import os
import re
import subprocess
import sys
import threading

from .base import RAIZ


# The tests that cover each source file: the unit tests of its own, and the
# transcripts of the checks that run it.
NATIVAS = r"^(PingFalso|PingReal|HostAdmitido)\.|^transcripcion\.(main|keepalive|dnscheck|hostil|terminal)\."


CUBREN = {
    "lectura": r"^(LeerNumero|LeerPalabra|LeerLinea|LeerMedia|LeerRuta|LeerHost)\.|"
               r"^transcripcion\.(main|keepalive\.Barrido|dnscheck\.Comparacion)",
    "codificacion": r"^(LeerUtf16|SaltarMarca|Codificacion|Letra)\.|"
                    r"^transcripcion\.keepalive\.Barrido$",
    "informeping": r"^(InformePing|JuzgarInforme|PingFalso|PingReal)\.|"
                   r"^transcripcion\.(keepalive\.Barrido|dnscheck)\.",
    "informered": r"^(InformeRed|Refactor|Escanear)\.|^transcripcion\.interfaces\.",
    "resolvconf": r"^LeerResolv\.|^transcripcion\.interfaces\.",
    "rangos": r"^LeerRango\.|^transcripcion\.keepalive\.(Rangos|Barrido)$",
    "barrido": r"^Barrido\.|^transcripcion\.keepalive\.(Resultados|Rangos)$",
    "vecindad": r"^Vecindad\.|^transcripcion\.keepalive\.PingReal$",
    "platform-posix": NATIVAS + r"|^transcripcion\.interfaces\.",
    "mensajes": NATIVAS + r"|^Avisos\.|^transcripcion\.interfaces\.",
    "mensajes-posix": NATIVAS + r"|^Avisos\.|^transcripcion\.interfaces\.",
    "ficheros-posix": NATIVAS + r"|^transcripcion\.interfaces\.",
    "adaptadores-linux": r"^Vecindad\.|^transcripcion\.(interfaces|keepalive\.PingReal)\.",
    "funciones": NATIVAS + r"|^transcripcion\.interfaces\.",
    "barrer": NATIVAS,
    "paciencia-posix": NATIVAS + r"|^Paciencia\.",
    "plazas-posix": NATIVAS + r"|^Plazas\.",
    "veredicto": NATIVAS,
    "progreso": NATIVAS,
    "rutas-linux": NATIVAS,
    "netlink-linux": NATIVAS + r"|^Vecindad\.|^transcripcion\.interfaces\.",
    "ipv4": NATIVAS + r"|^(Ipv4|LeerRango|Vecindad|InformeRed|Escanear)\.|^transcripcion\.interfaces\.",
    "main": NATIVAS + r"|^transcripcion\.interfaces\.",
}


# The transcripts are counted and run method by method, outside ctest, which
# runs a whole class as one test; the unit tests as ctest has them, one each.
def esmetodo(nombre):
    partes = nombre.split(".")
    return len(partes) == 3 and partes[0].endswith("_test") and partes[2].startswith("test_")


def ordenmetodos(copia, metodos):
    return [sys.executable, os.path.join(copia, "tests", "correr.py")] + metodos


def windows32(fichero):
    return fichero.endswith("-win32.cpp")


def juzga(prueba, fichero):
    """Whether a test that reaches a line of the file judges a change there:
    a Windows file is judged by the Windows transcripts alone, and a shared
    file, built into the native program only, by the others."""
    return prueba.startswith("windows_test.") == windows32(fichero)


def pruebas(fichero):
    """The ctest expression of the tests that cover a source file."""
    base = os.path.basename(fichero).rsplit(".", 1)[0]
    if base == "adaptadores-win32":
        # The adapters are read from the real utility by the Windows class
        # and in a namespace, besides the stand-ins'.
        return clases(sustitutos() + ["windows_test.Windows", "windows_test.AdaptadorEnEspacio"])
    if windows32(fichero):
        # Wine's own ping.exe, which the Windows class runs, is starved on a
        # loaded machine: the Windows files are judged by the stand-ins'.
        return CUBREN.get(base, clases(sustitutos()))
    return CUBREN.get(base, NATIVAS)


def cubiertos(base):
    """Whether the tests that cover a source file are known."""
    return base in CUBREN or base == "adaptadores-win32" or base.endswith(("-posix", "-win32"))


# Which tests bear a mark, as correr.py --con lists them from the tests of
# the checkout: MODULE_test.CLASS.METHOD each.
MODULOS = ("main", "keepalive", "dnscheck", "interfaces", "hostil", "terminal", "windows",
           "documentos")


@functools.lru_cache(maxsize=None)
def marcadas(atributo):
    r = subprocess.run([sys.executable, "correr.py", "--con", atributo, *MODULOS],
                       cwd=os.path.join(RAIZ, "tests"), capture_output=True, text=True,
                       env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr + f"\nno se han podido leer las pruebas marcadas con {atributo}")
    return tuple(r.stdout.split())


def clasesde(metodos):
    """The classes of the methods, MODULE_test.CLASS, in order and once each."""
    return list(dict.fromkeys(m.rsplit(".", 1)[0] for m in metodos))


def clases(nombres):
    """The ctest expression of the classes given as MODULE_test.CLASS."""
    return "^transcripcion\\.(" + "|".join(
        re.escape(n.replace("_test.", ".", 1)) for n in nombres) + ")$"


def sustitutos():
    """The stand-ins' classes (their base's `sustitutos`): the Windows
    program with utilities of the test's own."""
    return clasesde(marcadas("sustitutos"))


def fuera():
    """The transcripts that end the program from outside (a kill, or the
    console closed under it; transcripcion.fuera): it then writes none of its
    counts, so the lines they reach are not known."""
    return marcadas("fuera")


# The ceiling's tests (a class's `pesada`) start 4,096 probes each: run by
# several copies at once they swamp the machine (tens of thousands of
# processes), and every other copy's tests with it. One copy runs them at a
# time.
UNA_PESADA = threading.Lock()


def pesada(nombres):
    """Whether a run of these tests (names, or a ctest expression) holds the
    ceiling's."""
    suyas = clasesde(marcadas("pesada"))
    if isinstance(nombres, str):
        return any(re.search(nombres, "transcripcion." + c.replace("_test.", ".", 1))
                   for c in suyas)
    return any(n.startswith(tuple(c + "." for c in suyas)) or
               n in ("transcripcion." + c.replace("_test.", ".", 1) for c in suyas)
               for n in nombres)
