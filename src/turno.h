// One probe's turn at "ips.txt", on both platforms: the report is written into
// the file and read back from it while the file is held, so that two programs
// in one folder never read each other's report. turno-posix.cpp or
// turno-win32.cpp holds it, as the build chooses.
#ifndef DIAGRED_TURNO_H
#define DIAGRED_TURNO_H

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// What a check does while another program holds "ips.txt": a sweep tends its
// probes.
class Espera {
  public:
    virtual void atender() = 0;

  protected:
    ~Espera() = default;
};

// "ips.txt" for the turns of one check, kept open from one turn to the next
// where the platform can.
class Informeips {
  public:
    Informeips();
    ~Informeips();
    Informeips(const Informeips&) = delete;
    Informeips& operator=(const Informeips&) = delete;

    struct Estado;

  private:
    friend class Turno;
    std::unique_ptr<Estado> estado;
};

// Holds "ips.txt", writes `texto` over it (empty for a word that was never
// probed) and reads it back. informe() is that report, open for reading, or
// null when "ips.txt" could not be written (said on standard error). The hold
// ends when the turn goes out of scope.
class Turno {
  public:
    Turno(Informeips& ips, const std::string& texto, Espera& espera);
    ~Turno();
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

    std::FILE* informe() const;

  private:
    Informeips& ips;
    std::FILE* fichero = nullptr;
};

} // namespace platform

#endif
