"""Hostile and broken input at every prompt. Each run must end with the stated
status within its time bound, leave no process running and leave no file but
the working files."""

import os
import shutil
import subprocess
import threading
import time
import unittest
import uuid

import llamadas

from transcripcion import (BANNER1, BANNER2, BANNER3, MENU, NO_ABRE, NO_COMPARA, NO_NORMAL, PAUSA,
                           PRIMER_DNS, PROGRAMA, SEGUNDO_DNS, Transcripcion, b, es_root, leer,
                           limite_de_tamano, memoria, no_responde, no_se_escribe, orden_como,
                           recuentos, responde, salida_responde, sin_adaptador, sin_lista,
                           sin_respuesta)

TRABAJO = {"ips.txt", "configred.txt", "interfaces.txt", "interfacesdns.txt",
           "interfacesconf.txt", "barrido.csv"}
PELIGROSAS = ["-f", "/t", "--help", "$(touch${IFS}pwned)", "`touch${IFS}pwned`",
              "127.0.0.1;touch${IFS}pwned", "127.0.0.1|touch${IFS}pwned",
              "127.0.0.1&&touch${IFS}pwned", "..\\..\\x", "9" * 87]

# The words of those that reach the utility, as one argument each: neither an
# option's nor one longer than 86 characters.
ADMITIDAS = ["$(touch${IFS}pwned)", "`touch${IFS}pwned`", "127.0.0.1;touch${IFS}pwned",
             "127.0.0.1|touch${IFS}pwned", "127.0.0.1&&touch${IFS}pwned", "..\\..\\x"]


