// The probe set on Windows. Each probe runs the system's ping.exe, found by its
// full path in the system directory, with its output in a private temporary
// file of its own, which is its report when the set hands it back. Each probe
// runs in a job object of its own that kills it, and whatever it started, at
// its bound or when the job's handle closes, however this program ends.
// Probes are waited for one at a time, in the order they were started, so no
// wait ever needs more than one handle.
#include "sondeos.h"

#include "consola-win32.h"
#include "ficheros-win32.h"
#include "informeping.h"
#include "mensajes.h"
#include "procesos-win32.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take. Its own defaults take
// about 16 s for a host that does not answer.
constexpr int limiteping = 60;

// Most bytes of one run's output handed back as its report.
constexpr DWORD maxinforme = 65536;

// Milliseconds between two drawings of the status line at most.
constexpr DWORD pasoavance = static_cast<DWORD>(progreso::paso * 1000);

// Probes in flight at most in a sweep. Each ping.exe, with its console host,
// takes several MiB of a desktop's memory, and each holds a job, a process
// and a report file open.
constexpr std::size_t techo = 256;

// Appends one argument as the runtime's parser reads it back. An admitted
// host holds no blanks, so only quotes and the backslashes before them need
// escaping.
void citar(const std::wstring& texto, std::wstring* linea) {
    std::size_t barras = 0;
    for (wchar_t c : texto) {
        if (c == L'"') {
            linea->append(barras + 1, L'\\');
        }
        barras = c == L'\\' ? barras + 1 : 0;
        *linea += c;
    }
}

void cerrar(HANDLE* h) {
    if (*h != nullptr && *h != INVALID_HANDLE_VALUE) {
        CloseHandle(*h);
    }
    *h = nullptr;
}

// Ctrl-C during a sweep. The console calls its handlers on a thread of its
// own with nothing but the event's kind (SetConsoleCtrlHandler,
// HandlerRoutine), so what the handler and the sweep share stands here, made
// once and kept for the program's life: the handler may still run after the
// set has gone.
struct Interrupcion {
    HANDLE pedida = CreateEventW(nullptr, TRUE, FALSE, nullptr); // Ctrl-C has come
    std::atomic<bool> atendida{false}; // a set that says its count is listening
};

Interrupcion& interrupcion() {
    static Interrupcion i;
    return i;
}

// The sweep ends the program itself, once it has killed its probes and said
// its count (ExitProcess ends this thread too). Should it not come to it
// within some seconds, or should no set be listening, the console's own
// handler ends the program, as without this one.
BOOL WINAPI alcontrol(DWORD tipo) {
    Interrupcion& i = interrupcion();
    if ((tipo == CTRL_C_EVENT || tipo == CTRL_BREAK_EVENT) && i.atendida.load() &&
        i.pedida != nullptr) {
        SetEvent(i.pedida);
        Sleep(5000);
    }
    return FALSE;
}

// How the console's own handler ends a process on Ctrl-C.
constexpr UINT salidacontrol = 0xC000013AU; // STATUS_CONTROL_C_EXIT

} // namespace

struct Sondeo {
    bool ocupado;
    HANDLE trabajo;
    HANDLE proceso; // null when the utility did not start
    HANDLE salida;  // the run's private output
    ULONGLONG plazo;
    std::wstring host;
    bool acabado; // its end has been counted
};

struct Sondeos::Estado {
    std::vector<Sondeo> sondeos;
    int limite;
    std::wstring ping;
    unsigned long temporales = 0;           // names given to the probes' reports
    progreso::Progreso* progreso = nullptr; // the sweep's progress, to show
    std::function<void()> alinterrumpir;    // what Ctrl-C says before it ends the program
    HANDLE error = nullptr;                 // standard error, a console
    std::size_t mostrado = 0;               // characters of the status line on the screen
    // While it lives, each line of standard error clears the status line
    // first.
    mensajes::Instalado instalado{[this] { apartar(); }};

    // Counts a probe that has ended, once, judged by its report's tail.
    void contar(Sondeo* s) {
        if (s->acabado) {
            return;
        }
        s->acabado = true;
        std::FILE* informe = s->salida != nullptr && s->salida != INVALID_HANDLE_VALUE
                                 ? leerdesde(s->salida)
                                 : nullptr;
        bool responde = false;
        if (informe != nullptr) {
            char validar[40];
            responde = ping::juzgarinforme(informe, validar);
            std::fclose(informe);
        }
        progreso->acabado(responde);
    }

