"""The named changes: each a text of a source replaced by another, and the
tests that must catch it; and the mode that runs them one by one."""

import os
import sys
import tempfile
from dataclasses import dataclass

from .base import copiar
from .copias import configurar, construir, huella, muertas, probar, sincambios
from .wine import desmontar


@dataclass
class Cambio:
    nombre: str
    fichero: str
    antes: str  # text that must stand exactly once in the file
    despues: str
    pruebas: str  # ctest -R expression of the tests that must catch it
    windows: bool = False  # whether the Windows program must be rebuilt


CAMBIOS = [
    # Process lifetime.
    Cambio("interrupcion-sin-matar", "src/sondeos-posix.cpp",
           "    matartodos();\n    consola.apartar();\n    if (alinterrumpir) {",
           "    consola.apartar();\n    if (alinterrumpir) {",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("fallo-de-ips-sin-matar", "src/veredicto.cpp",
           "            sondeos.matartodos();\n", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("sin-senal-de-muerte-del-padre", "src/sonda-posix.cpp",
           "    prctl(PR_SET_PDEATHSIG, SIGKILL);\n", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("sonda-con-senales-bloqueadas", "src/sonda-posix.cpp",
           "    sigprocmask(SIG_SETMASK, &vacia, nullptr);\n", "",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("sonda-con-senales-ignoradas", "src/sonda-posix.cpp",
           "                sigaction(senal, &defecto, nullptr);\n", "",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("senal-ignorada-que-termina", "src/senales-posix.cpp",
           "actual.sa_handler != SIG_IGN", "true", r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("senal-bloqueada-que-no-mata", "src/senales-posix.cpp",
           "    sigprocmask(SIG_UNBLOCK, &sola, nullptr);\n", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("consola-ida-sin-sigpipe", "src/consola-posix.cpp",
           "    if (hecho < 0 && errno == EPIPE) {", "    if (false) {",
           r"^transcripcion\.keepalive\.Consola$"),
    Cambio("consola-sin-esperar-sitio", "src/consola-posix.cpp",
           "        if (poll(&p, 1, 0) <= 0) {", "        if (poll(&p, 1, 0) < 0) {",
           r"^transcripcion\.keepalive\.Consola$"),
    Cambio("avisos-que-se-pisan", "src/mensajes-posix.cpp",
           "sinsondeo = 2 };", "sinsondeo = 3 };", r"^Avisos\."),
    Cambio("heredados-abiertos-sin-close-range", "src/sonda-posix.cpp",
           "            fcntl(fd, F_SETFD, banderas | FD_CLOEXEC) != 0) {",
           "            false) {", r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("informe-a-medias", "src/platform-posix.cpp",
           "        if (ftruncate(fd, 0) != 0) {", "        if (false) {",
           r"^transcripcion\.hostil\.Carpeta$"),
    Cambio("paciencia-que-gira", "src/arranques-posix.cpp",
           "        return paciencia.reintento();", "        return 0;",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("razon-del-registro-dns-perdida", "src/funciones.cpp",
           "cerrarregistro(dnslog, registrodns, fallodns);", "cerrarregistro(dnslog, registrodns, 0);",
           r"^transcripcion\.interfaces\.Adaptador$"),
    Cambio("arranque-fallido-sin-recoger", "src/sonda-posix.cpp",
           "    if (hijo > 0 && error != 0) {\n        recoger(hijo);\n",
           "    if (hijo > 0 && error != 0) {\n", r"^PingFalso\."),
    Cambio("tubo-abierto-tras-el-plazo", "src/sonda-posix.cpp",
           "    cerrar(&tubo);\n    cerrar(&proceso);\n    final = como;", "    final = como;",
           r"^PingFalso\."),
    Cambio("entrada-de-ping-heredada", "src/sonda-posix.cpp",
           "dup2(c.nulo, 0) < 0", "dup2(c.nulo, 1) < 0", r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("salida-retenida-sin-atender", "src/sondeos-posix.cpp",
           "    while (estado->consola.pendientes() > maxpendiente) {\n        estado->atender(estado->limite);\n",
           "    while (estado->consola.pendientes() > maxpendiente) {\n",
           r"^transcripcion\.keepalive\.Consola$"),
    Cambio("mascara-sin-restaurar", "src/sondeos-posix.cpp",
           "    sigprocmask(SIG_SETMASK, &estado->anterior, nullptr);\n", "",
           r"^transcripcion\.keepalive\.Senales$"),
    Cambio("host-olvidado-al-ceder", "src/arranques-posix.cpp",
           "        std::memcpy(otra.host, p.sondeo.host, sizeof otra.host);\n", "",
           r"^transcripcion\.keepalive\.Negativas$"),
    Cambio("lista-utf16-abierta", "src/platform-posix.cpp",
           "    int error = errno;\n    std::fclose(lista);\n", "    int error = errno;\n",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("sondeo-no-detenido-al-ceder", "src/arranques-posix.cpp",
           "        p.sondeo.detener(ping::Final::agotado);\n        Sondeo otra{};",
           "        Sondeo otra{};", r"^transcripcion\.keepalive\.Limites$"),
    Cambio("hilos-que-dejan-todo-bloqueado", "src/hilos-posix.cpp",
           "    pthread_sigmask(SIG_SETMASK, &antes, nullptr);\n", "",
           r"^transcripcion\.keepalive\.Senales$"),
    Cambio("aviso-de-arranques-abierto", "src/hilos-posix.cpp",
           "        h.join();\n    }\n    cerrar(&evento);", "        h.join();\n    }",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("consola-llena-sin-esperar-sitio", "src/sondeos-posix.cpp",
           "        consolavigilada = vigia->poner(STDOUT_FILENO, EPOLLOUT, claveconsola);",
           "        consolavigilada = true;",
           r"^transcripcion\.keepalive\.Consola$"),
    # The turn at ips.txt.
    Cambio("sin-cerrojo-linux", "src/turno-posix.cpp",
           "while (flock(e->fd, LOCK_EX | LOCK_NB) != 0", "while (false && flock(e->fd, 0) != 0",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("sin-cerrojo-windows", "src/turno-win32.cpp",
           "        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lejos) ||\n",
           "        if (",
           r"^transcripcion\.windows\.Trabajo$", windows=True),
    # Behaviours of their own.
    Cambio("techo-de-4096", "src/ventana-posix.h", "constexpr std::size_t techoventana = 65536;",
           "constexpr std::size_t techoventana = 4096;", r"^transcripcion\.keepalive\.Techo$"),
    Cambio("plazos-en-el-orden-pedido", "src/plazas-posix.cpp",
           "        meter(&corren, i, antesporplazo);", "        meter(&corren, i, antesporden);",
           r"^Plazas\."),
    Cambio("sin-epoll-sin-mirar", "src/sondeos-posix.cpp",
           "        if (!p->vigilado) {\n            if (p->sondeo.leer(piezasronda)) {",
           "        if (false) {\n            if (p->sondeo.leer(piezasronda)) {",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("interrupcion-sin-cuenta", "src/sondeos-posix.cpp",
           "    if (alinterrumpir) {\n        alinterrumpir();\n    }\n", "",
           r"^transcripcion\.(keepalive\.Resultados|terminal\.Avance)$"),
    Cambio("barrido-sin-vaciar-al-empezar", "src/barrer.cpp",
           "        resultados.abrir();\n", "",
           r"^transcripcion\.keepalive\.Resultados$"),
    Cambio("ventana-sin-subir-el-limite", "src/sondeos-posix.cpp",
           "    c.devolver = subirdescriptores(&c.ficheros);",
           "    c.devolver = false;", r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("ping-con-el-limite-subido", "src/sonda-posix.cpp",
           "        setrlimit(RLIMIT_NOFILE, &c.ficheros);", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("ventana-corta-sin-decirlo", "src/sondeos-posix.cpp",
           "    if (dicho || !medida.subible) {", "    if (true) {",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("ruta-de-100-caracteres", "src/funciones.cpp",
           "    char archivo[100];\n    Palabra leida = pedirpalabra(archivo, sizeof archivo, leerruta);",
           "    char archivo[101];\n    Palabra leida = pedirpalabra(archivo, sizeof archivo, leerruta);",
           r"^transcripcion\.keepalive\.Barrido$"),
    Cambio("sin-limpiar-tras-la-opcion-1", "src/funciones.cpp",
           "    std::fclose(fichero);\n    terminarcheck();",
           "    std::fclose(fichero);\n    platform::pausa();", r"^transcripcion\.terminal\."),
    Cambio("sin-limpiar-tras-la-opcion-2", "src/funciones.cpp",
           "        veredicto::fallar();\n    }\n    terminarcheck();\n}",
           "        veredicto::fallar();\n    }\n    platform::pausa();\n}", r"^transcripcion\.terminal\."),
    Cambio("direccion-del-otro-extremo", "src/adaptadores-linux.cpp",
           "t.tabla[IFA_LOCAL] != nullptr ? t.tabla[IFA_LOCAL] : t.tabla[IFA_ADDRESS]",
           "t.tabla[IFA_ADDRESS] != nullptr ? t.tabla[IFA_ADDRESS] : t.tabla[IFA_LOCAL]",
           r"^transcripcion\.interfaces\.Adaptador$"),
    Cambio("ipv6-comprime-un-cero-solo", "src/informered.cpp", "    int largo = 1;",
           "    int largo = 0;", r"^InformeRed\."),
    Cambio("ipv6-comprime-la-ultima-racha", "src/informered.cpp", "        if (j - i > largo) {",
           "        if (j - i >= largo) {", r"^InformeRed\."),
    Cambio("zona-con-nombre-en-cualquier-direccion", "src/resolvconf.cpp",
           "    if (enlace) {\n        unsigned n = indice(texto);",
           "    if (enlace || true) {\n        unsigned n = indice(texto);", r"^LeerResolv\."),
    Cambio("host-de-87-caracteres", "src/sondeos.h", "        if (++n > maxhost) {",
           "        if (++n > maxhost + 1) {", r"^HostAdmitido\."),
    Cambio("respuestas-duplicadas-contadas", "src/informeping.cpp",
           "    long recibidos = r.recibidos < r.enviados ? r.recibidos : r.enviados;",
           "    long recibidos = r.recibidos;", r"^InformePing\."),
    Cambio("sin-reintento-tras-eagain", "src/paciencia-posix.cpp",
           "    return error == EAGAIN || error == ENOMEM", "    return error == ENOMEM",
           r"^transcripcion\.keepalive\.Negativas$"),
    # Working files: planted names and unwritable logs.
    Cambio("fichero-de-trabajo-a-traves-de-enlace", "src/ficheros-posix.cpp",
           "    int fd = open(nombre, flags | O_NOFOLLOW | O_NONBLOCK",
           "    int fd = open(nombre, flags | O_NONBLOCK", r"^transcripcion\.interfaces\.Plantados$"),
    Cambio("informe-plantado-rechazado", "src/platform-posix.cpp",
           "volcar(\"configred.txt\", 0, Plantado::reemplazar,",
           "volcar(\"configred.txt\", O_CREAT, Plantado::rechazar,",
           r"^transcripcion\.interfaces\.Plantados$"),
    Cambio("registro-sin-aviso", "src/ficheros-posix.cpp",
           "    if (f == nullptr) {\n        mensajes::avisartrabajo(nombre, error);",
           "    if (f == nullptr && false) {\n        mensajes::avisartrabajo(nombre, error);",
           r"^transcripcion\.interfaces\.SinRoot$"),
    Cambio("error-estandar-retenido", "src/main.cpp",
           "    std::setvbuf(stderr, nullptr, _IONBF, 0);\n", "",
           r"^transcripcion\.windows\.Trabajo$", windows=True),
    Cambio("registro-sin-aviso-windows", "src/platform-win32.cpp",
           "    if (f == nullptr) {\n        mensajes::avisartrabajo(nombre, GetLastError());\n    }\n    return f;",
           "    return f;", r"^transcripcion\.windows\.Trabajo$", windows=True),
    # The start threads and the process limit.
    Cambio("hilos-que-no-ceden", "src/arranques-posix.cpp",
           "    if (error == EAGAIN && hilos != nullptr) {\n        retirar = true;",
           "    if (false) {\n        retirar = true;", r"^transcripcion\.keepalive\.Negativas$"),
    Cambio("paciencia-por-host", "src/paciencia-posix.cpp",
           "    if (pasajero(e) && !agotada) {", "    if (pasajero(e)) {",
           r"^transcripcion\.keepalive\.Negativas$"),
    Cambio("sondeo-de-hilo-perdido", "src/arranques-posix.cpp",
           "        p.sondeo.detener(ping::Final::agotado);\n        Sondeo otra{};",
           "        continue;\n        Sondeo otra{};", r"^transcripcion\.keepalive\.Negativas$"),
    # Texts as users hand them over.
    Cambio("ruta-entre-comillas-como-palabra", "src/lectura.cpp",
           "    if (c != '\"' && c != '\\'') {\n        desleer(c, f);",
           "    if (true) {\n        desleer(c, f);", r"^transcripcion\.keepalive\.Barrido$"),
    Cambio("ctrl-z-como-letra", "src/lectura.cpp", "    if (c == findetexto) {",
           "    if (false) {", r"^transcripcion\.keepalive\.Barrido$"),
    Cambio("marca-en-el-eco", "src/funciones.cpp",
           "    saltarmarca(fichero);\n    Eco eco;", "    Eco eco;",
           r"^transcripcion\.keepalive\.Barrido$"),
    Cambio("utf8-de-notepad-en-la-pagina-de-la-consola", "src/platform-win32.cpp",
           "codificacion(lista) == Codificacion::otra", "codificacion(lista) != Codificacion::ascii",
           r"^transcripcion\.windows\.Textos$", windows=True),
    Cambio("host-por-la-pagina-de-la-consola", "src/sondeos-win32.cpp",
           "    s.host = texto == Texto::lista ? desdeutf8(host) : ancho(host);",
           "    s.host = texto == Texto::lista ? ancho(estrecho(desdeutf8(host).c_str()).c_str())"
           " : ancho(host);",
           r"^transcripcion\.windows\.Textos$", windows=True),
    Cambio("ventana-que-se-cierra", "src/platform-win32.cpp",
           "    if (GetConsoleProcessList(procesos, 2) == 1) {",
           "    if (GetConsoleProcessList(procesos, 2) == 0) {",
           r"^transcripcion\.windows\.Ventana$", windows=True),
    Cambio("solo-lectura-sin-limpiar", "src/ficheros-win32.cpp",
           "        SetFileAttributesW(nombre, resto != 0 ? resto : FILE_ATTRIBUTE_NORMAL);\n",
           "        (void)resto;\n",
           r"^transcripcion\.windows\.Trabajo$", windows=True),
    # The sweep's count, progress and results.
    Cambio("barrido-sin-vaciar-cada-fila", "src/platform-posix.cpp",
           "    std::setvbuf(f, nullptr, _IONBF, 0);\n", "",
           r"^transcripcion\.keepalive\.Resultados$"),
    Cambio("fila-a-medias", "src/barrer.cpp", "            platform::cortar(f, largo);\n", "",
           r"^transcripcion\.keepalive\.Resultados$"),
    Cambio("formula-en-la-hoja", "src/barrido.cpp",
           "    bool citar = formula || ", "    formula = false;\n    bool citar = ",
           r"^Barrido\."),
    Cambio("estado-sobre-los-veredictos", "src/consola-posix.cpp",
           "void Consola::poner(const char* texto) {\n    apartar();",
           "void Consola::poner(const char* texto) {",
           r"^transcripcion\.terminal\.Avance$"),
    Cambio("recuento-sin-las-palabras-no-sondeadas", "src/barrer.cpp",
           "        ++cuenta->dados;\n", "        cuenta->dados += p.sondeo >= 0;\n",
           r"^transcripcion\.keepalive\.Rangos$"),
    Cambio("avance-que-espera-al-primero", "src/sondeos-posix.cpp",
           "    if (progreso != nullptr && espera > pasomostrar) {",
           "    if (false) {", r"^transcripcion\.terminal\.Avance$"),
    Cambio("avance-sin-los-detenidos", "src/sondeos-posix.cpp",
           "    p->sondeo.detener(como);\n    plazas.poner(p, Fase::terminado);\n    contar(p->sondeo);",
           "    p->sondeo.detener(como);\n    plazas.poner(p, Fase::terminado);",
           r"^transcripcion\.terminal\.AvancePlazo$"),
    Cambio("recuento-que-lee-la-marca", "src/barrer.cpp",
           "    std::fseek(fichero, desde, SEEK_SET);", "    std::fseek(fichero, desde * 0, SEEK_SET);",
           r"^transcripcion\.terminal\.Avance$"),
    Cambio("lista-no-normal-abierta", "src/platform-posix.cpp",
           "    if (!S_ISREG(nombre.st_mode)) {", "    if (false) {",
           r"^transcripcion\.hostil\.Carpeta$"),
    Cambio("ruta-inalcanzable-como-vecina", "src/rutas-linux.cpp",
           "r->rtm_type == RTN_UNREACHABLE ||\n                  r->rtm_type == RTN_PROHIBIT;",
           "r->rtm_type == RTN_UNREACHABLE;",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("tareas-sin-sus-hilos", "src/ventana-posix.cpp",
           "            n += hilos > 0 ? hilos : 1;", "            n += 1;",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("limite-devuelto-antes-de-cerrar", "src/sonda-posix.cpp",
           "    if (!c.marcados) {\n        cerrarheredados();\n    }\n    if (c.devolver) {\n"
           "        setrlimit(RLIMIT_NOFILE, &c.ficheros);\n    }",
           "    if (c.devolver) {\n        setrlimit(RLIMIT_NOFILE, &c.ficheros);\n    }\n"
           "    if (!c.marcados) {\n        cerrarheredados();\n    }",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("paciencia-que-no-vuelve", "src/paciencia-posix.cpp",
           "    olvidar();\n    agotada = false;\n}", "    olvidar();\n}", r"^Paciencia\."),
    Cambio("informe-que-toma-la-terminal", "src/ficheros-posix.cpp",
           "O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);",
           "O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);", r"^transcripcion\.hostil\.Carpeta$"),
    Cambio("pausa-que-deja-la-terminal-cruda", "src/platform-posix.cpp",
           "        int senal = esperartecla(senales);\n        tcsetattr(STDIN_FILENO, TCSANOW, &antes);",
           "        int senal = esperartecla(senales);\n        if (senal != 0) {\n"
           "            morirdesenal(senal, &anterior);\n        }\n"
           "        tcsetattr(STDIN_FILENO, TCSANOW, &antes);",
           r"^transcripcion\.terminal\.Terminal$"),
    Cambio("pausa-de-dos-teclas", "src/platform-posix.cpp",
           "        cruda.c_cc[VMIN] = 1;", "        cruda.c_cc[VMIN] = 2;",
           r"^transcripcion\.terminal\.Terminal$"),
    Cambio("barrido-compartido-en-windows", "src/platform-win32.cpp",
           "GENERIC_WRITE, FILE_SHARE_READ,\n", "GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,\n",
           r"^transcripcion\.windows\.Resultados$", windows=True),
    Cambio("estado-por-la-salida-en-windows", "src/platform-win32.cpp",
           "    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &modo) != 0;",
           "    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &modo) != 0;",
           r"^transcripcion\.windows\.Ventana$", windows=True),
    Cambio("estado-que-no-vuelve-en-windows", "src/sondeos-win32.cpp",
           "GetTickCount64()) / 1000, mostrado > 0);", "GetTickCount64()) / 1000, true);",
           r"^transcripcion\.windows\.Pantalla$", windows=True),
    Cambio("avisos-sobre-el-estado-en-windows", "src/sondeos-win32.cpp",
           "    mensajes::Instalado instalado{[this] { apartar(); }};",
           "    mensajes::Instalado instalado{[] {}};",
           r"^transcripcion\.windows\.Pantalla$", windows=True),
    Cambio("tareas-de-un-proc-vacio", "src/ventana-posix.cpp",
           "    return propio ? n : -1;", "    return n;", r"^transcripcion\.keepalive\.Limites$"),
    Cambio("descriptor-cero-sin-contar", "src/ventana-posix.cpp",
           "*fin == '\\0' && fd >= 0 && fd <= INT_MAX", "*fin == '\\0' && fd >= 1 && fd <= INT_MAX",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("limite-de-ping-11-s", "src/sondeos-posix.cpp",
           "constexpr int limiteping = 10;", "constexpr int limiteping = 11;",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("root-con-limite-de-procesos", "src/ventana-posix.cpp",
           "l.rlim_cur != RLIM_INFINITY && getuid() != 0) {",
           "l.rlim_cur != RLIM_INFINITY && getuid() != 1) {",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("sin-memoria-libre-sin-acotar", "src/ventana-posix.cpp",
           "    if (disponible >= 0) {", "    if (disponible > 0) {",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("espera-que-no-acaba-sin-sigchld", "src/sonda-posix.cpp",
           "    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {",
           "    while (waitpid(pid, &estado, 0) < 0 && errno != EINTR) {",
           r"^transcripcion\.keepalive\.Barrido$"),
    Cambio("pila-sin-devolver", "src/sonda-posix.cpp", "        munmap(pila, largo);\n", "",
           r"^transcripcion\.keepalive\.Heredados$"),
    Cambio("salida-acabada-mirada-sin-fin", "src/sondeos-posix.cpp",
           "        vigia->quitar(p.sondeo.tubo);\n        cerrar(&p.sondeo.tubo);\n", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("ultima-linea-sin-fin-perdida", "src/sonda-posix.cpp",
           "    ping::cerrarlineas(&lineas, &recuento);\n", "",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("senales-sin-descriptor", "src/senales-posix.cpp",
           "    int senales = signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);",
           "    int senales = signalfd(-2, &s, SFD_CLOEXEC | SFD_NONBLOCK);",
           r"^transcripcion\.keepalive\.Concurrencia$"),
    Cambio("memoria-por-sondeo-241", "src/ventana-posix.cpp",
           "constexpr unsigned long kibporsondeo = 240;", "constexpr unsigned long kibporsondeo = 241;",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("descriptor-en-el-limite-contado", "src/ventana-posix.cpp",
           "    if (cadaabierto([&n, tope](int fd) { n += fd < tope; })) {",
           "    if (cadaabierto([&n, tope](int fd) { n += fd <= tope; })) {",
           r"^transcripcion\.keepalive\.Limites$"),
    Cambio("direccion-de-dos-numeros", "src/ipv4.cpp",
           "        if (i > 0 && *s++ != '.') {\n            return false;",
           "        if (i > 0 && *s++ != '.') {\n            return true;", r"^Ipv4\."),
    Cambio("limite-de-ping-windows-30-s", "src/sondeos-win32.cpp",
           "constexpr int limiteping = 60;", "constexpr int limiteping = 30;",
           r"^transcripcion\.windows\.Utilidades$", windows=True),
]


def listar():
    for c in CAMBIOS:
        print(f"{c.nombre}: {c.fichero} ({c.pruebas})")
    return 0


def probarlos(nombres):
    """Builds and tests each named change (every one when none is named) in
    one scratch copy; 0 only when every one was caught."""
    elegidos = [c for c in CAMBIOS if not nombres or c.nombre in nombres]
    desconocidos = set(nombres) - {c.nombre for c in CAMBIOS}
    if desconocidos:
        sys.exit("cambios desconocidos: " + ", ".join(sorted(desconocidos)))
    windows = any(c.windows for c in elegidos)
    with tempfile.TemporaryDirectory(prefix="diagred-mutantes-",
                                     ignore_cleanup_errors=True) as carpeta:
        # Programs that the tests run as another user pass through it.
        os.chmod(carpeta, 0o711)
        copia = os.path.join(carpeta, "diagred")
        copiar(copia)
        configurar(copia, windows)
        error = construir(copia, windows)
        if error:
            sys.exit(error + "\nla copia sin cambios no compila")
        # Unchanged, the tests concerned must pass, or a failure would prove nothing.
        for expresion in sorted({c.pruebas for c in elegidos}):
            _, roto = sincambios(copia, expresion)
            if roto:
                sys.exit(roto)
        sin = huella(copia, windows)
        filas = []
        for c in elegidos:
            ruta = os.path.join(copia, c.fichero)
            with open(ruta) as f:
                original = f.read()
            if original.count(c.antes) != 1:
                filas.append((c, None, "el texto que cambiar no esta una sola vez"))
                continue
            with open(ruta, "w") as f:
                f.write(original.replace(c.antes, c.despues))
            try:
                error = construir(copia, c.windows)
                if error:
                    filas.append((c, None, "no compila:\n" + error[-2000:]))
                    continue
                if huella(copia, windows) == sin:
                    filas.append((c, None, "el programa construido es el de sin cambios"))
                    print(f"{c.nombre}: el programa construido es el de sin cambios", flush=True)
                    continue
                fallidas, _, _ = probar(copia, c.pruebas)
                segunda = False
                muerte = muertas(fallidas)
                if muerte:
                    # Died by a signal, perhaps from outside: run again, one
                    # test at a time, before it counts as caught.
                    fallidas, _, _ = probar(copia, c.pruebas, 1)
                if not fallidas:
                    # Side by side with other runs, a change has passed its
                    # tests once and failed them the next time: it is tried
                    # once more before it is called not caught, and says so.
                    fallidas, _, _ = probar(copia, c.pruebas)
                    segunda = bool(fallidas)
                filas.append((c, fallidas, None))
            finally:
                with open(ruta, "w") as f:
                    f.write(original)
            print(f"{c.nombre}: {'atrapado por ' + ', '.join(fallidas) if fallidas else 'NO atrapado'}"
                  f"{' (a la segunda)' if segunda else ''}"
                  f"{' (tras morir por una senal, otra vez de una en una)' if muerte else ''}",
                  flush=True)
        construir(copia, windows)
        # What a killed test left mounted in the copy would keep it.
        desmontar(carpeta)
    print("\n| cambio | fichero | atrapado por |\n|---|---|---|")
    for c, fallidas, problema in filas:
        print(f"| {c.nombre} | {c.fichero} | "
              f"{problema or (', '.join(fallidas) if fallidas else 'NADIE')} |")
    sueltos = [c.nombre for c, fallidas, _ in filas if not fallidas]
    if sueltos:
        print("\nSin atrapar: " + ", ".join(sueltos))
        return 1
    print(f"\nLos {len(filas)} cambios han sido atrapados.")
    return 0