class Hostil(Transcripcion):
    def setUp(self):
        super().setUp()
        self.marca = uuid.uuid4().hex
        self.creados = set()
        self.ping({"127.0.0.1": salida_responde("127.0.0.1", 3)})

    def fichero(self, nombre, contenido):
        self.creados.add(nombre)
        return super().fichero(nombre, contenido)

    def vivos(self):
        """Processes that inherited this run's mark and have not ended. One
        that was just killed may take a moment to end: look for up to 30 s,
        as a loaded machine may need."""
        for _ in range(3000):
            quedan = []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        marcado = self.marca.encode() in f.read()
                    with open(f"/proc/{pid}/stat") as f:
                        vivo = f.read().rsplit(")", 1)[1].split()[0] != "Z"
                    if marcado and vivo:
                        quedan.append(pid)
                except (OSError, IndexError):
                    pass
            if not quedan:
                break
            time.sleep(0.01)
        return quedan

    def correr(self, entrada, estado, timeout=120, aviso=b""):
        salida, codigo, error = self.ejecutar(entrada, timeout=timeout,
                                              entorno={"DIAGRED_PRUEBA": self.marca})
        self.assertEqual(codigo, estado, salida[-300:])
        self.assertEqual(error, aviso)
        self.assertEqual(self.vivos(), [])
        self.assertLessEqual(set(self.ficheros()), TRABAJO | self.creados)
        self.assertFalse(os.path.exists(os.path.join(self.raiz, "pwned")))
        return salida

    def test_end_of_input_at_every_prompt(self):
        casos = [("menu", "", 0), ("path", "1\n", 1), ("first address", "3\n", 1),
                 ("second address", "3\n127.0.0.1", 1), ("adapter name", "2\n", 1),
                 ("adapter name after the discard", "2", 1)]
        for nombre, entrada, estado in casos:
            with self.subTest(nombre):
                self.correr(entrada, estado)

    def test_long_lines_and_words_at_every_prompt(self):
        linea, palabra = "7" * 100_000, "x" * 10_000
        self.assertEqual(self.correr(linea + "\n0\n", 0), MENU * 2)
        self.assertEqual(self.correr("x" * 100_000 + "\n0\n", 0), MENU * 2)
        self.assertEqual(self.correr(f"1\n{palabra}\n0\n", 1, aviso=sin_lista(
            "x" * 99 + "...", "la ruta tiene mas de 99 bytes")), MENU + BANNER1 + NO_ABRE)
        self.assertEqual(
            self.correr(f"3\n{palabra}\n{palabra}\n", 1),
            MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS + no_responde("x" * 39) +
            sin_respuesta("x" * 39) + no_responde("x" * 39) + sin_respuesta("x" * 39) +
            NO_COMPARA + PAUSA)
        # The name line is read in a piece of 99 characters; the rest reaches
        # the menu, which drops it.
        salida = self.correr(f"2\n{linea}\n0\n", 0, aviso=sin_adaptador("7" * 99))
        self.assertIn(b"\nEl adapatador es: " + b"7" * 99 + b"\n\n" + PAUSA + MENU * 2, salida)
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")), b"7" * 99)
        self.assertEqual(self.corridas(), [])

    def test_nul_high_bytes_and_lone_cr_at_every_prompt(self):
        self.assertEqual(self.correr(b"\0\n\xff\xfe\n\r\r\n4\r0\n", 0), MENU * 4)
        nulo = "la ruta tiene un byte nulo"
        self.assertEqual(self.correr(b"1\n\0lista\n", 1, aviso=sin_lista("...", nulo)),
                         MENU + BANNER1 + NO_ABRE)
        self.assertEqual(self.correr(b"1\nlis\0ta\n", 1, aviso=sin_lista("lis...", nulo)),
                         MENU + BANNER1 + NO_ABRE)
        # The last byte that the path's 99 can hold.
        self.assertEqual(self.correr(b"1\n" + b"x" * 98 + b"\0\n", 1,
                                     aviso=sin_lista("x" * 98 + "...", nulo)),
                         MENU + BANNER1 + NO_ABRE)
        self.assertEqual(self.correr(b"1\n\xf1\xe9\n", 1, aviso=sin_lista("\xf1\xe9", "no existe")),
                         MENU + BANNER1 + NO_ABRE)
        self.fichero("lista", b"127.0.0.1\r\r\n\xff\0x\n")
        self.assertEqual(
            self.correr(b"1\nlista\r0\n", 0),
            MENU + BANNER1 + b"El valor de archivo: \nlista\n\n127.0.0.1\r\n\xff\0x\n\n" +
            responde("127.0.0.1") + no_responde("\xff") + b"\n" + PAUSA + MENU)
        self.assertEqual(
            self.correr(b"3\n127.0.0.1\0\r\xe9\r\n", 1),
            MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS + no_responde("127.0.0.1") +
            sin_respuesta("127.0.0.1") + no_responde("\xe9") + sin_respuesta("\xe9") +
            NO_COMPARA + PAUSA)
        self.correr(b"2\n\0eth0\r\n0\n", 0)
        self.correr(b"2\n\xff\r\xfe\n0\n", 0, aviso=sin_adaptador(b"\xff\r\xfe"))
        # A high-byte word is handed on; one holding a NUL is not.
        self.assertEqual([r.split()[-1] for r in self.corridas()], ["127.0.0.1", "\xe9"])

    def test_words_a_shell_or_the_utility_would_act_on(self):
        self.fichero("lista.txt", "\n".join(PELIGROSAS) + "\n")
        salida = self.correr("1\nlista.txt\n0\n", 0)
        for palabra in PELIGROSAS:
            self.assertIn(no_responde(palabra), salida)
        for palabra in PELIGROSAS:
            with self.subTest(palabra):
                self.correr(f"3\n{palabra}\n127.0.0.1\n", 1)
                self.correr(f"1\n{palabra}\n", 1, aviso=sin_lista(palabra, "no existe"))
        # Each admitted word reached the utility as one argument, unchanged.
        llamadas = [linea.split(" -- ", 1)[1] for linea in self.corridas()]
        admitidas = ADMITIDAS
        dns = [x for p in PELIGROSAS for x in ([p] if p in ADMITIDAS else []) + ["127.0.0.1"]]
        # The sweep starts its probes at once, so only their number is fixed
        # there; choice 3 probes one server after the other.
        self.assertEqual(sorted(llamadas[:len(admitidas)]), sorted(admitidas))
        self.assertEqual(llamadas[len(admitidas):], dns)

    def test_fake_ping_that_never_ends_is_killed_at_the_bound(self):
        self.ping({"127.0.0.1": salida_responde("127.0.0.1", 3)},
                  defecto="echo 'PING colgado'; exec sleep 987654")
        self.fichero("lista.txt", "127.0.0.5 127.0.0.1\n")
        self.assertEqual(
            self.correr("1\nlista.txt\n0\n", 0, timeout=60),
            MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n127.0.0.5 127.0.0.1\n\n" +
            no_responde("127.0.0.5") + responde("127.0.0.1") + b"\n" + PAUSA + MENU)

    def test_output_to_a_full_disk(self):
        # Standard output sent to a disk with no room left (/dev/full refuses
        # every write with ENOSPC): what cannot be shown is let go, and each
        # check ends as it would on a console, its count said on standard
        # error.
        self.fichero("lista.txt", "127.0.0.1 127.0.0.2\n")
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   DIAGRED_PRUEBA=self.marca)
        with open("/dev/full", "wb") as lleno:
            r = subprocess.run([PROGRAMA], input=b"1\nlista.txt\n3\n127.0.0.1\n127.0.0.1\n0\n",
                               stdout=lleno, stderr=subprocess.PIPE, cwd=self.dir, env=env,
                               timeout=60)
        self.assertEqual((r.returncode, recuentos(r.stderr)), (0, ([(1, 2)], b"")))
        self.assertEqual(self.vivos(), [])

    def test_large_host_lists_in_constant_memory(self):
        self.ping({}, defecto="printf '%s\\n' '4 packets transmitted, 4 received' "
                              "'rtt min/avg/max/mdev = 0.1/0.2/0.3/0.1 ms'")
        anonima = {}
        # Both lists fill a window of 1,000 probes, which memory may grow with
        # (the console's held output among it, up to its bound, when the
        # verdicts of a wider one come faster than the test reads them).
        for n in (1_000, 10_000):
            self.fichero("lista.txt", " ".join(f"127.0.{i // 250}.{i % 250 + 1}"
                                               for i in range(n)) + "\n")
            anonima[n] = self.anonima()
        # 9,000 more words are some 120 KB, the blanks 10 MB: keeping either would show.
        self.assertLess(anonima[10_000], anonima[1_000] + 64, anonima)
        self.fichero("lista.txt", " \n\t" * 3_500_000)
        self.assertLess(self.anonima(), anonima[1_000] + 64, anonima)

    def anonima(self):
        """Largest anonymous memory (KiB) of one sweep of lista.txt."""
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   DIAGRED_VENTANA="1000")
        # AddressSanitizer holds freed blocks in a quarantine; without it the
        # anonymous memory shows only what the program still keeps. Its fast
        # unwinder walks garbage frames through the C library's code, which
        # keeps no frame pointers, and stores each such "stack" of an
        # allocation anew: the exact unwinder stores each real one once.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [
            env.get("ASAN_OPTIONS"), "quarantine_size_mb=0", "thread_local_quarantine_size_kb=0",
            "fast_unwind_on_malloc=0"]))
        salida, _, anonima = memoria(b"1\nlista.txt\n", self.dir, env)
        self.assertEqual(salida, 0)
        return anonima

    @unittest.skipUnless(es_root() and shutil.which("setpriv"), "necesita root y setpriv")
    def test_unwritable_folder_as_another_user(self):
        self.fichero("lista.txt", "127.0.0.1\n")
        os.chmod(self.raiz, 0o755)
        os.chmod(self.bin, 0o755)
        os.chmod(self.dir, 0o555)
        if not os.access(PROGRAMA, os.X_OK):
            self.skipTest("el programa no es ejecutable")
        otro = orden_como(65534, 65534, [PROGRAMA])
        # Standard output and the status are those of a report that cannot be
        # opened; standard error says why, once.
        porque = no_se_escribe("permiso denegado")
        casos = [
            ("1\nlista.txt\n", 1, MENU + BANNER1 + b"El valor de archivo: \nlista.txt\n\n"
             b"127.0.0.1\n\n", no_se_escribe("permiso denegado", "barrido.csv") + porque),
            ("2\neth0\n", 1, MENU + BANNER2 + NO_ABRE, no_se_escribe("permiso denegado",
                                                                   "configred.txt")),
            ("3\n127.0.0.1\n127.0.0.1\n", 1, MENU + BANNER3 + PRIMER_DNS + SEGUNDO_DNS, porque),
        ]
        for entrada, estado, esperado, aviso in casos:
            with self.subTest(entrada):
                salida, codigo, error = self.ejecutar(entrada, orden=otro)
                self.assertEqual((salida, codigo, error), (esperado, estado, aviso))
        self.assertEqual(self.ficheros(), ["lista.txt"])


