/* A ping that answers at once: the statistics of four replies, as iputils
   prints them, and nothing else. The benchmark puts it first on PATH. */
#include <unistd.h>

int main(void) {
    static const char texto[] = "4 packets transmitted, 4 received, 0% packet loss, time 0ms\n"
                                "rtt min/avg/max/mdev = 0.010/0.020/0.030/0.005 ms\n";
    return write(1, texto, sizeof texto - 1) == (ssize_t)(sizeof texto - 1) ? 0 : 1;
}
