"""Transcripts of choice 2, the adapter report, in a network namespace made by
the test: a veth pair with documentation addresses, a default route and the
namespace's own resolv.conf."""

import errno
import os
import shutil
import stat
import subprocess
import unittest

import llamadas

from transcripcion import (BANNER2, MENU, NO_ABRE, PAUSA, PROGRAMA, EspacioRed, Transcripcion,
                           enlace, espacios_de_red, esperar_estado, leer, limite_de_tamano,
                           no_normal, no_se_escribe, pareja, sin_adaptador)

PREGUNTA = b"Introduce el nombre del adaptador de red del que quieres conocer la configuracion.\n"
NOMBRE = b"Introduce el nombre:"
SERVIDORES = ["203.0.113.53", "203.0.113.54", "203.0.113.55"]


def eco(nombre):
    return b"\nEl adapatador es: " + nombre + b"\n\n"


def lista(adaptadores):
    """The adapter list as the program shows it."""
    filas = [b"\nEstado de admin.  Estado          Tipo             Nombre de interfaz\n",
             b"-" * 73 + b"\n"]
    for _, nombre, flags, estado in adaptadores:
        arriba = flags & 1
        filas.append(b"%-18s%-16s%-17s%s\n" % (
            b"Habilitado" if arriba else b"Deshabilitado",
            b"Conectado" if arriba and estado in ("up", "unknown") else b"Desconectado",
            b"Bucle invertido" if flags & 8 else b"Dedicado", nombre.encode()))
    return b"".join(filas) + b"\n"


@unittest.skipUnless(espacios_de_red(),
                     "necesita root, iproute2 y poder crear espacios de nombres de red")
