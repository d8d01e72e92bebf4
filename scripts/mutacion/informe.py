"""What a run of machine-made changes learns and says: which tests caught
the changes of each line and file (the order of the next ones' tests), and
the table of each file's changes, with every one left."""

import json
import re
import threading

from .pruebas import esmetodo


class Historia:
    """Which tests caught the changes made so far, by line and by file: a
    change's tests run those first, since the test that caught a change of
    the same line, or else of the same file, most often catches it too.
    Earlier runs' logs (--historia) seed it."""

    ANOTADO = re.compile(r"^\[\d+/\d+\] (\S+):(\d+) \w+: atrapado por (.+?) \(")

    def __init__(self):
        self.cerrojo = threading.Lock()
        self.lineas = {}
        self.ficheros = {}

    def anotar(self, fichero, linea, por):
        with self.cerrojo:
            for clave, cuentas in (((fichero, linea), self.lineas), (fichero, self.ficheros)):
                suyas = cuentas.setdefault(clave, {})
                for t in por.split():
                    suyas[t] = suyas.get(t, 0) + 1

    def leer(self, ruta):
        with open(ruta, errors="replace") as f:
            for texto in f:
                m = self.ANOTADO.match(texto)
                if m:
                    self.anotar(m.group(1), int(m.group(2)), m.group(3))

    def orden(self, fichero, linea, tardanzas):
        """The key that sorts a change's tests: those that caught most of its
        line's changes, then of its file's, then the quickest."""
        with self.cerrojo:
            enlinea = dict(self.lineas.get((fichero, linea), {}))
            enfichero = dict(self.ficheros.get(fichero, {}))

        def veces(cuentas, n):
            return cuentas.get(n, 0) + (cuentas.get(n.rsplit(".", 1)[-1], 0) if esmetodo(n) else 0)
        return lambda n: (-veces(enlinea, n), -veces(enfichero, n), tardanzas.get(n, 60))


def tabla(resultados, ficheros):
    """The table of each file's changes, caught, not compiling, judged
    equivalent (equivalentes.json) and left, and every change left with its
    line and text."""
    lineas = ["| fichero | cambios | atrapados | no compilan | equivalentes | sin atrapar |",
              "|---|---|---|---|---|---|"]
    for f in ficheros:
        suyos = [v for m, v in resultados if m.fichero == f]
        lineas.append(f"| {f} | {len(suyos)} | {suyos.count('atrapado')} | "
                      f"{suyos.count('no compila')} | {suyos.count('equivalente')} | "
                      f"{suyos.count('sin atrapar')} |")
    lineas.append("")
    lineas.append("Sin atrapar:")
    for m, v in resultados:
        if v == "sin atrapar":
            lineas.append(f"- {m.fichero}:{m.linea} ({m.clase}): `{m.antes.strip()}` -> "
                          f"`{m.despues.strip()}`")
    return "\n".join(lineas) + "\n"


def escribir(ruta, texto, resultados):
    """The table into `ruta`, and the changes left into `ruta`.json, which
    --repetir reads."""
    with open(ruta, "w") as f:
        f.write(texto)
    with open(ruta + ".json", "w") as f:
        json.dump([vars(m) for m, v in resultados if v == "sin atrapar"], f, indent=1)
