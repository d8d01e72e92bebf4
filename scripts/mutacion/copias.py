"""The scratch copies: their builds, their unchanged runs, a change built
and its tests run, each copy's processes in a cgroup of its own and killed
with it."""

import hashlib
import json
import os
import re
import subprocess
import sys
import threading
import time

from .base import correr
# From the tests' folder, which base puts on the path.
from transcripcion import matar_si
from .pruebas import UNA_PESADA, esmetodo, ordenmetodos, pesada, windows32
from .wine import PREFIJOS, entornometodos, prefijos, temporal, vaciartemporal


def configurar(copia, windows):
    exe = os.path.join(copia, "build", "windows", "diagred.exe")
    if windows:
        r = correr(["cmake", "-S", copia, "-B", os.path.join(copia, "build", "windows"),
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copia, "cmake", "mingw-w64.cmake")])
        if r.returncode != 0:
            sys.exit(r.stdout + "\nno se ha podido configurar el programa de Windows")
    r = correr(["cmake", "-S", copia, "-B", os.path.join(copia, "build", "native"),
                "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=ON",
                "-DDIAGRED_WINDOWS_EXE=" + (exe if windows else "")])
    if r.returncode != 0:
        sys.exit(r.stdout + "\nno se ha podido configurar la copia")


def construir(copia, windows, hilos=None):
    for carpeta in (["windows"] if windows else []) + ["native"]:
        r = correr(["cmake", "--build", os.path.join(copia, "build", carpeta), "-j",
                    str(hilos or os.cpu_count() or 1)])
        if r.returncode != 0:
            return r.stdout
    return None


