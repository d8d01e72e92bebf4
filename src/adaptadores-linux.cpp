// This machine's adapters read through rtnetlink (with libmnl): links, their
// IPv4 addresses and the main table's default routes; and the DNS servers as
// glibc's resolver reads /etc/resolv.conf, or systemd-resolved's list of the
// servers in use when /etc/resolv.conf names only its local stubs.
#include "adaptadores.h"
#include "netlink-linux.h"
#include "resolvconf.h"

// Before the kernel headers, which then leave out what it defines.
#include <net/if.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace red {

namespace {

// A carrier on the link (IFF_LOWER_UP of the kernel's flags).
constexpr unsigned conportadora = 0x10000;

// Copies a string attribute, stopping at the first NUL or at the payload's end, so an unterminated
// payload is never read past. An absent attribute gives an empty string, which lets callers pass
// table entries unchecked.
std::string texto(const nlattr* a) {
    if (a == nullptr) {
        return "";
    }
    const char* p = static_cast<const char*>(mnl_attr_get_payload(a));
    return std::string(p, strnlen(p, mnl_attr_get_payload_len(a)));
}

// Follows symbolic links; a path that cannot be reached counts as missing.
bool existe(const std::string& ruta) {
    return access(ruta.c_str(), F_OK) == 0;
}

// The kernel's hardware type decides first. Bridges and wireless cards also report ARPHRD_ETHER,
// so that case needs the link kind and sysfs to tell them apart.
Tipo tipode(unsigned short arp, const std::string& nombre, const std::string& clase) {
    switch (arp) {
    case ARPHRD_LOOPBACK:
        return Tipo::bucle;
    case ARPHRD_ETHER:
        if (clase == "bridge") {
            return Tipo::puente;
        }
        // A wireless device says so in its device tree, whatever its name.
        if (existe("/sys/class/net/" + nombre + "/wireless") ||
            existe("/sys/class/net/" + nombre + "/phy80211")) {
            return Tipo::inalambrica;
        }
        return Tipo::ethernet;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return Tipo::inalambrica;
    case ARPHRD_PPP:
        return Tipo::ppp;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    // Devices without a link-layer header, such as tun and WireGuard ones.
    case ARPHRD_NONE:
        return Tipo::tunel;
    default:
        return Tipo::otro;
    }
}

// Callback of the link dump: appends one Adaptador for each message, its addresses and gateways
// left empty for the later dumps to fill.
int enlace(const nlmsghdr* m, void* datos) {
    const ifinfomsg* i = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(m));
    netlink::Atributos t = netlink::atributos(m, sizeof *i, IFLA_MAX < 63 ? IFLA_MAX : 63);
    std::string clase;
    if (t.tabla[IFLA_LINKINFO] != nullptr) {
        netlink::Atributos info = netlink::anidados(t.tabla[IFLA_LINKINFO], IFLA_INFO_MAX);
        clase = texto(info.tabla[IFLA_INFO_KIND]);
    }
    Adaptador a{};
    a.indice = static_cast<unsigned>(i->ifi_index);
    a.nombre = texto(t.tabla[IFLA_IFNAME]);
    a.tipo = tipode(i->ifi_type, a.nombre, clase);
    a.habilitado = (i->ifi_flags & IFF_UP) != 0;
    // The carrier attribute wins when the kernel sends it; the flag bit stands in for it
    // otherwise.
    a.conectado = t.tabla[IFLA_CARRIER] != nullptr ? mnl_attr_get_u8(t.tabla[IFLA_CARRIER]) != 0
                                                   : (i->ifi_flags & conportadora) != 0;
    static_cast<Maquina*>(datos)->adaptadores.push_back(a);
    return MNL_CB_OK;
}

// The pointer leads into the vector, so it holds only until an adapter is added or the list is
// sorted. Null when the index is not listed.
Adaptador* buscar(Maquina* m, unsigned indice) {
    for (Adaptador& a : m->adaptadores) {
        if (a.indice == indice) {
            return &a;
        }
    }
    return nullptr;
}

