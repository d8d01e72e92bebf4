// Unit tests of the POSIX stand-ins: the ping report, the ping run against a
// fake utility and the real one on loopback, and the configuration report's
// pieces.
#include "funciones.h"
#include "platform-posix.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. KilledAtTheBound
// relies on this: once a process is gone, reading its /proc entry yields "".
std::string leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Rewinds first, so the whole stream is returned wherever the writer left off. The rewind is also
// the repositioning C requires between writing to and reading from one stream. The file stays open
// and the caller closes it.
std::string escrito(std::FILE* f) {
    std::string s;
    std::rewind(f);
    // Kept as an int so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::getc(f)) != EOF) {
        s += static_cast<char>(c);
    }
    return s;
}

// The report of one run, as written to ips.txt.
std::string informe(const char* host, const platform::Recuento& r, platform::Final final) {
    std::FILE* f = std::tmpfile();
    platform::escribirinformeping(f, host, r, final);
    std::string s = escrito(f);
    std::fclose(f);
    return s;
}

// The probe's judgement of a report.
std::string juicio(const std::string& texto) {
    std::FILE* f = std::tmpfile();
    // The stream is handed over positioned after the last byte written, so the answers expected
    // below depend on juzgarinforme moving to where it needs to read.
    std::fwrite(texto.data(), 1, texto.size(), f);
    char validar[40];
    bool responde = juzgarinforme(f, validar);
    std::fclose(f);
    // The buffer is read only after a positive judgement, as nothing here initialises it. "NO" is
    // this helper's own marker for a negative one.
    return responde ? validar : "NO";
}

// Starts from a zeroed Recuento and feeds it one line at a time without the line feed, so what the
// lines say gathers in the same structure.
platform::Recuento analizar(const std::string& salida) {
    platform::Recuento r{};
    std::istringstream lineas(salida);
    std::string linea;
    while (std::getline(lineas, linea)) {
        platform::analizarlinea(linea.c_str(), &r);
    }
    return r;
}

// The times are picked to tell truncation from rounding: 12.600 must become 12 and 130.999 must
// become 130, where rounding would give 13 and 131. The minimum, 0.047, becomes 0.
const char* const iputils = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                            "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=12.6 ms\n"
                            "\n--- 127.0.0.1 ping statistics ---\n"
                            "4 packets transmitted, 4 received, 0% packet loss, time 603ms\n"
                            "rtt min/avg/max/mdev = 0.047/12.600/130.999/0.010 ms\n";

TEST(InformePing, AnsweredReportEndsWithTheTimes) {
    platform::Recuento r = analizar(iputils);
    EXPECT_TRUE(r.paquetes);
    EXPECT_EQ(r.enviados, 4);
    EXPECT_EQ(r.recibidos, 4);
    std::string texto = informe("127.0.0.1", r, platform::Final::terminado);
    EXPECT_NE(texto.find("\r\n    (0% perdidos),\r\n"), std::string::npos);
    const std::string ultima = "    Minimo = 0ms, Maximo = 130ms, Media = 12ms\r\n";
    // Must stop the test when it fails: with a shorter text the unsigned subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(texto.size(), ultima.size());
    EXPECT_EQ(texto.substr(texto.size() - ultima.size()), ultima);
    EXPECT_EQ(texto.find('\n'), 1u); // CR LF line ends
    EXPECT_EQ(juicio(texto), "12ms\n");
}

TEST(InformePing, BsdFormAndPartialAnswers) {
    // Differs from the other sample in two wordings, "packets received" and "round-trip ...
    // stddev". Both have to be recognised for the counts and the times to be filled in.
    platform::Recuento r = analizar("3 packets transmitted, 1 packets received, 66.7% packet loss\n"
                                    "round-trip min/avg/max/stddev = 1.5/2.5/3.5/0.1 ms\n");
    std::string texto = informe("::1", r, platform::Final::terminado);
    // Lost packets are 3 - 1 = 2, and two thirds is reported as 66, with the fraction dropped and
    // not rounded to 67.
    EXPECT_NE(texto.find("enviados = 3, recibidos = 1, perdidos = 2\r\n    (66% perdidos),"),
              std::string::npos);
    EXPECT_EQ(juicio(texto), "2ms\n");
}

