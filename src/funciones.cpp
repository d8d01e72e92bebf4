// The three checks of the menu: the sweep of a host list, the adapter report
// and the DNS comparison, with the ping probe and the verdict they share.
#include "funciones.h"

#include "barrido.h"
#include "codificacion.h"
#include "informeping.h"
#include "informered.h"
#include "lectura.h"
#include "mensajes.h"
#include "platform.h"
#include "rangos.h"
#include "sondeos.h"
#include "turno.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const sinabrir = "No se ha podido abrir el fichero.";
const char* const registrodns = "interfacesdns.txt";
const char* const registroconf = "interfacesconf.txt";

// Ends the process with status 1, once the person at the console has had the
// chance to read why (see platform::retenerventana).
[[noreturn]] void fallar() {
    std::fflush(stdout);
    platform::retenerventana();
    std::exit(1);
}

// While another program holds "ips.txt", the probes in flight are tended.
struct Tender : platform::Espera {
    explicit Tender(platform::Sondeos& sondeos) : sondeos(sondeos) {}
    void atender() override { sondeos.atender(); }
    void apartar() override { sondeos.apartaravance(); }
    platform::Sondeos& sondeos;
};

// Writes probe n's report to "ips.txt" (n < 0: only empties it, for a word that
// was never probed), reads it back and prints the verdict, naming the host as
// `mostrado` shows it. "ips.txt" is held from the writing to the reading, so
// that another program in the same folder cannot swap it, and let go before
// the verdict is printed. Whether the host answered.
bool veredicto(platform::Sondeos& sondeos, platform::Informeips& ips, int n, const char* mostrado,
               char* validar) {
    std::string informe = n >= 0 ? sondeos.tomar(n) : std::string();
    bool responde = false;
    {
        Tender tender(sondeos);
        platform::Turno turno(ips, informe, tender);
        if (turno.informe() == nullptr) {
            sondeos.matartodos();
            sondeos.vaciar();
            fallar();
        }
        responde = n >= 0 && ping::juzgarinforme(turno.informe(), validar);
    }
    if (!responde) {
        std::strcpy(validar, ping::sinrespuesta);
    }
    char linea[200];
    std::snprintf(linea, sizeof linea,
                  responde ? "\nEl Ping %s responde correctamente.\n"
                           : "\nEl Ping %s NO responde.\n",
                  mostrado);
    sondeos.imprimir(linea);
    return responde;
}

// Asks for the probe of a word read from the console or a host list, or of an
// address of a range; -1 when the word was refused or is no host to hand to
// the utility.
int pedirsondeo(platform::Sondeos& sondeos, const char* direccion, Palabra leida,
                platform::Texto texto) {
    if (leida != Palabra::leida || !platform::hostadmitido(direccion)) {
        return -1;
    }
    return sondeos.lanzar(direccion, texto);
}

// Reads a word, or a path, from the console; the process ends when the input
// has ended.
Palabra pedirpalabra(char* buf, std::size_t n, Palabra (*leer)(std::FILE*, char*, std::size_t)) {
    std::fflush(stdout);
    Palabra p = leer(stdin, buf, n);
    if (p == Palabra::fin) {
        fallar();
    }
    return p;
}

void terminarcheck() {
    platform::pausa();
    platform::limpiar();
}

// Probes one host, prints the verdict and fills validar (40 bytes) with the
// report's final figure, "ms" and a line feed, or with "ERROR". A word that
// was refused as read is not probed and reads as not answering.
void pingcheck(const char* direccionIP, char* validar, Palabra leida) {
    platform::Sondeos sondeos(1);
    platform::Informeips ips;
    veredicto(sondeos, ips, pedirsondeo(sondeos, direccionIP, leida, platform::Texto::consola),
              direccionIP, validar);
}

// Shows the text of a host list on the console as it is read: ASCII at once,
// a longer letter once it is whole, as platform::delista shows it.
class Eco {
  public:
    void poner(int c) {
        if (letra.corta(c)) {
            acabar();
        }
        if (letra.vacia() && static_cast<unsigned char>(c) < 0x80) {
            std::putchar(c);
        } else if (letra.anadir(c)) {
            acabar();
        }
    }

    // Shows what is left of an unfinished letter.
    void acabar() {
        if (!letra.vacia()) {
            std::fputs(platform::delista(letra.tomar()).c_str(), stdout);
        }
    }

  private:
    Letra letra;
};

// A host of the list whose verdict is still to be printed.
struct Pendiente {
    char direccion[100];
    int sondeo; // its probe, or -1 when it is not probed
};

// The words of a host list, one host at a time: a range word gives its
// addresses one after another, as if they were written there.
struct Hosts {
    std::FILE* fichero;
    rangos::Rango rango{};
};

// What the list gives next: a host, a range too wide to expand, a word
// written as a range that is none, or the end.
enum class Dado { host, ancho, malrango, fin };