class Adaptador(Transcripcion):
    def setUp(self):
        super().setUp()
        self.red = pareja(self, "diagred-if")
        self.red.ip("route", "add", "default", "via", "198.51.100.1", "dev", "eth0")

    def informe(self, entrada, estado=0, aviso=b""):
        salida, codigo, error = self.ejecutar(entrada, orden=self.red.orden(
            os.path.abspath(os.environ.get("DIAGRED", "../build/native/diagred"))))
        self.assertEqual(error, aviso)
        self.assertEqual(codigo, estado)
        return salida

    def inicio(self):
        return [MENU, BANNER2, PREGUNTA, lista(self.red.adaptadores()), NOMBRE]

    def test_logs_at_the_file_size_limit(self):
        # Each log already holds 64 KiB, the limit of a file's size for the
        # user (SIGXFSZ ignored, as a shell's trap leaves it): nothing can be
        # appended, and that is said.
        # The DNS log is written address by address, the other at its close.
        self.red.resolv(SERVIDORES[:1])
        programa = os.path.abspath(os.environ.get("DIAGRED", "../build/native/diagred"))
        orden = self.red.orden(*limite_de_tamano(65536, programa))
        juntos = self.red.orden("sh", "-c", 'exec "$@" 2>&1', "sh",
                                *limite_de_tamano(65536, programa))
        completo = self.informe("2\neth0\n0\n")
        self.assertTrue(completo.endswith(PAUSA + MENU), completo)
        razon = b"el fichero supera el maximo que permite el sistema"
        for nombre in ("interfacesdns.txt", "interfacesconf.txt"):
            with self.subTest(nombre):
                for f in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, f))
                anterior = b"x" * 65535 + b"\n"
                self.fichero(nombre, anterior)
                salida, codigo, error = self.ejecutar("2\neth0\n0\n", orden=orden)
                self.assertEqual((salida, codigo, error),
                                 (completo[:-len(PAUSA + MENU)], 1, no_se_escribe(razon, nombre)))
                self.assertEqual(leer(os.path.join(self.dir, nombre)), anterior)
                # Both streams on one file: what the check printed stands
                # before the line that says why it ends.
                salida, codigo, error = self.ejecutar("2\neth0\n0\n", orden=juntos)
                self.assertEqual((salida, codigo, error),
                                 (completo[:-len(PAUSA + MENU)] + no_se_escribe(razon, nombre), 1,
                                  b""))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_logs_whose_writes_the_system_refuses(self):
        # Each log's writes refused with EPERM, as a security module may: the
        # check ends as for a log that cannot be written, and the reason
        # said is the system's.
        self.red.resolv(SERVIDORES[:1])
        programa = os.path.abspath(os.environ.get("DIAGRED", "../build/native/diagred"))
        completo = self.informe("2\neth0\n0\n")
        for nombre in ("interfacesdns.txt", "interfacesconf.txt"):
            with self.subTest(nombre):
                for f in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, f))
                retencion = llamadas.Retencion(self, ["write"], lambda llamada, nombre=nombre: (
                    errno.EPERM if (llamada.destino(0) or "").endswith("/" + nombre) else None))
                resultado = self.ejecutar("2\neth0\n0\n", orden=self.red.orden(programa),
                                          heredado=retencion.poner)
                retencion.terminar()
                self.assertEqual(resultado, (completo[:-len(PAUSA + MENU)], 1,
                                             no_se_escribe("permiso denegado", nombre)))

    def test_report_columns(self):
        self.red.resolv(SERVIDORES[:2])
        self.informe("2\nnadie\n0\n", aviso=sin_adaptador("nadie"))
        lineas = leer(os.path.join(self.dir, "configred.txt")).split(b"\r\n")
        i = lineas.index(b"Adaptador de Ethernet eth0:")
        seccion = lineas[i + 2:lineas.index(b"", i + 2)]
        valores = {}
        for linea in seccion:
            if linea.startswith(b" " * 39):
                self.assertEqual(linea[39:], b"203.0.113.54")
            else:
                self.assertEqual(linea[45:47], b": ", linea)
                valores[linea[3:45].rstrip(b" .")] = linea[47:]
        self.assertEqual(valores, {b"Direccion IPv4": b"198.51.100.2",
                                   b"Mascara de subred": b"255.255.255.0",
                                   b"Puerta de enlace predeterminada": b"198.51.100.1",
                                   b"Servidores DNS": b"203.0.113.53",
                                   b"NetBIOS sobre TCP/IP": b"Deshabilitado"})
        self.assertIn(b"   Puerta de enlace predeterminada . . . . . : \r\n",
                      leer(os.path.join(self.dir, "configred.txt")))

    def test_point_to_point_address_is_the_adapters_own(self):
        # On a point-to-point link the kernel gives the peer's address too:
        # the adapter's own is the local one.
        self.red.resolv(SERVIDORES[:1])
        self.red.ip("addr", "add", "198.51.100.5", "peer", "198.51.100.6", "dev", "eth0")
        self.informe("2\nnadie\n0\n", aviso=sin_adaptador("nadie"))
        informe = leer(os.path.join(self.dir, "configred.txt"))
        self.assertIn(b"   Direccion IPv4. . . . . . . . . . . . . . : 198.51.100.5\r\n"
                      b"   Mascara de subred . . . . . . . . . . . . : 255.255.255.255\r\n",
                      informe)
        self.assertNotIn(b"198.51.100.6", informe)

    def test_one_two_and_three_servers(self):
        comunes = [b"La IP es : 198.51.100.2\n\n", b"La mascara subred es : 255.255.255.0\n\n",
                   b"La puerta de enlace es : 198.51.100.1\n\n",
                   b"El primer DNS es : 203.0.113.53\n\n"]
        casos = [(1, []), (2, [b"El segundo dns es : 203.0.113.54\n\n"]),
                 (3, [b"El segundo dns es : 203.0.113.54\n\n",
                      b"El tercer dns es: 203.0.113.55\n\n"])]
        for n, mas in casos:
            with self.subTest(servidores=n):
                self.red.resolv(SERVIDORES[:n])
                esperado = self.inicio() + [eco(b"eth0\n")] + comunes + mas + [PAUSA, MENU]
                self.assertEqual(self.informe("2\neth0\n0\n"), b"".join(esperado))
                os.remove(os.path.join(self.dir, "interfacesdns.txt"))
                os.remove(os.path.join(self.dir, "interfacesconf.txt"))

    def test_logs_grow_across_runs(self):
        self.red.resolv(SERVIDORES[:2])
        self.informe("2\neth0\n2\neth1\n0\n")
        self.informe("2 lo que sobra\neth0\n0\n")
        self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")),
                         b"eth0\neth1\neth0\n")
        self.assertEqual(leer(os.path.join(self.dir, "interfacesdns.txt")),
                         b"203.0.113.53\n203.0.113.54\n" * 3)
        self.assertEqual(self.ficheros(), ["configred.txt", "interfaces.txt",
                                           "interfacesconf.txt", "interfacesdns.txt"])

    def test_loopback_no_match_and_lone_line_feed(self):
        self.red.resolv(SERVIDORES[:1])
        casos = [
            (b"lo\n", [b"La IP es : 127.0.0.1\n\n", b"La mascara subred es : 255.0.0.0\n\n",
                       b"La puerta de enlace es : \n\n"]),
            (b"nadie\n", []),
            (b"ETH0\n", []),
        ]
        for nombre, lineas in casos:
            with self.subTest(nombre):
                esperado = self.inicio() + [eco(nombre)] + lineas + [PAUSA, MENU]
                # A name that matched nothing is said on standard error.
                aviso = b"" if lineas else sin_adaptador(nombre[:-1])
                self.assertEqual(self.informe(b"2\n" + nombre + b"0\n", aviso=aviso),
                                 b"".join(esperado))
        # A lone line feed is held by every line: the scan runs to the report's end.
        salida = self.informe(b"2\n\n0\n")
        self.assertTrue(salida.endswith(PAUSA + MENU))
        self.assertIn(b"La IP es : 198.51.100.2\n\n", salida)

    def test_end_of_input_before_the_name(self):
        # The input ends after the choice, with its line end or without.
        self.red.resolv(SERVIDORES[:1])
        for entrada in ("2\n", "2"):
            with self.subTest(entrada=entrada):
                self.assertEqual(self.informe(entrada, 1), b"".join(self.inicio()))
                self.assertEqual(leer(os.path.join(self.dir, "interfacesconf.txt")), b"")


