// Unit tests of the probe set against a fake ping utility and the real one on
// loopback: the arguments, the child's descriptors, the bounds, the reports
// written to "ips.txt" and the lock that holds it.
#include "flujo.h"
#include "informeping.h"
#include "sondeos.h"
#include "turno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* const iputils = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                            "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=12.6 ms\n"
                            "\n--- 127.0.0.1 ping statistics ---\n"
                            "4 packets transmitted, 4 received, 0% packet loss, time 603ms\n"
                            "rtt min/avg/max/mdev = 0.047/12.600/130.999/0.010 ms\n";

// Nothing to tend while another program holds "ips.txt".
struct SinEspera : platform::Espera {
    void atender() override {}
};

// A report's turn at "ips.txt": whether it could be written there.
bool escribir(const std::string& informe) {
    platform::Informeips ips;
    SinEspera espera;
    platform::Turno turno(ips, informe, espera);
    return turno.informe() != nullptr;
}

// The open descriptors of this process: number and what each points at.
std::map<int, std::string> descriptores(const std::string& carpeta) {
    std::map<int, std::string> fds;
    for (const auto& f : std::filesystem::directory_iterator(carpeta)) {
        std::error_code e;
        std::string destino = std::filesystem::read_symlink(f.path(), e).string();
        if (!e) {
            fds[std::stoi(f.path().filename().string())] = destino;
        }
    }
    return fds;
}

// A scratch folder with a fake `ping` first on PATH.
class PingFalso : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string ruta = plantilla("ping");
        ASSERT_NE(mkdtemp(ruta.data()), nullptr);
        dir = ruta;
        path = std::getenv("PATH");
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(chdir("/"), 0);
        std::system(("rm -rf " + dir).c_str());
    }
    // Installs a fake whose body is the given shell script, after the head
    // that every fake ping of the tests shares.
    void falso(const std::string& cuerpo) {
        std::string ruta = dir + "/ping";
        std::ofstream(ruta) << leer(DIAGRED_CABEZA_PING) << "printf '%s\\n' \"$*\" > " << dir
                            << "/args\n"
                            << cuerpo;
        chmod(ruta.c_str(), 0755);
        setenv("PATH", (dir + ":" + path).c_str(), 1);
    }
    // One probe of 127.0.0.1 through the set: the report it leaves in ips.txt.
    std::string correr(int limite = 10) {
        std::map<int, std::string> antes = descriptores("/proc/self/fd");
        {
            platform::Sondeos sondeos(1, limite);
            EXPECT_TRUE(escribir(sondeos.tomar(sondeos.lanzar("127.0.0.1"))));
        }
        // However the probe ended (it answered, it could not start, it was
        // stopped at its bound), it leaves no descriptor and no child behind.
        EXPECT_EQ(descriptores("/proc/self/fd"), antes);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        return leer(dir + "/ips.txt");
    }
    // How the probe's tail reading judges a report.
    static std::string juicio(const std::string& ruta) {
        std::FILE* f = std::fopen(ruta.c_str(), "rb");
        char validar[40];
        bool responde = f != nullptr && ping::juzgarinforme(f, validar);
        if (f != nullptr) {
            std::fclose(f);
        }
        return responde ? validar : "NO";
    }
    std::string dir;
    std::string path;
};

TEST_F(PingFalso, PassesTheFixedArgumentsAndReadsTheAnswer) {
    falso(std::string("cat <<'FIN'\n") + iputils + "FIN\n");
    std::string texto = correr();
    EXPECT_EQ(leer(dir + "/args"), "-n -c 4 -i 0.2 -W 1 -- 127.0.0.1\n");
    // The report, whole from its first byte, as the user may open it.
    EXPECT_EQ(texto.rfind("\r\nHaciendo ping a 127.0.0.1:\r\n\r\n", 0), 0u) << texto;
    EXPECT_NE(texto.find("    Minimo = 0ms, Maximo = 130ms, Media = 12ms\r\n"), std::string::npos)
        << texto;
    EXPECT_EQ(juicio(dir + "/ips.txt"), "12ms\n");
}

