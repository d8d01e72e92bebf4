// The three checks of the menu: the host list (its sweep in barrer), the
// adapter report and the DNS comparison, and the single ping probe.
#include "funciones.h"

#include "barrer.h"
#include "codificacion.h"
#include "informeping.h"
#include "informered.h"
#include "lectura.h"
#include "mensajes.h"
#include "platform.h"
#include "sondeos.h"
#include "turno.h"
#include "veredicto.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const sinabrir = "No se ha podido abrir el fichero.";
const char* const registrodns = "interfacesdns.txt";
const char* const registroconf = "interfacesconf.txt";

// Reads a word, or a path, from the console; the process ends when the input
// has ended.
Palabra pedirpalabra(char* buf, std::size_t n, Palabra (*leer)(std::FILE*, char*, std::size_t)) {
    std::fflush(stdout);
    Palabra p = leer(stdin, buf, n);
    if (p == Palabra::fin) {
        veredicto::fallar();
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
    veredicto::dar(sondeos, ips,
                   veredicto::pedirsondeo(sondeos, direccionIP, leida, platform::Texto::consola),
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
        veredicto::fallar();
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
    barrer::barrer(fichero);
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
        veredicto::fallar();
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
        veredicto::fallar();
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
        veredicto::fallar();
    }
    terminarcheck();
}
