/* The floor of a live sweep: arranques THREADS LIST starts `ping -n -c 4 -i
   0.2 -W 1 -- HOST` once for each line of LIST, from THREADS threads at once,
   its output on /dev/null, and reaps them all. It prints how many ended with
   status 0 (the host answered). Nothing else: no window, no bound, no output
   read, no verdict. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static char** hosts;
static long nhosts;
static atomic_long siguiente;
static posix_spawn_file_actions_t acciones;

static void* arrancar(void* nada) {
    (void)nada;
    for (long i; (i = atomic_fetch_add(&siguiente, 1)) < nhosts;) {
        char* argumentos[] = {"ping", "-n", "-c", "4", "-i", "0.2", "-W", "1", "--", hosts[i],
                              NULL};
        pid_t pid;
        if (posix_spawnp(&pid, "ping", &acciones, NULL, argumentos, environ) != 0) {
            perror("posix_spawnp");
            exit(2);
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("uso: arranques HILOS LISTA\n", stderr);
        return 2;
    }
    int nhilos = atoi(argv[1]);
    FILE* lista = fopen(argv[2], "r");
    if (nhilos < 1 || lista == NULL) {
        return 2;
    }
    char linea[128];
    long cabe = 0;
    while (fgets(linea, sizeof linea, lista) != NULL) {
        linea[strcspn(linea, "\r\n")] = '\0';
        if (linea[0] == '\0') {
            continue;
        }
        if (nhosts == cabe) {
            cabe = cabe ? 2 * cabe : 1024;
            hosts = realloc(hosts, (size_t)cabe * sizeof *hosts);
        }
        hosts[nhosts++] = strdup(linea);
    }
    fclose(lista);
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, 1, 2);
    pthread_t* hilos = calloc((size_t)nhilos, sizeof *hilos);
    for (int i = 0; i < nhilos; ++i) {
        pthread_create(&hilos[i], NULL, arrancar, NULL);
    }
    // Every start made first: a wait before the first would find no child.
    for (int i = 0; i < nhilos; ++i) {
        pthread_join(hilos[i], NULL);
    }
    long vivos = 0;
    for (long n = 0; n < nhosts; ++n) {
        int estado;
        if (wait(&estado) < 0) {
            perror("wait");
            return 2;
        }
        vivos += WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    }
    printf("%ld\n", vivos);
    return 0;
}
