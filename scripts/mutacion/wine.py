"""The wine prefixes of a copy, in which the stand-ins' transcripts run, and
the temporary folders and namespaces that a killed run leaves."""

import os
import re
import shutil
import sys

from .base import correr


def entornometodos(copia, prefijo=None):
    exe = os.path.join(copia, "build", "windows", "diagred.exe")
    return {"DIAGRED": os.path.join(copia, "build", "native", "diagred"),
            "DIAGRED_EXE": exe if os.path.exists(exe) else "", "PYTHONDONTWRITEBYTECODE": "1",
            "TMPDIR": temporal(copia), "DIAGRED_PREFIJO_SUSTITUTOS": prefijo or ""}


# The stand-ins' transcripts of a copy run in this many wine prefixes at
# once, one run in each: some of them change their prefix (a utility taken
# away), so two never share one.
PREFIJOS = 3


# The counting copy, alone while it counts, runs them in more: they are the
# longest part of the counting.
PREFIJOS_CUENTA = 6


def prefijos(copia, cuantos=PREFIJOS):
    return [os.path.join(copia, "build", "windows", f"wine-prefix-sustitutos-{k}")
            for k in range(cuantos)]


def prepararwine(copia, cuantos=PREFIJOS):
    """Makes the copy's stand-ins' wine prefixes once, before its transcripts
    run: the first one by the class itself, the others copied from it."""
    primero, *otros = prefijos(copia, cuantos)
    r = correr([sys.executable, "-c", "import windows_test; windows_test.Sustitutos.setUpClass()"],
               cwd=os.path.join(copia, "tests"),
               env=dict(os.environ, **entornometodos(copia, primero)))
    if r.returncode != 0:
        sys.exit(r.stdout + "\nno se ha podido preparar el prefijo de wine de la copia")
    # The wineserver that made it writes its registry when it ends.
    correr(["/usr/lib/wine/wineserver", "-w"], env=dict(os.environ, WINEPREFIX=primero))
    for otro in otros:
        r = correr(["cp", "-a", primero, otro])
        if r.returncode != 0:
            sys.exit(r.stdout + "\nno se ha podido copiar el prefijo de wine de la copia")


def temporal(copia):
    """The copy's own temporary folder, open to all as /tmp is: what a run
    that was killed leaves there is emptied after each change."""
    ruta = os.path.join(copia, "tmp")
    os.makedirs(ruta, exist_ok=True)
    os.chmod(ruta, 0o1777)
    return ruta


def vaciarespacios():
    """Removes the network namespaces that tests killed mid-run left: a test
    names its own after its process (NAME-PID) and removes it as it ends,
    which a test killed at a change's first failure never does."""
    r = correr(["ip", "netns", "list"])
    for linea in r.stdout.splitlines():
        nombre = linea.split()[0] if linea.split() else ""
        m = re.fullmatch(r"diagred-[a-z]+-(\d+)", nombre)
        if m and not os.path.exists(f"/proc/{m.group(1)}"):
            correr(["ip", "netns", "del", nombre])


def desmontar(ruta):
    """Unmounts what tests killed mid-run left mounted under the folder (a
    small full disk over a test's folder): the deepest first, lazily, as a
    program of the killed test may still hold it. A folder under a mount
    cannot be removed."""
    dentro = ruta.rstrip("/") + "/"
    with open("/proc/self/mountinfo") as f:
        puntos = [linea.split()[4] for linea in f]
    for punto in sorted((p for p in puntos if p.startswith(dentro)), key=len, reverse=True):
        correr(["umount", "-l", punto])


def vaciar(ruta):
    for n in os.listdir(ruta):
        destino = os.path.join(ruta, n)
        if os.path.isdir(destino) and not os.path.islink(destino):
            shutil.rmtree(destino, ignore_errors=True)
        else:
            try:
                os.unlink(destino)
            except OSError:
                pass


def vaciartemporal(copia):
    """Empties what a killed run left: the copy's temporary folder, and the
    program's files in its wine prefixes' temporary folders, where a program
    killed mid-sweep leaves its probes' reports (which the next transcripts
    there count, by the rule that finds them here too)."""
    vaciarespacios()
    import transcripcion
    transcripcion.quitar_cuentas_huerfanas()
    desmontar(temporal(copia))
    vaciar(temporal(copia))
    import windows_test
    for prefijo in prefijos(copia, PREFIJOS_CUENTA):
        for ruta in windows_test.temporales_de(prefijo):
            try:
                os.unlink(ruta)
            except OSError:
                pass