    // Counts the probes that have ended since they were last looked at.
    void contar() {
        for (Sondeo& s : sondeos) {
            if (s.ocupado &&
                (s.proceso == nullptr || WaitForSingleObject(s.proceso, 0) == WAIT_OBJECT_0)) {
                contar(&s);
            }
        }
    }

    // Draws the status line through the console, in its code page, when it is
    // due and has changed (WriteConsoleA).
    void mostrar() {
        if (progreso == nullptr) {
            return;
        }
        contar();
        std::string linea =
            progreso->dibujar(static_cast<double>(GetTickCount64()) / 1000, mostrado > 0);
        if (linea.empty()) {
            return;
        }
        std::string texto = "\r" + linea;
        if (linea.size() < mostrado) {
            texto += std::string(mostrado - linea.size(), ' ') + "\r" + linea;
        }
        std::fflush(stdout);
        DWORD escritos = 0;
        if (WriteConsoleA(error, texto.data(), static_cast<DWORD>(texto.size()), &escritos,
                          nullptr)) {
            mostrado = linea.size();
        }
    }

    // Clears the status line: blanks over it, the cursor back where it began.
    void apartar() {
        if (mostrado == 0) {
            return;
        }
        std::string texto(mostrado + 2, ' ');
        texto.front() = '\r';
        texto.back() = '\r';
        DWORD escritos = 0;
        WriteConsoleA(error, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
        mostrado = 0;
    }

    // Starts ping.exe in a job of its own; it inherits only its two standard
    // handles.
    bool arrancarping(Sondeo* s) {
        if (ping.empty()) {
            mensajes::avisarfallo(L"ping.exe", GetLastError());
            return false;
        }
        std::wstring linea = L"ping.exe ";
        citar(s->host, &linea);
        HANDLE nulo = copiaheredable(nullptr);
        DWORD error = nulo == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS) {
            s->salida = crearfichero(L"ping", &temporales, true);
            error = s->salida == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        }
        Proceso p;
        if (error == ERROR_SUCCESS &&
            !arrancarenjob(ping, linea, nulo, s->salida, nulo, nullptr, &p)) {
            error = GetLastError();
        }
        if (nulo != INVALID_HANDLE_VALUE) {
            CloseHandle(nulo);
        }
        s->proceso = p.proceso;
        s->trabajo = p.trabajo;
        if (error != ERROR_SUCCESS) {
            mensajes::avisarfallo(L"ping.exe", error);
        }
        return error == ERROR_SUCCESS;
    }

    DWORD esperar(HANDLE proceso, DWORD espera);

    // Ctrl-C has come while a set that says its count is listening: every
    // probe is ended, the count said, and the program ends as the console's
    // own handler would end it.
    void interrumpir() {
        apartar();
        for (Sondeo& s : sondeos) {
            matar(&s);
        }
        std::fflush(stdout);
        alinterrumpir();
        std::fflush(stderr);
        ExitProcess(salidacontrol);
    }

    // Ends the probe's job with all it holds; closing the job would too.
    static void matar(Sondeo* s) {
        if (s->proceso != nullptr) {
            acabarjob(Proceso{s->proceso, s->trabajo});
            cerrar(&s->proceso);
        }
        cerrar(&s->trabajo);
    }
};

std::size_t maxventana() {
    return techo;
}

Sondeos::Sondeos(std::size_t ventana, int limite) : estado(new Estado{}) {
    estado->sondeos.resize(ventana > 0 ? ventana : 1);
    estado->limite = limite > 0 ? limite : limiteping;
    std::wstring carpeta = carpetasistema();
    estado->ping = carpeta.empty() ? carpeta : carpeta + L"\\ping.exe";
}

Sondeos::~Sondeos() {
    if (interrupcion().atendida.exchange(false)) {
        SetConsoleCtrlHandler(alcontrol, FALSE);
    }
    estado->apartar();
    matartodos();
    for (Sondeo& s : estado->sondeos) {
        cerrar(&s.salida);
    }
}

std::size_t Sondeos::ventana() const {
    return estado->sondeos.size();
}

