// The requests of platform.h on POSIX systems, carried out by stand-ins that
// write the same reports, with the same CR LF line ends, as the Windows
// utilities do.
#include "platform-posix.h"
#include "platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;
constexpr int maxadaptadores = 128;
constexpr int maxservidores = 8;

// Skips blanks.
const char* saltar(const char* p) {
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

// Reads a count of at most nine digits; false when no digit stands at p.
bool leercuenta(const char*& p, long* valor) {
    if (*p < '0' || *p > '9') {
        return false;
    }
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v < 100000000) {
            v = v * 10 + (*p - '0');
        }
    }
    *valor = v;
    return true;
}

// Copies the whole part of a decimal field ("12.6" gives "12") and moves p past
// the field and the '/' after it. False when the field has no whole part.
bool leercampo(const char*& p, char* destino) {
    std::size_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (n + 1 < sizeof(Recuento::minimo)) {
            destino[n++] = *p;
        }
    }
    destino[n] = '\0';
    while (*p != '\0' && *p != '/' && *p != ' ') {
        ++p;
    }
    if (*p == '/') {
        ++p;
    }
    return n > 0;
}

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Gathers the utility's output into lines and hands each to analizarlinea.
struct Lineas {
    char linea[256];
    std::size_t n;
};

void acumular(Lineas* l, const char* datos, std::size_t n, Recuento* r) {
    for (std::size_t i = 0; i < n; ++i) {
        if (datos[i] == '\n') {
            if (l->n > 0 && l->linea[l->n - 1] == '\r') {
                --l->n;
            }
            l->linea[l->n] = '\0';
            analizarlinea(l->linea, r);
            l->n = 0;
        } else if (l->n + 1 < sizeof l->linea) {
            l->linea[l->n++] = datos[i];
        }
    }
}

// Waits for the child until the deadline; false when it is still running. The
// child has closed its output by now and usually ends at once. A process
// descriptor wakes this wait the moment it ends; where the kernel has none,
// the waits between looks start short and grow to 5 ms.
bool recoger(pid_t pid, double plazo) {
    int proceso = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    long espera = 20000;
    bool hecho = false;
    for (;;) {
        int estado;
        pid_t visto = waitpid(pid, &estado, WNOHANG);
        if (visto == pid || (visto < 0 && errno != EINTR)) {
            hecho = true;
            break;
        }
        double resta = plazo - ahora();
        if (resta <= 0) {
            break;
        }
        if (proceso >= 0) {
            pollfd fin{proceso, POLLIN, 0};
            poll(&fin, 1, static_cast<int>(resta * 1000) + 1);
        } else {
            timespec pausa{0, espera};
            nanosleep(&pausa, nullptr);
            espera = espera < 2500000 ? espera * 2 : 5000000;
        }
    }
    if (proceso >= 0) {
        close(proceso);
    }
    return hecho;
}

// Waits for a child that has ended or is about to.
void cosechar(pid_t pid) {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
}

// Kills the child's whole process group and reaps it.
void matar(pid_t pid) {
    kill(-pid, SIGKILL);
    cosechar(pid);
}

void escribir(int fd, const char* texto) {
    std::size_t n = std::strlen(texto);
    while (n > 0) {
        ssize_t hecho = write(fd, texto, n);
        if (hecho < 0 && errno == EINTR) {
            continue;
        }
        if (hecho <= 0) {
            return;
        }
        texto += hecho;
        n -= static_cast<std::size_t>(hecho);
    }
}

// Returns the flags of an adapter from the list of getifaddrs.
unsigned banderas(const ifaddrs* lista, const char* nombre) {
    for (const ifaddrs* a = lista; a != nullptr; a = a->ifa_next) {
        if (std::strcmp(a->ifa_name, nombre) == 0) {
            return a->ifa_flags;
        }
    }
    return std::strcmp(nombre, "lo") == 0 ? IFF_LOOPBACK : 0;
}

struct Adaptador {
    unsigned indice;
    char nombre[IF_NAMESIZE + 1];
};

// The machine's adapters in interface-index order.
int adaptadores(Adaptador* lista, int max) {
    struct if_nameindex* todos = if_nameindex();
    if (todos == nullptr) {
        return 0;
    }
    int n = 0;
    for (struct if_nameindex* i = todos; i->if_index != 0 && n < max; ++i) {
        Adaptador a{};
        a.indice = i->if_index;
        std::snprintf(a.nombre, sizeof a.nombre, "%s", i->if_name);
        int j = n++;
        for (; j > 0 && lista[j - 1].indice > a.indice; --j) {
            lista[j] = lista[j - 1];
        }
        lista[j] = a;
    }
    if_freenameindex(todos);
    return n;
}

