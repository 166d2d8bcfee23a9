// A small HTTP server on 127.0.0.1 inside a test process, for the version check: it answers
// every request with the status and body the test sets and keeps the requests it got.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TinyHttpServer {
 public:
  TinyHttpServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Unbound, the server has port 0, which no request reaches: the test fails on its requests.
    int size = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    listen(m_listener, 4);
    m_thread = std::thread([this] { Serve(); });
  }

  ~TinyHttpServer() {
    m_stopping = true;
    // A last connection wakes the accepting thread so that it sees the stop.
    SOCKET waker = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    const bool woken = connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Without that connection, closing the listener ends the wait for one instead.
    if (!woken) closesocket(m_listener);
    m_thread.join();
    closesocket(waker);
    if (woken) closesocket(m_listener);
    WSACleanup();
  }

  unsigned short port() const { return m_port; }

  void SetAnswer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
    m_body = std::move(body);
  }

  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  void Serve() {
    for (;;) {
      SOCKET client = accept(m_listener, nullptr, nullptr);
      if (client == INVALID_SOCKET || m_stopping) {
        if (client != INVALID_SOCKET) closesocket(client);
        return;
      }
      std::string request;
      char chunk[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        answer = "HTTP/1.1 " + std::to_string(m_status) + (m_status == 200 ? " OK" : " Not Found") +
                 "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(m_body.size()) +
                 "\r\nConnection: close\r\n\r\n" + m_body;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const int n = send(client, answer.data() + sent, static_cast<int>(answer.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET m_listener = INVALID_SOCKET;
  unsigned short m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  int m_status = 200;
  std::string m_body;
  std::vector<std::string> m_requests;
};

// A port on which nothing listens.
inline unsigned short DeadPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  // Unbound, the port stays 0, which nothing listens on either.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  WSACleanup();
  return ntohs(address.sin_port);
}
