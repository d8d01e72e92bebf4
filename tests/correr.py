"""Runs the transcript tests of one class, as ctest registers them, or the
tests named (MODULE.CLASS or MODULE.CLASS.METHOD), and ends with status 77
(skipped) when some were skipped and none failed.
`correr.py --listar MODULE...` prints MODULE.CLASS for every test class;
`correr.py --metodos MODULE.CLASS...` prints MODULE.CLASS.METHOD for each of
their tests; `correr.py --con ATTRIBUTE MODULE...` prints it for each test
whose method or class bears the attribute (transcripcion.fuera, or the
stand-ins' classes' `sustitutos`)."""

import inspect
import os
import sys
import unittest


def listar(modulos):
    for nombre in modulos:
        modulo = __import__(nombre + "_test")
        for clase, objeto in inspect.getmembers(modulo, inspect.isclass):
            if (issubclass(objeto, unittest.TestCase) and objeto.__module__ == modulo.__name__ and
                    unittest.defaultTestLoader.getTestCaseNames(objeto)):
                print(f"{modulo.__name__}.{clase}")


def metodos(clases):
    for nombre in clases:
        modulo, clase = nombre.rsplit(".", 1)
        objeto = getattr(__import__(modulo), clase)
        for metodo in unittest.defaultTestLoader.getTestCaseNames(objeto):
            print(f"{nombre}.{metodo}")


def con(atributo, modulos):
    for nombre in modulos:
        modulo = __import__(nombre + "_test")
        for clase, objeto in inspect.getmembers(modulo, inspect.isclass):
            if not (issubclass(objeto, unittest.TestCase) and objeto.__module__ == modulo.__name__):
                continue
            for metodo in unittest.defaultTestLoader.getTestCaseNames(objeto):
                if getattr(getattr(objeto, metodo), atributo, False) or getattr(objeto, atributo,
                                                                                 False):
                    print(f"{modulo.__name__}.{clase}.{metodo}")


def correr(nombres):
    suite = unittest.defaultTestLoader.loadTestsFromNames(nombres)
    # DIAGRED_AL_PRIMER_FALLO stops the class at its first failure, for runs
    # that only ask whether it fails.
    resultado = unittest.TextTestRunner(verbosity=2, stream=sys.stdout,
                                        failfast=bool(os.environ.get("DIAGRED_AL_PRIMER_FALLO"))
                                        ).run(suite)
    if not resultado.wasSuccessful():
        return 1
    return 77 if resultado.skipped else 0


if __name__ == "__main__":
    if sys.argv[1] == "--listar":
        listar(sys.argv[2:])
    elif sys.argv[1] == "--metodos":
        metodos(sys.argv[2:])
    elif sys.argv[1] == "--con":
        con(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(correr(sys.argv[1:]))
