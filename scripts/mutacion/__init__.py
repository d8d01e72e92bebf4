"""scripts/mutantes' work, by concern: the named changes (nombrados), the
machine-made ones (generador), which tests reach each line (cobertura), which
tests there are and what each judges (pruebas), the wine prefixes (wine), the
scratch copies and their cgroups (copias), what a run says (informe), and the
machine-made mode that ties them (maquina); base holds the checkout."""