TEST(InformePing, EveryOtherEndIsNoAnswer) {
    platform::Recuento sinrespuesta =
        analizar("PING 127.0.0.9 (127.0.0.9) 56(84) bytes of data.\n\n"
                 "4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n");
    // Two answers but no line of times: without an average the report must still be judged as no
    // answer.
    platform::Recuento sintiempos = analizar("4 packets transmitted, 2 received\n");
    platform::Recuento error = analizar("ping: nadie: Name or service not known\n");
    platform::Recuento vacio{};
    // The last case pairs a complete, answered output with the end "agotado". It shows that a run
    // stopped at its bound counts as no answer whatever was read before.
    const std::string casos[] = {
        informe("127.0.0.9", sinrespuesta, platform::Final::terminado),
        informe("127.0.0.9", sintiempos, platform::Final::terminado),
        informe("nadie", error, platform::Final::terminado),
        informe("127.0.0.1", vacio, platform::Final::terminado),
        informe("127.0.0.1", vacio, platform::Final::noarranca),
        informe("127.0.0.1", analizar(iputils), platform::Final::agotado),
    };
    for (const std::string& texto : casos) {
        EXPECT_EQ(juicio(texto), "NO") << texto;
        EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n") << texto;
    }
    // With nothing received the percentage closes the sentence with a full stop. The answered
    // reports above have a comma there, because the times follow.
    EXPECT_NE(casos[0].find("(100% perdidos).\r\n"), std::string::npos);
    EXPECT_NE(casos[2].find("Mensaje de ping: ping: nadie: Name or service not known\r\n"),
              std::string::npos);
}

// A scratch folder with a fake `ping` first on PATH.
class PingFalso : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place; the final name is copied to
        // dir only afterwards.
        char plantilla[] = "/tmp/diagred-ping-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        dir = plantilla;
        path = std::getenv("PATH");
    }
    void TearDown() override {
        // PATH goes back before the removal, since the shell finds rm through it and
        // NoUtilityOnPath leaves only the scratch folder there.
        setenv("PATH", path.c_str(), 1);
        std::system(("rm -rf " + dir).c_str());
    }
    // Installs a fake whose body is the given shell script.
    void falso(const std::string& cuerpo) {
        std::string ruta = dir + "/ping";
        // The script first records its arguments, joined by blanks, in the file args, and then
        // runs the body. The stream is a temporary, so the file is flushed and closed by the end
        // of this statement, before the script can be run.
        std::ofstream(ruta) << "#!/bin/sh\nprintf '%s\\n' \"$*\" > " << dir << "/args\n" << cuerpo;
        chmod(ruta.c_str(), 0755);
        // Built from the PATH saved in SetUp and not from the current one, so a second call in the
        // same test does not add the folder twice.
        setenv("PATH", (dir + ":" + path).c_str(), 1);
    }
    // The default bound leaves ample time for fakes that end at once; only the test of the bound
    // itself passes a shorter one.
    platform::Final correr(platform::Recuento* r, int limite = 10) {
        return platform::ejecutarping("127.0.0.1", r, limite);
    }
    std::string dir;
    std::string path;
};

TEST_F(PingFalso, PassesTheFixedArgumentsAndReadsTheAnswer) {
    // The quoted FIN keeps the shell from expanding anything in the sample. The sample ends in a
    // line feed, which leaves the closing FIN alone on its line, as a here-document needs.
    falso(std::string("cat <<'FIN'\n") + iputils + "FIN\n");
    platform::Recuento r{};
    EXPECT_EQ(correr(&r), platform::Final::terminado);
    // The "--" ends the options, so whatever follows it is taken as the host.
    EXPECT_EQ(leer(dir + "/args"), "-n -c 4 -i 0.2 -W 1 -- 127.0.0.1\n");
    EXPECT_TRUE(r.tiempos);
    EXPECT_STREQ(r.media, "12");
    EXPECT_STREQ(r.minimo, "0");
    EXPECT_STREQ(r.maximo, "130");
}

// The open descriptors of this process: number and what each points at.
std::map<int, std::string> descriptores(const std::string& carpeta) {
    std::map<int, std::string> fds;
    for (const auto& f : std::filesystem::directory_iterator(carpeta)) {
        std::error_code e;
        // The error_code form makes an unreadable link an entry to skip instead of an exception
        // that would end the test.
        std::string destino = std::filesystem::read_symlink(f.path(), e).string();
        if (!e) {
            fds[std::stoi(f.path().filename().string())] = destino;
        }
    }
    return fds;
}

