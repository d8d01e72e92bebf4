/* The bare cost of a sweep: bucle WIDTH LIST starts `ping -n -c 4 -i 0.2 -W 1
   -- HOST` for each word of LIST, WIDTH at a time, each with its output in a
   report of its own, reaps it and reads the report back. It prints how many
   reports hold a "received" line. Nothing else: no bound, no signals, no
   report in another layout, no verdict. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("uso: bucle ANCHO LISTA\n", stderr);
        return 2;
    }
    int ancho = atoi(argv[1]);
    FILE* lista = fopen(argv[2], "r");
    pid_t* pids = calloc((size_t)ancho, sizeof *pids);
    if (ancho < 1 || lista == NULL || pids == NULL) {
        return 2;
    }
    char host[128];
    int corriendo = 0;
    int fin = 0;
    long respuestas = 0;
    for (;;) {
        while (!fin && corriendo < ancho) {
            if (fscanf(lista, "%127s", host) != 1) {
                fin = 1;
                break;
            }
            int hueco = 0;
            while (pids[hueco] != 0) {
                ++hueco;
            }
            char nombre[32];
            snprintf(nombre, sizeof nombre, "informe%d.txt", hueco);
            pid_t p = fork();
            if (p == 0) {
                int fd = open(nombre, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
                    _exit(126);
                }
                close(fd);
                execlp("ping", "ping", "-n", "-c", "4", "-i", "0.2", "-W", "1", "--", host,
                       (char*)NULL);
                _exit(127);
            }
            if (p < 0) {
                return 1;
            }
            pids[hueco] = p;
            ++corriendo;
        }
        if (corriendo == 0) {
            break;
        }
        int estado;
        pid_t p = wait(&estado);
        int hueco = 0;
        while (pids[hueco] != p) {
            ++hueco;
        }
        pids[hueco] = 0;
        --corriendo;
        char nombre[32];
        char datos[4096];
        snprintf(nombre, sizeof nombre, "informe%d.txt", hueco);
        int fd = open(nombre, O_RDONLY);
        ssize_t n = fd >= 0 ? read(fd, datos, sizeof datos) : -1;
        if (fd >= 0) {
            close(fd);
        }
        respuestas += n > 0 && memmem(datos, (size_t)n, " received", 9) != NULL;
    }
    printf("%ld\n", respuestas);
    return 0;
}
