#include "barrer.h"

#include "barrido.h"
#include "lectura.h"
#include "mensajes.h"
#include "platform.h"
#include "progreso.h"
#include "rangos.h"
#include "sondeos.h"
#include "turno.h"
#include "veredicto.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace barrer {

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
        std::string mostrado = platform::delista(p->direccion);
        dado == Dado::ancho ? mensajes::rangoancho(mostrado.c_str())
                            : mensajes::rangoinvalido(mostrado.c_str());
    }
    p->sondeo = dado == Dado::ancho
                    ? -1
                    : veredicto::pedirsondeo(sondeos, p->direccion, leida, platform::Texto::lista);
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
// *cuenta and *progreso and kept in *resultados.
void barrerlista(platform::Sondeos& sondeos, platform::Informeips& ips, std::FILE* fichero,
                 progreso::Progreso* progreso, Resultados* resultados, Cuenta* cuenta) {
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
            veredicto::dar(sondeos, ips, p.sondeo, platform::delista(p.direccion).c_str(), validar);
        ++cuenta->dados;
        cuenta->responden += responde;
        if (p.sondeo < 0) {
            progreso->sinsondeo();
        }
        resultados->escribir(barrido::fila(p.direccion, responde, leermedia(validar)));
        primero = (primero + 1) % cola.size();
        --cuantos;
    }
}

} // namespace

void barrer(std::FILE* fichero) {
    auto inicio = std::chrono::steady_clock::now();
    progreso::Progreso progreso;
    Resultados resultados;
    Cuenta cuenta;
    {
        platform::Sondeos sondeos(platform::maxventana());
        if (platform::errorenconsola()) {
            progreso.fijartotal(contarhosts(fichero));
            sondeos.mostrarprogreso(&progreso);
        }
        platform::Informeips ips;
        barrerlista(sondeos, ips, fichero, &progreso, &resultados, &cuenta);
        sondeos.vaciar();
    }
    resultados.cerrar();
    std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
    mensajes::recuento(cuenta.responden, cuenta.dados, segundos.count());
}

} // namespace barrer