int direccion(const nlmsghdr* m, void* datos) {
    const ifaddrmsg* i = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(m));
    if (i->ifa_family != AF_INET) {
        return MNL_CB_OK;
    }
    netlink::Atributos t = netlink::atributos(m, sizeof *i, IFA_MAX < 63 ? IFA_MAX : 63);
    // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is ours.
    const nlattr* a = t.tabla[IFA_LOCAL] != nullptr ? t.tabla[IFA_LOCAL] : t.tabla[IFA_ADDRESS];
    Adaptador* adaptador = buscar(static_cast<Maquina*>(datos), i->ifa_index);
    // An interface created after the link dump has no entry here: its address is skipped and the
    // dump goes on.
    if (a == nullptr || adaptador == nullptr || mnl_attr_get_payload_len(a) != 4) {
        return MNL_CB_OK;
    }
    Direccion d{};
    std::memcpy(d.bytes, mnl_attr_get_payload(a), 4);
    d.prefijo = i->ifa_prefixlen;
    adaptador->direcciones.push_back(d);
    return MNL_CB_OK;
}

// `via` points to 4 address bytes, or is null for a hop without an IPv4 gateway, which adds
// nothing.
void anadirpasarela(Maquina* m, unsigned indice, const void* via, std::uint32_t metrica) {
    Adaptador* a = buscar(m, indice);
    if (a == nullptr || via == nullptr) {
        return;
    }
    Pasarela p{};
    std::memcpy(p.bytes, via, 4);
    p.metrica = metrica;
    a->pasarelas.push_back(p);
}

// Each next hop of a multipath route, under its own link.
void saltos(Maquina* m, const nlattr* multiple, std::uint32_t metrica) {
    const char* p = static_cast<const char*>(mnl_attr_get_payload(multiple));
    std::size_t resta = mnl_attr_get_payload_len(multiple);
    while (resta >= sizeof(rtnexthop)) {
        rtnexthop salto;
        // Copied out rather than read through a cast pointer, so the buffer's alignment does not
        // matter.
        std::memcpy(&salto, p, sizeof salto);
        // A length below the header's own could stall the walk, and one beyond the remainder would
        // read outside the attribute; either ends it, keeping the hops already added.
        if (salto.rtnh_len < sizeof salto || salto.rtnh_len > resta) {
            return;
        }
        const char* a = p + RTNH_ALIGN(sizeof salto);
        const char* fin = p + salto.rtnh_len;
        const void* via = nullptr;
        while (a + sizeof(rtattr) <= fin) {
            rtattr ra;
            std::memcpy(&ra, a, sizeof ra);
            if (ra.rta_len < sizeof ra || a + ra.rta_len > fin) {
                break;
            }
            // RTA_LENGTH(4) is 8: a 4-byte attribute header and an IPv4 address, which
            // RTA_LENGTH(0) then steps to.
            if (ra.rta_type == RTA_GATEWAY && ra.rta_len == RTA_LENGTH(4)) {
                via = a + RTA_LENGTH(0);
            }
            a += RTA_ALIGN(ra.rta_len);
        }
        anadirpasarela(m, static_cast<unsigned>(salto.rtnh_ifindex), via, metrica);
        std::size_t paso = RTNH_ALIGN(salto.rtnh_len);
        // Compared before subtracting, as `resta` is unsigned and would wrap. Two hops of 16
        // bytes: 32 remain, the first step leaves 16, and the second, 16 >= 16, ends the walk.
        if (paso >= resta) {
            return;
        }
        p += paso;
        resta -= paso;
    }
}