def secciones(texto):
    """The sections of a configuration report: header -> its lines."""
    lineas = texto.split(b"\r\n")
    assert lineas[:4] == [b"", b"Configuracion IP de Linux", b"", b""] or \
        lineas[:3] == [b"", b"Configuracion IP de Linux", b""], lineas[:4]
    partes = {}
    i = 3
    while i < len(lineas) and lineas[i].startswith(b"Adaptador de "):
        fin = lineas.index(b"", i + 2)
        partes[lineas[i]] = lineas[i + 2:fin]
        i = fin + 1
    assert i == len(lineas) - 1 and lineas[i] == b"", lineas[i:]
    return partes


# The label lines of the Spanish utility, padded as it writes them.
ROTULOS = {
    b"Direccion IPv4": b"   Direccion IPv4. . . . . . . . . . . . . . : ",
    b"Estado de los medios": b"   Estado de los medios. . . . . . . . . . . : ",
    b"Mascara de subred": b"   Mascara de subred . . . . . . . . . . . . : ",
    b"NetBIOS sobre TCP/IP": b"   NetBIOS sobre TCP/IP. . . . . . . . . . . : ",
    b"Puerta de enlace predeterminada": b"   Puerta de enlace predeterminada . . . . . : ",
    b"Servidores DNS": b"   Servidores DNS. . . . . . . . . . . . . . : ",
}


def etiquetada(etiqueta, texto):
    """A label line as the report writes it."""
    return ROTULOS[etiqueta] + texto


CONTINUA = b" " * 39
MEDIOS = etiquetada(b"Estado de los medios", b"medios desconectados")
NETBIOS = etiquetada(b"NetBIOS sobre TCP/IP", b"Deshabilitado")


@unittest.skipUnless(espacios_de_red(),
                     "necesita root, iproute2 y poder crear espacios de nombres de red")