TEST_F(PingFalso, ChildGetsNullInputOnePipeAndNoDescriptorOfTheProbe) {
    // Python lists its own descriptors, as the shell keeps some of its own.
    std::string ruta = dir + "/ping";
    // Written directly and not through falso, which puts a shell line first. The descriptor that
    // listdir itself used is closed by the time its link is read, hence the OSError that is passed
    // over. The list is complete before the output file is opened, so that file does not appear in
    // it.
    std::ofstream(ruta) << "#!/usr/bin/env python3\nimport os\nfds = {}\n"
                           "for n in os.listdir('/proc/self/fd'):\n"
                           "    try:\n        fds[int(n)] = os.readlink('/proc/self/fd/' + n)\n"
                           "    except OSError:\n        pass\n"
                           "with open('"
                        << dir << "/fds', 'w') as f:\n"
                        << "    f.writelines(f'{n} {d}\\n' for n, d in sorted(fds.items()))\n";
    chmod(ruta.c_str(), 0755);
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    // Taken before the run, to know which descriptors the child may have inherited from the test
    // process itself.
    std::map<int, std::string> antes = descriptores("/proc/self/fd");
    platform::Recuento r{};
    EXPECT_EQ(correr(&r), platform::Final::terminado);

    std::map<int, std::string> hijo;
    std::istringstream lista(leer(dir + "/fds"));
    int n;
    std::string destino;
    while (lista >> n >> destino) {
        hijo[n] = destino;
    }
    // The count is checked first because indexing a map with a missing key would insert an empty
    // entry.
    ASSERT_EQ(hijo.count(0), 1u);
    EXPECT_EQ(hijo[0], "/dev/null");
    ASSERT_EQ(hijo.count(1), 1u);
    EXPECT_EQ(hijo[1].rfind("pipe:", 0), 0u) << hijo[1];
    // Equal targets mean the same pipe, so output and errors arrive through one channel. If
    // descriptor 2 were closed, the lookup would give "" and fail against "pipe:...".
    EXPECT_EQ(hijo[2], hijo[1]);
    // Beyond 0, 1 and 2 only what this process already had open may pass.
    for (const auto& [numero, a] : hijo) {
        EXPECT_TRUE(numero <= 2 || antes.count(numero) == 1) << numero << " -> " << a;
    }
}

TEST_F(PingFalso, PartialAndSilentAnswers) {
    falso("echo '4 packets transmitted, 3 received, +1 errors, 25% packet loss'\n"
          "echo 'rtt min/avg/max/mdev = 1.0/2.0/3.0/0.5 ms'\n");
    platform::Recuento r{};
    EXPECT_EQ(correr(&r), platform::Final::terminado);
    EXPECT_EQ(r.recibidos, 3);
    EXPECT_EQ(juicio(informe("127.0.0.1", r, platform::Final::terminado)), "2ms\n");

    // Replaces the first script. Its exit status of 1 must still count as a finished run, and a
    // fresh Recuento keeps the earlier figures out.
    falso("echo '4 packets transmitted, 0 received, 100% packet loss'\nexit 1\n");
    platform::Recuento s{};
    EXPECT_EQ(correr(&s), platform::Final::terminado);
    EXPECT_EQ(s.recibidos, 0);
    EXPECT_EQ(juicio(informe("127.0.0.1", s, platform::Final::terminado)), "NO");
}

TEST_F(PingFalso, ErrorOnStandardErrorOnly) {
    // The text reaches r.mensaje only if standard error is read as well as standard output. Exit
    // status 2 is still a finished run.
    falso("echo 'ping: 127.0.0.1: algo ha fallado' >&2\nexit 2\n");
    platform::Recuento r{};
    EXPECT_EQ(correr(&r), platform::Final::terminado);
    EXPECT_FALSE(r.paquetes);
    EXPECT_STREQ(r.mensaje, "ping: 127.0.0.1: algo ha fallado");
}

