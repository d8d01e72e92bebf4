"""Which tests reach each line of the sources, from a copy built with
--coverage that runs each test alone, its counts in a folder of its own
(GCOV_PREFIX), read back by gcov."""

import concurrent.futures
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

from .base import copiar, correr
from .pruebas import esmetodo, ordenmetodos, sustitutos
from .wine import PREFIJOS_CUENTA, entornometodos, prefijos, prepararwine


# The program ends by a signal as that signal (raise), which writes no counts:
# the tests of the signals that end it would reach nothing. Preloaded in the
# counting runs, this raise() writes the counts of a program that has them
# first.
VOLCADO = r"""#define _GNU_SOURCE
#include <dlfcn.h>
int raise(int senal) {
    void (*volcar)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "__gcov_dump");
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "raise");
    if (volcar != 0) {
        volcar();
    }
    return real(senal);
}
"""


def volcadoalmorir(carpeta):
    fuente = os.path.join(carpeta, "volcado.c")
    biblioteca = os.path.join(carpeta, "volcado.so")
    with open(fuente, "w") as f:
        f.write(VOLCADO)
    r = correr(["cc", "-shared", "-fPIC", "-O2", "-o", biblioteca, fuente, "-ldl"])
    if r.returncode != 0:
        sys.exit(r.stdout + "\nno se ha podido hacer la biblioteca que vuelca las cuentas")
    os.chmod(biblioteca, 0o755)
    return biblioteca


def nombresdepruebas(build):
    r = correr(["ctest", "--test-dir", build, "-N"])
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", r.stdout, re.M)


