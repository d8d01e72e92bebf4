"""The checkout that the tool breaks, and how it runs a command."""

import os
import shutil
import subprocess
import sys


# scripts/mutacion/base.py: the checkout is two folders up.
RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The tests' own helpers (how a process of theirs is killed, where the wine
# prefixes keep the program's leftovers) serve the tool too.
if os.path.join(RAIZ, "tests") not in sys.path:
    sys.path.insert(0, os.path.join(RAIZ, "tests"))


def correr(orden, **kw):
    # Tests print the bytes they compare, which need not be UTF-8.
    return subprocess.run(orden, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", **kw)


def copiar(destino):
    """The checkout as it stands, without its builds and its history."""
    shutil.copytree(RAIZ, destino, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build"))