TEST_F(PingFalso, KilledAtTheBound) {
    // Leaves two processes sleeping: one in the background, whose number goes to the file hijo,
    // and the shell itself, replaced by sleep through exec. Both would outlast the bound of 1 by
    // far.
    falso("echo '4 packets transmitted, 4 received'\nsleep 30 &\necho $! > " + dir +
          "/hijo\nexec sleep 30\n");
    platform::Recuento r{};
    EXPECT_EQ(correr(&r, 1), platform::Final::agotado);
    // The process group went with it: its background child too.
    std::string hijo = leer(dir + "/hijo");
    // Guards the size() - 1 below, which cuts the line feed written by echo and would wrap on an
    // empty string.
    ASSERT_FALSE(hijo.empty());
    // SIGKILL reaches it at once but it may take a moment to end: look for up to 5 s.
    std::string estado;
    for (int i = 0; i < 500; ++i) {
        estado = leer("/proc/" + hijo.substr(0, hijo.size() - 1) + "/stat");
        // An empty text means the process is gone. State Z, found after the name in parentheses,
        // means it has ended but its parent has not yet collected it; both count as killed.
        if (estado.empty() || estado.find(") Z ") != std::string::npos) {
            break;
        }
        usleep(10000);
    }
    EXPECT_TRUE(estado.empty() || estado.find(") Z ") != std::string::npos) << estado;
}

TEST_F(PingFalso, NoUtilityOnPath) {
    setenv("PATH", dir.c_str(), 1);
    platform::Recuento r{};
    EXPECT_EQ(correr(&r), platform::Final::noarranca);
}

TEST_F(PingFalso, RefusedHostsRunNothingAndLeaveAnEmptyReport) {
    falso("echo corrio > " + dir + "/corrio\n");
    // The report is looked for in the scratch folder, so the test moves there before calling ping.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (const std::string& host : {std::string("-t"), std::string("/t"), std::string("-f"),
                                    std::string("--help"), std::string(87, '1'), std::string()}) {
        // Each round starts with an old report holding a time, so a refusal that left the file
        // alone would show up as a stale answer.
        std::ofstream(dir + "/ips.txt") << "anterior 12ms\r\n";
        EXPECT_TRUE(platform::ping(host.c_str())) << host;
        EXPECT_EQ(leer(dir + "/ips.txt"), "") << host;
    }
    EXPECT_EQ(access((dir + "/corrio").c_str(), F_OK), -1);
    // Pins the length limit from both sides: 86 characters are admitted, while the 87 in the list
    // above are refused.
    EXPECT_TRUE(platform::hostadmitido(std::string(86, '1').c_str()));
    // Leaves the folder before TearDown deletes it, so later tests do not run in a removed
    // directory.
    ASSERT_EQ(chdir("/"), 0);
}

// The real utility on this machine's own addresses.
void pingreal(const char* host) {
    if (system("command -v ping >/dev/null 2>&1") != 0) {
        // The skip returns from this helper only, which is why it must return void and why both
        // tests call it as their last step.
        GTEST_SKIP() << "ping no esta instalado";
    }
    char plantilla[] = "/tmp/diagred-real-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    std::string dir = plantilla;
    ASSERT_EQ(chdir(plantilla), 0);
    ASSERT_TRUE(platform::ping(host));
    std::string texto = leer(dir + "/ips.txt");
    ASSERT_EQ(chdir("/"), 0);
    std::system(("rm -rf " + dir).c_str());
    std::regex ultima("\r\n    Minimo = [0-9]+ms, Maximo = [0-9]+ms, Media = [0-9]+ms\r\n$");
    EXPECT_TRUE(std::regex_search(texto, ultima)) << texto;
}

TEST(PingReal, LoopbackV4) {
    pingreal("127.0.0.1");
}

TEST(PingReal, LoopbackV6) {
    // The kernel lists addresses here as 32 hexadecimal digits without colons, so ::1 is 31 zeros
    // and a 1. Without IPv6 the file may be absent, which reads as empty and skips too.
    if (leer("/proc/net/if_inet6").find("00000000000000000000000000000001") == std::string::npos) {
        GTEST_SKIP() << "::1 no esta configurada";
    }
    pingreal("::1");
}