const char* tipo(unsigned flags, const char* nombre) {
    if ((flags & IFF_LOOPBACK) != 0) {
        return "bucle invertido";
    }
    return std::strncmp(nombre, "wl", 2) == 0 ? "LAN inalambrica" : "Ethernet";
}

void seccionadaptador(std::FILE* out, const ifaddrs* lista, const char* nombre, std::FILE* rutas,
                      char (*servidores)[64], int nservidores) {
    unsigned flags = banderas(lista, nombre);
    std::fprintf(out, "Adaptador de %s %s:\r\n\r\n", tipo(flags, nombre), nombre);
    for (const ifaddrs* a = lista; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
            std::strcmp(a->ifa_name, nombre) != 0) {
            continue;
        }
        char direccion[INET_ADDRSTRLEN] = "";
        char mascara[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, direccion,
                  sizeof direccion);
        if (a->ifa_netmask != nullptr) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr,
                      mascara, sizeof mascara);
        }
        lineaetiqueta(out, "Direccion IPv4", direccion);
        lineaetiqueta(out, "Mascara de subred", mascara);
    }
    char gateway[INET_ADDRSTRLEN];
    pasarela(rutas, nombre, gateway, sizeof gateway);
    lineaetiqueta(out, "Puerta de enlace predeterminada", gateway);
    if ((flags & IFF_LOOPBACK) == 0 && nservidores > 0) {
        lineaetiqueta(out, "Servidores DNS", servidores[0]);
        for (int i = 1; i < nservidores; ++i) {
            std::fprintf(out, "%39s%s\r\n", "", servidores[i]);
        }
    }
    lineaetiqueta(out, "NetBIOS sobre TCP/IP", "Deshabilitado");
    std::fputs("\r\n", out);
}

} // namespace

void analizarlinea(const char* linea, Recuento* r) {
    if (r->mensaje[0] == '\0') {
        std::snprintf(r->mensaje, sizeof r->mensaje, "%s", linea);
    }
    const char* p = std::strstr(linea, " packets transmitted, ");
    if (p != nullptr) {
        const char* q = saltar(linea);
        long enviados = 0;
        long recibidos = 0;
        p += std::strlen(" packets transmitted, ");
        if (leercuenta(q, &enviados) && leercuenta(p, &recibidos)) {
            r->paquetes = true;
            r->enviados = enviados;
            r->recibidos = recibidos;
        }
        return;
    }
    const char* etiquetas[] = {"rtt min/avg/max/mdev = ", "round-trip min/avg/max/stddev = "};
    for (const char* etiqueta : etiquetas) {
        p = std::strstr(linea, etiqueta);
        if (p != nullptr) {
            p += std::strlen(etiqueta);
            r->tiempos =
                leercampo(p, r->minimo) && leercampo(p, r->media) && leercampo(p, r->maximo);
            return;
        }
    }
}

void escribirinformeping(std::FILE* ips, const char* host, const Recuento& r, Final final) {
    std::fprintf(ips, "\r\nHaciendo ping a %s:\r\n\r\n", host);
    if (final == Final::noarranca) {
        std::fputs("No se ha podido ejecutar ping.\r\n", ips);
        return;
    }
    if (final == Final::agotado) {
        std::fprintf(ips, "Ping no ha terminado en %i segundos y se ha detenido.\r\n", limiteping);
        return;
    }
    if (!r.paquetes) {
        if (r.mensaje[0] != '\0') {
            std::fprintf(ips, "Mensaje de ping: %s\r\n", r.mensaje);
        }
        std::fputs("Ping no ha dado estadisticas.\r\n", ips);
        return;
    }
    long recibidos = r.recibidos < r.enviados ? r.recibidos : r.enviados;
    long perdidos = r.enviados - recibidos;
    long porcentaje = r.enviados > 0 ? perdidos * 100 / r.enviados : 100;
    std::fprintf(ips, "Estadisticas de ping para %s:\r\n", host);
    std::fprintf(ips, "    Paquetes: enviados = %ld, recibidos = %ld, perdidos = %ld\r\n",
                 r.enviados, recibidos, perdidos);
    if (r.recibidos > 0 && r.tiempos) {
        std::fprintf(ips, "    (%ld%% perdidos),\r\n", porcentaje);
        std::fputs("Tiempos aproximados de ida y vuelta en milisegundos:\r\n", ips);
        std::fprintf(ips, "    Minimo = %sms, Maximo = %sms, Media = %sms\r\n", r.minimo, r.maximo,
                     r.media);
    } else {
        std::fprintf(ips, "    (%ld%% perdidos).\r\n", porcentaje);
    }
}

