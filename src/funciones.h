// The three checks of the menu.
#ifndef DIAGRED_FUNCIONES_H
#define DIAGRED_FUNCIONES_H

// Menu choice 1: pings every host of a list file.
void keepalive();
// Menu choice 2: shows one adapter's IPv4 configuration.
void interfaces();
// Menu choice 3: compares the average ping time of two servers.
void dnscheck();

#endif
