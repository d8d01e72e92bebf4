// The reasons and notices of mensajes.h on POSIX systems, from errno.
#include "mensajes.h"

#include <cerrno>
#include <cstdio>

namespace mensajes {

namespace {

const char* const avisoping =
    "no se ha podido ejecutar ping; compruebe que esta instalado (iputils-ping).";

// The notices of the probes, each given once in the program's run: what
// keeps ping from running is a fact of the machine, not of one host or check.
enum Aviso : unsigned { sinping = 1, sinsondeo = 2 };

void avisar(Aviso aviso, const std::string& texto) {
    static unsigned dados = 0;
    if ((dados & aviso) == 0) {
        dados |= aviso;
        decir(texto);
    }
}

} // namespace

std::string razon(int error) {
    switch (error) {
    case EAGAIN:
        return "el sistema no admite mas procesos de este usuario";
    case ENOMEM:
        return "no queda memoria";
    case EMFILE:
        return "el programa no puede abrir mas ficheros";
    case ENFILE:
        return "el sistema no puede abrir mas ficheros";
    case EACCES:
    case EPERM:
        return "permiso denegado";
    case ENOENT:
        return "no existe";
    case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
    case ENAMETOOLONG:
        return "la ruta es demasiado larga";
    case ELOOP:
        return "hay demasiados enlaces simbolicos en la ruta";
    case EISDIR:
    case ENXIO:
    // noregular and enuso are negative, so they share this switch with errno values, which are
    // positive, without a clash.
    case noregular:
        return "no es un fichero normal";
    case EROFS:
        return "el sistema de ficheros es de solo lectura";
    case ENOSPC:
    case EDQUOT:
        return "no queda espacio en el disco";
    case EFBIG:
        return "el fichero supera el maximo que permite el sistema";
    case enuso:
        return "otro programa lo tiene abierto";
    default:
        return "error " + std::to_string(error) + " del sistema";
    }
}

void avisarfallo(int error) {
    if (error == ENOENT || error == EACCES) {
        avisar(sinping, avisoping);
    } else {
        avisar(sinsondeo, "no se ha podido hacer ping a algunos hosts: " + razon(error) + ".");
    }
}

// O_NOFOLLOW gives ELOOP for a link (open(2)).
void avisartrabajo(const char* nombre, int error) {
    Rechazo rechazo = error == ELOOP                                            ? Rechazo::enlace
                      : error == EISDIR || error == ENXIO || error == noregular ? Rechazo::noregular
                                                                                : Rechazo::sistema;
    // trabajo adds this reason only for Rechazo::sistema; the link and non-regular texts are
    // complete without it.
    trabajo(nombre, rechazo, ": " + razon(error));
}

void ventanacorta(std::size_t plazas, bool descriptores, unsigned long limite) {
    std::string cual = descriptores ? "descriptores abiertos (RLIMIT_NOFILE, ulimit -n"
                                    : "procesos del usuario (RLIMIT_NPROC, ulimit -u";
    std::string caben =
        plazas == 1 ? "solo cabe 1 sondeo" : "solo caben " + std::to_string(plazas) + " sondeos";
    decir(caben + " a la vez por el limite de " + cual + ": " + std::to_string(limite) +
          "); subirlo acortaria el barrido.");
}

} // namespace mensajes
