"""The machine-made mode: every change of the sources given, built and run
against the tests that reach its line, in scratch copies side by side."""

import json
import os
import re
import sys
import tempfile
import threading
import time

from .base import RAIZ, copiar
from .cobertura import cobertura
from . import equivalentes
from .copias import (configurar, construir, correrpruebas, grupo, probarmutante, sincambios,
                     unitarios, vaciargrupo)
from .generador import Mutante, fuente, mutantes, usos
from .informe import Historia, escribir, tabla
from .pruebas import UNA_PESADA, cubiertos, fuera, juzga, pesada, pruebas, windows32
from .wine import desmontar, prepararwine


def elegircambios(fuentes, repetir):
    """The files and their changes: every change of the sources given, or
    those of a run's FILE.json, each still on the line it changed."""
    ficheros = [fuente(a) for a in fuentes]
    for f in ficheros:
        if not os.path.exists(os.path.join(RAIZ, f)):
            sys.exit(f"no existe {f}")
        if not cubiertos(os.path.basename(f).rsplit(".", 1)[0]):
            sys.exit(f"no se sabe que pruebas cubren {f}")
    if not repetir:
        return ficheros, [m for f in ficheros for m in mutantes(f)]
    with open(repetir) as f:
        todos = [Mutante(**m) for m in json.load(f)]
    for m in todos:
        with open(os.path.join(RAIZ, m.fichero)) as f:
            if f.read().split("\n")[m.linea - 1] != m.antes:
                sys.exit(f"{m.fichero}:{m.linea} ya no es la linea que se cambio")
    return sorted({m.fichero for m in todos}), todos


def contar(ficheros, todos):
    for f in ficheros:
        clases = {}
        for m in todos:
            if m.fichero == f:
                clases[m.clase] = clases.get(m.clase, 0) + 1
        print(f"{f}: {sum(clases.values())} cambios "
              f"({', '.join(f'{k} {v}' for k, v in sorted(clases.items()))})")


def asulado(tareas):
    """Runs the calls side by side, each on a thread of its own, and waits."""
    hilos = [threading.Thread(target=t) for t in tareas]
    for h in hilos:
        h.start()
    for h in hilos:
        h.join()


def montar(rutas, windows, hilos):
    """The copies, made side by side, each build with its share of the cores:
    one after another they took a quarter of an hour."""
    errores = []

    def una(copia):
        try:
            copiar(copia)
            configurar(copia, windows)
            error = construir(copia, windows, max(2, hilos))
            if error:
                sys.exit(error + "\nla copia sin cambios no compila")
            if windows:
                prepararwine(copia)
        except SystemExit as e:
            errores.append(str(e.code))
    asulado([lambda c=c: una(c) for c in rutas])
    if errores:
        sys.exit(errores[0])


def sondear(rutas, ficheros):
    """Each file's tests' unchanged run, in a copy of its own, side by side,
    started now; the function that waits for them gives the bound of a run
    of each expression, a few times what the unchanged tests took. A change
    that makes the program spin is caught by that bound, rather than by the
    tests' own generous ones."""
    plazos = {}
    fallos = []

    def uno(expresion, copia):
        salida, roto = sincambios(copia, expresion)
        if roto:
            fallos.append(roto)
        duraciones = [float(x) for x in re.findall(r"Passed\s+([\d.]+) sec", salida)]
        plazos[expresion] = int(3 * max(duraciones, default=10)) + 30
    hilos = [threading.Thread(target=uno, args=(e, rutas[i % len(rutas)]))
             for i, e in enumerate(sorted({pruebas(f) for f in ficheros}))]
    for h in hilos:
        h.start()

    def esperar():
        for h in hilos:
            h.join()
        if fallos:
            sys.exit(fallos[0])
        return plazos
    return esperar


