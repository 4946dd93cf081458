// Runs the stand-in personal-account server for manual tries of the program:
//   fake_lk_server [port] [fixture folder]
// then set "api_base_url" to the address it prints.

#include <QCoreApplication>
#include <cstdio>

#include "app/tests/support/fake_lk_server.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? static_cast<quint16>(std::atoi(argv[1])) : 8000;
    const std::string fixtures = argc > 2 ? argv[2] : KORVALT_TESTDATA_DIR "/lk_server";
    korvalt::FakeLkServer server(fixtures);
    if (!server.start(port)) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Personal-account test server at %s (fixtures: %s)\n", server.baseUrl().c_str(),
                fixtures.c_str());
    std::fflush(stdout);
    return app.exec();
}