// The child of vfork: it runs in the parent's memory until execvp, so it only
// makes system calls, and leaves the reason in *fallo when ping cannot start.
[[noreturn]] void arrancar(char* const* argumentos, int salida, volatile int* fallo) {
    int nulo = open("/dev/null", O_RDONLY);
    // Its own process group, so that whatever it starts is killed with it.
    if (setpgid(0, 0) != 0 || nulo < 0 || dup2(nulo, 0) < 0 || dup2(salida, 1) < 0 ||
        dup2(salida, 2) < 0) {
        *fallo = errno != 0 ? errno : EINVAL;
        _exit(127);
    }
    if (nulo > 2) {
        close(nulo);
    }
    execvp(argumentos[0], argumentos);
    *fallo = errno != 0 ? errno : ENOENT;
    _exit(127);
}

// Starts ping with vfork: the parent waits until the child has run execvp,
// which costs a fraction of posix_spawnp's reset of every signal's action.
// This program sets no signal handlers, so the child has nothing to reset.
pid_t lanzar(char* const* argumentos, int salida) {
    volatile int fallo = 0;
    pid_t pid = vfork();
    if (pid == 0) {
        arrancar(argumentos, salida, &fallo);
    }
    if (pid > 0 && fallo != 0) {
        cosechar(pid);
        return -1;
    }
    return pid;
}

Final ejecutarping(const char* host, Recuento* r, int limite) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) {
        return Final::noarranca;
    }

    char nombre[] = "ping";
    char numerico[] = "-n";
    char cuenta[] = "-c";
    char cuatro[] = "4";
    char intervalo[] = "-i";
    char quinto[] = "0.2";
    char espera[] = "-W";
    char uno[] = "1";
    char fin[] = "--";
    char* argumentos[] = {nombre, numerico, cuenta, cuatro, intervalo,
                          quinto, espera,   uno,    fin,    const_cast<char*>(host),
                          nullptr};
    pid_t pid = lanzar(argumentos, tubo[1]);
    close(tubo[1]);
    if (pid < 0) {
        close(tubo[0]);
        return Final::noarranca;
    }

    double plazo = ahora() + limite;
    Lineas lineas{};
    bool abierto = true;
    while (abierto) {
        double resta = plazo - ahora();
        if (resta <= 0) {
            break;
        }
        pollfd espera_fd{tubo[0], POLLIN, 0};
        int listo = poll(&espera_fd, 1, static_cast<int>(resta * 1000) + 1);
        if (listo < 0 && errno == EINTR) {
            continue;
        }
        if (listo <= 0) {
            continue;
        }
        char datos[1024];
        ssize_t n = read(tubo[0], datos, sizeof datos);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            abierto = false;
        } else {
            acumular(&lineas, datos, static_cast<std::size_t>(n), r);
        }
    }
    close(tubo[0]);
    if (abierto || !recoger(pid, plazo)) {
        matar(pid);
        return Final::agotado;
    }
    if (lineas.n > 0) {
        acumular(&lineas, "\n", 1, r);
    }
    return Final::terminado;
}

bool ping(const char* host) {
    std::fflush(stdout);
    std::FILE* ips = std::fopen("ips.txt", "wb");
    if (ips == nullptr) {
        return false;
    }
    if (hostadmitido(host)) {
        Recuento r{};
        Final final = ejecutarping(host, &r, limiteping);
        escribirinformeping(ips, host, r, final);
    }
    std::fclose(ips);
    return true;
}

void lineaetiqueta(std::FILE* out, const char* etiqueta, const char* valor) {
    char linea[48];
    int n = std::snprintf(linea, sizeof linea, "   %s", etiqueta);
    if (n < 0 || n > 44) {
        n = 44;
    }
    // Dots on odd bytes and blanks on even ones, as the Windows utility pads.
    for (int i = n; i < 45; ++i) {
        linea[i] = i % 2 == 1 && i < 44 ? '.' : ' ';
    }
    linea[45] = '\0';
    std::fprintf(out, "%s: %s\r\n", linea, valor);
}

