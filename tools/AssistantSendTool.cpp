// knt-assistant-send: sends one prompt through the assistant's client and prints the reply or the
// sentence the assistant panel would show. The key is read from standard input, never from the
// command line, and is never printed.
//   echo "$KEY" | knt-assistant-send --endpoint http://127.0.0.1:PORT/v1/messages "Hello"

#include "assistant/AssistantClient.h"
#include "assistant/ErrorWording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
// Holds the running call and is set from the result of client.complete; it is global so main can
// delete it after the event loop ends.
knt::AssistantCall* g_call = nullptr;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"endpoint", "Messages endpoint (HTTPS, or HTTP to this machine).", "url",
                      QString::fromLatin1(knt::kMessagesEndpoint)});
    parser.addOption({"model", "Model id.", "id", "claude-sonnet-4-6"});
    parser.addPositionalArgument("prompt", "What to send.");
    parser.process(app);
    // Without a prompt, the tool exits with 2 before reading the key or touching the network.
    if (parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "knt-assistant-send: a prompt is needed\n");
        return 2;
    }
    std::string key;
    std::getline(std::cin, key);
    // getline already drops the newline; this loop also trims trailing carriage returns and
    // spaces, so a line piped with CR LF endings loses its CR.
    while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
        key.pop_back();

    QNetworkAccessManager network;
    knt::AssistantClient client(network, QUrl(parser.value("endpoint")));
    // All positional words are joined with single spaces, so the arguments a and b send the prompt
    // "a b".
    const std::string prompt = parser.positionalArguments().join(' ').toStdString();
    g_call = client.complete({{knt::AssistantMessage::Role::user, {knt::AssistantBlock::makeText(prompt)}}}, {}, "",
                             parser.value("model").toStdString(), key);
    // Ctrl+C ends the event loop with code 130, so main still deletes the call before returning.
    std::signal(SIGINT, [](int) { QCoreApplication::exit(130); });
    int status = 0;
    QObject::connect(g_call, &knt::AssistantCall::finished, [&status](const knt::AssistantResult& result) {
        // A response prints each text block on its own line to standard output and skips other
        // block kinds; an error prints friendlyError's wording to standard error and sets status
        // to 1.
        if (const auto* response = std::get_if<knt::AssistantResponse>(&result)) {
            for (const auto& block : response->content) {
                if (block.kind == knt::AssistantBlock::Kind::text)
                    std::printf("%s\n", block.text.c_str());
            }
        } else {
            std::fprintf(stderr, "%s\n", knt::friendlyError(std::get<knt::AssistantError>(result)).c_str());
            status = 1;
        }
        QCoreApplication::exit(status);
    });
    const int code = app.exec();
    delete g_call;
    return code;
}
