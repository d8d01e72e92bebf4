/*
 * Sends rtnetlink dump requests and hands each reply message to a callback, which can then index
 * that message's attributes by type. A socket from `abrir` goes to `volcar`, whose callback may
 * call `atributos`, then `anidados` on an entry that holds others. The tables point into the
 * receive buffer, so they must not outlive the callback.
 */
#include "netlink-linux.h"

#include <cstring>
#include <ctime>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

namespace netlink {

namespace {

// Seconds the kernel may take to answer one dump.
constexpr int limitevolcado = 5;

// Room for one read of a dump: the kernel fills at most this much at a time.
constexpr std::size_t tamvolcado = 32768;

int guardar(const nlattr* a, void* datos) {
    Atributos* t = static_cast<Atributos*>(datos);
    int tipo = mnl_attr_get_type(a);
    // Types beyond the table are skipped, not failed: with `maximo` 100, type 64 is still dropped.
    // A repeated type keeps its last attribute.
    if (tipo >= 0 && tipo <= t->maximo && tipo < 64) {
        t->tabla[tipo] = a;
    }
    return MNL_CB_OK;
}

} // namespace

mnl_socket* abrir() {
    mnl_socket* nl = mnl_socket_open(NETLINK_ROUTE);
    if (nl == nullptr) {
        return nullptr;
    }
    timeval limite{limitevolcado, 0};
    // Bounds each receive separately, so a dump of several reads may last longer than 5 s.
    setsockopt(mnl_socket_get_fd(nl), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) != 0) {
        mnl_socket_close(nl);
        return nullptr;
    }
    return nl;
}

bool volcar(mnl_socket* nl, std::uint16_t tipo, const void* cabecera, std::size_t largo,
            Analizar cada, void* datos) {
    std::vector<char> buf(tamvolcado);
    nlmsghdr* m = mnl_nlmsg_put_header(buf.data());
    m->nlmsg_type = tipo;
    m->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // `mnl_cb_run` fails on a reply carrying another sequence number.
    unsigned secuencia = static_cast<unsigned>(std::time(nullptr)) + tipo;
    m->nlmsg_seq = secuencia;
    std::memcpy(mnl_nlmsg_put_extra_header(m, largo), cabecera, largo);
    if (mnl_socket_sendto(nl, m, m->nlmsg_len) < 0) {
        return false;
    }
    unsigned puerto = mnl_socket_get_portid(nl);
    for (;;) {
        ssize_t n = mnl_socket_recvfrom(nl, buf.data(), buf.size());
        if (n <= 0) {
            return false;
        }
        int r = mnl_cb_run(buf.data(), static_cast<std::size_t>(n), secuencia, puerto, cada, datos);
        // Comes from the kernel's end-of-dump message, or from `cada` stopping early.
        if (r == MNL_CB_STOP) {
            return true;
        }
        if (r < 0) {
            return false;
        }
    }
}

Atributos atributos(const nlmsghdr* m, std::size_t cabecera, int maximo) {
    // Zeroed, so an absent attribute reads as null.
    Atributos t{};
    t.maximo = maximo;
    mnl_attr_parse(m, static_cast<unsigned>(cabecera), guardar, &t);
    return t;
}

Atributos anidados(const nlattr* a, int maximo) {
    Atributos t{};
    t.maximo = maximo;
    mnl_attr_parse_nested(a, guardar, &t);
    return t;
}

} // namespace netlink
