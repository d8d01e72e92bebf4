"""The changes judged equivalent, each with its own reason: no input,
environment or machine state can tell the changed program from the other.
They stand in equivalentes.json, by file and by the line's text before and
after the change (and by its line where the same text is changed in more
than one place of the file); a change judged so is not run again, and says
its reason instead."""

import json
import os

RUTA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "equivalentes.json")


def leer(ruta=RUTA):
    """The judged changes, by (file, text before, text after): a list of
    (line or None, reason) each."""
    if not os.path.exists(ruta):
        return {}
    with open(ruta) as f:
        entradas = json.load(f)
    juzgados = {}
    for e in entradas:
        if not e.get("motivo", "").strip():
            raise SystemExit(f"{ruta}: {e.get('fichero')}:{e.get('linea')} sin motivo")
        clave = (e["fichero"], e["antes"].strip(), e["despues"].strip())
        juzgados.setdefault(clave, []).append((e.get("linea"), e["motivo"]))
    return juzgados


def motivo(juzgados, m):
    """The reason why the change m is equivalent, or None when it has not
    been judged so."""
    for linea, razon in juzgados.get((m.fichero, m.antes.strip(), m.despues.strip()), ()):
        if linea is None or linea == m.linea:
            return razon
    return None