def comprobarelegidas(copia, ficheros, alcance, tardanzas, aparte):
    """Every test that reaches a changed line must pass unchanged in the
    copies; its time in the counting copy, which is slower, gives the bound
    of its runs. Those that fail are run alone once more: a failure the load
    gave passes then. How many there are."""
    elegidas = sorted({t for (f, _), ts in alcance.items() if f in ficheros for t in ts
                       if juzga(t, f)})
    if not elegidas:
        return 0
    veredicto, por, salida = correrpruebas(copia, elegidas, aparte, tardanzas, None)
    if veredicto != "sin atrapar":
        otra = [t for t in elegidas if t in por.split() or t.rsplit(".", 1)[-1] in por.split()]
        print(f"{salida[-6000:]}\nsin cambios fallan {por}: se pasan otra vez", flush=True)
        veredicto, por, salida = correrpruebas(copia, otra or elegidas, aparte, tardanzas, None)
    if veredicto == "muerto":
        sys.exit(f"{salida[-6000:]}\nerror de la maquina: sin cambios, una senal mata pruebas: "
                 f"{por}")
    if veredicto != "sin atrapar":
        sys.exit(f"{salida[-6000:]}\nsin cambios ya fallan pruebas: {por}")
    return len(elegidas)


def elegir(m, alcance, tardanzas, ciegas, plazos):
    """The tests that reach the changed line, or, without counts, the
    expression of its file's tests and the bound of its run."""
    if alcance is None:
        return pruebas(m.fichero), plazos[pruebas(m.fichero)]

    def suyas(linea):
        return {t for t in alcance.get((m.fichero, linea), ()) if juzga(t, m.fichero)}
    elegidas = suyas(m.linea)
    # A definition (a constant, an enumerator) has no count of its own: it is
    # given the tests that reach the lines that use it.
    if not elegidas:
        elegidas = {t for t in usos(m.fichero, m.linea, alcance) if juzga(t, m.fichero)}
    # Any other line that no count reached is given the tests of the nearest
    # line above it that one did: a statement's second line, or a line that a
    # program ending after its counts were written ran unseen (a signal
    # raised while blocked ends it at the unblock that follows).
    anterior = m.linea - 1
    while not elegidas and anterior > 0:
        elegidas = suyas(anterior)
        anterior -= 1
    # The tests whose counts are not all known (those that end the program
    # from outside, those that failed or reached nothing in the counting
    # copy) judge every line of their program.
    elegidas |= {t for t in fuera() if t in tardanzas}
    elegidas |= ciegas
    expresion = sorted(t for t in elegidas if juzga(t, m.fichero))
    # The ceiling's tests, which need the machine for themselves, judge a
    # change only where no other test reaches its line.
    if not all(pesada([n]) for n in expresion):
        expresion = [n for n in expresion if not pesada([n])]
    return expresion, None


class Cola:
    """The changes still to try: the costliest first, so that the run does
    not end on a few long ones while the other copies wait, a file's changes
    together, so that each is given first the tests that caught its
    neighbours; one that the ceiling's tests judge is taken while another
    copy runs them only when nothing else is left."""

    def __init__(self, todos, juicios, tardanzas, aparte):
        def coste(m):
            expresion, plazo = juicios[id(m)]
            if not isinstance(expresion, list):
                return plazo
            return sum(tardanzas.get(n, 60) for n in expresion) / min(len(expresion), aparte)
        suyo = {id(m): coste(m) for m in todos}
        costes = {}
        for m in todos:
            costes[m.fichero] = max(costes.get(m.fichero, 0), suyo[id(m)])
        self.cola = sorted(todos, key=lambda m: (-costes[m.fichero], m.fichero, -suyo[id(m)],
                                                 m.linea))
        self.pesados = {id(m) for m in todos if pesada(juicios[id(m)][0])}
        self.cerrojo = threading.Lock()

    def siguiente(self):
        with self.cerrojo:
            libre = not UNA_PESADA.locked()
            for i, m in enumerate(self.cola):
                if libre or id(m) not in self.pesados:
                    return self.cola.pop(i)
            return self.cola.pop(0) if self.cola else None


