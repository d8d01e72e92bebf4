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
    Palabra leida; // how its word was read
    bool ancho;    // a range too wide to expand: never probed
    int sondeo;    // its probe, -1 when it is not probed, or sinpedir
};

// A host read ahead of the window, its probe not yet asked for.
constexpr int sinpedir = -2;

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

// Reads the next host into p; false at the end of the list. A range too wide
// to expand is a host that is not probed, and a word written as a range that
// is none is probed as a host word; both are said on standard error.
bool leerhostde(Hosts* h, Pendiente* p) {
    Dado dado = leersiguiente(h, p->direccion, sizeof p->direccion, &p->leida);
    if (dado == Dado::fin) {
        return false;
    }
    if (dado == Dado::ancho || dado == Dado::malrango) {
        std::string mostrado = platform::delista(p->direccion);
        dado == Dado::ancho ? mensajes::rangoancho(mostrado.c_str())
                            : mensajes::rangoinvalido(mostrado.c_str());
    }
    p->ancho = dado == Dado::ancho;
    p->sondeo = sinpedir;
    return true;
}

// Asks for the probe of a host read, unless it is never probed.
void pedir(platform::Sondeos& sondeos, Pendiente* p) {
    p->sondeo =
        p->ancho ? -1
                 : veredicto::pedirsondeo(sondeos, p->direccion, p->leida, platform::Texto::lista);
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

// "barrido.csv", replaced when the sweep starts and written row by row as
// the verdicts are given, so that a sweep cut short leaves the rows of the
// verdicts given so far, and none of the sweep before. Its header goes with
// the first row (or at the end, for a list without hosts), once "ips.txt"
// has been written: in a folder with little room left, the report the
// verdicts need comes first. A file that cannot be written is said on
// standard error, and the sweep goes on without it; what it holds are whole
// rows, never one in part.
struct Resultados {
    std::FILE* f = nullptr;
    bool cabecera = false; // its header has been written
    long largo = 0;        // what the rows written whole take
    int fallo = 0;         // the reason of the first row that could not be written

    void abrir() { f = platform::abrirbarrido(); }

    void escribir(const std::string& texto) {
        if (!cabecera) {
            cabecera = true;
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
        if (!cabecera) {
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
    // One host more than the window holds is read ahead, its probe asked for
    // once a place is free: so the set knows, before the first verdict,
    // whether the list holds more hosts than its window.
    std::vector<Pendiente> cola(sondeos.ventana() + 1);
    Hosts hosts{fichero};
    std::size_t primero = 0;
    std::size_t cuantos = 0;
    bool fin = false;
    char validar[40];
    for (;;) {
        while (!fin && cuantos < cola.size()) {
            Pendiente* p = &cola[(primero + cuantos) % cola.size()];
            if (!leerhostde(&hosts, p)) {
                fin = true;
                break;
            }
            if (++cuantos < cola.size()) {
                pedir(sondeos, p);
            } else if (!p->ancho) {
                sondeos.sinsitio();
            }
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
        Pendiente* ultimo = &cola[(primero + cuantos + cola.size() - 1) % cola.size()];
        if (cuantos > 0 && ultimo->sondeo == sinpedir) {
            pedir(sondeos, ultimo);
        }
    }
}

} // namespace

void barrer(std::FILE* fichero) {
    auto inicio = std::chrono::steady_clock::now();
    progreso::Progreso progreso;
    Resultados resultados;
    Cuenta cuenta;
    {
        // The window is measured with the descriptor of "barrido.csv" among
        // those it keeps for the sweep.
        platform::Sondeos sondeos(platform::maxventana());
        resultados.abrir();
        sondeos.alinterrumpir([&cuenta, inicio] {
            std::chrono::duration<double> hasta = std::chrono::steady_clock::now() - inicio;
            mensajes::interrumpido(cuenta.responden, cuenta.dados, hasta.count());
        });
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
