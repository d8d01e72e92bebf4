// The requests of platform.h on Windows. On a Spanish Windows the adapter
// reports come from the system's ipconfig.exe and netsh.exe; on any other
// language their layout is not the one the scan reads, so the reports are
// written here from the IP helper API, in the layout of the Spanish utilities.
// Pause and clear screen are the command interpreter's. Every program is
// started as procesos-win32.h starts them, and killed with anything it started
// when its bound passes or this program ends.
#include "platform.h"

#include "adaptadores.h"
#include "barrido.h"
#include "codificacion.h"
#include "consola-win32.h"
#include "ficheros-win32.h"
#include "informered.h"
#include "lectura.h"
#include "mensajes.h"
#include "procesos-win32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace platform {

namespace {

// Milliseconds that one run of a report utility may take.
constexpr DWORD limiteinforme = 60000;

// Runs a program of the system folder with the given standard handles (null:
// the null device) and waits for it within `limite`; at the bound the job,
// with whatever the program started, is ended.
void ejecutar(const wchar_t* programa, const wchar_t* argumentos, HANDLE entrada, HANDLE salida,
              HANDLE error, bool ensistema, DWORD limite) {
    std::fflush(stdout);
    std::wstring carpeta = carpetasistema();
    if (carpeta.empty()) {
        mensajes::avisarfallo(programa, GetLastError());
        return;
    }
    HANDLE estandar[3] = {copiaheredable(entrada), copiaheredable(salida), copiaheredable(error)};
    Proceso p;
    if (estandar[0] != INVALID_HANDLE_VALUE && estandar[1] != INVALID_HANDLE_VALUE &&
        estandar[2] != INVALID_HANDLE_VALUE &&
        arrancarenjob(carpeta + L"\\" + programa, std::wstring(programa) + L" " + argumentos,
                      estandar[0], estandar[1], estandar[2], ensistema ? carpeta.c_str() : nullptr,
                      &p)) {
        if (WaitForSingleObject(p.proceso, limite) != WAIT_OBJECT_0) {
            acabarjob(p);
        }
        CloseHandle(p.proceso);
        if (p.trabajo != nullptr) {
            CloseHandle(p.trabajo);
        }
    } else {
        mensajes::avisarfallo(programa, GetLastError());
    }
    for (HANDLE h : estandar) {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
}

// Whether the system's utilities write their reports in Spanish.
bool idiomaespanol() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_SPANISH;
}

// Whether the report the utility wrote into f has the layout the scan reads.
bool formatoespanol(HANDLE f) {
    std::FILE* informe = leerdesde(f);
    if (informe == nullptr) {
        return false;
    }
    bool espanol = red::formatoespanol(informe);
    std::fclose(informe);
    return espanol;
}

// Hands back the report written into f, open for reading from its start, and
// closes f; null, said on standard error, when it could not be written.
std::FILE* devolver(HANDLE f, bool escrito, const char* nombre) {
    std::FILE* informe = escrito ? leerdesde(f) : nullptr;
    DWORD error = GetLastError();
    CloseHandle(f);
    if (informe == nullptr) {
        mensajes::avisartrabajo(nombre, error);
    }
    return informe;
}

bool escribir(HANDLE f, const std::string& texto) {
    return escribirtodo(f, texto.data(), static_cast<DWORD>(texto.size()));
}

// Gives the text of a list, converted to UTF-8 by `copiar`, through a
// temporary file, in constant memory; null when it cannot be written.
template <typename Copiar> std::FILE* convertir(std::FILE* lista, Copiar copiar) {
    unsigned long contador = 0;
    std::FILE* texto = crearflujo(L"lista", &contador);
    if (texto != nullptr) {
        copiar(lista, texto);
    }
    bool bien = std::ferror(lista) == 0;
    std::fclose(lista);
    if (texto != nullptr && (!bien || std::fflush(texto) != 0 || std::ferror(texto) != 0)) {
        std::fclose(texto);
        texto = nullptr;
    }
    if (texto != nullptr) {
        std::rewind(texto);
    }
    return texto;
}

// Copies a text of the console's code page (past a UTF-8 mark, which the page
// would read as letters) as UTF-8. It goes in pieces that end after a blank
// wherever one is near, and never inside a letter of two bytes, so that no
// letter is split between two conversions.
void copiarpagina(std::FILE* lista, std::FILE* texto) {
    saltarmarca(lista);
    const UINT pagina = paginasalida();
    char bytes[4096];
    std::size_t guardados = 0;
    std::wstring letras;
    std::string utf;
    for (;;) {
        std::size_t n =
            guardados + std::fread(bytes + guardados, 1, sizeof bytes - guardados, lista);
        bool fin = n < sizeof bytes;
        std::size_t corte = n;
        if (!fin) {
            corte = 0;
            for (std::size_t i = n; i-- > 0;) {
                if (espacio(static_cast<unsigned char>(bytes[i]))) {
                    corte = i + 1;
                    break;
                }
            }
            for (std::size_t i = 0; corte == 0;) {
                std::size_t largo = IsDBCSLeadByteEx(pagina, static_cast<BYTE>(bytes[i])) ? 2 : 1;
                if (i + largo >= n) {
                    corte = i + largo == n ? n : i;
                }
                i += largo;
            }
        }
        int w = corte == 0
                    ? 0
                    : MultiByteToWideChar(pagina, 0, bytes, static_cast<int>(corte), nullptr, 0);
        letras.resize(static_cast<std::size_t>(w));
        if (w > 0) {
            MultiByteToWideChar(pagina, 0, bytes, static_cast<int>(corte), letras.data(), w);
            int u = WideCharToMultiByte(CP_UTF8, 0, letras.data(), w, nullptr, 0, nullptr, nullptr);
            utf.resize(static_cast<std::size_t>(u > 0 ? u : 0));
            if (u > 0) {
                WideCharToMultiByte(CP_UTF8, 0, letras.data(), w, utf.data(), u, nullptr, nullptr);
                std::fwrite(utf.data(), 1, utf.size(), texto);
            }
        }
        if (fin) {
            return;
        }
        guardados = n - corte;
        std::memmove(bytes, bytes + corte, guardados);
    }
}

// The checks read a host list as UTF-8 (see platform.h). A list saved as
// UTF-16 (as Windows PowerShell 5.1 and Notepad's "Unicode" write it), or in
// the console's code page, as older tools write, is converted; one of UTF-8,
// as Notepad saves since 2019, with or without its mark, or of ASCII, is read
// as it is.
std::FILE* comoutf8(std::FILE* lista, std::string* porque) {
    bool grande = false;
    std::FILE* texto = lista;
    if (marcautf16(lista, &grande)) {
        texto =
            convertir(lista, [grande](std::FILE* de, std::FILE* a) { utf16autf8(de, a, grande); });
        *porque = "no se puede convertir de UTF-16";
    } else if (codificacion(lista) == Codificacion::otra) {
        texto = convertir(lista, copiarpagina);
        *porque = "no se puede convertir de la pagina de codigos de la consola";
    }
    return texto;
}

} // namespace