// Reads the next host of the list into `direccion` (n bytes): the next address
// of the range under way, or the next word, which may begin a range. A range
// too wide to expand is given as `ancho`; *leida tells how the word was read.
Dado leersiguiente(Hosts* h, char* direccion, std::size_t n, Palabra* leida) {
    for (;;) {
        if (rangos::siguiente(&h->rango, direccion)) {
            *leida = Palabra::leida;
            return Dado::host;
        }
        *leida = leerhost(h->fichero, direccion, n);
        if (*leida == Palabra::fin) {
            return Dado::fin;
        }
        rangos::Forma forma = *leida == Palabra::leida ? rangos::leerrango(direccion, &h->rango)
                                                       : rangos::Forma::host;
        if (forma == rangos::Forma::ancho) {
            return Dado::ancho;
        }
        if (forma == rangos::Forma::host) {
            return *leida == Palabra::leida && rangos::escritacomorango(direccion) ? Dado::malrango
                                                                                   : Dado::host;
        }
    }
}

// Reads the next host into p and asks for its probe; false at the end of the
// list. A range too wide to expand is a host that is not probed, and a word
// written as a range that is none is probed as a host word; both are said on
// standard error.
bool siguientehost(platform::Sondeos& sondeos, Hosts* h, Pendiente* p) {
    Palabra leida = Palabra::fin;
    Dado dado = leersiguiente(h, p->direccion, sizeof p->direccion, &leida);
    if (dado == Dado::fin) {
        return false;
    }
    if (dado == Dado::ancho || dado == Dado::malrango) {
        sondeos.apartaravance();
        std::string mostrado = platform::delista(p->direccion);
        dado == Dado::ancho ? mensajes::rangoancho(mostrado.c_str())
                            : mensajes::rangoinvalido(mostrado.c_str());
    }
    p->sondeo = dado == Dado::ancho
                    ? -1
                    : pedirsondeo(sondeos, p->direccion, leida, platform::Texto::lista);
    return true;
}

// How many verdicts the rest of the list gives: one for each word, and one
// for each address of a range. The list is put back where it stood.
unsigned long contarhosts(std::FILE* fichero) {
    long desde = std::ftell(fichero);
    Hosts h{fichero};
    char palabra[100];
    unsigned long total = 0;
    for (Palabra leida; (leida = leerhost(fichero, palabra, sizeof palabra)) != Palabra::fin;) {
        bool rango =
            leida == Palabra::leida && rangos::leerrango(palabra, &h.rango) == rangos::Forma::rango;
        total += rango ? static_cast<unsigned long>(rangos::cuantas(h.rango)) : 1;
    }
    std::fseek(fichero, desde, SEEK_SET);
    return total;
}

// "barrido.csv", written row by row as the verdicts are given, so that a
// sweep cut short leaves the rows of the verdicts given so far. It is opened
// with the first row, or at the end for a list without hosts, once "ips.txt"
// has been written: a folder that cannot take that ends the check first. A
// file that cannot be written is said on standard error, and the sweep goes
// on without it; what it holds are whole rows, never one in part.
struct Resultados {
    std::FILE* f = nullptr;
    bool abierto = false;
    long largo = 0; // what the rows written whole take
    int fallo = 0;  // the reason of the first row that could not be written

    void escribir(const std::string& texto) {
        if (!abierto) {
            abierto = true;
            f = platform::abrirbarrido();
            escribir(barrido::cabecera);
        }
        if (f == nullptr || fallo != 0) {
            return;
        }
        if (std::fputs(texto.c_str(), f) == EOF) {
            fallo = errno != 0 ? errno : EIO;
            platform::cortar(f, largo);
            return;
        }
        largo += static_cast<long>(texto.size());
    }

    void cerrar() {
        if (!abierto) {
            escribir("");
        }
        if (f != nullptr) {
            platform::cerrarregistro(f, barrido::nombre, fallo);
        }
    }
};

// The verdicts of a sweep: how many were given, and how many said that the
// host answered.
struct Cuenta {
    unsigned long dados = 0;
    unsigned long responden = 0;
};

// The sweep itself: every verdict in the list's order, each counted in
// *cuenta and *avance and kept in *resultados.
void barrerlista(platform::Sondeos& sondeos, platform::Informeips& ips, std::FILE* fichero,
                 platform::Avance* avance, Resultados* resultados, Cuenta* cuenta) {
    std::vector<Pendiente> cola(sondeos.ventana());
    Hosts hosts{fichero};
    std::size_t primero = 0;
    std::size_t cuantos = 0;
    bool fin = false;
    char validar[40];
    for (;;) {
        while (!fin && cuantos < cola.size()) {
            if (!siguientehost(sondeos, &hosts, &cola[(primero + cuantos) % cola.size()])) {
                fin = true;
                break;
            }
            ++cuantos;
        }
        if (cuantos == 0) {
            break;
        }
        const Pendiente& p = cola[primero];
        bool responde =
            veredicto(sondeos, ips, p.sondeo, platform::delista(p.direccion).c_str(), validar);
        ++cuenta->dados;
        cuenta->responden += responde;
        avance->sinsondeo += p.sondeo < 0;
        // What the file may say on standard error stands on a line of its own.
        sondeos.apartaravance();
        resultados->escribir(barrido::fila(p.direccion, responde, leermedia(validar)));
        primero = (primero + 1) % cola.size();
        --cuantos;
    }
}