TEST_F(PingFalso, ChildGetsNullInputOnePipeAndNoDescriptorOfTheProbe) {
    // Python lists its own descriptors, as the shell keeps some of its own.
    std::string ruta = dir + "/ping";
    std::ofstream(ruta) << "#!/usr/bin/env python3\nimport os\nfds = {}\n"
                           "for n in os.listdir('/proc/self/fd'):\n"
                           "    try:\n        fds[int(n)] = os.readlink('/proc/self/fd/' + n)\n"
                           "    except OSError:\n        pass\n"
                           "with open('"
                        << dir << "/fds', 'w') as f:\n"
                        << "    f.writelines(f'{n} {d}\\n' for n, d in sorted(fds.items()))\n";
    chmod(ruta.c_str(), 0755);
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    std::map<int, std::string> antes = descriptores("/proc/self/fd");
    correr();

    std::map<int, std::string> hijo;
    std::istringstream lista(leer(dir + "/fds"));
    int n;
    std::string destino;
    while (lista >> n >> destino) {
        hijo[n] = destino;
    }
    ASSERT_EQ(hijo.count(0), 1u);
    EXPECT_EQ(hijo[0], "/dev/null");
    ASSERT_EQ(hijo.count(1), 1u);
    EXPECT_EQ(hijo[1].rfind("pipe:", 0), 0u) << hijo[1];
    EXPECT_EQ(hijo[2], hijo[1]);
    // Beyond 0, 1 and 2 only what this process already had open may pass.
    for (const auto& [numero, a] : hijo) {
        EXPECT_TRUE(numero <= 2 || antes.count(numero) == 1) << numero << " -> " << a;
    }
}

TEST_F(PingFalso, WhatTheUtilityGaveIsTheReport) {
    // Partial and silent answers, an error on standard error alone, and no
    // utility on PATH at all.
    struct Caso {
        const char* nombre;
        const char* cuerpo; // null: no utility on PATH
        const char* informe;
        const char* juicio;
    };
    const Caso casos[] = {
        {"partial",
         "echo '4 packets transmitted, 3 received, +1 errors, 25% packet loss'\n"
         "echo 'rtt min/avg/max/mdev = 1.0/2.0/3.0/0.5 ms'\n",
         "    Paquetes: enviados = 4, recibidos = 3, perdidos = 1\r\n", "2ms\n"},
        {"silent", "echo '4 packets transmitted, 0 received, 100% packet loss'\nexit 1\n",
         "(100% perdidos).\r\n", "NO"},
        {"error only", "echo 'ping: 127.0.0.1: algo ha fallado' >&2\nexit 2\n",
         "Mensaje de ping: ping: 127.0.0.1: algo ha fallado\r\n", "NO"},
        {"no utility", nullptr, "No se ha podido ejecutar ping.", "NO"},
    };
    for (const Caso& c : casos) {
        if (c.cuerpo != nullptr) {
            falso(c.cuerpo);
        } else {
            setenv("PATH", dir.c_str(), 1);
            unlink((dir + "/ping").c_str());
        }
        EXPECT_NE(correr().find(c.informe), std::string::npos) << c.nombre;
        EXPECT_EQ(juicio(dir + "/ips.txt"), c.juicio) << c.nombre;
    }
}

TEST_F(PingFalso, KilledAtTheBound) {
    falso("echo '4 packets transmitted, 4 received'\nsleep 30 &\necho $! > " + dir +
          "/hijo\nexec sleep 30\n");
    // A bound long enough for the fake to have started its child first.
    EXPECT_NE(correr(3).find("Ping no ha terminado en 3 segundos"), std::string::npos);
    // The process group went with it: its background child too.
    std::string hijo = leer(dir + "/hijo");
    ASSERT_FALSE(hijo.empty());
    // SIGKILL reaches it at once but it may take a moment to end: look for up to 30 s, as a loaded
    // machine may need.
    std::string estado;
    for (int i = 0; i < 3000; ++i) {
        estado = leer("/proc/" + hijo.substr(0, hijo.size() - 1) + "/stat");
        if (estado.empty() || estado.find(") Z ") != std::string::npos) {
            break;
        }
        usleep(10000);
    }
    EXPECT_TRUE(estado.empty() || estado.find(") Z ") != std::string::npos) << estado;
}