def cobertura(carpeta, hilos, windows, nativas):
    """Which tests reach each line of the sources, {(file, line): {test}},
    from a copy built with --coverage where each test runs alone with its
    counts under a folder of its own. With `windows`, the Windows program is
    built so too, and the stand-ins' transcripts run one by one under wine:
    the program writes its counts where the native one does (wine's drive Z:
    is the root), when it ends by itself."""
    copia = os.path.join(carpeta, "cobertura")
    copiar(copia)
    build = os.path.join(copia, "build", "native")
    builds = [build]
    opciones = ["-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS=--coverage"]
    if windows:
        builds.append(os.path.join(copia, "build", "windows"))
        r = correr(["cmake", "-S", copia, "-B", builds[1]] + opciones + [
            "-DCMAKE_EXE_LINKER_FLAGS=--coverage",
            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copia, "cmake", "mingw-w64.cmake")])
        if r.returncode != 0:
            sys.exit(r.stdout + "\nno se ha podido configurar la copia de cobertura de Windows")
    # The native program holds libgcov's __gcov_dump and exports it, so that
    # the preloaded raise() below can write its counts.
    r = correr(["cmake", "-S", copia, "-B", build, "-DBUILD_TESTING=ON", "-DDIAGRED_WINDOWS_EXE=",
                "-DCMAKE_EXE_LINKER_FLAGS=--coverage -rdynamic -Wl,--undefined=__gcov_dump"] +
               opciones)
    if r.returncode != 0:
        sys.exit(r.stdout + "\nno se ha podido configurar la copia de cobertura")
    for b in builds:
        r = correr(["cmake", "--build", b, "-j", str(os.cpu_count() or 1)])
        if r.returncode != 0:
            sys.exit(r.stdout + "\nla copia de cobertura no compila")
    if windows:
        prepararwine(copia, PREFIJOS_CUENTA)
    volcado = volcadoalmorir(carpeta)
    notas = {}
    for b in builds:
        for raiz, _, nombres in os.walk(b):
            for n in nombres:
                if n.endswith(".gcno"):
                    notas[os.path.join(raiz, n)[:-5]] = os.path.join(raiz, n)
    cuentas = os.path.join(carpeta, "cuentas")
    # The run's folder is its owner's alone (tempfile): a user that a test
    # runs the program as must be able to pass through it to the counts.
    os.makedirs(cuentas, exist_ok=True)
    os.chmod(carpeta, 0o711)
    os.chmod(cuentas, 0o777)
    nombres = pruebasuna(copia, build, windows, nativas)
    fallidas = []
    duraciones = {}
    saltadas = set()

    def una(i, nombre, prefijowine=None):
        # The folders of the counts are made beforehand, open to all, so that
        # a program that a test runs as another user writes its counts too.
        prefijo = os.path.join(cuentas, str(i))
        for carpeta in {os.path.dirname(n) for n in notas.values()}:
            destino = prefijo + carpeta
            os.makedirs(destino, exist_ok=True)
            while destino != cuentas and destino.startswith(cuentas):
                os.chmod(destino, 0o777)
                destino = os.path.dirname(destino)
        inicio = time.monotonic()
        entorno = dict(os.environ, GCOV_PREFIX=prefijo, GCOV_PREFIX_STRIP="0",
                       LD_PRELOAD=volcado)
        if esmetodo(nombre):
            try:
                r = correr(ordenmetodos(copia, [nombre]), cwd=os.path.join(copia, "tests"),
                           env=dict(entorno, **entornometodos(copia, prefijowine)), timeout=900)
            except subprocess.TimeoutExpired:
                r = subprocess.CompletedProcess([], 1, "fuera de plazo")
        else:
            r = correr(["ctest", "--test-dir", build, "-R", "^" + re.escape(nombre) + "$",
                        "--timeout", "900", "--output-on-failure"], env=entorno)
        duraciones[nombre] = max(duraciones.get(nombre, 0), time.monotonic() - inicio)
        if esmetodo(nombre) and r.returncode == 77:
            saltadas.add(nombre)
        elif r.returncode != 0:
            fallidas.append(nombre + "\n" + r.stdout[-3000:])

    # The stand-ins' transcripts run one after another in each of the copy's
    # wine prefixes, on workers of their own, beside the others.
    cola = queue.Queue()
    colawine = queue.Queue()
    for i, nombre in enumerate(nombres):
        (colawine if nombre.startswith("windows_test.") else cola).put((i, nombre))

    def trabajar(c=cola, prefijo=None):
        while True:
            try:
                i, nombre = c.get_nowait()
            except queue.Empty:
                return
            una(i, nombre, prefijo)

    # A program that a test runs as another user adds its counts to files
    # that a run as this one made: they are made open to all (libgcov creates
    # them with mode 0666 less the umask).
    mascara = os.umask(0)
    trabajadores = [threading.Thread(target=trabajar) for _ in range(hilos)]
    if windows:
        trabajadores += [threading.Thread(target=trabajar, args=(colawine, p))
                         for p in prefijos(copia, PREFIJOS_CUENTA)]
    for t in trabajadores:
        t.start()
    for t in trabajadores:
        t.join()
    # A test that failed may have stopped before it reached what it covers,
    # as a loaded machine makes some fail: each is run once more, alone, its
    # counts added to the first run's.
    otra = [nombre for nombre in nombres if any(f.split("\n")[0] == nombre for f in fallidas)]
    fallidas.clear()
    for nombre in otra:
        una(nombres.index(nombre), nombre)
    os.umask(mascara)
    # A test may fail here and pass in the copies: libgcov says on standard
    # error what it cannot write, as for a program that a test runs as
    # another user, and some transcripts compare that stream. What it reached
    # still counts; whether the tests pass unchanged is asked of the copies.
    if fallidas:
        print(f"cobertura: {len(fallidas)} pruebas fallan en la copia de cuentas; juzgan toda "
              f"linea de su programa: {' '.join(f.split(chr(10))[0] for f in fallidas)}",
              flush=True)
    alcance = {}
    fuentes = os.path.join(copia, "src") + os.sep
    lecturas = []
    for i, nombre in enumerate(nombres):
        prefijo = os.path.join(cuentas, str(i))
        if nombre in saltadas:
            continue
        for raiz, _, ficheros in os.walk(prefijo):
            for n in ficheros:
                if not n.endswith(".gcda"):
                    continue
                datos = os.path.join(raiz, n)
                nota = notas.get(datos[len(prefijo):-5])
                if nota is None:
                    continue
                destino = datos[:-5] + ".gcno"
                if not os.path.exists(destino):
                    os.symlink(nota, destino)
                # The Windows counts are read by the cross compiler's gcov.
                desde = build if nota.startswith(build + os.sep) else builds[-1]
                lecturas.append((nombre, datos, desde))
    cerrojo = threading.Lock()

    def leer(nombre, datos, desde):
        herramienta = "gcov" if desde == build else "x86_64-w64-mingw32-gcov"
        r = subprocess.run([herramienta, "-t", "-j", datos], cwd=desde,
                           capture_output=True, text=True, errors="replace")
        for texto in r.stdout.splitlines():
            try:
                informe = json.loads(texto)
            except ValueError:
                continue
            for f in informe.get("files", []):
                ruta = os.path.normpath(os.path.join(desde, f["file"]))
                if not ruta.startswith(fuentes):
                    continue
                relativa = os.path.relpath(ruta, copia)
                with cerrojo:
                    for linea in f["lines"]:
                        if linea["count"] > 0:
                            alcance.setdefault((relativa, linea["line_number"]),
                                               set()).add(nombre)
    # Thousands of count files, one gcov each: read side by side.
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as gcovs:
        for hecho in [gcovs.submit(leer, *x) for x in lecturas]:
            hecho.result()
    shutil.rmtree(cuentas, ignore_errors=True)
    # The tests whose counts are not all known: those that failed here
    # (counts they could not write) and the transcripts that reached nothing
    # (their program killed, or run where its counts could not go).
    alcanzan = {t for ts in alcance.values() for t in ts}
    ciegas = {f.split("\n")[0] for f in fallidas}
    ciegas |= {n for n in nombres if esmetodo(n) and n not in saltadas and n not in alcanzan}
    return alcance, duraciones, ciegas


def pruebasuna(copia, build, windows, nativas):
    """Every test one by one: with `nativas`, each unit test and each native
    transcript method; with `windows`, the Windows ones: the stand-ins' and
    the adapters in a namespace (the other class runs wine's own ping.exe,
    which a loaded machine starves)."""
    nombres = nombresdepruebas(build)
    dewine = set(sustitutos()) | {"windows_test.AdaptadorEnEspacio"}
    clases = [n[len("transcripcion."):].replace(".", "_test.", 1) for n in nombres
              if n.startswith("transcripcion.")]
    clases = [c for c in clases if (nativas and not c.startswith("windows_test.")) or
              (windows and c in dewine)]
    r = correr([sys.executable, "correr.py", "--metodos"] + clases,
               cwd=os.path.join(copia, "tests"), env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    if r.returncode != 0:
        sys.exit(r.stdout + "\nno se han podido listar las pruebas de las transcripciones")
    return [n for n in nombres if nativas and not n.startswith("transcripcion.")] + \
        r.stdout.split()
