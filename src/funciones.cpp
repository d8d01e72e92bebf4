#include "funciones.h"

#include "platform.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const medidatiempo = "ms";
const char* const error = "ERROR";
const char* const sinabrir = "No se ha podido abrir el fichero.";

bool espacio(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digito(int c) {
    return c >= '0' && c <= '9';
}

// Value of c as a digit of base 16, or 16 when it is none.
int valordigito(int c) {
    if (digito(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 16;
}

// Puts back the character that ended a read. leerc may already hold one byte
// pushed back behind a lone CR; a CR is white space to every later read, so it
// is dropped rather than pushed back a second time.
void desleer(int c, std::FILE* f) {
    if (c != EOF && c != '\r') {
        std::ungetc(c, f);
    }
}

// Byte-wise substring search over a C string.
bool contiene(const char* texto, const char* clave) {
    return std::strstr(texto, clave) != nullptr;
}

// The text of a line from byte n on; empty when the line is shorter.
const char* desde(const char* line, std::size_t n) {
    return std::strlen(line) < n ? "" : line + n;
}

// Appends one address to the DNS log so that it reaches the file at once.
void anotar(std::FILE* dnslog, const char* direccion) {
    std::fputs(direccion, dnslog);
    std::fflush(dnslog);
}

// Writes probe n's report to "ips.txt" (n < 0: only empties it, for a word that
// was never probed), reads it back and prints the verdict. "ips.txt" is held
// from the writing to the reading, so that another program in the same folder
// cannot swap it, and let go before the verdict is printed.
void veredicto(platform::Sondeos& sondeos, int n, const char* direccionIP, char* validar) {
    if (n >= 0) {
        sondeos.esperar(n);
    }
    bool responde = false;
    {
        platform::Turno turno(sondeos, n);
        if (turno.informe() == nullptr) {
            sondeos.matartodos();
            sondeos.vaciar();
            std::exit(1);
        }
        responde = n >= 0 && juzgarinforme(turno.informe(), validar);
    }
    if (!responde) {
        std::strcpy(validar, error);
    }
    char linea[200];
    std::snprintf(linea, sizeof linea,
                  responde ? "\nEl Ping %s responde correctamente.\n"
                           : "\nEl Ping %s NO responde.\n",
                  direccionIP);
    sondeos.imprimir(linea);
}

// Starts the probe of a word read from the console or a host list; -1 when the
// word was refused or is no host to hand to the utility.
int lanzar(platform::Sondeos& sondeos, const char* direccion, Palabra leida) {
    if (leida != Palabra::leida || !platform::hostadmitido(direccion)) {
        return -1;
    }
    return sondeos.lanzar(direccion);
}

// Probes one word on its own and prints its verdict.
void sondear(const char* direccion, Palabra leida, char* validar) {
    platform::Sondeos sondeos(1);
    veredicto(sondeos, lanzar(sondeos, direccion, leida), direccion, validar);
}

// Reads a word from the console; the process ends when the input has ended.
Palabra pedirpalabra(char* buf, std::size_t n) {
    std::fflush(stdout);
    Palabra p = leerpalabra(stdin, buf, n);
    if (p == Palabra::fin) {
        std::exit(1);
    }
    return p;
}

void terminarcheck() {
    platform::pausa();
    platform::limpiar();
}

// One section of the configuration report, read after its header. Returns false
// when the report has ended, which ends the header scan too.
bool seccion(std::FILE* informe, char* line, int* iaux2, std::FILE* salida, std::FILE* dnslog) {
    const char* const direccionip = "IPv4";
    const char* const subnet = "subred";
    const char* const gateway = "Puerta de enlace";
    const char* const dns = "Servidores DNS";
    const char* const protocol = "NetBIOS";
    const char* const inet2 = "Adaptador";
    do {
        if (leerlinea(informe, line, 150) == 0) {
            return false;
        }
        if (contiene(line, direccionip)) {
            std::fprintf(salida, "La IP es %s\n", desde(line, 45));
        }
        if (contiene(line, subnet)) {
            std::fprintf(salida, "La mascara subred es %s\n", desde(line, 45));
        }
        if (contiene(line, gateway)) {
            std::fprintf(salida, "La puerta de enlace es %s\n", desde(line, 45));
        }
        if (contiene(line, dns)) {
            std::fprintf(salida, "El primer DNS es %s\n", desde(line, 45));
            anotar(dnslog, desde(line, 47));
            if (leerlinea(informe, line, 150) == 0) {
                return false;
            }
            if (contiene(line, protocol)) {
                *iaux2 = 1;
            } else {
                std::fprintf(salida, "El segundo dns es : %s\n", desde(line, 39));
                anotar(dnslog, desde(line, 39));
                if (leerlinea(informe, line, 100) == 0) {
                    return false;
                }
                if (contiene(line, protocol)) {
                    *iaux2 = 1;
                } else {
                    std::fprintf(salida, "El tercer dns es: %s\n", desde(line, 39));
                    anotar(dnslog, desde(line, 39));
                }
            }
        }
        if (contiene(line, inet2)) {
            *iaux2 = 1;
        }
    } while (*iaux2 == 0);
    return true;
}

void cerrar(std::FILE* f) {
    if (f != nullptr) {
        std::fclose(f);
    }
}

} // namespace

int leerc(std::FILE* f) {
    int c = std::getc(f);
    if (c == '\r') {
        int d = std::getc(f);
        if (d == '\n') {
            return '\n';
        }
        if (d != EOF) {
            std::ungetc(d, f);
        }
    }
    return c;
}

std::size_t leerlinea(std::FILE* f, char* buf, std::size_t n) {
    std::size_t i = 0;
    while (i + 1 < n) {
        int c = leerc(f);
        if (c == EOF) {
            break;
        }
        buf[i++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buf[i] = '\0';
    return i;
}

void descartarlinea(std::FILE* f) {
    int c;
    do {
        c = leerc(f);
    } while (c != EOF && c != '\n');
}

int leernumero(std::FILE* f, int* valor) {
    int c;
    do {
        c = leerc(f);
    } while (espacio(c));
    bool negativo = false;
    if (c == '+' || c == '-') {
        negativo = c == '-';
        c = leerc(f);
    }
    if (!digito(c)) {
        desleer(c, f);
        return c == EOF ? EOF : 0;
    }
    int base = 10;
    if (c == '0') {
        c = leerc(f);
        if (c == 'x' || c == 'X') {
            int d = leerc(f);
            if (valordigito(d) >= 16) {
                // "0x" without a hex digit: the 0 alone is the number.
                desleer(d, f);
                *valor = 0;
                return 1;
            }
            base = 16;
            c = d;
        } else {
            base = 8;
        }
    }
    // Beyond the range of int the value is held at one past its limit, so that
    // an overlong number never wraps round to a valid choice.
    const long long tope = static_cast<long long>(INT_MAX) + 2;
    long long v = 0;
    while (valordigito(c) < base) {
        v = v * base + valordigito(c);
        if (v > tope) {
            v = tope;
        }
        c = leerc(f);
    }
    desleer(c, f);
    if (negativo) {
        v = -v;
    }
    if (v > INT_MAX) {
        v = INT_MAX;
    } else if (v < INT_MIN) {
        v = INT_MIN;
    }
    *valor = static_cast<int>(v);
    return 1;
}

Palabra leerpalabra(std::FILE* f, char* buf, std::size_t n) {
    int c;
    do {
        c = leerc(f);
    } while (espacio(c));
    if (c == EOF) {
        buf[0] = '\0';
        return Palabra::fin;
    }
    std::size_t i = 0;
    bool rechazada = false;
    while (c != EOF && !espacio(c)) {
        if (c == '\0' || i + 1 >= n) {
            rechazada = true;
        }
        if (i + 1 < n) {
            buf[i++] = static_cast<char>(c);
        }
        c = leerc(f);
    }
    buf[i] = '\0';
    desleer(c, f);
    return rechazada ? Palabra::rechazada : Palabra::leida;
}

bool juzgarinforme(std::FILE* informe, char* validar) {
    std::strcpy(validar, error);
    // The last bytes of the report: the six of the tail and, before them, room
    // for the 36 digits that the figure may take.
    constexpr long ventana = 48;
    constexpr std::size_t maxcifras = 36;
    if (std::fseek(informe, 0, SEEK_END) != 0) {
        return false;
    }
    long fin = std::ftell(informe);
    if (fin < 0) {
        return false;
    }
    long inicio = fin > ventana ? fin - ventana : 0;
    unsigned char raw[ventana];
    if (std::fseek(informe, inicio, SEEK_SET) != 0) {
        return false;
    }
    std::size_t n = std::fread(raw, 1, static_cast<std::size_t>(fin - inicio), informe);

    // The tail: from six bytes before the end, at most 14 characters up to and
    // including the first line feed, CR LF read as one line feed. For each
    // character its raw position is kept.
    char tiempo[14];
    std::size_t posicion[14];
    std::size_t k = 0;
    for (std::size_t i = n > 6 ? n - 6 : 0; i < n && k < sizeof tiempo;) {
        posicion[k] = i;
        if (raw[i] == '\r' && i + 1 < n && raw[i + 1] == '\n') {
            tiempo[k] = '\n';
            i += 2;
        } else {
            tiempo[k] = static_cast<char>(raw[i]);
            i += 1;
        }
        if (tiempo[k++] == '\n') {
            break;
        }
    }
    std::size_t marca = k;
    for (std::size_t j = 0; j + 1 < k; ++j) {
        if (tiempo[j] == medidatiempo[0] && tiempo[j + 1] == medidatiempo[1]) {
            marca = j;
        }
    }
    if (marca == k) {
        return false;
    }
    // The figure: the digits right before that "ms".
    std::size_t fincifra = posicion[marca];
    std::size_t inicifra = fincifra;
    while (inicifra > 0 && fincifra - inicifra < maxcifras && digito(raw[inicifra - 1])) {
        --inicifra;
    }
    std::size_t cifras = fincifra - inicifra;
    std::memcpy(validar, raw + inicifra, cifras);
    std::strcpy(validar + cifras, "ms\n");
    return true;
}

int leermedia(const char* texto) {
    const char* p = texto;
    while (espacio(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negativo = false;
    if (*p == '+' || *p == '-') {
        negativo = *p == '-';
        ++p;
    }
    long long v = 0;
    while (digito(*p)) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) {
            v = INT_MAX;
        }
        ++p;
    }
    return static_cast<int>(negativo ? -v : v);
}

void refactor(char* marcador) {
    for (int i = 0; i < 200 && marcador[i] != '\0'; ++i) {
        if (marcador[i] == ':') {
            marcador[i] = '\n';
            return;
        }
    }
}

void escanear(std::FILE* informe, const char* inet1, std::FILE* salida, std::FILE* dnslog) {
    char line[150];
    int iaux2 = 0;
    while (leerlinea(informe, line, 100) > 0) {
        refactor(line);
        if (contiene(line, inet1) && !seccion(informe, line, &iaux2, salida, dnslog)) {
            return;
        }
    }
}

void pingcheck(const char* direccionIP, char* validar) {
    sondear(direccionIP, Palabra::leida, validar);
}

namespace {

// A host of the list whose verdict is still to be printed.
struct Pendiente {
    char direccion[100];
    int sondeo; // its probe, or -1 when it is not probed
};

// Probes every word of the list, many at once, and prints the verdicts in the
// list's order. The list is read only as far ahead as there is room for probes.
void barrer(std::FILE* fichero) {
    platform::Sondeos sondeos(platform::maxventana);
    std::vector<Pendiente> cola(sondeos.ventana());
    std::size_t primero = 0;
    std::size_t cuantos = 0;
    bool fin = false;
    char validar[40];
    for (;;) {
        while (!fin && cuantos < cola.size()) {
            Pendiente& p = cola[(primero + cuantos) % cola.size()];
            Palabra leida = leerpalabra(fichero, p.direccion, sizeof p.direccion);
            if (leida == Palabra::fin) {
                fin = true;
                break;
            }
            p.sondeo = lanzar(sondeos, p.direccion, leida);
            ++cuantos;
        }
        if (cuantos == 0) {
            break;
        }
        const Pendiente& p = cola[primero];
        veredicto(sondeos, p.sondeo, p.direccion, validar);
        primero = (primero + 1) % cola.size();
        --cuantos;
    }
    sondeos.vaciar();
}

// Skips a UTF-8 byte order mark at the start of the list, which some editors
// write and which is no part of the first host.
void saltarmarca(std::FILE* fichero) {
    unsigned char marca[3];
    if (std::fread(marca, 1, 3, fichero) != 3 || marca[0] != 0xEF || marca[1] != 0xBB ||
        marca[2] != 0xBF) {
        std::rewind(fichero);
    }
}

} // namespace

void keepalive() {
    char archivo[100];
    Palabra leida = pedirpalabra(archivo, sizeof archivo);
    std::FILE* fichero = leida == Palabra::leida ? platform::abrirlista(archivo) : nullptr;
    if (fichero == nullptr) {
        std::puts(sinabrir);
        std::exit(1);
    }
    std::printf("El valor de archivo: \n%s\n", archivo);
    std::putchar('\n');
    int auxiliar;
    while ((auxiliar = leerc(fichero)) != EOF) {
        std::putchar(auxiliar);
    }
    std::putchar('\n');
    std::rewind(fichero);
    saltarmarca(fichero);
    barrer(fichero);
    std::putchar('\n');
    std::fclose(fichero);
    terminarcheck();
}

void dnscheck() {
    char dnsck1[40];
    char dnip[40];
    char target1[40];
    char target2[40];
    std::puts("Introduzca la direccion del primer DNS");
    Palabra leida1 = pedirpalabra(dnsck1, sizeof dnsck1);
    std::puts("Introduzca la direccion del segundo DNS");
    Palabra leida2 = pedirpalabra(dnip, sizeof dnip);

    // A server answers unless its probe gave "ERROR"; an average of 0 ms is
    // an answer like any other.
    sondear(dnsck1, leida1, target1);
    bool responde1 = std::strcmp(target1, error) != 0;
    int dnaux1 = leermedia(target1);
    if (responde1) {
        std::printf("La media de la ip %s es %i ms.\n", dnsck1, dnaux1);
    } else {
        std::printf("No responde %s\n", dnsck1);
    }
    sondear(dnip, leida2, target2);
    bool responde2 = std::strcmp(target2, error) != 0;
    int dnaux2 = leermedia(target2);
    if (responde2) {
        std::printf("La media de la ip %s es %i ms.\n", dnip, dnaux2);
    } else {
        std::printf("No responde %s\n", dnip);
    }

    if (!responde1 || !responde2) {
        std::puts("No se puede comparar porque  una de las dns no funciona.");
        platform::pausa();
        std::exit(1);
    }
    if (dnaux1 > dnaux2) {
        std::printf("La DNS mas rapida es %s con una media de %i ms.\n", dnip, dnaux2);
    } else if (dnaux1 == dnaux2) {
        std::puts("Ambas DNS son igual de rapidas");
    } else {
        std::printf("La DNS mas rapida es %s con una media de %i ms.\n", dnsck1, dnaux1);
    }
    terminarcheck();
}

void interfaces() {
    platform::configuracion();
    platform::borrarinterfaces();
    platform::listainterfaces();

    // Every file is opened before anything is read or appended, so that a
    // failure leaves the logs as they were. A missing adapter list is shown
    // as empty.
    std::FILE* lista = std::fopen("interfaces.txt", "rb");
    std::FILE* dnslog = std::fopen("interfacesdns.txt", "a");
    std::FILE* conf = std::fopen("interfacesconf.txt", "a");
    std::FILE* informe = std::fopen("configred.txt", "rb");
    if (dnslog == nullptr || conf == nullptr || informe == nullptr) {
        std::puts(sinabrir);
        std::exit(1);
    }

    std::puts("Introduce el nombre del adaptador de red del que quieres conocer la configuracion.");
    char line[150];
    std::size_t n;
    while (lista != nullptr && (n = leerlinea(lista, line, 100)) > 0) {
        std::fwrite(line, 1, n, stdout);
    }
    std::printf("Introduce el nombre:");
    std::fflush(stdout);
    descartarlinea(stdin);
    char inet1[150];
    if (leerlinea(stdin, inet1, 100) == 0) {
        std::exit(1);
    }
    std::fputs(inet1, conf);
    std::printf("\nEl adapatador es: %s\n\n", inet1);

    escanear(informe, inet1, stdout, dnslog);

    std::fclose(dnslog);
    cerrar(lista);
    std::fclose(informe);
    std::fclose(conf);
    terminarcheck();
}
