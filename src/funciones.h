// The three checks of the menu and the ping probe they share.
#ifndef DIAGRED_FUNCIONES_H
#define DIAGRED_FUNCIONES_H

#include "lectura.h"

// Menu choice 1: pings every host of a list file.
void keepalive();
// Menu choice 2: shows one adapter's IPv4 configuration.
void interfaces();
// Menu choice 3: compares the average ping time of two servers.
void dnscheck();

// Probes one host, prints the verdict and fills validar (40 bytes) with the
// report's final figure, "ms" and a line feed, or with "ERROR". A word that
// was refused as read is not probed and reads as not answering.
void pingcheck(const char* direccionIP, char* validar, Palabra leida = Palabra::leida);

#endif