class Maquina(Transcripcion):
    """What the report reads from the machine: each case as ipconfig /all would
    show the same configuration."""

    def setUp(self):
        super().setUp()
        self.red = pareja(self, "diagred-maq")
        self.indices = {nombre: i for i, nombre, _, _ in self.red.adaptadores()}

    def correr(self, entrada="2\nnadie\n0\n", antes=""):
        programa = os.path.abspath(os.environ.get("DIAGRED", "../build/native/diagred"))
        orden = self.red.orden("unshare", "-m", "sh", "-c", antes + 'exec "$0"', programa)
        salida, codigo, error = self.ejecutar(entrada, orden=orden)
        # "nadie" names no adapter, which standard error says.
        aviso = sin_adaptador("nadie") if "\nnadie\n" in entrada else b""
        self.assertEqual((codigo, error), (0, aviso))
        return salida

    def informe(self, **kw):
        self.correr(**kw)
        return secciones(leer(os.path.join(self.dir, "configred.txt")))

    def test_zone_server_only_under_its_adapter(self):
        self.red.resolv(["203.0.113.53", "fe80::1%eth1", "fe80::2%99"])
        partes = self.informe()
        zona = b"fe80::1%%%d" % self.indices["eth1"]
        self.assertEqual(partes[b"Adaptador de Ethernet eth1:"], [
            etiquetada(b"Direccion IPv4", b"203.0.113.9"),
            etiquetada(b"Mascara de subred", b"255.255.255.128"),
            etiquetada(b"Puerta de enlace predeterminada", b""),
            etiquetada(b"Servidores DNS", b"203.0.113.53"), CONTINUA + zona, NETBIOS])
        self.assertEqual(partes[b"Adaptador de Ethernet eth0:"][-2:], [
            etiquetada(b"Servidores DNS", b"203.0.113.53"), NETBIOS])
        # Asked for eth1, the scan finds its section and its servers.
        salida = self.correr("2\neth1\n0\n")
        self.assertIn(b"La IP es : 203.0.113.9\n\n", salida)
        self.assertIn(b"El primer DNS es : 203.0.113.53\n\n", salida)
        self.assertIn(b"El segundo dns es : " + zona + b"\n\n", salida)

    def test_resolver_lines_as_glibc_reads_them(self):
        self.red.resolv([], " nameserver 203.0.113.60\nnameserver 203.0.113.61\r\n"
                            "nameserver 203.0.113.62#x\nnameserver dns.example\n"
                            "nameserver 203.0.113.53\nnameserver 2001:DB8:0::53\n")
        # An IPv6 server is shown as written.
        self.assertEqual(self.informe()[b"Adaptador de Ethernet eth0:"][-3:], [
            etiquetada(b"Servidores DNS", b"203.0.113.53"), CONTINUA + b"2001:DB8:0::53",
            NETBIOS])

    def test_systemd_resolved_stub(self):
        enlace = ("mount -t tmpfs diagred /run && mkdir -p /run/systemd/resolve && "
                  "printf 'nameserver 203.0.113.77\\nnameserver 203.0.113.78\\n' "
                  "> /run/systemd/resolve/resolv.conf && ")
        casos = [
            (["127.0.0.53"], enlace, [b"203.0.113.77", b"203.0.113.78"]),
            (["127.0.0.53", "127.0.0.54"], enlace, [b"203.0.113.77", b"203.0.113.78"]),
            (["127.0.0.53"], "mount -t tmpfs diagred /run && ", [b"127.0.0.53"]),
            (["127.0.0.53", "203.0.113.5"], enlace, [b"127.0.0.53", b"203.0.113.5"]),
        ]
        for servidores, antes, vistos in casos:
            with self.subTest(servidores=servidores, enlace=antes == enlace):
                self.red.resolv(servidores)
                seccion = self.informe(antes=antes)[b"Adaptador de Ethernet eth0:"]
                esperado = [etiquetada(b"Servidores DNS", vistos[0])] + \
                    [CONTINUA + v for v in vistos[1:]] + [NETBIOS]
                self.assertEqual(seccion[-len(esperado):], esperado)

    def test_labels_media_state_and_kinds(self):
        self.red.resolv(["203.0.113.53"])
        self.red.ip("addr", "add", "198.51.100.3/24", "dev", "eth0", "label", "eth0:1")
        self.red.ip("link", "add", "eth2", "type", "veth", "peer", "name", "eth3")
        self.red.ip("addr", "add", "198.51.100.40/24", "dev", "eth2")
        # eth2 is up but its peer eth3 is down: eth2 has no carrier.
        self.red.ip("link", "set", "eth2", "up")
        self.red.ip("link", "add", "br0", "type", "bridge")
        self.red.ip("link", "set", "br0", "up")
        self.red.ip("addr", "add", "203.0.113.100/24", "dev", "br0")
        try:
            self.red.ip("tuntap", "add", "tun0", "mode", "tun")
            tunel = True
        except subprocess.CalledProcessError:
            tunel = False  # no /dev/net/tun here
        salida = self.correr()
        partes = secciones(leer(os.path.join(self.dir, "configred.txt")))
        self.assertEqual(partes[b"Adaptador de Ethernet eth0:"][:4], [
            etiquetada(b"Direccion IPv4", b"198.51.100.2"),
            etiquetada(b"Mascara de subred", b"255.255.255.0"),
            etiquetada(b"Direccion IPv4", b"198.51.100.3"),
            etiquetada(b"Mascara de subred", b"255.255.255.0")])
        for nombre in (b"eth2", b"eth3"):
            self.assertEqual(partes[b"Adaptador de Ethernet " + nombre + b":"], [
                MEDIOS, etiquetada(b"Servidores DNS", b"203.0.113.53"), NETBIOS], nombre)
        self.assertIn(b"Adaptador de bucle invertido lo:", partes)
        self.assertIn(b"Adaptador de puente br0:", partes)
        if tunel:
            self.assertEqual(partes[b"Adaptador de tunel tun0:"][0], MEDIOS)
        filas = {f.split()[-1]: f for f in salida.split(b"\n") if f.endswith((b"eth3", b"eth2"))}
        self.assertEqual(filas[b"eth3"], b"%-18s%-16s%-17seth3" % (b"Deshabilitado",
                                                                   b"Desconectado", b"Dedicado"))
        self.assertEqual(filas[b"eth2"], b"%-18s%-16s%-17seth2" % (b"Habilitado",
                                                                   b"Desconectado", b"Dedicado"))
        puerta = [x for x in partes[b"Adaptador de Ethernet eth0:"] if b"Puerta" in x]
        self.assertEqual(puerta, [etiquetada(b"Puerta de enlace predeterminada", b"")])
        if not tunel:
            self.skipTest("sin /dev/net/tun no se crea tun0: la clase tunel queda sin comprobar")

    def test_default_routes_by_metric_table_and_next_hop(self):
        self.red.resolv([])
        self.red.ip("route", "add", "default", "via", "198.51.100.1", "dev", "eth0", "metric", "100")
        self.red.ip("route", "add", "default", "via", "198.51.100.254", "dev", "eth0", "metric", "50")
        self.red.ip("route", "add", "default", "via", "198.51.100.77", "dev", "eth0", "table", "100")
        self.red.ip("route", "add", "default", "metric", "300", "nexthop", "via", "198.51.100.5",
                    "dev", "eth0", "nexthop", "via", "203.0.113.1", "dev", "eth1")
        # A hop with no gateway, before one with it: the next one is still read.
        self.red.ip("route", "add", "default", "metric", "400", "nexthop", "dev", "eth1",
                    "nexthop", "via", "198.51.100.9", "dev", "eth0")
        # Neither a default route with no gateway nor a gateway of another
        # route is a default gateway.
        self.red.ip("route", "add", "default", "dev", "eth1", "metric", "500")
        self.red.ip("route", "add", "198.19.0.0/16", "via", "198.51.100.3", "dev", "eth0")
        partes = self.informe()
        self.assertEqual(partes[b"Adaptador de Ethernet eth0:"][2:], [
            etiquetada(b"Puerta de enlace predeterminada", b"198.51.100.254"),
            CONTINUA + b"198.51.100.1", CONTINUA + b"198.51.100.5", CONTINUA + b"198.51.100.9",
            NETBIOS])
        self.assertEqual(partes[b"Adaptador de Ethernet eth1:"][2:], [
            etiquetada(b"Puerta de enlace predeterminada", b"203.0.113.1"), NETBIOS])

    def test_default_routes_of_one_metric_in_the_kernels_order(self):
        # Two default routes of the same metric on one adapter (the second
        # appended): the kernel takes the first it lists, and so does the
        # report, which lists the other after it.
        self.red.resolv([])
        self.red.ip("route", "add", "default", "via", "198.51.100.7", "dev", "eth0", "metric", "100")
        self.red.ip("route", "append", "default", "via", "198.51.100.3", "dev", "eth0", "metric",
                    "100")
        partes = self.informe()
        self.assertEqual(partes[b"Adaptador de Ethernet eth0:"][2:], [
            etiquetada(b"Puerta de enlace predeterminada", b"198.51.100.7"),
            CONTINUA + b"198.51.100.3", NETBIOS])

    def test_many_adapters(self):
        self.red.resolv(["203.0.113.53"])
        orden = "".join(f"link add v{i} type veth peer name w{i}\n" for i in range(70))
        subprocess.run(["ip", "-n", self.red.nombre, "-batch", "-"], input=orden, text=True,
                       check=True)
        subprocess.run(["ip", "-n", self.red.nombre, "-batch", "-"], check=True, text=True,
                       input="addr add 198.51.100.69/24 dev w69\nlink set v69 up\n"
                             "link set w69 up\n")
        salida = self.correr("2\nw69\n0\n")
        partes = secciones(leer(os.path.join(self.dir, "configred.txt")))
        self.assertEqual(len(partes), 3 + 140)
        self.assertEqual(len(self.red.adaptadores()), 3 + 140)
        self.assertIn(lista(self.red.adaptadores()), salida)
        self.assertIn(b"La IP es : 198.51.100.69\n\n", salida)