TEST_F(PingFalso, EmptyingLeavesNoEarlierReport) {
    std::ofstream(dir + "/ips.txt") << "anterior 12ms\r\n";
    EXPECT_TRUE(escribir(""));
    EXPECT_EQ(leer(dir + "/ips.txt"), "");
}

TEST(HostAdmitido, OnlyHostsThatFitAndCannotBeOptions) {
    // Up to 86 characters, and never a word the utility would take for an
    // option ("-t" and "/t" ping until stopped, "-f" floods).
    const std::pair<std::string, bool> casos[] = {
        {"127.0.0.1", true}, {std::string(86, '1'), true},
        {"a-t", true},       {std::string(87, '1'), false},
        {"-t", false},       {"/t", false},
        {"-f", false},       {"--help", false},
        {"", false},
    };
    for (const auto& [host, admitido] : casos) {
        EXPECT_EQ(platform::hostadmitido(host.c_str()), admitido) << host;
    }
}

TEST_F(PingFalso, ManyAtOnceEachWithItsOwnReport) {
    // Each fake answers with a time taken from its host, after a delay that
    // makes later hosts finish first.
    falso("h=$9; n=${h##*.}; sleep $(( (40 - n) / 20 )).$(( (40 - n) % 10 ))\n"
          "echo '4 packets transmitted, 4 received'\n"
          "echo \"rtt min/avg/max/mdev = $n.0/$n.5/$n.9/0.1 ms\"\n");
    platform::Sondeos sondeos(64);
    ASSERT_EQ(sondeos.ventana(), 64u);
    std::vector<std::string> hosts;
    std::vector<int> sondeo;
    for (int i = 1; i <= 40; ++i) {
        hosts.push_back("127.0.0." + std::to_string(i));
        sondeo.push_back(sondeos.lanzar(hosts.back().c_str()));
    }
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(escribir(sondeos.tomar(sondeo[static_cast<std::size_t>(i)])));
        EXPECT_EQ(juicio(dir + "/ips.txt"), std::to_string(i + 1) + "ms\n");
        EXPECT_NE(leer(dir + "/ips.txt")
                      .find("Haciendo ping a " + hosts[static_cast<std::size_t>(i)] + ":"),
                  std::string::npos);
    }
}

// Threads of this process, as the kernel lists them.
std::size_t hilos() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