def hasta_el_eco(ruta, contenido):
    """What choice 1 prints up to the echo of its list, when the sweep ends
    the program before its first verdict."""
    return [MENU, BANNER1, b"El valor de archivo: \n", b(ruta), b"\n\n", b(contenido), b"\n"]


ENLACE = b'diagred: "ips.txt" es un enlace simbolico; no se escribe a traves de el.\n'


class Carpeta(Transcripcion):
    """A working folder whose "ips.txt" or host list is not what it seems."""

    def setUp(self):
        super().setUp()
        self.ping({"127.0.0.1": salida_responde("127.0.0.1", 3)})
        self.fichero("lista.txt", "127.0.0.1\n")

    def test_report_name_taken_by_a_link_or_by_no_regular_file(self):
        # Planted by someone else in a folder that all may write: nothing is
        # ever written through the link, and nothing blocks on a FIFO.
        objetivo = os.path.join(self.raiz, "objetivo")
        with open(objetivo, "wb") as f:
            f.write(b"no tocar\n")
        nuevo = os.path.join(self.raiz, "nuevo")
        casos = [
            ("link", lambda r: os.symlink(objetivo, r), ENLACE),
            ("dangling link", lambda r: os.symlink(nuevo, r), ENLACE),
            ("FIFO", os.mkfifo, NO_NORMAL),
        ]
        ips = os.path.join(self.dir, "ips.txt")
        for nombre, plantar, aviso in casos:
            for entrada, esperado in [
                ("1\nlista.txt\n0\n", hasta_el_eco("lista.txt", "127.0.0.1\n")),
                ("3\n127.0.0.1\n127.0.0.1\n", [MENU, BANNER3, PRIMER_DNS, SEGUNDO_DNS]),
            ]:
                with self.subTest(nombre, entrada=entrada[0]):
                    if os.path.lexists(ips):
                        os.remove(ips)
                    plantar(ips)
                    salida, codigo, error = self.ejecutar(entrada, timeout=30)
                    self.assertEqual((salida, codigo, error), (b"".join(esperado), 1, aviso))
                    self.assertEqual(leer(objetivo), b"no tocar\n")
                    self.assertFalse(os.path.exists(nuevo))

    @unittest.skipUnless(es_root() and shutil.which("unshare") and llamadas.posible(),
                         "necesita root, unshare y x86-64 (los filtros de llamadas)")
    def test_report_name_taken_by_a_terminal(self):
        # A terminal mounted over the report's name (in a mount namespace of
        # the program's own), and the program started as a session leader
        # with no terminal of its own: the name is refused, and the terminal
        # does not become its controlling one (whose hang-up would end the
        # program), as it stands when it ends.
        maestro, esclavo = os.openpty()
        self.addCleanup(os.close, maestro)
        self.addCleanup(os.close, esclavo)
        self.fichero("ips.txt", "")
        orden = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                 'mount --bind "$1" ips.txt && exec "$2"', "sh", os.ttyname(esclavo), PROGRAMA]
        terminales = []

        def decidir(llamada):
            if leer(f"/proc/{llamada.pid}/comm") == b"diagred\n":
                campos = leer(f"/proc/{llamada.pid}/stat").rsplit(b")", 1)[1].split()
                terminales.append(int(campos[4]))  # tty_nr
        retencion = llamadas.Retencion(self, ["exit_group"], decidir)

        def heredado():
            os.setsid()
            retencion.poner()
        self.transcripcion("3\n127.0.0.1\n127.0.0.1\n",
                           [MENU, BANNER3, PRIMER_DNS, SEGUNDO_DNS], 1, aviso=NO_NORMAL,
                           timeout=30, orden=orden, heredado=heredado)
        retencion.terminar()
        self.assertEqual(terminales, [0])

    def test_working_files_are_the_users_as_the_umask_leaves_them(self):
        # Every file the three checks make can be read and written again by
        # its user, in an editor too, and by others as far as the umask says.
        orden = ["sh", "-c", 'umask 027; exec "$0"', PROGRAMA]
        _, codigo, error = self.ejecutar("1\nlista.txt\n2\nlo\n3\n127.0.0.1\n127.0.0.1\n0\n",
                                         orden=orden)
        self.assertEqual((codigo, error), (0, b""))
        hechos = set(self.ficheros()) - {"lista.txt"}
        self.assertEqual(hechos, TRABAJO)
        modos = {n: oct(os.stat(os.path.join(self.dir, n)).st_mode & 0o7777) for n in hechos}
        self.assertEqual(modos, {n: oct(0o640) for n in hechos})

    def test_host_list_that_is_not_a_regular_file(self):
        # Nothing of the kind is opened at all, not even to be refused: a
        # writer waiting on the FIFO for its reader is still waiting.
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        os.mkdir(os.path.join(self.dir, "carpeta"))
        abiertos, hilo = [], []

        def escribir():
            hilo.append(threading.get_native_id())
            abiertos.append(os.open(fifo, os.O_WRONLY))
        escritor = threading.Thread(target=escribir)
        escritor.start()

        def esperando():
            # The writer's thread asleep in its openat(2), by its number.
            try:
                with open(f"/proc/self/task/{hilo[0]}/syscall") as f:
                    return f.read().split()[0] == "257"
            except FileNotFoundError:
                return False  # its open has returned
        while not hilo or not esperando():
            time.sleep(0.01)
        try:
            for ruta in ("fifo", "carpeta", "/dev/null", "/dev/zero"):
                with self.subTest(ruta):
                    self.transcripcion(f"1\n{ruta}\n0\n", [MENU, BANNER1, NO_ABRE], 1,
                                       timeout=30, aviso=sin_lista(ruta, "no es un fichero normal"))
            self.assertTrue(esperando(), "el programa ha abierto la FIFO")
        finally:
            lector = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            escritor.join()
            os.close(lector)
            for fd in abiertos:
                os.close(fd)
        self.assertEqual(self.corridas(), [])

    @unittest.skipUnless(es_root() and shutil.which("unshare"), "necesita root y unshare")
    def test_working_folder_read_only_or_full(self):
        # The working folder is a file system of its own, mounted in a mount
        # namespace of the test's: read-only, or with no room left.
        lista = os.path.join(self.raiz, "lista.txt")
        with open(lista, "wb") as f:
            f.write(b"127.0.0.1\n")
        casos = [
            ("read-only", "mount -t tmpfs -o ro,size=64k diagred \"$0\"",
             b"el sistema de ficheros es de solo lectura"),
            ("full", "mount -t tmpfs -o size=8k diagred \"$0\" && "
             "{ head -c 1048576 /dev/zero > \"$0/relleno\"; } 2>/dev/null; true",
             b"no queda espacio en el disco"),
        ]
        for nombre, montar, razon in casos:
            with self.subTest(nombre):
                orden = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                         montar + ' && cd "$0" && exec "$1"', self.dir, PROGRAMA]
                salida, codigo, error = self.ejecutar(f"1\n{lista}\n0\n", orden=orden)
                self.assertEqual(salida, b"".join(hasta_el_eco(lista, "127.0.0.1\n")))
                # The results file, replaced as the sweep starts, is said
                # first; the report ends the check.
                self.assertEqual((codigo, error), (1, (b"" if nombre == "full" else no_se_escribe(
                    razon, "barrido.csv")) + no_se_escribe(razon)))
                # Choice 2's first report meets the same folder.
                salida, codigo, error = self.ejecutar("2\n", orden=orden)
                self.assertEqual((salida, codigo, error), (MENU + BANNER2 + NO_ABRE, 1,
                                                           no_se_escribe(razon, "configred.txt")))

    def test_file_size_limit_of_the_user(self):
        # A file size limit of 100 bytes (or of one), with SIGXFSZ ignored as
        # a shell's trap leaves it: the report stops part-way, is said, and is
        # not left in part.
        orden = limite_de_tamano(100, PROGRAMA)
        razon = b"el fichero supera el maximo que permite el sistema"
        for limite in (100, 1):
            with self.subTest(limite):
                salida, codigo, error = self.ejecutar(
                    "2\n", orden=limite_de_tamano(limite, PROGRAMA))
                self.assertEqual((salida, codigo, error), (MENU + BANNER2 + NO_ABRE, 1,
                                                           no_se_escribe(razon, "configred.txt")))
                self.assertEqual(os.path.getsize(os.path.join(self.dir, "configred.txt")), 0)
        salida, codigo, error = self.ejecutar("1\nlista.txt\n0\n", orden=orden)
        self.assertEqual((salida, codigo, error), (
            b"".join(hasta_el_eco("lista.txt", "127.0.0.1\n")), 1, no_se_escribe(razon)))


if __name__ == "__main__":
    unittest.main()
