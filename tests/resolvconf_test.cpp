// Unit tests of the resolver file reader: a table of resolv.conf texts and the
// servers glibc's resolver takes from each. Where the test may make a mount
// namespace (as root), each text is also put in place of /etc/resolv.conf and
// read by glibc's own res_ninit, which must agree with the table.
#include "flujo.h"
#include "resolvconf.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

unsigned indice(const char* nombre) {
    return if_nametoindex(nombre);
}

std::string texto(bool v6, const void* bytes, unsigned zona) {
    char b[INET6_ADDRSTRLEN];
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, b, sizeof b);
    std::string t = b;
    if (zona != 0) {
        t += "%" + std::to_string(zona);
    }
    return t;
}

std::string leidos(const std::string& contenido) {
    std::FILE* f = std::tmpfile();
    std::fwrite(contenido.data(), 1, contenido.size(), f);
    std::rewind(f);
    std::string t;
    for (const red::Servidor& s : red::leerresolv(f, indice)) {
        t += texto(s.v6, s.bytes, s.zona) + " ";
    }
    std::fclose(f);
    return t;
}

// What glibc reads from the text as /etc/resolv.conf, in a child that puts it
// there in a mount namespace of its own; "-" when that cannot be done. With no
// server glibc reports its default, 127.0.0.1.
std::string glibc(const std::string& contenido) {
    std::string camino = plantilla("resolv");
    char* ruta = camino.data();
    int fd = mkstemp(ruta);
    if (fd < 0 ||
        write(fd, contenido.data(), contenido.size()) != static_cast<ssize_t>(contenido.size())) {
        return "-";
    }
    close(fd);
    int tubo[2];
    if (pipe(tubo) != 0) {
        return "-";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(tubo[0]);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(ruta, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            _exit(2);
        }
        struct __res_state estado;
        std::memset(&estado, 0, sizeof estado);
        if (res_ninit(&estado) != 0) {
            _exit(3);
        }
        std::string t;
        for (int i = 0; i < estado.nscount; ++i) {
            if (estado.nsaddr_list[i].sin_family == AF_INET) {
                t += texto(false, &estado.nsaddr_list[i].sin_addr, 0) + " ";
            } else if (estado._u._ext.nsaddrs[i] != nullptr) {
                const sockaddr_in6* s = estado._u._ext.nsaddrs[i];
                t += texto(true, &s->sin6_addr, s->sin6_scope_id) + " ";
            }
        }
        if (write(tubo[1], t.data(), t.size()) < 0) {
            _exit(4);
        }
        _exit(0);
    }
    close(tubo[1]);
    std::string t;
    char b[512];
    ssize_t n;
    while ((n = read(tubo[0], b, sizeof b)) > 0) {
        t.append(b, static_cast<std::size_t>(n));
    }
    close(tubo[0]);
    int estado = 0;
    waitpid(pid, &estado, 0);
    unlink(ruta);
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? t : "-";
}

struct Caso {
    std::string contenido;
    const char* servidores;
};