TEST_F(PingFalso, NoProbeOutlivesTheSet) {
    falso("echo $$ >> " + dir + "/pids\nexec sleep 30\n");
    const std::size_t antes = hilos();
    {
        platform::Sondeos sondeos(8);
        // A sweep's set starts its probes on threads of its own.
        EXPECT_GT(hilos(), antes);
        for (int i = 0; i < 8; ++i) {
            sondeos.lanzar("127.0.0.1");
        }
        // Every fake has started when it has written its number.
        for (int i = 0; i < 3000; ++i) {
            std::string pids = leer(dir + "/pids");
            if (std::count(pids.begin(), pids.end(), '\n') == 8) {
                break;
            }
            usleep(10000);
        }
    }
    std::istringstream pids(leer(dir + "/pids"));
    int pid;
    int vistos = 0;
    while (pids >> pid) {
        ++vistos;
        // Reaped by the set: no such process, or one that is not its child.
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << pid;
        EXPECT_TRUE(leer("/proc/" + std::to_string(pid) + "/stat").empty()) << pid;
    }
    EXPECT_EQ(vistos, 8);
    // Nor do its start threads. A joined thread may still be listed for a
    // moment after the join returns.
    for (int i = 0; i < 3000 && hilos() != antes; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(hilos(), antes);
}

TEST_F(PingFalso, StartThreadsAreJoinedBeforeTheSetGoes) {
    // A start thread left detached ends just as soon, so only the sanitizer
    // build of this test tells it from a joined one: it wakes to read the
    // set's state after that is freed, which AddressSanitizer reports. The
    // plain build only sees that they end. Many sets in a row, as the wake
    // may come before the free.
    const std::size_t antes = hilos();
    for (int i = 0; i < 200; ++i) {
        platform::Sondeos sondeos(8);
    }
    for (int i = 0; i < 3000 && hilos() != antes; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(hilos(), antes);
}

TEST_F(PingFalso, TurnHoldsTheReportAgainstAnotherProgram) {
    platform::Informeips ips;
    SinEspera espera;
    std::optional<platform::Turno> turno;
    turno.emplace(ips, "", espera);
    int fd = open((dir + "/ips.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    turno.reset();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(PingFalso, InterruptServedWithoutASignalDescriptor) {
    // With every descriptor taken while the set is made, it has no signal
    // descriptor; Ctrl-C must still kill the probe and end the program at once,
    // long before the probe's bound.
    falso("echo $$ >> " + dir + "/pids\nexec sleep 30\n");
    pid_t programa = fork();
    ASSERT_GE(programa, 0);
    if (programa == 0) {
        rlimit pocos{64, 64};
        setrlimit(RLIMIT_NOFILE, &pocos);
        std::vector<int> tapones;
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) {
            tapones.push_back(fd);
        }
        platform::Sondeos sondeos(1, 30);
        for (int fd : tapones) {
            close(fd);
        }
        sondeos.tomar(sondeos.lanzar("127.0.0.1"));
        _exit(0);
    }
    std::string pids;
    for (int i = 0; i < 3000 && pids.empty(); ++i) {
        usleep(10000);
        pids = leer(dir + "/pids");
    }
    ASSERT_FALSE(pids.empty());
    auto antes = std::chrono::steady_clock::now();
    kill(programa, SIGINT);
    int estado = 0;
    ASSERT_EQ(waitpid(programa, &estado, 0), programa);
    // "At once": a generous bound, far below the probe's 30 s, that a slow
    // machine still keeps.
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(10));
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGINT) << estado;
    std::string hijo = "/proc/" + pids.substr(0, pids.size() - 1) + "/stat";
    for (int i = 0; i < 3000 && !leer(hijo).empty(); ++i) {
        usleep(10000);
    }
    EXPECT_TRUE(leer(hijo).empty()) << leer(hijo);
}

// The real utility on this machine's own addresses.
void pingreal(const char* host) {
    if (system("command -v ping >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ping no esta instalado";
    }
    std::string dir = plantilla("real");
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // Removed however the test ends, a failed assertion too.
    struct Borrar {
        std::string dir;
        ~Borrar() {
            if (chdir("/") == 0) {
                std::system(("rm -rf " + dir).c_str());
            }
        }
    } borrar{dir};
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string texto;
    {
        platform::Sondeos sondeos(1);
        ASSERT_TRUE(escribir(sondeos.tomar(sondeos.lanzar(host))));
        texto = leer(dir + "/ips.txt");
    }
    std::regex ultima("\r\n    Minimo = [0-9]+ms, Maximo = [0-9]+ms, Media = [0-9]+ms\r\n$");
    EXPECT_TRUE(std::regex_search(texto, ultima)) << texto;
}

TEST(PingReal, LoopbackV4) {
    pingreal("127.0.0.1");
}

TEST(PingReal, LoopbackV6) {
    if (leer("/proc/net/if_inet6").find("00000000000000000000000000000001") == std::string::npos) {
        GTEST_SKIP() << "::1 no esta configurada";
    }
    pingreal("::1");
}

} // namespace
