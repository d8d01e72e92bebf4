#include "funciones.h"

#include "informeping.h"
#include "informered.h"
#include "lectura.h"
#include "platform.h"
#include "rangos.h"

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

// Writes probe n's report to "ips.txt" (n < 0: only empties it, for a word that
// was never probed), reads it back and prints the verdict, naming the host as
// `mostrado` shows it. "ips.txt" is held from the writing to the reading, so
// that another program in the same folder cannot swap it, and let go before
// the verdict is printed.
void veredicto(platform::Sondeos& sondeos, int n, const char* mostrado, char* validar) {
    if (n >= 0) {
        sondeos.esperar(n);
    }
    bool responde = false;
    {
        platform::Turno turno(sondeos, n);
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
}

// Asks for the probe of a word read from the console or a host list; -1 when
// the word was refused or is no host to hand to the utility.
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

} // namespace

void pingcheck(const char* direccionIP, char* validar, Palabra leida) {
    platform::Sondeos sondeos(1);
    veredicto(sondeos, pedirsondeo(sondeos, direccionIP, leida, platform::Texto::consola),
              direccionIP, validar);
}

namespace {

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

// Reads the next host into p; false at the end of the list. A range too wide
// to expand is a host that is not probed, and is said on standard error.
bool siguientehost(platform::Sondeos& sondeos, Hosts* h, Pendiente* p) {
    for (;;) {
        if (rangos::siguiente(&h->rango, p->direccion)) {
            p->sondeo = sondeos.lanzar(p->direccion, platform::Texto::lista);
            return true;
        }
        Palabra leida = leerhost(h->fichero, p->direccion, sizeof p->direccion);
        if (leida == Palabra::fin) {
            return false;
        }
        rangos::Forma forma = leida == Palabra::leida ? rangos::leerrango(p->direccion, &h->rango)
                                                      : rangos::Forma::host;
        if (forma == rangos::Forma::rango) {
            continue;
        }
        if (forma == rangos::Forma::ancho) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "diagred: el rango %s tiene mas de 65536 direcciones (/%d como mucho); "
                         "no se sondea.\n",
                         platform::delista(p->direccion).c_str(), rangos::minprefijo);
            p->sondeo = -1;
            return true;
        }
        p->sondeo = pedirsondeo(sondeos, p->direccion, leida, platform::Texto::lista);
        return true;
    }
}

// Probes every host of the list, many at once, and prints the verdicts in the
// list's order. The list is read only as far ahead as there is room for probes.
void barrer(std::FILE* fichero) {
    platform::Sondeos sondeos(platform::maxventana);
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
        veredicto(sondeos, p.sondeo, platform::delista(p.direccion).c_str(), validar);
        primero = (primero + 1) % cola.size();
        --cuantos;
    }
    sondeos.vaciar();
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
        std::fflush(stdout);
        std::fprintf(stderr, "diagred: no se puede abrir la lista \"%s%s\": %s.\n", archivo,
                     leida == Palabra::rechazada ? "..." : "", porque.c_str());
        fallar();
    }
    std::printf("El valor de archivo: \n%s\n", archivo);
    std::putchar('\n');
    // The echo, as the sweep, leaves out what is no part of the text: the
    // byte order mark and a closing Ctrl-Z.
    saltarmarca(fichero);
    platform::Eco eco;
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
    char target1[40];
    char target2[40];
    std::puts("Introduzca la direccion del primer DNS");
    Palabra leida1 = pedirpalabra(dnsck1, sizeof dnsck1, leerpalabra);
    std::puts("Introduzca la direccion del segundo DNS");
    Palabra leida2 = pedirpalabra(dnip, sizeof dnip, leerpalabra);

    // A server answers unless its probe gave "ERROR"; an average of 0 ms is
    // an answer like any other.
    pingcheck(dnsck1, target1, leida1);
    bool responde1 = std::strcmp(target1, ping::sinrespuesta) != 0;
    int dnaux1 = leermedia(target1);
    if (responde1) {
        std::printf("La media de la ip %s es %i ms.\n", dnsck1, dnaux1);
    } else {
        std::printf("No responde %s\n", dnsck1);
    }
    pingcheck(dnip, target2, leida2);
    bool responde2 = std::strcmp(target2, ping::sinrespuesta) != 0;
    int dnaux2 = leermedia(target2);
    if (responde2) {
        std::printf("La media de la ip %s es %i ms.\n", dnip, dnaux2);
    } else {
        std::printf("No responde %s\n", dnip);
    }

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

    int fallodns = red::escanear(informe, inet1, stdout, dnslog);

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