int ruta(const nlmsghdr* m, void* datos) {
    const rtmsg* r = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(m));
    netlink::Atributos t = netlink::atributos(m, sizeof *r, RTA_MAX < 63 ? RTA_MAX : 63);
    // rtm_table has only 8 bits, so the attribute, which holds the full table number, takes
    // precedence.
    std::uint32_t tabla =
        t.tabla[RTA_TABLE] != nullptr ? mnl_attr_get_u32(t.tabla[RTA_TABLE]) : r->rtm_table;
    // A destination length of 0 is what marks a default route.
    if (r->rtm_family != AF_INET || r->rtm_dst_len != 0 || r->rtm_type != RTN_UNICAST ||
        tabla != RT_TABLE_MAIN) {
        return MNL_CB_OK;
    }
    // The kernel leaves the priority out when it is 0.
    std::uint32_t metrica =
        t.tabla[RTA_PRIORITY] != nullptr ? mnl_attr_get_u32(t.tabla[RTA_PRIORITY]) : 0;
    Maquina* maquina = static_cast<Maquina*>(datos);
    if (t.tabla[RTA_MULTIPATH] != nullptr) {
        saltos(maquina, t.tabla[RTA_MULTIPATH], metrica);
    } else if (t.tabla[RTA_OIF] != nullptr && t.tabla[RTA_GATEWAY] != nullptr &&
               mnl_attr_get_payload_len(t.tabla[RTA_GATEWAY]) == 4) {
        anadirpasarela(maquina, mnl_attr_get_u32(t.tabla[RTA_OIF]),
                       mnl_attr_get_payload(t.tabla[RTA_GATEWAY]), metrica);
    }
    return MNL_CB_OK;
}

// Links must come first, since addresses and routes are attached to adapters by index; if that
// dump fails, neither is asked for. Without a socket the list stays empty.
void leerenlaces(Maquina* m) {
    mnl_socket* nl = netlink::abrir();
    if (nl == nullptr) {
        return;
    }
    ifinfomsg enlaces{};
    enlaces.ifi_family = AF_UNSPEC;
    ifaddrmsg direcciones{};
    direcciones.ifa_family = AF_INET;
    rtmsg rutas{};
    rutas.rtm_family = AF_INET;
    if (netlink::volcar(nl, RTM_GETLINK, &enlaces, sizeof enlaces, enlace, m)) {
        // Sorted before the next dumps, while the adapters are still without addresses and
        // gateways.
        std::sort(m->adaptadores.begin(), m->adaptadores.end(),
                  [](const Adaptador& a, const Adaptador& b) { return a.indice < b.indice; });
        netlink::volcar(nl, RTM_GETADDR, &direcciones, sizeof direcciones, direccion, m);
        netlink::volcar(nl, RTM_GETROUTE, &rutas, sizeof rutas, ruta, m);
    }
    mnl_socket_close(nl);
    for (Adaptador& a : m->adaptadores) {
        // Stable, so gateways of equal metric keep the order the kernel gave them: 600, 100 (A),
        // 100 (B) becomes A, B, 600.
        std::stable_sort(
            a.pasarelas.begin(), a.pasarelas.end(),
            [](const Pasarela& x, const Pasarela& y) { return x.metrica < y.metrica; });
    }
}

// Gives 0 for an unknown name, the same value that means no zone in Servidor.
unsigned indicede(const char* nombre) {
    return if_nametoindex(nombre);
}

// A file that cannot be opened reaches leerresolv as a null stream, so that function must go on
// accepting one. The "e" mode keeps the descriptor from programs started meanwhile.
std::vector<Servidor> leerfichero(const char* ruta) {
    std::FILE* f = std::fopen(ruta, "re");
    std::vector<Servidor> s = leerresolv(f, indicede);
    if (f != nullptr) {
        std::fclose(f);
    }
    return s;
}

} // namespace

// Servers go to the machine's own list; the per-adapter `servidores` stay empty here.
Maquina leermaquina() {
    Maquina m;
    leerenlaces(&m);
    m.servidores = leerfichero("/etc/resolv.conf");
    // systemd-resolved's stub answers from the servers it lists here.
    const char* enlace = "/run/systemd/resolve/resolv.conf";
    // The second list replaces the first instead of adding to it. Checking that the file exists
    // keeps the stubs when there is nothing to put in their place.
    if (solostubs(m.servidores) && existe(enlace)) {
        m.servidores = leerfichero(enlace);
    }
    return m;
}

} // namespace red