// A list's word reaches ping.exe as the list holds it, whatever the console's
// code page can show.
int Sondeos::lanzar(const char* host, Texto texto) {
    std::fflush(stdout);
    std::size_t n = 0;
    while (estado->sondeos[n].ocupado) {
        ++n;
    }
    Sondeo& s = estado->sondeos[n];
    s = Sondeo{};
    s.ocupado = true;
    s.host = texto == Texto::lista ? desdeutf8(host) : ancho(host);
    s.plazo = GetTickCount64() + static_cast<ULONGLONG>(estado->limite) * 1000;
    if (!estado->arrancarping(&s)) {
        cerrar(&s.proceso);
        cerrar(&s.trabajo);
        cerrar(&s.salida);
    }
    return static_cast<int>(n);
}

namespace {

// What the run wrote into its private output, from its start; empty when it
// did not start or wrote nothing.
std::string leido(HANDLE salida) {
    std::string texto;
    if (salida == nullptr || salida == INVALID_HANDLE_VALUE ||
        SetFilePointer(salida, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return texto;
    }
    texto.resize(maxinforme);
    DWORD leidos = 0;
    if (!ReadFile(salida, texto.data(), maxinforme, &leidos, nullptr)) {
        leidos = 0;
    }
    texto.resize(leidos);
    return texto;
}

} // namespace

// Waits for a probe's process, and for Ctrl-C while the set listens for it.
DWORD Sondeos::Estado::esperar(HANDLE proceso, DWORD espera) {
    Interrupcion& i = interrupcion();
    if (!alinterrumpir || i.pedida == nullptr) {
        return WaitForSingleObject(proceso, espera);
    }
    HANDLE cuales[] = {proceso, i.pedida};
    DWORD hecho = WaitForMultipleObjects(2, cuales, FALSE, espera);
    if (hecho == WAIT_OBJECT_0 + 1) {
        interrumpir();
    }
    return hecho;
}

// Probes are started and waited for in the same order, so the bound of every
// probe still running ends no sooner than that of the one waited for.
std::string Sondeos::tomar(int n) {
    Sondeo& s = estado->sondeos[static_cast<std::size_t>(n)];
    if (estado->alinterrumpir && WaitForSingleObject(interrupcion().pedida, 0) == WAIT_OBJECT_0) {
        estado->interrumpir();
    }
    if (s.proceso != nullptr) {
        // In steps, while the status line shows the others as they end.
        DWORD hecho = WAIT_TIMEOUT;
        for (;;) {
            ULONGLONG t = GetTickCount64();
            DWORD resta = s.plazo > t ? static_cast<DWORD>(s.plazo - t) : 0;
            bool paso = estado->progreso != nullptr && resta > pasoavance;
            hecho = estado->esperar(s.proceso, paso ? pasoavance : resta);
            if (hecho != WAIT_TIMEOUT || !paso) {
                break;
            }
            estado->mostrar();
        }
        if (hecho != WAIT_OBJECT_0) {
            Estado::matar(&s);
        }
        cerrar(&s.proceso);
    }
    if (estado->progreso != nullptr) {
        estado->contar(&s);
        estado->mostrar();
    }
    std::string informe = leido(s.salida);
    cerrar(&s.salida);
    cerrar(&s.trabajo);
    s.ocupado = false;
    return informe;
}

// Each probe is bounded by its own job: nothing to tend meanwhile.
void Sondeos::atender() {}

void Sondeos::imprimir(const char* texto) {
    estado->apartar();
    std::fputs(texto, stdout);
    std::fflush(stdout);
}

void Sondeos::vaciar() {
    std::fflush(stdout);
    estado->apartar();
}

// Without it, Ctrl-C ends the program through the console's own handler,
// and the jobs end every probe with it.
void Sondeos::alinterrumpir(std::function<void()> decir) {
    estado->alinterrumpir = std::move(decir);
    // A Ctrl-C of an earlier sweep is no longer this one's.
    ResetEvent(interrupcion().pedida);
    if (SetConsoleCtrlHandler(alcontrol, TRUE)) {
        interrupcion().atendida.store(true);
    }
}

// The window is the platform's own: no limit of the user's narrows it.
void Sondeos::sinsitio() {}

void Sondeos::mostrarprogreso(progreso::Progreso* p) {
    estado->error = GetStdHandle(STD_ERROR_HANDLE);
    estado->progreso = p;
}

void Sondeos::matartodos() {
    for (Sondeo& s : estado->sondeos) {
        Estado::matar(&s);
    }
}

} // namespace platform
