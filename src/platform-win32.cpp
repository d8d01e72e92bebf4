// The requests of platform.h on Windows. On a Spanish Windows the adapter
// reports come from the system's ipconfig.exe and netsh.exe; on any other
// language their layout is not the one the scan reads, so the reports are
// written here from the IP helper API, in the layout of the Spanish utilities.
// Pause and clear screen are the command interpreter's. Every program is
// started as procesos-win32.h starts them, and killed with anything it started
// when its bound passes or this program ends.
#include "adaptadores.h"
#include "consola-win32.h"
#include "ficheros-win32.h"
#include "informered.h"
#include "lectura.h"
#include "platform.h"
#include "procesos-win32.h"

#include <cerrno>
#include <cstdio>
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
        avisarfallo(programa, GetLastError());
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
        avisarfallo(programa, GetLastError());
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

bool escribir(HANDLE f, const std::string& texto) {
    DWORD escritos = 0;
    return WriteFile(f, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) &&
           escritos == texto.size();
}

// A list saved as UTF-16 (as Windows PowerShell 5.1 and Notepad's "Unicode"
// write it) is read in the console's output code page, which shows it: its
// text goes through a temporary file, in constant memory. Any other list is
// left as it is.
std::FILE* desdeutf16(std::FILE* lista) {
    bool grande = false;
    if (!marcautf16(lista, &grande)) {
        return lista;
    }
    unsigned long contador = 0;
    std::FILE* texto = crearflujo(L"lista", &contador);
    UINT pagina = GetConsoleOutputCP();
    pagina = pagina != 0 ? pagina : CP_OEMCP;
    LectorUtf16 lector{lista, grande};
    std::wstring trozo;
    std::string bytes;
    bool fin = texto == nullptr;
    while (!fin) {
        trozo.clear();
        long punto;
        while (trozo.size() < 4096 && (punto = lector.leer()) != EOF) {
            if (punto >= 0x10000) {
                trozo += static_cast<wchar_t>(0xD800 + ((punto - 0x10000) >> 10));
                trozo += static_cast<wchar_t>(0xDC00 + ((punto - 0x10000) & 0x3FF));
            } else {
                trozo += static_cast<wchar_t>(punto);
            }
        }
        fin = trozo.size() < 4096;
        int n = trozo.empty()
                    ? 0
                    : WideCharToMultiByte(pagina, 0, trozo.data(), static_cast<int>(trozo.size()),
                                          nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<std::size_t>(n));
        if (n > 0) {
            WideCharToMultiByte(pagina, 0, trozo.data(), static_cast<int>(trozo.size()),
                                bytes.data(), n, nullptr, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), texto);
        }
    }
    std::fclose(lista);
    if (texto != nullptr && (std::fflush(texto) != 0 || std::ferror(texto) != 0)) {
        std::fclose(texto);
        texto = nullptr;
    }
    if (texto != nullptr) {
        std::rewind(texto);
    }
    return texto;
}

} // namespace

std::FILE* configuracion() {
    std::fflush(stdout);
    // A new file, so that no earlier report is ever read as this run's.
    HANDLE f = reemplazartrabajo(L"configred.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (f == INVALID_HANDLE_VALUE) {
        avisartrabajo("configred.txt", GetLastError());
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
    std::FILE* informe = bien ? leerdesde(f) : nullptr;
    DWORD error = GetLastError();
    CloseHandle(f);
    if (informe == nullptr) {
        avisartrabajo("configred.txt", error);
    }
    return informe;
}

bool borrarinterfaces() {
    std::fflush(stdout);
    if (borrartrabajo(L"interfaces.txt")) {
        return true;
    }
    avisartrabajo("interfaces.txt", GetLastError());
    return false;
}

std::FILE* listainterfaces() {
    std::fflush(stdout);
    // Appended to, as the command interpreter's ">>" does; just removed, so
    // that a name planted in between is refused.
    HANDLE f = abrirtrabajo(L"interfaces.txt", FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ, OPEN_ALWAYS, false);
    if (f == INVALID_HANDLE_VALUE) {
        avisartrabajo("interfaces.txt", GetLastError());
        return nullptr;
    }
    bool bien = true;
    if (idiomaespanol()) {
        ejecutar(L"netsh.exe", L"interface show interface", nullptr, f, nullptr, false,
                 limiteinforme);
    } else {
        bien = escribir(f, red::informelista(red::leermaquina()));
    }
    std::FILE* lista = bien ? leerdesde(f) : nullptr;
    DWORD error = GetLastError();
    CloseHandle(f);
    if (lista == nullptr) {
        avisartrabajo("interfaces.txt", error);
    }
    return lista;
}

std::FILE* abrirregistro(const char* nombre) {
    HANDLE h = abrirtrabajo(ancho(nombre).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ,
                            OPEN_ALWAYS, false);
    std::FILE* f = h != INVALID_HANDLE_VALUE ? anadirtexto(h) : nullptr;
    if (f == nullptr) {
        avisartrabajo(nombre, GetLastError());
    }
    return f;
}

bool cerrarregistro(std::FILE* registro, const char* nombre) {
    // The runtime's write leaves the system's reason in GetLastError.
    bool bien = std::fflush(registro) == 0 && std::ferror(registro) == 0;
    DWORD error = bien ? ERROR_SUCCESS : GetLastError();
    if (std::fclose(registro) != 0 && bien) {
        bien = false;
        error = GetLastError();
    }
    if (!bien) {
        avisartrabajo(nombre, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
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
        *porque = error == ENOENT         ? "no existe"
                  : carpeta || error == 0 ? "no es un fichero normal"
                  : error == EACCES       ? "permiso denegado"
                                    : "error " + std::to_string(error) + " de la biblioteca de C";
        return nullptr;
    }
    f = desdeutf16(f);
    if (f == nullptr) {
        *porque = "no se puede convertir de UTF-16";
    }
    return f;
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

} // namespace platform