TEST(Configuracion, LabelLinesPutTheColonAtByte45) {
    const std::pair<const char*, const char*> casos[] = {
        {"Direccion IPv4", "198.51.100.2"},
        {"Mascara de subred", "255.255.255.0"},
        {"Puerta de enlace predeterminada", ""},
        {"Servidores DNS", "203.0.113.53"},
    };
    for (const auto& [etiqueta, valor] : casos) {
        std::FILE* f = std::tmpfile();
        platform::lineaetiqueta(f, etiqueta, valor);
        std::string linea = escrito(f);
        std::fclose(f);
        EXPECT_EQ(linea.substr(0, 3 + std::string(etiqueta).size()), std::string("   ") + etiqueta);
        EXPECT_EQ(linea.substr(45, 2), ": ") << linea;
        EXPECT_EQ(linea.substr(47), std::string(valor) + "\r\n") << linea;
        // Between label and colon only blanks and dots may stand. "Direccion IPv4" has 14
        // characters after 3 blanks, so its filler runs from byte 17 to byte 44.
        EXPECT_EQ(linea.find_first_not_of(" .", 3 + std::string(etiqueta).size()), 45u) << linea;
    }
}

TEST(Configuracion, DefaultGatewayFromTheRouteTable) {
    std::FILE* rutas = std::tmpfile();
    std::fputs(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth1\t006433C6\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t006433C6\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t016433C6\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
        rutas);
    char gateway[16];
    // The test never rewinds the table between its calls, so each has to find its own way back to
    // the start.
    platform::pasarela(rutas, "eth0", gateway, sizeof gateway);
    EXPECT_STREQ(gateway, "198.51.100.1");
    platform::pasarela(rutas, "eth1", gateway, sizeof gateway);
    EXPECT_STREQ(gateway, "");
    // A mere prefix of an interface name must not match eth0 or eth1.
    platform::pasarela(rutas, "eth", gateway, sizeof gateway);
    EXPECT_STREQ(gateway, "");
    std::fclose(rutas);
}

TEST(Configuracion, NameServersInOrder) {
    std::FILE* resolv = std::tmpfile();
    // Three lines count here: blanks before the keyword and a tab after it are accepted, while a
    // comment and the longer word "nameservers" are not.
    std::fputs("# nameserver 203.0.113.99\nsearch ejemplo\nnameserver 203.0.113.1\n"
               "  nameserver\t203.0.113.2\nnameservers 203.0.113.98\nnameserver ::1\n",
               resolv);
    std::rewind(resolv);
    char servidores[8][64];
    ASSERT_EQ(platform::servidoresdns(resolv, servidores, 8), 3);
    EXPECT_STREQ(servidores[0], "203.0.113.1");
    EXPECT_STREQ(servidores[1], "203.0.113.2");
    EXPECT_STREQ(servidores[2], "::1");
    std::rewind(resolv);
    // The limit caps the result although the file holds three servers, so no entry past the second
    // is needed.
    EXPECT_EQ(platform::servidoresdns(resolv, servidores, 2), 2);
    std::fclose(resolv);
}

TEST(Configuracion, LoopbackSectionHasNoDnsServers) {
    std::FILE* resolv = std::tmpfile();
    std::fputs("nameserver 203.0.113.1\n", resolv);
    std::rewind(resolv);
    std::FILE* out = std::tmpfile();
    platform::escribirconfiguracion(out, nullptr, resolv);
    std::string texto = escrito(out);
    std::fclose(out);
    std::fclose(resolv);
    std::size_t lo = texto.find("Adaptador de bucle invertido lo:\r\n\r\n");
    ASSERT_NE(lo, std::string::npos) << texto;
    std::size_t fin = texto.find("NetBIOS", lo);
    // Cuts out the loopback part alone, from its heading to the next "NetBIOS", so that text
    // elsewhere cannot satisfy or spoil the checks. If that word is missing, the cut runs to the
    // end.
    std::string seccion = texto.substr(lo, fin - lo);
    EXPECT_NE(seccion.find("Direccion IPv4. . . . . . . . . . . . . . : 127.0.0.1\r\n"),
              std::string::npos)
        << seccion;
    EXPECT_NE(seccion.find("Mascara de subred . . . . . . . . . . . . : 255.0.0.0\r\n"),
              std::string::npos);
    // The resolver file does name a server, so its absence here shows that this section omits it
    // on purpose.
    EXPECT_EQ(seccion.find("Servidores DNS"), std::string::npos);
}

} // namespace
