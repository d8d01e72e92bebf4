#include "mensajes.h"

#include "rangos.h"

#include <cstdio>

namespace mensajes {

namespace {

// The last one installed, which holds the one before it: the program's one
// thread installs them and lets them go.
Instalado*& ultimo() {
    static Instalado* cabeza = nullptr;
    return cabeza;
}

} // namespace

Instalado::Instalado(std::function<void()> apartar)
    : apartar(std::move(apartar)), anterior(ultimo()) {
    ultimo() = this;
}

// Whichever goes first, the others stay installed.
Instalado::~Instalado() {
    Instalado** p = &ultimo();
    while (*p != nullptr && *p != this) {
        p = &(*p)->anterior;
    }
    if (*p == this) {
        *p = anterior;
    }
}

void decir(const std::string& linea) {
    for (Instalado* i = ultimo(); i != nullptr; i = i->anterior) {
        i->apartar();
    }
    std::fputs(("diagred: " + linea + "\n").c_str(), stderr);
}

// Said in the dialogue: what it printed goes out first, so that the line
// stands after it where both reach one file. During a sweep nothing of the
// dialogue waits in the stream: the set writes it as it goes.
void listasinabrir(const char* ruta, bool cortada, const std::string& porque) {
    std::fflush(stdout);
    decir(std::string("no se puede abrir la lista \"") + ruta + (cortada ? "..." : "") +
          "\": " + porque + ".");
}

void rangoancho(const char* rango) {
    decir(std::string("el rango ") + rango + " tiene mas de 65536 direcciones (/" +
          std::to_string(rangos::minprefijo) + " como mucho); no se sondea.");
}

void rangoinvalido(const char* palabra) {
    decir(std::string("\"") + palabra + "\" no es un rango valido; se sondea como un host.");
}

namespace {

// Seconds with one decimal and a comma, as Spanish writes them.
std::string segundosde(double segundos) {
    auto decimas = static_cast<unsigned long long>(segundos * 10 + 0.5);
    return std::to_string(decimas / 10) + "," + std::to_string(decimas % 10) + " s";
}

} // namespace

void recuento(unsigned long responden, unsigned long total, double segundos) {
    decir("responden " + std::to_string(responden) + " de " + std::to_string(total) + " hosts (" +
          segundosde(segundos) + ").");
}

void interrumpido(unsigned long responden, unsigned long total, double segundos) {
    decir("interrumpido: responden " + std::to_string(responden) + " de " + std::to_string(total) +
          " hosts sondeados (" + segundosde(segundos) + ").");
}

std::string avance(unsigned long sondeados, unsigned long total, unsigned long responden) {
    return "sondeados " + std::to_string(sondeados) + " de " + std::to_string(total) +
           "; responden " + std::to_string(responden);
}

// Said in the dialogue, as listasinabrir.
void sinadaptador(const char* nombre) {
    std::string n = nombre;
    if (!n.empty() && n.back() == '\n') {
        n.pop_back();
    }
    std::fflush(stdout);
    decir("ningun adaptador se llama \"" + n + "\".");
}

void trabajo(const char* nombre, Rechazo rechazo, const std::string& porque) {
    switch (rechazo) {
    case Rechazo::enlace:
        decir(std::string("\"") + nombre +
              "\" es un enlace simbolico; no se escribe a traves de el.");
        break;
    case Rechazo::noregular:
        decir(std::string("\"") + nombre + "\" no es un fichero normal; no se escribe en el.");
        break;
    case Rechazo::sistema:
        decir(std::string("no se puede escribir \"") + nombre + "\" en la carpeta de trabajo" +
              porque + ".");
        break;
    }
}

} // namespace mensajes
