// This machine's adapters read through the IP helper API: each adapter with
// its addresses, gateways and DNS servers from GetAdaptersAddresses, its
// administrative and media state from the interface table.
#include "adaptadores.h"
#include "consola-win32.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

// After the system headers it is built on.
#include <iphlpapi.h>
#include <netioapi.h>

namespace red {

namespace {

// Tries before giving up on a list that keeps growing between two calls.
constexpr int intentos = 4;

Tipo tipo(IFTYPE t) {
    switch (t) {
    case IF_TYPE_ETHERNET_CSMACD:
        return Tipo::ethernet;
    case IF_TYPE_IEEE80211:
        return Tipo::inalambrica;
    case IF_TYPE_SOFTWARE_LOOPBACK:
        return Tipo::bucle;
    case IF_TYPE_TUNNEL:
        return Tipo::tunel;
    case IF_TYPE_PPP:
        return Tipo::ppp;
    default:
        return Tipo::otro;
    }
}

// False for a null socket address or another family, and then `bytes` is left as it was.
bool ipv4(const SOCKET_ADDRESS& a, std::uint8_t* bytes) {
    if (a.lpSockaddr == nullptr || a.lpSockaddr->sa_family != AF_INET) {
        return false;
    }
    const auto* s = reinterpret_cast<const sockaddr_in*>(a.lpSockaddr);
    std::memcpy(bytes, &s->sin_addr, 4);
    return true;
}

// Clears *s first, so an IPv4 server comes out with v6 false, zone 0 and an empty `escrito`: the
// API gives no written text to keep. False when the address is neither IPv4 nor IPv6.
bool servidor(const SOCKET_ADDRESS& a, Servidor* s) {
    *s = Servidor{};
    if (ipv4(a, s->bytes)) {
        return true;
    }
    if (a.lpSockaddr == nullptr || a.lpSockaddr->sa_family != AF_INET6) {
        return false;
    }
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(a.lpSockaddr);
    s->v6 = true;
    std::memcpy(s->bytes, &s6->sin6_addr, 16);
    s->zona = s6->sin6_scope_id;
    return true;
}

void estado(const IP_ADAPTER_ADDRESSES& a, Adaptador* d) {
    MIB_IF_ROW2 fila{};
    // The row is found by its index because the LUID stays zero; with a LUID set, the index would
    // be ignored.
    fila.InterfaceIndex = a.IfIndex;
    if (GetIfEntry2(&fila) == NO_ERROR) {
        d->habilitado = fila.AdminStatus == NET_IF_ADMIN_STATUS_UP;
        // An unknown media state counts as connected unless the adapter is operationally down. The
        // fallback below is stricter: there a dormant adapter is enabled but not connected.
        d->conectado = fila.MediaConnectState != MediaConnectStateDisconnected &&
                       a.OperStatus != IfOperStatusDown;
    } else {
        d->habilitado = a.OperStatus != IfOperStatusDown;
        d->conectado = a.OperStatus == IfOperStatusUp;
    }
}

// Copies what it keeps out of the API's linked lists, which live in the caller's buffer, so the
// result outlives it. IPv6 unicast addresses and gateways are skipped; DNS servers of both
// families stay.
Adaptador adaptador(const IP_ADAPTER_ADDRESSES& a) {
    Adaptador d{};
    d.indice = a.IfIndex;
    d.nombre = platform::estrecho(a.FriendlyName);
    d.tipo = tipo(a.IfType);
    estado(a, &d);
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a.FirstUnicastAddress; u != nullptr; u = u->Next) {
        Direccion x{};
        if (ipv4(u->Address, x.bytes)) {
            x.prefijo = u->OnLinkPrefixLength;
            d.direcciones.push_back(x);
        }
    }
    for (const IP_ADAPTER_GATEWAY_ADDRESS* g = a.FirstGatewayAddress; g != nullptr; g = g->Next) {
        Pasarela p{};
        if (ipv4(g->Address, p.bytes)) {
            // The metric is the interface's, the same for each gateway here, so the list is in
            // ascending order without a sort.
            p.metrica = a.Ipv4Metric;
            d.pasarelas.push_back(p);
        }
    }
    for (const IP_ADAPTER_DNS_SERVER_ADDRESS* s = a.FirstDnsServerAddress; s != nullptr;
         s = s->Next) {
        Servidor x;
        if (servidor(s->Address, &x)) {
            d.servidores.push_back(x);
        }
    }
    return d;
}

} // namespace

Maquina leermaquina() {
    Maquina m;
    ULONG largo = 16384;
    std::vector<unsigned char> buf;
    ULONG r = ERROR_BUFFER_OVERFLOW;
    // `r` starts as an overflow so that the first try runs. A short buffer makes the call put the
    // size it needs in `largo`: if 20000 bytes are needed, the try with 16384 fails and the next
    // one resizes to 20000.
    for (int i = 0; i < intentos && r == ERROR_BUFFER_OVERFLOW; ++i) {
        buf.resize(largo);
        r = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &largo);
    }
    // Any other error, or an overflow on the last try, gives a machine without adapters.
    if (r != NO_ERROR) {
        return m;
    }
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a != nullptr; a = a->Next) {
        m.adaptadores.push_back(adaptador(*a));
    }
    std::stable_sort(m.adaptadores.begin(), m.adaptadores.end(),
                     [](const Adaptador& x, const Adaptador& y) { return x.indice < y.indice; });
    return m;
}

} // namespace red
