// fake-messages-server: runs the assistant tests' stand-in Messages API on 127.0.0.1 for trying
// the assistant by hand. Prints its endpoint; answers from a script file when given one.
//   fake-messages-server [--script replies.json] [--port N]

#include "support/FakeMessagesServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"script", "JSON array of scripted replies.", "file"});
    parser.process(app);
    knt::test::FakeMessagesServer server;
    if (parser.isSet("script")) {
        QString error;
        auto script = knt::test::FakeMessagesServer::loadScript(parser.value("script"), &error);
        if (script.empty()) {
            std::fprintf(stderr, "fake-messages-server: %s\n", qPrintable(error));
            return 2;
        }
        server.setScript(std::move(script));
    }
    if (!server.listen()) {
        std::fprintf(stderr, "fake-messages-server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(server.endpoint().toString()));
    std::fflush(stdout);
    QObject::connect(&server, &knt::test::FakeMessagesServer::requestReceived, [&server] {
        std::printf("request %zu\n", server.requests().size());
        std::fflush(stdout);
    });
    return app.exec();
}
