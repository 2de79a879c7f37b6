// Renders still frames of a document's active scene with the CPU movie renderer, for looking at
// what an export will show without encoding a movie.
//
// Usage: knt_render_frame <document.knt> <output.png> <time> [scale]
// The output file name may contain "%t", replaced by the time.

#include "export/cpu/CpuFrameRenderer.h"
#include "model/Document.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: knt_render_frame <document.knt> <output.png> <time> [scale]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    knt::DecodedDocument decoded;
    try {
        decoded =
            knt::TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "can't read %s: %s\n", argv[1], error.what());
        return 1;
    }
    if (!decoded.report.empty())
        std::fprintf(stderr, "%s", decoded.report.toString().c_str());
    const knt::TweenScene scene = decoded.document.scene();
    const double time = std::atof(argv[3]);
    const double scale = argc > 4 ? std::atof(argv[4]) : 0.5;

    knt::exporter::FrameSpec spec;
    spec.size =
        QSize(std::max(2, int(std::lround(scene.width * scale))), std::max(2, int(std::lround(scene.height * scale))));
    spec.outputScale = scale;
    knt::cpu::CpuFrameRenderer renderer;
    const QImage frame = renderer.renderFrame(scene, time, spec);
    QString output = QString::fromLocal8Bit(argv[2]);
    output.replace("%t", QString::number(time));
    if (!frame.save(output)) {
        std::fprintf(stderr, "can't write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