// Probes every host of the list, many at once, and prints the verdicts in the
// list's order, keeping them in "barrido.csv". The list is read only as far
// ahead as there is room for probes. At the end, standard error says how many
// answered.
void barrer(std::FILE* fichero) {
    auto inicio = std::chrono::steady_clock::now();
    platform::Avance avance;
    Resultados resultados;
    Cuenta cuenta;
    {
        platform::Sondeos sondeos(platform::maxventana());
        if (platform::errorenconsola()) {
            avance.total = contarhosts(fichero);
            sondeos.mostraravance(&avance);
        }
        platform::Informeips ips;
        barrerlista(sondeos, ips, fichero, &avance, &resultados, &cuenta);
        sondeos.vaciar();
    }
    resultados.cerrar();
    std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
    mensajes::recuento(cuenta.responden, cuenta.dados, segundos.count());
}

// Probes one DNS server and prints its average, or that it does not answer;
// false when it does not. An average of 0 ms is an answer like any other.
bool medir(const char* dns, Palabra leida, int* media) {
    char validar[40];
    pingcheck(dns, validar, leida);
    bool responde = std::strcmp(validar, ping::sinrespuesta) != 0;
    *media = leermedia(validar);
    if (responde) {
        std::printf("La media de la ip %s es %i ms.\n", dns, *media);
    } else {
        std::printf("No responde %s\n", dns);
    }
    return responde;
}

} // namespace

void keepalive() {
    char archivo[100];
    Palabra leida = pedirpalabra(archivo, sizeof archivo, leerruta);
    std::string porque;
    std::FILE* fichero = nullptr;
    if (leida == Palabra::leida) {
        fichero = platform::abrirlista(archivo, &porque);
    } else if (leida == Palabra::abierta) {
        porque = "la ruta abre comillas y no las cierra";
    } else {
        porque = std::strlen(archivo) + 1 < sizeof archivo ? "la ruta tiene un byte nulo"
                                                           : "la ruta tiene mas de 99 bytes";
    }
    if (fichero == nullptr) {
        std::puts(sinabrir);
        mensajes::listasinabrir(archivo, leida == Palabra::rechazada, porque);
        fallar();
    }
    std::printf("El valor de archivo: \n%s\n", archivo);
    std::putchar('\n');
    // The echo, as the sweep, leaves out what is no part of the text: the
    // byte order mark and a closing Ctrl-Z.
    saltarmarca(fichero);
    Eco eco;
    int auxiliar;
    while ((auxiliar = leertexto(fichero)) != EOF) {
        eco.poner(auxiliar);
    }
    eco.acabar();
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
    std::puts("Introduzca la direccion del primer DNS");
    Palabra leida1 = pedirpalabra(dnsck1, sizeof dnsck1, leerpalabra);
    std::puts("Introduzca la direccion del segundo DNS");
    Palabra leida2 = pedirpalabra(dnip, sizeof dnip, leerpalabra);

    int dnaux1 = 0;
    int dnaux2 = 0;
    bool responde1 = medir(dnsck1, leida1, &dnaux1);
    bool responde2 = medir(dnip, leida2, &dnaux2);
    if (!responde1 || !responde2) {
        // The pause has just let the person read it: no second one.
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
    // A report that this run could not write is never shown: the check ends
    // there, as for a report that cannot be opened. Every file is opened
    // before anything is read or appended, so that a failure leaves the logs
    // as they were.
    std::FILE* informe = platform::configuracion();
    std::FILE* lista =
        informe != nullptr && platform::borrarinterfaces() ? platform::listainterfaces() : nullptr;
    std::FILE* dnslog = lista != nullptr ? platform::abrirregistro(registrodns) : nullptr;
    std::FILE* conf = dnslog != nullptr ? platform::abrirregistro(registroconf) : nullptr;
    if (conf == nullptr) {
        std::puts(sinabrir);
        fallar();
    }

    std::puts("Introduce el nombre del adaptador de red del que quieres conocer la configuracion.");
    char line[red::largoseccion];
    std::size_t n;
    while ((n = leerlinea(lista, line, red::largocabecera)) > 0) {
        std::fwrite(line, 1, n, stdout);
    }
    std::printf("Introduce el nombre:");
    std::fflush(stdout);
    descartarlinea(stdin);
    char inet1[red::largoseccion];
    if (leerlinea(stdin, inet1, red::largocabecera) == 0) {
        fallar();
    }
    std::fputs(inet1, conf);
    std::printf("\nEl adapatador es: %s\n\n", inet1);

    bool hallado = false;
    int fallodns = red::escanear(informe, inet1, stdout, dnslog, &hallado);
    if (!hallado) {
        mensajes::sinadaptador(inet1);
    }

    // What the logs could not keep is said, and the check ends there.
    std::fflush(stdout);
    bool guardados = platform::cerrarregistro(dnslog, registrodns, fallodns);
    std::fclose(lista);
    std::fclose(informe);
    guardados = platform::cerrarregistro(conf, registroconf) && guardados;
    if (!guardados) {
        fallar();
    }
    terminarcheck();
}
