#include "rutas-linux.h"

#include "netlink-linux.h"

#include <cstring>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace rutas {

namespace {

// Routes read for the neighbour table at most; a machine with more is taken
// as if every host were on-link, the safe side.
constexpr std::size_t maxrutas = 65536;

struct Rutas {
    std::vector<vecindad::Ruta> leidas;
    bool llenas = false;
};

// A route of the local table that is this machine's, or of the main table.
int rutavecina(const nlmsghdr* m, void* datos) {
    const rtmsg* r = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(m));
    netlink::Atributos t = netlink::atributos(m, sizeof *r, RTA_MAX < 63 ? RTA_MAX : 63);
    std::uint32_t tabla =
        t.tabla[RTA_TABLE] != nullptr ? mnl_attr_get_u32(t.tabla[RTA_TABLE]) : r->rtm_table;
    bool local = tabla == RT_TABLE_LOCAL && r->rtm_type == RTN_LOCAL;
    if (r->rtm_family != AF_INET || (!local && tabla != RT_TABLE_MAIN) || r->rtm_dst_len > 32) {
        return MNL_CB_OK;
    }
    Rutas* rutas = static_cast<Rutas*>(datos);
    if (rutas->leidas.size() >= maxrutas) {
        rutas->llenas = true;
        return MNL_CB_OK;
    }
    vecindad::Ruta v{{0, 0, 0, 0}, r->rtm_dst_len, vecindad::Alcance::enlace};
    if (t.tabla[RTA_DST] != nullptr && mnl_attr_get_payload_len(t.tabla[RTA_DST]) == 4) {
        std::memcpy(v.red, mnl_attr_get_payload(t.tabla[RTA_DST]), 4);
    }
    // A multipath route counts as on-link, the safe side: its hops are not
    // looked into.
    bool pasarela = t.tabla[RTA_GATEWAY] != nullptr;
    // A route that sends nothing (blackhole, unreachable, prohibit) asks for
    // no neighbour either.
    bool muerta = r->rtm_type == RTN_BLACKHOLE || r->rtm_type == RTN_UNREACHABLE ||
                  r->rtm_type == RTN_PROHIBIT;
    v.alcance = local                ? vecindad::Alcance::local
                : pasarela || muerta ? vecindad::Alcance::lejos
                                     : vecindad::Alcance::enlace;
    rutas->leidas.push_back(v);
    return MNL_CB_OK;
}

} // namespace

std::vector<vecindad::Ruta> leerrutas() {
    Rutas rutas;
    mnl_socket* nl = netlink::abrir();
    if (nl == nullptr) {
        return {};
    }
    rtmsg todas{};
    todas.rtm_family = AF_INET;
    bool leidas = netlink::volcar(nl, RTM_GETROUTE, &todas, sizeof todas, rutavecina, &rutas);
    mnl_socket_close(nl);
    if (!leidas || rutas.llenas) {
        return {};
    }
    return rutas.leidas;
}

} // namespace rutas
