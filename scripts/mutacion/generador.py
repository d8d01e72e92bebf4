"""The machine-made changes: at every site of a few kinds in a source (a
comparison flipped or moved by one, && and || swapped, a call statement
removed, a flag dropped from an | expression, a whole-number constant moved
by one, a returned bool negated), in its code only, never in its comments
or literals."""

import os
import re
from dataclasses import dataclass

from .base import RAIZ


@dataclass
class Mutante:
    fichero: str
    linea: int  # from 1
    clase: str
    antes: str  # the line as it was
    despues: str  # the line changed


def codigo(lineas):
    """Each line with its comments and the inside of its literals blanked, so
    that only code is changed."""
    salida = []
    bloque = False
    for linea in lineas:
        fuera = list(linea)
        i = 0
        comilla = None
        while i < len(linea):
            c = linea[i]
            if bloque:
                if linea.startswith("*/", i):
                    fuera[i] = fuera[i + 1] = " "
                    bloque = False
                    i += 2
                    continue
                fuera[i] = " "
            elif comilla:
                if c == "\\":
                    fuera[i] = " "
                    if i + 1 < len(linea):
                        fuera[i + 1] = " "
                    i += 2
                    continue
                if c == comilla:
                    comilla = None
                else:
                    fuera[i] = " "
            elif linea.startswith("//", i):
                for j in range(i, len(linea)):
                    fuera[j] = " "
                break
            elif linea.startswith("/*", i):
                fuera[i] = fuera[i + 1] = " "
                bloque = True
                i += 2
                continue
            elif c in "\"'":
                comilla = c
            i += 1
        salida.append("".join(fuera))
    return salida


COMPARACION = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}


LLAMADA = re.compile(r"^\s*(?:[A-Za-z_]\w*(?:::|\.|->))*[A-Za-z_]\w*\(.*\);\s*$")


CABECERA_BOOL = re.compile(r"^(\s*)(?:(?:static|inline|constexpr)\s+)*bool\s+[\w:]+\(")


def mutantes(fichero):
    with open(os.path.join(RAIZ, fichero)) as f:
        lineas = f.read().split("\n")
    limpio = codigo(lineas)
    hechos = []

    def cambiar(n, inicio, fin, nuevo, clase):
        linea = lineas[n]
        hechos.append(Mutante(fichero, n + 1, clase, linea, linea[:inicio] + nuevo + linea[fin:]))

    anterior = "{"
    enbool = None  # the indentation of the bool function being read
    for n, c in enumerate(limpio):
        if c.lstrip().startswith("#"):
            continue
        cabecera = CABECERA_BOOL.match(c)
        if cabecera and not c.rstrip().endswith(";"):
            enbool = cabecera.group(1)
        elif enbool is not None and c.startswith(enbool + "}"):
            enbool = None
        for m in re.finditer(r" (<=|>=|==|!=|<|>) ", c):
            cambiar(n, m.start(1), m.end(1), COMPARACION[m.group(1)], "comparacion")
        for m in re.finditer(r" (&&|\|\|) ", c):
            cambiar(n, m.start(1), m.end(1), "||" if m.group(1) == "&&" else "&&", "logica")
        for m in re.finditer(r" \| ([A-Za-z_][\w:]*)(?![\w:(])", c):
            cambiar(n, m.start(), m.end(), "", "bandera")
        for m in re.finditer(r"(?<![\w.|])([A-Za-z_][\w:]*) \| (?=[A-Za-z_])", c):
            antes = c[:m.start()].rstrip()
            if not antes or antes[-1] in "(=,":
                cambiar(n, m.start(), m.end(), "", "bandera")
        for m in re.finditer(r"(?<![\w.])(\d+)(?![\w.])", c):
            cambiar(n, m.start(), m.end(), str(int(m.group(1)) + 1), "constante")
        if (LLAMADA.match(c) and c.count("(") == c.count(")") and
                not re.match(r"\s*(return|delete|throw|if|while|for|switch)\b", c) and
                anterior.rstrip()[-1:] in (";", "{", "}", ":")):
            cambiar(n, len(c) - len(c.lstrip()), len(c.rstrip()), "", "llamada")
        retorno = re.match(r"^(\s*)return (.+);\s*$", c)
        if enbool is not None and retorno:
            valor = retorno.group(2)
            inicio, fin = retorno.start(2), retorno.end(2)
            nuevo = {"true": "false", "false": "true"}.get(valor, "!(" + lineas[n][inicio:fin] + ")")
            cambiar(n, inicio, fin, nuevo, "retorno")
        if c.strip():
            anterior = c
    return hechos


DEFINICION = re.compile(r"^\s*(?:(?:static|inline)\s+)*(?:constexpr|const|enum)\b")


def usos(fichero, linea, alcance):
    """The tests that reach the lines of a file that use the names one of its
    lines defines with a value (a constant, an enumerator); none for a line
    that defines none."""
    with open(os.path.join(RAIZ, fichero)) as f:
        lineas = codigo(f.read().split("\n"))
    definida = lineas[linea - 1]
    if not DEFINICION.match(definida):
        return set()
    nombres = re.findall(r"\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*=(?!=)", definida)
    if not nombres:
        return set()
    uso = re.compile(r"\b(?:" + "|".join(map(re.escape, nombres)) + r")\b")
    suyas = set()
    for n, texto in enumerate(lineas, 1):
        if n != linea and uso.search(texto):
            suyas |= alcance.get((fichero, n), set())
    return suyas


def fuente(nombre):
    if os.path.exists(os.path.join(RAIZ, nombre)):
        return os.path.relpath(os.path.join(RAIZ, nombre), RAIZ)
    return os.path.join("src", nombre + ".cpp")