std::FILE* configuracion() {
    std::fflush(stdout);
    // A new file, so that no earlier report is ever read as this run's.
    HANDLE f = reemplazartrabajo(L"configred.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (f == INVALID_HANDLE_VALUE) {
        mensajes::avisartrabajo("configred.txt", GetLastError());
        return nullptr;
    }
    bool propio = !idiomaespanol();
    if (!propio) {
        ejecutar(L"ipconfig.exe", L"/all", nullptr, f, nullptr, false, limiteinforme);
        propio = !formatoespanol(f);
    }
    bool bien = true;
    if (propio) {
        // A report of another language, as a partial language pack gives, or
        // none at all: the program's own, in the layout the scan reads.
        bien = SetFilePointer(f, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               SetEndOfFile(f) &&
               escribir(f, red::informeconfiguracion(red::leermaquina(), "Windows"));
    }
    return devolver(f, bien, "configred.txt");
}

bool borrarinterfaces() {
    std::fflush(stdout);
    if (borrartrabajo(L"interfaces.txt")) {
        return true;
    }
    mensajes::avisartrabajo("interfaces.txt", GetLastError());
    return false;
}

std::FILE* listainterfaces() {
    std::fflush(stdout);
    // Appended to, as the command interpreter's ">>" does; just removed, so
    // that a name planted in between is refused.
    HANDLE f = abrirtrabajo(L"interfaces.txt", FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ, OPEN_ALWAYS, false);
    if (f == INVALID_HANDLE_VALUE) {
        mensajes::avisartrabajo("interfaces.txt", GetLastError());
        return nullptr;
    }
    bool bien = true;
    if (idiomaespanol()) {
        ejecutar(L"netsh.exe", L"interface show interface", nullptr, f, nullptr, false,
                 limiteinforme);
    } else {
        bien = escribir(f, red::informelista(red::leermaquina()));
    }
    return devolver(f, bien, "interfaces.txt");
}

std::FILE* abrirregistro(const char* nombre) {
    HANDLE h = abrirtrabajo(ancho(nombre).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ,
                            OPEN_ALWAYS, false);
    std::FILE* f = h != INVALID_HANDLE_VALUE ? anadirtexto(h) : nullptr;
    if (f == nullptr) {
        mensajes::avisartrabajo(nombre, GetLastError());
    }
    return f;
}

std::FILE* abrirbarrido() {
    HANDLE h = abrirtrabajo(ancho(barrido::nombre).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                            OPEN_ALWAYS, false);
    std::FILE* f = nullptr;
    DWORD error = ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else if (!SetEndOfFile(h)) {
        error = GetLastError();
        CloseHandle(h);
    } else if ((f = escribirbytes(h)) == nullptr) {
        error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (f == nullptr) {
        mensajes::avisartrabajo(barrido::nombre, error);
    } else {
        std::setvbuf(f, nullptr, _IONBF, 0);
    }
    return f;
}

bool cortar(std::FILE* f, long largo) {
    return _chsize_s(_fileno(f), largo) == 0;
}

// A console window answers GetConsoleMode; a pipe or a file does not.
bool errorenconsola() {
    DWORD modo = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &modo) != 0;
}

bool cerrarregistro(std::FILE* registro, const char* nombre, int fallo) {
    // The runtime's write leaves the system's reason in GetLastError, and in
    // _doserrno for a write that failed earlier, whose text the stream
    // dropped; a write cut short leaves none there.
    DWORD antes = fallo == 0       ? ERROR_SUCCESS
                  : _doserrno != 0 ? static_cast<DWORD>(_doserrno)
                                   : escrituracorta();
    bool bien = fallo == 0 && std::fflush(registro) == 0 && std::ferror(registro) == 0;
    DWORD error = bien ? ERROR_SUCCESS : fallo != 0 ? antes : GetLastError();
    if (std::fclose(registro) != 0 && bien) {
        bien = false;
        error = GetLastError();
    }
    if (!bien) {
        mensajes::avisartrabajo(nombre, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
    }
    return bien;
}

std::FILE* abrirlista(const char* ruta, std::string* porque) {
    // The path was typed in the console's code page: opened by its UTF-16
    // name, as the ANSI page would read other letters. Not inherited by the
    // utilities ("N"); a folder or a device is no list.
    std::wstring nombre = ancho(ruta);
    std::FILE* f = _wfopen(nombre.c_str(), L"rbN");
    int error = errno;
    struct _stat64 st {};
    if (f != nullptr && (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFREG) == 0)) {
        std::fclose(f);
        f = nullptr;
        error = 0;
    }
    if (f == nullptr) {
        DWORD atributos = GetFileAttributesW(nombre.c_str());
        bool carpeta =
            atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
        *porque = mensajes::razonlista(error, carpeta);
        return nullptr;
    }
    return comoutf8(f, porque);
}

// The pause waits for the person at the console, for as long as they take.
void pausa() {
    ejecutar(L"cmd.exe", L"/d /c pause", GetStdHandle(STD_INPUT_HANDLE),
             GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), true, INFINITE);
}

void limpiar() {
    ejecutar(L"cmd.exe", L"/d /c cls", GetStdHandle(STD_INPUT_HANDLE),
             GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), true, limiteinforme);
}

// A console whose only process is this one was made for it, as Explorer's
// double click makes one, and closes with it; cmd, PowerShell or a terminal
// are attached too, and no console at all gives 0 (GetConsoleProcessList).
void retenerventana() {
    DWORD procesos[2];
    if (GetConsoleProcessList(procesos, 2) == 1) {
        pausa();
    }
}

std::string delista(const char* texto) {
    std::wstring w = desdeutf8(texto);
    return mostrar(w.data(), static_cast<int>(w.size()));
}

} // namespace platform