LOOPBACK = [b"La IP es : 127.0.0.1\n\n", b"La mascara subred es : 255.0.0.0\n\n",
            b"La puerta de enlace es : \n\n"]


@unittest.skipUnless(espacios_de_red(),
                     "necesita root, iproute2 y poder crear espacios de nombres de red")
class Plantados(Transcripcion):
    """Working files of choice 2 whose names someone else planted in a folder
    that all may write: nothing outside the folder changes, and nothing holds
    the program. A report's name is replaced by a new file; a log's is
    refused, as the log's history is not the program's to drop."""

    def setUp(self):
        super().setUp()
        self.red = EspacioRed("diagred-pl")
        self.red.__enter__()
        self.addCleanup(self.red.__exit__, None, None, None)
        self.red.resolv(SERVIDORES[:1])

    def test_links_dangling_links_and_fifos(self):
        objetivo = os.path.join(self.raiz, "objetivo")
        nuevo = os.path.join(self.raiz, "nuevo")
        plantas = [
            ("link", lambda r: os.symlink(objetivo, r), enlace),
            ("dangling link", lambda r: os.symlink(nuevo, r), enlace),
            ("FIFO", os.mkfifo, no_normal),
        ]
        completo = b"".join([MENU, BANNER2, PREGUNTA, lista(self.red.adaptadores()), NOMBRE,
                             eco(b"lo\n")] + LOOPBACK + [PAUSA, MENU])
        for nombre in ("configred.txt", "interfaces.txt", "interfacesconf.txt",
                       "interfacesdns.txt"):
            for planta, plantar, aviso in plantas:
                with self.subTest(nombre, planta=planta):
                    for f in os.listdir(self.dir):
                        os.remove(os.path.join(self.dir, f))
                    with open(objetivo, "wb") as f:
                        f.write(b"no tocar\n")
                    ruta = os.path.join(self.dir, nombre)
                    plantar(ruta)
                    salida, codigo, error = self.ejecutar(
                        "2\nlo\n0\n", orden=self.red.orden(PROGRAMA), timeout=30)
                    if nombre in ("interfacesconf.txt", "interfacesdns.txt"):
                        # Refused: the check ends before it reads or appends.
                        self.assertEqual((salida, codigo, error),
                                         (MENU + BANNER2 + NO_ABRE, 1, aviso(nombre)))
                    else:
                        # Replaced by a regular file of this run's.
                        self.assertEqual((salida, codigo, error), (completo, 0, b""))
                        self.assertTrue(stat.S_ISREG(os.lstat(ruta).st_mode))
                        self.assertIn(b"Adaptador", leer(ruta) + leer(os.path.join(
                            self.dir, "configred.txt")))
                    self.assertEqual(leer(objetivo), b"no tocar\n")
                    self.assertFalse(os.path.lexists(nuevo))

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_name_planted_again_between_its_removal_and_its_making(self):
        # Another program plants a link at the report's name in the instant
        # after the program removed the old one: the new file is not made
        # through it, the name is removed again and the report made there.
        objetivo = os.path.join(self.raiz, "objetivo")
        with open(objetivo, "wb") as f:
            f.write(b"no tocar\n")
        ruta = os.path.join(self.dir, "configred.txt")
        plantados = []

        def decidir(llamada):
            # openat(dirfd, path, flags): O_CREAT is 0o100.
            if (llamada.texto(1) == "configred.txt" and llamada.args[2] & 0o100 and
                    not plantados):
                os.symlink(objetivo, ruta)
                plantados.append(ruta)
        retencion = llamadas.Retencion(self, ["openat"], decidir)
        r = subprocess.run(self.red.orden(PROGRAMA), input=b"2\nlo\n0\n", capture_output=True,
                           cwd=self.dir, preexec_fn=retencion.poner, timeout=60)
        self.assertEqual(plantados, [ruta])
        self.assertEqual((r.stdout, r.returncode, r.stderr), (b"".join(
            [MENU, BANNER2, PREGUNTA, lista(self.red.adaptadores()), NOMBRE, eco(b"lo\n")] +
            LOOPBACK + [PAUSA, MENU]), 0, b""))
        self.assertTrue(stat.S_ISREG(os.lstat(ruta).st_mode))
        self.assertIn(b"Adaptador", leer(ruta))
        self.assertEqual(leer(objetivo), b"no tocar\n")

    @unittest.skipUnless(llamadas.posible(), "los filtros de llamadas son de x86-64")
    def test_report_name_planted_again_at_every_try(self):
        # Another program plants a file at the report's name after each
        # removal: the program tries a hundred times, no more, and then says
        # that it cannot write the report, and the check ends there.
        ruta = os.path.join(self.dir, "configred.txt")
        intentos = []

        def decidir(llamada):
            # O_CREAT | O_EXCL, 0o300: the making of a new file.
            if llamada.texto(1) == "configred.txt" and llamada.args[2] & 0o300 == 0o300:
                with open(ruta, "wb"):
                    pass
                intentos.append(ruta)
        retencion = llamadas.Retencion(self, ["openat"], decidir)
        r = subprocess.run(self.red.orden(PROGRAMA), input=b"2\nlo\n0\n", capture_output=True,
                           cwd=self.dir, preexec_fn=retencion.poner, timeout=60)
        retencion.terminar()
        self.assertEqual(len(intentos), 100)
        self.assertEqual((r.stdout, r.returncode, r.stderr), (
            MENU + BANNER2 + NO_ABRE, 1,
            b'diagred: no se puede escribir "configred.txt" en la carpeta de trabajo: error 17 '
            b"del sistema.\n"))

    def test_report_name_taken_by_a_folder(self):
        for nombre in ("configred.txt", "interfaces.txt"):
            with self.subTest(nombre):
                for f in os.listdir(self.dir):
                    shutil.rmtree(os.path.join(self.dir, f))
                os.makedirs(os.path.join(self.dir, nombre, "dentro"))
                salida, codigo, error = self.ejecutar("2\nlo\n0\n", orden=self.red.orden(PROGRAMA),
                                                      timeout=30)
                self.assertEqual((salida, codigo, error),
                                 (MENU + BANNER2 + NO_ABRE, 1, no_normal(nombre)))
                self.assertEqual(os.listdir(os.path.join(self.dir, nombre)), ["dentro"])
                # Both streams on one file: the line that says why stands
                # where it was said, after what the check had printed.
                salida, codigo, error = self.ejecutar("2\nlo\n0\n", timeout=30, orden=self.red.orden(
                    "sh", "-c", 'exec "$@" 2>&1', "sh", PROGRAMA))
                self.assertEqual((salida, codigo, error),
                                 (MENU + BANNER2 + no_normal(nombre) + NO_ABRE, 1, b""))


