/*
 * Keeps a fixed array of probe places and threads two doubly linked lists through it by index, one
 * of waiting places and one of running places. Phase changes go through poner, which moves the
 * place between the lists and adjusts the running and neighbour counts, so reading a count never
 * scans the array. A place starts at pedir, passes through its phases and ends at liberar, which
 * puts its index back on the free stack.
 */
#include "plazas-posix.h"

#include <ctime>

namespace platform {

namespace {

bool antesporden(const Plaza& a, const Plaza& b) {
    return a.orden < b.orden;
}

bool antesporplazo(const Plaza& a, const Plaza& b) {
    return a.plazo < b.plazo;
}

} // namespace

Plazas::Plazas(std::size_t n) : sitios(n) {
    libres.reserve(n);
    // Filled from the highest index down, so that pop_back hands out place 0 first.
    for (std::size_t i = n; i > 0; --i) {
        libres.push_back(static_cast<std::uint32_t>(i - 1));
    }
}

std::size_t Plazas::size() const {
    return sitios.size();
}

Plaza& Plazas::operator[](std::size_t i) {
    return sitios[i];
}

std::size_t Plazas::indice(const Plaza& p) const {
    return static_cast<std::size_t>(&p - sitios.data());
}

Plaza* Plazas::begin() {
    return sitios.data();
}

Plaza* Plazas::end() {
    return sitios.data() + sitios.size();
}

Plaza* Plazas::de(std::uint32_t i) {
    return i == ninguna ? nullptr : &sitios[i];
}

Plaza* Plazas::pedir() {
    if (libres.empty()) {
        return nullptr;
    }
    // A free place is as new: made so, or reset when it was freed.
    Plaza* p = &sitios[libres.back()];
    libres.pop_back();
    p->orden = ++pedidos;
    poner(p, Fase::pendiente);
    return p;
}

Plazas::Lista* Plazas::listade(Fase f) {
    return f == Fase::pendiente ? &esperan : f == Fase::corriendo ? &corren : nullptr;
}

void Plazas::poner(Plaza* p, Fase f) {
    auto i = static_cast<std::uint32_t>(indice(*p));
    bool vecino = p->fase == Fase::arrancando || p->fase == Fase::corriendo;
    // The place must leave its list while p->fase still names that list; the old phase's counts
    // are likewise taken off before f is stored.
    if (Lista* l = listade(p->fase)) {
        sacar(l, i);
    }
    ncorriendo -= p->fase == Fase::corriendo;
    nvecinos -= p->enlace && vecino;
    p->fase = f;
    ncorriendo += f == Fase::corriendo;
    nvecinos += p->enlace && (f == Fase::arrancando || f == Fase::corriendo);
    if (f == Fase::pendiente) {
        meter(&esperan, i, antesporden);
    } else if (f == Fase::corriendo) {
        meter(&corren, i, antesporplazo);
    }
}

void Plazas::liberar(Plaza* p) {
    // Unlinking and uncounting need the old phase, enlace and links, so this comes before the
    // reset wipes them.
    poner(p, Fase::libre);
    *p = Plaza{};
    libres.push_back(static_cast<std::uint32_t>(indice(*p)));
}

// A place joins the end of its list, where a new probe's order and a new
// bound belong; one that goes before the last (a probe asked for again in its
// place) is put where its order says, from the front.
void Plazas::meter(Lista* l, std::uint32_t i, bool primero(const Plaza&, const Plaza&)) {
    Plaza& p = sitios[i];
    std::uint32_t tras = l->ultima;
    // Ties go behind: with bounds 5, 7 and 7 in the list, a new 7 is appended, while a 6 walks
    // from the front and lands after the 5.
    if (tras != ninguna && primero(p, sitios[tras])) {
        tras = ninguna;
        for (std::uint32_t j = l->primera; j != ninguna && !primero(p, sitios[j]);
             j = sitios[j].despues) {
            tras = j;
        }
    }
    p.antes = tras;
    p.despues = tras == ninguna ? l->primera : sitios[tras].despues;
    (tras == ninguna ? l->primera : sitios[tras].despues) = i;
    (p.despues == ninguna ? l->ultima : sitios[p.despues].antes) = i;
}

void Plazas::sacar(Lista* l, std::uint32_t i) {
    Plaza& p = sitios[i];
    (p.antes == ninguna ? l->primera : sitios[p.antes].despues) = p.despues;
    (p.despues == ninguna ? l->ultima : sitios[p.despues].antes) = p.antes;
    p.antes = p.despues = ninguna;
}

std::size_t Plazas::corriendo() const {
    return ncorriendo;
}

std::size_t Plazas::vecinos() const {
    return nvecinos;
}

Plaza* Plazas::siguiente() {
    return de(esperan.primera);
}

Plaza* Plazas::primera() {
    return de(corren.primera);
}

// Reads p's own link, so ask before moving p to another phase: sacar clears it.
Plaza* Plazas::tras(const Plaza* p) {
    return de(p->despues);
}

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace platform