void pasarela(std::FILE* rutas, const char* adaptador, char* gateway, std::size_t n) {
    gateway[0] = '\0';
    if (rutas == nullptr) {
        return;
    }
    std::rewind(rutas);
    char linea[256];
    while (std::fgets(linea, sizeof linea, rutas) != nullptr) {
        char nombre[64];
        unsigned long destino;
        unsigned long via;
        unsigned flags;
        unsigned long mascara;
        if (std::sscanf(linea, "%63s %lx %lx %x %*d %*d %*d %lx", nombre, &destino, &via, &flags,
                        &mascara) != 5) {
            continue;
        }
        // A default route: destination and mask 0, through a gateway. The
        // table prints the address as the host-order value of its network bytes.
        if (std::strcmp(nombre, adaptador) == 0 && destino == 0 && mascara == 0 &&
            (flags & 0x2) != 0) {
            in_addr a{};
            a.s_addr = static_cast<in_addr_t>(via);
            inet_ntop(AF_INET, &a, gateway, static_cast<socklen_t>(n));
            return;
        }
    }
}

int servidoresdns(std::FILE* resolv, char (*servidores)[64], int max) {
    if (resolv == nullptr) {
        return 0;
    }
    int n = 0;
    char linea[256];
    while (n < max && std::fgets(linea, sizeof linea, resolv) != nullptr) {
        char clave[16];
        char valor[64];
        if (std::sscanf(linea, " %15s %63s", clave, valor) == 2 &&
            std::strcmp(clave, "nameserver") == 0) {
            std::snprintf(servidores[n++], 64, "%s", valor);
        }
    }
    return n;
}

void escribirconfiguracion(std::FILE* out, std::FILE* rutas, std::FILE* resolv) {
    char servidores[maxservidores][64];
    int nservidores = servidoresdns(resolv, servidores, maxservidores);
    std::fputs("\r\nConfiguracion IP de Linux\r\n\r\n", out);
    Adaptador lista[maxadaptadores];
    int n = adaptadores(lista, maxadaptadores);
    ifaddrs* direcciones = nullptr;
    if (getifaddrs(&direcciones) != 0) {
        direcciones = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        seccionadaptador(out, direcciones, lista[i].nombre, rutas, servidores, nservidores);
    }
    if (direcciones != nullptr) {
        freeifaddrs(direcciones);
    }
}

void escribirlista(std::FILE* out) {
    Adaptador lista[maxadaptadores];
    int n = adaptadores(lista, maxadaptadores);
    ifaddrs* direcciones = nullptr;
    if (getifaddrs(&direcciones) != 0) {
        direcciones = nullptr;
    }
    std::fputs("\r\nEstado de admin.  Estado          Tipo             Nombre de interfaz\r\n",
               out);
    std::fputs("-------------------------------------------------------------------------\r\n",
               out);
    for (int i = 0; i < n; ++i) {
        unsigned flags = banderas(direcciones, lista[i].nombre);
        std::fprintf(out, "%-18s%-16s%-17s%s\r\n",
                     (flags & IFF_UP) != 0 ? "Habilitado" : "Deshabilitado",
                     (flags & IFF_RUNNING) != 0 ? "Conectado" : "Desconectado",
                     (flags & IFF_LOOPBACK) != 0 ? "Bucle invertido" : "Dedicado", lista[i].nombre);
    }
    std::fputs("\r\n", out);
    if (direcciones != nullptr) {
        freeifaddrs(direcciones);
    }
}

void configuracion() {
    std::fflush(stdout);
    std::FILE* out = std::fopen("configred.txt", "wb");
    if (out == nullptr) {
        return;
    }
    std::FILE* rutas = std::fopen("/proc/net/route", "r");
    std::FILE* resolv = std::fopen("/etc/resolv.conf", "r");
    escribirconfiguracion(out, rutas, resolv);
    if (rutas != nullptr) {
        std::fclose(rutas);
    }
    if (resolv != nullptr) {
        std::fclose(resolv);
    }
    std::fclose(out);
}

void borrarinterfaces() {
    std::fflush(stdout);
    std::remove("interfaces.txt");
}

void listainterfaces() {
    std::fflush(stdout);
    std::FILE* out = std::fopen("interfaces.txt", "ab");
    if (out == nullptr) {
        return;
    }
    escribirlista(out);
    std::fclose(out);
}

void pausa() {
    std::fflush(stdout);
    escribir(STDOUT_FILENO, "Presione una tecla para continuar . . . ");
    termios antes{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes) == 0) {
        termios cruda = antes;
        cruda.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        cruda.c_cc[VMIN] = 1;
        cruda.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &cruda);
        char tecla;
        while (read(STDIN_FILENO, &tecla, 1) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    }
    escribir(STDOUT_FILENO, "\n");
}

void limpiar() {
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
        escribir(STDOUT_FILENO, "\033[H\033[2J\033[3J");
    }
}

} // namespace platform