class SinRoot(Transcripcion):
    def test_unwritable_folder(self):
        orden = self.como_usuario()
        os.chmod(self.dir, 0o555)
        salida, codigo, error = self.ejecutar("2\neth0\n", orden=orden)
        self.assertEqual((salida, codigo), (MENU + BANNER2 + NO_ABRE, 1))
        # The report this run could not write is said, and never an older one read.
        self.assertEqual(error, no_se_escribe("permiso denegado", "configred.txt"))

    def test_unwritable_log(self):
        # The folder may be written, the log may not: standard output is that
        # of a file that cannot be opened, standard error says which and why.
        orden = self.como_usuario()
        os.chmod(self.dir, 0o777)
        for nombre in ("interfacesconf.txt", "interfacesdns.txt"):
            with self.subTest(nombre):
                for f in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, f))
                os.chmod(self.fichero(nombre, "anterior\n"), 0o444)
                salida, codigo, error = self.ejecutar("2\nlo\n0\n", orden=orden)
                self.assertEqual((salida, codigo, error), (
                    MENU + BANNER2 + NO_ABRE, 1, no_se_escribe("permiso denegado", nombre)))
                self.assertEqual(leer(os.path.join(self.dir, nombre)), b"anterior\n")


if __name__ == "__main__":
    unittest.main()
