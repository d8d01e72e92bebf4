// rtnetlink dumps through libmnl (rtnetlink(7), libmnl's examples): a socket
// that waits a bounded time for the kernel, one dump of a kind with each of
// its messages handed on, and the attributes of one message by type.
#ifndef DIAGRED_NETLINK_LINUX_H
#define DIAGRED_NETLINK_LINUX_H

#include <cstddef>
#include <cstdint>
#include <libmnl/libmnl.h>

namespace netlink {

using Analizar = int (*)(const nlmsghdr* m, void* datos);

// A socket of rtnetlink, bound, whose reads wait a bounded time for the
// kernel; null when there is none. mnl_socket_close closes it.
mnl_socket* abrir();

// Asks the kernel for a dump of one kind, with `cabecera` (`largo` bytes)
// after the message's header, and hands each message to `cada`. False when
// the dump could not be read to its end.
bool volcar(mnl_socket* nl, std::uint16_t tipo, const void* cabecera, std::size_t largo,
            Analizar cada, void* datos);

// The attributes of one message, by type, up to `maximo` (63 at most).
struct Atributos {
    const nlattr* tabla[64];
    int maximo;
};

// The attributes that follow a message's `cabecera` bytes of its own.
Atributos atributos(const nlmsghdr* m, std::size_t cabecera, int maximo);

// The attributes nested in attribute `a`.
Atributos anidados(const nlattr* a, int maximo);

} // namespace netlink

#endif
