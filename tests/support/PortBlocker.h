#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Holds a TCP port on every interface, listening, as another program would.
class TPortBlocker {
public:
    explicit TPortBlocker(unsigned short port) : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
        const int reuse = 1;  // connections of earlier tests may linger in TIME_WAIT
        setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        FBound = bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(FSocket, 1) == 0;
    }
    ~TPortBlocker() { close(FSocket); }
    TPortBlocker(const TPortBlocker&) = delete;
    TPortBlocker& operator=(const TPortBlocker&) = delete;

    bool Bound() const { return FBound; }

private:
    int FSocket;
    bool FBound = false;
};