def huella(copia, windows):
    """The bytes of the programs the tests run, as a digest: a change whose
    build leaves them as they were never reached the tests."""
    h = hashlib.sha256()
    for ruta in ([os.path.join(copia, "build", "windows", "diagred.exe")] if windows else []) + [
            os.path.join(copia, "build", "native", "diagred")]:
        with open(ruta, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def unitarios(copia):
    """The target that holds each unit test of the copy's native build."""
    r = subprocess.run(["ctest", "--test-dir", os.path.join(copia, "build", "native"), "-N",
                        "--show-only=json-v1"], capture_output=True, text=True)
    suyos = {}
    for t in json.loads(r.stdout or "{}").get("tests", []):
        orden = t.get("command") or []
        if orden and os.path.basename(orden[0]).endswith("_test"):
            suyos[t["name"]] = os.path.basename(orden[0])
    return suyos


# A test that ctest lists with a reason of its own ("Subprocess killed",
# "INTERRUPT"…): it died by a signal, perhaps from outside the copy.
MUERTA = re.compile(r"^(?!ctest \[)\S+ \[[^\]]+\]")


def muertas(fallidas):
    """Whether every failure is a test that died by a signal."""
    return bool(fallidas) and all(MUERTA.match(f) for f in fallidas)


def probar(copia, expresion, hilos=None):
    """The tests of the expression that failed, and whether any ran; with
    `hilos` 1, one test at a time."""
    r = correr(["ctest", "--test-dir", os.path.join(copia, "build", "native"), "-R", expresion,
                "-j", str(hilos or os.cpu_count() or 1), "--timeout", "900",
                "--output-on-failure"])
    # Every test of ctest's list of failures, whatever the reason: one
    # killed by a signal ("Subprocess killed", "INTERRUPT"…) has not passed.
    resumen = r.stdout.rsplit("The following tests FAILED:", 1)
    fallidas = [n if motivo in ("Failed", "Timeout") else f"{n} [{motivo}]" for n, motivo in
                re.findall(r"^\s*\d+ - (\S+) \((.*)\)\s*$", resumen[1], re.M)
                ] if len(resumen) > 1 else []
    if not fallidas and r.returncode != 0:
        fallidas = [f"ctest [estado {r.returncode}]"]
    # The transcript methods that failed within their classes.
    metodos = sorted(set(re.findall(r"^(?:FAIL|ERROR): (test_\w+)", r.stdout, re.M)))
    if metodos:
        fallidas = [f"{n} ({', '.join(metodos)})" if n.startswith("transcripcion.") else n
                    for n in fallidas]
    corridas = re.search(r"tests passed, (\d+) tests failed out of (\d+)", r.stdout)
    total = int(corridas.group(2)) if corridas else 0
    return fallidas, total, r.stdout


def sincambios(copia, expresion):
    """The unchanged run of the expression's tests. A test that a loaded
    machine made fail once is given a second run, what failed shown, before
    the unchanged program is judged broken. Gives the run's output and, if
    it is broken, what to say."""
    fallidas, total, salida = probar(copia, expresion)
    if fallidas and total > 0:
        print(f"{salida[-6000:]}\nsin cambios fallan {fallidas}: se pasan otra vez", flush=True)
        fallidas, total, salida = probar(copia, expresion)
    if muertas(fallidas):
        # Killed twice unchanged: the machine's doing, not the program's.
        return salida, (f"{salida[-6000:]}\nerror de la maquina: sin cambios, una senal mata "
                        f"pruebas de {expresion}: {fallidas}")
    if fallidas or total == 0:
        return salida, (f"{salida[-6000:]}\nsin cambios ya fallan (o no hay) pruebas de "
                        f"{expresion}: {fallidas}")
    return salida, None


# As root, each copy's tests run in a pids cgroup of their own (cgroup v1), so
# that a change that starts processes without end meets a bound instead of
# filling the machine's process table, and so that all they left is killed.
GRUPOS = "/sys/fs/cgroup/pids"


MAXPROCESOS = 10000


def grupo(copia):
    """The copy's cgroup, made if need be; None where none can be made."""
    ruta = os.path.join(GRUPOS, "diagred-mutantes-" + copia.strip("/").replace("/", "-"))
    try:
        os.makedirs(ruta, exist_ok=True)
        with open(os.path.join(ruta, "pids.max"), "w") as f:
            f.write(str(MAXPROCESOS))
        return ruta
    except OSError:
        return None


def engrupo(ruta):
    """Whether a process is in the cgroup of that path."""
    nombre = ("/" + os.path.relpath(ruta, GRUPOS) + "\n").encode()

    def es(pid):
        try:
            with open(f"/proc/{pid}/cgroup", "rb") as f:
                return nombre in f.read()
        except OSError:
            return False
    return es


def vaciargrupo(ruta):
    """Kills every process of the cgroup, until none is left."""
    es = engrupo(ruta)
    for _ in range(100):
        with open(os.path.join(ruta, "cgroup.procs")) as f:
            pids = [int(x) for x in f.read().split()]
        if not pids:
            return
        for pid in pids:
            matar_si(pid, es)
        time.sleep(0.05)


def decopia(copia):
    """Whether a process runs a program of the copy, or is of its wine
    prefixes: by its folder, never a copy whose name begins with this one's
    (copia1, copia10)."""
    suya = copia.rstrip("/") + "/"
    prefijo = f"WINEPREFIX={suya}".encode()

    def es(pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                orden = f.read().split(b"\0")
            programa = os.readlink(f"/proc/{pid}/exe")
            with open(f"/proc/{pid}/environ", "rb") as f:
                entorno = f.read().split(b"\0")
        except OSError:
            return False
        return (programa.startswith(suya) or orden[0].decode(errors="replace").startswith(suya)
                or any(v.startswith(prefijo) for v in entorno))
    return es


def matarcopia(copia):
    """Kills every process that runs a program of the copy, and every process
    of its wine prefixes (wineserver and the services that it starts, which
    a test's run leaves behind holding its output): a changed program may
    outlive the test that started it."""
    es = decopia(copia)
    for pid in os.listdir("/proc"):
        if pid.isdigit() and es(pid):
            matar_si(int(pid), es)


# A test that finds this machine unable to set up what it judges says so,
# and judges nothing: the ceiling of probes at once needs 4,096 started within
# one probe's bound, which copies that run side by side may not give it.
INCONCLUSOS = ("la ventana no se ha llenado en el plazo de un sondeo",)


def inconcluso(p, lector, salida):
    """Whether the run that failed failed only where a test could not set
    itself up."""
    lector.join(timeout=30)
    texto = b"".join(salida).decode(errors="replace")
    fallos = re.findall(r"^(?:FAIL|ERROR): ", texto, re.M)
    return len(fallos) == 1 and any(m in texto for m in INCONCLUSOS)


def repartir(nombres, cuantas, tardanzas, primero):
    """Splits the tests into `cuantas` runs: in the order `primero` gives,
    each to the run that would end soonest, so that the first ones start at
    once and the runs end together."""
    tandas = [[] for _ in range(min(cuantas, len(nombres)))]
    cargas = [0.0] * len(tandas)
    for n in sorted(nombres, key=primero):
        k = cargas.index(min(cargas))
        tandas[k].append(n)
        cargas[k] += tardanzas.get(n, 60)
    return tandas


def correrpruebas(copia, nombres, aparte, tardanzas, procesos, primero=None):
    """Runs the tests named at once in `aparte` runs, in the order `primero`
    gives (by default the quickest first): the unit tests through ctest, the
    transcript methods through correr.py. The first failure ends every run.
    Gives ("atrapado", by what, output) or ("sin atrapar", "", output)."""
    primero = primero or (lambda n: tardanzas.get(n, 60))
    unidades = [n for n in nombres if not esmetodo(n)]
    metodos = [n for n in nombres if esmetodo(n) and not n.startswith("windows_test.")]
    tandas = [(t, None) for t in repartir(metodos, aparte, tardanzas, primero)]
    # The stand-ins' transcripts: one run in each of the copy's wine prefixes.
    wine = [n for n in nombres if n.startswith("windows_test.")]
    tandas += list(zip(repartir(wine, PREFIJOS, tardanzas, primero), prefijos(copia)))
    plazo = 30 + 3 * max([sum(tardanzas.get(n, 60) for n in t) for t, _ in tandas] +
                         [sum(tardanzas.get(n, 60) for n in unidades)])

    def entrar():
        if procesos:
            with open(os.path.join(procesos, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))
    corridas = []
    if unidades:
        corridas.append(subprocess.Popen(
            ["ctest", "--test-dir", os.path.join(copia, "build", "native"), "-R",
             "^(" + "|".join(re.escape(n) for n in unidades) + ")$", "-j", str(aparte),
             "--stop-on-failure", "--output-on-failure"],
            env=dict(os.environ, TMPDIR=temporal(copia)),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=entrar))
    for t, prefijo in tandas:
        corridas.append(subprocess.Popen(
            ordenmetodos(copia, t), cwd=os.path.join(copia, "tests"),
            env=dict(os.environ, DIAGRED_AL_PRIMER_FALLO="1", **entornometodos(copia, prefijo)),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=entrar))
    salidas = {p: [] for p in corridas}
    # Each run's output is read on a thread of its own, so that none fills
    # its pipe while another is waited for.
    lectores = [threading.Thread(target=lambda p=p: salidas[p].append(p.stdout.read()))
                for p in corridas]
    for h in lectores:
        h.start()
    limite = time.monotonic() + plazo
    fallo = None
    vencido = False
    pendientes = list(corridas)
    while pendientes and fallo is None:
        for p in list(pendientes):
            if p.poll() is not None:
                pendientes.remove(p)
                if p.returncode not in (0, 77) and not inconcluso(p, lectores[corridas.index(p)],
                                                                  salidas[p]):
                    fallo = p
        if time.monotonic() > limite:
            vencido = True
            break
        time.sleep(0.05)
    for p in corridas:
        if p.poll() is None:
            try:
                os.killpg(p.pid, 9)
            except OSError:
                pass
    # What a run left behind may still hold its output open.
    matarcopia(copia)
    for h in lectores:
        h.join()
    for p in corridas:
        p.wait()
    texto = {p: b"".join(salidas[p]).decode(errors="replace") for p in corridas}
    todo = "\n".join(texto.values())
    if vencido:
        return "atrapado", "el plazo de la copia", todo
    if fallo is None:
        return "sin atrapar", "", todo
    salida = texto[fallo]
    fallidas = re.findall(r"^\s*\d+ - (\S+) \(", salida, re.M)
    fallidas += sorted(set(re.findall(r"^(?:FAIL|ERROR): (test_\w+)", salida, re.M)))
    # A run killed by a signal (or a unit test that ctest says died so)
    # proves nothing yet: it may have come from outside the copy.
    muerto = fallo.returncode < 0 or re.search(r"^\s*\d+ - \S+ \((?!Failed\)|Timeout\))",
                                               salida, re.M)
    return ("muerto" if muerto else "atrapado",
            " ".join(fallidas) or "una prueba que no acabo bien", todo)


def probarmutante(copia, m, hilos, aparte, expresion, plazo, tardanzas, objetivos=None,
                  primero=None):
    if pesada(expresion):
        with UNA_PESADA:
            return probarcambio(copia, m, hilos, aparte, expresion, plazo, tardanzas, objetivos,
                                primero)
    return probarcambio(copia, m, hilos, aparte, expresion, plazo, tardanzas, objetivos, primero)


def probarcambio(copia, m, hilos, aparte, expresion, plazo, tardanzas, objetivos, primero=None):
    ruta = os.path.join(copia, m.fichero)
    with open(ruta) as f:
        original = f.read()
    lineas = original.split("\n")
    lineas[m.linea - 1] = m.despues
    try:
        with open(ruta, "w") as f:
            f.write("\n".join(lineas))
        # A Windows file is built only into the Windows program.
        carpeta = "windows" if windows32(m.fichero) else "native"
        # Only the program and the unit tests that will run are linked again.
        r = correr(["cmake", "--build", os.path.join(copia, "build", carpeta), "-j", str(hilos)] +
                   (["--target"] + objetivos if objetivos and carpeta == "native" else []))
        if r.returncode != 0:
            return "no compila", ""
        # The tests' own bounds are generous; a changed program that spins is
        # stopped at the run's bound, with whatever of the copy still runs.
        procesos = grupo(copia)
        if isinstance(expresion, list):
            try:
                veredicto, por, _ = correrpruebas(copia, expresion, aparte, tardanzas, procesos,
                                                  primero)
                if veredicto == "muerto":
                    # Killed by a signal: run again alone before it counts.
                    vaciartemporal(copia)
                    veredicto, por, _ = correrpruebas(copia, expresion, 1, tardanzas, procesos,
                                                      primero)
                    if veredicto != "sin atrapar":
                        veredicto, por = "atrapado", por + " (sola, tras morir por una senal)"
                return veredicto, por
            finally:
                # correrpruebas has killed what its runs left in the copy.
                if procesos:
                    vaciargrupo(procesos)
                vaciartemporal(copia)

        def entrar():
            if procesos:
                with open(os.path.join(procesos, "cgroup.procs"), "w") as f:
                    f.write(str(os.getpid()))
        p = subprocess.Popen(["ctest", "--test-dir", os.path.join(copia, "build", "native"),
                              "-R", expresion, "-j", str(aparte), "--stop-on-failure",
                              "--output-on-failure"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace", env=dict(os.environ, DIAGRED_AL_PRIMER_FALLO="1",
                                                        TMPDIR=temporal(copia)),
                             start_new_session=True, preexec_fn=entrar)
        # The output is read aside, so that a process the run left behind,
        # which may still hold it open, cannot hold the wait past the run.
        leido = []
        lector = threading.Thread(target=lambda: leido.append(p.stdout.read()))
        lector.start()
        try:
            p.wait(timeout=plazo)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, 9)
            p.wait()
            return "atrapado", "el plazo de la copia"
        finally:
            matarcopia(copia)
            if procesos:
                vaciargrupo(procesos)
            vaciartemporal(copia)
            lector.join()
            p.stdout.close()
        salida = leido[0] if leido else ""
        corridas = re.search(r"tests passed, (\d+) tests failed out of (\d+)", salida)
        if p.returncode == 0 and corridas and int(corridas.group(2)) > 0:
            return "sin atrapar", ""
        # Which test failed, and which of a class's methods, so that a catch
        # can be told from a test that the machine's load made fail.
        fallidas = re.findall(r"^\s*\d+ - (\S+) \(", salida, re.M)
        metodos = sorted(set(re.findall(r"^(?:FAIL|ERROR): (test_\w+)", salida, re.M)))
        return "atrapado", " ".join(fallidas + metodos)
    finally:
        with open(ruta, "w") as f:
            f.write(original)
