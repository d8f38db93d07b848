// The process-wide cache of Internet-FTP connections of the older file
// class: 30 slots, each holding one logged-on connection for a server, port,
// user and password, lent to one object at a time. A slot keeps its
// connection when it is given back, for the next object with the same values.
#pragma once

#include "platform/net/internet_ftp.h"

#include <cstdint>
#include <string>

constexpr int kFtpConnectionSlots = 30;

// Takes a slot for these values: an idle one already connected with them,
// else an empty one, else the first idle one (its old connection closed);
// a new connection logs on at once. -1 when every slot is held or the logon
// failed (the reason in *error).
int AcquireFtpConnection(const std::string& server, uint16_t port, const std::string& user,
                         const std::string& password, int timeoutMs, std::string* error);
// The connection of a held slot.
net::InternetFtpConnection* FtpConnectionOf(int slot);
// Gives the slot back; its connection stays for the next use.
void ReleaseFtpConnection(int slot);
// Gives the slot back and closes its connection.
void DropFtpConnection(int slot);
// Closes the connections of every slot no object holds.
void CloseIdleFtpConnections();
int CountHeldFtpConnections();
int CountCachedFtpConnections();
