/*
 * Starts a python3 HTTP server as a child process for as long as an HttpServer object lives, and
 * reads the port it prints once. url builds addresses against that port, and the destructor kills
 * the process.
 */
#pragma once
#include <string>

#include <QProcess>
#include <QString>

namespace bw::test {

// Python's http.server on 127.0.0.1, on a port the system picks, serving one folder.
class HttpServer {
  public:
    explicit HttpServer(const std::string& root) {
        m_proc.setProgram(QStringLiteral("/usr/bin/python3"));
        m_proc.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import functools,http.server,sys\n"
                 "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
                 "h.func.log_message=lambda *a:None\n"
                 "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),h)\n"
                 "print(s.server_address[1],flush=True)\n"
                 "s.serve_forever()\n"),
             QString::fromStdString(root)});
        m_proc.start();
        // The script binds port 0 and prints the port the system chose as its first line. If
        // nothing arrives within 10 seconds, m_port stays 0.
        if (m_proc.waitForReadyRead(10000)) m_port = m_proc.readLine().trimmed().toInt();
    }
    ~HttpServer() {
        // The script serves forever, so it is killed rather than asked to stop; waitForFinished
        // then waits up to 5 seconds for it to exit.
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    QProcess m_proc;
    int m_port = 0;
};

} // namespace bw::test