def probartodos(rutas, todos, juicios, alcance, tardanzas, hilos, aparte, historia, comienzo):
    """Each change built and judged in the first free copy; each result
    printed as it comes. The results, (change, verdict) each."""
    juzgados = equivalentes.leer()
    razones = {id(m): equivalentes.motivo(juzgados, m) for m in todos}
    resultados = []
    for m in todos:
        if razones[id(m)] is not None:
            resultados.append((m, "equivalente"))
            print(f"[{len(resultados)}/{len(todos)}] {m.fichero}:{m.linea} {m.clase}: "
                  f"equivalente: {razones[id(m)]}", flush=True)
    cola = Cola([m for m in todos if razones[id(m)] is None], juicios, tardanzas, aparte)
    binarios = unitarios(rutas[0])
    cerrojo = threading.Lock()

    def decir(m, veredicto, por, expresion, antes):
        alcanzada = any(juzga(t, m.fichero) for t in (alcance or {}).get((m.fichero, m.linea), ()))
        cuantas = (f"{len(expresion)} pruebas que alcanzan la linea" if alcanzada
                   else f"ninguna cuenta alcanza la linea: {len(expresion)} pruebas "
                   f"de las de arriba" if isinstance(expresion, list)
                   else "las pruebas del fichero")
        print(f"[{len(resultados)}/{len(todos)}] {m.fichero}:{m.linea} {m.clase}: "
              f"{veredicto}{' por ' + por if por else ''} ({cuantas}; "
              f"{time.monotonic() - antes:.0f} s, a los "
              f"{(time.monotonic() - comienzo) / 60:.0f} min)", flush=True)

    def trabajar(copia):
        while (m := cola.siguiente()) is not None:
            expresion, plazo = juicios[id(m)]
            objetivos = (sorted({"diagred"} | {binarios[n] for n in expresion if n in binarios})
                         if isinstance(expresion, list) else None)
            antes = time.monotonic()
            veredicto, por = probarmutante(copia, m, hilos, aparte, expresion, plazo, tardanzas,
                                           objetivos,
                                           historia.orden(m.fichero, m.linea, tardanzas))
            if veredicto == "atrapado":
                historia.anotar(m.fichero, m.linea, por)
            with cerrojo:
                resultados.append((m, veredicto))
                decir(m, veredicto, por, expresion, antes)
    asulado([lambda c=c: trabajar(c) for c in rutas])
    for copia in rutas:
        procesos = grupo(copia)
        if procesos:
            vaciargrupo(procesos)
            try:
                os.rmdir(procesos)
            except OSError:
                pass
    return resultados


def maquina(op):
    """The mode, with the options that scripts/mutantes read (op.fuentes,
    op.copias, op.aparte, op.historia, op.informe, op.contar, op.cobertura,
    op.repetir); 0 only when every change was caught."""
    historia = Historia()
    for registro in op.historia:
        historia.leer(registro)
    ficheros, todos = elegircambios(op.fuentes, op.repetir)
    contar(ficheros, todos)
    if op.contar:
        return 0
    copias = op.copias or max(1, (os.cpu_count() or 1) // 4)
    hilos = max(1, (os.cpu_count() or 1) // copias)
    windows = any(windows32(f) for f in ficheros)
    # The transcripts mostly wait on their fakes: each copy runs more tests at
    # once than it has cores.
    aparte = op.aparte or max(4, hilos)
    comienzo = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="diagred-maquina-",
                                     ignore_cleanup_errors=True) as carpeta:
        # Programs that the tests run as another user pass through it.
        os.chmod(carpeta, 0o711)
        rutas = [os.path.join(carpeta, f"copia{i}") for i in range(copias)]
        montar(rutas, windows, hilos)
        # The unchanged runs go on while the counting copy, built apart, counts.
        esperarplazos = sondear(rutas, ficheros)
        alcance, tardanzas, ciegas = None, {}, set()
        if op.cobertura:
            inicio = time.monotonic()
            alcance, tardanzas, ciegas = cobertura(carpeta, max(4, (os.cpu_count() or 1) // 2),
                                                   windows,
                                                   not all(windows32(f) for f in ficheros))
        plazos = esperarplazos()
        if op.cobertura:
            n = comprobarelegidas(rutas[0], ficheros, alcance, tardanzas, aparte)
            print(f"cobertura: {len(alcance)} lineas alcanzadas, {n} pruebas las "
                  f"alcanzan en los ficheros dados; {time.monotonic() - inicio:.0f} s; de "
                  f"cuentas incompletas: {' '.join(sorted(ciegas)) or 'ninguna'}", flush=True)
        juicios = {id(m): elegir(m, alcance, tardanzas, ciegas, plazos) for m in todos}
        resultados = probartodos(rutas, todos, juicios, alcance, tardanzas, hilos, aparte,
                                 historia, comienzo)
        # The table first: nothing that the clean-up meets may lose it.
        resultados.sort(key=lambda r: (r[0].fichero, r[0].linea, r[0].despues))
        texto = tabla(resultados, ficheros)
        print("\n" + texto, flush=True)
        if op.informe:
            escribir(op.informe, texto, resultados)
        desmontar(carpeta)
    return 1 if any(v == "sin atrapar" for _, v in resultados) else 0