const std::vector<Caso>& casos() {
    static const std::vector<Caso> c = {
        {"nameserver 203.0.113.1\n", "203.0.113.1 "},
        {"nameserver\t203.0.113.1\nnameserver  \t 203.0.113.2   # comentario\n",
         "203.0.113.1 203.0.113.2 "},
        {"nameserver 203.0.113.1", "203.0.113.1 "},
        // The keyword only at the very start of a line, followed by a blank.
        {" nameserver 203.0.113.1\n\tnameserver 203.0.113.2\n", ""},
        {"nameservers 203.0.113.1\nnameserver\n"
         "NAMESERVER 203.0.113.2\n",
         ""},
        // The address ends only at a blank, a tab or the line's end.
        {"nameserver 203.0.113.1\r\n", ""},
        {"nameserver 203.0.113.1#x\nnameserver 203.0.113.2;x\n", ""},
        {"nameserver 203.0.113.1\v\nnameserver 203.0.113.2\f\n", ""},
        {"nameserver dns.example\nnameserver 203.0.113.256\nnameserver 203.0.113.1\n",
         "203.0.113.1 "},
        // Every form inet_aton takes.
        {"nameserver 127.1\nnameserver 010.0.0.1\nnameserver 1.2.3\n",
         "127.0.0.1 8.0.0.1 1.2.0.3 "},
        {"nameserver ::1\nnameserver fe80::1%lo\nnameserver fe80::1%02\n",
         "::1 fe80::1%1 fe80::1%2 "},
        // A zone's name only for a link-local address; a number for any.
        {"nameserver 2001:db8::1%lo\nnameserver 2001:db8::1%2\n", "2001:db8::1 2001:db8::1%2 "},
        // An interface's name is a zone of link-local unicast (fe80::/10) and
        // of interface- and link-local multicast (ff01::, ff02::) only.
        {"nameserver ff02::1%lo\nnameserver ff01::1%lo\nnameserver ff05::1%lo\n",
         "ff02::1%1 ff01::1%1 ff05::1 "},
        {"nameserver febf::1%lo\nnameserver fec0::1%lo\nnameserver fe40::1%lo\n",
         "febf::1%1 fec0::1 fe40::1 "},
        {"nameserver 2080::1%lo\n", "2080::1 "},
        // A zone's number: decimal digits only, up to 2^32 - 1.
        {"nameserver 2001:db8::1%12\nnameserver 2001:db8::1%+2\nnameserver "
         "2001:db8::1%4294967295\n",
         "2001:db8::1%12 2001:db8::1 2001:db8::1%4294967295 "},
        {"nameserver 2001:db8::1%4294967296\nnameserver 2001:db8::1%12x\n",
         "2001:db8::1 2001:db8::1 "},
        {"nameserver 2001:db8::1%9\nnameserver 2001:db8::1%0\n", "2001:db8::1%9 2001:db8::1 "},
        // A text longer than any address is no server.
        {"nameserver " + std::string(300, '1') + "\nnameserver 127.0.0.1\n", "127.0.0.1 "},
        // Any other line is no server, whatever the line before held.
        {"nameserver 203.0.113.1\n# otra\nnameserverx\n", "203.0.113.1 "},
        // Long runs of other figures are kept whole.
        {"nameserver 1111:2222:3333:4444:5555:6666:7777:8888\n",
         "1111:2222:3333:4444:5555:6666:7777:8888 "},
        // An address of one figure; a keyword with nothing after it.
        {"nameserver 1\nnameserver \nnameserver\t\n", "0.0.0.1 "},
        // What follows the keyword without a blank, or the address after a
        // NUL byte, is the rest of that line, never a line of its own.
        {"nameserverxnameserver 203.0.113.1\n# otra\nnameserver 203.0.113.2\n", "203.0.113.2 "},
        {std::string("nameserver 203.0.113.1\0nameserver 203.0.113.2\n", 46), "203.0.113.1 "},
        {"nameserver fe80::1%0x2\nnameserver fe80::1%nadie\nnameserver fe80::1%lo\r\n",
         "fe80::1 fe80::1 fe80::1 "},
        {std::string("nameserver 203.0.113.1\0 203.0.113.2\n", 36), "203.0.113.1 "},
        // Comments, and a long line read as one line, however long.
        {"# nameserver 203.0.113.9\n;nameserver 203.0.113.8\n", ""},
        {"#" + std::string(5000, 'x') + " nameserver 203.0.113.9\nnameserver 203.0.113.1\n",
         "203.0.113.1 "},
        {std::string(300, 'x') + "\nnameserver " + std::string(200, '1') +
             "\nnameserver 203.0.113.1\n",
         "203.0.113.1 "},
        // Zeros, however many, as glibc reads them: before a figure they
        // change nothing, within one they make it too large.
        {"nameserver fe80::1%" + std::string(200, '0') + "1\nnameserver 0" + std::string(200, '0') +
             "177.0.0.1\nnameserver 0x" + std::string(100, '0') + "7f.1\n",
         "fe80::1%1 127.0.0.1 127.0.0.1 "},
        {"nameserver 1" + std::string(40, '0') +
             ".0.0.1\nnameserver fe80::" + std::string(40, '0') + "1\nnameserver fe80::1%1" +
             std::string(40, '0') + "\nnameserver 203.0.113.1\n",
         "fe80::1 203.0.113.1 "},
        // The first three servers only.
        {"nameserver 203.0.113.1\nnameserver 203.0.113.2\nnameserver 203.0.113.3\n"
         "nameserver 203.0.113.4\n",
         "203.0.113.1 203.0.113.2 203.0.113.3 "},
    };
    return c;
}

TEST(LeerResolv, ReadsWhatGlibcReads) {
    for (const Caso& c : casos()) {
        EXPECT_EQ(leidos(c.contenido), c.servidores) << c.contenido.substr(0, 80);
    }
}

TEST(LeerResolv, AgreesWithGlibcItself) {
    if (geteuid() != 0 || glibc("nameserver 203.0.113.1\n") == "-") {
        GTEST_SKIP() << "hace falta root para poner un resolv.conf de prueba";
    }
    for (const Caso& c : casos()) {
        std::string esperado = *c.servidores != '\0' ? c.servidores : "127.0.0.1 ";
        EXPECT_EQ(glibc(c.contenido), esperado) << c.contenido.substr(0, 80);
    }
}

TEST(LeerResolv, OnlyStubs) {
    auto stubs = [](const char* contenido) {
        std::FILE* f = std::tmpfile();
        std::fputs(contenido, f);
        std::rewind(f);
        bool r = red::solostubs(red::leerresolv(f, indice));
        std::fclose(f);
        return r;
    };
    EXPECT_TRUE(stubs("nameserver 127.0.0.53\n"));
    EXPECT_TRUE(stubs("nameserver 127.0.0.53\nnameserver 127.0.0.54\n"));
    EXPECT_FALSE(stubs("nameserver 127.0.0.53\nnameserver 203.0.113.1\n"));
    EXPECT_FALSE(stubs("nameserver 127.0.0.1\n"));
    for (const char* otro :
         {"nameserver 127.1.0.53\n", "nameserver 127.0.1.53\n", "nameserver 128.0.0.53\n",
          "nameserver 127.0.0.55\n", "nameserver 7f00:35::\n"}) {
        EXPECT_FALSE(stubs(otro)) << otro;
    }
    EXPECT_FALSE(stubs(""));
}

} // namespace
