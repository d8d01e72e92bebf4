// diagred: the menu of the three network checks.
#include "funciones.h"
#include "lectura.h"

#include <cstdio>

int main() {
    // Standard error is written as each line is said, wherever it goes:
    // Windows' C library buffers it when it is a file or a pipe, and a line
    // would then stand after what followed it, or be lost with the program.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    int opcion = 0;
    for (;;) {
        std::puts("Especifica que opcion quieres tomar con un numero :");
        std::puts("(1) Mostrar las maquinas que responden a un ping de una red");
        std::puts("(2) Muestra la configuracion de red de la maquina local:");
        std::puts("(3) Lanzar pings a dos dns y mostrar cual de los dos responde antes");
        std::puts("(0) Salir del programa");
        std::putchar('\n');
        std::fflush(stdout);
        int leido = leernumero(stdin, &opcion);
        if (leido == EOF) {
            return 0;
        }
        if (leido == 0) {
            // No number here: the line is dropped and the menu shown again.
            descartarlinea(stdin);
            continue;
        }
        switch (opcion) {
        case 0:
            return 0;
        case 1:
            std::puts("Has elegido:\nMostrar las maquinas que responden a un ping de una red.\n");
            std::puts("Introduce la ruta donde esta el archivo de las ip's a leer.");
            keepalive();
            break;
        case 2:
            std::puts("Has elegido: \nMuestra la configuracion de red de la maquina local:");
            interfaces();
            break;
        case 3:
            std::puts(
                "Has elegido: \nLanzar pings a dos dns y mostrar cual de los dos responde antes");
            dnscheck();
            break;
        default:
            break;
        }
    }
}
